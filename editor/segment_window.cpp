// The segment window: opening the segment side, the segment buttons, the
// selection, the control and menu states of the segment side, the dispatch
// of menubar 1250's commands and the check of nested qualified loops.
#include "editor/segment_window.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "editor/app.h"
#include "editor/checkpoint.h"
#include "editor/clipboards.h"
#include "editor/data_window.h"
#include "editor/editor_state.h"
#include "editor/hierarchy_files.h"
#include "editor/hierarchy_menu.h"
#include "editor/loop_qualifiers.h"
#include "editor/loops.h"
#include "editor/message_dialog.h"
#include "editor/segment_attributes.h"
#include "editor/segment_controls.h"
#include "editor/window_helpers.h"
#include "hierarchy/loaders.h"

// Runs the segment window from one event handler, with the check marks of the row buttons as the
// record of what is selected. open_segment_window resets the shared state and builds the controls
// and attribute windows before the list window, whose XIE_INIT event then builds the buttons,
// converts the loop marks and draws the loops. Later clicks change the check marks, and the
// controls and menus are set from them. current_segment holds a row index in single selection but
// the number of checked rows while multi_select is on, so it must not be used as an index without
// checking the mode.
COUNT segment_double_click = 0;
gui_color background_colour = kLightGrey;

namespace {

constexpr uint32_t kOn = XI_ATR_VISIBLE | XI_ATR_ENABLED;

hierarchy_segment* seg(COUNT i) { return current_hierarchy->segments[i]; }

// The three windows of the segment side whose menus follow the selection.
void for_each_segment_side_window(void (*action)(WINDOW)) {
    // Slots without a window are skipped, so this can run while the segment side is only partly
    // open.
    for (int slot : {SLOT_SEGMENT_WINDOW, SLOT_SEGMENT_CONTROLS, SLOT_SEGMENT_ATTRIBUTES})
        if (editor_window_win[slot] != NULL_WIN) action(editor_window_win[slot]);
}

struct edit_menu_state {
    bool edit;    // Cut, Copy, Paste, Delete
    bool invert;  // Invert Selection
    bool qualify; // Qualify Loop
};
// Carries the state into apply_menu_state, because for_each_segment_side_window takes a plain
// function pointer that receives nothing but the window.
edit_menu_state pending_menu_state;

void apply_menu_state(WINDOW win) {
    gui_enable_menu_item(win, MENU_CLOSE, true);
    gui_enable_menu_item(win, MENU_SAVE_AS, true);
    gui_enable_menu_item(win, MENU_EXIT, true);
    gui_enable_menu_item(win, MENU_SAVE, save_allowed());
    for (int tag : {MENU_CUT, MENU_COPY, MENU_PASTE, MENU_DELETE})
        gui_enable_menu_item(win, tag, pending_menu_state.edit);
    gui_enable_menu_item(win, MENU_INVERT_SELECTION, pending_menu_state.invert);
    gui_enable_menu_item(win, MENU_QUALIFY_LOOP, pending_menu_state.qualify);
}

// The state must be stored before the loop starts, since apply_menu_state reads it for each
// window.
void set_menus(edit_menu_state state) {
    pending_menu_state = state;
    for_each_segment_side_window(apply_menu_state);
}

void show_segment_side(bool show) {
    for (int slot : {SLOT_SEGMENT_WINDOW, SLOT_SEGMENT_CONTROLS, SLOT_SEGMENT_ATTRIBUTES})
        if (editor_window_win[slot] != NULL_WIN) gui_show_window(editor_window_win[slot], show);
}

// First placement of the segment window: below the controls window and to
// the right of the attribute window.
GUI_RECT first_segment_window_rect() {
    GUI_RECT c{}, a{};
    const WINDOW controls = editor_window_win[SLOT_SEGMENT_CONTROLS];
    gui_get_outer_rect(controls, &c);
    gui_get_outer_rect(editor_window_win[SLOT_SEGMENT_ATTRIBUTES], &a);
    const int t = gui_get_value(controls, GUI_VAL_TITLE_HEIGHT);
    return GUI_RECT{c.bottom + t + 2, a.right + 4, a.bottom - t + 2, c.right - t + 2};
}

}  // namespace

