// Loop qualifiers: the nesting rules and the "Loop Qualifiers" dialog.
#include "editor/loop_qualifiers.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "editor/editor_state.h"
#include "editor/loops.h"
#include "editor/message_dialog.h"
#include "editor/modal_dialog.h"
#include "editor/pick_list.h"
#include "editor/segment_window.h"
#include "editor/window_helpers.h"
#include "hierarchy/loaders.h"

namespace {

// Lets the user restrict a loop by one element of its start segment and a list of values, and
// keeps qualified loops from nesting. qualify_loop applies the nesting rules and opens the dialog,
// whose events reach loop_qualifiers_event and, for buttons, loop_qualifier_button. Handlers edit
// the segment in current_hierarchy directly, so changes take effect at once and closing the dialog
// only removes it. The shared state holds the segment's index, which must be set before the dialog
// is built, and handlers look the segment up again through loop_start_segment.
constexpr uint32_t kOn = XI_ATR_VISIBLE | XI_ATR_ENABLED;
constexpr uint32_t kOff = XI_ATR_VISIBLE;
constexpr int16_t kQualifyingElementEvent = 1;
constexpr int kVisibleRows = 5;

// ---- The dialog's state --------------------------------------------------------------
struct loop_qualifiers_state {
    pick_list_dialog dialog{.on_escape = close_loop_qualifiers_dialog};   // pick: the qualifying element
    COUNT qualified_segment = -1;   // the loop start the dialog edits
    // A row of the list control, or -1 for none. It is not a value index, so deletion finds the
    // stored value through selected_text.
    int selected_row = -1;
    std::string selected_text;
    // The pick list's texts: "(None)" and "(i) name" of the eligible elements.
    std::vector<std::string> pick_texts;
    // Points into the strings of pick_texts and ends with a null pointer, so it must be rebuilt
    // whenever pick_texts changes.
    std::vector<char*> pick_pointers;
};
loop_qualifiers_state qualifiers;

// Checks neither the hierarchy nor the range; callers must have done both.
hierarchy_segment* seg(COUNT i) { return current_hierarchy->segments[i]; }
// Turns the saved index back into a segment, or null when no hierarchy is loaded or the index no
// longer fits. Callers must handle null.
hierarchy_segment* loop_start_segment() {
    if (current_hierarchy == nullptr || qualifiers.qualified_segment < 0 || qualifiers.qualified_segment >= segment_count) return nullptr;
    return seg(qualifiers.qualified_segment);
}
XI_OBJ obj(int16_t cid) { return xi_get_obj(qualifiers.dialog.itf, cid); }
// Off drops only the enabled bit, so the control stays visible in its place.
void set_on(int16_t cid, bool on) { xi_set_attrib(obj(cid), on ? kOn : kOff); }

// Strips trailing white space only; leading blanks are kept, so " AB " becomes " AB". The loop
// stops at one character, and the line after it clears that one if it is blank too, so an
// all-blank text ends up empty.
std::string trimmed(std::string text) {
    while (text.size() > 1 && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    // The cast matters: isspace is undefined for negative values, which a plain char above 127 can
    // have.
    if (text.size() == 1 && std::isspace(static_cast<unsigned char>(text[0]))) text.clear();
    return text;
}

// The element alone decides: a loop with an element but no values still counts as qualified, and
// -1 means unqualified.
bool qualified(const hierarchy_segment* s) { return s->qualifier_element != -1; }

void show_qualifying_element(const hierarchy_segment* s) {
    char text[40] = "";
    // Without a built element list, or with an index outside it, the field is simply shown empty.
    if (s->qualifier_element >= 0 && s->qualifier_element < s->element_count && s->elements != nullptr)
        std::snprintf(text, sizeof text, "(%d) %s", s->qualifier_element, s->elements[s->qualifier_element]->name);
    xi_set_text(obj(QUAL_ELEMENT), text);
}

void unselect_rows() {
    XI_OBJ list = obj(QUAL_LIST);
    for (int row = 0; row < xi_list_row_count(list); ++row) xi_list_set_row_attrib(list, row, 0);
    qualifiers.selected_row = -1;
    qualifiers.selected_text.clear();
    set_on(QUAL_DELETE_SELECTED, false);
}

// The virtual list of the values: records are value indexes.
void answer_list_request(hierarchy_segment* s, XI_EVENT* ev) {
    // A missing segment is treated as an empty list, so the requests below never touch a null
    // pointer.
    const int32_t count = s ? s->qualifier_count : 0;
    if (answer_record_request(ev, count)) return;
    XI_LIST_REQUEST& rq = ev->list;
    switch (ev->type) {
        case XIE_GET_PERCENT:
            // Maps the first record to 0 and the last to 100: with 5 values, record 2 gives 2 *
            // 100 / 4 = 50. The test for more than one value avoids a division by zero.
            if (count > 1) rq.percent = rq.record * 100 / (count - 1);
            break;
        case XIE_CELL_REQUEST:
            if (count == 0 || rq.record < 0 || rq.record >= count)
                rq.text.assign(1, ' ');
            else
                rq.text = trimmed(s->qualifier_values[rq.record]);
            break;
        default:
            break;
    }
}

void select_row(XI_EVENT* ev) {
    XI_OBJ list = obj(QUAL_LIST);
    // Clears the other rows first, so that one row at most is selected and selected_row describes
    // the whole selection.
    for (int row = 0; row < kVisibleRows && row < xi_list_row_count(list); ++row)
        if (row != ev->list.row) xi_list_set_row_attrib(list, row, 0);
    if (ev->list.selected) {
        xi_list_set_row_attrib(list, ev->list.row, XI_ATR_SELECTED);
        qualifiers.selected_row = ev->list.row;
        qualifiers.selected_text = trimmed(xi_list_cell_text(list, ev->list.row, 0));
        // The text gets the same trimming and length limit as a newly added value, so the two
        // forms can be compared.
        if (qualifiers.selected_text.size() > static_cast<size_t>(kQualifierValueChars)) qualifiers.selected_text.resize(kQualifierValueChars);
        set_on(QUAL_DELETE_SELECTED, true);
    } else {
        xi_list_set_row_attrib(list, ev->list.row, 0);
        qualifiers.selected_row = -1;
        qualifiers.selected_text.clear();
        set_on(QUAL_DELETE_SELECTED, false);
    }
}

void open_element_pick_list() {
    hierarchy_segment* s = loop_start_segment();
    if (s == nullptr) return;
    // The element list is built on demand, and the loop below needs it to offer names.
    if (s->elements == nullptr) {
        gui_show_busy_cursor();
        build_segment_elements(qualifiers.qualified_segment);
    }
    qualifiers.pick_texts.clear();
    qualifiers.pick_texts.emplace_back("(None)");
    for (COUNT i = 0; i < s->element_count; ++i) {
        const char* name = s->elements[i]->name ? s->elements[i]->name : "";
        // Elements whose name starts with a quote or percent sign are left out, so a row in the
        // pick list need not match an element index. The real index is therefore written into the
        // text: if only elements 0 and 3 are eligible, row 2 reads "(3) ...".
        if (name[0] == '"' || name[0] == '%') continue;
        char text[120];
        // The index comes first, so cutting a long name to the buffer size cannot damage it.
        std::snprintf(text, sizeof text, "(%d) %s", i, name);
        qualifiers.pick_texts.emplace_back(text);
    }
    qualifiers.pick_pointers.clear();
    // Pointers are taken only after the last text is added, because growing the vector can move
    // the strings and leave earlier pointers dangling.
    for (std::string& t : qualifiers.pick_texts) qualifiers.pick_pointers.push_back(t.data());
    qualifiers.pick_pointers.push_back(nullptr);
    open_pick_list(obj(QUAL_ELEMENT), qualifiers.pick_pointers.data(), qualifying_element_chosen, kQualifyingElementEvent,
                   PICK_COPY_TEXTS, &qualifiers.dialog.pick);
}

void add_qualifier() {
    hierarchy_segment* s = loop_start_segment();
    if (s == nullptr) return;
    // Trimming comes before the empty test, so a field holding only blanks is refused as empty.
    std::string value = trimmed(xi_get_text(obj(QUAL_VALUE)));
    if (value.size() > static_cast<size_t>(kQualifierValueChars)) value.resize(kQualifierValueChars);
    if (value.empty()) {
        gui_error("No qualifier string has been entered.");
        return;
    }
    if (s->qualifier_count >= kMaxQualifierValues) {
        gui_error("Maximum number of qualifiers exceeded.");
        return;
    }
    for (COUNT i = 0; i < s->qualifier_count; ++i) {
        // The comparison is exact, so values differing only in case count as different.
        if (value == s->qualifier_values[i]) {
            gui_error("Qualifier %s is already in the list.", value.c_str());
            return;
        }
    }
    // The array pointer, capacity and count are passed by address because appending can change
    // them; code must not keep an old copy of the array pointer across this call.
    append_string_to_list(&s->qualifier_values, value.c_str(), &s->qualifier_capacity, &s->qualifier_count, s);
    xi_list_show_last(obj(QUAL_LIST));
    xi_focus_to_quiet(obj(QUAL_VALUE));
    set_on(QUAL_DELETE_ALL, true);
    hierarchy_modified = 1;
}

void delete_selected_qualifier() {
    hierarchy_segment* s = loop_start_segment();
    if (s == nullptr || qualifiers.selected_row < 0) return;
    // Text and row are copied first because unselect_rows clears both before they are used below.
    const std::string text = qualifiers.selected_text;
    const int row = qualifiers.selected_row;
    const int answer = gui_ask("Delete", "Cancel", nullptr, "Delete Qualifier %s?", text.c_str());
    unselect_rows();
    if (answer != 0) return;
    // Stored values are compared in their trimmed form, so that a value
    // read with trailing blanks from an older file is found too.
    COUNT found = -1;
    for (COUNT i = 0; i < s->qualifier_count && found < 0; ++i)
        if (trimmed(s->qualifier_values[i]) == text) found = i;
    // The list row is removed only once a stored value has been found, and the array is changed
    // only if the row removal succeeds, so a failure leaves the stored values as they were.
    if (found < 0 || !xi_list_delete_row(obj(QUAL_LIST), row)) {
        gui_note("Unable to delete qualifier %s", text.c_str());
        return;
    }
    xi_tree_release(s->qualifier_values[found]);
    // Closes the gap and keeps the order: deleting index 1 of A, B, C gives A, C, C, then the
    // count drops to 2 and the spare last slot is nulled so that C is not referenced twice.
    for (COUNT i = found; i + 1 < s->qualifier_count; ++i) s->qualifier_values[i] = s->qualifier_values[i + 1];
    --s->qualifier_count;
    s->qualifier_values[s->qualifier_count] = nullptr;
    if (s->qualifier_count == 0) set_on(QUAL_DELETE_ALL, false);
    xi_list_show_first(obj(QUAL_LIST));
    hierarchy_modified = 1;
}

// Pointer, count and capacity are reset together; a capacity left over from the released array
// would describe memory that is gone. The qualifying element is not touched.
void release_values(hierarchy_segment* s) {
    if (s->qualifier_values != nullptr) xi_tree_release(s->qualifier_values);
    s->qualifier_values = nullptr;
    s->qualifier_count = 0;
    s->qualifier_capacity = 0;
}

void delete_all_qualifiers() {
    hierarchy_segment* s = loop_start_segment();
    if (s == nullptr) return;
    if (gui_ask("Delete", "Cancel", nullptr, "Delete all qualifiers ?") != 0) return;
    // Only the values go. The qualifying element stays, so the loop remains qualified and still
    // counts in the nesting rules.
    release_values(s);
    unselect_rows();
    set_on(QUAL_DELETE_ALL, false);
    xi_list_show_first(obj(QUAL_LIST));
    hierarchy_modified = 1;
}

void initialise_dialog() {
    // The state outlives the dialog, so leftovers from an earlier opening are cleared before
    // anything else.
    qualifiers.dialog.pick = XI_NULL_OBJ;
    qualifiers.selected_row = -1;
    qualifiers.selected_text.clear();
    hierarchy_segment* s = loop_start_segment();
    // For an unqualified loop the add button and the list stay disabled as created, until an
    // element is picked.
    if (s == nullptr || !qualified(s)) return;
    // The qualifying element is named by its entry in the element list,
    // which a segment of a master hierarchy has not built yet.
    if (s->elements == nullptr) {
        gui_show_busy_cursor();
        build_segment_elements(qualifiers.qualified_segment);
    }
    show_qualifying_element(s);
    xi_check(obj(QUAL_INCLUDE_DEFAULT), s->include_default != 0);
    for (int16_t cid : {QUAL_VALUE, QUAL_ADD, QUAL_LIST, QUAL_DELETE_ALL}) set_on(cid, true);
    xi_list_show_first(obj(QUAL_LIST));
}

}  // namespace

// The stored handle can outlast the dialog, so it is returned only while the interface is alive.
XI_OBJ loop_qualifiers_itf() { return xi_itf_alive(qualifiers.dialog.itf) ? qualifiers.dialog.itf : XI_NULL_OBJ; }

// ---------------------------------------------------------------------------
// Rules
// ---------------------------------------------------------------------------

void drop_loop_qualifiers(hierarchy_segment* segment) {
    // Removes both the element and its values; include_default is left unchanged, and setting
    // hierarchy_modified is up to the caller.
    segment->qualifier_element = -1;
    release_values(segment);
}

// Looks for an earlier qualified loop that ends at or after start. With one running from 3 to 9,
// start 5 is inside because 9 >= 5, while start 10 is not. The loop beginning at start itself is
// not counted, so a qualified loop can be opened again for editing.
int is_inside_qualified_loop(COUNT start) {
    if (current_hierarchy == nullptr) return 0;
    for (COUNT s = 0; s < start && s < segment_count; ++s) {
        if (!seg(s)->loop_start || !qualified(seg(s))) continue;
        if (loop_end_of_start(s) >= start) return 1;
    }
    return 0;
}

// Checks the segments after start up to and including the loop's end for a qualified loop start.
// The given loop's own qualifiers do not count.
int surrounds_qualified_loop(COUNT start) {
    if (current_hierarchy == nullptr) return 0;
    const COUNT end = loop_end_of_start(start);
    for (COUNT k = static_cast<COUNT>(start + 1); k <= end; ++k)
        if (seg(k)->loop_start && qualified(seg(k))) return 1;
    return 0;
}

void qualify_loop() {
    const COUNT a = selected_segment();
    if (current_hierarchy == nullptr || a < 0 || !seg(a)->loop_start) return;
    // The two tests cover both directions of nesting; loops that merely follow one another may
    // each be qualified.
    if (is_inside_qualified_loop(a)) {
        gui_error("This %s loop is nested inside a conditional loop, and cannot be qualified.", seg(a)->name);
        return;
    }
    if (surrounds_qualified_loop(a)) {
        gui_error("This %s loop surrounds a conditional loop, and cannot be qualified.", seg(a)->name);
        return;
    }
    open_loop_qualifiers_dialog();
}

// ---------------------------------------------------------------------------
// The dialog
// ---------------------------------------------------------------------------

void open_loop_qualifiers_dialog() {
    // There is one shared state, so a second dialog is refused while one is open.
    if (loop_qualifiers_itf() || selected_segment() < 0) return;
    // The index is saved so that later events keep editing this loop, whatever the selection is by
    // then.
    qualifiers.qualified_segment = selected_segment();
    XI_OBJ_DEF* def = xi_create_itf_def(kLoopQualifiersCid, loop_qualifiers_event, nullptr, "Loop Qualifiers", 0);
    def->three_d = true;
    // With no close box, the dialog is left by OK or Escape, and neither undoes edits.
    def->close_box = false;
    def->modal = true;
    const GUI_RECT frame{4, 8, 104, 448};
    xi_add_rect_def(def, QUAL_RECT, &frame, XI_ATR_VISIBLE, 0, 0);
    XI_OBJ_DEF* form = xi_add_form_def(def, QUAL_FORM);
    char label[40];
    std::snprintf(label, sizeof label, "Qualifying %s", element_noun_lower);
    const GUI_RECT label_rect{8, 16, 16, 280};
    xi_add_text_def(form, QUAL_LABEL, &label_rect, kOn, label);
    XI_OBJ_DEF* element = xi_add_field_def(form, QUAL_ELEMENT, 8, 192, 200, 11, 0x143);
    element->has_button = true;
    element->button_icon_rid = 1026;
    element->fore_color = field_colour;
    const GUI_RECT add_rect{20, 16, 32, 160};
    xi_add_button_def(def, QUAL_ADD, &add_rect, kOff, "Add Qualifier :", XI_BTN_PUSH);
    XI_OBJ_DEF* value = xi_add_field_def(form, QUAL_VALUE, 24, 192, 200, 11, 0x44);
    value->next_cid = QUAL_ELEMENT;
    XI_OBJ_DEF* list = xi_add_list_def(def, QUAL_LIST, 36, 16, 40, kOff);
    list->fore_color = black_colour;
    list->back_color = kLightGrey;
    xi_add_column_def(list, QUAL_LIST_COLUMN, XI_ATR_VISIBLE | XI_ATR_ENABLED, 15 * 8, 15, "Qualifier List");
    // Rectangles run top, left, bottom, right, so both delete buttons share the band from 76 to
    // 88. They start disabled, as each needs something to delete.
    const GUI_RECT delete_selected{76, 16, 88, 224}, delete_all{76, 232, 88, 440};
    xi_add_button_def(def, QUAL_DELETE_SELECTED, &delete_selected, kOff, "Delete Selected Qualifier", XI_BTN_PUSH);
    xi_add_button_def(def, QUAL_DELETE_ALL, &delete_all, kOff, "Delete All Qualifiers", XI_BTN_PUSH);
    const GUI_RECT include_rect{92, 16, 100, 320}, ok_rect{104, 352, 116, 448};
    xi_add_button_def(def, QUAL_INCLUDE_DEFAULT, &include_rect, kOn, "  Include Default Qualifier", XI_BTN_CHECK);
    xi_add_button_def(def, QUAL_OK, &ok_rect, kOn, "OK", XI_BTN_PUSH);
    build_centred_dialog(def, &qualifiers.dialog.itf);
}

void close_loop_qualifiers_dialog() {
    if (!loop_qualifiers_itf()) return;
    remove_pick_list_dialog(qualifiers.dialog);
}

void loop_qualifiers_event(XI_OBJ itf, XI_EVENT* ev) {
    // The pick list code sees each event first; what it reports as handled must not be processed
    // again here.
    if (pick_list_dialog_event(qualifiers.dialog, itf, ev)) return;
    switch (ev->type) {
        case XIE_INIT:
            initialise_dialog();
            break;
        case XIE_BUTTON:
            loop_qualifier_button(xi_get_cid(ev->obj));
            break;
        case XIE_GET_FIRST:
        case XIE_GET_LAST:
        case XIE_GET_NEXT:
        case XIE_GET_PREV:
        case XIE_GET_PERCENT:
        case XIE_CELL_REQUEST:
            // The list asks for its contents through these events, and the answer is written back
            // into ev.
            answer_list_request(loop_start_segment(), ev);
            break;
        case XIE_SELECT:
            select_row(ev);
            break;
        default:
            break;
    }
}

void loop_qualifier_button(int16_t cid) {
    hierarchy_segment* s = loop_start_segment();
    switch (cid) {
        case QUAL_ELEMENT:
            open_element_pick_list();
            break;
        case QUAL_ADD:
            add_qualifier();
            break;
        case QUAL_DELETE_SELECTED:
            delete_selected_qualifier();
            break;
        case QUAL_DELETE_ALL:
            delete_all_qualifiers();
            break;
        case QUAL_INCLUDE_DEFAULT: {
            XI_OBJ box = obj(QUAL_INCLUDE_DEFAULT);
            // The new state is worked out from the box, then written to both box and segment so
            // that the two agree.
            const bool now = !xi_is_checked(box);
            xi_check(box, now);
            if (s != nullptr) s->include_default = now ? 1 : 0;
            hierarchy_modified = 1;
            break;
        }
        case QUAL_OK: {
            // The edits are already stored, so OK only closes the dialog and repaints the segment
            // window at once, if there is one.
            close_loop_qualifiers_dialog();
            const WINDOW win = segment_window_win();
            if (win != NULL_WIN) {
                gui_invalidate_rect(win, nullptr);
                gui_update_now(win);
            }
            break;
        }
        default:
            break;
    }
}

void qualifying_element_chosen(XI_OBJ, XI_EVENT* ev) {
    if (ev->type != kQualifyingElementEvent) return;
    // The pick handle is forgotten before the checks, so it is cleared even when the index is out
    // of range.
    qualifiers.dialog.pick = XI_NULL_OBJ;
    hierarchy_segment* s = loop_start_segment();
    if (s == nullptr || ev->index < 0 || static_cast<size_t>(ev->index) >= qualifiers.pick_texts.size()) return;
    hierarchy_modified = 1;
    for (int16_t cid : {QUAL_VALUE, QUAL_ADD, QUAL_LIST}) set_on(cid, true);
    const std::string& chosen = qualifiers.pick_texts[static_cast<size_t>(ev->index)];
    // No element entry can equal this text, because those have a number after the bracket.
    if (chosen == "(None)") {
        xi_set_text(obj(QUAL_ELEMENT), "");
        s->qualifier_element = -1;
        // Values have no meaning without an element, so choosing none discards them as well.
        // Switching to another element keeps them.
        if (s->qualifier_values != nullptr) {
            release_values(s);
            xi_list_show_first(obj(QUAL_LIST));
        }
        return;
    }
    // Skips the opening bracket, and atoi stops at the closing one: "(12) NAME" gives 12. This
    // relies on the text format built in open_element_pick_list, so the two must change together.
    s->qualifier_element = static_cast<COUNT>(std::atoi(chosen.c_str() + 1));
    if (s->qualifier_count > 0) set_on(QUAL_DELETE_ALL, true);
}
