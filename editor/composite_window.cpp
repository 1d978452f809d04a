/*
 * Shows the components of one composite element as a list of check buttons in a window of its own
 * and keeps the component selection. open_composite_window notes the composite's index and builds
 * the window, and the XIE_INIT event fills in the rows. Later actions look the composite up again
 * from current_segment and composite_element, so both must stay in step with the model while the
 * window is open. Clicks update the check marks, the enabled controls, the attribute display and
 * current_component, which is -1 for no selection, a row index in single selection and a count of
 * checked rows in multiple selection.
 */
#include "editor/composite_window.h"

#include "editor/data_attributes.h"
#include "editor/data_controls.h"
#include "editor/data_window.h"
#include "editor/editor_state.h"
#include "editor/message_dialog.h"
#include "editor/window_helpers.h"
#include "toolkit/gui.h"

// An index into the current segment's elements, -1 when no composite is shown. Code that reorders
// those elements has to close the window or the index goes stale.
COUNT composite_element = -1;

namespace {

XI_OBJ composite_itf() { return editor_window_itf[SLOT_COMPOSITE_WINDOW]; }

hierarchy_segment* shown_segment() {
    if (current_hierarchy == nullptr || current_segment < 0 || current_segment >= segment_count) return nullptr;
    return current_hierarchy->segments[current_segment];
}

void uncheck_all_components(hierarchy_element* composite) {
    for (COUNT i = 0; i < composite->component_count; ++i) xi_check(composite->components[i]->button, false);
}

// The component side of the data side's enabling: the data window, the
// composite window, the data controls and the data attributes.
void set_component_state(selection_state state) {
    for (int slot : {SLOT_DATA_WINDOW, SLOT_COMPOSITE_WINDOW, SLOT_DATA_CONTROLS, SLOT_DATA_ATTRIBUTES})
        set_selection_items(editor_window_win[slot], state);
}

void composite_hook() { remove_composite_window(); }

}  // namespace

hierarchy_element* shown_composite() {
    hierarchy_segment* s = shown_segment();
    if (s == nullptr || !composite_itf() || composite_element < 0 || composite_element >= s->element_count)
        return nullptr;
    return s->elements[composite_element];
}

bool composite_window_open() { return static_cast<bool>(composite_itf()); }

void open_composite_window() {
    hierarchy_segment* s = shown_segment();
    if (s == nullptr || current_element < 0 || current_element >= s->element_count) return;
    remove_composite_window();
    composite_window_close_hook = composite_hook;
    // Has to follow remove_composite_window, which sets it to -1, and to precede the build, since
    // the rows are found and labelled through it.
    composite_element = current_element;
    hierarchy_element* composite = s->elements[composite_element];

    // 2. First placement: over the right half of the data window.
    GUI_RECT d{};
    gui_get_outer_rect(editor_window_win[SLOT_DATA_WINDOW], &d);
    const int t = gui_get_value(editor_window_win[SLOT_DATA_WINDOW], GUI_VAL_TITLE_HEIGHT);
    // A data window with top 100, left 200, bottom 500, right 800 and a title height of 20 gives
    // top 140, left 500, bottom 460, right 780.
    GUI_RECT first{d.top + 2 * t, d.left + (d.right - d.left) / 2, d.bottom - 2 * t, d.right - t};
    GUI_RECT rect = remembered_window_rect(SLOT_COMPOSITE_WINDOW, first);

    // 1., 3. The window, titled with the composite's name, 500 wide.
    XI_OBJ itf = build_list_window(SLOT_COMPOSITE_WINDOW, kCompositeWindowCid, composite_window_event, rect,
                                   composite->name ? composite->name : "");
    int height = 0, width = 0;
    xi_get_virtual_extent(itf, &height, &width);
    xi_set_virtual_extent(itf, height, 500);
}

