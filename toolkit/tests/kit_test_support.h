// Small interfaces for the kit's tests: an event log that every test
// interface writes to, and a hook a test sets to act inside the callback.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "toolkit/gui.h"
#include "toolkit/headless.h"
#include "toolkit/tests/headless_fixture.h"
#include "toolkit/xi.h"

namespace kit_test {

inline std::vector<std::string>& log() {
  static std::vector<std::string> l;
  return l;
}

// Acts inside the callback before the event is logged (may refuse or change it).
inline std::function<void(XI_OBJ, XI_EVENT*)>& hook() {
  static std::function<void(XI_OBJ, XI_EVENT*)> h;
  return h;
}

inline std::string raw_name(int16_t type) {
  switch (type) {
    case E_MOUSE_DOWN: return "MOUSE_DOWN";
    case E_MOUSE_DBL: return "MOUSE_DBL";
    case E_CHAR: return "CHAR";
    case E_TICK: return "TICK";
    case E_SIZE: return "SIZE";
    default: return std::to_string(type);
  }
}

inline std::string describe(XI_OBJ itf, const XI_EVENT& ev) {
  std::string who = std::to_string(xi_get_cid(itf)) + ":";
  int16_t cid = xi_get_cid(ev.obj);
  switch (ev.type) {
    case XIE_INIT: return who + "INIT";
    case XIE_CLEANUP: return who + "CLEANUP";
    case XIE_BUTTON: return who + "BUTTON " + std::to_string(cid) + (ev.dbl_click ? " dbl" : "");
    case XIE_CHAR_FIELD: return who + "CHAR " + std::to_string(cid) + " " + std::to_string(ev.chr);
    case XIE_CHG_FIELD: return who + "CHG " + std::to_string(cid);
    case XIE_OFF_FIELD: return who + "OFF " + std::to_string(cid);
    case XIE_ON_FIELD: return who + "ON " + std::to_string(cid);
    case XIE_GUI_EVENT: return who + "GUI " + raw_name(ev.gui.type);
    case XIE_GUI_POST_EVENT: return who + "POST " + raw_name(ev.gui.type);
    case XIE_VIR_PAN: return who + "PAN";
    case XIE_COMMAND: return who + "COMMAND " + std::to_string(ev.tag);
    case XIE_UPDATE: return who + "UPDATE";
    case XIE_SELECT: return who + "SELECT " + std::to_string(ev.list.row) + (ev.list.dbl_click ? " dbl" : "");
    default: return who + "EVENT " + std::to_string(ev.type);
  }
}

inline void logging_callback(XI_OBJ itf, XI_EVENT* ev) {
  if (hook()) hook()(itf, ev);
  // Virtual-list requests are answered by list tests themselves; keep the
  // log to what the contracts are about.
  if (ev->type >= XIE_GET_FIRST && ev->type <= XIE_CELL_REQUEST) return;
  log().push_back(describe(itf, *ev) + (ev->refused ? " refused" : ""));
}

// Logs only the events whose description contains `part`.
inline std::vector<std::string> filtered(const std::string& part) {
  std::vector<std::string> out;
  for (const auto& l : log()) {
    if (l.find(part) != std::string::npos) out.push_back(l);
  }
  return out;
}

class KitTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    log().clear();
    hook() = nullptr;
  }
  void TearDown() override {
    hook() = nullptr;
    HeadlessTest::TearDown();
  }

  // An interface of cid `cid` at a fixed place, with the logging callback.
  static XI_OBJ_DEF* itf_def(int16_t cid, const char* title = "Test") {
    GUI_RECT r{100, 100, 400, 500};
    XI_OBJ_DEF* def = xi_create_itf_def(cid, logging_callback, &r, title, 0);
    return def;
  }

  static XI_OBJ build(XI_OBJ_DEF* def) {
    XI_OBJ itf = xi_build_from_def(def, XI_NULL_OBJ);
    xi_tree_release(def);
    xi_run_pending();
    return itf;
  }
};

}  // namespace kit_test
