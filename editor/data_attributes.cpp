/*
 * Builds the window for the attributes of the selected element or component, fills its fields from
 * that item and writes edits back into it. Filling goes through show_data_attributes, which notes
 * in written_text what it wrote, so that leaving a field can tell an edit from a mere visit.
 * Events enter at data_attributes_event: keys and pastes set marks, leaving a field runs the store
 * or check that belongs to it, and pick lists report to attribute_pick_chosen. The item is looked
 * up from the selection when it is needed rather than remembered, so the selection has to stay on
 * an item until its edits have been applied.
 */
#include "editor/data_attributes.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "editor/attribute_tables.h"
#include "editor/composite_window.h"
#include "editor/pick_list.h"
#include "editor/data_window.h"
#include "editor/editor_state.h"
#include "editor/message_dialog.h"
#include "editor/window_helpers.h"
#include "hierarchy/loaders.h"
#include "hierarchy/standards_list.h"
#include "hierarchy/text_fields.h"
#include "toolkit/gui.h"

// Set by a key or a paste in the Description field and cleared when the field is left or the
// window is filled again. While it is 0, leaving the field stores nothing.
COUNT description_mark = 0;
COUNT name_mark = 0;
// The three pick marks are 1 while the matching list is open, and go back to 0 on an accepted
// choice or in close_window_pick_lists.
COUNT requirement_pick_mark = 0;
COUNT type_pick_mark = 0;
COUNT justification_pick_mark = 0;
// Receives the choices of the segment requirement list, which shares attribute_pick_chosen. Null
// is allowed and drops the choice.
void (*segment_requirement_chosen_hook)(XI_OBJ itf, XI_EVENT* ev) = nullptr;

