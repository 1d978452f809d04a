// The engine's only contact with the operating system's files: open with a
// share mode, exclusive create, close, commit, positioned reads and writes,
// delete and rename by name, file size and time; the positioned I/O of every
// other layer (ictio, ctio); the virtual close that keeps the number of
// handles bounded; and the ring helper shared by both caches.
#pragma once

#include <cstddef>

#include "engine/engine.h"

struct CTFILE;

// ---------------------------------------------------------------------------
// Link pairs of the caches' rings
// ---------------------------------------------------------------------------
// One link pair of a buffer (or an anchor): forward link, backward link and
// the buffer that owns the pair (NULL for an anchor).  An unlinked pair has
// both links NULL; an empty anchor points to itself.
struct BHL {
    BHL* flink;
    BHL* blink;
    void* owner;
};
// Unlinks pair (if linked), then with an anchor inserts it right after the
// anchor (front 1) or right before it (front 0).
void ctlowhsh(BHL* pair, BHL* anchor, NINT front);
// Makes an anchor an empty ring.
void ctinitanchor(BHL* anchor);

// ---------------------------------------------------------------------------
// Operation codes of ictio/ctio and the data cache
// ---------------------------------------------------------------------------
inline constexpr COUNT CTREAD = 0;
inline constexpr COUNT CTWRITE = 1;
inline constexpr COUNT CTDIRECT = 0x10;  // bit: transfer directly, not through the data cache
inline constexpr COUNT CTWRITETHRU = 0x20;  // bit on a write: the cache writes the block at once
inline constexpr COUNT CTREAD_DIRECT = 16;
inline constexpr COUNT CTWRITE_DIRECT = 17;
inline constexpr COUNT CTWRITE_AT_ONCE = 33;

// ---------------------------------------------------------------------------
// Virtual close and I/O statistics
// ---------------------------------------------------------------------------
extern CTFILE* ct_mru;    // anchor of the ring of virtually closable files
extern COUNT ct_numvfil;  // handles held by files that are not permanent
extern COUNT ct_maxvfil;  // their limit
inline constexpr COUNT CT_MAXVFIL_DEFAULT = 500;
extern LONG ct_rdops, ct_rdbyt, ct_wrops, ct_wrbyt;

// Sets up the anchor of the virtual-close ring (initialisation).
void ctinitmru();
// Releases the handle of the least recently used closable file: 1 or 0.
NINT vtclose();
// Ring maintenance: operation 0 unlinks, 1 makes the file most recently used.
void inrfil(CTFILE* ctnum, NINT operation, NINT unused);
void ctchknum(COUNT mode);
void ctinrnum(COUNT mode, RNDFILE handle);
// Reopens a virtually closed file: 0 or 38.
COUNT ctswitch(CTFILE* ctnum);

// ---------------------------------------------------------------------------
// Platform file calls
// ---------------------------------------------------------------------------
// resolve_without_case (engine.h) finds a name without regard to case.

// Opens ctnum->flname with the share mode of mode (deny none for shared,
// deny write for read-only, exclusive otherwise); an existing file whose exact
// name is missing is found without regard to case when exactly one matches
// (flname then takes the name found).  A negative result with sysiocod set.
RNDFILE mbopen(CTFILE* ctnum, COUNT mode);
// Creates ctnum->flname exclusively (fails when it exists), taking the
// exclusive share mode.  In the editor's build an existing file also sets
// uerr_cod 19.
RNDFILE mbcrat(CTFILE* ctnum, COUNT mode);
// Closes the handle (and its share-mode locks): 0 or negative.
NINT mbclos(CTFILE* ctnum, COUNT mode);
// Commits the file (fsync on its handle; a member: its host; a virtually
// closed file: nothing): 0 or 49, also in uerr_cod.
COUNT mbsave(CTFILE* ctnum);
COUNT ctseek(RNDFILE fd, LONG position);
// Read (operation 0) or write count bytes at position, without moving the
// handle's offset: 0, 35 (the handle cannot be positioned), 36 or 37.
COUNT ctsysio(COUNT operation, RNDFILE fd, LONG position, void* buffer, VRLEN count,
              LONG* done);
COUNT dltfil(const char* name);
COUNT renfil(const char* oldname, const char* newname);
LONG ctfsize(CTFILE* ctnum);
LONG cttime();
// Local calendar text of the time (0: now) with its line end, e.g.
// "Mon Dec 21 06:52:48 2026\n"; a static buffer.
const char* ctdate(LONG time);
void ctdefer(LONG milliseconds);
// 0 when all count bytes equal ch, else 1.
NINT ctcbill(const void* bytes, NINT ch, VRLEN count);
struct CTINIT1;
void ctsysint(CTINIT1* init);
// Record and file locks: this engine is single-user; they succeed at once.
COUNT LOCK(LONG position, CTFILE* ctnum);
COUNT UNLOCK(LONG position, CTFILE* ctnum);
COUNT RLOCK(LONG position, CTFILE* ctnum);
COUNT UDLOCK(LONG position, CTFILE* ctnum);
COUNT DLOCK(LONG position, CTFILE* ctnum, NINT kind);

// Positioned I/O of every other layer: directly or through the data cache.
COUNT ictio(COUNT operation, CTFILE* ctnum, LONG position, void* buffer, VRLEN size,
            LONG* done);
// The same without bytes done; size 0 means the record length, negative 469.
COUNT ctio(COUNT operation, CTFILE* ctnum, LONG position, void* buffer, VRLEN size);

// Special work file outside the file-number table (operation 0 open only,
// 33 must be new, otherwise open or create).
COUNT ctspcopn(NINT operation, CTFILE* ctnum);

// Longest operating-system name a control block holds.
inline constexpr int CT_NAME_MAX = 254;
inline constexpr int CT_NAME_MAX_BUFFER = CT_NAME_MAX + 1;
