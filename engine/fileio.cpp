/*
 * Carries out the engine's file work on the operating system: opening, creating, closing,
 * positioned transfers, and keeping more files open than there are handles. A transfer enters at
 * ctio or ictio and goes either to the data cache or straight to ctsysio, on the handle of the
 * file or of its host. Closable files sit in a ring ordered by use; when handles run short,
 * vtclose gives up the handle of the least recently used one and marks it FILE_VIRTUAL, and
 * ctswitch reopens it when it is next needed. The ring works only after ctinitmru. System error
 * numbers are left in sysiocod.
 */
#include "engine/fileio.h"

#include "engine/create.h"
#include "engine/datacache.h"
#include "engine/errors.h"
#include "engine/filectl.h"
#include "engine/filemap.h"
#include "engine/filenames.h"
#include "engine/init.h"
#include "engine/memory.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

// ---------------------------------------------------------------------------
// Ring helper of both caches
// ---------------------------------------------------------------------------
void ctinitanchor(BHL* anchor) {
    // An empty ring is an anchor linked to itself, so ctlowhsh can insert and remove without
    // testing for null neighbours.
    anchor->flink = anchor->blink = anchor;
    anchor->owner = nullptr;
}

// Moves pair to the front or back of the anchor's ring, taking it out of whatever ring it is in
// first. A null anchor means removal only.
void ctlowhsh(BHL* pair, BHL* anchor, NINT front) {
    // Already where it is to go: nothing to move.
    if (anchor != nullptr && (front ? anchor->flink : anchor->blink) == pair) return;
    // A pair outside any ring has both links null, so testing one is enough. New pairs must
    // therefore start with null links.
    if (pair->flink != nullptr) {
        pair->blink->flink = pair->flink;
        pair->flink->blink = pair->blink;
        pair->flink = pair->blink = nullptr;
    }
    if (anchor == nullptr) return;
    if (front) {
        pair->blink = anchor;
        pair->flink = anchor->flink;
    } else {
        pair->flink = anchor;
        pair->blink = anchor->blink;
    }
    // Both neighbours are reached through the pair's own links, which must be set by now. In an
    // empty ring both neighbours are the anchor itself.
    pair->blink->flink = pair;
    pair->flink->blink = pair;
}

