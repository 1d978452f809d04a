// The GUI toolkit: windows, raw events, menus, timers, message boxes, drawing,
// directories and files, printing and the console.
//
// This is the toolkit the editor's windows are written against.  The kit of
// forms and lists on top of it is in toolkit/xi.h.  Both are served by one
// backend-neutral core (toolkit/core_*.cpp) that owns every window, object,
// menu, timer and the event dispatch; a backend (headless for the tests, a
// real one on a display) only shows that state and feeds input back.  The
// backend contract is in toolkit/backend.h, the headless test driver in
// toolkit/headless.h.
//
// Single-threaded: every call comes from the one event thread.
//
// Units: window geometry and drawing are in pixels, rectangles are
// {top, left, bottom, right}; the kit's form units are in toolkit/xi.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------
// Handles and small records
// ---------------------------------------------------------------------------

// A window handle.  0 is "no window".  Handles are never reused within a
// run, so a stale handle is simply unknown to every call (which then does
// nothing and answers 0 / false).
using WINDOW = uint32_t;
constexpr WINDOW NULL_WIN = 0;
// The screen as a window (gui_get_value (0, 300)): its outer rectangle is the
// screen's.
constexpr WINDOW SCREEN_WIN = 0xFFFFFFFFu;

// A colour: the high byte is a colour index, the low 24 bits are RGB.  The
// toolkit draws with the RGB part; colours compare by their whole value.
using gui_color = uint32_t;
constexpr uint32_t gui_color_rgb(gui_color c) { return c & 0x00FFFFFFu; }

constexpr gui_color COLOR_RED = 0x01FF0000u;
constexpr gui_color COLOR_GREEN = 0x0200FF00u;
constexpr gui_color COLOR_BLUE = 0x030000FFu;
constexpr gui_color COLOR_CYAN = 0x0400FFFFu;
constexpr gui_color COLOR_MAGENTA = 0x05FF00FFu;
constexpr gui_color COLOR_YELLOW = 0x06FFFF00u;
constexpr gui_color COLOR_BLACK = 0x07000000u;
constexpr gui_color COLOR_DARK_GRAY = 0x08404040u;
constexpr gui_color COLOR_GRAY = 0x09808080u;
constexpr gui_color COLOR_LIGHT_GRAY = 0x0AC0C0C0u;
constexpr gui_color COLOR_WHITE = 0x0BFFFFFFu;

struct GUI_POINT {
  int v = 0;  // vertical (y), pixels
  int h = 0;  // horizontal (x), pixels
};

struct GUI_RECT {
  int top = 0;
  int left = 0;
  int bottom = 0;
  int right = 0;
};

inline int gui_rect_width(const GUI_RECT& r) { return r.right - r.left; }
inline int gui_rect_height(const GUI_RECT& r) { return r.bottom - r.top; }
inline bool gui_rect_contains(const GUI_RECT& r, GUI_POINT p) {
  return p.v >= r.top && p.v < r.bottom && p.h >= r.left && p.h < r.right;
}

// ---------------------------------------------------------------------------
// Raw toolkit events
// ---------------------------------------------------------------------------
// The numbers 0, 5, 13, 16 and 17 are the toolkit's published codes; the
// others are this toolkit's own.
enum : int16_t {
  E_WINDOW_CREATED = 0,  // first event of a window (the task window's start-up)
  E_MOUSE_DOWN = 1,      // button pressed: where, shift/control, button
  E_MOUSE_UP = 2,        // button released
  E_MOUSE_DBL = 3,       // second press of a double click (after its E_MOUSE_DOWN/UP pair)
  E_CHAR = 4,            // a key: chr (see the key codes below)
  E_CLOSE = 5,           // the user asks to close the window; nothing closes by itself
  E_SIZE = 6,            // the window's client area changed size
  E_UPDATE = 7,          // the window is being repainted
  E_DESTROY = 8,         // the window is going away (last event it gets)
  E_FOCUS = 9,           // the window became (active=1) or stopped being (0) the active one
  E_MOUSE_MOVE = 10,     // pointer moved with a button held
  E_VSCROLL = 11,        // vertical scroll bar moved (scroll_pos)
  E_HSCROLL = 12,        // horizontal scroll bar moved (scroll_pos)
  E_COMMAND = 13,        // a menu item or accelerator: tag
  E_TICK = 16,           // a timer of the window fired: timer_id
  E_QUIT = 17,           // the session ends (window system logout, SIGTERM)
};

