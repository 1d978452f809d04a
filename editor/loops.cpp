// Loops of the segment window: rules, creation, control, deletion, level
// renumbering and drawing.  See loops.h for how a loop is kept.
#include "editor/loops.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "editor/editor_state.h"
#include "editor/loop_qualifiers.h"
#include "editor/message_dialog.h"
#include "editor/segment_attributes.h"
#include "editor/segment_controls.h"
#include "editor/segment_side.h"
#include "editor/segment_window.h"
#include "editor/window_helpers.h"
#include "hierarchy/standards_list.h"

// Keeps the loops of the current hierarchy and draws them as brackets beside the segment rows. A
// loop is recorded at its end segment, in a slot per nesting level that holds the keys of its
// start and end, while the start segment carries only a flag and the repeat count. Creation runs
// from loop_ctrl_command to finish_loop_creation, and control from start_loop_control to
// end_loop_control or delete_controlled_loop; each mode has its own blink timer, and the flags
// creating_loop and controlling_loop tell loop_timer_tick which one is active. The level rules
// assume key form, so convert_loop_indexes has to run before them. A change erases the brackets,
// alters the slots and then redraws everything.
const gui_color loop_level_colours[kMaxLoopLevel + 1] = {
    0,           0x01FF0000u, 0x030000FFu, 0x05FF00FFu, 0x07000000u, 0x01FF0000u, 0x030000FFu,
    0x05FF00FFu, 0x07000000u, 0x01FF0000u, 0x030000FFu, 0x05FF00FFu, 0x07000000u, 0x01FF0000u,
    0x030000FFu, 0x05FF00FFu, 0x07000000u, 0x01FF0000u, 0x030000FFu, 0x05FF00FFu, 0x07000000u,
};

// Button of the chosen start segment. finish_loop_creation gets the start index back from its
// control id.
XI_OBJ loop_start_button;
int32_t creation_timer = 0;
int32_t control_timer = 0;
// The controlled_ values are not reset when control ends. end_loop_control relies on this, because
// it clears controlling_loop before it stores the repeat for controlled_start.
COUNT controlled_start = -1;
COUNT controlled_end = -1;
COUNT controlled_level = 0;
gui_color controlled_colour = 0;
// Held in virtual pixels, so the blink still hits the right place after the window has scrolled.
GUI_POINT controlled_bracket[4];
// Shared by both blink timers, which is why start_loop_control cancels a running creation first.
COUNT blink_phase = 0;

