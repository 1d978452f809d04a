/*
 * Lists the current segment's elements as check buttons and turns clicks and menu commands on them
 * into selection changes, attribute display and menu states. The checked buttons are the record of
 * what is selected; current_element holds an index after a plain click but a count during a shift
 * selection, so single_selected_item reads the buttons instead. Button clicks, menu commands and
 * the way back to the segment side run commit_data_attributes first, while the buttons still name
 * the item being edited, and stop if it refuses. The data-side windows are hidden rather than
 * destroyed on the way back, whereas the element buttons are removed then and rebuilt by the next
 * fill.
 */
#include "editor/data_window.h"

#include <cstdio>
#include <cstring>

#include "editor/app.h"
#include "editor/composite_window.h"
#include "editor/data_attributes.h"
#include "editor/data_controls.h"
#include "editor/clipboards.h"
#include "editor/segment_attributes.h"
#include "editor/hierarchy_report.h"
#include "editor/editor_state.h"
#include "editor/hierarchy_files.h"
#include "editor/hierarchy_menu.h"
#include "editor/message_dialog.h"
#include "editor/window_helpers.h"
#include "toolkit/gui.h"

// This flag and the next one tell a double click on a button from one on the background. On a
// button the order mouse-down, button, double click, button toggles once: the double click finds
// button_seen set and stays, and the second button event is swallowed. On the background no button
// event comes, so button_seen is still 0 and the double click leaves the data side.
COUNT button_seen = 0;
COUNT double_click_seen = 0;

namespace {

// The bounds test comes before the indexing, so a current_segment of -1 or one past the end gives
// nullptr. A non-null result also proves that current_hierarchy is set, which format_item_label
// relies on.
hierarchy_segment* shown_segment() {
    if (current_hierarchy == nullptr || current_segment < 0 || current_segment >= segment_count) return nullptr;
    return current_hierarchy->segments[current_segment];
}

// Null until the data window is built and again after its cleanup; show_data_side uses this to
// choose between showing and building.
XI_OBJ data_itf() { return editor_window_itf[SLOT_DATA_WINDOW]; }

// Both ends are included, and the range walks the numeric tags, so it relies on the edit tags
// being consecutive: MENU_CUT to MENU_INVERT_SELECTION covers 1271 to 1276. A tag inserted between
// them would be switched along with the rest.
void enable_menu_range(WINDOW win, int first, int last, bool enable) {
    for (int tag = first; tag <= last; ++tag) gui_enable_menu_item(win, tag, enable);
}

// The menu items every data-side window sets the same way whatever the
// selection: Close, Save As and Exit on, Save by the Save rule.
void set_file_items(WINDOW win) {
    // A slot holds NULL_WIN while its window does not exist, so callers may pass slots without
    // testing them.
    if (win == NULL_WIN) return;
    gui_enable_menu_item(win, MENU_CLOSE, true);
    gui_enable_menu_item(win, MENU_SAVE_AS, true);
    gui_enable_menu_item(win, MENU_EXIT, true);
    gui_enable_menu_item(win, MENU_SAVE, save_item_enabled());
}

}  // namespace

// Each state sets the whole range from Cut to Invert Selection, so nothing carries over from the
// state before and the calls can come in any order.
void set_selection_items(WINDOW win, selection_state state) {
    if (win == NULL_WIN) return;
    set_file_items(win);
    switch (state) {
        case NO_SELECTION:
            enable_menu_range(win, MENU_CUT, MENU_INVERT_SELECTION, false);
            break;
        case ONE_SELECTED:
            enable_menu_range(win, MENU_CUT, MENU_DELETE, true);
            // Qualify Loop has no command on the data side: it stays off here.
            gui_enable_menu_item(win, MENU_QUALIFY_LOOP, false);
            gui_enable_menu_item(win, MENU_INVERT_SELECTION, false);
            break;
        case SEVERAL_SELECTED:
            // Cut, Copy, Paste and Delete go off in the menu for a shift selection, while
            // enable_for_element_selection keeps the Delete button of the data controls on.
            enable_menu_range(win, MENU_CUT, MENU_QUALIFY_LOOP, false);
            gui_enable_menu_item(win, MENU_INVERT_SELECTION, true);
            break;
    }
}