void remove_composite_window() {
    XI_OBJ itf = composite_itf();
    // The order inside matters: shown_composite needs the slot and composite_element to reach the
    // buttons, and the geometry has to be read while the window exists.
    if (itf) {
        // The components lose their buttons with the window.
        if (hierarchy_element* composite = shown_composite())
            for (COUNT i = 0; i < composite->component_count; ++i) composite->components[i]->button = XI_NULL_OBJ;
        store_window_geometry(SLOT_COMPOSITE_WINDOW, editor_window_win[SLOT_COMPOSITE_WINDOW]);
        xi_remove(itf);
        editor_window_itf[SLOT_COMPOSITE_WINDOW] = XI_NULL_OBJ;
        editor_window_win[SLOT_COMPOSITE_WINDOW] = NULL_WIN;
    }
    // Reset even when no window was open, so callers find the same state either way.
    composite_element = -1;
    current_component = -1;
}

void fill_composite_window() {
    hierarchy_element* composite = shown_composite();
    XI_OBJ itf = composite_itf();
    // On XIE_INIT the interface must already be in its slot, since shown_composite returns null
    // without it and the list would stay empty.
    if (composite == nullptr) return;
    for (COUNT i = 0; i < composite->component_count; ++i) {
        hierarchy_element* c = composite->components[i];
        char label[160];
        format_item_label(composite_element, i, label, sizeof label);
        // Each row is 6 high on a pitch of 8: row 0 spans 4 to 10 and row 1 spans 12 to 18. The
        // button_key set below is the middle of the row, 7 and 15.
        GUI_RECT r{4 + 8 * i, 16, 4 + 8 * i + 6, 480};
        XI_OBJ_DEF* def = xi_add_button_def(nullptr, static_cast<int16_t>(kListButtonBaseCid + i), &r,
                                            XI_ATR_VISIBLE | XI_ATR_ENABLED, label, XI_BTN_CHECK);
        if (c->requirement == 'M') def->fore_color = mandatory_colour;
        xi_build_from_def(def, itf);
        xi_tree_release(def);
        // component_button_clicked gets the row index back by subtracting the base from this id.
        c->button_cid = static_cast<COUNT>(kListButtonBaseCid + i);
        c->button = xi_get_obj(itf, c->button_cid);
        c->button_key = static_cast<COUNT>(r.top + 3);
    }
    int height = 0, width = 0;
    xi_get_virtual_extent(itf, &height, &width);
    xi_set_virtual_extent(itf, list_extent_for_rows(composite->component_count), width);
    xi_scroll_by(itf, 0, 10);
}

void composite_window_event(XI_OBJ itf, XI_EVENT* ev) {
    switch (ev->type) {
        case XIE_VIR_PAN:
            repaint_now(itf);
            break;
        case XIE_GUI_EVENT:
            if (ev->gui.type == E_SIZE) repaint_now(itf);
            if (ev->gui.type == E_MOUSE_DOWN) begin_selection_click(ev, commit_data_attributes);
            break;
        case XIE_INIT: {
            WINDOW win = xi_get_window(itf);
            gui_enable_menu_item(win, MENU_OPEN, false);
            gui_enable_menu_item(win, MENU_CLOSE, true);
            gui_enable_menu_item(win, MENU_SAVE_AS, true);
            gui_enable_menu_item(win, MENU_EXIT, true);
            gui_enable_menu_item(win, MENU_SAVE, save_item_enabled());
            // Relies on the menu tags from MENU_CUT to MENU_DELETE being consecutive.
            for (int tag = MENU_CUT; tag <= MENU_DELETE; ++tag) gui_enable_menu_item(win, tag, true);
            gui_enable_menu_item(win, MENU_QUALIFY_LOOP, false);
            gui_enable_menu_item(win, MENU_INVERT_SELECTION, false);
            fill_composite_window();
            break;
        }
        case XIE_BUTTON:
            component_button_clicked(ev->obj);
            break;
        case XIE_CLEANUP:
            store_and_forget_window(SLOT_COMPOSITE_WINDOW, itf);
            break;
        case XIE_COMMAND:
            do_data_window_command(ev->tag);
            break;
        case XIE_UPDATE:
            // The interface takes its own focus.  It has no fields, so no
            // focus events can arise; the quiet move also leaves the active
            // window as it is, so that a repaint while the user types in the
            // attribute window does not take the keyboard away.
            xi_focus_to_quiet(itf);
            break;
        default:
            break;
    }
}

