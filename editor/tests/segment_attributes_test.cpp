// The segment attribute window: the repeat checks when leaving a field, the
// keys of a loop start, the requirement pick list, names, descriptions and
// the multiple selection.
#include <cstring>
#include <tuple>

#include "editor/pick_list.h"
#include "editor/window_helpers.h"
#include "editor/tests/segment_side_fixture.h"
#include "toolkit/backend.h"

namespace {

using SegmentAttributes = SegmentSideTest;

// Looked up at each call rather than kept, as each test opens a segment side of its own.
WINDOW attr_win() { return editor_window_win[SLOT_SEGMENT_ATTRIBUTES]; }

// Empties the field directly and then types, so that only the new text arrives as keystrokes.
// Nothing is checked yet: the caller makes the check happen by leaving the field, with a tab or a
// click elsewhere.
void retype(int16_t cid, const std::string& text) {
    xi_set_text(segment_attribute_field(cid), "");
    headless::type(segment_attribute_field(cid), text);
}

// The newest pick list's list object.
XI_OBJ open_pick_list_object() {
    const auto windows = toolkit::view::windows();
    // Walked from the back, so that the last window holding a pick list wins. Windows without an
    // object of that id are passed over.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        XI_OBJ itf = xi_win_to_itf(*it);
        if (XI_OBJ list = xi_get_obj(itf, kPickListCid)) return list;
    }
    // No pick list is open; a caller has to test for this before it selects a row.
    return XI_NULL_OBJ;
}

// One text typed into repeat max, and what must come of it. The stored value after a refusal is
// the one the segment started with; an accepted ">1" is stored as -1.
struct RepeatCase {
    COUNT min;
    const char* max_typed;
    const char* message;  // "" accepted
    LONG stored;
};

// The fixture is already a test class, so the parameter comes in through WithParamInterface;
// TestWithParam would bring a second testing::Test base.
class RepeatMax : public SegmentSideTest, public ::testing::WithParamInterface<RepeatCase> {};

// Types the text, leaves the field with a tab and compares message and stored value. A refusal
// must also beep, bring the focus back and show the stored value again.
TEST_P(RepeatMax, IsCheckedWhenLeavingTheField) {
    const RepeatCase& c = GetParam();
    with_segment_window(
        [&] {
            make_hierarchy({"ST", "N1", "SE"});
            seg(1)->repeat_min = c.min;
            // The starting pair is always in order, min 3 with max 3 and min 0 with max 1, so a
            // refusal can only come from the typed text.
            seg(1)->repeat_max = c.min > 1 ? c.min : 1;
        },
        [&] {
            headless::click(button(1));
            retype(SEG_ATTR_REPEAT_MAX, c.max_typed);
            // Read after the typing, so that only the beeps of leaving the field and of its
            // message are counted.
            const int beeps = headless::beeps();
            headless::tab(attr_win());
            EXPECT_EQ(message(), c.message);
            EXPECT_EQ(seg(1)->repeat_max, c.stored);
            if (c.message[0] != '\0') {
                dismiss_message();
                EXPECT_EQ(headless::beeps() - beeps, 2);
                EXPECT_EQ(xi_get_focus(segment_attributes_itf()), field(SEG_ATTR_REPEAT_MAX));
                char shown[16];
                format_repeat_max(c.stored, shown, sizeof shown);
                EXPECT_EQ(field_text(SEG_ATTR_REPEAT_MAX), shown);
            }
        });
}

// With "7>1" the digits before the sign do not matter: it is stored as -1, just like ">1". Of the
// last two, 2 is below the minimum of 3 and refused, while 3 equals it and passes. The cases are
// named by index, since the typed texts hold characters a test name may not have.
INSTANTIATE_TEST_SUITE_P(
    Texts, RepeatMax,
    ::testing::Values(RepeatCase{0, ">1", "", -1}, RepeatCase{0, "7>1", "", -1},
                      RepeatCase{0, ">2", "Attribute Error|Invalid repeat max specification. Use >1 notation.", 1},
                      RepeatCase{0, "0", "Attribute Error|Repeat max attribute must be greater than zero.", 1},
                      RepeatCase{3, "2",
                                 "Attribute Error|Repeat max attribute must be greater than or equal to repeat min.", 3},
                      RepeatCase{3, "3", "", 3}),
    [](const ::testing::TestParamInfo<RepeatCase>& info) { return "Case" + std::to_string(info.index); });

