// Long seeded sequences of what a user does in the segment window (append,
// insert, delete one or several rows, create and delete loops, cut, copy and
// paste) on the headless toolkit; after every step the rows and the loops
// must still hang together.
#include <random>
#include <set>
#include <string>
#include <vector>

#include "editor/clipboards.h"
#include "editor/data_controls.h"
#include "editor/loop_qualifiers.h"
#include "editor/tests/segment_side_fixture.h"

namespace {

// Plays a random but repeatable editing session against the segment window and checks the whole
// model after every step. Session chooses an action from its seeded generator and performs it
// mostly through clicks and menus, working out beforehand which questions, notes and errors the
// editor will raise. broken_rule then reads the rows, the selection and the loops gathered by
// all_loops, and names the first rule that fails. Both work on the same global editor state, so a
// step has to finish with no message open and no loop mode on, or the next step would start from
// the wrong place.
class SegmentEditSequences : public SegmentSideTest, public ::testing::WithParamInterface<unsigned> {};

// start and end are row indexes, not position keys; level is the slot in the end row's loop_first
// and loop_last.
struct loop_view {
    COUNT start, end, level;
};

std::vector<loop_view> all_loops() {
    std::vector<loop_view> out;
    // Loops are recorded at their end row, one slot for each level, so a row that ends several
    // loops yields several entries. A loop_last of 0 or less marks an unused slot.
    for (COUNT e = 0; e < segment_count; ++e)
        for (COUNT lv = 1; lv <= kMaxLoopLevel; ++lv)
            if (SegmentSideTest::seg(e)->loop_last[lv] > 0)
                out.push_back({segment_index_of_key(SegmentSideTest::seg(e)->loop_first[lv]), e, lv});
    return out;
}

// The first broken rule, or "" when the rows and loops are sound.
std::string broken_rule() {
    // With a mode left on, the next click on a row would count as part of the loop work instead of
    // a plain selection.
    if (creating_loop || controlling_loop) return "a loop mode is still on";
    for (COUNT i = 0; i < segment_count; ++i) {
        const hierarchy_segment* s = SegmentSideTest::seg(i);
        const std::string at = " at row " + std::to_string(i);
        if (s->button_cid != 1500 + i || xi_get_cid(s->button) != 1500 + i) return "control id" + at;
        // Keys follow from the row index, so row 3 must have 7 + 24 = 31; an insertion or deletion
        // has to renumber the rows after it.
        if (s->position_key != 7 + 8 * i) return "position key" + at;
        if (xi_get_text(s->button) != s->name) return "button label" + at;
        bool used = false;
        for (int lv = 1; lv <= kMaxLoopLevel; ++lv) used = used || s->loop_last[lv] > 0;
        // loop_end sums up the level slots, and the two must agree both ways: no mark without a
        // used slot and no used slot without the mark.
        if (used != (s->loop_end != 0)) return "loop end mark" + at;
        if (s->loop_start && s->loop_end) return "starts and ends loops" + at;
        if (s->loop_start && loop_end_of_start(i) < 0) return "loop start without an end" + at;
        if (!s->loop_start && s->qualifier_element != -1) return "qualifier without a loop" + at;
        if (s->qualifier_element != -1 && is_inside_qualified_loop(i)) return "qualified loop in a qualified loop" + at;
    }
    // The selection the windows show is the one the editor acts on.
    if (!multi_select && current_segment >= 0) {
        // The range test comes first so that seg() is not called with an index past the last row.
        if (current_segment >= segment_count || !xi_is_checked(SegmentSideTest::seg(current_segment)->button) ||
            count_selected_segments() != 1)
            return "current segment " + std::to_string(current_segment) + " is not the one checked row";
        if (SegmentSideTest::attributes_title() != std::string(SegmentSideTest::seg(current_segment)->name) + " Attributes")
            return "the attribute window shows another segment than " + std::to_string(current_segment);
    }
    const std::vector<loop_view> loops = all_loops();
    std::set<COUNT> starts;
    for (const loop_view& a : loops) {
        const std::string which = " of the loop " + std::to_string(a.start) + "-" + std::to_string(a.end);
        // This also catches a start key that matches no row, if its lookup gives segment_count or
        // more, before seg(a.start) is used below.
        if (a.start >= a.end) return "start not before end" + which;
        if (!SegmentSideTest::seg(a.start)->loop_start) return "start unmarked" + which;
        // The end row stores its own position key, so row 4 must hold 39; a stale key shows that a
        // renumbering missed the loop.
        if (SegmentSideTest::seg(a.end)->loop_last[a.level] != SegmentSideTest::seg(a.end)->position_key)
            return "end key" + which;
        if (!starts.insert(a.start).second) return "two loops start at one segment" + which;
        for (const loop_view& b : loops) {
            if (&a == &b) continue;
            const bool disjoint = b.end < a.start || b.start > a.end;
            // Starts must differ, but ends may coincide: 1-4 and 2-4 are nested. Loops 1-3 and 2-5
            // share rows and neither holds the other, so they cross.
            const bool b_inside_a = b.start > a.start && b.end <= a.end;
            const bool a_inside_b = a.start > b.start && a.end <= b.end;
            if (!disjoint && !b_inside_a && !a_inside_b) return "loops cross" + which;
            // An outer loop needs the higher level: 1-4 at level 2 may hold 2-4 at level 1.
            if (b_inside_a && b.level >= a.level) return "level not above a nested loop's" + which;
        }
    }
    return "";
}

class Session {
public:
    explicit Session(unsigned seed) : random_(seed) {}

