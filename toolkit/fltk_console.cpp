// The console window: the rebuild's questions and messages in a text
// display, the answers typed in a field below it.  Closing the window ends
// the input.
#include <FL/Enumerations.H>
#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Text_Buffer.H>
#include <FL/Fl_Text_Display.H>
#include <FL/fl_utf8.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>

#include "toolkit/fltk_internal.h"
#include "toolkit/latin1.h"

namespace toolkit::fltk {
namespace {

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
  // Placed as the boxes: clear of the task window's menubar.
  place_above_centre(*c.window);
  // Escape is a key of the dialogue; only closing the window ends the input.
  c.window->callback([](Fl_Widget* w, void*) {
    if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) return;
    w->hide();
  });
}

}  // namespace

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

void console_write(const std::string& text) {
  ensure_console();
  Console& c = console();
  c.buffer->append(latin1_to_utf8(text).c_str());
  c.display->insert_position(c.buffer->length());
  c.display->show_insert_position();
  c.window->show();
  Fl::check();
}

bool console_read_line(std::string* line) {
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

}  // namespace toolkit::fltk
