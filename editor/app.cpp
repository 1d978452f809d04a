// The application shell: program main, task window, menus, ini file, the
// save prompt, closing a hierarchy and the orderly end.
#include "editor/app.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "editor/checkpoint.h"
#include "editor/editor_state.h"
#include "editor/hierarchy_files.h"
#include "editor/hierarchy_menu.h"
#include "editor/message_dialog.h"
#include "editor/segment_side.h"
#include "editor/window_helpers.h"
#include "hierarchy/file_sets.h"
#include "hierarchy/model.h"
#include "hierarchy/platform_files.h"
#include "hierarchy/standards_list.h"
#include "hierarchy/suite_paths.h"
#include "hierarchy/text_fields.h"
#include "rebuild/console.h"
#include "rebuild/rebuild.h"
#include "toolkit/gui.h"
#include "toolkit/xi.h"

// ---------------------------------------------------------------------------
// State
// ---------------------------------------------------------------------------
COUNT debug_mode = 0;
// Set in app_main before the task window exists; start_up later shows config_error_message and
// destroys the window instead of going on.
COUNT config_error = 0;
char config_error_message[kSuiteMessageSize] = {};
// Identifies the timer whose ticks write the checkpoint. The tick handler takes a value of 0 or
// less to mean that no timer is running.
int32_t update_timer = 0;

// init_editor_state assigns the same four values again, so a changed colour must be changed there
// too or the start-up value wins.
gui_color field_colour = 0x030000FFu;
gui_color mandatory_colour = 0x01FF0000u;
gui_color composite_colour = 0x030000FFu;
gui_color black_colour = 0x07000000u;

// Root of a toolkit tree with one pointer per window slot. init_editor_state allocates it and
// shut_down releases it.
window_rect** window_geometry_table = nullptr;
// Interface and window of a slot stand at the same SLOT_ index in these two arrays;
// close_hierarchy clears both together.
XI_OBJ editor_window_itf[kEditorWindowSlots] = {};
WINDOW editor_window_win[kEditorWindowSlots] = {};
COUNT creating_loop = 0;
COUNT controlling_loop = 0;

// The clipboards and the two pick caches are toolkit tree roots filled under one standard.
// drop_standard_caches releases them when another pair is chosen.
void* segment_clipboard = nullptr;
void* data_clipboard = nullptr;
char** segment_pick_cache = nullptr;
char** element_pick_cache = nullptr;
// Pointer, count and capacity of a name list belong together; drop_name_list resets the three in
// one go.
char** master_hierarchy_names = nullptr;
COUNT master_hierarchy_name_count = 0;
COUNT master_hierarchy_name_capacity = 0;
char** user_hierarchy_names = nullptr;
COUNT user_hierarchy_name_count = 0;
COUNT user_hierarchy_name_capacity = 0;

// The nouns point at string literals and must not be freed. set_display_nouns switches the four
// together.
const char* segment_noun = "Segment";
const char* segment_noun_lower = "segment";
const char* element_noun = "Element";
const char* element_noun_lower = "element";

WINDOW task_window() { return static_cast<WINDOW>(gui_get_value(0, GUI_VAL_TASK_WINDOW)); }

// Takes the addresses so that the caller's own variables are reset. A second call on the same list
// finds null and releases nothing.
void drop_name_list(char*** list, COUNT* count, COUNT* capacity) {
    if (*list != nullptr) xi_tree_release(*list);
    *list = nullptr;
    *count = 0;
    *capacity = 0;
}

// Any letter but 'E' gives the flat-file words: 'F' turns "Segment" and "Element" into "Record"
// and "Field".
void set_display_nouns(char format_type) {
    const bool edi = format_type == 'E';
    segment_noun = edi ? "Segment" : "Record";
    segment_noun_lower = edi ? "segment" : "record";
    element_noun = edi ? "Element" : "Field";
    element_noun_lower = edi ? "element" : "field";
}

