// Message boxes: the message, its buttons (Enter presses the first, Escape
// closes the box without an answer), application-modal.
#include <FL/Enumerations.H>
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Return_Button.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/fltk_internal.h"
#include "toolkit/latin1.h"

namespace toolkit::fltk {
namespace {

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
  place_above_centre(dialog);
  own_next_box_by_topmost_window();
  dialog.show();
  // (Given before the box is shown, the focus keeps the later buttons from
  // being drawn.)
  if (first) Fl::focus(first);
  while (dialog.shown()) Fl::wait();
  return result;
}

}  // namespace

void place_above_centre(Fl_Window& window) {
  int sx, sy, sw, sh;
  Fl::screen_xywh(sx, sy, sw, sh);
  window.position(sx + (sw - window.w()) / 2, sy + (sh - window.h()) / 3);
}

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

int run_dialog(const char* title, const std::string& message, const std::vector<std::string>& buttons) {
  int result = run_dialog_window(title, message, buttons);
  // The box is gone from the screen before the answer is acted on (which
  // may take a while).
  Fl::flush();
  return result;
}

}  // namespace toolkit::fltk
