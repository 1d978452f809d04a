// A seeded random walk over building, rebuilding and removing interfaces and
// objects from inside their own callbacks while input and ticks arrive: the
// sanitizers catch any use of a released record, and the walk checks that
// every interface gets exactly one XIE_INIT and one XIE_CLEANUP and no event
// after its removal.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

#include "toolkit/backend.h"
#include "toolkit/tests/headless_fixture.h"

namespace {

// Drives random input into a changing set of interfaces whose callback itself removes, rebuilds
// and adds objects at random. The test loop picks an interface and sends it a click, a key, a tick
// or a menu choice; the resulting events reach `callback`, which counts them and then draws an
// action from the same generator. Building an interface runs pending events, so the callback and
// `build_random` can nest. The counters are judged only after the loop, once the surviving
// interfaces have been removed.
struct Walk {
  // The fixed seed repeats the same draws, so a failing walk can be run again; an added or dropped
  // draw changes all that follow.
  std::mt19937 rng{12345};
  std::map<uint32_t, int> inits, cleanups;
  std::set<uint32_t> removed;   // xi_remove called (or the window destroyed)
  int events_after_removal = 0;
  // Handles stay here after their interfaces are gone, so users check xi_itf_alive first.
  std::vector<XI_OBJ> itfs;

  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
};
// Must be set before the first build, because events already reach the callback during it.
Walk* walk = nullptr;

XI_OBJ build_random(WINDOW parent_window);

void callback(XI_OBJ itf, XI_EVENT* ev) {
  // There is no return here, so an interface may go on to remove itself while handling its own
  // XIE_INIT.
  if (ev->type == XIE_INIT) walk->inits[itf.id]++;
  if (ev->type == XIE_CLEANUP) {
    walk->cleanups[itf.id]++;
    // Leaves before the removal check: cleanup belongs to the removal and must not count as a late
    // event.
    return;
  }
  if (walk->removed.count(itf.id)) walk->events_after_removal++;
  // List requests are only answered, with no random action. Steps stay within records 0 to 6, and
  // a request for the first record keeps the one it came with.
  if (ev->type >= XIE_GET_FIRST && ev->type <= XIE_CELL_REQUEST) {
    if (ev->type == XIE_GET_NEXT && ev->list.record >= 6) ev->refused = true;
    else if (ev->type == XIE_GET_NEXT) ev->list.record++;
    if (ev->type == XIE_GET_PREV && ev->list.record <= 0) ev->refused = true;
    else if (ev->type == XIE_GET_PREV) ev->list.record--;
    if (ev->type == XIE_CELL_REQUEST) ev->list.text = std::string("r").append(std::to_string(ev->list.record));
    return;
  }
  switch (walk->pick(8)) {
    case 0:
      // Marked before the call, so that events sent during the removal itself are counted too.
      walk->removed.insert(itf.id);
      xi_remove(itf);
      break;
    case 1:
      // Removes the very object whose event is being delivered. The interface is left to case 0,
      // which also records the removal.
      if (ev->obj && ev->obj != itf) xi_remove(ev->obj);
      break;
    case 2: {
      // Rebuild a button with the same cid.
      XI_OBJ old = xi_get_obj(itf, 10);
      if (old) xi_remove(old);
      GUI_RECT r{4, 16, 10, 160};
      // With no parent the button is a definition of its own, built straight into the living
      // interface.
      XI_OBJ_DEF* b = xi_add_button_def(nullptr, 10, &r, 0x41, "again", XI_BTN_CHECK);
      xi_build_from_def(b, itf);
      xi_tree_release(b);
      break;
    }
    case 3:
      // The size is tested before the build, whose nested callbacks may add interfaces too, so the
      // list can grow past 12.
      if (walk->itfs.size() < 12) walk->itfs.push_back(build_random(walk->pick(2) ? xi_get_window(itf) : NULL_WIN));
      break;
    case 4:
      gui_set_timer(xi_get_window(itf), 100 + 100 * walk->pick(3));
      break;
    case 5:
      if (ev->type == XIE_CHAR_FIELD) ev->refused = true;
      // Half of the attempts to leave a field are refused, so focus changes fail at random.
      if (ev->type == XIE_OFF_FIELD) ev->refused = walk->pick(2);
      break;
    case 6: {
      XI_OBJ other = walk->itfs[static_cast<size_t>(walk->pick(static_cast<int>(walk->itfs.size())))];
      if (xi_itf_alive(other)) {
        walk->removed.insert(other.id);
        xi_remove(other);
      }
      break;
    }
    default:
      break;
  }
}

// With a parent window the interface is placed in a new child window through def->window; without
// one it gets a window of its own with a menu bar. Both hold the same objects, so the loop can aim
// at either kind with the same cids.
XI_OBJ build_random(WINDOW parent_window) {
  XI_OBJ_DEF* def;
  WINDOW child = NULL_WIN;
  if (parent_window) {
    GUI_RECT pr{10, 10, 110, 210};
    child = gui_create_window(W_CHILD, &pr, "", 0, parent_window, 0x800, xi_window_handler);
    def = xi_create_itf_def(7000, callback, nullptr, "", 0);
    def->window = child;
  } else {
    GUI_RECT r{100, 100, 300, 400};
    def = xi_create_itf_def(100, callback, &r, "walk", 0);
    def->menubar_rid = MENUBAR_HIERARCHY;
  }
  GUI_RECT r{4, 16, 10, 160};
  xi_add_button_def(def, 10, &r, 0x41, "b", XI_BTN_CHECK);
  XI_OBJ_DEF* form = xi_add_form_def(def, 11);
  xi_add_field_def(form, 20, 14, 16, 100, 8, 0x41);
  xi_add_field_def(form, 21, 24, 16, 100, 8, 0x41);
  XI_OBJ_DEF* list = xi_add_list_def(def, 30, 34, 16, 24, 0x641);
  xi_add_column_def(list, 31, 0x4141, 60, 5, "");
  XI_OBJ itf = xi_build_from_def(def, XI_NULL_OBJ);
  xi_tree_release(def);
  // The callback may already remove the interface here, so the returned handle can be dead.
  xi_run_pending();
  return itf;
}

class KitStress : public HeadlessTest {};

TEST_F(KitStress, RandomRemovalsInsideCallbacksStayConsistent) {
  Walk w;
  walk = &w;
  // Failure reports are dropped because the steps may aim at a button, field or list that a
  // callback has removed.
  headless::set_failure_handler([](const std::string&) {});
  for (int i = 0; i < 3; ++i) w.itfs.push_back(build_random(NULL_WIN));
  for (int step = 0; step < 3000; ++step) {
    XI_OBJ itf = w.itfs[static_cast<size_t>(w.pick(static_cast<int>(w.itfs.size())))];
    if (!xi_itf_alive(itf)) {
      // A dead pick is replaced one time in four, which keeps the walk supplied with interfaces;
      // otherwise the step passes without input.
      if (w.pick(4) == 0) w.itfs.push_back(build_random(NULL_WIN));
      continue;
    }
    WINDOW win = xi_get_window(itf);
    switch (w.pick(7)) {
      case 0: headless::click(xi_get_obj(itf, 10), w.pick(2)); break;
      case 1: headless::double_click(xi_get_obj(itf, 10)); break;
      case 2: headless::type(xi_get_obj(itf, 20 + w.pick(2)), "ab"); break;
      case 3: headless::tab(win); break;
      case 4: headless::select_row(xi_get_obj(itf, 30), w.pick(3)); break;
      // One step passes a 100 interval but not 200 or 300, so the longer timers need several.
      case 5: headless::advance(150); break;
      case 6: headless::menu(win, 1262); break;
    }
  }
  for (XI_OBJ itf : w.itfs) {
    if (xi_itf_alive(itf)) {
      w.removed.insert(itf.id);
      xi_remove(itf);
    }
  }
  EXPECT_EQ(w.events_after_removal, 0);
  for (auto& [id, n] : w.inits) {
    EXPECT_EQ(n, 1) << id;
    // Indexing adds a zero for an interface that was never cleaned up, so a missing cleanup fails
    // as a double one does.
    EXPECT_EQ(w.cleanups[id], 1) << "interface " << id << " cleaned up " << w.cleanups[id] << " times";
  }
  EXPECT_TRUE(toolkit::view::windows().empty());
  EXPECT_TRUE(headless::timers().empty());
  // `w` ends with the test, and the pointer must not outlive it.
  walk = nullptr;
}

}  // namespace
