#include "engine/filenames.h"

#include "engine/fileio.h"
#include "engine/init.h"

#include <cstring>

// The report program's build compares names exactly and uses them as given.
// The editor's build (ENGINE_EDITOR_BUILD):
//   - compares names without regard to case (ASCII letters only) up to the
//     superfile member separator; from the separator on, the rest of both
//     names must be equal exactly;
//   - under the file-name strategies 2 and 3 puts the configured data
//     directory (ctsdname) in front of a relative name.  A name is absolute
//     when it begins with '/'.  The result must fit the longest name a
//     control block holds (CT_NAME_MAX).  The system initialises the engine
//     with strategy 0, so names are used unchanged.

#if defined(ENGINE_EDITOR_BUILD)

namespace {

inline char upper_ascii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

NINT compare_file_names(const char* first, const char* second) {
    for (size_t i = 0;; ++i) {
        if (first[i] == ctsupsep) {
            return std::strcmp(first + i, second + i) == 0 ? 0 : 1;
        }
        if (upper_ascii(first[i]) != upper_ascii(second[i])) {
            return 1;
        }
        if (first[i] == '\0') {
            return 0;
        }
    }
}

COUNT prefix_data_path(char* name) {
    if (ctfnstrat != 2 && ctfnstrat != 3) {
        return NO_ERROR;
    }
    if (name[0] == '/' || ctsdname == nullptr) {
        return NO_ERROR;
    }
    const size_t name_length = std::strlen(name);
    const size_t dir_length = std::strlen(ctsdname);
    if (name_length + dir_length > static_cast<size_t>(CT_NAME_MAX)) {
        return PNAM_ERR;
    }
    std::memmove(name + dir_length, name, name_length + 1);
    std::memcpy(name, ctsdname, dir_length);
    return NO_ERROR;
}

#else

NINT compare_file_names(const char* first, const char* second) {
    return std::strcmp(first, second) == 0 ? 0 : 1;
}

COUNT prefix_data_path(char* name) {
    (void)name;
    return NO_ERROR;
}

#endif