// Stored repeat counts the checks would refuse, or one wider than its field
// (a damaged or imported hierarchy), are neither checked nor changed until
// the user edits them: they must not lock the segment side, not even its
// Close and Exit.
void make_damaged_hierarchy() {
    // A free function, so that it can be handed to with_segment_window as the setup step of
    // several tests; the fixture's helpers are therefore named through their class.
    SegmentSideTest::make_hierarchy({"ST", "N1", "N2", "N3", "SE"});
    SegmentSideTest::seg(1)->repeat_min = 5;         // above its repeat max
    SegmentSideTest::seg(1)->repeat_max = 2;
    // The check on typed values wants a repeat max greater than zero.
    SegmentSideTest::seg(2)->repeat_max = 0;
    SegmentSideTest::seg(3)->repeat_max = 12345678;  // wider than the field
}

void expect_damaged_values_kept() {
    EXPECT_EQ(SegmentSideTest::seg(1)->repeat_min, 5);
    EXPECT_EQ(SegmentSideTest::seg(1)->repeat_max, 2);
    EXPECT_EQ(SegmentSideTest::seg(2)->repeat_max, 0);
    EXPECT_EQ(SegmentSideTest::seg(3)->repeat_max, 12345678);
}

// Selects each damaged segment and walks the focus round its fields.
void visit_damaged_segments() {
    // Segment 1 comes again at the end, so that it is also entered after the others were left. It
    // stays the current segment, which the field check below and the callers' next steps rely on.
    for (COUNT i : {1, 2, 3, 1}) {
        headless::click(SegmentSideTest::button(i));
        EXPECT_EQ(SegmentSideTest::message(), "") << i;
        EXPECT_EQ(current_segment, i);
        headless::click(SegmentSideTest::field(SEG_ATTR_REPEAT_MAX));
        // Each tab leaves a field, which is when a typed value would be checked. Nothing was typed
        // here, so no message may come.
        for (int tab = 0; tab < 5; ++tab) headless::tab(attr_win());
        EXPECT_EQ(SegmentSideTest::message(), "") << i;
    }
    EXPECT_EQ(SegmentSideTest::field_text(SEG_ATTR_REPEAT_MAX), "2");
    expect_damaged_values_kept();
    // Looking at the segments is no edit: the hierarchy must not count as changed.
    EXPECT_EQ(hierarchy_modified, 0);
}

// The parameter is the menu command that ends the segment side.
class DamagedSegments : public SegmentSideTest, public ::testing::WithParamInterface<int> {};

TEST_P(DamagedSegments, CanBeSelectedLeftAndClosed) {
    with_segment_window(make_damaged_hierarchy, [] {
        visit_damaged_segments();
        // The command comes while the segment with the overlong repeat max is selected, so its
        // fields are the ones being left.
        headless::click(button(3));
        EXPECT_TRUE(headless::menu(seg_win(), GetParam()));
        EXPECT_EQ(message(), "");
        // Close lets go of the hierarchy, while Exit takes the task window down as well; each is
        // told by its own effect.
        if (GetParam() == MENU_CLOSE)
            EXPECT_EQ(current_hierarchy, nullptr);
        else
            EXPECT_FALSE(gui_window_alive(task_window()));
    });
}

INSTANTIATE_TEST_SUITE_P(Commands, DamagedSegments, ::testing::Values(MENU_CLOSE, MENU_EXIT),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == MENU_CLOSE ? std::string("Close") : std::string("Exit");
                         });

