// Codec of the hierarchy record and the master standards records.  Every
// offset comes from the field tables of hierarchy_record.h, where the byte
// layouts are written down.
#include "hierarchy/hierarchy_record.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "hierarchy/text_fields.h"

using namespace record_io;

namespace {

// Placeholder put in a data record's name field when the real name goes to a RECORD_LITERAL
// record. At 9 characters it fits the inline limit of 10 itself.
constexpr const char* kLiteralMark = "<LITERAL>";
// The same for a default value, whose full text then goes to a RECORD_DEFAULT record.
constexpr const char* kDefaultMark = "<DEFAULT>";
// The longest name and default kept in the data record itself.
constexpr size_t kInlineNameLength = 10;
constexpr size_t kInlineDefaultLength = 11;

// Expects lo <= hi; a value inside the range comes back unchanged.
int32_t clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Decimal value of a length text, as a 64-bit value clamped to 32 bits.
int32_t length_value(const char* text) {
    // atoll stops at the first character that is no digit, so "12A" gives 12 and an empty text
    // gives 0. "3000000000" fits the 64-bit value and is then held to 2147483647. The text must
    // not be null.
    const long long v = std::atoll(text);
    return v > INT32_MAX ? INT32_MAX : (v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v));
}

// Requirement 'C' is kept as 'O'; other letters pass through. Data records are mapped both on
// writing and on reading. Segment and loop records are written with the letter as it stands, and
// segments are mapped when they are read.
char stored_requirement(char requirement) { return requirement == 'C' ? 'O' : requirement; }

}  // namespace

// ---- Reading fields --------------------------------------------------------

int record_type(const hierarchy_record& r) {
    // Accepts the two-digit texts "00" to "06" that put_common writes and returns 0 to 6. Anything
    // else, such as a cleared record, gives -1. Bytes after the second digit are not looked at.
    const unsigned char* t = r.bytes + hierarchy_field::type.offset;
    if (t[0] != '0' || t[1] < '0' || t[1] > '6') return -1;
    return t[1] - '0';
}

char record_class(const hierarchy_record& r) {
    return static_cast<char>(get_byte(r.bytes, hierarchy_field::class_mark));
}
// The offset is used as given, without a range check: the caller must leave room for the whole
// number, two bytes here, before the end of the record.
int16_t record_s16(const hierarchy_record& r, size_t offset) { return le::get_count(r.bytes + offset); }
int32_t record_s32(const hierarchy_record& r, size_t offset) { return le::get_long(r.bytes + offset); }
int16_t record_s16(const hierarchy_record& r, const record_field& f) { return get_s16(r.bytes, f); }
int32_t record_s32(const hierarchy_record& r, const record_field& f) { return get_s32(r.bytes, f); }

void record_text(const hierarchy_record& r, size_t offset, size_t width, char* out, size_t out_size) {
    // Builds a field description on the spot. The kind given does not matter, because get_text
    // uses just the offset and the width.
    get_text(r.bytes, record_field{offset, width, field_kind::text}, out, out_size);
}
void record_text(const hierarchy_record& r, const record_field& f, char* out, size_t out_size) {
    get_text(r.bytes, f, out, out_size);
}

// Tests the first byte alone, so a field filled with blanks counts as not empty.
bool record_field_empty(const hierarchy_record& r, size_t offset) { return r.bytes[offset] == 0; }

// ---- Writing ---------------------------------------------------------------

void clear_record(hierarchy_record& r) { std::memset(r.bytes, 0, sizeof r.bytes); }

// Writes the fields that the record types share. The record must have been cleared before, because
// put_text neither pads a short text nor touches the field when the text is null.
void put_common(hierarchy_record& r, const char* hierarchy_name, int32_t sequence, const char* description,
                int type) {
    char text[16];
    put_text(r.bytes, hierarchy_field::name, hierarchy_name);
    // Five digits with leading zeros make the text order equal to the numeric order: 120 becomes
    // "00120". Numbers above 99999 would all be stored as 99999 and lose their order, so a
    // hierarchy must stay below that.
    std::snprintf(text, sizeof text, "%05d", static_cast<int>(clamp(sequence, 0, 99999)));
    put_text(r.bytes, hierarchy_field::sequence, text);
    put_text(r.bytes, hierarchy_field::description, description);
    std::snprintf(text, sizeof text, "%02d", type);
    put_text(r.bytes, hierarchy_field::type, text);
}

