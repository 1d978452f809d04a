// Internal state of the toolkit's core, shared by the core's modules
// (core_windows.cpp, core_kit.cpp, core_input.cpp, printing, headless).
// Not for the application: it uses gui.h and xi.h.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/backend.h"
#include "toolkit/gui.h"
#include "toolkit/xi.h"

namespace toolkit::core {

struct Window {
  WINDOW id = NULL_WIN;
  int type = W_DOC;
  uint32_t style = 0;
  WINDOW parent = NULL_WIN;
  std::vector<WINDOW> children;
  std::string title;
  bool visible = true;
  bool enabled = true;
  bool is_task = false;
  bool is_print = false;
  bool modal = false;
  bool destroying = false;   // gui_destroy_window called; goes when the dispatch unwinds
  GUI_RECT outer;            // screen pixels
  int client_w = 0;
  int client_h = 0;
  GUI_EVENT_HANDLER handler = nullptr;
  gui_menu_item* menubar = nullptr;  // owned
  int menubar_rid = 0;
  uint32_t itf = 0;          // the interface built into the window (object id), 0 none
  GUI_DRAW_TOOLS tools;
  GUI_FONT font;
  GUI_POINT pen_pos;
  std::vector<DrawOp> drawing;  // application drawing since the last repaint
  std::map<int, int32_t> values;  // gui_set_value
};

enum class Life { Alive, Dying, Dead };

struct Row {
  int32_t record = 0;
  uint32_t attrib = 0;
  std::vector<std::string> cells;
};

struct Object {
  uint32_t id = 0;
  XI_OBJ_TYPE type = XIT_NONE;
  int16_t cid = 0;
  Life life = Life::Alive;
  uint32_t itf = 0;          // its interface (itself for an interface)
  uint32_t parent = 0;       // containing object (0 for an interface)
  std::vector<uint32_t> children;
  uint32_t attrib = XI_ATR_VISIBLE | XI_ATR_ENABLED;
  GUI_RECT rect_fu;
  std::string text;
  gui_color fore_color = 0, back_color = 0, third_color = 0;

  // interface
  XI_EVENT_HANDLER callback = nullptr;
  intptr_t app_data = 0;
  WINDOW win = NULL_WIN;
  bool owns_window = false;
  bool resizable = false, hscroll = false, vscroll = false, frame = false, modal = false;
  int extent_v = 0, extent_h = 0;   // fu
  int scroll_v = 0, scroll_h = 0;   // fu
  uint32_t focus = 0;               // focus object (0: the interface itself)
  uint32_t pressed = 0;             // button (or field's pick button) held down
  bool pressed_pick = false;
  bool pressed_dbl = false;
  bool pressed_shift = false;

  // field
  int buf_len = 0;
  bool multi_line = false, read_only = false, has_button = false;
  int button_icon_rid = 0;
  int16_t next_cid = 0;
  int sel_start = 0, sel_end = 0;

  // button
  XI_BTN_TYPE btn_type = XI_BTN_PUSH;
  bool checked = false;
  bool default_button = false;
  int icon_rid = 0;

  // list
  int options = 0;
  bool first_request_done = false;
  std::vector<Row> rows;
  int percent = 0;

  // column
  int text_size = 0;
  int column_width = 0;
};

struct Timer {
  int32_t id = 0;
  WINDOW win = NULL_WIN;
  int32_t interval = 0;
  bool runs_during_boxes = false;
  bool owed = false;  // fired while a box was up; delivered when it closes
};

struct PrintJob {
  bool active = false;
  bool ok = true;
  std::string path;
  std::unique_ptr<PrintDevice> device;
  WINDOW window = NULL_WIN;
};

struct State {
  ~State();  // frees the menubars of windows still open at the program's end
  std::unique_ptr<Backend> backend;
  std::map<WINDOW, Window> windows;
  WINDOW next_window = 1;
  WINDOW task = NULL_WIN;
  WINDOW active = NULL_WIN;
  std::vector<WINDOW> z;  // back to front
  std::map<uint32_t, Object> objects;
  uint32_t next_object = 1;
  std::map<int32_t, Timer> timers;
  int32_t next_timer = 1;
  bool refuse_next_timer = false;

