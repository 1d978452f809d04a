// The segment window: buttons, selection and the control and menu states,
// Invert Selection, the nested qualified loops at opening, the Save rule.
#include "editor/loop_qualifiers.h"
#include "editor/tests/segment_side_fixture.h"

namespace {

using SegmentWindow = SegmentSideTest;

// The trailing ! goes with a mandatory segment: ST! is expected in mandatory_colour, while BEG,
// written without it, is expected in black.
TEST_F(SegmentWindow, BuildsOneButtonPerSegmentWithKeysColoursAndExtent) {
    with_segment_window([] { make_hierarchy({"ST!", "BEG", "N1", "SE!"}); }, [] {
        EXPECT_EQ(xi_get_text(segment_window_itf()), "TEST850");
        expect_rows_consistent();
        EXPECT_EQ(xi_get_fore_color(button(0)), mandatory_colour);
        EXPECT_EQ(xi_get_fore_color(button(1)), black_colour);
        GUI_RECT r;
        xi_get_def_rect(button(2), &r);
        // Row 2 runs from 20 to 26; its middle, 23, is 7 + 8 * 2, the same rule the selection walk
        // checks as position_key.
        EXPECT_EQ(r.top, 20);
        EXPECT_EQ(r.left, 16);
        EXPECT_EQ(r.bottom, 26);
        EXPECT_EQ(r.right, 160);
        int h = 0, w = 0;
        xi_get_virtual_extent(segment_window_itf(), &h, &w);
        EXPECT_EQ(h, 4 + 9 * 4);
        EXPECT_EQ(w, 500);
        // The five digits are the states of the segment controls. With nothing selected the first
        // alone is 1, one selected segment turns them all on, and a shift selection of several
        // leaves just the second.
        EXPECT_EQ(controls(), "10000");
        EXPECT_EQ(edit_menu(seg_win()), "000000");
        EXPECT_FALSE(gui_menu_item_enabled(seg_win(), MENU_NEW));
        EXPECT_TRUE(gui_menu_item_enabled(seg_win(), MENU_SAVE));
    });
}

// The clicks build on one another, so their order matters: the state expected after each block is
// the starting point of the next.
TEST_F(SegmentWindow, SelectionFollowsClicksWithAndWithoutShift) {
    with_segment_window([] { make_hierarchy({"ST!", "BEG", "N1", "N2", "SE!"}); add_loop(2, 3, 1); }, [] {
        const WINDOW attr = editor_window_win[SLOT_SEGMENT_ATTRIBUTES];
        const WINDOW ctrl = editor_window_win[SLOT_SEGMENT_CONTROLS];
        headless::click(button(1));
        EXPECT_EQ(current_segment, 1);
        EXPECT_TRUE(xi_is_checked(button(1)));
        EXPECT_EQ(controls(), "11111");
        // The edit commands must agree in the segment, attribute and control windows, because a
        // command can be given from the menu of each of them.
        for (WINDOW w : {seg_win(), attr, ctrl}) EXPECT_EQ(edit_menu(w), "111100");
        EXPECT_EQ(attributes_title(), "BEG Attributes");
        EXPECT_TRUE(gui_window_enabled(attr));
        EXPECT_EQ(field_text(SEG_ATTR_NAME), "BEG");
        EXPECT_EQ(field_text(SEG_ATTR_REQ), "Optional");

        headless::click(button(2));  // a loop start: Qualify Loop on
        EXPECT_EQ(current_segment, 2);
        EXPECT_FALSE(xi_is_checked(button(1)));
        EXPECT_EQ(edit_menu(seg_win()), "111110");

        headless::click(button(4), true);  // shift: two selected
        // With multi_select set, current_segment holds how many segments are checked and not an
        // index. The 2 here is the count of N1 and SE; that N1 also has index 2 is a coincidence.
        EXPECT_EQ(current_segment, 2);
        EXPECT_EQ(multi_select, 1);
        EXPECT_EQ(controls(), "01000");
        EXPECT_EQ(edit_menu(ctrl), "000001");
        EXPECT_FALSE(gui_window_enabled(attr));
        // The disabled attribute window shows the segment clicked last, SE, and not the first one
        // checked.
        EXPECT_EQ(attributes_title(), "SE Attributes");

        headless::click(button(4), true);  // shift-unselect: one left, shows the first
        // Again a count: one segment is still checked. Read as an index it would mean BEG, but the
        // title on the next line shows N1, at index 2.
        EXPECT_EQ(current_segment, 1);
        EXPECT_EQ(attributes_title(), "N1 Attributes");
        headless::click(button(2), true);  // the last one: nothing selected
        // Unchecking the last segment gives -1, the value for no selection, and not a count of 0.
        // The controls and the menu return to their states at opening.
        EXPECT_EQ(current_segment, -1);
        EXPECT_EQ(controls(), "10000");
        EXPECT_EQ(edit_menu(seg_win()), "000000");

        headless::click(button(0));
        // A plain click on the one checked segment toggles it off, so the result is no selection
        // and not ST selected again.
        headless::click(button(0));  // unselect without shift
        EXPECT_EQ(current_segment, -1);
        EXPECT_EQ(attributes_title(), "Attributes");
        EXPECT_FALSE(gui_window_enabled(attr));
    });
}

// Inverting a full selection leaves no button checked. The state must then be the plain empty one,
// with -1 and the digits seen at opening, and not a shift selection of zero segments.
TEST_F(SegmentWindow, InvertSelectionOfEverySegmentLeavesNothingSelected) {
    with_segment_window([] { make_hierarchy({"ST", "BEG", "SE"}); }, [] {
        headless::click(button(0));
        headless::click(button(1), true);
        headless::click(button(2), true);
        ASSERT_TRUE(headless::menu(seg_win(), MENU_INVERT_SELECTION));
        EXPECT_EQ(current_segment, -1);
        EXPECT_EQ(controls(), "10000");
        EXPECT_EQ(edit_menu(seg_win()), "000000");
        for (COUNT i = 0; i < 3; ++i) EXPECT_FALSE(xi_is_checked(button(i)));
    });
}

// ST and N1 are checked, so the inversion checks BEG and SE. The 2 in current_segment is their
// count, and the attributes show BEG, the first checked row, although index 2 would be N1.
TEST_F(SegmentWindow, InvertSelectionChecksTheOthersAndShowsTheFirst) {
    with_segment_window([] { make_hierarchy({"ST", "BEG", "N1", "SE"}); }, [] {
        headless::click(button(0));
        headless::click(button(2), true);
        ASSERT_TRUE(headless::menu(seg_win(), MENU_INVERT_SELECTION));
        EXPECT_EQ(current_segment, 2);
        EXPECT_TRUE(xi_is_checked(button(1)));
        EXPECT_TRUE(xi_is_checked(button(3)));
        EXPECT_EQ(attributes_title(), "BEG Attributes");
    });
}

TEST_F(SegmentWindow, InnerQualifiedLoopsLoseTheirQualifiersAtOpening) {
    // The error is announced before the window is opened because it appears during opening. The
    // numbers in brackets match the indexes of the loop starts: N2 is at 2 and N3 at 3.
    headless::expect_error(
        "The following qualified loops are nested inside other qualified loops. All qualifiers on these loops "
        "will be ignored.\nN2 (2), N3 (3)");
    with_segment_window(
        [] {
            make_hierarchy({"ST", "N1", "N2", "N3", "N4", "SE"});
            // Three loops end on N4, with levels falling from 3 for the outermost to 1 for the
            // innermost. All three are qualified, so two of them lie inside another qualified
            // loop.
            add_loop(1, 4, 3);
            add_loop(2, 4, 2);
            add_loop(3, 4, 1);
            qualify(1, 1, {"BT"});
            qualify(2, 1, {"ST", "BY"});
            qualify(3, 2, {"ZZ"});
        },
        [] {
            // The outermost loop keeps its qualifier, since no qualified loop surrounds it.
            EXPECT_EQ(seg(1)->qualifier_element, 1);
            EXPECT_EQ(seg(1)->qualifier_count, 1);
            for (COUNT i : {2, 3}) {
                // All four fields are reset together: a count or capacity left over beside a null
                // value list would describe values that do not exist.
                EXPECT_EQ(seg(i)->qualifier_element, -1);
                EXPECT_EQ(seg(i)->qualifier_values, nullptr);
                EXPECT_EQ(seg(i)->qualifier_count, 0);
                EXPECT_EQ(seg(i)->qualifier_capacity, 0);
            }
            // Dropping qualifiers changes the hierarchy, so it counts as modified before the user
            // has done anything.
            EXPECT_EQ(hierarchy_modified, 1);
            // The loops themselves stay, with their levels; nothing but their qualifiers is taken
            // away. The innermost loop is listed first.
            EXPECT_EQ(loops(), "N3-N4@1 N2-N4@2 N1-N4@3");
        });
}

TEST_F(SegmentWindow, SaveIsDisabledForAnEdiHierarchyMadeFromAMaster) {
    with_segment_window(
        [] {
            make_hierarchy({"ST", "SE"});
            hierarchy_origin = HIERARCHY_ORIGIN_MASTER;
        },
        [] {
            for (int slot : {SLOT_SEGMENT_WINDOW, SLOT_SEGMENT_CONTROLS, SLOT_SEGMENT_ATTRIBUTES})
                EXPECT_FALSE(gui_menu_item_enabled(editor_window_win[slot], MENU_SAVE));
            // Selecting a segment changes the menu states, so Save is checked again afterwards:
            // the click must not turn it back on. Save As stays available.
            headless::click(button(0));
            EXPECT_FALSE(gui_menu_item_enabled(seg_win(), MENU_SAVE));
            EXPECT_TRUE(gui_menu_item_enabled(seg_win(), MENU_SAVE_AS));
        });
}

TEST_F(SegmentWindow, ANewEmptyFlatFileOpensTheAppendDialogAtOnce) {
    with_segment_window(
        [] {
            make_hierarchy({}, 'F');
            hierarchy_origin = HIERARCHY_ORIGIN_NEW;
        },
        [] {
            // No click or menu command comes before this check, so the dialog must have been
            // opened by the window's own opening. For a flat file the captions speak of records
            // and fields.
            EXPECT_NE(headless::find_window("Append Record"), NULL_WIN);
            EXPECT_EQ(xi_get_text(segment_controls_itf()), "Record Controls");
            EXPECT_EQ(xi_get_text(segment_control(SEG_CTRL_ELEMENTS)), "Fields");
        });
}

// The counterpart of the flat file test: the hierarchy is just as new and empty and differs in its
// type, E in place of F, which alone must keep the dialog away.
TEST_F(SegmentWindow, ANewEmptyEdiHierarchyDoesNotOpenTheAppendDialog) {
    with_segment_window(
        [] {
            make_hierarchy({}, 'E');
            hierarchy_origin = HIERARCHY_ORIGIN_NEW;
        },
        [] {
            EXPECT_EQ(xi_get_text(segment_controls_itf()), "Segment Controls");
            EXPECT_EQ(headless::find_window("Append Segment"), NULL_WIN);
        });
}

}  // namespace