namespace {
// The header's own fields; name and description are the common part's.
#define HEADER_ROW(field) \
    {header_field::field, offsetof(hierarchy_header, field), sizeof(hierarchy_header::field), false}
// Each row ties a record field to the offset and size of the hierarchy_header member of the same
// name. Encoder and decoder both walk this table, so one new row makes a field both written and
// read.
const bound_field kHeaderRows[] = {
    HEADER_ROW(format_type),
    HEADER_ROW(format_delimiter),
    HEADER_ROW(transaction_set_id),
    HEADER_ROW(version),
    HEADER_ROW(functional_group_id),
    HEADER_ROW(reserved_byte),
    HEADER_ROW(standard_letter),
    HEADER_ROW(envelope_designator),
    HEADER_ROW(queue_file),
    HEADER_ROW(destination),
};
#undef HEADER_ROW
}  // namespace

void encode_header_record(hierarchy_record& r, const hierarchy_header& h, char standard_letter) {
    clear_record(r);
    // Sequence 0 puts the header in front of the hierarchy's other records, which encode_hierarchy
    // numbers from 10.
    put_common(r, h.name, 0, h.description, RECORD_HEADER);
    // The letter written is the caller's (the standard the hierarchy is
    // saved under), not the one the header was read with.
    hierarchy_header stored = h;
    // The letter is changed in a local copy because the table reads its values from a structure
    // and the caller's header is const.
    stored.standard_letter = standard_letter;
    encode_bound_fields(r.bytes, kHeaderRows, std::size(kHeaderRows), &stored);
}

void encode_segment_record(hierarchy_record& r, const char* hierarchy_name, int32_t sequence,
                           const hierarchy_segment& s) {
    clear_record(r);
    put_common(r, hierarchy_name, sequence, s.description, RECORD_SEGMENT_OR_DATA);
    put_s16(r.bytes, segment_field::depth, s.depth);
    put_text(r.bytes, segment_field::name, s.name);   // cut to 10 characters
    put_byte(r.bytes, segment_field::requirement, static_cast<unsigned char>(s.requirement));
    // Segment and data records are written under the same type, so the type alone does not tell
    // them apart. A segment carries the fixed class 'C' here, a data record the class of its
    // element.
    put_byte(r.bytes, segment_field::class_mark, 'C');
    put_s16(r.bytes, segment_field::repeat_min, s.repeat_min);
    put_s32(r.bytes, segment_field::repeat_max, s.repeat_max);
}

// A text that reads like the marker itself goes to its own record too: kept
// inline it would be read back as the marker, and the text lost.
bool name_needs_literal_record(const char* name) {
    // A 10-character name stays inline, one of 11 gets its own record. A null name needs none. The
    // encoders and item_record_count share this test, so the number of records written and the
    // number counted stay equal.
    return name && (std::strlen(name) > kInlineNameLength || std::strcmp(name, kLiteralMark) == 0);
}
// Works like the name test with a limit of 11: a default of 12 characters moves to its own record,
// while null or an empty text does not.
bool default_needs_record(const char* value) {
    return value && (std::strlen(value) > kInlineDefaultLength || std::strcmp(value, kDefaultMark) == 0);
}

// Builds the data record alone. When it puts a marker in the name or default field, the caller has
// to add the text record that holds the real text, as encode_item_records does.
void encode_data_record(hierarchy_record& r, const char* hierarchy_name, int32_t sequence,
                        const hierarchy_element& e, COUNT component_count) {
    clear_record(r);
    put_common(r, hierarchy_name, sequence, e.description, RECORD_SEGMENT_OR_DATA);
    put_text(r.bytes, data_field::name, name_needs_literal_record(e.name) ? kLiteralMark : e.name);
    put_byte(r.bytes, data_field::requirement, static_cast<unsigned char>(stored_requirement(e.requirement)));
    put_byte(r.bytes, data_field::element_class, static_cast<unsigned char>(e.element_class));
    put_s16(r.bytes, data_field::edi_position, e.edi_position);
    put_s16(r.bytes, data_field::start_column, e.start_column);
    put_s16(r.bytes, data_field::end_column, e.end_column);
    // The minimum has 16 bits of room: larger values are stored as the
    // largest that fits instead of wrapping.
    put_s16(r.bytes, data_field::min_length, clamp(length_value(e.min_length), -32768, 32767));
    // The maximum has a 32-bit field, so "40000" is kept whole here, while the same text as a
    // minimum is stored as 32767.
    put_s32(r.bytes, data_field::max_length, length_value(e.max_length));
    put_byte(r.bytes, data_field::justification, static_cast<unsigned char>(e.justification));
    // Without a default the field keeps the zeros from clear_record and reads back as empty.
    if (e.default_value && e.default_value[0])
        put_text(r.bytes, data_field::default_value,
                 default_needs_record(e.default_value) ? kDefaultMark : e.default_value);
    put_text(r.bytes, data_field::data_type, e.data_type);
    put_s16(r.bytes, data_field::component_count, component_count);
}

