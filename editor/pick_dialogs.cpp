// The segment and element pick dialogs of the segment and data controls:
// a name typed or picked from the master segments, elements and
// composites of the current standard, or from the system variables.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "editor/data_window.h"
#include "editor/editor_state.h"
#include "editor/message_dialog.h"
#include "editor/modal_dialog.h"
#include "editor/pick_list.h"
#include "editor/segment_side.h"
#include "editor/segment_window.h"
#include "editor/window_helpers.h"
#include "hierarchy/file_sets.h"
#include "hierarchy/hierarchy_record.h"
#include "hierarchy/loaders.h"
#include "hierarchy/text_fields.h"

namespace {

// Both dialogs give the interface, its background, the form and the name field these same cids, so
// code shared by the two, such as follow_name_length, can find the name field in either. The
// numbers from 356 on mean different objects in each dialog: 357 is the description field of one
// and the name label of the other, so a handler has to use the constants of its own dialog.
constexpr int16_t kPickItfCid = 350;
constexpr int16_t kPickRectCid = 351;
constexpr int16_t kPickFormCid = 352;
constexpr int16_t kPickNameCid = 353;
constexpr const char* kPickDialogModule = "H:QDVDLG";

// Segment dialog objects.
constexpr int16_t kSegTitleCid = 354;
constexpr int16_t kSegDescriptionLabelCid = 356;
constexpr int16_t kSegDescriptionCid = 357;
constexpr int16_t kSegLine1Cid = 358;
constexpr int16_t kSegLine2Cid = 359;
constexpr int16_t kSegSelectCid = 360;
constexpr int16_t kSegCancelCid = 361;

// Element dialog objects.
constexpr int16_t kElemDescriptionLabelCid = 356;
constexpr int16_t kElemNameLabelCid = 357;
constexpr int16_t kElemDescriptionCid = 358;
constexpr int16_t kElemLine1Cid = 359;
constexpr int16_t kElemLine2Cid = 360;
constexpr int16_t kElemSelectCid = 361;
constexpr int16_t kElemCancelCid = 362;
constexpr int16_t kElemRadioElementCid = 363;
constexpr int16_t kElemRadioVariableCid = 364;

// Event codes handed to open_pick_list. They come back as the type of the choice event, so a
// callback serving two lists knows which array the event's index refers to.
constexpr int16_t kPickedFromCache = 1;
constexpr int16_t kPickedSystemVariable = 2;

// Declared ahead because the dialog states below store these functions as their escape handlers.
void remove_segment_dialog();
void remove_element_dialog();

// ---- The dialogs' state ----------------------------------------------------------------
// One of the two is open at a time (they share their cids).
struct segment_dialog_state {
    pick_list_dialog dialog{.on_escape = remove_segment_dialog};   // pick: the master segments
    // Removing the dialog leaves this member alone, which place_segment needs: it takes the dialog
    // down first and looks at the kind afterwards.
    COUNT kind = 0;                                                 // PICK_DIALOG_APPEND or _INSERT
};
struct element_dialog_state {
    // pick: the master elements and composites; other_pick: the system variables.
    pick_list_dialog dialog{.on_escape = remove_element_dialog};
    // Set when the dialog is opened and still read by place_element after the dialog has gone.
    COUNT kind = 0;
};
segment_dialog_state segment_dialog;
element_dialog_state element_dialog;

// With no hierarchy open this is false, so callers need no null test of their own. The master
// databases are offered as pick lists just for format 'E'.
bool is_edi() { return current_hierarchy != nullptr && current_hierarchy->format_type == 'E'; }
// Codes 128 to 255 count as printable, so a name that starts with such a character enables Select
// too; 127 belongs to the control keys.
bool printable(int c) { return (c >= 32 && c < 127) || (c >= 128 && c <= 255); }
bool control_key(int c) { return c < 32 || c == 127; }

// The size is the number of characters without the terminator, one less than the text size the
// field was defined with: 10 for a segment name (defined with 11), 99 for an element name (100)
// and 80 for the descriptions (81). Change both places together.
std::string field_text(XI_OBJ itf, int16_t cid, int size) {
    std::vector<char> buf(static_cast<size_t>(size) + 1);
    xi_get_text(xi_get_obj(itf, cid), buf.data(), static_cast<int>(buf.size()));
    std::string text = buf.data();
    hierarchy_text::trim_trailing_space(text);
    // A lone blank counts as no text at all, so the callers' tests for an empty name or
    // description also catch a field holding just a space.
    if (text.size() == 1 && hierarchy_text::is_space(text[0])) text.clear();
    return text;
}

// The slot's window may be closed, so it is raised only while its interface is alive; the task
// window comes forward in either case.
void bring_to_front(int slot) {
    gui_bring_to_front(task_window());
    if (xi_itf_alive(editor_window_itf[slot])) gui_bring_to_front(xi_get_window(editor_window_itf[slot]));
}

// Select is enabled exactly while the name field is not empty.
void follow_name_length(XI_OBJ itf, XI_EVENT* ev, int16_t select_cid) {
    if (xi_get_cid(ev->obj) != kPickNameCid) return;
    // One keystroke cannot empty a field of two or more characters, so Select stays as it is. With
    // shorter texts the key decides: a printable character sets the enabled bit, a control key
    // clears it, and the other attribute bits are kept.
    if (xi_get_text(ev->obj).size() >= 2) return;
    XI_OBJ select = xi_get_obj(itf, select_cid);
    if (printable(ev->chr))
        xi_set_attrib(select, xi_get_attrib(select) | XI_ATR_ENABLED);
    else if (control_key(ev->chr))
        xi_set_attrib(select, xi_get_attrib(select) & ~XI_ATR_ENABLED);
}

// Builds a cache entry "<id padded with blanks to width> : <description>".
// Entries are as long as their text: an id, " : " and a description of 80
// characters do not fit the fixed entry sizes the suite used.
char* cache_entry(void* parent, const char* id, size_t id_width, const char* description) {
    std::string text = id;
    // The padding puts the description at a fixed offset, the width plus the 3 characters of the
    // separator: 7 for segment tags (width 4) and 8 for element ids (width 5). The pick callbacks
    // cut the entry at exactly these offsets, so width, separator and offsets must change
    // together. With width 4, "N1" becomes "N1  " and the description starts at index 7.
    if (text.size() < id_width) text.append(id_width - text.size(), ' ');
    // The colon also ends the part that the pick list writes into the name field, so the separator
    // has to keep it.
    text += " : ";
    text += description;
    // Allocated as a child of the cache array, so the entries belong to that array and not to the
    // dialog that caused the build.
    char* entry = static_cast<char*>(xi_tree_alloc(text.size() + 1, parent));
    std::memcpy(entry, text.c_str(), text.size() + 1);
    return entry;
}

// ---------------------------------------------------------------------------
// Segment dialog
// ---------------------------------------------------------------------------

void remove_segment_dialog() { remove_pick_list_dialog(segment_dialog.dialog); }

// Callers must have read the dialog's fields before this call, because the dialog is removed
// first. An insert passes the selected index and a position derived from it, 4 + 8 * index:
// segment 3 gives 28.
void place_segment(const std::string& name, const std::string& description) {
    remove_segment_dialog();
    if (current_hierarchy == nullptr) return;   // closed meanwhile
    bring_to_front(SLOT_SEGMENT_WINDOW);
    if (segment_dialog.kind == PICK_DIALOG_APPEND)
        append_segment(name.c_str(), description.c_str());
    else
        insert_segment(name.c_str(), description.c_str(), selected_segment(),
                       static_cast<COUNT>(4 + 8 * selected_segment()));
}

// Fills segment_pick_cache from the master segment headers; false after a report.
bool build_segment_cache() {
    gui_show_busy_cursor();
    // The file number is reset before each opening; the one that the opening assigns is read back
    // from the same member below.
    segment_header_file_set.tfilno = -1;
    COUNT rc = open_file_set(&segment_header_file_set);
    if (rc != 0) {
        char text[kSuitePathSize + 64];
        std::snprintf(text, sizeof text, "Unable to open master EDI segment database:  %s", segment_header_path);
        report_db_error(text, segment_header_file_set.tfilno, rc, kPickDialogModule, 729);
        return false;
    }
    const COUNT data = segment_header_file_set.tfilno;
    // The record count fixes the size of the array. A negative result is taken as zero, so it
    // cannot turn into a huge allocation size.
    const LONG records = std::max<LONG>(0, DATENT(data));
    // The extra slot is for the null pointer at which open_pick_list stops counting. No line here
    // stores that null, so the array has to be zeroed when it is allocated.
    segment_pick_cache = static_cast<char**>(xi_tree_alloc(sizeof(char*) * (static_cast<size_t>(records) + 1), nullptr));
    unsigned char b[kSegmentHeaderLength];
    LONG n = 0;
    // Reading goes through the set's first index, numbered one above the data file, so the entries
    // come in key order. The test against the record count keeps the loop inside the array even if
    // records were added after the count was taken.
    for (rc = FRSREC(static_cast<COUNT>(data + 1), b); rc == 0 && n < records;
         rc = NXTREC(static_cast<COUNT>(data + 1), b)) {
        segment_header_record r;
        decode_segment_header(b, r);
        // Four tag characters and the terminator; the tag width passed to cache_entry below is the
        // same 4.
        char tag[5];
        hierarchy_text::copy_field(tag, sizeof tag, r.tag, sizeof r.tag);
        segment_pick_cache[n++] = cache_entry(segment_pick_cache, tag, 4, r.description);
    }
    // Closed before the result is judged, so the error return below leaves no file open.
    CLIFIL(&segment_header_file_set);
    // INOT_ERR is the normal end of the index. An empty database ends this way at the first read
    // and gives an empty list, not an error.
    if (rc != 0 && rc != INOT_ERR) {
        gui_error("Error accessing master EDI segment database: %s", segment_header_path);
        return false;
    }
    return true;
}

// The description of the master header record of `name`, found through the
// set's first index by at most key_chars characters of the name (zero
// bytes after); empty when the set cannot be opened or holds no such name.
template <typename Record>
std::string master_description(IFIL& set, const std::string& name, size_t key_chars, UCOUNT record_length,
                               void (*decode)(const unsigned char*, Record&)) {
    // The set is opened for this one lookup and closed again before returning, whether or not the
    // name was found.
    set.tfilno = -1;
    if (open_file_set(&set) != 0) return {};
    // key_chars may be at most 8, the size of this buffer; the callers use 4 and 5. A longer name
    // is cut, so with 4 characters "ABCDEF" is looked up as "ABCD", while "N1" is followed by zero
    // bytes.
    unsigned char key[8] = {};
    std::memcpy(key, name.data(), std::min(name.size(), key_chars));
    std::vector<unsigned char> b(record_length);
    std::string description;
    // An exact match is required: a name that is merely the beginning of a master id finds nothing
    // and leaves the description empty.
    if (EQLREC(static_cast<COUNT>(set.tfilno + 1), key, b.data()) == 0) {
        Record r;
        decode(b.data(), r);
        description = r.description;
    }
    CLIFIL(&set);
    return description;
}

// Four characters are the tag width that build_segment_cache uses as well.
std::string master_segment_description(const std::string& name) {
    return master_description(segment_header_file_set, name, 4, kSegmentHeaderLength, decode_segment_header);
}

// Called by the pick list after it has written the chosen tag into the name field. The name is
// therefore read back from the field, while the description is taken from the cache entry.
void segment_picked(XI_OBJ, XI_EVENT* ev) {
    if (ev->type != kPickedFromCache) return;
    // The list is still open during this call, and pick_list_choose closes it afterwards if it is
    // still alive. The dialog gives up its handle before it is removed.
    segment_dialog.dialog.pick = XI_NULL_OBJ;
    std::string name = field_text(segment_dialog.dialog.itf, kPickNameCid, 10);
    std::string description;
    // The pick list copied the cache in the same order, so its index is valid for the cache too.
    if (segment_pick_cache != nullptr && ev->index >= 0) {
        const char* entry = segment_pick_cache[ev->index];
        // Offset 7 is the padded tag of 4 characters plus the separator of 3. An entry no longer
        // than that has no description.
        if (entry != nullptr && std::strlen(entry) > 7) description = entry + 7;
    }
    place_segment(name, description);
}

void segment_pick_dialog_button(XI_OBJ button) {
    switch (xi_get_cid(button)) {
        case kPickNameCid: {
            // Without an EDI hierarchy there are no master segments to offer;
            // open_segment_pick_dialog leaves the button off the field in that case.
            if (!is_edi()) break;
            // The cache is built at the first click and kept after the dialog closes, so later
            // dialogs open the list without reading the database again.
            bool ready = segment_pick_cache != nullptr || build_segment_cache();
            if (ready)
                open_pick_list(xi_get_obj(segment_dialog.dialog.itf, kPickNameCid), segment_pick_cache, segment_picked,
                               kPickedFromCache, PICK_COPY_TEXTS, &segment_dialog.dialog.pick);
            break;
        }
        case kSegSelectCid: {
            const char* title = segment_dialog.kind == PICK_DIALOG_APPEND ? "Append Error" : "Insert Error";
            std::string name = field_text(segment_dialog.dialog.itf, kPickNameCid, 10);
            // Select can be pressed with an empty name, since it starts enabled for formats other
            // than EDI. The dialog stays open so that the name can be entered.
            if (name.empty()) {
                char text[80];
                std::snprintf(text, sizeof text, "A %s name must be provided.", segment_noun_lower);
                show_message_dialog(title, text);
                break;
            }
            std::string description = field_text(segment_dialog.dialog.itf, kSegDescriptionCid, 80);
            // A description typed by the user takes precedence. The master database is asked just
            // when the field is blank, and the description stays empty if the name is unknown
            // there.
            if (description.empty()) description = master_segment_description(name);
            place_segment(name, description);
            break;
        }
        case kSegCancelCid:
            remove_segment_dialog();
            bring_to_front(SLOT_SEGMENT_WINDOW);
            break;
        default:
            break;
    }
}

void segment_pick_dialog_event(XI_OBJ itf, XI_EVENT* ev) {
    // The shared dialog handler sees each event first; a true result means that it has dealt with
    // the event and the code below must not.
    if (pick_list_dialog_event(segment_dialog.dialog, itf, ev)) return;
    switch (ev->type) {
        case XIE_CHAR_FIELD:
            follow_name_length(itf, ev, kSegSelectCid);
            break;
        case XIE_BUTTON:
            segment_pick_dialog_button(ev->obj);
            break;
        default:
            break;
    }
}

// ---------------------------------------------------------------------------
// Element dialog
// ---------------------------------------------------------------------------

void remove_element_dialog() { remove_pick_list_dialog(element_dialog.dialog); }

// Reads one master header file in key order into the cache; false on an
// end other than INOT_ERR.
bool read_master_ids(IFIL* file_set, UCOUNT record_length, bool composite, LONG* n, LONG capacity) {
    // The caller must have opened the file set and allocated element_pick_cache. The count behind
    // n runs on from one call to the next, so a second file is appended after the first.
    const COUNT data = file_set->tfilno;
    std::vector<unsigned char> b(record_length);
    COUNT rc;
    for (rc = FRSREC(static_cast<COUNT>(data + 1), b.data()); rc == 0 && *n < capacity;
         rc = NXTREC(static_cast<COUNT>(data + 1), b.data())) {
        // Five id characters and the terminator, matching the padding width 5 given to
        // cache_entry.
        char id[6];
        char description[81];
        if (composite) {
            composite_header_record r;
            decode_composite_header(b.data(), r);
            hierarchy_text::copy_field(id, sizeof id, r.id, sizeof r.id);
            hierarchy_text::copy_text(description, sizeof description, r.description);
        } else {
            element_header_record r;
            decode_element_header(b.data(), r);
            hierarchy_text::copy_field(id, sizeof id, r.id, sizeof r.id);
            hierarchy_text::copy_text(description, sizeof description, r.description);
        }
        element_pick_cache[(*n)++] = cache_entry(element_pick_cache, id, 5, description);
    }
    // A result of 0 means that the loop stopped because the array was full, which is accepted just
    // like the regular end of the index.
    return rc == 0 || rc == INOT_ERR;
}

bool build_element_cache() {
    gui_show_busy_cursor();
    element_header_file_set.tfilno = -1;
    COUNT rc = open_file_set(&element_header_file_set);
    if (rc != 0) {
        char text[kSuitePathSize + 64];
        std::snprintf(text, sizeof text, "Unable to open master element database:  %s", element_header_path);
        report_db_error(text, element_header_file_set.tfilno, rc, kPickDialogModule, 1479);
        return false;
    }
    // Both sets have to be open before the cache is allocated, because its size is the sum of
    // their record counts.
    composite_header_file_set.tfilno = -1;
    rc = open_file_set(&composite_header_file_set);
    if (rc != 0) {
        char text[kSuitePathSize + 64];
        std::snprintf(text, sizeof text, "Unable to open master composite database:  %s", composite_header_path);
        report_db_error(text, composite_header_file_set.tfilno, rc, kPickDialogModule, 1487);
        // The element set is already open at this point and would stay open if the function just
        // returned.
        CLIFIL(&element_header_file_set);
        return false;
    }
    const LONG capacity = std::max<LONG>(0, DATENT(element_header_file_set.tfilno)) +
                          std::max<LONG>(0, DATENT(composite_header_file_set.tfilno));
    // For example, 30 composites and 1000 elements need 1031 pointers: one for each record and one
    // for the null that ends the array. The entries hang below this array.
    element_pick_cache =
        static_cast<char**>(xi_tree_alloc(sizeof(char*) * (static_cast<size_t>(capacity) + 1), nullptr));
    LONG n = 0;
    // Composites are read first, so the list shows the composites in key order and the elements in
    // key order after them.
    bool ok = read_master_ids(&composite_header_file_set, kCompositeHeaderLength, true, &n, capacity);
    CLIFIL(&composite_header_file_set);
    // The call stands before "&& ok" on purpose: the elements are read even if the composites
    // failed, and the earlier failure still decides the result.
    ok = read_master_ids(&element_header_file_set, kElementHeaderLength, false, &n, capacity) && ok;
    CLIFIL(&element_header_file_set);
    if (!ok) gui_error("Error accessing master EDI database: %s", element_header_path);
    return ok;
}

// Searches the element headers alone, by the 5 characters that make up an element id.
std::string master_element_description(const std::string& name) {
    return master_description(element_header_file_set, name, 5, kElementHeaderLength, decode_element_header);
}

// The element the new item goes into or before: the one selected, or the
// composite of the one selected component.
const hierarchy_element* selected_element(const data_item_position& at) {
    // The selection can be out of step with the hierarchy, so both indexes are checked before use.
    // A null result means that there is no element to work on, and place_element then treats the
    // target as not composite.
    if (current_hierarchy == nullptr || current_segment < 0 || current_segment >= segment_count) return nullptr;
    const hierarchy_segment* s = current_hierarchy->segments[current_segment];
    if (at.element < 0 || at.element >= s->element_count) return nullptr;
    return s->elements[at.element];
}

// A literal, a system variable or anything that is not a master composite
// may become a component.
bool may_be_component(const std::string& name) {
    // The order matters: a name starting with a quote or a percent sign is accepted without
    // looking it up among the master composites.
    return (!name.empty() && (name[0] == '"' || name[0] == '%')) || !is_master_composite(name.c_str());
}

// Decides whether the item goes to the data window or into a composite, then checks the nesting
// rule and appends or inserts. The selection is read here, after the dialog has gone, and not when
// the dialog was opened.
void place_element(const std::string& name, const std::string& description) {
    if (current_hierarchy == nullptr) return;   // closed meanwhile
    const data_item_position at = single_selected_item();
    const hierarchy_element* selected = selected_element(at);
    const bool composite = selected != nullptr && is_composite(selected);
    bool into_composite = false;
    if (element_dialog.kind == PICK_DIALOG_APPEND) {
        // An empty composite has no component that could be selected, so the selection cannot show
        // what is meant and the user is asked. Answer 0 is the first button, "Composite".
        if (composite && selected->component_count == 0)
            into_composite = gui_ask("Composite", "Data", nullptr, "Append to composite window or data window?") == 0;
        else
            into_composite = composite && at.component >= 0;
    } else {
        // An insert needs a component to go before, so it enters the composite only if one is
        // selected; with the composite itself selected, the new item goes before it in the data
        // window.
        into_composite = composite && at.component >= 0;
    }
    const char* title = element_dialog.kind == PICK_DIALOG_APPEND ? "Append Error" : "Insert Error";
    if (!into_composite) {
        bring_to_front(SLOT_DATA_WINDOW);
        if (element_dialog.kind == PICK_DIALOG_APPEND)
            append_element(name.c_str(), description.c_str());
        else
            insert_element(name.c_str(), description.c_str(), at.element, static_cast<COUNT>(4 + 8 * at.element));
        return;
    }
    // The test applies to the composite path alone, since a composite is a valid item of the data
    // window. Nothing has been changed yet when the message appears.
    if (!may_be_component(name)) {
        show_message_dialog(title, "Composite elements cannot be nested.");
        return;
    }
    bring_to_front(SLOT_COMPOSITE_WINDOW);
    if (element_dialog.kind == PICK_DIALOG_APPEND)
        append_component(name.c_str(), description.c_str());
    else
        insert_component(name.c_str(), description.c_str(), at.component, static_cast<COUNT>(4 + 8 * at.component));
}

// Serves both lists of the dialog. The event type tells whether the index belongs to the master
// cache or to the system variables, whose entries have their descriptions at different offsets.
void element_picked(XI_OBJ, XI_EVENT* ev) {
    if (ev->type != kPickedFromCache && ev->type != kPickedSystemVariable) return;
    // Whichever list was used, both handles are dropped before the dialog is removed; the list
    // closes itself once this callback returns.
    element_dialog.dialog.pick = XI_NULL_OBJ;
    element_dialog.dialog.other_pick = XI_NULL_OBJ;
    std::string name = field_text(element_dialog.dialog.itf, kPickNameCid, 99);
    std::string description;
    if (ev->type == kPickedFromCache) {
        // The description starts at 8, after an id padded to 5 characters and the 3 characters of
        // the separator.
        if (element_pick_cache != nullptr && ev->index >= 0 && element_pick_cache[ev->index] != nullptr &&
            std::strlen(element_pick_cache[ev->index]) > 8)
            description = element_pick_cache[ev->index] + 8;
    } else if (ev->index >= 0) {
        const char* entry = system_variable_display_list[ev->index];
        // In the system variable texts the description starts at offset 10.
        if (entry != nullptr && std::strlen(entry) > 10) description = entry + 10;
    }
    // The fields have been read by now, so the dialog can go before the sequence question or any
    // question from place_element appears.
    remove_element_dialog();
    // This entry is a pattern, not a usable name: the n has to be replaced by the user's numbers.
    // The answer "3,5,100" turns it into "%SEQ3:5,100".
    if (name == "%SEQn") {
        std::optional<std::string> answer = gui_ask_string("Enter Seq #, Increment, Initial Value...", "", 20);
        // Cancelling the question, or giving an answer that is rejected below, ends the whole
        // action: nothing is placed and the dialog is already closed.
        if (!answer) return;
        // A separate buffer is needed because the rewritten name is longer than the pattern and is
        // written in place.
        char rewritten[100];
        hierarchy_text::copy_text(rewritten, sizeof rewritten, name.c_str());
        if (!parse_sequence_answer(rewritten, sizeof rewritten, answer->c_str())) return;
        name = rewritten;
    }
    place_element(name, description);
}

void element_pick_dialog_button(XI_OBJ button) {
    XI_OBJ itf = element_dialog.dialog.itf;
    XI_OBJ element_radio = xi_get_obj(itf, kElemRadioElementCid);
    XI_OBJ variable_radio = xi_get_obj(itf, kElemRadioVariableCid);
    switch (xi_get_cid(button)) {
        case kElemRadioElementCid:
        case kElemRadioVariableCid: {
            const bool element = xi_get_cid(button) == kElemRadioElementCid;
            xi_check(element_radio, element);
            xi_check(variable_radio, !element);
            // A name of one kind means nothing under the other, so name and description are
            // cleared when the kind is chosen.
            xi_set_text(xi_get_obj(itf, kPickNameCid), "");
            xi_set_text(xi_get_obj(itf, kElemDescriptionCid), "");
            // This is the list of the kind being left: choosing the element button closes an open
            // list of system variables, and the other way round.
            XI_OBJ& other = element ? element_dialog.dialog.other_pick : element_dialog.dialog.pick;
            if (xi_itf_alive(other)) close_pick_lists(XI_NULL_OBJ, other);
            other = XI_NULL_OBJ;
            break;
        }
        case kPickNameCid: {
            // The old name is cleared before anything is offered, so closing the list without a
            // choice leaves the field empty.
            xi_set_text(xi_get_obj(itf, kPickNameCid), "");
            const bool element = xi_is_checked(element_radio);
            if (element && is_edi()) {
                // If the cache cannot be built, the error has already been reported and no list is
                // opened.
                if (element_pick_cache == nullptr && !build_element_cache()) break;
                open_pick_list(xi_get_obj(itf, kPickNameCid), element_pick_cache, element_picked, kPickedFromCache,
                               PICK_COPY_TEXTS, &element_dialog.dialog.pick);
            } else if (element) {
                // A flat file has no master elements to choose from, so the button fills in a
                // fixed name and description that the user can edit.
                xi_set_text(xi_get_obj(itf, kPickNameCid), "FIELD");
                xi_set_text(xi_get_obj(itf, kElemDescriptionCid), "Default field value for flat file");
            } else {
                // The cast is harmless because PICK_COPY_TEXTS makes the list work on its own
                // copies and the caller's texts are merely read.
                open_pick_list(xi_get_obj(itf, kPickNameCid), const_cast<char**>(system_variable_display_list),
                               element_picked, kPickedSystemVariable, PICK_COPY_TEXTS, &element_dialog.dialog.other_pick);
            }
            break;
        }
        case kElemSelectCid: {
            const char* title = element_dialog.kind == PICK_DIALOG_APPEND ? "Append Error" : "Insert Error";
            std::string name = field_text(itf, kPickNameCid, 99);
            std::string description = field_text(itf, kElemDescriptionCid, 80);
            if (name.empty()) {
                char text[80];
                std::snprintf(text, sizeof text, "A %s name must be entered.", element_noun_lower);
                show_message_dialog(title, text);
                break;
            }
            if (description.empty()) description = master_element_description(name);
            // Unlike place_segment, place_element does not remove the dialog itself, so it is done
            // here, after the fields have been read.
            remove_element_dialog();
            place_element(name, description);
            break;
        }
        case kElemCancelCid:
            remove_element_dialog();
            // The user returns to the composite window if one is open, otherwise to the data
            // window.
            bring_to_front(xi_itf_alive(editor_window_itf[SLOT_COMPOSITE_WINDOW]) ? SLOT_COMPOSITE_WINDOW
                                                                                  : SLOT_DATA_WINDOW);
            break;
        default:
            break;
    }
}

void element_pick_dialog_event(XI_OBJ itf, XI_EVENT* ev) {
    if (pick_list_dialog_event(element_dialog.dialog, itf, ev)) return;
    switch (ev->type) {
        case XIE_CHAR_FIELD:
            follow_name_length(itf, ev, kElemSelectCid);
            break;
        case XIE_BUTTON:
            element_pick_dialog_button(ev->obj);
            break;
        default:
            break;
    }
}

}  // namespace