void set_attributes_title(const char* title) {
    XI_OBJ itf = editor_window_itf[SLOT_DATA_ATTRIBUTES];
    if (itf) xi_set_text(itf, title);
}

void enable_attributes_window(bool enable) {
    if (editor_window_win[SLOT_DATA_ATTRIBUTES] != NULL_WIN)
        gui_enable_window(editor_window_win[SLOT_DATA_ATTRIBUTES], enable);
}

// The invalidation has to come first: the update paints what has been marked as needing it.
void repaint_now(XI_OBJ itf) {
    WINDOW win = xi_get_window(itf);
    if (win == NULL_WIN) return;
    gui_invalidate_rect(win, nullptr);
    gui_update_now(win);
}

namespace {

// A data clipboard operation on the selected component or element.
void clipboard_op(bool on_component, void (*component_op)(), void (*element_op)()) {
    (on_component ? component_op : element_op)();
}

void uncheck_all_element_buttons() {
    hierarchy_segment* s = shown_segment();
    if (s == nullptr) return;
    for (COUNT i = 0; i < s->element_count; ++i) xi_check(s->elements[i]->button, false);
}

// After a change of a shift selection the composite window stays only while
// its composite is the one element selected.  The elements are the
// selection then: a component that was selected is no longer, so that one
// level alone is ever checked.
void keep_composite_window_only_for_its_composite() {
    // The index range is tested before the composite's button is read. For example, with the
    // composite at index 2 and elements 2 and 5 checked, the count is 2 and the window goes; with
    // only element 2 checked it stays.
    if (!composite_window_open()) return;
    hierarchy_segment* s = shown_segment();
    if (s == nullptr || composite_element < 0 || composite_element >= s->element_count ||
        count_selected_elements() != 1 || !xi_is_checked(s->elements[composite_element]->button)) {
        remove_composite_window();
        return;
    }
    if (hierarchy_element* composite = shown_composite())
        for (COUNT i = 0; i < composite->component_count; ++i) xi_check(composite->components[i]->button, false);
    // Matches the buttons just unchecked: neither an index nor a count of components is valid any
    // more.
    current_component = -1;
}

}  // namespace

// ---------------------------------------------------------------------------
// Shared helpers of the data side
// ---------------------------------------------------------------------------

bool save_item_enabled() {
    // Both conditions must hold to turn Save off, so with no hierarchy loaded the result is true.
    return !(current_hierarchy != nullptr && current_hierarchy->format_type == 'E' &&
             hierarchy_origin == HIERARCHY_ORIGIN_MASTER);
}

void set_initial_data_menu(WINDOW win, bool open_item) {
    if (win == NULL_WIN) return;
    gui_enable_menu_item(win, MENU_OPEN, open_item);
    set_file_items(win);
    enable_menu_range(win, MENU_CUT, MENU_INVERT_SELECTION, false);
}

// Rows are placed 8 units apart but counted as 9 here, which leaves growing room below the last
// one. With 10 rows the last button ends at 4 + 72 + 6 = 82 and the extent is 94.
int list_extent_for_rows(int rows) { return 4 + 9 * rows; }

COUNT first_checked_item(hierarchy_element* const* items, COUNT count) {
    for (COUNT i = 0; i < count; ++i)
        if (xi_is_checked(items[i]->button)) return i;
    return -1;
}

// Stops at the second checked button, so a caller cannot mistake the first of several for a single
// selection.
COUNT only_checked_item(hierarchy_element* const* items, COUNT count) {
    COUNT found = -1;
    for (COUNT i = 0; i < count; ++i) {
        if (!xi_is_checked(items[i]->button)) continue;
        if (found >= 0) return -1;
        found = i;
    }
    return found;
}

