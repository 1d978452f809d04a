// Loop qualifiers: a loop the translator enters only when one chosen data
// element of the loop's start segment carries one of a list of values
// (optionally also for the default qualifier).  The rules that keep
// qualified loops from nesting, and the "Loop Qualifiers" dialog.
#pragma once

#include "engine/engine.h"
#include "hierarchy/model.h"
#include "toolkit/xi.h"

constexpr int16_t kLoopQualifiersCid = 450;
enum : int16_t {
    QUAL_RECT = 451,
    QUAL_FORM = 452,
    QUAL_LABEL = 455,
    QUAL_ELEMENT = 456,
    QUAL_DELETE_SELECTED = 457,
    QUAL_OK = 458,
    QUAL_ADD = 459,
    QUAL_VALUE = 460,
    QUAL_DELETE_ALL = 461,
    QUAL_LIST = 462,
    QUAL_LIST_COLUMN = 463,
    QUAL_INCLUDE_DEFAULT = 464,
};
constexpr int kMaxQualifierValues = 50;
constexpr int kQualifierValueChars = 10;

// The dialog's interface (none while it is not shown).
XI_OBJ loop_qualifiers_itf();

void qualify_loop();
int is_inside_qualified_loop(COUNT start);
int surrounds_qualified_loop(COUNT start);
// Makes the loop starting at the segment unqualified: element -1, the value
// list released, count and capacity 0.
void drop_loop_qualifiers(hierarchy_segment* segment);

void open_loop_qualifiers_dialog();
void loop_qualifiers_event(XI_OBJ itf, XI_EVENT* ev);
void loop_qualifier_button(int16_t cid);
void qualifying_element_chosen(XI_OBJ itf, XI_EVENT* ev);
// Removes the dialog (closing its pick list first) when it is shown.
void close_loop_qualifiers_dialog();
