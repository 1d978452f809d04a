#include "report/vumlock.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/engine.h"

namespace {

int vum_threaded = 1;
char vum_ident_string[VUM_IDENT_MAX + 1] = "vumoo";
const char* const vum_lock_dir = "lock";

// Reads the lock file's first line (at most VUM_IDENT_READ characters, a
// line end included when it comes within them) from the start of `fd`.
// Returns the number of characters read, 0 for an empty file, -1 on error.
int read_first_line(int fd, char* line) {
    char buf[VUM_IDENT_READ];
    ssize_t got;
    do {
        got = pread(fd, buf, sizeof buf, 0);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return -1;
    int n = 0;
    while (n < got) {
        line[n] = buf[n];
        ++n;
        if (buf[n - 1] == '\n') break;
    }
    line[n] = '\0';
    return n;
}

// The lock file as it stands on disk: its exact name or, when that is
// missing, the one entry of the lock directory whose name differs from it
// only in case (the suite's files were named without regard to case; a
// variant missed would let two programs in at once).
void resolve_lock_file(char* path) {
    struct stat st;
    if (lstat(path, &st) == 0 || errno != ENOENT) return;
    char found[VUM_PATH_SIZE];
    if (resolve_without_case(path, found, sizeof found)) std::memcpy(path, found, std::strlen(found) + 1);
}

// The lock file path of `subject`, resolved as above; 0 when it would not fit.
int lock_file_on_disk(const char* subject, char* path) {
    if (!vum_lock_file_path(subject, path)) return 0;
    resolve_lock_file(path);
    return 1;
}

bool write_ident(int fd) {
    std::size_t len = std::strlen(vum_ident_string);
    ssize_t put = pwrite(fd, vum_ident_string, len, 0);
    return put == static_cast<ssize_t>(len);
}

}  // namespace

void vum_set_threaded(int on) { vum_threaded = on != 0 ? 1 : 0; }

void vum_set_ident(const char* ident) {
    if (ident == nullptr) ident = "";
    std::snprintf(vum_ident_string, sizeof vum_ident_string, "%s", ident);
}

int vum_lock_file_path(const char* subject, char* result) {
    if (subject == nullptr || result == nullptr) return 0;
    const char* slash = std::strrchr(subject, '/');
    int dir_len = slash != nullptr ? static_cast<int>(slash - subject) + 1 : 0;
    int n = std::snprintf(result, VUM_PATH_SIZE, "%.*s%s/%s", dir_len, subject, vum_lock_dir,
                          subject + dir_len);
    return n >= 0 && n < VUM_PATH_SIZE ? 1 : 0;
}

int vum_set_lock(const char* subject) {
    char path[VUM_PATH_SIZE];
    if (!lock_file_on_disk(subject, path)) return 0;

    // 1. An existing lock file: refused when it holds anything, unless it is
    //    our own identity and threaded mode is off; an empty one is filled.
    int fd = open(path, O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        char line[VUM_IDENT_READ + 1];
        int got = read_first_line(fd, line);
        int taken;
        if (got < 0)
            taken = 0;
        else if (got > 0)
            taken = (!vum_threaded && std::strcmp(line, vum_ident_string) == 0) ? 1 : 0;
        else
            taken = write_ident(fd) ? 1 : 0;
        if (close(fd) != 0) taken = 0;
        return taken;
    }

    // 2. No lock file: create it, failing when another program created one
    //    in between, or when a symbolic link stands at its name.
    fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return 0;
    bool written = write_ident(fd);
    bool closed = close(fd) == 0;
    if (!written || !closed) {
        unlink(path);
        return 0;
    }
    return 1;
}

int vum_rel_lock(const char* subject) {
    char path[VUM_PATH_SIZE];
    if (!lock_file_on_disk(subject, path)) return 0;
    int fd = open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return 1;
    char line[VUM_IDENT_READ + 1];
    int got = read_first_line(fd, line);
    if (got < 0 || (got > 0 && std::strcmp(line, vum_ident_string) != 0)) {
        close(fd);
        return 0;
    }
    bool closed = close(fd) == 0;
    bool removed = unlink(path) == 0;
    return closed && removed ? 1 : 0;
}

int vum_clear_locks(const char* const* subjects) {
    if (subjects == nullptr) return 1;
    for (; *subjects != nullptr; ++subjects) {
        char path[VUM_PATH_SIZE];
        if (!lock_file_on_disk(*subjects, path)) return 0;
        int fd = open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;  // no lock file: nothing to clear
        bool closed = close(fd) == 0;
        if (!closed || unlink(path) != 0) return 0;
    }
    return 1;
}
