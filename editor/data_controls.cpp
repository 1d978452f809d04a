/*
 * Handles the button strip of the data side and changes the element list of the current segment
 * and the component list of the open composite. A button press first goes through the checks here,
 * then leads to the pick dialog, a deletion or another window. The add and delete functions keep
 * several things in step: the item arrays, the list buttons with their rows and control ids, EDI
 * positions or flat file columns, the loop qualifier and the attribute window. They share
 * current_element, current_component, composite_element and multi_select, and work on whatever
 * segment and composite are shown at the time. Labels are formatted by array index, so rows are
 * rebuilt while the array still has the order the label expects.
 */
#include "editor/data_controls.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "editor/composite_window.h"
#include "editor/data_attributes.h"
#include "editor/data_window.h"
#include "editor/editor_state.h"
#include "editor/header_dialog.h"
#include "editor/message_dialog.h"
#include "editor/window_helpers.h"
#include "hierarchy/loaders.h"
#include "hierarchy/model.h"
#include "hierarchy/text_fields.h"
#include "toolkit/gui.h"

namespace {

XI_OBJ controls_itf() { return editor_window_itf[SLOT_DATA_CONTROLS]; }

// False also when no hierarchy is loaded, so callers then take the flat file branch.
bool is_edi() { return current_hierarchy != nullptr && current_hierarchy->format_type == 'E'; }

// Null when no hierarchy is loaded or current_segment is out of range, for example -1; callers
// must test the result before using it.
hierarchy_segment* shown_segment() {
    if (current_hierarchy == nullptr || current_segment < 0 || current_segment >= segment_count) return nullptr;
    return current_hierarchy->segments[current_segment];
}

// The mandatory test comes first, so a mandatory composite shows the mandatory colour and not the
// composite one.
gui_color item_colour(const hierarchy_element* item) {
    if (item->requirement == 'M') return mandatory_colour;
    if (is_composite(item)) return composite_colour;
    return black_colour;
}

// Builds the list button of item `index` in the list interface, with the
// check state given.
XI_OBJ build_item_button(XI_OBJ list, hierarchy_element* item, COUNT element_index, COUNT component_index,
                         COUNT index, bool checked) {
    char label[160];
    // The label comes from the item's place in the hierarchy, while `index` sets the row and
    // control id. The two differ while rows are being shifted: element 3 moving down is labelled
    // as 3 but built at row index 4. A component_index of -1 means the item is an element.
    format_item_label(element_index, component_index, label, sizeof label);
    const COUNT row = list_row_of(index);
    GUI_RECT r{row, 16, row + 6, 480};
    // The control id depends on the row index alone, so a caller that reuses a row must first
    // remove the button that held it.
    XI_OBJ_DEF* def = xi_add_button_def(nullptr, static_cast<int16_t>(kListButtonBaseCid + index), &r,
                                        XI_ATR_VISIBLE | XI_ATR_ENABLED, label, XI_BTN_CHECK);
    def->checked = checked;
    def->fore_color = item_colour(item);
    mark_field_defs(def);
    xi_build_from_def(def, list);
    xi_tree_release(def);
    // The item remembers its new control id, button and key, because selection, deletion and later
    // row moves all reach the button through the item.
    item->button_cid = static_cast<COUNT>(kListButtonBaseCid + index);
    item->button = xi_get_obj(list, item->button_cid);
    item->button_key = static_cast<COUNT>(row + 3);
    return item->button;
}

// The scrollable height follows the number of rows; the width is kept.
void set_list_extent(XI_OBJ list, COUNT rows) {
    int height = 0, width = 0;
    xi_get_virtual_extent(list, &height, &width);
    xi_set_virtual_extent(list, list_extent_for_rows(rows), width);
}

// Scrolls to the left edge so that the last row is visible.
void scroll_to_last_row(XI_OBJ list, COUNT rows) {
    GUI_RECT client{};
    gui_get_client_rect(xi_get_window(list), &client);
    // The client height is converted before the comparison, since the list extent and the scroll
    // position are in form units. With an extent of 200 and 160 visible the list scrolls to 40;
    // when everything fits it scrolls to 0.
    const int visible = xi_pu_to_fu_v(gui_rect_height(client));
    const int bottom = list_extent_for_rows(rows);
    xi_scroll_to(list, bottom > visible ? bottom - visible : 0, 0);
}

// Makes a new item from the name the element dialog gives: a literal, a
// system variable or a standard element (optional).
hierarchy_element* make_item(const char* name) {
    // The first character decides the kind, so `name` must not be null; the append and insert
    // functions check that. An empty name falls through to the standard element.
    if (name[0] == '"') return make_literal_element(name, current_hierarchy);
    if (name[0] == '%') return make_system_variable_element(name, current_hierarchy);
    return make_element_from_standard(name, 'O', current_hierarchy);
}

// Flat file: the end column of a new item that starts at `start`.
COUNT end_column_for(const hierarchy_element* item, const char* name, COUNT start) {
    switch (item->element_class) {
        case 'L':
            // The name of a literal still carries its two quotes, which take no columns. A name of
            // five characters, three of them between the quotes, that starts at column 10 ends at
            // 10 + 5 - 3 = 12.
            return static_cast<COUNT>(start + static_cast<int>(std::strlen(name)) - 3);
        case 'V':
            // The maximum length is text and the end column is inclusive: a length of "8" from
            // column 10 ends at 17.
            return static_cast<COUNT>(start + std::atoi(item->max_length) - 1);
        default:
            // Any other class starts out one column wide.
            return start;
    }
}

// Flat file: a composite spans its components.
void fit_composite_columns(hierarchy_element* composite) {
    // An empty composite keeps its columns, since there is no last component to read. An EDI
    // composite is left alone because its lengths are summed instead.
    if (is_edi() || composite == nullptr || composite->component_count == 0) return;
    const COUNT last_end = composite->components[composite->component_count - 1]->end_column;
    // The end never falls before the start: with a start of 11, a last component ending at 20
    // gives 20, but one ending at 8 gives 11.
    composite->end_column = last_end > composite->start_column ? last_end : composite->start_column;
}

// Position of a new item at `index` between its neighbours.
void assign_edi_position(hierarchy_element** items, COUNT count, COUNT index) {
    // The item must already be in the array, and `count` must include it, because its neighbours
    // are read at index - 1 and index + 1.
    if (index < 0 || index >= count) return;
    COUNT position = 0;
    if (index == count - 1) {
        // The last item follows its predecessor: after position 5 it gets 6. A lone item gets 0.
        position = index == 0 ? 0 : static_cast<COUNT>(items[index - 1]->edi_position + 1);
    } else if (index > 0) {
        const COUNT next = items[index + 1]->edi_position;
        const COUNT prev = items[index - 1]->edi_position;
        // The new item takes the number just below its successor, so between 3 and 6 it gets 5.
        // Between 3 and 4 no number is free and it gets 0, which is why the insert functions check
        // for a gap before they change anything. An item put at index 0 with others after it also
        // keeps 0.
        position = next - prev < 2 ? 0 : static_cast<COUNT>(next - 1);
    }
    items[index]->edi_position = position;
}

// The text is passed as an argument to "%s", so a percent sign in it is not read as a format.
void no_room_to_insert(const char* text) {
    gui_beep();
    gui_error("%s", text);
}

// The start point is converted from form units once and the 32 steps are added afterwards, so the
// spacing of the three icons is in pixels.
void draw_icons(XI_OBJ itf, GUI_POINT at_fu) {
    WINDOW win = xi_get_window(itf);
    GUI_POINT p = xi_fu_to_pu(at_fu);
    for (int i = 0; i < 3; ++i) gui_draw_icon(win, GUI_POINT{p.v, p.h + 32 * i}, 1020 + i);
}

// Element 0 of an EDI segment is its tag. A flat file has no such element, so the answer there is
// false and its first element can be deleted.
bool segment_tag_selected(hierarchy_segment* s) {
    return is_edi() && s->element_count > 0 && xi_is_checked(s->elements[0]->button);
}

}  // namespace

