// The commands of menubar 1250, the menu of the hierarchy windows (the
// segment side and the data side): its File items, Page Setup and Print are
// the same in every window; its Edit items act on what the window selects.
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