XI_OBJ segment_window_itf() { return editor_window_itf[SLOT_SEGMENT_WINDOW]; }
WINDOW segment_window_win() { return editor_window_win[SLOT_SEGMENT_WINDOW]; }

// Save is refused for one combination: format type 'E' with the master origin. With no current
// hierarchy it is allowed.
bool save_allowed() {
    return !(current_hierarchy != nullptr && current_hierarchy->format_type == 'E' &&
             hierarchy_origin == HIERARCHY_ORIGIN_MASTER);
}

void set_initial_segment_side_menu(WINDOW win) {
    for (int tag : {MENU_OPEN, MENU_CLOSE, MENU_SAVE_AS, MENU_EXIT}) gui_enable_menu_item(win, tag, true);
    gui_enable_menu_item(win, MENU_SAVE, save_allowed());
    // Walks the tags as a numeric range, so every command numbered from MENU_CUT through
    // MENU_INVERT_SELECTION starts disabled. Renumbering the menu tags changes what this covers.
    for (int tag = MENU_CUT; tag <= MENU_INVERT_SELECTION; ++tag) gui_enable_menu_item(win, tag, false);
    gui_enable_menu_item(win, MENU_NEW, false);
}

void place_segment_side_window(int slot, XI_OBJ_DEF* def, const GUI_RECT& first) {
    def->rect = remembered_window_rect(slot, first);
    def->has_rect = true;
}

gui_color segment_button_colour(const hierarchy_segment* segment) {
    return segment->requirement == 'M' ? mandatory_colour : black_colour;
}

// ---------------------------------------------------------------------------
// Opening
// ---------------------------------------------------------------------------

void open_segment_window() {
    // Without a hierarchy nothing is reset or built, so the existing state stays as it was.
    if (current_hierarchy == nullptr) return;
    creating_loop = 0;
    controlling_loop = 0;
    creation_timer = control_timer = 0;
    current_segment = current_element = current_component = -1;
    multi_select = 0;
    segment_double_click = 0;
    // The data side handles are cleared so that none is left over from an earlier hierarchy.
    editor_window_itf[SLOT_DATA_WINDOW] = XI_NULL_OBJ;
    editor_window_win[SLOT_DATA_WINDOW] = NULL_WIN;
    editor_window_itf[SLOT_COMPOSITE_WINDOW] = XI_NULL_OBJ;
    editor_window_win[SLOT_COMPOSITE_WINDOW] = NULL_WIN;

    set_display_nouns(current_hierarchy->format_type);
    // These two windows come first because first_segment_window_rect measures both of them. That
    // call is an argument below, so it runs even when a remembered position exists.
    open_segment_controls();
    build_segment_attributes_window();

    build_list_window(SLOT_SEGMENT_WINDOW, kSegmentWindowCid, segment_window_event,
                      remembered_window_rect(SLOT_SEGMENT_WINDOW, first_segment_window_rect()), current_hierarchy->name);
}

void update_segment_window_extent() {
    // Each row takes 9 units below a margin of 4, so 10 rows give 94 and an empty hierarchy gives
    // 4. It has to be called again whenever segment_count changes.
    xi_set_virtual_extent(segment_window_itf(), 4 + 9 * segment_count, kSegmentExtentWidthFu);
}

// Ties row i to its button in three ways: the control id is kListButtonBaseCid + i, from which
// click handling recovers the index, the handle is kept in the segment for reading check marks,
// and the position key is set from the row. The window must already exist.
void build_segment_row_button(COUNT i, bool checked) {
    hierarchy_segment* s = seg(i);
    const GUI_RECT r{row_top_fu(i), 16, row_top_fu(i) + kRowButtonHeightFu, kBracketBaseFu};
    const int16_t cid = static_cast<int16_t>(kListButtonBaseCid + i);
    XI_OBJ_DEF* def = xi_add_button_def(nullptr, cid, &r, kOn, s->name, XI_BTN_CHECK);
    def->checked = checked;
    def->fore_color = segment_button_colour(s);
    mark_field_defs(def);
    xi_build_from_def(def, segment_window_itf());
    xi_tree_release(def);
    s->button_cid = cid;
    // The definition tree has been released by now, so the live object is looked up by its control
    // id.
    s->button = xi_get_obj(segment_window_itf(), cid);
    s->position_key = row_key(i);
}

