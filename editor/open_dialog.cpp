// The Open command: the dialog that lists the stored hierarchies, the
// mapper's lock file, and loading the chosen hierarchy.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "editor/app.h"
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
#include "hierarchy/platform_files.h"
#include "hierarchy/standards_list.h"
#include "hierarchy/suite_paths.h"
#include "hierarchy/text_fields.h"

namespace {

// Lets the user pick a stored hierarchy and loads it in place of the current one. open_hierarchy
// opens the user database and builds the dialog, whose INIT reads the names and drops the pick
// list at once. The choice arrives in open_chosen_hierarchy, which closes the old hierarchy, reads
// the header, checks the standards, loads the segments and opens the segment window. The database
// stays open all that time, so cancelling, a failed step and a finished load each close it. The
// key and name-list helpers at the end also serve the New Hierarchy dialog.
constexpr int16_t kOpenItfCid = 400;
constexpr int16_t kOpenRectCid = 401;
constexpr int16_t kOpenFormCid = 402;
constexpr int16_t kOpenLabelCid = 405;
constexpr int16_t kOpenNameCid = 406;
constexpr int16_t kOpenCancelCid = 407;
constexpr int16_t kHierarchyChosen = 1;

// Declared ahead because the initialiser of open_dialog takes its address.
void cancel_open_dialog();

// The dialog's state: the list of names it offers is the editor's shared
// list of the stored hierarchies.
pick_list_dialog open_dialog{.on_escape = cancel_open_dialog};

COUNT user_data_file() { return user_hierarchy_file_set.tfilno; }

void remove_open_dialog() { remove_pick_list_dialog(open_dialog); }

void open_chosen_hierarchy(XI_OBJ itf, XI_EVENT* ev);

// Runs at INIT and again at each press of the field's button, rereading the names every time. When
// reading fails, the error has been reported and no new list opens, but the dialog stays and can
// be cancelled.
void offer_names() {
    gui_show_busy_cursor();
    if (list_user_hierarchies(&user_hierarchy_names, &user_hierarchy_name_count, &user_hierarchy_name_capacity) != 0)
        return;
    close_dialog_pick_lists(open_dialog);
    open_pick_list(xi_get_obj(open_dialog.itf, kOpenNameCid), user_hierarchy_names, open_chosen_hierarchy,
                   kHierarchyChosen, PICK_COPY_TEXTS, &open_dialog.pick);
    pick_list_write_whole_text(open_dialog.pick);
}

// Serves both the Cancel button and Escape. The name list is dropped as well, so nothing of the
// dialog's data outlives it.
void cancel_open_dialog() {
    drop_name_list(&user_hierarchy_names, &user_hierarchy_name_count, &user_hierarchy_name_capacity);
    CLIFIL(&user_hierarchy_file_set);
    remove_open_dialog();
}

void open_dialog_button(XI_OBJ button) {
    switch (xi_get_cid(button)) {
        case kOpenNameCid:
            offer_names();
            break;
        case kOpenCancelCid:
            cancel_open_dialog();
            break;
        default:
            break;
    }
}

void open_dialog_event(XI_OBJ itf, XI_EVENT* ev) {
    if (pick_list_dialog_event(open_dialog, itf, ev)) return;
    switch (ev->type) {
        case XIE_INIT:
            // pick_list_dialog_event has already stored the interface for this INIT, and
            // offer_names needs it to find the name field.
            offer_names();
            break;
        case XIE_BUTTON:
            open_dialog_button(ev->obj);
            break;
        default:
            break;
    }
}

// The header record of the chosen name becomes the current hierarchy's
// header; false after the error box, with the dialog removed and the
// database closed.
bool read_chosen_header(const char* name) {
    unsigned char target[kHeaderTargetLength];
    make_header_target(name, target);
    hierarchy_record r;
    const COUNT key1 = static_cast<COUNT>(user_data_file() + 1);
    COUNT rc = FRSSET(key1, target, r.bytes, header_target_significance(name));
    if (rc != 0) {
        // The dialog goes before the error box appears, and the database is closed after it,
        // because the report still uses the file number.
        remove_open_dialog();
        char text[128];
        std::snprintf(text, sizeof text, "Error - unable to read header record for hierarchy %s.", name);
        report_db_error(text, user_data_file(), rc, db_module::kOpen, 495);
        CLIFIL(&user_hierarchy_file_set);
        return false;
    }
    current_hierarchy = new_hierarchy_header();
    decode_header_record(r, *current_hierarchy);
    // The picked name replaces the one decoded from the record, so the header carries exactly the
    // text that was looked up.
    hierarchy_text::copy_text(current_hierarchy->name, sizeof current_hierarchy->name, name);
    return true;
}

// An EDI hierarchy needs the standards databases of its pair: the name of
// its standard into *standard (empty for a flat file); false after the error
// box, with the dialog removed, the hierarchy closed and the database closed.
bool standards_installed(const hierarchy_header& h, const char* name, std::string* standard) {
    // A flat file needs no standards database; *standard stays as the caller passed it, which is
    // empty.
    if (h.format_type == 'F') return true;
    const std::string version = h.version;
    const char* found = standard_of_letter(h.standard_letter);
    // standard_of_letter may return null, and a std::string must not be assigned from null.
    // *standard then stays empty and the test below fails.
    if (found != nullptr) *standard = found;
    // A version that is no directory name of the standards tree is not installed.
    const bool plain_version = version.find('/') == std::string::npos && version != ".." && version != ".";
    // The version becomes part of a path, so "..", "." and anything with a slash, such as "a/b",
    // are turned down before the file system is asked; "4010" goes on to the file check.
    if (found != nullptr && plain_version && master_files_present(standard->c_str(), version.c_str())) return true;
    gui_error("The standards database (%s - %s) for hierarchy\n\n%s\n\nno longer exist.", standard->c_str(),
              version.c_str(), name);
    remove_open_dialog();
    // h refers to the hierarchy being closed, so nothing may read it after this call; the message
    // above comes first for that reason.
    close_hierarchy();
    CLIFIL(&user_hierarchy_file_set);
    return false;
}

// Draws straight into the dialog's window, so it does nothing when the dialog is gone. The
// rectangle is the background given in open_hierarchy.
void show_loading(const char* name) {
    if (!xi_itf_alive(open_dialog.itf)) return;
    GUI_RECT area = xi_fu_to_pu(GUI_RECT{4, 8, 52, 520});
    char text[64];
    std::snprintf(text, sizeof text, "Loading %s . . .", name);
    draw_status_text(xi_get_window(open_dialog.itf), &area, 10, 120, text);
}

// The standard-dependent state (caches, master file names, title, nouns)
// follows the hierarchy's pair.
void follow_pair_of(const hierarchy_header& h, const std::string& standard, const std::string& version) {
    if (h.format_type != 'F') {
        const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(current_standard[0])));
        // The caches are kept when the pair is unchanged. With current standard "x12" and version
        // "4010", a header with letter X and version 4010 keeps them, while X with 3050 drops
        // them. The test precedes the calls below, which are given the new pair.
        if (letter != h.standard_letter || version != current_version) drop_standard_caches();
    }
    set_task_title(standard.c_str(), version.c_str(), h.format_type);
    if (h.format_type != 'F') {
        set_master_file_names(standard.c_str(), version.c_str(), 'E');
        check_standard_item(standard.c_str(), version.c_str());
    }
    set_display_nouns(h.format_type);
}

