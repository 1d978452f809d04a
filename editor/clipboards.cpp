// The segment clipboard (Cut, Copy and Paste of the segment window) and the
// copies of the data clipboard.
#include "editor/clipboards.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "editor/composite_window.h"
#include "editor/data_attributes.h"
#include "editor/data_controls.h"
#include "editor/data_window.h"
#include "editor/editor_state.h"
#include "editor/loop_qualifiers.h"
#include "editor/loops.h"
#include "editor/message_dialog.h"
#include "editor/segment_attributes.h"
#include "editor/segment_controls.h"
#include "editor/segment_window.h"
#include "editor/window_helpers.h"

COUNT segment_clipboard_count = 0;

namespace {

// The format type ('E' or 'F') of the hierarchy each clipboard was filled
// from.  The clipboards outlive the hierarchy; an EDI segment or element
// (EDI positions) does not fit a flat file (columns), nor the other way.
char segment_clipboard_format = 0;
// Set by copy_element and copy_component and left as it is on release, so data_clipboard must be
// tested for null before this value means anything.
char data_clipboard_format = 0;
constexpr const char* kOtherFormatSegments = "The segment clipboard holds segments of another hierarchy format.";
constexpr const char* kOtherFormatData = "The data clipboard holds an element of another hierarchy format.";

hierarchy_segment* seg(COUNT i) { return current_hierarchy->segments[i]; }
// loop_first and loop_last hold keys like this one, not row indexes, so they are compared with
// key(i) and not with i.
COUNT key(COUNT i) { return seg(i)->position_key; }

char* copy_text(const char* text, void* parent) {
    if (text == nullptr) return nullptr;
    const size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(xi_tree_alloc(n, parent));
    std::memcpy(copy, text, n);
    return copy;
}

// Records, elements, texts and qualifier lists hang below the one block, so a single release frees
// them. Pointer and count are reset together because paste_segments reads either one as an empty
// clipboard.
void release_segment_clipboard() {
    if (segment_clipboard != nullptr) xi_tree_release(segment_clipboard);
    segment_clipboard = nullptr;
    segment_clipboard_count = 0;
}

void release_data_clipboard() {
    if (data_clipboard != nullptr) xi_tree_release(data_clipboard);
    data_clipboard = nullptr;
}

hierarchy_segment* clipboard_record(COUNT i) { return static_cast<hierarchy_segment*>(segment_clipboard) + i; }

// A lone segment must not carry loop ends whose starts are not in the clipboard, so both tables
// are zeroed over levels 0 to kMaxLoopLevel. A position_key of 0 is the distance of a last record,
// which here is also the first.
void clear_loop_marks(hierarchy_segment* s) {
    s->loop_end = 0;
    s->position_key = 0;
    std::fill(s->loop_first, s->loop_first + kMaxLoopLevel + 1, COUNT{0});
    std::fill(s->loop_last, s->loop_last + kMaxLoopLevel + 1, COUNT{0});
}

// The copied segment as the clipboard's only record, outside every loop.
void copy_single_segment(COUNT a) {
    release_segment_clipboard();
    segment_clipboard = xi_tree_alloc(sizeof(hierarchy_segment), nullptr);
    segment_clipboard_count = 1;
    segment_clipboard_format = current_hierarchy->format_type;
    deep_copy_segment(clipboard_record(0), seg(a), segment_clipboard, segment_clipboard);
    clear_loop_marks(clipboard_record(0));
}

// The end and level of the loop that starts at a; false when none.
bool loop_end_and_level(COUNT a, COUNT* end, COUNT* level) {
    *end = loop_end_of_start(a);
    *level = loop_level_of_start(a);
    return *end >= 0 && *level > 0;
}

// Turns keys into distances so that the loop can be rebuilt at another row. With keys 20, 28 and
// 36 from a to e, the records get position_key 16, 8 and 0, and the end's loop_first of 20 becomes
// 16. The keys are read from the live segments, since the copies change along the way.
void copy_loop_records(COUNT a, COUNT e, COUNT level) {
    release_segment_clipboard();
    const COUNT count = static_cast<COUNT>(e - a + 1);
    segment_clipboard = xi_tree_alloc(sizeof(hierarchy_segment) * static_cast<size_t>(count), nullptr);
    segment_clipboard_count = count;
    segment_clipboard_format = current_hierarchy->format_type;
    for (COUNT k = a; k <= e; ++k) {
        hierarchy_segment* r = clipboard_record(static_cast<COUNT>(k - a));
        deep_copy_segment(r, seg(k), segment_clipboard, segment_clipboard);
        // loop_last keeps its copied value because from here on it only marks the level as used;
        // paste_segments replaces it with the pasted row's own key.
        if (r->loop_end)
            for (int lv = 1; lv <= kMaxLoopLevel; ++lv)
                if (r->loop_last[lv] > 0) r->loop_first[lv] = static_cast<COUNT>(key(e) - r->loop_first[lv]);
        r->position_key = static_cast<COUNT>(key(e) - key(k));
    }
    // The loops that end at e but enclose the copied loop stay behind.
    hierarchy_segment* last = clipboard_record(static_cast<COUNT>(count - 1));
    // Higher levels lie further out. For a copied loop of level 1, levels 2 to kMaxLoopLevel are
    // wiped on the last record; their starts lie before a, and a paste would otherwise create
    // loops reaching above the pasted rows.
    for (int lv = level + 1; lv <= kMaxLoopLevel; ++lv) last->loop_first[lv] = last->loop_last[lv] = 0;
}

// The highest level a clipboard record uses.
int clipboard_highest_level() {
    int highest = 0;
    for (COUNT i = 0; i < segment_clipboard_count; ++i)
        for (int lv = 1; lv <= kMaxLoopLevel; ++lv)
            if (clipboard_record(i)->loop_last[lv] > 0) highest = std::max(highest, lv);
    return highest;
}

// Loops that enclose the paste point s (start before it, end at or after it).
int loops_enclosing(COUNT s) {
    // The count starts at s itself because rows are pasted before s, so a loop ending there grows
    // around them. The start test is strict: a loop with keys 20 to 36 encloses a paste at 28 or
    // 36, but not at 20, where it is pushed down whole.
    int n = 0;
    for (COUNT c = s; c < segment_count; ++c) {
        if (!seg(c)->loop_end) continue;
        for (int lv = 1; lv <= kMaxLoopLevel; ++lv)
            if (seg(c)->loop_last[lv] > 0 && seg(c)->loop_first[lv] < key(s)) ++n;
    }
    return n;
}

// Lifts the loops after the pasted segment p that enclose the paste point
// (start key below paste_key) above level k.  Each segment's levels are
// rebuilt in a fresh table in ascending order, so that a lifted loop never
// lands on a level another loop of the same end still holds.
void lift_enclosing_loops(COUNT p, COUNT paste_key, int k) {
    // Example with paste_key 20 and k 1: a row ending loops at level 1 (start 12) and level 2
    // (start 4) gets them back at levels 2 and 3. The first raises k to 2, which makes the second
    // collide and raises k to 3.
    for (COUNT l = static_cast<COUNT>(p + 1); l < segment_count; ++l) {
        hierarchy_segment* s = seg(l);
        if (!s->loop_end) continue;
        std::array<COUNT, kMaxLoopLevel + 1> first{}, last{};
        for (int m = 1; m <= kMaxLoopLevel; ++m) {
            if (s->loop_last[m] <= 0) continue;
            int to = m;
            // k keeps its raised value for the rows that follow, so an enclosing loop that ends
            // further down lands above those already lifted. Loops starting at or after the paste
            // point keep their level.
            if (s->loop_first[m] < paste_key && m <= k) to = ++k;
            to = std::min(to, kMaxLoopLevel);
            first[to] = s->loop_first[m];
            last[to] = s->loop_last[m];
        }
        std::copy(first.begin(), first.end(), s->loop_first);
        std::copy(last.begin(), last.end(), s->loop_last);
    }
}

}  // namespace

