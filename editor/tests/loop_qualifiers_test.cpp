// Loop qualifiers: the nesting rules of Qualify Loop, and the dialog with
// its qualifying element, its values and the default qualifier.
#include <string>
#include <vector>

#include "editor/loop_qualifiers.h"
#include "editor/pick_list.h"
#include "editor/tests/segment_side_fixture.h"
#include "toolkit/backend.h"

namespace {

using LoopQualifiers = SegmentSideTest;

// Works on current_hierarchy, so build() makes the hierarchy first. The element goes to the end of
// the segment's list, so the order of the calls fixes the index that qualify() and
// qualifier_element refer to.
void add_element(COUNT segment, const char* name) {
    hierarchy_element* e = new_hierarchy_element(current_hierarchy);
    e->name = copy_hierarchy_text(current_hierarchy, name);
    append_element_node(segment, e);
}

// ST, N1 (loop N1-N3 at 2), N2 (loop N2-N3 at 1), N3, SE; N1 and N2 have elements.
void build() {
    // Segments are addressed by their place in this list: ST is 0, N1 is 1, N2 is 2, N3 is 3.
    SegmentSideTest::make_hierarchy({"ST", "N1", "N2", "N3", "SE"});
    // Both loops end at N3 (3), so the N2 loop lies wholly inside the N1 loop; the nesting test
    // depends on this.
    SegmentSideTest::add_loop(1, 3, 2);
    SegmentSideTest::add_loop(2, 3, 1);
    // Each gets four elements: 0 is the quoted tag, 1 is 98, 2 is %DATE and 3 is 66. The tests
    // count on these positions.
    for (COUNT s : {1, 2}) {
        add_element(s, s == 1 ? "\"N1\"" : "\"N2\"");
        add_element(s, "98");
        add_element(s, "%DATE");
        add_element(s, "66");
    }
}

// Looks the window up anew on each call, so a null result also serves as the check that the dialog
// has closed or never opened.
XI_OBJ dialog() { return xi_win_to_itf(headless::find_window("Loop Qualifiers")); }
XI_OBJ dialog_obj(int16_t cid) { return xi_get_obj(dialog(), cid); }
// Searches from the last window back to the first and takes the first one that holds a pick list
// control; null when there is none.
XI_OBJ newest_pick_list() {
    const auto windows = toolkit::view::windows();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it)
        if (XI_OBJ list = xi_get_obj(xi_win_to_itf(*it), kPickListCid)) return list;
    return XI_NULL_OBJ;
}
bool enabled(int16_t cid) { return xi_get_attrib(dialog_obj(cid)) & XI_ATR_ENABLED; }
// Sets the text outright, so nothing left from an earlier value is added with it. A box that the
// Add button will raise must be scripted before the call.
void add_value(const std::string& value) {
    xi_set_text(dialog_obj(QUAL_VALUE), value.c_str());
    headless::click(dialog_obj(QUAL_ADD));
}
// Reads the segment itself, not the dialog's list. With a count of 0 the value pointer is not
// touched, so it may be null.
std::vector<std::string> values(COUNT s) {
    std::vector<std::string> out;
    for (COUNT i = 0; i < SegmentSideTest::seg(s)->qualifier_count; ++i)
        out.emplace_back(SegmentSideTest::seg(s)->qualifier_values[i]);
    return out;
}

TEST_F(LoopQualifiers, NestedQualifiedLoopsAreRefused) {
    with_segment_window(build, [] {
        // The inner loop is qualified first, so it is the outer N1 that gets refused.
        qualify(2, 1, {"AA"});
        headless::click(button(1));
        headless::expect_error("This N1 loop surrounds a conditional loop, and cannot be qualified.");
        ASSERT_TRUE(headless::menu(seg_win(), MENU_QUALIFY_LOOP));
        // Without this N2 would still be qualified, and the second case would not show that a
        // qualified N1 alone is enough to refuse it.
        drop_loop_qualifiers(seg(2));
        qualify(1, 1, {"BB"});
        headless::click(button(2));
        headless::expect_error("This N2 loop is nested inside a conditional loop, and cannot be qualified.");
        ASSERT_TRUE(headless::menu(seg_win(), MENU_QUALIFY_LOOP));
        EXPECT_EQ(dialog(), XI_NULL_OBJ);
        // N3 ends both loops but begins neither, so here the command is disabled instead of
        // answering with an error.
        headless::click(button(3));
        EXPECT_FALSE(gui_menu_item_enabled(seg_win(), MENU_QUALIFY_LOOP));
    });
}

