#include "engine/filemap.h"

#include "engine/filectl.h"
#include "engine/memory.h"

#include <fcntl.h>

#include <algorithm>
#include <csetjmp>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A new mapping is tried once the physical end has grown this far past the
// last one: a quarter of its size, at least 256 KiB.
LONG growth_step(LONG mapped) {
    const LONG quarter = mapped / 4;
    return quarter > (LONG(256) << 10) ? quarter : (LONG(256) << 10);
}

long page_size() {
    static const long size = ::sysconf(_SC_PAGESIZE) > 0 ? ::sysconf(_SC_PAGESIZE) : 4096;
    return size;
}

// ---------------------------------------------------------------------------
// Copies that may fault
// ---------------------------------------------------------------------------
// A mapped page wholly beyond the file's end raises SIGBUS.  While a copy
// from a mapping runs, the handler jumps back to it; any other SIGBUS goes to
// the disposition that was in place before.
thread_local sigjmp_buf* copy_in_progress = nullptr;
struct sigaction previous_bus {};
bool handler_installed = false;

void on_bus(int signal, siginfo_t* info, void* context) {
    if (sigjmp_buf* jump = copy_in_progress) {
        copy_in_progress = nullptr;
        siglongjmp(*jump, 1);
    }
    if (previous_bus.sa_flags & SA_SIGINFO) {
        if (previous_bus.sa_sigaction != nullptr) previous_bus.sa_sigaction(signal, info, context);
        return;
    }
    if (previous_bus.sa_handler == SIG_IGN) return;
    if (previous_bus.sa_handler == SIG_DFL || previous_bus.sa_handler == nullptr) {
        // The fault repeats on return and ends the process as it would have.
        ::signal(SIGBUS, SIG_DFL);
        return;
    }
    previous_bus.sa_handler(signal);
}

bool install_handler() {
    if (handler_installed) return true;
    struct sigaction action {};
    action.sa_sigaction = on_bus;
    // The jump out of the handler does not restore the signal mask, so the
    // signal must not be blocked while the handler runs.
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    if (::sigaction(SIGBUS, &action, &previous_bus) != 0) return false;
    handler_installed = true;
    return true;
}

// Touches probe, then copies; false when either faulted.
bool guarded_copy(void* to, const void* from, size_t count, const volatile UTEXT* probe) {
    sigjmp_buf jump;
    if (sigsetjmp(jump, 0) != 0) return false;
    copy_in_progress = &jump;
    (void)*probe;
    std::memcpy(to, from, count);
    copy_in_progress = nullptr;
    return true;
}

// Maps the file as it now is, replacing an older mapping; the next attempt
// waits for the file to grow.
void map_file(CTFILE* file) {
    file_map_drop(file);
    struct stat st {};
    if (::fstat(file->fd, &st) != 0 || st.st_size <= 0 || st.st_size > INT32_MAX) return;
    // In wide arithmetic: a file near the largest position (a damaged
    // file's extension) waits for a growth it cannot have.
    file->mapnext = LONG(std::min<int64_t>(int64_t{st.st_size} + growth_step(LONG(st.st_size)), INT32_MAX));
    if (!install_handler()) return;
    // A handle open for writing maps for writing too; the mapping then
    // takes the overwrites the handle would.
    const int access = ::fcntl(file->fd, F_GETFL) & O_ACCMODE;
    const bool writable = access == O_RDWR;
    void* base = ::mmap(nullptr, size_t(st.st_size), writable ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED,
                        file->fd, 0);
    if (base == MAP_FAILED) return;
    file->mapbase = static_cast<UTEXT*>(base);
    file->mapsize = LONG(st.st_size);
    file->mapwritable = writable;
}

}  // namespace

namespace {

// The first byte of the page after the bytes: inside the file while the file
// still holds all of them, in a page wholly past a shortened end otherwise.
// -1 when the mapping (made anew once the file has grown far enough) cannot
// hold them.
int64_t probe_for(CTFILE* file, LONG position, VRLEN count) {
    if (file->fd < 0 || file->chnacs != FILE_OPEN || position < 0 || count <= 0) return -1;
    const int64_t page = page_size();
    const int64_t probe = (int64_t(position) + count + page - 1) / page * page;
    if (probe >= file->mapsize) {
        if (file->phyrec < file->mapnext) return -1;
        map_file(file);
        if (probe >= file->mapsize) return -1;
    }
    return probe;
}

// After a fault: the file is shorter than its mapping; map it again once it
// has grown.
void forget_shortened(CTFILE* file) {
    file_map_drop(file);
    file->mapnext = LONG(std::min<int64_t>(int64_t{file->phyrec} + 1, INT32_MAX));
}

}  // namespace

bool file_map_read(CTFILE* file, LONG position, void* buffer, VRLEN count) {
    const int64_t probe = probe_for(file, position, count);
    if (probe < 0) return false;
    if (guarded_copy(buffer, file->mapbase + position, size_t(count), file->mapbase + probe)) return true;
    forget_shortened(file);
    return false;
}

bool file_map_write(CTFILE* file, LONG position, const void* buffer, VRLEN count) {
    const int64_t probe = probe_for(file, position, count);
    if (probe < 0 || !file->mapwritable) return false;
    if (guarded_copy(file->mapbase + position, buffer, size_t(count), file->mapbase + probe)) return true;
    forget_shortened(file);
    return false;
}

void file_map_drop(CTFILE* file) {
    if (file->mapbase != nullptr) ::munmap(file->mapbase, size_t(file->mapsize));
    file->mapbase = nullptr;
    file->mapsize = 0;
    file->mapnext = 0;
    file->mapwritable = false;
}