// Only the first call for an empty slot uses first_placement; later calls return what the slot
// holds, whatever is passed. Without a geometry table nothing is remembered and the argument comes
// straight back.
GUI_RECT remembered_window_rect(int slot, const GUI_RECT& first_placement) {
    if (window_geometry_table == nullptr) return first_placement;
    window_rect* stored = window_geometry_table[slot];
    if (stored == nullptr) {
        // The table is passed as the parent of the allocation, so the rectangle belongs to the
        // table and the caller must not free it. The coordinates are narrowed to 16 bits when
        // stored.
        stored = static_cast<window_rect*>(xi_tree_alloc(sizeof(window_rect), window_geometry_table));
        stored->top = static_cast<int16_t>(first_placement.top);
        stored->left = static_cast<int16_t>(first_placement.left);
        stored->bottom = static_cast<int16_t>(first_placement.bottom);
        stored->right = static_cast<int16_t>(first_placement.right);
        window_geometry_table[slot] = stored;
    }
    return GUI_RECT{stored->top, stored->left, stored->bottom, stored->right};
}

void forget_editor_window(int slot, XI_OBJ itf) {
    // A cleanup that arrives after the slot was given to a newer interface must not wipe the newer
    // handles.
    if (editor_window_itf[slot] != itf) return;
    editor_window_itf[slot] = XI_NULL_OBJ;
    editor_window_win[slot] = NULL_WIN;
}

// Called while the interface still exists, since the window whose place is stored is looked up
// from it and not from the slot.
void store_and_forget_window(int slot, XI_OBJ itf) {
    store_window_geometry(slot, xi_get_window(itf));
    forget_editor_window(slot, itf);
}

// ---------------------------------------------------------------------------
// Building and filling
// ---------------------------------------------------------------------------

void build_data_window() {
    // The data controls and data attributes windows must already exist, because the first
    // placement is measured from their outer rectangles.
    hierarchy_segment* s = shown_segment();
    // 2. First placement: below the data controls, right of the data attributes.
    GUI_RECT c{}, a{};
    gui_get_outer_rect(editor_window_win[SLOT_DATA_CONTROLS], &c);
    gui_get_outer_rect(editor_window_win[SLOT_DATA_ATTRIBUTES], &a);
    const int t = gui_get_value(editor_window_win[SLOT_DATA_CONTROLS], GUI_VAL_TITLE_HEIGHT);
    // The members are in the order top, left, bottom, right. With a title height of 20, controls
    // ending at bottom 80 and right 640, and attributes ending at bottom 400 and right 200, the
    // result is top 102, left 204, bottom 382, right 622.
    GUI_RECT first{c.bottom + t + 2, a.right + 4, a.bottom - t + 2, c.right - t + 2};
    GUI_RECT rect = remembered_window_rect(SLOT_DATA_WINDOW, first);

    // 1., 3. The window, titled with the segment's description.
    build_list_window(SLOT_DATA_WINDOW, kDataWindowCid, data_window_event, rect, s ? s->description : "");
}

XI_OBJ build_list_window(int slot, int16_t cid, XI_EVENT_HANDLER callback, const GUI_RECT& rect, const char* title) {
    XI_OBJ_DEF* def = xi_create_itf_def(cid, callback, &rect, title, 0);
    def->resizable = true;
    def->hscroll = true;
    def->vscroll = true;
    def->close_box = false;
    def->three_d = true;
    def->frame = true;
    def->menubar_rid = MENUBAR_HIERARCHY;
    mark_field_defs(def);
    XI_OBJ itf = xi_build_from_def(def, XI_NULL_OBJ);
    // The slot is filled before the pending events run, so that handlers reached from
    // xi_run_pending can already find the window through it.
    editor_window_itf[slot] = itf;
    editor_window_win[slot] = xi_get_window(itf);
    xi_run_pending();
    // The definition is only the template for the build; the interface that was built from it
    // stays.
    xi_tree_release(def);
    return itf;
}

