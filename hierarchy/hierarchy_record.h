// The 227-byte hierarchy record of the user, master and import/export
// hierarchy databases, its keys, the order of the records of a stored
// hierarchy, and the six read-only master standards records.  The byte
// layouts are written down once, in the field tables below: the codec in
// hierarchy_record.cpp and the file-set descriptions take every offset and
// key segment from them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/engine.h"
#include "hierarchy/model.h"
#include "hierarchy/record_fields.h"

constexpr size_t kHierarchyRecordLength = 227;

struct hierarchy_record {
    unsigned char bytes[kHierarchyRecordLength];
};

// Record types (the two digits at 124).
enum hierarchy_record_type : int {
    RECORD_HEADER = 0,       // "00"
    RECORD_SEGMENT_OR_DATA = 1,  // "01": class 'C' segment, 'D'/'V'/'L' data
    RECORD_DATA_EDIT = 2,    // "02"
    RECORD_QUALIFIER = 3,    // "03"
    RECORD_LOOP = 4,         // "04"
    RECORD_LITERAL = 5,      // "05"
    RECORD_DEFAULT = 6,      // "06"
};

// ---- Layouts ------------------------------------------------------------------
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
//   129    98   type-specific part, in the tables below.
namespace hierarchy_field {
constexpr record_field name{1, 36, field_kind::text};
constexpr record_field sequence{37, 6, field_kind::text};
constexpr record_field description{43, 81, field_kind::text};
constexpr record_field type{124, 3, field_kind::text};
// Of the segment, data and loop records ("01", "04"): the name of the
// segment or item, and the class that key 3 sorts by.
constexpr record_field name_field{131, 11, field_kind::text};
constexpr record_field class_mark{143, 1, field_kind::byte};
// Of the literal, default and data edit records ("05", "06", "02"): the text
// up to byte 226 (at most 97 characters and a NUL).
constexpr record_field text{129, 98, field_kind::text};

// The same offsets and widths as plain numbers, for readers and tests.
constexpr size_t kName = name.offset, kNameWidth = name.width;
constexpr size_t kSequence = sequence.offset, kSequenceWidth = sequence.width;
constexpr size_t kDescription = description.offset, kDescriptionWidth = description.width;
constexpr size_t kType = type.offset, kTypeWidth = type.width;
constexpr size_t kNameField = name_field.offset, kNameFieldWidth = name_field.width;
constexpr size_t kClass = class_mark.offset;
constexpr size_t kText = text.offset, kTextWidth = text.width;
}  // namespace hierarchy_field

// "00" header.  Bytes 170..172 are 0.
namespace header_field {
constexpr record_field format_type{129, 1, field_kind::byte};           // 'E' / 'F'
constexpr record_field format_delimiter{130, 2, field_kind::text};
constexpr record_field transaction_set_id{132, 11, field_kind::text};
constexpr record_field version{143, 14, field_kind::text};
constexpr record_field functional_group_id{157, 11, field_kind::text};
constexpr record_field reserved_byte{168, 1, field_kind::byte};         // kept as read
constexpr record_field standard_letter{169, 1, field_kind::byte};
constexpr record_field envelope_designator{173, 2, field_kind::text};
constexpr record_field queue_file{175, 21, field_kind::text};
constexpr record_field destination{196, 31, field_kind::text};          // up to byte 226
}  // namespace header_field

// "01" of class 'C', a segment.
namespace segment_field {
constexpr record_field depth{129, 2, field_kind::s16};
constexpr record_field name = hierarchy_field::name_field;              // at most 10 characters
constexpr record_field requirement{142, 1, field_kind::byte};
constexpr record_field class_mark = hierarchy_field::class_mark;        // 'C'
constexpr record_field repeat_min{150, 2, field_kind::s16};
constexpr record_field repeat_max{152, 4, field_kind::s32};             // -1 unbounded
}  // namespace segment_field

