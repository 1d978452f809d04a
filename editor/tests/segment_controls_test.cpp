// The segment controls: new segments, appending, inserting and deleting
// rows with their loops, and the commit that guards the controls.
#include <tuple>

#include "editor/loop_qualifiers.h"
#include "editor/tests/segment_side_fixture.h"

namespace {

using SegmentControls = SegmentSideTest;

// Drives the creation, appending, inserting and deleting of segments, then checks the rows, the
// loops, the selection and which controls are enabled. Apart from the first test, which needs only
// a model, a test gives with_segment_window two lambdas: one builds the hierarchy and marks its
// loops before the window opens, the other acts and checks while it is shown. The questions and
// notes a click raises are queued with expect_ask or expect_note before that click, whereas the
// message dialog is read and dismissed after it. Rows are reached by index, so an index has to be
// worked out again once rows have been inserted or deleted.
TEST_F(SegmentControls, NewLoopSegmentsOfX12AndUcsAreMandatory) {
    // The lower-case "ls" shows that the name is matched by case, and the 'E' row that the letter
    // counts as well as the name.
    const std::vector<std::tuple<char, const char*, char, COUNT>> cases = {
        {'X', "LS", 'M', 1}, {'X', "LE", 'M', 1}, {'X', "ls", 'O', 0}, {'U', "LE", 'M', 1},
        {'E', "LS", 'O', 0}, {'X', "N1", 'O', 0},
    };
    for (auto [letter, name, req, min] : cases) {
        SCOPED_TRACE(std::string(1, letter) + " " + name);
        make_hierarchy({"ST"}, 'E', letter);
        hierarchy_segment* s = make_new_segment(name, "d");
        EXPECT_EQ(s->requirement, req);
        EXPECT_EQ(s->repeat_min, min);
        EXPECT_EQ(s->repeat_max, 1);
        EXPECT_EQ(s->qualifier_element, -1);
        EXPECT_EQ(s->elements, nullptr);
        // make_hierarchy overwrites current_hierarchy without releasing what it pointed to, so
        // each pass has to release its own; the null keeps a released pointer from outliving the
        // loop.
        release_hierarchy(current_hierarchy);
        current_hierarchy = nullptr;
    }
}

TEST_F(SegmentControls, AppendAddsASelectedRowAtTheEnd) {
    with_segment_window([] { make_hierarchy({"ST", "N1", "N2", "SE"}); add_loop(1, 2, 1); }, [] {
        // ST is selected first so that the test can see the append take the selection away from
        // it.
        headless::click(button(0));
        append_segment("LS", "Loop Header");
        ASSERT_EQ(segment_count, 5);
        expect_rows_consistent();
        EXPECT_EQ(current_segment, 4);
        EXPECT_TRUE(xi_is_checked(button(4)));
        EXPECT_FALSE(xi_is_checked(button(0)));
        EXPECT_EQ(xi_get_fore_color(button(4)), mandatory_colour);
        EXPECT_EQ(seg(4)->depth, 0);
        EXPECT_EQ(attributes_title(), "LS Attributes");
        EXPECT_EQ(controls(), "11111");
        int h = 0, w = 0;
        xi_get_virtual_extent(segment_window_itf(), &h, &w);
        // The extent allows 9 units a row although rows lie only 8 apart: five rows give 4 + 45 =
        // 49.
        EXPECT_EQ(h, 4 + 9 * 5);
        EXPECT_EQ(hierarchy_modified, 1);
        EXPECT_EQ(loops(), "N1-N2@1");
    });
}

TEST_F(SegmentControls, AppendScrollsTheNewLastRowIntoView) {
    with_segment_window(
        [] {
            std::vector<std::string> names;
            // Rows S0 to S79 take indexes 0 to 79, so the appended segment is row 80.
            for (int i = 0; i < 80; ++i) names.push_back("S" + std::to_string(i));
            make_hierarchy(names);
        },
        [] {
            headless::click(button(0));
            append_segment("N1", "");
            GUI_RECT client{};
            gui_get_client_rect(seg_win(), &client);
            const GUI_POINT offset = xi_get_scroll_offsets(segment_window_itf());
            // Row 80 begins at 4 + 8 * 80 = 644, and its bottom is taken 6 units lower, at 650,
            // before the conversion to pixels.
            const int row_bottom_px = xi_fu_to_pu_v(4 + 8 * 80 + 6);
            EXPECT_GT(offset.v, 0);
            // Together with the check against 0 below, this puts the row's bottom edge within the
            // client area; a positive offset alone would also pass if the window had scrolled too
            // little or too far.
            EXPECT_LE(row_bottom_px - offset.v, gui_rect_height(client));
            EXPECT_GE(row_bottom_px - offset.v, 0);
            EXPECT_EQ(offset.h, 0);
        });
}

TEST_F(SegmentControls, InsertKeepsLoopsJoiningTheirSegments) {
    with_segment_window([] { make_hierarchy({"ST", "N1", "N2", "N3", "SE"}); add_loop(1, 3, 1); }, [] {
        headless::click(button(1));
        // Inserting at the loop's own start puts the new row in front of the loop. The loop moves
        // from rows 1-3 to 2-4 and still joins N1 and N3, and the new row has depth 0.
        insert_segment("A", "before the start", 1, 4 + 8 * 1);
        expect_rows_consistent();
        EXPECT_EQ(loops(), "N1-N3@1");
        EXPECT_EQ(seg(1)->depth, 0);
        EXPECT_EQ(current_segment, 1);
        EXPECT_TRUE(xi_is_checked(button(1)));
        EXPECT_FALSE(xi_is_checked(button(2)));

        headless::click(button(3));  // N2, the loop's second segment
        // Row 3 lies between the start at 2 and the end now at 4, so the new row falls inside the
        // loop and gets depth 1, while the end moves on to row 5.
        insert_segment("B", "inside", 3, 4 + 8 * 3);
        expect_rows_consistent();
        EXPECT_EQ(loops(), "N1-N3@1");
        EXPECT_EQ(seg(3)->depth, 1);
        EXPECT_EQ(std::string(seg(3)->name), "B");
        int h = 0, w = 0;
        xi_get_virtual_extent(segment_window_itf(), &h, &w);
        EXPECT_EQ(h, 4 + 9 * 7);
    });
}

TEST_F(SegmentControls, DeletingTheEndOfATwoSegmentLoopRemovesTheLoop) {
    with_segment_window(
        [] {
            make_hierarchy({"ST", "N1", "N2", "SE"});
            add_loop(1, 2, 1, 25);
            qualify(1, 0, {"AA"});
        },
        [] {
            headless::click(button(2));
            // The second argument is the answer given: 0 lets the deletion go ahead, and 1, as in
            // DeleteRefusalsAndCancel, cancels it.
            headless::expect_ask("Delete segment N2 ?", 0);
            headless::click(segment_control(SEG_CTRL_DELETE));
            ASSERT_EQ(segment_count, 3);
            expect_rows_consistent();
            EXPECT_EQ(loops(), "");
            EXPECT_EQ(seg(1)->loop_start, 0);
            // The loop's repeat of 25 passes to the segment that started it, replacing the 1 that
            // add_loop had set, and loop_repeat goes back to 0.
            EXPECT_EQ(seg(1)->repeat_max, 25);
            EXPECT_EQ(seg(1)->repeat_min, 0);
            EXPECT_EQ(seg(1)->loop_repeat, 0);
            EXPECT_EQ(seg(1)->qualifier_element, -1);  // a start that starts no loop keeps no qualifiers
            EXPECT_EQ(seg(1)->qualifier_values, nullptr);
            // With nothing selected, Append alone stays enabled.
            EXPECT_EQ(controls(), "10000");
            EXPECT_EQ(current_segment, -1);
        });
}

TEST_F(SegmentControls, DeletingTheEndOfALongerLoopEndsItOneSegmentEarlier) {
    with_segment_window([] { make_hierarchy({"ST", "N1", "N2", "N3!", "SE"}); add_loop(1, 3, 1); }, [] {
        headless::click(button(3));
        headless::expect_ask("Delete MANDATORY segment N3 ?", 0);
        headless::click(segment_control(SEG_CTRL_DELETE));
        expect_rows_consistent();
        // The end moves from row 3 to row 2. The loop survives because it still has two different
        // segments to join.
        EXPECT_EQ(loops(), "N1-N2@1");
    });
}

TEST_F(SegmentControls, DeleteRefusalsAndCancel) {
    with_segment_window([] { make_hierarchy({"ST", "N1", "N2", "SE"}); add_loop(1, 2, 1); }, [] {
        // Called directly, with no row selected, to reach the refusal without going through the
        // button.
        delete_selected_segments();
        EXPECT_EQ(message(), "Delete Error|A segment or loop must be selected prior to a <Delete>.");
        dismiss_message();
        headless::click(button(1));
        headless::click(segment_control(SEG_CTRL_DELETE));
        EXPECT_EQ(message(),
                  "Delete Error|The first segment of a loop cannot be deleted until the loop is deleted. To delete the "
                  "loop, select the arrowhead, then click the delete button.");
        dismiss_message();
        headless::click(button(3));
        headless::expect_ask("Delete segment SE ?", 1);
        headless::click(segment_control(SEG_CTRL_DELETE));
        EXPECT_EQ(segment_count, 4);
        // Neither the two refusals nor the cancelled question may mark the hierarchy as changed.
        EXPECT_EQ(hierarchy_modified, 0);
    });
}

TEST_F(SegmentControls, MultipleDeleteTakesWholeLoopsAndKeepsPartlySelectedStarts) {
    with_segment_window(
        [] {
            make_hierarchy({"ST", "N1", "N2", "N3", "P1", "P2", "P3", "SE"});
            add_loop(1, 3, 1);
            add_loop(4, 6, 1);
        },
        [] {
            // The first click is plain and the others hold shift. This selects all of N1-N3 but
            // only P1 and P2 of the loop P1-P3.
            for (COUNT i : {1, 2, 3, 4, 5}) headless::click(button(i), i != 1);
            // The question counts the 5 selected rows, though only 4 of them go: N1, N2, N3 and
            // P2. P1 stays because P3 is not selected, which leaves ST, P1, P3 and SE.
            headless::expect_ask("Delete the 5 segments selected ?", 0);
            headless::expect_note("A segment that starts a loop cannot be deleted (P1).");
            headless::click(segment_control(SEG_CTRL_DELETE));
            ASSERT_EQ(segment_count, 4);
            expect_rows_consistent();
            EXPECT_EQ(std::string(seg(1)->name), "P1");
            EXPECT_EQ(loops(), "P1-P3@1");
            EXPECT_EQ(multi_select, 0);
            EXPECT_EQ(controls(), "10000");
        });
}

TEST_F(SegmentControls, AMultipleDeleteThatRemovesNothingLeavesNothingSelected) {
    with_segment_window(
        [] {
            make_hierarchy({"ST", "A", "B", "C", "D", "SE"});
            add_loop(1, 2, 1);
            add_loop(3, 4, 1);
        },
        [] {
            // Both selected rows start loops whose ends are not selected, so each one is refused
            // with its own note and all 6 rows stay.
            headless::click(button(1), true);
            headless::click(button(3), true);
            headless::expect_ask("Delete the 2 segments selected ?", 0);
            headless::expect_note("A segment that starts a loop cannot be deleted (A).");
            headless::expect_note("A segment that starts a loop cannot be deleted (C).");
            headless::click(segment_control(SEG_CTRL_DELETE));
            ASSERT_EQ(segment_count, 6);
            EXPECT_EQ(current_segment, -1);
            EXPECT_EQ(count_selected_segments(), 0);
            EXPECT_EQ(field_text(SEG_ATTR_REPEAT_MIN), "");
            // The selection count (2) is no segment index: B keeps its own values.
            headless::click(button(5));
            EXPECT_EQ(seg(2)->requirement, 'O');
            EXPECT_EQ(seg(2)->repeat_min, 0);
            EXPECT_EQ(current_segment, 5);
        });
}

TEST_F(SegmentControls, AppendAfterEmptyingAShiftSelectionIsASingleSelection) {
    with_segment_window([] { make_hierarchy({"ST", "N1", "SE"}); }, [] {
        headless::click(button(1), true);
        headless::click(button(1), true);  // nothing selected, the last mouse-down had shift
        // The shift mode outlasts the selection: the flag is still on although no row is checked.
        ASSERT_EQ(multi_select, 1);
        append_segment("N9", "new");
        EXPECT_EQ(multi_select, 0);
        EXPECT_EQ(controls(), "11111");
        // The append has to switch the mode off; this question is the one for a single segment,
        // not the one that counts selected segments.
        headless::expect_ask("Delete segment N9 ?", 0);
        headless::click(segment_control(SEG_CTRL_DELETE));
        EXPECT_EQ(segment_count, 3);
    });
}

TEST_F(SegmentControls, ARefusedCommitLeavesTheControlsWithoutEffect) {
    with_segment_window([] { make_hierarchy({"ST", "N1", "SE"}); }, [] {
        headless::click(button(1));
        xi_set_text(field(SEG_ATTR_REPEAT_MIN), "5");  // above the repeat max of 1
        headless::click(segment_control(SEG_CTRL_APPEND));
        // The commit checks the repeat max first.
        EXPECT_EQ(message(), "Attribute Error|Repeat max attribute must be greater than or equal to repeat min.");
        dismiss_message();
        // A refused value is not kept in the field: the stored 0 comes back and the segment is
        // unchanged.
        EXPECT_EQ(field_text(SEG_ATTR_REPEAT_MIN), "0");
        EXPECT_EQ(seg(1)->repeat_min, 0);
        EXPECT_EQ(headless::boxes().size(), 0u);  // no pick dialog
    });
}

}  // namespace
