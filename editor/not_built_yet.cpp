// Minimal bodies of the hierarchy windows that are not built yet (see
// segment_side.h).  Each says plainly that its window is not available, so
// a user who reaches one knows why nothing opens; each moves to its own
// module when the window is built.
#include <cstdio>

#include "editor/editor_state.h"
#include "editor/segment_side.h"
#include "editor/window_helpers.h"
#include "toolkit/gui.h"

namespace {
void not_available(const char* what) { gui_note("%s is not available in this version of the editor.", what); }
}  // namespace



