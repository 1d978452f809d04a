/*
 * Checks the four command line arguments of the report and turns them into global settings, and
 * holds the text buffer and output routine used for messages. validate_args matches each argument
 * against its prefix and stores the accepted value; at the first mismatch it prints two lines
 * through update_log and stops. Messages are built in the shared temp_str, so each must be printed
 * before the next is formatted.
 */
#include <cstring>

#include "report/rumbelo_state.h"

char temp_str[TEMP_STR_SIZE];
uint8_t filetype = 0;
char fromdate_val[DATE_SIZE];
char todate_val[DATE_SIZE];
const char* outfile_valptr = "";
std::FILE* out = nullptr;
const char* const rumbelo_version = "04.02.00";

// The order fixes the meaning of filetype, which is an index into this table: F=TACK gives 3.
const char* const table_names[4] = {"TRANS", "IFGS", "FACK", "TACK"};

namespace {

// The two lines written for an invalid argument, by its position.
struct ArgumentError {
    const char* first;
    const char* second;
};
const ArgumentError argument_errors[4] = {
    {"\n    ARGUMENT 1    F=VALUE   VALUE MUST BE TRANS,IFGS,TACK,FACK",
     "\n       examples: F=TRANS   F=FACK\n"},
    {"\n    ARGUMENT 2     O=VALUE    VALUE MUST BE FILE NAME OR BLANK",
     "\n       examples:      O=RECORDS.OUT        O=\n"},
    {"\n    ARGUMENT 3    FD=VALUE    VALUE MUST BE DATE, ALL, OR BLANK",
     "\n       examples: FD=19920410    FD=ALL   FD=\n"},
    {"\n    ARGUMENT 4    TD=VALUE   VALUE MUST BE DATE OR BLANK",
     "\n       examples:  TD=19940411   TD=\n"},
};

// The index is zero-based, so argument 3 uses entry 2. The 0 returned lets validate_args pass the
// result straight on as its own failure.
int invalid_argument(int index) {
    std::snprintf(temp_str, TEMP_STR_SIZE, "%s", argument_errors[index].first);
    update_log(temp_str);
    std::snprintf(temp_str, TEMP_STR_SIZE, "%s", argument_errors[index].second);
    update_log(temp_str);
    return 0;
}

// The text after `prefix` when `arg` begins with it, else null.
const char* value_after(const char* arg, const char* prefix) {
    std::size_t n = std::strlen(prefix);
    // An empty value gives a pointer to the terminator, not null, so callers can tell "O=" from a
    // wrong prefix.
    return std::strncmp(arg, prefix, n) == 0 ? arg + n : nullptr;
}

}  // namespace

int update_log(const char* text) {
    // The text goes through "%s" so that a percent sign in it is printed as it stands.
    std::printf("%s", text);
    return 1;
}

int usage() {
    std::snprintf(temp_str, TEMP_STR_SIZE, "%s", "\n   INVALID NUMBER OF COMMAND LINE ARGUMENTS\n");
    update_log(temp_str);
    std::snprintf(temp_str, TEMP_STR_SIZE, "%s",
                  "\n     RUMBELO F=<FILETYPE> O=<OUTFILE> FD=<FROMDATE> TD=<TODATE>");
    update_log(temp_str);
    std::snprintf(temp_str, TEMP_STR_SIZE, "%s",
                  "\n     example:  RUMBELO F=TRANS O=OUTPUT.DAT FD=ALL TD=\n");
    update_log(temp_str);
    return 1;
}

// Tests the form only, eight digits, not the calendar.
int valid_date(const char* text) {
    if (std::strlen(text) != 8) return 0;
    for (int i = 0; i < 8; ++i)
        if (text[i] < '0' || text[i] > '9') return 0;
    return 1;
}

// Reads argv[1] to argv[4], so the caller must have checked the count first. Settings stored
// before a failing argument keep their new values.
int validate_args(char* const* argv) {
    // 1. F= and one of the table names in full, case included.
    const char* table = value_after(argv[1], "F=");
    int found = -1;
    if (table != nullptr)
        for (int i = 0; i < 4; ++i)
            if (std::strcmp(table, table_names[i]) == 0) found = i;
    if (found < 0) return invalid_argument(0);
    filetype = static_cast<uint8_t>(found);

    // 2. O= and any text, also none.
    const char* output = value_after(argv[2], "O=");
    if (output == nullptr) return invalid_argument(1);
    // Points into argv without copying, so the argument text must outlive its use.
    outfile_valptr = output;

    // 3. FD= and ALL, nothing (the earliest date) or a date.
    const char* from = value_after(argv[3], "FD=");
    if (from == nullptr) return invalid_argument(2);
    // fromdate_val can thus hold letters. TD= has no such case: TD=ALL fails on its length.
    if (std::strcmp(from, "ALL") == 0)
        std::strcpy(fromdate_val, "ALL");
    else if (from[0] == '\0')
        std::strcpy(fromdate_val, "00000000");
    else if (valid_date(from))
        std::strcpy(fromdate_val, from);
    else
        return invalid_argument(2);

    // 4. TD= and nothing (the latest date) or a date.
    const char* to = value_after(argv[4], "TD=");
    if (to == nullptr) return invalid_argument(3);
    if (to[0] == '\0')
        std::strcpy(todate_val, "99999999");
    else if (valid_date(to))
        std::strcpy(todate_val, to);
    else
        return invalid_argument(3);
    return 1;
}

void format_with_name(const char* prefix, const char* name, const char* suffix) {
    std::size_t fixed = std::strlen(prefix) + std::strlen(suffix);
    // Only the name is shortened, so the suffix survives: with a buffer of 100 and 20 fixed
    // characters, the name gets at most 79, leaving one for the terminator. If the fixed parts
    // alone fill the buffer, the name is dropped and snprintf cuts the rest.
    int room = fixed < TEMP_STR_SIZE - 1 ? static_cast<int>(TEMP_STR_SIZE - 1 - fixed) : 0;
    std::snprintf(temp_str, TEMP_STR_SIZE, "%s%.*s%s", prefix, room, name, suffix);
}
