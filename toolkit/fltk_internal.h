// What the files of the FLTK backend share (see fltk_backend.h for the
// backend itself).  Not part of the toolkit's interface: only toolkit/fltk_*.cpp
// include it.
//
//   fltk_backend.cpp      the Backend: installation, the event loop, the end
//                         of the session, X errors
//   fltk_windows.cpp      a core window's FLTK window: geometry, menubar,
//                         scroll bars, repaints, timers
//   fltk_paint.cpp        the canvas's painting: the kit's objects and the
//                         application's drawing
//   fltk_canvas_input.cpp the canvas's input: presses, double clicks, wheel,
//                         keys
//   fltk_stacking.cpp     the stacking order, the keyboard focus and the
//                         window manager's frame
//   fltk_boxes.cpp        message boxes
//   fltk_file_dialog.cpp  the file dialog
//   fltk_console.cpp      the console window
#pragma once

#include <FL/Enumerations.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Menu_Item.H>
#include <FL/Fl_Scrollbar.H>
#include <FL/Fl_Widget.H>
#include <FL/x.H>

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/backend.h"

namespace toolkit::fltk {

constexpr int kMenubarHeight = 25;
constexpr int kScrollbarWidth = 16;
constexpr int kThumbHeight = 12;  // the thumb of a list's scroll bar
constexpr int kDefaultFontPx = 12;
constexpr size_t kCompactDrawing = 4000;  // replayed operations before a fresh repaint

// The frame a window manager puts around a top-level window, as it reports
// it (_NET_FRAME_EXTENTS): learnt at start-up for a window made for the
// purpose; 0 on a display without a window manager.
struct Decoration {
  int left = 0, right = 0, top = 0, bottom = 0;
};
extern Decoration decoration;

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

// Paints a window's client area (fltk_paint.cpp) and turns the input it
// receives into the core's input calls (fltk_canvas_input.cpp).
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

// --- fltk_windows.cpp
// Every core window's FLTK window.  (Never destroyed: the backend itself may
// go during the program's exit.)
std::map<WINDOW, CoreWindow*>& windows();
CoreWindow* fl_window_of(WINDOW win);
void window_callback(Fl_Widget* w, void*);
void apply_menu(CoreWindow* cw);
void apply_scroll(CoreWindow* cw);
void place(CoreWindow* cw, const view::WindowView& v, bool* child);
void raise_above_task(WINDOW task);
// Repaints come once the events at hand are handled, and wait for a box.
void schedule_repaint(WINDOW win);
void cancel_repaint(WINDOW win);
void timer_timeout(void* data);

// --- fltk_paint.cpp
Fl_Color to_fl(gui_color c, Fl_Color fallback);
Fl_Font face_of(const GUI_FONT& f);
int px_of(const GUI_FONT& f);
// Width of n bytes of a toolkit text (8-bit) in the current font.
double text_w(const char* text, int n);

// --- fltk_canvas_input.cpp
bool second_press_of_closed_window();

// --- fltk_stacking.cpp
void learn_frame_extents();
void install_stacking();
void stacking_changed();
bool viewable(::Window xid);
Fl_Window* top_level_of(WINDOW win);
void focus_on_click(Fl_Window* w);
void refocus_after_dropped_press();
// Called just before a modal box is shown.
void own_next_box_by_topmost_window();

// --- fltk_boxes.cpp
// Places a box or dialog in the middle of the screen, a little above the
// centre.
void place_above_centre(Fl_Window& window);
const char* title_of(BoxKind kind);
int run_dialog(const char* title, const std::string& message, const std::vector<std::string>& buttons);

// --- fltk_file_dialog.cpp
std::optional<std::string> run_file_dialog(const std::string& title, const std::string& folder,
                                           const std::string& pattern, const std::string& proposed);

// --- fltk_console.cpp
std::string utf8_to_latin1(const char* text);
void console_write(const std::string& text);
bool console_read_line(std::string* line);

}  // namespace toolkit::fltk