const hierarchy_segment* segment_clipboard_records() {
    return static_cast<const hierarchy_segment*>(segment_clipboard);
}

// ---------------------------------------------------------------------------
// Deep copies
// ---------------------------------------------------------------------------

hierarchy_element* deep_copy_element(const hierarchy_element* source, void* record_parent, void* text_parent) {
    // The byte copy brings over the plain fields together with the source's pointers; button,
    // texts and component array are then replaced so that neither record depends on the other's.
    // Components are copied by recursion under the same two parents, so they do not become roots.
    auto* copy = static_cast<hierarchy_element*>(xi_tree_alloc(sizeof(hierarchy_element), record_parent));
    std::memcpy(copy, source, sizeof *copy);
    // A copy that is a root of its own holds its texts and components.
    if (record_parent == nullptr) record_parent = copy;
    if (text_parent == nullptr) text_parent = copy;
    copy->button = XI_NULL_OBJ;
    copy->name = copy_text(source->name, text_parent);
    copy->edit_string = copy_text(source->edit_string, text_parent);
    copy->default_value = copy_text(source->default_value, text_parent);
    copy->components = nullptr;
    if (is_composite(source) && source->components != nullptr && source->component_capacity > 0) {
        // Sized by capacity, not by count, because the copied component_capacity must describe the
        // real array for later inserts. Slots from component_count on are not filled here.
        copy->components = static_cast<hierarchy_element**>(xi_tree_alloc(
            sizeof(hierarchy_element*) * static_cast<size_t>(source->component_capacity), record_parent));
        for (COUNT i = 0; i < source->component_count; ++i)
            copy->components[i] = deep_copy_element(source->components[i], record_parent, text_parent);
    } else {
        copy->component_count = copy->component_capacity = 0;
    }
    return copy;
}

