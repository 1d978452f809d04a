// The editor's message dialog (a titled text with "OK"), the definition
// walk every window applies before it is built, and the segment and element
// pick dialogs of the segment and data controls.
#pragma once

#include "toolkit/xi.h"

extern XI_OBJ message_dialog;

// Shows a titled message; while one is shown a further one is dropped.
void show_message_dialog(const char* title, const char* text);
// Sets the kit's field bit 0x80 on every field definition of the tree.
void mark_field_defs(XI_OBJ_DEF* def);
constexpr uint32_t kMarkedFieldBit = 0x80;