void open_segment_pick_dialog(COUNT kind) {
    // Stored where the event handlers find it later, since they receive nothing but the interface
    // and the event.
    segment_dialog.kind = kind;
    const bool append = kind == PICK_DIALOG_APPEND;
    char title[40], heading[40];
    std::snprintf(title, sizeof title, append ? "Append %s" : "Insert %s", segment_noun);
    std::snprintf(heading, sizeof heading, append ? "%s To Append" : "%s To Insert", segment_noun);
    const uint32_t shown = XI_ATR_VISIBLE | XI_ATR_ENABLED;
    GUI_RECT background{4, 8, 92, 440}, text{8, 40, 16, 440}, label{32, 40, 40, 200};
    GUI_RECT select{76, 40, 88, 128}, cancel{76, 312, 88, 400};
    XI_OBJ_DEF* def = modal_dialog_def(kPickItfCid, segment_pick_dialog_event, title, kPickRectCid, background);
    xi_add_text_def(def, kSegTitleCid, &text, shown, heading);
    XI_OBJ_DEF* form = xi_add_form_def(def, kPickFormCid);
    // A text size of 11 means 10 characters and the terminator, the length that the handlers pass
    // to field_text.
    XI_OBJ_DEF* name = xi_add_field_def(form, kPickNameCid, 20, 40, 320, 11, shown);
    if (is_edi()) {
        name->has_button = true;
        name->button_icon_rid = 1026;
    }
    xi_add_text_def(def, kSegDescriptionLabelCid, &label, shown, "Description");
    xi_add_line_def(def, kSegLine1Cid, 40, 40, 400, shown);
    XI_OBJ_DEF* description = xi_add_field_def(form, kSegDescriptionCid, 44, 40, 360, 81, shown);
    description->multi_line = true;
    // The field was defined with a height for one line; this rectangle gives the multi-line
    // description the space between the two rules.
    description->rect = GUI_RECT{44, 40, 68, 400};
    xi_add_line_def(def, kSegLine2Cid, 72, 40, 400, shown);
    // For EDI, Select starts disabled and follow_name_length enables it with the first character.
    // Otherwise it starts enabled and the empty name is caught when it is pressed.
    xi_add_button_def(def, kSegSelectCid, &select, is_edi() ? XI_ATR_VISIBLE : shown, "Select", XI_BTN_PUSH);
    xi_add_button_def(def, kSegCancelCid, &cancel, shown, "Cancel", XI_BTN_PUSH);
    // The handle is stored in the dialog state, where the button handlers and the pick callback
    // look for the fields.
    build_centred_dialog(def, &segment_dialog.dialog.itf);
}

