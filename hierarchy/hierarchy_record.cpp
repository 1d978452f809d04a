// Codec of the hierarchy record and the master standards records.
//
// hierarchy_record, 227 bytes, little-endian integers; the writer clears all
// 227 bytes first, so every byte that no row names is 0.  Texts are
// NUL-terminated within their width; readers bound every text by its width.
//
// Common part of every record:
//   off  width  content
//     0     1   0 (the engine's deletion mark)
//     1    36   hierarchy name (at most 35 characters)
//    37     6   sequence: five digits with leading zeros and a NUL
//                (00000 for the header record, +10 per further record)
//    43    81   description
//   124     3   record type "00".."06" and a NUL
//   127     2   0
//   129    98   type-specific part:
//
// "00" header:      129 format type 'E'/'F' (1); 130 format delimiter (2);
//                   132 transaction set id (11); 143 version (14);
//                   157 functional group id (11); 168 reserved byte (1);
//                   169 standard letter (1); 170..172 0; 173 envelope
//                   designator (2); 175 queue file (21); 196 destination (31)
// "01" class 'C'    129 depth s16; 131 segment name (11, at most 10
//   segment:        characters); 142 requirement; 143 'C'; 150 repeat min
//                   s16; 152 repeat max s32 (-1 unbounded)
// "01" class D/V/L  131 name, or "<LITERAL>" (11); 142 requirement; 143
//   data:           class; 144 EDI position s16; 146 start column s16; 148
//                   end column s16; 156 minimum length s16; 158 maximum
//                   length s32; 162 justification; 167 default, or
//                   "<DEFAULT>", empty when none (28, at most 11 characters
//                   inline); 195 data type (3); 198 number of components s16
// "03" qualifier:   129 '1' in the first record of the segment, else 0;
//                   130 first record only: qualifier element "%06d" and a NUL
//                   (7); 137 + 11k (k = 0..7) values (11 each, at most 10
//                   characters; an empty slot ends the list); 225
//                   include-default s16 in every record
// "05" literal, "06" default, "02" data edit: 129 the text and a NUL (at most
//                   97 characters, up to byte 226); name field and
//                   description empty
// "04" class 'S'    name field 131 and description of the end segment; 129
//   loop:           its depth s16; 142 its requirement; 143 'S'; 144 start
//                   segment index s16; 146 end segment index s16; 148 level
//                   s16 (1..20); 150 the start segment's loop repeat s32
//
// Master standards records (byte 0 is the engine's; texts NUL-terminated
// within their width, unnamed bytes 0):
//   seghead 86:  1 segment tag (3); 4 NUL; 5 description (81)
//   segdetl 15:  1 segment tag (3); 5 detail sequence (2); 8 element or
//                composite id (5: up to 4 characters ending by byte 12);
//                13 requirement 'M'/'O'/'C'
//   elehead 87:  1 element id (5: up to 4 characters ending by byte 5);
//                6 description (81)
//   eledetl 26:  1 element id (4); 6 data type (3); 9 minimum length as
//                decimal text (7); 16 maximum length as decimal text (10)
//   comhead 87:  1 composite id (5); 6 description (81)
//   comdetl 15:  1 composite id (4); 6 sequence (2); 9 component element id
//                (5: up to 4 characters ending by byte 13); 14 requirement
#include "hierarchy/hierarchy_record.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "hierarchy/text_fields.h"

using namespace hierarchy_field;

namespace {

constexpr const char* kLiteralMark = "<LITERAL>";
constexpr const char* kDefaultMark = "<DEFAULT>";
// The longest name and default kept in the data record itself.
constexpr size_t kInlineNameLength = 10;
constexpr size_t kInlineDefaultLength = 11;

void put_u8(unsigned char* b, size_t off, unsigned char v) { b[off] = v; }

void put_s16(unsigned char* b, size_t off, int32_t v) {
    const uint16_t u = static_cast<uint16_t>(static_cast<int16_t>(v));
    b[off] = static_cast<unsigned char>(u & 0xFF);
    b[off + 1] = static_cast<unsigned char>(u >> 8);
}

void put_s32(unsigned char* b, size_t off, int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) b[off + i] = static_cast<unsigned char>((u >> (8 * i)) & 0xFF);
}