void deep_copy_segment(hierarchy_segment* target, const hierarchy_segment* source, void* parent, void* list_owner) {
    std::memcpy(target, source, sizeof *target);
    target->button = XI_NULL_OBJ;
    target->elements = nullptr;
    if (source->elements != nullptr && source->element_capacity > 0) {
        target->elements = static_cast<hierarchy_element**>(
            xi_tree_alloc(sizeof(hierarchy_element*) * static_cast<size_t>(source->element_capacity), parent));
        for (COUNT i = 0; i < source->element_count; ++i)
            target->elements[i] = deep_copy_element(source->elements[i], parent, parent);
    } else {
        target->element_count = target->element_capacity = 0;
    }
    target->qualifier_values = nullptr;
    // Both go to 0 before the first append, since append_string_to_list gets their addresses and
    // has to start from an empty list rather than from the source's figures.
    target->qualifier_count = target->qualifier_capacity = 0;
    for (COUNT i = 0; i < source->qualifier_count && source->qualifier_values != nullptr; ++i)
        append_string_to_list(&target->qualifier_values, source->qualifier_values[i], &target->qualifier_capacity,
                              &target->qualifier_count, list_owner);
}

// ---------------------------------------------------------------------------
// Segment clipboard
// ---------------------------------------------------------------------------

void copy_segments() {
    const COUNT a = selected_segment();
    if (current_hierarchy == nullptr || a < 0) {
        gui_note("A segment must be selected prior to a <Copy>.");
        return;
    }
    gui_show_busy_cursor();
    release_segment_clipboard();
    // Only a segment that starts a loop brings the whole loop along; one inside a loop or at its
    // end is copied alone and loses its loop ends.
    if (seg(a)->loop_start)
        copy_loop_to_clipboard(a);
    else
        copy_single_segment(a);
}