// The pick list's choice: the open hierarchy is closed, the chosen one
// loaded and shown in the segment window.
void open_chosen_hierarchy(XI_OBJ, XI_EVENT* ev) {
    if (ev->type != kHierarchyChosen) return;
    // The old hierarchy is closed before the new one is read, so if a later step fails, none is
    // open. Events other than a choice have returned above and do not get this far.
    if (current_hierarchy != nullptr) {
        close_hierarchy();
        write_lock_file_time_only();
    }
    open_dialog.pick = XI_NULL_OBJ;
    // The names are no longer needed once one is chosen; the next Open command reads them again.
    drop_name_list(&user_hierarchy_names, &user_hierarchy_name_count, &user_hierarchy_name_capacity);

    // The pick list wrote the chosen name into the field.
    char name[36];
    xi_get_text(xi_get_obj(open_dialog.itf, kOpenNameCid), name, sizeof name);
    hierarchy_text::trim_trailing_space(name);
    // A warning and no refusal: loading goes on whatever the lock file says.
    if (mapper_has_hierarchy(name))
        gui_note("Warning - Hierarchy %s is currently in use by the mapper application.", name);
    // On false, here and at the standards check, the callee has already removed the dialog and
    // closed the database, so a plain return is enough.
    if (!read_chosen_header(name)) return;
    hierarchy_header* h = current_hierarchy;
    std::string standard;
    if (!standards_installed(*h, name, &standard)) return;
    // A copy, because h->version is overwritten further down.
    const std::string version = h->version;

    write_lock_file_with_name();
    gui_show_busy_cursor();
    segment_count = 0;
    segment_capacity = 0;
    show_loading(name);
    follow_pair_of(*h, standard, version);
    // The loaders write loop marks as segment indexes; the segment window turns them into position
    // keys when it initialises, so the flag must be 0 before loading.
    loops_in_key_form = 0;
    load_user_hierarchy();
    // Header and segments are both in memory now; closing any earlier would take the database away
    // from the loader.
    CLIFIL(&user_hierarchy_file_set);
    remove_open_dialog();
    gui_bring_to_front(task_window());

    // Loaded as stored; an EDI hierarchy takes the current standard's pair.
    hierarchy_modified = 0;
    hierarchy_origin = HIERARCHY_ORIGIN_LOADED;
    // Flat files have no pair and keep the letter and version that were stored.
    if (h->format_type != 'F') {
        h->standard_letter = static_cast<char>(std::toupper(static_cast<unsigned char>(current_standard[0])));
        hierarchy_text::copy_text(h->version, sizeof h->version, current_version);
    }
    open_segment_window();
    update_timer = start_update_timer(read_update_interval());
}

}  // namespace