// Carries one long text for the literal, default and edit records; the type tells which. The
// description stays empty, and a longer text is cut without notice.
void encode_text_record(hierarchy_record& r, const char* hierarchy_name, int32_t sequence, int type,
                        const char* text) {
    clear_record(r);
    put_common(r, hierarchy_name, sequence, "", type);
    put_text(r.bytes, hierarchy_field::text, text);   // at most 97 characters
}

// Describes one loop that closes at end_segment: depth, name, description and requirement are
// those of the closing segment, while the indexes, level and repeat count come from the caller.
void encode_loop_record(hierarchy_record& r, const char* hierarchy_name, int32_t sequence,
                        const hierarchy_segment& end_segment, COUNT start_index, COUNT end_index, COUNT level,
                        LONG loop_repeat) {
    clear_record(r);
    put_common(r, hierarchy_name, sequence, end_segment.description, RECORD_LOOP);
    put_s16(r.bytes, loop_field::depth, end_segment.depth);
    put_text(r.bytes, loop_field::name, end_segment.name);
    put_byte(r.bytes, loop_field::requirement, static_cast<unsigned char>(end_segment.requirement));
    put_byte(r.bytes, loop_field::class_mark, 'S');
    put_s16(r.bytes, loop_field::start_index, start_index);
    put_s16(r.bytes, loop_field::end_index, end_index);
    put_s16(r.bytes, loop_field::level, level);
    put_s32(r.bytes, loop_field::loop_repeat, loop_repeat);
}

void encode_qualifier_records(std::vector<hierarchy_record>& out, const char* hierarchy_name, int32_t* sequence,
                              const hierarchy_segment& s) {
    // A missing value array counts as no values, whatever qualifier_count says.
    const COUNT count = s.qualifier_values ? s.qualifier_count : 0;
    COUNT next = 0;
    bool first = true;
    // The test comes last so that a qualifier without values still gets one record, which holds
    // its element number and the include_default setting.
    do {
        hierarchy_record r;
        clear_record(r);
        put_common(r, hierarchy_name, *sequence, "", RECORD_QUALIFIER);
        // Only the first record has the mark and the element number. In continuation records both
        // stay zero, which tells them from the start of a qualifier.
        if (first) {
            char text[16];
            put_byte(r.bytes, qualifier_field::first_mark, '1');
            std::snprintf(text, sizeof text, "%06d", static_cast<int>(clamp(s.qualifier_element, 0, 999999)));
            put_text(r.bytes, qualifier_field::element, text);
        }
        // k restarts with each record while next runs on through the values. With 8 values to a
        // record, 10 values fill one record and put two in the next, whose other slots stay zero.
        for (size_t k = 0; k < qualifier_field::kValuesPerRecord && next < count; ++k, ++next)
            put_text(r.bytes, qualifier_field::value(k), s.qualifier_values[next]);
        put_s16(r.bytes, qualifier_field::include_default, s.include_default);
        out.push_back(r);
        *sequence += 10;
        first = false;
    } while (next < count);
}

