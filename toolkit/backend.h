// The backend contract of the toolkit.
//
// The core (toolkit/core_*.cpp) owns every window, interface, object, menu,
// timer, the focus and the event dispatch.  A backend does three things:
//   1. shows the core's state: it is told when a window appears, changes or
//      goes, and paints a window from the view below (objects in paint order,
//      the menubar, the title) plus the application's drawing it is handed;
//   2. feeds raw input back through toolkit::input (never calling the
//      application or changing core state itself), so that the events, their
//      order, focus, refusals and removal rules are the core's in every
//      backend;
//   3. answers what needs a person: message boxes, the string prompt, file
//      choosers, page setup and the print dialog, and the console.
//
// Backends: headless (toolkit/headless.h; the tests) and FLTK 1.3
// (toolkit/fltk_*.cpp).  One is installed at start-up with install_backend;
// the headless one is installed when nothing else is.
//
// Printing goes to a PrintDevice made by the installed factory (the cairo
// PDF device of toolkit/print_*.cpp); without one, pages are only recorded
// (headless::printed_pages).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/gui.h"
#include "toolkit/xi.h"

namespace toolkit {

// The backend lost its display: calls the program's handler
// (gui_set_display_lost_handler) once.  The backend ends the program after.
void display_lost();

// ---------------------------------------------------------------------------
// Drawing operations (application drawing and printing)
// ---------------------------------------------------------------------------
enum class DrawKind { Line, Rect, Text, Icon, ClearAll };

struct DrawOp {
  DrawKind kind = DrawKind::Line;
  GUI_DRAW_TOOLS tools;   // the tools in force
  GUI_FONT font;          // Text: the selected font
  GUI_POINT from, to;     // Line: from -> to; Icon, Text: `from` (Text: baseline start)
  bool arrow = false;     // Line: arrowhead at `from`
  GUI_RECT rect;          // Rect
  std::string text;       // Text
  int icon_rid = 0;       // Icon
};

// The drawing of one printed page.
struct PrintedPage {
  std::vector<DrawOp> ops;
};

// ---------------------------------------------------------------------------
// Message boxes
// ---------------------------------------------------------------------------
enum class BoxKind { Error, Note, Ask, AskString, OpenFile, PageSetup, PrintDialog, Help, About };
const char* box_kind_name(BoxKind kind);

// ---------------------------------------------------------------------------
// What changed on a window (bits of Backend::window_changed)
// ---------------------------------------------------------------------------
enum : unsigned {
  WIN_CHANGED_TITLE = 1u << 0,
  WIN_CHANGED_VISIBLE = 1u << 1,
  WIN_CHANGED_ENABLED = 1u << 2,
  WIN_CHANGED_RECT = 1u << 3,
  WIN_CHANGED_MENU = 1u << 4,   // menubar tree or item states
  WIN_CHANGED_FRONT = 1u << 5,  // raised
  WIN_CHANGED_OBJECTS = 1u << 6,  // kit objects changed: repaint them
  WIN_CHANGED_SCROLL = 1u << 7,   // extent or scroll position
  WIN_CHANGED_CURSOR = 1u << 8,   // busy cursor on or off
  WIN_CHANGED_FOCUS = 1u << 9,    // the window became the one that takes the keys
};

// ---------------------------------------------------------------------------
// The backend
// ---------------------------------------------------------------------------
class Backend {
 public:
  virtual ~Backend() = default;
  virtual const char* name() const = 0;

  // Metrics.  The default font's character cell defines the form unit.
  virtual void default_char_size(int* width, int* height) = 0;
  virtual GUI_RECT screen_rect() = 0;
  // Title-bar height (507: from the outer top to the client top, menubar
  // included) and frame widths (500, 502, 503, 203, 204) of a window.
  virtual int frame_value(WINDOW win, int id) = 0;
  // The outer rectangle of a top-level window whose client area is `client`
  // (screen pixels).
  virtual GUI_RECT outer_for_client(const GUI_RECT& client, int type, bool has_menubar) = 0;
  virtual GUI_FONT_METRICS font_metrics(const GUI_FONT& font) = 0;
  virtual int text_width(const GUI_FONT& font, const std::string& text) = 0;