// ---------------------------------------------------------------------------
// The window
// ---------------------------------------------------------------------------

void set_data_control(int16_t cid, bool enabled) {
    // Does nothing while the controls window or the control does not exist, so callers need not
    // check first. A disabled control stays visible, because both attributes are set together.
    XI_OBJ itf = controls_itf();
    if (!itf) return;
    XI_OBJ b = xi_get_obj(itf, cid);
    if (b) xi_set_attrib(b, XI_ATR_VISIBLE | (enabled ? XI_ATR_ENABLED : 0u));
}

// Builds the window from a definition tree, records its interface and window handle in the
// editor's slot tables, and then releases the tree. Other code here finds the window through those
// tables.
void build_data_controls_window() {
    char title[64];
    std::snprintf(title, sizeof title, "%s Controls", element_noun);
    XI_OBJ_DEF* def = xi_create_itf_def(kDataControlsCid, data_controls_event, nullptr, title, 0);
    def->resizable = false;
    def->close_box = false;
    def->three_d = true;
    def->menubar_rid = MENUBAR_HIERARCHY;
    XI_OBJ_DEF* form = xi_add_form_def(def, DC_FORM);
    char back_label[32];
    std::snprintf(back_label, sizeof back_label, "%ss", segment_noun);
    struct {
        int16_t cid;
        const char* label;
        int left;
        // Delete and Insert start disabled because they need a selected item, and none is selected
        // when the window opens.
        bool enabled;
    } const buttons[] = {
        {DC_APPEND, "Append", 328, true}, {DC_DELETE, "Delete", 424, false}, {DC_INSERT, "Insert", 520, false},
        {DC_BACK, back_label, 616, true}, {DC_HEADER, "Header", 712, true},
    };
    for (const auto& b : buttons) {
        GUI_RECT r{4, b.left, 20, b.left + 96};
        xi_add_button_def(form, b.cid, &r, XI_ATR_VISIBLE | (b.enabled ? XI_ATR_ENABLED : 0u), b.label, XI_BTN_PUSH);
    }

    // First placement: the top left of the task window's client area.
    GUI_RECT extent{};
    xi_def_extent(def, &extent);
    GUI_RECT outer{}, client{};
    gui_get_outer_rect(task_window(), &outer);
    gui_get_client_rect(task_window(), &client);
    // The top of the client area is found by counting up from the bottom edge of the outer window,
    // so whatever height the client area does not use is taken to lie above it.
    const int client_top = outer.bottom - gui_rect_height(client);
    // The width outside the client area is split evenly between both sides: an outer width of 808
    // and a client width of 800 give a border of 4.
    const int client_left = outer.left + (gui_rect_width(outer) - gui_rect_width(client)) / 2;
    GUI_RECT first;
    first.top = controls_first_top(client_top + 24);
    first.left = client_left + 4;
    first.bottom = first.top + gui_rect_height(extent) - 8;
    first.right = first.left + gui_rect_width(extent);
    // The rectangle worked out above is handed over as the first placement, for use when no
    // remembered one applies.
    def->rect = remembered_window_rect(SLOT_DATA_CONTROLS, first);
    def->has_rect = true;

    mark_field_defs(def);
    XI_OBJ itf = xi_build_from_def(def, XI_NULL_OBJ);
    editor_window_itf[SLOT_DATA_CONTROLS] = itf;
    editor_window_win[SLOT_DATA_CONTROLS] = xi_get_window(itf);
    xi_run_pending();
    xi_tree_release(def);
}