// Key codes carried by E_CHAR and XIE_CHAR_FIELD.  Printable characters are
// their character codes (32..126 and 128..255 as unsigned bytes); control
// keys are codes below 32 and 127; navigation and function keys are 256 and
// above, so they are neither printable nor control characters.
enum : int {
  K_BACKSPACE = 8,
  K_TAB = 9,
  K_ENTER = 13,
  K_ESC = 27,
  K_DEL = 127,
  K_BTAB = 300,  // shift+Tab
  K_UP = 301,
  K_DOWN = 302,
  K_LEFT = 303,
  K_RIGHT = 304,
  K_HOME = 305,
  K_END = 306,
  K_PGUP = 307,
  K_PGDN = 308,
  K_INS = 309,
  K_F1 = 321,  // K_F1 + n - 1 is function key n (1..12)
};
constexpr int K_CTRL(int letter) { return (letter & 0x1F); }  // K_CTRL('X') == 24

struct GUI_EVENT {
  int16_t type = 0;        // E_*
  WINDOW window = NULL_WIN;
  // mouse events
  GUI_POINT where;         // client pixels
  bool shift = false;
  bool control = false;
  bool alt = false;
  int button = 1;          // 1 left, 2 middle, 3 right
  // E_CHAR: the key code (a pre-event handler may change it)
  int chr = 0;
  // E_COMMAND: the menu tag; shortcut is true when it came from an accelerator
  int tag = 0;
  bool shortcut = false;
  // E_TICK
  int32_t timer_id = 0;
  // E_SIZE: new client size; E_VSCROLL / E_HSCROLL: new position
  int width = 0;
  int height = 0;
  int scroll_pos = 0;
  // E_FOCUS
  bool active = false;
};

// A window's event handler.  The result is ignored by the toolkit (handlers
// return 0).
using GUI_EVENT_HANDLER = int32_t (*)(WINDOW win, GUI_EVENT* ev);

// ---------------------------------------------------------------------------
// Application start-up and the task window
// ---------------------------------------------------------------------------

// The application record, copied by toolkit_app_start.
struct gui_app_config {
  int menu_bar_rid = 0;        // menubar resource of the task window
  int about_box_rid = 0;       // about box resource
  char base_name[32] = {};     // the program's name
  char app_name[32] = {};
  char task_win_title[100] = {};
};

// Creates the task window (with the configured menubar), sends it
// E_WINDOW_CREATED and runs the event loop of the installed backend until
// the task window is destroyed.  Returns the process status to exit with.
// With the headless backend the loop is the session function the test set
// (headless::run_session), see toolkit/headless.h.
int toolkit_app_start(int argc, char** argv, int flags, GUI_EVENT_HANDLER task_handler,
                      const gui_app_config* config);

// Values of gui_get_value / gui_set_value.  Window 0 with 300 / 301 answers
// the screen window and the task window.
enum : int {
  GUI_VAL_FRAME_LEFT = 203,      // frame metrics of the resizable frame
  GUI_VAL_FRAME_RIGHT = 204,
  GUI_VAL_SCREEN_WINDOW = 300,
  GUI_VAL_TASK_WINDOW = 301,
  GUI_VAL_PRINT_HEIGHT = 404,    // print window: printable height in pixels
  GUI_VAL_PRINT_WIDTH = 405,     // print window: printable width in pixels
  GUI_VAL_FRAME_WIDTH = 500,     // frame metrics (resizable frame, left)
  GUI_VAL_FIXED_FRAME_WIDTH = 502,   // fixed frame, left and right
  GUI_VAL_FIXED_FRAME_HEIGHT = 503,  // fixed frame, bottom
  GUI_VAL_TITLE_HEIGHT = 507,    // title-bar height of a window
  GUI_VAL_TASK_STYLE = 10012,    // task-window style; recorded, no visible meaning
};
int32_t gui_get_value(WINDOW win, int id);
void gui_set_value(WINDOW win, int id, int32_t value);

