// The segment controls window and the operations that append, insert and
// remove segment rows.
#include "editor/segment_controls.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "editor/editor_state.h"
#include "editor/loop_qualifiers.h"
#include "editor/loops.h"
#include "editor/message_dialog.h"
#include "editor/segment_attributes.h"
#include "editor/segment_side.h"
#include "editor/segment_window.h"
#include "editor/window_helpers.h"
#include "toolkit/gui.h"

namespace {

// Runs the button window of the segment side and adds or removes segment rows. Every button but
// Delete commits the attribute window first and does nothing if that is refused. A row consists of
// a model node, a button, the button's cid and a position key, and loops name their first and last
// rows by such keys. Moving rows therefore means rebuilding buttons and rewriting loop ends
// together, in an order that never uses a cid twice. Afterwards the selection, the attribute
// window and the scrollable extent are brought into line.
constexpr uint32_t kOn = XI_ATR_VISIBLE | XI_ATR_ENABLED;
constexpr uint32_t kOff = XI_ATR_VISIBLE;
constexpr int kControlIcons[3] = {1020, 1021, 1022};

hierarchy_segment* seg(COUNT i) { return current_hierarchy->segments[i]; }

// The windows are only hidden, so their handles in the slots stay in use; a slot without a window
// is skipped.
void segment_side_hide() {
    for (int slot : {SLOT_SEGMENT_WINDOW, SLOT_SEGMENT_CONTROLS, SLOT_SEGMENT_ATTRIBUTES})
        if (editor_window_win[slot] != NULL_WIN) gui_show_window(editor_window_win[slot], false);
}

// Scrolls the segment window so that its last row is visible, at the left
// edge: down to the end of the scrollable extent, whose margin below the
// last row leaves room for a horizontal scroll bar over the client area.
void scroll_to_last_row() {
    XI_OBJ itf = segment_window_itf();
    GUI_RECT client{};
    gui_get_client_rect(segment_window_win(), &client);
    const int visible_fu = xi_pu_to_fu_v(gui_rect_height(client));
    int extent_fu = 0, width_fu = 0;
    xi_get_virtual_extent(itf, &extent_fu, &width_fu);
    // Takes the larger of the toolkit's extent and the bottom of the last row. With a bottom of
    // 500 and 200 visible it scrolls to 300; if all rows fit, the result is held at 0. At least
    // one row must exist.
    const int bottom_fu = std::max(extent_fu, row_top_fu(segment_count - 1) + kRowPitchFu + 4);
    xi_scroll_to(itf, std::max(0, bottom_fu - visible_fu), 0);
}

// Takes the loop from start to end out of the end row's level tables. It finds the level by the
// start row's position key, so it must run before either row is moved or removed.
void drop_loop_at_end(COUNT start, COUNT end) {
    hierarchy_segment* e = seg(end);
    bool any = false;
    for (int lv = 1; lv <= kMaxLoopLevel; ++lv) {
        if (e->loop_last[lv] > 0 && e->loop_first[lv] == seg(start)->position_key)
            e->loop_first[lv] = e->loop_last[lv] = 0;
        // Looks at the level after the clearing above. If another loop also ends on this row, any
        // becomes true and loop_end stays set.
        any = any || e->loop_last[lv] > 0;
    }
    seg(start)->loop_start = 0;
    if (!any) e->loop_end = 0;
}

}  // namespace

XI_OBJ segment_controls_itf() { return editor_window_itf[SLOT_SEGMENT_CONTROLS]; }
XI_OBJ segment_control(int16_t cid) { return xi_get_obj(segment_controls_itf(), cid); }
void set_segment_control(int16_t cid, bool on) { xi_set_attrib(segment_control(cid), on ? kOn : kOff); }

// ---------------------------------------------------------------------------
// The window
// ---------------------------------------------------------------------------

