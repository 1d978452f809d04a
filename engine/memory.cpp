#include "engine/memory.h"

#include "engine/errors.h"
#include "engine/filectl.h"
#include "engine/fileio.h"
#include "engine/init.h"
#include "engine/seams.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

// ---------------------------------------------------------------------------
// Heap wrappers
// ---------------------------------------------------------------------------
namespace {
// The processor's large page (x86-64: 2 MiB).
constexpr uintptr_t LARGE_PAGE = uintptr_t{2} << 20;
}  // namespace

void* mballc(NINT count, UINT size) {
    if (count <= 0 || size == 0) return std::calloc(1, 1);
    const size_t bytes = static_cast<size_t>(count) * size;
    if (bytes < LARGE_PAGE) return std::calloc(static_cast<size_t>(count), size);
    // A block of a large page or more (the caches' bucket tables) takes
    // whole large pages, asked for before its bytes are touched: lookups
    // spread over it then rarely miss the address translation.
    const size_t whole = (bytes + LARGE_PAGE - 1) & ~(LARGE_PAGE - 1);
    void* block = nullptr;
    if (::posix_memalign(&block, LARGE_PAGE, whole) != 0) return nullptr;
    (void)::madvise(block, whole, MADV_HUGEPAGE);
    std::memset(block, 0, bytes);
    return block;
}

void mbfree(void* block) {
    if (block != nullptr) std::free(block);
}

void mbfreel(void* block) { mbfree(block); }

void mbfren(void** pointer) {
    if (pointer == nullptr) return;
    mbfree(*pointer);
    *pointer = nullptr;
}

void mbfrenl(void** pointer) { mbfren(pointer); }

// ---------------------------------------------------------------------------
// Memory lists
// ---------------------------------------------------------------------------
namespace {

// Every item slot starts with the address of its chunk header.
constexpr size_t SLOT_PREFIX = sizeof(void*);
// The size kept in front of a ctgetmem block: a LONG in an 8-byte prefix.
constexpr size_t MEM_PREFIX = 8;
constexpr VRLEN MEM_LIMIT = 16777216;
constexpr VRLEN MEM_LARGEST_CLASS = 2048;

constexpr UCOUNT round8(size_t n) { return static_cast<UCOUNT>((n + 7) & ~size_t{7}); }

}  // namespace

// Item sizes of the 32-bit format (request + 4 for the size classes),
// adapted: the size classes carry an 8-byte prefix, every size a multiple of 8.
UCOUNT lstsiz[LIST_COUNT] = {
    32, 24, 24, 40, 72, 136, 264, 520, 1032, 2056, 8, 16,
    32, 32, 32, 352, 48, round8(sizeof(CTFILE)), 32, 32, 0, 0,
};
VRLEN lstcnt[LIST_COUNT] = {
    64, 85, 102, 56, 30, 15, 7, 3, 1, 0, 256, 170,
    64, 64, 64, 5, 46, 4, 170, 64, 0, 0,
};
LSTANC ctlist[LIST_COUNT];
bool setlstflg = false;

void ctsetlst(VRLEN node_item_size, VRLEN data_block_size, UCOUNT index_buffers,
              UCOUNT data_buffers) {
    // 1. The two buffer-memory lists take the sizes of this initialisation.
    lstsiz[LIST_NODE_MEMORY] = round8(static_cast<size_t>(node_item_size));
    lstsiz[LIST_BLOCK_MEMORY] = round8(static_cast<size_t>(data_block_size));
    lstcnt[LIST_NODE_MEMORY] = 3;
    lstcnt[LIST_BLOCK_MEMORY] = 3;

    // 2. Chunks grow with the memory the buffers take, at most fourfold.
    int64_t total = static_cast<int64_t>(node_item_size) * index_buffers +
                    static_cast<int64_t>(data_block_size) * data_buffers;
    VRLEN factor = static_cast<VRLEN>(total / 65536 + 1);
    if (factor > 4) factor = 4;

    // 3. The other lists are scaled only at the first initialisation.
    for (NINT list = 0; list < LIST_COUNT; ++list) {
        bool buffer_list = list == LIST_NODE_MEMORY || list == LIST_BLOCK_MEMORY;
        if (buffer_list || !setlstflg) lstcnt[list] *= factor;
    }
    setlstflg = true;

    // 4. No chunk of buffer memory above 64000 bytes.
    if (node_item_size > 0 && node_item_size * lstcnt[LIST_NODE_MEMORY] > 64000)
        lstcnt[LIST_NODE_MEMORY] = 64000 / node_item_size;
    if (data_block_size > 0 && data_block_size * lstcnt[LIST_BLOCK_MEMORY] > 64000)
        lstcnt[LIST_BLOCK_MEMORY] = 64000 / data_block_size;

    // 5. Every fixed list takes at least 4 items per chunk.
    for (NINT list = 0; list < LIST_NODE_MEMORY; ++list)
        if (lstcnt[list] < 4) lstcnt[list] = 4;
}

