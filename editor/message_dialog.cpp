// The message dialog and the definition walk of every editor window.
#include "editor/message_dialog.h"

#include "editor/editor_state.h"
#include "editor/window_helpers.h"

// Builds a modal text box and waits for its OK button. The handle message_dialog also serves as
// the guard: while it is alive, show_message_dialog builds nothing new. The button handler removes
// the box, clears the handle and raises the hierarchy windows again. mark_field_defs walks a
// definition tree and has to run before the build, since it changes the definition and not the
// built objects.
XI_OBJ message_dialog = XI_NULL_OBJ;

namespace {

constexpr int16_t kMessageItfCid = 430;
constexpr int16_t kMessageRectCid = 431;
constexpr int16_t kMessageFormCid = 432;
constexpr int16_t kMessageTextCid = 433;
constexpr int16_t kMessageOkCid = 434;

// The task window is raised first, so that the first live window in the order segment, data,
// header ends up above it. With none of them open, the task window alone is raised.
void bring_hierarchy_window_to_front() {
    gui_bring_to_front(task_window());
    for (int slot : {SLOT_SEGMENT_WINDOW, SLOT_DATA_WINDOW, SLOT_HEADER_DIALOG}) {
        if (xi_itf_alive(editor_window_itf[slot])) {
            gui_bring_to_front(xi_get_window(editor_window_itf[slot]));
            return;
        }
    }
}

void message_dialog_button(XI_OBJ button) {
    if (xi_get_cid(button) != kMessageOkCid) return;
    xi_remove(message_dialog);
    message_dialog = XI_NULL_OBJ;
    bring_hierarchy_window_to_front();
}

void message_dialog_event(XI_OBJ, XI_EVENT* ev) {
    if (ev->type == XIE_BUTTON) message_dialog_button(ev->obj);
}

}  // namespace

void mark_field_defs(XI_OBJ_DEF* def) {
    if (def == nullptr) return;
    if (def->type == XIT_FIELD) def->attrib |= kMarkedFieldBit;
    for (XI_OBJ_DEF* child = xi_def_first_child(def); child != nullptr; child = xi_def_next(child))
        mark_field_defs(child);
}

void show_message_dialog(const char* title, const char* text) {
    GUI_RECT background{4, 8, 44, 400};
    GUI_RECT ok{48, 136, 60, 256};
    XI_OBJ_DEF* def = xi_create_itf_def(kMessageItfCid, message_dialog_event, nullptr, title, 0);
    def->modal = true;
    xi_add_rect_def(def, kMessageRectCid, &background, XI_ATR_VISIBLE | XI_ATR_ENABLED, COLOR_BLACK, kLightGrey);
    XI_OBJ_DEF* form = xi_add_form_def(def, kMessageFormCid);
    XI_OBJ_DEF* field = xi_add_field_def(form, kMessageTextCid, 8, 16, 288, 200, XI_ATR_VISIBLE | XI_ATR_ENABLED);
    field->read_only = true;
    field->multi_line = true;
    field->rect = GUI_RECT{8, 16, 40, 392};
    field->fore_color = field_colour;
    field->back_color = kLightGrey;
    XI_OBJ_DEF* button = xi_add_button_def(def, kMessageOkCid, &ok, XI_ATR_VISIBLE | XI_ATR_ENABLED, "OK", XI_BTN_PUSH);
    button->default_button = true;
    if (!xi_itf_alive(message_dialog)) {
        center_form_def(def);
        mark_field_defs(def);
        message_dialog = xi_build_from_def(def, XI_NULL_OBJ);
        xi_run_pending();
        xi_set_text(xi_get_obj(message_dialog, kMessageTextCid), text);
    }
    // Stands outside the test above, so that the definition of a dropped request is released as
    // well.
    xi_tree_release(def);
}