void open_segment_controls() {
    char title[40], elements[40];
    std::snprintf(title, sizeof title, "%s Controls", segment_noun);
    std::snprintf(elements, sizeof elements, "%ss", element_noun);
    XI_OBJ_DEF* def = xi_create_itf_def(kSegmentControlsCid, segment_controls_event, nullptr, title, 0);
    def->menubar_rid = MENUBAR_HIERARCHY;
    def->close_box = false;
    def->three_d = true;
    XI_OBJ_DEF* form = xi_add_form_def(def, SEG_CTRL_FORM);
    struct control {
        int16_t cid;
        const char* label;
        int left;
        uint32_t attrib;
    };
    // Buttons that work on a selection start switched off; Append and Header need none and start
    // on.
    const control controls[] = {
        {SEG_CTRL_LOOP, "Loop Ctrl", 232, kOff}, {SEG_CTRL_APPEND, "Append", 328, kOn},
        {SEG_CTRL_DELETE, "Delete", 424, kOff},  {SEG_CTRL_INSERT, "Insert", 520, kOff},
        {SEG_CTRL_ELEMENTS, elements, 616, kOff}, {SEG_CTRL_HEADER, "Header", 712, kOn},
    };
    for (const control& c : controls) {
        // The width of 96 equals the step between the left edges (232, 328, 424), so the buttons
        // touch. The icons are drawn in the space to their left.
        const GUI_RECT r{4, c.left, 20, c.left + 96};
        xi_add_button_def(form, c.cid, &r, c.attrib, c.label, XI_BTN_PUSH);
    }
    GUI_RECT extent{};
    xi_def_extent(def, &extent);
    const GUI_RECT client = task_client_on_screen();
    GUI_RECT first;
    first.top = controls_first_top(client.top + 24);
    first.bottom = first.top + gui_rect_height(extent) - 8;
    first.left = client.left + 4;
    first.right = first.left + gui_rect_width(extent);
    place_segment_side_window(SLOT_SEGMENT_CONTROLS, def, first);
    mark_field_defs(def);
    XI_OBJ itf = xi_build_from_def(def, XI_NULL_OBJ);
    // The handles go into their slots before xi_run_pending, so that an event handled there finds
    // the window through segment_controls_itf.
    editor_window_itf[SLOT_SEGMENT_CONTROLS] = itf;
    editor_window_win[SLOT_SEGMENT_CONTROLS] = xi_get_window(itf);
    xi_run_pending();
    xi_tree_release(def);
}

void segment_controls_event(XI_OBJ itf, XI_EVENT* ev) {
    switch (ev->type) {
        case XIE_INIT:
            set_initial_segment_side_menu(xi_get_window(itf));
            break;
        case XIE_BUTTON:
            segment_control_button(xi_get_cid(ev->obj));
            break;
        case XIE_CLEANUP:
            store_window_geometry(SLOT_SEGMENT_CONTROLS, xi_get_window(itf));
            break;
        case XIE_COMMAND:
            do_segment_window_command(ev->tag);
            break;
        case XIE_UPDATE: {
            const WINDOW win = xi_get_window(itf);
            // Only the starting point is converted; the step of 32 between the icons is added
            // afterwards and does not scale with the conversion.
            GUI_POINT p = xi_fu_to_pu(GUI_POINT{6, 28});
            for (int icon : kControlIcons) {
                gui_draw_icon(win, p, icon);
                p.h += 32;
            }
            break;
        }
        default:
            break;
    }
}

void segment_control_button(int16_t cid) {
    // Delete is handled before the commit, so a repeat count that would be refused cannot stop the
    // user from deleting its segment.
    if (cid == SEG_CTRL_DELETE) {
        delete_selected_segments();
        return;
    }
    if (!commit_segment_attributes()) return;
    switch (cid) {
        case SEG_CTRL_HEADER:
            segment_side_hide();
            open_header_dialog(1);
            break;
        case SEG_CTRL_APPEND:
            // The argument tells the pick dialog what to do with the choice: 1 appends, 2 inserts.
            open_segment_pick_dialog(1);
            break;
        case SEG_CTRL_INSERT:
            open_segment_pick_dialog(2);
            break;
        case SEG_CTRL_ELEMENTS:
            if (selected_segment() >= 0) open_data_side_of_segment(selected_segment());
            break;
        case SEG_CTRL_LOOP:
            loop_ctrl_command();
            break;
        default:
            break;
    }
}

// ---------------------------------------------------------------------------
// Rows
// ---------------------------------------------------------------------------

