#include "report/output_file.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <initializer_list>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/engine.h"
#include "report/dirstrct.h"
#include "report/transaction_files.h"
#include "report/vumlock.h"

namespace {

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// True when `target` is the file `dir`/`name` or a file of `dir` whose name
// differs from it only in case.
bool is_file_in(const struct stat& target, const char* dir, const char* name) {
    char path[400];
    std::snprintf(path, sizeof path, "%s%s", dir, name);
    struct stat st;
    if (stat(path, &st) == 0 && same_file(st, target)) return true;
    DIR* d = opendir(dir[0] != '\0' ? dir : ".");
    if (d == nullptr) return false;
    bool found = false;
    while (struct dirent* e = readdir(d)) {
        if (strcasecmp(e->d_name, name) != 0) continue;
        std::snprintf(path, sizeof path, "%s%s", dir, e->d_name);
        if (stat(path, &st) == 0 && same_file(st, target)) {
            found = true;
            break;
        }
    }
    closedir(d);
    return found;
}

// Splits "dir/name" after its last '/' (dir keeps the '/').
void split(const char* path, char* dir, const char** name) {
    const char* slash = std::strrchr(path, '/');
    std::size_t n = slash != nullptr ? static_cast<std::size_t>(slash - path) + 1 : 0;
    std::memcpy(dir, path, n);
    dir[n] = '\0';
    *name = path + n;
}

bool is_protected(const struct stat& target, const char* lock_subject) {
    char dir[400];
    const char* name = nullptr;
    for (const char* base : kTransactionFileNames) {
        for (const char* ext : {".dat", ".idx"}) {
            char file[300], path[400];
            std::snprintf(file, sizeof file, "%s%s", base, ext);
            if (!build_file_path(file, DIR_TRANSOUT, path)) continue;
            split(path, dir, &name);
            if (is_file_in(target, dir, name)) return true;
        }
    }
    char lock_file[VUM_PATH_SIZE];
    if (lock_subject != nullptr && vum_lock_file_path(lock_subject, lock_file)) {
        split(lock_file, dir, &name);
        if (is_file_in(target, dir, name)) return true;
    }
    return false;
}

// The suite's configuration file, or another database of the suite (the
// editor's user hierarchies live beside the configuration in the working
// directory, where the report is usually run).
bool is_suite_file(const struct stat& target, const char* name) {
    char path[400], dir[400];
    const char* file = nullptr;
    if (build_file_path("vesparin.cfg", DIR_WORKING, path)) {
        split(path, dir, &file);
        if (is_file_in(target, dir, file)) return true;
    }
    return S_ISREG(target.st_mode) && is_engine_file(name);
}

}  // namespace

OutputOpen open_report_output(const char* name, const char* lock_subject, std::FILE** stream) {
    *stream = nullptr;
    // An existing file is opened as it is; a new one is created exclusively,
    // so that a refused name never leaves a file behind (an empty file under
    // a table's name would stand in for the table).
    bool created = false;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        fd = open(name, O_WRONLY | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT) {
            fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            created = fd >= 0;
        }
        if (fd < 0 && errno != EINTR && errno != EEXIST) break;
    }
    // A link that leads nowhere: its target is created, as any open would.
    if (fd < 0 && errno == EEXIST) fd = open(name, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return OutputOpen::failed;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        close(fd);
        if (created) unlink(name);
        return OutputOpen::failed;
    }
    if (is_protected(st, lock_subject)) {
        close(fd);
        if (created) unlink(name);
        return OutputOpen::protected_;
    }
    if (!created && is_suite_file(st, name)) {
        close(fd);
        return OutputOpen::suite_file;
    }
    // An existing file is replaced; devices and pipes cannot be emptied.
    if (S_ISREG(st.st_mode) && ftruncate(fd, 0) != 0) {
        close(fd);
        return OutputOpen::failed;
    }
    std::FILE* f = fdopen(fd, "w");
    if (f == nullptr) {
        close(fd);
        return OutputOpen::failed;
    }
    *stream = f;
    return OutputOpen::opened;
}