// On a failed open the editor itself is ended, not just the command. Otherwise the database is
// left open for the dialog, except when it holds no records.
void open_hierarchy() {
    if (open_user_database() != 0) {
        gui_error("Unable to open user EDI database:  %s.", user_hierarchy_path);
        exit_editor();
        return;
    }
    // DATENT gives the number of entries in the data file; at zero there is nothing to list, so
    // the database is closed again before returning.
    if (DATENT(user_data_file()) == 0) {
        show_message_dialog("Open Hierarchy", "No user defined hierarchies exist. Use the `New' menu item.");
        CLIFIL(&user_hierarchy_file_set);
        return;
    }

    GUI_RECT background{4, 8, 52, 520};
    GUI_RECT label{12, 16, 24, 280};
    GUI_RECT cancel{40, 376, 52, 464};  // below the bottom of the pick list, which opens over the field
    XI_OBJ_DEF* def =
        modal_dialog_def(kOpenItfCid, open_dialog_event, "Open User Defined Hierarchy", kOpenRectCid, background);
    XI_OBJ_DEF* form = xi_add_form_def(def, kOpenFormCid);
    xi_add_text_def(def, kOpenLabelCid, &label, XI_ATR_VISIBLE | XI_ATR_ENABLED, "Hierarchy Name");
    XI_OBJ_DEF* field = xi_add_field_def(form, kOpenNameCid, 24, 16, 440, 36, XI_ATR_VISIBLE | XI_ATR_ENABLED);
    field->has_button = true;
    field->button_icon_rid = 1026;
    xi_add_button_def(def, kOpenCancelCid, &cancel, XI_ATR_VISIBLE | XI_ATR_ENABLED, "Cancel", XI_BTN_PUSH);
    // The pick list of names stays inside the frame, above Cancel.
    const GUI_RECT pick_list_area{background.top, background.left, cancel.top, background.right};
    build_centred_dialog(def, &open_dialog.itf, &pick_list_area);
}

