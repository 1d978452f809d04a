// The composite window: one check button per component of the composite
// element that is the single selection of the data window.
#pragma once

#include "engine/engine.h"
#include "hierarchy/model.h"
#include "toolkit/xi.h"

constexpr int16_t kCompositeWindowCid = 110;

// The index of the composite element whose components the window shows, -1
// while no composite window exists.  It is kept apart from current_element,
// which holds a count while several elements are selected.
extern COUNT composite_element;

void open_composite_window();
// Removes the composite window when there is one; current_component = -1.
void remove_composite_window();
bool composite_window_open();
void composite_window_event(XI_OBJ itf, XI_EVENT* ev);
void component_button_clicked(XI_OBJ button);
void fill_composite_window();
COUNT count_selected_components();
void enable_for_component_selection();
void enable_for_no_component_selection();
void invert_component_selection();
// The composite shown (nullptr when none).
hierarchy_element* shown_composite();