    void step() {
        // Too few rows leave little to act on, and with no rows at all any_row would ask pick for
        // an empty range.
        if (segment_count < 4) return append();
        // Weighted so that rows and loops build up: 3 of 16 remove rows, and
        // only removals run once there are more than 30 rows.
        const int roll = pick(segment_count > 30 ? 3 : 16);
        if (roll < 1) return delete_one();
        if (roll < 2) return delete_several();
        if (roll < 3) return cut();
        if (roll < 5) return append();
        if (roll < 7) return insert();
        if (roll < 11) return create_loop();
        if (roll < 12) return delete_loop();
        if (roll < 14) return copy_and_paste();
        // Rolls 14 and 15 lead here, so each of these four actions gets one step in 32 on average.
        switch (pick(4)) {
            case 0: return qualify();
            case 1: return invert();
            case 2: return edit_repeat();
            default: return visit_data_side();
        }
    }

private:
    static hierarchy_segment* seg(COUNT i) { return SegmentSideTest::seg(i); }
    // Gives 0 to n - 1; n must be at least 1, because the distribution needs a lower bound no
    // greater than its upper one.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
    COUNT any_row() { return static_cast<COUNT>(pick(segment_count)); }
    // The counter only goes up, so a name is not reused after its segment has been deleted.
    std::string new_name() { return "S" + std::to_string(++named_); }

    // A refused commit shows its message (which holds the other windows) and
    // puts the stored values back, so the next click goes through.
    static void select_only(COUNT i) {
        // Clicking a checked row unchecks it, but a refused commit can use up a click, hence the
        // retries. The ASSERT leaves only this function when it fails; the caller carries on.
        for (int tries = 0; current_segment >= 0 && first_selected_segment() >= 0; ++tries) {
            ASSERT_LT(tries, 10) << "the selection does not clear";
            headless::click(seg(first_selected_segment())->button);
            dismiss_any_message();
        }
        headless::click(seg(i)->button);
        dismiss_any_message();
    }
    static void dismiss_any_message() {
        if (xi_itf_alive(message_dialog)) SegmentSideTest::dismiss_message();
    }

    void append() { append_segment(new_name().c_str(), "d"); }

    void insert() {
        const COUNT i = any_row();
        select_only(i);
        // The place passed along is that of row i: row 3 gives 4 + 24 = 28.
        insert_segment(new_name().c_str(), "d", i, static_cast<COUNT>(4 + 8 * i));
    }

    void delete_one() {
        const COUNT i = any_row();
        select_only(i);
        delete_one_selected(i);
    }
    void delete_one_selected(COUNT i) {
        // A loop start is refused with a message instead of a question, so queuing an answer for
        // it would leave an expectation unmet.
        if (!seg(i)->loop_start) {
            const std::string mandatory = seg(i)->requirement == 'M' ? "MANDATORY " : "";
            headless::expect_ask("Delete " + mandatory + "segment " + seg(i)->name + " ?", 0);
        }
        headless::click(segment_control(SEG_CTRL_DELETE));
        dismiss_any_message();
    }

