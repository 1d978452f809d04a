// The XI kit: interfaces (windows with their objects) built from definition
// trees, forms, fields, buttons, static texts, rectangles, lines and virtual
// lists, the kit's events, and the kit's tree memory.
//
// Form units ("fu"): one form unit is 1/8 of the default font's character
// width across and 1/8 of its height down.  Object rectangles in
// definitions are in form units {top, left, bottom, right} relative to the
// interface's virtual (scrollable) area; the interface's own rectangle is in
// screen pixels (its client area).  With the headless backend's 8 x 16 pixel
// character one form unit is 1 pixel across and 2 pixels down.
//
// Guarantees the kit gives its callers (the dispatch rules):
//  1. xi_build_from_def of an interface queues XIE_INIT; xi_run_pending
//     delivers it before it returns.
//  2. Objects can be removed and rebuilt with the same cid at any time, also
//     inside callbacks; xi_get_obj finds the newest live one.
//  3. xi_remove may be called from any callback, also for the interface whose
//     callback is running.  The removed interface (and every interface in a
//     child window of its window) stops being alive at once: xi_itf_alive
//     answers false and it gets no more events.  XIE_CLEANUP (children first,
//     exactly once each) and the destruction happen when the outermost
//     dispatch has returned, or at once when no dispatch is running.  During
//     XIE_CLEANUP the interface's window, application value and objects can
//     still be read.
//  4. Handles are weak: calls on a removed object or interface do nothing and
//     answer 0 / false / an empty text.
//  5. Buttons are never toggled by the kit: check and radio buttons change
//     their state only through xi_check.
//  6. Disabled or hidden objects, and objects of disabled or hidden windows,
//     produce no events.
//  7. Writing a text (xi_set_text, xi_write_text) sends no event.
//  8. XIE_CHAR_FIELD comes before a key edits a field (every key reaching a
//     field, control keys included); the callback may refuse it or change
//     the code.  XIE_CHG_FIELD follows every change of the text by a key.
//  9. Focus is kept per interface.  Leaving a field sends XIE_OFF_FIELD,
//     entering one XIE_ON_FIELD; either may be refused (the focus stays).
//     xi_focus_to_quiet moves the focus without either event.
// 10. Raw events reach the interface's callback as XIE_GUI_EVENT before the
//     kit handles them (a refusal stops the kit, a changed key code is what
//     the kit then sees) and, for mouse presses, keys and size changes, as
//     XIE_GUI_POST_EVENT after it.  Timer ticks come as XIE_GUI_EVENT only.
// 11. A click on a button: GUI_EVENT(E_MOUSE_DOWN), POST(E_MOUSE_DOWN),
//     XIE_BUTTON on release over the button.  A double click adds
//     GUI_EVENT(E_MOUSE_DBL), POST(E_MOUSE_DBL), XIE_BUTTON.  Releases send
//     no pre or post event.
// 12. Every repaint ends with XIE_UPDATE.  User scrolling sends XIE_VIR_PAN;
//     scrolling by the application (xi_scroll_*) repaints but sends none.
// 13. Interface cids need not be unique; interfaces are known by handle.
// 14. A menu item that is disabled produces no XIE_COMMAND, neither from the
//     menu nor from an accelerator.
#pragma once

#include <cstddef>
#include <new>
#include <cstdint>
#include <string>

#include "toolkit/gui.h"

// ---------------------------------------------------------------------------
// Tree memory
// ---------------------------------------------------------------------------
// Zero-filled blocks that form a tree: releasing a block releases every block
// allocated under it.  A NULL parent makes a root.
void* xi_tree_alloc(size_t size, void* parent);
// Enlarges (or shrinks) the block in the tree: same parent, its children and
// its content (up to the smaller size) kept; new bytes are zero.  The block
// may move: use the returned pointer.  NULL block = xi_tree_alloc(size, NULL).
void* xi_tree_resize(void* block, size_t size);
void xi_tree_release(void* block);
// A destructor run on the block's memory when it is released (after its
// children).  Used for blocks that hold C++ objects (placement new).
void xi_tree_set_destructor(void* block, void (*destructor)(void* memory));
// The parent block, or NULL for a root.
void* xi_tree_parent(void* block);
// Allocates a T constructed in tree memory; released (and destroyed) with
// its parent.
template <typename T>
T* xi_tree_new(void* parent) {
  void* memory = xi_tree_alloc(sizeof(T), parent);
  T* object = new (memory) T();
  xi_tree_set_destructor(memory, [](void* m) { static_cast<T*>(m)->~T(); });
  return object;
}

