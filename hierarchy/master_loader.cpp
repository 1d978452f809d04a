// Master hierarchies and the standards' definitions of segments, elements
// and composites.  Each operation opens the master databases it needs with
// open_file_set and closes them before it returns.
#include <cstdio>
#include <cstring>
#include <string>

#include "hierarchy/file_sets.h"
#include "hierarchy/hierarchy_record.h"
#include "hierarchy/loaders.h"
#include "hierarchy/text_fields.h"
#include "hierarchy/toolkit_calls.h"

namespace {

constexpr const char* kMasterAccessError = "Error accessing master hierarchy database.";

bool is_edi() { return current_hierarchy->format_type == 'E'; }
COUNT key_of(const IFIL& set) { return static_cast<COUNT>(set.tfilno + 1); }

// An id of at most `width` - 1 characters in `width` NUL-padded bytes.
void padded_key(unsigned char* out, size_t width, const char* id) {
    std::memset(out, 0, width);
    std::memcpy(out, id, hierarchy_text::field_length(id, width - 1));
}

// Reports a failed engine call whose text names a file.
void report_with_path(const char* format, const char* path, COUNT file_number, COUNT rc, int line) {
    char text[kSuitePathSize + 80];
    std::snprintf(text, sizeof text, format, path);
    report_db_error(text, file_number, rc, db_module::kFetch, line);
}

char* text_copy(const char* text) { return copy_hierarchy_text(current_hierarchy, text); }

// While load_composite_components holds the composite header set open, the
// components it makes ask is_master_composite about ids the element
// database does not know: that check reads the open set.  Opening the set a
// second time would give it a second file number, the outer close would then
// close the inner number again, and the outer one would stay open for good.
bool composite_headers_held = false;

// "Composite C001 has more components ..." and the like, when a standard
// lists more entries than the model holds.
void report_cap(const char* owner_kind, const char* owner, const char* entries) {
    gui_error("%s %s has more %s than the editor can hold; only the first %d were loaded.", owner_kind, owner,
              entries, kMaxModelEntries);
}

// Minimum and maximum length both set to the decimal text of `length`.
void set_lengths(hierarchy_element* e, int length) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", length);
    hierarchy_text::copy_text(e->min_length, sizeof e->min_length, text);
    hierarchy_text::copy_text(e->max_length, sizeof e->max_length, text);
}

}  // namespace

void load_master_segments() {
    hierarchy_header* h = current_hierarchy;
    if (!is_edi()) return;
    const COUNT datno = master_hierarchy_file_set.tfilno;
    const COUNT key3 = static_cast<COUNT>(datno + 3);
    // 1. The master hierarchy's segment records.
    unsigned char prefix[kSetPrefixLength];
    make_type_class_prefix(prefix, h->name, RECORD_SEGMENT_OR_DATA, 'C');
    hierarchy_record r;
    COUNT rc = FRSSET(key3, prefix, r.bytes, kSetPrefixLength);
    if (rc == INOT_ERR) return;
    if (rc != 0) {
        report_db_error(kMasterAccessError, datno, rc, db_module::kFetch, 955);
        return;
    }
    // 2. Master texts may be blank-padded: the tag loses its trailing blanks.
    bool too_many = false;
    while (rc == 0) {
        if (segment_count < kMaxModelEntries) {
            hierarchy_segment* s = new_hierarchy_segment(h);
            decode_segment_record(r, *s);
            hierarchy_text::trim_trailing_space(s->name);
            append_segment_node(s);
        } else {
            too_many = true;
        }
        rc = NXTSET(key3, r.bytes);
    }
    if (too_many) report_cap("Master hierarchy", h->name, "segments");
    // 3. Its loops.
    if (rc != INOT_ERR) {
        report_db_error(kMasterAccessError, datno, rc, db_module::kFetch, 955);
        return;
    }
    load_loop_records(key3);
}

