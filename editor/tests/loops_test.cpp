// Loops: valid starts and ends, the level of a new loop and the lifting of
// the loops around it, creation with its blinking start, control of a loop
// with its repeat, deletion with the renumbering of levels, the drawing of
// the brackets.
#include <tuple>

#include "editor/loop_qualifiers.h"
#include "editor/tests/segment_side_fixture.h"
#include "toolkit/backend.h"

namespace {

using Loops = SegmentSideTest;

// Loops here are built and queried by segment index. is_valid_loop_end takes the start first and
// the candidate end second, and answers 1 or 0.
TEST_F(Loops, ValidStartsAndEnds) {
    with_segment_window(
        [] {
            // 0 ST, 1 LS, 2 N1, 3 N2, 4 le, 5 LE, 6 SE; loop N1-N2 at level 1.
            make_hierarchy({"ST", "LS", "N1", "N2", "le", "LE", "SE"});
            add_loop(2, 3, 1);
        },
        [] {
            EXPECT_EQ(is_valid_loop_start(6), 0);  // the last segment
            EXPECT_EQ(is_valid_loop_start(3), 0);  // a loop ends there
            EXPECT_EQ(is_valid_loop_start(5), 0);  // LE of X12
            EXPECT_EQ(is_valid_loop_start(4), 0);  // "le" counts as LE for a start
            EXPECT_EQ(is_valid_loop_start(0), 1);
            EXPECT_EQ(is_valid_loop_end(0, 0), 0);  // itself
            EXPECT_EQ(is_valid_loop_end(3, 2), 0);  // before it
            EXPECT_EQ(is_valid_loop_end(0, 2), 0);  // a loop start
            EXPECT_EQ(is_valid_loop_end(0, 1), 0);  // LS
            // The start at 2 has depth 1 and the end at 4 has depth 0, so the new loop would leave
            // the N1 loop halfway.
            EXPECT_EQ(is_valid_loop_end(2, 4), 0);  // starts inside, different depth
            EXPECT_EQ(is_valid_loop_end(1, 2), 0);  // would cross the N1 loop
            // The depths differ here too, 0 at LS and 1 at N2, yet the end is accepted because the
            // N1 loop closes on that same segment. A plain comparison of depths would wrongly
            // refuse it.
            EXPECT_EQ(is_valid_loop_end(1, 3), 1);  // shares the end of the N1 loop
            EXPECT_EQ(is_valid_loop_end(1, 4), 1);  // encloses it
            EXPECT_EQ(is_valid_loop_end(0, 6), 1);
            // Both ends count as inside: the loop over 2 and 3 gives depth 1 at each of them and 0
            // right after.
            EXPECT_EQ(loop_depth_at(2), 1);
            EXPECT_EQ(loop_depth_at(3), 1);
            EXPECT_EQ(loop_depth_at(4), 0);
            EXPECT_EQ(loop_end_of_start(2), 3);
            // A segment that starts no loop gives -1, since 0 is a usable segment index.
            EXPECT_EQ(loop_end_of_start(1), -1);
        });
}

// The ban on starting at LE belongs to X12. With the letter E the same name is accepted as a start
// and as an end.
TEST_F(Loops, ValidLoopStartsOfOtherStandardsTakeLeAsStart) {
    with_segment_window([] { make_hierarchy({"LS", "LE", "SE"}, 'E', 'E'); }, [] {
        EXPECT_EQ(is_valid_loop_start(1), 1);
        EXPECT_EQ(is_valid_loop_end(1, 2), 1);
        EXPECT_EQ(is_valid_loop_end(0, 1), 1);
    });
}

// One row of the level table. The numbers are segment indexes into the letters A to K, so 1 is B
// and 4 is E.
struct LevelCase {
    const char* name;
    std::vector<std::tuple<COUNT, COUNT, COUNT>> existing;  // start, end, level
    COUNT start, end;
    // The expected text of loops(), each entry as start-end@level. In these rows the entries go by
    // end segment and then by level, so an outer loop follows the inner loop that shares its end.
    const char* loops;
};

// A class of its own is needed because TEST_P takes its values through WithParamInterface, which
// the plain fixture alias does not have.
class LoopLevels : public Loops, public ::testing::WithParamInterface<LevelCase> {};

// The new loop goes one level above the highest loop it encloses, or to level 1 when it encloses
// none, and the loops around it rise where their levels would collide. With C-E@1 present, a new
// B-E becomes level 2 and C-E stays; with B-E@1 present, a new C-E takes level 1 and B-E moves to
// 2.
TEST_P(LoopLevels, NewLoopGetsItsLevelAndLiftsTheLoopsAroundIt) {
    const LevelCase& c = GetParam();
    with_segment_window(
        [&] {
            make_hierarchy({"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K"});
            // The levels are passed in as given and not computed, which lets a row start from a
            // state with a gap between levels.
            for (auto [s, e, l] : c.existing) add_loop(s, e, l);
        },
        [&] {
            create_loop(c.start, c.end);
            EXPECT_EQ(loops(), c.loops);
            EXPECT_EQ(creating_loop, 0);
            // Creation ends with nothing selected and, as the loop below checks, with the buttons
            // usable again, even though create_loop is called here without the clicks that
            // normally lead to it.
            EXPECT_EQ(current_segment, -1);
            EXPECT_EQ(hierarchy_modified, 1);
            EXPECT_EQ(seg(c.start)->loop_start, 1);
            for (COUNT i = 0; i < segment_count; ++i) EXPECT_EQ(xi_get_attrib(button(i)), XI_ATR_VISIBLE | XI_ATR_ENABLED);
        });
}

// In the last row H-I takes level 1, which pushes G-I from 1 to 2, B-I from 3 to 4 and A-J from 4
// to 5. C-F ends before H and keeps level 2. The closing lambda turns the row names into test
// names, so they must be unique and free of blanks and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoopLevels,
    ::testing::Values(
        LevelCase{"Alone", {}, 1, 2, "B-C@1"},
        LevelCase{"AroundALevelOneLoop", {{2, 3, 1}}, 1, 4, "C-D@1 B-E@2"},
        LevelCase{"InsideALoopEndingElsewhere", {{1, 6, 1}}, 2, 4, "C-E@1 B-G@2"},
        LevelCase{"InsideTwoLoops", {{1, 7, 2}, {2, 6, 1}}, 3, 4, "D-E@1 C-G@2 B-H@3"},
        LevelCase{"SharingTheEndOfAnEnclosingLoop", {{1, 4, 1}}, 2, 4, "C-E@1 B-E@2"},
        LevelCase{"SharingAnEndAroundANestedLoop", {{2, 4, 1}}, 1, 4, "C-E@1 B-E@2"},
        // At the end I the levels 1 (G-I) and 3 (B-I, above C-F@2) leave a gap;
        // the loop around them (A-J@4) must still end up above B-I.
        LevelCase{"SharingAnEndWithLoopsWhoseLevelsLeaveAGap",
                  {{3, 4, 1}, {2, 5, 2}, {6, 8, 1}, {1, 8, 3}, {0, 9, 4}},
                  7,
                  8,
                  "D-E@1 C-F@2 H-I@1 G-I@2 B-I@4 A-J@5"}),
    [](const ::testing::TestParamInfo<LevelCase>& info) { return std::string(info.param.name); });