namespace {

// Writes an element's data record and, directly after it in sequence, its literal, default and
// edit records as needed. A record added or dropped here must also be added or dropped in
// item_record_count.
void encode_item_records(std::vector<hierarchy_record>& out, const char* hname, const hierarchy_element& e,
                         COUNT component_count, int32_t* sequence) {
    hierarchy_record r;
    encode_data_record(r, hname, *sequence, e, component_count);
    out.push_back(r);
    *sequence += 10;
    if (name_needs_literal_record(e.name)) {
        encode_text_record(r, hname, *sequence, RECORD_LITERAL, e.name);
        out.push_back(r);
        *sequence += 10;
    }
    if (default_needs_record(e.default_value)) {
        encode_text_record(r, hname, *sequence, RECORD_DEFAULT, e.default_value);
        out.push_back(r);
        *sequence += 10;
    }
    // The pointer decides, not the text: an empty edit string still produces a record, and
    // item_record_count counts it the same way.
    if (e.edit_string) {
        char edit[kMaxRecordText + 1];
        // Trimming works on a local copy, so the element's own string is unchanged. The cut to
        // kMaxRecordText comes first, so blanks that end up last through the cut are removed too.
        hierarchy_text::copy_text(edit, sizeof edit, e.edit_string);
        hierarchy_text::trim_trailing_space(edit);
        encode_text_record(r, hname, *sequence, RECORD_DATA_EDIT, edit);
        out.push_back(r);
        *sequence += 10;
    }
}

// Must mirror encode_item_records. An element with a 14-character name, a short default and an
// edit string counts 1 + 1 + 0 + 1 = 3.
int32_t item_record_count(const hierarchy_element& e) {
    return 1 + (name_needs_literal_record(e.name) ? 1 : 0) + (default_needs_record(e.default_value) ? 1 : 0) +
           (e.edit_string ? 1 : 0);
}

}  // namespace

// Appends the records of one segment in a fixed order: the segment, its qualifiers, its elements
// with their components, then the loops that end at it. The sequence moves on by 10 per record and
// is left at the next free number for the following segment.
void encode_segment_records(std::vector<hierarchy_record>& out, const hierarchy_header& h,
                            COUNT count_of_segments, const hierarchy_segment& s, COUNT (*loop_index)(COUNT),
                            int32_t* sequence) {
    hierarchy_record r;
    encode_segment_record(r, h.name, *sequence, s);
    out.push_back(r);
    *sequence += 10;
    // A negative element number, as set by decode_segment_record, means that the segment has no
    // qualifier.
    if (s.qualifier_element >= 0) encode_qualifier_records(out, h.name, sequence, s);
    for (COUNT i = 0; i < s.element_count; ++i) {
        const hierarchy_element& e = *s.elements[i];
        // For an element that is not composite, component_count is ignored. Components themselves
        // are written with a count of 0, so composites do not nest.
        const COUNT components = is_composite(&e) ? e.component_count : 0;
        encode_item_records(out, h.name, e, components, sequence);
        for (COUNT c = 0; c < components; ++c) encode_item_records(out, h.name, *e.components[c], 0, sequence);
    }
    if (s.loop_end) {
        // One segment can close several loops, and each gets a record. Levels run from 1 to 20, so
        // both loop arrays need at least 21 entries. Entry 0 is not used, and a last index of 0 or
        // less means that no loop of that level ends here.
        for (COUNT level = 1; level <= 20; ++level) {
            if (s.loop_last[level] <= 0) continue;
            // loop_index, when given, turns the stored segment index into the one to be saved.
            // Without it the stored index is saved as it is.
            const COUNT start = loop_index ? loop_index(s.loop_first[level]) : s.loop_first[level];
            const COUNT end = loop_index ? loop_index(s.loop_last[level]) : s.loop_last[level];
            // The repeat count belongs to the segment that opens the loop. The range test comes
            // before the access to h.segments, so an index outside the list gives a repeat count
            // of 0.
            const LONG repeat = start >= 0 && start < count_of_segments ? h.segments[start]->loop_repeat : 0;
            encode_loop_record(r, h.name, *sequence, s, start, end, level, repeat);
            out.push_back(r);
            *sequence += 10;
        }
    }
}

// Works out the number of records encode_hierarchy will produce without building them. Its
// conditions have to follow the encoders step by step, or the limit check there works with a wrong
// number.
int32_t count_hierarchy_records(const hierarchy_header& h, COUNT count_of_segments) {
    // Starts at 1 for the header record.
    int32_t n = 1;
    for (COUNT i = 0; i < count_of_segments; ++i) {
        const hierarchy_segment& s = *h.segments[i];
        n += 1;
        if (s.qualifier_element >= 0) {
            const COUNT values = s.qualifier_values ? s.qualifier_count : 0;
            // Rounds up to whole records of eight values: 8 give 1, 9 give (9 + 7) / 8 = 2. No
            // values still take one record, as in encode_qualifier_records. The 8 must equal
            // kValuesPerRecord.
            n += values == 0 ? 1 : (values + 7) / 8;
        }
        for (COUNT e = 0; e < s.element_count; ++e) {
            const hierarchy_element& el = *s.elements[e];
            n += item_record_count(el);
            if (is_composite(&el))
                for (COUNT c = 0; c < el.component_count; ++c) n += item_record_count(*el.components[c]);
        }
        if (s.loop_end)
            for (COUNT level = 1; level <= 20; ++level) n += s.loop_last[level] > 0 ? 1 : 0;
    }
    return n;
}

