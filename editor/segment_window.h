// The segment window: the main window of the open hierarchy, one check-style
// button per segment (record of a flat file) with the loop brackets to their
// right, menubar 1250.  With the segment controls and segment attribute
// windows it forms the segment side of the editor.
//
// open_segment_window and segment_index_of_key are declared in
// editor/segment_side.h (the application shell calls them).
#pragma once

#include "editor/data_window.h"
#include "editor/segment_side.h"
#include "engine/engine.h"
#include "hierarchy/model.h"
#include "toolkit/gui.h"
#include "toolkit/xi.h"

constexpr int16_t kSegmentWindowCid = 100;
constexpr int kSegmentExtentWidthFu = 500;

// The menu tags of menubar 1250 (MENU_OPEN ... MENU_INVERT_SELECTION) are
// declared with the data window, which shares the menubar.

extern COUNT segment_double_click;
extern gui_color background_colour;

// The segment window's interface and window (none while it is not built).
XI_OBJ segment_window_itf();
WINDOW segment_window_win();

void segment_window_event(XI_OBJ itf, XI_EVENT* ev);
void do_segment_window_command(int tag);
void click_segment_button(XI_OBJ button);
COUNT count_selected_segments();
// Index of the first checked segment button, -1 when none is checked.
COUNT first_selected_segment();
// The one selected segment, read from the buttons: the only checked one,
// outside a shift selection; -1 when none or several are checked.  While
// several are selected current_segment holds their number, and a plain
// click on the window's background ends the shift state without changing
// it: an index is only ever taken from here.
COUNT selected_segment();
void uncheck_all_segment_buttons();
// Sets every segment button's attributes (visible and enabled 0x41, ...).
void set_all_segment_button_attributes(uint32_t attrib);
void build_segment_buttons();
// Builds (or rebuilds) row i's button for segment i, checked as asked.
void build_segment_row_button(COUNT i, bool checked);
// The scrollable extent for the current number of rows: 4 + 9 x rows.
void update_segment_window_extent();
void enable_segment_controls();
void reset_segment_controls();
void invert_segment_selection();
void drop_nested_qualifiers();
// The colour of a segment's list button: red for 'M', black otherwise.
gui_color segment_button_colour(const hierarchy_segment* segment);
// The Save rule: disabled for an EDI hierarchy made from a master hierarchy.
bool save_allowed();
// Menu items of a segment-side window at its initialisation.
void set_initial_segment_side_menu(WINDOW win);
// Places a segment-side window from its geometry slot, creating the slot
// with the first placement when it is empty.
void place_segment_side_window(int slot, XI_OBJ_DEF* def, const GUI_RECT& first);
// Opens the data side on segment i (the double click and the "%ss" control).
void open_data_side_of_segment(COUNT i);