COUNT build_segment_elements(COUNT i) {
    hierarchy_header* h = current_hierarchy;
    hierarchy_segment* s = h->segments[i];
    // 1. The tag element: the name's first 8 characters in double quotes.
    char quoted[16];
    std::snprintf(quoted, sizeof quoted, "\"%.8s\"", s->name);
    hierarchy_element* tag = make_literal_element(quoted, h);
    tag->requirement = 'M';
    tag->edi_position = 0;
    std::snprintf(tag->description, sizeof tag->description, is_edi() ? "%s Segment Tag - Not Modifiable" : "%s Record Tag",
                  s->name);
    if (!is_edi()) {
        tag->start_column = 1;
        tag->end_column = static_cast<COUNT>(std::atoi(tag->min_length));
    }
    append_element_node(i, tag);
    if (!is_edi()) return 0;
    // 2. The standard's segment details.
    COUNT rc = open_file_set(&segment_detail_file_set);
    if (rc != 0) {
        report_with_path("Unable to open master EDI segment database:  %s", segment_detail_path,
                         segment_detail_file_set.tfilno, rc, 1074);
        return rc;
    }
    // 3. One element per detail record of the tag, in the standard's order.
    unsigned char prefix[4];
    padded_key(prefix, sizeof prefix, s->name);
    unsigned char b[kSegmentDetailLength];
    const COUNT key = key_of(segment_detail_file_set);
    COUNT position = 1;
    COUNT set_rc = FRSSET(key, prefix, b, 3);
    bool too_many = false;
    while (set_rc == 0) {
        if (s->element_count < kMaxModelEntries) {
            segment_detail_record d;
            decode_segment_detail(b, d);
            hierarchy_element* e = make_element_from_standard(d.id, d.requirement, h);
            e->edi_position = position++;
            append_element_node(i, e);
        } else {
            too_many = true;
        }
        set_rc = NXTSET(key, b);
    }
    if (too_many) report_cap("Segment", s->name, "elements");
    // 4. A failure other than the end of the set is reported; the detail file closes.
    COUNT result = 0;
    if (set_rc != 0 && set_rc != INOT_ERR) {
        report_with_path("Error accessing master EDI segment database:  %s", segment_detail_path,
                         segment_detail_file_set.tfilno, set_rc, 1057);
        result = set_rc;
    }
    const COUNT datno = segment_detail_file_set.tfilno;
    rc = CLIFIL(&segment_detail_file_set);
    if (rc != 0) {
        report_with_path("Unable to close master EDI segment database:  %s", segment_detail_path, datno, rc, 1068);
        return rc;
    }
    // 5. The composites' components and lengths.
    for (COUNT e = 0; e < s->element_count && result == 0; ++e) {
        if (!is_composite(s->elements[e])) continue;
        result = load_composite_components(s->elements[e]);
        sum_composite_lengths(i, e);
    }
    return result;
}