int16_t get_s16(const unsigned char* b, size_t off) {
    return static_cast<int16_t>(static_cast<uint16_t>(b[off] | (b[off + 1] << 8)));
}

int32_t get_s32(const unsigned char* b, size_t off) {
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(b[off + i]) << (8 * i);
    return static_cast<int32_t>(u);
}

// Writes at most width - 1 characters of a text and a NUL; never past the field.
void put_text(unsigned char* b, size_t off, size_t width, const char* text) {
    if (!text) return;
    size_t n = std::strlen(text);
    if (n > width - 1) n = width - 1;
    std::memcpy(b + off, text, n);
    b[off + n] = 0;
}

void get_text(const unsigned char* b, size_t off, size_t width, char* out, size_t out_size) {
    hierarchy_text::copy_field(out, out_size, reinterpret_cast<const char*>(b + off), width);
}

int32_t clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Decimal value of a length text, as a 64-bit value clamped to 32 bits.
int32_t length_value(const char* text) {
    const long long v = std::atoll(text);
    return v > INT32_MAX ? INT32_MAX : (v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v));
}

char stored_requirement(char requirement) { return requirement == 'C' ? 'O' : requirement; }

}  // namespace

// ---- Reading fields --------------------------------------------------------

int record_type(const hierarchy_record& r) {
    const unsigned char* t = r.bytes + kType;
    if (t[0] != '0' || t[1] < '0' || t[1] > '6') return -1;
    return t[1] - '0';
}

char record_class(const hierarchy_record& r) { return static_cast<char>(r.bytes[kClass]); }
int16_t record_s16(const hierarchy_record& r, size_t offset) { return get_s16(r.bytes, offset); }
int32_t record_s32(const hierarchy_record& r, size_t offset) { return get_s32(r.bytes, offset); }

void record_text(const hierarchy_record& r, size_t offset, size_t width, char* out, size_t out_size) {
    get_text(r.bytes, offset, width, out, out_size);
}

bool record_field_empty(const hierarchy_record& r, size_t offset) { return r.bytes[offset] == 0; }

// ---- Writing ---------------------------------------------------------------

void clear_record(hierarchy_record& r) { std::memset(r.bytes, 0, sizeof r.bytes); }

void put_common(hierarchy_record& r, const char* hierarchy_name, int32_t sequence, const char* description,
                int type) {
    char text[16];
    put_text(r.bytes, kName, kNameWidth, hierarchy_name);
    std::snprintf(text, sizeof text, "%05d", static_cast<int>(clamp(sequence, 0, 99999)));
    put_text(r.bytes, kSequence, kSequenceWidth, text);
    put_text(r.bytes, kDescription, kDescriptionWidth, description);
    std::snprintf(text, sizeof text, "%02d", type);
    put_text(r.bytes, kType, kTypeWidth, text);
}

void encode_header_record(hierarchy_record& r, const hierarchy_header& h, char standard_letter) {
    clear_record(r);
    put_common(r, h.name, 0, h.description, RECORD_HEADER);
    put_u8(r.bytes, 129, static_cast<unsigned char>(h.format_type));
    put_text(r.bytes, 130, 2, h.format_delimiter);
    put_text(r.bytes, 132, 11, h.transaction_set_id);
    put_text(r.bytes, 143, 14, h.version);
    put_text(r.bytes, 157, 11, h.functional_group_id);
    put_u8(r.bytes, 168, h.reserved_byte);
    put_u8(r.bytes, 169, static_cast<unsigned char>(standard_letter));
    put_text(r.bytes, 173, 2, h.envelope_designator);
    put_text(r.bytes, 175, 21, h.queue_file);
    put_text(r.bytes, 196, 31, h.destination);
}

