// A selected field on a virtual display: the highlight is the selection
// colour and the selected characters are drawn in its contrasting colour,
// never in the field's own (blue) ink.  Screenshot:
// build-*/artifacts/fltk_selected_field.png.  Skipped without Xvfb.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "toolkit/backend.h"
#include "toolkit/fltk_backend.h"
#include "toolkit/gui.h"
#include "toolkit/tests/fltk_test_support.h"
#include "toolkit/xi.h"

namespace {

constexpr uint32_t kHighlight = 0x000080;  // FLTK's selection colour

// Text is smoothed into its background: pixels are told by their channels.
int red(uint32_t p) { return static_cast<int>((p >> 16) & 0xFF); }
int green(uint32_t p) { return static_cast<int>((p >> 8) & 0xFF); }
int blue(uint32_t p) { return static_cast<int>(p & 0xFF); }
bool light(uint32_t p) { return red(p) > 0x90 && green(p) > 0x90; }                   // white ink
bool blue_ink(uint32_t p) { return blue(p) > 0xC0 && red(p) < 0x70 && green(p) < 0x70; }  // the field's ink

XI_OBJ itf;
int32_t timer = 0;
int ticks = 0;
testsupport::Screenshot shot;
GUI_RECT field_on_screen{};

void field_callback(XI_OBJ, XI_EVENT*) {}

int32_t task_handler(WINDOW win, GUI_EVENT* ev) {
  switch (ev->type) {
    case E_WINDOW_CREATED: {
      GUI_RECT r{150, 300, 300, 700};
      XI_OBJ_DEF* def = xi_create_itf_def(100, field_callback, &r, "Selected Field", 0);
      XI_OBJ_DEF* form = xi_add_form_def(def, 11);
      XI_OBJ_DEF* field = xi_add_field_def(form, 20, 20, 16, 300, 40, 0x41);
      field->fore_color = COLOR_BLUE;
      itf = xi_build_from_def(def, XI_NULL_OBJ);
      xi_tree_release(def);
      xi_run_pending();
      XI_OBJ f = xi_get_obj(itf, 20);
      xi_set_text(f, "Purchase Orders");
      xi_set_focus(f);
      xi_set_selection(f, 0, 8);  // "Purchase"
      field_on_screen = toolkit_test::object_on_screen(f);
      timer = gui_set_timer(win, 200);
      break;
    }
    case E_TICK:
      if (ev->timer_id != timer || ++ticks < 5) break;
      gui_kill_timer(timer);
      testsupport::capture_screen(testsupport::artifact_dir() + "/fltk_selected_field.png", &shot);
      gui_destroy_window(win);
      break;
    default:
      break;
  }
  return 0;
}

TEST(FltkSelectedField, SelectedTextIsDrawnInTheHighlightsContrastingColour) {
  START_FLTK_ON_VIRTUAL_DISPLAY(display);
  toolkit_test::run_task_program("Selection Task", task_handler);
  ASSERT_GT(shot.width, 0) << "no screenshot";

  // The highlight's extent inside the field, then what is drawn on it.
  int left = 1 << 20, right = -1, top = 1 << 20, bottom = -1;
  for (int y = field_on_screen.top; y < field_on_screen.bottom; ++y)
    for (int x = field_on_screen.left; x < field_on_screen.right; ++x)
      if (shot.at(x, y) == kHighlight) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
  ASSERT_GE(right, left) << "no selection highlight in the field";
  int contrast = 0, blue_on_highlight = 0, blue_outside = 0;
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) {
      contrast += light(shot.at(x, y));
      blue_on_highlight += blue_ink(shot.at(x, y));
    }
  // (Right of the highlight, past the caret.)
  for (int y = field_on_screen.top; y < field_on_screen.bottom; ++y)
    for (int x = right + 3; x < field_on_screen.right; ++x) blue_outside += blue_ink(shot.at(x, y));
  EXPECT_GT(contrast, 20) << "the selected characters are not in the contrasting colour";
  EXPECT_LT(blue_on_highlight, 5) << "blue ink on the navy highlight";
  EXPECT_GT(blue_outside, 10) << "the unselected characters keep the field's ink";
  toolkit::reset_core();
}

}  // namespace
