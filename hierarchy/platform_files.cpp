/*
 * Finds, opens and reads files on a case-sensitive file system for callers whose spelling of a
 * file name may differ in case. Presence tests and opens both go through the same name resolution,
 * so they agree on which entry a path means. Directory listing and line reading stand apart from
 * it and keep no state between calls.
 */
#include "hierarchy/platform_files.h"

#include <dirent.h>
#include <sys/stat.h>
#include <strings.h>

#include <algorithm>

namespace platform_files {

std::string resolve_existing(const std::string& path) {
    struct stat st;
    // An exact match wins at once, even when other entries differ from it only in case.
    if (::stat(path.c_str(), &st) == 0) return path;
    const size_t slash = path.rfind('/');
    // The directory part is used as spelled: "a/b.dat" searches "a", "/b.dat" searches "/", and a
    // bare name searches the current directory.
    const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // A path ending in a slash leaves no name to compare, so it counts as not found.
    if (name.empty()) return {};
    DIR* d = ::opendir(dir.c_str());
    if (!d) return {};
    std::string found;
    int matches = 0;
    while (dirent* entry = ::readdir(d)) {
        if (::strcasecmp(entry->d_name, name.c_str()) == 0) {
            ++matches;
            found = entry->d_name;
        }
    }
    ::closedir(d);
    if (matches != 1) return {};
    return slash == std::string::npos ? found : path.substr(0, slash + 1) + found;
}

bool exists(const std::string& path) { return !resolve_existing(path).empty(); }

std::FILE* open_for_reading(const std::string& path) {
    const std::string resolved = resolve_existing(path);
    if (resolved.empty()) return nullptr;
    struct stat st;
    // Resolution also accepts directories, so the file type is checked before opening.
    if (::stat(resolved.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    return std::fopen(resolved.c_str(), "rb");
}

std::vector<std::string> list_subdirectories(const std::string& directory, bool* ok) {
    std::vector<std::string> names;
    DIR* d = ::opendir(directory.c_str());
    if (ok) *ok = d != nullptr;
    if (!d) return names;
    while (dirent* entry = ::readdir(d)) {
        // This also drops the "." and ".." entries.
        if (entry->d_name[0] == '.') continue;
        const std::string full = directory + (directory.empty() || directory.back() == '/' ? "" : "/") + entry->d_name;
        struct stat st;
        // stat follows symbolic links, so a link to a directory is listed too.
        if (::stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) names.emplace_back(entry->d_name);
    }
    ::closedir(d);
    // readdir returns entries in no particular order; sorting makes the result repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

bool read_line(std::FILE* file, std::string& line) {
    line.clear();
    int c;
    // Tells a blank line from the end of the file: a lone LF returns true with an empty line, and
    // a last line without LF is still delivered.
    bool any = false;
    while ((c = std::fgetc(file)) != EOF) {
        any = true;
        if (c == '\n') break;
        line.push_back(static_cast<char>(c));
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return any;
}

}  // namespace platform_files