void copy_loop_to_clipboard(COUNT a) {
    COUNT e, level;
    if (!loop_end_and_level(a, &e, &level)) {
        copy_single_segment(a);
        return;
    }
    copy_loop_records(a, e, level);
}

void cut_segments() {
    const COUNT a = selected_segment();
    if (current_hierarchy == nullptr || a < 0) {
        gui_note("A segment must be selected prior to a <Cut>.");
        return;
    }
    gui_show_busy_cursor();
    if (seg(a)->loop_start) {
        cut_loop_to_clipboard(a);
        return;
    }
    if (gui_ask("Cut", "Cancel", nullptr, "Cut segment %s ?", seg(a)->name) != 0) return;
    // The copy reads the live segment, so it has to come before the row is removed. The loop
    // drawing is taken off before the rows move and put back once the levels are settled.
    copy_single_segment(a);
    erase_loop_area();
    remove_segment_row(a, row_top_fu(a));
    normalise_loop_levels();
    draw_all_loops();
    xi_scroll_by(segment_window_itf(), -kRowPitchFu, 0);
    hierarchy_modified = 1;
}

void cut_loop_to_clipboard(COUNT a) {
    COUNT e, level;
    if (!loop_end_and_level(a, &e, &level)) return;
    if (gui_ask("Cut", "Cancel", nullptr, "Cut segments from %s to %s ?", seg(a)->name, seg(e)->name) != 0) return;
    copy_loop_records(a, e, level);
    // The selection may lie on a row that is about to go, so the index and the attribute display
    // are cleared before the removals.
    current_segment = -1;
    clear_segment_attributes();
    erase_loop_area();
    // Runs from the end to the start so that the indexes still to be removed stay valid: 4, 3, 2
    // for a loop in rows 2 to 4.
    for (COUNT k = e; k >= a; --k) remove_segment_row(k, row_top_fu(k));
    normalise_loop_levels();
    draw_all_loops();
    xi_scroll_by(segment_window_itf(), -kRowPitchFu * (e - a), 0);
    hierarchy_modified = 1;
}

// Opens a gap at index, then puts a fresh copy of the record into it; the clipboard record is not
// changed and can be pasted again. The copy still holds loop_first as distances, which
// paste_segments converts afterwards.
void paste_segment_copy(const hierarchy_segment* record, COUNT index, COUNT key_of_row) {
    move_segment_rows_down(index, static_cast<COUNT>(key_of_row - 3), false);
    hierarchy_segment* s = new_hierarchy_segment(current_hierarchy);
    deep_copy_segment(s, record, current_hierarchy, s);
    insert_segment_node(s, index);
    build_segment_row_button(index, false);
    // The copy brought the clipboard's distance into this field; the loop arithmetic in
    // paste_segments needs the real key.
    s->position_key = key_of_row;
    update_segment_window_extent();
}

