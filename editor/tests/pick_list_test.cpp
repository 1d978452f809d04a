// Pop-up pick lists on a dialog field, and the shared window helpers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/editor_state.h"
#include "editor/pick_list.h"
#include "editor/window_helpers.h"
#include "hierarchy/model.h"
#include "toolkit/backend.h"
#include "toolkit/headless.h"

namespace {

// What the owner callback saw, and how it is to answer. An index of -1 means it has not been
// called.
struct Choice {
    int calls = 0;
    int index = -1;
    bool refuse = false;
};
// At file scope because owner_callback receives just the object and the event. SetUp resets it so
// that no count or refusal carries over between tests.
Choice choice;

// Records the chosen index and answers through ev->refused, which the pick list reads after the
// call to decide whether to stay open.
void owner_callback(XI_OBJ, XI_EVENT* ev) {
    ++choice.calls;
    choice.index = ev->index;
    ev->refused = choice.refuse;
}

class PickList : public ::testing::Test {
protected:
    void SetUp() override {
        headless::install();
        // Problems found by the headless toolkit become failures of the running test.
        headless::set_failure_handler([](const std::string& what) { ADD_FAILURE() << what; });
        choice = Choice{};
    }
    void TearDown() override {
        // Scripted answers that were never used are reported here, before the toolkit is reset.
        headless::verify_script_done();
        toolkit::reset_core();
    }
    // A dialog of 400 x 300 pixels with one field (with a pick button) at row v.
    XI_OBJ dialog(int v) {
        // The order is top, left, bottom, right: 400 - 100 gives the height of 300 and 500 - 100
        // the width of 400.
        GUI_RECT r{100, 100, 400, 500};
        XI_OBJ_DEF* def = xi_create_itf_def(10, [](XI_OBJ, XI_EVENT*) {}, &r, "Dialog", 0);
        XI_OBJ_DEF* form = xi_add_form_def(def, 11);
        XI_OBJ_DEF* field = xi_add_field_def(form, 12, v, 16, 200, 20, XI_ATR_VISIBLE | XI_ATR_ENABLED);
        field->has_button = true;
        XI_OBJ itf = xi_build_from_def(def, XI_NULL_OBJ);
        // The definition is needed only for building; the dialog lives on without it.
        xi_tree_release(def);
        xi_run_pending();
        return itf;
    }
    // Builds the null-terminated array that open_pick_list takes. The pointers lead into the
    // strings of storage, so storage must outlive the array and must not grow or shrink meanwhile.
    std::vector<char*> texts(std::vector<std::string>& storage) {
        std::vector<char*> p;
        for (std::string& s : storage) p.push_back(s.data());
        p.push_back(nullptr);
        return p;
    }
};

TEST_F(PickList, KeysMoveTheSelectionAndEnterWritesTheTagAndTellsTheOwner) {
    XI_OBJ itf = dialog(20);
    XI_OBJ field = xi_get_obj(itf, 12);
    std::vector<std::string> storage = {"ST   : Transaction Set Header", "BEG  : Beginning Segment", "N1   : Name"};
    std::vector<char*> p = texts(storage);
    XI_OBJ pick;
    open_pick_list(field, p.data(), owner_callback, 1, PICK_COPY_TEXTS, &pick);
    ASSERT_TRUE(xi_itf_alive(pick));
    storage[1] = "changed";   // the list holds its own copies
    XI_OBJ list = xi_get_obj(pick, kPickListCid);
    ASSERT_EQ(xi_list_row_count(list), 3);
    EXPECT_TRUE(xi_list_get_row_attrib(list, 0) & XI_ATR_SELECTED);
    const WINDOW win = xi_get_window(pick);
    headless::key(win, K_UP);     // at the first entry nothing moves
    EXPECT_TRUE(xi_list_get_row_attrib(list, 0) & XI_ATR_SELECTED);
    headless::key(win, K_DOWN);
    EXPECT_FALSE(xi_list_get_row_attrib(list, 0) & XI_ATR_SELECTED);
    EXPECT_TRUE(xi_list_get_row_attrib(list, 1) & XI_ATR_SELECTED);
    headless::key(win, K_ENTER);
    // The tag is written back with its padding: the five characters before the colon, not "BEG".
    // That it is not "changed" shows that the texts were copied.
    EXPECT_EQ(xi_get_text(field), "BEG  ");
    EXPECT_EQ(choice.calls, 1);
    EXPECT_EQ(choice.index, 1);
    EXPECT_FALSE(xi_itf_alive(pick));
    EXPECT_EQ(open_pick_list_count(), 0);
}

TEST_F(PickList, ARefusedChoiceKeepsTheListAndEscapeClosesOnlyIt) {
    XI_OBJ itf = dialog(20);
    XI_OBJ field = xi_get_obj(itf, 12);
    std::vector<std::string> storage = {"A", "B"};
    std::vector<char*> p = texts(storage);
    XI_OBJ first, second;
    // Both lists hang on the same field with different ownership modes. The strings and the
    // pointer array stay in scope until both lists are closed.
    open_pick_list(field, p.data(), owner_callback, 1, PICK_COPY_POINTERS, &first);
    open_pick_list(field, p.data(), owner_callback, 2, PICK_REFER, &second);
    EXPECT_EQ(open_pick_list_count(), 2);
    // Must be set before the row is selected, since the callback runs during the selection.
    choice.refuse = true;
    headless::select_row(xi_get_obj(second, kPickListCid), 1);
    EXPECT_EQ(choice.index, 1);
    EXPECT_TRUE(xi_itf_alive(second));
    headless::key(xi_get_window(second), K_ESC);
    EXPECT_FALSE(xi_itf_alive(second));
    EXPECT_TRUE(xi_itf_alive(first));
    // The result is the number of lists closed: one, as Escape has already removed the second.
    EXPECT_EQ(close_pick_lists(itf, XI_NULL_OBJ), 1);
    EXPECT_FALSE(xi_itf_alive(first));
}

TEST_F(PickList, OpensAboveAFieldNearTheBottomAndStaysInsideTheWindow) {
    XI_OBJ itf = dialog(140);   // 280 pixels down a 300-pixel window
    XI_OBJ field = xi_get_obj(itf, 12);
    std::vector<std::string> storage = {"one", "two"};
    std::vector<char*> p = texts(storage);
    XI_OBJ pick = open_pick_list(field, p.data(), nullptr, 1, PICK_COPY_TEXTS, nullptr);
    GUI_RECT field_rect, list_rect;
    xi_get_rect(field, &field_rect);
    gui_get_outer_rect(xi_get_window(pick), &list_rect);
    GUI_RECT client;
    gui_get_client_rect(xi_get_window(itf), &client);
    // The list may overlap the top edge of the field by one pixel.
    EXPECT_LE(list_rect.bottom, field_rect.top + 1);
    EXPECT_GE(list_rect.left, client.left);
    // Without an owner callback a choice just writes back and closes.
    headless::key(xi_get_window(pick), K_ENTER);
    EXPECT_EQ(xi_get_text(field), "one");
    EXPECT_FALSE(xi_itf_alive(pick));
}

// ---- Window helpers -----------------------------------------------------------

class Helpers : public PickList {};

// Appends a named segment to current_hierarchy, which must be set. Calls made after the segment
// count is reset give indexes 0, 1, 2 and so on, which the position tests rely on.
void add_segment(const char* name) {
    hierarchy_segment* s = new_hierarchy_segment(current_hierarchy);
    std::snprintf(s->name, sizeof s->name, "%s", name);
    append_segment_node(s);
}

TEST_F(Helpers, TitlesForEdiFlatFileAndNoHierarchy) {
    current_hierarchy = nullptr;
    // The standard's name is shown in capitals whatever its case, and only for format 'E'.
    EXPECT_EQ(task_title_text("x12", "003040", 'E'), "Single Lattiko - X12 (003040)");
    EXPECT_EQ(task_title_text("x12", "003040", 'F'), "Single Lattiko");
    current_hierarchy = new_hierarchy_header();
    std::snprintf(current_hierarchy->name, sizeof current_hierarchy->name, "PO850");
    std::snprintf(current_hierarchy->description, sizeof current_hierarchy->description, "Orders");
    EXPECT_EQ(task_title_text("X12", "003040", 'E'), "PO850, Orders - X12 (003040)");
    EXPECT_EQ(task_title_text("X12", "003040", 'F'), "PO850, Orders");
    // Too long: the description gives way first, the standard part stays whole.
    std::snprintf(current_hierarchy->name, sizeof current_hierarchy->name, "%s", std::string(35, 'N').c_str());
    std::snprintf(current_hierarchy->description, sizeof current_hierarchy->description, "%s",
                  std::string(80, 'd').c_str());
    const std::string t = task_title_text("EDIFACT", "D96A", 'E');
    // The title is held to 99 characters: 35 for the name, 2 for the comma and blank, 17 for the
    // standard part, which leaves 45 of the description.
    EXPECT_EQ(t.size(), 99u);
    EXPECT_EQ(t.substr(t.size() - 17), " - EDIFACT (D96A)");
    EXPECT_EQ(t.rfind(std::string(35, 'N') + ", ddd", 0), 0u);
    release_hierarchy(current_hierarchy);
    // The pointer is global, so it is cleared after the release to keep later code from reaching
    // the freed hierarchy.
    current_hierarchy = nullptr;
}

TEST_F(Helpers, EdiPositionsLoopSegmentsAndRepeatTexts) {
    current_hierarchy = new_hierarchy_header();
    current_hierarchy->format_type = 'E';
    current_hierarchy->standard_letter = 'X';
    // The segment list is global too. Starting from zero makes the names below take indexes 0 to
    // 8.
    segment_count = segment_capacity = 0;
    for (const char* name : {"ST", "LS", "A", "LS", "B", "LE", "C", "LE", "ls"}) add_segment(name);
    for (COUNT position : {0, 1, 2, 5}) {
        hierarchy_element* e = new_hierarchy_element(current_hierarchy);
        e->edi_position = position;
        append_element_node(0, e);
    }
    EXPECT_EQ(edi_position_gap_before(0, 0, -1), 0);
    EXPECT_EQ(edi_position_gap_before(0, 1, -1), 0);
    EXPECT_EQ(edi_position_gap_before(0, 2, -1), 0);
    // Positions 3 and 4 are missing between 2 and 5, yet the result is 1: it tells that there is a
    // gap, not how wide it is.
    EXPECT_EQ(edi_position_gap_before(0, 3, -1), 1);
    // Going back from C at 6, the LE at 5 cancels the LS at 3, so the LS still open is the one at
    // 1.
    EXPECT_EQ(find_matching_ls(6), 1);    // C inside LS A LS B LE C LE
    EXPECT_EQ(find_matching_ls(4), 3);
    // An LS does not match itself; before index 1 there is only ST, hence -1.
    EXPECT_EQ(find_matching_ls(1), -1);
    EXPECT_EQ(is_ls_segment("LS"), 1);
    EXPECT_EQ(is_ls_segment("ls"), 0);
    EXPECT_EQ(is_le_segment("LE"), 1);
    current_hierarchy->standard_letter = 'E';
    // The same name is no loop segment under another standard letter; LS counts only with 'X'
    // here.
    EXPECT_EQ(is_ls_segment("LS"), 0);
    current_hierarchy->format_type = 'F';
    // This element had no gap under format 'E'; under 'F' the same positions report one.
    EXPECT_EQ(edi_position_gap_before(0, 1, -1), 1);
    char text[16];
    // A maximum of -1 is shown as "> 1", while other values such as 0 are shown as the number.
    format_repeat_max(-1, text, sizeof text);
    EXPECT_STREQ(text, "> 1");
    format_repeat_max(0, text, sizeof text);
    EXPECT_STREQ(text, "0");
    release_hierarchy(current_hierarchy);
    current_hierarchy = nullptr;
    segment_count = segment_capacity = 0;
}

TEST_F(Helpers, ListButtonsKeepTheirCheckStateWhenRebuilt) {
    XI_OBJ itf = dialog(20);
    // The top is 4 + 8 * 2 = 20 and the bottom 26, the values expected of the rebuilt button
    // below.
    GUI_RECT r{4 + 8 * 2, 16, 4 + 8 * 2 + 6, 480};
    XI_OBJ_DEF* def = xi_add_button_def(nullptr, 1502, &r, XI_ATR_VISIBLE | XI_ATR_ENABLED, "OLD", XI_BTN_CHECK);
    XI_OBJ old = xi_build_from_def(def, itf);
    xi_tree_release(def);
    xi_check(old, true);
    // Rebuilding destroys the old button and makes another with the same id, so handles to the old
    // one go stale and callers must use the returned one. Check state and rectangle carry over;
    // text and colour come from the arguments.
    XI_OBJ made = rebuild_list_button(itf, "NEW", 1502, mandatory_colour);
    EXPECT_FALSE(xi_obj_alive(old));
    ASSERT_TRUE(xi_obj_alive(made));
    EXPECT_TRUE(xi_is_checked(made));
    EXPECT_EQ(xi_get_text(made), "NEW");
    EXPECT_EQ(xi_get_fore_color(made), mandatory_colour);
    GUI_RECT fu;
    xi_get_def_rect(made, &fu);
    EXPECT_EQ(fu.top, 20);
    EXPECT_EQ(fu.bottom, 26);
    EXPECT_EQ(fu.right, 480);
}

}  // namespace
