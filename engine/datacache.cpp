#include "engine/datacache.h"

#include "engine/errors.h"
#include "engine/filectl.h"
#include "engine/filemap.h"
#include "engine/init.h"
#include "engine/memory.h"

#include <cstdint>
#include <cstring>

DATBUF* ct_dbufr = nullptr;
LONG ct_dbrqs = 0;
LONG ct_dbhit = 0;

namespace {

constexpr NINT DATA_RING = 1;   // index of the data cache in ct_bavl / ct_bhla

DATBUF* owner_of(BHL* pair) { return static_cast<DATBUF*>(pair->owner); }

bool is_write(COUNT operation) { return (operation & 1) != 0; }

// The control block whose number a cached block belongs to.
CTFILE* file_of(const DATBUF* buf) { return ctfcbhdr[buf->datfil]; }

// Empties a buffer without writing it: out of its bucket, to the front of
// the replacement list so that it is reused first.
void empty_buffer(DATBUF* buf) {
    buf->datpos = -1;
    buf->datupd = 0;
    buf->datlazy = 0;
    buf->dathgh = 0;
    ctputdsh(buf, DSH_BUCKET, 0);
    ctputdsh(buf, DSH_REPLACEMENT, 1);
}

// A superfile member's blocks belong to its host.
CTFILE* cache_owner(CTFILE* ctnum) { return io_host_of(ctnum); }

// Loads the block at blockpos of file into the buffer's memory: from the
// file's mapping when it can serve the whole block (counted as the read it
// replaces), else by a direct read.  got receives the bytes loaded.
COUNT load_block(CTFILE* file, LONG blockpos, DATBUF* buf, LONG* got) {
    const VRLEN block = static_cast<VRLEN>(ct_bfsiz);
    if (file_map_read(file, blockpos, buf->datorg, block)) {
        ++ct_rdops;
        ct_rdbyt += block;
        *got = block;
        return NO_ERROR;
    }
    return ictio(CTREAD_DIRECT, file, blockpos, buf->datorg, block, got);
}

// A read of count bytes at offset of a block into the caller's memory,
// which a miss may serve straight from the file's mapping.
struct ReadPiece {
    VRLEN offset;
    VRLEN count;
    void* caller;
    bool served = false;   // the bytes are in the caller's memory already
};

// A read miss copies only the piece asked for from the mapping, when the
// file holds the whole block there; the buffer then takes the block without
// its bytes, which are loaded at its next use (the cache's other blocks are
// the file's bytes too: every write of a cached file's bytes passes through
// the cache or empties the buffers it covers).  The block counts as the read
// it stands for, once, so the counters answer as for a whole block loaded.
bool serve_from_mapping(CTFILE* file, LONG blockpos, DATBUF* buf, ReadPiece* piece) {
    const VRLEN block = static_cast<VRLEN>(ct_bfsiz);
    if (piece == nullptr || piece->caller == nullptr || piece->count <= 0) return false;
    if (!file_map_read_part(file, blockpos, block, blockpos + piece->offset, piece->caller,
                            piece->count))
        return false;
    ++ct_rdops;
    ct_rdbyt += block;
    buf->datlazy = 1;
    buf->dathgh = block;
    piece->served = true;
    return true;
}

// Loads the bytes of a buffer that took its block from the mapping without
// them, as its load would have (not counted again: the block was counted
// when the buffer took it).  0, or the load's error with the buffer emptied.
COUNT load_lazy(DATBUF* buf) {
    buf->datlazy = 0;
    const LONG reads = ct_rdops, bytes = ct_rdbyt;
    LONG got = 0;
    const COUNT saved = uerr_cod;
    COUNT result = load_block(file_of(buf), buf->datpos, buf, &got);
    ct_rdops = reads;
    ct_rdbyt = bytes;
    if (result != 0 && result != READ_ERR) {
        empty_buffer(buf);
        return result;
    }
    uerr_cod = saved;
    buf->dathgh = got;
    if (got < static_cast<LONG>(ct_bfsiz))
        std::memset(buf->datorg + got, 0xFF, static_cast<size_t>(ct_bfsiz - got));
    return NO_ERROR;
}

DATBUF* get_block(COUNT filno, LONG blockpos, COUNT operation, VRLEN* size, ReadPiece* piece);

}  // namespace