COUNT load_composite_components(hierarchy_element* composite) {
    if (!is_edi()) return 0;
    // 1. The composite header file.
    gui_show_busy_cursor();
    COUNT rc = open_file_set(&composite_header_file_set);
    if (rc != 0) {
        report_with_path("Error opening master composite database %s.", composite_header_path,
                         composite_header_file_set.tfilno, rc, 1197);
        return rc;
    }
    const COUNT header_file = composite_header_file_set.tfilno;
    // 2. The composite's header record gives its description.
    unsigned char target[5];
    padded_key(target, sizeof target, composite->name);
    unsigned char hb[kCompositeHeaderLength];
    rc = EQLREC(key_of(composite_header_file_set), target, hb);
    if (rc != 0) {
        report_with_path("Error accessing master composite database %s.", composite_header_path, header_file, rc, 1189);
        CLIFIL(&composite_header_file_set);
        return rc;
    }
    composite_header_record ch;
    decode_composite_header(hb, ch);
    hierarchy_text::copy_text(composite->description, sizeof composite->description, ch.description);
    // 3. The composite detail file.
    rc = open_file_set(&composite_detail_file_set);
    if (rc != 0) {
        report_with_path("Error opening master composite database %s.", composite_detail_path,
                         composite_detail_file_set.tfilno, rc, 1183);
        CLIFIL(&composite_header_file_set);
        return rc;
    }
    const COUNT detail_file = composite_detail_file_set.tfilno;
    const COUNT detail_key = key_of(composite_detail_file_set);
    // 4. One component per detail record, in the standard's order.
    hierarchy_text::trim_trailing_space(ch.id);
    unsigned char prefix[5];
    padded_key(prefix, sizeof prefix, ch.id);
    unsigned char db[kCompositeDetailLength];
    COUNT set_rc = FRSSET(detail_key, prefix, db, 4);
    if (set_rc != 0) {
        report_with_path("Error accessing master composite database %s.", composite_detail_path, detail_file, set_rc,
                         1175);
    } else {
        COUNT position = 0;
        bool too_many = false;
        composite_headers_held = true;
        while (set_rc == 0) {
            if (composite->component_count < kMaxModelEntries) {
                composite_detail_record d;
                decode_composite_detail(db, d);
                hierarchy_element* c = make_element_from_standard(d.component_id, d.requirement, current_hierarchy);
                c->edi_position = position++;
                append_component_node(composite, c);
            } else {
                too_many = true;
            }
            set_rc = NXTSET(detail_key, db);
        }
        composite_headers_held = false;
        if (too_many) report_cap("Composite", composite->name, "components");
        if (set_rc != INOT_ERR)
            report_with_path("Error accessing master Composite Database %s.", composite_detail_path, detail_file,
                             set_rc, 1165);
    }
    // 5. Both files close; the end of the set is success.
    CLIFIL(&composite_detail_file_set);
    CLIFIL(&composite_header_file_set);
    return set_rc == INOT_ERR ? 0 : set_rc;
}

hierarchy_element* make_element_from_standard(const char* id, char requirement, void* parent) {
    // 1. The element, named by its id.
    hierarchy_element* e = new_hierarchy_element(parent);
    e->name = text_copy(id);
    // 2. A flat file has no standards: plain defaults.
    if (!is_edi()) {
        e->element_class = 'D';
        e->requirement = 'O';
        e->justification = 'L';
        std::strcpy(e->data_type, "AN");
        return e;
    }
    // 3. The element header and detail files.
    COUNT rc = open_file_set(&element_header_file_set);
    if (rc != 0) {
        report_db_error("Error opening master element database.", element_header_file_set.tfilno, rc,
                        db_module::kFetch, 1342);
        return e;
    }
    const COUNT header_file = element_header_file_set.tfilno;
    rc = open_file_set(&element_detail_file_set);
    if (rc != 0) {
        report_db_error("Error opening master element database.", element_detail_file_set.tfilno, rc,
                        db_module::kFetch, 1329);
        const COUNT close_rc = CLIFIL(&element_header_file_set);
        if (close_rc != 0)
            report_db_error("Error closing master element database.", header_file, close_rc, db_module::kFetch, 1336);
        return e;
    }
    const COUNT detail_file = element_detail_file_set.tfilno;
    // 4. The id's header and detail records give the element's fields.
    unsigned char target[5];
    padded_key(target, sizeof target, id);
    unsigned char hb[kElementHeaderLength];
    rc = EQLREC(key_of(element_header_file_set), target, hb);
    if (rc != 0) {
        // Not a standard element: a composite, or an unknown optional element.
        e->element_class = 'D';
        e->requirement = 'O';
        e->justification = 'L';
        if (is_master_composite(id)) {
            std::strcpy(e->data_type, "C");
        } else {
            std::strcpy(e->min_length, "0");
            std::strcpy(e->max_length, "0");
            std::strcpy(e->data_type, "AN");
        }
    } else {
        unsigned char db[kElementDetailLength];
        padded_key(target, sizeof target, id);
        rc = EQLREC(key_of(element_detail_file_set), target, db);
        if (rc != 0) {
            report_db_error("Error accessing master element database.", detail_file, rc, db_module::kFetch, 1276);
        } else {
            element_header_record eh;
            element_detail_record ed;
            decode_element_header(hb, eh);
            decode_element_detail(db, ed);
            e->name = text_copy(eh.id);
            hierarchy_text::copy_text(e->description, sizeof e->description, eh.description);
            hierarchy_text::copy_text(e->min_length, sizeof e->min_length, ed.min_length);
            hierarchy_text::copy_text(e->max_length, sizeof e->max_length, ed.max_length);
            hierarchy_text::copy_text(e->data_type, sizeof e->data_type, ed.data_type);
            hierarchy_text::trim_trailing_space(e->data_type);
            e->element_class = 'D';
            e->requirement = requirement == 'C' ? 'O' : requirement;
            e->justification = is_numeric_type(e->data_type) ? 'R' : 'L';
        }
    }
    // 5. Both files close.
    rc = CLIFIL(&element_detail_file_set);
    if (rc != 0) report_db_error("Error closing master element database.", detail_file, rc, db_module::kFetch, 1323);
    rc = CLIFIL(&element_header_file_set);
    if (rc != 0) report_db_error("Error closing master element database.", header_file, rc, db_module::kFetch, 1336);
    return e;
}