COUNT count_selected_components() {
    hierarchy_element* composite = shown_composite();
    if (composite == nullptr) return 0;
    COUNT n = 0;
    for (COUNT i = 0; i < composite->component_count; ++i)
        if (xi_is_checked(composite->components[i]->button)) ++n;
    return n;
}

void component_button_clicked(XI_OBJ button) {
    // When the pending attribute edits are refused, the click has no effect on the selection.
    if (!commit_data_attributes()) return;
    hierarchy_element* composite = shown_composite();
    if (composite == nullptr) return;
    const COUNT index = static_cast<COUNT>(xi_get_cid(button) - kListButtonBaseCid);
    if (index < 0 || index >= composite->component_count) return;
    // The mark before the click; the branches below set the new one themselves.
    const bool was_checked = xi_is_checked(button);
    if (was_checked && !multi_select) {
        // Clicking the checked row in single selection hands the selection back to the composite's
        // own row in the data window and disables the attribute window.
        uncheck_all_components(composite);
        current_component = -1;
        enable_for_no_component_selection();
        show_data_attributes(composite_element, -1);
        xi_check(composite->button, true);
        set_attributes_title("Attributes");
        enable_attributes_window(false);
    } else if (was_checked) {
        xi_check(button, false);
        // With the mark already taken off, this is a count, not an index: 2 when one of three
        // checked rows is cleared.
        current_component = count_selected_components();
        if (current_component == 0) {
            current_component = -1;
            xi_check(composite->button, true);
            enable_for_no_component_selection();
            show_data_attributes(composite_element, -1);
        } else {
            show_data_attributes(composite_element, first_checked_item(composite->components, composite->component_count));
        }
    } else if (!multi_select) {
        // Everything is first brought to the state without a selection, then built up for the new
        // row, so that no earlier row stays checked.
        uncheck_all_components(composite);
        enable_for_no_component_selection();
        show_data_attributes(composite_element, -1);
        xi_check(composite->button, false);
        current_component = index;
        enable_attributes_window(true);
        show_data_attributes(composite_element, index);
        enable_for_component_selection();
        xi_check(button, true);
    } else {
        // The clicked row is checked only at the end, so it is added by hand: with 1 row checked
        // before, the result is 2.
        current_component = static_cast<COUNT>(count_selected_components() + 1);
        show_data_attributes(composite_element, index);
        xi_check(composite->button, false);
        enable_for_component_selection();
        xi_check(button, true);
    }
}

void invert_component_selection() {
    hierarchy_element* composite = shown_composite();
    if (composite == nullptr) return;
    for (COUNT i = 0; i < composite->component_count; ++i) {
        XI_OBJ b = composite->components[i]->button;
        xi_check(b, !xi_is_checked(b));
    }
    // A count here too: 3 when two of five rows were checked before. When all were checked it is 0
    // and becomes -1 below.
    current_component = count_selected_components();
    if (current_component == 0) {
        current_component = -1;
        enable_for_no_component_selection();
        show_data_attributes(composite_element, -1);
    } else {
        show_data_attributes(composite_element, first_checked_item(composite->components, composite->component_count));
    }
}

// Append needs no selected row, while Insert and Delete do.
void enable_for_no_component_selection() {
    set_data_control(DC_APPEND, true);
    set_data_control(DC_DELETE, false);
    set_data_control(DC_INSERT, false);
    set_component_state(NO_SELECTION);
}

void enable_for_component_selection() {
    // With several rows selected Delete stays available, while Append, Insert, Back and the
    // attribute window are switched off.
    set_data_control(DC_APPEND, !multi_select);
    set_data_control(DC_DELETE, true);
    set_data_control(DC_INSERT, !multi_select);
    set_data_control(DC_BACK, !multi_select);
    set_component_state(multi_select ? SEVERAL_SELECTED : ONE_SELECTED);
    enable_attributes_window(!multi_select);
}