TEST_F(Loops, CreationBlinksTheStartDisablesInvalidEndsAndLoopCtrlCancels) {
    with_segment_window([] { make_hierarchy({"ST", "N1", "N2", "N3", "SE"}); add_loop(2, 3, 1); }, [] {
        headless::click(button(1));
        headless::click(segment_control(SEG_CTRL_LOOP));
        EXPECT_EQ(creating_loop, 1);
        // One digit for each control. The only one left enabled is the loop control itself,
        // because a second click on it is the way to cancel.
        EXPECT_EQ(controls(), "00001");
        const auto timers = headless::timers();
        ASSERT_EQ(timers.size(), 1u);
        EXPECT_EQ(timers[0].interval, 400);
        EXPECT_EQ(timers[0].window, seg_win());
        // Visible without enabled means the button is shown but takes no click. The segments that
        // stay enabled are the possible ends: N3, which would share the end of the N2 loop, and
        // SE, which would enclose it.
        EXPECT_EQ(xi_get_attrib(button(0)), XI_ATR_VISIBLE);  // before the start
        EXPECT_EQ(xi_get_attrib(button(1)), XI_ATR_VISIBLE);  // the start
        EXPECT_EQ(xi_get_attrib(button(2)), XI_ATR_VISIBLE);  // a loop start
        EXPECT_EQ(xi_get_attrib(button(3)), XI_ATR_VISIBLE | XI_ATR_ENABLED);
        EXPECT_EQ(xi_get_attrib(button(4)), XI_ATR_VISIBLE | XI_ATR_ENABLED);
        // The first tick leaves the start visible, the second hides it and the third shows it
        // again, so a full blink takes two intervals, 800. While hidden the button has neither
        // attribute set.
        headless::advance(400);
        EXPECT_EQ(xi_get_attrib(button(1)), XI_ATR_VISIBLE);
        headless::advance(400);
        EXPECT_EQ(xi_get_attrib(button(1)), 0u);
        headless::advance(400);
        EXPECT_EQ(xi_get_attrib(button(1)), XI_ATR_VISIBLE);
        headless::click(button(0));  // disabled: no end click
        EXPECT_EQ(creating_loop, 1);

        headless::click(segment_control(SEG_CTRL_LOOP));  // cancel
        EXPECT_EQ(creating_loop, 0);
        EXPECT_TRUE(headless::timers().empty());
        // Cancelling must undo both the blinking and the disabling. A start caught in its hidden
        // phase would otherwise stay invisible.
        for (COUNT i = 0; i < 5; ++i) EXPECT_EQ(xi_get_attrib(button(i)), XI_ATR_VISIBLE | XI_ATR_ENABLED);
        EXPECT_EQ(controls(), "11111");
        EXPECT_EQ(loops(), "N2-N3@1");
    });
}

