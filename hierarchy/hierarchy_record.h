// The 227-byte hierarchy record of the user, master and import/export
// hierarchy databases, its keys, the order of the records of a stored
// hierarchy, and the six read-only master standards records.  The byte
// layouts are written down once, beside the codec in hierarchy_record.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/engine.h"
#include "hierarchy/model.h"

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

// Offsets of the fields that keys and readers name.
namespace hierarchy_field {
constexpr size_t kName = 1, kNameWidth = 36;
constexpr size_t kSequence = 37, kSequenceWidth = 6;
constexpr size_t kDescription = 43, kDescriptionWidth = 81;
constexpr size_t kType = 124, kTypeWidth = 3;
constexpr size_t kNameField = 131, kNameFieldWidth = 11;
constexpr size_t kClass = 143;
constexpr size_t kText = 129, kTextWidth = 98;   // "05", "06", "02": up to byte 226
}  // namespace hierarchy_field

// The longest text a literal, default or edit record holds.
constexpr size_t kMaxRecordText = 97;
// The most records one stored hierarchy may have: the five digits of the
// sequence text hold 0 to 99,990 in steps of 10.
constexpr int32_t kMaxHierarchyRecords = 10000;

// ---- Reading fields --------------------------------------------------------
// The type 0..6, or -1 when the two bytes at 124 are not "00".."06".
int record_type(const hierarchy_record& r);
char record_class(const hierarchy_record& r);
int16_t record_s16(const hierarchy_record& r, size_t offset);
int32_t record_s32(const hierarchy_record& r, size_t offset);
// The text of a field (bounded by its width) into a buffer of out_size bytes.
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
constexpr size_t kKey1Length = 53, kKey3Length = 57, kPortKeyLength = 42;
constexpr size_t kSetPrefixLength = 40;   // name + type + class
// name(36) + sequence(6) + name field(11)
void make_key1_target(unsigned char out[kKey1Length], const char* hierarchy_name, const char* sequence,
                      const char* name_field);
// name(36) + "0t\0"(3) + class: the set prefix of key 3.
void make_type_class_prefix(unsigned char out[kSetPrefixLength], const char* hierarchy_name, int type,
                            char class_char);

// ---- Master standards records (read only for the editor) ---------------------
constexpr UCOUNT kSegmentHeaderLength = 86, kSegmentDetailLength = 15, kElementHeaderLength = 87,
                 kElementDetailLength = 26, kCompositeHeaderLength = 87, kCompositeDetailLength = 15;

struct segment_header_record { char tag[4]; char description[81]; };
struct segment_detail_record { char tag[4]; char sequence[3]; char id[5]; char requirement; };
struct element_header_record { char id[5]; char description[81]; };
struct element_detail_record { char id[5]; char data_type[4]; char min_length[8]; char max_length[11]; };
struct composite_header_record { char id[5]; char description[81]; };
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