// ---------------------------------------------------------------------------
// Share modes
// ---------------------------------------------------------------------------
// The platform has no share modes.  Each open takes open-file-description
// locks on four reserved bytes far beyond any 32-bit file position, so that
// they never touch data and hold between processes and between two opens in
// one process:
//   SHARE_BASE + 0  held (shared) by an open with read access
//   SHARE_BASE + 1  held (shared) by an open with write access
//   SHARE_BASE + 2  held (shared) by an open that denies read
//   SHARE_BASE + 3  held (shared) by an open that denies write
// An open conflicts when another open denies an access it asks for or has an
// access that it denies.  It takes its own bytes first and then tests the
// others', so of two racing opens neither can miss the other.
namespace {

constexpr off_t SHARE_BASE = static_cast<off_t>(0x7FFFFFFF00LL);
enum { ACCESS_READ = 0, ACCESS_WRITE = 1, DENY_READ = 2, DENY_WRITE = 3 };

struct ShareMode {
    bool read, write, deny_read, deny_write;
};

// SHARED is tested first and so overrides READFIL. READFIL alone admits other readers but no
// writers; with neither bit the open is exclusive.
ShareMode share_mode_of(COUNT mode) {
    if (mode & SHARED) return {true, true, false, false};
    if (mode & READFIL) return {true, false, false, true};
    return {true, true, true, true};
}

// A read lock lets any number of opens hold the same byte, so taking it does not fail because
// another open has it. Conflicts show up only in the later test. The empty initialiser matters:
// open-file-description locks require l_pid to be 0.
bool take_byte(RNDFILE fd, int byte) {
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = SHARE_BASE + byte;
    lock.l_len = 1;
    return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// True when another open file description holds the byte.
bool byte_held_elsewhere(RNDFILE fd, int byte) {
    // Asks about a write lock, which would clash with another open's shared lock, but does not
    // place it. Locks of this same open file description do not count. A failed query is answered
    // as held, so doubt refuses the open.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = SHARE_BASE + byte;
    lock.l_len = 1;
    if (fcntl(fd, F_OFD_GETLK, &lock) != 0) return true;
    return lock.l_type != F_UNLCK;
}

bool take_share_mode(RNDFILE fd, COUNT mode) {
    ShareMode m = share_mode_of(mode);
    if ((m.read && !take_byte(fd, ACCESS_READ)) || (m.write && !take_byte(fd, ACCESS_WRITE)) ||
        (m.deny_read && !take_byte(fd, DENY_READ)) ||
        (m.deny_write && !take_byte(fd, DENY_WRITE)))
        return false;
    // Example: a READFIL open holds bytes 0 and 3. An exclusive open then takes all four, finds
    // byte 3 held elsewhere while wanting to write, and is refused. The bytes it took go when
    // share_or_close closes its handle.
    if (m.read && byte_held_elsewhere(fd, DENY_READ)) return false;
    if (m.write && byte_held_elsewhere(fd, DENY_WRITE)) return false;
    if (m.deny_read && byte_held_elsewhere(fd, ACCESS_READ)) return false;
    if (m.deny_write && byte_held_elsewhere(fd, ACCESS_WRITE)) return false;
    return true;
}

// open(2) with one retry after a virtual close when the process is out of
// handles.
RNDFILE open_with_retry(const char* name, int flags, mode_t permission) {
    RNDFILE fd = ::open(name, flags | O_CLOEXEC, permission);
    // The retry is made only if vtclose really freed a handle.
    if (fd < 0 && (errno == EMFILE || errno == ENFILE) && vtclose())
        fd = ::open(name, flags | O_CLOEXEC, permission);
    return fd;
}

// Applies the share mode to a new handle; on a conflict the handle is closed.
RNDFILE share_or_close(RNDFILE fd, COUNT mode) {
    if (take_share_mode(fd, mode)) return fd;
    ::close(fd);
    sysiocod = EACCES;
    return -1;
}

}  // namespace

// Matches only the last component without regard to case; the directory part must be spelt
// exactly. For "data/Cust.dat" it searches "data/" for "cust.dat" in any case.
bool resolve_without_case(const char* name, char* found, size_t room) {
    const char* slash = std::strrchr(name, '/');
    std::string directory = slash ? std::string(name, static_cast<size_t>(slash - name + 1)) : "";
    const char* last = slash ? slash + 1 : name;
    if (*last == '\0') return false;
    DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
    if (dir == nullptr) return false;
    int matches = 0;
    std::string match;
    while (struct dirent* entry = readdir(dir)) {
        if (strcasecmp(entry->d_name, last) == 0) {
            ++matches;
            match = entry->d_name;
        }
    }
    closedir(dir);
    // Two entries differing only in case are ambiguous, so they count as not found rather than
    // letting directory order choose.
    if (matches != 1) return false;
    std::string full = directory + match;
    // room includes the terminating null, hence a name of exactly room characters is refused too.
    if (full.size() >= room) return false;
    std::memcpy(found, full.c_str(), full.size() + 1);
    return true;
}

// ---------------------------------------------------------------------------
// Platform file calls
// ---------------------------------------------------------------------------
namespace {

// Opens ctnum->flname as it stands (a reopen must not put the data directory
// in front a second time).
RNDFILE open_by_stored_name(CTFILE* ctnum, COUNT mode) {
    // Room is made before the open, so the count of closable handles stays within ct_maxvfil where
    // a file can be given up.
    ctchknum(mode);
    // Keeps the access flags in step with share_mode_of, where SHARED also wins: such a file is
    // opened for reading and writing.
    if (mode & SHARED) mode = static_cast<COUNT>(mode & ~READFIL);
    bool read_only = (mode & READFIL) != 0;
    int flags = read_only ? O_RDONLY : O_RDWR;
    RNDFILE fd = open_with_retry(ctnum->flname, flags, 0);
    if (fd < 0 && errno == ENOENT) {
        char found[CT_NAME_MAX_BUFFER];
        if (resolve_without_case(ctnum->flname, found, sizeof found)) {
            // The name found differs from the stored one only in case and so has the same length;
            // it fits. Storing it lets later reopens succeed at the first attempt.
            std::memcpy(ctnum->flname, found, std::strlen(found) + 1);
            fd = open_with_retry(ctnum->flname, flags, 0);
        } else {
            // The directory search may have changed errno, and the caller is to see the failure of
            // the open.
            errno = ENOENT;
        }
    }
    if (fd < 0) {
        sysiocod = static_cast<COUNT>(errno);
        return -1;
    }
    fd = share_or_close(fd, mode);
    // Counted only once the share mode is granted, since share_or_close closes a refused handle
    // without going through mbclos.
    if (fd >= 0) ctinrnum(mode, fd);
    return fd;
}

}  // namespace

RNDFILE mbopen(CTFILE* ctnum, COUNT mode) {
    prefix_data_path(ctnum->flname);
    return open_by_stored_name(ctnum, mode);
}

RNDFILE mbcrat(CTFILE* ctnum, COUNT mode) {
    ctchknum(mode);
    prefix_data_path(ctnum->flname);
    // O_EXCL makes an existing file an error instead of opening it, even if it appears just before
    // this call.
    RNDFILE fd = open_with_retry(ctnum->flname, O_RDWR | O_CREAT | O_EXCL, 0666);
    if (fd < 0) {
        sysiocod = static_cast<COUNT>(errno);
#if defined(ENGINE_EDITOR_BUILD)
        uerr(errno == EEXIST ? DOPN_ERR : static_cast<COUNT>(-1));
#endif
        return -1;
    }
    // A new file is the creator's alone until it is closed.
    fd = share_or_close(fd, static_cast<COUNT>(mode & ~(SHARED | READFIL)));
    if (fd >= 0) ctinrnum(mode, fd);
    return fd;
}

NINT mbclos(CTFILE* ctnum, COUNT mode) {
    // The mapping was made through this handle and must go before it.
    file_map_drop(ctnum);
    NINT result = ::close(ctnum->fd);
    if (result != 0) {
        sysiocod = static_cast<COUNT>(errno);
        return -1;
    }
    // Mirrors ctinrnum, so mode must carry the same PERMANENT bit as at the open, or the count
    // drifts.
    if (!(mode & PERMANENT) && ct_numvfil > 0) --ct_numvfil;
    return 0;
}

COUNT mbsave(CTFILE* ctnum) {
    uerr_cod = 0;
    CTFILE* file = io_host_of(ctnum);
    // A virtually closed file has no handle to sync. For a member it is the host's state that
    // counts.
    if (file->chnacs == FILE_VIRTUAL || file->fd < 0) return NO_ERROR;
    if (::fsync(file->fd) != 0) {
        sysiocod = static_cast<COUNT>(errno);
        return uerr(FSAV_ERR);
    }
    return NO_ERROR;
}

COUNT ctseek(RNDFILE fd, LONG position) {
    if (position < 0 || ::lseek(fd, position, SEEK_SET) < 0) {
        sysiocod = static_cast<COUNT>(position < 0 ? EINVAL : errno);
        return SEEK_ERR;
    }
    return NO_ERROR;
}

// Each transfer carries its own position (no seek before it).  A handle that
// cannot be positioned at all fails as its seek would have: 35.
COUNT ctsysio(COUNT operation, RNDFILE fd, LONG position, void* buffer, VRLEN count,
              LONG* done) {
    LONG moved = 0;
    if (done != nullptr) *done = 0;
    if (position < 0) {
        sysiocod = EINVAL;
        return SEEK_ERR;
    }
    auto* bytes = static_cast<unsigned char*>(buffer);
    // At least one call, so that a transfer of no bytes still meets a bad handle.
    do {
        // A system call may move fewer bytes than asked, so each turn requests the remainder. A
        // 512-byte read at 1000 in a file of 1200 bytes gets 200, then 0 at position 1200, and
        // ends as READ_ERR with 200 in done.
        const size_t want = static_cast<size_t>(count > moved ? count - moved : 0);
        // Widened before adding, so that a position near the 32-bit limit does not overflow.
        const off_t at = static_cast<off_t>(position) + moved;
        ssize_t n = operation == 0 ? ::pread(fd, bytes + moved, want, at)
                                   : ::pwrite(fd, bytes + moved, want, at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int error = errno;
            // Before anything has moved, a seek on the same handle tells a handle that cannot be
            // positioned from a transfer that failed. The transfer's errno was saved because this
            // seek may replace it.
            if (moved == 0 && ::lseek(fd, position, SEEK_SET) < 0) {
                sysiocod = static_cast<COUNT>(errno);
                return SEEK_ERR;
            }
            sysiocod = static_cast<COUNT>(error);
            break;
        }
        if (n == 0) {
            // End of file is no system error; a zero sysiocod tells a short read from a failed
            // one.
            if (want > 0) sysiocod = 0;
            break;
        }
        moved += static_cast<LONG>(n);
    } while (moved < count);
    if (done != nullptr) *done = moved;
    if (moved == count) return NO_ERROR;
    return operation == 0 ? READ_ERR : WRITE_ERR;
}

COUNT dltfil(const char* name) {
    if (::unlink(name) != 0) {
        sysiocod = static_cast<COUNT>(errno);
        return uerr(DLTF_ERR);
    }
    return NO_ERROR;
}

COUNT renfil(const char* oldname, const char* newname) {
    if (::rename(oldname, newname) != 0) {
        sysiocod = static_cast<COUNT>(errno);
        return uerr(RENF_ERR);
    }
    return NO_ERROR;
}

// For a member or member directory this is the size of the whole host file. A failed seek also
// gives 0, with the reason in sysiocod.
LONG ctfsize(CTFILE* ctnum) {
    CTFILE* file = io_host_of(ctnum);
    if (file->chnacs == FILE_VIRTUAL && ctswitch(file) != 0) terr(TERR_VIRTUAL_SIZE);
    off_t end = ::lseek(file->fd, 0, SEEK_END);
    if (end < 0) {
        sysiocod = static_cast<COUNT>(errno);
        return 0;
    }
    return static_cast<LONG>(end);
}

// The time is kept as 32 unsigned bits in a signed LONG: 2147483648 becomes -2147483648, and
// ctdate's cast through uint32_t restores it.
LONG cttime() { return static_cast<LONG>(static_cast<uint32_t>(std::time(nullptr))); }

const char* ctdate(LONG when) {
    // The text lives in one static buffer, so the next call overwrites it; copy it to keep it.
    static char text[64];
    std::time_t t = when == 0 ? std::time(nullptr)
                              : static_cast<std::time_t>(static_cast<uint32_t>(when));
    std::tm local {};
    localtime_r(&t, &local);
    // Day names and month names of the C locale, fixed here so that no
    // locale setting of the program changes the log.
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::snprintf(text, sizeof text, "%s %s %02d %02d:%02d:%02d %d\n", days[local.tm_wday % 7],
                  months[local.tm_mon % 12], local.tm_mday, local.tm_hour, local.tm_min,
                  local.tm_sec, local.tm_year + 1900);
    return text;
}

void ctdefer(LONG milliseconds) {
    if (milliseconds > 0) ::usleep(static_cast<useconds_t>(milliseconds) * 1000u);
}

// Answers 0 when all count bytes equal ch, 1 at the first that differs. A count of 0 gives 0.
NINT ctcbill(const void* bytes, NINT ch, VRLEN count) {
    const auto* p = static_cast<const unsigned char*>(bytes);
    for (VRLEN i = 0; i < count; ++i)
        if (p[i] != static_cast<unsigned char>(ch)) return 1;
    return 0;
}

void ctsysint(CTINIT1*) {}

// These lock calls answer NO_ERROR without touching the file, so success here does not mean that a
// record is held exclusively.
COUNT LOCK(LONG, CTFILE*) { return NO_ERROR; }
COUNT UNLOCK(LONG, CTFILE*) { return NO_ERROR; }
COUNT RLOCK(LONG, CTFILE*) { return NO_ERROR; }
COUNT UDLOCK(LONG, CTFILE*) { return NO_ERROR; }
COUNT DLOCK(LONG, CTFILE*, NINT) { return NO_ERROR; }

// ---------------------------------------------------------------------------
// Virtual close
// ---------------------------------------------------------------------------
namespace {
// Anchor of the ring, not a file: its nuse is the least recently used file and its puse the most
// recent.
CTFILE ctfmru;
}

CTFILE* ct_mru = nullptr;
COUNT ct_numvfil = 0;
COUNT ct_maxvfil = CT_MAXVFIL_DEFAULT;
LONG ct_rdops = 0, ct_rdbyt = 0, ct_wrops = 0, ct_wrbyt = 0;

void ctinitmru() {
    ctfmru = CTFILE{};
    ctfmru.fd = -1;
    ctfmru.puse = ctfmru.nuse = &ctfmru;
    ct_mru = &ctfmru;
}

namespace {

// Both links are set or both are null; unlink_from_ring clears them together, which makes a second
// removal harmless.
bool in_ring(const CTFILE* file) { return file->puse != nullptr && file->nuse != nullptr; }

void unlink_from_ring(CTFILE* file) {
    if (!in_ring(file)) return;
    file->puse->nuse = file->nuse;
    file->nuse->puse = file->puse;
    file->puse = file->nuse = nullptr;
}

}  // namespace

void inrfil(CTFILE* ctnum, NINT operation, NINT) {
    if (ct_mru == nullptr) return;
    CTFILE* file = io_host_of(ctnum);
    // Permanent files never enter the ring, which is how vtclose is kept from choosing them.
    if (file->flmode & PERMANENT) return;
    if (operation == 0) {
        unlink_from_ring(file);
        return;
    }
    if (ct_mru->puse == file) return;   // already the most recently used
    unlink_from_ring(file);
    // Inserts just before the anchor, at the recent end. After A, B and C are opened and A is used
    // again, the order from ct_mru->nuse is B, C, A, and vtclose takes B.
    file->puse = ct_mru->puse;
    file->nuse = ct_mru;
    ct_mru->puse->nuse = file;
    ct_mru->puse = file;
}

// Answers 1 when a handle was freed, 0 when none could be. Each turn of the loop removes an entry
// or returns, so it ends.
NINT vtclose() {
    if (ct_mru == nullptr || !engine_initialised()) return 0;
    for (;;) {
        CTFILE* file = ct_mru->nuse;
        if (file == ct_mru) return 0;
        if (file->fd < 0) {
            unlink_from_ring(file);
            continue;
        }
        if (mbclos(file, file->flmode) != 0) return 0;
        unlink_from_ring(file);
        file->fd = -1;
        // The block keeps its name and mode, all that ctswitch needs. The share locks go with the
        // handle and are taken anew at the reopen, which can therefore be refused.
        file->chnacs = FILE_VIRTUAL;
        return 1;
    }
}

void ctchknum(COUNT mode) {
    // The limit is soft: if vtclose finds nothing to close, the open goes ahead regardless.
    if (!(mode & PERMANENT) && ct_numvfil >= ct_maxvfil) vtclose();
}

void ctinrnum(COUNT mode, RNDFILE handle) {
    if (handle >= 0 && !(mode & PERMANENT)) ++ct_numvfil;
}

COUNT ctswitch(CTFILE* ctnum) {
    RNDFILE fd = open_by_stored_name(ctnum, ctnum->flmode);
    if (fd < 0) return uerr(VRTO_ERR);
    ctnum->fd = fd;
    ctnum->chnacs = FILE_OPEN;
    // vtclose took the file out of the ring, so it must be put back, as the most recent, to be
    // closable again.
    inrfil(ctnum, 1, 0);
    return NO_ERROR;
}

// ---------------------------------------------------------------------------
// Positioned I/O
// ---------------------------------------------------------------------------
COUNT ictio(COUNT operation, CTFILE* ctnum, LONG position, void* buffer, VRLEN size,
            LONG* done) {
    if (ctnum == nullptr) return uerr(FCBN_ERR);
    bool member = io_host_of(ctnum) != ctnum;
    // Index files bypass the data cache, except that a member's CTWRITE_AT_ONCE goes through
    // ctblock. CTDIRECT and special work files always bypass it.
    bool direct = (ctnum->clstyp == CLASS_INDEX && !(member && operation == CTWRITE_AT_ONCE)) ||
                  (operation & CTDIRECT) || ctnum->chnacs == FILE_SPECIAL;
    if (!direct) return ctblock(operation, ctnum, position, buffer, size, done);

    CTFILE* file = io_host_of(ctnum);
    // ctsysio takes exactly 0 as a read and anything else as a write, so the modifier bits must be
    // stripped or a direct read would write.
    COUNT op = static_cast<COUNT>(operation & ~(CTDIRECT | CTWRITETHRU));
    uerr_cod = 0;
    LONG moved = 0;
    if (done != nullptr) *done = 0;
    if (file->chnacs == FILE_VIRTUAL && ctswitch(file) != 0) return uerr(VRTO_ERR);
    uerr(ctsysio(op, file->fd, position, buffer, size, &moved));
    if (done != nullptr) *done = moved;
    if (op == 0) {
        ++ct_rdops;
        ct_rdbyt += moved;
    } else {
        ++ct_wrops;
        ct_wrbyt += moved;
    }
    return uerr_cod;
}

COUNT ctio(COUNT operation, CTFILE* ctnum, LONG position, void* buffer, VRLEN size) {
    if (size < 0) return uerr(IOSZ_ERR);
    // Size 0 stands for one record of the file's record length. A null block is passed on for
    // ictio to refuse.
    if (size == 0 && ctnum != nullptr) size = ctnum->reclen;
    return ictio(operation, ctnum, position, buffer, size, nullptr);
}

// ---------------------------------------------------------------------------
// Special work files
// ---------------------------------------------------------------------------
COUNT ctspcopn(NINT operation, CTFILE* ctnum) {
    ctnum->filnum = 0;
    ctnum->chnacs = FILE_SPECIAL;
    // PERMANENT keeps the work file out of the handle count and the ring, so its handle is not
    // closed virtually.
    ctnum->flmode = static_cast<COUNT>(ctnum->flmode | PERMANENT);
    ctnum->hdrpos = 0;
    RNDFILE fd = mbopen(ctnum, ctnum->flmode);
    COUNT result;
    if (fd < 0) {
        // Operation 0 requires an existing file, CTWRITE_AT_ONCE requires that there be none, and
        // other values open the file or create it.
        if (operation == 0) return uerr(SPCO_ERR);
        fd = mbcrat(ctnum, ctnum->flmode);
        if (fd < 0) return uerr(SPCO_ERR);
        ctnum->fd = fd;
        ctnum->verson = ct_ver;
        ctnum->clstyp = CLASS_DATA;
        ctnum->nmem = 0;
        ctnum->hdroff = ctnum->hdrpos;
        result = ctclnhdr(ctnum);
        if (result == 0) result = wrthdr(ctnum);
    } else {
        ctnum->fd = fd;
        result = operation == CTWRITE_AT_ONCE ? uerr(SPCN_ERR) : redhdr(ctnum);
    }
    if (result != 0) {
        // After a failed header step the handle is given up, and fd is reset so that the block
        // does not refer to a number the system may hand out again.
        mbclos(ctnum, ctnum->flmode);
        ctnum->fd = -1;
        return uerr(result);
    }
    return NO_ERROR;
}