void open_element_pick_dialog(COUNT kind) {
    element_dialog.kind = kind;
    const bool append = kind == PICK_DIALOG_APPEND;
    char title[40];
    std::snprintf(title, sizeof title, append ? "Append %s" : "Insert %s", element_noun);
    const uint32_t shown = XI_ATR_VISIBLE | XI_ATR_ENABLED;
    GUI_RECT background{4, 8, 100, 440}, radio1{8, 40, 16, 160}, radio2{8, 216, 16, 400};
    GUI_RECT name_label{20, 40, 28, 320}, label{40, 40, 48, 200};
    GUI_RECT select{84, 40, 96, 128}, cancel{84, 312, 96, 400};
    XI_OBJ_DEF* def = modal_dialog_def(kPickItfCid, element_pick_dialog_event, title, kPickRectCid, background);
    XI_OBJ_DEF* r1 = xi_add_button_def(def, kElemRadioElementCid, &radio1, shown, element_noun, XI_BTN_RADIO);
    // The name button goes by this radio button, so one of the two has to be checked from the
    // start.
    r1->checked = true;
    xi_add_button_def(def, kElemRadioVariableCid, &radio2, shown, "System Variable", XI_BTN_RADIO);
    xi_add_text_def(def, kElemNameLabelCid, &name_label, shown, is_edi() ? "Element or System Variable" : "Field");
    XI_OBJ_DEF* form = xi_add_form_def(def, kPickFormCid);
    // Much longer than a master id, because the field also takes literals and system variables
    // with their parameters.
    XI_OBJ_DEF* name = xi_add_field_def(form, kPickNameCid, 28, 40, 320, 100, shown);
    // The button is present for each format, as flat files use it too: for the default field and
    // for the system variables.
    name->has_button = true;
    name->button_icon_rid = 1026;
    xi_add_text_def(def, kElemDescriptionLabelCid, &label, shown, "Description");
    xi_add_line_def(def, kElemLine1Cid, 48, 40, 400, shown);
    XI_OBJ_DEF* description = xi_add_field_def(form, kElemDescriptionCid, 52, 40, 360, 81, shown);
    description->multi_line = true;
    description->rect = GUI_RECT{52, 40, 76, 400};
    xi_add_line_def(def, kElemLine2Cid, 80, 40, 400, shown);
    xi_add_button_def(def, kElemSelectCid, &select, is_edi() ? XI_ATR_VISIBLE : shown, "Select", XI_BTN_PUSH);
    xi_add_button_def(def, kElemCancelCid, &cancel, shown, "Cancel", XI_BTN_PUSH);
    build_centred_dialog(def, &element_dialog.dialog.itf);
}