void build_segment_buttons() {
    xi_set_virtual_extent(segment_window_itf(), 4, kSegmentExtentWidthFu);
    for (COUNT i = 0; i < segment_count; ++i) build_segment_row_button(i, false);
    update_segment_window_extent();
}

// Rows are visited from the top, and a qualified loop start lying inside another qualified loop
// loses its qualifiers. The affected loops are gathered into one message instead of one per loop.
void drop_nested_qualifiers() {
    std::string list;
    for (COUNT j = 0; j < segment_count; ++j) {
        hierarchy_segment* s = seg(j);
        if (!s->loop_start || s->qualifier_element == -1 || !is_inside_qualified_loop(j)) continue;
        if (!list.empty()) list += ", ";
        char entry[40];
        // Gives entries such as "N1 (3)", where the number is the zero-based row index. An entry
        // longer than 39 characters is cut off.
        std::snprintf(entry, sizeof entry, "%s (%d)", s->name, j);
        list += entry;
        drop_loop_qualifiers(s);
    }
    if (list.empty()) return;
    gui_error("%s%s%s", "The following qualified loops are nested inside other qualified loops.",
              " All qualifiers on these loops will be ignored.\n", list.c_str());
    // Reached only when something was dropped, so opening a hierarchy without nested qualifiers
    // does not mark it as modified here.
    hierarchy_modified = 1;
}

namespace {

// The order matters: building the buttons assigns the position keys that convert_loop_indexes
// needs. The checkpoint is written after nested qualifiers have been dropped, so it records the
// hierarchy in that state.
void initialise_segment_window(XI_OBJ itf) {
    set_initial_segment_side_menu(xi_get_window(itf));
    background_colour = kLightGrey;
    build_segment_buttons();
    convert_loop_indexes();
    drop_nested_qualifiers();
    draw_all_loops();
    write_checkpoint();
    if (current_hierarchy->format_type == 'F' && hierarchy_origin == HIERARCHY_ORIGIN_NEW)
        open_segment_pick_dialog(1);
}

}  // namespace

// ---------------------------------------------------------------------------
// Events
// ---------------------------------------------------------------------------

void segment_window_event(XI_OBJ itf, XI_EVENT* ev) {
    switch (ev->type) {
        case XIE_GUI_EVENT:
            switch (ev->gui.type) {
                case E_SIZE:
                    gui_update_now(xi_get_window(itf));
                    break;
                case E_MOUSE_DOWN:
                    // A double click that hit no button leaves the flag set. Clearing it here
                    // keeps the next single click from opening the data side.
                    segment_double_click = 0;
                    begin_selection_click(ev, commit_segment_attributes);
                    break;
                case E_MOUSE_DBL:
                    segment_double_click = 1;
                    break;
                case E_TICK:
                    loop_timer_tick(ev->gui.timer_id);
                    break;
                default:
                    break;
            }
            break;
        case XIE_GUI_POST_EVENT:
            if (ev->gui.type == E_MOUSE_DOWN) {
                // If the attribute values cannot be committed, the click neither ends the current
                // loop control nor starts another.
                if (!commit_segment_attributes()) break;
                // The running loop control is ended before the hit test, so clicking away from an
                // arrowhead simply ends it.
                if (controlling_loop) end_loop_control();
                COUNT start = -1;
                if (find_loop_arrowhead(ev->gui.where, &start)) start_loop_control(start);
            } else {
                xi_focus_to_quiet(itf);
            }
            break;
        case XIE_VIR_PAN:
            gui_update_now(xi_get_window(itf));
            break;
        case XIE_INIT:
            initialise_segment_window(itf);
            break;
        case XIE_BUTTON: {
            const COUNT i = static_cast<COUNT>(xi_get_cid(ev->obj) - kListButtonBaseCid);
            // Ids outside the row range are not segment buttons and are ignored.
            if (i >= 0 && i < segment_count) {
                // Loop creation takes precedence: while it runs, a click names the loop's end,
                // even as part of a double click, and the selection is not touched.
                if (creating_loop)
                    finish_loop_creation(ev->obj);
                else if (segment_double_click)
                    open_data_side_of_segment(i);
                else
                    click_segment_button(ev->obj);
            }
            segment_double_click = 0;
            break;
        }
        case XIE_CLEANUP:
            store_window_geometry(SLOT_SEGMENT_WINDOW, xi_get_window(itf));
            // Clears the timers and modes along with the window, so no loop operation appears to
            // be running when there is no window to show it.
            creation_timer = control_timer = 0;
            creating_loop = controlling_loop = 0;
            break;
        case XIE_COMMAND:
            do_segment_window_command(ev->tag);
            break;
        case XIE_UPDATE:
            // The loops are drawn rather than built as controls, so they have to be drawn again on
            // each update.
            draw_all_loops();
            break;
        default:
            break;
    }
}