// Routes the window's events: buttons and menu commands go to their handlers, and cleanup stores
// the window's state and clears its slot. Opening the window resets current_element to -1, so no
// old index survives from another segment.
void data_controls_event(XI_OBJ itf, XI_EVENT* ev) {
    switch (ev->type) {
        case XIE_INIT:
            set_initial_data_menu(xi_get_window(itf), true);
            current_element = -1;
            break;
        case XIE_BUTTON:
            data_controls_button(ev->obj);
            break;
        case XIE_CLEANUP:
            store_and_forget_window(SLOT_DATA_CONTROLS, itf);
            break;
        case XIE_COMMAND:
            do_data_window_command(ev->tag);
            break;
        case XIE_UPDATE:
            draw_icons(itf, GUI_POINT{6, 28});
            break;
        default:
            break;
    }
}

// Header, Append and Insert first commit the attribute window and stop when that fails, so a
// rejected value stays on screen for correction and the pending edit is not lost by a change of
// selection.
void data_controls_button(XI_OBJ button) {
    hierarchy_segment* s = shown_segment();
    switch (xi_get_cid(button)) {
        case DC_HEADER:
            if (!commit_data_attributes()) return;
            // The windows are hidden and not closed, so they keep their contents while the header
            // dialog is open. Slots without a window are skipped.
            for (int slot : {SLOT_DATA_WINDOW, SLOT_DATA_CONTROLS, SLOT_DATA_ATTRIBUTES, SLOT_COMPOSITE_WINDOW})
                if (editor_window_win[slot] != NULL_WIN) gui_show_window(editor_window_win[slot], false);
            open_header_dialog(HEADER_FROM_DATA_SIDE);
            break;
        case DC_APPEND:
            if (!commit_data_attributes()) return;
            open_element_pick_dialog(1);
            break;
        case DC_DELETE:
            delete_selected_data_items();
            break;
        case DC_INSERT: {
            if (!commit_data_attributes() || s == nullptr) return;
            // Insert needs exactly one position to insert before; a negative element means there
            // is none, and the press is ignored.
            const data_item_position at = single_selected_item();
            if (at.element < 0) return;
            // The gap is tested here before the pick dialog opens, so the user does not choose an
            // element that cannot be placed. The insert functions test it again.
            if (!edi_position_gap_before(current_segment, at.element, at.component)) {
                no_room_to_insert("Unable to Insert at this position.\nThere is no empty EDI position here.");
            } else if (!is_edi() || at.element > 0) {
                // In an EDI segment index 0 is the tag, so inserting is allowed from index 1 on; a
                // flat file also allows index 0.
                open_element_pick_dialog(2);
            } else {
                show_message_dialog("Insert Element", "An element cannot be inserted before an EDI segment tag.");
            }
            break;
        }
        case DC_BACK:
            return_to_segment_window();
            break;
        default:
            break;
    }
}