namespace {

constexpr const char* kLoopControlError = "Loop Control Error";

// No range or null check: callers need a current hierarchy and an index from 0 to segment_count -
// 1.
hierarchy_segment* seg(COUNT i) { return current_hierarchy->segments[i]; }
// Keys serve both to compare the order of segments and, in bracket_points, as vertical form-unit
// positions.
COUNT key(COUNT i) { return seg(i)->position_key; }
// loop_last decides, not loop_first: in index form a loop starting at the first segment has a
// loop_first of 0.
bool level_used(const hierarchy_segment* s, int lv) { return s->loop_last[lv] > 0; }

// Zeroing the id makes a second call harmless and keeps a late tick from matching the old timer.
void kill(int32_t* timer) {
    if (*timer > 0) gui_kill_timer(*timer);
    *timer = 0;
}

// Brackets of one loop in virtual pixels: p0 at the start row, p1 and p2 at
// the level's column, p3 back at the next inner bracket at the end row.
void bracket_points(COUNT start_key, COUNT e, int lv, GUI_POINT out[4]) {
    const int column = kBracketBaseFu + kBracketStepFu * lv;
    // The end line stops at the column of the next loop nested at the same end row. With levels 1
    // and 3 ending at e, the level 3 bracket runs back to column 1 and the level 1 bracket runs
    // back to the base.
    const COUNT inner = highest_level_below(e, static_cast<COUNT>(lv));
    const int x3 = inner > 0 ? kBracketBaseFu + kBracketStepFu * inner : kBracketBaseFu;
    const GUI_POINT fu[4] = {{start_key, kBracketBaseFu}, {start_key, column}, {key(e), column}, {key(e), x3}};
    for (int i = 0; i < 4; ++i) out[i] = xi_fu_to_pu(fu[i]);
}

// Sets every pen property, since erase_loop_area leaves a pen of width 3 in the background colour
// behind.
void set_pen(WINDOW win, gui_color colour, int style) {
    GUI_DRAW_TOOLS tools;
    gui_get_draw_tools(win, &tools);
    tools.pen.width = 1;
    tools.pen.pattern = PAT_SOLID;
    tools.pen.style = style;
    tools.pen.color = colour;
    tools.mode = M_COPY;
    gui_set_draw_tools(win, &tools);
}

void draw_bracket(WINDOW win, const GUI_POINT virtual_points[4]) {
    // The scroll offset is read at each draw, because the points passed in are independent of
    // scrolling.
    const GUI_POINT offset = xi_get_scroll_offsets(segment_window_itf());
    GUI_POINT p[4];
    for (int i = 0; i < 4; ++i) p[i] = {virtual_points[i].v - offset.v, virtual_points[i].h - offset.h};
    gui_move_to(win, p[0]);
    gui_draw_line_to_ex(win, p[1], 1);
    gui_draw_line_to(win, p[2]);
    gui_draw_line_to(win, p[3]);
}

// The loop levels of the end segment and of every later segment that ends
// loops, as a working copy for the level shift.
struct level_table {
    COUNT index;
    std::array<COUNT, kMaxLoopLevel + 2> first{};
    std::array<COUNT, kMaxLoopLevel + 2> last{};
};

// Level shifting for a new loop from s to e at level L (steps of the
// creation): the loops at e from L up move one level up, and the loops
// after e that enclose the new loop are lifted above it.  Works on copies;
// false (nothing changed) when a level would pass 20.
bool shift_levels(COUNT s, COUNT e, COUNT level) {
    std::vector<level_table> tables;
    for (COUNT c = e; c < segment_count; ++c) {
        // The end segment is always taken, even when it ends no loop yet, so that tables.front()
        // is the table of e.
        if (c != e && !seg(c)->loop_end) continue;
        level_table t;
        t.index = c;
        std::copy(seg(c)->loop_first, seg(c)->loop_first + kMaxLoopLevel + 1, t.first.begin());
        std::copy(seg(c)->loop_last, seg(c)->loop_last + kMaxLoopLevel + 1, t.last.begin());
        tables.push_back(t);
    }
    // m is the highest level taken so far. It starts at the new loop's own level.
    int m = level;
    level_table& at_e = tables.front();
    // Goes from the top down so that each slot is moved into one already vacated; going upwards
    // would overwrite the next loop.
    for (int lv = kMaxLoopLevel; lv >= level; --lv) {
        if (at_e.last[lv] <= 0) continue;
        // A loop already at level 20 has nowhere to go. Only copies have been changed, so the
        // segments keep their levels.
        if (lv + 1 > kMaxLoopLevel) return false;
        at_e.first[lv + 1] = at_e.first[lv];
        at_e.last[lv + 1] = at_e.last[lv];
        at_e.first[lv] = at_e.last[lv] = 0;
        // With level 1 new and levels 1 and 2 used at e, the loops move to 2 and 3 and m ends at
        // 3.
        ++m;
    }
    // The enclosing loops at e can leave gaps between their levels (a loop
    // sits above the loops nested in it, not always right above the next one
    // that ends with it), so the count of moved loops can fall short of the
    // highest level now used at e; the loops lifted after e go above that.
    for (int lv = kMaxLoopLevel; lv > m; --lv)
        if (at_e.last[lv] > 0) {
            // With level 1 new and levels 1 and 3 used at e, the loops move to 2 and 4 but m has
            // only reached 3; this raises it to 4.
            m = lv;
            break;
        }
    for (size_t t = 1; t < tables.size(); ++t) {
        // Built in an empty table so that a lifted loop cannot overwrite a slot not yet read.
        level_table fresh;
        fresh.index = tables[t].index;
        for (int lv = 1; lv <= kMaxLoopLevel; ++lv) {
            if (tables[t].last[lv] <= 0) continue;
            int to = lv;
            // Only loops that start before s enclose the new loop, and they are lifted only when
            // their level is not already above m. Because m carries over from one end segment to
            // the next, the order from inner to outer holds: with m at 1, enclosing loops at level
            // 1 and, further on, level 2 become 2 and 3.
            if (tables[t].first[lv] < key(s) && lv <= m) to = ++m;
            if (to > kMaxLoopLevel) return false;
            fresh.first[to] = tables[t].first[lv];
            fresh.last[to] = tables[t].last[lv];
        }
        tables[t] = fresh;
    }
    // Written back only after every level has been found to fit, which is what makes a false
    // result leave the hierarchy unchanged.
    for (const level_table& t : tables) {
        std::copy(t.first.begin(), t.first.begin() + kMaxLoopLevel + 1, seg(t.index)->loop_first);
        std::copy(t.last.begin(), t.last.begin() + kMaxLoopLevel + 1, seg(t.index)->loop_last);
    }
    return true;
}

// The level of a new loop from s to e.
int new_loop_level(COUNT s, COUNT e) {
    int highest = 0;
    // When e already ends loops, some of them may start before s and enclose the new loop. The
    // start key is therefore compared, and only loops starting after s count as nested.
    if (seg(e)->loop_end) {
        for (COUNT c = s; c <= e; ++c) {
            if (!seg(c)->loop_end) continue;
            for (int lv = 1; lv <= kMaxLoopLevel; ++lv)
                if (level_used(seg(c), lv) && seg(c)->loop_first[lv] > key(s)) highest = std::max(highest, lv);
        }
    } else {
        // Here e ends no loop, and is_valid_loop_end has refused crossing loops, so whatever ends
        // between s and e is nested in the new loop and needs no key test.
        for (COUNT c = static_cast<COUNT>(e - 1); c > s; --c)
            for (int lv = 1; lv <= kMaxLoopLevel; ++lv)
                if (level_used(seg(c), lv)) highest = std::max(highest, lv);
    }
    // Gives 1 when nothing is nested and can give 21; the caller must check the limit before using
    // it as an index.
    return highest + 1;
}

// A text with '>' gives -1, so ">1" becomes -1 while "25" becomes 25. Text without a leading
// number gives 0.
LONG parse_loop_repeat(const char* text) { return std::strchr(text, '>') != nullptr ? -1 : std::atol(text); }

}  // namespace

