#include "report/dirstrct.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

constexpr std::size_t kBufferSize = DIRSTRCT_PATH_MAX + 1;
constexpr const char* kConfigName = "vesparin.cfg";
constexpr std::size_t kMessageSize = 200;

int paths_set_up = 0;
char current_path[kBufferSize];
char working_path[kBufferSize];  // the configuration file's path while deriving
char lock_path[kBufferSize];
char output_path[kBufferSize];   // transout
char bin_path[kBufferSize];
char user_output_path[kBufferSize];

// dst := a + b when it fits a path buffer (always so for the directories
// derived from the configuration file's path, which are shorter).
void join(char* dst, const char* a, const char* b) {
    std::size_t la = std::strlen(a), lb = std::strlen(b);
    if (la > DIRSTRCT_PATH_MAX) la = DIRSTRCT_PATH_MAX;
    if (lb > DIRSTRCT_PATH_MAX - la) lb = DIRSTRCT_PATH_MAX - la;
    std::memmove(dst, a, la);
    std::memcpy(dst + la, b, lb);
    dst[la + lb] = '\0';
}

int fail(char* msg, const char* text) {
    if (msg != nullptr) std::snprintf(msg, kMessageSize, "%s", text);
    return 0;
}

bool ends_with(const char* text, const char* suffix) {
    std::size_t n = std::strlen(text), m = std::strlen(suffix);
    return n >= m && std::strcmp(text + n - m, suffix) == 0;
}

// Cuts `path` at its last '/'.  The search runs from the end down to the
// second character; when it finds none the cut falls on the first character,
// so a bare name (or "/name") leaves an empty text.
void cut_at_last_separator(char* path) {
    std::size_t n = std::strlen(path);
    std::size_t cut = 0;
    for (std::size_t i = n; i-- > 1;) {
        if (path[i] == '/') {
            cut = i;
            break;
        }
    }
    path[cut] = '\0';
}

// Reads the first line of the configuration file into `line`, without its
// line end ("\n" or "\r\n").  Returns 1; 0 when the file is empty; -1 when
// the line has more than DIRSTRCT_PATH_MAX - 1 characters (it would not fit
// its buffer with the closing '/').
int read_first_line(std::FILE* f, char* line) {
    std::size_t n = 0;
    int c = std::fgetc(f);
    if (c == EOF) return 0;
    while (c != EOF) {
        if (c == '\n') break;
        if (c == '\r') {
            int next = std::fgetc(f);
            if (next == '\n') break;
            if (next != EOF) std::ungetc(next, f);
        }
        if (n >= DIRSTRCT_PATH_MAX - 1) return -1;
        line[n++] = static_cast<char>(c);
        c = std::fgetc(f);
    }
    line[n] = '\0';
    return 1;
}

}  // namespace

int set_up_paths(char* msg) {
    paths_set_up = 0;

    // 1. The current directory, ending in '/'.
    if (getcwd(current_path, kBufferSize) == nullptr)
        return fail(msg, "Couldn't get current directory.  It could be too long.\n");
    std::size_t len = std::strlen(current_path);
    if (len == 0 || current_path[len - 1] != '/') {
        if (len + 1 > DIRSTRCT_PATH_MAX) return fail(msg, "Current directory name too long.\n");
        current_path[len] = '/';
        current_path[len + 1] = '\0';
    }

    // 2. VESPARIN.
    const char* value = std::getenv("VESPARIN");
    if (value == nullptr) return fail(msg, "VESPARIN environment variable not set.\n");

    // 3. The configuration file's path: the value itself when it names the
    //    file, else the value, a '/' unless it ends in one, and the name.
    std::size_t vlen = std::strlen(value);
    std::size_t need;
    bool names_file = ends_with(value, kConfigName);
    bool has_sep = vlen > 0 && value[vlen - 1] == '/';
    if (names_file)
        need = vlen;
    else
        need = vlen + (has_sep ? 0 : 1) + std::strlen(kConfigName);
    if (need > DIRSTRCT_PATH_MAX) return fail(msg, "VESPARIN environment variable too long.\n");
    if (names_file)
        std::snprintf(working_path, kBufferSize, "%s", value);
    else
        std::snprintf(working_path, kBufferSize, "%s%s%s", value, has_sep ? "" : "/", kConfigName);

    // 4.-6. The first line of the configuration file.
    std::FILE* cfg = std::fopen(working_path, "r");
    if (cfg == nullptr) {
        if (msg != nullptr)
            std::snprintf(msg, kMessageSize, "Could not open config file \"%s\"\n", working_path);
        return 0;
    }
    int got = read_first_line(cfg, user_output_path);
    std::fclose(cfg);
    if (got == 0) return fail(msg, "Error in config file.\n");
    if (got < 0) return fail(msg, "Output path listed in config file is too long.\n");

    // 7. The user output directory ends in exactly one '/' (an empty line
    //    gives "/"): a line end after a '/' just goes, any other becomes '/',
    //    and a last line without an end gets one unless it has it.
    std::size_t ulen = std::strlen(user_output_path);
    if (ulen == 0 || user_output_path[ulen - 1] != '/') {
        user_output_path[ulen] = '/';
        user_output_path[ulen + 1] = '\0';
    }

    // 8. The working directory: the configuration file's path cut at its
    //    last separator.
    char working_dir[kBufferSize];
    std::snprintf(working_dir, kBufferSize, "%s", working_path);
    cut_at_last_separator(working_dir);

    // 9. lock = working + "/lock/".
    join(lock_path, working_dir, "/lock/");

    // 10.-11. The parent, cut the same way, holds bin and transout.
    char parent[kBufferSize];
    std::snprintf(parent, kBufferSize, "%s", working_dir);
    cut_at_last_separator(parent);
    join(bin_path, parent, "/bin/");
    join(output_path, parent, "/transout/");

    // 12. working = working directory + '/'.
    join(working_path, working_dir, "/");
    paths_set_up = 1;
    return 1;
}

int build_file_path(const char* name, int kind, char* result) {
    if (name == nullptr || name[0] == '\0' || result == nullptr) return 0;
    std::size_t room = DIRSTRCT_PATH_MAX + std::strlen(name) + 1;
    if (!paths_set_up || name[0] == '/') {
        std::snprintf(result, room, "%s", name);
        return 1;
    }
    const char* dir = nullptr;
    switch (kind) {
        case DIR_WORKING: dir = working_path; break;
        case DIR_LOCK: dir = lock_path; break;
        case DIR_TRANSOUT: dir = output_path; break;
        case DIR_BIN: dir = bin_path; break;
        case DIR_CURRENT: dir = current_path; break;
        case DIR_USER_OUTPUT: dir = user_output_path; break;
        default: return 0;
    }
    std::snprintf(result, room, "%s%s", dir, name);
    return 1;
}

int clean_up_paths() {
    paths_set_up = 0;
    return 1;
}

void get_file_name_from_path(const char* path, char* result) {
    if (path == nullptr || result == nullptr) return;
    const char* slash = std::strrchr(path, '/');
    std::strcpy(result, slash != nullptr ? slash + 1 : path);
}
