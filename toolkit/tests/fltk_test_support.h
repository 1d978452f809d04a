// What the toolkit's on-screen tests do alike: the FLTK backend on a virtual
// display of the test's own, a task program run on it with the test
// resources, and where a window's objects lie on the screen.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>

#include "toolkit/fltk_backend.h"
#include "toolkit/gui.h"
#include "toolkit/tests/test_resources.h"
#include "toolkit/tests/virtual_display.h"
#include "toolkit/xi.h"

// In a test body: skips the test without Xvfb or xdotool, else starts a
// virtual display (the variable `display`, alive to the end of the test)
// and installs the FLTK backend on it.
#define START_FLTK_ON_VIRTUAL_DISPLAY(display)                 \
  SKIP_WITHOUT_VIRTUAL_DISPLAY();                              \
  testsupport::VirtualDisplay display;                         \
  ASSERT_TRUE(display.ready()) << "Xvfb did not start";        \
  ASSERT_TRUE(toolkit::fltk_backend_install())

namespace toolkit_test {

// Runs a task program with the test resources: its task window titled
// `title`, with menubar `menu_bar_rid` (0: none), handled by `handler`,
// until the program destroys it.
inline void run_task_program(const char* title, GUI_EVENT_HANDLER handler, int menu_bar_rid = 0) {
  add_test_resources();
  gui_app_config config;
  config.menu_bar_rid = menu_bar_rid;
  std::snprintf(config.task_win_title, sizeof config.task_win_title, "%s", title);
  toolkit_app_start(0, nullptr, 0, handler, &config);
}

// Where a window's client area begins on the screen.  Without a window
// manager it lies right below the title bar that the toolkit counts into
// the window's outer rectangle.
inline GUI_POINT client_origin_on_screen(WINDOW win) {
  GUI_RECT outer;
  gui_get_outer_rect(win, &outer);
  return GUI_POINT{outer.top + static_cast<int>(gui_get_value(win, GUI_VAL_TITLE_HEIGHT)), outer.left};
}

// An object's rectangle on the screen.
inline GUI_RECT object_on_screen(XI_OBJ obj) {
  const GUI_POINT origin = client_origin_on_screen(xi_get_window(obj));
  GUI_RECT r;
  xi_get_rect(obj, &r);
  return GUI_RECT{origin.v + r.top, origin.h + r.left, origin.v + r.bottom, origin.h + r.right};
}

}  // namespace toolkit_test
