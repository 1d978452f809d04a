// The editor's application shell: the program main, the task window's
// events and menu, the "EDI Standard" menu and the ini file that remembers
// the chosen standard and version, the save prompt, closing the open
// hierarchy and the orderly end of the program.
#pragma once

#include "engine/engine.h"
#include "toolkit/gui.h"

// Menu tags of the task window's menubar.
enum : int {
    TASK_NEW = 1211,
    TASK_OPEN = 1212,
    TASK_CLOSE = 1213,
    TASK_SAVE = 1214,
    TASK_SAVE_AS = 1215,
    TASK_IMPORT = 1216,
    TASK_EXPORT = 1217,
    TASK_EXIT = 1218,
    TASK_PAGE_SETUP = 1219,
    TASK_CUT = 1221,
    TASK_COPY = 1222,
    TASK_PASTE = 1223,
    TASK_DELETE = 1224,
    STANDARD_MENU_PLACEHOLDER = 1231,
    STANDARD_MENU_SEPARATOR_BASE = 1232,
    STANDARD_MENU_ITEM_BASE = 1300,
};

// Who asks to save (handed on to Save As) and what the prompt is for (the
// save's after-action).
enum : COUNT {
    CALLER_TASK_WINDOW = 0,
    CALLER_SEGMENT_WINDOW = 1,
    CALLER_DATA_WINDOW = 2,
    CALLER_HEADER_DIALOG = 4,
};
enum : COUNT {
    PROMPT_CLOSE = 1,
    PROMPT_EXIT = 2,
    PROMPT_OPEN = 3,
};

// The program main; returns the process status when the application has ended.
int app_main(int argc, char** argv);
// Hands the toolkit the editor's menubars, accelerators and about box
// (editor/resources.cpp); app_main does it first, init_editor_state again.
void add_editor_resources();
int32_t task_event_handler(WINDOW win, GUI_EVENT* ev);
void init_editor_state();
void build_standard_menu();
// The "EDI Standard" items of standards_list (ended by tag 0, mem_alloc'd),
// NULL for an empty list; *checked is 1 when the current pair was checked.
gui_menu_item* build_standard_menu_items(int* checked);
// 0 with the whole line of the ini file whose first "@" token is the key
// (at most out_size - 1 characters), -1 when there is none.
int read_ini_entry(const char* key, char* line_out, int out_size);
void do_task_command(int tag);
void check_standard_item(const char* standard, const char* version);
void drop_standard_caches();
void ask_save_changes(COUNT* stop, COUNT caller_kind, COUNT kind);
void close_hierarchy();
void shut_down(int delete_checkpoint);
// Ends the program as Exit does, without asking: the lock file is deleted,
// and shut_down deletes the checkpoint.
void exit_editor();