// "01" of class 'D', 'V' or 'L', an element, component, system variable or
// literal.  A longer name is "<LITERAL>" here and its text in a "05" record
// that follows; a longer default "<DEFAULT>" and its text in a "06" record.
namespace data_field {
constexpr record_field name = hierarchy_field::name_field;              // at most 10 characters inline
constexpr record_field requirement{142, 1, field_kind::byte};
constexpr record_field element_class = hierarchy_field::class_mark;
constexpr record_field edi_position{144, 2, field_kind::s16};
constexpr record_field start_column{146, 2, field_kind::s16};
constexpr record_field end_column{148, 2, field_kind::s16};
constexpr record_field min_length{156, 2, field_kind::s16};
constexpr record_field max_length{158, 4, field_kind::s32};
constexpr record_field justification{162, 1, field_kind::byte};
constexpr record_field default_value{167, 28, field_kind::text};        // at most 11 characters inline, empty when none
constexpr record_field data_type{195, 3, field_kind::text};
constexpr record_field component_count{198, 2, field_kind::s16};
}  // namespace data_field

// "03" qualifier: one record per eight values of a qualified loop, at least
// one; an empty value slot ends the list.
namespace qualifier_field {
constexpr record_field first_mark{129, 1, field_kind::byte};            // '1' in the segment's first record, else 0
constexpr record_field element{130, 7, field_kind::text};               // first record only: "%06d"
constexpr size_t kValuesPerRecord = 8;
constexpr record_field first_value{137, 11, field_kind::text};          // at most 10 characters each
constexpr record_field value(size_t k) {
    return record_field{first_value.offset + first_value.width * k, first_value.width, first_value.kind};
}
constexpr record_field include_default{225, 2, field_kind::s16};        // in every record
}  // namespace qualifier_field

// "04" of class 'S', a loop, stored after its end segment: the end segment's
// name, description, depth and requirement with the loop's own fields.
namespace loop_field {
constexpr record_field depth{129, 2, field_kind::s16};
constexpr record_field name = hierarchy_field::name_field;
constexpr record_field requirement{142, 1, field_kind::byte};
constexpr record_field class_mark = hierarchy_field::class_mark;        // 'S'
constexpr record_field start_index{144, 2, field_kind::s16};            // segment indexes
constexpr record_field end_index{146, 2, field_kind::s16};
constexpr record_field level{148, 2, field_kind::s16};                  // 1..20
constexpr record_field loop_repeat{150, 4, field_kind::s32};            // the start segment's
}  // namespace loop_field

static_assert(field_end(header_field::destination) == kHierarchyRecordLength, "the header fills the record");
static_assert(field_end(hierarchy_field::text) == kHierarchyRecordLength, "a text record's text ends the record");
static_assert(field_end(qualifier_field::value(qualifier_field::kValuesPerRecord - 1)) ==
                  qualifier_field::include_default.offset,
              "eight qualifier values end where include-default starts");

// The longest text a literal, default or edit record holds.
constexpr size_t kMaxRecordText = 97;
// The most records one stored hierarchy may have: the five digits of the
// sequence text hold 0 to 99,990 in steps of 10.
constexpr int32_t kMaxHierarchyRecords = 10000;

// ---- Reading fields --------------------------------------------------------
// The type 0..6, or -1 when the two bytes at 124 are not "00".."06".
int record_type(const hierarchy_record& r);
char record_class(const hierarchy_record& r);
int16_t record_s16(const hierarchy_record& r, const record_field& f);
int32_t record_s32(const hierarchy_record& r, const record_field& f);
// The text of a field (bounded by its width) into a buffer of out_size bytes.
void record_text(const hierarchy_record& r, const record_field& f, char* out, size_t out_size);
// The same at a bare offset and width.
int16_t record_s16(const hierarchy_record& r, size_t offset);
int32_t record_s32(const hierarchy_record& r, size_t offset);
void record_text(const hierarchy_record& r, size_t offset, size_t width, char* out, size_t out_size);
bool record_field_empty(const hierarchy_record& r, size_t offset);

// ---- Writing records (every record starts cleared) --------------------------
void clear_record(hierarchy_record& r);
// The common part: name, sequence "%05d", description, type.
void put_common(hierarchy_record& r, const char* hierarchy_name, int32_t sequence, const char* description,
                int type);
void encode_header_record(hierarchy_record& r, const hierarchy_header& h, char standard_letter);
void encode_segment_record(hierarchy_record& r, const char* hierarchy_name, int32_t sequence,
                           const hierarchy_segment& s);
// Data record of an element or component ("<LITERAL>"/"<DEFAULT>" when the
// name or default needs a record of its own).
void encode_data_record(hierarchy_record& r, const char* hierarchy_name, int32_t sequence,
                        const hierarchy_element& e, COUNT component_count);
