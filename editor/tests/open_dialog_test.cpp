// The Open command through its dialog and pick list, the mapper's lock file
// and the standards check.
#include <cstring>

#include "editor/checkpoint.h"
#include "editor/data_window.h"
#include "editor/window_helpers.h"
#include "editor/hierarchy_files.h"
#include "editor/pick_list.h"
#include "editor/tests/editor_fixture.h"
#include "hierarchy/file_sets.h"
#include "hierarchy/model.h"

namespace {

using OpenDialog = EditorTest;


XI_OBJ open_dialog_itf() { return xi_win_to_itf(headless::find_window("Open User Defined Hierarchy")); }

// Chooses the row of the open pick list that shows the name.
void choose(const std::string& name) {
    XI_OBJ pick = newest_pick_list();
    ASSERT_TRUE(xi_itf_alive(pick));
    XI_OBJ list = xi_get_obj(pick, kPickListCid);
    for (int row = 0; row < xi_list_row_count(list); ++row) {
        if (xi_list_cell_text(list, row, 0) == name) {
            headless::select_row(list, row);
            return;
        }
    }
    ADD_FAILURE() << name << " is not offered";
}

TEST_F(OpenDialog, ListsTheStoredNamesAndOpensTheChosenHierarchy) {
    testsupport::write_file(working_ + "lock/MAPPER.LCK", "mapper 1\r\nPO850\r\npo850\r\nORDERS96\r\n");
    run({}, [&] {
        headless::menu(task_window(), TASK_OPEN);
        XI_OBJ dialog = open_dialog_itf();
        ASSERT_TRUE(xi_itf_alive(dialog));
        XI_OBJ list = xi_get_obj(newest_pick_list(), kPickListCid);
        ASSERT_EQ(xi_list_row_count(list), 3);
        EXPECT_EQ(xi_list_cell_text(list, 0, 0), "ORDERS-FLAT");
        EXPECT_EQ(xi_list_cell_text(list, 2, 0), "PO850");
        EXPECT_TRUE(xi_list_get_row_attrib(list, 0) & XI_ATR_SELECTED);

        // PO850 is on the mapper's second line only, which is its own data.
        choose("PO850");
        EXPECT_FALSE(xi_itf_alive(dialog));
        ASSERT_NE(current_hierarchy, nullptr);
        EXPECT_STREQ(current_hierarchy->name, "PO850");
        EXPECT_GT(segment_count, 3);
        EXPECT_EQ(hierarchy_modified, 0);
        EXPECT_EQ(hierarchy_origin, HIERARCHY_ORIGIN_LOADED);
        EXPECT_EQ(title(), "PO850, Purchase orders from the demo trading partner - X12 (003040)");
        EXPECT_TRUE(gui_menu_item_checked(task_window(), 1301));
        EXPECT_FALSE(gui_menu_item_checked(task_window(), 1300));
        EXPECT_EQ(testsupport::read_file(lock_file()).substr(26), "PO850\r\n");
        ASSERT_EQ(headless::timers().size(), 1u);
        EXPECT_EQ(headless::timers()[0].interval, 900000);
        EXPECT_NE(CLIFIL(&user_hierarchy_file_set), 0);   // the dialog closed the database

        // Opening another one closes this one first; the mapper has ORDERS96.
        headless::menu(task_window(), TASK_OPEN);
        EXPECT_EQ(testsupport::read_file(lock_file()).size(), 26u);   // line 1 only
        headless::expect_note("Warning - Hierarchy ORDERS96 is currently in use by the mapper application.");
        choose("ORDERS96");
        ASSERT_NE(current_hierarchy, nullptr);
        EXPECT_STREQ(current_hierarchy->name, "ORDERS96");
        EXPECT_TRUE(gui_menu_item_checked(task_window(), 1300));
        EXPECT_STREQ(current_standard, "EDIFACT");
        headless::menu(task_window(), TASK_EXIT);
    });
}

TEST_F(OpenDialog, TheHierarchyWindowsComeBackWhereTheyWereLeft) {
    run({}, [&] {
        headless::menu(task_window(), TASK_OPEN);
        choose("PO850");
        // The rectangle a window remembers is the one it was built with, so
        // that closing and opening it again never moves it, framed or not.
        for (int slot : {SLOT_SEGMENT_WINDOW, SLOT_SEGMENT_CONTROLS, SLOT_SEGMENT_ATTRIBUTES}) {
            SCOPED_TRACE(slot);
            ASSERT_NE(window_geometry_table[slot], nullptr);
            const window_rect built = *window_geometry_table[slot];
            store_window_geometry(slot, editor_window_win[slot]);
            const window_rect& stored = *window_geometry_table[slot];
            EXPECT_EQ(stored.top, built.top);
            EXPECT_EQ(stored.left, built.left);
            EXPECT_EQ(stored.bottom, built.bottom);
            EXPECT_EQ(stored.right, built.right);
        }
        // Moved by the user: the next open shows it there.
        GUI_RECT moved{};
        gui_get_outer_rect(editor_window_win[SLOT_SEGMENT_WINDOW], &moved);
        moved.top += 30;
        moved.bottom += 50;
        moved.left += 40;
        moved.right += 40;
        gui_move_window(editor_window_win[SLOT_SEGMENT_WINDOW], &moved);
        headless::menu(task_window(), TASK_OPEN);   // closes it first
        choose("PO850");
        GUI_RECT again{};
        gui_get_outer_rect(editor_window_win[SLOT_SEGMENT_WINDOW], &again);
        EXPECT_EQ(again.top, moved.top);
        EXPECT_EQ(again.left, moved.left);
        EXPECT_EQ(again.bottom, moved.bottom);
        EXPECT_EQ(again.right, moved.right);
        headless::menu(task_window(), TASK_EXIT);
    });
}

TEST_F(OpenDialog, EscapeClosesThePickListThenTheDialogAndTheDatabase) {
    run({}, [&] {
        headless::menu(task_window(), TASK_OPEN);
        XI_OBJ dialog = open_dialog_itf();
        const WINDOW win = xi_get_window(dialog);
        headless::key(win, K_ESC);
        EXPECT_EQ(open_pick_list_count(), 0);
        EXPECT_TRUE(xi_itf_alive(dialog));
        // The field's pick button offers the names again.
        headless::click_pick_button(xi_get_obj(dialog, 406));
        EXPECT_EQ(open_pick_list_count(), 1);
        headless::click(xi_get_obj(dialog, 407));   // Cancel
        EXPECT_FALSE(xi_itf_alive(dialog));
        EXPECT_EQ(open_pick_list_count(), 0);
        EXPECT_EQ(current_hierarchy, nullptr);
        EXPECT_NE(CLIFIL(&user_hierarchy_file_set), 0);
        headless::menu(task_window(), TASK_EXIT);
    });
}

// The save prompt of a hierarchy window's Open answered "Open" discards the
// changes only when another hierarchy is opened: while the dialog is
// cancelled the hierarchy stays modified, so Exit asks again and a refused
// Exit keeps the checkpoint.
TEST_F(OpenDialog, ACancelledOpenKeepsTheChangesOfTheOpenHierarchy) {
    struct Way {
        const char* name;
        void (*cancel)(XI_OBJ dialog);
    };
    const Way ways[] = {
        {"Cancel", [](XI_OBJ dialog) { headless::click(xi_get_obj(dialog, 407)); }},
        {"Escape", [](XI_OBJ dialog) {
             headless::key(xi_get_window(dialog), K_ESC);   // the pick list
             headless::key(xi_get_window(dialog), K_ESC);   // the dialog
         }},
    };
    const std::string prompt = "Hierarchy PO850 has been modified.";
    run({}, [&] {
        headless::menu(task_window(), TASK_OPEN);
        choose("PO850");
        ASSERT_NE(current_hierarchy, nullptr);
        ASSERT_TRUE(exists(checkpoint_file()));
        hierarchy_header* const shown = current_hierarchy;
        for (const Way& way : ways) {
            SCOPED_TRACE(way.name);
            hierarchy_modified = 1;
            headless::expect_ask(prompt, 2);   // "Open"
            ASSERT_TRUE(headless::menu(editor_window_win[SLOT_SEGMENT_WINDOW], MENU_OPEN));
            XI_OBJ dialog = open_dialog_itf();
            ASSERT_TRUE(xi_itf_alive(dialog));
            way.cancel(dialog);
            EXPECT_FALSE(xi_itf_alive(open_dialog_itf()));
            EXPECT_EQ(current_hierarchy, shown);
            EXPECT_EQ(hierarchy_modified, 1);
            EXPECT_TRUE(exists(checkpoint_file()));
            headless::expect_ask(prompt, 1);   // Exit asks again; Cancel
            ASSERT_TRUE(headless::menu(editor_window_win[SLOT_SEGMENT_WINDOW], MENU_EXIT));
            EXPECT_EQ(current_hierarchy, shown);
            EXPECT_TRUE(exists(checkpoint_file()));
        }
        // Another hierarchy chosen: the changes and the mark go with PO850.
        headless::expect_ask(prompt, 2);
        ASSERT_TRUE(headless::menu(editor_window_win[SLOT_SEGMENT_WINDOW], MENU_OPEN));
        choose("ORDERS-FLAT");
        ASSERT_NE(current_hierarchy, nullptr);
        EXPECT_STREQ(current_hierarchy->name, "ORDERS-FLAT");
        EXPECT_EQ(hierarchy_modified, 0);
        headless::menu(task_window(), TASK_EXIT);
    });
}

TEST_F(OpenDialog, AHierarchyWhoseStandardIsNotInstalledIsRefused) {
    ::unlink((home_ + "dbms/EDIFACT/D96A/qdv.dat").c_str());
    ::unlink((home_ + "dbms/EDIFACT/D96A/qdv.idx").c_str());
    run({}, [&] {
        headless::menu(task_window(), TASK_OPEN);
        headless::expect_error("The standards database (EDIFACT - D96A) for hierarchy\n\nORDERS96\n\nno longer exist.");
        choose("ORDERS96");
        EXPECT_EQ(current_hierarchy, nullptr);
        EXPECT_FALSE(xi_itf_alive(open_dialog_itf()));
        EXPECT_NE(CLIFIL(&user_hierarchy_file_set), 0);
        EXPECT_EQ(headless::timers().size(), 0u);
        headless::menu(task_window(), TASK_EXIT);
    });
}

TEST_F(OpenDialog, FlatFileHierarchyTakesItsOwnTitle) {
    run({}, [&] {
        headless::menu(task_window(), TASK_OPEN);
        choose("ORDERS-FLAT");
        ASSERT_NE(current_hierarchy, nullptr);
        EXPECT_EQ(current_hierarchy->format_type, 'F');
        EXPECT_EQ(title().rfind("ORDERS-FLAT, ", 0), 0u);
        EXPECT_EQ(title().find(" - "), std::string::npos);
        EXPECT_FALSE(headless::menu(task_window(), TASK_CLOSE));   // greyed in this menu
        do_task_command(TASK_CLOSE);
        EXPECT_EQ(current_hierarchy, nullptr);
        EXPECT_EQ(title(), "Single Lattiko - EDIFACT (D96A)");
        headless::menu(task_window(), TASK_EXIT);
    });
}

TEST_F(OpenDialog, NoStoredHierarchiesSaysSoInTheMessageDialog) {
    ::unlink((working_ + "uqdv.dat").c_str());
    ::unlink((working_ + "uqdv.idx").c_str());
    run({}, [&] {
        headless::menu(task_window(), TASK_OPEN);
        XI_OBJ message = xi_win_to_itf(headless::find_window("Open Hierarchy"));
        ASSERT_TRUE(xi_itf_alive(message));
        EXPECT_EQ(xi_get_text(xi_get_obj(message, 433)), "No user defined hierarchies exist. Use the `New' menu item.");
        EXPECT_FALSE(xi_itf_alive(open_dialog_itf()));
        headless::menu(task_window(), TASK_EXIT);
    });
}

// The user database was not closed properly and its header's record length
// is damaged: Open has it rebuilt, the rebuild asks its question in the
// console, and the hierarchies are listed and load whole.  Without an answer
// the rebuild stops before it writes anything and the editor ends as it does
// when the database cannot be opened.
TEST_F(OpenDialog, ADamagedUserDatabaseIsRebuiltThroughTheConsoleBeforeItIsListed) {
    const std::string data = working_ + "uqdv.dat";
    std::string bytes = testsupport::read_file(data);
    ASSERT_GE(bytes.size(), 128u);
    bytes[44] = char(200);   // record length 200 instead of 227
    bytes[45] = 0;
    bytes[56] = char(0xFF);   // update flag: not closed properly
    ASSERT_TRUE(testsupport::write_file(data, bytes));
    const std::string question =
        "\n\nWARNING: data record length discrepancy.\nParameter file data record length = 227"
        "\n        Header data record length = 200\n\nUse parameter file value? (y or n)>> ";

    headless::console_input({});
    headless::expect_error("Unable to open user EDI database:  " + working_ + "uqdv.");
    run({}, [&] { headless::menu(task_window(), TASK_OPEN); });
    EXPECT_NE(headless::console_output().find(question), std::string::npos) << headless::console_output();
    EXPECT_EQ(headless::console_output().find("Rebuilding data file."), std::string::npos);
    EXPECT_EQ(testsupport::read_file(data).substr(128), bytes.substr(128));

    toolkit::reset_core();
    headless::install();
    headless::set_failure_handler([](const std::string& what) { ADD_FAILURE() << what; });
    headless::console_input({"y"});
    run({}, [&] {
        headless::menu(task_window(), TASK_OPEN);
        const std::string& console = headless::console_output();
        EXPECT_NE(console.find(question), std::string::npos) << console;
        EXPECT_NE(console.find("\nAdditional index member rebuild complete ("), std::string::npos) << console;
        XI_OBJ list = xi_get_obj(newest_pick_list(), kPickListCid);
        ASSERT_EQ(xi_list_row_count(list), 3);
        choose("PO850");
        ASSERT_NE(current_hierarchy, nullptr);
        EXPECT_EQ(segment_count, 12);
        headless::menu(task_window(), TASK_EXIT);
    });
}

TEST_F(OpenDialog, MapperLinesAreComparedExactlyAfterTrailingBlanks) {
    struct Case {
        const char* file;
        int found;
    };
    const Case cases[] = {
        {"one\r\ntwo\r\n", 0},                 // two lines never name one
        {"PO850\r\nPO850\r\n", 0},
        {"a\r\nb\r\nPO850   \r\n", 1},
        {"a\nb\npo850\n", 0},
        {"a\nb\nPO8500\nPO850\n", 1},
    };
    run({"debugger"}, [&] {
        EXPECT_EQ(mapper_has_hierarchy("PO850"), 0);   // no file
        for (const Case& c : cases) {
            testsupport::write_file(working_ + "lock/MAPPER.LCK", c.file);
            EXPECT_EQ(mapper_has_hierarchy("PO850"), c.found) << c.file;
        }
        headless::menu(task_window(), TASK_EXIT);
    });
}

}  // namespace