COUNT ctinitdatbufs(COUNT count) {
    lstsiz[LIST_DATA_BUFFER] = static_cast<UCOUNT>((sizeof(DATBUF) + 7) & ~size_t{7});
    DATBUF** tail = &ct_dbufr;
    for (COUNT i = 0; i < count; ++i) {
        auto* buf = static_cast<DATBUF*>(ctgetlst(LIST_DATA_BUFFER));
        if (buf == nullptr) return SPAC_ERR;
        buf->datorg = static_cast<UTEXT*>(ctgetlst(LIST_BLOCK_MEMORY));
        if (buf->datorg == nullptr) return SPAC_ERR;
        buf->datpos = -1;
        buf->datlazy = 0;
        buf->datbhl[0].owner = buf;
        buf->datbhl[1].owner = buf;
        ctputdsh(buf, DSH_REPLACEMENT, 0);
        *tail = buf;
        tail = &buf->nxtbuf;
    }
    return NO_ERROR;
}

void ctfreedatbufs() { ct_dbufr = nullptr; }

// Consecutive blocks of a file fall into consecutive buckets.
NINT ctdash(COUNT filno, LONG position) {
    uint32_t block = static_cast<uint32_t>(position) >> ct_dshft;
    return static_cast<NINT>((block + static_cast<uint32_t>(filno)) &
                             (static_cast<uint32_t>(ct_dbuckets) - 1u));
}

BHL* ctdshbuf(COUNT filno, LONG position, NINT) {
    if (position == -1 || ct_dbuckets <= 0) return nullptr;
    return &ct_bhla[DATA_RING][ctdash(filno, position)];
}

void ctputdsh(DATBUF* buf, NINT list, NINT front) {
    if (list == DSH_REPLACEMENT) {
        ctlowhsh(&buf->datbhl[0], &ct_bavl[DATA_RING], front);
        return;
    }
    if (buf->datpos == -1)
        ctlowhsh(&buf->datbhl[1], nullptr, 0);
    else
        ctlowhsh(&buf->datbhl[1], ctdshbuf(buf->datfil, buf->datpos, DSH_BUCKET), 1);
}

COUNT ctwrtbuf(DATBUF* buf) {
    CTFILE* file = file_of(buf);
    VRLEN count = buf->datpos + static_cast<LONG>(ct_bfsiz) < file->phyrec
                      ? static_cast<VRLEN>(ct_bfsiz)
                      : buf->dathgh;
    COUNT result = ictio(CTWRITE_DIRECT, file, buf->datpos, buf->datorg, count, nullptr);
    if (result != 0) return result;
    buf->datupd = 0;
    return NO_ERROR;
}

DATBUF* ctgetbuf(COUNT filno, LONG blockpos, COUNT operation, VRLEN* size) {
    return get_block(filno, blockpos, operation, size, nullptr);
}

namespace {

// ctgetbuf; a read miss with a piece may serve the piece from the mapping.
DATBUF* get_block(COUNT filno, LONG blockpos, COUNT operation, VRLEN* size, ReadPiece* piece) {
    if (blockpos == -1) terr(TERR_DATA_BUFFER_POSITION);
    bool probe = operation == CACHE_PROBE;
    if (!probe) ++ct_dbrqs;

    // 1. A cached block.
    BHL* bucket = ctdshbuf(filno, blockpos, DSH_BUCKET);
    for (BHL* pair = bucket->flink; pair != bucket; pair = pair->flink) {
        DATBUF* buf = owner_of(pair);
        if (buf->datpos == blockpos && buf->datfil == filno) {
            ctputdsh(buf, DSH_REPLACEMENT, 0);
            if (!probe) ++ct_dbhit;
            if (buf->datlazy && load_lazy(buf) != 0) return nullptr;
            return buf;
        }
    }
    if (probe) return nullptr;

    // 2. The least recently used buffer, written first when changed.
    DATBUF* buf = owner_of(ct_bavl[DATA_RING].flink);
    ctputdsh(buf, DSH_REPLACEMENT, 0);
    if (buf->datupd && ctwrtbuf(buf) != 0) return nullptr;
    buf->datpos = blockpos;
    buf->datfil = filno;
    buf->datupd = 0;
    buf->datlazy = 0;
    buf->dathgh = 0;
    ctputdsh(buf, DSH_BUCKET, 1);

    // 3. Load the block unless a whole block is about to be overwritten.
    VRLEN wanted = size != nullptr ? *size : 0;
    if (is_write(operation) && wanted == static_cast<VRLEN>(ct_bfsiz)) return buf;
    if (!is_write(operation) && serve_from_mapping(ctfcbhdr[filno], blockpos, buf, piece)) {
        uerr_cod = 0;
        return buf;
    }
    LONG got = 0;
    COUNT result = load_block(ctfcbhdr[filno], blockpos, buf, &got);
    if (result != 0 && result != READ_ERR) {
        empty_buffer(buf);
        return nullptr;
    }
    buf->dathgh = got;
    if (got < static_cast<LONG>(ct_bfsiz))
        std::memset(buf->datorg + got, 0xFF, static_cast<size_t>(ct_bfsiz - got));
    if (!is_write(operation) && size != nullptr && wanted > got)
        *size = got;   // the short read's 36 stays in uerr_cod
    else
        uerr_cod = 0;
    return buf;
}

}  // namespace