// "05", "06" or "02" record with its text at 129 (at most 97 characters).
void encode_text_record(hierarchy_record& r, const char* hierarchy_name, int32_t sequence, int type,
                        const char* text);
void encode_loop_record(hierarchy_record& r, const char* hierarchy_name, int32_t sequence,
                        const hierarchy_segment& end_segment, COUNT start_index, COUNT end_index, COUNT level,
                        LONG loop_repeat);
// Qualifier records of a segment whose loop is qualified: one per 8 values,
// at least one.
void encode_qualifier_records(std::vector<hierarchy_record>& out, const char* hierarchy_name, int32_t* sequence,
                              const hierarchy_segment& s);

// A name needs a literal record, a default a default data record.
bool name_needs_literal_record(const char* name);
bool default_needs_record(const char* default_value);

// All records of one segment in their stored order, numbered from *sequence
// (which grows by 10 per record).  `loop_index` turns the loop fields into
// segment indexes (nullptr: they hold indexes already).
void encode_segment_records(std::vector<hierarchy_record>& out, const hierarchy_header& h,
                            COUNT count_of_segments, const hierarchy_segment& s, COUNT (*loop_index)(COUNT),
                            int32_t* sequence);
// Number of records the hierarchy stores (header included).
int32_t count_hierarchy_records(const hierarchy_header& h, COUNT count_of_segments);
// Every record of a hierarchy in stored order.  0, or -1 (nothing encoded)
// when it would need more than kMaxHierarchyRecords records.
int encode_hierarchy(std::vector<hierarchy_record>& out, const hierarchy_header& h, COUNT count_of_segments,
                     char standard_letter, COUNT (*loop_index)(COUNT));

// ---- Decoding into the model -----------------------------------------------
void decode_header_record(const hierarchy_record& r, hierarchy_header& h);
// Segment fields (name, description, sequence, depth, repeats, requirement
// with 'C' held as 'O'); qualifier_element -1 and include_default 0.
void decode_segment_record(const hierarchy_record& r, hierarchy_segment& s);
// The fixed fields of a data record (everything but the name and default,
// which may need the following record).  `format_type` 'E' reads lengths,
// otherwise columns.
void decode_data_fields(const hierarchy_record& r, char format_type, hierarchy_element& e);

// ---- Keys -------------------------------------------------------------------
// key 1 name + sequence + name field; key 2 sequence + name + name field;
// key 3 name + type + class + sequence + name field (its first three
// segments the set prefix); the import/export file's one key name + sequence.
namespace hierarchy_key {
inline constexpr ISEG key1[] = {key_segment(hierarchy_field::name), key_segment(hierarchy_field::sequence),
                         key_segment(hierarchy_field::name_field)};
inline constexpr ISEG key2[] = {key_segment(hierarchy_field::sequence), key_segment(hierarchy_field::name),
                         key_segment(hierarchy_field::name_field)};
inline constexpr ISEG key3[] = {key_segment(hierarchy_field::name), key_segment(hierarchy_field::type),
                         key_segment(hierarchy_field::class_mark), key_segment(hierarchy_field::sequence),
                         key_segment(hierarchy_field::name_field)};
inline constexpr ISEG port[] = {key_segment(hierarchy_field::name), key_segment(hierarchy_field::sequence)};
}  // namespace hierarchy_key

constexpr size_t kKey1Length = segments_key_length(hierarchy_key::key1);
constexpr size_t kKey3Length = segments_key_length(hierarchy_key::key3);
constexpr size_t kPortKeyLength = segments_key_length(hierarchy_key::port);
constexpr size_t kSetPrefixLength = hierarchy_field::name.width + hierarchy_field::type.width +
                                    hierarchy_field::class_mark.width;   // name + type + class
// name(36) + sequence(6) + name field(11)
void make_key1_target(unsigned char out[kKey1Length], const char* hierarchy_name, const char* sequence,
                      const char* name_field);
// name(36) + "0t\0"(3) + class: the set prefix of key 3.
void make_type_class_prefix(unsigned char out[kSetPrefixLength], const char* hierarchy_name, int type,
                            char class_char);

// ---- Master standards records (read only for the editor) ---------------------
// Byte 0 is the engine's; texts are NUL-terminated within their width, or
// fill it (`fixed`); unnamed bytes are 0.  Their keys hold the tag or id and
// the sequence.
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
constexpr UCOUNT kSegmentHeaderLength = 86, kSegmentDetailLength = 15, kIdHeaderLength = 87,
                 kElementHeaderLength = kIdHeaderLength, kElementDetailLength = 26,
                 kCompositeHeaderLength = kIdHeaderLength, kCompositeDetailLength = 15;

