#include "report/report_layouts.h"

#include <cstdint>
#include <cstring>

#include "report/rumbelo_state.h"

namespace {

constexpr ReportFormat T = FIELD_TEXT;
constexpr ReportFormat L = FIELD_LONG;
constexpr ReportFormat D = FIELD_SHORT;

// TRANS: record of 456 bytes; line of 382 characters.
//   column  record offset / room  format
const ReportField trans_fields[] = {
    {0, 1, 15, T},     {12, 16, 4, L},    {22, 20, 2, D},    {27, 22, 21, T},
    {47, 43, 21, T},   {67, 64, 21, T},   {87, 85, 36, T},   {122, 121, 36, T},
    {157, 157, 36, T}, {192, 193, 36, T}, {227, 229, 13, T}, {239, 242, 21, T},
    {259, 263, 31, T}, {289, 294, 12, T}, {300, 306, 31, T}, {330, 337, 9, T},  // 337: the date
    {338, 346, 7, T},  {344, 353, 11, T}, {354, 364, 2, T},  {355, 366, 2, T},
    {356, 368, 2, D},  {361, 370, 2, T},  {362, 372, 2, T},  {363, 374, 2, T},
    {364, 376, 7, T},  {370, 383, 73, T},
};

// IFGS: record of 394 bytes; line of 322 characters.
const ReportField ifgs_fields[] = {
    {0, 1, 36, T},     {35, 37, 36, T},   {70, 73, 36, T},   {105, 109, 36, T},
    {140, 145, 5, T},  {144, 150, 5, T},  {148, 155, 21, T}, {168, 176, 21, T},
    {188, 197, 2, T},  {189, 199, 2, T},  {190, 201, 9, T},  {198, 210, 7, T},  // 201: the date
    {204, 217, 7, T},  {210, 224, 7, T},  {216, 231, 13, T}, {228, 244, 13, T},
    {240, 257, 21, T}, {260, 278, 31, T}, {290, 309, 7, T},  {296, 316, 2, D},
    {301, 318, 2, T},  {302, 320, 13, T}, {314, 333, 5, T},  {318, 338, 56, T},
};

// FACK: record of 380 bytes; line of 316 characters.
const ReportField fack_fields[] = {
    {0, 1, 36, T},     {35, 37, 36, T},   {70, 73, 36, T},   {105, 109, 36, T},
    {140, 145, 21, T}, {160, 166, 21, T}, {180, 187, 21, T}, {200, 208, 16, T},
    {212, 224, 4, L},  {222, 228, 2, D},  {227, 230, 9, T},  {235, 239, 7, T},  // 230: the date
    {241, 246, 2, T},  {242, 248, 13, T}, {254, 261, 21, T}, {274, 282, 21, T},
    {294, 303, 2, T},  {295, 305, 7, T},  {301, 312, 7, T},  {307, 319, 7, T},
    {313, 326, 54, T},
};

// TACK: record of 516 bytes; line of 443 characters (its first 16 fields are
// those of FACK).
const ReportField tack_fields[] = {
    {0, 1, 36, T},     {35, 37, 36, T},   {70, 73, 36, T},   {105, 109, 36, T},
    {140, 145, 21, T}, {160, 166, 21, T}, {180, 187, 21, T}, {200, 208, 16, T},
    {212, 224, 4, L},  {222, 228, 2, D},  {227, 230, 9, T},  {235, 239, 7, T},  // 230: the date
    {241, 246, 2, T},  {242, 248, 13, T}, {254, 261, 21, T}, {274, 282, 21, T},
    {294, 303, 21, T}, {314, 324, 2, T},  {315, 326, 4, T},  {318, 330, 4, T},
    {321, 334, 7, T},  {327, 341, 5, T},  {331, 346, 4, T},  {334, 350, 3, T},
    {336, 353, 5, T},  {340, 358, 4, T},  {343, 362, 154, T},
};

template <std::size_t N>
constexpr std::size_t count_of(const ReportField (&)[N]) {
    return N;
}

const ReportLayout layouts[TABLE_COUNT] = {
    {"TRANS", 456, 382, trans_fields, count_of(trans_fields)},
    {"IFGS", 394, 322, ifgs_fields, count_of(ifgs_fields)},
    {"FACK", 380, 316, fack_fields, count_of(fack_fields)},
    {"TACK", 516, 443, tack_fields, count_of(tack_fields)},
};

// Copies `n` characters to the line at `column`, as far as the buffer goes
// (the line end and its terminator keep the last two places).
void place(char* line, std::size_t column, const char* text, std::size_t n) {
    constexpr std::size_t limit = REPORT_LINE_BUFFER - 2;
    if (column >= limit) return;
    if (n > limit - column) n = limit - column;
    std::memcpy(line + column, text, n);
}

void write_line(int table, const unsigned char* record) {
    char line[REPORT_LINE_BUFFER];
    std::size_t len = format_report_line(report_layout(table), record, line);
    std::fwrite(line, 1, len, out);
}

}  // namespace

const ReportLayout& report_layout(int table) { return layouts[table]; }

namespace {

// "%-10ld" of a 32-bit signed integer and "%-5d" of a 16-bit unsigned one:
// the digits, left-justified in `width` characters (the padding overwrites
// what a text ran into there).  Returns the number of characters written
// to `text` (at most 11).
std::size_t format_decimal(int64_t value, std::size_t width, char* text) {
    char digits[20];
    std::size_t n = 0;
    uint64_t magnitude = value < 0 ? static_cast<uint64_t>(-value) : static_cast<uint64_t>(value);
    do {
        digits[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    std::size_t len = 0;
    if (value < 0) text[len++] = '-';
    while (n > 0) text[len++] = digits[--n];
    while (len < width) text[len++] = ' ';
    return len;
}

}  // namespace

std::size_t format_report_line(const ReportLayout& layout, const unsigned char* record, char* line) {
    // Only the line's own characters (and what a text can run into up to
    // the buffer's end) need the spaces.
    std::memset(line, ' ', REPORT_LINE_BUFFER);
    for (std::size_t i = 0; i < layout.field_count; ++i) {
        const ReportField& f = layout.fields[i];
        const unsigned char* at = record + f.offset;
        char number[16];
        std::size_t n = 0;
        switch (f.format) {
            case FIELD_TEXT: {
                const std::size_t max = layout.record_length - f.offset;
                const void* end = std::memchr(at, 0, max);
                const std::size_t len = end != nullptr ? static_cast<std::size_t>(static_cast<const unsigned char*>(end) - at) : max;
                place(line, f.column, reinterpret_cast<const char*>(at), len);
                continue;
            }
            case FIELD_LONG: {
                uint32_t raw = static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
                               static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
                n = format_decimal(static_cast<int32_t>(raw), 10, number);
                break;
            }
            case FIELD_SHORT: {
                unsigned value = static_cast<unsigned>(at[0]) | static_cast<unsigned>(at[1]) << 8;
                n = format_decimal(value, 5, number);
                break;
            }
        }
        // Only the formatted characters: the terminator stays out of the line.
        place(line, f.column, number, n);
    }
    line[layout.line_end] = '\n';
    line[layout.line_end + 1] = '\0';
    return static_cast<std::size_t>(layout.line_end) + 1;
}

void print_trans(const unsigned char* record) { write_line(TABLE_TRANS, record); }
void print_ifgs(const unsigned char* record) { write_line(TABLE_IFGS, record); }
void print_fack(const unsigned char* record) { write_line(TABLE_FACK, record); }
void print_tack(const unsigned char* record) { write_line(TABLE_TACK, record); }
