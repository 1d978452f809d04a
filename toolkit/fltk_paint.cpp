// The canvas's painting: the kit's objects at the positions the core
// computes, then the application's drawing replayed over them.
#include <FL/Enumerations.H>
#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/fltk_internal.h"
#include "toolkit/latin1.h"

namespace toolkit::fltk {

Fl_Color to_fl(gui_color c, Fl_Color fallback) {
  if (c == 0) return fallback;
  uint32_t rgb = gui_color_rgb(c);
  return fl_rgb_color(static_cast<uchar>((rgb >> 16) & 0xFF), static_cast<uchar>((rgb >> 8) & 0xFF),
                      static_cast<uchar>(rgb & 0xFF));
}

Fl_Font face_of(const GUI_FONT& f) { return f.family == 1 ? FL_COURIER : FL_HELVETICA; }
int px_of(const GUI_FONT& f) { return std::max(6, static_cast<int>(std::lround(f.size * 4.0 / 3.0))); }

double text_w(const char* text, int n) {
  std::string utf8 = latin1_to_utf8(text, static_cast<size_t>(std::max(0, n)));
  return fl_width(utf8.c_str(), static_cast<int>(utf8.size()));
}

namespace {

// Draws n bytes of a toolkit text (8-bit) in the current font.
void text_draw(const char* text, int n, int x, int y) {
  std::string utf8 = latin1_to_utf8(text, static_cast<size_t>(std::max(0, n)));
  fl_draw(utf8.c_str(), static_cast<int>(utf8.size()), x, y);
}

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

// Where an object lies on the canvas, in FLTK's coordinates.
struct Area {
  int x, y, w, h;
};

Area area_on_canvas(const GUI_RECT& r, int ox, int oy) {
  return Area{ox + r.left, oy + r.top, r.right - r.left, r.bottom - r.top};
}

void paint_rect(const view::ObjectView& o, Area a) {
  if (o.back_color) {
    fl_color(to_fl(o.back_color, FL_BACKGROUND_COLOR));
    fl_rectf(a.x, a.y, a.w, a.h);
  }
  fl_draw_box(FL_ENGRAVED_FRAME, a.x, a.y, a.w, a.h, FL_BACKGROUND_COLOR);
}

void paint_line(Area a) {
  fl_color(FL_DARK3);
  fl_line(a.x, a.y, a.x + a.w, a.y);
  fl_color(FL_LIGHT3);
  fl_line(a.x, a.y + 1, a.x + a.w, a.y + 1);
}

void paint_text(const view::ObjectView& o, Area a, Fl_Color text_color) {
  draw_text_in(o.text, a.x, a.y, a.w, a.h, text_color, FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
}

void paint_radio_button(const view::ObjectView& o, Area a, Fl_Color text_color) {
  fl_color(FL_BACKGROUND2_COLOR);
  fl_pie(a.x + 2, a.y + (a.h - 12) / 2, 12, 12, 0, 360);
  fl_color(FL_DARK3);
  fl_arc(a.x + 2, a.y + (a.h - 12) / 2, 12, 12, 0, 360);
  if (o.checked) {
    fl_color(FL_FOREGROUND_COLOR);
    fl_pie(a.x + 5, a.y + (a.h - 12) / 2 + 3, 6, 6, 0, 360);
  }
  draw_text_in(o.text, a.x + 18, a.y, a.w - 18, a.h, text_color, FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
}

// A push button or a check box (a toggle button).
void paint_button(const view::ObjectView& o, Area a, Fl_Color text_color) {
  if (o.btn_type == XI_BTN_RADIO) {
    paint_radio_button(o, a, text_color);
    return;
  }
  // A checked toggle is pressed in with a white face: the label keeps
  // its own colour (red, blue, black) readable.
  bool checked = o.btn_type == XI_BTN_CHECK && o.checked;
  bool down = o.pressed || checked;
  Fl_Color face = checked ? FL_BACKGROUND2_COLOR : FL_BACKGROUND_COLOR;
  int font_px = font_px_fitting(a.h);
  bool thin = font_px < kDefaultFontPx;  // a low button: thin borders leave room for the label
  fl_draw_box(down ? (thin ? FL_THIN_DOWN_BOX : FL_DOWN_BOX) : (thin ? FL_THIN_UP_BOX : FL_UP_BOX), a.x, a.y, a.w,
              a.h, face);
  if (o.default_button) {
    fl_color(FL_FOREGROUND_COLOR);
    fl_rect(a.x - 1, a.y - 1, a.w + 2, a.h + 2);
  }
  Fl_Align align = o.btn_type == XI_BTN_CHECK ? (FL_ALIGN_LEFT | FL_ALIGN_INSIDE) : FL_ALIGN_CENTER;
  draw_text_in(o.text, a.x + 4, a.y, a.w - 8, a.h, text_color, align | FL_ALIGN_CLIP, font_px);
}

// One line of a field's text, the characters `len` from `s`, with its top at
// `ty`: the selection highlighted and the caret where the field has the
// focus.
void paint_field_line(const view::ObjectView& o, Area a, int s, int len, int ty, int line_h) {
  int base = ty + line_h - fl_descent();
  int from = std::clamp(std::min(o.sel_start, o.sel_end) - s, 0, len);
  int to = std::clamp(std::max(o.sel_start, o.sel_end) - s, 0, len);
  bool selection = o.focused && to > from;
  int x0 = a.x + 3 + static_cast<int>(text_w(o.text.c_str() + s, from));
  int x1 = a.x + 3 + static_cast<int>(text_w(o.text.c_str() + s, to));
  if (selection) {
    fl_color(FL_SELECTION_COLOR);
    fl_rectf(x0, ty, x1 - x0, line_h);
  }
  Fl_Color ink = o.enabled ? to_fl(o.fore_color, FL_FOREGROUND_COLOR) : FL_INACTIVE_COLOR;
  if (!selection) {
    fl_color(ink);
    text_draw(o.text.c_str() + s, len, a.x + 3, base);
  } else {
    // The selected characters in the highlight's contrasting colour
    // (a blue text would not read on the navy highlight), the others
    // in the field's own.
    const struct {
      int from, to;
      Fl_Color color;
    } parts[] = {{a.x, x0, ink}, {x0, x1, fl_contrast(ink, FL_SELECTION_COLOR)}, {x1, a.x + a.w, ink}};
    for (const auto& part : parts) {
      if (part.to <= part.from) continue;
      fl_push_clip(part.from, ty, part.to - part.from, line_h);
      fl_color(part.color);
      text_draw(o.text.c_str() + s, len, a.x + 3, base);
      fl_pop_clip();
    }
  }
  if (o.focused && o.sel_end >= s && o.sel_end <= s + len) {
    int cx = a.x + 3 + static_cast<int>(text_w(o.text.c_str() + s, o.sel_end - s));
    fl_color(FL_FOREGROUND_COLOR);
    fl_line(cx, ty, cx, ty + line_h - 1);
  }
}

// A field with its text and, where it has one, its pick button (whose
// rectangle is given apart from the field's: `ox`, `oy` the canvas's origin).
void paint_field(const view::ObjectView& o, Area a, int ox, int oy) {
  fl_draw_box(FL_DOWN_BOX, a.x, a.y, a.w, a.h, o.enabled ? FL_BACKGROUND2_COLOR : FL_BACKGROUND_COLOR);
  fl_push_clip(a.x + 2, a.y + 1, a.w - 4, a.h - 2);
  fl_font(FL_HELVETICA, kDefaultFontPx);
  int line_h = fl_height();
  std::vector<std::pair<int, int>> lines = field_lines(o.text, o.multi_line, a.w - 6);
  if (!o.multi_line && lines.size() > 1) lines.resize(1);
  int ty = o.multi_line ? a.y + 2 : a.y + (a.h - line_h) / 2;
  for (const auto& [s, len] : lines) {
    paint_field_line(o, a, s, len, ty, line_h);
    ty += line_h;
  }
  fl_pop_clip();
  if (o.has_button) {
    Area b = area_on_canvas(o.button_px, ox, oy);
    fl_draw_box(FL_UP_BOX, b.x, b.y, b.w, b.h, FL_BACKGROUND_COLOR);
    draw_icon(o.button_icon_rid, b.x + (b.w - 16) / 2, b.y + (b.h - 16) / 2);
  }
}

// A list: its heading row (the texts of its column objects), the rows that
// fit, and its scroll bar's place with the thumb.  `oy` is the canvas's top.
void paint_list(const view::ObjectView& o, Area a, int oy, Fl_Color text_color,
                std::span<const view::ObjectView> columns) {
  fl_draw_box(FL_DOWN_BOX, a.x, a.y, a.w, a.h, to_fl(o.back_color, FL_BACKGROUND2_COLOR));
  auto column_width = [&](size_t c) { return c < o.column_widths_px.size() ? o.column_widths_px[c] : 80; };
  if (o.rows_top_px > o.rect_px.top) {
    int hh = o.rows_top_px - o.rect_px.top;
    fl_draw_box(FL_THIN_UP_BOX, a.x + 2, a.y + 2, a.w - kScrollbarWidth - 4, hh - 2, FL_BACKGROUND_COLOR);
    int colx = a.x + 3;
    for (size_t c = 0; c < columns.size(); ++c) {
      draw_text_in(columns[c].text, colx, a.y + 2, column_width(c), hh - 2, text_color,
                   FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
      colx += column_width(c);
    }
  }
  int rows_top = oy + o.rows_top_px;
  for (size_t r = 0; r < o.rows.size(); ++r) {
    int ry = rows_top + static_cast<int>(r) * o.row_height_px;
    if (ry + o.row_height_px > a.y + a.h) break;
    bool selected = o.rows[r].attrib & XI_ATR_SELECTED;
    if (selected) {
      fl_color(FL_SELECTION_COLOR);
      fl_rectf(a.x + 2, ry, a.w - kScrollbarWidth - 4, o.row_height_px);
    }
    int colx = a.x + 3;
    for (size_t c = 0; c < o.rows[r].cells.size(); ++c) {
      draw_text_in(o.rows[r].cells[c], colx, ry, column_width(c), o.row_height_px,
                   selected ? fl_contrast(FL_FOREGROUND_COLOR, FL_SELECTION_COLOR) : FL_FOREGROUND_COLOR,
                   FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
      colx += column_width(c);
    }
  }
  int sx = a.x + a.w - kScrollbarWidth - 2;
  fl_draw_box(FL_THIN_DOWN_BOX, sx, a.y + 2, kScrollbarWidth, a.h - 4, FL_BACKGROUND_COLOR);
  int thumb_y = a.y + 2 + (a.h - 4 - kThumbHeight) * o.percent / 100;
  fl_draw_box(FL_UP_BOX, sx, thumb_y, kScrollbarWidth, kThumbHeight, FL_BACKGROUND_COLOR);
}

// The column objects of the list at `index`: they follow it in paint order.
std::span<const view::ObjectView> columns_of_list(const std::vector<view::ObjectView>& all, size_t index) {
  size_t end = index + 1;
  while (end < all.size() && all[end].type == XIT_COLUMN) ++end;
  return std::span<const view::ObjectView>(all.data() + index + 1, end - index - 1);
}

// ---- The application's drawing: one function per operation kind, each at
// the canvas's origin (ox, oy).

// An arrow head at the line's start: two strokes of 5 pixels back along the
// line and 3 to each side.
void draw_arrow_head(const DrawOp& op, int ox, int oy) {
  double dx = op.from.h - op.to.h, dy = op.from.v - op.to.v;
  double len = std::sqrt(dx * dx + dy * dy);
  if (len <= 0) return;
  dx /= len;
  dy /= len;
  double bx = op.from.h - dx * 5, by = op.from.v - dy * 5;
  fl_line(ox + static_cast<int>(bx - dy * 3), oy + static_cast<int>(by + dx * 3), ox + op.from.h, oy + op.from.v,
          ox + static_cast<int>(bx + dy * 3), oy + static_cast<int>(by - dx * 3));
}

void draw_line(const DrawOp& op, int ox, int oy) {
  const GUI_DRAW_TOOLS& t = op.tools;
  if (t.pen.pattern == PAT_HOLLOW) return;
  fl_color(to_fl(t.pen.color, FL_BLACK));
  fl_line_style(FL_SOLID, std::max(1, t.pen.width));
  fl_line(ox + op.from.h, oy + op.from.v, ox + op.to.h, oy + op.to.v);
  if (op.arrow) draw_arrow_head(op, ox, oy);
  fl_line_style(0);
}

void draw_rect(const DrawOp& op, int ox, int oy) {
  const GUI_DRAW_TOOLS& t = op.tools;
  Area a = area_on_canvas(op.rect, ox, oy);
  if (t.brush.pattern != PAT_HOLLOW) {
    fl_color(to_fl(t.brush.color, FL_WHITE));
    fl_rectf(a.x, a.y, a.w, a.h);
  }
  if (t.pen.pattern != PAT_HOLLOW) {
    // A wide pen's frame lies inside the rectangle (it would otherwise
    // be centred on the edge and paint over what lies beside: an area
    // erased next to the segment buttons took their right border).
    int width = std::max(1, t.pen.width), inset = width / 2;
    fl_color(to_fl(t.pen.color, FL_BLACK));
    fl_line_style(FL_SOLID, width);
    if (a.w > 2 * inset && a.h > 2 * inset) fl_rect(a.x + inset, a.y + inset, a.w - 2 * inset, a.h - 2 * inset);
    fl_line_style(0);
  }
}

// A text from its baseline start; an opaque text on its back colour first.
void draw_text(const DrawOp& op, int ox, int oy) {
  const GUI_DRAW_TOOLS& t = op.tools;
  fl_font(face_of(op.font), px_of(op.font));
  if (t.opaque_text) {
    fl_color(to_fl(t.back_color, FL_WHITE));
    fl_rectf(ox + op.from.h, oy + op.from.v - (fl_height() - fl_descent()),
             static_cast<int>(text_w(op.text.c_str(), static_cast<int>(op.text.size()))), fl_height());
  }
  fl_color(to_fl(t.fore_color, FL_BLACK));
  text_draw(op.text.c_str(), static_cast<int>(op.text.size()), ox + op.from.h, oy + op.from.v);
}

}  // namespace

void Canvas::paint_objects() {
  view::WindowView wv;
  if (!view::window(id_, &wv)) return;
  fl_color(to_fl(wv.itf ? wv.back_color : 0, FL_BACKGROUND_COLOR));
  fl_rectf(x(), y(), w(), h());
  std::vector<view::ObjectView> all = view::objects(id_);
  for (size_t index = 0; index < all.size(); ++index) {
    const view::ObjectView& o = all[index];
    if (!o.visible) continue;
    Area a = area_on_canvas(o.rect_px, x(), y());
    Fl_Color ink = to_fl(o.fore_color, FL_FOREGROUND_COLOR);
    Fl_Color text_color = o.enabled ? ink : fl_inactive(ink);
    switch (o.type) {
      case XIT_RECT: paint_rect(o, a); break;
      case XIT_LINE: paint_line(a); break;
      case XIT_TEXT: paint_text(o, a, text_color); break;
      case XIT_BTN: paint_button(o, a, text_color); break;
      case XIT_FIELD: paint_field(o, a, x(), y()); break;
      case XIT_LIST: paint_list(o, a, y(), text_color, columns_of_list(all, index)); break;
      default: break;
    }
  }
}

void Canvas::paint_drawing() {
  for (const DrawOp& op : view::drawing(id_)) {
    switch (op.kind) {
      case DrawKind::Line: draw_line(op, x(), y()); break;
      case DrawKind::Rect: draw_rect(op, x(), y()); break;
      case DrawKind::Text: draw_text(op, x(), y()); break;
      case DrawKind::Icon: draw_icon(op.icon_rid, x() + op.from.h, y() + op.from.v); break;
      case DrawKind::ClearAll: break;
    }
  }
}

void Canvas::draw() {
  fl_push_clip(x(), y(), w(), h());
  paint_objects();
  paint_drawing();
  fl_pop_clip();
}

}  // namespace toolkit::fltk
