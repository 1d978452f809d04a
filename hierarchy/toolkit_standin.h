// Stand-in for the few toolkit calls the storage code makes (error box, busy
// cursor), used only until the toolkit layer's toolkit/gui.h is on main.
// REPLACE: include "toolkit/gui.h" in toolkit_calls.h and delete this file
// and its .cpp.
//
// Kept in a namespace of its own so that it can never clash at link time with
// the toolkit layer's functions of the same names.  The stand-in records what
// it is asked to show, so that tests can read it.
#pragma once

#include <string>
#include <vector>

namespace toolkit_standin {

// Shows an error box.  The text is a printf format, as in the toolkit: pass
// outside data only through "%s".
void gui_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
void gui_show_busy_cursor();

// What the stand-in was asked to show since the last clear.
std::vector<std::string>& shown_errors();
int& busy_cursor_count();

}  // namespace toolkit_standin

using toolkit_standin::gui_error;
using toolkit_standin::gui_show_busy_cursor;
