// Save and Save As: the open hierarchy written into the user hierarchy
// database one step per tick of the Save dialog's timer, and the dialog
// that gives it a new name first.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "editor/app.h"
#include "editor/checkpoint.h"
#include "editor/editor_state.h"
#include "editor/hierarchy_files.h"
#include "editor/message_dialog.h"
#include "editor/modal_dialog.h"
#include "editor/segment_side.h"
#include "editor/window_helpers.h"
#include "hierarchy/file_sets.h"
#include "hierarchy/hierarchy_record.h"
#include "hierarchy/text_fields.h"

int32_t save_tick_budget_ms = 40;

namespace {

constexpr int16_t kSaveItfCid = 440;
constexpr int16_t kSaveRectCid = 441;
constexpr int16_t kSaveFormCid = 442;
constexpr int16_t kSaveStatusCid = 443;
constexpr int32_t kSaveTickMs = 50;

constexpr int16_t kSaveAsItfCid = 420;
constexpr int16_t kSaveAsRectCid = 421;
constexpr int16_t kSaveAsFormCid = 422;
constexpr int16_t kSaveAsLabelCid = 425;
constexpr int16_t kSaveAsNameCid = 426;
constexpr int16_t kSaveAsSaveCid = 427;
constexpr int16_t kSaveAsCancelCid = 428;

// ---- The state of the one save that can run --------------------------------------
struct save_state {
    COUNT after_action = 0;
    int step = -3;             // -3 open, -2 delete the stored copy, -1 header, 0.. segments
    int32_t sequence = 0;      // the record sequence counter (10 per record)
    COUNT result = 0;
    bool failed = false;
    int percent = 0;
    bool percent_shown = false;   // drawn once: every repaint draws it again
    int32_t timer = 0;
    XI_OBJ itf;
    WINDOW win = NULL_WIN;
    XI_OBJ status;
    // The stored copy as it was before the save, put back when the save fails.
    std::vector<hierarchy_record> stored_copy;
    bool stored_copy_deleted = false;
    bool opened = false;       // this save opened the user database
};
save_state save;

// ---- The state of the Save As dialog ---------------------------------------------------
struct save_as_state {
    COUNT caller = 0;          // a CALLER_* kind: whose title takes the new name
    COUNT after_action = 0;    // what the save does once written
    XI_OBJ itf = XI_NULL_OBJ;
};
save_as_state save_as;

COUNT user_data_file() { return user_hierarchy_file_set.tfilno; }

void set_status(const char* text) { xi_set_text(save.status, text); }

void draw_percent(bool repaint = false) {
    char text[16];
    std::snprintf(text, sizeof text, "%3d %%", save.percent);
    GUI_RECT area{0, 0, 20, 60};
    if (repaint)
        paint_status_text(save.win, &area, 10, 15, text);
    else
        draw_status_text(save.win, &area, 10, 15, text);
    save.percent_shown = true;
}

// Writes one record; a failure is reported with the text (which names the
// user database) and the line.  The counter grows by 10 either way.
COUNT add_record(hierarchy_record& r, const char* format, int line) {
    COUNT rc = ADDREC(user_data_file(), r.bytes);
    save.sequence += 10;
    if (rc != 0) {
        char text[kSuitePathSize + 80];
        std::snprintf(text, sizeof text, format, user_hierarchy_path);
        report_db_error(text, user_data_file(), rc, db_module::kMenu, line);
    }
    return rc;
}

COUNT write_header_record() {
    hierarchy_record r;
    encode_header_record(r, *current_hierarchy,
                         static_cast<char>(std::toupper(static_cast<unsigned char>(current_standard[0]))));
    put_common(r, current_hierarchy->name, save.sequence, current_hierarchy->description, RECORD_HEADER);
    COUNT rc = ADDREC(user_data_file(), r.bytes);
    save.sequence += 10;
    if (rc != 0) {
        char text[80];
        std::snprintf(text, sizeof text, "Error writing header record to file %d.", isam_fil);
        report_db_error(text, user_data_file(), rc, db_module::kMenu, 397);
    }
    return rc;
}

struct item_lines {
    const char* data_text;
    int data_line;
    const char* literal_text;
    int literal_line;
    const char* default_text;
    int default_line;
    const char* edit_text;
    int edit_line;
};
constexpr item_lines kElementLines = {"Error writing data record to file %s.",         618,
                                      "Error writing literal record to file %s.",      648,
                                      "Error writing default data record to file %s.", 676,
                                      "Error writing data edit record to file %s.",    704};
constexpr item_lines kComponentLines = {"Error writing composite data record to file %s.", 866,
                                        "Error writing literal record to file %s.",        896,
                                        "Error writing default data record to file %s.",   924,
                                        "Error writing composite edit record to file %s.", 952};

// The data record of an element or component and the records that carry
// its long name, long default and edit string; 0 or the first failure.
COUNT write_item_records(const hierarchy_element& e, COUNT component_count, const item_lines& lines) {
    const char* name = current_hierarchy->name;
    COUNT result = 0;
    hierarchy_record r;
    encode_data_record(r, name, save.sequence, e, component_count);
    if (COUNT rc = add_record(r, lines.data_text, lines.data_line)) result = result ? result : rc;
    if (e.name != nullptr && name_needs_literal_record(e.name)) {
        encode_text_record(r, name, save.sequence, RECORD_LITERAL, e.name);
        if (COUNT rc = add_record(r, lines.literal_text, lines.literal_line)) result = result ? result : rc;
    }
    if (e.default_value != nullptr && default_needs_record(e.default_value)) {
        encode_text_record(r, name, save.sequence, RECORD_DEFAULT, e.default_value);
        if (COUNT rc = add_record(r, lines.default_text, lines.default_line)) result = result ? result : rc;
    }
    if (e.edit_string != nullptr) {
        std::string edit = e.edit_string;
        hierarchy_text::trim_trailing_space(edit);
        encode_text_record(r, name, save.sequence, RECORD_DATA_EDIT, edit.c_str());
        if (COUNT rc = add_record(r, lines.edit_text, lines.edit_line)) result = result ? result : rc;
    }
    return result;
}

COUNT write_component_records(const hierarchy_element& composite) {
    for (COUNT i = 0; i < composite.component_count; ++i)
        if (COUNT rc = write_item_records(*composite.components[i], 0, kComponentLines)) return rc;
    return 0;
}

COUNT write_segment_records(const hierarchy_segment& s) {
    const char* name = current_hierarchy->name;
    COUNT result = 0;
    hierarchy_record r;
    // 1. The segment record.
    encode_segment_record(r, name, save.sequence, s);
    if (COUNT rc = add_record(r, "Error writing segment record to file %s.", 460)) result = rc;
    // 2. The qualifier records of a qualified loop, eight values each.
    if (s.qualifier_element >= 0) {
        std::vector<hierarchy_record> qualifiers;
        int32_t sequence = save.sequence;
        encode_qualifier_records(qualifiers, name, &sequence, s);
        for (size_t i = 0; i < qualifiers.size(); ++i) {
            const bool last = i + 1 == qualifiers.size();
            if (COUNT rc = add_record(qualifiers[i], "Error writing data record to file %s.", last ? 526 : 501))
                result = result ? result : rc;
        }
    }
    // 3. The elements, each with its own records and its components.
    for (COUNT i = 0; i < s.element_count; ++i) {
        const hierarchy_element& e = *s.elements[i];
        COUNT rc = write_item_records(e, is_composite(&e) ? e.component_count : 0, kElementLines);
        if (rc == 0 && is_composite(&e)) rc = write_component_records(e);
        if (rc != 0) {
            result = result ? result : rc;
            break;
        }
    }
    // 4. One loop record per level at which a loop ends here.
    if (s.loop_end) {
        for (COUNT level = 1; level <= 20; ++level) {
            if (s.loop_last[level] <= 0) continue;
            const COUNT start = loop_segment_index(s.loop_first[level]);
            const COUNT end = loop_segment_index(s.loop_last[level]);
            const LONG repeat =
                start >= 0 && start < segment_count ? current_hierarchy->segments[start]->loop_repeat : 0;
            encode_loop_record(r, name, save.sequence, s, start, end, level, repeat);
            COUNT rc = ADDREC(user_data_file(), r.bytes);
            save.sequence += 10;
            if (rc != 0) {
                gui_error("Error writing segment record to file %s, rc = %d.", user_hierarchy_path, rc);
                result = result ? result : rc;
                break;
            }
        }
    }
    return result;
}

// Reads every stored record of the hierarchy (key 1 with the whole name
// field) so that a failed save can put the stored copy back.
COUNT read_stored_copy(const char* name) {
    unsigned char prefix[36] = {};
    std::memcpy(prefix, name, std::min<size_t>(std::strlen(name), 35));
    hierarchy_record r;
    const COUNT key1 = static_cast<COUNT>(user_data_file() + 1);
    COUNT rc = FRSSET(key1, prefix, r.bytes, 36);
    while (rc == 0) {
        save.stored_copy.push_back(r);
        rc = NXTSET(key1, r.bytes);
    }
    return rc == INOT_ERR ? 0 : rc;
}

// After a failed save: the records written so far go, the stored copy
// comes back.
void restore_stored_copy(const char* name) {
    if (!save.stored_copy_deleted) return;
    COUNT rc = delete_hierarchy_records(name);
    for (hierarchy_record& r : save.stored_copy) {
        if (rc != 0) break;
        rc = ADDREC(user_data_file(), r.bytes);
    }
    if (rc != 0)
        gui_error("Error - the stored copy of hierarchy %s could not be restored (rc = %d).", name, rc);
}

void report_close_failure(COUNT rc) { report_user_database_close_failure(rc, db_module::kMenu, 1262); }

void end_save() {
    if (save.timer > 0) gui_kill_timer(save.timer);
    save.timer = 0;
    if (save.failed && current_hierarchy != nullptr) restore_stored_copy(current_hierarchy->name);
    save.stored_copy.clear();
    // The engine keeps written records in its buffers until the close; a
    // close that cannot write them (a full disk) has not saved the hierarchy.
    if (COUNT rc = save.opened ? close_user_database() : 0; rc != 0) {
        report_close_failure(rc);
        if (!save.failed && current_hierarchy != nullptr)
            gui_error("Error in save of hierarchy %s.", current_hierarchy->name);
        save.failed = true;
    }
    write_checkpoint();
    XI_OBJ itf = save.itf;
    if (!save.failed) {
        hierarchy_modified = 0;
        switch (save.after_action) {
            case PROMPT_CLOSE:
                close_hierarchy();
                write_lock_file_time_only();
                break;
            case PROMPT_EXIT:
                exit_editor();
                return;
            case PROMPT_OPEN:
                open_hierarchy();
                break;
            default:
                break;
        }
    }
    if (xi_itf_alive(itf)) xi_remove(itf);
    save.itf = XI_NULL_OBJ;
}

void save_step() {
    if (save.step >= segment_count) {
        end_save();
        return;
    }
    char text[64];
    const char* name = current_hierarchy->name;
    if (save.step == -3) {
        std::snprintf(text, sizeof text, "Preparing To Save %s", name);
        set_status(text);
        // A set whose close failed (a full disk) is still open with records
        // not yet written: they are written now, or nothing else is touched.
        save.result = open_user_database();
        save.opened = save.result == 0;
        if (!save.opened && user_database_left_open()) report_close_failure(save.result);
        // The stored copy is kept when the hierarchy could not be written
        // whole: its sequences have room for kMaxHierarchyRecords records.
        // The user is told why before the save's own error box.
        if (save.result == 0) {
            const int32_t records = count_hierarchy_records(*current_hierarchy, segment_count);
            if (records > kMaxHierarchyRecords) {
                gui_note("Hierarchy %s needs %ld records; a stored hierarchy can hold at most %ld.", name,
                         static_cast<long>(records), static_cast<long>(kMaxHierarchyRecords));
                save.result = -1;
            }
        }
    } else if (save.step == -2) {
        gui_show_busy_cursor();
        // The work is in the checkpoint and the old copy in memory before
        // anything stored is deleted.
        write_checkpoint();
        save.result = read_stored_copy(name);
        if (save.result == 0) {
            save.stored_copy_deleted = true;
            save.result = delete_hierarchy_records(name);
        }
        set_status("Saving Header Record");
        draw_percent();
    } else if (save.step == -1) {
        save.result = write_header_record();
    } else {
        const hierarchy_segment& s = *current_hierarchy->segments[save.step];
        std::snprintf(text, sizeof text, "Saving %s", s.name);
        set_status(text);
        save.result = write_segment_records(s);
        save.percent = (save.step + 1) * 100 / segment_count;
        draw_percent();
    }
    if (save.result != 0) {
        gui_error("Error in save of hierarchy %s.", name);
        save.failed = true;
        save.step = segment_count;
    }
    ++save.step;
}

// One tick: steps run until the tick's budget is spent, the last segment is
// written (the next tick ends the save) or a step has failed.
void save_tick() {
    if (save.step >= segment_count) {
        end_save();
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    const auto budget = std::chrono::milliseconds(save_tick_budget_ms);
    do {
        save_step();
    } while (save.step < segment_count && !save.failed && std::chrono::steady_clock::now() - start < budget);
}

void save_dialog_event(XI_OBJ itf, XI_EVENT* ev) {
    switch (ev->type) {
        case XIE_INIT:
            save.itf = itf;
            save.win = xi_get_window(itf);
            save.status = xi_get_obj(itf, kSaveStatusCid);
            save.sequence = 0;
            save.step = -3;
            save.percent = 0;
            save.percent_shown = false;
            save.failed = false;
            save.timer = gui_set_timer(save.win, kSaveTickMs);
            if (save.timer <= 0) {
                // Without its timer the save can neither start nor end:
                // the dialog goes and the hierarchy stays as it is.
                save.timer = 0;
                gui_error("Error - unable to save");
                xi_remove(itf);
                save.itf = XI_NULL_OBJ;
            }
            break;
        case XIE_GUI_EVENT:
            if (ev->gui.type == E_TICK && ev->gui.timer_id == save.timer && save.timer > 0) save_tick();
            break;
        case XIE_UPDATE:
            // A repaint wipes what was drawn into the window.
            if (save.percent_shown && itf == save.itf) draw_percent(true);
            break;
        default:
            break;
    }
}

// ---- Save As ---------------------------------------------------------------------------

void remove_save_as_dialog() {
    if (xi_itf_alive(save_as.itf)) xi_remove(save_as.itf);
    save_as.itf = XI_NULL_OBJ;
}

// 1 when a hierarchy of the name is stored, 0 when none is, -1 after an
// error box (the open database stays open for the caller to close).
int stored_under_name(const char* name) {
    unsigned char target[kHeaderTargetLength];
    make_header_target(name, target);
    hierarchy_record r;
    COUNT rc = FRSSET(static_cast<COUNT>(user_data_file() + 1), target, r.bytes, header_target_significance(name));
    if (rc == 0) return 1;
    if (rc == INOT_ERR) return 0;
    report_db_error("Error accessing hierarchy database.", user_data_file(), rc, db_module::kMenu, 1250);
    return -1;
}

void save_as_button(XI_OBJ button) {
    switch (xi_get_cid(button)) {
        case kSaveAsSaveCid: {
            XI_OBJ field = xi_get_obj(save_as.itf, kSaveAsNameCid);
            char name[36];
            xi_get_text(field, name, sizeof name);
            hierarchy_text::trim_trailing_space(name);
            if (name[0] == '\0' || hierarchy_text::is_space(name[0])) {
                gui_note("A hierarchy name must be specified.");
                return;
            }
            COUNT rc = open_user_database();
            if (rc != 0) {
                char text[kSuitePathSize + 48];
                std::snprintf(text, sizeof text, "Unable to open user EDI database:  %s", user_hierarchy_path);
                report_db_error(text, user_data_file(), rc, db_module::kMenu, 1243);
                return;
            }
            const int stored = stored_under_name(name);
            CLIFIL(&user_hierarchy_file_set);
            if (stored != 0) {
                if (stored == 1) {
                    gui_note("Hierarchy %s already defined. Select a unique name.", name);
                    xi_set_text(field, "");
                }
                return;
            }
            hierarchy_text::copy_text(current_hierarchy->name, sizeof current_hierarchy->name, name);
            write_lock_file_with_name();
            if (save_as.caller == CALLER_SEGMENT_WINDOW && xi_itf_alive(editor_window_itf[SLOT_SEGMENT_WINDOW]))
                xi_set_text(editor_window_itf[SLOT_SEGMENT_WINDOW], name);
            if (save_as.caller == CALLER_HEADER_DIALOG && xi_itf_alive(editor_window_itf[SLOT_HEADER_DIALOG]))
                xi_set_text(editor_window_itf[SLOT_HEADER_DIALOG], name);
            remove_save_as_dialog();
            set_task_title(current_standard, current_version, current_hierarchy->format_type);
            save_hierarchy(save_as.after_action);
            break;
        }
        case kSaveAsCancelCid:
            remove_save_as_dialog();
            break;
        default:
            break;
    }
}

void save_as_dialog_event(XI_OBJ itf, XI_EVENT* ev) {
    switch (ev->type) {
        case XIE_INIT:
            save_as.itf = itf;
            hierarchy_origin = HIERARCHY_ORIGIN_LOADED;
            break;
        case XIE_CHAR_FIELD:
            if (ev->chr == ':') {
                gui_beep();
                ev->refused = true;
            }
            break;
        case XIE_BUTTON:
            save_as_button(ev->obj);
            break;
        default:
            break;
    }
}

}  // namespace

void save_hierarchy(COUNT after_action) {
    if (current_hierarchy == nullptr || xi_itf_alive(save.itf)) return;
    save = save_state{};
    save.after_action = after_action;
    GUI_RECT background{8, 8, 24, 320};
    XI_OBJ_DEF* def = modal_dialog_def(kSaveItfCid, save_dialog_event, "Save", kSaveRectCid, background);
    XI_OBJ_DEF* form = xi_add_form_def(def, kSaveFormCid);
    XI_OBJ_DEF* status = xi_add_field_def(form, kSaveStatusCid, 12, 16, 288, 36, XI_ATR_VISIBLE);
    status->read_only = true;
    status->fore_color = field_colour;
    status->back_color = kLightGrey;
    build_centred_dialog(def, nullptr);
}

void save_hierarchy_as(COUNT caller_kind, COUNT after_action) {
    if (current_hierarchy == nullptr) return;
    save_as.caller = caller_kind;
    save_as.after_action = after_action;
    GUI_RECT background{4, 8, 56, 520};
    GUI_RECT label{12, 16, 24, 280};
    GUI_RECT save_button{40, 16, 52, 104};
    GUI_RECT cancel{40, 416, 52, 504};
    XI_OBJ_DEF* def =
        modal_dialog_def(kSaveAsItfCid, save_as_dialog_event, "Save Hierarchy As", kSaveAsRectCid, background);
    XI_OBJ_DEF* form = xi_add_form_def(def, kSaveAsFormCid);
    xi_add_text_def(def, kSaveAsLabelCid, &label, XI_ATR_VISIBLE | XI_ATR_ENABLED, "Hierarchy Name");
    xi_add_field_def(form, kSaveAsNameCid, 24, 16, 480, 36, XI_ATR_VISIBLE | XI_ATR_ENABLED);
    xi_add_button_def(def, kSaveAsSaveCid, &save_button, XI_ATR_VISIBLE | XI_ATR_ENABLED, "Save", XI_BTN_PUSH);
    xi_add_button_def(def, kSaveAsCancelCid, &cancel, XI_ATR_VISIBLE | XI_ATR_ENABLED, "Cancel", XI_BTN_PUSH);
    build_centred_dialog(def, nullptr);
}
