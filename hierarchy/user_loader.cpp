// Loading a user hierarchy from the user hierarchy database.  The records of
// one hierarchy follow each other in key-1 order exactly as the save wrote
// them: segment record, its qualifier records, each element's data record
// with its literal, default and edit records and then its components, and
// the segment's loop records.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "hierarchy/file_sets.h"
#include "hierarchy/hierarchy_record.h"
#include "hierarchy/loaders.h"
#include "hierarchy/text_fields.h"
#include "hierarchy/toolkit_calls.h"

namespace {

constexpr const char* kAccessError = "Error accessing hierarchy database.";
constexpr const char* kLiteralMark = "<LITERAL>";
constexpr const char* kDefaultMark = "<DEFAULT>";

COUNT user_data_file() { return user_hierarchy_file_set.tfilno; }
COUNT user_key1() { return static_cast<COUNT>(user_hierarchy_file_set.tfilno + 1); }
COUNT user_key3() { return static_cast<COUNT>(user_hierarchy_file_set.tfilno + 3); }

bool is_data_class(char c) { return c == 'D' || c == 'V' || c == 'L'; }

// A copy, under the header, of a record's text field, optionally without
// trailing white space.
char* copy_record_text(const hierarchy_record& r, const record_field& f, bool trim) {
    char text[hierarchy_field::text.width + 1];
    record_text(r, f, text, sizeof text);
    if (trim) hierarchy_text::trim_trailing_space(text);
    return copy_hierarchy_text(current_hierarchy, text);
}

// Reads the record after the current one when it has the wanted type; any
// other record is stepped back over so that the caller reads it again.
// Returns 0 with *found set, or the engine's failure (INOT_ERR at the end of the
// file: nothing follows, nothing to step back over).
COUNT read_following(COUNT key1, int wanted_type, hierarchy_record& next, bool* found) {
    *found = false;
    COUNT rc = NXTREC(key1, next.bytes);
    if (rc == INOT_ERR) return 0;
    if (rc != 0) return rc;
    if (record_type(next) == wanted_type) {
        *found = true;
        return 0;
    }
    hierarchy_record back;
    return PRVREC(key1, back.bytes);
}

}  // namespace

// Builds an element from a data record (shared by the segment and component
// walks); *rc receives an engine failure of the look-ahead reads.
static hierarchy_element* build_element_from_record(const hierarchy_record& r, COUNT key1, COUNT* rc) {
    hierarchy_header* h = current_hierarchy;
    hierarchy_element* e = new_hierarchy_element(h);
    hierarchy_record next;
    bool found = false;
    *rc = 0;
    // Name: inline, or in the literal record that follows "<LITERAL>".
    char field[data_field::name.width + 1];
    record_text(r, characters_of(data_field::name), field, sizeof field);
    if (std::strcmp(field, kLiteralMark) == 0) {
        *rc = read_following(key1, RECORD_LITERAL, next, &found);
        e->name = found ? copy_record_text(next, hierarchy_field::text, false) : copy_hierarchy_text(h, "");
    } else {
        e->name = copy_hierarchy_text(h, field);
    }
    decode_data_fields(r, h->format_type, *e);
    e->edit_string = nullptr;
    // Default: none, inline, or in the default data record after "<DEFAULT>".
    char value[data_field::default_value.width + 1];
    record_text(r, data_field::default_value, value, sizeof value);
    if (value[0] == '\0') {
        e->default_value = nullptr;
    } else if (std::strcmp(value, kDefaultMark) == 0) {
        if (*rc == 0) *rc = read_following(key1, RECORD_DEFAULT, next, &found);
        else found = false;
        e->default_value =
            found ? copy_record_text(next, hierarchy_field::text, false) : nullptr;
    } else {
        e->default_value = copy_hierarchy_text(h, value);
    }
    return e;
}

static void take_edit_string(hierarchy_element* target, const hierarchy_record& r) {
    target->edit_string = copy_record_text(r, hierarchy_field::text, true);
}

void load_user_hierarchy() {
    hierarchy_header* h = current_hierarchy;
    const COUNT key3 = user_key3();
    // 1-2. The set of the hierarchy's segment records: name + "01" + 'C'.
    unsigned char prefix[kSetPrefixLength];
    make_type_class_prefix(prefix, h->name, RECORD_SEGMENT_OR_DATA, 'C');
    hierarchy_record r;
    COUNT rc = FRSSET(key3, prefix, r.bytes, kSetPrefixLength);
    if (rc == INOT_ERR) return;   // no segment record: a header alone
    if (rc != 0) {
        report_db_error(kAccessError, user_data_file(), rc, db_module::kFetch, 126);
        return;
    }
    // 3. One segment per record, in key (save) order.
    bool too_many = false;
    while (rc == 0) {
        if (segment_count < kMaxModelEntries) {
            hierarchy_segment* s = new_hierarchy_segment(h);
            decode_segment_record(r, *s);
            append_segment_node(s);
        } else {
            too_many = true;
        }
        rc = NXTSET(key3, r.bytes);
    }
    if (too_many)
        gui_error("Hierarchy %s has more segments than the editor can hold; only the first %d were loaded.",
                  h->name, kMaxModelEntries);
    // 4. Loops, then each segment's records.
    if (rc != INOT_ERR) {
        report_db_error(kAccessError, user_data_file(), rc, db_module::kFetch, 126);
        return;
    }
    load_loop_records(key3);
    for (COUNT i = 0; i < segment_count; ++i) load_segment_records(i);
}