// ---------------------------------------------------------------------------
// Objects, attributes, events
// ---------------------------------------------------------------------------

// A weak handle to a live kit object (interface, form, field, button, ...).
// {0} is "none".  Copies stay valid handles; a removed object's handle is
// simply no longer alive.
struct XI_OBJ {
  uint32_t id = 0;
  explicit operator bool() const { return id != 0; }
  friend bool operator==(XI_OBJ a, XI_OBJ b) { return a.id == b.id; }
  friend bool operator!=(XI_OBJ a, XI_OBJ b) { return a.id != b.id; }
};
constexpr XI_OBJ XI_NULL_OBJ{};

enum XI_OBJ_TYPE : int16_t {
  XIT_NONE = 0,
  XIT_ITF = 1,
  XIT_FORM = 2,
  XIT_FIELD = 3,
  XIT_BTN = 4,
  XIT_TEXT = 5,
  XIT_RECT = 6,
  XIT_LINE = 7,
  XIT_LIST = 8,
  XIT_COLUMN = 9,
};

// Attribute bits with a meaning to the kit; every other bit is kept as given
// (0x80 on fields, 0x143, 0x44, 0x641, 0x4141 ...).
enum : uint32_t {
  XI_ATR_ENABLED = 0x01,
  XI_ATR_VISIBLE = 0x40,
  XI_ATR_SELECTED = 0x1000,  // row attribute of a list: the row is selected
};

enum XI_BTN_TYPE : int16_t {
  XI_BTN_PUSH = 0,
  XI_BTN_RADIO = 1,  // kit button type 1
  XI_BTN_CHECK = 2,  // kit button type 2: check-style toggle
};

// Kit event types.  Codes below 100 are free for the application's own
// events (a pick list tells its owner of a choice with such a code).
enum : int16_t {
  XIE_INIT = 100,
  XIE_CLEANUP = 101,
  XIE_BUTTON = 102,
  XIE_CHAR_FIELD = 103,
  XIE_CHG_FIELD = 104,
  XIE_OFF_FIELD = 105,
  XIE_ON_FIELD = 106,
  XIE_GUI_EVENT = 107,
  XIE_GUI_POST_EVENT = 108,
  XIE_VIR_PAN = 109,
  XIE_COMMAND = 110,
  XIE_UPDATE = 111,
  XIE_GET_FIRST = 112,
  XIE_GET_LAST = 113,
  XIE_GET_NEXT = 114,
  XIE_GET_PREV = 115,
  XIE_GET_PERCENT = 116,
  XIE_CELL_REQUEST = 117,
  XIE_SELECT = 118,
  XIE_CHG_LIST = 119,  // the list's rows were scrolled by the user
};

// The virtual-list part of an event.  The kit never holds a list's rows: it
// asks the callback for the records it shows (a record is the application's
// number) and for every cell's text.
struct XI_LIST_REQUEST {
  // GET_FIRST: in percent (0..100) of the way into the records.
  // GET_NEXT / GET_PREV / GET_PERCENT / CELL_REQUEST: in the reference record.
  // GET_*: out the record found.  XIE_SELECT: the record of the row.
  int32_t record = 0;
  int percent = 0;           // GET_FIRST: in; GET_PERCENT: out
  uint32_t row_attrib = 0;   // GET_*: out (XI_ATR_SELECTED to show the row selected)
  bool first_request = false;  // GET_FIRST: the list's very first request
  // CELL_REQUEST
  int column = 0;            // column index, 0 = first
  int text_size = 0;         // room for the text, characters including the NUL
  std::string text;          // out; cut to text_size - 1 characters
  GUI_FONT font;             // out when has_font
  bool has_font = false;
  // XIE_SELECT
  int row = -1;              // row in the visible rows, 0 = top
  bool selected = true;      // the click selects the row (control-click on a selected row: false)
  bool dbl_click = false;
};

