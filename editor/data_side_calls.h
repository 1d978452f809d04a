// Operations of other windows of the editor that the data side and the
// header dialog call.  They are declared weak: a program built without one
// of those windows still links, and the caller skips the call (each call
// site tests the function's address first).
#pragma once

#include "engine/engine.h"
#include "toolkit/xi.h"

// The segment side: its attribute window, and the hooks through which it
// opens the data side.
void show_segment_attributes(COUNT segment_index) __attribute__((weak));
extern void (*open_data_side_hook)() __attribute__((weak));
// The data clipboard.
void cut_element() __attribute__((weak));
void copy_element() __attribute__((weak));
void paste_element() __attribute__((weak));
void cut_component() __attribute__((weak));
void copy_component() __attribute__((weak));
void paste_component() __attribute__((weak));