// Fills kHeaderTargetLength bytes: the name padded with zeros to its full field width, then the
// header sequence "00000". At most width - 1 characters are copied, so at least one zero follows
// the name. The caller's buffer must have the full length.
void make_header_target(const char* name, unsigned char* target) {
    std::memset(target, 0, kHeaderTargetLength);
    std::memcpy(target, name, std::min<size_t>(std::strlen(name), hierarchy_field::name.width - 1));
    std::memcpy(target + hierarchy_field::name.width, "00000", 5);
}

// The number of target bytes to compare, with the name capped as in make_header_target; the two
// must stay in step. A three-letter name gives 3 plus the sequence width, so the comparison runs
// past the letters into the zero bytes, and a longer name that begins alike does not match.
COUNT header_target_significance(const char* name) {
    return static_cast<COUNT>(std::min<size_t>(std::strlen(name), hierarchy_field::name.width - 1) +
                              hierarchy_field::sequence.width);
}

// Walks the header records through the second index and collects their names, returning 0 when the
// set was read to its end. The file must be open. module and the two line numbers serve the error
// reports alone.
COUNT list_header_names(COUNT data_file, char*** list, COUNT* count, COUNT* capacity, const char* module,
                        int first_line, const char* later_error_text, int later_line) {
    // Key 2 starts with the sequence: the header records' "00000".
    unsigned char prefix[hierarchy_field::sequence.width] = {'0', '0', '0', '0', '0', 0};
    hierarchy_record r;
    const COUNT key2 = static_cast<COUNT>(data_file + 2);
    COUNT rc = FRSSET(key2, prefix, r.bytes, static_cast<COUNT>(sizeof prefix));
    // No first record is treated as an error, even when the file just has no headers; the caller's
    // old list is left untouched.
    if (rc != 0) {
        char text[256];
        isam_error_text(text, sizeof text);
        report_db_error(text, data_file, rc, module, first_line);
        return rc;
    }
    // The old names are dropped only now that a first record is in hand, and the loop then appends
    // to an empty list.
    drop_name_list(list, count, capacity);
    while (rc == 0) {
        char name[hierarchy_field::name.width + 1];
        record_text(r, hierarchy_field::name, name, sizeof name);
        append_string_to_list(list, name, capacity, count, nullptr);
        rc = NXTSET(key2, r.bytes);
    }
    // INOT_ERR is the normal end of the set. Any other code is reported and returned, with the
    // names read so far still in the list, so the caller must decide whether to drop them.
    if (rc != INOT_ERR) {
        report_db_error(later_error_text, data_file, rc, module, later_line);
        return rc;
    }
    return 0;
}

COUNT list_user_hierarchies(char*** list, COUNT* count, COUNT* capacity) {
    return list_header_names(user_data_file(), list, count, capacity, db_module::kOpen, 554,
                             "Error accessing hierarchy database.", 540);
}

// Returns 1 when the lock file names the hierarchy, and 0 when it does not or when the file cannot
// be opened. The comparison is exact and case-sensitive, apart from trailing blanks on the line.
int mapper_has_hierarchy(const char* name) {
    char path[kSuitePathSize];
    build_mapper_lock_path(path);
    std::FILE* f = platform_files::open_for_reading(path);
    if (f == nullptr) return 0;
    int found = 0;
    int line_number = 0;
    std::string line;
    while (!found && platform_files::read_line(f, line)) {
        // The first two lines are not names: the counter reaches 1 and 2 and skips them, and
        // comparing starts with the third.
        if (++line_number <= 2) continue;
        hierarchy_text::trim_trailing_space(line);
        if (line == name) found = 1;
    }
    std::fclose(f);
    return found;
}