// Only adds buttons and removes none, so the list must be empty on entry. return_to_segment_window
// sees to that by removing the old buttons before another segment can be shown.
void fill_data_window() {
    hierarchy_segment* s = shown_segment();
    XI_OBJ itf = data_itf();
    if (s == nullptr || !itf) return;
    int height = 0, width = 0;
    xi_get_virtual_extent(itf, &height, &width);
    for (COUNT i = 0; i < s->element_count; ++i) {
        hierarchy_element* e = s->elements[i];
        char label[160];
        format_item_label(i, -1, label, sizeof label);
        // Same top as list_row_of, with a height of 6 out of the 8 units of a row. Index 3 gives
        // top 28 and bottom 34.
        GUI_RECT r{4 + 8 * i, 16, 4 + 8 * i + 6, 480};
        XI_OBJ_DEF* def = xi_add_button_def(nullptr, static_cast<int16_t>(kListButtonBaseCid + i), &r,
                                            XI_ATR_VISIBLE | XI_ATR_ENABLED, label, XI_BTN_CHECK);
        def->checked = false;
        // The mandatory colour wins over the composite one, so a mandatory composite is not
        // recognisable as a composite by its colour.
        if (e->requirement == 'M')
            def->fore_color = mandatory_colour;
        else if (is_composite(e))
            def->fore_color = composite_colour;
        xi_build_from_def(def, itf);
        xi_tree_release(def);
        // The control id carries the element's index: element_button_clicked subtracts the same
        // base to get it back. Ids and element order must therefore stay in step when elements are
        // inserted or deleted.
        e->button_cid = static_cast<COUNT>(kListButtonBaseCid + i);
        e->button = xi_get_obj(itf, e->button_cid);
        // The vertical middle of the row: for index 3 this is 28 + 3 = 31.
        e->button_key = static_cast<COUNT>(r.top + 3);
    }
    // The height follows the number of rows, while the width read at the start is handed back
    // unchanged.
    xi_set_virtual_extent(itf, list_extent_for_rows(s->element_count), width);
    xi_scroll_to(itf, 0, 0);
}

// The output is emptied before the indexes are checked, so an index out of range yields an empty
// label rather than leaving the buffer unset. A negative component_index means the element itself.
// Text longer than the buffer is cut and still terminated.
void format_item_label(COUNT element_index, COUNT component_index, char* label_out, size_t size) {
    if (size == 0) return;
    label_out[0] = '\0';
    hierarchy_segment* s = shown_segment();
    if (s == nullptr || element_index < 0 || element_index >= s->element_count) return;
    const hierarchy_element* item = s->elements[element_index];
    if (component_index >= 0) {
        if (component_index >= item->component_count) return;
        item = item->components[component_index];
    }
    const char* name = item->name ? item->name : "";
    if (current_hierarchy->format_type == 'E' && item->description[0] != '\0')
        std::snprintf(label_out, size, "(%s) %s", name, item->description);
    else
        std::snprintf(label_out, size, "%s", name);
}

void show_data_side() {
    hierarchy_segment* s = shown_segment();
    if (s == nullptr) return;
    // An existing data window is reused and only needs its attributes cleared and its title
    // changed. Otherwise the three windows are built with the data window last, since its
    // placement depends on the other two.
    if (data_itf()) {
        show_data_attributes(-1, -1);
        gui_show_window(editor_window_win[SLOT_DATA_WINDOW], true);
        gui_show_window(editor_window_win[SLOT_DATA_CONTROLS], true);
        gui_show_window(editor_window_win[SLOT_DATA_ATTRIBUTES], true);
        xi_set_text(data_itf(), s->description);
    } else {
        build_data_controls_window();
        build_data_attributes_window();
        build_data_window();
    }
    fill_data_window();
}

// ---------------------------------------------------------------------------
// Events
// ---------------------------------------------------------------------------

void data_window_event(XI_OBJ itf, XI_EVENT* ev) {
    switch (ev->type) {
        case XIE_VIR_PAN:
            repaint_now(itf);
            break;
        case XIE_GUI_EVENT:
            switch (ev->gui.type) {
                case E_SIZE:
                    repaint_now(itf);
                    break;
                case E_MOUSE_DOWN:
                    // Both flags start afresh with the press, so a double click is judged only by
                    // the button events that followed it.
                    button_seen = 0;
                    double_click_seen = 0;
                    begin_selection_click(ev, commit_data_attributes);
                    break;
                case E_MOUSE_DBL:
                    double_click_seen = 1;
                    // A double click on the background, not on a button.
                    if (button_seen == 0) return_to_segment_window();
                    break;
                default:
                    break;
            }
            break;
        case XIE_INIT:
            set_initial_data_menu(xi_get_window(itf), true);
            break;
        case XIE_BUTTON:
            // The second button event of a double click is dropped here; otherwise it would undo
            // the selection made by the first. The flag is then cleared so that the next single
            // click counts again.
            if (!double_click_seen) element_button_clicked(ev->obj);
            double_click_seen = 0;
            button_seen = 1;
            break;
        case XIE_CLEANUP:
            store_and_forget_window(SLOT_DATA_WINDOW, itf);
            break;
        case XIE_COMMAND:
            do_data_window_command(ev->tag);
            break;
        case XIE_UPDATE:
            xi_focus_to_quiet(itf);
            break;
        default:
            break;
    }
}