    void delete_several() {
        const COUNT first = any_row();
        select_only(first);
        // Makes one to three extra picks. A row that is already checked is skipped, since a second
        // click would uncheck it.
        for (int k = pick(3); k >= 0; --k) {
            const COUNT i = any_row();
            if (!xi_is_checked(seg(i)->button)) headless::click(seg(i)->button, true);
        }
        const COUNT n = count_selected_segments();
        // If every pick hit the first row there was no shift click, and the editor asks the
        // question for a single segment.
        if (!multi_select) return delete_one_selected(first);
        headless::expect_ask(n < 2 ? "Delete the selected segment ?"
                                   : "Delete the " + std::to_string(n) + " segments selected ?",
                             0);
        // A selected loop start goes only with its whole loop.
        for (COUNT i = 0; i < segment_count; ++i) {
            if (!xi_is_checked(seg(i)->button) || !seg(i)->loop_start) continue;
            bool whole = true;
            // The start itself is known to be checked, so only the rows after it count: for a loop
            // 2-4, rows 3 and 4.
            for (COUNT k = static_cast<COUNT>(i + 1); k <= loop_end_of_start(i); ++k)
                whole = whole && xi_is_checked(seg(k)->button);
            if (!whole) headless::expect_note(std::string("A segment that starts a loop cannot be deleted (") +
                                              seg(i)->name + ").");
        }
        headless::click(segment_control(SEG_CTRL_DELETE));
    }

    void create_loop() {
        const COUNT a = any_row();
        select_only(a);
        // Read before the click, because Loop Ctrl takes control of a loop that already starts
        // here and otherwise begins a new one.
        const bool existing = seg(a)->loop_start != 0;
        headless::click(segment_control(SEG_CTRL_LOOP));
        if (xi_itf_alive(message_dialog)) return dismiss_any_message();
        if (existing) {
            SegmentSideTest::click_background();   // controlling: just end it
            return;
        }
        std::vector<COUNT> ends;
        // Once creation has begun, the enabled buttons are the rows the editor accepts as an end,
        // so the rules are not worked out a second time here.
        for (COUNT b = 0; b < segment_count; ++b)
            if (xi_get_attrib(seg(b)->button) & XI_ATR_ENABLED) ends.push_back(b);
        if (ends.empty()) {
            headless::click(segment_control(SEG_CTRL_LOOP));   // nothing to end on: cancel
            return;
        }
        headless::click(seg(ends[static_cast<size_t>(pick(static_cast<int>(ends.size())))])->button);
        dismiss_any_message();
    }

    void delete_loop() {
        std::vector<COUNT> starts;
        for (COUNT i = 0; i < segment_count; ++i)
            if (seg(i)->loop_start) starts.push_back(i);
        if (starts.empty()) return create_loop();
        const COUNT a = starts[static_cast<size_t>(pick(static_cast<int>(starts.size())))];
        select_only(a);
        headless::click(segment_control(SEG_CTRL_LOOP));   // control of the loop that starts there
        // The names are read while the loop still exists. The random answer covers both outcomes:
        // 0 deletes the loop and 1 keeps it.
        headless::expect_ask(std::string("Delete loop between segments ") + seg(a)->name + " and " +
                                 seg(loop_end_of_start(a))->name + " ?",
                             pick(2));
        headless::click(segment_control(SEG_CTRL_DELETE));
    }

    void cut() {
        const COUNT i = any_row();
        select_only(i);
        // Cutting a loop start takes the whole loop, so the question names both of its ends.
        if (seg(i)->loop_start)
            headless::expect_ask(std::string("Cut segments from ") + seg(i)->name + " to " +
                                     seg(loop_end_of_start(i))->name + " ?",
                                 0);
        else
            headless::expect_ask(std::string("Cut segment ") + seg(i)->name + " ?", 0);
        ASSERT_TRUE(headless::menu(segment_window_win(), MENU_CUT));
    }