namespace {

TEST_F(SegmentWindow, ADoubleClickOpensTheDataSideOfTheSegment) {
    with_segment_window(
        [] {
            make_hierarchy({"ST", "BEG", "SE"});
            // BEG, at index 1, gets its tag as an element, named with the quotes included, so that
            // the data side has something to show.
            hierarchy_element* tag = new_hierarchy_element(current_hierarchy);
            tag->name = copy_hierarchy_text(current_hierarchy, "\"BEG\"");
            append_element_node(1, tag);
        },
        [] {
            headless::double_click(button(1));
            // The segment stays selected while its windows are hidden, so here current_segment is
            // the index of the segment whose data is shown.
            EXPECT_EQ(current_segment, 1);
            EXPECT_TRUE(xi_is_checked(button(1)));
            EXPECT_FALSE(gui_window_visible(seg_win()));
            EXPECT_FALSE(gui_window_visible(editor_window_win[SLOT_SEGMENT_CONTROLS]));
            EXPECT_FALSE(gui_window_visible(editor_window_win[SLOT_SEGMENT_ATTRIBUTES]));
            // Asserted first, so that the visibility check below is not made on a window that was
            // never created.
            ASSERT_NE(editor_window_win[SLOT_DATA_WINDOW], NULL_WIN);
            EXPECT_TRUE(gui_window_visible(editor_window_win[SLOT_DATA_WINDOW]));
        });
}

}  // namespace
