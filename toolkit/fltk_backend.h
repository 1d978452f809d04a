// The FLTK 1.3 backend: real top-level windows with their menubars, the
// kit's objects painted at the positions the core computes, FLTK timers,
// message boxes, file choosers, a console window, and raw input turned into
// the core's input calls (so events, their order, focus and removal follow
// the core's rules exactly as with the headless backend).
//
// Metrics: the default font is Helvetica at 12 pixels; its average
// character cell defines the form unit.  The title-bar value (507) is the
// window manager's decoration above the client area plus the menubar.
#pragma once

namespace toolkit {

// True when a display can be opened ($DISPLAY set and reachable).
bool fltk_display_available();
// Installs the FLTK backend (opens the display).  Returns false, leaving the
// current backend, when no display can be opened.
bool fltk_backend_install();

}  // namespace toolkit