  int dispatch_depth = 0;   // callbacks running
  int input_depth = 0;      // input events being handled
  int box_depth = 0;        // message boxes up
  std::vector<uint32_t> pending_init;     // interfaces awaiting XIE_INIT
  std::vector<uint32_t> pending_removal;  // objects marked Dying
  std::vector<WINDOW> pending_destroy;    // windows to destroy
  bool busy = false;
  int busy_calls = 0;

  std::map<int, int32_t> prefs;
  GUI_FONT default_font;
  bool kit_started = false;
  gui_print_record app_print_record;
  PrintDeviceFactory print_factory;
  PrintJob job;
  std::vector<std::string> saved_dirs;
  std::vector<WINDOW> raised;
  std::map<int, int32_t> early_task_values;
  int about_rid = ABOUT_BOX_RID;
};

State& S();
Backend& B();
std::unique_ptr<Backend> make_headless_backend();

// Windows
Window* find_window(WINDOW win);
WINDOW create_window(int type, const GUI_RECT& outer, const std::string& title, int menu_bar_rid,
                     WINDOW parent, uint32_t style, GUI_EVENT_HANDLER handler, bool send_created);
void notify(WINDOW win, unsigned what);
void raise_in_z(WINDOW win);
void set_client_from_outer(Window& w);
GUI_RECT outer_from_client(const GUI_RECT& client_screen, int type, int menu_bar_rid);
void destroy_window_now(WINDOW win);

// Dispatch
void deliver_raw(WINDOW win, GUI_EVENT& ev);
void send_kit_event(Object* itf, XI_EVENT& ev);
// Runs deferred removals and destructions when no dispatch is running.
void settle();
void begin_input();
void end_input();
// Whether input to the window is blocked (a box up, a modal window elsewhere,
// the window disabled or hidden).
bool input_blocked(WINDOW win);

// Kit
Object* find_object(uint32_t id);          // any life but Dead
Object* live_object(XI_OBJ obj);           // Alive only
Object* itf_of_window(WINDOW win);          // Alive or Dying
void kit_window_destroyed(WINDOW win);      // the window goes: its interface goes first
void kit_finish_removals();                 // XIE_CLEANUP and destruction of Dying objects
bool effective_visible(const Object& o);
bool effective_enabled(const Object& o);
GUI_RECT object_rect_px(const Object& o);   // client pixels, scrolling applied
GUI_RECT pick_button_rect_px(const Object& o);
void kit_handle_raw(Object* itf, GUI_EVENT& ev);
void deliver_pending_inits();
void clamp_scroll(Object& itf);
void make_active(WINDOW win);
bool focusable(const Object& o);
// Moves an interface's focus to `target` (0 = the interface itself) with
// XIE_OFF_FIELD / XIE_ON_FIELD; false when refused.
bool move_focus(uint32_t itf, uint32_t target);
bool list_has_heading(Object& list);
int list_visible_rows(Object& list);
int about_box_rid();

// Menus and resources
gui_menu_item* copy_menu(const gui_menu_item* items);
gui_menu_item* find_menu_item(gui_menu_item* items, int tag);
bool accelerator_for(const Window& w, int code, Modifiers mods, int* tag);
std::string about_text(int rid);
std::string help_text();

// Boxes
int run_box(BoxKind kind, const std::string& text, const std::vector<std::string>& buttons);
void box_closed();
void fire_owed_ticks();

// Printing
bool is_print_window(WINDOW win);
void print_draw(Window& w, const DrawOp& op);
GUI_FONT_METRICS print_font_metrics(Window& w);
int print_text_width(Window& w, const std::string& text);
int32_t print_value(Window& w, int id);
std::unique_ptr<PrintDevice> make_recording_print_device();
std::vector<PrintedPage>& recorded_pages();

}  // namespace toolkit::core