namespace {

// shut_down writes this key and choose_current_pair looks for it, so a change makes the pair
// remembered in an existing ini file unfindable.
constexpr const char* kStandardKey = "<STANDARD>";
// Position of the "EDI Standard" menu among the top-level menus.
constexpr int kStandardMenuIndex = 2;

// Clears the caller's pointer after the release, so a null root is accepted and a repeated call
// does no harm.
void release_root(void** block) {
    if (*block != nullptr) xi_tree_release(*block);
    *block = nullptr;
}

// A token of the ini file that may name a directory of the standards tree.
bool safe_directory_token(const std::string& token) {
    // Separators, "." and ".." are refused because the token may become a directory name and must
    // not lead out of the standards tree. An empty token would pass, but ini_tokens drops those
    // beforehand.
    return token.size() <= 13 && token.find('/') == std::string::npos && token.find('\\') == std::string::npos &&
           token != "." && token != "..";
}

}  // namespace

// ---------------------------------------------------------------------------
// Program main
// ---------------------------------------------------------------------------

int app_main(int argc, char** argv) {
    add_editor_resources();
    // The single word "debugger" as first argument lets start_up go on without taking the lock
    // file.
    debug_mode = (argc > 1 && argv[1] != nullptr && std::strcmp(argv[1], "debugger") == 0) ? 1 : 0;
    // A failure is kept rather than shown, since the task window that start_up reports it through
    // has not been created yet.
    config_error = set_up_suite_paths(config_error_message) != 0 ? 1 : 0;
    // A file set whose files need rebuilding is repaired and opened again.
    // Its questions and messages go through the toolkit's console.
    rebuild_file_set_hook = rebuild_file_set;
    set_rebuild_sort_memory();
    // Static because its address is handed over and used later, during repairs. The lambdas
    // capture nothing, so they convert to plain function pointers, and the context pointer can
    // stay null.
    static const RebuildConsole console{
        nullptr, [](void*, const char* text) { gui_console_write(text); },
        [](void*, std::string* line) { return gui_console_read_line(line); }};
    set_rebuild_console(&console);
    // A lost display ends the program without its save prompt: the work
    // goes into the checkpoint, which the next start offers back.
    gui_set_display_lost_handler(keep_checkpoint_without_display);
    // Files with relative names (the engine's status log) land in the
    // working directory.
    if (!config_error) {
        // If the path cannot be converted, the current directory stays as it was and the start
        // continues.
        gui_dir dir;
        if (gui_path_to_dir(working_path, &dir)) gui_set_current_dir(&dir);
    }

    gui_app_config config{};
    config.menu_bar_rid = MENUBAR_TASK;
    config.about_box_rid = ABOUT_BOX_RID;
    std::snprintf(config.base_name, sizeof config.base_name, "lattiko");
    std::snprintf(config.app_name, sizeof config.app_name, "lattiko");
    // The title starts empty; set_task_title fills it once the menu code has settled on a standard
    // and version.
    config.task_win_title[0] = '\0';
    gui_set_value(task_window(), GUI_VAL_TASK_STYLE, 4227);
    // From here on control comes back through task_event_handler, whose E_WINDOW_CREATED event
    // runs start_up.
    return toolkit_app_start(argc, argv, 0, task_event_handler, &config);
}

// ---------------------------------------------------------------------------
// Task window
// ---------------------------------------------------------------------------

namespace {

// The steps build on one another: configuration, lock, editor state, then the checkpoint. A
// failure in either of the first two returns before any editor state is set up.
void start_up() {
    if (config_error) {
        gui_error("%s", config_error_message);
        gui_destroy_window(task_window());
        return;
    }
    if (!debug_mode && !take_lock_file()) return;
    // Must come before load_checkpoint, because it sets the current hierarchy to null and would
    // lose one already loaded.
    init_editor_state();
    remove_checkpoint_leftovers();
    if (check_workfile(kCheckpointFileName)) load_checkpoint();
}

}  // namespace

// Closing the window and quitting the session both go through exit_command rather than ending the
// program directly.
int32_t task_event_handler(WINDOW, GUI_EVENT* ev) {
    switch (ev->type) {
        case E_WINDOW_CREATED:
            start_up();
            break;
        case E_CLOSE:
        case E_QUIT:
            exit_command(CALLER_TASK_WINDOW);
            break;
        case E_COMMAND:
            do_task_command(ev->tag);
            break;
        case E_TICK:
            // Ticks of other timers are ignored by comparing the id. The test for a positive value
            // keeps an id of 0 from matching while no timer runs.
            if (ev->timer_id == update_timer && update_timer > 0) write_checkpoint();
            break;
        default:
            break;
    }
    return 0;
}