// Pastes before the selected segment s, so record i ends up in row s + i. The refusals come before
// the first change, which leaves the hierarchy untouched when the format, the number of segments
// or the nesting depth does not fit.
void paste_segments() {
    const COUNT s = selected_segment();
    if (current_hierarchy == nullptr || s < 0) {
        gui_note("A segment must be selected prior to a <Paste>.");
        return;
    }
    if (segment_clipboard == nullptr || segment_clipboard_count == 0) {
        gui_note("Segment clipboard is empty.");
        return;
    }
    if (segment_clipboard_format != current_hierarchy->format_type) {
        gui_note("%s", kOtherFormatSegments);
        return;
    }
    if (segment_count + segment_clipboard_count > kMaxModelEntries) {
        gui_beep();
        return;
    }
    // The pasted loops and the loops lifted above them must stay within the
    // 20 levels a segment holds.
    if (clipboard_highest_level() + loops_enclosing(s) > kMaxLoopLevel) {
        show_message_dialog("Loop Control Error", "Loops cannot be nested more than 20 levels deep.");
        return;
    }
    gui_show_busy_cursor();
    erase_loop_area();
    const COUNT paste_key = row_key(s);
    for (COUNT i = 0; i < segment_clipboard_count; ++i) {
        const COUNT p = static_cast<COUNT>(s + i);
        const hierarchy_segment* record = clipboard_record(i);
        paste_segment_copy(record, p, row_key(p));
        hierarchy_segment* pasted = seg(p);
        if (!pasted->loop_end) continue;
        for (int j = 1; j <= kMaxLoopLevel; ++j) {
            if (pasted->loop_last[j] <= 0) continue;
            // A used level ends at this very row, so its end key is the row's new key. The start
            // follows from the distances: with the end at distance 0 and the start at 16, a row
            // pasted at key 60 gives 60 + 0 - 16 = 44. An inner end at distance 8, pasted at 52,
            // gives 52 + 8 - 16 = 44 for the same start.
            pasted->loop_last[j] = pasted->position_key;
            pasted->loop_first[j] =
                static_cast<COUNT>(pasted->position_key + record->position_key - record->loop_first[j]);
            // Records still to come are not in the table yet, so the rows after p are those that
            // stood at or below the paste point. Repeating this for each used level j pushes the
            // enclosing loops above the highest one.
            lift_enclosing_loops(p, paste_key, j);
        }
    }
    xi_check(seg(s)->button, true);
    current_segment = s;
    // The first pasted segment is the selection now: Qualify Loop follows it.
    enable_segment_controls();
    // A second pass, because nesting inside a qualified loop and the loop depth can only be judged
    // once all rows and loop ends are in place. A qualifier_element of -1 means the loop has no
    // qualifier.
    for (COUNT i = s; i < s + segment_clipboard_count; ++i) {
        hierarchy_segment* pasted = seg(i);
        if (pasted->loop_start && pasted->qualifier_element != -1 && is_inside_qualified_loop(i)) {
            gui_error("Conditional loops cannot be nested. The qualifiers on the %s loop will be ignored.",
                      pasted->name);
            drop_loop_qualifiers(pasted);
        }
        pasted->depth = loop_depth_at(i);
    }
    show_segment_attributes(s);
    draw_all_loops();
    hierarchy_modified = 1;
}

// ---------------------------------------------------------------------------
// Data clipboard copies
// ---------------------------------------------------------------------------

void copy_element() {
    if (current_hierarchy == nullptr || current_segment < 0 || current_segment >= segment_count) return;
    const hierarchy_segment* s = seg(current_segment);
    const data_item_position at = single_selected_item();
    if (at.element < 0 || at.component >= 0) return;
    gui_show_busy_cursor();
    release_data_clipboard();
    // Null parents make the copy a root that holds its own texts and components, so it survives
    // the hierarchy and goes with one release.
    hierarchy_element* copy = deep_copy_element(s->elements[at.element], nullptr, nullptr);
    copy->button_key = 0;
    data_clipboard = copy;
    data_clipboard_format = current_hierarchy->format_type;
}

// Stores the component in the same form as copy_element does, which is why paste_element can turn
// a copied component into an element.
void copy_component() {
    if (current_hierarchy == nullptr || current_segment < 0 || current_segment >= segment_count) return;
    const hierarchy_segment* s = seg(current_segment);
    const data_item_position at = single_selected_item();
    if (at.element < 0 || at.component < 0) return;
    const hierarchy_element* composite = s->elements[at.element];
    gui_show_busy_cursor();
    release_data_clipboard();
    hierarchy_element* copy = deep_copy_element(composite->components[at.component], nullptr, nullptr);
    copy->button_key = 0;
    data_clipboard = copy;
    data_clipboard_format = current_hierarchy->format_type;
}

