// The FLTK 1.3 backend (see fltk_backend.h).
//
// Every core window is an Fl_Double_Window (a sub-window for pop-up child
// windows) holding an optional Fl_Menu_Bar, a Canvas that paints the kit's
// objects and replays the application's drawing, and scroll bars for
// interfaces that have them.  FLTK events never reach the application
// directly: the canvas turns them into toolkit::input calls.
#include "toolkit/fltk_backend.h"

#include <FL/Enumerations.H>
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_File_Browser.H>
#include <FL/filename.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Scrollbar.H>
#include <FL/Fl_Text_Buffer.H>
#include <FL/Fl_Text_Display.H>
#include <FL/fl_ask.H>
#include <FL/fl_draw.H>
#include <FL/fl_utf8.h>
#include <FL/x.H>
#include <X11/Xatom.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <optional>

#include "toolkit/backend.h"
#include "toolkit/latin1.h"

namespace toolkit {
namespace {

constexpr int kMenubarHeight = 25;
constexpr int kScrollbarWidth = 16;
constexpr int kThumbHeight = 12;  // the thumb of a list's scroll bar
constexpr int kDefaultFontPx = 12;
constexpr size_t kCompactDrawing = 4000;  // replayed operations before a fresh repaint

Fl_Color to_fl(gui_color c, Fl_Color fallback) {
  if (c == 0) return fallback;
  uint32_t rgb = gui_color_rgb(c);
  return fl_rgb_color(static_cast<uchar>((rgb >> 16) & 0xFF), static_cast<uchar>((rgb >> 8) & 0xFF),
                      static_cast<uchar>(rgb & 0xFF));
}

Fl_Font face_of(const GUI_FONT& f) { return f.family == 1 ? FL_COURIER : FL_HELVETICA; }
int px_of(const GUI_FONT& f) { return std::max(6, static_cast<int>(std::lround(f.size * 4.0 / 3.0))); }

// The frame a window manager puts around a top-level window, as it reports
// it (_NET_FRAME_EXTENTS): learnt at start-up for a window made for the
// purpose; 0 on a display without a window manager.
struct Decoration {
  int left = 0, right = 0, top = 0, bottom = 0;
} decoration;

class Canvas;

class CoreWindow : public Fl_Double_Window {
 public:
  CoreWindow(WINDOW id, int x, int y, int w, int h, bool has_menu)
      : Fl_Double_Window(x, y, w, h), id_(id), has_menu_(has_menu) {}
  void resize(int X, int Y, int W, int H) override;
  int handle(int event) override;
  void show() override;
  WINDOW id() const { return id_; }
  bool has_menu() const { return has_menu_; }
  void set_menu(bool has) { has_menu_ = has; }
  bool applying = false;
  Fl_Menu_Bar* bar = nullptr;
  Canvas* canvas = nullptr;
  Fl_Scrollbar* vbar = nullptr;
  Fl_Scrollbar* hbar = nullptr;
  std::deque<std::string> texts;     // labels of the menu items
  std::vector<Fl_Menu_Item> items;
  std::string title;
  void layout();

 private:
  WINDOW id_;
  bool has_menu_;
};

class Canvas : public Fl_Widget {
 public:
  Canvas(WINDOW id, int x, int y, int w, int h) : Fl_Widget(x, y, w, h), id_(id) {}
  void draw() override;
  int handle(int event) override;