namespace {

size_t slot_size(NINT list) { return SLOT_PREFIX + round8(lstsiz[list]); }

// Makes a chunk with an available item the list's current chunk: an existing
// one when the anchor counts available items, else a new one.
bool ctgethed(NINT list) {
    LSTANC* anchor = &ctlist[list];
    if (anchor->ancavl != 0 && anchor->ancact != nullptr) {
        LSTHED* start = anchor->ancact;
        LSTHED* chunk = start->hednxt;
        for (;;) {
            if (chunk->hedavl > 0) {
                anchor->ancact = chunk;
                return true;
            }
            if (chunk == start) break;
            chunk = chunk->hednxt;
        }
        terr(TERR_LIST_NO_CHUNK);
    }
    VRLEN count = lstcnt[list] > 0 ? lstcnt[list] : 1;
    if (count > 0xFFFF) count = 0xFFFF;
    size_t bytes = sizeof(LSTHED) + static_cast<size_t>(count) * slot_size(list);
    auto* chunk = static_cast<LSTHED*>(mballc(1, static_cast<UINT>(bytes)));
    if (chunk == nullptr) {
        uerr(LMEM_ERR);
        return false;
    }
    chunk->hedanc = anchor;
    chunk->hednew = reinterpret_cast<unsigned char*>(chunk) + sizeof(LSTHED);
    chunk->hedcnt = chunk->hedtot = chunk->hedavl = static_cast<UCOUNT>(count);
    if (anchor->ancact == nullptr) {
        chunk->hedprv = chunk->hednxt = chunk;
    } else {
        LSTHED* current = anchor->ancact;
        chunk->hednxt = current;
        chunk->hedprv = current->hedprv;
        current->hedprv->hednxt = chunk;
        current->hedprv = chunk;
    }
    anchor->ancact = chunk;
    anchor->anctot += count;
    anchor->ancavl += count;
    anchor->anclst += 1;
    anchor->anclav += 1;
    return true;
}

// Gives a chunk whose items are all available back to the heap.
void ctputhed(LSTHED* chunk, NINT list) {
    LSTANC* anchor = &ctlist[list];
    if (chunk->hednxt == chunk) terr(TERR_LIST_LAST_CHUNK);
    chunk->hedprv->hednxt = chunk->hednxt;
    chunk->hednxt->hedprv = chunk->hedprv;
    if (anchor->ancact == chunk) anchor->ancact = chunk->hednxt;
    anchor->anclst -= 1;
    anchor->anclav -= 1;
    anchor->ancavl -= chunk->hedtot;
    anchor->anctot -= chunk->hedtot;
    if (anchor->ancavl < 0) terr(TERR_LIST_TOTAL);
    mbfree(chunk);
}

}  // namespace

namespace {

// Below this the caches are small and stay on ordinary pages: gathering
// pages costs the system a few milliseconds per MiB, once, which only large
// caches win back.
constexpr uintptr_t LARGE_PAGES_FLOOR = uintptr_t{16} << 20;
// Chunks this close together lie back to back on the heap (its own header
// between them) and are advised as one span.
constexpr uintptr_t CHUNK_GAP = 64;

// Linux's MADV_COLLAPSE (from 6.1; the C library may not name it yet):
// gathers the range into large pages now.  Older kernels refuse it.
constexpr int ADVICE_COLLAPSE = 25;

struct Span {
    uintptr_t start, end;
};

void advise_large_pages(const Span& span) {
    const uintptr_t first = (span.start + LARGE_PAGE - 1) & ~(LARGE_PAGE - 1);
    const uintptr_t last = span.end & ~(LARGE_PAGE - 1);
    if (last <= first) return;
    void* at = reinterpret_cast<void*>(first);
    // Advice for the pages to come, then the pages already made are
    // gathered at once; where the system refuses either, nothing changes.
    (void)::madvise(at, last - first, MADV_HUGEPAGE);
    (void)::madvise(at, last - first, ADVICE_COLLAPSE);
}

}  // namespace

