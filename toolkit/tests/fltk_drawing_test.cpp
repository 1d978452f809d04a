// The program's drawing on a virtual display beside the kit's objects: an
// area erased with a wide pen right of a button (as the segment window
// erases its loop brackets) leaves the button's right border standing.
// Screenshot: build-*/artifacts/fltk_drawing_beside_button.png.  Skipped
// without Xvfb.
#include <gtest/gtest.h>

#include <cstdio>

#include "toolkit/backend.h"
#include "toolkit/fltk_backend.h"
#include "toolkit/gui.h"
#include "toolkit/tests/fltk_test_support.h"
#include "toolkit/xi.h"

namespace {

XI_OBJ itf;
int32_t timer = 0;
int ticks = 0;
testsupport::Screenshot before, after;
GUI_RECT button_on_screen{};

void interface_callback(XI_OBJ, XI_EVENT*) {}

int32_t task_handler(WINDOW win, GUI_EVENT* ev) {
  switch (ev->type) {
    case E_WINDOW_CREATED: {
      GUI_RECT r{150, 300, 300, 700};
      XI_OBJ_DEF* def = xi_create_itf_def(100, interface_callback, &r, "Buttons", 0);
      GUI_RECT br{4, 16, 20, 112};
      xi_add_button_def(def, 10, &br, 0x41, "DTM", XI_BTN_PUSH);
      itf = xi_build_from_def(def, XI_NULL_OBJ);
      xi_tree_release(def);
      xi_run_pending();
      button_on_screen = toolkit_test::object_on_screen(xi_get_obj(itf, 10));
      timer = gui_set_timer(win, 200);
      break;
    }
    case E_TICK: {
      if (ev->timer_id != timer) break;
      ++ticks;
      WINDOW w = xi_get_window(itf);
      if (ticks == 4) {
        testsupport::capture_screen(testsupport::artifact_dir() + "/fltk_drawing_before.png", &before);
        // The area right of the button, in the background colour, framed
        // with a 3-pixel pen.
        GUI_DRAW_TOOLS tools;
        gui_get_draw_tools(w, &tools);
        tools.brush.pattern = PAT_SOLID;
        tools.brush.color = COLOR_LIGHT_GRAY;
        tools.pen.pattern = PAT_SOLID;
        tools.pen.width = 3;
        tools.pen.color = COLOR_LIGHT_GRAY;
        gui_set_draw_tools(w, &tools);
        GUI_RECT client, rect;
        gui_get_client_rect(w, &client);
        xi_get_rect(xi_get_obj(itf, 10), &rect);
        client.left = rect.right;
        gui_draw_rect(w, &client);
      }
      if (ticks == 8) {
        gui_kill_timer(timer);
        testsupport::capture_screen(testsupport::artifact_dir() + "/fltk_drawing_beside_button.png", &after);
        gui_destroy_window(win);
      }
      break;
    }
    default:
      break;
  }
  return 0;
}

TEST(FltkDrawing, AnAreaErasedBesideAButtonLeavesItsBorder) {
  START_FLTK_ON_VIRTUAL_DISPLAY(display);
  toolkit_test::run_task_program("Drawing Task", task_handler);
  ASSERT_GT(before.width, 0);
  ASSERT_GT(after.width, 0);
  // Every pixel of the button, its right border included, as it was.
  int changed = 0;
  for (int y = button_on_screen.top; y < button_on_screen.bottom; ++y)
    for (int x = button_on_screen.left; x < button_on_screen.right; ++x) changed += before.at(x, y) != after.at(x, y);
  EXPECT_EQ(changed, 0) << "the drawing beside the button painted over it";
  // The border column is not the background.
  int border = 0;
  for (int y = button_on_screen.top + 2; y < button_on_screen.bottom - 2; ++y)
    border += after.at(button_on_screen.right - 1, y) != 0xC0C0C0;
  EXPECT_GT(border, 0) << "no right border";
  toolkit::reset_core();
}

}  // namespace