// ---------------------------------------------------------------------------
// Elements
// ---------------------------------------------------------------------------

void assign_element_edi_position(COUNT index) {
    // Call this only after the element has been added to the segment, since the position is
    // derived from its neighbours in the array.
    hierarchy_segment* s = shown_segment();
    if (s) assign_edi_position(s->elements, s->element_count, index);
}

// Does the same for a component of the composite that is shown; without one it does nothing.
void assign_component_edi_position(COUNT index) {
    hierarchy_element* composite = shown_composite();
    if (composite) assign_edi_position(composite->components, composite->component_count, index);
}

namespace {

// The selection after an element was added at `index`: that element alone.
void select_new_element(hierarchy_segment* s, COUNT index) {
    // Each element needs its list button by now, so the callers build the new button before this
    // runs. Checking by comparison also clears the other buttons.
    for (COUNT i = 0; i < s->element_count; ++i) xi_check(s->elements[i]->button, i == index);
    current_element = index;
    multi_select = 0;
    enable_for_element_selection();
    show_data_attributes(index, -1);
    if (is_composite(s->elements[index])) {
        open_composite_window();
        // The attributes are shown once more after the composite window has opened, so the
        // attribute window ends on the composite itself with no component chosen.
        show_data_attributes(index, -1);
    }
    set_list_extent(editor_window_itf[SLOT_DATA_WINDOW], s->element_count);
    hierarchy_modified = 1;
}

}  // namespace

// Adds an element at the end of the current segment and leaves it as the only selected one.
// Without a segment, a list window or a name nothing changes; a missing description becomes an
// empty one.
void append_element(const char* name, const char* description) {
    hierarchy_segment* s = shown_segment();
    XI_OBJ list = editor_window_itf[SLOT_DATA_WINDOW];
    if (s == nullptr || !list || name == nullptr) return;
    // 1. Nothing stays selected.
    remove_composite_window();
    for (COUNT i = 0; i < s->element_count; ++i) xi_check(s->elements[i]->button, false);
    current_element = -1;
    enable_for_no_element_selection();
    show_data_attributes(-1, -1);
    // 2. The item; in a flat file its columns follow the last element.
    hierarchy_element* e = make_item(name);
    if (!is_edi()) {
        // The columns are taken before the element joins the segment, while the last entry is
        // still its predecessor. After an element ending at 20 the new one starts at 21; the first
        // one starts at 1.
        e->start_column =
            s->element_count == 0 ? 1 : static_cast<COUNT>(s->elements[s->element_count - 1]->end_column + 1);
        e->end_column = end_column_for(e, name, e->start_column);
    }
    // 3. Its description, at the end of the segment.
    hierarchy_text::copy_text(e->description, sizeof e->description, description ? description : "");
    append_element_node(current_segment, e);
    const COUNT index = static_cast<COUNT>(s->element_count - 1);
    // 4. A composite of the standard brings its components.
    if (is_edi() && is_composite(e) && e->component_count == 0) {
        load_composite_components(e);
        sum_composite_lengths_of(e);
    }
    build_item_button(list, e, index, -1, index, false);
    // 5. Its EDI position.
    if (is_edi()) assign_element_edi_position(index);
    // 6., 7. It is selected, and the list scrolls to it.
    select_new_element(s, index);
    // Scrolling must follow select_new_element, which has just set the list extent to include the
    // new row.
    scroll_to_last_row(list, s->element_count);
}