void encode_segment_record(hierarchy_record& r, const char* hierarchy_name, int32_t sequence,
                           const hierarchy_segment& s) {
    clear_record(r);
    put_common(r, hierarchy_name, sequence, s.description, RECORD_SEGMENT_OR_DATA);
    put_s16(r.bytes, 129, s.depth);
    put_text(r.bytes, kNameField, kNameFieldWidth, s.name);   // cut to 10 characters
    put_u8(r.bytes, 142, static_cast<unsigned char>(s.requirement));
    put_u8(r.bytes, kClass, 'C');
    put_s16(r.bytes, 150, s.repeat_min);
    put_s32(r.bytes, 152, s.repeat_max);
}

// A text that reads like the marker itself goes to its own record too: kept
// inline it would be read back as the marker, and the text lost.
bool name_needs_literal_record(const char* name) {
    return name && (std::strlen(name) > kInlineNameLength || std::strcmp(name, kLiteralMark) == 0);
}
bool default_needs_record(const char* value) {
    return value && (std::strlen(value) > kInlineDefaultLength || std::strcmp(value, kDefaultMark) == 0);
}

void encode_data_record(hierarchy_record& r, const char* hierarchy_name, int32_t sequence,
                        const hierarchy_element& e, COUNT component_count) {
    clear_record(r);
    put_common(r, hierarchy_name, sequence, e.description, RECORD_SEGMENT_OR_DATA);
    put_text(r.bytes, kNameField, kNameFieldWidth, name_needs_literal_record(e.name) ? kLiteralMark : e.name);
    put_u8(r.bytes, 142, static_cast<unsigned char>(stored_requirement(e.requirement)));
    put_u8(r.bytes, kClass, static_cast<unsigned char>(e.element_class));
    put_s16(r.bytes, 144, e.edi_position);
    put_s16(r.bytes, 146, e.start_column);
    put_s16(r.bytes, 148, e.end_column);
    // The minimum has 16 bits of room: larger values are stored as the
    // largest that fits instead of wrapping.
    put_s16(r.bytes, 156, clamp(length_value(e.min_length), -32768, 32767));
    put_s32(r.bytes, 158, length_value(e.max_length));
    put_u8(r.bytes, 162, static_cast<unsigned char>(e.justification));
    if (e.default_value && e.default_value[0])
        put_text(r.bytes, 167, 28, default_needs_record(e.default_value) ? kDefaultMark : e.default_value);
    put_text(r.bytes, 195, 3, e.data_type);
    put_s16(r.bytes, 198, component_count);
}

void encode_text_record(hierarchy_record& r, const char* hierarchy_name, int32_t sequence, int type,
                        const char* text) {
    clear_record(r);
    put_common(r, hierarchy_name, sequence, "", type);
    put_text(r.bytes, kText, kTextWidth, text);   // at most 97 characters
}

void encode_loop_record(hierarchy_record& r, const char* hierarchy_name, int32_t sequence,
                        const hierarchy_segment& end_segment, COUNT start_index, COUNT end_index, COUNT level,
                        LONG loop_repeat) {
    clear_record(r);
    put_common(r, hierarchy_name, sequence, end_segment.description, RECORD_LOOP);
    put_s16(r.bytes, 129, end_segment.depth);
    put_text(r.bytes, kNameField, kNameFieldWidth, end_segment.name);
    put_u8(r.bytes, 142, static_cast<unsigned char>(end_segment.requirement));
    put_u8(r.bytes, kClass, 'S');
    put_s16(r.bytes, 144, start_index);
    put_s16(r.bytes, 146, end_index);
    put_s16(r.bytes, 148, level);
    put_s32(r.bytes, 150, loop_repeat);
}