// ---------------------------------------------------------------------------
// Rules
// ---------------------------------------------------------------------------

void convert_loop_indexes() {
    if (current_hierarchy == nullptr) return;
    // A second conversion would take keys for indexes, so the flag guards against it.
    if (!loops_in_key_form) {
        for (COUNT i = 0; i < segment_count; ++i) {
            hierarchy_segment* s = seg(i);
            if (!s->loop_end) continue;
            for (int lv = 1; lv <= kMaxLoopLevel; ++lv) {
                if (s->loop_last[lv] <= 0) continue;
                const COUNT start = s->loop_first[lv];
                if (start < 0 || start >= segment_count) {
                    // A mark the loaders should have refused: the level is dropped.
                    s->loop_first[lv] = s->loop_last[lv] = 0;
                    continue;
                }
                // The end is taken from the segment holding the mark, not from the stored index.
                s->loop_last[lv] = key(i);
                s->loop_first[lv] = key(start);
            }
        }
    }
    loops_in_key_form = 1;
}

int is_valid_loop_start(COUNT a) {
    // The last segment is refused because a loop must end at a later one.
    if (a < 0 || a >= segment_count - 1) return 0;
    if (seg(a)->loop_end) return 0;
    if (is_le_tag(current_hierarchy->standard_letter, seg(a)->name, current_hierarchy->format_type)) return 0;
    // A segment that already starts a loop still passes; loop_ctrl_command depends on that to
    // reach loop control.
    return 1;
}

int is_valid_loop_end(COUNT a, COUNT b) {
    if (b <= a || b >= segment_count || seg(b)->loop_start) return 0;
    const COUNT ka = key(a), kb = key(b);
    if (!seg(b)->loop_end) {
        // Different depths mean that one of the two segments lies in a loop that the other is
        // outside of.
        if (loop_depth_at(a) != loop_depth_at(b)) return 0;
        for (COUNT c = static_cast<COUNT>(b + 1); c < segment_count; ++c) {
            if (!seg(c)->loop_end) continue;
            for (int lv = 1; lv <= kMaxLoopLevel; ++lv) {
                if (!level_used(seg(c), lv)) continue;
                const COUNT sk = seg(c)->loop_first[lv];
                // Equal depth alone is not enough. With loops over rows 1 to 3 and 4 to 6, rows 2
                // and 5 both have depth 1, yet the second loop starts between them and ends after
                // row 5, so the new loop would cross it.
                if (sk > ka && sk < kb) return 0;
            }
        }
    } else {
        for (COUNT c = static_cast<COUNT>(a + 1); c < segment_count; ++c) {
            if (!seg(c)->loop_end) continue;
            for (int lv = 1; lv <= kMaxLoopLevel; ++lv) {
                if (!level_used(seg(c), lv)) continue;
                const COUNT sk = seg(c)->loop_first[lv], ek = key(c);
                // A loop that starts before a and ends between a and b would be crossed. One
                // ending exactly at b is allowed and encloses the new loop.
                if (sk < ka && ek < kb) return 0;
                // The opposite crossing: a loop that starts inside the new one but ends after b.
                if (sk > ka && sk < kb && ek > kb) return 0;
            }
        }
    }
    if (is_ls_tag(current_hierarchy->standard_letter, seg(b)->name, current_hierarchy->format_type)) return 0;
    return 1;
}