// Memory for toolkit records the caller fills (menu item arrays, texts):
// zero-filled, never fails (ends the program when memory is exhausted),
// released with mem_free (or by the toolkit where a call says it takes
// ownership).
void* mem_alloc_retry(size_t size);
void mem_free(void* block);
char* mem_strdup(const char* text);

// ---------------------------------------------------------------------------
// Windows
// ---------------------------------------------------------------------------
enum : int {
  W_DOC = 1,      // a document (top-level) window
  W_CHILD = 2,    // a pop-up child of its parent window; dies with the parent
  W_MODAL = 3,    // a modal top-level window
  W_PRINT = 10,   // a print window (gui_open_print_window makes these)
};
// Window style bits: recorded; 0x800 and others are accepted as opaque.
enum : uint32_t {
  WSF_NONE = 0,
  WSF_SIZE = 0x0001,      // resizable
  WSF_HSCROLL = 0x0002,
  WSF_VSCROLL = 0x0004,
  WSF_CLOSE = 0x0008,     // has a close box
  WSF_INVISIBLE = 0x0010, // created hidden
  WSF_DISABLED = 0x0020,  // created disabled
};

// Creates a window with its outer rectangle, title, menubar resource (0
// none), parent (NULL_WIN for a top-level window), style and handler.  A
// W_CHILD window's rectangle is in its parent's client pixels.
// The handler gets E_WINDOW_CREATED before this returns.
WINDOW gui_create_window(int type, const GUI_RECT* rect, const char* title, int menu_bar_rid,
                         WINDOW parent, uint32_t style, GUI_EVENT_HANDLER handler);
// Destroys a window and its children (children first); each gets E_DESTROY.
// Destroying the task window ends the event loop.  Deferred while an event
// of that window is being dispatched.
void gui_destroy_window(WINDOW win);
bool gui_window_alive(WINDOW win);

void gui_set_title(WINDOW win, const char* title);  // shows at most 99 characters
// Copies the title (NUL-terminated, cut to size - 1) and returns buf.
char* gui_get_title(WINDOW win, char* buf, int size);

void gui_show_window(WINDOW win, bool show);  // no INIT/CLEANUP, objects are kept
bool gui_window_visible(WINDOW win);
void gui_enable_window(WINDOW win, bool enable);  // a disabled window takes no input
bool gui_window_enabled(WINDOW win);
// Raises the window; never shows a hidden one.
void gui_bring_to_front(WINDOW win);

// Outer rectangle (frame included) in screen pixels; client rectangle in
// the window's own pixels (top-left 0,0).
GUI_RECT* gui_get_outer_rect(WINDOW win, GUI_RECT* rect);
GUI_RECT* gui_get_client_rect(WINDOW win, GUI_RECT* rect);
void gui_move_window(WINDOW win, const GUI_RECT* outer_rect);
WINDOW gui_get_parent(WINDOW win);

// Repaint: gui_invalidate_rect (rect NULL = whole window) asks for a later
// repaint; gui_update_now paints what is invalid before it returns.  A
// repaint draws the kit's objects, then sends E_UPDATE (XIE_UPDATE for an
// interface's window) so the application draws its own content.
void gui_invalidate_rect(WINDOW win, const GUI_RECT* rect);
void gui_update_now(WINDOW win);