    void copy_and_paste() {
        select_only(any_row());
        ASSERT_TRUE(headless::menu(segment_window_win(), MENU_COPY));
        const COUNT at = any_row();
        select_only(at);
        // Keeps the session to 60 rows: 50 rows and 11 on the clipboard would make 61, so nothing
        // is pasted.
        if (segment_count + segment_clipboard_count > 60) return;
        // Pasted into a qualified loop, a qualified loop loses its qualifiers.
        if (is_inside_qualified_loop(at))
            for (COUNT r = 0; r < segment_clipboard_count; ++r) {
                // One error is expected for each qualified loop on the clipboard, and all of them
                // must be queued before the paste raises them.
                const hierarchy_segment& record = segment_clipboard_records()[r];
                if (record.loop_start && record.qualifier_element != -1)
                    headless::expect_error(std::string("Conditional loops cannot be nested. The qualifiers on the ") +
                                           record.name + " loop will be ignored.");
            }
        ASSERT_TRUE(headless::menu(segment_window_win(), MENU_PASTE));
        dismiss_any_message();
    }

    // A loop that the rules let be qualified gets a qualifying element and a value.
    void qualify() {
        std::vector<COUNT> starts;
        for (COUNT i = 0; i < segment_count; ++i)
            if (seg(i)->loop_start && seg(i)->qualifier_element == -1) starts.push_back(i);
        if (starts.empty()) return;
        const COUNT a = starts[static_cast<size_t>(pick(static_cast<int>(starts.size())))];
        // The fixture writes the qualifier straight into the model, so nesting has to be ruled out
        // here in both directions, or broken_rule would fail on a state the editor never made.
        if (is_inside_qualified_loop(a) || surrounds_qualified_loop(a)) return;
        SegmentSideTest::qualify(a, 1, {"Q" + std::to_string(a)});
    }

    void invert() {
        select_only(any_row());
        headless::click(seg(any_row())->button, true);
        // The shift click may have landed on the selected row and cleared it, so the menu item is
        // used only while something is selected.
        if (multi_select && count_selected_segments() > 0) {
            ASSERT_TRUE(headless::menu(segment_window_win(), MENU_INVERT_SELECTION));
        }
    }

    // A repeat max typed and committed by the click on the next row.
    void edit_repeat() {
        const COUNT i = any_row();
        select_only(i);
        const char* texts[] = {"3", "0", ">1", ">2", "1"};
        XI_OBJ field = SegmentSideTest::field(SEG_ATTR_REPEAT_MAX);
        xi_set_text(field, texts[pick(5)]);
        select_only(any_row());
        dismiss_any_message();
        // Selects once more, so that the step ends on a settled selection even if the first
        // attempt met a refused commit.
        select_only(any_row());
    }

    // The data side of a row and back.
    void visit_data_side() {
        const COUNT i = any_row();
        select_only(i);
        headless::click(seg(i)->button);   // unchecked again: the double click checks it
        headless::double_click(seg(i)->button);
        // The slot stays null if the double click did not open the data side, and then there is no
        // Back button to click.
        if (!editor_window_itf[SLOT_DATA_CONTROLS]) return;
        headless::click(xi_get_obj(editor_window_itf[SLOT_DATA_CONTROLS], DC_BACK));
    }

    std::mt19937 random_;
    int named_ = 0;
};

TEST_P(SegmentEditSequences, RowsAndLoopsStaySoundThroughALongSession) {
    const unsigned seed = GetParam();
    with_segment_window([] { make_hierarchy({"ST", "BEG", "N1", "N2", "N3", "PO1", "CTT", "SE"}); }, [seed] {
        Session session(seed);
        for (int step = 0; step < 250; ++step) {
            session.step();
            // Checking after every step ties a failure to the action that caused it. The ASSERT
            // leaves the lambda, so the session stops at the first broken state.
            ASSERT_EQ(broken_rule(), "") << "after step " << step;
        }
    });
}

// The upper bound is excluded: seeds 1 to 8 run, 2000 steps in all.
INSTANTIATE_TEST_SUITE_P(Seeds, SegmentEditSequences, ::testing::Range(1u, 9u));

}  // namespace