// Counts the loops that end at or after the segment and start at or before it, so the start and
// end rows belong to their loop.
COUNT loop_depth_at(COUNT a) {
    if (current_hierarchy == nullptr || a < 0 || a >= segment_count) return 0;
    COUNT depth = 0;
    for (COUNT c = a; c < segment_count; ++c) {
        if (!seg(c)->loop_end) continue;
        for (int lv = 1; lv <= kMaxLoopLevel; ++lv)
            if (level_used(seg(c), lv) && seg(c)->loop_first[lv] <= key(a)) ++depth;
    }
    return depth;
}

COUNT loop_end_of_start(COUNT a) {
    if (current_hierarchy == nullptr || a < 0 || a >= segment_count) return -1;
    for (COUNT c = static_cast<COUNT>(a + 1); c < segment_count; ++c)
        for (int lv = 1; lv <= kMaxLoopLevel; ++lv)
            if (level_used(seg(c), lv) && seg(c)->loop_first[lv] == key(a)) return c;
    // Also the result when the segment starts no loop; loop_level_of_start turns it into level 0.
    return -1;
}

COUNT loop_level_of_start(COUNT a) {
    const COUNT e = loop_end_of_start(a);
    if (e < 0) return 0;
    for (int lv = 1; lv <= kMaxLoopLevel; ++lv)
        if (level_used(seg(e), lv) && seg(e)->loop_first[lv] == key(a)) return static_cast<COUNT>(lv);
    return 0;
}

// Looks for a loop that encloses a to e and already sits at this level, since the two brackets
// would share a column. Loops nested in the new one need no test, as new_loop_level has gone above
// them.
int loop_level_free(COUNT a, COUNT e, COUNT level) {
    for (COUNT c = e; c < segment_count; ++c) {
        if (!seg(c)->loop_end) continue;
        if (level_used(seg(c), level) && seg(c)->loop_first[level] < key(a)) return 0;
    }
    return 1;
}

COUNT highest_loop_level() {
    // The result is at least 1, even with no loops or no hierarchy.
    COUNT highest = 1;
    if (current_hierarchy == nullptr) return highest;
    for (COUNT c = 0; c < segment_count; ++c)
        for (int lv = 1; lv <= kMaxLoopLevel; ++lv)
            if (level_used(seg(c), lv)) highest = std::max<COUNT>(highest, static_cast<COUNT>(lv));
    return highest;
}

// The bound itself is excluded, so kMaxLoopLevel + 1 searches all levels. Gives 0 when none is
// used.
COUNT highest_level_below(COUNT i, COUNT below) {
    for (int lv = below - 1; lv >= 1; --lv)
        if (level_used(seg(i), lv)) return static_cast<COUNT>(lv);
    return 0;
}

// ---------------------------------------------------------------------------
// Creation
// ---------------------------------------------------------------------------

void cancel_loop_creation() {
    creating_loop = 0;
    // Enables the buttons that disable_invalid_loop_ends disabled, and shows the start button
    // again if the blink had just hidden it.
    set_all_segment_button_attributes(XI_ATR_VISIBLE | XI_ATR_ENABLED);
    kill(&creation_timer);
}