namespace {

// Visible characters of the typed fields.  Names and defaults are held to
// what the long literal and default records store.
constexpr int kDescriptionChars = 80;
// add_field asks the toolkit for one character more than this, and apply_data_name cuts longer
// text to it before storing.
constexpr int kNameChars = 97;
constexpr int kDefaultChars = 97;

constexpr const char* kAttributeError = "Attribute Error";
// The letters are upper case and compared as such. strchr also matches the terminating zero, which
// is why edit_line_key tests for c > 0 before searching here.
constexpr const char* kEditFormats = "DHLPTX";

// Read from the slot at every call, so a window that was built again is found without resetting
// anything here.
XI_OBJ attributes_itf() { return editor_window_itf[SLOT_DATA_ATTRIBUTES]; }

bool is_edi() { return current_hierarchy != nullptr && current_hierarchy->format_type == 'E'; }

// Null when there is no hierarchy or the segment index lies outside 0 to segment_count - 1;
// callers test for it before touching elements.
hierarchy_segment* shown_segment() {
    if (current_hierarchy == nullptr || current_segment < 0 || current_segment >= segment_count) return nullptr;
    return current_hierarchy->segments[current_segment];
}

// Trailing space is dropped before any comparison or store, so a field holding nothing but blanks
// counts as empty.
std::string field_text(int16_t cid) {
    std::string text = xi_get_text(data_attribute_field(cid));
    hierarchy_text::trim_trailing_space(text);
    return text;
}

// What this window last wrote into its fields.
written_field_texts written_text;

// The field's text is now what the item holds.
void mark_stored(int16_t cid) { written_text.note(cid, field_text(cid)); }

// Null text is shown as an empty field. The text is noted as read back from the field and not as
// passed in, so whatever the field made of it is not mistaken for an edit later.
void set_field(int16_t cid, const char* text) {
    xi_set_text(data_attribute_field(cid), text ? text : "");
    mark_stored(cid);
}

void set_number(int16_t cid, int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%1d", value);
    set_field(cid, text);
}

// Changes the enabled bit and keeps the other attributes. A field missing from the current layout
// is skipped, which lets show_data_attributes run through one list for both layouts.
void enable(int16_t cid, bool on) {
    XI_OBJ obj = data_attribute_field(cid);
    if (!obj) return;
    uint32_t a = xi_get_attrib(obj);
    a = on ? (a | XI_ATR_ENABLED) : (a & ~XI_ATR_ENABLED);
    xi_set_attrib(obj, a);
}

// A missing field counts as disabled, so data_field_edited reports no edit for Start Col in the
// EDI layout or for EDI Position in the other.
bool enabled(int16_t cid) {
    XI_OBJ obj = data_attribute_field(cid);
    return obj && (xi_get_attrib(obj) & XI_ATR_ENABLED) != 0;
}

// A name of 97 characters plus the 11 of " Attributes" needs 109 bytes with the terminator, which
// fits; longer names would be cut by snprintf.
void set_title(const char* name) {
    char title[160];
    std::snprintf(title, sizeof title, "%s Attributes", name);
    xi_set_text(attributes_itf(), title);
}

// The items among which the shown item lies and its index there: the
// segment's elements, or the components of the composite.
struct sibling_view {
    // Points into the array of the segment or composite and owns nothing, so a view should not be
    // kept across adding or removing items.
    hierarchy_element** items = nullptr;
    COUNT count = 0;
    // Stays -1 when no item is shown. The checks then return 1, so that leaving a field is not
    // refused for want of an item.
    COUNT index = -1;
};
sibling_view shown_siblings() {
    sibling_view v;
    hierarchy_segment* s = shown_segment();
    const data_item_position at = single_selected_item();
    if (s == nullptr || at.element < 0) return v;
    if (at.component >= 0) {
        hierarchy_element* composite = s->elements[at.element];
        v.items = composite->components;
        v.count = composite->component_count;
        v.index = at.component;
    } else {
        v.items = s->elements;
        v.count = s->element_count;
        v.index = at.element;
    }
    return v;
}

// The one element selected (not a component); -1 when there is none.
COUNT single_selected_element() {
    const data_item_position at = single_selected_item();
    // A selected component also gives -1, which makes Simple and Composite do nothing for it.
    return at.component < 0 ? at.element : static_cast<COUNT>(-1);
}

void refuse_with(const char* message) {
    show_message_dialog(kAttributeError, message);
}

// The Default Data field and its label follow the requirement and class.
void enable_default_for(const hierarchy_element* item) {
    // An element of class D with requirement O gets the field enabled; turning it into an
    // identifier (I) disables it, as does the class of a literal (L) or system variable (V).
    const bool on = item->requirement != 'I' && item->element_class != 'L' && item->element_class != 'V';
    enable(DA_DEFAULT, on);
    enable(DA_DEFAULT_LABEL, on);
}

void release_text(char** text) {
    // The pointer is cleared after the release, so later tests for null see that there is no text
    // and a second call does no harm.
    if (*text != nullptr) xi_tree_release(*text);
    *text = nullptr;
}

void close_window_pick_lists() {
    // The marks are reset together with the closing, or they would still report a list as open.
    close_pick_lists(attributes_itf(), XI_NULL_OBJ);
    requirement_pick_mark = 0;
    type_pick_mark = 0;
    justification_pick_mark = 0;
}

// An empty line accepts nothing but a format letter, which is expanded to its prefix: typing d
// gives "D:" with the caret at position 2, behind the colon. Later keys go into the line as typed,
// with letters raised to upper case.
void edit_line_key(XI_OBJ field, XI_EVENT* ev) {
    std::string text = xi_get_text(field);
    hierarchy_text::trim_trailing_space(text);
    const int c = ev->chr;
    if (text.empty()) {
        // toupper is defined for unsigned char values and EOF, so key codes outside 0 to 127 are
        // passed by unchanged.
        const int up = c >= 0 && c < 128 ? std::toupper(c) : c;
        // Refused in either case below: the prefix written by xi_set_text replaces the key, and
        // letting it through as well would give the letter twice.
        ev->refused = true;
        if (c > 0 && c < 128 && std::strchr(kEditFormats, up) != nullptr) {
            // 1. The format letter becomes the prefix "X:".
            const char prefix[3] = {static_cast<char>(up), ':', '\0'};
            xi_set_text(field, prefix);
            xi_set_selection(field, 2, 2);
            hierarchy_modified = 1;
        } else if (c >= 32 && c != 127 && c < 256) {
            // 2. Any other printable key is explained.
            gui_beep();
            show_message_dialog("Edit Input", "Character is not a valid edit format (T, L, D, H, X, P).");
        }
        return;
    }
    // 3. A line that holds text already: key 255 is refused, letters go in upper case.
    if (c == 255) {
        ev->refused = true;
        return;
    }
    if (c >= 0 && c < 128 && std::isalpha(c)) ev->chr = std::toupper(c);
    hierarchy_modified = 1;
}

// Turns the selected composite into a simple element and discards its components. Without a single
// selected element, or with one that is simple already, nothing changes.
void simple_pressed() {
    hierarchy_segment* s = shown_segment();
    const COUNT index = single_selected_element();
    if (s == nullptr || index < 0) return;
    hierarchy_element* e = s->elements[index];
    if (!is_composite(e)) return;
    xi_check(data_attribute_field(DA_SIMPLE), true);
    xi_check(data_attribute_field(DA_COMPOSITE), false);
    e->data_type[0] = '\0';
    // The composite window goes before the components do, because its buttons stand for them.
    remove_composite_window();
    while (e->component_count > 0) remove_component_node(e, static_cast<COUNT>(e->component_count - 1));
    rebuild_item_button(index, -1);
    if (is_edi()) {
        // A composite has its lengths emptied by composite_pressed, so a simple EDI element starts
        // again with a length of 1.
        std::strcpy(e->min_length, "1");
        std::strcpy(e->max_length, "1");
    }
    show_data_attributes(index, -1);
    hierarchy_modified = 1;
}

// Turns the selected element into a composite, marked by the data type "C". One that carries this
// type already is left alone, so its components are not loaded a second time.
void composite_pressed() {
    hierarchy_segment* s = shown_segment();
    const COUNT index = single_selected_element();
    if (s == nullptr || index < 0) return;
    hierarchy_element* e = s->elements[index];
    if (std::strcmp(e->data_type, "C") == 0) return;
    xi_check(data_attribute_field(DA_SIMPLE), false);
    xi_check(data_attribute_field(DA_COMPOSITE), true);
    std::strcpy(e->data_type, "C");
    // When the name is that of a known composite its components are loaded now, before the button
    // is rebuilt and the composite window opens, so that both find them.
    if (e->name != nullptr && is_master_composite(e->name)) load_composite_components(e);
    rebuild_item_button(index, -1);
    remove_composite_window();
    current_element = index;   // the composite window opens on the current element
    open_composite_window();
    // The lengths of a composite come from its components and not from typing. They are emptied
    // before show_data_attributes reads them for the fields.
    e->min_length[0] = '\0';
    e->max_length[0] = '\0';
    show_data_attributes(index, -1);
    hierarchy_modified = 1;
}

}  // namespace

