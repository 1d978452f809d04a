// A hierarchy built in the test, with its loops in the index form the
// loaders write, shown in the segment window of an editor started on the
// headless toolkit.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "editor/editor_state.h"
#include "editor/loops.h"
#include "editor/message_dialog.h"
#include "editor/segment_attributes.h"
#include "editor/segment_controls.h"
#include "editor/segment_window.h"
#include "editor/tests/editor_fixture.h"
#include "hierarchy/model.h"

class SegmentSideTest : public EditorTest {
public:
    // Segments are "NAME" (optional) or "NAME!" (mandatory, repeat min 1).
    static void make_hierarchy(const std::vector<std::string>& names, char format = 'E', char letter = 'X') {
        current_hierarchy = new_hierarchy_header();
        hierarchy_header* h = current_hierarchy;
        std::snprintf(h->name, sizeof h->name, "TEST850");
        h->format_type = format;
        h->standard_letter = letter;
        std::snprintf(h->version, sizeof h->version, "003040");
        segment_count = segment_capacity = 0;
        loops_in_key_form = 0;
        for (const std::string& n : names) {
            hierarchy_segment* s = new_hierarchy_segment(h);
            std::string name = n;
            const bool mandatory = !name.empty() && name.back() == '!';
            if (mandatory) name.pop_back();
            std::snprintf(s->name, sizeof s->name, "%s", name.c_str());
            std::snprintf(s->description, sizeof s->description, "%s segment", name.c_str());
            s->requirement = mandatory ? 'M' : 'O';
            s->repeat_min = mandatory ? 1 : 0;
            s->repeat_max = 1;
            s->qualifier_element = -1;
            append_segment_node(s);
        }
        hierarchy_origin = HIERARCHY_ORIGIN_LOADED;
        hierarchy_modified = 0;
    }
    // A loop in index form, as the loaders mark it.
    static void add_loop(COUNT s, COUNT e, COUNT level, LONG repeat = 5) {
        hierarchy_segment* start = seg(s);
        start->loop_start = 1;
        start->loop_repeat = repeat;
        start->repeat_min = start->repeat_max = 1;
        hierarchy_segment* end = seg(e);
        end->loop_end = 1;
        end->loop_first[level] = s;
        end->loop_last[level] = e;
    }
    static void qualify(COUNT s, COUNT element, std::vector<std::string> values) {
        seg(s)->qualifier_element = element;
        for (const std::string& v : values)
            append_string_to_list(&seg(s)->qualifier_values, v.c_str(), &seg(s)->qualifier_capacity,
                                  &seg(s)->qualifier_count, seg(s));
    }
    static hierarchy_segment* seg(COUNT i) { return current_hierarchy->segments[i]; }
    static XI_OBJ button(COUNT i) { return seg(i)->button; }
    static WINDOW seg_win() { return segment_window_win(); }
    static XI_OBJ field(int16_t cid) { return segment_attribute_field(cid); }
    static std::string field_text(int16_t cid) { return xi_get_text(field(cid)); }
    static bool control_on(int16_t cid) {
        return xi_get_attrib(segment_control(cid)) == (XI_ATR_VISIBLE | XI_ATR_ENABLED);
    }
    // Controls Append, Delete, Insert, "%ss", Loop Ctrl as a string of 0/1.
    static std::string controls() {
        std::string s;
        for (int16_t cid : {SEG_CTRL_APPEND, SEG_CTRL_DELETE, SEG_CTRL_INSERT, SEG_CTRL_ELEMENTS, SEG_CTRL_LOOP})
            s += control_on(cid) ? '1' : '0';
        return s;
    }
    // Cut, Copy, Paste, Delete, Qualify Loop, Invert of a window as 0/1.
    static std::string edit_menu(WINDOW win) {
        std::string s;
        for (int tag : {MENU_CUT, MENU_COPY, MENU_PASTE, MENU_DELETE, MENU_QUALIFY_LOOP, MENU_INVERT_SELECTION})
            s += gui_menu_item_enabled(win, tag) ? '1' : '0';
        return s;
    }
    static std::string attributes_title() { return xi_get_text(segment_attributes_itf()); }
    // Every loop as "START-END@level", in end order.
    static std::string loops() {
        std::string out;
        for (COUNT e = 0; e < segment_count; ++e) {
            if (!seg(e)->loop_end) continue;
            for (int lv = 1; lv <= kMaxLoopLevel; ++lv) {
                if (seg(e)->loop_last[lv] <= 0) continue;
                const COUNT s = segment_index_of_key(seg(e)->loop_first[lv]);
                if (!out.empty()) out += ' ';
                out += std::string(s < segment_count ? seg(s)->name : "?") + "-" + seg(e)->name + "@" +
                       std::to_string(lv);
            }
        }
        return out;
    }
    // Every row's cid, key and button label agree with its row.
    static void expect_rows_consistent() {
        for (COUNT i = 0; i < segment_count; ++i) {
            EXPECT_EQ(seg(i)->button_cid, 1500 + i);
            EXPECT_EQ(seg(i)->position_key, 7 + 8 * i);
            EXPECT_EQ(xi_get_cid(seg(i)->button), 1500 + i);
            EXPECT_EQ(xi_get_text(seg(i)->button), seg(i)->name);
        }
    }
    // The message dialog as "title|text" ("" when none is shown), and its OK.
    static std::string message() {
        if (!xi_itf_alive(message_dialog)) return "";
        return xi_get_text(message_dialog) + "|" + xi_get_text(xi_get_obj(message_dialog, 433));
    }
    static void dismiss_message() { headless::click(xi_get_obj(message_dialog, 434)); }
    // The user's creation of a loop: select the start, Loop Ctrl, click the end.
    static void create_loop(COUNT s, COUNT e) {
        headless::click(button(s));
        headless::click(segment_control(SEG_CTRL_LOOP));
        headless::click(button(e));
    }
    // The centre of row i's arrowhead area in the window's client pixels.
    static GUI_POINT arrowhead(COUNT i) {
        GUI_POINT p = xi_fu_to_pu(GUI_POINT{static_cast<int>(7 + 8 * i), 168});
        const GUI_POINT offset = xi_get_scroll_offsets(segment_window_itf());
        return GUI_POINT{p.v - offset.v, p.h - offset.h};
    }
    // A mouse-down (and release) on the window's empty area.
    static void click_background() { headless::click_at(seg_win(), GUI_POINT{2, 400}); }
    // Runs the body with the hierarchy shown in the segment window.
    void with_segment_window(std::function<void()> build, std::function<void()> body) {
        testsupport::write_file(ini_file(), "<STANDARD>@X12@003040@");
        run({"debugger"}, [&] {
            build();
            open_segment_window();
            body();
        });
    }
};
