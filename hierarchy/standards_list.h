// The installed standards: one directory per standard under the standards
// root, one directory per version inside it, the master databases of that
// pair in each version directory.  Listed once at start-up.
#pragma once

// Entries hold names of up to 13 characters (the width of current_standard,
// current_version and the header's version field); longer directory names
// are left out with a message.
struct standards_list_entry {
    char standard[14];
    char version[14];
};

constexpr int kMaxStandards = 100;
extern standards_list_entry standards_list[kMaxStandards];

// Fills standards_list from the standards root, in name order.  1 when the
// root could be listed (even when no pair results), 0 when it is missing or
// cannot be listed (the list then stays empty).
int load_standard_list();

// Name of the first listed standard whose first character equals the letter
// (both upper-cased); nullptr when none does.
const char* standard_of_letter(char letter);

// 1 when qdv, seghead, segdetl, elehead and eledetl (".DAT") exist for the pair.
int master_files_present(const char* standard, const char* version);
// 1 when comhead and comdetl (".DAT") exist for the pair.
int composite_files_present(const char* standard, const char* version);

int is_ucs_edi(char standard_letter, char format_type);
int is_x12_edi(char standard_letter, char format_type);
// Loop-start "LS" and loop-end "LE" segments of X12 and UCS EDI hierarchies.
int is_ls_tag(char standard_letter, const char* segment_name, char format_type);
int is_le_tag(char standard_letter, const char* segment_name, char format_type);