hierarchy_segment* make_new_segment(const char* name, const char* description) {
    // The node is created for the current hierarchy but not yet placed among its segments; the
    // caller links it with append_segment_node or insert_segment_node. Name and description are
    // cut to the size of their arrays.
    hierarchy_segment* s = new_hierarchy_segment(current_hierarchy);
    std::snprintf(s->name, sizeof s->name, "%s", name);
    std::snprintf(s->description, sizeof s->description, "%s", description);
    s->repeat_max = 1;
    // -1 stands for "no qualifier element"; remove_segment_row tests for it before it drops loop
    // qualifiers.
    s->qualifier_element = -1;
    // LS and LE segments start as mandatory with counts 1 to 1, any other segment as optional with
    // 0 to 1.
    if (is_ls_segment(s->name) || is_le_segment(s->name)) {
        s->requirement = 'M';
        s->repeat_min = 1;
    } else {
        s->requirement = 'O';
        s->repeat_min = 0;
    }
    return s;
}

// Clears the old selection first, then links the node, builds its button and selects it. A full
// hierarchy only beeps and stays unchanged.
void append_segment(const char* name, const char* description) {
    if (current_hierarchy == nullptr || !segment_window_itf()) return;
    if (segment_count >= kMaxModelEntries) {
        gui_beep();
        return;
    }
    gui_show_busy_cursor();
    uncheck_all_segment_buttons();
    current_segment = -1;
    reset_segment_controls();
    clear_segment_attributes();
    // Linking raises segment_count, and the index of the new row is taken from it on the next
    // line.
    append_segment_node(make_new_segment(name, description));
    const COUNT i = static_cast<COUNT>(segment_count - 1);
    build_segment_row_button(i, true);
    current_segment = i;
    multi_select = 0;
    enable_segment_controls();
    show_segment_attributes(i);
    update_segment_window_extent();
    // Must follow the extent update, because the scroll position is computed from the extent the
    // toolkit reports.
    scroll_to_last_row();
    hierarchy_modified = 1;
}

// Makes room for a row at from, before the new node is linked, so the indices are still the old
// ones. The check marks are not carried over; insert_segment has cleared them already.
void move_segment_rows_down(COUNT from, COUNT top, bool erase_per_row) {
    // Works from the bottom up so that the target cid is free: with rows 0 to 4 and from 2, row 4
    // goes to 5, then 3 to 4, then 2 to 3. From the top down, row 2 would take the cid row 3 still
    // uses.
    for (COUNT i = static_cast<COUNT>(segment_count - 1); i >= from; --i) {
        hierarchy_segment* s = seg(i);
        xi_remove(s->button);
        // Row i's button goes to row i + 1; build it there under i + 1's cid.
        const GUI_RECT r{row_top_fu(i + 1), 16, row_top_fu(i + 1) + kRowButtonHeightFu, kBracketBaseFu};
        const int16_t cid = static_cast<int16_t>(kListButtonBaseCid + i + 1);
        XI_OBJ_DEF* def = xi_add_button_def(nullptr, cid, &r, kOn, s->name, XI_BTN_CHECK);
        def->fore_color = segment_button_colour(s);
        xi_build_from_def(def, segment_window_itf());
        xi_tree_release(def);
        s->button_cid = cid;
        s->button = xi_get_obj(segment_window_itf(), cid);
        s->position_key = row_key(i + 1);
        // Only a row that ends a loop has level entries to correct.
        if (!s->loop_end) continue;
        if (erase_per_row) erase_loop_area();
        for (int lv = 1; lv <= kMaxLoopLevel; ++lv) {
            if (s->loop_last[lv] <= 0) continue;
            // A loop that starts at or below top moves as a whole. One that starts above keeps its
            // first row and only its end moves, so the new row falls inside it.
            if (s->loop_first[lv] >= top) s->loop_first[lv] = static_cast<COUNT>(s->loop_first[lv] + kRowPitchFu);
            s->loop_last[lv] = s->position_key;
        }
    }
}

// top is the position that loop starts are compared with, and has to belong to the row at index;
// otherwise loops are shifted wrongly.
void insert_segment(const char* name, const char* description, COUNT index, COUNT top) {
    // The pick dialog passes the selection it was opened for; a row that is
    // no longer there is refused without change.
    if (current_hierarchy == nullptr || !segment_window_itf() || index < 0 || index > segment_count) return;
    if (segment_count >= kMaxModelEntries) {
        gui_beep();
        return;
    }
    gui_show_busy_cursor();
    uncheck_all_segment_buttons();
    // Has to come before insert_segment_node, since it reaches the rows by their old indices and
    // old segment_count.
    move_segment_rows_down(index, top, true);
    hierarchy_segment* s = make_new_segment(name, description);
    insert_segment_node(s, index);
    build_segment_row_button(index, true);
    // The depth follows from the loops around the row, so it is worked out after the keys have
    // moved and the node is in place.
    s->depth = loop_depth_at(index);
    current_segment = index;
    multi_select = 0;
    enable_segment_controls();
    show_segment_attributes(index);
    update_segment_window_extent();
    draw_all_loops();
    hierarchy_modified = 1;
}