// Leaves the data side in the state show_data_side expects: windows hidden but alive, no element
// buttons, nothing selected. The commit has to precede the removal of the buttons, as it finds the
// edited item through them.
void return_to_segment_window() {
    // 1. The shown item's edits are committed; a refused check keeps the data side open.
    if (!commit_data_attributes()) return;
    // 2. No element is current; the data side is hidden.
    current_element = -1;
    gui_show_window(editor_window_win[SLOT_DATA_WINDOW], false);
    gui_show_window(editor_window_win[SLOT_DATA_CONTROLS], false);
    gui_show_window(editor_window_win[SLOT_DATA_ATTRIBUTES], false);
    // 3. The element buttons and the composite window go.
    if (hierarchy_segment* s = shown_segment()) {
        for (COUNT i = 0; i < s->element_count; ++i) {
            xi_remove(s->elements[i]->button);
            // The elements outlive their buttons, so the handle is cleared to keep a removed
            // object from being used later.
            s->elements[i]->button = XI_NULL_OBJ;
        }
    }
    current_component = -1;
    remove_composite_window();
    // 4. The menus for no selection.
    enable_for_no_element_selection();
    // A shift state left set would make single_selected_item report nothing when the data side is
    // next opened.
    multi_select = 0;
    // 5. The segment side shows again, titled with the hierarchy.
    if (current_hierarchy != nullptr) gui_set_title(editor_window_win[SLOT_SEGMENT_WINDOW], current_hierarchy->name);
    gui_show_window(editor_window_win[SLOT_SEGMENT_WINDOW], true);
    gui_show_window(editor_window_win[SLOT_SEGMENT_CONTROLS], true);
    gui_show_window(editor_window_win[SLOT_SEGMENT_ATTRIBUTES], true);
    show_segment_attributes(current_segment);
}

// ---------------------------------------------------------------------------
// Selection
// ---------------------------------------------------------------------------

COUNT count_selected_elements() {
    hierarchy_segment* s = shown_segment();
    if (s == nullptr) return 0;
    COUNT n = 0;
    for (COUNT i = 0; i < s->element_count; ++i)
        if (xi_is_checked(s->elements[i]->button)) ++n;
    return n;
}

bool components_selected() { return count_selected_components() > 0; }

// Components take precedence over elements. With only component 2 of the composite at index 4
// checked the result is element 4, component 2. If several components are checked both members
// stay -1; the search does not fall back to the elements.
data_item_position single_selected_item() {
    data_item_position at;
    hierarchy_segment* s = shown_segment();
    if (s == nullptr || multi_select) return at;
    if (components_selected()) {
        hierarchy_element* composite = shown_composite();
        const COUNT c = only_checked_item(composite->components, composite->component_count);
        if (c >= 0) {
            at.element = composite_element;
            at.component = c;
        }
        return at;
    }
    at.element = only_checked_item(s->elements, s->element_count);
    return at;
}

// An element index of 0 or more implies that shown_segment succeeded, so it is used here without
// another test.
hierarchy_element* shown_data_item() {
    const data_item_position at = single_selected_item();
    if (at.element < 0) return nullptr;
    hierarchy_element* e = shown_segment()->elements[at.element];
    return at.component >= 0 ? e->components[at.component] : e;
}

