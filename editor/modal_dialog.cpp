// Modal dialogs: their definition, building, and the pick-list dialogs' shared events.
#include "editor/modal_dialog.h"

#include "editor/editor_state.h"
#include "editor/message_dialog.h"
#include "editor/pick_list.h"
#include "editor/window_helpers.h"

// Builds modal dialogs and gives those with pick lists a common life. A caller takes a definition,
// adds its objects and hands it to build_centred_dialog, which runs INIT before it returns. From
// then on the dialog's handler passes its events to pick_list_dialog_event first and stops when
// that returns true. The two pick handles are the shared state and are cleared wherever the lists
// are closed.
XI_OBJ_DEF* modal_dialog_def(int16_t itf_cid, XI_EVENT_HANDLER handler, const char* title, int16_t background_cid,
                             const GUI_RECT& background) {
    XI_OBJ_DEF* def = xi_create_itf_def(itf_cid, handler, nullptr, title, 0);
    def->modal = true;
    xi_add_rect_def(def, background_cid, &background, XI_ATR_VISIBLE | XI_ATR_ENABLED, COLOR_BLACK, kLightGrey);
    return def;
}

void build_centred_dialog(XI_OBJ_DEF* def, XI_OBJ* built_out, const GUI_RECT* pick_list_area) {
    center_form_def(def);
    mark_field_defs(def);
    const XI_OBJ built = xi_build_from_def(def, XI_NULL_OBJ);
    // Stored before xi_run_pending, because INIT runs there and may look up objects through the
    // caller's handle.
    if (built_out != nullptr) *built_out = built;
    if (pick_list_area != nullptr) keep_pick_lists_within(built, xi_fu_to_pu(*pick_list_area));
    xi_tree_release(def);
    xi_run_pending();
}

namespace {

// Hands the event to an open pick list; true when the list refused it.
bool refused_by(XI_OBJ pick, XI_EVENT* ev) {
    if (!xi_itf_alive(pick)) return false;
    pick_list_event(pick, ev);
    return ev->refused;
}

}  // namespace

bool pick_list_dialog_event(pick_list_dialog& dialog, XI_OBJ itf, XI_EVENT* ev) {
    // The dialog's own creation and removal are no events of its lists.
    if (dialog.events_to_pick_lists && ev->type != XIE_INIT && ev->type != XIE_CLEANUP) {
        // The lists are asked in turn: once the first refuses the event, the second does not see
        // it.
        if (refused_by(dialog.pick, ev) || refused_by(dialog.other_pick, ev)) return true;
    }
    switch (ev->type) {
        case XIE_GUI_EVENT:
            if (dialog.on_escape != nullptr && ev->gui.type == E_CHAR && ev->gui.chr == K_ESC) {
                dialog.on_escape();
                ev->refused = true;
                return true;
            }
            break;
        case XIE_GUI_POST_EVENT:
            // The event is not refused here, so the function returns false and the dialog still
            // handles the mouse-down itself.
            if (ev->gui.type == E_MOUSE_DOWN && dialog.pick_list_open()) {
                close_pick_lists(itf, XI_NULL_OBJ);
                dialog.pick = XI_NULL_OBJ;
                dialog.other_pick = XI_NULL_OBJ;
            }
            break;
        case XIE_INIT:
            dialog.itf = itf;
            dialog.pick = XI_NULL_OBJ;
            dialog.other_pick = XI_NULL_OBJ;
            break;
        default:
            break;
    }
    return false;
}

void close_dialog_pick_lists(pick_list_dialog& dialog) {
    close_pick_lists(dialog.itf, XI_NULL_OBJ);
    dialog.pick = XI_NULL_OBJ;
    dialog.other_pick = XI_NULL_OBJ;
}

void remove_pick_list_dialog(pick_list_dialog& dialog) {
    close_dialog_pick_lists(dialog);
    if (xi_itf_alive(dialog.itf)) xi_remove(dialog.itf);
    dialog.itf = XI_NULL_OBJ;
}
