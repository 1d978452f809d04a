// The Delete Hierarchy dialog on the open user hierarchy database, and the
// deletion of a stored hierarchy's records.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "editor/editor_state.h"
#include "editor/hierarchy_files.h"
#include "editor/message_dialog.h"
#include "editor/modal_dialog.h"
#include "editor/pick_list.h"
#include "editor/window_helpers.h"
#include "hierarchy/file_sets.h"
#include "hierarchy/hierarchy_record.h"
#include "hierarchy/text_fields.h"

namespace {

constexpr int16_t kDeleteItfCid = 450;
constexpr int16_t kDeleteRectCid = 451;
constexpr int16_t kDeleteFormCid = 452;
constexpr int16_t kDeleteLabelCid = 455;
constexpr int16_t kDeleteNameCid = 456;
constexpr int16_t kDeleteButtonCid = 457;
constexpr int16_t kDeleteCancelCid = 458;
constexpr int16_t kNameChosen = 1;

// Declared ahead because the initialiser of on_escape below needs the name.
void leave_delete_dialog();

// ---- The dialog's state --------------------------------------------------------------
struct delete_dialog_state {
    // Escape gets the same way out as the Cancel button, so both close the database.
    pick_list_dialog dialog{.on_escape = leave_delete_dialog};
    // The dialog's own list of the stored names.
    char** names = nullptr;
    COUNT name_count = 0;
    COUNT name_capacity = 0;
};
// The one instance: the event handlers are given no context of their own and find the dialog, its
// pick list and its names here.
delete_dialog_state deletion;

// Reached from Escape, from Cancel and when a deletion leaves the data file empty. A failed close
// of the database is reported, and the dialog is taken down all the same.
void leave_delete_dialog() {
    // The deletions reach the disk at the latest when the database closes; a
    // close that cannot write them leaves the set to be closed first at the
    // database's next opening.
    if (COUNT rc = close_user_database(); rc != 0) report_user_database_close_failure(rc, db_module::kDelete, 412);
    // The open list goes before the names it was filled from are released, and the dialog goes
    // after both.
    close_dialog_pick_lists(deletion.dialog);
    drop_name_list(&deletion.names, &deletion.name_count, &deletion.name_capacity);
    remove_pick_list_dialog(deletion.dialog);
    gui_bring_to_front(task_window());
}

void delete_name_chosen(XI_OBJ, XI_EVENT* ev) {
    if (ev->type != kNameChosen) return;
    XI_OBJ button = xi_get_obj(deletion.dialog.itf, kDeleteButtonCid);
    // Adding the bit to the present attributes leaves the button's other attributes as they are.
    xi_set_attrib(button, xi_get_attrib(button) | XI_ATR_ENABLED);
    deletion.dialog.pick = XI_NULL_OBJ;
}

void delete_chosen_name() {
    XI_OBJ button = xi_get_obj(deletion.dialog.itf, kDeleteButtonCid);
    // Delete goes off before the question is asked and delete_name_chosen turns it on again, so
    // after either answer a name has to be picked before the next deletion.
    xi_set_attrib(button, xi_get_attrib(button) & ~XI_ATR_ENABLED);
    char name[36];
    xi_get_text(xi_get_obj(deletion.dialog.itf, kDeleteNameCid), name, sizeof name);
    hierarchy_text::trim_trailing_space(name);
    // Answer 0 is the first button, "Delete"; with any other answer the records stay.
    if (gui_ask("Delete", "Cancel", nullptr, "About to delete hierarchy %s.", name) != 0) return;

    const WINDOW win = xi_get_window(deletion.dialog.itf);
    gui_update_now(win);
    // Large enough for the longest name: 9 characters of "Deleting ", 35 of the name and 6 of dots
    // and blanks make 50, plus the NUL.
    char text[64];
    std::snprintf(text, sizeof text, "Deleting %s . . .", name);
    GUI_RECT status{90, 165, 120, 300};
    draw_status_text(win, &status, 170, 110, text);
    gui_show_busy_cursor();
    delete_hierarchy_records(name);

    // The status was drawn straight on the window, so blanks drawn at the same place wipe it out;
    // 79 are more than the 63 characters it can have.
    const std::string blanks(79, ' ');
    draw_status_text(win, &status, 170, 110, blanks.c_str());
    xi_set_text(xi_get_obj(deletion.dialog.itf, kDeleteNameCid), "");
    if (DATENT(user_hierarchy_file_set.tfilno) == 0) leave_delete_dialog();
}

void delete_dialog_button(XI_OBJ button) {
    switch (xi_get_cid(button)) {
        case kDeleteNameCid:
            gui_show_busy_cursor();
            // The names are read again at each press, so hierarchies deleted since the last one
            // are no longer offered. On an error no list opens.
            if (list_user_hierarchies(&deletion.names, &deletion.name_count, &deletion.name_capacity) == 0) {
                close_dialog_pick_lists(deletion.dialog);
                open_pick_list(xi_get_obj(deletion.dialog.itf, kDeleteNameCid), deletion.names, delete_name_chosen, kNameChosen,
                               PICK_COPY_TEXTS, &deletion.dialog.pick);
                pick_list_write_whole_text(deletion.dialog.pick);
            }
            break;
        case kDeleteButtonCid:
            delete_chosen_name();
            break;
        case kDeleteCancelCid:
            leave_delete_dialog();
            break;
        default:
            break;
    }
}

void delete_dialog_event(XI_OBJ itf, XI_EVENT* ev) {
    if (pick_list_dialog_event(deletion.dialog, itf, ev)) return;
    if (ev->type == XIE_BUTTON) delete_dialog_button(ev->obj);
}

}  // namespace

