// The data window: one check button per element (field) of the current
// segment (record), the selection of elements, the enabling of the data
// side's buttons and menu items by that selection, the command handling of
// the hierarchy windows' menu in the four data-side windows, and the commit
// of pending edits of the data attribute window that runs before every
// command and every change of selection.
#pragma once

#include <cstddef>

#include "engine/engine.h"
#include "hierarchy/model.h"
#include "toolkit/xi.h"

// Control ids of the data window.
constexpr int16_t kDataWindowCid = 105;

// Menu tags of menubar 1250.
enum : int {
    MENU_NEW = 1261,
    MENU_OPEN = 1262,
    MENU_CLOSE = 1263,
    MENU_SAVE = 1264,
    MENU_SAVE_AS = 1265,
    MENU_EXIT = 1266,
    MENU_PAGE_SETUP = 1267,
    MENU_PRINT = 1268,
    MENU_CUT = 1271,
    MENU_COPY = 1272,
    MENU_PASTE = 1273,
    MENU_DELETE = 1274,
    MENU_QUALIFY_LOOP = 1275,
    MENU_INVERT_SELECTION = 1276,
};

// Flags of the data window (reset by every mouse-down in it).
extern COUNT button_seen;        // an element button reported a click
extern COUNT double_click_seen;  // a double click arrived

void build_data_window();
void fill_data_window();
// "(name) description" for an EDI item with a description, else the name.
// The item is element e of the current segment, or its component c.
void format_item_label(COUNT element_index, COUNT component_index, char* label_out, size_t size);
void data_window_event(XI_OBJ itf, XI_EVENT* ev);
void element_button_clicked(XI_OBJ button);
COUNT count_selected_elements();

// The single selection of the data side, read from its checked buttons.
// While several items are selected current_element (current_component)
// holds their number, and a plain click on a list's background ends the
// shift state without changing that number: an index is therefore only
// ever taken from the buttons.
struct data_item_position {
    COUNT element = -1;     // -1: no single item selected
    COUNT component = -1;   // -1: the element itself
};
// Components are selected: some component button of the composite window
// is checked (the composite's own button then is not).
bool components_selected();
// The one selected item, outside a shift selection: the only checked
// component (with its composite's index) when components are selected,
// else the only checked element.
data_item_position single_selected_item();
// The item of single_selected_item, which the attribute window shows and
// edits; nullptr when there is none.
hierarchy_element* shown_data_item();
void enable_for_element_selection();
void enable_for_no_element_selection();
void invert_element_selection();
void do_data_window_command(int tag);
// 1 when the pending edits were applied (or there were none), 0 when a check refused them.
int commit_data_attributes();

// Shows the data side for current_segment in place of the segment side
// (which the caller has hidden): builds the data controls, data attribute
// and data windows the first time, else shows them again with cleared
// attributes and the segment's description as the data window's title;
// then fills the data window.
void show_data_side();
// Back to the segment side (the double click on the data window's
// background and the data controls' back button).
void return_to_segment_window();

// 1 when the Save item is enabled: not for an EDI hierarchy new from a master one.
bool save_item_enabled();
// Sets 1262 Open (when open_item), 1263 Close, 1265 Save As, 1266 Exit on and
// 1264 by the Save rule in the window's menubar; 1271 to 1276 off.
void set_initial_data_menu(WINDOW win, bool open_item);
// The file items (Close, Save As, Exit, Save by its rule) and the edit items
// of a data-side window for a selection state of elements or components.
enum selection_state { NO_SELECTION, ONE_SELECTED, SEVERAL_SELECTED };
void set_selection_items(WINDOW win, selection_state state);
// The data attribute window's title and enabled state.
void set_attributes_title(const char* title);
void enable_attributes_window(bool enable);
// Repaints the interface's window at once.
void repaint_now(XI_OBJ itf);
// 4 + 9 form units per row: the scrollable height of a list of rows.
int list_extent_for_rows(int rows);
// The index of the first checked item button of a list, -1 when none.
COUNT first_checked_item(hierarchy_element* const* items, COUNT count);
// The index of the only checked item button of a list, -1 when none or several.
COUNT only_checked_item(hierarchy_element* const* items, COUNT count);

// Builds a resizable list window with scroll bars and menubar 1250 (the
// segment, data and composite windows) into its slot and delivers its XIE_INIT.
XI_OBJ build_list_window(int slot, int16_t cid, XI_EVENT_HANDLER callback, const GUI_RECT& rect, const char* title);
// The rectangle of a window's geometry slot; the first time (empty slot)
// the slot is created with first_placement.
GUI_RECT remembered_window_rect(int slot, const GUI_RECT& first_placement);
// Clears the window slot when it still holds this interface.
void forget_editor_window(int slot, XI_OBJ itf);
// A window of the slot is being removed (its XIE_CLEANUP): its place is
// remembered for the next time, and the slot forgets it.
void store_and_forget_window(int slot, XI_OBJ itf);