void loop_ctrl_command() {
    // The same command pressed during creation cancels it.
    if (creating_loop) {
        cancel_loop_creation();
        enable_segment_controls();
        return;
    }
    const COUNT a = first_selected_segment();
    char text[200];
    if (a < 0) {
        std::snprintf(text, sizeof text, "A %s must be selected prior to a <LoopStart>.", segment_noun_lower);
        show_message_dialog(kLoopControlError, text);
        return;
    }
    if (!is_valid_loop_start(a)) {
        std::snprintf(text, sizeof text, "The selected %s is not a valid loop start.", segment_noun_lower);
        show_message_dialog(kLoopControlError, text);
        return;
    }
    set_segment_control(SEG_CTRL_DELETE, false);
    set_segment_control(SEG_CTRL_INSERT, false);
    set_segment_control(SEG_CTRL_ELEMENTS, false);
    set_segment_control(SEG_CTRL_APPEND, false);
    // The loop control stays enabled so that a second press can cancel the creation.
    set_segment_control(SEG_CTRL_LOOP, true);
    // A segment can start one loop only, so an existing start leads to control of its loop
    // instead.
    if (seg(a)->loop_start) {
        start_loop_control(a);
        return;
    }
    const int32_t timer = gui_set_timer(segment_window_win(), kBlinkIntervalMs);
    if (timer == -1) {
        show_message_dialog(kLoopControlError, "Error - unable to set timer.");
        enable_segment_controls();
        return;
    }
    // Keeps the blink running while a message box is open, such as the LE question in
    // finish_loop_creation.
    gui_timer_runs_during_boxes(timer, true);
    creation_timer = timer;
    blink_phase = 0;
    loop_start_button = seg(a)->button;
    creating_loop = 1;
    multi_select = 0;
    disable_invalid_loop_ends(a);
}

void disable_invalid_loop_ends(COUNT a) {
    // Visible without enabled: the button stays in its row but cannot be pressed. This includes
    // the start's own button, as a loop cannot end where it starts.
    for (COUNT b = 0; b < segment_count; ++b)
        if (!is_valid_loop_end(a, b)) xi_set_attrib(seg(b)->button, XI_ATR_VISIBLE);
}

void finish_loop_creation(XI_OBJ button) {
    const COUNT e = static_cast<COUNT>(xi_get_cid(button) - kListButtonBaseCid);
    const COUNT s = static_cast<COUNT>(xi_get_cid(loop_start_button) - kListButtonBaseCid);
    // An unsuitable button is ignored and creation stays active, so the user can choose another
    // end.
    if (e < 0 || e >= segment_count || s < 0 || s >= segment_count || !is_valid_loop_end(s, e)) return;
    if (is_le_segment(seg(e)->name)) {
        const COUNT m = find_matching_ls(e);
        // Asked only when the loop starts at or after the matching LS. Any answer but Create
        // returns with creation still running.
        if (m >= 0 && s >= m &&
            gui_ask("Create", "Cancel", nullptr,
                    "Suspicious loop termination at LE segment. Proceed with loop creation ?") != 0)
            return;
    }
    gui_show_busy_cursor();
    kill(&creation_timer);
    creating_loop = 0;
    // Must precede the level changes, because shifted loops move to other columns and their old
    // brackets would remain.
    erase_loop_area();

    COUNT level = static_cast<COUNT>(new_loop_level(s, e));
    // The order of the tests matters: a level above 20 never reaches the arrays, and levels are
    // shifted only when an enclosing loop holds this one. For a loop created inside a level 1
    // loop, the outer one moves to 2 and the new one takes 1.
    const bool fits = level <= kMaxLoopLevel && (loop_level_free(s, e, level) || shift_levels(s, e, level));
    if (fits) {
        hierarchy_segment* start = seg(s);
        hierarchy_segment* end = seg(e);
        end->loop_first[level] = key(s);
        end->loop_last[level] = key(e);
        end->loop_end = 1;
        start->loop_start = 1;
        // The segment's repeat count becomes the loop's: with repeat_max 5 the loop repeats 5
        // times and its start segment once per pass. delete_controlled_loop moves the count back.
        start->loop_repeat = start->repeat_max;
        start->repeat_max = 1;
        start->repeat_min = 1;
    }
    set_all_segment_button_attributes(XI_ATR_VISIBLE | XI_ATR_ENABLED);
    // Only these rows gain a loop; shifting the levels of enclosing loops does not change a depth.
    for (COUNT i = s; i <= e; ++i) seg(i)->depth = loop_depth_at(i);
    uncheck_all_segment_buttons();
    current_segment = -1;
    multi_select = 0;
    reset_segment_controls();
    clear_segment_attributes();
    draw_all_loops();
    // Reported after the window has been restored and redrawn, and without marking the hierarchy
    // as modified.
    if (!fits) {
        show_message_dialog(kLoopControlError, "Loops cannot be nested more than 20 levels deep.");
        return;
    }
    hierarchy_modified = 1;
}

