// Import and export of hierarchies, and the Export Hierarchy dialog.
//
// An import/export file is opened only as what it claims to be: an existing
// pair is opened without creating or rebuilding anything and must have the
// import/export layout (one 42-byte key of name and sequence over 227-byte
// records); only Export creates a pair, and only when neither of its files
// exists.  Copies replace a hierarchy as a whole: the destination's previous
// records are read first and put back when the new copy cannot be written
// completely.
#include "editor/import_export.h"

#include <limits.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "editor/editor_state.h"
#include "editor/hierarchy_files.h"
#include "editor/message_dialog.h"
#include "editor/modal_dialog.h"
#include "editor/pick_list.h"
#include "editor/window_helpers.h"
#include "hierarchy/file_sets.h"
#include "hierarchy/hierarchy_record.h"
#include "hierarchy/platform_files.h"
#include "hierarchy/text_fields.h"
#include "toolkit/xi.h"

namespace {

// ---------------------------------------------------------------------------
// The import/export file set
// ---------------------------------------------------------------------------

enum class port_open : int {
    opened,    // open, with the import/export layout
    missing,   // neither file exists (and none was to be created)
    foreign,   // not an import/export file pair, or one of the suite's own files
    failed,    // the engine could not open or create it
};

bool same_file(const std::string& a, const std::string& b) {
    char ra[PATH_MAX], rb[PATH_MAX];
    if (a.empty() || b.empty()) return false;
    if (realpath(a.c_str(), ra) == nullptr || realpath(b.c_str(), rb) == nullptr) return false;
    return std::strcmp(ra, rb) == 0;
}

// True when the data file is (through a link or another spelling) one of the
// databases the editor opens itself: opening such a file a second time in
// this process would corrupt it.
bool is_own_database(const std::string& data_file) {
    const char* own[] = {user_hierarchy_path,   master_hierarchy_path, segment_header_path, segment_detail_path,
                         element_header_path,   element_detail_path,   composite_header_path,
                         composite_detail_path};
    for (const char* path : own) {
        if (path[0] == '\0') continue;
        if (same_file(data_file, platform_files::resolve_existing(std::string(path) + ".dat"))) return true;
    }
    return false;
}

COUNT start_engine() {
    if (!engine_first_use) return 0;
    const COUNT rc = INTISAM(12, 40, 4);
    if (rc != IINIT_ERR) engine_first_use = 0;
    return rc == IINIT_ERR ? 0 : rc;
}

// Opens port_file_set for port_path.  A pair whose files differ from the
// engine's lower-case extensions only in case is opened under its own names.
port_open open_port_files(bool create_missing) {
    port_file_set.tfilno = -1;
    if (start_engine() != 0) return port_open::failed;
    const std::string base = port_path;
    const std::string data = platform_files::resolve_existing(base + ".dat");
    const std::string index = platform_files::resolve_existing(base + ".idx");
    if (data.empty() && index.empty()) {
        if (!create_missing) return port_open::missing;
        return CREIFIL(&port_file_set) == 0 ? port_open::opened : port_open::failed;
    }
    if (data.empty() || index.empty()) return port_open::foreign;
    // Both names resolve in one directory; their bases must be the same file name.
    const std::string data_base = data.substr(0, data.size() - 4);
    if (index.compare(0, index.size() - 4, data_base) != 0) return port_open::foreign;
    if (is_own_database(data)) return port_open::foreign;
    hierarchy_text::copy_text(port_path, sizeof port_path, data_base.c_str());
    const std::string data_ext = data.substr(data.size() - 4);
    const std::string index_ext = index.substr(index.size() - 4);
    // The pair is first looked at read-only, so that a foreign pair is left
    // as it was: an open for writing rewrites the files' headers.
    IFIL probe = port_file_set;
    probe.dfilmod = READFIL;
    probe.ifilmod = READFIL;
    probe.dfilno = -1;
    probe.tfilno = -1;
    bool ours = OPNIFILX(&probe, data_ext.c_str(), index_ext.c_str(), nullptr) == 0;
    if (ours) {
        ours = check_port_file_layout(&probe) == 0;
        CLIFIL(&probe);
    }
    COUNT rc = -1;
    if (ours) {
        port_file_set.dfilno = -1;
        rc = OPNIFILX(&port_file_set, data_ext.c_str(), index_ext.c_str(), nullptr);
    }
    hierarchy_text::copy_text(port_path, sizeof port_path, base.c_str());
    // An existing pair the engine cannot open as a file set is no import/export file.
    if (!ours) return port_open::foreign;
    if (rc != 0) return port_open::failed;
    if (check_port_file_layout(&port_file_set) != 0) {
        CLIFIL(&port_file_set);
        port_file_set.tfilno = -1;
        return port_open::foreign;
    }
    return port_open::opened;
}

// Makes the name port_path; false when the name with its extension does not
// fit (it is then shown cut, but never used cut).
bool fits_port_path(const std::string& name) {
    hierarchy_text::copy_text(port_path, sizeof port_path, name.c_str());
    return name.size() + 4 < sizeof port_path;
}

// 0, or the close's failure (records it could not write).
COUNT close_port_files() {
    const COUNT rc = port_file_set.tfilno >= 0 ? CLIFIL(&port_file_set) : 0;
    port_file_set.tfilno = -1;
    return rc;
}

COUNT open_user_files() { return open_user_database(); }

// 0, or the close's failure after its error box (the set is then left open
// with what it could not write, and written first at its next opening).
COUNT close_user_files() {
    const COUNT rc = close_user_database();
    if (rc != 0) report_user_database_close_failure(rc, db_module::kPort, 812);
    return rc;
}

// ---------------------------------------------------------------------------
// Whole-hierarchy copies
// ---------------------------------------------------------------------------

// The set prefix of a hierarchy: its name in 36 NUL-padded bytes.
constexpr COUNT kNamePrefixLength = hierarchy_field::name.width;
struct name_prefix {
    unsigned char bytes[kNamePrefixLength] = {};
    explicit name_prefix(const char* name) {
        std::memcpy(bytes, name, strnlen(name, kNamePrefixLength - 1));
    }
};

bool has_records(COUNT keyno, const char* name) {
    name_prefix prefix(name);
    hierarchy_record r;
    return FRSSET(keyno, prefix.bytes, r.bytes, kNamePrefixLength) == 0;
}

// Every record of `name` under the key, in key order; 0 or the engine's error.
COUNT read_hierarchy_records(COUNT keyno, const char* name, std::vector<hierarchy_record>* out) {
    out->clear();
    name_prefix prefix(name);
    hierarchy_record r;
    COUNT rc = FRSSET(keyno, prefix.bytes, r.bytes, kNamePrefixLength);
    while (rc == 0) {
        out->push_back(r);
        rc = NXTSET(keyno, r.bytes);
    }
    return rc == INOT_ERR ? 0 : rc;
}

// Deletes every record of `name`; 0 or the engine's error.
COUNT delete_records_of(COUNT data, COUNT keyno, const char* name) {
    name_prefix prefix(name);
    hierarchy_record r;
    COUNT rc = FRSSET(keyno, prefix.bytes, r.bytes, kNamePrefixLength);
    while (rc == 0) {
        rc = DELREC(data);
        if (rc != 0) return rc;
        rc = NXTSET(keyno, r.bytes);
    }
    return rc == INOT_ERR ? 0 : rc;
}

// Puts a hierarchy's previous records back after a failed replacement
// (records still present are kept: their keys are already there).  0 when
// every record is there again, else the first failure.
COUNT restore_records(COUNT data, std::vector<hierarchy_record>& records) {
    COUNT first_failure = 0;
    for (hierarchy_record& r : records) {
        const COUNT rc = ADDREC(data, r.bytes);
        if (rc != 0 && rc != KDUP_ERR && first_failure == 0) first_failure = rc;
    }
    return first_failure;
}

enum class replace_result { done, delete_failed, write_failed };

// What a failed replacement leaves to undo: the destination's previous
// records, and whether putting them back succeeded.
struct replace_undo {
    std::vector<hierarchy_record> previous;
    bool undone = false;
};

// Replaces the destination's records of `name` by `records`, written
// unchanged in their order.  On failure the destination holds its previous
// records again, as far as the engine could put them back (*undo says);
// *rc_out is the engine's error.
replace_result replace_hierarchy(COUNT data, COUNT keyno, const char* name, std::vector<hierarchy_record>& records,
                                 COUNT* rc_out, replace_undo* undo) {
    std::vector<hierarchy_record>& previous = undo->previous;
    COUNT rc = read_hierarchy_records(keyno, name, &previous);
    if (rc == 0) rc = delete_records_of(data, keyno, name);
    if (rc != 0) {
        undo->undone = restore_records(data, previous) == 0;
        *rc_out = rc;
        return replace_result::delete_failed;
    }
    for (hierarchy_record& r : records) {
        rc = ADDREC(data, r.bytes);
        if (rc != 0) {
            *rc_out = rc;
            undo->undone = delete_records_of(data, keyno, name) == 0 && restore_records(data, previous) == 0;
            return replace_result::write_failed;
        }
    }
    *rc_out = 0;
    return replace_result::done;
}

void record_name(const hierarchy_record& r, char* name_out, size_t size) {
    record_text(r, hierarchy_field::kName, hierarchy_field::kNameWidth, name_out, size);
}

bool same_name(const hierarchy_record& a, const hierarchy_record& b) {
    return std::memcmp(a.bytes + hierarchy_field::kName, b.bytes + hierarchy_field::kName,
                       hierarchy_field::kNameWidth) == 0;
}

// A group of records read from an import file forms a hierarchy when it
// begins with its header record (type "00", sequence "00000"), every record
// has a known type and the name field holds its NUL.
bool is_whole_hierarchy(const std::vector<hierarchy_record>& group) {
    if (group.empty() || static_cast<int32_t>(group.size()) > kMaxHierarchyRecords) return false;
    const hierarchy_record& head = group.front();
    if (record_type(head) != RECORD_HEADER) return false;
    if (std::memcmp(head.bytes + hierarchy_field::kSequence, "00000", hierarchy_field::kSequenceWidth) != 0)
        return false;
    if (head.bytes[hierarchy_field::kName] == '\0') return false;
    for (const hierarchy_record& r : group) {
        if (record_type(r) < 0) return false;
        if (std::memchr(r.bytes + hierarchy_field::kName, '\0', hierarchy_field::kNameWidth) == nullptr) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// The Export Hierarchy dialog
// ---------------------------------------------------------------------------

constexpr int16_t kExportItfCid = 400;
constexpr int16_t kExportRectCid = 401;
constexpr int16_t kExportFormCid = 402;
constexpr int16_t kExportNameLabelCid = 405;
constexpr int16_t kExportNameCid = 406;
constexpr int16_t kExportFileLabelCid = 407;
constexpr int16_t kExportFileCid = 408;
constexpr int16_t kExportButtonCid = 409;
constexpr int16_t kExportCancelCid = 410;
constexpr int16_t kNameChosen = 1;

void leave_export_dialog();

// ---- The dialog's state --------------------------------------------------------------
// The dialog does not hand its events to its pick list: the list answers the
// events of its own window only, and Escape leaves the dialog also while the
// list is open.
struct export_dialog_state {
    pick_list_dialog dialog{.on_escape = leave_export_dialog, .events_to_pick_lists = false};
    gui_file_spec spec;            // the export file the file chooser named
    char kept_title[100] = "";     // the task window's title, put back on leaving
};
export_dialog_state exporting;

void return_to_working_directory() {
    gui_dir dir;
    if (gui_path_to_dir(working_path, &dir)) gui_set_current_dir(&dir);
}

void export_name_chosen(XI_OBJ, XI_EVENT*) {
    exporting.dialog.pick = XI_NULL_OBJ;
    drop_name_list(&user_hierarchy_names, &user_hierarchy_name_count, &user_hierarchy_name_capacity);
}

// Lists the stored names and opens the pick list under the name field.
void offer_stored_names() {
    if (open_user_files() != 0) {
        gui_error("Unable to open user EDI database:  %s.", user_hierarchy_path);
        return;
    }
    gui_show_busy_cursor();
    if (list_user_hierarchies(&user_hierarchy_names, &user_hierarchy_name_count, &user_hierarchy_name_capacity) ==
        0) {
        close_dialog_pick_lists(exporting.dialog);
        open_pick_list(xi_get_obj(exporting.dialog.itf, kExportNameCid), user_hierarchy_names, export_name_chosen,
                       kNameChosen, PICK_COPY_TEXTS, &exporting.dialog.pick);
        pick_list_write_whole_text(exporting.dialog.pick);
    }
    close_user_files();
}

void leave_export_dialog() {
    drop_name_list(&user_hierarchy_names, &user_hierarchy_name_count, &user_hierarchy_name_capacity);
    remove_pick_list_dialog(exporting.dialog);
    return_to_working_directory();
    gui_set_title(task_window(), exporting.kept_title);
}

void export_dialog_button(XI_OBJ button) {
    switch (xi_get_cid(button)) {
        case kExportNameCid:
            gui_show_busy_cursor();
            offer_stored_names();
            break;
        case kExportButtonCid: {
            char name[36];
            xi_get_text(xi_get_obj(exporting.dialog.itf, kExportNameCid), name, sizeof name);
            // Trailing blanks are no part of a stored name (Delete and Save As trim them too).
            hierarchy_text::trim_trailing_space(name);
            if (std::strspn(name, " ") == std::strlen(name)) {
                gui_error("A Hierarchy Name must be specified.");
            } else if (port_file_base_name(exporting.spec.name).empty()) {
                gui_error("The name of the export file must be specified.");
            } else {
                export_hierarchy(name, &exporting.spec);
            }
            return_to_working_directory();
            break;
        }
        case kExportCancelCid:
            leave_export_dialog();
            break;
        default:
            break;
    }
}

void export_dialog_event(XI_OBJ itf, XI_EVENT* ev) {
    if (pick_list_dialog_event(exporting.dialog, itf, ev)) return;
    switch (ev->type) {
        case XIE_INIT:
            offer_stored_names();
            break;
        case XIE_BUTTON:
            export_dialog_button(ev->obj);
            break;
        default:
            break;
    }
}

}  // namespace

std::string port_file_base_name(const char* chosen_name) {
    std::string name = chosen_name ? chosen_name : "";
    if (name.size() >= 4 && strcasecmp(name.c_str() + name.size() - 4, ".dat") == 0) name.resize(name.size() - 4);
    return name;
}

void open_export_dialog(gui_file_spec* spec, const char* kept_title) {
    exporting.spec = *spec;
    hierarchy_text::copy_text(exporting.kept_title, sizeof exporting.kept_title, kept_title ? kept_title : "");
    GUI_RECT background{4, 8, 52, 520};
    GUI_RECT name_label{8, 16, 16, 280};
    GUI_RECT file_label{32, 16, 40, 280};
    GUI_RECT export_button{36, 248, 48, 336};
    GUI_RECT cancel_button{36, 376, 48, 464};
    constexpr uint32_t kOn = XI_ATR_VISIBLE | XI_ATR_ENABLED;
    XI_OBJ_DEF* def = modal_dialog_def(kExportItfCid, export_dialog_event, "Export Hierarchy", kExportRectCid, background);
    XI_OBJ_DEF* form = xi_add_form_def(def, kExportFormCid);
    xi_add_text_def(def, kExportNameLabelCid, &name_label, kOn, "Hierarchy Name");
    XI_OBJ_DEF* name = xi_add_field_def(form, kExportNameCid, 16, 16, 440, 36, kOn);
    name->has_button = true;
    name->button_icon_rid = 1026;
    xi_add_text_def(def, kExportFileLabelCid, &file_label, kOn, "Export To File:");
    // The file's whole name is held (a Linux name is longer than 8 characters);
    // the field shows what its width allows.
    XI_OBJ_DEF* file = xi_add_field_def(form, kExportFileCid, 40, 16, 120, GUI_PATH_MAX, kOn);
    file->read_only = true;
    xi_add_button_def(def, kExportButtonCid, &export_button, kOn, "Export", XI_BTN_PUSH);
    xi_add_button_def(def, kExportCancelCid, &cancel_button, kOn, "Cancel", XI_BTN_PUSH);
    mark_field_defs(def);
    exporting.dialog.itf = xi_build_from_def(def, XI_NULL_OBJ);
    // The pick list of names stays inside the frame, above the buttons.
    keep_pick_lists_within(exporting.dialog.itf, xi_fu_to_pu(GUI_RECT{background.top, background.left, export_button.top,
                                                               background.right}));
    xi_tree_release(def);
    if (exporting.dialog.itf == XI_NULL_OBJ) {
        gui_set_title(task_window(), exporting.kept_title);
        return;
    }
    xi_set_text(xi_get_obj(exporting.dialog.itf, kExportFileCid), port_file_base_name(exporting.spec.name).c_str());
    center_window(xi_get_window(exporting.dialog.itf));
    xi_run_pending();
}

void export_hierarchy(const char* name, const gui_file_spec* spec) {
    // 1. The file's name without its extension, in its own directory.
    const std::string file_name = port_file_base_name(spec->name);
    if (!gui_set_current_dir(&spec->dir)) {
        gui_error("Error - unable to change to export directory.");
        return;
    }
    // 2. The export file; a new pair is created.
    switch (fits_port_path(file_name) ? open_port_files(true) : port_open::failed) {
        case port_open::opened:
            break;
        case port_open::foreign:
            gui_error("%s is not a hierarchy import/export file.", port_path);
            return;
        default:
            gui_error("Unable to open Import/Export database:  %s.", port_path);
            return;
    }
    const COUNT port_data = port_file_set.tfilno;
    const COUNT port_key = static_cast<COUNT>(port_data + 1);

    // 3. - 4. The title; a copy already in the file is replaced only when the user agrees.
    gui_set_title(task_window(), ("** Exporting Hierarchy   " + std::string(name) + " **").c_str());
    if (has_records(port_key, name) &&
        gui_ask("Overwrite", "Cancel", nullptr, "Overwrite Existing Exported Hierarchy\n\n%s ?", name) != 0) {
        close_port_files();
        return;
    }

    // 5. The user database.
    if (open_user_files() != 0) {
        gui_error("Unable to open user EDI database:  %s.", user_hierarchy_path);
        close_port_files();
        return;
    }

    // 6. The hierarchy's records, then the copy that replaces any previous one.
    gui_show_busy_cursor();
    std::vector<hierarchy_record> records;
    const COUNT user_key = static_cast<COUNT>(user_hierarchy_file_set.tfilno + 1);
    COUNT rc = read_hierarchy_records(user_key, name, &records);
    bool copied = false;
    if (rc != 0) {
        gui_error("Error accessing hierarchy database.");
    } else if (records.empty()) {
        gui_error("Hierarchy %s is not a user defined hierarchy.", name);
    } else {
        replace_undo undo;
        switch (replace_hierarchy(port_data, port_key, name, records, &rc, &undo)) {
            case replace_result::done:
                copied = true;
                break;
            case replace_result::delete_failed:
                report_db_error("Error while deleting hierarchy.", port_data, rc, db_module::kPort, 538);
                break;
            case replace_result::write_failed:
                gui_error("Error writing to import/export file.");
                break;
        }
    }

    // 7. - 8.  The engine writes the copied records at the latest when the
    // file closes (a full disk refuses them then), so the file is closed first.
    const COUNT closed = close_port_files();
    if (copied && closed != 0)
        gui_error("Error writing to import/export file.");
    else if (copied)
        gui_note("Hierarchy %s Successfully Exported To\n\n%s.DAT\n%s.IDX", name, file_name.c_str(),
                 file_name.c_str());
    close_user_files();
}

void import_hierarchies(const char* path) {
    int imported = 0;

    // 1. - 2. Both databases; an import file is never created or repaired.
    if (!fits_port_path(path) || open_port_files(false) != port_open::opened) {
        gui_error("%s is not a hierarchy import/export file.", port_path);
    } else if (open_user_files() != 0) {
        gui_error("Unable to open user EDI Database:  %s.", user_hierarchy_path);
        close_port_files();
    } else {
        const COUNT port_key = static_cast<COUNT>(port_file_set.tfilno + 1);
        const COUNT user_data = user_hierarchy_file_set.tfilno;
        const COUNT user_key = static_cast<COUNT>(user_data + 1);
        bool write_failed = false;
        struct failed_copy {
            std::string name;
            replace_undo undo;
        };
        std::vector<failed_copy> failed_copies;
        hierarchy_record r;
        // 3. The first record.
        COUNT rc = FRSREC(port_key, r.bytes);
        if (rc != 0) gui_error("Error reading selected file. %s may not be a hierarchy import/export file.", path);
        // 4. One hierarchy (the records of one name, in sequence order) at a time.
        bool more = rc == 0;
        while (more) {
            std::vector<hierarchy_record> group;
            bool too_many = false;
            const hierarchy_record first = r;
            for (;;) {
                if (static_cast<int32_t>(group.size()) <= kMaxHierarchyRecords)
                    group.push_back(r);
                else
                    too_many = true;
                rc = NXTREC(port_key, r.bytes);
                if (rc != 0 || !same_name(r, first)) break;
            }
            if (rc != 0 && rc != INOT_ERR) {
                gui_error("Error accessing import/export database.");
                break;
            }
            more = rc == 0;

            char name[36];
            record_name(first, name, sizeof name);
            if (too_many || !is_whole_hierarchy(group)) {
                gui_error("The records of %s in %s do not form a hierarchy and were not imported.", name, path);
                continue;
            }
            gui_set_title(task_window(), ("** Importing Hierarchy   " + std::string(name) + " **").c_str());
            // The hierarchy open in the editor stays as the user has it: its
            // next save would silently undo the import, or the import would
            // replace what the user is editing.
            if (current_hierarchy != nullptr && std::strcmp(current_hierarchy->name, name) == 0) {
                gui_note("Hierarchy %s is open in the editor and was not imported.", name);
                continue;
            }
            if (has_records(user_key, name)) {
                const int answer = gui_ask("Overwrite", "Skip", nullptr, "Overwrite Existing Hierarchy\n\n%s ?", name);
                gui_show_busy_cursor();
                if (answer != 0) continue;
            }
            gui_show_busy_cursor();
            COUNT write_rc = 0;
            replace_undo undo;
            const replace_result result = replace_hierarchy(user_data, user_key, name, group, &write_rc, &undo);
            if (result == replace_result::done) {
                ++imported;
                continue;
            }
            failed_copies.push_back({name, std::move(undo)});
            if (result == replace_result::delete_failed) {
                report_db_error("Error while deleting hierarchy.", user_data, write_rc, db_module::kPort, 757);
            } else {
                gui_error("Error writing to user hierarchy file.");
                write_failed = true;
                break;
            }
        }
        // 5.  The copied records reach the disk at the latest when the user
        // database closes; a close that cannot write them fails the import
        // as a failed write does.  A failed copy whose undo the engine
        // could not do, or could not write, is undone at the database's next
        // opening, before anything else reads it.
        close_port_files();
        const bool closed = close_user_files() == 0;
        if (!closed && !write_failed) gui_error("Error writing to user hierarchy file.");
        for (failed_copy& f : failed_copies)
            if (!closed || !f.undo.undone) undo_copy_at_next_open(f.name.c_str(), f.undo.previous);
    }
    // 6. How many hierarchies were imported.
    if (imported == 0)
        gui_note("No hierarchies have been imported.");
    else if (imported == 1)
        gui_note("1 Hierarchy has been imported.");
    else
        gui_note("%d Hierarchies have been imported.", imported);
}