int encode_hierarchy(std::vector<hierarchy_record>& out, const hierarchy_header& h, COUNT count_of_segments,
                     char standard_letter, COUNT (*loop_index)(COUNT)) {
    // The limit is checked before anything is appended, so on -1 the caller's vector is unchanged.
    // On success the records are added behind whatever it already holds.
    if (count_hierarchy_records(h, count_of_segments) > kMaxHierarchyRecords) return -1;
    hierarchy_record r;
    encode_header_record(r, h, standard_letter);
    out.push_back(r);
    // The header has sequence 0. The counter is shared by all segments, so the numbers rise
    // through the whole hierarchy in steps of 10.
    int32_t sequence = 10;
    for (COUNT i = 0; i < count_of_segments; ++i) encode_segment_records(out, h, count_of_segments, *h.segments[i], loop_index, &sequence);
    return 0;
}

// ---- Decoding --------------------------------------------------------------

void decode_header_record(const hierarchy_record& r, hierarchy_header& h) {
    get_text(r.bytes, hierarchy_field::name, h.name, sizeof h.name);
    get_text(r.bytes, hierarchy_field::description, h.description, sizeof h.description);
    // Sets the members listed in the table; others, such as the segment list, stay as the caller
    // left them.
    decode_bound_fields(r.bytes, kHeaderRows, std::size(kHeaderRows), &h);
}

void decode_segment_record(const hierarchy_record& r, hierarchy_segment& s) {
    get_text(r.bytes, segment_field::name, s.name, sizeof s.name);
    get_text(r.bytes, hierarchy_field::description, s.description, sizeof s.description);
    get_text(r.bytes, hierarchy_field::sequence, s.record_sequence, sizeof s.record_sequence);
    s.depth = get_s16(r.bytes, segment_field::depth);
    s.repeat_min = get_s16(r.bytes, segment_field::repeat_min);
    s.repeat_max = get_s32(r.bytes, segment_field::repeat_max);
    s.requirement = stored_requirement(static_cast<char>(get_byte(r.bytes, segment_field::requirement)));
    // The segment record holds no qualifier data. These values stand for "no qualifier" until the
    // caller fills them from qualifier records.
    s.qualifier_element = -1;
    s.include_default = 0;
}

// Leaves the name, the default value and the component count to the caller; the first two may hold
// just a marker whose text is in another record.
void decode_data_fields(const hierarchy_record& r, char format_type, hierarchy_element& e) {
    get_text(r.bytes, hierarchy_field::description, e.description, sizeof e.description);
    e.element_class = static_cast<char>(get_byte(r.bytes, data_field::element_class));
    e.requirement = stored_requirement(static_cast<char>(get_byte(r.bytes, data_field::requirement)));
    e.edi_position = get_s16(r.bytes, data_field::edi_position);
    // Format 'E' describes an element by its lengths, turned back into decimal text; other formats
    // use columns. The members of the branch not taken keep their previous values, so the caller
    // must have initialised the element.
    if (format_type == 'E') {
        std::snprintf(e.min_length, sizeof e.min_length, "%d",
                      static_cast<int>(get_s16(r.bytes, data_field::min_length)));
        std::snprintf(e.max_length, sizeof e.max_length, "%d",
                      static_cast<int>(get_s32(r.bytes, data_field::max_length)));
    } else {
        e.start_column = get_s16(r.bytes, data_field::start_column);
        e.end_column = get_s16(r.bytes, data_field::end_column);
    }
    // Data type: one leading blank skipped, trailing blanks removed.
    char type[data_field::data_type.width + 1];
    get_text(r.bytes, data_field::data_type, type, sizeof type);
    // A stored " AN  " becomes "AN". Just one leading blank is dropped, so a second one would
    // stay.
    const char* t = type[0] == ' ' ? type + 1 : type;
    hierarchy_text::copy_text(e.data_type, sizeof e.data_type, t);
    if (e.data_type[0]) hierarchy_text::trim_trailing_space(e.data_type);
    e.justification = static_cast<char>(get_byte(r.bytes, data_field::justification));
}

