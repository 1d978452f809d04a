/*
 * Maps data types both ways, from row number to code and name and from stored code back to row,
 * over one constant table. The name list draws its texts from that table, so a position in it is
 * also a row number.
 */
#include "editor/attribute_tables.h"

#include <cstring>

// Rows 4, 6 to 10 and 12 are the numeric types (is_numeric_type).
const data_type_row data_type_table[kDataTypeCount] = {
    {"Alphanumeric String", "AN"}, {"Alphabetic String", "A"}, {"Binary Data", "B"},
    {"Date", "DT"},                {"Decimal Number", "R"},    {"Fixed Length String", "FS"},
    {"Fixed Point (0)", "N0"},     {"Fixed Point (1)", "N1"},  {"Fixed Point (2)", "N2"},
    {"Fixed Point (4)", "N4"},     {"Fixed Point (6)", "N6"},  {"Identifier", "ID"},
    {"Numeric Data", "N"},         {"Time", "TM"},
};

const char* const requirement_choices[] = {"Mandatory", "Optional", "Identifier", nullptr};
const char* const justification_choices[] = {"Left", "Right", "Zero Fill", nullptr};
// Written out by hand, so a new table row needs its own entry here, before the null.
const char* const data_type_names[] = {
    data_type_table[0].name,  data_type_table[1].name,  data_type_table[2].name,  data_type_table[3].name,
    data_type_table[4].name,  data_type_table[5].name,  data_type_table[6].name,  data_type_table[7].name,
    data_type_table[8].name,  data_type_table[9].name,  data_type_table[10].name, data_type_table[11].name,
    data_type_table[12].name, data_type_table[13].name, nullptr,
};

// The returned texts are picked by index, so reordering requirement_choices changes them. 'C'
// gives "Optional" only when also_optional is 'C'.
const char* requirement_text(char requirement, char also_optional, const char* other_text) {
    if (requirement == 'M') return requirement_choices[0];
    if (requirement == 'O' || requirement == also_optional) return requirement_choices[1];
    if (requirement == 'I') return requirement_choices[2];
    return other_text;
}

int data_type_entry(int n, const char** code_out, const char** name_out) {
    // On failure neither output is written.
    if (n < 0 || n >= kDataTypeCount) return -1;
    if (code_out) *code_out = data_type_table[n].code;
    if (name_out) *name_out = data_type_table[n].name;
    return 0;
}

int data_type_row_of(const char* code) {
    if (code == nullptr) return -1;
    // "R2" finds row 4, but other codes must match whole: "N2" gives row 8, "N3" gives -1.
    const char* wanted = code[0] == 'R' ? "R" : code;
    for (int i = 0; i < kDataTypeCount; ++i)
        if (std::strcmp(data_type_table[i].code, wanted) == 0) return i;
    return -1;
}