TEST_F(SegmentAttributes, ValuesTypedOverDamagedOnesAreCheckedAsEver) {
    with_segment_window(make_damaged_hierarchy, [] {
        visit_damaged_segments();
        // 3 is a valid count in itself but lies below the stored minimum of 5, so it is refused
        // and the field goes back to 2.
        retype(SEG_ATTR_REPEAT_MAX, "3");
        headless::tab(attr_win());
        EXPECT_EQ(message(), "Attribute Error|Repeat max attribute must be greater than or equal to repeat min.");
        dismiss_message();
        EXPECT_EQ(field_text(SEG_ATTR_REPEAT_MAX), "2");
        // Typed and left by a command rather than by the focus.
        retype(SEG_ATTR_REPEAT_MAX, "0");
        headless::click(button(2));
        EXPECT_EQ(message(), "Attribute Error|Repeat max attribute must be greater than zero.");
        dismiss_message();
        // The refused value also holds back the click: segment 2 does not become the current one.
        EXPECT_EQ(current_segment, 1);
        expect_damaged_values_kept();
        // A typed repeat min that fits the stored repeat max mends the segment.
        headless::click(field(SEG_ATTR_REPEAT_MIN));
        // 1 is measured against the stored repeat max of 2 and fits, although the 5 it replaces
        // did not.
        retype(SEG_ATTR_REPEAT_MIN, "1");
        headless::tab(attr_win());
        EXPECT_EQ(message(), "");
        EXPECT_EQ(seg(1)->repeat_min, 1);
        EXPECT_EQ(seg(1)->repeat_max, 2);
        // 9 is above the repeat max of 2. Left by choosing another segment, the pair is refused in
        // the wording of repeat max, though repeat min was typed; a tab out of the field gives the
        // repeat min wording, as RepeatMinIsCheckedAndSetsTheRequirement shows.
        retype(SEG_ATTR_REPEAT_MIN, "9");
        headless::click(button(2));
        EXPECT_EQ(message(), "Attribute Error|Repeat max attribute must be greater than or equal to repeat min.");
        dismiss_message();
        EXPECT_EQ(seg(1)->repeat_min, 1);
        // The wide repeat max is cut only in the field, until it is retyped.
        headless::click(button(3));
        EXPECT_EQ(field_text(SEG_ATTR_REPEAT_MAX), "123456");
        // Editing repeat min must not write the cut text of its neighbour back: repeat max has to
        // stay 12345678, not become 123456.
        retype(SEG_ATTR_REPEAT_MIN, "3");
        headless::click(button(2));
        EXPECT_EQ(message(), "");
        EXPECT_EQ(seg(3)->repeat_min, 3);
        EXPECT_EQ(seg(3)->repeat_max, 12345678);
        headless::click(button(3));
        retype(SEG_ATTR_REPEAT_MAX, "99");
        headless::click(button(2));
        EXPECT_EQ(message(), "");
        EXPECT_EQ(seg(3)->repeat_max, 99);
    });
}

TEST_F(SegmentAttributes, RepeatMinIsCheckedAndSetsTheRequirement) {
    with_segment_window(
        [] {
            make_hierarchy({"ST", "N1", "SE"});
            // Low enough that the 3 typed below exceeds it.
            seg(1)->repeat_max = 2;
        },
        [] {
            headless::click(button(1));
            retype(SEG_ATTR_REPEAT_MIN, "3");
            headless::tab(attr_win());
            EXPECT_EQ(message(), "Attribute Error|Repeat min attribute must be less than or equal to repeat max.");
            dismiss_message();
            EXPECT_EQ(field_text(SEG_ATTR_REPEAT_MIN), "0");

            // Repeat max is opened up first; otherwise 32768 would be above it as well, and the
            // range message could not be told from the comparison with repeat max.
            retype(SEG_ATTR_REPEAT_MAX, ">1");
            headless::tab(attr_win());
            retype(SEG_ATTR_REPEAT_MIN, "32768");
            headless::tab(attr_win());
            EXPECT_EQ(message(), "Attribute Error|Repeat min attribute out of range 0 - 32767.");
            dismiss_message();

            // The highest value in range. A minimum above zero makes the segment mandatory, which
            // has to reach the stored requirement, the field's text and the button's colour, with
            // the button still checked.
            retype(SEG_ATTR_REPEAT_MIN, "32767");
            headless::tab(attr_win());
            EXPECT_EQ(message(), "");
            EXPECT_EQ(seg(1)->repeat_min, 32767);
            EXPECT_EQ(seg(1)->requirement, 'M');
            EXPECT_EQ(field_text(SEG_ATTR_REQ), "Mandatory");
            EXPECT_EQ(xi_get_fore_color(button(1)), mandatory_colour);
            EXPECT_TRUE(xi_is_checked(button(1)));

            const int beeps = headless::beeps();
            headless::type(field(SEG_ATTR_REPEAT_MIN), "x");  // not a digit
            // The letter is refused with one beep and leaves the text alone. The count must still
            // stand there after the moving keys and the digit below, which are quiet.
            EXPECT_EQ(headless::beeps(), beeps + 1);
            EXPECT_EQ(field_text(SEG_ATTR_REPEAT_MIN), "32767");
            // Keys that move (codes from 256 on) are no characters: they pass quietly.
            for (int code : {K_LEFT, K_HOME, K_RIGHT, K_END}) headless::key(attr_win(), code);
            headless::type(field(SEG_ATTR_REPEAT_MIN), "5");
            EXPECT_EQ(headless::beeps(), beeps + 1);
        });
}