// Puts an element before `index` and selects it alone. An `index` equal to the element count is
// accepted and places it at the end, with no row to move and no gap needed.
void insert_element(const char* name, const char* description, COUNT index, COUNT row) {
    hierarchy_segment* s = shown_segment();
    XI_OBJ list = editor_window_itf[SLOT_DATA_WINDOW];
    if (s == nullptr || !list || name == nullptr || index < 0 || index > s->element_count) return;
    // 1. An EDI insert needs a free position before `index`.
    if (index < s->element_count && !edi_position_gap_before(current_segment, index, -1)) {
        no_room_to_insert("Unable to insert at this position.\nThere is no empty EDI position here.");
        return;
    }
    // 2. The rows from the last one down to `index` move one row lower.
    // (The label is read by index: the element is still at i in the list.)
    for (COUNT i = static_cast<COUNT>(s->element_count - 1); i >= index; --i) {
        xi_remove(s->elements[i]->button);
        build_item_button(list, s->elements[i], i, -1, static_cast<COUNT>(i + 1), false);
    }
    // 3. The item; in a flat file its columns follow the element before.
    hierarchy_element* e = make_item(name);
    if (!is_edi()) {
        // The predecessor is read before the array changes, when it is still at index - 1.
        e->start_column = index == 0 ? 1 : static_cast<COUNT>(s->elements[index - 1]->end_column + 1);
        e->end_column = end_column_for(e, name, e->start_column);
    }
    // 4. Into the segment at `index`, with its description and button.
    insert_element_node(e, index);
    hierarchy_text::copy_text(e->description, sizeof e->description, description ? description : "");
    if (is_edi() && is_composite(e) && e->component_count == 0) {
        load_composite_components(e);
        sum_composite_lengths_of(e);
    }
    build_item_button(list, e, index, -1, index, false);
    // Replaces the key that build_item_button derived from the index with one based on the
    // caller's row.
    e->button_key = static_cast<COUNT>(row + 3);
    // 5. The composite window goes; the EDI position is assigned.
    remove_composite_window();
    if (is_edi()) assign_element_edi_position(index);
    // 6. The loop qualifier stays on the same element.
    if (s->qualifier_element >= 0 && s->qualifier_element >= index) ++s->qualifier_element;
    // 7. It is selected.
    select_new_element(s, index);
}

// Asks once and then deletes the checked items through delete_component_at or delete_element_at.
// Nothing is changed when no item is checked, when the EDI tag is among the checked elements or
// when the user cancels.
void delete_selected_data_items() {
    hierarchy_segment* s = shown_segment();
    if (s == nullptr) return;
    // What is deleted is what the buttons show checked: the components
    // when some are, else the elements.
    hierarchy_element* composite = shown_composite();
    // The choice between components and elements is made once and kept for the whole run, because
    // each component deletion checks the composite's own button and so changes the selection.
    const bool components = components_selected();
    hierarchy_element** items = components ? composite->components : s->elements;
    const COUNT count = components ? composite->component_count : s->element_count;
    COUNT selected = 0;
    for (COUNT i = 0; i < count; ++i)
        if (xi_is_checked(items[i]->button)) ++selected;
    if (selected == 0) return;
    // The tag of an EDI segment is never deleted, also not in a shift selection.
    if (!components && segment_tag_selected(s)) {
        show_message_dialog("Delete Element", "An EDI segment tag cannot be deleted.");
        return;
    }
    // One item checked outside a shift selection is deleted by name; several
    // checked are deleted as several, also when a plain click on the
    // background has ended the shift state.
    const data_item_position single = single_selected_item();
    if (single.element >= 0) {
        const COUNT index = components ? single.component : single.element;
        const hierarchy_element* item = items[index];
        const char* name = item->name ? item->name : "";
        const int answer = item->requirement == 'M'
                               ? gui_ask("Delete", "Cancel", nullptr, "Delete Mandatory %s %s ?", element_noun_lower, name)
                               : gui_ask("Delete", "Cancel", nullptr, "Delete %s %s ?", element_noun_lower, name);
        // Answer 0 is the first button, Delete; any other answer leaves everything as it was.
        if (answer != 0) return;
        if (components)
            delete_component_at(index, list_row_of(index));
        else
            delete_element_at(index, list_row_of(index));
    } else {
        const int answer =
            selected > 1 ? gui_ask("Delete", "Cancel", nullptr, "Delete the %d %ss selected ?", selected, element_noun_lower)
                         : gui_ask("Delete", "Cancel", nullptr, "Delete the selected %s ?", element_noun_lower);
        if (answer != 0) return;
        // The first checked item, as often as items were checked.
        for (COUNT n = 0; n < selected; ++n) {
            hierarchy_element* const* now = components ? composite->components : s->elements;
            const COUNT now_count = components ? composite->component_count : s->element_count;
            const COUNT first = first_checked_item(now, now_count);
            if (first < 0) break;
            if (components)
                delete_component_at(first, list_row_of(first));
            else
                delete_element_at(first, list_row_of(first));
        }
    }
    hierarchy_modified = 1;
    if (components)
        enable_for_no_component_selection();
    else
        enable_for_no_element_selection();
}