// ---------------------------------------------------------------------------
// Control
// ---------------------------------------------------------------------------

int find_loop_arrowhead(GUI_POINT where_px, COUNT* index_out) {
    if (current_hierarchy == nullptr) return 0;
    const GUI_POINT offset = xi_get_scroll_offsets(segment_window_itf());
    for (COUNT i = 0; i < segment_count; ++i) {
        const GUI_RECT fu{row_top_fu(i), kBracketBaseFu, row_top_fu(i) + kRowButtonHeightFu, kArrowheadRightFu};
        GUI_RECT px = xi_fu_to_pu(fu);
        // The rectangle is in virtual pixels and the mouse position in window pixels, so the
        // scroll offset is taken off first.
        px.top -= offset.v;
        px.bottom -= offset.v;
        px.left -= offset.h;
        px.right -= offset.h;
        if (!gui_rect_contains(px, where_px)) continue;
        // The row under the mouse has been found, so the search stops here and index_out is left
        // untouched.
        if (!seg(i)->loop_start) return 0;
        *index_out = i;
        return 1;
    }
    return 0;
}

void start_loop_control(COUNT a) {
    uncheck_all_segment_buttons();
    current_segment = -1;
    multi_select = 0;
    reset_segment_controls();
    clear_segment_attributes();
    if (creating_loop) cancel_loop_creation();

    COUNT e = -1, level = 0;
    for (COUNT c = static_cast<COUNT>(a + 1); c < segment_count && e < 0; ++c)
        for (int lv = 1; lv <= kMaxLoopLevel; ++lv)
            if (level_used(seg(c), lv) && seg(c)->loop_first[lv] == key(a)) {
                e = c;
                level = static_cast<COUNT>(lv);
                break;
            }
    // A start without a matching end gets no control mode; only the selection has been cleared by
    // now.
    if (e < 0) return;
    // Colour and bracket are kept so that each tick can redraw without searching for the loop
    // again.
    controlled_colour = loop_level_colours[level];
    bracket_points(key(a), e, level, controlled_bracket);

    const int32_t timer = gui_set_timer(segment_window_win(), kBlinkIntervalMs);
    if (timer == -1) {
        show_message_dialog(kLoopControlError, "Error - unable to set loop control timer.");
        // No control state has been set yet, so a failed timer leaves the mode off.
        return;
    }
    gui_timer_runs_during_boxes(timer, true);
    control_timer = timer;
    blink_phase = 0;
    controlling_loop = 1;
    controlled_start = a;
    controlled_end = e;
    controlled_level = level;
    // In this mode Delete removes the loop, not a segment.
    set_segment_control(SEG_CTRL_DELETE, true);
    set_segment_control(SEG_CTRL_INSERT, false);
    set_segment_control(SEG_CTRL_ELEMENTS, false);
    set_segment_control(SEG_CTRL_LOOP, false);
    set_segment_control(SEG_CTRL_APPEND, false);
    enable_segment_attributes(true);
    XI_OBJ field = segment_attribute_field(SEG_ATTR_REPEAT_MAX);
    xi_set_attrib(field, XI_ATR_VISIBLE | XI_ATR_ENABLED);
    char text[24];
    // Shows the loop's count. The start segment's own repeat_max was set to 1 when the loop was
    // created.
    format_repeat_max(seg(a)->loop_repeat, text, sizeof text);
    xi_set_text(field, text);
}

int store_controlled_loop_repeat() {
    // An entry that fails the check gives 0 and leaves the stored count as it was.
    if (!check_loop_repeat_max()) return 0;
    if (controlled_start >= 0 && controlled_start < segment_count) {
        const std::string text = xi_get_text(segment_attribute_field(SEG_ATTR_REPEAT_MAX));
        const LONG repeat = parse_loop_repeat(text.c_str());
        // Compared first, so that leaving control without an edit does not mark the hierarchy as
        // modified.
        if (seg(controlled_start)->loop_repeat != repeat) hierarchy_modified = 1;
        seg(controlled_start)->loop_repeat = repeat;
    }
    return 1;
}