// ---- Keys -------------------------------------------------------------------

namespace {
// Copies a text into its segment of a key, cut to the segment's length.
unsigned char* put_key_segment(unsigned char* at, const ISEG& segment, const char* text) {
    std::memcpy(at, text, hierarchy_text::field_length(text, static_cast<size_t>(segment.slength)));
    // Moves on by the full segment length, however short the text was, so the next segment starts
    // at its fixed place. The gap keeps the zeros the caller put there.
    return at + segment.slength;
}
}  // namespace

// Joins name, sequence and name field in the segment order of key 1. The sequence must have the
// form put_common stores: "00120" finds a record that "120" would not.
void make_key1_target(unsigned char out[kKey1Length], const char* hierarchy_name, const char* sequence,
                      const char* name_field) {
    std::memset(out, 0, kKey1Length);
    unsigned char* at = put_key_segment(out, hierarchy_key::key1[0], hierarchy_name);
    at = put_key_segment(at, hierarchy_key::key1[1], sequence);
    put_key_segment(at, hierarchy_key::key1[2], name_field);
}

void make_type_class_prefix(unsigned char out[kSetPrefixLength], const char* hierarchy_name, int type,
                            char class_char) {
    std::memset(out, 0, kSetPrefixLength);
    // Makes the two-digit type text of the records, so type 3 gives "03". This holds for one-digit
    // types; 10 would not give a digit.
    const char type_text[] = {'0', static_cast<char>('0' + type), '\0'};
    unsigned char* at = put_key_segment(out, hierarchy_key::key3[0], hierarchy_name);
    at = put_key_segment(at, hierarchy_key::key3[1], type_text);
    *at = static_cast<unsigned char>(class_char);
}

// ---- Master standards records ------------------------------------------------

