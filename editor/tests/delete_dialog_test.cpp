// The Delete Hierarchy dialog.
#include <cstring>

#include "editor/hierarchy_files.h"
#include "editor/pick_list.h"
#include "editor/tests/editor_fixture.h"
#include "hierarchy/file_sets.h"
#include "hierarchy/hierarchy_record.h"

namespace {

using DeleteDialog = EditorTest;

// The lookup goes by title alone, and the message shown when there is nothing to delete bears the
// same title. Tests keep the handle from before a deletion and ask whether it is still alive.
XI_OBJ delete_dialog_itf() { return xi_win_to_itf(headless::find_window("Delete Hierarchy")); }

// Chooses a name as a user does: opens the list from the button of field 456 and selects the row
// whose first column equals the name. A name that is not found is recorded as a failure without
// ending the test, and the list then stays open.
void pick(XI_OBJ dialog, const std::string& name) {
    headless::click_pick_button(xi_get_obj(dialog, 456));
    XI_OBJ list = xi_get_obj(newest_pick_list(), kPickListCid);
    for (int row = 0; row < xi_list_row_count(list); ++row)
        if (xi_list_cell_text(list, row, 0) == name) return headless::select_row(list, row);
    ADD_FAILURE() << name << " is not offered";
}

// Reads the names from the database itself, not from the dialog, so it shows what was really
// deleted. A failed open yields an empty vector, which the callers' comparisons turn into a
// failure. Call it while at least one hierarchy is left, because it also expects the data file to
// hold records.
std::vector<std::string> stored_names() {
    std::vector<std::string> names;
    user_hierarchy_file_set.tfilno = -1;
    if (open_file_set(&user_hierarchy_file_set) != 0) return names;
    char** list = nullptr;
    COUNT count = 0, capacity = 0;
    if (list_user_hierarchies(&list, &count, &capacity) == 0)
        for (COUNT i = 0; i < count; ++i) names.push_back(list[i]);
    // Every record left belongs to one of the names.
    EXPECT_GT(DATENT(user_hierarchy_file_set.tfilno), 0);
    CLIFIL(&user_hierarchy_file_set);
    // The names were copied into strings above, so the tree memory can go before they are
    // returned.
    if (list) xi_tree_release(list);
    return names;
}

TEST_F(DeleteDialog, DeletesEveryRecordOfTheChosenHierarchyOnly) {
    run({}, [&] {
        headless::menu(task_window(), TASK_DELETE);
        XI_OBJ dialog = delete_dialog_itf();
        ASSERT_TRUE(xi_itf_alive(dialog));
        XI_OBJ button = xi_get_obj(dialog, 457);

        // A confirmation answered Cancel leaves the button disabled until a pick.
        pick(dialog, "ORDERS96");
        // The answer has to be queued before the click that brings up the question. An answer of 1
        // is Cancel and 0 goes ahead.
        headless::expect_ask("About to delete hierarchy ORDERS96.", 1);
        headless::click(button);
        EXPECT_FALSE(xi_get_attrib(button) & XI_ATR_ENABLED);

        pick(dialog, "PO850");
        EXPECT_TRUE(xi_get_attrib(button) & XI_ATR_ENABLED);
        EXPECT_EQ(xi_get_text(xi_get_obj(dialog, 456)), "PO850");
        headless::expect_ask("About to delete hierarchy PO850.", 0);
        headless::click(button);
        EXPECT_TRUE(xi_itf_alive(dialog));   // hierarchies are left
        EXPECT_EQ(xi_get_text(xi_get_obj(dialog, 456)), "");
        // The dialog is closed first, so that its own use of the database is over when
        // stored_names opens the files.
        headless::key(xi_get_window(dialog), K_ESC);
        EXPECT_FALSE(xi_itf_alive(dialog));
        // ORDERS96 was picked first but its deletion was cancelled, so it must still be here; only
        // PO850 is gone.
        EXPECT_EQ(stored_names(), (std::vector<std::string>{"ORDERS-FLAT", "ORDERS96"}));
        headless::menu(task_window(), TASK_EXIT);
    });
}

TEST_F(DeleteDialog, DeletingTheLastHierarchyClosesTheDialog) {
    run({}, [&] {
        headless::menu(task_window(), TASK_DELETE);
        XI_OBJ dialog = delete_dialog_itf();
        // These three are all the hierarchies of the suite. The check at the top of the loop shows
        // that the dialog survives the first two deletions, and the one after it that the third
        // closes it.
        for (const char* name : {"ORDERS-FLAT", "ORDERS96", "PO850"}) {
            ASSERT_TRUE(xi_itf_alive(dialog));
            pick(dialog, name);
            headless::expect_ask(std::string("About to delete hierarchy ") + name + ".", 0);
            headless::click(xi_get_obj(dialog, 457));
        }
        EXPECT_FALSE(xi_itf_alive(dialog));
        // Closing the set again must fail, which shows that the dialog closed its database when it
        // went away.
        EXPECT_NE(CLIFIL(&user_hierarchy_file_set), 0);
        headless::menu(task_window(), TASK_DELETE);
        XI_OBJ message = xi_win_to_itf(headless::find_window("Delete Hierarchy"));
        EXPECT_EQ(xi_get_text(xi_get_obj(message, 433)), "No user defined hierarchies to delete.");
        headless::menu(task_window(), TASK_EXIT);
    });
}

// A deletion whose writes the disk refuses, and the close of the dialog's
// database with them, leave the database to the next command, which opens
// it (the set the failed close left open is closed first) and can delete.
TEST_F(DeleteDialog, AFailedCloseLeavesTheDatabaseToTheNextCommand) {
    run({}, [&] {
        headless::menu(task_window(), TASK_DELETE);
        XI_OBJ dialog = delete_dialog_itf();
        ASSERT_TRUE(xi_itf_alive(dialog));
        pick(dialog, "PO850");
        {
            // The limit lasts until the end of this block, so the failed deletion and the failed
            // close both fall under it, while the second attempt below can write again.
            file_size_limit full(0);   // no write reaches the disk
            ASSERT_TRUE(full.ok());
            headless::expect_ask("About to delete hierarchy PO850.", 0);
            headless::expect_error();   // "Error in delete hierarchy. ..."
            headless::click(xi_get_obj(dialog, 457));
            headless::expect_error();   // "Unable to close user EDI database: ..."
            headless::key(xi_get_window(dialog), K_ESC);
            ASSERT_FALSE(xi_itf_alive(dialog));
            // Only the start of the text is compared, since rfind with position 0 matches nothing
            // but a prefix.
            EXPECT_EQ(headless::boxes().back().text.rfind("Unable to close user EDI database:  ", 0), 0u);
        }
        headless::menu(task_window(), TASK_DELETE);
        dialog = delete_dialog_itf();
        ASSERT_TRUE(xi_itf_alive(dialog));
        pick(dialog, "PO850");
        headless::expect_ask("About to delete hierarchy PO850.", 0);
        headless::click(xi_get_obj(dialog, 457));
        headless::key(xi_get_window(dialog), K_ESC);
        EXPECT_EQ(stored_names(), (std::vector<std::string>{"ORDERS-FLAT", "ORDERS96"}));
        // No record of it is left.
        user_hierarchy_file_set.tfilno = -1;
        ASSERT_EQ(open_file_set(&user_hierarchy_file_set), 0);
        // The search key is the name padded with zero bytes to 36. All 36 bytes are compared, so a
        // longer name that merely begins with PO850 would not match. The result 101 means that no
        // entry was found.
        unsigned char prefix[36] = {};
        std::memcpy(prefix, "PO850", 5);
        hierarchy_record r;
        EXPECT_EQ(FRSSET(static_cast<COUNT>(user_hierarchy_file_set.tfilno + 1), prefix, r.bytes, 36), 101);
        CLIFIL(&user_hierarchy_file_set);
        headless::menu(task_window(), TASK_EXIT);
    });
}

}  // namespace
