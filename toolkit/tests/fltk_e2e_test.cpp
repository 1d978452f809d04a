// End to end through the FLTK backend on a virtual display: a task window
// with menubar 1200 and an interface with a button, a field and a list;
// xdotool clicks, double-clicks, types and chooses a menu item, each time
// waiting for the event that shows the program took it; the test checks the
// events the program received (in the kit's order, as the
// headless driver produces them) and saves a screenshot
// (build-*/artifacts/fltk_e2e.png).  Skipped when Xvfb is not installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <chrono>
#include <cstddef>
#include <string>
#include <thread>
#include <vector>

#include "toolkit/backend.h"
#include "toolkit/fltk_backend.h"
#include "toolkit/gui.h"
#include "toolkit/tests/fltk_test_support.h"
#include "toolkit/xi.h"

// The display libraries keep caches for the life of the process.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libX11.so\nleak:libxcb.so\nleak:libXft.so\nleak:libfltk.so\n"
         "leak:libcairo.so\nleak:libfreetype.so\nleak:libpixman\n";
}

namespace {

using testsupport::xdotool;

// What the program received, written by the event loop and read by the
// person at the keyboard (the worker thread), who waits for the effect of
// each action before taking the next.
class EventLog {
 public:
  void add(const std::string& e) {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(e);
  }
  std::vector<std::string> all() {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }
  size_t count(const std::string& e) {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<size_t>(std::count(events_.begin(), events_.end(), e));
  }
  bool wait_for(const std::string& e) {
    return testsupport::wait_until([&] { return count(e) > 0; });
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> events_;
};

EventLog received;
XI_OBJ itf;
std::atomic<bool> actions_done{false};
std::string failed_step;  // written by the worker before actions_done
std::thread worker;
int32_t watch_timer = 0;
std::chrono::steady_clock::time_point started;

struct Point {
  int x, y;
};
std::string at(Point p) { return std::to_string(p.x) + " " + std::to_string(p.y); }

void interface_callback(XI_OBJ, XI_EVENT* ev) {
  switch (ev->type) {
    case XIE_INIT: received.add("init"); break;
    case XIE_BUTTON:
      received.add("button " + std::to_string(xi_get_cid(ev->obj)) + (ev->dbl_click ? " dbl" : ""));
      break;
    case XIE_GUI_EVENT:
    case XIE_GUI_POST_EVENT:
      if (ev->gui.type == E_MOUSE_DOWN || ev->gui.type == E_MOUSE_DBL) {
        received.add(std::string(ev->type == XIE_GUI_EVENT ? "pre " : "post ") +
                         (ev->gui.type == E_MOUSE_DOWN ? "down" : "dbl"));
      }
      break;
    case XIE_CHAR_FIELD:
      received.add("char " + std::to_string(ev->chr));
      if (ev->chr == 'x') ev->refused = true;  // the field never takes an x
      break;
    case XIE_ON_FIELD: received.add("on " + std::to_string(xi_get_cid(ev->obj))); break;
    case XIE_SELECT: received.add("select " + std::to_string(ev->list.record)); break;
    case XIE_CHG_LIST: received.add("list from " + std::to_string(xi_list_row_record(ev->obj, 0))); break;
    case XIE_GET_FIRST: ev->list.record = 0; return;
    case XIE_GET_NEXT:
      if (ev->list.record >= 8) ev->refused = true;
      else ev->list.record += 1;
      return;
    case XIE_GET_PREV:
      if (ev->list.record <= 0) ev->refused = true;
      else ev->list.record -= 1;
      return;
    case XIE_GET_LAST: ev->list.record = 8; return;
    case XIE_GET_PERCENT: ev->list.percent = ev->list.record * 100 / 8; return;
    case XIE_CELL_REQUEST: ev->list.text = "item " + std::to_string(ev->list.record); return;
    default: break;
  }
}

Point screen_centre(XI_OBJ obj, int row = -1) {
  // No window manager: the client area sits exactly where it was asked for.
  const GUI_POINT origin = toolkit_test::client_origin_on_screen(xi_get_window(obj));
  toolkit::view::ObjectView v;
  toolkit::view::object(obj, &v);
  if (row >= 0) {
    return Point{origin.h + v.rect_px.left + 20, origin.v + v.rows_top_px + row * v.row_height_px + v.row_height_px / 2};
  }
  return Point{origin.h + (v.rect_px.left + v.rect_px.right) / 2, origin.v + (v.rect_px.top + v.rect_px.bottom) / 2};
}

// Near the bottom of a list's scroll bar (its right edge, inside the frame).
Point scroll_bar_bottom(XI_OBJ list) {
  const GUI_RECT r = toolkit_test::object_on_screen(list);
  return Point{r.right - 10, r.bottom - 8};
}

int32_t task_handler(WINDOW win, GUI_EVENT* ev) {
  switch (ev->type) {
    case E_WINDOW_CREATED: {
      GUI_RECT r{150, 300, 450, 800};
      XI_OBJ_DEF* def = xi_create_itf_def(100, interface_callback, &r, "E2E", 0);
      GUI_RECT br{4, 16, 16, 112};
      xi_add_button_def(def, 10, &br, 0x41, "Press", XI_BTN_PUSH);
      XI_OBJ_DEF* form = xi_add_form_def(def, 11);
      xi_add_field_def(form, 20, 24, 16, 200, 21, 0x41);
      XI_OBJ_DEF* list = xi_add_list_def(def, 30, 40, 16, 40, 0x641);
      xi_add_column_def(list, 31, 0x4141, 120, 11, "");
      itf = xi_build_from_def(def, XI_NULL_OBJ);
      xi_tree_release(def);
      xi_run_pending();
      xi_focus_to_quiet(itf);
      Point button = screen_centre(xi_get_obj(itf, 10));
      Point field = screen_centre(xi_get_obj(itf, 20));
      Point row2 = screen_centre(xi_get_obj(itf, 30), 2);
      Point bar_bottom = scroll_bar_bottom(xi_get_obj(itf, 30));
      watch_timer = gui_set_timer(win, 100);
      started = std::chrono::steady_clock::now();
      worker = std::thread([=] {
        // Each action, then the event that shows the program has taken it.
        auto step = [](const std::string& action, const std::string& expected) {
          if (!failed_step.empty()) return;
          if (!xdotool(action) || !received.wait_for(expected)) failed_step = action + " -> " + expected;
        };
        if (!testsupport::wait_for_window("E2E") || !testsupport::wait_for_window("E2E Task"))
          failed_step = "the windows were not shown";
        step("mousemove " + at(button) + " click 1", "button 10");
        // The next press must come later than the double-click time (500 ms
        // by the server's clock) to start a new click.
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        // The two presses close together, well inside the double-click time
        // even when xdotool waits for the processor.
        step("mousemove " + at(button) + " click --repeat 2 --delay 20 1", "button 10 dbl");
        step("mousemove " + at(field) + " click 1", "on 20");
        step("type --delay 60 axbc", "char 99");
        step("mousemove " + at(row2) + " click 1", "select 2");
        step("click 5", "list from 3");  // the wheel: three rows down
        step("mousemove " + at(bar_bottom) + " click 1", "list from 4");  // below the thumb: a page down
        // The task window's File menu, its first item.
        step("mousemove 20 12 click 1 sleep 0.5 key Down sleep 0.3 key Return", "menu chosen");
        actions_done = true;
      });
      break;
    }
    case E_COMMAND:
      received.add("command " + std::to_string(ev->tag));
      received.add("menu chosen");
      break;
    case E_TICK:
      if (ev->timer_id != watch_timer) break;
      if (actions_done || std::chrono::steady_clock::now() - started > std::chrono::minutes(5)) {
        gui_kill_timer(watch_timer);
        testsupport::capture_screen(testsupport::artifact_dir() + "/fltk_e2e.png");
        received.add("field " + xi_get_text(xi_get_obj(itf, 20)));
        gui_destroy_window(win);
      }
      break;
    default:
      break;
  }
  return 0;
}

TEST(FltkEndToEnd, ClicksTypingAndAMenuChoiceArriveAsTheKitsEvents) {
  START_FLTK_ON_VIRTUAL_DISPLAY(display);
  toolkit_test::run_task_program("E2E Task", task_handler, MENUBAR_TASK);
  if (worker.joinable()) worker.join();
  const std::vector<std::string> events = received.all();
  EXPECT_TRUE(actions_done);
  EXPECT_EQ(failed_step, "") << "the program did not take an action";
  std::string all;
  for (const auto& e : events) all += e + "; ";
  auto position = [&](const std::string& e, size_t from = 0) {
    auto it = std::find(events.begin() + static_cast<std::ptrdiff_t>(std::min(from, events.size())), events.end(), e);
    return static_cast<size_t>(it - events.begin());
  };
  ASSERT_LT(position("init"), events.size()) << all;

  // A click, then a double click on the button: the kit's order exactly.
  const std::vector<std::string> expected_clicks{
      "pre down", "post down", "button 10",                                     // the single click
      "pre down", "post down", "button 10", "pre dbl", "post dbl", "button 10 dbl",  // the double click
  };
  size_t first = position("pre down");
  ASSERT_LE(first + expected_clicks.size(), events.size()) << all;
  EXPECT_EQ(std::vector<std::string>(events.begin() + static_cast<std::ptrdiff_t>(first),
                                     events.begin() + static_cast<std::ptrdiff_t>(first + expected_clicks.size())),
            expected_clicks)
      << all;

  // Typing: every key comes to the callback before the edit; the refused x
  // never reaches the field.
  size_t on = position("on 20");
  EXPECT_LT(on, events.size()) << all;
  EXPECT_LT(position("char 97", on), position("char 120", on)) << all;
  EXPECT_LT(position("char 120", on), position("char 99", on)) << all;
  EXPECT_LT(position("field abc"), events.size()) << all;
  EXPECT_LT(position("select 2"), events.size()) << all;
  // The list scrolled by the wheel (3 rows), then a page (4 rows) to its end.
  EXPECT_LT(position("list from 3"), position("list from 4")) << all;
  EXPECT_LT(position("list from 4"), events.size()) << all;
  EXPECT_TRUE(position("command 1211") < events.size() || position("command 1212") < events.size()) << all;
  struct stat st;
  std::string shot = testsupport::artifact_dir() + "/fltk_e2e.png";
  EXPECT_EQ(stat(shot.c_str(), &st), 0) << shot;
  toolkit::reset_core();
}

}  // namespace