// Hands loops that end on this row to the row above, moves the rows below up by one and unlinks
// the node last. A loop that starts on this row must have been dropped by the caller. Brackets are
// not redrawn here, so that several removals can share one redraw.
void remove_segment_row(COUNT a, COUNT top) {
    gui_show_busy_cursor();
    hierarchy_segment* removed = seg(a);
    // A loop over rows 2 to 5 becomes 2 to 4 when row 5 goes. A loop over rows 2 and 3 would be
    // left with a single row when row 3 goes, and is dissolved instead.
    if (removed->loop_end && a > 0) {
        hierarchy_segment* p = seg(static_cast<COUNT>(a - 1));
        for (int lv = 1; lv <= kMaxLoopLevel; ++lv) {
            if (removed->loop_last[lv] <= 0) continue;
            if (removed->loop_first[lv] == p->position_key) {
                // A loop of the removed row and the one before it disappears.
                p->loop_start = 0;
                // The row above becomes an ordinary segment again: it takes loop_repeat as its
                // repeat max, lies one level less deep, and if optional gets back the min of 0
                // that a loop's first segment may not have.
                p->repeat_max = p->loop_repeat;
                p->loop_repeat = 0;
                if (p->depth > 0) --p->depth;
                if (p->requirement == 'O') p->repeat_min = 0;
                if (p->qualifier_element != -1) drop_loop_qualifiers(p);
            } else {
                // The loop keeps its level and its first row; only its end moves to the row above.
                p->loop_first[lv] = removed->loop_first[lv];
                p->loop_last[lv] = p->position_key;
                p->loop_end = 1;
            }
        }
    }
    xi_remove(removed->button);
    // Runs from the top down, the reverse of move_segment_rows_down: each row takes the cid that
    // the row before it has just given up.
    for (COUNT i = static_cast<COUNT>(a + 1); i < segment_count; ++i) {
        hierarchy_segment* s = seg(i);
        // Read before the button is removed and given to the new one, because
        // delete_selected_segments finds its next row by the check mark.
        const bool checked = xi_is_checked(s->button);
        xi_remove(s->button);
        const GUI_RECT r{row_top_fu(i - 1), 16, row_top_fu(i - 1) + kRowButtonHeightFu, kBracketBaseFu};
        const int16_t cid = static_cast<int16_t>(kListButtonBaseCid + i - 1);
        XI_OBJ_DEF* def = xi_add_button_def(nullptr, cid, &r, kOn, s->name, XI_BTN_CHECK);
        def->checked = checked;
        def->fore_color = segment_button_colour(s);
        xi_build_from_def(def, segment_window_itf());
        xi_tree_release(def);
        s->button_cid = cid;
        s->button = xi_get_obj(segment_window_itf(), cid);
        s->position_key = row_key(i - 1);
        if (!s->loop_end) continue;
        for (int lv = 1; lv <= kMaxLoopLevel; ++lv) {
            if (s->loop_last[lv] <= 0) continue;
            // Only loops that start below the removed row shift their first key; one that starts
            // above keeps it and becomes a row shorter.
            if (s->loop_first[lv] > top) s->loop_first[lv] = static_cast<COUNT>(s->loop_first[lv] - kRowPitchFu);
            s->loop_last[lv] = s->position_key;
        }
    }
    // Comes after the loop, which still counts with the old indices and the old segment_count. The
    // removed segment is not used after this.
    remove_segment_node(a);
    update_segment_window_extent();
    current_segment = -1;
    clear_segment_attributes();
}

// Tests the rows after the start up to the loop's end. The start itself is not tested, since the
// caller found it by its check mark. Returns 0 when no loop end is found.
int loop_fully_selected(COUNT a) {
    const COUNT e = loop_end_of_start(a);
    if (e < 0) return 0;
    for (COUNT k = static_cast<COUNT>(a + 1); k <= e; ++k)
        if (!xi_is_checked(seg(k)->button)) return 0;
    return 1;
}