hierarchy_element* make_literal_element(const char* quoted_text, void* parent) {
    hierarchy_element* e = new_hierarchy_element(parent);
    e->name = text_copy(quoted_text);
    e->element_class = 'L';
    e->requirement = 'I';
    e->justification = 'L';
    std::strcpy(e->data_type, "AN");
    set_lengths(e, static_cast<int>(std::strlen(quoted_text)) - 2);
    return e;
}

hierarchy_element* make_system_variable_element(const char* name, void* parent) {
    hierarchy_element* e = new_hierarchy_element(parent);
    const char* key = std::strncmp(name, "%SEQ", 4) == 0 ? "%SEQn" : name;
    const system_variable* row = nullptr;
    for (const system_variable* v = system_variable_table; v->name; ++v)
        if (std::strcmp(v->name, key) == 0) {
            row = v;
            break;
        }
    if (row) {
        e->requirement = row->requirement[0];
        hierarchy_text::copy_text(e->data_type, sizeof e->data_type, row->data_type);
        hierarchy_text::trim_trailing_space(e->data_type);
        hierarchy_text::copy_text(e->min_length, sizeof e->min_length, row->min_length);
        hierarchy_text::copy_text(e->max_length, sizeof e->max_length, row->max_length);
    } else {
        set_lengths(e, static_cast<int>(std::strlen(name)));
        e->requirement = 'O';
        std::strcpy(e->data_type, "AN");
    }
    e->name = text_copy(name);   // a sequence variable keeps its full text
    e->element_class = 'V';
    e->justification = 'L';
    return e;
}

int is_master_composite(const char* id) {
    if (!is_edi() || std::strlen(id) >= 5) return 0;
    unsigned char target[5];
    padded_key(target, sizeof target, id);
    unsigned char b[kCompositeHeaderLength];
    if (composite_headers_held) return EQLREC(key_of(composite_header_file_set), target, b) == 0 ? 1 : 0;
    COUNT rc = open_file_set(&composite_header_file_set);
    if (rc != 0) {
        report_db_error("Error opening master composite database.", composite_header_file_set.tfilno, rc,
                        db_module::kFetch, 1499);
        return 0;
    }
    const COUNT datno = composite_header_file_set.tfilno;
    const COUNT found = EQLREC(key_of(composite_header_file_set), target, b);
    rc = CLIFIL(&composite_header_file_set);
    if (rc != 0) report_db_error("Error closing master composite database.", datno, rc, db_module::kFetch, 1493);
    return found == 0 ? 1 : 0;
}
