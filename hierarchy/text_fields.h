// Bounded text helpers shared by the model, the record codec and the loaders.
// Every fixed-width text is copied with a bound on both sides: the source's
// field width and the destination's buffer size.
#pragma once

#include <cstddef>
#include <string>

namespace hierarchy_text {

// Length of a text stored in a field of `width` bytes (stops at the first NUL
// or at the end of the field, whichever comes first).
size_t field_length(const char* field, size_t width);

// Copies the text of a field of `width` bytes into `dst` (of `dst_size`
// bytes, at least 1), cutting it to dst_size - 1 characters; always
// NUL-terminates.
void copy_field(char* dst, size_t dst_size, const char* field, size_t width);

// Copies a NUL-terminated text into a buffer of `dst_size` bytes, cutting it
// to dst_size - 1 characters.
void copy_text(char* dst, size_t dst_size, const char* src);

// Removes trailing white space (space, tab, CR, LF, VT, FF); the first
// character is never removed.
void trim_trailing_space(char* text);
void trim_trailing_space(std::string& text);

bool is_space(char c);

}  // namespace hierarchy_text
