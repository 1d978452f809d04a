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

// How a copy through the mapping went.
enum class Copied { whole, tail_zero, faulted };

// Copies, then reads the last byte of the page the bytes end in.  A page the
// file was cut inside reads 0 past the new end, and a page wholly past it
// faults; so a byte other than 0 there, read after the copy, shows that the
// page still lay wholly inside the file while the bytes were copied.  A 0 may
// also be the file's own byte: the caller then checks further.
Copied copy_checking_tail(void* to, const void* from, size_t count, const volatile UTEXT* tail) {
    sigjmp_buf jump;
    if (sigsetjmp(jump, 0) != 0) return Copied::faulted;
    copy_in_progress = &jump;
    std::memcpy(to, from, count);
    const UTEXT last = *tail;
    copy_in_progress = nullptr;
    return last != 0 ? Copied::whole : Copied::tail_zero;
}

// Reads the byte at probe; false when it faulted or is 0.
bool tail_present(const volatile UTEXT* tail, bool* faulted) {
    sigjmp_buf jump;
    if (sigsetjmp(jump, 0) != 0) {
        *faulted = true;
        return false;
    }
    copy_in_progress = &jump;
    const UTEXT last = *tail;
    copy_in_progress = nullptr;
    return last != 0;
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
    // The growth waited for counts from the physical end where that lies
    // past the file (a file another process cut): the file must really grow
    // again.  In wide arithmetic: a file near the largest position (a
    // damaged file's extension) waits for a growth it cannot have.
    const int64_t from = std::max<int64_t>(st.st_size, int64_t{file->phyrec} + 1);
    file->mapnext = LONG(std::min<int64_t>(from + growth_step(LONG(st.st_size)), INT32_MAX));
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

// Ranges read past the mapping, inside the file, while the file does not
// grow (a file read after it grew, as a scan after inserts): after this many
// the file is mapped again as it now is.  A growing file extends by at most
// 64 KiB at a time (128 blocks of 512 bytes, each asked for at most twice
// on a miss), so its reads do not remap it.
constexpr LONG SETTLED_STRAYS = 1024;

bool settled_past_mapping(CTFILE* file, int64_t end) {
    if (end > int64_t{file->phyrec} + 1) return false;
    if (file->mapstill != file->phyrec) {
        file->mapstill = file->phyrec;
        file->mapstray = 0;
    }
    return ++file->mapstray >= SETTLED_STRAYS;
}

// The end of the page the bytes end in, when the mapping (made anew once
// the file has grown far enough, or has been read past for a while without
// growing) holds that page whole; -1 otherwise.
int64_t page_end_for(CTFILE* file, LONG position, VRLEN count) {
    if (file->fd < 0 || file->chnacs != FILE_OPEN || position < 0 || count <= 0) return -1;
    const int64_t page = page_size();
    const int64_t end = (int64_t(position) + count + page - 1) / page * page;
    if (end > file->mapsize) {
        if (file->phyrec < file->mapnext && !settled_past_mapping(file, end)) return -1;
        map_file(file);
        if (end > file->mapsize) return -1;
    }
    return end;
}

// After a fault: the file is shorter than its mapping; map it again once it
// has grown.
void forget_shortened(CTFILE* file) {
    file_map_drop(file);
    file->mapnext = LONG(std::min<int64_t>(int64_t{file->phyrec} + 1, INT32_MAX));
}

}  // namespace

// A byte of the page after the span is the check when the last byte of
// the span's own last page is 0: that page lies inside the file while the
// file still holds the whole span, wholly past a shortened end otherwise.
// The file's last page has no such page in the mapping, and is read.
bool file_map_read_part(CTFILE* file, LONG span_at, VRLEN span, LONG position, void* buffer,
                        VRLEN count) {
    if (position < span_at || int64_t{position} + count > int64_t{span_at} + span) return false;
    const int64_t end = page_end_for(file, span_at, span);
    if (end < 0 || count <= 0) return false;
    const UTEXT* from = file->mapbase + position;
    switch (copy_checking_tail(buffer, from, size_t(count), file->mapbase + end - 1)) {
    case Copied::whole: return true;
    case Copied::faulted: forget_shortened(file); return false;
    case Copied::tail_zero: break;
    }
    if (end >= file->mapsize) return false;
    if (guarded_copy(buffer, from, size_t(count), file->mapbase + end)) return true;
    forget_shortened(file);
    return false;
}

bool file_map_read(CTFILE* file, LONG position, void* buffer, VRLEN count) {
    return file_map_read_part(file, position, count, position, buffer, count);
}

// The check comes before the bytes are written: a write past a cut end
// cannot be taken back.
bool file_map_write(CTFILE* file, LONG position, const void* buffer, VRLEN count) {
    const int64_t end = page_end_for(file, position, count);
    if (end < 0 || !file->mapwritable) return false;
    bool faulted = false;
    const UTEXT* probe = file->mapbase + end - 1;
    if (!tail_present(probe, &faulted)) {
        if (faulted || end >= file->mapsize) {
            if (faulted) forget_shortened(file);
            return false;
        }
        probe = file->mapbase + end;
    }
    if (guarded_copy(file->mapbase + position, buffer, size_t(count), probe)) return true;
    forget_shortened(file);
    return false;
}

void file_map_prefetch(const CTFILE* file, LONG position, VRLEN count) {
    if (file->mapbase == nullptr || position < 0 || count <= 0 ||
        int64_t{position} + count > file->mapsize)
        return;
    constexpr int64_t line = 64;
    for (int64_t at = position / line * line; at < int64_t{position} + count; at += line)
        __builtin_prefetch(file->mapbase + at);
    const int64_t page = page_size();
    const int64_t end = (int64_t(position) + count + page - 1) / page * page;
    if (end <= file->mapsize) __builtin_prefetch(file->mapbase + end - 1);
}

void file_map_drop(CTFILE* file) {
    if (file->mapbase != nullptr) ::munmap(file->mapbase, size_t(file->mapsize));
    file->mapbase = nullptr;
    file->mapsize = 0;
    file->mapnext = 0;
    file->mapwritable = false;
    file->mapstill = 0;
    file->mapstray = 0;
}