// ---------------------------------------------------------------------------
// Menus
// ---------------------------------------------------------------------------
// A menu is an array of items ended by an item with tag 0.  A top-level
// item's child is its drop-down menu.  Texts may hold "&" mnemonics.
enum : uint8_t {
  MENU_ENABLED = 0x01,
  MENU_CHECKED = 0x02,
  MENU_CHECKABLE = 0x04,
  MENU_SEPARATOR = 0x08,
};
struct gui_menu_item {
  int16_t tag = 0;
  char* text = nullptr;            // mem_alloc'd (mem_strdup); NULL for separators
  uint8_t flags = 0;
  gui_menu_item* child = nullptr;  // mem_alloc'd array ended by tag 0, or NULL
};

// The program's resources (what its resource script holds), handed to the
// toolkit before the program starts: menubars by resource id, accelerator
// tables (each serving the windows of one menubar) and about-box texts.
// Adding a resource id again replaces it.
struct gui_menu_resource {
  int level;         // 0: a menu of the bar; 1: an item of the menu above it
  int16_t tag;
  const char* text;  // NULL for a separator
  uint8_t flags;     // MENU_*
};
struct gui_accelerator {
  int letter;  // pressed with Control: 'X' for Ctrl+X
  int16_t tag;
};
void gui_add_menubar_resource(int rid, const gui_menu_resource* items, size_t count);
void gui_add_accelerator_resource(int rid, int menubar_rid, const gui_accelerator* keys, size_t count);
void gui_add_about_resource(int rid, const char* text);

// A new tree (mem_alloc'd) of the menubar resource, or NULL for an unknown id.
gui_menu_item* gui_load_menubar(int rid);
// Frees an item's text and its child menu (recursively); not the item itself.
void gui_free_menu_item(gui_menu_item* item);
// Frees a whole tree returned by gui_load_menubar.
void gui_free_menubar(gui_menu_item* tree);
// Installs the tree as the window's menubar; the toolkit takes ownership of
// the tree.  NULL removes the menubar.
void gui_set_menubar(WINDOW win, gui_menu_item* tree);

// Item state by tag, per window (every window has its own menubar instance).
void gui_enable_menu_item(WINDOW win, int tag, bool enable);
void gui_check_menu_item(WINDOW win, int tag, bool check);
bool gui_menu_item_enabled(WINDOW win, int tag);
bool gui_menu_item_checked(WINDOW win, int tag);
bool gui_menu_item_exists(WINDOW win, int tag);

// Menu tags the toolkit answers itself (never passed to a handler; F1 is
// Help Contents in every window), and the program's resource ids.
enum : int {
  MENU_HELP_CONTENTS = 32701,
  MENU_HELP_ABOUT = 32702,
  ACCEL_TABLE_HIERARCHY = 9001,
  MENUBAR_TASK = 1200,
  MENUBAR_HIERARCHY = 1250,
  ABOUT_BOX_RID = 1050,
};

// ---------------------------------------------------------------------------
// Timers
// ---------------------------------------------------------------------------
// A timer belongs to a window: every interval it sends E_TICK with its id to
// the window (for an interface's window: XIE_GUI_EVENT/E_TICK to the
// interface's callback).  It repeats until killed and dies with its window.
// Returns the id (never 0) or -1 when refused.
int32_t gui_set_timer(WINDOW win, int32_t milliseconds);
void gui_kill_timer(int32_t id);
// Timers exempt from being held back while a message box is up (blink timers
// keep running; the others fire once, when the event that showed the box has
// been handled).
void gui_timer_runs_during_boxes(int32_t id, bool runs);