void encode_qualifier_records(std::vector<hierarchy_record>& out, const char* hierarchy_name, int32_t* sequence,
                              const hierarchy_segment& s) {
    const COUNT count = s.qualifier_values ? s.qualifier_count : 0;
    COUNT next = 0;
    bool first = true;
    do {
        hierarchy_record r;
        clear_record(r);
        put_common(r, hierarchy_name, *sequence, "", RECORD_QUALIFIER);
        if (first) {
            char text[16];
            put_u8(r.bytes, 129, '1');
            std::snprintf(text, sizeof text, "%06d", static_cast<int>(clamp(s.qualifier_element, 0, 999999)));
            put_text(r.bytes, 130, 7, text);
        }
        for (int k = 0; k < 8 && next < count; ++k, ++next)
            put_text(r.bytes, 137 + 11 * k, 11, s.qualifier_values[next]);
        put_s16(r.bytes, 225, s.include_default);
        out.push_back(r);
        *sequence += 10;
        first = false;
    } while (next < count);
}

namespace {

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
    if (e.edit_string) {
        char edit[kMaxRecordText + 1];
        hierarchy_text::copy_text(edit, sizeof edit, e.edit_string);
        hierarchy_text::trim_trailing_space(edit);
        encode_text_record(r, hname, *sequence, RECORD_DATA_EDIT, edit);
        out.push_back(r);
        *sequence += 10;
    }
}

int32_t item_record_count(const hierarchy_element& e) {
    return 1 + (name_needs_literal_record(e.name) ? 1 : 0) + (default_needs_record(e.default_value) ? 1 : 0) +
           (e.edit_string ? 1 : 0);
}

}  // namespace

void encode_segment_records(std::vector<hierarchy_record>& out, const hierarchy_header& h,
                            COUNT count_of_segments, const hierarchy_segment& s, COUNT (*loop_index)(COUNT),
                            int32_t* sequence) {
    hierarchy_record r;
    encode_segment_record(r, h.name, *sequence, s);
    out.push_back(r);
    *sequence += 10;
    if (s.qualifier_element >= 0) encode_qualifier_records(out, h.name, sequence, s);
    for (COUNT i = 0; i < s.element_count; ++i) {
        const hierarchy_element& e = *s.elements[i];
        const COUNT components = is_composite(&e) ? e.component_count : 0;
        encode_item_records(out, h.name, e, components, sequence);
        for (COUNT c = 0; c < components; ++c) encode_item_records(out, h.name, *e.components[c], 0, sequence);
    }
    if (s.loop_end) {
        for (COUNT level = 1; level <= 20; ++level) {
            if (s.loop_last[level] <= 0) continue;
            const COUNT start = loop_index ? loop_index(s.loop_first[level]) : s.loop_first[level];
            const COUNT end = loop_index ? loop_index(s.loop_last[level]) : s.loop_last[level];
            const LONG repeat = start >= 0 && start < count_of_segments ? h.segments[start]->loop_repeat : 0;
            encode_loop_record(r, h.name, *sequence, s, start, end, level, repeat);
            out.push_back(r);
            *sequence += 10;
        }
    }
}