namespace {
// A field and the member of the same name that holds it.
#define MASTER_ROW(record, field, trim) \
    {record##_field::field, offsetof(record##_record, field), sizeof(record##_record::field), trim}
// The macro needs a field and a structure member of the same name. Its last argument asks for
// trailing blanks to be removed on reading; writing does not trim.
const bound_field kSegmentHeaderRows[] = {
    MASTER_ROW(segment_header, tag, false),
    MASTER_ROW(segment_header, description, false),
};
const bound_field kSegmentDetailRows[] = {
    MASTER_ROW(segment_detail, tag, false),
    MASTER_ROW(segment_detail, sequence, false),
    MASTER_ROW(segment_detail, id, true),
    MASTER_ROW(segment_detail, requirement, false),
};
// Used for element headers and composite headers alike. The offsets are those of id_header_record,
// so both record types must have its member layout.
const bound_field kIdHeaderRows[] = {
    MASTER_ROW(id_header, id, false),
    MASTER_ROW(id_header, description, false),
};
const bound_field kElementDetailRows[] = {
    MASTER_ROW(element_detail, id, false),
    MASTER_ROW(element_detail, data_type, true),
    MASTER_ROW(element_detail, min_length, false),
    MASTER_ROW(element_detail, max_length, false),
};
const bound_field kCompositeDetailRows[] = {
    MASTER_ROW(composite_detail, id, false),
    MASTER_ROW(composite_detail, sequence, false),
    MASTER_ROW(composite_detail, component_id, true),
    MASTER_ROW(composite_detail, requirement, false),
};
#undef MASTER_ROW

// N is taken from the array, so the row count cannot differ from the table. The pairing of table
// and record type is not checked, as the record is passed on as void*: a wrong pair would compile
// and use wrong offsets.
template <class Record, size_t N>
void decode_master(const unsigned char* b, const bound_field (&rows)[N], Record& r) {
    decode_bound_fields(b, rows, N, &r);
}
template <class Record, size_t N>
void encode_master(unsigned char* b, UCOUNT length, const bound_field (&rows)[N], const Record& r) {
    // Clears the whole record first, because the field writers leave the bytes behind a short text
    // untouched. The buffer must have room for length bytes.
    std::memset(b, 0, length);
    encode_bound_fields(b, rows, N, &r);
}
}  // namespace

void decode_segment_header(const unsigned char* b, segment_header_record& r) { decode_master(b, kSegmentHeaderRows, r); }
void decode_segment_detail(const unsigned char* b, segment_detail_record& r) { decode_master(b, kSegmentDetailRows, r); }
void decode_element_header(const unsigned char* b, element_header_record& r) { decode_master(b, kIdHeaderRows, r); }
void decode_element_detail(const unsigned char* b, element_detail_record& r) { decode_master(b, kElementDetailRows, r); }
void decode_composite_header(const unsigned char* b, composite_header_record& r) {
    decode_master(b, kIdHeaderRows, r);
}
void decode_composite_detail(const unsigned char* b, composite_detail_record& r) {
    decode_master(b, kCompositeDetailRows, r);
}

void encode_segment_header(unsigned char* b, const segment_header_record& r) {
    encode_master(b, kSegmentHeaderLength, kSegmentHeaderRows, r);
}
void encode_segment_detail(unsigned char* b, const segment_detail_record& r) {
    encode_master(b, kSegmentDetailLength, kSegmentDetailRows, r);
}
void encode_element_header(unsigned char* b, const element_header_record& r) {
    encode_master(b, kElementHeaderLength, kIdHeaderRows, r);
}
void encode_element_detail(unsigned char* b, const element_detail_record& r) {
    encode_master(b, kElementDetailLength, kElementDetailRows, r);
}
void encode_composite_header(unsigned char* b, const composite_header_record& r) {
    encode_master(b, kCompositeHeaderLength, kIdHeaderRows, r);
}
void encode_composite_detail(unsigned char* b, const composite_detail_record& r) {
    encode_master(b, kCompositeDetailLength, kCompositeDetailRows, r);
}

// ---- Fields ------------------------------------------------------------------

namespace record_io {

void get_text(const unsigned char* b, const record_field& f, char* out, size_t out_size) {
    // The width goes along as the limit of the text, because a fixed field that is completely
    // filled has no terminating zero.
    hierarchy_text::copy_field(out, out_size, reinterpret_cast<const char*>(b + f.offset), f.width);
}

void put_text(unsigned char* b, const record_field& f, const char* text) {
    // A null text leaves the field as it is, which in a cleared record means empty.
    if (!text) return;
    // A fixed field may use its full width and gets no terminator: "00120" fills five bytes. A
    // shorter text is not padded, so the rest relies on the record having been cleared.
    if (f.kind == field_kind::fixed) {
        std::memcpy(b + f.offset, text, hierarchy_text::field_length(text, f.width));
        return;
    }
    size_t n = std::strlen(text);
    // Other fields keep their last byte for the terminating zero: a width of 11 holds 10
    // characters. The width must be at least 1, since width - 1 is unsigned and would wrap at 0.
    if (n > f.width - 1) n = f.width - 1;
    std::memcpy(b + f.offset, text, n);
    b[f.offset + n] = 0;
}

}  // namespace record_io

// Reads the members by offset from the start of the structure, so from must point to the type the
// table was built for. Text members must end with a zero. Lengths are limited by the field width,
// not by member_size.
void encode_bound_fields(unsigned char* b, const bound_field* fields, size_t count, const void* from) {
    const char* base = static_cast<const char*>(from);
    for (size_t i = 0; i < count; ++i) {
        const bound_field& row = fields[i];
        if (row.field.kind == field_kind::byte)
            put_byte(b, row.field, static_cast<unsigned char>(base[row.member]));
        else
            put_text(b, row.field, base + row.member);
    }
}

// The reverse of encode_bound_fields with the same table. Here member_size limits the copy, so a
// field wider than its member cannot run into the next one.
void decode_bound_fields(const unsigned char* b, const bound_field* fields, size_t count, void* to) {
    char* base = static_cast<char*>(to);
    for (size_t i = 0; i < count; ++i) {
        const bound_field& row = fields[i];
        // A byte field is a single character without terminator, so it must skip the text copy and
        // the trimming below.
        if (row.field.kind == field_kind::byte) {
            base[row.member] = static_cast<char>(get_byte(b, row.field));
            continue;
        }
        get_text(b, row.field, base + row.member, row.member_size);
        if (row.trim_on_read) hierarchy_text::trim_trailing_space(base + row.member);
    }
}