namespace segment_header_field {
constexpr record_field tag{1, 3, field_kind::fixed};
constexpr record_field description{5, 81, field_kind::text};
}  // namespace segment_header_field
namespace segment_detail_field {
constexpr record_field tag{1, 3, field_kind::fixed};
constexpr record_field sequence{5, 2, field_kind::fixed};
constexpr record_field id{8, 5, field_kind::text};
constexpr record_field requirement{13, 1, field_kind::byte};
}  // namespace segment_detail_field
// The element and composite headers share one layout.
namespace id_header_field {
constexpr record_field id{1, 5, field_kind::text};
constexpr record_field description{6, 81, field_kind::text};
}  // namespace id_header_field
namespace element_header_field = id_header_field;
namespace composite_header_field = id_header_field;
namespace element_detail_field {
constexpr record_field id{1, 4, field_kind::fixed};
constexpr record_field data_type{6, 3, field_kind::fixed};
constexpr record_field min_length{9, 7, field_kind::fixed};
constexpr record_field max_length{16, 10, field_kind::fixed};
}  // namespace element_detail_field
namespace composite_detail_field {
constexpr record_field id{1, 4, field_kind::fixed};
constexpr record_field sequence{6, 2, field_kind::fixed};
constexpr record_field component_id{9, 5, field_kind::text};
constexpr record_field requirement{14, 1, field_kind::byte};
}  // namespace composite_detail_field

static_assert(field_end(segment_header_field::description) <= kSegmentHeaderLength, "seghead");
static_assert(field_end(segment_detail_field::requirement) <= kSegmentDetailLength, "segdetl");
static_assert(field_end(id_header_field::description) <= kIdHeaderLength, "elehead, comhead");
static_assert(field_end(element_detail_field::max_length) <= kElementDetailLength, "eledetl");
static_assert(field_end(composite_detail_field::requirement) <= kCompositeDetailLength, "comdetl");

// Keys of the master files: the tag or id (an element or composite header
// id without the byte of its NUL), then the detail's sequence.
namespace master_key {
inline constexpr ISEG segment_header[] = {key_segment(segment_header_field::tag)};
inline constexpr ISEG segment_detail[] = {key_segment(segment_detail_field::tag),
                                   key_segment(segment_detail_field::sequence)};
inline constexpr ISEG element_header[] = {key_segment_of_characters(element_header_field::id)};
inline constexpr ISEG element_detail[] = {key_segment(element_detail_field::id)};
inline constexpr ISEG composite_header[] = {key_segment_of_characters(composite_header_field::id)};
inline constexpr ISEG composite_detail[] = {key_segment(composite_detail_field::id),
                                     key_segment(composite_detail_field::sequence)};
}  // namespace master_key

struct segment_header_record { char tag[4]; char description[81]; };
struct segment_detail_record { char tag[4]; char sequence[3]; char id[5]; char requirement; };
struct id_header_record { char id[5]; char description[81]; };
using element_header_record = id_header_record;
struct element_detail_record { char id[5]; char data_type[4]; char min_length[8]; char max_length[11]; };
using composite_header_record = id_header_record;
struct composite_detail_record { char id[5]; char sequence[3]; char component_id[5]; char requirement; };

void decode_segment_header(const unsigned char* b, segment_header_record& r);
void decode_segment_detail(const unsigned char* b, segment_detail_record& r);
void decode_element_header(const unsigned char* b, element_header_record& r);
void decode_element_detail(const unsigned char* b, element_detail_record& r);
void decode_composite_header(const unsigned char* b, composite_header_record& r);
void decode_composite_detail(const unsigned char* b, composite_detail_record& r);
// Writers of the master records (the suite builder uses them); `b` has the
// record's length and is cleared first.
void encode_segment_header(unsigned char* b, const segment_header_record& r);
void encode_segment_detail(unsigned char* b, const segment_detail_record& r);
void encode_element_header(unsigned char* b, const element_header_record& r);
void encode_element_detail(unsigned char* b, const element_detail_record& r);
void encode_composite_header(unsigned char* b, const composite_header_record& r);
void encode_composite_detail(unsigned char* b, const composite_detail_record& r);
