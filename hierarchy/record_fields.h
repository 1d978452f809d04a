// Fields of the stored records: where a field lies, how its bytes read, and
// the key segment it gives.  The record codecs and the file-set descriptions
// take every offset from one table of these per record type, so that a
// layout is written down once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/engine.h"
#include "engine/le_codec.h"

enum class field_kind : unsigned char {
    byte,    // one byte: a character or a flag
    s16,     // little-endian signed 16-bit integer
    s32,     // little-endian signed 32-bit integer
    text,    // at most width - 1 characters and a NUL
    fixed,   // exactly width characters, NUL-terminated only when shorter
};

struct record_field {
    size_t offset;
    size_t width;
    field_kind kind;
};

constexpr size_t field_end(const record_field& f) { return f.offset + f.width; }
// A text field's characters, without the byte its NUL takes.
constexpr record_field characters_of(const record_field& f) { return record_field{f.offset, f.width - 1, f.kind}; }

// ---- Key segments -------------------------------------------------------------
// The whole field as one key segment.
constexpr ISEG key_segment(const record_field& f) {
    return ISEG{static_cast<COUNT>(f.offset), static_cast<COUNT>(f.width), 0};
}
// Only the characters of a text field.
constexpr ISEG key_segment_of_characters(const record_field& f) { return key_segment(characters_of(f)); }
template <size_t N>
constexpr COUNT segments_key_length(const ISEG (&segments)[N]) {
    COUNT n = 0;
    for (const ISEG& s : segments) n = static_cast<COUNT>(n + s.slength);
    return n;
}
template <size_t N>
constexpr COUNT key_segment_count(const ISEG (&)[N]) {
    return static_cast<COUNT>(N);
}

// ---- Reading and writing one field ----------------------------------------------
namespace record_io {

inline unsigned char get_byte(const unsigned char* b, const record_field& f) { return b[f.offset]; }
inline int16_t get_s16(const unsigned char* b, const record_field& f) { return le::get_count(b + f.offset); }
inline int32_t get_s32(const unsigned char* b, const record_field& f) { return le::get_long(b + f.offset); }
// The text of a field (bounded by its width) into a buffer of out_size bytes.
void get_text(const unsigned char* b, const record_field& f, char* out, size_t out_size);

inline void put_byte(unsigned char* b, const record_field& f, unsigned char v) { b[f.offset] = v; }
inline void put_s16(unsigned char* b, const record_field& f, int32_t v) {
    le::put_count(b + f.offset, static_cast<COUNT>(v));
}
inline void put_s32(unsigned char* b, const record_field& f, int32_t v) { le::put_long(b + f.offset, v); }
// A text field by its kind: `text` writes at most width - 1 characters and a
// NUL, `fixed` up to width characters.  Never past the field; nullptr leaves
// it as it is.
void put_text(unsigned char* b, const record_field& f, const char* text);

}  // namespace record_io

// ---- Fields bound to the struct that holds them in memory ------------------------
// One row per field of a record whose in-memory form is a struct of texts
// and characters: encode and decode both run through the same rows.
struct bound_field {
    record_field field;
    size_t member;        // offsetof the member in its struct
    size_t member_size;   // sizeof the member (1 for a byte field)
    bool trim_on_read;    // trailing blanks removed when decoded
};

void encode_bound_fields(unsigned char* b, const bound_field* fields, size_t count, const void* from);
void decode_bound_fields(const unsigned char* b, const bound_field* fields, size_t count, void* to);