// Three refusals in the order of the checks: no selection, a bad start, no timer. None of them may
// leave creation half begun.
TEST_F(Loops, LoopCtrlRefusesNoSelectionAnInvalidStartAndARefusedTimer) {
    with_segment_window([] { make_hierarchy({"ST", "N1", "SE"}); }, [] {
        // The command is called directly because with nothing selected the loop control is
        // disabled, as the 10000 in the later tests shows, and a click would not reach it.
        loop_ctrl_command();
        EXPECT_EQ(message(), "Loop Control Error|A segment must be selected prior to a <LoopStart>.");
        dismiss_message();
        headless::click(button(2));
        headless::click(segment_control(SEG_CTRL_LOOP));
        EXPECT_EQ(message(), "Loop Control Error|The selected segment is not a valid loop start.");
        dismiss_message();
        headless::click(button(1));
        // The refusal is used up by the next timer asked for, so it is set after the segment is
        // selected and right before the loop control is clicked.
        headless::refuse_next_timer();
        headless::click(segment_control(SEG_CTRL_LOOP));
        EXPECT_EQ(message(), "Loop Control Error|Error - unable to set timer.");
        dismiss_message();
        EXPECT_EQ(creating_loop, 0);
        EXPECT_EQ(controls(), "11111");
    });
}