COUNT load_segment_records(COUNT i) {
    hierarchy_header* h = current_hierarchy;
    hierarchy_segment* s = h->segments[i];
    const COUNT key1 = user_key1();
    // 1. The segment's own record.
    unsigned char target[kKey1Length];
    make_key1_target(target, h->name, s->record_sequence, s->name);
    hierarchy_record r;
    COUNT rc = EQLREC(key1, target, r.bytes);
    // 2. The walk over the records that follow it.
    hierarchy_element* last = nullptr;
    bool reported = false;
    while (rc == 0) {
        rc = NXTREC(key1, r.bytes);
        if (rc != 0) break;
        const int type = record_type(r);
        if (type == RECORD_SEGMENT_OR_DATA) {
            if (!is_data_class(record_class(r))) break;   // the next segment
            hierarchy_element* e = build_element_from_record(r, key1, &rc);
            if (s->element_count >= kMaxModelEntries) break;
            append_element_node(i, e);
            last = e;
            if (rc != 0) break;
            if (e->data_type[0] == 'C') {
                rc = load_component_records(e, record_s16(r, data_field::component_count));
                if (rc != 0 && rc != INOT_ERR) {
                    reported = true;
                    break;
                }
                sum_composite_lengths(i, static_cast<COUNT>(s->element_count - 1));
                rc = 0;
            }
        } else if (type == RECORD_DATA_EDIT) {
            if (last) take_edit_string(last, r);
        } else if (type == RECORD_QUALIFIER) {
            char digits[qualifier_field::element.width + 1];
            record_text(r, qualifier_field::element, digits, sizeof digits);
            // A number no element can have (negative, or beyond 16 bits) is
            // kept as one beyond every segment's elements: refused below.
            const long element = std::strtol(digits, nullptr, 10);
            s->qualifier_element = element >= 0 && element <= INT16_MAX ? static_cast<COUNT>(element) : INT16_MAX;
            s->include_default = record_s16(r, qualifier_field::include_default);
            // Values: 8 slots per record; a full record continues in the next
            // qualifier record, any other record is stepped back over.
            for (size_t k = 0;; ++k) {
                const size_t slot = k % qualifier_field::kValuesPerRecord;
                char value[qualifier_field::first_value.width + 1];
                record_text(r, characters_of(qualifier_field::value(slot)), value, sizeof value);
                if (value[0] == '\0') break;
                if (s->qualifier_count < kMaxModelEntries)
                    append_string_to_list(&s->qualifier_values, value, &s->qualifier_capacity, &s->qualifier_count,
                                          s);
                if (slot == qualifier_field::kValuesPerRecord - 1) {
                    rc = NXTREC(key1, r.bytes);
                    if (rc != 0) break;
                    if (record_type(r) != RECORD_QUALIFIER) {
                        hierarchy_record back;
                        rc = PRVREC(key1, back.bytes);
                        break;
                    }
                }
            }
        } else {
            break;   // the next hierarchy's header, loop records, a stray record
        }
    }
    // A qualifying element that the segment does not have cannot qualify its loop.
    if (s->qualifier_element >= s->element_count) {
        gui_error("The loop qualifier of segment %s in hierarchy %s names an element the segment does not have; "
                  "the loop is loaded without its qualifier.",
                  s->name, h->name);
        s->qualifier_element = -1;
    }
    // 3. A failure other than the end of the file is reported, once.
    if (rc != 0 && rc != INOT_ERR && !reported) report_db_error(kAccessError, user_data_file(), rc, db_module::kFetch, 346);
    return rc;
}

COUNT load_component_records(hierarchy_element* composite, COUNT count) {
    const COUNT key1 = user_key1();
    hierarchy_record r;
    // 1. A composite's own edit record stands before its components.
    hierarchy_element* edit_target = composite;
    COUNT rc = 0;
    COUNT taken = 0;
    // 2. Until `count` component data records have been taken.  A record
    //    that is not a component (the next segment, with a count that is
    //    too large) ends the walk and is stepped back over.
    while (taken < count) {
        rc = NXTREC(key1, r.bytes);
        if (rc != 0) break;
        const int type = record_type(r);
        if (type == RECORD_SEGMENT_OR_DATA) {
            if (!is_data_class(record_class(r))) {
                hierarchy_record back;
                rc = PRVREC(key1, back.bytes);
                break;
            }
            ++taken;
            hierarchy_element* c = build_element_from_record(r, key1, &rc);
            if (composite->component_count < kMaxModelEntries) append_component_node(composite, c);
            edit_target = c;
            if (rc != 0) break;
        } else if (type == RECORD_DATA_EDIT) {
            take_edit_string(edit_target, r);
        } else if (type != RECORD_LITERAL && type != RECORD_DEFAULT) {
            // A header or loop record: the composite has ended.
            hierarchy_record back;
            rc = PRVREC(key1, back.bytes);
            break;
        }
    }
    // The last component's edit record follows its data record (and its
    // literal and default records): it belongs to that component.
    if (rc == 0 && taken > 0 && taken == count) {
        bool found = false;
        rc = read_following(key1, RECORD_DATA_EDIT, r, &found);
        if (found) take_edit_string(edit_target, r);
    }
    // 3. A failure other than the end of the file is reported.
    if (rc != 0 && rc != INOT_ERR)
        report_db_error(kAccessError, user_data_file(), rc, db_module::kFetch, 500);
    return rc;
}