COUNT updbuf(COUNT operation, COUNT requested, DATBUF* buf, VRLEN offset, VRLEN count,
             void* caller) {
    if (!is_write(operation)) {
        if (caller != nullptr && count > 0)
            std::memcpy(caller, buf->datorg + offset, static_cast<size_t>(count));
        return NO_ERROR;
    }
    if (buf->dathgh == 0) std::memset(buf->datorg, 0xFF, ct_bfsiz);
    if (caller != nullptr && count > 0)
        std::memcpy(buf->datorg + offset, caller, static_cast<size_t>(count));
    if (offset + count > buf->dathgh) buf->dathgh = offset + count;
    buf->datupd = 1;
    if (requested == CTWRITE_AT_ONCE) {
        COUNT result = ctwrtbuf(buf);
        if (result != 0) return uerr(result);
    }
    return NO_ERROR;
}

COUNT ctblock(NINT operation, CTFILE* ctnum, LONG position, void* buffer, VRLEN size,
              LONG* done) {
    CTFILE* file = cache_owner(ctnum);
    // 1. Write-through files ask for every written block at once.
    COUNT requested = static_cast<COUNT>(operation);
    if (file->flmode & WRITETHRU) requested = static_cast<COUNT>(requested | CTWRITETHRU);
    COUNT op = is_write(static_cast<COUNT>(operation)) ? CTWRITE_DIRECT : CTREAD_DIRECT;

    // 2. Without data buffers every transfer is direct.
    if (ct_dxbuf <= 0 || ct_dbufr == nullptr) return ictio(op, file, position, buffer, size, done);

    uerr_cod = 0;
    LONG moved = 0;
    if (done != nullptr) *done = 0;
    // A position taken from a damaged file may lie before the file or run
    // past the largest position: no block holds it, as no seek reaches it.
    if (position < 0 || size < 0 || int64_t{position} + size > INT32_MAX) return uerr(SEEK_ERR);
    auto* bytes = static_cast<unsigned char*>(buffer);
    const VRLEN block = static_cast<VRLEN>(ct_bfsiz);

    // 3. The first block and the room in it.
    LONG first = position - position % block;
    VRLEN offset = position - first;
    VRLEN room = block - offset;
    VRLEN piece = size < room ? size : room;
    VRLEN remaining = size < room ? 0 : size - room;

    // 4. The first piece through the cache.  A write that starts inside
    // the block does not cover it whole, even when it reaches its end: the
    // block's earlier bytes must be loaded.
    VRLEN end = offset + piece;
    if (is_write(op) && offset != 0) end = 0;
    ReadPiece first_piece{offset, piece, bytes};
    DATBUF* buf = get_block(file->filnum, first, op, &end, &first_piece);
    if (buf == nullptr) return uerr_cod != 0 ? uerr_cod : uerr(READ_ERR);
    uerr_cod = 0;
    COUNT result = NO_ERROR;
    if (!is_write(op) && buf->dathgh < offset + piece) {
        piece = buf->dathgh > offset ? buf->dathgh - offset : 0;
        result = READ_ERR;
    }
    moved += piece;
    if (done != nullptr) *done = moved;
    if (updbuf(op, requested, buf, offset, piece, first_piece.served ? nullptr : bytes) != 0)
        return uerr_cod;
    if (result != 0) return uerr(result);
    if (remaining == 0) return uerr_cod;

    // 5. Whole blocks move directly between the file and the caller.
    LONG at = first + block;
    unsigned char* cursor = bytes != nullptr ? bytes + piece : nullptr;
    VRLEN whole = remaining - remaining % block;
    if (whole > 0) {
        LONG got = 0;
        if (is_write(op)) {
            result = ictio(CTWRITE_DIRECT, file, at, cursor, whole, &got);
            clrbuf(file, at, whole);
        } else {
            result = intred(file, at, cursor, whole, &got);
        }
        moved += got;
        if (done != nullptr) *done = moved;
        if (result != 0) return uerr(result);
        at += whole;
        if (cursor != nullptr) cursor += whole;
        remaining -= whole;
    }

    // 6. The remainder in the block that follows.
    if (remaining > 0) {
        VRLEN wanted = remaining;
        ReadPiece last_piece{0, remaining, cursor};
        buf = get_block(file->filnum, at, op, &wanted, &last_piece);
        if (buf == nullptr) return uerr_cod != 0 ? uerr_cod : uerr(READ_ERR);
        uerr_cod = 0;
        if (!is_write(op) && buf->dathgh < remaining) {
            remaining = buf->dathgh;
            result = READ_ERR;
        }
        moved += remaining;
        if (done != nullptr) *done = moved;
        if (updbuf(op, requested, buf, 0, remaining, last_piece.served ? nullptr : cursor) != 0)
            return uerr_cod;
        if (result != 0) return uerr(result);
    }
    return uerr_cod;
}