void ctlarge_pages(const NINT* lists, int count) {
    std::vector<Span> spans;
    uintptr_t total = 0;
    for (int i = 0; i < count; ++i) {
        const NINT list = lists[i];
        LSTHED* start = ctlist[list].ancact;
        if (start == nullptr) continue;
        LSTHED* chunk = start;
        do {
            const uintptr_t at = reinterpret_cast<uintptr_t>(chunk);
            const uintptr_t bytes = sizeof(LSTHED) + uintptr_t{chunk->hedtot} * slot_size(list);
            spans.push_back({at, at + bytes});
            total += bytes;
            chunk = chunk->hednxt;
        } while (chunk != start);
    }
    if (total < LARGE_PAGES_FLOOR) return;
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.start < b.start; });
    Span joined = spans.front();
    for (const Span& span : spans) {
        if (span.start <= joined.end + CHUNK_GAP) {
            joined.end = std::max(joined.end, span.end);
            continue;
        }
        advise_large_pages(joined);
        joined = span;
    }
    advise_large_pages(joined);
}

void* ctgetlst(NINT list) {
    LSTANC* anchor = &ctlist[list];
    if (anchor->ancact == nullptr || anchor->ancact->hedavl == 0) {
        if (!ctgethed(list)) {
            if (uerr_cod == 0) terr(TERR_LIST_NEW_CHUNK);
            return nullptr;
        }
    }
    LSTHED* chunk = anchor->ancact;
    size_t item_size = round8(lstsiz[list]);
    void* item;
    if (chunk->hedcnt > 0) {
        unsigned char* slot = chunk->hednew;
        std::memcpy(slot, &chunk, sizeof chunk);
        chunk->hednew += SLOT_PREFIX + item_size;
        chunk->hedcnt -= 1;
        item = slot + SLOT_PREFIX;
    } else {
        LSTITM* returned = chunk->hedstk;
        if (returned == nullptr) terr(TERR_LIST_NO_ITEMS);
        chunk->hedstk = returned->lstlnk;
        std::memset(returned, 0, item_size);
        item = returned;
    }
    chunk->hedavl -= 1;
    if (chunk->hedavl == 0) anchor->anclav -= 1;
    anchor->ancavl -= 1;
    if (anchor->ancavl < 0) terr(TERR_LIST_AVAILABLE);
    return item;
}

void ctputlst(void* item, NINT list) {
    LSTANC* anchor = &ctlist[list];
    LSTHED* chunk;
    std::memcpy(&chunk, static_cast<unsigned char*>(item) - SLOT_PREFIX, sizeof chunk);
    if (chunk == nullptr || chunk->hedanc != anchor) terr(TERR_LIST_OWNER);
    bool had_none = chunk->hedavl == 0;
    auto* returned = static_cast<LSTITM*>(item);
    returned->lstlnk = chunk->hedstk;
    chunk->hedstk = returned;
    anchor->ancavl += 1;
    chunk->hedavl += 1;
    if (had_none)
        anchor->anclav += 1;
    else if (chunk->hedavl == chunk->hedtot && anchor->anclav > 1)
        ctputhed(chunk, list);
}

void ctfreelsts() {
    for (NINT list = 0; list < LIST_COUNT; ++list) {
        LSTANC* anchor = &ctlist[list];
        LSTHED* start = anchor->ancact;
        if (start != nullptr) {
            LSTHED* chunk = start->hednxt;
            while (chunk != start) {
                LSTHED* next = chunk->hednxt;
                mbfree(chunk);
                chunk = next;
            }
            mbfree(start);
        }
        *anchor = LSTANC{};
    }
}

NINT ctmemlist(VRLEN size) {
    if (size > MEM_LARGEST_CLASS) return -1;
    NINT list = 2;
    for (VRLEN limit = 16; limit < size; limit *= 2) ++list;
    return list;
}

void* ctgetmem(VRLEN size) {
    if (size < 0 || size > MEM_LIMIT) terr(TERR_MEM_REQUEST_SIZE);
    if (size == 0) return nullptr;
    unsigned char* block;
    NINT list = ctmemlist(size);
    if (list < 0)
        block = static_cast<unsigned char*>(mballc(1, static_cast<UINT>(size + MEM_PREFIX)));
    else
        block = static_cast<unsigned char*>(ctgetlst(list));
    if (block == nullptr) return nullptr;
    LONG stored = size;
    std::memcpy(block, &stored, sizeof stored);
    return block + MEM_PREFIX;
}

void ctputmem(void* block) {
    if (block == nullptr) return;
    unsigned char* start = static_cast<unsigned char*>(block) - MEM_PREFIX;
    LONG size;
    std::memcpy(&size, start, sizeof size);
    if (size < 0 || size > MEM_LIMIT) terr(TERR_MEM_FREE_SIZE);
    NINT list = ctmemlist(size);
    if (list < 0)
        mbfree(start);
    else
        ctputlst(start, list);
}