TEST_F(Loops, ControlShowsTheRepeatAndStoresWhatIsTypedAtTheNextMouseDown) {
    // The last argument is the repeat. -1 stands for more than one without a limit and is shown as
    // "> 1"; a positive number is shown as it is.
    with_segment_window([] { make_hierarchy({"ST", "N1", "N2", "SE"}); add_loop(1, 2, 1, -1); }, [] {
        headless::click_at(seg_win(), arrowhead(1));
        ASSERT_EQ(controlling_loop, 1);
        EXPECT_EQ(controlled_start, 1);
        EXPECT_EQ(controlled_end, 2);
        EXPECT_EQ(controls(), "01000");
        EXPECT_EQ(field_text(SEG_ATTR_REPEAT_MAX), "> 1");
        EXPECT_TRUE(gui_window_enabled(editor_window_win[SLOT_SEGMENT_ATTRIBUTES]));
        // The bracket blinks: background with style 0, then its colour.
        headless::clear_drawing(seg_win());
        headless::advance(400);
        headless::advance(400);
        // The log was emptied after the click, so it holds just the two ticks. A bracket is three
        // lines, which gives at least six operations: one pass in the level colour and one in the
        // background colour that erases it.
        const auto& ops = headless::drawing(seg_win());
        ASSERT_GE(ops.size(), 6u);
        EXPECT_EQ(ops.front().tools.pen.color, loop_level_colours[1]);
        EXPECT_EQ(ops.back().tools.pen.color, background_colour);
        EXPECT_EQ(ops.back().tools.pen.style, 0);

        // The field still shows "> 1", and the typed digits would otherwise be added to that text.
        xi_set_text(field(SEG_ATTR_REPEAT_MAX), "");
        headless::type(field(SEG_ATTR_REPEAT_MAX), "12");  // keys pass: nothing is current
        click_background();
        EXPECT_EQ(controlling_loop, 0);
        EXPECT_EQ(seg(1)->loop_repeat, 12);
        EXPECT_EQ(field_text(SEG_ATTR_REPEAT_MAX), "");
        EXPECT_TRUE(headless::timers().empty());
        EXPECT_EQ(controls(), "10000");

        headless::click_at(seg_win(), arrowhead(1));
        EXPECT_EQ(field_text(SEG_ATTR_REPEAT_MAX), "12");
        xi_set_text(field(SEG_ATTR_REPEAT_MAX), "0");
        click_background();
        EXPECT_EQ(message(), "Attribute Error|Loop repeat max attribute must be greater than zero.");
        dismiss_message();
        // A refused value still ends control, and the loop keeps its earlier repeat of 12.
        EXPECT_EQ(controlling_loop, 0);
        EXPECT_EQ(seg(1)->loop_repeat, 12);

        headless::click_at(seg_win(), arrowhead(1));
        xi_set_text(field(SEG_ATTR_REPEAT_MAX), ">2");
        click_background();
        EXPECT_EQ(message(), "Attribute Error|Invalid repeat max specification. use >1 notation.");
        dismiss_message();
        EXPECT_EQ(seg(1)->loop_repeat, 12);

        headless::click_at(seg_win(), arrowhead(1));
        // Typed without the blank that the display uses, the text is accepted and stored as -1.
        xi_set_text(field(SEG_ATTR_REPEAT_MAX), ">1");
        click_background();
        EXPECT_EQ(seg(1)->loop_repeat, -1);
        EXPECT_EQ(hierarchy_modified, 1);

        // Looking at a loop without changing its repeat changes nothing.
        hierarchy_modified = 0;
        headless::click_at(seg_win(), arrowhead(1));
        click_background();
        EXPECT_EQ(seg(1)->loop_repeat, -1);
        EXPECT_EQ(hierarchy_modified, 0);
    });
}

