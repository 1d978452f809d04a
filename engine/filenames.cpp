#include "engine/filenames.h"

#include <cstring>

// Both builds, for now: names compare exactly and are used as given.  The
// editor's build (ENGINE_EDITOR_BUILD) gets its case-blind comparison up to the
// member separator and its data-directory prefix here.
NINT compare_file_names(const char* first, const char* second) {
    return std::strcmp(first, second) == 0 ? 0 : 1;
}

COUNT prefix_data_path(char* name) {
    (void)name;
    return 0;
}