namespace {

constexpr const char* kNoEdiPosition = "Unable to Paste at this position.\nThere is no empty EDI position here.";

// Null also in multiple selection, so the Cut and Paste functions for elements and components do
// nothing in that mode.
hierarchy_segment* data_segment() {
    if (current_hierarchy == nullptr || current_segment < 0 || current_segment >= segment_count || multi_select)
        return nullptr;
    return seg(current_segment);
}

COUNT index_of_composite(const hierarchy_segment* s, const hierarchy_element* composite) {
    for (COUNT i = 0; i < s->element_count; ++i)
        if (s->elements[i] == composite) return i;
    return -1;
}

// Moves the list rows of items[from..count-1] one row lower (new control
// ids; each button is built again under its new id by rebuild_item_button).
void move_item_rows_down(hierarchy_element** items, COUNT count, COUNT from, COUNT element_index, bool components) {
    // Goes from the last row up so that no new id is still held by the row below. With 4 items and
    // from 1, the items in rows 3, 2 and 1 take ids kListButtonBaseCid + 4, + 3 and + 2, which
    // leaves + 1 for the pasted item. It must run before the insert, as i is the old index.
    for (COUNT i = static_cast<COUNT>(count - 1); i >= from; --i) {
        items[i]->button_cid = static_cast<COUNT>(kListButtonBaseCid + i + 1);
        if (components)
            rebuild_item_button(element_index, i);
        else
            rebuild_item_button(i, -1);
        xi_check(items[i]->button, false);
        items[i]->button_key = static_cast<COUNT>(row_top_fu(i + 1) + 3);
    }
}

// The EDI position of a pasted item: one below the item after it.
void place_pasted_item(hierarchy_element** items, COUNT count, COUNT index) {
    // An item pasted before one at EDI position 5 gets 4, the place the earlier gap check was made
    // for. In a flat hierarchy, or with nothing after it, the copied value stays.
    if (current_hierarchy->format_type == 'E' && index + 1 < count)
        items[index]->edi_position = static_cast<COUNT>(items[index + 1]->edi_position - 1);
}

void set_rows_extent(XI_OBJ list, COUNT rows) {
    int height = 0, width = 0;
    xi_get_virtual_extent(list, &height, &width);
    xi_set_virtual_extent(list, list_extent_for_rows(rows), width);
}

}  // namespace

namespace {

// The one element selected (a component selected is not one), and the one
// component selected; -1 when there is none.
COUNT selected_element_index() {
    const data_item_position at = single_selected_item();
    return at.component < 0 ? at.element : static_cast<COUNT>(-1);
}
COUNT selected_component_index() { return single_selected_item().component; }

}  // namespace

void cut_element() {
    hierarchy_segment* s = data_segment();
    const COUNT c = selected_element_index();
    if (s == nullptr || c < 0 || c >= s->element_count) return;
    if (current_hierarchy->format_type == 'E' && c == 0) {
        show_message_dialog("Delete Element", "An EDI segment tag cannot be deleted.");
        return;
    }
    const char* name = s->elements[c]->name ? s->elements[c]->name : "";
    if (gui_ask("Cut", "Cancel", nullptr, "Cut data element %s ?", name) != 0) return;
    copy_element();
    delete_element_at(c, row_top_fu(c));
    hierarchy_modified = 1;
}

namespace {

// Whether the data clipboard can be pasted before the element (or its
// component): it holds an item of this hierarchy's format and there is a
// free EDI position before it.  Says why not.
bool data_clipboard_pastes_before(COUNT element, COUNT component, const char* empty_note) {
    if (data_clipboard == nullptr) {
        gui_note("%s", empty_note);
        return false;
    }
    if (data_clipboard_format != current_hierarchy->format_type) {
        gui_note("%s", kOtherFormatData);
        return false;
    }
    if (!edi_position_gap_before(current_segment, element, component)) {
        gui_beep();
        gui_error("%s", kNoEdiPosition);
        return false;
    }
    return true;
}

}  // namespace