namespace {

// Loop control is over: the repeat-max field is emptied and the attribute
// window, which showed the loop's repeat, is disabled again.
void leave_loop_control() {
    controlling_loop = 0;
    kill(&control_timer);
    // The text is discarded here, so a caller that wants to keep a typed repeat must store it
    // beforehand.
    xi_set_text(segment_attribute_field(SEG_ATTR_REPEAT_MAX), "");
    enable_segment_attributes(false);
}

}  // namespace

void end_loop_control() {
    kill(&control_timer);
    controlling_loop = 0;
    const WINDOW win = segment_window_win();
    // The last tick may have painted the bracket in the background colour, so it is drawn once
    // more in its own.
    set_pen(win, controlled_colour, 1);
    draw_bracket(win, controlled_bracket);
    enable_segment_attributes(false);
    // The field is emptied only once its value is stored; a rejected entry stays in it.
    if (store_controlled_loop_repeat()) xi_set_text(segment_attribute_field(SEG_ATTR_REPEAT_MAX), "");
    reset_segment_controls();
}

void delete_controlled_loop() {
    const COUNT a = controlled_start, e = controlled_end;
    if (a >= 0 && e > a && e < segment_count) {
        const int answer = gui_ask("Delete", "Cancel", nullptr, "Delete loop between %ss %s and %s ?",
                                   segment_noun_lower, seg(a)->name, seg(e)->name);
        if (answer != 0) {
            // The loop stays; a repeat typed before the Delete is kept as a
            // mouse-down that ends control would keep it.
            store_controlled_loop_repeat();
            // The timer also runs during the question, so the bracket may be in its hidden phase.
            draw_loops_ending_at(e);
        } else {
            gui_show_busy_cursor();
            erase_loop_area();
            hierarchy_segment* start = seg(a);
            start->loop_start = 0;
            start->repeat_max = start->loop_repeat;
            // Creation forced the minimum to 1. An optional segment gets 0 back; for other
            // requirements the 1 remains.
            if (start->requirement == 'O') start->repeat_min = 0;
            start->loop_repeat = 0;
            // Qualifiers belong to the loop and cannot outlive it on a segment that no longer
            // starts one.
            if (start->qualifier_element != -1) drop_loop_qualifiers(start);
            hierarchy_segment* end = seg(e);
            // Only the slot with this start's key is cleared, since other loops may end at the
            // same segment.
            for (int lv = 1; lv <= kMaxLoopLevel; ++lv)
                if (level_used(end, lv) && end->loop_first[lv] == key(a)) end->loop_first[lv] = end->loop_last[lv] = 0;
            bool any = false;
            for (int lv = 1; lv <= kMaxLoopLevel; ++lv) any = any || level_used(end, lv);
            // The flag may go only when no level is left, because the other searches skip segments
            // without it.
            if (!any) end->loop_end = 0;
            for (COUNT i = a; i <= e; ++i)
                if (seg(i)->depth > 0) --seg(i)->depth;
            // The removed loop can leave a gap. If a level 1 loop nested in a level 2 loop is
            // deleted, the outer one can settle to level 1.
            normalise_loop_levels();
            draw_all_loops();
            hierarchy_modified = 1;
        }
    }
    leave_loop_control();
}

void loop_timer_tick(int32_t timer_id) {
    // Flag and id must both match, so a tick left over from a finished mode does nothing.
    if (creating_loop && timer_id == creation_timer) {
        if (blink_phase == 1)
            xi_set_attrib(loop_start_button, 0);
        else
            xi_set_attrib(loop_start_button, xi_get_attrib(loop_start_button) | XI_ATR_VISIBLE);
        blink_phase = blink_phase ? 0 : 1;
    } else if (controlling_loop && timer_id == control_timer) {
        const WINDOW win = segment_window_win();
        if (blink_phase == 1)
            set_pen(win, background_colour, 0);
        else
            set_pen(win, controlled_colour, 1);
        draw_bracket(win, controlled_bracket);
        blink_phase = blink_phase ? 0 : 1;
    }
}

// ---------------------------------------------------------------------------
// Renumbering
// ---------------------------------------------------------------------------