TEST_F(SegmentAttributes, RepeatMaxOfALoopStartRefusesEveryKey) {
    // Segment 1 starts the loop that runs to segment 2.
    with_segment_window([] { make_hierarchy({"ST", "N1", "N2", "SE"}); add_loop(1, 2, 1); }, [] {
        headless::click(button(1));
        // The message comes with the keystroke itself; there is no tab here, unlike in the checks
        // made on leaving a field.
        headless::type(field(SEG_ATTR_REPEAT_MAX), "5");
        EXPECT_EQ(message(),
                  "Attribute Error|Repeat min and repeat max attributes for the first segment of a loop must be 1.");
        dismiss_message();
        EXPECT_EQ(field_text(SEG_ATTR_REPEAT_MAX), "1");
        // Repeat min still takes a typed 1, the value the message asks for.
        retype(SEG_ATTR_REPEAT_MIN, "1");
        EXPECT_EQ(field_text(SEG_ATTR_REPEAT_MIN), "1");
    });
}

TEST_F(SegmentAttributes, RequirementsFromThePickList) {
    with_segment_window(
        [] {
            make_hierarchy({"ST", "N1", "N2", "SE"});
            add_loop(1, 2, 1);
            seg(3)->repeat_max = 5;
        },
        [] {
            // What is picked for which segment, and the requirement and repeat counts it must
            // leave behind.
            struct choice {
                COUNT segment;
                int row;  // Mandatory, Optional, Identifier
                char req;
                COUNT min;
                LONG max;
            };
            // Segment 1 starts a loop, so Optional leaves its minimum at 1. Segment 3 gets a
            // minimum of 1 and keeps its maximum of 5 through both of its choices. Segment 0 comes
            // last, so its Mandatory is the text the typing below must not change.
            for (choice c : {choice{1, 1, 'O', 1, 1}, choice{3, 0, 'M', 1, 5}, choice{3, 2, 'I', 1, 5},
                             choice{0, 0, 'M', 1, 1}}) {
                // Segment 3 has two turns in a row; on the second its button is already checked
                // and is not clicked again.
                if (!xi_is_checked(button(c.segment))) headless::click(button(c.segment));
                headless::click_pick_button(field(SEG_ATTR_REQ));
                XI_OBJ list = open_pick_list_object();
                ASSERT_TRUE(list) << open_pick_list_count() << " " << message() << " " << current_segment;
                // Choosing a row also closes the list, so the count of open pick lists must be
                // back at 0 before the next turn.
                headless::select_row(list, c.row);
                EXPECT_EQ(seg(c.segment)->requirement, c.req);
                EXPECT_EQ(seg(c.segment)->repeat_min, c.min);
                EXPECT_EQ(seg(c.segment)->repeat_max, c.max);
                // Only Mandatory has a colour of its own; Optional and Identifier both show black.
                EXPECT_EQ(xi_get_fore_color(button(c.segment)), c.req == 'M' ? mandatory_colour : black_colour);
                EXPECT_TRUE(xi_is_checked(button(c.segment)));
                EXPECT_EQ(open_pick_list_count(), 0);
            }
            // Still 1 after several choices: a flag, not a count of changes.
            EXPECT_EQ(hierarchy_modified, 1);
            // Typing never changes the requirement's text, Backspace and Delete neither.
            headless::type(field(SEG_ATTR_REQ), "Opt");
            for (int code : {K_BACKSPACE, K_DEL}) headless::press(code);
            EXPECT_EQ(field_text(SEG_ATTR_REQ), "Mandatory");
        });
}

