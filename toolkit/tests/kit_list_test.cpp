// Virtual lists and definition geometry.
#include <gtest/gtest.h>

#include <functional>

#include "toolkit/backend.h"
#include "toolkit/tests/kit_test_support.h"

using namespace kit_test;
using Log = std::vector<std::string>;

namespace {

// A list over the records 0..count-1 whose texts are "row N", answering the
// kit's requests the way the editor's lists do; `selected` is shown with
// the row attribute 0x1000.
struct Records {
  // Records are numbered from 0, so the last one is count - 1. Tests change this after the build
  // to act as an application that has dropped a record.
  int count = 0;
  // At -1 it matches no record, so each row gets the attribute 0.
  int selected = -1;
  // Holds only GET_FIRST and GET_LAST requests, in the order they came; the steps to a next or
  // previous record are answered without a trace.
  std::vector<std::string> requests;
};
// Shared by the callback, which is a plain function with no room for a context, and by the tests
// that set it up and read it back.
Records records;

// Answers in place: the record in ev->list is both the starting point of a step and its result,
// and `refused` means that there is no such record. Events that are not list requests go to the
// shared log.
void list_callback(XI_OBJ itf, XI_EVENT* ev) {
  XI_LIST_REQUEST& r = ev->list;
  // Reads `selected` at the time of the request, so a new selection reaches the rows only when the
  // list asks for them again.
  auto attrib = [](int32_t rec) { return rec == records.selected ? XI_ATR_SELECTED : 0u; };
  switch (ev->type) {
    case XIE_GET_FIRST:
      records.requests.push_back("first " + std::to_string(r.percent) + (r.first_request ? " (first)" : ""));
      if (records.count == 0) {
        ev->refused = true;
        return;
      }
      // The clamp matters at the far end: with 8 records, 50 percent gives record 4, but 100
      // percent would give 8, one past the last record, 7.
      r.record = std::min(records.count - 1, records.count * r.percent / 100);
      r.row_attrib = attrib(r.record);
      return;
    case XIE_GET_LAST:
      records.requests.push_back("last");
      if (records.count == 0) {
        ev->refused = true;
        return;
      }
      r.record = records.count - 1;
      r.row_attrib = attrib(r.record);
      return;
    case XIE_GET_NEXT:
      if (r.record + 1 >= records.count) {
        ev->refused = true;
        return;
      }
      r.record += 1;
      r.row_attrib = attrib(r.record);
      return;
    case XIE_GET_PREV:
      if (r.record <= 0) {
        ev->refused = true;
        return;
      }
      r.record -= 1;
      r.row_attrib = attrib(r.record);
      return;
    case XIE_GET_PERCENT:
      // Fewer than two records would divide by zero or less. With 8 records, record 3 gives 300 /
      // 7 = 42.
      r.percent = records.count < 2 ? 0 : r.record * 100 / (records.count - 1);
      return;
    case XIE_CELL_REQUEST:
      r.text = "row " + std::to_string(r.record) + " with a long tail";
      return;
    default:
      logging_callback(itf, ev);
  }
}

class Lists : public KitTest {
 protected:
  // Builds an interface holding one list with one column and returns the list, not the interface.
  // The pending work is run before returning, so the rows are already filled when a test looks at
  // them.
  XI_OBJ make(int count, int height_fu = 40, const char* heading = "") {
    // Must come before the build, whose requests are answered from `records`; it also drops the
    // requests logged by an earlier list of the same test.
    records = Records{};
    records.count = count;
    GUI_RECT r{100, 100, 300, 400};
    XI_OBJ_DEF* def = xi_create_itf_def(7000, list_callback, &r, "", 0);
    XI_OBJ_DEF* list = xi_add_list_def(def, 7001, 0, 0, height_fu, 0x641);
    xi_add_column_def(list, 7002, 0x4141, 120, 11, heading);
    XI_OBJ itf = xi_build_from_def(def, XI_NULL_OBJ);
    xi_tree_release(def);
    xi_run_pending();
    return xi_get_obj(itf, 7001);
  }
  // The records on show from the top row down, so one comparison checks their number, their order
  // and the scroll position.
  static std::vector<int32_t> shown(XI_OBJ list) {
    std::vector<int32_t> out;
    for (int i = 0; i < xi_list_row_count(list); ++i) out.push_back(xi_list_row_record(list, i));
    return out;
  }
};

TEST_F(Lists, TheListAsksForItsRowsOnceTheInterfaceIsInitialised) {
  XI_OBJ list = make(12);
  // One request places the top row at 0 percent; the other four rows come from GET_NEXT, which is
  // not logged.
  EXPECT_EQ(records.requests, (Log{"first 0 (first)"}));
  EXPECT_EQ(xi_list_visible_rows(list), 5) << "40 form units hold five rows";
  EXPECT_EQ(shown(list), (std::vector<int32_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(xi_list_cell_text(list, 1, 0), "row 1 with") << "cut to the column's text size";
  // A list with fewer records than rows shows them all.
  list = make(3);
  EXPECT_EQ(shown(list), (std::vector<int32_t>{0, 1, 2}));
  // An empty list refuses and shows nothing.
  list = make(0);
  EXPECT_EQ(xi_list_row_count(list), 0);
  EXPECT_EQ(xi_list_row_record(list, 0), -1);
}

TEST_F(Lists, ScrollingShowingTheEndsAndDeletingRowsAskForTheRightRecords) {
  XI_OBJ list = make(8);
  xi_list_scroll(list, 1);
  EXPECT_EQ(shown(list), (std::vector<int32_t>{1, 2, 3, 4, 5}));
  // Ten rows down from record 1 would pass the end, so the top row stops at 8 records - 5 rows =
  // 3.
  xi_list_scroll(list, 10);
  EXPECT_EQ(shown(list), (std::vector<int32_t>{3, 4, 5, 6, 7})) << "stops at the last record";
  xi_list_scroll(list, -1);
  EXPECT_EQ(shown(list), (std::vector<int32_t>{2, 3, 4, 5, 6}));
  xi_list_show_first(list);
  EXPECT_EQ(shown(list), (std::vector<int32_t>{0, 1, 2, 3, 4}));
  xi_list_show_last(list);
  EXPECT_EQ(shown(list), (std::vector<int32_t>{3, 4, 5, 6, 7}));
  // The top row shows record 3, so record 6 is in row 3; a record that is not on show gives -1.
  EXPECT_EQ(xi_list_record_row(list, 6), 3);
  EXPECT_EQ(xi_list_record_row(list, 0), -1);
  toolkit::view::ObjectView v;
  toolkit::view::object(list, &v);
  EXPECT_EQ(v.percent, 3 * 100 / 7) << "the thumb follows GET_PERCENT of the top row";
  // Deleting a row: the application drops its record, the list fills up.
  records.count = 7;
  // The count is lowered first because the list asks for a record to fill the gap. Row 4 held
  // record 7; the step after record 6 is now refused, which leaves four rows.
  EXPECT_TRUE(xi_list_delete_row(list, 4));
  EXPECT_EQ(xi_list_row_count(list), 4);
  EXPECT_FALSE(xi_list_delete_row(list, 9));
}

TEST_F(Lists, RowAttributesShowTheSelectionAndClicksSendSelect) {
  XI_OBJ list = make(6);
  records.selected = 2;
  // Changing `selected` alone does not touch the rows on show; the refresh makes the list ask for
  // their attributes again.
  xi_list_refresh(list);
  EXPECT_EQ(xi_list_get_row_attrib(list, 2), XI_ATR_SELECTED);
  EXPECT_EQ(xi_list_get_row_attrib(list, 1), 0u);
  // These calls change the rows directly while `records.selected` stays 2, so the result comes
  // from the list's own rows and not from the callback.
  xi_list_set_row_attrib(list, 2, 0);
  xi_list_set_row_attrib(list, 3, XI_ATR_SELECTED);
  EXPECT_EQ(xi_list_get_row_attrib(list, 3), XI_ATR_SELECTED);
  log().clear();
  headless::select_row(list, 1);
  headless::select_row(list, 3, true);
  // The double click on row 3 sends two events, a plain SELECT and then the one marked as double.
  EXPECT_EQ(filtered("SELECT"), (Log{"7000:SELECT 1", "7000:SELECT 3", "7000:SELECT 3 dbl"}));
  EXPECT_EQ(xi_list_get_row_attrib(list, 1), 0u) << "the kit does not change the selection";
}

TEST_F(Lists, AHeadingTakesTheFirstRow) {
  XI_OBJ list = make(10, 48, "Qualifier List");
  // Without a heading 40 form units hold five rows, 8 each; here 48 hold the heading and the same
  // five.
  EXPECT_EQ(xi_list_visible_rows(list), 5);
  log().clear();
  // Row 0 is the first record's row, below the heading.
  headless::select_row(list, 0);
  EXPECT_EQ(filtered("SELECT"), (Log{"7000:SELECT 0"}));
}

TEST_F(Lists, TheListAddsItsBordersAroundTheColumns) {
  XI_OBJ list = make(3);
  GUI_RECT px;
  xi_get_rect(list, &px);
  EXPECT_EQ(gui_rect_width(px), 120 + XI_LIST_EXTRA_WIDTH_FU);
}

TEST_F(Lists, TheDefinitionExtentMirrorsTheTopLeftMargin) {
  // The message dialog: rectangle {4,8,44,400}, button {48,136,60,256}.
  XI_OBJ_DEF* def = xi_create_itf_def(430, logging_callback, nullptr, "Message", 0);
  GUI_RECT r1{4, 8, 44, 400}, r2{48, 136, 60, 256};
  xi_add_rect_def(def, 431, &r1, 0x40, COLOR_BLACK, COLOR_LIGHT_GRAY);
  xi_add_button_def(def, 434, &r2, 0x41, "OK", XI_BTN_PUSH);
  GUI_RECT extent;
  xi_def_extent(def, &extent);
  EXPECT_EQ(extent.top, 0);
  EXPECT_EQ(extent.left, 0);
  // The lowest edge is the button's 60 and the top margin is the rectangle's 4; the sum is doubled
  // because a vertical form unit is two pixels, giving 128. Across, 400 + 8 = 408 needs no
  // doubling.
  EXPECT_EQ(extent.bottom, (60 + 4) * 2);
  EXPECT_EQ(extent.right, 400 + 8);
  // Without a rectangle the interface is centred on the screen.
  XI_OBJ itf = xi_build_from_def(def, XI_NULL_OBJ);
  xi_tree_release(def);
  GUI_RECT outer;
  gui_get_outer_rect(xi_get_window(itf), &outer);
  // With the 408 by 128 extent, left is 308 and top is 320 - 20 = 300.
  EXPECT_EQ(outer.left, (1024 - 408) / 2);
  EXPECT_EQ(outer.top, (768 - 128) / 2 - 20);
}

TEST_F(Lists, FormUnitsArePixelsAcrossAndHalfPixelsDown) {
  // Points and rectangles give the vertical value first, so 4 is the one that doubles and 16
  // stays.
  GUI_POINT p = xi_fu_to_pu(GUI_POINT{4, 16});
  EXPECT_EQ(p.v, 8);
  EXPECT_EQ(p.h, 16);
  GUI_RECT r = xi_pu_to_fu(GUI_RECT{8, 16, 20, 160});
  EXPECT_EQ(r.top, 4);
  EXPECT_EQ(r.bottom, 10);
  EXPECT_EQ(r.right, 160);
}

TEST_F(Lists, DefinitionTreesCanBeWalkedAndMarked) {
  XI_OBJ_DEF* def = xi_create_itf_def(200, logging_callback, nullptr, "", 0);
  XI_OBJ_DEF* form = xi_add_form_def(def, 201);
  xi_add_field_def(form, 208, 14, 16, 112, 81, 0x41);
  xi_add_field_def(form, 220, 48, 140, 92, 11, 0x41);
  GUI_RECT r{6, 16, 14, 184};
  // The text hangs directly under the interface while both fields are inside the form, so the walk
  // has to descend a level to find the fields and has to pass the text by.
  xi_add_text_def(def, 207, &r, 0x41, "Description");
  // Set 0x80 on every field, as a caller's tree walk does.
  std::function<void(XI_OBJ_DEF*)> mark = [&](XI_OBJ_DEF* d) {
    for (XI_OBJ_DEF* c = xi_def_first_child(d); c; c = xi_def_next(c)) {
      if (c->type == XIT_FIELD) c->attrib |= 0x80;
      mark(c);
    }
  };
  // Marking comes before the build, since the objects take their attributes from the definitions:
  // 0x41 | 0x80 = 0xC1.
  mark(def);
  XI_OBJ itf = xi_build_from_def(def, XI_NULL_OBJ);
  xi_tree_release(def);
  EXPECT_EQ(xi_get_attrib(xi_get_obj(itf, 208)), 0xC1u) << "other bits are kept as given";
  EXPECT_EQ(xi_get_attrib(xi_get_obj(itf, 207)), 0x41u);
}

}  // namespace
