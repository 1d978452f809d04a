// The four fixed-column report lines of the transaction database's tables.
//
// Each table's records are fixed-length; byte 0 is the engine's deletion
// mark and is never printed.  A text field holds characters ending with a
// zero byte; numbers are little-endian.  A report line places the record's
// fields, in the order of its layout, at their columns on a line of spaces:
//   - a text field: its characters up to its zero byte, never beyond the
//     record's end; nothing cuts it to its width, so a longer text runs into
//     the following columns, where later fields overwrite it as far as their
//     own characters go;
//   - a number: its formatted characters only ("%-10ld" of a 32-bit signed
//     integer, "%-5d" of a 16-bit unsigned integer).
// The line ends at its line end column (what ran beyond is dropped) with
// "\n": every line of a table has exactly the same length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

enum ReportFormat : uint8_t {
    FIELD_TEXT,   // characters up to the zero byte
    FIELD_LONG,   // 32-bit signed integer, "%-10ld"
    FIELD_SHORT,  // 16-bit unsigned integer, "%-5d"
};

// One field of a report line: where it goes in the line, where it lies in
// the record, and its room (the record's bytes up to the next field, or to
// the record's end for the last).
struct ReportField {
    uint16_t column;
    uint16_t offset;
    uint16_t room;
    ReportFormat format;
};

struct ReportLayout {
    const char* table;       // "TRANS", "IFGS", "FACK", "TACK"
    uint16_t record_length;  // bytes of one record
    uint16_t line_end;       // column of the line end = characters per line
    const ReportField* fields;
    std::size_t field_count;
};

// Tables in the order of the program's table index.
enum : int { TABLE_TRANS = 0, TABLE_IFGS = 1, TABLE_FACK = 2, TABLE_TACK = 3, TABLE_COUNT = 4 };

// Characters of the line buffer (and of the record buffer of the scan).
constexpr std::size_t REPORT_LINE_BUFFER = 700;

const ReportLayout& report_layout(int table);

// Formats `record` (record_length bytes) as its report line into `line`
// (REPORT_LINE_BUFFER characters): the line's characters followed by "\n"
// and a terminator.  Returns the line's length including the "\n".
std::size_t format_report_line(const ReportLayout& layout, const unsigned char* record, char* line);

// Write one record's line to the report's output stream `out`.
void print_trans(const unsigned char* record);
void print_ifgs(const unsigned char* record);
void print_fack(const unsigned char* record);
void print_tack(const unsigned char* record);