// ---------------------------------------------------------------------------
// Message boxes, beeps and the busy cursor
// ---------------------------------------------------------------------------
// Modal: they return when closed; no other window gets input meanwhile.
// The text is a printf format: pass outside data only through "%s".
void gui_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
void gui_note(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Two or three buttons (b3 NULL for two); returns the index of the pressed
// button, 0 for b1.  Closing the box without a button (Escape, the window's
// close button) answers its "Cancel" button, or the last button when it has
// none; gui_ask_closed then tells that no button was pressed.
int gui_ask(const char* b1, const char* b2, const char* b3, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
bool gui_ask_closed();
// A prompt with an edit line holding at most max_len characters: the text,
// or nullopt when cancelled (an empty answer is "").
std::optional<std::string> gui_ask_string(const char* prompt, const char* initial, int max_len);

void gui_beep();
// The program's last word when the connection to the display is lost: the
// handler is called once, may keep the user's work in files but must call
// no gui_ or xi_ function (nothing can be shown any more), and the program
// ends when it returns.  A backend without a display never calls it.
void gui_set_display_lost_handler(void (*handler)());
// Shows the busy cursor until the event being handled has ended.
void gui_show_busy_cursor();

// ---------------------------------------------------------------------------
// Drawing
// ---------------------------------------------------------------------------
// Drawing goes into a window's client area (or a print window's page) with
// the window's current tools.  Patterns: PAT_HOLLOW draws nothing, every
// other pattern draws solid.  A pen of style 0 in the background colour is
// how a caller erases its lines.
enum : int {
  PAT_HOLLOW = 1,
  PAT_SOLID = 2,
  PAT_RUBBER = 3,
  PAT_SPECIAL = 8,
};
enum : int {
  M_COPY = 0,  // draw modes
  M_XOR = 1,
};
struct GUI_PEN {
  int width = 1;
  int pattern = PAT_SOLID;
  int style = 1;
  gui_color color = COLOR_BLACK;
};
struct GUI_BRUSH {
  int pattern = PAT_SOLID;
  gui_color color = COLOR_WHITE;
};
struct GUI_DRAW_TOOLS {
  GUI_PEN pen;
  GUI_BRUSH brush;
  int mode = M_COPY;
  gui_color fore_color = COLOR_BLACK;  // text colour
  gui_color back_color = COLOR_WHITE;  // text background
  bool opaque_text = false;
};

// Fonts: families 1 (fixed pitch) and 8 (the default sans); style bits are
// opaque (recorded); size in points.
struct GUI_FONT {
  int family = 8;
  int style = 0;
  int size = 9;
};
GUI_FONT gui_make_font(int family, int style, int points);

struct GUI_FONT_METRICS {
  int leading = 0;
  int ascent = 0;
  int descent = 0;
};

GUI_DRAW_TOOLS* gui_default_draw_tools(GUI_DRAW_TOOLS* tools);
GUI_DRAW_TOOLS* gui_get_draw_tools(WINDOW win, GUI_DRAW_TOOLS* tools);
void gui_set_draw_tools(WINDOW win, const GUI_DRAW_TOOLS* tools);
void gui_select_font(WINDOW win, const GUI_FONT* font);
void gui_get_font_metrics(WINDOW win, GUI_FONT_METRICS* metrics);
int gui_get_text_width(WINDOW win, const char* text, int len = -1);

void gui_move_to(WINDOW win, GUI_POINT p);
void gui_draw_line_to(WINDOW win, GUI_POINT p);
// As gui_draw_line_to; flag 1 draws an arrowhead at the line's start point.
void gui_draw_line_to_ex(WINDOW win, GUI_POINT p, int flag);
// Fills the rectangle with the brush and frames it with the pen.
void gui_draw_rect(WINDOW win, const GUI_RECT* rect);
// Draws the text with its baseline starting at (h, v).
void gui_draw_text(WINDOW win, int h, int v, const char* text, int len = -1);
// Draws an icon resource (1020, 1021, 1022, 1026, ...) with its top-left at p.
void gui_draw_icon(WINDOW win, GUI_POINT p, int icon_rid);

// ---------------------------------------------------------------------------
// Directories and files
// ---------------------------------------------------------------------------
constexpr int GUI_PATH_MAX = 260;
struct gui_dir {
  char path[GUI_PATH_MAX] = {};  // absolute path, no trailing separator (except "/")
};
struct gui_file_spec {
  gui_dir dir;
  char type[8] = {};              // extension without the dot, e.g. "DAT" ("" = any)
  char name[GUI_PATH_MAX] = {};   // chosen file name (with its extension), no directory
};

// Turns a path (absolute, or relative to the current directory; a trailing
// "/" or "\" is ignored) into a directory record; false when it is not an
// existing directory.
bool gui_path_to_dir(const char* path, gui_dir* dir);
char* gui_dir_to_path(const gui_dir* dir, char* buf, int size);
bool gui_get_current_dir(gui_dir* dir);
// Makes the directory the process's current directory; false on failure.
bool gui_set_current_dir(const gui_dir* dir);
// One saved current directory per gui_save_dir, restored by gui_restore_dir
// (a stack, so nested uses are safe).
void gui_save_dir();
void gui_restore_dir();

// Directory listing of the current directory, sorted by name, without "."
// and "..".  file_type GUI_LIST_DIRECTORIES lists the sub-directories; any
// other type lists files of that extension ("" every file).  pattern is a
// shell pattern ("" = every name).  flag is accepted and recorded.
#define GUI_LIST_DIRECTORIES "\x2F\x01\x02\x03"
struct gui_slist {
  std::vector<std::string> items;
};
gui_slist* gui_list_dir(const char* file_type, const char* pattern, int flag);
void gui_slist_free(gui_slist* list);
int gui_slist_count(const gui_slist* list);
const char* gui_slist_text(const gui_slist* list, int index);  // NULL past the end

// A file chooser showing spec->dir and the type; may name a file that does
// not exist yet.  On a choice `spec` holds its directory and name.
enum : int {
  FILE_RESULT_BAD = 0,
  FILE_RESULT_CANCEL = 1,
  FILE_RESULT_OK = 2,
};
int gui_ask_open_file(gui_file_spec* spec, const char* prompt);

// ---------------------------------------------------------------------------
// Printing
// ---------------------------------------------------------------------------
// A print job renders pages to a PDF file.  gui_print_job shows the print
// dialog (which asks for the file; default document_name + ".pdf" in the
// current directory), then runs the procedure.  Inside it the procedure
// opens a print window, draws pages between gui_begin_page and
// gui_end_page with the drawing calls above, and closes the window.
// gui_print_job returns false when the job failed (device or procedure);
// a cancelled dialog runs nothing and returns true.
struct gui_print_record {
  char paper[16] = "A4";   // "A4" or "Letter"
  bool landscape = false;
  int margin_points = 36;  // margin on every side
  int dpi = 300;           // printer pixels per inch
};
gui_print_record* gui_new_print_record();
void gui_free_print_record(gui_print_record* rec);
// The toolkit's page setup dialog on the application's print record (NULL)
// or the given one; false when cancelled.
bool gui_page_setup(gui_print_record* rec);

using GUI_PRINT_PROC = std::function<int()>;
bool gui_print_job(const GUI_PRINT_PROC& procedure, const char* document_name = nullptr);
WINDOW gui_open_print_window(const gui_print_record* rec, const char* title);
void gui_close_print_window(WINDOW win);
void gui_print_window_prepare(WINDOW win, int flag);
bool gui_begin_page(WINDOW win);
bool gui_end_page(WINDOW win);
// false once the job has been cancelled or has failed.
bool gui_print_continues();
// The file the running job writes (chosen in the print dialog); "" outside
// a job.
const char* gui_print_path();

// ---------------------------------------------------------------------------
// Console (the database rebuild's questions and messages)
// ---------------------------------------------------------------------------
// Text written appears as is (no line end added).  A read returns one line
// without its line end, or false at the end of input; while it waits, input
// is modal as with a message box.
void gui_console_write(const char* text);
bool gui_console_read_line(std::string* line);
// Sends the console to standard input and output instead of the backend's
// console (a program without windows).
void gui_console_use_stdio(bool on);
