// The segment attribute window: description, name, requirement, repeat
// counts, looping depth and (flat files) record size of the segment selected
// in the segment window.  Edits are checked when the user leaves a field and
// again before any other action of the segment side (the commit); a refused
// value is put back and explained.
#pragma once

#include "editor/attribute_tables.h"
#include "engine/engine.h"
#include "toolkit/xi.h"

constexpr int16_t kSegmentAttributesCid = 200;
enum : int16_t {
    SEG_ATTR_FORM = 201,
    SEG_ATTR_BACKGROUND = 202,
    SEG_ATTR_LINE_TOP = 203,
    SEG_ATTR_LINE_BOTTOM = 204,
    SEG_ATTR_DESCRIPTION_LABEL = 207,
    SEG_ATTR_DESCRIPTION = 208,
    SEG_ATTR_DEPTH_LABEL = 209,
    SEG_ATTR_DEPTH = 210,
    SEG_ATTR_REPEAT_MIN_LABEL = 211,
    SEG_ATTR_REPEAT_MIN = 212,
    SEG_ATTR_REPEAT_MAX_LABEL = 213,
    SEG_ATTR_REPEAT_MAX = 214,
    SEG_ATTR_REQ_LABEL = 215,
    SEG_ATTR_REQ = 216,
    SEG_ATTR_RECORD_SIZE_LABEL = 217,
    SEG_ATTR_RECORD_SIZE = 218,
    SEG_ATTR_NAME_LABEL = 219,
    SEG_ATTR_NAME = 220,
};

XI_OBJ segment_attributes_itf();
XI_OBJ segment_attribute_field(int16_t cid);

void build_segment_attributes_window();
void segment_attributes_event(XI_OBJ itf, XI_EVENT* ev);
void show_segment_attributes(COUNT index);
// Clears the window for "nothing selected": title "Attributes", disabled.
void clear_segment_attributes();
void enable_segment_attributes(bool enable);
void show_looping_depth(COUNT index);
int commit_segment_attributes();
int check_repeat_min();
int check_repeat_max();
int check_loop_repeat_max();
void apply_segment_name();
// The requirement chosen from the pick list (owner callback, event code 0).
void segment_requirement_chosen(XI_OBJ itf, XI_EVENT* ev);