TEST_F(LoopQualifiers, ChoosingTheElementEnablesTheValuesAndNoneDropsThem) {
    with_segment_window(build, [] {
        headless::click(button(2));
        ASSERT_TRUE(headless::menu(seg_win(), MENU_QUALIFY_LOOP));
        ASSERT_TRUE(dialog());
        EXPECT_EQ(xi_get_text(dialog_obj(QUAL_LABEL)), "Qualifying element");
        EXPECT_FALSE(enabled(QUAL_VALUE));
        EXPECT_FALSE(enabled(QUAL_ADD));
        EXPECT_FALSE(enabled(QUAL_DELETE_ALL));

        headless::click_pick_button(dialog_obj(QUAL_ELEMENT));
        XI_OBJ list = newest_pick_list();
        ASSERT_TRUE(list);
        // Neither the tag (a literal) nor the system variable is offered.
        EXPECT_EQ(xi_list_row_count(list), 3);
        EXPECT_EQ(xi_list_cell_text(list, 0, 0), "(None)");
        // The number in brackets is the element's index in the segment, not its row: 98 is element
        // 1 and 66 is element 3, so choosing row 2 below stores 3.
        EXPECT_EQ(xi_list_cell_text(list, 1, 0), "(1) 98");
        EXPECT_EQ(xi_list_cell_text(list, 2, 0), "(3) 66");
        headless::select_row(list, 2);
        EXPECT_EQ(seg(2)->qualifier_element, 3);
        EXPECT_TRUE(enabled(QUAL_VALUE));
        EXPECT_TRUE(enabled(QUAL_ADD));

        // Trailing blanks are cut before the value is stored, and case counts: "ST  " becomes ST,
        // while st is a second value. That is why the plain ST below is a duplicate.
        add_value("ST  ");
        add_value("st");
        EXPECT_EQ(values(2), (std::vector<std::string>{"ST", "st"}));
        headless::expect_error("Qualifier ST is already in the list.");
        add_value("ST");
        headless::expect_error("No qualifier string has been entered.");
        add_value("   ");
        EXPECT_TRUE(enabled(QUAL_DELETE_ALL));
        EXPECT_EQ(hierarchy_modified, 1);

        headless::click_pick_button(dialog_obj(QUAL_ELEMENT));
        headless::select_row(newest_pick_list(), 1);  // another element keeps the values
        EXPECT_EQ(seg(2)->qualifier_element, 1);
        EXPECT_EQ(values(2).size(), 2u);
        headless::click_pick_button(dialog_obj(QUAL_ELEMENT));
        headless::select_row(newest_pick_list(), 0);  // (None)
        EXPECT_EQ(seg(2)->qualifier_element, -1);
        EXPECT_EQ(seg(2)->qualifier_values, nullptr);
        EXPECT_EQ(seg(2)->qualifier_count, 0);
        EXPECT_EQ(xi_get_text(dialog_obj(QUAL_ELEMENT)), "");
    });
}

TEST_F(LoopQualifiers, FiftyValuesAtMost) {
    with_segment_window(build, [] {
        // Qualified by element 98 but without values, so exactly fifty additions fit.
        qualify(1, 1, {});
        headless::click(button(1));
        ASSERT_TRUE(headless::menu(seg_win(), MENU_QUALIFY_LOOP));
        EXPECT_EQ(xi_get_text(dialog_obj(QUAL_ELEMENT)), "(1) 98");
        for (int i = 0; i < 50; ++i) add_value("V" + std::to_string(i));
        EXPECT_EQ(seg(1)->qualifier_count, 50);
        headless::expect_error("Maximum number of qualifiers exceeded.");
        // V0 is also a duplicate, yet the error is the one for the maximum: a full list is
        // reported ahead of a repeated value.
        add_value("V0");
        EXPECT_EQ(seg(1)->qualifier_count, 50);
        // The list ends with its last record.
        XI_OBJ list = dialog_obj(QUAL_LIST);
        const int rows = xi_list_row_count(list);
        ASSERT_GT(rows, 0);
        EXPECT_EQ(xi_list_cell_text(list, rows - 1, 0), "V49");
    });
}

