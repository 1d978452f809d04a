// The data buffer cache: whole aligned blocks of data files, found through a
// hash table on (file number, block position), replaced least recently used.
#pragma once

#include "engine/engine.h"
#include "engine/fileio.h"

struct CTFILE;

// One data buffer.
struct DATBUF {
    DATBUF* nxtbuf;   // next buffer of ct_dbufr
    UTEXT* datorg;    // block memory, ct_bfsiz bytes
    LONG datpos;      // file position of the block held, -1 when empty
    BHL datbhl[2];    // [0] replacement list, [1] hash bucket
    VRLEN dathgh;     // valid bytes of the block
    COUNT datfil;     // file number the block belongs to
    COUNT datupd;     // 1 when changed and not yet written
    COUNT datlazy;    // 1 while the block's bytes are still only in the file's
                      // mapping: datorg is loaded at the buffer's next use
};

// Operation of ctgetbuf that only looks (no load, no counting).
inline constexpr COUNT CACHE_PROBE = 5;
// List selectors of ctputdsh.
inline constexpr NINT DSH_REPLACEMENT = 1;
inline constexpr NINT DSH_BUCKET = 3;

extern DATBUF* ct_dbufr;     // all data buffers
extern LONG ct_dbrqs;        // block requests
extern LONG ct_dbhit;        // requests found in the cache

// Builds the data buffers (count of them, block memory from list 21) with
// their replacement list and buckets; 0 or 10.  ctfreedatbufs forgets them.
COUNT ctinitdatbufs(COUNT count);
void ctfreedatbufs();

COUNT ctblock(NINT operation, CTFILE* ctnum, LONG position, void* buffer, VRLEN size,
              LONG* done);
DATBUF* ctgetbuf(COUNT filno, LONG blockpos, COUNT operation, VRLEN* size);
COUNT ctwrtbuf(DATBUF* buf);
COUNT updbuf(COUNT operation, COUNT requested, DATBUF* buf, VRLEN offset, VRLEN count,
             void* caller);
COUNT ctflush(CTFILE* ctnum, NINT keep);
void clrbuf(CTFILE* ctnum, LONG position, VRLEN length);
// Asks the processor to fetch what a coming read of length bytes at
// position will touch (its bucket, its bytes in the file's mapping); changes
// nothing.
void ctprefetch(CTFILE* ctnum, LONG position, VRLEN length);
COUNT intred(CTFILE* ctnum, LONG position, void* buffer, VRLEN length, LONG* done);
void ctputdsh(DATBUF* buf, NINT list, NINT front);
BHL* ctdshbuf(COUNT filno, LONG position, NINT list);
NINT ctdash(COUNT filno, LONG position);