 private:
  void paint_objects();
  void paint_drawing();
  int take_key();
  bool scroll_bar_click(GUI_POINT p);
  void wheel(GUI_POINT p, int notches);
  WINDOW id_;
};

// (Never destroyed: the backend itself may go during the program's exit.)
std::map<WINDOW, CoreWindow*>& windows() {
  static auto* w = new std::map<WINDOW, CoreWindow*>();
  return *w;
}

CoreWindow* fl_window_of(WINDOW win) {
  auto it = windows().find(win);
  return it == windows().end() ? nullptr : it->second;
}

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

void schedule_repaint(WINDOW win);

// Width and drawing of n bytes of a toolkit text (8-bit) in the current font.
double text_w(const char* text, int n) {
  std::string utf8 = latin1_to_utf8(text, static_cast<size_t>(std::max(0, n)));
  return fl_width(utf8.c_str(), static_cast<int>(utf8.size()));
}
void text_draw(const char* text, int n, int x, int y) {
  std::string utf8 = latin1_to_utf8(text, static_cast<size_t>(std::max(0, n)));
  fl_draw(utf8.c_str(), static_cast<int>(utf8.size()), x, y);
}

// ---------------------------------------------------------------------------
// Painting
// ---------------------------------------------------------------------------

void draw_text_in(const std::string& text, int x, int y, int w, int h, Fl_Color color, Fl_Align align,
                  int font_px = kDefaultFontPx) {
  fl_color(color);
  fl_font(FL_HELVETICA, font_px);
  fl_draw(latin1_to_utf8(text).c_str(), x, y, w, h, align, nullptr, 0);
}

// The largest size of the default font (at most its own) whose line fits a
// box `h` pixels high.  Row buttons are three quarters of a line high: their
// labels would otherwise lose their tops and descenders to the borders.
int font_px_fitting(int h) {
  int px = kDefaultFontPx;
  for (; px > 6; --px) {
    fl_font(FL_HELVETICA, px);
    if (fl_height() - fl_descent() / 2 <= h) break;
  }
  return px;
}

void draw_icon(int rid, int x, int y) {
  // Small glyphs of our own: 1020-1022 the controls' icons, 1026 the pick button.
  fl_color(FL_DARK3);
  fl_rect(x, y, 16, 16);
  switch (rid) {
    case 1020:
      fl_color(FL_DARK_BLUE);
      fl_rectf(x + 4, y + 4, 8, 8);
      break;
    case 1021:
      fl_color(FL_DARK_GREEN);
      fl_pie(x + 3, y + 3, 10, 10, 0, 360);
      break;
    case 1022:
      fl_color(FL_DARK_RED);
      fl_polygon(x + 8, y + 3, x + 13, y + 13, x + 3, y + 13);
      break;
    default:
      fl_color(FL_BLACK);
      fl_polygon(x + 4, y + 6, x + 12, y + 6, x + 8, y + 11);
      break;
  }
}

// The lines of a field's text as (start, length): its own line breaks, and
// for a multi-line field the lines wrapped to the width at the last blank
// that fits (by characters when a word alone is too wide).  The current font
// measures.
std::vector<std::pair<int, int>> field_lines(const std::string& text, bool multi_line, int width) {
  std::vector<std::pair<int, int>> lines;
  const char* t = text.c_str();
  int start = 0, n = static_cast<int>(text.size());
  for (int i = 0; i <= n; ++i) {
    if (i < n && t[i] != '\n') continue;
    int s = start;
    while (multi_line && s < i && text_w(t + s, i - s) > width) {
      int k = s + 1;  // longest prefix that fits, at least one character
      while (k < i && text_w(t + s, k - s + 1) <= width) ++k;
      int cut = k;
      while (cut > s && t[cut] != ' ') --cut;  // back to a blank
      if (cut > s) k = cut + 1;                // the blank stays on this line
      lines.emplace_back(s, k - s);
      s = k;
    }
    lines.emplace_back(s, i - s);
    start = i + 1;
  }
  return lines;
}

void Canvas::paint_objects() {
  view::WindowView wv;
  if (!view::window(id_, &wv)) return;
  fl_color(to_fl(wv.itf ? wv.back_color : 0, FL_BACKGROUND_COLOR));
  fl_rectf(x(), y(), w(), h());
  int ox = x(), oy = y();
  std::vector<view::ObjectView> all = view::objects(id_);
  for (size_t index = 0; index < all.size(); ++index) {
    const view::ObjectView& o = all[index];
    if (!o.visible) continue;
    int X = ox + o.rect_px.left, Y = oy + o.rect_px.top;
    int W = o.rect_px.right - o.rect_px.left, H = o.rect_px.bottom - o.rect_px.top;
    Fl_Color text_color = o.enabled ? to_fl(o.fore_color, FL_FOREGROUND_COLOR) : fl_inactive(to_fl(o.fore_color, FL_FOREGROUND_COLOR));
    switch (o.type) {
      case XIT_RECT:
        if (o.back_color) {
          fl_color(to_fl(o.back_color, FL_BACKGROUND_COLOR));
          fl_rectf(X, Y, W, H);
        }
        fl_draw_box(FL_ENGRAVED_FRAME, X, Y, W, H, FL_BACKGROUND_COLOR);
        break;
      case XIT_LINE:
        fl_color(FL_DARK3);
        fl_line(X, Y, X + W, Y);
        fl_color(FL_LIGHT3);
        fl_line(X, Y + 1, X + W, Y + 1);
        break;
      case XIT_TEXT:
        draw_text_in(o.text, X, Y, W, H, text_color, FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
        break;
      case XIT_BTN: {
        if (o.btn_type == XI_BTN_RADIO) {
          fl_color(FL_BACKGROUND2_COLOR);
          fl_pie(X + 2, Y + (H - 12) / 2, 12, 12, 0, 360);
          fl_color(FL_DARK3);
          fl_arc(X + 2, Y + (H - 12) / 2, 12, 12, 0, 360);
          if (o.checked) {
            fl_color(FL_FOREGROUND_COLOR);
            fl_pie(X + 5, Y + (H - 12) / 2 + 3, 6, 6, 0, 360);
          }
          draw_text_in(o.text, X + 18, Y, W - 18, H, text_color, FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
          break;
        }
        // A checked toggle is pressed in with a white face: the label keeps
        // its own colour (red, blue, black) readable.
        bool checked = o.btn_type == XI_BTN_CHECK && o.checked;
        bool down = o.pressed || checked;
        Fl_Color face = checked ? FL_BACKGROUND2_COLOR : FL_BACKGROUND_COLOR;
        int font_px = font_px_fitting(H);
        bool thin = font_px < kDefaultFontPx;  // a low button: thin borders leave room for the label
        fl_draw_box(down ? (thin ? FL_THIN_DOWN_BOX : FL_DOWN_BOX) : (thin ? FL_THIN_UP_BOX : FL_UP_BOX), X, Y, W, H,
                    face);
        if (o.default_button) {
          fl_color(FL_FOREGROUND_COLOR);
          fl_rect(X - 1, Y - 1, W + 2, H + 2);
        }
        Fl_Align align = o.btn_type == XI_BTN_CHECK ? (FL_ALIGN_LEFT | FL_ALIGN_INSIDE) : FL_ALIGN_CENTER;
        draw_text_in(o.text, X + 4, Y, W - 8, H, text_color, align | FL_ALIGN_CLIP, font_px);
        break;
      }
      case XIT_FIELD: {
        fl_draw_box(FL_DOWN_BOX, X, Y, W, H, o.enabled ? FL_BACKGROUND2_COLOR : FL_BACKGROUND_COLOR);
        fl_push_clip(X + 2, Y + 1, W - 4, H - 2);
        fl_font(FL_HELVETICA, kDefaultFontPx);
        int line_h = fl_height();
        std::vector<std::pair<int, int>> lines = field_lines(o.text, o.multi_line, W - 6);
        if (!o.multi_line && lines.size() > 1) lines.resize(1);
        int ty = o.multi_line ? Y + 2 : Y + (H - line_h) / 2;
        for (const auto& [s, len] : lines) {
          int base = ty + line_h - fl_descent();
          int a = std::clamp(std::min(o.sel_start, o.sel_end) - s, 0, len);
          int b = std::clamp(std::max(o.sel_start, o.sel_end) - s, 0, len);
          bool selection = o.focused && b > a;
          int x0 = X + 3 + static_cast<int>(text_w(o.text.c_str() + s, a));
          int x1 = X + 3 + static_cast<int>(text_w(o.text.c_str() + s, b));
          if (selection) {
            fl_color(FL_SELECTION_COLOR);
            fl_rectf(x0, ty, x1 - x0, line_h);
          }
          Fl_Color ink = o.enabled ? to_fl(o.fore_color, FL_FOREGROUND_COLOR) : FL_INACTIVE_COLOR;
          if (!selection) {
            fl_color(ink);
            text_draw(o.text.c_str() + s, len, X + 3, base);
          } else {
            // The selected characters in the highlight's contrasting colour
            // (a blue text would not read on the navy highlight), the others
            // in the field's own.
            const struct {
              int from, to;
              Fl_Color color;
            } parts[] = {{X, x0, ink}, {x0, x1, fl_contrast(ink, FL_SELECTION_COLOR)}, {x1, X + W, ink}};
            for (const auto& part : parts) {
              if (part.to <= part.from) continue;
              fl_push_clip(part.from, ty, part.to - part.from, line_h);
              fl_color(part.color);
              text_draw(o.text.c_str() + s, len, X + 3, base);
              fl_pop_clip();
            }
          }
          if (o.focused && o.sel_end >= s && o.sel_end <= s + len) {
            int cx = X + 3 + static_cast<int>(text_w(o.text.c_str() + s, o.sel_end - s));
            fl_color(FL_FOREGROUND_COLOR);
            fl_line(cx, ty, cx, ty + line_h - 1);
          }
          ty += line_h;
        }
        fl_pop_clip();
        if (o.has_button) {
          int bx = ox + o.button_px.left, by = oy + o.button_px.top;
          int bw = o.button_px.right - o.button_px.left, bh = o.button_px.bottom - o.button_px.top;
          fl_draw_box(FL_UP_BOX, bx, by, bw, bh, FL_BACKGROUND_COLOR);
          draw_icon(o.button_icon_rid, bx + (bw - 16) / 2, by + (bh - 16) / 2);
        }
        break;
      }
      case XIT_LIST: {
        fl_draw_box(FL_DOWN_BOX, X, Y, W, H, to_fl(o.back_color, FL_BACKGROUND2_COLOR));
        // The heading row: the column objects follow their list in paint order.
        if (o.rows_top_px > o.rect_px.top) {
          int hh = o.rows_top_px - o.rect_px.top;
          fl_draw_box(FL_THIN_UP_BOX, X + 2, Y + 2, W - kScrollbarWidth - 4, hh - 2, FL_BACKGROUND_COLOR);
          int colx = X + 3;
          size_t c = 0;
          for (size_t k = index + 1; k < all.size() && all[k].type == XIT_COLUMN; ++k, ++c) {
            int cw = c < o.column_widths_px.size() ? o.column_widths_px[c] : 80;
            draw_text_in(all[k].text, colx, Y + 2, cw, hh - 2, text_color,
                         FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
            colx += cw;
          }
        }
        int rows_top = oy + o.rows_top_px;
        int cx = X + 3;
        for (size_t r = 0; r < o.rows.size(); ++r) {
          int ry = rows_top + static_cast<int>(r) * o.row_height_px;
          if (ry + o.row_height_px > Y + H) break;
          bool selected = o.rows[r].attrib & XI_ATR_SELECTED;
          if (selected) {
            fl_color(FL_SELECTION_COLOR);
            fl_rectf(X + 2, ry, W - kScrollbarWidth - 4, o.row_height_px);
          }
          int colx = cx;
          for (size_t c = 0; c < o.rows[r].cells.size(); ++c) {
            int cw = c < o.column_widths_px.size() ? o.column_widths_px[c] : 80;
            draw_text_in(o.rows[r].cells[c], colx, ry, cw, o.row_height_px,
                         selected ? fl_contrast(FL_FOREGROUND_COLOR, FL_SELECTION_COLOR) : FL_FOREGROUND_COLOR,
                         FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
            colx += cw;
          }
        }
        // The scroll bar's place with its thumb.
        int sx = X + W - kScrollbarWidth - 2;
        fl_draw_box(FL_THIN_DOWN_BOX, sx, Y + 2, kScrollbarWidth, H - 4, FL_BACKGROUND_COLOR);
        int thumb_y = Y + 2 + (H - 4 - kThumbHeight) * o.percent / 100;
        fl_draw_box(FL_UP_BOX, sx, thumb_y, kScrollbarWidth, kThumbHeight, FL_BACKGROUND_COLOR);
        break;
      }
      default:
        break;
    }
  }
}

void Canvas::paint_drawing() {
  int ox = x(), oy = y();
  GUI_POINT last{0, 0};
  (void)last;
  for (const DrawOp& op : view::drawing(id_)) {
    const GUI_DRAW_TOOLS& t = op.tools;
    switch (op.kind) {
      case DrawKind::Line: {
        if (t.pen.pattern == PAT_HOLLOW) break;
        fl_color(to_fl(t.pen.color, FL_BLACK));
        fl_line_style(FL_SOLID, std::max(1, t.pen.width));
        fl_line(ox + op.from.h, oy + op.from.v, ox + op.to.h, oy + op.to.v);
        if (op.arrow) {
          double dx = op.from.h - op.to.h, dy = op.from.v - op.to.v;
          double len = std::sqrt(dx * dx + dy * dy);
          if (len > 0) {
            dx /= len;
            dy /= len;
            double bx = op.from.h - dx * 5, by = op.from.v - dy * 5;
            fl_line(ox + static_cast<int>(bx - dy * 3), oy + static_cast<int>(by + dx * 3), ox + op.from.h,
                    oy + op.from.v, ox + static_cast<int>(bx + dy * 3), oy + static_cast<int>(by - dx * 3));
          }
        }
        fl_line_style(0);
        break;
      }
      case DrawKind::Rect: {
        int X = ox + op.rect.left, Y = oy + op.rect.top;
        int W = op.rect.right - op.rect.left, H = op.rect.bottom - op.rect.top;
        if (t.brush.pattern != PAT_HOLLOW) {
          fl_color(to_fl(t.brush.color, FL_WHITE));
          fl_rectf(X, Y, W, H);
        }
        if (t.pen.pattern != PAT_HOLLOW) {
          // A wide pen's frame lies inside the rectangle (it would otherwise
          // be centred on the edge and paint over what lies beside: an area
          // erased next to the segment buttons took their right border).
          int width = std::max(1, t.pen.width), inset = width / 2;
          fl_color(to_fl(t.pen.color, FL_BLACK));
          fl_line_style(FL_SOLID, width);
          if (W > 2 * inset && H > 2 * inset) fl_rect(X + inset, Y + inset, W - 2 * inset, H - 2 * inset);
          fl_line_style(0);
        }
        break;
      }
      case DrawKind::Text: {
        fl_font(face_of(op.font), px_of(op.font));
        if (t.opaque_text) {
          fl_color(to_fl(t.back_color, FL_WHITE));
          fl_rectf(ox + op.from.h, oy + op.from.v - (fl_height() - fl_descent()),
                   static_cast<int>(text_w(op.text.c_str(), static_cast<int>(op.text.size()))), fl_height());
        }
        fl_color(to_fl(t.fore_color, FL_BLACK));
        text_draw(op.text.c_str(), static_cast<int>(op.text.size()), ox + op.from.h, oy + op.from.v);
        break;
      }
      case DrawKind::Icon:
        draw_icon(op.icon_rid, ox + op.from.h, oy + op.from.v);
        break;
      case DrawKind::ClearAll:
        break;
    }
  }
}

void Canvas::draw() {
  fl_push_clip(x(), y(), w(), h());
  paint_objects();
  paint_drawing();
  fl_pop_clip();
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

// ---------------------------------------------------------------------------
// Stacking and the keyboard focus
// ---------------------------------------------------------------------------
// The task window covers the whole screen: it is the backdrop of every other
// window of the program and stays below them, whatever raised it (a click on
// it, FLTK raising the window that takes the focus, the window manager).  A
// window the program opens, or brings to the front, comes to the top and
// takes the keyboard focus, with or without a window manager.  The work is
// done just before the event loop waits (Fl::add_check), once the event that
// opened the windows has been handled.

struct Stacking {
  bool check = false;                 // the stacking order may have changed
  std::vector<::Window> known;        // top-level windows already shown
  WINDOW active = NULL_WIN;           // the core's active window at the last pass
  ::Window focus = 0;                 // to take the focus once it is viewable
  ::Window presented = 0;             // the window last opened or raised
  bool installed = false;
};

Stacking& stacking() {
  static auto* s = new Stacking();
  return *s;
}

void stacking_changed() { stacking().check = true; }

// The child of the root that holds `xid`: the window itself on a bare
// display, its frame under a window manager.  0 when it is gone.
::Window root_child_of(::Window xid) {
  ::Window root = RootWindow(fl_display, fl_screen);
  for (int depth = 0; xid && depth < 16; ++depth) {
    ::Window r = 0, parent = 0, *kids = nullptr;
    unsigned n = 0;
    if (!XQueryTree(fl_display, xid, &r, &parent, &kids, &n)) return 0;
    if (kids) XFree(kids);
    if (parent == root || parent == 0) return xid;
    xid = parent;
  }
  return 0;
}

bool viewable(::Window xid) {
  XWindowAttributes a;
  return xid && XGetWindowAttributes(fl_display, xid, &a) && a.map_state == IsViewable;
}

// The program's shown top-level windows (menus and tooltips left out).
std::vector<Fl_Window*> shown_top_levels() {
  std::vector<Fl_Window*> all;
  for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w)) {
    if (!w->parent() && w->shown() && w->visible() && !w->override()) all.push_back(w);
  }
  return all;
}

// Raises every other window above the task window when one lies below it,
// keeping their order among themselves.
void keep_task_window_below(Fl_Window* task, const std::vector<Fl_Window*>& shown) {
  ::Window root = RootWindow(fl_display, fl_screen), r = 0, parent = 0, *kids = nullptr;
  unsigned n = 0;
  if (!XQueryTree(fl_display, root, &r, &parent, &kids, &n)) return;
  std::map<::Window, unsigned> level;  // bottom to top
  for (unsigned i = 0; i < n; ++i) level[kids[i]] = i;
  if (kids) XFree(kids);
  auto level_of = [&](Fl_Window* w) {
    auto it = level.find(root_child_of(fl_xid(w)));
    return it == level.end() ? -1 : static_cast<int>(it->second);
  };
  int task_level = level_of(task);
  if (task_level < 0) return;
  std::vector<std::pair<int, Fl_Window*>> others;
  bool one_below = false;
  for (Fl_Window* w : shown) {
    if (w == task) continue;
    int l = level_of(w);
    if (l < 0) continue;
    others.emplace_back(l, w);
    one_below = one_below || l < task_level;
  }
  if (!one_below) return;
  std::sort(others.begin(), others.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [l, w] : others) XRaiseWindow(fl_display, fl_xid(w));
}

// The top-level FLTK window that shows a core window.
Fl_Window* top_level_of(WINDOW win) {
  CoreWindow* cw = fl_window_of(win);
  if (!cw) return nullptr;
  Fl_Window* w = cw;
  while (w->window()) w = w->window();
  return w;
}

// A window manager names its check window on the root.
bool window_manager_runs() {
  ::Window root = RootWindow(fl_display, fl_screen);
  Atom check = XInternAtom(fl_display, "_NET_SUPPORTING_WM_CHECK", False);
  Atom type = None;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  bool runs = XGetWindowProperty(fl_display, root, check, 0, 1, False, AnyPropertyType, &type, &format, &n, &after,
                                 &data) == Success &&
              n == 1;
  if (data) XFree(data);
  return runs;
}

// The frame extents the window manager reports for the window.
bool read_frame_extents(::Window xid, Decoration* out) {
  Atom extents = XInternAtom(fl_display, "_NET_FRAME_EXTENTS", False);
  Atom type = None;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  bool found = XGetWindowProperty(fl_display, xid, extents, 0, 4, False, XA_CARDINAL, &type, &format, &n, &after,
                                  &data) == Success &&
               type == XA_CARDINAL && format == 32 && n == 4;
  if (found) {
    const long* v = reinterpret_cast<const long*>(data);
    auto size = [](long value) { return static_cast<int>(std::clamp(value, 0L, 200L)); };
    *out = Decoration{size(v[0]), size(v[1]), size(v[2]), size(v[3])};
  }
  if (data) XFree(data);
  return found;
}

// Asks the window manager for the frame it will put around a window, before
// any window is placed (_NET_REQUEST_FRAME_EXTENTS on a window never shown).
// A manager that does not answer within two seconds leaves no frame assumed.
void learn_frame_extents() {
  if (!window_manager_runs()) return;
  ::Window root = RootWindow(fl_display, fl_screen);
  ::Window probe = XCreateSimpleWindow(fl_display, root, 0, 0, 200, 100, 0, 0, 0);
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = probe;
  e.xclient.message_type = XInternAtom(fl_display, "_NET_REQUEST_FRAME_EXTENTS", False);
  e.xclient.format = 32;
  XSendEvent(fl_display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  XFlush(fl_display);
  for (int attempt = 0; attempt < 200 && !read_frame_extents(probe, &decoration); ++attempt) usleep(10000);
  XDestroyWindow(fl_display, probe);
  XFlush(fl_display);
}

// Asks the window manager, when one runs, to make the window its active one.
void ask_window_manager_to_activate(::Window xid) {
  ::Window root = RootWindow(fl_display, fl_screen);
  if (!window_manager_runs()) return;
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = xid;
  e.xclient.message_type = XInternAtom(fl_display, "_NET_ACTIVE_WINDOW", False);
  e.xclient.format = 32;
  // As a direct request of the user's: the window opened for the input
  // just taken (an application's own request may be refused as a theft of
  // the focus).
  e.xclient.data.l[0] = 2;
  e.xclient.data.l[1] = static_cast<long>(fl_event_time);
  XSendEvent(fl_display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
}

void stacking_pass(void*) {
  Stacking& s = stacking();
  if (!fl_display) return;
  WINDOW active = view::active_window();
  std::vector<Fl_Window*> shown = shown_top_levels();
  // Windows shown since the last pass: the newest of the program's own
  // boxes (message boxes, file choosers, the console) takes the focus, else
  // the core's active window when it changed or a window of it appeared.
  Fl_Window* newest_box = nullptr;
  CoreWindow* newest_core = nullptr;  // of the highest id
  bool active_is_new = false;
  std::vector<::Window> now;
  for (Fl_Window* w : shown) {
    ::Window xid = fl_xid(w);
    now.push_back(xid);
    if (std::find(s.known.begin(), s.known.end(), xid) != s.known.end()) continue;
    if (auto* cw = dynamic_cast<CoreWindow*>(w)) {
      if (!newest_core || cw->id() > newest_core->id()) newest_core = cw;
      active_is_new = active_is_new || w == top_level_of(active);
    } else {
      newest_box = w;
    }
  }
  bool opened = newest_box || newest_core;
  // A window went (a box answered, a dialog closed): the focus returns to
  // the active window rather than to whatever lies below the pointer.
  bool closed = std::any_of(s.known.begin(), s.known.end(), [&](::Window xid) {
    return std::find(now.begin(), now.end(), xid) == now.end();
  });
  s.known = now;
  Fl_Window* take_focus = newest_box;
  if (!take_focus && newest_core) take_focus = active_is_new ? top_level_of(active) : newest_core;
  // (While a window just opened waits to be viewable, a window manager
  // focusing each window it maps moves the active window: that is no
  // choice of the user's and does not take the focus from it.)
  bool opened_pending = s.focus && s.focus == s.presented && fl_find(s.focus);
  if (!take_focus && !opened_pending && (closed || active != s.active)) take_focus = top_level_of(active);
  s.active = active;
  if (!s.check && !opened && !take_focus && !s.focus) return;
  s.check = false;
  if (Fl_Window* task = fl_window_of(view::task_window()); task && task->shown()) keep_task_window_below(task, shown);
  if (take_focus && take_focus->shown()) {
    if (take_focus != fl_window_of(view::task_window())) XRaiseWindow(fl_display, fl_xid(take_focus));
    s.focus = fl_xid(take_focus);
    if (opened) s.presented = s.focus;
  }
  // The focus goes to a window once it is on the screen (a window manager
  // maps a new window a little later); it is asked again at the next pass.
  if (s.focus) {
    if (!fl_find(s.focus)) {
      s.focus = 0;
    } else if (viewable(s.focus)) {
      // A window manager is asked, so that its own idea of the active
      // window agrees (it would otherwise hand the focus to the window it
      // mapped last).
      ask_window_manager_to_activate(s.focus);
      XSetInputFocus(fl_display, s.focus, RevertToPointerRoot, CurrentTime);
      s.focus = 0;
    }
  }
}

// A click gives its window the focus also where no window manager does.
void focus_on_click(Fl_Window* w) {
  while (w && w->window()) w = w->window();
  if (!w || !w->shown()) return;
  stacking().focus = fl_xid(w);
  stacking_changed();
}

// Root events tell of stacking changes made by others (a window manager
// raising the task window when it takes the focus).
int watch_root(void* event, void*) {
  auto* e = static_cast<XEvent*>(event);
  ::Window root = RootWindow(fl_display, fl_screen);
  if ((e->type == ConfigureNotify && e->xconfigure.event == root) || (e->type == MapNotify && e->xmap.event == root))
    stacking_changed();
  return 0;
}

void install_stacking() {
  Stacking& s = stacking();
  if (s.installed) return;
  s.installed = true;
  ::Window root = RootWindow(fl_display, fl_screen);
  XWindowAttributes a;
  if (XGetWindowAttributes(fl_display, root, &a))
    XSelectInput(fl_display, root, a.your_event_mask | SubstructureNotifyMask);
  Fl::add_system_handler(watch_root, nullptr);
  Fl::add_check(stacking_pass, nullptr);
}

// ---------------------------------------------------------------------------
// Windows
// ---------------------------------------------------------------------------

void CoreWindow::layout() {
  int top = has_menu_ && bar ? kMenubarHeight : 0;
  if (bar) bar->resize(0, 0, w(), kMenubarHeight);
  // The canvas leaves the scroll bars their strips: a canvas redrawn on its
  // own would otherwise paint over them.
  if (canvas)
    canvas->resize(0, top, w() - (vbar ? kScrollbarWidth : 0), h() - top - (hbar ? kScrollbarWidth : 0));
  if (vbar) vbar->resize(w() - kScrollbarWidth, top, kScrollbarWidth, h() - top - (hbar ? kScrollbarWidth : 0));
  if (hbar) hbar->resize(0, h() - kScrollbarWidth, w() - (vbar ? kScrollbarWidth : 0), kScrollbarWidth);
}

void CoreWindow::resize(int X, int Y, int W, int H) {
  Fl_Double_Window::resize(X, Y, W, H);
  layout();
  if (applying || parent()) return;
  // (The menubar is part of the FLTK window.)
  GUI_RECT outer{Y - decoration.top, X - decoration.left, Y + H + decoration.bottom, X + W + decoration.right};
  input::moved(id_, outer);
  schedule_repaint(id_);
}

// FLTK shows a window again to raise it when it takes the focus: the task
// window, once on the screen, stays the backdrop.
void CoreWindow::show() {
  view::WindowView v;
  if (shown() && visible() && !parent() && view::window(id_, &v) && v.is_task && viewable(fl_xid(this))) return;
  Fl_Double_Window::show();
  stacking_changed();
}

int CoreWindow::handle(int event) {
  static bool dropping_release = false;
  if (event == FL_PUSH && !parent() && second_press_of_closed_window()) {
    dropping_release = true;
    // (A window manager may have given this window the focus for the press.)
    Stacking& s = stacking();
    if (s.presented && fl_find(s.presented)) {
      s.focus = s.presented;
    } else if (Fl_Window* active = top_level_of(view::active_window()); active && active->shown()) {
      s.focus = fl_xid(active);
    }
    stacking_changed();
    return 1;
  }
  if (event == FL_RELEASE && dropping_release) {
    dropping_release = false;
    return 1;
  }
  if (event == FL_PUSH && !parent()) focus_on_click(this);
  if (event == FL_FOCUS) input::activate(id_);
  int used = Fl_Double_Window::handle(event);
  // The window's keys go to its canvas (never to a scroll bar or the menubar).
  if (event == FL_FOCUS && canvas && Fl::focus() != canvas) {
    Fl::focus(canvas);
    used = 1;
  }
  return used;
}

void window_callback(Fl_Widget* w, void*) {
  auto* cw = static_cast<CoreWindow*>(w);
  // Escape is the application's key, not a close request.
  if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) return;
  input::close_request(cw->id());
}

void menu_callback(Fl_Widget* w, void* data) {
  auto* cw = static_cast<CoreWindow*>(w->window());
  int tag = static_cast<int>(reinterpret_cast<intptr_t>(data));
  if (cw) input::menu_command(cw->id(), tag);
}

void scroll_callback(Fl_Widget* w, void*) {
  auto* cw = static_cast<CoreWindow*>(w->window());
  if (!cw) return;
  int v = cw->vbar ? static_cast<int>(cw->vbar->value()) : 0;
  int h = cw->hbar ? static_cast<int>(cw->hbar->value()) : 0;
  input::scroll(cw->id(), v, h);
}

void build_menu(CoreWindow* cw, const gui_menu_item* tree) {
  cw->texts.clear();
  cw->items.clear();
  if (!tree) return;
  auto label_of = [&](const char* text) -> const char* {
    std::string t = text ? text : "";
    size_t tab = t.find('\t');
    if (tab != std::string::npos) t = t.substr(0, tab) + "    " + t.substr(tab + 1);
    cw->texts.push_back(t);
    return cw->texts.back().c_str();
  };
  auto add = [&](const char* text, int tag, int flags) {
    Fl_Menu_Item item{};
    item.text = text;
    item.callback_ = menu_callback;
    item.user_data_ = reinterpret_cast<void*>(static_cast<intptr_t>(tag));
    item.flags = flags;
    cw->items.push_back(item);
  };
  for (size_t i = 0; tree[i].tag; ++i) {
    int flags = FL_SUBMENU | ((tree[i].flags & MENU_ENABLED) ? 0 : FL_MENU_INACTIVE);
    add(label_of(tree[i].text), tree[i].tag, flags);
    cw->items.back().callback_ = nullptr;
    for (const gui_menu_item* c = tree[i].child; c && c->tag; ++c) {
      if (c->flags & MENU_SEPARATOR) {
        if (!cw->items.empty() && !(cw->items.back().flags & FL_SUBMENU))
          cw->items.back().flags |= FL_MENU_DIVIDER;
        continue;
      }
      int f = 0;
      if (!(c->flags & MENU_ENABLED)) f |= FL_MENU_INACTIVE;
      if (c->flags & MENU_CHECKABLE) f |= FL_MENU_TOGGLE;
      if (c->flags & MENU_CHECKED) f |= FL_MENU_VALUE | FL_MENU_TOGGLE;
      add(label_of(c->text), c->tag, f);
    }
    cw->items.push_back(Fl_Menu_Item{});  // end of the submenu
  }
  cw->items.push_back(Fl_Menu_Item{});  // end of the menubar
}

void apply_menu(CoreWindow* cw) {
  view::WindowView v;
  if (!view::window(cw->id(), &v)) return;
  build_menu(cw, v.menubar);
  bool has = v.menubar != nullptr;
  if (has && !cw->bar) {
    cw->begin();
    cw->bar = new Fl_Menu_Bar(0, 0, cw->w(), kMenubarHeight);
    cw->end();
  }
  if (cw->bar) {
    if (has) {
      cw->bar->menu(cw->items.data());
      cw->bar->show();
    } else {
      cw->bar->menu(nullptr);
      cw->bar->hide();
    }
  }
  if (has != cw->has_menu()) {
    cw->set_menu(has);
    cw->layout();
  }
}

// Shows again, back to front, every shown top-level window but the task
// window, so that none stays hidden behind the task window's full area.
void raise_above_task(WINDOW task) {
  for (WINDOW w : view::z_order()) {
    if (w == task) continue;
    CoreWindow* other = fl_window_of(w);
    view::WindowView ov;
    if (other && !other->parent() && other->shown() && view::window(w, &ov) && ov.visible) other->show();
  }
}

void apply_scroll(CoreWindow* cw) {
  view::WindowView v;
  if (!view::window(cw->id(), &v)) return;
  int top = cw->has_menu() ? kMenubarHeight : 0;
  if (v.vscroll && !cw->vbar) {
    cw->begin();
    cw->vbar = new Fl_Scrollbar(cw->w() - kScrollbarWidth, top, kScrollbarWidth, cw->h() - top);
    cw->vbar->type(FL_VERTICAL);
    cw->vbar->clear_visible_focus();
    cw->vbar->callback(scroll_callback);
    cw->end();
  }
  if (v.hscroll && !cw->hbar) {
    cw->begin();
    cw->hbar = new Fl_Scrollbar(0, cw->h() - kScrollbarWidth, cw->w(), kScrollbarWidth);
    cw->hbar->type(FL_HORIZONTAL);
    cw->hbar->clear_visible_focus();
    cw->hbar->callback(scroll_callback);
    cw->end();
  }
  cw->layout();
  int client_h = v.client.bottom, client_w = v.client.right;
  if (cw->vbar) {
    int total = xi_fu_to_pu_v(v.extent_v_fu);
    cw->vbar->value(xi_fu_to_pu_v(v.scroll_v_fu), std::max(1, client_h), 0, std::max(total, client_h));
  }
  if (cw->hbar) {
    int total = xi_fu_to_pu_h(v.extent_h_fu);
    cw->hbar->value(xi_fu_to_pu_h(v.scroll_h_fu), std::max(1, client_w), 0, std::max(total, client_w));
  }
}

// The FLTK geometry of a core window: top-level windows take the outer
// rectangle less the decoration; pop-up children sit in the parent's client
// area (below its menubar).
void place(CoreWindow* cw, const view::WindowView& v, bool* child) {
  *child = v.type == W_CHILD && fl_window_of(v.parent);
  int menu = v.menubar ? kMenubarHeight : 0;
  int X, Y;
  if (*child) {
    CoreWindow* parent = fl_window_of(v.parent);
    X = v.outer.left;
    Y = v.outer.top + (parent->has_menu() ? kMenubarHeight : 0);
  } else {
    X = v.outer.left + decoration.left;
    Y = v.outer.top + decoration.top;
  }
  cw->applying = true;
  cw->resize(X, Y, std::max(1, v.client.right), std::max(1, v.client.bottom + menu));
  cw->applying = false;
}

std::map<WINDOW, bool>& repaint_pending() {
  static auto* p = new std::map<WINDOW, bool>();
  return *p;
}

void repaint_timeout(void* data) {
  WINDOW win = static_cast<WINDOW>(reinterpret_cast<uintptr_t>(data));
  if (view::box_up()) {
    Fl::repeat_timeout(0.05, repaint_timeout, data);
    return;
  }
  repaint_pending().erase(win);
  if (!fl_window_of(win)) return;
  input::repaint(win);
  if (CoreWindow* cw = fl_window_of(win); cw && cw->canvas) cw->canvas->redraw();
}

void schedule_repaint(WINDOW win) {
  if (repaint_pending()[win]) return;
  repaint_pending()[win] = true;
  Fl::add_timeout(0.0, repaint_timeout, reinterpret_cast<void*>(static_cast<uintptr_t>(win)));
}

void timer_timeout(void* data) {
  int32_t id = static_cast<int32_t>(reinterpret_cast<intptr_t>(data));
  int32_t interval = view::timer_interval(id);
  if (interval <= 0) return;
  Fl::repeat_timeout(interval / 1000.0, timer_timeout, data);
  input::timer_fired(id);
}

// ---------------------------------------------------------------------------
// Dialogs
// ---------------------------------------------------------------------------

const char* title_of(BoxKind kind) {
  switch (kind) {
    case BoxKind::Error: return "Error";
    case BoxKind::Note: return "Note";
    case BoxKind::Ask: return "Question";
    case BoxKind::Help: return "Help Contents";
    case BoxKind::About: return "About";
    default: return "";
  }
}

int run_dialog_window(const char* title, const std::string& message, const std::vector<std::string>& buttons) {
  // A label shows "@" as the start of a symbol: the message's own are doubled.
  std::string text;
  for (char c : latin1_to_utf8(message)) {
    text.push_back(c);
    if (c == '@') text.push_back('@');
  }
  fl_font(FL_HELVETICA, 14);
  int tw = 0, th = 0;
  fl_measure(text.c_str(), tw, th, 1);
  int bw = 100, gap = 10;
  int n = static_cast<int>(buttons.size());
  // The label insets a left-aligned text by 3 pixels on each side: without
  // them in the width the longest line would wrap.
  int W = std::max(tw + 40 + 6, n * (bw + gap) + gap);
  W = std::min(W, 900);
  int H = th + 80;
  Fl_Double_Window dialog(W, H, title);
  dialog.box(FL_UP_BOX);  // its edge shows also where no window manager frames it
  auto* box = new Fl_Box(20, 15, W - 40, th + 10);
  box->label(text.c_str());
  box->labelsize(14);
  box->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_WRAP | FL_ALIGN_TOP);
  int result = -1;  // closed without a button
  struct Ctx {
    int* result;
    int index;
    Fl_Window* win;
  };
  std::vector<std::unique_ptr<Ctx>> ctx;
  Fl_Button* first = nullptr;
  int x = W - n * (bw + gap);
  for (int i = 0; i < n; ++i) {
    // Enter presses the first button; Escape closes the box.
    Fl_Button* b = i == 0 ? new Fl_Return_Button(x, H - 40, bw, 28)
                          : new Fl_Button(x + i * (bw + gap), H - 40, bw, 28);
    b->copy_label(buttons[static_cast<size_t>(i)].c_str());
    ctx.push_back(std::make_unique<Ctx>(Ctx{&result, i, &dialog}));
    b->callback([](Fl_Widget*, void* d) {
      auto* c = static_cast<Ctx*>(d);
      *c->result = c->index;
      c->win->hide();
    }, ctx.back().get());
    if (i == 0) first = b;
  }
  dialog.end();
  dialog.set_modal();
  dialog.callback([](Fl_Widget* w, void*) { w->hide(); });  // closed: no button
  // In the middle of the screen, a little above the centre.
  int sx, sy, sw, sh;
  Fl::screen_xywh(sx, sy, sw, sh);
  dialog.position(sx + (sw - W) / 2, sy + (sh - H) / 3);
  dialog.show();
  // (Given before the box is shown, the focus keeps the later buttons from
  // being drawn.)
  if (first) Fl::focus(first);
  while (dialog.shown()) Fl::wait();
  return result;
}

int run_dialog(const char* title, const std::string& message, const std::vector<std::string>& buttons) {
  int result = run_dialog_window(title, message, buttons);
  // The box is gone from the screen before the answer is acted on (which
  // may take a while).
  Fl::flush();
  return result;
}

// ---------------------------------------------------------------------------
// File dialog
// ---------------------------------------------------------------------------
// The files of a folder in a list and the file's name in a plain field: what
// is typed there stays exactly as typed (no completion from the folder), and
// a relative name is taken in the folder shown.  Enter or OK gives the path;
// a folder's name (or a double click on one) opens that folder instead.

struct FileDialog {
  Fl_Double_Window* window = nullptr;
  Fl_Box* folder_label = nullptr;
  Fl_File_Browser* files = nullptr;
  Fl_Input* name = nullptr;
  std::string folder;
  std::string pattern;
  std::string folder_text;
  std::optional<std::string> answer;
  bool done = false;
};

std::string joined_path(const std::string& folder, const std::string& name) {
  if (!name.empty() && name[0] == '/') return name;
  if (folder.empty() || folder == ".") return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

bool is_folder(const std::string& path) { return !path.empty() && fl_filename_isdir(path.c_str()); }

void show_folder(FileDialog& d, const std::string& folder) {
  char absolute[FL_PATH_MAX];
  fl_filename_absolute(absolute, sizeof absolute, folder.c_str());
  d.folder = absolute;
  while (d.folder.size() > 1 && d.folder.back() == '/') d.folder.pop_back();
  d.folder_text = "Folder: " + d.folder;
  d.folder_label->label(d.folder_text.c_str());
  d.files->filter(d.pattern.c_str());
  d.files->load(d.folder.c_str());
  // The entry for the folder itself is left out; "../" goes up.
  for (int line = d.files->size(); line >= 1; --line) {
    const char* t = d.files->text(line);
    if (t && std::strcmp(t, "./") == 0) d.files->remove(line);
  }
}

void accept_file_name(FileDialog& d) {
  std::string typed = d.name->value();
  if (typed.empty()) return;
  std::string path = joined_path(d.folder, typed);
  if (is_folder(path)) {
    show_folder(d, path);
    d.name->value("");
    return;
  }
  d.answer = path;
  d.done = true;
}

std::optional<std::string> run_file_dialog(const std::string& title, const std::string& folder,
                                           const std::string& pattern, const std::string& proposed) {
  FileDialog d;
  d.pattern = pattern.empty() ? "*" : pattern;
  Fl_Double_Window window(520, 400, title.c_str());
  window.box(FL_UP_BOX);  // its edge shows also where no window manager frames it
  d.window = &window;
  d.folder_label = new Fl_Box(10, 8, 500, 22);
  d.folder_label->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
  d.files = new Fl_File_Browser(10, 32, 500, 270);
  d.files->type(FL_HOLD_BROWSER);
  d.files->iconsize(0);
  d.files->callback(
      [](Fl_Widget*, void* data) {
        auto* dlg = static_cast<FileDialog*>(data);
        int line = dlg->files->value();
        const char* t = line > 0 ? dlg->files->text(line) : nullptr;
        if (!t) return;
        std::string entry = t;
        bool folder_entry = !entry.empty() && entry.back() == '/';
        if (folder_entry) {
          if (Fl::event_clicks() > 0 || Fl::event_key() == FL_Enter) {
            Fl::event_clicks(0);
            show_folder(*dlg, joined_path(dlg->folder, entry));
          }
          return;
        }
        dlg->name->value(entry.c_str());
        if (Fl::event_clicks() > 0) {
          Fl::event_clicks(0);
          accept_file_name(*dlg);
        }
      },
      &d);
  auto* label = new Fl_Box(10, 312, 80, 25, "File name:");
  label->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
  d.name = new Fl_Input(90, 312, 420, 25);
  auto* ok = new Fl_Return_Button(300, 360, 100, 28, "OK");
  ok->callback([](Fl_Widget*, void* data) { accept_file_name(*static_cast<FileDialog*>(data)); }, &d);
  auto* cancel = new Fl_Button(410, 360, 100, 28, "Cancel");
  cancel->callback([](Fl_Widget*, void* data) { static_cast<FileDialog*>(data)->done = true; }, &d);
  window.end();
  window.set_modal();
  window.callback([](Fl_Widget*, void* data) { static_cast<FileDialog*>(data)->done = true; }, &d);
  show_folder(d, folder.empty() ? "." : folder);
  d.name->value(proposed.c_str());
  int sx, sy, sw, sh;
  Fl::screen_xywh(sx, sy, sw, sh);
  window.position(sx + (sw - window.w()) / 2, sy + (sh - window.h()) / 3);
  window.show();
  // The proposed name is selected: what is typed replaces it.
  Fl::focus(d.name);
  d.name->position(d.name->size(), 0);
  while (!d.done && window.shown()) Fl::wait();
  window.hide();
  Fl::flush();
  return d.answer;
}

// ---------------------------------------------------------------------------
// Console window
// ---------------------------------------------------------------------------

// What a person typed (UTF-8) as a toolkit text: one byte per character,
// characters beyond 255 as "?".
std::string utf8_to_latin1(const char* text) {
  std::string out;
  const char* end = text + std::strlen(text);
  while (text < end) {
    int length = 0;
    unsigned code = fl_utf8decode(text, end, &length);
    out.push_back(code < 256 ? static_cast<char>(code) : '?');
    text += std::max(1, length);
  }
  return out;
}

struct Console {
  Fl_Double_Window* window = nullptr;
  Fl_Text_Buffer* buffer = nullptr;
  Fl_Text_Display* display = nullptr;
  Fl_Input* input = nullptr;
  // Lines entered and not yet read: a person may type ahead of the
  // program's next question.
  std::deque<std::string> lines;
};

Console& console() {
  static Console c;
  return c;
}

void ensure_console() {
  Console& c = console();
  if (c.window) return;
  c.window = new Fl_Double_Window(640, 400, "Console");
  c.buffer = new Fl_Text_Buffer();
  c.display = new Fl_Text_Display(5, 5, 630, 355);
  c.display->buffer(c.buffer);
  c.display->textfont(FL_COURIER);
  c.input = new Fl_Input(5, 365, 630, 30);
  c.input->when(FL_WHEN_ENTER_KEY_ALWAYS);
  c.input->callback([](Fl_Widget* w, void*) {
    console().lines.push_back(utf8_to_latin1(static_cast<Fl_Input*>(w)->value()));
    static_cast<Fl_Input*>(w)->value("");
  });
  c.window->end();
  c.window->resizable(c.display);
  // In the middle of the screen, a little above the centre, as the boxes:
  // clear of the task window's menubar.
  int sx, sy, sw, sh;
  Fl::screen_xywh(sx, sy, sw, sh);
  c.window->position(sx + (sw - c.window->w()) / 2, sy + (sh - c.window->h()) / 3);
  // Escape is a key of the dialogue; only closing the window ends the input.
  c.window->callback([](Fl_Widget* w, void*) {
    if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) return;
    w->hide();
  });
}



// ---------------------------------------------------------------------------
// The backend
// ---------------------------------------------------------------------------

volatile std::sig_atomic_t session_ends = 0;

void on_session_end(int signal_number) {
  if (!session_ends) {
    session_ends = 1;
    return;
  }
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal_number, &fallback, nullptr);
  raise(signal_number);
}

class FltkBackend : public Backend {
 public:
  FltkBackend() {
    fl_font(FL_HELVETICA, kDefaultFontPx);
    const char* sample = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    char_w_ = std::max(1, static_cast<int>(std::lround(fl_width(sample) / 52.0)));
    char_h_ = std::max(1, fl_height());
  }
  // The core destroys every window before its backend goes; at the
  // program's exit the display may be gone already, so nothing is touched.
  ~FltkBackend() override = default;
  const char* name() const override { return "fltk"; }
  void default_char_size(int* width, int* height) override {
    *width = char_w_;
    *height = char_h_;
  }
  GUI_RECT screen_rect() override {
    int X, Y, W, H;
    Fl::screen_xywh(X, Y, W, H);
    return GUI_RECT{Y, X, Y + H, X + W};
  }
  int frame_value(WINDOW win, int id) override {
    view::WindowView v;
    bool has_menu = view::window(win, &v) && v.menubar;
    switch (id) {
      case GUI_VAL_TITLE_HEIGHT: return decoration.top + (has_menu ? kMenubarHeight : 0);
      case GUI_VAL_FIXED_FRAME_HEIGHT: return decoration.bottom;
      case GUI_VAL_FRAME_RIGHT: return decoration.right;
      default: return decoration.left;
    }
  }
  GUI_RECT outer_for_client(const GUI_RECT& client, int, bool has_menubar) override {
    return GUI_RECT{client.top - decoration.top - (has_menubar ? kMenubarHeight : 0), client.left - decoration.left,
                    client.bottom + decoration.bottom, client.right + decoration.right};
  }
  GUI_FONT_METRICS font_metrics(const GUI_FONT& font) override {
    fl_font(face_of(font), px_of(font));
    return GUI_FONT_METRICS{0, fl_height() - fl_descent(), fl_descent()};
  }
  int text_width(const GUI_FONT& font, const std::string& text) override {
    fl_font(face_of(font), px_of(font));
    return static_cast<int>(std::lround(text_w(text.c_str(), static_cast<int>(text.size()))));
  }

  void window_created(WINDOW win) override {
    view::WindowView v;
    if (!view::window(win, &v)) return;
    CoreWindow* parent = v.type == W_CHILD ? fl_window_of(v.parent) : nullptr;
    if (parent) parent->begin();
    auto* cw = new CoreWindow(win, 0, 0, std::max(1, v.client.right), std::max(1, v.client.bottom), false);
    cw->begin();
    cw->canvas = new Canvas(win, 0, 0, cw->w(), cw->h());
    cw->end();
    if (parent) {
      parent->end();
    } else {
      Fl_Group::current(nullptr);
    }
    windows()[win] = cw;
    cw->title = v.title;
    cw->label(cw->title.c_str());
    cw->callback(window_callback);
    if (!parent) {
      if (v.resizable) cw->resizable(cw->canvas);
      if (v.type == W_MODAL) cw->set_modal();
    } else {
      cw->clear_border();
    }
    apply_menu(cw);
    apply_scroll(cw);
    bool child = false;
    place(cw, v, &child);
    if (v.visible && (!parent || parent->shown())) cw->show();
    schedule_repaint(win);
  }

  void window_changed(WINDOW win, unsigned what) override {
    CoreWindow* cw = fl_window_of(win);
    view::WindowView v;
    if (!cw || !view::window(win, &v)) return;
    if (what & WIN_CHANGED_TITLE) {
      cw->title = v.title;
      cw->label(cw->title.c_str());
    }
    if (what & WIN_CHANGED_MENU) apply_menu(cw);
    if (what & (WIN_CHANGED_RECT | WIN_CHANGED_MENU)) {
      bool child = false;
      place(cw, v, &child);
      schedule_repaint(win);
    }
    if (what & WIN_CHANGED_SCROLL) apply_scroll(cw);
    if (what & WIN_CHANGED_VISIBLE) {
      if (v.visible) {
        cw->show();
        schedule_repaint(win);
      } else {
        cw->hide();
      }
    }
    if ((what & WIN_CHANGED_FRONT) && v.visible && cw->shown()) {
      cw->show();
      // The task window is the backdrop of the application's other windows:
      // raising it raises them again above it, in their order.
      if (v.is_task) raise_above_task(win);
    }
    if (what & (WIN_CHANGED_OBJECTS | WIN_CHANGED_ENABLED | WIN_CHANGED_SCROLL)) {
      if (cw->canvas) cw->canvas->redraw();
    }
  }

  void window_destroyed(WINDOW win) override {
    CoreWindow* cw = fl_window_of(win);
    windows().erase(win);
    repaint_pending().erase(win);
    Fl::remove_timeout(repaint_timeout, reinterpret_cast<void*>(static_cast<uintptr_t>(win)));
    if (!cw) return;
    cw->hide();
    if (Fl_Group* parent = cw->parent()) parent->remove(cw);
    Fl::delete_widget(cw);
  }

  void draw(WINDOW win, const DrawOp&) override {
    CoreWindow* cw = fl_window_of(win);
    if (cw && cw->canvas) cw->canvas->redraw();
    if (view::drawing(win).size() > kCompactDrawing) schedule_repaint(win);
  }

  void invalidate(WINDOW win, const GUI_RECT*) override { schedule_repaint(win); }

  int message_box(BoxKind kind, const std::string& text, const std::vector<std::string>& buttons) override {
    return run_dialog(title_of(kind), text, buttons);
  }

  std::optional<std::string> ask_string(const std::string& prompt, const std::string& initial, int max_len) override {
    // FLTK speaks UTF-8; the toolkit's texts are 8-bit.
    std::string shown_initial = latin1_to_utf8(initial);
    fl_message_title("Input");
    const char* answer = fl_input("%s", shown_initial.c_str(), latin1_to_utf8(prompt).c_str());
    if (!answer) return std::nullopt;
    std::string a = utf8_to_latin1(answer);
    if (max_len >= 0 && static_cast<int>(a.size()) > max_len) a.resize(static_cast<size_t>(max_len));
    return a;
  }

  int ask_open_file(gui_file_spec* spec, const std::string& prompt) override {
    std::string pattern = spec->type[0] ? std::string("*.") + spec->type : std::string("*");
    std::string dir = spec->dir.path[0] ? std::string(spec->dir.path) : std::string(".");
    std::optional<std::string> chosen = run_file_dialog(prompt.empty() ? "Choose a File" : prompt, dir, pattern, spec->name);
    if (!chosen) return FILE_RESULT_CANCEL;
    const std::string& path = *chosen;
    size_t slash = path.rfind('/');
    std::string d = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    gui_dir record;
    if (name.empty() || name.size() >= sizeof spec->name || !gui_path_to_dir(d.c_str(), &record))
      return FILE_RESULT_BAD;
    spec->dir = record;
    std::memcpy(spec->name, name.c_str(), name.size() + 1);
    return FILE_RESULT_OK;
  }

  bool page_setup(gui_print_record* rec) override {
    int answer = run_dialog("Page Setup", "Paper and orientation of the printed report:",
                            {"A4 Portrait", "A4 Landscape", "Letter Portrait", "Letter Landscape", "Cancel"});
    if (answer < 0 || answer > 3) return false;
    std::strcpy(rec->paper, answer < 2 ? "A4" : "Letter");
    rec->landscape = answer % 2 == 1;
    return true;
  }

  // The print dialog: a file chooser for the PDF file to write, opened on
  // the proposed file (the document's name + ".pdf" in the current
  // directory), so Enter prints there.
  std::optional<std::string> print_dialog(const std::string& default_path) override {
    size_t slash = default_path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : default_path.substr(0, slash + 1);
    std::string proposed = slash == std::string::npos ? default_path : default_path.substr(slash + 1);
    std::optional<std::string> chosen = run_file_dialog("Print to PDF File", dir, "*.pdf", proposed);
    if (!chosen) return std::nullopt;
    const std::string path = *chosen;
    // An existing file is replaced only when the user says so.
    if (access(path.c_str(), F_OK) == 0 &&
        run_dialog("Question", path + " already exists.\nReplace it?", {"Replace", "Cancel"}) != 0)
      return std::nullopt;
    return path;
  }

  void timer_started(int32_t id, int32_t ms) override {
    Fl::add_timeout(ms / 1000.0, timer_timeout, reinterpret_cast<void*>(static_cast<intptr_t>(id)));
  }
  void timer_stopped(int32_t id) override {
    Fl::remove_timeout(timer_timeout, reinterpret_cast<void*>(static_cast<intptr_t>(id)));
  }

  void beep() override { fl_beep(); }
  void busy_cursor(bool on) override {
    for (auto& [id, w] : windows()) {
      if (w->shown() && !w->parent()) w->cursor(on ? FL_CURSOR_WAIT : FL_CURSOR_DEFAULT);
    }
    if (on) Fl::flush();
  }

  // While the event loop runs, the end of the session (SIGTERM, SIGHUP: a
  // logout, a shutdown) comes to the task window as E_QUIT, so that the
  // program can save and end in order; the loop looks for it at least four
  // times a second.  A second signal before the first was taken ends the
  // program at once.
  int run_event_loop() override {
    struct sigaction action {}, old_term {}, old_hup {};
    action.sa_handler = on_session_end;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, &old_term);
    sigaction(SIGHUP, &action, &old_hup);
    while (!quit_) {
      Fl::wait(0.25);
      if (session_ends) {
        session_ends = 0;
        input::quit_request();
      }
    }
    sigaction(SIGTERM, &old_term, nullptr);
    sigaction(SIGHUP, &old_hup, nullptr);
    return 0;
  }
  void quit() override { quit_ = true; }

  void console_write(const std::string& text) override {
    ensure_console();
    Console& c = console();
    c.buffer->append(latin1_to_utf8(text).c_str());
    c.display->insert_position(c.buffer->length());
    c.display->show_insert_position();
    c.window->show();
    Fl::check();
  }
  bool console_read_line(std::string* line) override {
    ensure_console();
    Console& c = console();
    c.window->show();
    Fl::focus(c.input);
    while (c.lines.empty() && c.window->shown()) Fl::wait();
    if (c.lines.empty()) return false;  // the window was closed: the end of input
    *line = c.lines.front();
    c.lines.pop_front();
    c.buffer->append(latin1_to_utf8(*line + "\n").c_str());
    c.display->insert_position(c.buffer->length());
    c.display->show_insert_position();
    Fl::flush();  // the answer shows in the dialogue at once
    return true;
  }

 private:
  int char_w_ = 7;
  int char_h_ = 14;
  bool quit_ = false;
};

}  // namespace

bool fltk_display_available() {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return false;
  Display* d = XOpenDisplay(display);
  if (!d) return false;
  XCloseDisplay(d);
  return true;
}

// An X error caused outside the program (a window manager's property that
// names a window already gone, a window destroyed by another client) is
// written to the standard error and survived.  (Xlib's own handler ends the
// program; FLTK installs its handler only on a connection it opens itself.)
// A lost connection still ends the program, by Xlib's I/O error handler.
int log_x_error(Display* display, XErrorEvent* error) {
  char text[256] = "";
  XGetErrorText(display, error->error_code, text, sizeof text);
  std::fprintf(stderr, "X error survived: %s (request %d.%d, resource 0x%lx)\n", text, error->request_code,
               error->minor_code, static_cast<unsigned long>(error->resourceid));
  return 0;
}

bool fltk_backend_install() {
  // The connection is opened here and handed to FLTK (which would end the
  // program when it cannot open one itself); it is never closed in between,
  // so a server does not reset for want of clients.
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) return false;
  Display* display = XOpenDisplay(name);
  if (!display) return false;
  XSetErrorHandler(log_x_error);
  fl_open_display(display);
  Fl::visual(FL_DOUBLE | FL_INDEX);
  learn_frame_extents();
  install_backend(std::make_unique<FltkBackend>());
  install_stacking();
  return true;
}

}  // namespace toolkit
