// A shift selection ended by a plain click on a list window's background:
// the windows still show several items checked while the selection's
// number is left where an index usually stands.  Commits, Delete and the
// other commands act on what the buttons show, in the segment window, the
// data window and the composite window.
#include "editor/clipboards.h"
#include "editor/tests/data_side_fixture.h"
#include "editor/tests/segment_side_fixture.h"

namespace {

// The upper left corner of a list window's client area, left of and above
// every row button.
constexpr GUI_POINT kBackground{2, 2};

class DataSelection : public DataSideTest {
protected:
    // BEG: its tag, elements 101, 102 and 103, and composite C001 of the
    // components A, B (default "DB") and C.
    void open_beg() {
        make_hierarchy('E');
        tag();
        add("101", 'O', "AN", 1);
        add("102", 'O', "AN", 2)->default_value = copy_hierarchy_text(current_hierarchy, "D102");
        add("103", 'O', "AN", 3);
        composite_ = add("C001", 'O', "C", 4);
        add("A", 'O', "AN", 1, "", composite_);
        add("B", 'O', "AN", 2, "", composite_)->default_value = copy_hierarchy_text(current_hierarchy, "DB");
        add("C", 'O', "AN", 3, "", composite_);
        open_data_side();
    }
    static std::string default_of(const hierarchy_element* e) { return e->default_value ? e->default_value : ""; }
    void click_background(XI_OBJ list) { headless::click_at(xi_get_window(list), kBackground); }

    hierarchy_element* composite_ = nullptr;
};

TEST_F(DataSelection, AClickAfterTheBackgroundEndedAShiftSelectionCommitsIntoNoOtherComponent) {
    open_beg();
    headless::click(row(4));   // C001: its composite window opens
    ASSERT_TRUE(composite_window());
    headless::click(component_row(0));
    headless::click(component_row(1), true);
    EXPECT_EQ(text(field(DA_DEFAULT)), "DB");   // B shown, the window disabled
    click_background(composite_window());
    EXPECT_EQ(multi_select, 0);
    headless::click(component_row(0));
    EXPECT_EQ(default_of(composite_->components[0]), "");
    EXPECT_EQ(default_of(composite_->components[1]), "DB");
    EXPECT_EQ(default_of(composite_->components[2]), "");
    // The plain click on a checked component ended the selection.
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(xi_is_checked(component_row(i))) << i;
    EXPECT_TRUE(xi_is_checked(row(4)));

    // The same on the data window: 103 and 102 selected, 103 deselected
    // with shift (one is left, its number 1 in current_element), then the
    // background: a click on 101 writes 102's default into no other element.
    headless::click(row(3));
    headless::click(row(2), true);
    headless::click(row(3), true);
    EXPECT_EQ(text(field(DA_DEFAULT)), "D102");
    click_background(data_window());
    headless::click(row(1));
    EXPECT_TRUE(xi_is_checked(row(1)));
    EXPECT_EQ(default_of(segment()->elements[1]), "");
    EXPECT_EQ(default_of(segment()->elements[2]), "D102");
    EXPECT_EQ(default_of(segment()->elements[3]), "");
}

// A component selected, then its composite shift-clicked in the data
// window: the composite is the selection, shown in the attribute window,
// and its component is selected no longer, so the next commit stores the
// composite's fields into the composite and not into the component.
TEST_F(DataSelection, AShiftClickOnTheCompositeEndsTheSelectionOfItsComponent) {
    open_beg();
    headless::click(row(4));
    headless::click(component_row(1));   // B, default "DB"
    EXPECT_FALSE(xi_is_checked(row(4)));
    headless::click(row(4), true);
    EXPECT_TRUE(xi_is_checked(row(4)));
    EXPECT_TRUE(composite_window());
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(xi_is_checked(component_row(i))) << i;
    EXPECT_EQ(title(editor_window_win[SLOT_DATA_ATTRIBUTES]), "C001 Attributes");
    headless::click(row(1));
    EXPECT_EQ(default_of(composite_->components[1]), "DB");
    headless::expect_ask("Delete element 101 ?", 1);
    headless::click(control(DC_DELETE));
}

TEST_F(DataSelection, DeleteAfterTheBackgroundEndedAShiftSelectionDeletesWhatIsChecked) {
    struct Case {
        const char* name;
        bool components;
        int answer;             // 0 Delete, 1 Cancel
        const char* left;       // the names left, in order
    };
    const Case cases[] = {
        {"elements cancelled", false, 1, "\"BEG\" 101 102 103 C001"},
        {"elements deleted", false, 0, "\"BEG\" 102 C001"},
        {"components deleted", true, 0, "B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open_beg();
        XI_OBJ list = data_window();
        if (c.components) {
            headless::click(row(4));
            list = composite_window();
            headless::click(component_row(0));
            headless::click(component_row(2), true);
        } else {
            headless::click(row(1));
            headless::click(row(3), true);
        }
        click_background(list);
        headless::expect_ask("Delete the 2 elements selected ?", c.answer);
        headless::click(control(DC_DELETE));
        headless::verify_script_done();
        std::string left;
        const hierarchy_element* parent = c.components ? composite_ : nullptr;
        const COUNT n = parent ? parent->component_count : segment()->element_count;
        for (COUNT i = 0; i < n; ++i) {
            if (!left.empty()) left += ' ';
            left += (parent ? parent->components[i] : segment()->elements[i])->name;
        }
        EXPECT_EQ(left, c.left);
        // One item checked outside a shift selection is deleted by its name.
        if (c.answer == 0) {
            if (c.components) {
                headless::click(component_row(0));
                headless::expect_ask("Delete element B ?", 1);
            } else {
                headless::click(row(1), true);
                click_background(list);
                headless::expect_ask("Delete element 102 ?", 1);
            }
            headless::click(control(DC_DELETE));
        }
        close_hierarchy();
    }
}

using SegmentSelection = SegmentSideTest;

TEST_F(SegmentSelection, CommandsAfterTheBackgroundEndedAShiftSelectionActOnTheCheckedRows) {
    with_segment_window([] { make_hierarchy({"ST!", "BEG", "N1", "N2", "SE!"}); }, [] {
        headless::click(button(1));
        headless::click(button(3), true);
        EXPECT_EQ(current_segment, 2);   // the number selected
        click_background();
        EXPECT_EQ(multi_select, 0);
        // Not "Delete segment N1 ?": N1 (row 2) was never selected.
        headless::expect_ask("Delete the 2 segments selected ?", 1);
        headless::click(segment_control(SEG_CTRL_DELETE));
        headless::verify_script_done();
        EXPECT_EQ(segment_count, 5);
        // Copy takes no segment while several are checked.
        headless::expect_note("A segment must be selected prior to a <Copy>.");
        copy_segments();
        EXPECT_EQ(segment_clipboard_count, 0);

        // Deselected with shift down to one, then the background: that one
        // row is the selection.
        headless::click(button(1), true);
        click_background();
        headless::expect_ask("Delete segment N2 ?", 0);
        headless::click(segment_control(SEG_CTRL_DELETE));
        headless::verify_script_done();
        ASSERT_EQ(segment_count, 4);
        EXPECT_STREQ(seg(2)->name, "N1");
        EXPECT_STREQ(seg(3)->name, "SE");
        expect_rows_consistent();
        headless::expect_ask("Hierarchy TEST850 has been modified.", 2);
        headless::menu(task_window(), TASK_EXIT);
    });
}

}  // namespace
