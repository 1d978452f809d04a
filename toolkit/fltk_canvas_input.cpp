// The canvas's input: FLTK's presses, releases, drags, wheel and keys turned
// into the core's input calls, in the order the headless driver sends them.
#include <FL/Enumerations.H>
#include <FL/Fl.H>
#include <FL/fl_utf8.h>
#include <FL/x.H>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "toolkit/fltk_internal.h"

namespace toolkit::fltk {
namespace {

Modifiers modifiers() {
  Modifiers m;
  int state = Fl::event_state();
  m.shift = state & FL_SHIFT;
  m.control = state & FL_CTRL;
  m.alt = state & FL_ALT;
  return m;
}

// FLTK key -> the toolkit's key code (0: not a key for the toolkit).
int key_code() {
  int k = Fl::event_key();
  bool shift = Fl::event_state() & FL_SHIFT;
  switch (k) {
    case FL_Tab: return shift ? K_BTAB : K_TAB;
    case FL_Enter:
    case FL_KP_Enter: return K_ENTER;
    case FL_Escape: return K_ESC;
    case FL_BackSpace: return K_BACKSPACE;
    case FL_Delete: return K_DEL;
    case FL_Up: return K_UP;
    case FL_Down: return K_DOWN;
    case FL_Left: return K_LEFT;
    case FL_Right: return K_RIGHT;
    case FL_Home: return K_HOME;
    case FL_End: return K_END;
    case FL_Page_Up: return K_PGUP;
    case FL_Page_Down: return K_PGDN;
    case FL_Insert: return K_INS;
    default: break;
  }
  if (k >= FL_F + 1 && k <= FL_F + 12) return K_F1 + (k - FL_F - 1);
  if (Fl::event_state() & FL_CTRL) {
    if (k >= 'a' && k <= 'z') return K_CTRL(k);
  }
  const char* text = Fl::event_text();
  int len = Fl::event_length();
  if (len <= 0 || !text) return 0;
  int n = 0;
  unsigned code = fl_utf8decode(text, text + len, &n);
  return code < 256 ? static_cast<int>(code) : 0;
}

// A press is the second of a double click when it follows a press in the
// same window within the double-click time, at (almost) the same point, and
// that press was not itself the second of one: presses go down, double,
// down, double ... as the headless driver sends them.  (FLTK's own click
// count keeps counting for a second and more, so it is not used.)
constexpr uint32_t kDoubleClickMs = 500;
constexpr int kDoubleClickSlopPx = 4;

struct LastPress {
  WINDOW win = NULL_WIN;
  GUI_POINT point{0, 0};
  int x_root = 0, y_root = 0;
  uint32_t time = 0;  // the server's 32-bit milliseconds: differences wrap right
  bool was_double = false;
};
LastPress last_press;

bool second_press_of_double_click(WINDOW win, GUI_POINT p) {
  LastPress& last = last_press;
  uint32_t now = static_cast<uint32_t>(fl_event_time);
  bool dbl = win == last.win && !last.was_double && now - last.time <= kDoubleClickMs &&
             std::abs(p.h - last.point.h) <= kDoubleClickSlopPx && std::abs(p.v - last.point.v) <= kDoubleClickSlopPx;
  last.win = win;
  last.point = p;
  last.x_root = Fl::event_x_root();
  last.y_root = Fl::event_y_root();
  last.time = now;
  last.was_double = dbl;
  return dbl;
}

// The list whose rectangle holds the point (client pixels), if any.
bool list_at(WINDOW win, GUI_POINT p, view::ObjectView* out) {
  for (const view::ObjectView& o : view::objects(win)) {
    if (o.type == XIT_LIST && o.visible && o.enabled && gui_rect_contains(o.rect_px, p)) {
      *out = o;
      return true;
    }
  }
  return false;
}

}  // namespace

// The second press of a double click whose first press closed its window
// (a pick list chooses with a single click) is no click on the window that
// now lies below the pointer: it is dropped, with its release.
bool second_press_of_closed_window() {
  LastPress& last = last_press;
  uint32_t now = static_cast<uint32_t>(fl_event_time);
  bool orphan = last.win != NULL_WIN && !last.was_double && !fl_window_of(last.win) &&
                now - last.time <= kDoubleClickMs && std::abs(Fl::event_x_root() - last.x_root) <= kDoubleClickSlopPx &&
                std::abs(Fl::event_y_root() - last.y_root) <= kDoubleClickSlopPx;
  if (orphan) last.was_double = true;
  return orphan;
}

// A press in a list's scroll bar pages the list: above the thumb up, below
// it down (the kit never sees it as a press on a row).
bool Canvas::scroll_bar_click(GUI_POINT p) {
  view::ObjectView o;
  if (!list_at(id_, p, &o) || p.h < o.rect_px.right - kScrollbarWidth - 2) return false;
  int track = o.rect_px.bottom - o.rect_px.top - 4 - kThumbHeight;
  int thumb_top = o.rect_px.top + 2 + track * o.percent / 100;
  int page = std::max(1, o.visible_rows - 1);
  if (p.v < thumb_top) {
    input::list_scroll(o.obj, -page);
  } else if (p.v >= thumb_top + kThumbHeight) {
    input::list_scroll(o.obj, page);
  }
  return true;
}

// The wheel scrolls the list below the pointer by three rows a notch, or
// else the window's interface (when it scrolls) by three rows of text.
void Canvas::wheel(GUI_POINT p, int notches) {
  if (notches == 0) return;
  view::ObjectView o;
  if (list_at(id_, p, &o)) {
    input::list_scroll(o.obj, 3 * notches);
    return;
  }
  view::WindowView v;
  if (!view::window(id_, &v) || !v.itf || !v.vscroll) return;
  int v_px = xi_fu_to_pu_v(v.scroll_v_fu) + 3 * notches * xi_fu_to_pu_v(8);
  input::scroll(id_, std::max(0, v_px), xi_fu_to_pu_h(v.scroll_h_fu));
}

int Canvas::take_key() {
  // Alt combinations are left to the menubar (its mnemonics).
  if ((Fl::event_state() & FL_ALT) && Fl::event_key() != FL_F + 4) return 0;
  int code = key_code();
  if (!code) return 0;
  input::key(id_, code, modifiers());
  return 1;
}

int Canvas::handle(int event) {
  GUI_POINT p{Fl::event_y() - y(), Fl::event_x() - x()};
  switch (event) {
    case FL_PUSH:
      if (Fl::focus() != this) Fl::focus(this);
      if (scroll_bar_click(p)) return 1;
      input::mouse_down(id_, p, modifiers(), second_press_of_double_click(id_, p));
      return 1;
    case FL_MOUSEWHEEL:
      wheel(p, Fl::event_dy());
      return 1;
    case FL_RELEASE:
      input::mouse_up(id_, p, modifiers());
      return 1;
    case FL_DRAG:
      input::mouse_move(id_, p, modifiers());
      return 1;
    case FL_FOCUS:
    case FL_UNFOCUS:
    case FL_ENTER:  // so that the canvas is the widget below the mouse
    case FL_LEAVE:
    case FL_MOVE:
      return 1;
    case FL_SHORTCUT:
      // A key nobody had the focus for (no window manager gave the window
      // its focus, or the focus was in a closed box): the canvas below the
      // mouse takes it when no other canvas holds the keyboard focus.
      if (Fl::focus() && Fl::focus() != this && dynamic_cast<Canvas*>(Fl::focus())) return 0;
      if (Fl::focus() != this) Fl::focus(this);
      return take_key();
    case FL_KEYDOWN:
      return take_key();
    default:
      return Fl_Widget::handle(event);
  }
}

}  // namespace toolkit::fltk