void ctputmemn(void** pointer) {
    if (pointer == nullptr) return;
    ctputmem(*pointer);
    *pointer = nullptr;
}

// ---------------------------------------------------------------------------
// File-number table
// ---------------------------------------------------------------------------
CTFILE** ctfcbhdr = nullptr;
CTFILE* ct_key = nullptr;

namespace {

bool numbers_free(COUNT start, COUNT count) {
    for (COUNT n = start; n < start + count; ++n)
        if (n < 0 || n >= ct_mxfil || ctfcbhdr[n]->chnacs != FILE_FREE) return false;
    return true;
}

// First start of count free numbers among the automatic candidates (which
// keep clear of the three numbers at the top of the table), or -1.
COUNT first_free_block(COUNT count) {
    for (int start = 0; start < ct_mxfil - count - 3; ++start)
        if (numbers_free(static_cast<COUNT>(start), count)) return static_cast<COUNT>(start);
    return -1;
}

COUNT filrng_fail(COUNT code, COUNT first) {
    uerr(code);
    isam_err = code;
    isam_fil = first;
    return static_cast<COUNT>(-code);
}

}  // namespace

COUNT filrng(COUNT first, COUNT members, COUNT mode) {
    if (members < 0) return filrng_fail(FUSE_ERR, first);
    COUNT extra = static_cast<COUNT>(members + ((mode & SUPERFILE) ? 1 : 0));
    if (first >= 0 && first + extra >= ct_mxfil) return filrng_fail(FUSE_ERR, first);
    if (!engine_initialised()) return filrng_fail(FINT_ERR, first);
    if (first >= 0) {
        if (!numbers_free(first, static_cast<COUNT>(extra + 1))) return filrng_fail(FUSE_ERR, first);
        return first;
    }
    COUNT start = first_free_block(static_cast<COUNT>(extra + 1));
    if (start < 0) return filrng_fail(FUSE_ERR, first);
    return start;
}

COUNT AVLFILNUM(COUNT count) {
    if (count < 1 || !engine_initialised()) return -1;
    return first_free_block(count);
}

COUNT ctrvrng(COUNT limit) {
    if (!engine_initialised()) return -1;
    for (int lower = limit - 2; lower >= 0; --lower)
        if (lower + 1 < ct_mxfil && numbers_free(static_cast<COUNT>(lower), 2))
            return static_cast<COUNT>(lower);
    return -1;
}

COUNT cthstopn(COUNT member_filno, const char* member_name, COUNT mode) {
    const char* separator = std::strchr(member_name, SUPERFILE_SEPARATOR);
    if (separator == nullptr) return uerr(SOPN_ERR);
    char host_name[CT_NAME_MAX_BUFFER];
    size_t length = static_cast<size_t>(separator - member_name);
    if (length > CT_NAME_MAX) return uerr(SOPN_ERR);
    std::memcpy(host_name, member_name, length);
    host_name[length] = '\0';
    // The highest free pair below the three reserved numbers.  The host
    // takes its lower number and its member directory the upper one; a pair
    // that holds the member's own number would have the member's open run
    // over one of them.
    COUNT pair = ctrvrng(static_cast<COUNT>(ct_mxfil - 3));
    if (pair < 0 || pair == member_filno || pair + 1 == member_filno) return uerr(SOPN_ERR);
    if (OPNFILX(pair, host_name, static_cast<COUNT>(mode | SHARED | HOSTOPEN), nullptr) != 0)
        return uerr(SOPN_ERR);
    return uerr(NO_ERROR);
}

// ---------------------------------------------------------------------------
// File information
// ---------------------------------------------------------------------------
namespace {

// A LONG value + 1 without overflow: the 32-bit result the format expects.
LONG plus_one(LONG value) {
    return static_cast<LONG>(static_cast<uint32_t>(value) + 1u);
}

}  // namespace

LONG GETFIL(COUNT filno, COUNT mode) {
    CTFILE* ctnum = tstfnm(filno);
    if (ctnum == nullptr) return -1;
    switch (mode) {
    case 0: return ctnum->reclen;
    case 1: return ctnum->length;
    case 2: return ctnum->clstyp;
    case 3: return ctnum->flmode;
    case 4: return isam_data_file_of(filno);
    case 5: return static_cast<UTEXT>(ctnum->ktype);
    case 6: return static_cast<UTEXT>(ctnum->autodup);
    case 10: return plus_one(ctnum->numrec);
    case 11: return plus_one(ctnum->phyrec);
    case 12: return ctnum->recsiz;
    case 13: return ctnum->kmem;
    case 14: return ctnum->keypad;
    case 15: return ctnum->schema != nullptr ? schema_field_delimiter(ctnum) : 0;
    case 16: return ctnum->schema != nullptr ? schema_padding_byte(ctnum) : 32;
    default:
        uerr(IUNK_ERR);
        return -1;
    }
}

