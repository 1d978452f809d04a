// Loops of the segment window: a run of consecutive segments that repeats as
// a whole, nested up to 20 levels deep.
//
// A loop from start segment S to end segment E at level L is kept in the
// segments themselves:
//   S.loop_start = 1, S.loop_repeat = the loop's repeat (-1 unbounded),
//   S.repeat_min = S.repeat_max = 1;
//   E.loop_end = 1, E.loop_first[L] = key(S), E.loop_last[L] = key(E).
// While the segment window is open the marks are position keys (7 + 8 x row);
// the loaders write segment indexes, which convert_loop_indexes turns into
// keys when the window initialises.  Level 1 is the innermost; index 0 of
// both arrays belongs to no level.
//
// This module holds the rules (valid starts and ends, depth, levels), the
// creation and control modes with their blinking, deletion, the renumbering
// of levels after deletions and the drawing of the brackets.
#pragma once

#include "engine/engine.h"
#include "hierarchy/model.h"
#include "toolkit/gui.h"
#include "toolkit/xi.h"

constexpr int kMaxLoopLevel = 20;
constexpr int32_t kBlinkIntervalMs = 400;

// Geometry of the segment rows and brackets, form units.
constexpr int kRowTopFu = 4;            // row i's button top: 4 + 8 x i
constexpr int kRowPitchFu = 8;
constexpr int kRowButtonHeightFu = 6;
constexpr int kBracketBaseFu = 160;     // buttons end here; brackets start here
constexpr int kBracketStepFu = 24;      // level L lies at 160 + 24 x L
constexpr int kArrowheadRightFu = 176;  // right edge of the arrowhead hit area
inline COUNT row_top_fu(int row) { return static_cast<COUNT>(kRowTopFu + kRowPitchFu * row); }
inline COUNT row_key(int row) { return static_cast<COUNT>(row_top_fu(row) + 3); }

// Colours of the brackets by level (entry 0 belongs to no level).
extern const gui_color loop_level_colours[kMaxLoopLevel + 1];

// ---- Modes (creating_loop and controlling_loop are in editor_state.h) -----------
extern XI_OBJ loop_start_button;
extern int32_t creation_timer;
extern int32_t control_timer;
extern COUNT controlled_start;
extern COUNT controlled_end;
extern COUNT controlled_level;
extern gui_color controlled_colour;
extern GUI_POINT controlled_bracket[4];  // virtual pixels (not shifted by scrolling)
extern COUNT blink_phase;

// ---- Rules --------------------------------------------------------------------------
// Turns the segment indexes the loaders wrote into position keys (once, when
// the segment window initialises); marks loops_in_key_form.
void convert_loop_indexes();
int is_valid_loop_start(COUNT a);
int is_valid_loop_end(COUNT a, COUNT b);
// Number of loops that contain segment a.
COUNT loop_depth_at(COUNT a);
// Index of the first segment after a whose loop_first holds key(a) at some
// level, or -1.
COUNT loop_end_of_start(COUNT a);
// The level at which the loop starting at a ends at its end segment, 0 when none.
COUNT loop_level_of_start(COUNT a);
int loop_level_free(COUNT a, COUNT e, COUNT level);
// The highest level used by any loop, at least 1.
COUNT highest_loop_level();
// The highest used level at segment i below `below` (0 when none).
COUNT highest_level_below(COUNT i, COUNT below);

// ---- Creation and control -----------------------------------------------------------------
void loop_ctrl_command();
void disable_invalid_loop_ends(COUNT a);
void finish_loop_creation(XI_OBJ button);
// Ends a running creation: every button visible and enabled, timer killed.
void cancel_loop_creation();
int find_loop_arrowhead(GUI_POINT where_px, COUNT* index_out);
void start_loop_control(COUNT a);
// Ends loop control at a mouse-down in the segment window, storing the
// repeat-max field when it passes the check.
void end_loop_control();
// Stores the repeat-max field into the controlled loop's repeat: 1 stored,
// 0 refused (the check's message was shown).
int store_controlled_loop_repeat();
void delete_controlled_loop();
// A tick of the segment window's timers.
void loop_timer_tick(int32_t timer_id);

// ---- Renumbering --------------------------------------------------------------------------
void settle_loop_level(COUNT a, COUNT b, COUNT level);
void normalise_loop_levels();

// ---- Drawing ------------------------------------------------------------------------------
void draw_loops_ending_at(COUNT e);
void draw_all_loops();
void erase_loop_area();
