// The New Hierarchy dialog: an empty hierarchy under a new name, or a copy
// of one of the current standard's master hierarchies.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "editor/checkpoint.h"
#include "editor/editor_state.h"
#include "editor/hierarchy_files.h"
#include "editor/message_dialog.h"
#include "editor/modal_dialog.h"
#include "editor/pick_list.h"
#include "editor/segment_side.h"
#include "editor/window_helpers.h"
#include "hierarchy/file_sets.h"
#include "hierarchy/hierarchy_record.h"
#include "hierarchy/loaders.h"
#include "hierarchy/text_fields.h"

namespace {

// Creates a hierarchy in one of two ways and hands it to the header dialog. INIT opens the master
// files, which stay open until the dialog is cancelled or a hierarchy begins. A typed name with
// Select leads to an empty hierarchy, a name picked from the list to a copy of that master's
// header, segments and loops. Both ways first check the name against the user database, then fill
// current_hierarchy and the segment counters, and meet in begin_new_hierarchy. That step closes
// the files and the dialog, so anything read from either must be taken before it.
constexpr int16_t kNewItfCid = 350;
constexpr int16_t kNewRectCid = 351;
constexpr int16_t kNewFormCid = 352;
constexpr int16_t kNewText1Cid = 355;
constexpr int16_t kNewText2Cid = 356;
constexpr int16_t kNewNameLabelCid = 357;
constexpr int16_t kNewDescriptionLabelCid = 358;
constexpr int16_t kNewNameCid = 359;
constexpr int16_t kNewSelectCid = 360;
constexpr int16_t kNewCancelCid = 361;
constexpr int16_t kNewDescriptionCid = 362;
constexpr int16_t kNewLine1Cid = 363;
constexpr int16_t kNewLine2Cid = 364;
constexpr int16_t kMasterChosen = 1;

// Result of name_in_user_database when the user database cannot be opened:
// the name is refused, and the caller shows no note of its own.
constexpr int kUserDatabaseUnavailable = 2;

// ---- The dialog's state --------------------------------------------------------------
// The dialog leaves Escape to the kit.  The list of master hierarchies it
// offers is kept by the editor for the current standard.
struct new_dialog_state {
    pick_list_dialog dialog;
    // The master header record read for a choice.
    hierarchy_record master_header;
};
new_dialog_state creation;

// Read afresh at each use, because INIT sets the number to -1 before it opens the file set.
COUNT master_data_file() { return master_hierarchy_file_set.tfilno; }

// The way out of Cancel: it closes the master files that INIT opened and leaves current_hierarchy
// as it was.
void leave_new_dialog() {
    close_dialog_pick_lists(creation.dialog);
    CLIFIL(&master_hierarchy_file_set);
    remove_pick_list_dialog(creation.dialog);
    gui_bring_to_front(task_window());
}

// The two numbers tell the error reports apart: 644 goes with a failure on the first record, 630
// with one on a later record.
COUNT list_master_hierarchies(char*** list, COUNT* count, COUNT* capacity) {
    return list_header_names(master_data_file(), list, count, capacity, db_module::kNew, 644,
                             "Error accessing master hierarchy database.", 630);
}

// Starts the new hierarchy's life: the header dialog completes it.
void begin_new_hierarchy(COUNT origin) {
    // Callers have finished with the master files and the dialog's fields by now; neither can be
    // read after these two calls.
    CLIFIL(&master_hierarchy_file_set);
    remove_pick_list_dialog(creation.dialog);
    gui_bring_to_front(task_window());
    hierarchy_origin = origin;
    set_task_title(current_standard, current_version, 'E');
    open_header_dialog(3);
    // A new hierarchy counts as modified from the start, unlike one loaded by the Open command,
    // which begins with 0.
    hierarchy_modified = 1;
    update_timer = start_update_timer(read_update_interval());
}

// Each check returns before current_hierarchy is touched, so a refused name leaves the dialog open
// and the earlier state intact.
void select_empty_hierarchy() {
    char name[36];
    xi_get_text(xi_get_obj(creation.dialog.itf, kNewNameCid), name, sizeof name);
    hierarchy_text::trim_trailing_space(name);
    // Only trailing blanks were trimmed, so this refuses both an empty name and one that starts
    // with a space: " ABC" fails here, while "ABC  " has already become "ABC" and passes.
    if (name[0] == '\0' || hierarchy_text::is_space(name[0])) {
        show_message_dialog("New Hierarchy Error ", "You must specify a hierarchy name.");
        return;
    }
    const int stored = name_in_user_database(name);
    if (stored != 0) {
        // 1 means the name is taken: it is noted and the field emptied for another try. For 2 the
        // database error was already reported, so the typed name is kept and nothing more is said.
        if (stored == 1) {
            gui_note("Hierarchy %s already defined. Select a unique name.", name);
            xi_set_text(xi_get_obj(creation.dialog.itf, kNewNameCid), "");
        }
        return;
    }
    char description[81];
    xi_get_text(xi_get_obj(creation.dialog.itf, kNewDescriptionCid), description, sizeof description);
    hierarchy_text::trim_trailing_space(description);

    current_hierarchy = new_hierarchy_header();
    hierarchy_header* h = current_hierarchy;
    hierarchy_text::copy_text(h->name, sizeof h->name, name);
    hierarchy_text::copy_text(h->description, sizeof h->description, description);
    hierarchy_text::copy_text(h->version, sizeof h->version, current_version);
    // The cast to unsigned char is needed because toupper is undefined for negative char values
    // other than EOF.
    h->standard_letter = static_cast<char>(std::toupper(static_cast<unsigned char>(current_standard[0])));
    segment_count = 0;
    segment_capacity = 0;
    // The new hierarchy has no position keys yet, so the flag of the previous one must not carry
    // over.
    loops_in_key_form = 0;
    write_lock_file_with_name();
    begin_new_hierarchy(HIERARCHY_ORIGIN_NEW);
}

void trimmed_record_text(const hierarchy_record& r, const record_field& f, char* out, size_t size) {
    record_text(r, f, out, size);
    hierarchy_text::trim_trailing_space(out);
}

// The pick list's callback. The chosen name is read back from the dialog's field, and the steps
// below run in order: the name check, the master header, the segments, then the common ending.
void new_from_master_chosen(XI_OBJ, XI_EVENT* ev) {
    if (ev->type != kMasterChosen) return;
    // Forgets the handle at once, so that pick_list_dialog_event passes no further events to this
    // list.
    creation.dialog.pick = XI_NULL_OBJ;
    XI_OBJ field = xi_get_obj(creation.dialog.itf, kNewNameCid);
    char name[36];
    xi_get_text(field, name, sizeof name);
    hierarchy_text::trim_trailing_space(name);
    // 1. A stored user hierarchy of that name is refused.
    const int stored = name_in_user_database(name);
    if (stored != 0) {
        if (stored == 1) {
            gui_note("Hierarchy %s already defined. Select a unique name.", name);
            xi_set_text(field, "");
        }
        ev->refused = true;
        return;
    }
    // 2. The master hierarchy's header record.
    unsigned char target[kHeaderTargetLength];
    make_header_target(name, target);
    // Index data file + 1 is searched with the same target and length that make_header_target and
    // header_target_significance give for user hierarchies. The record goes into
    // creation.master_header, which the copies below read.
    COUNT rc = FRSSET(static_cast<COUNT>(master_data_file() + 1), target, creation.master_header.bytes,
                      header_target_significance(name));
    // Nothing has been replaced yet at this point, so current_hierarchy is still the earlier one.
    if (rc != 0) return;
    // 3. The header from the master's header record, without trailing blanks.
    current_hierarchy = new_hierarchy_header();
    hierarchy_header* h = current_hierarchy;
    const hierarchy_record& r = creation.master_header;
    trimmed_record_text(r, hierarchy_field::name, h->name, sizeof h->name);
    trimmed_record_text(r, hierarchy_field::description, h->description, sizeof h->description);
    trimmed_record_text(r, header_field::format_delimiter, h->format_delimiter, sizeof h->format_delimiter);
    trimmed_record_text(r, header_field::transaction_set_id, h->transaction_set_id, sizeof h->transaction_set_id);
    trimmed_record_text(r, header_field::version, h->version, sizeof h->version);
    trimmed_record_text(r, header_field::functional_group_id, h->functional_group_id, sizeof h->functional_group_id);
    trimmed_record_text(r, header_field::envelope_designator, h->envelope_designator, sizeof h->envelope_designator);
    trimmed_record_text(r, header_field::queue_file, h->queue_file, sizeof h->queue_file);
    trimmed_record_text(r, header_field::destination, h->destination, sizeof h->destination);
    // A single byte with no terminator, so it is copied directly and does not go through
    // trimmed_record_text.
    h->format_type = static_cast<char>(r.bytes[header_field::format_type.offset]);
    // The letter comes from the current standard and not from the master's record.
    h->standard_letter = static_cast<char>(std::toupper(static_cast<unsigned char>(current_standard[0])));
    h->reserved_byte = 0;
    // 4-5. Its segments and loops.
    gui_show_busy_cursor();
    segment_count = 0;
    segment_capacity = 0;
    // Cleared before loading, because the loaders write loop marks as segment indexes. If it still
    // said key form, the marks could be taken for position keys and would not be converted when
    // the segment window initialises.
    loops_in_key_form = 0;
    // The same rectangle as the dialog's background in new_hierarchy, turned into pixels; change
    // the two together.
    GUI_RECT area = xi_fu_to_pu(GUI_RECT{4, 8, 108, 440});
    draw_status_text(xi_get_window(creation.dialog.itf), &area, 30, 268, "Initializing . . .");
    // Must come before begin_new_hierarchy, which closes the master files.
    load_master_segments();
    // 6. The new hierarchy opens in the segment window.
    begin_new_hierarchy(HIERARCHY_ORIGIN_MASTER);
}

void new_dialog_button(XI_OBJ button) {
    switch (xi_get_cid(button)) {
        case kNewNameCid:
            // The names are read at the first press and kept for later ones. If reading fails part
            // of the way, the partial list is dropped, so the pointer is null again and the next
            // press starts over.
            if (master_hierarchy_names == nullptr) {
                gui_show_busy_cursor();
                if (list_master_hierarchies(&master_hierarchy_names, &master_hierarchy_name_count,
                                            &master_hierarchy_name_capacity) != 0)
                    drop_name_list(&master_hierarchy_names, &master_hierarchy_name_count,
                                   &master_hierarchy_name_capacity);
            }
            if (master_hierarchy_names != nullptr) {
                // A list still open from an earlier press is closed first; otherwise its handle
                // would be overwritten by the new one.
                close_dialog_pick_lists(creation.dialog);
                open_pick_list(xi_get_obj(creation.dialog.itf, kNewNameCid), master_hierarchy_names,
                               new_from_master_chosen, kMasterChosen, PICK_COPY_TEXTS, &creation.dialog.pick);
                pick_list_write_whole_text(creation.dialog.pick);
            }
            xi_focus_to_quiet(creation.dialog.itf);
            break;
        case kNewSelectCid:
            select_empty_hierarchy();
            break;
        case kNewCancelCid:
            leave_new_dialog();
            break;
        default:
            break;
    }
}

void new_dialog_event(XI_OBJ itf, XI_EVENT* ev) {
    // Must run first: on INIT it stores itf in creation.dialog, and on true the event is finished.
    if (pick_list_dialog_event(creation.dialog, itf, ev)) return;
    switch (ev->type) {
        case XIE_CHAR_FIELD:
            if (xi_get_cid(ev->obj) == kNewNameCid) {
                // A colon is refused as it is typed, before the Select button is shown, so a lone
                // colon does not bring the button up.
                if (ev->chr == ':') {
                    gui_beep();
                    ev->refused = true;
                    break;
                }
                // Select is defined with no attributes, hidden and disabled, and the first
                // accepted character brings it up. It is not hidden again when the name is erased,
                // which is why select_empty_hierarchy tests for an empty name itself.
                XI_OBJ select = xi_get_obj(itf, kNewSelectCid);
                xi_set_attrib(select, xi_get_attrib(select) | XI_ATR_VISIBLE | XI_ATR_ENABLED);
            }
            break;
        case XIE_ON_FIELD:
            // Moving to another field closes the list too.
            if (creation.dialog.pick_list_open()) close_dialog_pick_lists(creation.dialog);
            break;
        case XIE_INIT: {
            set_master_file_names(current_standard, current_version, 'E');
            master_hierarchy_file_set.tfilno = -1;
            // A failed open is reported, but the dialog stays up; an empty hierarchy can still be
            // made, since that path reads nothing from the master files.
            COUNT rc = open_file_set(&master_hierarchy_file_set);
            if (rc != 0) {
                char text[kSuitePathSize + 48];
                std::snprintf(text, sizeof text, "Unable to open master EDI database: %s", master_hierarchy_path);
                report_db_error(text, master_data_file(), rc, db_module::kNew, 309);
            }
            break;
        }
        case XIE_BUTTON:
            new_dialog_button(ev->obj);
            break;
        default:
            break;
    }
}

}  // namespace