// Meant for a fresh start: the pointers to the hierarchy, clipboards, caches and name lists are
// set to null without being released. Calling it with a hierarchy open would leak them;
// close_hierarchy is the way to let go of one.
void init_editor_state() {
    add_editor_resources();  // again for the windows built without app_main (tests)
    segment_clipboard = nullptr;
    data_clipboard = nullptr;
    segment_pick_cache = nullptr;
    element_pick_cache = nullptr;
    message_dialog = XI_NULL_OBJ;
    current_hierarchy = nullptr;
    segment_count = 0;
    segment_capacity = 0;
    creating_loop = 0;
    controlling_loop = 0;
    multi_select = 0;
    master_hierarchy_names = nullptr;
    master_hierarchy_name_count = master_hierarchy_name_capacity = 0;
    user_hierarchy_names = nullptr;
    user_hierarchy_name_count = user_hierarchy_name_capacity = 0;
    for (int i = 0; i < kEditorWindowSlots; ++i) {
        editor_window_itf[i] = XI_NULL_OBJ;
        editor_window_win[i] = NULL_WIN;
    }

    field_colour = 0x030000FFu;
    mandatory_colour = 0x01FF0000u;
    composite_colour = 0x030000FFu;
    black_colour = 0x07000000u;

    // The geometry table is the exception among the pointers here: a table from an earlier call is
    // released before a new one is allocated.
    if (window_geometry_table != nullptr) xi_tree_release(window_geometry_table);
    window_geometry_table =
        static_cast<window_rect**>(xi_tree_alloc(sizeof(window_rect*) * kEditorWindowSlots, nullptr));

    xi_pref_write(4, 1);    // three-dimensional look
    xi_pref_write(20, 0);   // buttons drawn by the kit
    xi_pref_write(23, 6);   // right margin of six eighths of a character

    // Building the menu also chooses the current pair. Without a standards list neither happens,
    // so current_standard is not set from the ini file here.
    if (load_standard_list()) build_standard_menu();

    // The preferences above and this default font are handed over before xi_startup; keep that
    // order.
    GUI_FONT font = gui_make_font(8, 0, 9);
    xi_default_font(&font);
    xi_startup();
}

// ---------------------------------------------------------------------------
// Ini file and the "EDI Standard" menu
// ---------------------------------------------------------------------------
// lattiko.ini in the bin directory holds one line without a line end:
//   <STANDARD>@<standard>@<version>@

int read_ini_entry(const char* key, char* line_out, int out_size) {
    // Copies the whole matching line, key included, and returns 0; the caller splits it. A missing
    // file and a missing key both give -1 and leave line_out untouched. The first matching line
    // wins.
    std::string path = std::string(bin_path) + kIniFileName;
    std::FILE* f = platform_files::open_for_reading(path);
    if (f == nullptr) return -1;
    int result = -1;
    std::string line;
    while (result != 0 && platform_files::read_line(f, line)) {
        // 79 characters and the terminator fill the 80-byte buffer of choose_current_pair. A
        // longer line loses its tail, not its key.
        if (line.size() > 79) line.resize(79);
        // On a line without '@', find gives npos and substr returns the whole line, so a bare key
        // still matches.
        std::string first = line.substr(0, line.find('@'));
        if (!first.empty() && first == key) {
            hierarchy_text::copy_text(line_out, static_cast<size_t>(out_size), line.c_str());
            result = 0;
        }
    }
    std::fclose(f);
    return result;
}

