// The segment and element pick dialogs and the sequence answer.
#include <cstring>

#include "editor/message_dialog.h"
#include "editor/pick_list.h"
#include "editor/tests/editor_fixture.h"
#include "hierarchy/model.h"

namespace {

using PickDialogs = EditorTest;


// Opens a hierarchy the way a user does, through the task menu and the pick list it brings up.
// Rows count from 0, so row 2 is the third entry, and the callers rely on that entry being PO850.
// A failed ASSERT here leaves only this function, not the test that called it.
void open_po850() {
    headless::menu(task_window(), TASK_OPEN);
    XI_OBJ list = xi_get_obj(newest_pick_list(), kPickListCid);
    headless::select_row(list, 2);
    ASSERT_NE(current_hierarchy, nullptr);
}

TEST_F(PickDialogs, SequenceAnswers) {
    struct Case {
        const char* answer;
        const char* name;    // nullptr: refused with the message
        const char* message;
    };
    const Case cases[] = {
        {"3", "%SEQ3:", nullptr},
        {"3,1", "%SEQ3:1", nullptr},
        {"3,1,1000", "%SEQ3:1,1000", nullptr},
        {"1,5,100", "%SEQ1:5,100", nullptr},
        {"10,1", nullptr, "Sequence number (10) not in range 1 - 9."},
        {"0", nullptr, "Sequence number (0) not in range 1 - 9."},
        {"", nullptr, "Error - A sequence number (n) must be entered."},
    };
    run({"debugger"}, [&] {
        for (const Case& c : cases) {
            // The buffer is both input and output, so it starts afresh for each case. The answer's
            // first number replaces the n and the rest follows a colon: "3,1,1000" gives
            // "%SEQ3:1,1000", while "3" alone still gets the colon.
            char name[100] = "%SEQn";
            // The expectation has to be in place before the call, because the error box comes up
            // while the answer is being parsed.
            if (c.message) headless::expect_error(c.message);
            const int ok = parse_sequence_answer(name, sizeof name, c.answer);
            EXPECT_EQ(ok, c.name ? 1 : 0) << c.answer;
            if (c.name) {
                EXPECT_STREQ(name, c.name) << c.answer;
            }
        }
        headless::menu(task_window(), TASK_EXIT);
    });
}

TEST_F(PickDialogs, SegmentDialogEnablesSelectWithTheNameAndOffersTheMasterSegments) {
    run({}, [&] {
        open_po850();
        open_segment_pick_dialog(PICK_DIALOG_APPEND);
        XI_OBJ dialog = xi_win_to_itf(headless::find_window("Append Segment"));
        ASSERT_TRUE(xi_itf_alive(dialog));
        XI_OBJ select = xi_get_obj(dialog, 360);
        XI_OBJ name = xi_get_obj(dialog, 353);
        // Select follows the name field: disabled while it is empty, enabled by the first
        // character and disabled again once Backspace empties it.
        EXPECT_FALSE(xi_get_attrib(select) & XI_ATR_ENABLED);
        headless::type(name, "N");
        EXPECT_TRUE(xi_get_attrib(select) & XI_ATR_ENABLED);
        headless::key(xi_get_window(dialog), K_BACKSPACE);
        EXPECT_EQ(xi_get_text(name), "");
        EXPECT_FALSE(xi_get_attrib(select) & XI_ATR_ENABLED);

        headless::click_pick_button(name);
        XI_OBJ pick = newest_pick_list();
        ASSERT_TRUE(xi_itf_alive(pick));
        ASSERT_NE(segment_pick_cache, nullptr);
        // This points into segment_pick_cache and is read again after the pick list has closed, so
        // the cache must outlive the list.
        const char* beg_entry = nullptr;
        // A null pointer ends the cache. The prefix is the tag padded to five characters, a colon
        // and a blank, seven in all, so the description starts at offset 7.
        for (char** e = segment_pick_cache; *e; ++e)
            if (std::strncmp(*e, "BEG  : ", 7) == 0) beg_entry = *e;
        ASSERT_NE(beg_entry, nullptr);
        headless::key(xi_get_window(pick), K_ESC);
        EXPECT_FALSE(xi_itf_alive(pick));
        EXPECT_TRUE(xi_itf_alive(dialog));

        // A name typed and selected goes to the segment operation, with the
        // master segment's description when none is typed.
        headless::type(name, "BEG");
        // The count before the append is also the index the new segment gets.
        const COUNT before = segment_count;
        headless::click(select);
        EXPECT_FALSE(xi_itf_alive(dialog));
        ASSERT_EQ(segment_count, before + 1);
        EXPECT_STREQ(current_hierarchy->segments[before]->name, "BEG");
        EXPECT_STREQ(current_hierarchy->segments[before]->description, beg_entry + 7);
        // Without this check two empty descriptions would compare equal and prove nothing.
        EXPECT_NE(beg_entry[7], '\0');
        headless::expect_ask("Hierarchy PO850 has been modified.", 2);
        headless::menu(task_window(), TASK_EXIT);
    });
}

TEST_F(PickDialogs, ElementDialogSystemVariableSequenceAndEmptyName) {
    run({}, [&] {
        open_po850();
        open_element_pick_dialog(PICK_DIALOG_INSERT);
        XI_OBJ dialog = xi_win_to_itf(headless::find_window("Insert Element"));
        ASSERT_TRUE(xi_itf_alive(dialog));
        // The name field has the same id as in the segment dialog, but Select is 361 here and not
        // 360.
        XI_OBJ select = xi_get_obj(dialog, 361);
        // A lone blank makes the field non-empty but still counts as no name.
        headless::type(xi_get_obj(dialog, 353), " ");
        headless::click(select);
        XI_OBJ message = xi_win_to_itf(headless::find_window("Insert Error"));
        ASSERT_TRUE(xi_itf_alive(message));
        EXPECT_EQ(xi_get_text(xi_get_obj(message, 433)), "A element name must be entered.");
        headless::click(xi_get_obj(message, 434));

        headless::click(xi_get_obj(dialog, 364));   // System Variable
        EXPECT_TRUE(xi_is_checked(xi_get_obj(dialog, 364)));
        EXPECT_FALSE(xi_is_checked(xi_get_obj(dialog, 363)));
        headless::click_pick_button(xi_get_obj(dialog, 353));
        XI_OBJ list = xi_get_obj(newest_pick_list(), kPickListCid);
        int row = -1;
        // Row numbers refer to the rows now in view, so scrolling stops as soon as the entry is
        // found; one more step would make row point at another entry. The limit of 40 keeps a
        // missing entry from looping forever.
        for (int i = 0; i < 40 && row < 0; ++i) {
            for (int r = 0; r < xi_list_row_count(list); ++r)
                if (xi_list_cell_text(list, r, 0).rfind("%SEQn", 0) == 0) row = r;
            if (row < 0) xi_list_scroll(list, 1);
        }
        ASSERT_GE(row, 0);
        headless::expect_ask_string("Enter Seq #, Increment, Initial Value...", "3,1,1000");
        headless::select_row(list, row);
        // Picking the variable and answering the prompt completes the dialog; Select is not
        // clicked again.
        EXPECT_FALSE(xi_itf_alive(dialog));
        headless::menu(task_window(), TASK_EXIT);
    });
}

}  // namespace