namespace {

// Removes the button of item `index` of the list and moves the buttons of
// the later items one row up, keeping their check states.
void close_up_rows(XI_OBJ list, hierarchy_element** items, COUNT count, COUNT element_index, COUNT index,
                   bool components) {
    // Must run before the item leaves the array: the labels are formatted with the old index i,
    // and the removed item's button is still needed. With index 1 of 4, items 2 and 3 are rebuilt
    // at row indexes 1 and 2.
    xi_remove(items[index]->button);
    items[index]->button = XI_NULL_OBJ;
    for (COUNT i = static_cast<COUNT>(index + 1); i < count; ++i) {
        hierarchy_element* moved = items[i];
        // The check state has to be read before the button is removed, since the rebuilt button
        // starts from the value passed in.
        const bool checked = xi_is_checked(moved->button);
        xi_remove(moved->button);
        build_item_button(list, moved, components ? element_index : i, components ? i : static_cast<COUNT>(-1),
                          static_cast<COUNT>(i - 1), checked);
    }
    // `count` still includes the item being deleted, so the extent is set for one row less.
    set_list_extent(list, static_cast<COUNT>(count - 1));
    xi_scroll_by(list, -8, 0);
}

}  // namespace

// Deletes without asking; the question and the protection of the EDI tag are in
// delete_selected_data_items. Order matters: rows first, then the composite window if it shows
// this element, and only then the node.
void delete_element_at(COUNT index, COUNT /*row*/) {
    hierarchy_segment* s = shown_segment();
    XI_OBJ list = editor_window_itf[SLOT_DATA_WINDOW];
    if (s == nullptr || index < 0 || index >= s->element_count) return;
    gui_show_busy_cursor();
    // The loop qualifier follows its element, or goes with it.
    if (s->qualifier_element > index) {
        --s->qualifier_element;
    } else if (s->qualifier_element == index) {
        if (s->qualifier_values != nullptr) xi_tree_release(s->qualifier_values);
        s->qualifier_values = nullptr;
        s->qualifier_count = 0;
        s->qualifier_capacity = 0;
        s->qualifier_element = -1;
    }
    if (list) close_up_rows(list, s->elements, s->element_count, -1, index, false);
    if (composite_element == index) remove_composite_window();
    remove_element_node(index);
    // A composite window that shows a later element stays open, and its index follows the element
    // down by one.
    if (composite_element > index) --composite_element;
    current_element = -1;
    show_data_attributes(-1, current_component);
}

// ---------------------------------------------------------------------------
// Components
// ---------------------------------------------------------------------------