// Defines the dialog and returns once it is built; the rest happens in new_dialog_event. The sizes
// 36 and 81 given to the two fields match the buffers that select_empty_hierarchy reads them into,
// so they must change together.
void new_hierarchy() {
    GUI_RECT background{4, 8, 108, 440};
    XI_OBJ_DEF* def = modal_dialog_def(kNewItfCid, new_dialog_event, "New Hierarchy", kNewRectCid, background);
    const uint32_t shown = XI_ATR_VISIBLE | XI_ATR_ENABLED;
    XI_OBJ_DEF* form = xi_add_form_def(def, kNewFormCid);
    GUI_RECT t1{8, 40, 16, 440}, t2{16, 40, 24, 440}, t3{28, 40, 36, 440}, t4{48, 40, 56, 200};
    xi_add_text_def(def, kNewText1Cid, &t1, shown, "Select From The List Of PreDefined Hierarchies,");
    xi_add_text_def(def, kNewText2Cid, &t2, shown, "Or Enter A Unique Name For An Empty Hierarchy.");
    xi_add_text_def(def, kNewNameLabelCid, &t3, shown, "Hierarchy Name");
    XI_OBJ_DEF* name = xi_add_field_def(form, kNewNameCid, 36, 40, 320, 36, shown);
    name->has_button = true;
    name->button_icon_rid = 1026;
    name->next_cid = kNewDescriptionCid;
    xi_add_text_def(def, kNewDescriptionLabelCid, &t4, shown, "Description");
    xi_add_line_def(def, kNewLine1Cid, 56, 40, 400, shown);
    XI_OBJ_DEF* description = xi_add_field_def(form, kNewDescriptionCid, 60, 40, 360, 81, shown);
    description->multi_line = true;
    description->rect = GUI_RECT{60, 40, 84, 400};
    // Closes the ring: name leads to description and description back to name.
    description->next_cid = kNewNameCid;
    xi_add_line_def(def, kNewLine2Cid, 88, 40, 400, shown);
    GUI_RECT select{92, 40, 104, 128}, cancel{92, 312, 104, 400};
    xi_add_button_def(def, kNewSelectCid, &select, 0, "Select", XI_BTN_PUSH);
    xi_add_button_def(def, kNewCancelCid, &cancel, shown, "Cancel", XI_BTN_PUSH);
    build_centred_dialog(def, &creation.dialog.itf);
}

// Opens the user database for this one lookup and closes it again, so callers need not have it
// open and must not rely on it afterwards. Returns 1 when a header record is found, 0 when none
// is, and kUserDatabaseUnavailable after reporting a failed open.
int name_in_user_database(const char* name) {
    COUNT rc = open_user_database();
    if (rc != 0) {
        char text[kSuitePathSize + 48];
        std::snprintf(text, sizeof text, "Unable to open user EDI database:  %s", user_hierarchy_path);
        report_db_error(text, user_hierarchy_file_set.tfilno, rc, db_module::kNew, 687);
        return kUserDatabaseUnavailable;
    }
    unsigned char target[kHeaderTargetLength];
    make_header_target(name, target);
    hierarchy_record r;
    rc = FRSSET(static_cast<COUNT>(user_hierarchy_file_set.tfilno + 1), target, r.bytes,
                header_target_significance(name));
    CLIFIL(&user_hierarchy_file_set);
    return rc == 0 ? 1 : 0;
}