TEST_F(LoopQualifiers, DeletingSelectedAndAllValues) {
    with_segment_window(build, [] {
        qualify(1, 1, {"AA", "BB", "CC"});
        headless::click(button(1));
        ASSERT_TRUE(headless::menu(seg_win(), MENU_QUALIFY_LOOP));
        XI_OBJ list = dialog_obj(QUAL_LIST);
        ASSERT_EQ(xi_list_row_count(list), 3);
        EXPECT_FALSE(enabled(QUAL_DELETE_SELECTED));
        headless::select_row(list, 1);
        EXPECT_TRUE(enabled(QUAL_DELETE_SELECTED));
        // Answer 1 declines and 0 confirms. Declining keeps all three values but clears the
        // selection, so the row has to be selected again before the second try.
        headless::expect_ask("Delete Qualifier BB?", 1);
        headless::click(dialog_obj(QUAL_DELETE_SELECTED));
        EXPECT_EQ(values(1).size(), 3u);
        EXPECT_FALSE(enabled(QUAL_DELETE_SELECTED));
        headless::select_row(list, 1);
        headless::expect_ask("Delete Qualifier BB?", 0);
        headless::click(dialog_obj(QUAL_DELETE_SELECTED));
        EXPECT_EQ(values(1), (std::vector<std::string>{"AA", "CC"}));
        EXPECT_EQ(xi_list_row_count(list), 2);

        headless::expect_ask("Delete all qualifiers ?", 0);
        headless::click(dialog_obj(QUAL_DELETE_ALL));
        EXPECT_EQ(seg(1)->qualifier_values, nullptr);
        EXPECT_EQ(seg(1)->qualifier_count, 0);
        EXPECT_FALSE(enabled(QUAL_DELETE_ALL));
        EXPECT_EQ(seg(1)->qualifier_element, 1);  // still qualified by its element

        // Adding works again after the list was emptied, because the loop kept its qualifying
        // element.
        add_value("ZZ");
        headless::select_row(list, 0);
        headless::expect_ask("Delete Qualifier ZZ?", 0);
        headless::click(dialog_obj(QUAL_DELETE_SELECTED));
        EXPECT_FALSE(enabled(QUAL_DELETE_ALL));  // the last value went
    });
}

TEST_F(LoopQualifiers, IncludeDefaultOkAndEscape) {
    with_segment_window(build, [] {
        qualify(1, 1, {"AA"});
        // Set before the dialog opens, so that the box has to start out checked from the segment's
        // own flag.
        seg(1)->include_default = 1;
        headless::click(button(1));
        ASSERT_TRUE(headless::menu(seg_win(), MENU_QUALIFY_LOOP));
        XI_OBJ box = dialog_obj(QUAL_INCLUDE_DEFAULT);
        EXPECT_TRUE(xi_is_checked(box));
        headless::click(box);
        EXPECT_FALSE(xi_is_checked(box));
        // The click reaches the segment at once, before OK is pressed.
        EXPECT_EQ(seg(1)->include_default, 0);
        headless::click(dialog_obj(QUAL_OK));
        EXPECT_EQ(dialog(), XI_NULL_OBJ);
        // The redrawn window shows the "?" of the qualified loop.
        bool question = false;
        for (const auto& op : headless::drawing(seg_win()))
            question = question || (op.kind == toolkit::DrawKind::Text && op.text == "?");
        EXPECT_TRUE(question);

        // The N1 button is still the selected one, so the command opens the dialog again without
        // another click.
        ASSERT_TRUE(headless::menu(seg_win(), MENU_QUALIFY_LOOP));
        ASSERT_TRUE(dialog());
        headless::key(xi_get_window(dialog()), K_ESC);
        EXPECT_EQ(dialog(), XI_NULL_OBJ);
    });
}

}  // namespace