// Gives the null object while the window does not exist; enable and enabled rely on that.
XI_OBJ data_attribute_field(int16_t cid) {
    XI_OBJ itf = attributes_itf();
    return itf ? xi_get_obj(itf, cid) : XI_NULL_OBJ;
}

// Compares the field with the text last noted for it, so a value that was changed and then typed
// back, such as 10 to 12 to 10, is no edit. Disabled fields and an empty selection give 0.
int data_field_edited(int16_t cid) {
    if (!enabled(cid) || shown_data_item() == nullptr) return 0;
    return written_text.edited(cid, field_text(cid)) ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Building the window
// ---------------------------------------------------------------------------

namespace {

XI_OBJ_DEF* add_label(XI_OBJ_DEF* form, int16_t cid, int row, int right, const char* text) {
    GUI_RECT r{row, 16, row + 8, right};
    return xi_add_text_def(form, cid, &r, XI_ATR_VISIBLE | XI_ATR_ENABLED, text);
}

XI_OBJ_DEF* add_field(XI_OBJ_DEF* form, int16_t cid, int row, int column, int width, int chars, int16_t next) {
    XI_OBJ_DEF* f = xi_add_field_def(form, cid, row, column, width, chars + 1, XI_ATR_VISIBLE | XI_ATR_ENABLED);
    f->fore_color = field_colour;
    // The next_cid values link the typed fields into a ring: Description, Name, the position or
    // column fields, Default Data, Edit Line and back to Description.
    f->next_cid = next;
    return f;
}

XI_OBJ_DEF* add_pick_field(XI_OBJ_DEF* form, int16_t cid, int row) {
    // A pick field names itself as its next field, so it stays outside the ring of typed fields.
    XI_OBJ_DEF* f = add_field(form, cid, row, 120, 176, 35, cid);
    f->has_button = true;
    f->button_icon_rid = 1026;
    return f;
}

}  // namespace

void build_data_attributes_window() {
    // The format decides the layout at build time, while show_data_attributes decides by the
    // format at the time of filling. A hierarchy of the other kind therefore needs the window
    // built again, or the fields filled would not be those present.
    const bool edi = is_edi();
    char title[64];
    std::snprintf(title, sizeof title, "%s Attributes", element_noun);
    XI_OBJ_DEF* def = xi_create_itf_def(kDataAttributesCid, data_attributes_event, nullptr, title, 0);
    def->resizable = false;
    def->close_box = false;
    def->three_d = true;
    def->menubar_rid = MENUBAR_HIERARCHY;

    GUI_RECT back{1, 8, 120, 348};
    xi_add_rect_def(def, DA_BACKGROUND, &back, XI_ATR_VISIBLE | XI_ATR_ENABLED, 0, 0);
    XI_OBJ_DEF* form = xi_add_form_def(def, DA_FORM);
    xi_add_line_def(form, DA_LINE_TOP, 12, 16, 340, XI_ATR_VISIBLE | XI_ATR_ENABLED);
    xi_add_line_def(form, DA_LINE_BOTTOM, 32, 16, 340, XI_ATR_VISIBLE | XI_ATR_ENABLED);

    add_label(form, DA_DESCRIPTION_LABEL, 4, 184, "Description");
    XI_OBJ_DEF* description = add_field(form, DA_DESCRIPTION, 16, 16, 316, kDescriptionChars, DA_NAME);
    description->multi_line = true;
    // Replaces the rectangle set by add_field to make the field 16 units high, two rows of the
    // form instead of one.
    description->rect = GUI_RECT{16, 16, 32, 332};
    description->back_color = kLightGrey;

    add_label(form, DA_NAME_LABEL, 36, 116, "Data Name");
    add_field(form, DA_NAME, 36, 120, 176, kNameChars, edi ? DA_POSITION : DA_START);
    add_label(form, DA_REQ_LABEL, 44, 116, "Data Req");
    add_pick_field(form, DA_REQ, 44);
    add_label(form, DA_TYPE_LABEL, 52, 116, "Data Type");
    add_pick_field(form, DA_TYPE, 52);
    add_label(form, DA_JUSTIFICATION_LABEL, 60, 116, "Justification");
    add_pick_field(form, DA_JUSTIFICATION, 60);

    GUI_RECT simple{68, 224, 76, 320};
    xi_add_button_def(form, DA_SIMPLE, &simple, XI_ATR_VISIBLE | XI_ATR_ENABLED, "Simple", XI_BTN_RADIO);
    GUI_RECT composite{76, 224, 84, 344};
    xi_add_button_def(form, DA_COMPOSITE, &composite, XI_ATR_VISIBLE | XI_ATR_ENABLED, "Composite", XI_BTN_RADIO);

    if (edi) {
        // Length Max stands above Length Min here, and the next fields follow that order:
        // Position, Max, Min, Default Data.
        add_label(form, DA_POSITION_LABEL, 68, 116, "EDI Position");
        add_field(form, DA_POSITION, 68, 120, 80, 4, DA_MAX);
        add_label(form, DA_MAX_LABEL, 76, 116, "Length Max");
        add_field(form, DA_MAX, 76, 120, 80, 5, DA_MIN);
        add_label(form, DA_MIN_LABEL, 84, 116, "Length Min");
        add_field(form, DA_MIN, 84, 120, 80, 5, DA_DEFAULT);
    } else {
        // The column layout uses the label ids of the two lengths for Start Col and End Col, while
        // the fields themselves have ids of their own.
        add_label(form, DA_MIN_LABEL, 68, 116, "Start Col");
        add_field(form, DA_START, 68, 120, 80, 6, DA_END);
        add_label(form, DA_MAX_LABEL, 76, 116, "End Col");
        add_field(form, DA_END, 76, 120, 80, 9, DA_DEFAULT);
    }
    add_label(form, DA_DEFAULT_LABEL, 92, 116, "Default Data");
    add_field(form, DA_DEFAULT, 92, 120, 176, kDefaultChars, DA_EDIT);
    add_label(form, DA_EDIT_LABEL, 100, 116, "Edit Line");
    XI_OBJ_DEF* edit = add_field(form, DA_EDIT, 100, 120, 216, 78, DA_DESCRIPTION);
    edit->multi_line = true;
    edit->rect = GUI_RECT{100, 120, 116, 336};
    edit->back_color = kLightGrey;

    // First placement: below the data controls window.
    GUI_RECT extent{};
    // The extent supplies width and height; the place comes from the data controls window, which
    // therefore has to exist by now.
    xi_def_extent(def, &extent);
    GUI_RECT c{};
    gui_get_outer_rect(editor_window_win[SLOT_DATA_CONTROLS], &c);
    const int t = gui_get_value(editor_window_win[SLOT_DATA_CONTROLS], GUI_VAL_TITLE_HEIGHT);
    GUI_RECT first;
    // With the controls window ending at 200 and a title height of 20, this window starts at 222:
    // the title bar is allowed for and a gap of 2 remains.
    first.top = c.bottom + t + 2;
    first.left = c.left;
    first.bottom = first.top + gui_rect_height(extent);
    first.right = first.left + gui_rect_width(extent);
    def->rect = remembered_window_rect(SLOT_DATA_ATTRIBUTES, first);
    def->has_rect = true;

    mark_field_defs(def);
    XI_OBJ itf = xi_build_from_def(def, XI_NULL_OBJ);
    // The slots are filled before pending events run. The creation event fills the fields through
    // attributes_itf, and with an empty slot show_data_attributes would return at once.
    editor_window_itf[SLOT_DATA_ATTRIBUTES] = itf;
    editor_window_win[SLOT_DATA_ATTRIBUTES] = xi_get_window(itf);
    xi_run_pending();
    // This releases the definition; the built interface stays reachable through its slot.
    xi_tree_release(def);
}

// ---------------------------------------------------------------------------
// Events
// ---------------------------------------------------------------------------

namespace {

// One edited field of the pair is enough, because the check compares both: a new minimum can make
// an untouched maximum too small.
bool lengths_edited() { return data_field_edited(DA_MIN) || data_field_edited(DA_MAX); }
bool columns_edited() { return data_field_edited(DA_START) || data_field_edited(DA_END); }

// A key in field `cid`.
void field_key(XI_EVENT* ev, int16_t cid) {
    // Enter (turned into 255 by the window's key event) never goes into a field.
    if (ev->chr == 255 || ev->chr == K_ENTER) {
        ev->refused = true;
        return;
    }
    switch (cid) {
        case DA_DESCRIPTION:
            hierarchy_modified = 1;
            description_mark = 1;
            break;
        case DA_NAME:
            hierarchy_modified = 1;
            name_mark = 1;
            break;
        case DA_EDIT:
            edit_line_key(ev->obj, ev);
            break;
        case DA_REQ:
        case DA_TYPE:
        case DA_JUSTIFICATION:
            // These take their values from their pick lists only.
            if ((ev->chr >= 32 && ev->chr < 256) || ev->chr == K_BACKSPACE || ev->chr == K_DEL) ev->refused = true;
            break;
        // The remaining fields carry no mark. field_left finds their edits by comparing texts.
        default:
            break;
    }
}

// Field `cid` changed otherwise than by a key (a paste, a cut).
void field_changed(int16_t cid) {
    switch (cid) {
        case DA_DESCRIPTION:
            description_mark = 1;
            hierarchy_modified = 1;
            break;
        case DA_NAME:
            name_mark = 1;
            hierarchy_modified = 1;
            break;
        case DA_POSITION:
        case DA_MIN:
        case DA_MAX:
        case DA_START:
        case DA_END:
        case DA_EDIT:
        case DA_DEFAULT:
            hierarchy_modified = 1;
            break;
        default:
            break;
    }
}

// Leaving field `cid`: its edit is stored or checked; a refusal keeps the focus.
void field_left(XI_EVENT* ev, int16_t cid) {
    // The item edited is the one the buttons show selected; the checks do
    // not run on an EDI segment's tag (element 0).
    const data_item_position at = single_selected_item();
    const bool checks_run = at.element >= 1;
    switch (cid) {
        case DA_DESCRIPTION:
            // The mark keeps a mere visit from rewriting the description. snprintf cuts the text
            // to the size of the array in the item.
            if (description_mark) {
                if (hierarchy_element* item = shown_data_item()) {
                    std::snprintf(item->description, sizeof item->description, "%s",
                                  field_text(DA_DESCRIPTION).c_str());
                    rebuild_item_button(at.element, at.component);
                }
                description_mark = 0;
            }
            break;
        // A field left as the window filled it is not checked (see
        // data_field_edited).
        case DA_POSITION:
            if (checks_run && data_field_edited(DA_POSITION) && !check_edi_position()) ev->refused = true;
            break;
        case DA_MIN:
            if (checks_run && lengths_edited() && !check_length_min()) ev->refused = true;
            break;
        case DA_MAX:
            if (checks_run && lengths_edited() && !check_length_max()) ev->refused = true;
            break;
        case DA_START:
        case DA_END:
            if (checks_run && columns_edited() && !check_columns()) ev->refused = true;
            break;
        case DA_NAME:
            // Leaving is not refused for a bad name: apply_data_name puts the old one back by
            // itself.
            if (name_mark) {
                apply_data_name();
                name_mark = 0;
            }
            break;
        case DA_DEFAULT:
            // Excludes both element 0 and the -1 of an empty selection.
            if (at.element > 0) apply_default_data(at.element, at.component);
            break;
        default:
            break;
    }
}

// The window's creation: its menu, no pick list open, and the item selected
// (with several selected, the first of them).
void window_created(XI_OBJ itf) {
    WINDOW win = xi_get_window(itf);
    // The window starts disabled; enable_for_element_selection is called at the end when there is
    // a current element.
    gui_enable_window(win, false);
    set_initial_data_menu(win, true);
    type_pick_mark = 0;
    justification_pick_mark = 0;
    COUNT element = current_element;
    COUNT component = current_component;
    // With several elements selected current_element holds a count and cannot serve as an index,
    // so the first checked button supplies it. Local copies are used to leave the globals as they
    // are.
    if (multi_select) {
        hierarchy_segment* s = shown_segment();
        hierarchy_element* composite = shown_composite();
        if (component >= 0 && composite != nullptr)
            component = first_checked_item(composite->components, composite->component_count);
        else if (s != nullptr)
            element = first_checked_item(s->elements, s->element_count);
    }
    show_data_attributes(element, component);
    if (current_element >= 0) enable_for_element_selection();
}

}  // namespace

void data_attributes_event(XI_OBJ itf, XI_EVENT* ev) {
    // Events that concern no object get the id 0.
    const int16_t cid = ev->obj ? xi_get_cid(ev->obj) : 0;
    switch (ev->type) {
        case XIE_CHAR_FIELD:
            field_key(ev, cid);
            break;
        case XIE_CHG_FIELD:
            field_changed(cid);
            break;
        case XIE_OFF_FIELD:
            field_left(ev, cid);
            break;
        case XIE_ON_FIELD:
            // A disabled field turns the focus away, so keys cannot reach it.
            if (ev->obj && !(xi_get_attrib(ev->obj) & XI_ATR_ENABLED)) ev->refused = true;
            break;
        case XIE_GUI_EVENT:
            // Enter is changed before it reaches a field, where field_key recognises 255 and
            // refuses it.
            if (ev->gui.type == E_CHAR && ev->gui.chr == K_ENTER) ev->gui.chr = 255;
            break;
        case XIE_GUI_POST_EVENT:
            if (ev->gui.type == E_MOUSE_DOWN) close_window_pick_lists();
            break;
        case XIE_INIT:
            window_created(itf);
            break;
        case XIE_BUTTON:
            attribute_button_pressed(ev->obj);
            break;
        case XIE_CLEANUP:
            store_and_forget_window(SLOT_DATA_ATTRIBUTES, itf);
            break;
        case XIE_COMMAND:
            do_data_window_command(ev->tag);
            break;
        case XIE_UPDATE:
            // The interface takes the focus, but a field being edited keeps
            // it: a repaint (the window uncovered) must not end an edit.
            if (xi_get_type(xi_get_focus(itf)) != XIT_FIELD) xi_focus_to_quiet(itf);
            break;
        default:
            break;
    }
}

// ---------------------------------------------------------------------------
// Filling
// ---------------------------------------------------------------------------

void show_data_attributes(COUNT a, COUNT b) {
    // Shows element a of the current segment, or its component b when b is not negative. An index
    // that is negative or too large for a, or too large for b, gives an empty window with its
    // inputs disabled; without a window nothing is done.
    if (!attributes_itf()) return;
    const bool edi = is_edi();
    // Covers the fields of both layouts; enable skips those the window does not have.
    static const int16_t kAllInputs[] = {DA_DESCRIPTION, DA_NAME, DA_REQ,   DA_TYPE, DA_JUSTIFICATION, DA_SIMPLE,
                                         DA_COMPOSITE,   DA_POSITION, DA_MIN, DA_MAX, DA_START, DA_END,
                                         DA_DEFAULT,     DA_DEFAULT_LABEL, DA_EDIT};
    // A fill starts without pending edits.
    description_mark = 0;
    name_mark = 0;

    hierarchy_segment* s = shown_segment();
    hierarchy_element* item = nullptr;
    if (a >= 0 && s != nullptr && a < s->element_count) {
        item = s->elements[a];
        // A component index past the end shows nothing, rather than falling back to the composite
        // and letting its values be edited by mistake.
        if (b >= 0) item = b < item->component_count ? item->components[b] : nullptr;
    }
    if (item == nullptr) {
        set_title(element_noun);
        for (int16_t cid : {DA_DESCRIPTION, DA_NAME, DA_REQ, DA_TYPE, DA_JUSTIFICATION, DA_DEFAULT, DA_POSITION, DA_MIN,
                            DA_MAX, DA_START, DA_END, DA_EDIT})
            set_field(cid, "");
        xi_check(data_attribute_field(DA_SIMPLE), false);
        xi_check(data_attribute_field(DA_COMPOSITE), false);
        for (int16_t cid : kAllInputs) enable(cid, false);
        return;
    }

    set_title(item->name ? item->name : "");
    set_field(DA_NAME, item->name);
    set_field(DA_DESCRIPTION, item->description);
    set_field(DA_EDIT, item->edit_string);
    set_field(DA_REQ, requirement_text(item->requirement, 'C', ""));
    const bool composite = is_composite(item) != 0;
    xi_check(data_attribute_field(DA_COMPOSITE), composite);
    xi_check(data_attribute_field(DA_SIMPLE), !composite);
    if (edi) {
        set_number(DA_POSITION, item->edi_position);
        set_field(DA_MIN, item->min_length);
        set_field(DA_MAX, item->max_length);
    } else {
        set_number(DA_START, item->start_column);
        set_number(DA_END, item->end_column);
    }
    // A type code missing from the table shows as <unknown>, but for a composite the field stays
    // empty.
    const int row = data_type_row_of(item->data_type);
    set_field(DA_TYPE, row >= 0 ? data_type_table[row].name : composite ? "" : "<unknown>");
    // Codes other than L and Z are shown as Right.
    set_field(DA_JUSTIFICATION,
              item->justification == 'L' ? "Left" : item->justification == 'Z' ? "Zero Fill" : "Right");
    set_field(DA_DEFAULT, item->default_value);

    // Enabling.  The tag of an EDI segment cannot be changed here.
    const bool tag = edi && b < 0 && a == 0;
    if (tag) {
        for (int16_t cid : kAllInputs) enable(cid, false);
        return;
    }
    for (int16_t cid : {DA_DESCRIPTION, DA_NAME, DA_REQ, DA_TYPE, DA_JUSTIFICATION, DA_EDIT}) enable(cid, true);
    // Simple and Composite act on elements; a component is always simple.
    enable(DA_SIMPLE, b < 0);
    enable_default_for(item);
    // The type of a literal is set by apply_data_name and cannot be picked, and neither a literal
    // nor a system variable can become a composite.
    switch (item->element_class) {
        case 'L':
            enable(DA_TYPE, false);
            enable(DA_COMPOSITE, false);
            break;
        case 'V':
            enable(DA_COMPOSITE, false);
            break;
        default:
            // In EDI a composite can be chosen when the composite files of the current standard
            // and version are present; other formats do not depend on them.
            enable(DA_COMPOSITE, !edi || composite_files_present(current_standard, current_version));
            break;
    }
    // Has to follow the switch, whose default case may just have enabled the button for a
    // component.
    if (b >= 0) enable(DA_COMPOSITE, false);
    if (edi) {
        enable(DA_POSITION, true);
        // The lengths of a literal are worked out from its text in apply_data_name, so they are
        // not typed.
        enable(DA_MIN, item->element_class != 'L');
        enable(DA_MAX, item->element_class != 'L');
    } else {
        // A composite's columns follow its components.
        enable(DA_START, !composite);
        enable(DA_END, !composite);
    }
}

// ---------------------------------------------------------------------------
// Buttons and pick lists
// ---------------------------------------------------------------------------

void attribute_button_pressed(XI_OBJ button) {
    const int16_t cid = xi_get_cid(button);
    const bool element_current = single_selected_item().element >= 0;
    auto open_list = [&](const char* const* texts, int16_t code, COUNT* mark) {
        // With no item selected the list does not open and its mark stays 0.
        if (!element_current) return;
        XI_OBJ pick;
        open_pick_list(button, const_cast<char**>(texts), attribute_pick_chosen, code, PICK_COPY_POINTERS, &pick);
        *mark = 1;
    };
    switch (cid) {
        case DA_REQ:
            open_list(requirement_choices, PICK_DATA_REQUIREMENT, &requirement_pick_mark);
            break;
        case DA_TYPE:
            open_list(data_type_names, PICK_DATA_TYPE, &type_pick_mark);
            break;
        case DA_JUSTIFICATION:
            open_list(justification_choices, PICK_JUSTIFICATION, &justification_pick_mark);
            break;
        // Both buttons show the element again when they are done: what was
        // typed into the window is applied first, as before any command of
        // the data side, else it would be lost.
        case DA_SIMPLE:
            // If the commit fails the press is dropped, which leaves the element and the typed
            // text in place for correction.
            if (commit_data_attributes()) simple_pressed();
            break;
        case DA_COMPOSITE:
            if (commit_data_attributes()) composite_pressed();
            break;
        default:
            break;
    }
}

void attribute_pick_chosen(XI_OBJ itf, XI_EVENT* ev) {
    // Handed on before the lookup below, because a segment's requirement does not depend on a
    // selected data item.
    if (ev->type == PICK_SEGMENT_REQUIREMENT) {
        if (segment_requirement_chosen_hook) segment_requirement_chosen_hook(itf, ev);
        return;
    }
    const data_item_position at = single_selected_item();
    hierarchy_element* item = shown_data_item();
    if (item == nullptr) return;
    const int index = ev->index;
    switch (ev->type) {
        case PICK_DATA_REQUIREMENT:
            if (index == 0 || index == 1) {
                item->requirement = index == 0 ? 'M' : 'O';
                enable_default_for(item);
            } else if (index == 2) {
                if (item->default_value != nullptr) {
                    const int answer =
                        gui_ask("Identifier", "Cancel", nullptr, "Data used as an Identifier cannot have a Default value.");
                    // Zero is the first button, Identifier. Any other answer leaves the item as it
                    // was and refuses the choice.
                    if (answer != 0) {
                        set_field(DA_REQ, item->requirement == 'M' ? "Mandatory" : "Optional");
                        close_window_pick_lists();
                        ev->refused = true;
                        return;
                    }
                    release_text(&item->default_value);
                    // The field is emptied along with the item, or apply_default_data would store
                    // the old text again when the field is left.
                    set_field(DA_DEFAULT, "");
                }
                item->requirement = 'I';
                enable_default_for(item);
            } else {
                return;
            }
            hierarchy_modified = 1;
            // The selection is read from the buttons, so the rebuilt button is checked again to
            // keep this item the selected one.
            if (XI_OBJ b = rebuild_item_button(at.element, at.component)) xi_check(b, true);
            requirement_pick_mark = 0;
            break;
        case PICK_DATA_TYPE:
            if (index < 0 || index >= kDataTypeCount) return;
            // The item stores the code of the table row, not the name shown in the list;
            // data_type_row_of finds the way back when the window is filled.
            hierarchy_text::copy_text(item->data_type, sizeof item->data_type, data_type_table[index].code);
            hierarchy_modified = 1;
            type_pick_mark = 0;
            break;
        case PICK_JUSTIFICATION:
            if (index < 0 || index > 2) return;
            // The first letter of the choice is all that is stored; show_data_attributes turns it
            // back into words, L into Left for example.
            item->justification = justification_choices[index][0];
            hierarchy_modified = 1;
            justification_pick_mark = 0;
            break;
        default:
            break;
    }
}

// ---------------------------------------------------------------------------
// The name
// ---------------------------------------------------------------------------

void apply_data_name() {
    // The first character of the name decides the class: a double quote makes a literal (L), a
    // percent sign a system variable (V), anything else a data element (D). Lengths or columns,
    // the button and the enabled fields follow from that.
    const data_item_position at = single_selected_item();
    hierarchy_element* item = shown_data_item();
    if (item == nullptr || current_hierarchy == nullptr) return;
    std::string text = field_text(DA_NAME);
    if (text.size() > static_cast<size_t>(kNameChars)) text.resize(kNameChars);
    // 1. An empty name is refused and the old one shown again.
    if (text.empty()) {
        gui_error("A NULL %s name is invalid.", element_noun_lower);
        set_field(DA_NAME, item->name);
        return;
    }
    const int length = static_cast<int>(text.size());
    if (text[0] == '"') {
        // 2. A literal: its length follows its text.
        if (item->element_class != 'L') {
            gui_note("Warning - data is now a literal.");
            // These values are set when the item becomes a literal and not on later changes of its
            // text.
            item->requirement = 'I';
            item->justification = 'L';
            item->element_class = 'L';
            std::strcpy(item->data_type, "AN");
        }
        // Two of the characters are the quotes, so "ABC" with its quotes has length 5 and gets EDI
        // lengths of 3. In columns, a start of 10 gives an end of 10 + 5 - 3 = 12, which is three
        // columns counting both ends.
        if (is_edi()) {
            char n[16];
            std::snprintf(n, sizeof n, "%d", length - 2);
            hierarchy_text::copy_text(item->min_length, sizeof item->min_length, n);
            hierarchy_text::copy_text(item->max_length, sizeof item->max_length, n);
        } else {
            item->end_column = static_cast<COUNT>(item->start_column + length - 3);
        }
    } else if (text[0] == '%') {
        // 3. A system variable.
        if (item->element_class != 'V') {
            gui_note("Warning - data is now a system variable.");
            item->element_class = 'V';
        }
    } else {
        // 4. Any other name is a data element.
        if (item->element_class == 'L')
            gui_note("Warning - data is no longer a literal.");
        else if (item->element_class == 'V')
            gui_note("Warning - data is no longer a system variable.");
        item->element_class = 'D';
    }
    // 5. The new name, on the button and in the window.
    release_text(&item->name);
    item->name = copy_hierarchy_text(current_hierarchy, text.c_str());
    rebuild_item_button(at.element, at.component);
    // The refill is needed for more than the name: a new class changes which fields are enabled,
    // and the lengths or end column may have been recalculated.
    show_data_attributes(at.element, at.component);
}

// ---------------------------------------------------------------------------
// Checks
// ---------------------------------------------------------------------------

int check_edi_position() {
    // EDI positions must rise strictly within the siblings. Between neighbours at 10 and 30 a
    // position of 20 is stored, while 10 and 30 themselves are refused.
    const sibling_view v = shown_siblings();
    if (v.index < 0) return 1;
    hierarchy_element* item = v.items[v.index];
    const int wanted = std::atoi(field_text(DA_POSITION).c_str());
    // The first item has no predecessor and the last no successor, so that side passes without
    // reading outside the array.
    const bool after_previous = v.index == 0 || wanted > v.items[v.index - 1]->edi_position;
    const bool before_next = v.index == v.count - 1 || wanted < v.items[v.index + 1]->edi_position;
    // The limits are tested on the int, before the cast to COUNT could change the value.
    if (!after_previous || !before_next || wanted > 32767 || wanted < -32768) {
        gui_beep();
        // Putting the old number back also notes it as stored, so the next attempt to leave the
        // field finds no edit and succeeds.
        set_number(DA_POSITION, item->edi_position);
        refuse_with("Invalid EDI position attribute.");
        return 0;
    }
    item->edi_position = static_cast<COUNT>(wanted);
    mark_stored(DA_POSITION);
    return 1;
}

namespace {

// Both length checks: the maximum must not be below the minimum; the field
// that was left is stored.
int check_lengths(bool store_min, const char* message) {
    // Compares the pair as it stands in the fields, so an edit not yet stored in the other field
    // counts too. Equal lengths pass; a minimum of 5 with a maximum of 3 is refused and both
    // fields return to the stored values.
    const sibling_view v = shown_siblings();
    if (v.index < 0) return 1;
    hierarchy_element* item = v.items[v.index];
    const std::string min_text = field_text(DA_MIN);
    const std::string max_text = field_text(DA_MAX);
    if (std::atoi(max_text.c_str()) < std::atoi(min_text.c_str())) {
        gui_beep();
        set_field(DA_MIN, item->min_length);
        set_field(DA_MAX, item->max_length);
        refuse_with(message);
        return 0;
    }
    // The other field is neither stored nor noted, so an edit pending there is still found when
    // that field is left.
    if (store_min)
        hierarchy_text::copy_text(item->min_length, sizeof item->min_length, min_text.c_str());
    else
        hierarchy_text::copy_text(item->max_length, sizeof item->max_length, max_text.c_str());
    mark_stored(store_min ? DA_MIN : DA_MAX);
    // A component's new length changes that of its composite, so the sums are taken again after
    // the store.
    if (components_selected()) sum_composite_lengths_of(shown_composite());
    return 1;
}

}  // namespace

int check_length_min() {
    return check_lengths(true, "Minimum length must be less than or equal to the maximum length.");
}

int check_length_max() {
    return check_lengths(false, "Maximum length must be greater than or equal to the minimum length.");
}

int check_columns() {
    // Start and end are checked and stored as a pair. They are not compared with the columns of
    // the neighbouring items.
    const sibling_view v = shown_siblings();
    if (v.index < 0) return 1;
    hierarchy_element* item = v.items[v.index];
    const int start = std::atoi(field_text(DA_START).c_str());
    const int end = std::atoi(field_text(DA_END).c_str());
    // Once end is known to be no less than start, the lower limit on start and the upper limit on
    // end hold both numbers within range. A start and end of 7 pass as a field of one column.
    if (end < start || start < -32768 || end > 32767) {
        gui_beep();
        set_number(DA_START, item->start_column);
        set_number(DA_END, item->end_column);
        refuse_with("End column must be greater than or equal to start column.");
        return 0;
    }
    item->start_column = static_cast<COUNT>(start);
    item->end_column = static_cast<COUNT>(end);
    // Both fields are noted, so leaving the other one does not repeat the check.
    mark_stored(DA_START);
    mark_stored(DA_END);
    return 1;
}

int check_edit_string() {
    // Stores the edit line when it is empty or well formed. Returns 0 for a malformed line and
    // leaves the typed text in the field for correction.
    hierarchy_element* item = shown_data_item();
    if (item == nullptr || current_hierarchy == nullptr) return 1;
    const std::string text = field_text(DA_EDIT);
    if (text.empty()) {
        release_text(&item->edit_string);
        mark_stored(DA_EDIT);
        return 1;
    }
    // A valid line is a format letter in upper case followed by a colon, and what comes after is
    // not examined: "D:" alone passes, "d:" does not. The size is tested first so that both
    // characters exist.
    if (text.size() < 2 || std::strchr(kEditFormats, text[0]) == nullptr || text[1] != ':') {
        gui_beep();
        refuse_with("Invalid edit string.");
        return 0;
    }
    if (item->edit_string == nullptr || text != item->edit_string) {
        release_text(&item->edit_string);
        item->edit_string = copy_hierarchy_text(current_hierarchy, text.c_str());
    }
    mark_stored(DA_EDIT);
    return 1;
}

// The item is given by its indices and not taken from the selection; indices out of range are
// ignored. A negative component index means the element itself.
void apply_default_data(COUNT element_index, COUNT component_index) {
    hierarchy_segment* s = shown_segment();
    if (element_index < 0 || s == nullptr || element_index >= s->element_count || current_hierarchy == nullptr) return;
    hierarchy_element* item = s->elements[element_index];
    if (component_index >= 0) {
        if (component_index >= item->component_count) return;
        item = item->components[component_index];
    }
    std::string text = field_text(DA_DEFAULT);
    if (text.size() > static_cast<size_t>(kDefaultChars)) text.resize(kDefaultChars);
    // An emptied field removes the default, so the item holds null rather than an empty string;
    // the identifier question in attribute_pick_chosen depends on that.
    if (text.empty()) {
        release_text(&item->default_value);
        return;
    }
    if (item->default_value != nullptr && text == item->default_value) return;
    // The copy is made before the old text is released, so when memory runs out the item keeps its
    // previous default.
    char* copy = copy_hierarchy_text(current_hierarchy, text.c_str());
    if (copy == nullptr) {
        gui_error("Unable to allocate memory for default data.");
        return;
    }
    release_text(&item->default_value);
    item->default_value = copy;
}
