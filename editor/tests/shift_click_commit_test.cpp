// A shift-click right after typing into the attribute window of a single
// selection: the typing is stored into the item it was typed for before the
// selection becomes several (which commits nothing), and a typed value the
// checks refuse drops the shift-click, in the segment window, the data
// window and the composite window.
#include "editor/tests/data_side_fixture.h"
#include "editor/tests/segment_side_fixture.h"

namespace {

class ShiftClickData : public DataSideTest {
protected:
    // BEG: its tag, elements 101, 102 and 103, and composite C001 of the
    // components A, B and C.
    void open_beg() {
        make_hierarchy('E');
        tag();
        add("101", 'O', "AN", 1);
        add("102", 'O', "AN", 2);
        add("103", 'O', "AN", 3);
        composite_ = add("C001", 'O', "C", 4);
        add("A", 'O', "AN", 1, "", composite_);
        add("B", 'O', "AN", 2, "", composite_);
        add("C", 'O', "AN", 3, "", composite_);
        open_data_side();
    }
    static std::string default_of(const hierarchy_element* e) { return e->default_value ? e->default_value : ""; }

    hierarchy_element* composite_ = nullptr;
};

TEST_F(ShiftClickData, TheTypedDefaultIsStoredBeforeTheSelectionBecomesSeveral) {
    struct Case {
        const char* name;
        int element;     // the element clicked first (4: the composite C001)
        int component;   // the component selected, -1 none
        bool shift_on_component;
        int shift_row;   // the row shift-clicked
    };
    const Case cases[] = {
        {"element, then another element", 1, -1, false, 3},
        {"component, then another component", 4, 0, true, 2},
        {"component, then an element", 4, 1, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open_beg();
        headless::click(row(c.element));
        if (c.component >= 0) headless::click(component_row(c.component));
        const hierarchy_element* typed_for =
            c.component >= 0 ? composite_->components[c.component] : segment()->elements[c.element];
        retype(field(DA_DEFAULT), "TYPED");
        headless::click(c.shift_on_component ? component_row(c.shift_row) : row(c.shift_row), true);
        EXPECT_EQ(take_message(), "");
        EXPECT_EQ(default_of(typed_for), "TYPED");
        EXPECT_EQ(multi_select, 1);
        // Nothing else took the typing.
        for (COUNT i = 0; i < segment()->element_count; ++i) {
            if (segment()->elements[i] != typed_for) {
                EXPECT_EQ(default_of(segment()->elements[i]), "") << i;
            }
        }
        for (COUNT i = 0; i < composite_->component_count; ++i) {
            if (composite_->components[i] != typed_for) {
                EXPECT_EQ(default_of(composite_->components[i]), "") << i;
            }
        }
        close_hierarchy();
    }
}

TEST_F(ShiftClickData, ARefusedTypingDropsTheShiftClick) {
    open_beg();
    headless::click(row(2));   // between positions 1 and 3
    retype(field(DA_POSITION), "7");
    headless::click(row(3), true);
    EXPECT_EQ(take_message(), "Attribute Error: Invalid EDI position attribute.");
    EXPECT_EQ(segment()->elements[2]->edi_position, 2);
    EXPECT_EQ(multi_select, 0);
    EXPECT_TRUE(xi_is_checked(row(2)));
    EXPECT_FALSE(xi_is_checked(row(3)));
    EXPECT_EQ(title(editor_window_win[SLOT_DATA_ATTRIBUTES]), "102 Attributes");

    headless::click(row(4));
    headless::click(component_row(0));
    retype(field(DA_POSITION), "9");
    headless::click(component_row(1), true);
    EXPECT_EQ(take_message(), "Attribute Error: Invalid EDI position attribute.");
    EXPECT_EQ(multi_select, 0);
    EXPECT_TRUE(xi_is_checked(component_row(0)));
    EXPECT_FALSE(xi_is_checked(component_row(1)));
}

using ShiftClickSegments = SegmentSideTest;

TEST_F(ShiftClickSegments, TheTypedDescriptionIsStoredAndARefusedRepeatDropsTheClick) {
    with_segment_window([] { make_hierarchy({"ST!", "BEG", "N1", "SE!"}); }, [] {
        headless::click(button(1));
        XI_OBJ description = field(SEG_ATTR_DESCRIPTION);
        headless::click(description);
        xi_set_text(description, "");
        headless::type(description, "typed for BEG");
        headless::click(button(2), true);
        EXPECT_EQ(message(), "");
        EXPECT_STREQ(seg(1)->description, "typed for BEG");
        EXPECT_STREQ(seg(2)->description, "N1 segment");
        EXPECT_EQ(multi_select, 1);
        EXPECT_TRUE(xi_is_checked(button(1)));
        EXPECT_TRUE(xi_is_checked(button(2)));

        // Repeat min 3 above the repeat max 1: the commit weighs the max
        // first and refuses; the click is dropped.
        headless::click(button(2));   // a plain click on a checked row ends the selection
        headless::click(button(2));
        ASSERT_EQ(attributes_title(), "N1 Attributes");
        XI_OBJ repeat_min = field(SEG_ATTR_REPEAT_MIN);
        headless::click(repeat_min);
        xi_set_text(repeat_min, "");
        headless::type(repeat_min, "3");
        headless::click(button(1), true);
        EXPECT_EQ(message(), "Attribute Error|Repeat max attribute must be greater than or equal to repeat min.");
        dismiss_message();
        EXPECT_EQ(seg(2)->repeat_min, 0);
        EXPECT_EQ(multi_select, 0);
        EXPECT_FALSE(xi_is_checked(button(1)));
        EXPECT_TRUE(xi_is_checked(button(2)));
        EXPECT_EQ(attributes_title(), "N1 Attributes");
        headless::expect_ask("Hierarchy TEST850 has been modified.", 2);
        headless::menu(task_window(), TASK_EXIT);
    });
}

}  // namespace
