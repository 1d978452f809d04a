// The editor's own clipboards: the segment clipboard holds one segment or one
// whole loop of segments, the data clipboard one data element (with its
// components) or one component.  Each holds deep copies in a tree-memory
// root of its own (segment_clipboard and data_clipboard of editor_state.h),
// replaced by every Cut or Copy, kept when a hierarchy is closed and
// released when the standard or version changes.
//
// Loops travel as distances from the copied loop's end: in every copied
// record position_key = key(end) - key(record), and at every used level of
// a copied loop end loop_first = key(end) - the loop's start key.
#pragma once

#include "engine/engine.h"
#include "hierarchy/model.h"

// Number of consecutive hierarchy_segment copies in segment_clipboard.
extern COUNT segment_clipboard_count;

void copy_segments();
void cut_segments();
void paste_segments();
void copy_loop_to_clipboard(COUNT start);
void cut_loop_to_clipboard(COUNT start);
void paste_segment_copy(const hierarchy_segment* record, COUNT index, COUNT key);

// The segment copies in the clipboard (NULL when it is empty).
const hierarchy_segment* segment_clipboard_records();

// Deep copies.  Records and arrays go under `record_parent`, texts under
// `text_parent`.
hierarchy_element* deep_copy_element(const hierarchy_element* source, void* record_parent, void* text_parent);
// Copies a segment record into `target` with its elements (under `parent`)
// and a qualifier list of its own (owned by `list_owner`).
void deep_copy_segment(hierarchy_segment* target, const hierarchy_segment* source, void* parent, void* list_owner);

// The data clipboard: the current element of the current segment, or the
// current component of the composite shown in the composite window.
void copy_element();
void cut_element();
void paste_element();
void copy_component();
void cut_component();
void paste_component();