void ctprefetch(CTFILE* ctnum, LONG position, VRLEN length) {
    if (ct_dxbuf <= 0 || ct_dbufr == nullptr || ct_dbuckets <= 0 || position <= 0 || length <= 0)
        return;
    CTFILE* file = cache_owner(ctnum);
    const LONG first = position - position % static_cast<LONG>(ct_bfsiz);
    __builtin_prefetch(ctdshbuf(file->filnum, first, DSH_BUCKET));
    file_map_prefetch(file, position, length);
}

COUNT intred(CTFILE* ctnum, LONG position, void* buffer, VRLEN length, LONG* done) {
    CTFILE* file = cache_owner(ctnum);
    const VRLEN block = static_cast<VRLEN>(ct_bfsiz);
    auto* bytes = static_cast<unsigned char*>(buffer);
    LONG total = 0;
    LONG run_start = position;
    auto read_run = [&](LONG until) -> COUNT {
        if (until <= run_start) return NO_ERROR;
        LONG got = 0;
        COUNT result = ictio(CTREAD_DIRECT, file, run_start, bytes + (run_start - position),
                             until - run_start, &got);
        total += got;
        return result;
    };
    if (done != nullptr) *done = 0;
    for (LONG at = position; at < position + length; at += block) {
        DATBUF* buf = ctgetbuf(file->filnum, at, CACHE_PROBE, nullptr);
        if (buf == nullptr) continue;
        COUNT result = read_run(at);
        if (result != 0) {
            if (done != nullptr) *done = total;
            return uerr(result);
        }
        std::memcpy(bytes + (at - position), buf->datorg, static_cast<size_t>(buf->dathgh));
        total += buf->dathgh;
        run_start = at + block;
        if (buf->dathgh < block) {
            if (done != nullptr) *done = total;
            return uerr(READ_ERR);
        }
    }
    COUNT result = read_run(position + length);
    if (done != nullptr) *done = total;
    return result != 0 ? uerr(result) : NO_ERROR;
}

COUNT ctflush(CTFILE* ctnum, NINT keep) {
    if (ctnum->chnacs == FILE_SPECIAL) return NO_ERROR;
    CTFILE* file = cache_owner(ctnum);
    COUNT first_error = NO_ERROR;
    for (DATBUF* buf = ct_dbufr; buf != nullptr; buf = buf->nxtbuf) {
        if (buf->datpos == -1 || buf->datfil != file->filnum) continue;
        if (buf->datupd) {
            COUNT result = ctwrtbuf(buf);
            if (result != 0 && first_error == 0) first_error = result;
        }
        // A block that could not be written is dropped with the file: its
        // number may belong to another file next.
        if (!keep) empty_buffer(buf);
    }
    if (first_error != 0) return uerr(first_error);
    return NO_ERROR;
}

void clrbuf(CTFILE* ctnum, LONG position, VRLEN length) {
    CTFILE* file = cache_owner(ctnum);
    const VRLEN block = static_cast<VRLEN>(ct_bfsiz);
    if (ct_dbufr == nullptr || length <= 0) return;
    LONG first = position - position % block;
    for (LONG at = first; at < position + length; at += block) {
        DATBUF* buf = ctgetbuf(file->filnum, at, CACHE_PROBE, nullptr);
        if (buf != nullptr) empty_buffer(buf);
    }
}
