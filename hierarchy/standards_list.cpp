/*
 * Builds the table of installed standards and versions from a two-level directory tree and answers
 * questions about it. The load clears and refills the shared table, and the lookup by letter reads
 * it, so loading has to come first. The checks for master files go to the disk instead, and the
 * tag tests depend only on their arguments.
 */
#include "hierarchy/standards_list.h"

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "hierarchy/platform_files.h"
#include "hierarchy/suite_paths.h"
#include "hierarchy/toolkit_calls.h"

standards_list_entry standards_list[kMaxStandards];

namespace {

// One byte of the field is kept for the NUL, which leaves the 13 characters named in the message
// below.
constexpr size_t kMaxNameLength = sizeof(standards_list_entry::standard) - 1;

bool is_drive_entry(const std::string& name) {
    // Only an upper-case letter with a colon matches, such as "C:"; "c:" stays in the listing.
    return name.size() == 2 && name[0] >= 'A' && name[0] <= 'Z' && name[1] == ':';
}

// Listing of a directory's usable sub-directory names.
std::vector<std::string> usable_subdirectories(const std::string& directory, bool* ok) {
    std::vector<std::string> names;
    for (std::string& n : platform_files::list_subdirectories(directory, ok))
        if (!is_drive_entry(n)) names.push_back(std::move(n));
    return names;
}

bool name_fits(const std::string& name, const std::string& where) {
    if (name.size() <= kMaxNameLength) return true;
    const std::string text = "Directory name too long for a standard or version (at most 13 characters): " + where;
    // The text is passed as an argument, not as the format, because a directory name may contain
    // percent signs.
    gui_error("%s", text.c_str());
    return false;
}

// The cast matters because toupper is undefined for negative values, which a plain char above 127
// can have.
int upper(char c) { return std::toupper(static_cast<unsigned char>(c)); }

bool master_file_exists(const char* standard, const char* version, const char* base) {
    char path[kSuitePathSize];
    build_master_file_path(path, standard, version, base);
    // The presence test ignores case in the file name only; the directories in the path must match
    // as built.
    return platform_files::exists(std::string(path) + ".DAT");
}

}  // namespace

int load_standard_list() {
    // The scan works on absolute paths and leaves the current directory alone.
    std::memset(standards_list, 0, sizeof standards_list);
    // Names are appended to this path without a separator, so standards_path has to end with a
    // slash.
    const std::string root = standards_path;
    bool ok = false;
    const std::vector<std::string> standards = usable_subdirectories(root, &ok);
    // When the root cannot be listed, the table has already been cleared and stays empty.
    if (!ok) return 0;
    int stored = 0;
    for (const std::string& standard : standards) {
        if (!name_fits(standard, root + standard)) continue;
        // Each version makes one entry, so a standard without usable versions, or whose directory
        // cannot be read, gets none.
        for (const std::string& version : usable_subdirectories(root + standard, nullptr)) {
            if (!name_fits(version, root + standard + "/" + version)) continue;
            // A full table stores nothing more, but the scan goes on and reports again for each
            // further version that fits.
            if (stored == kMaxStandards) {
                gui_error("Maximum number of standards exceeded");
                continue;
            }
            std::memcpy(standards_list[stored].standard, standard.c_str(), standard.size() + 1);
            std::memcpy(standards_list[stored].version, version.c_str(), version.size() + 1);
            ++stored;
        }
    }
    return 1;
}

// The first entry in table order wins, regardless of case: with "X12" and "XYZ" loaded, 'x' gives
// "X12". The scan stops at the first empty entry, so an unloaded table gives nullptr. The result
// points into the table and is overwritten by the next load.
const char* standard_of_letter(char letter) {
    for (int i = 0; i < kMaxStandards && standards_list[i].standard[0]; ++i)
        if (upper(standards_list[i].standard[0]) == upper(letter)) return standards_list[i].standard;
    return nullptr;
}

int master_files_present(const char* standard, const char* version) {
    for (const char* base : {"qdv", "seghead", "segdetl", "elehead", "eledetl"})
        if (!master_file_exists(standard, version, base)) return 0;
    return 1;
}

int composite_files_present(const char* standard, const char* version) {
    return master_file_exists(standard, version, "comhead") && master_file_exists(standard, version, "comdetl");
}

// The format type is accepted in either case, but the standard letter must be upper case.
int is_ucs_edi(char standard_letter, char format_type) { return upper(format_type) == 'E' && standard_letter == 'U'; }
int is_x12_edi(char standard_letter, char format_type) { return upper(format_type) == 'E' && standard_letter == 'X'; }

// Other formats and standards give 0 whatever the segment is called. The whole name is compared in
// upper case, so "ls" matches "LS" but "LSX" does not.
static int is_tag(char standard_letter, const char* segment_name, char format_type, const char* tag) {
    if (!is_ucs_edi(standard_letter, format_type) && !is_x12_edi(standard_letter, format_type)) return 0;
    std::string name(segment_name);
    for (char& c : name) c = static_cast<char>(upper(c));
    return name == tag ? 1 : 0;
}

int is_ls_tag(char standard_letter, const char* segment_name, char format_type) {
    return is_tag(standard_letter, segment_name, format_type, "LS");
}

int is_le_tag(char standard_letter, const char* segment_name, char format_type) {
    return is_tag(standard_letter, segment_name, format_type, "LE");
}
