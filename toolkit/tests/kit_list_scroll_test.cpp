// The user scrolling a list's rows (its scroll bar or the wheel; the FLTK
// backend and the headless driver both come through input::list_scroll).
#include <gtest/gtest.h>

#include "toolkit/tests/kit_test_support.h"

using namespace kit_test;

namespace {

constexpr int kRecords = 12;

// Records 0..11; every other event is logged (XIE_CHG_LIST as "EVENT 119").
void twelve_records(XI_OBJ itf, XI_EVENT* ev) {
  XI_LIST_REQUEST& r = ev->list;
  switch (ev->type) {
    case XIE_GET_FIRST: r.record = (kRecords - 1) * r.percent / 100; return;
    case XIE_GET_LAST: r.record = kRecords - 1; return;
    case XIE_GET_NEXT:
      if (r.record + 1 >= kRecords) ev->refused = true;
      else r.record += 1;
      return;
    case XIE_GET_PREV:
      if (r.record <= 0) ev->refused = true;
      else r.record -= 1;
      return;
    case XIE_GET_PERCENT: r.percent = r.record * 100 / (kRecords - 1); return;
    case XIE_CELL_REQUEST: r.text = "row " + std::to_string(r.record); return;
    default: logging_callback(itf, ev);
  }
}

class ListScrolling : public KitTest {
 protected:
  XI_OBJ list;
  void SetUp() override {
    KitTest::SetUp();
    GUI_RECT r{100, 100, 300, 400};
    XI_OBJ_DEF* def = xi_create_itf_def(7000, twelve_records, &r, "", 0);
    XI_OBJ_DEF* l = xi_add_list_def(def, 7001, 0, 0, 40, 0x641);  // five rows
    xi_add_column_def(l, 7002, 0x4141, 120, 11, "");
    list = xi_get_obj(build(def), 7001);
    log().clear();
  }
  std::vector<int32_t> shown() const {
    std::vector<int32_t> out;
    for (int i = 0; i < xi_list_row_count(list); ++i) out.push_back(xi_list_row_record(list, i));
    return out;
  }
};

TEST_F(ListScrolling, RowsMoveByTheRecordsTheApplicationGivesAndStopAtTheEnds) {
  struct Step {
    int rows;
    std::vector<int32_t> shown;
    bool changed;
  };
  const Step steps[] = {
      {3, {3, 4, 5, 6, 7}, true},
      {10, {7, 8, 9, 10, 11}, true},  // the refused GET_NEXT ends the scan at the last record
      {1, {7, 8, 9, 10, 11}, false},  // at the end: nothing moves, no event
      {-2, {5, 6, 7, 8, 9}, true},
      {-9, {0, 1, 2, 3, 4}, true},
      {-1, {0, 1, 2, 3, 4}, false},
  };
  for (const Step& step : steps) {
    log().clear();
    headless::scroll_list(list, step.rows);
    EXPECT_EQ(shown(), step.shown) << "by " << step.rows;
    EXPECT_EQ(filtered("EVENT 119").size(), step.changed ? 1u : 0u) << "by " << step.rows;
  }
}

TEST_F(ListScrolling, ADisabledOrHiddenListDoesNotScroll) {
  xi_set_attrib(list, XI_ATR_VISIBLE);  // not enabled
  headless::scroll_list(list, 2);
  EXPECT_EQ(shown(), (std::vector<int32_t>{0, 1, 2, 3, 4}));
  xi_set_attrib(list, XI_ATR_ENABLED);  // not visible
  headless::scroll_list(list, 2);
  EXPECT_EQ(shown(), (std::vector<int32_t>{0, 1, 2, 3, 4}));
  EXPECT_TRUE(filtered("EVENT 119").empty());
}

}  // namespace