namespace {

// After buttons were unchecked or inverted: the count of checked elements
// becomes current; with none left nothing is selected, else the attributes
// show the first checked one.  A composite window stays only for its
// composite.
void follow_changed_element_selection(hierarchy_segment* s) {
    // This is a number of elements, not an index: with elements 1, 3 and 4 checked it becomes 3,
    // while the attributes show element 1. Zero is turned into -1 below, the value for no
    // selection.
    current_element = count_selected_elements();
    keep_composite_window_only_for_its_composite();
    if (current_element == 0) {
        current_element = -1;
        enable_for_no_element_selection();
        show_data_attributes(-1, -1);
    } else {
        show_data_attributes(first_checked_item(s->elements, s->element_count), -1);
    }
}

}  // namespace

// Four cases follow from whether the button was checked before the click and whether a shift
// selection is on. The handler sets the check marks itself, so the state read here is still the
// one before the click. The commit must come first: once the buttons change, pending edits could
// no longer be matched to their item.
void element_button_clicked(XI_OBJ button) {
    if (!commit_data_attributes()) return;
    hierarchy_segment* s = shown_segment();
    if (s == nullptr) return;
    const COUNT index = static_cast<COUNT>(xi_get_cid(button) - kListButtonBaseCid);
    if (index < 0 || index >= s->element_count) return;
    const bool was_checked = xi_is_checked(button);

    // A plain click on a checked element deselects it. No item is left to edit, so the composite
    // window goes and the attributes window is disabled under a neutral title.
    if (was_checked && !multi_select) {
        uncheck_all_element_buttons();
        current_element = -1;
        enable_for_no_element_selection();
        show_data_attributes(-1, -1);
        remove_composite_window();
        current_component = -1;
        set_attributes_title("Attributes");
        enable_attributes_window(false);
    } else if (was_checked) {
        xi_check(button, false);
        follow_changed_element_selection(s);
    } else if (!multi_select) {
        // The old selection is taken down completely before the new one is set up, so no composite
        // window or attribute of the previous element remains. The clicked button is checked last.
        uncheck_all_element_buttons();
        enable_for_no_element_selection();
        show_data_attributes(-1, -1);
        current_element = index;
        remove_composite_window();
        current_component = -1;
        if (is_composite(s->elements[index])) open_composite_window();
        show_data_attributes(index, -1);
        enable_for_element_selection();
        xi_check(button, true);
    } else {
        // The clicked button is not checked yet, hence the + 1: with two elements checked and a
        // third clicked, the number becomes 3.
        current_element = static_cast<COUNT>(count_selected_elements() + 1);
        show_data_attributes(index, -1);
        xi_check(button, true);
        // Must follow the xi_check above, because it counts the checked buttons. If a composite
        // was selected alone and this click adds a second element, the count is 2 and the
        // composite window is removed.
        keep_composite_window_only_for_its_composite();
        enable_for_element_selection();
    }
}

// With five elements of which 1 and 3 are checked, 0, 2 and 4 end up checked, current_element
// becomes 3 and the attributes show element 0. If all were checked, the result is no selection.
void invert_element_selection() {
    hierarchy_segment* s = shown_segment();
    if (s == nullptr) return;
    for (COUNT i = 0; i < s->element_count; ++i) {
        XI_OBJ b = s->elements[i]->button;
        xi_check(b, !xi_is_checked(b));
    }
    follow_changed_element_selection(s);
}

// ---------------------------------------------------------------------------
// Enabling
// ---------------------------------------------------------------------------

void enable_for_no_element_selection() {
    // Append needs no position and stays available, whereas Delete and Insert work on a selected
    // element. The enabled state of the attributes window is left alone here, so a caller that
    // wants it off does that itself.
    set_data_control(DC_APPEND, true);
    set_data_control(DC_DELETE, false);
    set_data_control(DC_INSERT, false);
    set_data_control(DC_BACK, true);
    set_selection_items(editor_window_win[SLOT_DATA_WINDOW], NO_SELECTION);
    set_selection_items(editor_window_win[SLOT_DATA_CONTROLS], NO_SELECTION);
    set_selection_items(editor_window_win[SLOT_DATA_ATTRIBUTES], NO_SELECTION);
}

