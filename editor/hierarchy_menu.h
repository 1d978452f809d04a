// The commands of menubar 1250, the menu of the hierarchy windows (the
// segment side and the data side): its File items, Page Setup and Print are
// the same in every window; its Edit items act on what the window selects.
// The task window's Close and Exit are these windows' too.
#pragma once

#include "engine/engine.h"

// What the Edit items do in one window.
struct edit_menu_commands {
    void (*cut)();
    void (*copy)();
    void (*paste)();
    void (*remove)();              // Delete
    void (*invert_selection)();
    void (*qualify_loop)();        // nullptr where the window has no loops
};

// Carries out the command of menu tag `tag` chosen in a window of the
// CALLER_* kind `caller` (editor/app.h), which asks the save questions and
// whose title takes a new name from Save As.
void do_hierarchy_menu_command(int tag, COUNT caller, const edit_menu_commands& edit);

// Close and Exit, which the task window carries out alike: each first asks
// whether the open hierarchy's changes are to be saved (a Save or Save As
// chosen there finishes the command when it is done; Cancel stops it), then
// closes the hierarchy or ends the program.
void close_command(COUNT caller);
void exit_command(COUNT caller);