void paste_element() {
    hierarchy_segment* s = data_segment();
    const COUNT c = selected_element_index();
    if (s == nullptr || c < 0 || c >= s->element_count) return;
    if (!data_clipboard_pastes_before(c, -1, "Data clipboard is empty.")) return;
    if (s->element_count >= kMaxModelEntries) {
        gui_beep();
        return;
    }
    move_item_rows_down(s->elements, s->element_count, c, -1, false);
    // Inserting at c shifts the indexes of the elements from c on, which could leave
    // composite_element naming the wrong one.
    if (composite_window_open()) {
        remove_composite_window();
        current_component = -1;
    }
    const auto* record = static_cast<const hierarchy_element*>(data_clipboard);
    // Copied once more, so the clipboard keeps its own item for further pastes and the new one
    // belongs to the hierarchy.
    hierarchy_element* e = deep_copy_element(record, current_hierarchy, current_hierarchy);
    insert_element_node(e, c);
    e->button_cid = static_cast<COUNT>(kListButtonBaseCid + c);
    rebuild_item_button(c, -1);
    e->button_key = static_cast<COUNT>(row_top_fu(c) + 3);
    place_pasted_item(s->elements, s->element_count, c);
    // The loop's qualifier stays on the element it named.
    if (s->qualifier_element >= c) ++s->qualifier_element;
    set_rows_extent(editor_window_itf[SLOT_DATA_WINDOW], s->element_count);
    for (COUNT i = 0; i < s->element_count; ++i) xi_check(s->elements[i]->button, i == c);
    // Must be set before open_composite_window, which takes its composite from current_element.
    current_element = c;
    multi_select = 0;
    enable_for_element_selection();
    show_data_attributes(c, -1);
    if (is_composite(e)) open_composite_window();
    show_data_attributes(c, current_component);
    hierarchy_modified = 1;
}

void cut_component() {
    hierarchy_segment* s = data_segment();
    hierarchy_element* composite = shown_composite();
    const COUNT c = selected_component_index();
    if (s == nullptr || composite == nullptr || c < 0 || c >= composite->component_count) return;
    const char* name = composite->components[c]->name ? composite->components[c]->name : "";
    if (gui_ask("Cut", "Cancel", nullptr, "Cut data element %s ?", name) != 0) return;
    copy_component();
    delete_component_at(c, row_top_fu(c));
    hierarchy_modified = 1;
}

void paste_component() {
    hierarchy_segment* s = data_segment();
    hierarchy_element* composite = shown_composite();
    const COUNT c = selected_component_index();
    if (s == nullptr || composite == nullptr || c < 0 || c >= composite->component_count) return;
    const COUNT element = index_of_composite(s, composite);
    if (element < 0) return;
    if (!data_clipboard_pastes_before(element, c, "Data element clipboard is empty.")) return;
    const auto* record = static_cast<const hierarchy_element*>(data_clipboard);
    // The clipboard is shared with copy_element, so it may hold a whole composite; nesting one
    // inside another is refused.
    if (is_composite(record)) {
        gui_note("Cannot paste a composite element in this window.");
        return;
    }
    if (composite->component_count >= kMaxModelEntries) {
        gui_beep();
        return;
    }
    move_item_rows_down(composite->components, composite->component_count, c, element, true);
    hierarchy_element* component = deep_copy_element(record, current_hierarchy, current_hierarchy);
    insert_component_node(composite, component, c);
    component->button_cid = static_cast<COUNT>(kListButtonBaseCid + c);
    rebuild_item_button(element, c);
    component->button_key = static_cast<COUNT>(row_top_fu(c) + 3);
    place_pasted_item(composite->components, composite->component_count, c);
    // An EDI composite's lengths are the sums of its components'.
    if (current_hierarchy->format_type == 'E') sum_composite_lengths_of(composite);
    set_rows_extent(editor_window_itf[SLOT_COMPOSITE_WINDOW], composite->component_count);
    for (COUNT i = 0; i < composite->component_count; ++i) xi_check(composite->components[i]->button, i == c);
    current_component = c;
    enable_for_component_selection();
    show_data_attributes(element, c);
    hierarchy_modified = 1;
}