void delete_selected_segments() {
    char text[240];
    if (current_hierarchy == nullptr) return;
    // What is deleted is what the buttons show checked.
    const COUNT n = count_selected_segments();
    // With no row checked, Delete applies to the loop under control, if there is one.
    if (n == 0) {
        if (controlling_loop) {
            delete_controlled_loop();
            reset_segment_controls();
        } else {
            std::snprintf(text, sizeof text, "A %s or loop must be selected prior to a <Delete>.", segment_noun_lower);
            show_message_dialog("Delete Error", text);
        }
        return;
    }
    // One row checked outside a shift selection is deleted by name; several
    // are deleted as several, also when a plain click on the background has
    // ended the shift state.
    if (const COUNT a = selected_segment(); a >= 0) {
        // The loop's last row refers to this row's position key, so removing the start alone would
        // leave an end without a beginning.
        if (seg(a)->loop_start) {
            std::snprintf(text, sizeof text,
                          "The first %s of a loop cannot be deleted until the loop is deleted. "
                          "To delete the loop, select the arrowhead, then click the delete button.",
                          segment_noun_lower);
            show_message_dialog("Delete Error", text);
            return;
        }
        const int answer = seg(a)->requirement == 'M'
                               ? gui_ask("Delete", "Cancel", nullptr, "Delete MANDATORY %s %s ?", segment_noun_lower,
                                         seg(a)->name)
                               : gui_ask("Delete", "Cancel", nullptr, "Delete %s %s ?", segment_noun_lower, seg(a)->name);
        // 0 is the answer of the first button, "Delete"; any other leaves everything unchanged.
        if (answer != 0) return;
        // The brackets are erased while the keys still match what is drawn, and drawn again once
        // the rows have moved and the levels are normalised.
        erase_loop_area();
        remove_segment_row(a, row_top_fu(a));
        normalise_loop_levels();
        draw_all_loops();
        xi_scroll_by(segment_window_itf(), -kRowPitchFu, 0);
        reset_segment_controls();
        hierarchy_modified = 1;
        return;
    }
    // n can be 1 here, when a shift selection holds a single row; the question then leaves out the
    // number.
    const int answer = n < 2 ? gui_ask("Delete", "Cancel", nullptr, "Delete the selected %s ?", segment_noun_lower)
                             : gui_ask("Delete", "Cancel", nullptr, "Delete the %d %ss selected ?", n, segment_noun_lower);
    if (answer != 0) return;
    erase_loop_area();
    int removed = 0;
    // Each pass removes or unchecks one row, so n passes are enough. The first checked row is
    // looked up anew each time because indices shift: with rows 2 and 4 selected, row 4 has become
    // row 3 after the first pass.
    for (COUNT k = 0; k < n; ++k) {
        const COUNT i = first_selected_segment();
        if (i < 0) break;
        if (seg(i)->loop_start) {
            // If part of the loop is not selected, its start is unchecked and stays; unchecking
            // keeps the next pass from finding it again. Other selected rows of that loop are
            // still removed.
            if (!loop_fully_selected(i)) {
                xi_check(seg(i)->button, false);
                gui_note("A %s that starts a loop cannot be deleted (%s).", segment_noun_lower, seg(i)->name);
                continue;
            }
            // With the whole loop selected, the loop is dissolved first, while the start's key and
            // the end's index still hold. Its rows then go one by one as ordinary rows.
            drop_loop_at_end(i, loop_end_of_start(i));
        }
        remove_segment_row(i, row_top_fu(i));
        hierarchy_modified = 1;
        ++removed;
    }
    normalise_loop_levels();
    draw_all_loops();
    // Scrolls up by as many rows as really went; if every row was kept, the distance is 0.
    xi_scroll_by(segment_window_itf(), -kRowPitchFu * removed, 0);
    reset_segment_controls();
    multi_select = 0;
    // Every selected row is gone or unchecked now.  current_segment held the
    // count of the selection; left so (when only loop starts were selected
    // and none could go), the next commit would write the fields into the
    // segment at that index.
    current_segment = -1;
    // remove_segment_row has disabled the attribute window through clear_segment_attributes. The
    // window is enabled again here, with its fields empty and the editable ones switched off.
    show_segment_attributes(-1);
    enable_segment_attributes(true);
}