struct XI_EVENT {
  int16_t type = 0;          // XIE_* or an application code below 100
  bool refused = false;      // set by the callback to refuse the event
  int16_t index = 0;         // application events: e.g. the entry a pick list chose
  XI_OBJ obj;                // object concerned (button, field, list, column); the interface otherwise
  int chr = 0;               // XIE_CHAR_FIELD: the key code (may be changed)
  GUI_EVENT gui;             // XIE_GUI_EVENT / XIE_GUI_POST_EVENT: the raw event (may be changed)
  int tag = 0;               // XIE_COMMAND: the menu tag
  bool shift = false;        // XIE_BUTTON: shift held on the click
  bool dbl_click = false;    // XIE_BUTTON: the second click of a double click
  XI_LIST_REQUEST list;      // XIE_GET_*, XIE_CELL_REQUEST, XIE_SELECT
};

using XI_EVENT_HANDLER = void (*)(XI_OBJ itf, XI_EVENT* ev);

// ---------------------------------------------------------------------------
// Definitions
// ---------------------------------------------------------------------------
// A definition tree describes an interface (or objects to add to a live
// one).  Definitions live in tree memory: xi_tree_release on the root
// releases the whole tree.  The constructors below fill the common fields;
// the others are set directly on the definition.
struct XI_OBJ_DEF {
  XI_OBJ_TYPE type = XIT_NONE;
  int16_t cid = 0;
  uint32_t attrib = XI_ATR_VISIBLE | XI_ATR_ENABLED;
  GUI_RECT rect;             // objects: fu; interface: pixels (client area, screen coordinates)
  bool has_rect = false;     // interface: false = place it in the screen's centre
  std::string text;          // title, label, static text, field's initial text, column heading
  gui_color fore_color = 0;  // 0 = the kit's default
  gui_color back_color = 0;
  gui_color third_color = 0;  // fields: border colour; lists: the other colour slots

  // Interface
  XI_EVENT_HANDLER callback = nullptr;
  intptr_t app_data = 0;
  int menubar_rid = 0;       // 0 = none
  bool resizable = false;
  bool hscroll = false;
  bool vscroll = false;
  bool close_box = false;
  bool three_d = true;
  bool frame = false;        // the "frame flag": a resizable frame
  bool modal = false;        // application-modal: no other window gets input meanwhile
  WINDOW window = NULL_WIN;  // build into this existing window (made with gui_create_window)
  WINDOW parent_window = NULL_WIN;  // the new window is a child of this one

  // Field (v, h = rect.top, rect.left; width = rect.right - rect.left)
  int buf_len = 0;           // characters including the NUL
  bool multi_line = false;   // multi-line field: rect is the whole edit area
  bool read_only = false;
  bool has_button = false;   // pick button at the field's right edge
  int button_icon_rid = 0;   // 1026
  int16_t next_cid = 0;      // next field by Tab (0: the next field in definition order)

  // Button
  XI_BTN_TYPE btn_type = XI_BTN_PUSH;
  bool checked = false;
  bool default_button = false;  // Enter presses it
  int icon_rid = 0;

  // List (rect.top, rect.left = v, h; height in fu in rect.bottom - rect.top)
  int options = 0;           // list options, recorded
  // Column
  int text_size = 0;         // characters including the NUL
  int column_width = 0;      // fu

  // Children in order
  XI_OBJ_DEF* first_child = nullptr;
  XI_OBJ_DEF* next_sibling = nullptr;
  XI_OBJ_DEF* parent = nullptr;
};

// The constructors allocate under the parent's tree (a NULL parent makes a
// root) and link the new definition as the parent's last child.
XI_OBJ_DEF* xi_create_itf_def(int16_t cid, XI_EVENT_HANDLER callback, const GUI_RECT* rect_px,
                              const char* title, intptr_t app_data);
XI_OBJ_DEF* xi_add_form_def(XI_OBJ_DEF* parent, int16_t cid);
XI_OBJ_DEF* xi_add_field_def(XI_OBJ_DEF* parent, int16_t cid, int v, int h, int width, int buf_len,
                             uint32_t attrib);
XI_OBJ_DEF* xi_add_button_def(XI_OBJ_DEF* parent, int16_t cid, const GUI_RECT* rect_fu,
                              uint32_t attrib, const char* label, XI_BTN_TYPE type);
XI_OBJ_DEF* xi_add_text_def(XI_OBJ_DEF* parent, int16_t cid, const GUI_RECT* rect_fu,
                            uint32_t attrib, const char* text);
XI_OBJ_DEF* xi_add_rect_def(XI_OBJ_DEF* parent, int16_t cid, const GUI_RECT* rect_fu,
                            uint32_t attrib, gui_color fore, gui_color back);
XI_OBJ_DEF* xi_add_line_def(XI_OBJ_DEF* parent, int16_t cid, int v, int h1, int h2,
                            uint32_t attrib);
