// The hierarchy windows' menu commands.
#include "editor/hierarchy_menu.h"

#include "editor/app.h"
#include "editor/data_window.h"
#include "editor/editor_state.h"
#include "editor/hierarchy_files.h"
#include "editor/hierarchy_report.h"
#include "editor/window_helpers.h"
#include "toolkit/gui.h"

namespace {

// A window leaves a command null when it has nothing to do for it; the menu item then has no
// effect.
void run(void (*command)()) {
    if (command != nullptr) command();
}

void print_open_hierarchy() {
    // The report is produced inside the print job, whose title is the hierarchy's name, or null
    // when none is open. A false result brings up the error box.
    const bool printed = gui_print_job([] { return print_hierarchy_report(); },
                                       current_hierarchy ? current_hierarchy->name : nullptr);
    if (!printed) gui_error("Printing failed.");
}

}  // namespace

void close_command(COUNT caller) {
    COUNT stop = 0;
    ask_save_changes(&stop, caller, PROMPT_CLOSE);
    // A nonzero stop, set by ask_save_changes, leaves the hierarchy open and the lock file
    // untouched.
    if (stop) return;
    close_hierarchy();
    write_lock_file_time_only();
}

void exit_command(COUNT caller) {
    COUNT stop = 0;
    ask_save_changes(&stop, caller, PROMPT_EXIT);
    if (!stop) exit_editor();
}

// Serves several windows: caller tells the save question and Save As which one is asking, and edit
// brings that window's own editing commands. Unknown tags are ignored.
void do_hierarchy_menu_command(int tag, COUNT caller, const edit_menu_commands& edit) {
    COUNT stop = 0;
    switch (tag) {
        case MENU_OPEN:
            // Asked first, because opening another hierarchy takes the place of the present one.
            ask_save_changes(&stop, caller, PROMPT_OPEN);
            if (!stop) open_hierarchy();
            break;
        case MENU_CLOSE:
            close_command(caller);
            break;
        case MENU_SAVE:
            // The 0 means that nothing follows the save, unlike the saves that lead on to Close,
            // Exit or Open.
            save_hierarchy(0);
            break;
        case MENU_SAVE_AS:
            save_hierarchy_as(caller, 0);
            break;
        case MENU_EXIT:
            exit_command(caller);
            break;
        case MENU_PAGE_SETUP:
            gui_page_setup(nullptr);
            break;
        case MENU_PRINT:
            print_open_hierarchy();
            break;
        case MENU_CUT:
            run(edit.cut);
            break;
        case MENU_COPY:
            run(edit.copy);
            break;
        case MENU_PASTE:
            run(edit.paste);
            break;
        case MENU_DELETE:
            run(edit.remove);
            break;
        case MENU_QUALIFY_LOOP:
            run(edit.qualify_loop);
            break;
        case MENU_INVERT_SELECTION:
            run(edit.invert_selection);
            break;
        default:
            break;
    }
}