int32_t count_hierarchy_records(const hierarchy_header& h, COUNT count_of_segments) {
    int32_t n = 1;
    for (COUNT i = 0; i < count_of_segments; ++i) {
        const hierarchy_segment& s = *h.segments[i];
        n += 1;
        if (s.qualifier_element >= 0) {
            const COUNT values = s.qualifier_values ? s.qualifier_count : 0;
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
    if (count_hierarchy_records(h, count_of_segments) > kMaxHierarchyRecords) return -1;
    hierarchy_record r;
    encode_header_record(r, h, standard_letter);
    out.push_back(r);
    int32_t sequence = 10;
    for (COUNT i = 0; i < count_of_segments; ++i) encode_segment_records(out, h, count_of_segments, *h.segments[i], loop_index, &sequence);
    return 0;
}

// ---- Decoding --------------------------------------------------------------

void decode_header_record(const hierarchy_record& r, hierarchy_header& h) {
    get_text(r.bytes, kName, kNameWidth, h.name, sizeof h.name);
    get_text(r.bytes, kDescription, kDescriptionWidth, h.description, sizeof h.description);
    h.format_type = static_cast<char>(r.bytes[129]);
    get_text(r.bytes, 130, 2, h.format_delimiter, sizeof h.format_delimiter);
    get_text(r.bytes, 132, 11, h.transaction_set_id, sizeof h.transaction_set_id);
    get_text(r.bytes, 143, 14, h.version, sizeof h.version);
    get_text(r.bytes, 157, 11, h.functional_group_id, sizeof h.functional_group_id);
    h.reserved_byte = r.bytes[168];
    h.standard_letter = static_cast<char>(r.bytes[169]);
    get_text(r.bytes, 173, 2, h.envelope_designator, sizeof h.envelope_designator);
    get_text(r.bytes, 175, 21, h.queue_file, sizeof h.queue_file);
    get_text(r.bytes, 196, 31, h.destination, sizeof h.destination);
}

void decode_segment_record(const hierarchy_record& r, hierarchy_segment& s) {
    get_text(r.bytes, kNameField, kNameFieldWidth, s.name, sizeof s.name);
    get_text(r.bytes, kDescription, kDescriptionWidth, s.description, sizeof s.description);
    get_text(r.bytes, kSequence, kSequenceWidth, s.record_sequence, sizeof s.record_sequence);
    s.depth = get_s16(r.bytes, 129);
    s.repeat_min = get_s16(r.bytes, 150);
    s.repeat_max = get_s32(r.bytes, 152);
    s.requirement = stored_requirement(static_cast<char>(r.bytes[142]));
    s.qualifier_element = -1;
    s.include_default = 0;
}

void decode_data_fields(const hierarchy_record& r, char format_type, hierarchy_element& e) {
    get_text(r.bytes, kDescription, kDescriptionWidth, e.description, sizeof e.description);
    e.element_class = static_cast<char>(r.bytes[kClass]);
    e.requirement = stored_requirement(static_cast<char>(r.bytes[142]));
    e.edi_position = get_s16(r.bytes, 144);
    if (format_type == 'E') {
        std::snprintf(e.min_length, sizeof e.min_length, "%d", static_cast<int>(get_s16(r.bytes, 156)));
        std::snprintf(e.max_length, sizeof e.max_length, "%d", static_cast<int>(get_s32(r.bytes, 158)));
    } else {
        e.start_column = get_s16(r.bytes, 146);
        e.end_column = get_s16(r.bytes, 148);
    }
    // Data type: one leading blank skipped, trailing blanks removed.
    char type[4];
    get_text(r.bytes, 195, 3, type, sizeof type);
    const char* t = type[0] == ' ' ? type + 1 : type;
    hierarchy_text::copy_text(e.data_type, sizeof e.data_type, t);
    if (e.data_type[0]) hierarchy_text::trim_trailing_space(e.data_type);
    e.justification = static_cast<char>(r.bytes[162]);
}

// ---- Keys -------------------------------------------------------------------

void make_key1_target(unsigned char out[kKey1Length], const char* hierarchy_name, const char* sequence,
                      const char* name_field) {
    std::memset(out, 0, kKey1Length);
    std::memcpy(out, hierarchy_name, hierarchy_text::field_length(hierarchy_name, 36));
    std::memcpy(out + 36, sequence, hierarchy_text::field_length(sequence, 6));
    std::memcpy(out + 42, name_field, hierarchy_text::field_length(name_field, 11));
}

void make_type_class_prefix(unsigned char out[kSetPrefixLength], const char* hierarchy_name, int type,
                            char class_char) {
    std::memset(out, 0, kSetPrefixLength);
    std::memcpy(out, hierarchy_name, hierarchy_text::field_length(hierarchy_name, 36));
    out[36] = '0';
    out[37] = static_cast<unsigned char>('0' + type);
    out[39] = static_cast<unsigned char>(class_char);
}

// ---- Master standards records ------------------------------------------------

void decode_segment_header(const unsigned char* b, segment_header_record& r) {
    get_text(b, 1, 3, r.tag, sizeof r.tag);
    get_text(b, 5, 81, r.description, sizeof r.description);
}

void decode_segment_detail(const unsigned char* b, segment_detail_record& r) {
    get_text(b, 1, 3, r.tag, sizeof r.tag);
    get_text(b, 5, 2, r.sequence, sizeof r.sequence);
    get_text(b, 8, 5, r.id, sizeof r.id);
    hierarchy_text::trim_trailing_space(r.id);
    r.requirement = static_cast<char>(b[13]);
}

void decode_element_header(const unsigned char* b, element_header_record& r) {
    get_text(b, 1, 5, r.id, sizeof r.id);
    get_text(b, 6, 81, r.description, sizeof r.description);
}

void decode_element_detail(const unsigned char* b, element_detail_record& r) {
    get_text(b, 1, 4, r.id, sizeof r.id);
    get_text(b, 6, 3, r.data_type, sizeof r.data_type);
    hierarchy_text::trim_trailing_space(r.data_type);
    get_text(b, 9, 7, r.min_length, sizeof r.min_length);
    get_text(b, 16, 10, r.max_length, sizeof r.max_length);
}

void decode_composite_header(const unsigned char* b, composite_header_record& r) {
    get_text(b, 1, 5, r.id, sizeof r.id);
    get_text(b, 6, 81, r.description, sizeof r.description);
}

void decode_composite_detail(const unsigned char* b, composite_detail_record& r) {
    get_text(b, 1, 4, r.id, sizeof r.id);
    get_text(b, 6, 2, r.sequence, sizeof r.sequence);
    get_text(b, 9, 5, r.component_id, sizeof r.component_id);
    hierarchy_text::trim_trailing_space(r.component_id);
    r.requirement = static_cast<char>(b[14]);
}

namespace {
// A text written into exactly `width` bytes: NUL-terminated when shorter.
void put_fixed(unsigned char* b, size_t off, size_t width, const char* text) {
    const size_t n = hierarchy_text::field_length(text, width);
    std::memcpy(b + off, text, n);
}
}  // namespace

void encode_segment_header(unsigned char* b, const segment_header_record& r) {
    std::memset(b, 0, kSegmentHeaderLength);
    put_fixed(b, 1, 3, r.tag);
    put_text(b, 5, 81, r.description);
}

void encode_segment_detail(unsigned char* b, const segment_detail_record& r) {
    std::memset(b, 0, kSegmentDetailLength);
    put_fixed(b, 1, 3, r.tag);
    put_fixed(b, 5, 2, r.sequence);
    put_text(b, 8, 5, r.id);
    b[13] = static_cast<unsigned char>(r.requirement);
}

void encode_element_header(unsigned char* b, const element_header_record& r) {
    std::memset(b, 0, kElementHeaderLength);
    put_text(b, 1, 5, r.id);
    put_text(b, 6, 81, r.description);
}

void encode_element_detail(unsigned char* b, const element_detail_record& r) {
    std::memset(b, 0, kElementDetailLength);
    put_fixed(b, 1, 4, r.id);
    put_fixed(b, 6, 3, r.data_type);
    put_fixed(b, 9, 7, r.min_length);
    put_fixed(b, 16, 10, r.max_length);
}

void encode_composite_header(unsigned char* b, const composite_header_record& r) {
    std::memset(b, 0, kCompositeHeaderLength);
    put_text(b, 1, 5, r.id);
    put_text(b, 6, 81, r.description);
}

void encode_composite_detail(unsigned char* b, const composite_detail_record& r) {
    std::memset(b, 0, kCompositeDetailLength);
    put_fixed(b, 1, 4, r.id);
    put_fixed(b, 6, 2, r.sequence);
    put_text(b, 9, 5, r.component_id);
    b[14] = static_cast<unsigned char>(r.requirement);
}