namespace {

// The list ends at the first entry with an empty standard, or at kMaxStandards when it is full.
// The index limit is tested first so that nothing past the array is read.
int standards_list_count() {
    int n = 0;
    while (n < kMaxStandards && standards_list[n].standard[0] != '\0') ++n;
    return n;
}

// Splits the ini line at '@' as the suite's readers always did: empty
// tokens are skipped.
std::vector<std::string> ini_tokens(const std::string& line) {
    std::vector<std::string> tokens;
    size_t start = 0;
    // "<STANDARD>@X12@004010@" gives three tokens. After the last '@' start equals the size, so
    // one more pass runs, finds an empty token, adds nothing and ends the loop.
    while (start <= line.size()) {
        size_t end = line.find('@', start);
        if (end == std::string::npos) end = line.size();
        if (end > start) tokens.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    return tokens;
}

// Prefers the pair remembered in the ini file and falls back to the first entry of the standards
// list. It does not check that the remembered pair is in the list; build_standard_menu deals with
// that.
void choose_current_pair() {
    char line[80];
    if (read_ini_entry(kStandardKey, line, sizeof line) == 0) {
        std::vector<std::string> tokens = ini_tokens(line);
        bool usable = true;
        // Token 0 is the key, so checking starts at 1. One unacceptable token rejects the whole
        // line, so that a remembered standard is not combined with a version from elsewhere.
        for (size_t i = 1; i < tokens.size() && i < 3; ++i) usable = usable && safe_directory_token(tokens[i]);
        if (usable) {
            // A line holding just the key, or the key and a standard, is accepted too; the parts
            // it lacks keep their present values.
            if (tokens.size() > 1) hierarchy_text::copy_text(current_standard, sizeof current_standard, tokens[1].c_str());
            if (tokens.size() > 2) hierarchy_text::copy_text(current_version, sizeof current_version, tokens[2].c_str());
            return;
        }
    }
    if (standards_list_count() > 0) {
        hierarchy_text::copy_text(current_standard, sizeof current_standard, standards_list[0].standard);
        hierarchy_text::copy_text(current_version, sizeof current_version, standards_list[0].version);
    }
}

std::string upper_text(const char* text) {
    std::string s = text;
    // The cast to unsigned char matters: toupper is undefined for the negative values a plain char
    // can hold.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

// Returns null for an empty list, otherwise an array ended by an item with tag 0. When the current
// pair is available, it is checked, and its file names and the title are set here as well.
gui_menu_item* build_standard_menu_items(int* checked) {
    *checked = 0;
    const int entries = standards_list_count();
    if (entries == 0) return nullptr;
    // One item per entry, one terminator, and one separator wherever neighbouring entries differ
    // in standard. Entries A, A, B give 3 + 1 + 1 = 5 items. The filling loop below must use the
    // same separator test, or it would overrun the array.
    int items = entries + 1;
    for (int i = 0; i + 1 < entries; ++i)
        if (std::strcmp(standards_list[i].standard, standards_list[i + 1].standard) != 0) ++items;
    auto* array = static_cast<gui_menu_item*>(mem_alloc_retry(sizeof(gui_menu_item) * static_cast<size_t>(items)));
    int position = 0;
    for (int i = 0; i < entries; ++i) {
        const standards_list_entry& e = standards_list[i];
        gui_menu_item& item = array[position];
        // The tag carries the index into standards_list, not the position in the menu, which
        // separators shift. standard_item_command subtracts the base to get the index back.
        item.tag = static_cast<int16_t>(STANDARD_MENU_ITEM_BASE + i);
        item.flags = MENU_CHECKABLE;
        std::string text = upper_text(e.standard) + " - " + upper_text(e.version);
        item.text = mem_strdup(text.c_str());
        // A pair without its master files stays in the menu but disabled, so the tags still line
        // up with standards_list.
        if (master_files_present(e.standard, e.version)) {
            item.flags |= MENU_ENABLED;
            if (std::strcmp(e.standard, current_standard) == 0 && std::strcmp(e.version, current_version) == 0) {
                item.flags |= MENU_CHECKED;
                *checked = 1;
                set_master_file_names(e.standard, e.version, 'E');
                set_task_title(e.standard, e.version, 'E');
            }
        }
        ++position;
        if (i + 1 < entries && std::strcmp(e.standard, standards_list[i + 1].standard) != 0) {
            // Adding the position gives the separators of this menu different tags.
            array[position].tag = static_cast<int16_t>(STANDARD_MENU_SEPARATOR_BASE + position);
            array[position].flags = MENU_SEPARATOR;
            ++position;
        }
    }
    // Loops over the menu stop at tag 0, so this item must stay last.
    array[position].tag = 0;
    return array;
}

// Replaces the children of the standard menu in a freshly loaded menu bar, then hands the whole
// tree to the task window. With an empty standards list it returns early and leaves the window's
// menu bar alone.
void build_standard_menu() {
    choose_current_pair();
    if (standards_list_count() == 0) return;
    gui_menu_item* tree = gui_load_menubar(MENUBAR_TASK);
    if (tree == nullptr) {
        gui_error("mhead = NULL");
        return;
    }
    gui_menu_item* standard_menu = &tree[kStandardMenuIndex];
    if (standard_menu->child != nullptr) {
        // The contents of the old items are freed first, up to the tag 0 terminator, and then the
        // array that holds them.
        for (gui_menu_item* item = standard_menu->child; item->tag != 0; ++item) gui_free_menu_item(item);
        mem_free(standard_menu->child);
        standard_menu->child = nullptr;
    }
    int checked = 0;
    gui_menu_item* array = build_standard_menu_items(&checked);
    standard_menu->child = array;

    if (!checked) {
        // The remembered pair is not offered: the first pair that is takes
        // its place, as if it had been chosen.
        for (gui_menu_item* item = array; item->tag != 0; ++item) {
            // Separators and disabled pairs are passed over. If no pair has its master files,
            // nothing is checked and no file names are set.
            if ((item->flags & MENU_SEPARATOR) || !(item->flags & MENU_ENABLED)) continue;
            item->flags |= MENU_CHECKED;
            const standards_list_entry& e = standards_list[item->tag - STANDARD_MENU_ITEM_BASE];
            set_master_file_names(e.standard, e.version, 'E');
            set_task_title(e.standard, e.version, 'E');
            break;
        }
    }
    gui_set_menubar(task_window(), tree);
}

// Works like a radio group: the matching item is checked and the others are unchecked. The
// comparison uses the names as stored in the list, not the upper-case text shown in the menu.
void check_standard_item(const char* standard, const char* version) {
    const int entries = standards_list_count();
    for (int i = 0; i < entries; ++i) {
        const bool same =
            std::strcmp(standards_list[i].standard, standard) == 0 && std::strcmp(standards_list[i].version, version) == 0;
        gui_check_menu_item(task_window(), STANDARD_MENU_ITEM_BASE + i, same);
    }
}

// Releases what was gathered under the old standard. The list of user hierarchy names is left
// alone.
void drop_standard_caches() {
    drop_name_list(&master_hierarchy_names, &master_hierarchy_name_count, &master_hierarchy_name_capacity);
    release_root(&segment_clipboard);
    release_root(&data_clipboard);
    release_root(reinterpret_cast<void**>(&segment_pick_cache));
    release_root(reinterpret_cast<void**>(&element_pick_cache));
}

// ---------------------------------------------------------------------------
// Menu commands
// ---------------------------------------------------------------------------

namespace {

// Needed after a file dialog has moved the current directory, because files with relative names
// are meant to land in the working directory. A failure is reported as a warning and the command
// carries on.
void restore_working_directory() {
    gui_dir dir;
    if (!gui_path_to_dir(working_path, &dir)) {
        gui_error("Warning - Unable to set working directory (%s).", working_path);
        return;
    }
    if (!gui_set_current_dir(&dir)) gui_error("Warning - Unable to change to working directory (%s).", working_path);
}

// The import file's name less its four-character extension (".DAT").
bool import_base_name(const char* chosen, std::string* base) {
    std::string name = chosen;
    // At least one character must remain before the four that are cut: "CLAIMS.DAT" becomes
    // "CLAIMS", while ".DAT" alone is refused. The length is tested, not the extension itself.
    if (name.size() < 5) return false;
    *base = name.substr(0, name.size() - 4);
    return true;
}

void import_command() {
    gui_set_title(task_window(), "** Import Hierarchy **");
    gui_file_spec spec{};
    if (!gui_path_to_dir(working_path, &spec.dir)) {
        gui_error("Error - Unable to set import directory (%s).", working_path);
    } else {
        std::snprintf(spec.type, sizeof spec.type, "DAT");
        // The directory is changed only after a file has been chosen, so a cancelled dialog leaves
        // it alone and needs no restoring.
        if (gui_ask_open_file(&spec, "Specify The Import File Name. . .") == FILE_RESULT_OK &&
            gui_set_current_dir(&spec.dir)) {
            std::string base;
            if (is_reserved_file_name(spec.name)) {
                gui_error("EDI System File names cannot be used. Choose another name.");
            } else if (!import_base_name(spec.name, &base)) {
                gui_error("%s is not a hierarchy import/export file.", spec.name);
            } else {
                import_hierarchies(base.c_str());
            }
            restore_working_directory();
        }
    }
    // Reached on success, error and cancel alike, so the import title does not remain on the
    // window.
    set_task_title(current_standard, current_version, 'E');
}

// Opens the user database for a count of its records; false after the error box.
bool count_user_hierarchies(LONG* records) {
    // On success the user database stays open, and the caller has to close it or pass it on;
    // DATENT needs it open to count the records.
    if (open_user_database() != 0) {
        gui_error("Unable to open user EDI database:  %s.", user_hierarchy_path);
        return false;
    }
    *records = DATENT(user_hierarchy_file_set.tfilno);
    return true;
}

void export_command() {
    LONG records = 0;
    if (!count_user_hierarchies(&records)) return;
    if (records == 0) {
        show_message_dialog("Export Hierarchy", "No user defined hierarchies to export.");
        CLIFIL(&user_hierarchy_file_set);
        return;
    }
    // The database was needed just for the count, so it is closed before the file dialog comes up.
    CLIFIL(&user_hierarchy_file_set);

    char kept_title[100];
    // The old title is read before it is overwritten, because open_export_dialog is given it.
    gui_get_title(task_window(), kept_title, sizeof kept_title);
    gui_set_title(task_window(), "** Export Hierarchy **");

    // The export directory without its trailing separator when it exists.
    std::string start = export_path;
    while (start.size() > 1 && start.back() == '/') start.pop_back();
    gui_file_spec spec{};
    gui_dir probe;
    // The probe falls back to the working directory when the export path cannot be used; the error
    // box is left for the case where that fails too.
    if (!gui_path_to_dir(start.c_str(), &probe)) start = working_path;
    if (!gui_path_to_dir(start.c_str(), &spec.dir)) {
        gui_error("Error - Unable to set export directory (%s).", start.c_str());
    } else {
        std::snprintf(spec.type, sizeof spec.type, "DAT");
        if (gui_ask_open_file(&spec, "Specify The Export File Name. . .") == FILE_RESULT_OK) {
            if (!gui_set_current_dir(&spec.dir)) {
                char dir_text[100];
                gui_dir_to_path(&spec.dir, dir_text, sizeof dir_text);
                gui_error("Error - Unable to change to export directory (%s).", dir_text);
            } else if (is_reserved_file_name(spec.name)) {
                gui_error("EDI System File names cannot be used. Choose another name.");
            } else {
                open_export_dialog(&spec, kept_title);
                // Returns past the title reset below, as the export is now in the hands of the
                // dialog, which received the kept title.
                return;
            }
        }
    }
    set_task_title(current_standard, current_version, 'E');
}

void delete_command() {
    LONG records = 0;
    if (!count_user_hierarchies(&records)) return;
    if (records == 0) {
        show_message_dialog("Delete Hierarchy", "No user defined hierarchies to delete.");
        CLIFIL(&user_hierarchy_file_set);
        return;
    }
    // Unlike the export command, this leaves the user database open while the dialog is up.
    open_delete_dialog();
}

void standard_item_command(int tag) {
    const int index = tag - STANDARD_MENU_ITEM_BASE;
    // do_task_command passes on any tag from the item base upwards, so tags beyond the list, which
    // are not pairs, are dropped here.
    if (index < 0 || index >= standards_list_count()) return;
    const standards_list_entry& e = standards_list[index];
    const bool changes = std::strcmp(e.standard, current_standard) != 0 || std::strcmp(e.version, current_version) != 0;
    // The refusal concerns hierarchies of format 'E'; a flat-file hierarchy may stay open while
    // the pair changes.
    if (changes && current_hierarchy != nullptr && current_hierarchy->format_type == 'E') {
        // The open hierarchy's elements come from its own standard.
        gui_error("Close the hierarchy before changing the standard.");
        check_standard_item(current_standard, current_version);
        return;
    }
    // Choosing the current pair again keeps the clipboards and caches but still refreshes the
    // title, file names and check mark.
    if (changes) drop_standard_caches();
    set_task_title(e.standard, e.version, 'E');
    set_master_file_names(e.standard, e.version, 'E');
    check_standard_item(e.standard, e.version);
}

}  // namespace

void do_task_command(int tag) {
    COUNT stop = 0;
    switch (tag) {
        case TASK_NEW:
            // Like Open: the open hierarchy is closed first.
            ask_save_changes(&stop, CALLER_TASK_WINDOW, PROMPT_CLOSE);
            if (stop) break;
            // ask_save_changes also returns without stopping when nothing is open, hence the test
            // before closing.
            if (current_hierarchy != nullptr) {
                close_hierarchy();
                write_lock_file_time_only();
            }
            new_hierarchy();
            break;
        case TASK_OPEN:
            ask_save_changes(&stop, CALLER_TASK_WINDOW, PROMPT_OPEN);
            if (stop) break;
            close_hierarchy();
            write_lock_file_time_only();
            open_hierarchy();
            break;
        case TASK_CLOSE:
            close_command(CALLER_TASK_WINDOW);
            break;
        case TASK_IMPORT:
            import_command();
            break;
        case TASK_EXPORT:
            export_command();
            break;
        case TASK_EXIT:
            ask_save_changes(&stop, CALLER_TASK_WINDOW, PROMPT_EXIT);
            if (stop) break;
            // A set left open by a failed close is settled by shut_down.
            if (!user_database_left_open()) CLIFIL(&user_hierarchy_file_set);
            CLIFIL(&master_hierarchy_file_set);
            exit_editor();
            break;
        case TASK_PAGE_SETUP:
            gui_page_setup(nullptr);
            break;
        case TASK_DELETE:
            delete_command();
            break;
        default:
            if (tag >= STANDARD_MENU_ITEM_BASE) standard_item_command(tag);
            break;
    }
}

// ---------------------------------------------------------------------------
// Save prompt, closing, the end
// ---------------------------------------------------------------------------

void ask_save_changes(COUNT* stop, COUNT caller_kind, COUNT kind) {
    *stop = 0;
    // Without changes or without a hierarchy nothing is asked, and stop remains 0 so that the
    // caller goes on.
    if (!hierarchy_modified || current_hierarchy == nullptr) return;
    // A hierarchy made from a master has to be given a name of its own, so Save As is offered in
    // place of Save.
    const bool save_as = hierarchy_origin == HIERARCHY_ORIGIN_MASTER;
    const char* third = kind == PROMPT_CLOSE ? "Close" : kind == PROMPT_EXIT ? "Exit" : "Open";
    const char* name = current_hierarchy ? current_hierarchy->name : "";
    // The answer is numbered by button: 0 saves, 1 cancels, and the third button goes on without
    // saving.
    const int answer = gui_ask(save_as ? "Save As" : "Save", "Cancel", third, "Hierarchy %s has been modified.", name);
    if (answer == 0) {
        // Saving continues in a dialog after the call returns, so the calling command must stop
        // here. The kind goes along to tell the save which command asked.
        if (save_as)
            save_hierarchy_as(caller_kind, kind);
        else
            save_hierarchy(kind);
        *stop = 1;
    } else if (answer == 1) {
        *stop = 1;
    } else if (kind != PROMPT_OPEN) {
        // The changes are given up here, so a second pass through this prompt asks nothing.
        hierarchy_modified = 0;
    }
    // Open discards the changes only once another hierarchy has been chosen
    // (its opening closes this one, and with it the mark and the
    // checkpoint): an Open dialog cancelled, or one that finds nothing to
    // open, leaves this hierarchy as modified as it was.
}

void close_hierarchy() {
    // Stopped first, so that no tick can write a checkpoint from a hierarchy that is being taken
    // apart.
    stop_timer(&update_timer);

    static const int kStoreOrder[] = {SLOT_SEGMENT_WINDOW, SLOT_SEGMENT_CONTROLS, SLOT_SEGMENT_ATTRIBUTES,
                                      SLOT_DATA_WINDOW,    SLOT_DATA_CONTROLS,    SLOT_DATA_ATTRIBUTES,
                                      SLOT_COMPOSITE_WINDOW, SLOT_HEADER_DIALOG};
    // Must run while the windows still exist, before the removal loop below clears their slots.
    for (int slot : kStoreOrder) store_window_geometry(slot, editor_window_win[slot]);

    bool was_flat_file = false;
    if (current_hierarchy != nullptr) {
        // Read before the release, since the format letter goes with the hierarchy but is needed
        // again near the end.
        was_flat_file = current_hierarchy->format_type == 'F';
        release_hierarchy(current_hierarchy);
        current_hierarchy = nullptr;
    }
    segment_count = 0;
    segment_capacity = 0;
    loops_in_key_form = 0;
    // Nothing is left to save, whatever closed it.
    hierarchy_modified = 0;

    static const int kRemoveOrder[] = {SLOT_HEADER_DIALOG,   SLOT_SEGMENT_WINDOW, SLOT_SEGMENT_ATTRIBUTES,
                                       SLOT_SEGMENT_CONTROLS, SLOT_DATA_WINDOW,    SLOT_DATA_ATTRIBUTES,
                                       SLOT_DATA_CONTROLS,   SLOT_COMPOSITE_WINDOW};
    for (int slot : kRemoveOrder) {
        // By now the hierarchy pointer is null and the segment count 0, so code run during the
        // removal cannot reach released data.
        if (editor_window_itf[slot]) xi_remove(editor_window_itf[slot]);
        editor_window_itf[slot] = XI_NULL_OBJ;
        editor_window_win[slot] = NULL_WIN;
    }

    creating_loop = 0;
    controlling_loop = 0;
    // -1 stands for no selection, because 0 is a valid index.
    current_segment = -1;
    current_element = -1;
    current_component = -1;
    multi_select = 0;

    set_task_title(current_standard, current_version, 'E');
    if (was_flat_file) check_standard_item(current_standard, current_version);
    // A checkpoint left behind would be loaded at the next start, bringing back a hierarchy that
    // was closed on purpose.
    delete_workfile(kCheckpointFileName);
}

// The lock file is removed here and not in shut_down, so a caller that uses shut_down directly
// must deal with the lock itself.
void exit_editor() {
    delete_lock_file();
    shut_down(1);
}

// With 0 for delete_checkpoint the checkpoint file stays on disk, and the next start_up finds and
// loads it.
void shut_down(int delete_checkpoint) {
    // The ini file is written only once a pair is known, so that an end
    // before start-up has read it keeps the remembered pair.
    if (current_standard[0] != '\0') {
        gui_dir bin;
        if (gui_path_to_dir(bin_path, &bin)) {
            // An existing file is reused under the name it is found by; the plain name serves when
            // there is none yet.
            std::string path = platform_files::resolve_existing(std::string(bin_path) + kIniFileName);
            if (path.empty()) path = std::string(bin_path) + kIniFileName;
            // Opening with "wb" empties the file, so afterwards it holds this one entry and
            // nothing else it may have contained.
            if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
                std::fprintf(f, "%s@%s@%s@", kStandardKey, current_standard, current_version);
                std::fclose(f);
            }
        }
    }
    if (window_geometry_table != nullptr) xi_tree_release(window_geometry_table);
    window_geometry_table = nullptr;
    if (delete_checkpoint) delete_workfile(kCheckpointFileName);
    // What a failed close left of the user database (records to write, a
    // copy to undo) is settled first; then every file set still open (a
    // dialog that holds one, a quit during a save) is closed, so that no
    // file keeps its "changes under way" mark.
    settle_user_database();
    CLISAM();
    // Set back once CLISAM has closed the engine.
    engine_first_use = 1;
    // Kept for last, so that the files are closed before the program's main window goes.
    gui_destroy_window(task_window());
}
