// Constant tables of the two attribute windows: the data types an element
// may have, the requirement choices and the justification choices.  The
// segment attribute window uses the requirement choices, the data attribute
// window all three; the printed report walks the data types for its legend.
#pragma once

#include "engine/engine.h"

struct data_type_row {
    const char* name;  // shown in the Data Type field and its pick list
    const char* code;  // stored in the element
};

constexpr int kDataTypeCount = 14;
extern const data_type_row data_type_table[kDataTypeCount];

// Pick-list texts, each list ended by NULL.
extern const char* const requirement_choices[];    // "Mandatory", "Optional", "Identifier"
extern const char* const justification_choices[];  // "Left", "Right", "Zero Fill"
// The Req text of a stored requirement letter: "Mandatory" for 'M',
// "Optional" for 'O' and for the window's further optional letter
// (`also_optional`: a stored 'F' in a segment, 'C' from the standards in an
// element), "Identifier" for 'I', and `other_text` for any other letter.
const char* requirement_text(char requirement, char also_optional, const char* other_text);
// The names of data_type_table in table order, ended by NULL.
extern const char* const data_type_names[];

// Row n of data_type_table: 0, or -1 when n is not below 14.
int data_type_entry(int n, const char** code_out, const char** name_out);
// The row whose code equals the type ("R..." counts as "R"), -1 when none.
int data_type_row_of(const char* code);