TEST_F(Loops, ArrowheadsAreFoundAfterScrolling) {
    with_segment_window(
        [] {
            std::vector<std::string> names;
            for (int i = 0; i < 60; ++i) names.push_back("S" + std::to_string(i));
            // Rows lie 8 units apart starting at 7, so row 50 is at 7 + 8 * 50 = 407, far down the
            // list. Both the search and the click have to allow for the scrolled distance.
            make_hierarchy(names);
            add_loop(50, 52, 1);
        },
        [] {
            headless::scroll(segment_window_itf(), 300, 0);
            COUNT index = -1;
            EXPECT_EQ(find_loop_arrowhead(arrowhead(50), &index), 1);
            EXPECT_EQ(index, 50);
            // Segment 51 lies inside the loop but starts none, so there is no arrowhead to find at
            // its row.
            EXPECT_EQ(find_loop_arrowhead(arrowhead(51), &index), 0);
            headless::click_at(seg_win(), arrowhead(50));
            EXPECT_EQ(controlling_loop, 1);
            EXPECT_EQ(controlled_start, 50);
        });
}

TEST_F(Loops, DeletingTheControlledLoopRestoresTheStartAndRenumbersLevels) {
    with_segment_window(
        [] {
            make_hierarchy({"ST", "N1", "N2", "N3", "N4", "SE"});
            // Three loops share the end N4, so removing the innermost one must renumber both of
            // the others.
            add_loop(1, 4, 3);
            add_loop(2, 4, 2, 9);
            add_loop(3, 4, 1, -1);
            qualify(3, 1, {"AA"});
        },
        [] {
            // Cancel keeps the loop with the repeat typed before the Delete,
            // and control ends as at a mouse-down.
            headless::click_at(seg_win(), arrowhead(3));
            xi_set_text(field(SEG_ATTR_REPEAT_MAX), "7");
            // Answer 1 is Cancel and 0 goes ahead. The answer is set up before the click because
            // the question comes up while the click is being handled.
            headless::expect_ask("Delete loop between segments N3 and N4 ?", 1);
            headless::click(segment_control(SEG_CTRL_DELETE));
            EXPECT_EQ(loops(), "N3-N4@1 N2-N4@2 N1-N4@3");
            EXPECT_EQ(controlling_loop, 0);
            EXPECT_EQ(seg(3)->loop_repeat, 7);
            EXPECT_EQ(field_text(SEG_ATTR_REPEAT_MAX), "");
            EXPECT_FALSE(gui_window_enabled(editor_window_win[SLOT_SEGMENT_ATTRIBUTES]));
            EXPECT_TRUE(headless::timers().empty());

            headless::click_at(seg_win(), arrowhead(3));
            headless::expect_ask("Delete loop between segments N3 and N4 ?", 0);
            headless::click(segment_control(SEG_CTRL_DELETE));
            // With level 1 gone, N2-N4 drops from 2 to 1 and N1-N4 from 3 to 2, so the levels at
            // N4 stay without a gap.
            EXPECT_EQ(loops(), "N2-N4@1 N1-N4@2");
            EXPECT_EQ(seg(3)->loop_start, 0);
            // The loop's repeat of 7 passes to the start segment as its own maximum, while the
            // loop fields and the qualifier are cleared.
            EXPECT_EQ(seg(3)->repeat_max, 7);
            EXPECT_EQ(seg(3)->repeat_min, 0);
            EXPECT_EQ(seg(3)->loop_repeat, 0);
            EXPECT_EQ(seg(3)->qualifier_element, -1);
            EXPECT_EQ(seg(3)->qualifier_values, nullptr);
            EXPECT_EQ(hierarchy_modified, 1);
            EXPECT_EQ(controls(), "10000");
            EXPECT_TRUE(headless::timers().empty());
        });
}