  // Windows.  Called after the core's state has changed; the backend reads
  // the state through toolkit::view.
  virtual void window_created(WINDOW win) = 0;
  virtual void window_changed(WINDOW win, unsigned what) = 0;
  virtual void window_destroyed(WINDOW win) = 0;
  // The application drew into a window (already recorded by the core).
  virtual void draw(WINDOW win, const DrawOp& op) = 0;
  // Part of a window must be repainted later (rect NULL: all of it).  The
  // backend then calls toolkit::input::repaint.
  virtual void invalidate(WINDOW win, const GUI_RECT* rect) = 0;

  // Modal questions.  Answers: message_box gives the index of the pressed
  // button, -1 when the box was closed without one.
  virtual int message_box(BoxKind kind, const std::string& text,
                          const std::vector<std::string>& buttons) = 0;
  virtual std::optional<std::string> ask_string(const std::string& prompt,
                                                const std::string& initial, int max_len) = 0;
  virtual int ask_open_file(gui_file_spec* spec, const std::string& prompt) = 0;
  virtual bool page_setup(gui_print_record* rec) = 0;
  // The print dialog: the file to print to, or nullopt when cancelled.
  virtual std::optional<std::string> print_dialog(const std::string& default_path) = 0;

  // Timers: the core keeps them; the backend calls input::timer_fired(id)
  // every interval until timer_stopped.
  virtual void timer_started(int32_t id, int32_t milliseconds) = 0;
  virtual void timer_stopped(int32_t id) = 0;

  virtual void beep() = 0;
  // The busy cursor is on (until the end of the event being handled).
  virtual void busy_cursor(bool on) = 0;

  // The event loop: runs until quit() (the task window was destroyed).
  virtual int run_event_loop() = 0;
  virtual void quit() = 0;

