// The segment attribute window: filling, key rules, the checks of the
// repeat counts, the requirement pick list, renaming, and the commit that
// every action of the segment side runs first.
#include "editor/segment_attributes.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "editor/editor_state.h"
#include "editor/loops.h"
#include "editor/message_dialog.h"
#include "editor/pick_list.h"
#include "editor/segment_window.h"
#include "editor/window_helpers.h"
#include "hierarchy/model.h"

namespace {

// Fills a window with one segment's values and writes the user's edits back into that segment.
// Text put into a field through set_field is also recorded in written_text, so field_edited can
// tell a typed change from a text the window wrote itself. Keys pass accept_key first; leaving a
// repeat or name field then checks or applies it, and commit_segment_attributes does the same for
// whatever is still pending. A commit that returns 0 means a repeat count was refused, and the
// caller must drop its action. The event handler, the commit and the pick list callback share the
// two marks below.
constexpr const char* kAttributeError = "Attribute Error";
// A field that is switched off loses only the enabled bit and stays on screen, so its text can
// still be read.
constexpr uint32_t kOn = XI_ATR_VISIBLE | XI_ATR_ENABLED;
constexpr uint32_t kOff = XI_ATR_VISIBLE;

// Raised by a key in accept_key and lowered by whoever called apply_segment_name, so leaving the
// field and a following commit do not rename twice.
COUNT name_mark = 0;        // the Name field was edited
// While it is set, the next mouse press in the window closes the list; choosing an entry clears it
// as well.
COUNT pick_list_mark = 0;   // the requirement pick list is open

// There is no range check here: a hierarchy must be loaded and the caller must have tested the
// index, through have_current or against segment_count.
hierarchy_segment* seg(COUNT i) { return current_hierarchy->segments[i]; }
// The segment the window edits: the one selected, as the segment buttons
// show it (never the count current_segment holds for several).
COUNT current_index() { return selected_segment(); }
bool have_current() { return current_index() >= 0; }

// Gives the text without trailing white space, so "AB  " reads as "AB" and trailing blanks alone
// never count as an edit. Leading blanks stay. The casts are needed because isspace is undefined
// for negative char values.
std::string field_text(int16_t cid) {
    std::string text = xi_get_text(segment_attribute_field(cid));
    while (text.size() > 1 && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    // The loop above stops at one character, so a text of blanks arrives here as a single blank;
    // it has to become empty for the empty-name test in apply_segment_name to work.
    if (text.size() == 1 && std::isspace(static_cast<unsigned char>(text[0]))) text.clear();
    return text;
}
// What this window last wrote into its fields.
written_field_texts written_text;

// The field's text is now what the segment holds.
void mark_stored(int16_t cid) { written_text.note(cid, field_text(cid)); }

// The text is noted as read back from the field, not as passed in: if the field holds a shortened
// form of it, that form still counts as unedited.
void set_field(int16_t cid, const char* text) {
    xi_set_text(segment_attribute_field(cid), text);
    mark_stored(cid);
}

// Whether the user changed the field (see written_field_texts).
bool field_edited(int16_t cid) {
    // With no segment to edit, or in a field that is switched off, nothing counts as edited, so
    // the commit passes over it.
    if (!have_current() || !(xi_get_attrib(segment_attribute_field(cid)) & XI_ATR_ENABLED)) return false;
    return written_text.edited(cid, field_text(cid));
}
void enable_field(int16_t cid, bool on) { xi_set_attrib(segment_attribute_field(cid), on ? kOn : kOff); }

// Serves both to fill the fields and to undo a refused entry. Since set_field notes the texts,
// both fields count as unedited afterwards and the refused value is not checked a second time.
void show_repeat_fields(const hierarchy_segment* s) {
    char text[24];
    std::snprintf(text, sizeof text, "%d", s->repeat_min);
    set_field(SEG_ATTR_REPEAT_MIN, text);
    format_repeat_max(s->repeat_max, text, sizeof text);
    set_field(SEG_ATTR_REPEAT_MAX, text);
}

// Leaves the field as the user typed it, whereas check_repeat_min and check_repeat_max put the
// stored counts back when they refuse.
void refuse(const char* text) {
    gui_beep();
    show_message_dialog(kAttributeError, text);
}

// The ASCII control codes. The digit rule lets them through, so editing keys work where only
// digits may be typed.
bool is_control_key(int chr) { return chr < 32 || chr == 127; }

// The part of a repeat-max text from its first '>' names "unbounded" only
// as "> 1" or ">1".
bool unbounded_text_valid(const char* text) {
    // A text without '>' passes here and is judged as a number by the caller. The comparison runs
    // to the end of the text, so ">1" passes while ">", ">2" and ">10" fail.
    const char* from = std::strchr(text, '>');
    return from == nullptr || std::strcmp(from, "> 1") == 0 || std::strcmp(from, ">1") == 0;
}

// Needs a current segment. The handle that comes back must replace the stored one, because later
// calls such as xi_check go through s->button.
void rebuild_current_button(gui_color colour, bool check) {
    hierarchy_segment* s = seg(current_index());
    s->button = rebuild_list_button(segment_window_itf(), s->name, s->button_cid, colour);
    if (check) xi_check(s->button, true);
}

// Keys of the fields: the rules of each field.  False refuses the key.
bool accept_key(int16_t cid, int chr) {
    // Enter never goes into a field: a line break in a text would split its
    // line in the checkpoint file.
    if (chr == K_ENTER || chr == '\n') return false;
    // A case that returns has settled the key by itself; a case that breaks reaches the end, where
    // an accepted repeat key marks the hierarchy as modified.
    switch (cid) {
        case SEG_ATTR_DESCRIPTION:
            hierarchy_modified = 1;
            return true;
        case SEG_ATTR_NAME:
            hierarchy_modified = 1;
            name_mark = 1;
            return true;
        case SEG_ATTR_REQ:
            // Filled from the pick list only: keys that move pass, keys that
            // would change the text (Backspace and Delete too) do not.
            return chr >= 256 || (is_control_key(chr) && chr != K_BACKSPACE && chr != K_DEL);
        // The first segment of a loop keeps its own counts at 1. When controlling_loop is set the
        // test is skipped, since the field then stands for the loop's repeat max (see
        // check_loop_repeat_max).
        case SEG_ATTR_REPEAT_MAX:
            if (have_current() && !controlling_loop && seg(current_index())->loop_start) {
                refuse("Repeat min and repeat max attributes for the first segment of a loop must be 1.");
                return false;
            }
            // Only Repeat Max takes '>'. Its other keys fall into the digit rule of Repeat Min,
            // which also turns away a minus sign.
            if (chr == '>') break;
            [[fallthrough]];
        case SEG_ATTR_REPEAT_MIN:
            // Navigation keys (256 and up) pass; they are no characters.
            if (chr < 256 && !(chr >= '0' && chr <= '9') && !is_control_key(chr)) {
                gui_beep();
                return false;
            }
            break;
        default:
            return true;
    }
    hierarchy_modified = 1;
    return true;
}

// Puts the window below the controls window, which therefore has to be open already. With a
// controls bottom of 100 and a title height of 20 the top is 122: the title height leaves room for
// this window's own title bar, and 2 is the gap.
GUI_RECT first_attributes_rect(const XI_OBJ_DEF* def) {
    GUI_RECT c{}, extent{};
    const WINDOW controls = editor_window_win[SLOT_SEGMENT_CONTROLS];
    gui_get_outer_rect(controls, &c);
    const int t = gui_get_value(controls, GUI_VAL_TITLE_HEIGHT);
    xi_def_extent(def, &extent);
    GUI_RECT r;
    r.top = c.bottom + t + 2;
    r.left = c.left;
    r.bottom = r.top + gui_rect_height(extent);
    r.right = r.left + gui_rect_width(extent);
    return r;
}

void add_label(XI_OBJ_DEF* form, int16_t cid, GUI_RECT r, const char* text) {
    xi_add_text_def(form, cid, &r, XI_ATR_VISIBLE | XI_ATR_ENABLED, text);
}

// Fields share one column, 140 to 232. The next links form a ring: Description, Name, Req, Repeat
// Max, Repeat Min and back to Description. Depth links to itself and Record Size leads to
// Description, so neither is part of the ring.
XI_OBJ_DEF* add_field(XI_OBJ_DEF* form, int16_t cid, int v, int buf_len, uint32_t attrib, int16_t next) {
    XI_OBJ_DEF* f = xi_add_field_def(form, cid, v, 140, 92, buf_len, attrib);
    f->fore_color = field_colour;
    f->back_color = kLightGrey;
    f->next_cid = next;
    return f;
}

}  // namespace

XI_OBJ segment_attributes_itf() { return editor_window_itf[SLOT_SEGMENT_ATTRIBUTES]; }
// Looks the field up on every call, so no handle outlives a window that is closed and built again.
XI_OBJ segment_attribute_field(int16_t cid) { return xi_get_obj(segment_attributes_itf(), cid); }

// Describes the whole window first, then places, builds and registers it. The editable fields
// other than Req start switched off; show_segment_attributes turns them on once there is a segment
// to show.
void build_segment_attributes_window() {
    char title[40], name_label[40], req_label[40];
    std::snprintf(title, sizeof title, "%s Attributes", segment_noun);
    std::snprintf(name_label, sizeof name_label, "%s Name", segment_noun);
    std::snprintf(req_label, sizeof req_label, "%s Req", segment_noun);
    XI_OBJ_DEF* def = xi_create_itf_def(kSegmentAttributesCid, segment_attributes_event, nullptr, title, 0);
    def->menubar_rid = MENUBAR_HIERARCHY;
    def->close_box = false;
    def->three_d = true;
    const GUI_RECT back{4, 8, 120, 278};
    xi_add_rect_def(def, SEG_ATTR_BACKGROUND, &back, XI_ATR_VISIBLE, 0, kLightGrey);
    XI_OBJ_DEF* form = xi_add_form_def(def, SEG_ATTR_FORM);
    add_label(form, SEG_ATTR_DESCRIPTION_LABEL, {6, 16, 14, 184}, "Description");
    xi_add_line_def(form, SEG_ATTR_LINE_TOP, 14, 16, 272, XI_ATR_VISIBLE);
    XI_OBJ_DEF* description = xi_add_field_def(form, SEG_ATTR_DESCRIPTION, 16, 16, 252, 81, kOff);
    description->multi_line = true;
    // Replaces the one-line rectangle with one that reaches down to 40, where the lower line is
    // drawn, so that the description can take several lines.
    description->rect = GUI_RECT{16, 16, 40, 268};
    description->fore_color = field_colour;
    description->back_color = kLightGrey;
    description->next_cid = SEG_ATTR_NAME;
    xi_add_line_def(form, SEG_ATTR_LINE_BOTTOM, 40, 16, 272, XI_ATR_VISIBLE);
    add_label(form, SEG_ATTR_NAME_LABEL, {48, 16, 56, 160}, name_label);
    // The 11 goes with apply_segment_name, which keeps ten characters: ten and a terminator.
    add_field(form, SEG_ATTR_NAME, 48, 11, kOff, SEG_ATTR_REQ);
    add_label(form, SEG_ATTR_REQ_LABEL, {60, 16, 68, 224}, req_label);
    XI_OBJ_DEF* req = add_field(form, SEG_ATTR_REQ, 60, 36, kOn, SEG_ATTR_REPEAT_MAX);
    req->has_button = true;
    req->button_icon_rid = 1026;
    add_label(form, SEG_ATTR_DEPTH_LABEL, {72, 16, 80, 160}, "Looping Depth");
    add_field(form, SEG_ATTR_DEPTH, 72, 3, kOff, SEG_ATTR_DEPTH);
    add_label(form, SEG_ATTR_REPEAT_MAX_LABEL, {84, 16, 92, 160}, "Repeat Max");
    add_field(form, SEG_ATTR_REPEAT_MAX, 84, 7, kOff, SEG_ATTR_REPEAT_MIN);
    add_label(form, SEG_ATTR_REPEAT_MIN_LABEL, {96, 16, 104, 160}, "Repeat Min");
    add_field(form, SEG_ATTR_REPEAT_MIN, 96, 7, kOff, SEG_ATTR_DESCRIPTION);
    // The Record Size field exists only for format 'F'. show_segment_attributes makes the same
    // test before it writes to the field, so the two conditions must stay alike.
    if (current_hierarchy != nullptr && current_hierarchy->format_type == 'F') {
        add_label(form, SEG_ATTR_RECORD_SIZE_LABEL, {108, 16, 116, 160}, "Record Size");
        add_field(form, SEG_ATTR_RECORD_SIZE, 108, 8, kOff, SEG_ATTR_DESCRIPTION);
    }
    // The position is worked out from the extent of the definition, so every control has to be
    // added before this call.
    place_segment_side_window(SLOT_SEGMENT_ATTRIBUTES, def, first_attributes_rect(def));
    mark_field_defs(def);
    XI_OBJ itf = xi_build_from_def(def, XI_NULL_OBJ);
    // The handles are registered and the marks reset before xi_run_pending, so an event handled
    // there finds the new window and no leftovers of an earlier one.
    editor_window_itf[SLOT_SEGMENT_ATTRIBUTES] = itf;
    editor_window_win[SLOT_SEGMENT_ATTRIBUTES] = xi_get_window(itf);
    name_mark = 0;
    pick_list_mark = 0;
    written_text.clear();
    xi_run_pending();
    xi_tree_release(def);
}

// Answers the toolkit through ev->refused, which it sets for a key the field rules reject, a
// repeat count that fails its check, and focus on a field that is switched off.
void segment_attributes_event(XI_OBJ itf, XI_EVENT* ev) {
    const int16_t cid = xi_get_cid(ev->obj);
    switch (ev->type) {
        case XIE_CHAR_FIELD:
            if (!accept_key(cid, ev->chr)) ev->refused = true;
            break;
        case XIE_CHG_FIELD:
            // Depth and Record Size are missing here because the window computes them; a change in
            // them is no edit.
            if (cid == SEG_ATTR_DESCRIPTION || cid == SEG_ATTR_REPEAT_MIN || cid == SEG_ATTR_REPEAT_MAX ||
                cid == SEG_ATTR_REQ || cid == SEG_ATTR_NAME)
                hierarchy_modified = 1;
            break;
        case XIE_OFF_FIELD:
            if (cid == SEG_ATTR_REPEAT_MIN || cid == SEG_ATTR_REPEAT_MAX) {
                // An untouched count is let go unchecked, so a stored value that the checks would
                // refuse does not hold the user in the field.
                if (multi_select || !field_edited(cid)) break;
                const int accepted = cid == SEG_ATTR_REPEAT_MIN ? check_repeat_min() : check_repeat_max();
                if (!accepted)
                    ev->refused = true;
                else if (have_current())
                    show_looping_depth(current_index());
            } else if (cid == SEG_ATTR_NAME && name_mark) {
                apply_segment_name();
                name_mark = 0;
            }
            break;
        case XIE_ON_FIELD:
            if (!(xi_get_attrib(ev->obj) & XI_ATR_ENABLED)) ev->refused = true;
            break;
        case XIE_GUI_POST_EVENT:
            if (ev->gui.type == E_MOUSE_DOWN && pick_list_mark) {
                close_pick_lists(itf, XI_NULL_OBJ);
                pick_list_mark = 0;
            }
            break;
        case XIE_INIT:
            set_initial_segment_side_menu(xi_get_window(itf));
            if (current_segment >= 0) enable_segment_controls();
            pick_list_mark = 0;
            // With several segments selected, current_segment holds their number and not an index,
            // so the first selected row is shown instead.
            show_segment_attributes(multi_select ? first_selected_segment() : current_segment);
            break;
        case XIE_BUTTON:
            if (cid != SEG_ATTR_REQ) break;
            // The choice rewrites the repeat counts, so pending edits must be stored or refused
            // before the list opens; a refused count keeps it closed.
            if (commit_segment_attributes() && have_current()) {
                XI_OBJ pick;
                open_pick_list(ev->obj, const_cast<char**>(requirement_choices), segment_requirement_chosen, 0,
                               PICK_COPY_POINTERS, &pick);
                pick_list_mark = 1;
            }
            break;
        case XIE_CLEANUP:
            store_window_geometry(SLOT_SEGMENT_ATTRIBUTES, xi_get_window(itf));
            break;
        case XIE_COMMAND:
            do_segment_window_command(ev->tag);
            break;
        default:
            break;
    }
}

void enable_segment_attributes(bool enable) {
    const WINDOW win = editor_window_win[SLOT_SEGMENT_ATTRIBUTES];
    if (win != NULL_WIN) gui_enable_window(win, enable);
}

// Overwrites every field and notes the new texts, so typed text that has not been committed is
// lost; commit first where it matters. An index out of range, usually -1, empties the fields and
// switches the editable ones off.
void show_segment_attributes(COUNT index) {
    XI_OBJ itf = segment_attributes_itf();
    if (!itf) return;
    set_field(SEG_ATTR_DESCRIPTION, "");
    const bool flat = current_hierarchy != nullptr && current_hierarchy->format_type == 'F';
    char text[120];
    if (current_hierarchy == nullptr || index < 0 || index >= segment_count) {
        std::snprintf(text, sizeof text, "%s Attributes", segment_noun);
        xi_set_text(itf, text);
        for (int16_t cid : {SEG_ATTR_DEPTH, SEG_ATTR_REPEAT_MIN, SEG_ATTR_REPEAT_MAX, SEG_ATTR_REQ, SEG_ATTR_NAME})
            set_field(cid, "");
        if (flat) set_field(SEG_ATTR_RECORD_SIZE, "");
        for (int16_t cid : {SEG_ATTR_DESCRIPTION, SEG_ATTR_REPEAT_MIN, SEG_ATTR_REPEAT_MAX, SEG_ATTR_REQ, SEG_ATTR_NAME})
            enable_field(cid, false);
        return;
    }
    const hierarchy_segment* s = seg(index);
    std::snprintf(text, sizeof text, "%s Attributes", s->name);
    xi_set_text(itf, text);
    set_field(SEG_ATTR_DESCRIPTION, s->description);
    set_field(SEG_ATTR_NAME, s->name);
    set_field(SEG_ATTR_REQ, requirement_text(s->requirement, 'F', "<unknown>"));
    show_looping_depth(index);
    show_repeat_fields(s);
    if (flat) {
        // The record size is the end column of the last element, which relies on the elements
        // being in column order. A segment without an element array counts the length of its name,
        // and an empty array gives 0.
        int size = 0;
        if (s->elements == nullptr)
            size = static_cast<int>(std::strlen(s->name));
        else if (s->element_count > 0)
            size = s->elements[s->element_count - 1]->end_column;
        std::snprintf(text, sizeof text, "%d", size);
        set_field(SEG_ATTR_RECORD_SIZE, text);
    }
    for (int16_t cid : {SEG_ATTR_DESCRIPTION, SEG_ATTR_REPEAT_MIN, SEG_ATTR_REPEAT_MAX, SEG_ATTR_REQ, SEG_ATTR_NAME})
        enable_field(cid, true);
}

// show_segment_attributes sets a title with the segment noun, so the plain title has to be written
// after it.
void clear_segment_attributes() {
    show_segment_attributes(-1);
    if (segment_attributes_itf()) xi_set_text(segment_attributes_itf(), "Attributes");
    enable_segment_attributes(false);
}

// Also stores the freshly computed depth in the segment. The number shown is one higher when the
// segment itself repeats: depth 1 with a repeat max of 5 shows 2, while s->depth stays 1.
void show_looping_depth(COUNT index) {
    if (current_hierarchy == nullptr || index < 0 || index >= segment_count) return;
    hierarchy_segment* s = seg(index);
    s->depth = loop_depth_at(index);
    char text[16];
    std::snprintf(text, sizeof text, "%d", s->repeat_max == 1 ? s->depth : s->depth + 1);
    set_field(SEG_ATTR_DEPTH, text);
}

// Returns 1 when there is nothing to commit, so callers can go on without a window or a selection.
// Description and name cannot make it fail: an empty name is put back and the commit continues.
// Only a refused repeat count returns 0.
int commit_segment_attributes() {
    if (!have_current() || !segment_attributes_itf()) return 1;
    hierarchy_segment* s = seg(current_index());
    if (field_edited(SEG_ATTR_DESCRIPTION)) {
        std::snprintf(s->description, sizeof s->description, "%s", field_text(SEG_ATTR_DESCRIPTION).c_str());
        mark_stored(SEG_ATTR_DESCRIPTION);
    }
    if (name_mark) {
        apply_segment_name();
        name_mark = 0;
    }
    // Only what the user changed is checked (see field_edited); a typed
    // repeat min is weighed against the repeat max first.
    const bool min_typed = field_edited(SEG_ATTR_REPEAT_MIN);
    // With a stored max of 3 and a typed min of 5, check_repeat_max finds 3 < 5, restores both
    // fields and returns 0, so check_repeat_min is not reached.
    if ((min_typed || field_edited(SEG_ATTR_REPEAT_MAX)) && !check_repeat_max()) return 0;
    if (min_typed && !check_repeat_min()) return 0;
    return 1;
}

// Returns 1 without looking at the text when the fields belong to a loop, several segments are
// selected or none is current. A refusal restores the stored counts and returns 0.
int check_repeat_min() {
    if (controlling_loop || multi_select || !have_current()) return 1;
    hierarchy_segment* s = seg(current_index());
    const std::string min_text = field_text(SEG_ATTR_REPEAT_MIN);
    const std::string max_text = field_text(SEG_ATTR_REPEAT_MAX);
    const LONG min = std::atol(min_text.c_str());
    // A max that starts with '>' becomes -1, the stored form of "unbounded", which the comparison
    // below leaves out.
    const LONG max = !max_text.empty() && max_text[0] == '>' ? -1 : std::atol(max_text.c_str());
    // Has to come before the cast to COUNT further down, which relies on this upper limit.
    if (min > 32767) {
        gui_beep();
        // The fields are restored before the dialog opens, so if the dialog takes the focus away,
        // the field no longer counts as edited.
        show_repeat_fields(s);
        show_message_dialog(kAttributeError, "Repeat min attribute out of range 0 - 32767.");
        return 0;
    }
    if (max != -1 && min > max) {
        gui_beep();
        show_repeat_fields(s);
        show_message_dialog(kAttributeError, "Repeat min attribute must be less than or equal to repeat max.");
        return 0;
    }
    mark_stored(SEG_ATTR_REPEAT_MIN);
    // Typing the same number again changes nothing else, so a segment with requirement 'I' keeps
    // it.
    if (min == s->repeat_min) return 1;
    s->repeat_min = static_cast<COUNT>(min);
    // The min decides the requirement: 0 makes the segment optional, 1 or more mandatory. The Req
    // field and the button colour are changed along with it so that all three agree.
    s->requirement = min > 0 ? 'M' : 'O';
    set_field(SEG_ATTR_REQ, min > 0 ? "Mandatory" : "Optional");
    rebuild_current_button(min > 0 ? mandatory_colour : black_colour, false);
    return 1;
}

// Also called by the commit when only the min was typed, and then works with the stored max. On
// success it refreshes the looping depth, which depends on the max.
int check_repeat_max() {
    if (controlling_loop || multi_select || !have_current()) return 1;
    hierarchy_segment* s = seg(current_index());
    const LONG min = std::atol(field_text(SEG_ATTR_REPEAT_MIN).c_str());
    const std::string text = field_text(SEG_ATTR_REPEAT_MAX);
    // An untouched Repeat Max stands for the stored value, which its field
    // may show cut or the checks would refuse: it is neither checked on its
    // own nor stored again, but a typed repeat min is still weighed against it.
    const bool typed = field_edited(SEG_ATTR_REPEAT_MAX);
    const bool valid = !typed || unbounded_text_valid(text.c_str());
    // Three sources: the stored value for an untouched field, -1 for a text with '>', otherwise
    // the typed number. An empty typed text reads as 0 and is refused below.
    const LONG max =
        !typed ? s->repeat_max : std::strchr(text.c_str(), '>') != nullptr ? -1 : std::atol(text.c_str());
    // An unbounded max fits any min. If neither field was edited the pair passes whatever it
    // holds, so old data does not block the user's next action.
    const bool min_fits = max == -1 || max >= min || (!typed && !field_edited(SEG_ATTR_REPEAT_MIN));
    if (valid && (max != 0 || !typed) && min_fits) {
        if (typed) {
            s->repeat_max = max;
            mark_stored(SEG_ATTR_REPEAT_MAX);
        }
        show_looping_depth(current_index());
        return 1;
    }
    gui_beep();
    // Restoring the fields also ends their edited state. The choice of message below therefore
    // uses valid and typed as they were worked out before.
    show_repeat_fields(s);
    gui_beep();
    if (!valid)
        show_message_dialog(kAttributeError, "Invalid repeat max specification. Use >1 notation.");
    else if (typed && max == 0)
        show_message_dialog(kAttributeError, "Repeat max attribute must be greater than zero.");
    else
        show_message_dialog(kAttributeError, "Repeat max attribute must be greater than or equal to repeat min.");
    return 0;
}

// Judges the field as the repeat max of a loop. It stores nothing and leaves a refused text in
// place, so storing the value is up to the caller.
int check_loop_repeat_max() {
    const std::string text = field_text(SEG_ATTR_REPEAT_MAX);
    if (!unbounded_text_valid(text.c_str())) {
        refuse("Invalid repeat max specification. use >1 notation.");
        return 0;
    }
    // An empty text reads as 0 and is refused here as well.
    if (std::strchr(text.c_str(), '>') == nullptr && std::atol(text.c_str()) == 0) {
        refuse("Loop repeat max attribute must be greater than zero.");
        return 0;
    }
    return 1;
}

// Takes the requirement from the text of the Req field. An index outside 0 to 2 leaves that text
// alone, so the requirement already shown is applied again.
void segment_requirement_chosen(XI_OBJ, XI_EVENT* ev) {
    pick_list_mark = 0;
    if (!have_current()) return;
    if (ev->index >= 0 && ev->index < 3) set_field(SEG_ATTR_REQ, requirement_choices[ev->index]);
    hierarchy_modified = 1;
    hierarchy_segment* s = seg(current_index());
    const std::string req = field_text(SEG_ATTR_REQ);
    gui_color colour = black_colour;
    if (req == "Optional") {
        s->requirement = 'O';
        // An optional segment may be absent, hence 0; the first segment of a loop must keep its
        // min of 1.
        s->repeat_min = s->loop_start ? 1 : 0;
    } else if (req == "Mandatory") {
        s->requirement = 'M';
        colour = mandatory_colour;
        // Mandatory needs a min of at least 1: counts 0 and 5 become 1 and 5, while a min of 3
        // stays. A max of 0 is raised too, because otherwise the new min would exceed it.
        if (s->repeat_max != 0 && s->repeat_min == 0) s->repeat_min = 1;
        if (s->repeat_max == 0 && s->repeat_min == 0) s->repeat_min = 1, s->repeat_max = 1;
    } else if (req == "Identifier") {
        s->requirement = 'I';
    }
    show_repeat_fields(s);
    rebuild_current_button(colour, true);
}

// Leaves name_mark to the caller. An empty name is reported and replaced by the stored one, and
// the segment stays as it was.
void apply_segment_name() {
    if (!have_current()) return;
    hierarchy_segment* s = seg(current_index());
    std::string name = field_text(SEG_ATTR_NAME);
    if (name.size() > 10) name.resize(10);
    if (name.empty()) {
        gui_error("A NULL %s name is invalid!", segment_noun_lower);
        set_field(SEG_ATTR_NAME, s->name);
        return;
    }
    std::snprintf(s->name, sizeof s->name, "%s", name.c_str());
    const std::string req = field_text(SEG_ATTR_REQ);
    rebuild_current_button(req == "Mandatory" ? mandatory_colour : black_colour, true);
    // Refills the whole window because more than the Name field depends on the name: the title
    // shows it, and Record Size is its length when the segment has no element array.
    show_segment_attributes(current_index());
    // In format 'E' the first element holds the segment's tag as a quoted literal and must follow
    // the rename. "REF" gives a name of five characters with its quotes, but min and max length
    // "3", since the quotes are not counted.
    if (current_hierarchy->format_type == 'E' && s->elements != nullptr && s->element_count > 0) {
        hierarchy_element* tag = s->elements[0];
        char quoted[24];
        std::snprintf(quoted, sizeof quoted, "\"%s\"", s->name);
        // quoted lives only in this block, so the element must point to the copy made for the
        // hierarchy.
        tag->name = copy_hierarchy_text(current_hierarchy, quoted);
        // The tag literal states the length of its text.
        std::snprintf(tag->min_length, sizeof tag->min_length, "%d", static_cast<int>(std::strlen(s->name)));
        std::snprintf(tag->max_length, sizeof tag->max_length, "%d", static_cast<int>(std::strlen(s->name)));
    }
}