TEST_F(Loops, BracketsAreDrawnWithTheirLevelColoursAndAQuestionMarkWhenQualified) {
    with_segment_window(
        [] {
            make_hierarchy({"ST", "N1", "N2", "SE"});
            add_loop(1, 2, 1);
            add_loop(0, 2, 2);
            qualify(1, 1, {"AA"});
        },
        [] {
            // Whatever was painted when the window opened is dropped, so the counts below cover
            // one call of draw_all_loops.
            headless::clear_drawing(seg_win());
            draw_all_loops();
            const auto& ops = headless::drawing(seg_win());
            std::vector<toolkit::DrawOp> lines, texts;
            for (const auto& op : ops) {
                if (op.kind == toolkit::DrawKind::Line) lines.push_back(op);
                if (op.kind == toolkit::DrawKind::Text) texts.push_back(op);
            }
            ASSERT_EQ(lines.size(), 6u);
            // Level 2 first (blue), from the ST row out to 160 + 48 and back to the level-1 bracket.
            const GUI_POINT p0 = xi_fu_to_pu(GUI_POINT{7, 160});
            EXPECT_EQ(lines[0].tools.pen.color, loop_level_colours[2]);
            EXPECT_TRUE(lines[0].arrow);
            EXPECT_EQ(lines[0].from.v, p0.v);
            EXPECT_EQ(lines[0].from.h, p0.h);
            EXPECT_EQ(lines[0].to.h, xi_fu_to_pu_h(208));
            // A bracket stands 24 units further out for each level: 160 + 24 * 2 = 208 and 160 +
            // 24 * 1 = 184. Both loops end on the same row, so the closing line of level 2 stops
            // at the level 1 bracket, and only the innermost one runs back to 160.
            EXPECT_EQ(lines[2].to.h, xi_fu_to_pu_h(184));
            EXPECT_EQ(lines[3].tools.pen.color, loop_level_colours[1]);
            EXPECT_EQ(lines[5].to.h, xi_fu_to_pu_h(160));
            // Only the loop starting at N1 is qualified, so there is a single mark, in the colour
            // of that loop's level.
            ASSERT_EQ(texts.size(), 1u);
            EXPECT_EQ(texts[0].text, "?");
            EXPECT_EQ(texts[0].tools.fore_color, loop_level_colours[1]);
        });
}

TEST_F(Loops, ANewLoopThatWouldPassTwentyLevelsIsRefused) {
    with_segment_window(
        [] {
            // Twenty loops end at the last segment but one, nested one in another.
            std::vector<std::string> names;
            for (int i = 0; i < 24; ++i) names.push_back("S" + std::to_string(i));
            make_hierarchy(names);
            // Level 1 runs from 19 to 21 and level 20 from 0 to 21. A loop from 20 to 21 would
            // take level 1 and push the outermost one to 21.
            for (COUNT l = 1; l <= 20; ++l) add_loop(static_cast<COUNT>(20 - l), 21, l);
        },
        [] {
            create_loop(20, 21);
            EXPECT_EQ(message(), "Loop Control Error|Loops cannot be nested more than 20 levels deep.");
            dismiss_message();
            EXPECT_EQ(seg(20)->loop_start, 0);
            // The slots are indexed by level and hold row positions, here 7 + 8 * 21 = 175 for
            // segment 21. Level 20 still describes the loop from 0 to 21, which shows that nothing
            // was shifted before the refusal.
            EXPECT_EQ(seg(21)->loop_last[20], 7 + 8 * 21);
            EXPECT_EQ(segment_index_of_key(seg(21)->loop_first[20]), 0);
            EXPECT_EQ(hierarchy_modified, 0);
        });
}

TEST_F(Loops, TheSuspiciousLeEndAsksAndCancelKeepsTheStartBlinking) {
    with_segment_window([] { make_hierarchy({"ST", "LS", "N1", "N2", "LE", "SE"}); }, [] {
        headless::expect_ask("Suspicious loop termination at LE segment. Proceed with loop creation ?", 1);
        create_loop(1, 4);
        EXPECT_EQ(creating_loop, 1);
        headless::expect_ask("Suspicious loop termination at LE segment. Proceed with loop creation ?", 0);
        // The start chosen before the Cancel is still remembered, so a click on an end is enough
        // to finish the loop.
        headless::click(button(4));
        EXPECT_EQ(creating_loop, 0);
        EXPECT_EQ(loops(), "LS-LE@1");
        create_loop(0, 5);  // the LS lies after the start: no question
        EXPECT_EQ(loops(), "LS-LE@1 ST-SE@2");
    });
}

}  // namespace
