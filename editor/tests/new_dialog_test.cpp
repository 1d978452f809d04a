// The New Hierarchy dialog: empty hierarchies and copies of master hierarchies.
#include "editor/checkpoint.h"
#include "editor/hierarchy_files.h"
#include "editor/pick_list.h"
#include "editor/tests/editor_fixture.h"
#include "hierarchy/model.h"

namespace {

using NewDialog = EditorTest;


// Confirms the header dialog of a new hierarchy, choosing EDI with a
// transaction set when the hierarchy has no format yet.
void confirm_header_dialog() {
    XI_OBJ header = editor_window_itf[SLOT_HEADER_DIALOG];
    ASSERT_TRUE(xi_itf_alive(header));
    if (current_hierarchy->format_type == 0) {
        headless::click_pick_button(xi_get_obj(header, 306));
        headless::select_row(xi_get_obj(newest_pick_list(), kPickListCid), 1);  // EDI
        headless::type(xi_get_obj(header, 310), "810");
    }
    headless::click(xi_get_obj(header, 321));
    EXPECT_FALSE(xi_itf_alive(header));
}

XI_OBJ new_dialog_itf() { return xi_win_to_itf(headless::find_window("New Hierarchy")); }

TEST_F(NewDialog, AnEmptyHierarchyUnderANewName) {
    run({}, [&] {
        headless::menu(task_window(), TASK_NEW);
        XI_OBJ dialog = new_dialog_itf();
        ASSERT_TRUE(xi_itf_alive(dialog));
        XI_OBJ select = xi_get_obj(dialog, 360);
        EXPECT_FALSE(xi_get_attrib(select) & XI_ATR_VISIBLE);
        XI_OBJ name = xi_get_obj(dialog, 359);

        // A stored name is refused and the field emptied.
        headless::type(name, "PO:850");
        EXPECT_EQ(xi_get_text(name), "PO850");
        EXPECT_TRUE(xi_get_attrib(select) & XI_ATR_VISIBLE);
        headless::expect_note("Hierarchy PO850 already defined. Select a unique name.");
        headless::click(select);
        EXPECT_EQ(xi_get_text(name), "");
        headless::click(select);   // empty: the message dialog
        XI_OBJ message = xi_win_to_itf(headless::find_window("New Hierarchy Error "));
        ASSERT_TRUE(xi_itf_alive(message));
        EXPECT_EQ(xi_get_text(xi_get_obj(message, 433)), "You must specify a hierarchy name.");
        headless::click(xi_get_obj(message, 434));

        headless::type(name, "INVOICES");
        headless::type(xi_get_obj(dialog, 362), "Invoices to the demo partner");
        headless::click(select);
        EXPECT_FALSE(xi_itf_alive(dialog));
        ASSERT_NE(current_hierarchy, nullptr);
        EXPECT_STREQ(current_hierarchy->name, "INVOICES");
        EXPECT_STREQ(current_hierarchy->description, "Invoices to the demo partner");
        EXPECT_EQ(current_hierarchy->format_type, 0);
        EXPECT_EQ(current_hierarchy->standard_letter, 'E');
        EXPECT_STREQ(current_hierarchy->version, "D96A");
        EXPECT_EQ(hierarchy_modified, 1);
        EXPECT_EQ(hierarchy_origin, HIERARCHY_ORIGIN_NEW);
        EXPECT_EQ(testsupport::read_file(lock_file()).substr(26), "INVOICES\r\n");
        EXPECT_EQ(headless::timers().size(), 1u);
        // Until its header is confirmed it has no format: the update timer
        // writes no checkpoint, which could only bring it back without one.
        headless::advance(900000);
        EXPECT_FALSE(exists(checkpoint_file()));
        confirm_header_dialog();
        EXPECT_TRUE(exists(checkpoint_file()));

        // New again: the open, modified hierarchy is offered for saving first.
        headless::expect_ask("Hierarchy INVOICES has been modified.", 1);
        headless::menu(task_window(), TASK_NEW);
        EXPECT_FALSE(xi_itf_alive(new_dialog_itf()));
        EXPECT_STREQ(current_hierarchy->name, "INVOICES");
        headless::expect_ask("Hierarchy INVOICES has been modified.", 2);
        headless::menu(task_window(), TASK_EXIT);
    });
}

TEST_F(NewDialog, ACopyOfAMasterHierarchyOfTheCurrentStandard) {
    testsupport::write_file(ini_file(), "<STANDARD>@X12@003040@");
    run({}, [&] {
        headless::menu(task_window(), TASK_NEW);
        XI_OBJ dialog = new_dialog_itf();
        headless::click_pick_button(xi_get_obj(dialog, 359));
        XI_OBJ list = xi_get_obj(newest_pick_list(), kPickListCid);
        ASSERT_EQ(xi_list_row_count(list), 2);
        EXPECT_EQ(xi_list_cell_text(list, 0, 0), "810");
        EXPECT_EQ(xi_list_cell_text(list, 1, 0), "850");
        ASSERT_NE(master_hierarchy_names, nullptr);
        headless::select_row(list, 1);
        EXPECT_FALSE(xi_itf_alive(dialog));
        ASSERT_NE(current_hierarchy, nullptr);
        EXPECT_STREQ(current_hierarchy->name, "850");
        EXPECT_STREQ(current_hierarchy->description, "Purchase Order");
        EXPECT_EQ(current_hierarchy->standard_letter, 'X');
        EXPECT_GT(segment_count, 3);
        EXPECT_EQ(hierarchy_origin, HIERARCHY_ORIGIN_MASTER);
        EXPECT_EQ(hierarchy_modified, 1);
        EXPECT_EQ(testsupport::read_file(lock_file()).size(), 26u);   // the name comes with Save As
        confirm_header_dialog();

        // The list of master hierarchies is kept for the pair.
        headless::expect_ask("Hierarchy 850 has been modified.", 2);
        headless::menu(task_window(), TASK_NEW);
        EXPECT_EQ(current_hierarchy, nullptr);
        char** kept = master_hierarchy_names;
        headless::click_pick_button(xi_get_obj(new_dialog_itf(), 359));
        EXPECT_EQ(master_hierarchy_names, kept);
        headless::key(xi_get_window(newest_pick_list()), K_ESC);
        headless::click(xi_get_obj(new_dialog_itf(), 361));   // Cancel
        EXPECT_FALSE(xi_itf_alive(new_dialog_itf()));
        headless::menu(task_window(), TASK_EXIT);
    });
}

}  // namespace
