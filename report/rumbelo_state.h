// State and command line of the transaction report program.
//
// One instance of each, for the one run of the program.  Every message of
// the program is formatted into temp_str and written to standard output with
// update_log.  Functions return 1 for success and 0 for failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

constexpr std::size_t TEMP_STR_SIZE = 200;
constexpr std::size_t DATE_SIZE = 9;  // 8 digits (year, month, day) and a terminator

extern char temp_str[TEMP_STR_SIZE];
extern uint8_t filetype;               // the chosen table: 0 TRANS, 1 IFGS, 2 FACK, 3 TACK
extern char fromdate_val[DATE_SIZE];   // may hold "ALL" until the report starts
extern char todate_val[DATE_SIZE];
extern const char* outfile_valptr;     // the text after "O=" (not copied; may be empty)
extern std::FILE* out;                 // the report's output: the output file or stdout
extern const char* const rumbelo_version;  // "04.02.00"

// The table names, in the order of filetype.
extern const char* const table_names[4];

// Writes `text` unchanged to standard output; returns 1.
int update_log(const char* text);
// Writes the three usage lines; returns 1.
int usage();
// 1 when `text` is exactly 8 decimal digits (no calendar check), else 0.
int valid_date(const char* text);
// Checks the four arguments argv[1]..argv[4] in their order and stores
// them; on the first invalid one writes its two lines and returns 0.
int validate_args(char* const* argv);

// Formats into temp_str, bounding `name` so that the whole of the message
// around it fits the buffer: prefix, name, suffix.  The texts are copied,
// never used as a format.
void format_with_name(const char* prefix, const char* name, const char* suffix);