// Turns an answer "n,increment,initial" into the part of the name after its first 4 characters,
// which are left as they are. Returns 0 after a bad answer or for a buffer that is too small, with
// the name unchanged, and 1 on success.
int parse_sequence_answer(char* name, size_t name_size, const char* answer) {
    std::string text = answer ? answer : "";
    const size_t first_comma = text.find(',');
    const std::string first = text.substr(0, first_comma);
    if (first.empty()) {
        gui_error("Error - A sequence number (n) must be entered.");
        return 0;
    }
    // Text that is not a number converts to 0 and is refused by the range check.
    const int n = std::atoi(first.c_str());
    if (n < 1 || n > 9) {
        gui_error("Sequence number (%d) not in range 1 - 9.", n);
        return 0;
    }
    std::string increment, initial;
    if (first_comma != std::string::npos) {
        // For "3,5,100" the rest is "5,100", which gives increment "5" and initial value "100".
        // Without a second comma, the initial value stays empty.
        const std::string rest = text.substr(first_comma + 1);
        const size_t second_comma = rest.find(',');
        increment = rest.substr(0, second_comma);
        if (second_comma != std::string::npos) initial = rest.substr(second_comma + 1);
    }
    // A line end left at the end of the answer is cut off, so that a part holding nothing else
    // counts as empty.
    for (std::string* part : {&increment, &initial}) {
        const size_t end = part->find_first_of("\r\n");
        if (end != std::string::npos) part->resize(end);
    }
    char tail[64];
    // "3,5,100" gives "3:5,100", "3,5" gives "3:5" and "3" gives "3:". An initial value counts
    // only together with an increment, so "3,,100" also gives "3:".
    if (!increment.empty() && !initial.empty())
        std::snprintf(tail, sizeof tail, "%d:%d,%d", n, std::atoi(increment.c_str()), std::atoi(initial.c_str()));
    else if (!increment.empty())
        std::snprintf(tail, sizeof tail, "%d:%d", n, std::atoi(increment.c_str()));
    else
        std::snprintf(tail, sizeof tail, "%d:", n);
    // The buffer must hold the 4 characters that are kept and at least a terminator. This also
    // keeps the size passed below from wrapping around.
    if (name_size < 5) return 0;
    std::snprintf(name + 4, name_size - 4, "%s", tail);
    return 1;
}
