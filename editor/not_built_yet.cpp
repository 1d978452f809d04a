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

COUNT loops_in_key_form = 0;

void open_segment_window() { not_available("The segment window"); }

COUNT segment_index_of_key(COUNT position_key) {
    if (current_hierarchy == nullptr) return segment_count;
    for (COUNT i = 0; i < segment_count; ++i)
        if (current_hierarchy->segments[i]->position_key == position_key) return i;
    return segment_count;
}

COUNT loop_segment_index(COUNT mark) { return loops_in_key_form ? segment_index_of_key(mark) : mark; }

void append_segment(const char*, const char*) { not_available("Appending a segment"); }
void insert_segment(const char*, const char*, COUNT, COUNT) { not_available("Inserting a segment"); }