void settle_loop_level(COUNT a, COUNT b, COUNT level) {
    if (a < 0 || b <= a || b >= segment_count) return;
    int candidate = 1;
    for (COUNT k = static_cast<COUNT>(b - 1); k > a; --k) {
        if (!seg(k)->loop_end) continue;
        // The loop must sit above each loop that ends inside it.
        candidate = std::max(candidate, 1 + highest_level_below(k, kMaxLoopLevel + 1));
    }
    // At the shared end segment, the loops at lower levels are the nested ones and must stay below
    // too.
    candidate = std::max(candidate, 1 + highest_level_below(b, level));
    hierarchy_segment* end = seg(b);
    // Left alone when already in place, when the target is held by another loop at b, or when it
    // would pass 20. Otherwise a level 3 loop whose nested loops reach only level 1 moves to 2.
    if (candidate > kMaxLoopLevel || candidate == level || level_used(end, candidate)) return;
    end->loop_first[candidate] = end->loop_first[level];
    end->loop_last[candidate] = end->loop_last[level];
    end->loop_first[level] = end->loop_last[level] = 0;
}

void normalise_loop_levels() {
    if (current_hierarchy == nullptr) return;
    // Ascending segments and levels settle nested loops before those around them, so an outer loop
    // is measured against final levels.
    for (COUNT i = 0; i < segment_count; ++i) {
        if (!seg(i)->loop_end) continue;
        for (int lv = 1; lv <= kMaxLoopLevel; ++lv) {
            if (!level_used(seg(i), lv)) continue;
            // A start index outside the segments is turned away by the range check in
            // settle_loop_level.
            settle_loop_level(segment_index_of_key(seg(i)->loop_first[lv]), i, static_cast<COUNT>(lv));
        }
    }
}

// ---------------------------------------------------------------------------
// Drawing
// ---------------------------------------------------------------------------

void draw_loops_ending_at(COUNT e) {
    const WINDOW win = segment_window_win();
    if (current_hierarchy == nullptr || win == NULL_WIN || e < 0 || e >= segment_count) return;
    // Runs from outer to inner, so where an outer end line meets the inner column the inner colour
    // is on top.
    for (int lv = kMaxLoopLevel; lv >= 1; --lv) {
        if (!level_used(seg(e), lv)) continue;
        // The colours repeat every four levels, so levels 1 and 5 look alike.
        const gui_color colour = loop_level_colours[lv];
        set_pen(win, colour, 1);
        GUI_POINT p[4];
        bracket_points(seg(e)->loop_first[lv], e, lv, p);
        draw_bracket(win, p);
        const COUNT s = segment_index_of_key(seg(e)->loop_first[lv]);
        // Only a qualified loop, whose start has an element other than -1, gets the question mark.
        if (s < segment_count && seg(s)->qualifier_element != -1) {
            GUI_DRAW_TOOLS tools;
            gui_get_draw_tools(win, &tools);
            tools.fore_color = colour;
            gui_set_draw_tools(win, &tools);
            GUI_FONT_METRICS metrics;
            gui_get_font_metrics(win, &metrics);
            const GUI_POINT offset = xi_get_scroll_offsets(segment_window_itf());
            const int width = gui_get_text_width(win, "?");
            // Placed half a character right of the level's column and one ascent below the start
            // line, clear of the bracket's corner.
            gui_draw_text(win, p[1].h - offset.h + width / 2, p[1].v - offset.v + metrics.ascent, "?");
        }
    }
}

// Draws over what is there without clearing; after a change of levels, erase_loop_area has to come
// first.
void draw_all_loops() {
    if (current_hierarchy == nullptr || segment_window_win() == NULL_WIN) return;
    for (COUNT e = 0; e < segment_count; ++e)
        if (seg(e)->loop_end) draw_loops_ending_at(e);
}

void erase_loop_area() {
    const WINDOW win = segment_window_win();
    if (win == NULL_WIN) return;
    GUI_DRAW_TOOLS tools;
    gui_get_draw_tools(win, &tools);
    tools.mode = M_COPY;
    tools.brush.pattern = PAT_SOLID;
    tools.brush.color = background_colour;
    tools.pen.width = 3;
    tools.pen.pattern = PAT_SOLID;
    tools.pen.style = 0;
    tools.pen.color = background_colour;
    gui_set_draw_tools(win, &tools);
    GUI_RECT client;
    gui_get_client_rect(win, &client);
    const GUI_POINT offset = xi_get_scroll_offsets(segment_window_itf());
    // Only the part from the bracket base to the right edge is cleared, so what lies left of it
    // stays. The base is shifted by the horizontal scroll like the brackets.
    client.left = xi_fu_to_pu_h(kBracketBaseFu) - offset.h;
    gui_draw_rect(win, &client);
}