  // Console.
  virtual void console_write(const std::string& text) = 0;
  virtual bool console_read_line(std::string* line) = 0;
};

// Installs the backend (replacing the current one; the core's state is reset).
void install_backend(std::unique_ptr<Backend> backend);
Backend& backend();
// Drops every window, interface, timer and setting (tests start fresh).
void reset_core();

// ---------------------------------------------------------------------------
// Printing devices
// ---------------------------------------------------------------------------
class PrintDevice {
 public:
  virtual ~PrintDevice() = default;
  // Printable area in device pixels.
  virtual int printable_width() = 0;
  virtual int printable_height() = 0;
  virtual GUI_FONT_METRICS font_metrics(const GUI_FONT& font) = 0;
  virtual int text_width(const GUI_FONT& font, const std::string& text) = 0;
  virtual bool begin_page() = 0;
  virtual bool end_page() = 0;
  virtual void draw(const DrawOp& op) = 0;
  // Finishes the file; false when it could not be written.
  virtual bool finish() = 0;
  // The job has succeeded: the finished file takes the place of the chosen
  // one; false when it cannot.  A device destroyed without a commit leaves
  // the chosen file as it was.
  virtual bool commit() { return true; }
};
using PrintDeviceFactory =
    std::function<std::unique_ptr<PrintDevice>(const std::string& path, const gui_print_record& rec)>;
void set_print_device_factory(PrintDeviceFactory factory);

// ---------------------------------------------------------------------------
// Raw input (what a backend feeds in; the headless driver uses it too)
// ---------------------------------------------------------------------------
struct Modifiers {
  bool shift = false;
  bool control = false;
  bool alt = false;
};

namespace input {
// Pointer: points in the window's client pixels.  A press with dbl = true is
// the second press of a double click (E_MOUSE_DBL).
void mouse_down(WINDOW win, GUI_POINT p, Modifiers mods, bool dbl);
void mouse_up(WINDOW win, GUI_POINT p, Modifiers mods);
void mouse_move(WINDOW win, GUI_POINT p, Modifiers mods);
// A key to the window: accelerators first, then the window.
void key(WINDOW win, int code, Modifiers mods);
// A menu item chosen from the window's menubar.  false when it was disabled
// or does not exist (nothing happens then).
bool menu_command(WINDOW win, int tag);
void timer_fired(int32_t id);
// Scroll bars moved by the user (pixels).
void scroll(WINDOW win, int v_px, int h_px);
// The user scrolls a list's rows (its scroll bar or the wheel) by `rows`
// (negative: up); the kit asks for the records and sends XIE_CHG_LIST when
// the rows moved.  Nothing happens for a disabled or hidden list.
void list_scroll(XI_OBJ list, int rows);
// The window was resized / moved by the user (new outer rectangle).
void moved(WINDOW win, const GUI_RECT& outer);
// The user asks to close the window (close box, window manager).
void close_request(WINDOW win);
// The session ends.
void quit_request();
// Repaint the window now: the kit's objects, then XIE_UPDATE / E_UPDATE.
void repaint(WINDOW win);
// The window became the active one (window manager focus).
void activate(WINDOW win);
}  // namespace input

// ---------------------------------------------------------------------------
// The view: what a backend paints and the tests read
// ---------------------------------------------------------------------------
namespace view {

struct WindowView {
  WINDOW win = NULL_WIN;
  int type = W_DOC;
  uint32_t style = 0;
  WINDOW parent = NULL_WIN;
  std::string title;
  bool visible = true;
  bool enabled = true;
  bool is_task = false;
  bool modal = false;
  GUI_RECT outer;           // screen pixels
  GUI_RECT client;          // client pixels (0, 0, h, w)
  const gui_menu_item* menubar = nullptr;  // tree with the current item states, or NULL
  int menubar_rid = 0;
  XI_OBJ itf;               // the interface in the window, or none
  gui_color back_color = COLOR_LIGHT_GRAY;
  // scrolling (interfaces)
  bool hscroll = false, vscroll = false, resizable = false, frame = false;
  int extent_v_fu = 0, extent_h_fu = 0;
  int scroll_v_fu = 0, scroll_h_fu = 0;
};
bool window(WINDOW win, WindowView* out);
// Every live window, in creation order; z_order lists them back to front.
std::vector<WINDOW> windows();
std::vector<WINDOW> z_order();
WINDOW task_window();
WINDOW active_window();

struct ObjectView {
  XI_OBJ obj;
  XI_OBJ_TYPE type = XIT_NONE;
  int16_t cid = 0;
  uint32_t attrib = 0;
  bool visible = false;     // effective: itself and its containers visible
  bool enabled = false;     // effective
  GUI_RECT rect_px;         // client pixels, scrolling applied
  GUI_RECT button_px;       // fields with a pick button
  bool has_button = false;
  int button_icon_rid = 0;
  std::string text;
  gui_color fore_color = 0, back_color = 0, third_color = 0;
  XI_BTN_TYPE btn_type = XI_BTN_PUSH;
  bool checked = false;
  bool default_button = false;
  bool pressed = false;     // a button held down
  bool focused = false;     // the focus object of its interface
  bool multi_line = false;
  bool read_only = false;
  int limit = 0;
  int sel_start = 0, sel_end = 0;  // fields: selection, caret at sel_end
  // lists
  struct Row {
    int32_t record = 0;
    uint32_t attrib = 0;
    std::vector<std::string> cells;
  };
  std::vector<Row> rows;
  int visible_rows = 0;
  int row_height_px = 0;
  int rows_top_px = 0;      // top of row 0 (below a heading row)
  int percent = 0;          // thumb position
  std::vector<int> column_widths_px;
};
// The objects of a window's interface in paint order (containers first).
std::vector<ObjectView> objects(WINDOW win);
bool object(XI_OBJ obj, ObjectView* out);

// Drawing by the application since the window's last repaint.
const std::vector<DrawOp>& drawing(WINDOW win);

bool busy_cursor_on();
// A message box (or another modal question) is up: backends hold back
// repaints that would call the application meanwhile.
bool box_up();
int32_t timer_interval(int32_t id);  // 0 when not running

}  // namespace view

}  // namespace toolkit
