// The editor's message dialog (a titled text with "OK"), the definition
// walk every window applies before it is built, and the segment and element
// pick dialogs of the segment and data controls.
#pragma once

#include <cstddef>

#include "engine/engine.h"
#include "toolkit/xi.h"

extern XI_OBJ message_dialog;

// Shows a titled message; while one is shown a further one is dropped.
void show_message_dialog(const char* title, const char* text);
// Sets the kit's field bit 0x80 on every field definition of the tree.
void mark_field_defs(XI_OBJ_DEF* def);
constexpr uint32_t kMarkedFieldBit = 0x80;

// ---- Segment and element pick dialogs ------------------------------------------------
enum : COUNT {
    PICK_DIALOG_APPEND = 1,
    PICK_DIALOG_INSERT = 2,
};
void open_segment_pick_dialog(COUNT kind);
void open_element_pick_dialog(COUNT kind);
// "%SEQn" with the answer "n,increment,initial value" becomes "%SEQn:increment,initial value";
// 0 after an error box.  The name buffer holds at least name_size bytes.
int parse_sequence_answer(char* name, size_t name_size, const char* answer);