// ---------------------------------------------------------------------------
// Selection
// ---------------------------------------------------------------------------

COUNT count_selected_segments() {
    COUNT n = 0;
    for (COUNT i = 0; i < segment_count; ++i)
        if (xi_is_checked(seg(i)->button)) ++n;
    return n;
}

COUNT first_selected_segment() {
    for (COUNT i = 0; i < segment_count; ++i)
        if (xi_is_checked(seg(i)->button)) return i;
    return -1;
}

// Yields an index only when exactly one row is selected. Multiple selection, no checked row or
// several checked rows all give -1, so callers must test for a negative result before indexing.
COUNT selected_segment() {
    if (current_hierarchy == nullptr || multi_select) return -1;
    // Without the segment window there are no buttons to read.
    if (!segment_window_itf())
        return current_segment >= 0 && current_segment < segment_count ? current_segment : static_cast<COUNT>(-1);
    COUNT found = -1;
    for (COUNT i = 0; i < segment_count; ++i) {
        if (!xi_is_checked(seg(i)->button)) continue;
        // A second checked button makes the selection ambiguous, whatever multi_select says.
        if (found >= 0) return -1;
        found = i;
    }
    return found;
}

void uncheck_all_segment_buttons() {
    for (COUNT i = 0; i < segment_count; ++i) xi_check(seg(i)->button, false);
}

void set_all_segment_button_attributes(uint32_t attrib) {
    for (COUNT i = 0; i < segment_count; ++i) xi_set_attrib(seg(i)->button, attrib);
}

void click_segment_button(XI_OBJ button) {
    const COUNT i = static_cast<COUNT>(xi_get_cid(button) - kListButtonBaseCid);
    if (i < 0 || i >= segment_count) return;
    // The old row's edits are committed before the selection moves. If that fails, the click
    // changes nothing and the old row stays selected.
    if (current_segment >= 0 && !commit_segment_attributes()) return;
    if (xi_is_checked(button)) {
        xi_check(button, false);
        // In single selection, clicking the checked row deselects it and leaves nothing selected.
        if (!multi_select) {
            uncheck_all_segment_buttons();
            current_segment = -1;
            reset_segment_controls();
            clear_segment_attributes();
        } else {
            // The clicked button is already unchecked, so this counts the remaining rows: 3
            // checked before the click gives 2. Zero is turned into -1, the value for no
            // selection.
            current_segment = count_selected_segments();
            if (current_segment == 0) {
                current_segment = -1;
                reset_segment_controls();
                clear_segment_attributes();
            } else {
                show_segment_attributes(first_selected_segment());
            }
        }
        return;
    }
    if (!multi_select) {
        uncheck_all_segment_buttons();
        reset_segment_controls();
        clear_segment_attributes();
        current_segment = i;
        enable_segment_attributes(true);
        show_segment_attributes(i);
    } else {
        // The clicked button is not checked until below, hence the added 1: with 2 rows checked,
        // the third click stores 3.
        current_segment = static_cast<COUNT>(count_selected_segments() + 1);
        show_segment_attributes(i);
    }
    // Checked first: the controls follow the selection the buttons show.
    xi_check(button, true);
    enable_segment_controls();
}

void open_data_side_of_segment(COUNT i) {
    if (i < 0 || i >= segment_count) return;
    // The segment shown on the data side is the one selected.
    current_segment = i;
    multi_select = 0;
    uncheck_all_segment_buttons();
    xi_check(seg(i)->button, true);
    enable_segment_controls();
    show_segment_attributes(i);
    // Elements are built the first time a segment is opened; later openings find the pointer set
    // and skip this.
    if (seg(i)->elements == nullptr) {
        gui_show_busy_cursor();
        build_segment_elements(i);
    }
    // The segment windows are hidden, not closed, so their buttons and check marks remain.
    show_segment_side(false);
    show_data_side();
}

