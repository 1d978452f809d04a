// The built-in system variables: name, requirement, data type, minimum and
// maximum length, and the text the element dialog shows for each (naming
// the envelope elements of X12, UCS and EDIFACT the variable stands for).
#include "hierarchy/loaders.h"

// Two read-only tables describe the same 32 variables in the same order, so row i here and line i
// of the display list belong together; an insertion, removal or move has to be made in both. Each
// ends in a null entry, which lets a walk stop without a count, so new rows go before it and a
// walk must test the name before using the other fields. The lengths are text, not numbers, and
// need converting before any arithmetic or numeric comparison. Equal limits mean a fixed length:
// %INT13 with "9" and "9" takes exactly nine characters.
const system_variable system_variable_table[] = {
    {"%DATE", "O", "AN", "1", "12"},   {"%TIME", "O", "AN", "1", "11"},   {"%INT01", "M", "AN", "2", "10"},
    {"%INT02", "M", "AN", "10", "53"}, {"%INT03", "M", "AN", "2", "53"},  {"%INT04", "M", "AN", "10", "15"},
    {"%INT05", "M", "AN", "2", "14"},  {"%INT06", "M", "AN", "6", "16"},  {"%INT07", "M", "AN", "2", "14"},
    {"%INT08", "M", "AN", "1", "15"},  {"%INT09", "M", "AN", "1", "6"},   {"%INT10", "M", "AN", "4", "35"},
    {"%INT11", "M", "AN", "1", "1"},   {"%INT12", "M", "AN", "5", "5"},   {"%INT13", "M", "AN", "9", "9"},
    {"%INT14", "M", "AN", "1", "1"},   {"%INT15", "M", "AN", "1", "1"},   {"%INT16", "M", "AN", "1", "1"},
    {"%FG01", "M", "AN", "2", "6"},    {"%FG02", "M", "AN", "2", "39"},   {"%FG03", "M", "AN", "2", "39"},
    {"%FG04", "M", "AN", "6", "10"},   {"%FG05", "M", "AN", "4", "14"},   {"%FG06", "M", "AN", "1", "9"},
    {"%FG07", "M", "AN", "1", "12"},   {"%FG08", "M", "AN", "1", "14"},   {"%TR01", "M", "AN", "3", "14"},
    {"%TR02", "M", "AN", "4", "20"},   {"%TR03", "M", "AN", "1", "35"},   {"%TR04", "M", "AN", "1", "3"},
    {"%HL_TOT", "O", "AN", "1", "12"}, {"%SEQn", "O", "AN", "1", "12"},   {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// After the name, padded to eight characters, and the colon come the X12, UCS and EDIFACT elements
// in that order. A gap keeps the columns aligned where a standard has no counterpart: %INT08 has
// ISA08 and UNB08 but nothing for UCS, and %TR03 has only UNH03. GS and ST names appear twice
// because X12 and UCS share them.
const char* const system_variable_display_list[] = {
    "%DATE   : Current System Date",
    "%TIME   : Current System Time",
    "%INT01  : ISA01, BG01, UNB01",
    "%INT02  : ISA02, BG02, UNB02",
    "%INT03  : ISA03, BG03, UNB03",
    "%INT04  : ISA04, BG04, UNB04",
    "%INT05  : ISA05, BG05, UNB05",
    "%INT06  : ISA06, BG06, UNB06",
    "%INT07  : ISA07, BG07, UNB07",
    "%INT08  : ISA08,       UNB08",
    "%INT09  : ISA09,       UNB09",
    "%INT10  : ISA10,       UNB10",
    "%INT11  : ISA11,       UNB11",
    "%INT12  : ISA12",
    "%INT13  : ISA13",
    "%INT14  : ISA14",
    "%INT15  : ISA15",
    "%INT16  : ISA16",
    "%FG01   : GS01,  GS01, UNG01",
    "%FG02   : GS02,  GS02, UNG02",
    "%FG03   : GS03,  GS03, UNG03",
    "%FG04   : GS04,  GS04, UNG04",
    "%FG05   : GS05,  GS05, UNG05",
    "%FG06   : GS06,  GS06, UNG06",
    "%FG07   : GS07,  GS07, UNG07",
    "%FG08   : GS08,  GS08, UNG08",
    "%TR01   : ST01,  ST01, UNH01",
    "%TR02   : ST02,  ST02, UNH02",
    "%TR03   :              UNH03",
    "%TR04   :              UNH04",
    "%HL_TOT : Last Seq # Allocated",
    "%SEQn   : Sequence Number",
    nullptr,
};