void open_delete_dialog() {
    GUI_RECT background{4, 8, 48, 520};
    GUI_RECT label{8, 16, 16, 280};
    GUI_RECT remove{32, 16, 44, 112};
    GUI_RECT cancel{32, 112, 44, 208};
    XI_OBJ_DEF* def = modal_dialog_def(kDeleteItfCid, delete_dialog_event, "Delete Hierarchy", kDeleteRectCid, background);
    XI_OBJ_DEF* form = xi_add_form_def(def, kDeleteFormCid);
    xi_add_text_def(def, kDeleteLabelCid, &label, XI_ATR_VISIBLE | XI_ATR_ENABLED, "Hierarchy Name");
    // Room for 36 bytes, as in the name buffer of delete_chosen_name and the name part of the key.
    XI_OBJ_DEF* field = xi_add_field_def(form, kDeleteNameCid, 20, 16, 440, 36, XI_ATR_VISIBLE | XI_ATR_ENABLED);
    field->has_button = true;
    field->button_icon_rid = 1026;
    xi_add_button_def(def, kDeleteButtonCid, &remove, XI_ATR_VISIBLE | XI_ATR_ENABLED, "Delete", XI_BTN_PUSH);
    xi_add_button_def(def, kDeleteCancelCid, &cancel, XI_ATR_VISIBLE | XI_ATR_ENABLED, "Cancel", XI_BTN_PUSH);
    // The pick list of names stays inside the frame, above Delete and Cancel.
    const GUI_RECT pick_list_area{background.top, background.left, remove.top, background.right};
    build_centred_dialog(def, &deletion.dialog.itf, &pick_list_area);
}

COUNT delete_hierarchy_records(const char* name) {
    unsigned char prefix[36] = {};
    // At most 35 bytes are copied, so the last byte stays NUL. The padding is part of the search:
    // "ABC" becomes three letters and 33 NULs, which does not match the records of "ABCD".
    std::memcpy(prefix, name, std::min<size_t>(std::strlen(name), 35));
    hierarchy_record r;
    const COUNT data = user_hierarchy_file_set.tfilno;
    const COUNT key1 = static_cast<COUNT>(data + 1);
    COUNT rc = FRSSET(key1, prefix, r.bytes, 36);
    while (rc == 0) {
        // Deletes the record just read, the data file's current one; NXTSET then reads the next
        // with the same 36-byte prefix.
        rc = DELREC(data);
        if (rc != 0) break;
        rc = NXTSET(key1, r.bytes);
    }
    // INOT_ERR is the normal end: no further record has the prefix. A name without records ends
    // here at once and also gives 0.
    if (rc != INOT_ERR) {
        report_db_error("Error in delete hierarchy.", data, rc, db_module::kDelete, 391);
        return rc;
    }
    return 0;
}