COUNT GETNAM(COUNT filno, char* buf, VRLEN size, COUNT mode) {
    CTFILE* ctnum = tstfnm(filno);
    if (ctnum == nullptr) return uerr_cod;
    const char* name;
    switch (mode) {
    case 0: name = ctnum->flname; break;
    case 1:
    case 2:
    case 3: name = isam_name_of(filno, mode); break;
    default: return uerr(IUNK_ERR);
    }
    if (size <= 0 || buf == nullptr) return uerr(BFSZ_ERR);
    if (name == nullptr) {
        std::memset(buf, 0, static_cast<size_t>(size));
        return NO_ERROR;
    }
    if (static_cast<VRLEN>(std::strlen(name)) >= size) return uerr(BFSZ_ERR);
    cpynbuf(buf, name, static_cast<UINT>(size));
    return NO_ERROR;
}

COUNT PUTFIL(COUNT filno, COUNT mode) {
    CTFILE* ctnum = tstfnm(filno);
    if (ctnum == nullptr) return uerr_cod;
    if (ctnum->flmode & (SHARED | READFIL)) return uerr(SHRD_ERR);
    bool variable = (mode & VLENGTH) != 0;
    if (variable != (ctnum->clstyp == CLASS_VARLEN)) return uerr(FMOD_ERR);
    for (COUNT i = 0; i <= ctnum->nmem; ++i) {
        CTFILE* member = ctfcbhdr[filno + i];
        member->flmode = mode;
        member->logtyp = static_cast<UCOUNT>(mode & LOGTYP_MASK);
        if (wrthdr(member) != 0) return uerr_cod;
    }
    return NO_ERROR;
}

COUNT GETMNAME(COUNT filno, char* buf, VRLEN size, COUNT memno) {
    CTFILE* host = tstfnm(filno);
    if (host == nullptr) return uerr_cod;
    if (!(host->flmode & SUPERFILE)) return uerr(SHST_ERR);
    return superfile_member_name(host, memno, buf, size);
}

COUNT SECURITY(COUNT, void*, VRLEN, COUNT) { return NO_ERROR; }
COUNT STPSRV() { return NO_ERROR; }

// ---------------------------------------------------------------------------
// Temporary names and copy helpers
// ---------------------------------------------------------------------------
COUNT iTMPNAME(char* buf, VRLEN size) {
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        char name[64];
        std::snprintf(name, sizeof name, "ct%05u%04u.tmp", static_cast<unsigned>(getpid()) % 100000u,
                      ++counter % 10000u);
        struct stat info;
        if (lstat(name, &info) == 0) continue;
        if (size <= 0 || buf == nullptr || static_cast<VRLEN>(std::strlen(name)) >= size)
            return uerr(BFSZ_ERR);
        cpynbuf(buf, name, static_cast<UINT>(size));
        return uerr(NO_ERROR);
    }
    return uerr(TNAM_ERR);
}

COUNT TMPNAME(char* buf, VRLEN size) { return iTMPNAME(buf, size); }

void cpynbuf(char* dest, const char* src, UINT size) {
    if (size == 0) return;
    if (src == nullptr) {
        std::memset(dest, 0, size);
        return;
    }
    size_t length = strnlen(src, size - 1);
    std::memcpy(dest, src, length);
    dest[length] = '\0';
}

void cpylod(unsigned char** dest, const void* src, VRLEN count) {
    std::memcpy(*dest, src, static_cast<size_t>(count));
    *dest += count;
}

void cpysrc(void* dest, const unsigned char** src, VRLEN count) {
    std::memcpy(dest, *src, static_cast<size_t>(count));
    *src += count;
}

void revobj(void* bytes, COUNT count) {
    auto* p = static_cast<unsigned char*>(bytes);
    for (COUNT i = 0, j = static_cast<COUNT>(count - 1); i < j; ++i, --j) {
        unsigned char t = p[i];
        p[i] = p[j];
        p[j] = t;
    }
}

void ctmakid(LONG* fileid, LONG* servid, LONG* timeid, const CTFILE* ctnum) {
    *fileid = ctnum->fileid;
    *servid = ctnum->servid;
    *timeid = ctnum->timeid;
}

COUNT cnvdltfil(const char* name) { return dltfil(name); }