XI_OBJ_DEF* xi_add_list_def(XI_OBJ_DEF* parent, int16_t cid, int v, int h, int height,
                            uint32_t attrib);
XI_OBJ_DEF* xi_add_column_def(XI_OBJ_DEF* list, int16_t cid, uint32_t attrib, int width,
                              int text_size, const char* heading);

// Children of a definition, for walking the tree.
inline XI_OBJ_DEF* xi_def_first_child(XI_OBJ_DEF* def) { return def ? def->first_child : nullptr; }
inline XI_OBJ_DEF* xi_def_next(XI_OBJ_DEF* def) { return def ? def->next_sibling : nullptr; }

// The pixel rectangle the definition's content occupies, from (0, 0): the
// objects' extent plus the same margin on the right and bottom as on the
// left and top.
GUI_RECT* xi_def_extent(const XI_OBJ_DEF* def, GUI_RECT* rect_px);

// Builds an interface definition into a new window (or def->window) and
// returns the interface; XIE_INIT follows in xi_run_pending.  Any other
// definition is added to the live interface or form `parent` and the new
// object is returned.  The definition is not consumed.
XI_OBJ xi_build_from_def(const XI_OBJ_DEF* def, XI_OBJ parent);
// Delivers the kit's pending events (XIE_INIT of new interfaces) now.
void xi_run_pending();
// Removes an object or interface (see the dispatch rules).
void xi_remove(XI_OBJ obj);

// ---------------------------------------------------------------------------
// Kit start-up
// ---------------------------------------------------------------------------
void xi_pref_write(int id, int32_t value);  // recorded
int32_t xi_pref_read(int id);
void xi_default_font(const GUI_FONT* font);
void xi_startup();

// The kit's handler for windows made with gui_create_window that an
// interface is built into: raw events then go to that interface.
int32_t xi_window_handler(WINDOW win, GUI_EVENT* ev);

// ---------------------------------------------------------------------------
// Handles and lookup
// ---------------------------------------------------------------------------
bool xi_itf_alive(XI_OBJ itf);
bool xi_obj_alive(XI_OBJ obj);
bool xi_window_known(WINDOW win);  // the window hosts a live interface
XI_OBJ xi_get_obj(XI_OBJ itf, int16_t cid);  // the newest live object of that cid, or none
XI_OBJ xi_get_itf(XI_OBJ obj);               // the object's interface (itself for an interface)
XI_OBJ xi_win_to_itf(WINDOW win);
WINDOW xi_get_window(XI_OBJ obj);            // the window of the object's interface
XI_OBJ_TYPE xi_get_type(XI_OBJ obj);
int16_t xi_get_cid(XI_OBJ obj);
XI_OBJ xi_get_parent(XI_OBJ obj);
intptr_t xi_get_app_data(XI_OBJ itf);
// The interface definition's frame flag (a resizable frame).
bool xi_itf_frame(XI_OBJ itf);
void xi_set_app_data(XI_OBJ itf, intptr_t value);

// ---------------------------------------------------------------------------
// State of objects
// ---------------------------------------------------------------------------
// Attributes of objects and interfaces: visible (0x40) and enabled (0x01)
// take effect at once; for an interface they show/hide and enable/disable
// its window.
uint32_t xi_get_attrib(XI_OBJ obj);
void xi_set_attrib(XI_OBJ obj, uint32_t attrib);

bool xi_is_checked(XI_OBJ button);
void xi_check(XI_OBJ button, bool checked);

// Texts of fields, static texts, buttons (label), columns (heading) and
// interfaces (title).  Writing is silent; a field's text is cut to its limit.
std::string xi_get_text(XI_OBJ obj);
char* xi_get_text(XI_OBJ obj, char* buf, int size);
void xi_set_text(XI_OBJ obj, const char* text);
// The same as xi_set_text on a field (kept for the callers that write a
// chosen value back into a field).
void xi_write_text(XI_OBJ field, const char* text);
int xi_get_limit(XI_OBJ field);  // characters a field holds (its buf_len - 1)

// Caret and selection of a field, in characters; the caret is at `end`.
void xi_set_selection(XI_OBJ field, int start, int end);
void xi_get_selection(XI_OBJ field, int* start, int* end);