// Stores the number of checked rows in current_segment, as multiple selection expects. With 5 rows
// and 2 checked it becomes 3; with all rows checked it becomes -1 and the attributes are cleared.
void invert_segment_selection() {
    for (COUNT i = 0; i < segment_count; ++i) xi_check(seg(i)->button, !xi_is_checked(seg(i)->button));
    current_segment = count_selected_segments();
    if (current_segment >= 1) {
        show_segment_attributes(first_selected_segment());
    } else {
        current_segment = -1;
        reset_segment_controls();
        clear_segment_attributes();
    }
}

// ---------------------------------------------------------------------------
// Control and menu states
// ---------------------------------------------------------------------------

void enable_segment_controls() {
    if (multi_select) {
        set_segment_control(SEG_CTRL_APPEND, false);
        set_segment_control(SEG_CTRL_DELETE, true);
        set_segment_control(SEG_CTRL_INSERT, false);
        set_segment_control(SEG_CTRL_ELEMENTS, false);
        set_segment_control(SEG_CTRL_LOOP, false);
        set_menus({false, true, false});
        enable_segment_attributes(false);
        return;
    }
    for (int16_t cid : {SEG_CTRL_APPEND, SEG_CTRL_DELETE, SEG_CTRL_INSERT, SEG_CTRL_ELEMENTS, SEG_CTRL_LOOP})
        set_segment_control(cid, true);
    const COUNT selected = selected_segment();
    // Qualify Loop needs a single selected row that starts a loop; the index test also protects
    // the lookup when selected_segment returns -1.
    const bool starts_loop = selected >= 0 && seg(selected)->loop_start;
    set_menus({true, false, starts_loop});
    enable_segment_attributes(true);
}

// The state for no selection: Append stays on because it adds at the end and needs no selected
// row.
void reset_segment_controls() {
    set_segment_control(SEG_CTRL_APPEND, true);
    for (int16_t cid : {SEG_CTRL_DELETE, SEG_CTRL_INSERT, SEG_CTRL_ELEMENTS, SEG_CTRL_LOOP})
        set_segment_control(cid, false);
    set_menus({false, false, false});
}

// ---------------------------------------------------------------------------
// Menu commands
// ---------------------------------------------------------------------------

void do_segment_window_command(int tag) {
    // A repeat value being edited and the attribute fields are stored before any command runs. If
    // either is refused the command is dropped, and that includes Close and Exit.
    if (controlling_loop && !store_controlled_loop_repeat()) return;
    if (!commit_segment_attributes()) return;
    // An Edit command while a loop is being created ends the creation first,
    // so that no row moves under the blinking start.
    if (creating_loop && tag >= MENU_CUT && tag <= MENU_INVERT_SELECTION) {
        cancel_loop_creation();
        // Brings the controls back in line with the selection before the Edit command runs.
        enable_segment_controls();
    }
    static const edit_menu_commands segment_side_edit{
        .cut = cut_segments,
        .copy = copy_segments,
        .paste = paste_segments,
        .remove = delete_selected_segments,
        .invert_selection = invert_segment_selection,
        .qualify_loop = qualify_loop,
    };
    do_hierarchy_menu_command(tag, CALLER_SEGMENT_WINDOW, segment_side_edit);
}

// ---------------------------------------------------------------------------
// Position keys
// ---------------------------------------------------------------------------

COUNT loops_in_key_form = 0;

// Searches from the top and returns the first match. A missing key gives segment_count, which is
// one past the last row, so callers must compare before indexing.
COUNT segment_index_of_key(COUNT position_key) {
    if (current_hierarchy == nullptr) return segment_count;
    for (COUNT i = 0; i < segment_count; ++i)
        if (seg(i)->position_key == position_key) return i;
    return segment_count;
}

// With key form on, a mark of 27 yields the row whose position key is 27, or segment_count if
// there is none. With it off, the mark is already an index and is returned unchanged, without a
// range check.
COUNT loop_segment_index(COUNT mark) { return loops_in_key_form ? segment_index_of_key(mark) : mark; }