void enable_for_element_selection() {
    // The shift state decides, not the number of checked buttons: a single element checked in a
    // shift selection still counts as several.
    const selection_state state = multi_select ? SEVERAL_SELECTED : ONE_SELECTED;
    set_data_control(DC_APPEND, !multi_select);
    set_data_control(DC_DELETE, true);
    set_data_control(DC_INSERT, !multi_select);
    set_data_control(DC_BACK, !multi_select);
    set_selection_items(editor_window_win[SLOT_DATA_WINDOW], state);
    set_selection_items(editor_window_win[SLOT_DATA_CONTROLS], state);
    set_selection_items(editor_window_win[SLOT_DATA_ATTRIBUTES], state);
    // The attributes window edits one item, so it accepts input only outside a shift selection.
    enable_attributes_window(!multi_select);
}

// ---------------------------------------------------------------------------
// Menu commands
// ---------------------------------------------------------------------------

void do_data_window_command(int tag) {
    // A refused commit drops the command, so a save or a delete never runs over an entry that
    // failed its check.
    if (!commit_data_attributes()) return;
    // The data clipboard acts on the selected components, else on the elements.
    static const edit_menu_commands data_side_edit{
        .cut = [] { clipboard_op(components_selected(), cut_component, cut_element); },
        .copy = [] { clipboard_op(components_selected(), copy_component, copy_element); },
        .paste = [] { clipboard_op(components_selected(), paste_component, paste_element); },
        .remove = delete_selected_data_items,
        .invert_selection = [] {
            if (components_selected())
                invert_component_selection();
            else
                invert_element_selection();
        },
        .qualify_loop = nullptr,
    };
    // The table is built once, but its functions look at the selection when they are called, so
    // each command acts on whatever is checked at that moment.
    do_hierarchy_menu_command(tag, CALLER_DATA_WINDOW, data_side_edit);
}

// ---------------------------------------------------------------------------
// Commit of the data attribute window
// ---------------------------------------------------------------------------

int commit_data_attributes() {
    // 1. Something to commit: one element selected, or one component, as
    // the buttons show it.
    const data_item_position at = single_selected_item();
    // Nothing selected or a shift selection counts as success, so neither blocks a command or a
    // change of selection.
    if (at.element < 0) return 1;
    // 2. The item the attribute window shows.
    hierarchy_element* item = shown_data_item();
    // 3. The description.
    if (description_mark) {
        // Trailing blanks and tabs are cut, but at least one character is kept: three spaces
        // become one space, while an empty text stays empty.
        std::string text = xi_get_text(data_attribute_field(DA_DESCRIPTION));
        while (text.size() > 1 && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
        // A text longer than the description field is cut to fit, terminator included.
        std::snprintf(item->description, sizeof item->description, "%s", text.c_str());
        // The button's label can contain the description, so it has to be made again after the
        // change.
        rebuild_item_button(at.element, at.component);
        // Clearing the mark keeps the next commit from applying the same text again. Description
        // and name are applied before the checks, so they remain changed even when a check below
        // refuses.
        description_mark = 0;
    }
    // 4. The name.
    if (name_mark) {
        apply_data_name();
        name_mark = 0;
    }
    // 5. The checks, in order; a field that still shows what the window
    // wrote into it holds no edit and is not checked.
    const bool edi = current_hierarchy->format_type == 'E';
    // The first refusal ends the commit, and the later fields are not looked at. EDI items are
    // checked by position and lengths, other formats by their columns.
    if (edi) {
        if (data_field_edited(DA_POSITION) && !check_edi_position()) return 0;
        if (data_field_edited(DA_MAX) && !check_length_max()) return 0;
        // The maximum is checked before the minimum, so when both were edited a refused maximum is
        // the one reported.
        if (data_field_edited(DA_MIN) && !check_length_min()) return 0;
    } else if ((data_field_edited(DA_START) || data_field_edited(DA_END)) && !check_columns()) {
        // Start and end are checked together, even if only one of them was edited.
        return 0;
    }
    if (data_field_edited(DA_EDIT) && !check_edit_string()) return 0;
    // Reached only when no check refused, so the default data is not applied on a failed commit.
    apply_default_data(at.element, at.component);
    // 6. Everything passed.
    return 1;
}
