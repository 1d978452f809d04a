/*
 * Measures, copies and trims bounded text, with copy_text passing its source's strlen as the width
 * to copy_field, which measures through field_length.
 */
#include "hierarchy/text_fields.h"

#include <cstring>

namespace hierarchy_text {

size_t field_length(const char* field, size_t width) {
    // The width test comes first, so a field with no NUL is not read past its end.
    size_t n = 0;
    while (n < width && field[n] != '\0') ++n;
    return n;
}

void copy_field(char* dst, size_t dst_size, const char* field, size_t width) {
    if (dst_size == 0) return;
    size_t n = field_length(field, width);
    // One byte is kept for the NUL: with dst_size 4, a 6-character text is cut to 3.
    if (n > dst_size - 1) n = dst_size - 1;
    std::memcpy(dst, field, n);
    dst[n] = '\0';
}

void copy_text(char* dst, size_t dst_size, const char* src) {
    if (dst_size == 0) return;
    if (!src) {
        dst[0] = '\0';
        return;
    }
    copy_field(dst, dst_size, src, std::strlen(src));
}

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

void trim_trailing_space(char* text) {
    size_t n = std::strlen(text);
    while (n > 1 && is_space(text[n - 1])) --n;
    text[n] = '\0';
}

void trim_trailing_space(std::string& text) {
    // Stopping at 1 keeps a lone space, and an empty text stays empty.
    size_t n = text.size();
    while (n > 1 && is_space(text[n - 1])) --n;
    text.resize(n);
}

}  // namespace hierarchy_text