TEST_F(SegmentAttributes, RenamingAnEdiSegmentRenamesItsTagElement) {
    with_segment_window(
        [] {
            make_hierarchy({"ST", "N1", "SE"});
            // The tag element carries the segment's name in quotes, and its lengths are those of
            // the bare name: 2 for N1.
            hierarchy_element* tag = new_hierarchy_element(current_hierarchy);
            tag->name = copy_hierarchy_text(current_hierarchy, "\"N1\"");
            std::snprintf(tag->min_length, sizeof tag->min_length, "2");
            std::snprintf(tag->max_length, sizeof tag->max_length, "2");
            append_element_node(1, tag);
        },
        [] {
            headless::click(button(1));
            retype(SEG_ATTR_NAME, "NAME1");
            headless::tab(attr_win());
            EXPECT_EQ(std::string(seg(1)->name), "NAME1");
            EXPECT_EQ(xi_get_text(button(1)), "NAME1");
            EXPECT_TRUE(xi_is_checked(button(1)));
            EXPECT_EQ(attributes_title(), "NAME1 Attributes");
            EXPECT_STREQ(seg(1)->elements[0]->name, "\"NAME1\"");
            // The length follows the new name without its quotes: NAME1 has 5 characters.
            EXPECT_STREQ(seg(1)->elements[0]->max_length, "5");

            // Announced before the keys that raise it.
            headless::expect_error("A NULL segment name is invalid!");
            retype(SEG_ATTR_NAME, "");
            // Retyping with an empty text sends no character, so Backspace gives the window a real
            // key in the emptied field.
            headless::key(attr_win(), K_BACKSPACE);
            headless::tab(attr_win());
            EXPECT_EQ(std::string(seg(1)->name), "NAME1");
            EXPECT_EQ(field_text(SEG_ATTR_NAME), "NAME1");
        });
}

TEST_F(SegmentAttributes, TheCommitStoresTheDescriptionAndEnterIsRefused) {
    with_segment_window([] { make_hierarchy({"ST", "N1", "SE"}); }, [] {
        headless::click(button(1));
        retype(SEG_ATTR_DESCRIPTION, "Name");
        headless::key(attr_win(), K_ENTER);
        headless::keys(segment_attributes_itf(), "   ");
        // The change is already noted while the text is only typed; the description itself is
        // looked at after the click on another segment has committed it.
        EXPECT_EQ(hierarchy_modified, 1);
        headless::click(button(0));
        // Exactly the typed word: neither Enter nor the three blanks may show up in it.
        EXPECT_STREQ(seg(1)->description, "Name");
    });
}

TEST_F(SegmentAttributes, FlatFileRecordsShowTheirSize) {
    with_segment_window(
        [] {
            make_hierarchy({"HEADER", "DETAIL"}, 'F');
            hierarchy_element* f = new_hierarchy_element(current_hierarchy);
            f->name = copy_hierarchy_text(current_hierarchy, "FIELD");
            // The record's only field, from column 1 to column 42, which gives the size of 42
            // expected below.
            f->start_column = 1;
            f->end_column = 42;
            append_element_node(1, f);
        },
        [] {
            EXPECT_EQ(xi_get_text(segment_attributes_itf()), "Record Attributes");
            headless::click(button(0));
            EXPECT_EQ(field_text(SEG_ATTR_RECORD_SIZE), "6");
            headless::click(button(1));
            EXPECT_EQ(field_text(SEG_ATTR_RECORD_SIZE), "42");
            EXPECT_EQ(xi_get_text(xi_get_obj(segment_attributes_itf(), SEG_ATTR_NAME_LABEL)), "Record Name");
        });
}

TEST_F(SegmentAttributes, LoopingDepthCountsTheLoopsAndOneMoreWhenRepeated) {
    with_segment_window(
        [] {
            make_hierarchy({"ST", "N1", "N2", "N3", "SE"});
            // Two loops, one inside the other: segment 2 lies in both and has depth 2. Segment 3
            // also lies in both and repeats up to 4 times itself, so it has depth 3. Segment 4 is
            // in neither and has 0.
            add_loop(1, 3, 2);
            add_loop(2, 3, 1);
            seg(3)->repeat_max = 4;
        },
        [] {
            headless::click(button(2));
            EXPECT_EQ(field_text(SEG_ATTR_DEPTH), "2");
            headless::click(button(3));
            EXPECT_EQ(field_text(SEG_ATTR_DEPTH), "3");
            headless::click(button(4));
            EXPECT_EQ(field_text(SEG_ATTR_DEPTH), "0");
        });
}

TEST_F(SegmentAttributes, DataTypeTableRows) {
    const char* code = nullptr;
    const char* name = nullptr;
    EXPECT_EQ(data_type_entry(0, &code, &name), 0);
    EXPECT_STREQ(code, "AN");
    EXPECT_STREQ(name, "Alphanumeric String");
    // The last row: rows run from 0 to 13, and 14 is answered with -1.
    EXPECT_EQ(data_type_entry(13, &code, &name), 0);
    EXPECT_STREQ(code, "TM");
    EXPECT_EQ(data_type_entry(14, &code, &name), -1);
}

}  // namespace