void append_component(const char* name, const char* description) {
    // Works like append_element, but on the composite whose window is open; without that
    // composite, its list window or a name it does nothing.
    hierarchy_element* composite = shown_composite();
    XI_OBJ list = editor_window_itf[SLOT_COMPOSITE_WINDOW];
    if (composite == nullptr || !list || name == nullptr) return;
    const COUNT element_index = composite_element;
    for (COUNT i = 0; i < composite->component_count; ++i) xi_check(composite->components[i]->button, false);
    current_component = -1;
    enable_for_no_component_selection();
    show_data_attributes(element_index, -1);
    hierarchy_element* c = make_item(name);
    if (!is_edi()) {
        // The first component starts where the composite starts, and each later one starts a
        // column after its predecessor: after an end of 15 comes 16.
        c->start_column = composite->component_count == 0
                              ? composite->start_column
                              : static_cast<COUNT>(composite->components[composite->component_count - 1]->end_column + 1);
        c->end_column = end_column_for(c, name, c->start_column);
    }
    hierarchy_text::copy_text(c->description, sizeof c->description, description ? description : "");
    append_component_node(composite, c);
    const COUNT index = static_cast<COUNT>(composite->component_count - 1);
    build_item_button(list, c, element_index, index, index, false);
    if (is_edi()) {
        assign_component_edi_position(index);
        // A new component changes the size of the whole composite: in EDI the lengths are summed
        // again, in a flat file the end column is moved.
        sum_composite_lengths_of(composite);
    } else {
        fit_composite_columns(composite);
    }
    // The composite's own button in the element list is cleared, so the new component is the only
    // item shown as selected.
    xi_check(composite->button, false);
    xi_check(c->button, true);
    current_component = index;
    multi_select = 0;
    enable_for_component_selection();
    show_data_attributes(element_index, index);
    set_list_extent(list, composite->component_count);
    scroll_to_last_row(list, composite->component_count);
    hierarchy_modified = 1;
}

// The component counterpart of insert_element: it refuses before any change when no EDI position
// is free, and accepts an `index` equal to the component count as an append.
void insert_component(const char* name, const char* description, COUNT index, COUNT row) {
    hierarchy_element* composite = shown_composite();
    XI_OBJ list = editor_window_itf[SLOT_COMPOSITE_WINDOW];
    if (composite == nullptr || !list || name == nullptr || index < 0 || index > composite->component_count) return;
    const COUNT element_index = composite_element;
    if (index < composite->component_count && !edi_position_gap_before(current_segment, element_index, index)) {
        no_room_to_insert("Unable to insert at this position.\nThere is no empty EDI position here.");
        return;
    }
    // Runs from the last row upwards, so the row and control id below are already free when each
    // button is rebuilt.
    for (COUNT i = static_cast<COUNT>(composite->component_count - 1); i >= index; --i) {
        xi_remove(composite->components[i]->button);
        build_item_button(list, composite->components[i], element_index, i, static_cast<COUNT>(i + 1), false);
    }
    hierarchy_element* c = make_item(name);
    if (!is_edi()) {
        c->start_column =
            index == 0 ? composite->start_column : static_cast<COUNT>(composite->components[index - 1]->end_column + 1);
        c->end_column = end_column_for(c, name, c->start_column);
    }
    hierarchy_text::copy_text(c->description, sizeof c->description, description ? description : "");
    insert_component_node(composite, c, index);
    build_item_button(list, c, element_index, index, index, false);
    c->button_key = static_cast<COUNT>(row + 3);
    if (is_edi()) {
        assign_component_edi_position(index);
        sum_composite_lengths_of(composite);
    } else {
        // Comes after the insertion, because the end is read from the last component in the array.
        fit_composite_columns(composite);
    }
    for (COUNT i = 0; i < composite->component_count; ++i) xi_check(composite->components[i]->button, i == index);
    xi_check(composite->button, false);
    current_component = index;
    multi_select = 0;
    enable_for_component_selection();
    show_data_attributes(element_index, index);
    set_list_extent(list, composite->component_count);
    hierarchy_modified = 1;
}

// Deletes one component without asking and returns the selection to the composite. The rows are
// closed up while the array still holds the component, then the node is removed, and only after
// that is the composite measured again.
void delete_component_at(COUNT index, COUNT /*row*/) {
    hierarchy_element* composite = shown_composite();
    XI_OBJ list = editor_window_itf[SLOT_COMPOSITE_WINDOW];
    if (composite == nullptr || index < 0 || index >= composite->component_count) return;
    gui_show_busy_cursor();
    if (list) close_up_rows(list, composite->components, composite->component_count, composite_element, index, true);
    remove_component_node(composite, index);
    current_component = -1;
    if (is_edi())
        sum_composite_lengths_of(composite);
    else
        fit_composite_columns(composite);
    // No component is selected any more, so the composite's button is checked and the attribute
    // window shows the composite, matching current_component at -1.
    xi_check(composite->button, true);
    show_data_attributes(composite_element, -1);
}