gui_color xi_get_fore_color(XI_OBJ obj);
void xi_set_fore_color(XI_OBJ obj, gui_color color);
// An interface's background colour.
void xi_set_back_color(XI_OBJ obj, gui_color color);
gui_color xi_get_back_color(XI_OBJ obj);

// Rectangles in the window's client pixels (scrolling applied).  For a field
// with a pick button, xi_get_rect excludes the button and xi_get_button_rect
// answers the button's rectangle (false without one).
GUI_RECT* xi_get_rect(XI_OBJ obj, GUI_RECT* rect_px);
bool xi_get_button_rect(XI_OBJ field, GUI_RECT* rect_px);
// The object's rectangle in form units as built.
GUI_RECT* xi_get_def_rect(XI_OBJ obj, GUI_RECT* rect_fu);

// ---------------------------------------------------------------------------
// Focus
// ---------------------------------------------------------------------------
// The focus object of an interface: a field or list, or the interface itself.
XI_OBJ xi_get_focus(XI_OBJ itf);
// Moves the focus with XIE_OFF_FIELD / XIE_ON_FIELD; false when either was
// refused (the focus then stays).  Also makes the object's window active.
bool xi_set_focus(XI_OBJ obj);
// Moves the focus without focus events.  An interface as the object: the
// interface itself takes the focus (no field has it).
void xi_focus_to_quiet(XI_OBJ obj);

// ---------------------------------------------------------------------------
// Scrolling and units
// ---------------------------------------------------------------------------
// The scrollable (virtual) extent of an interface in form units; independent
// of its objects.  Scroll bars follow it.
void xi_set_virtual_extent(XI_OBJ itf, int height_fu, int width_fu);
void xi_get_virtual_extent(XI_OBJ itf, int* height_fu, int* width_fu);
// Scroll positions in form units, clamped to [0, extent - visible size].
void xi_scroll_to(XI_OBJ itf, int v_fu, int h_fu);
void xi_scroll_by(XI_OBJ itf, int dv_fu, int dh_fu);
void xi_get_scroll_pos(XI_OBJ itf, int* v_fu, int* h_fu);
// The current scroll offsets in pixels (what to subtract from a virtual
// pixel position to draw it).
GUI_POINT xi_get_scroll_offsets(XI_OBJ itf);

// Form units <-> pixels with the default font.
GUI_POINT xi_fu_to_pu(GUI_POINT p_fu);
GUI_POINT xi_pu_to_fu(GUI_POINT p_px);
GUI_RECT xi_fu_to_pu(const GUI_RECT& r_fu);
GUI_RECT xi_pu_to_fu(const GUI_RECT& r_px);
int xi_fu_to_pu_h(int fu);  // across
int xi_fu_to_pu_v(int fu);  // down
int xi_pu_to_fu_h(int px);
int xi_pu_to_fu_v(int px);

// ---------------------------------------------------------------------------
// Virtual lists
// ---------------------------------------------------------------------------
// Rows are the visible rows (0 = top) with the records the callback gave.
// A row is 8 form units high (one line of the default font); a heading row
// is there when a column has a heading.  Around its columns a list adds
// XI_LIST_EXTRA_WIDTH_FU (borders and the vertical scroll bar), so a list
// of columns c1..cn is c1 + ... + cn + XI_LIST_EXTRA_WIDTH_FU wide.
constexpr int XI_LIST_EXTRA_WIDTH_FU = 24;
int xi_list_visible_rows(XI_OBJ list);  // how many rows the list's height holds
int xi_list_row_count(XI_OBJ list);     // rows filled now
int32_t xi_list_row_record(XI_OBJ list, int row);          // -1 when no such row
int xi_list_record_row(XI_OBJ list, int32_t record);       // -1 when not shown
uint32_t xi_list_get_row_attrib(XI_OBJ list, int row);
void xi_list_set_row_attrib(XI_OBJ list, int row, uint32_t attrib);
std::string xi_list_cell_text(XI_OBJ list, int row, int column);
// Scrolls by rows (negative up), asking for the records that come into view.
void xi_list_scroll(XI_OBJ list, int rows);
// Shows the list from its first record (GET_FIRST 0) or ending with its last
// record (GET_LAST, then GET_PREV).
void xi_list_show_first(XI_OBJ list);
void xi_list_show_last(XI_OBJ list);
// Asks for every visible row again, from the current top record.
void xi_list_refresh(XI_OBJ list);
// Removes a visible row and fills the list from below; false when there is
// no such row.
bool xi_list_delete_row(XI_OBJ list, int row);
