// The headless backend and its test driver.
//
// Fixed metrics: the default font's character is 8 x 16 pixels (one form
// unit is 1 pixel across and 2 pixels down); every font's character is
// 8 x 16 with ascent 12, descent 4, leading 0; text width = 8 per
// character.  The screen is 1024 x 768; the title bar is 20 pixels and a
// menubar 20 more; frames are 0 wide.  Printing: a 2400 x 3300 pixel page,
// 25 x 50 per character.
//
// Modal boxes, the string prompt, file choosers, page setup and the print
// dialog are answered from a script of expectations, in order.  A box that
// was not expected (or differs from the next expectation) is a failure:
// the failure handler is called (tests install one that fails the test) and
// the box gets its default answer (the last button / cancel).
//
// Time is virtual: timers fire only through advance() / tick().
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/backend.h"
#include "toolkit/gui.h"
#include "toolkit/xi.h"

namespace headless {

// Installs a fresh headless backend (the core's state is reset).
void install();
// Called with a description of every failure (an unexpected box, a script
// left over by verify_script_done).  Default: print it and abort.
void set_failure_handler(std::function<void(const std::string&)> handler);
// The session toolkit_app_start runs after E_WINDOW_CREATED (the "event
// loop" of the headless backend); it returns when the session returns or
// the task window is destroyed.
void set_session(std::function<void()> session);

// ---------------------------------------------------------------------------
// Script of answers
// ---------------------------------------------------------------------------
// An empty expected text accepts any text; otherwise the box's text (for the
// prompt boxes: their prompt) must be equal.
void expect_error(const std::string& text = {});
void expect_note(const std::string& text = {});
// A question: the index of the button to press, or kCloseBox to close the
// box without one.
inline constexpr int kCloseBox = -1;
void expect_ask(const std::string& text, int answer);
void expect_ask_string(const std::string& prompt, std::optional<std::string> answer);
// A file chooser: answer a path (absolute or relative to the current
// directory; its directory and name go into the file record) or cancel (nullopt).
void expect_open_file(const std::string& prompt, std::optional<std::string> path);
void expect_page_setup(bool ok = true);
// The print dialog: the file to print to ("" = the proposed default), or cancel.
void expect_print_dialog(std::optional<std::string> path);
void expect_help();
void expect_about();
// Fails (through the failure handler) when expectations are left; clears them.
void verify_script_done();
size_t pending_expectations();

struct Box {
  toolkit::BoxKind kind;
  std::string text;
  std::vector<std::string> buttons;
  std::string answer;  // the button pressed ("closed": none), the string given, the file, "cancel"
};
const std::vector<Box>& boxes();
void clear_boxes();

// ---------------------------------------------------------------------------
// Input
// ---------------------------------------------------------------------------
// A click on an object (press and release in its centre).
void click(XI_OBJ obj, bool shift = false);
void double_click(XI_OBJ obj, bool shift = false);
// A click on a field's pick button.
void click_pick_button(XI_OBJ field);
// Press (and release) at a point of the window's client area.
void click_at(WINDOW win, GUI_POINT p, bool shift = false);
void double_click_at(WINDOW win, GUI_POINT p, bool shift = false);
void mouse_down(WINDOW win, GUI_POINT p, bool shift = false);
void mouse_up(WINDOW win, GUI_POINT p);
// A key to the window (accelerators, then the window's focus).
void key(WINDOW win, int code, bool shift = false, bool control = false);
// A key to the window that has the keyboard (the last one clicked, or given
// the focus by xi_set_focus / xi_focus_to_quiet).
void press(int code, bool shift = false, bool control = false);
// Clicks into the field (moving the focus with its events) and types the
// text, one key per character.
void type(XI_OBJ field, const std::string& text);
// Keys to the window of the object's interface.
void keys(XI_OBJ itf, const std::string& text);
void tab(WINDOW win, bool backwards = false);
// A menu item; false when it is disabled or missing (nothing happens).
bool menu(WINDOW win, int tag);
// Advances the virtual clock, firing due timers in time order.
void advance(int32_t milliseconds);
// Fires one timer now.
void tick(int32_t timer_id);
// The user scrolls the interface's window (form units).
void scroll(XI_OBJ itf, int v_fu, int h_fu);
// The user scrolls a list by rows (negative: up) with its scroll bar.
void scroll_list(XI_OBJ list, int rows);
void resize(WINDOW win, int width, int height);
void repaint(WINDOW win);
void close(WINDOW win);
// The session ends (E_QUIT to the task window).
void quit();
// Repaints the windows invalidated so far (every injected input does this
// when it has been handled).
void flush();
// A click on a visible row of a list.
void select_row(XI_OBJ list, int row, bool dbl = false, bool control = false);

// ---------------------------------------------------------------------------
// Recorder
// ---------------------------------------------------------------------------
int beeps();
int busy_cursor_calls();
int64_t now_ms();
// The next gui_set_timer call is refused (-1).
void refuse_next_timer();
struct TimerView {
  int32_t id;
  WINDOW window;
  int32_t interval;
};
std::vector<TimerView> timers();
// Every gui_bring_to_front, in order.
const std::vector<WINDOW>& raised();
// Application drawing of a window since its last repaint (see view::drawing).
const std::vector<toolkit::DrawOp>& drawing(WINDOW win);
void clear_drawing(WINDOW win);

using PrintedPage = toolkit::PrintedPage;
// Pages of the print jobs so far (every job, in order).
const std::vector<PrintedPage>& printed_pages();

// Console: lines to read (then end of input) and what was written.
void console_input(const std::vector<std::string>& lines);
const std::string& console_output();

// A readable dump of a window for test messages: its title, state and menu
// states, then one line per object (kind, cid, attributes, check state,
// text, pixel rectangle, focus).
std::string dump(WINDOW win);

// Finds a window by its title (first match), NULL_WIN when none.
WINDOW find_window(const std::string& title);

}  // namespace headless
