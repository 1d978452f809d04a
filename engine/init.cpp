#include "engine/init.h"

#include "engine/datacache.h"
#include "engine/errors.h"
#include "engine/filectl.h"
#include "engine/memory.h"
#include "engine/seams.h"

#include <cstring>

COUNT ct_ver = HEADER_VERSION;
COUNT ct_ndsec = 0;
UCOUNT ct_bfsiz = 0;
COUNT ct_mxfil = 0;
COUNT ct_mxbuf = 0;
COUNT ct_dxbuf = 0;
COUNT ct_mxu1 = 0;
COUNT ctfnz = 0;
TEXT ctsupsep = SUPERFILE_SEPARATOR;
const char* ctifl_ext[2] = {".dat", ".idx"};
COUNT ctfnstrat = 0;
const char* ctsdname = nullptr;
const char* ctsvname = nullptr;
LONG cts_list_m = 0;
LONG cts_sort_m = 0;
COUNT ct_hbins = 0;
COUNT ct_dbins = 0;
NINT ct_dbuckets = 0;
COUNT ct_hshft = 0;
COUNT ct_dshft = 0;
UTEXT* ct_del = nullptr;
VRLEN ct_delsiz = 0;
COUNT ct_lhbins = 0;
UTEXT ct_uflvr = 2;
UTEXT ct_ualgn = 1;
COUNT ctusrprf = 0;
LONG ct_ibrqs = 0;
LONG ct_ibhit = 0;

BHL ct_bavl[2];
BHL* ct_bhla[2] = {nullptr, nullptr};
LOKS** ct_locks = nullptr;
LOKS** ct_ltail = nullptr;

namespace {

constexpr COUNT SECTOR = 128;
// The largest entry an insertion may write past a full node: a 255-byte key
// with both compression bytes and a leading record position.
constexpr VRLEN LARGEST_ENTRY = 255 + 6;
// Room for the record header in front of a node inside a superfile.
constexpr VRLEN SUPERFILE_NODE_HEADER = 18;

// 7 plus the number of halvings of value / 128 down to 1.
COUNT shift_of(VRLEN value) {
    COUNT shift = 7;
    for (VRLEN v = value / SECTOR; v > 1; v /= 2) ++shift;
    return shift;
}

// Settings back to "not initialised" after a refused or failed set-up.
void clear_settings() {
    ct_ndsec = 0;
    ct_bfsiz = 0;
    ct_mxfil = 0;
    ct_mxbuf = 0;
    ct_dxbuf = 0;
    ct_hbins = 0;
    ct_dbins = 0;
    ct_dbuckets = 0;
}

void free_lock_table() {
    mbfree(ct_locks);
    mbfree(ct_ltail);
    ct_locks = ct_ltail = nullptr;
}

}  // namespace

VRLEN node_buffer_memory(COUNT node_sectors) {
    VRLEN memory = SUPERFILE_NODE_HEADER + node_sectors * SECTOR + 2 * LARGEST_ENTRY;
    return (memory + 7) & ~7;
}

bool engine_initialised() { return ctfcbhdr != nullptr; }

COUNT iintree(CTINIT1* init) {
    // 1. Once per process until shutdown.
    ct_ver = HEADER_VERSION;
    if (engine_initialised()) return IINIT_ERR;

    // 2. The virtual-close ring and the platform hook.
    ctinitmru();
    ctsysint(init);

    // 4. Bad numbers are refused before anything is allocated.
    if (init->bufsect < 1 || init->maxfile < 0) return SPRM_ERR;

    // 3. Settings from the record.
    ct_ndsec = init->bufsect;
    ct_bfsiz = static_cast<UCOUNT>(ct_ndsec * SECTOR != 0 ? ct_ndsec * SECTOR : 2048);
    ct_mxfil = init->maxfile;
    // A node split needs the buffers of the node, its new neighbour and the
    // parent at once; fewer buffers would let it reuse one still in use.
    ct_mxbuf = init->idxbufs < MIN_INDEX_BUFFERS ? MIN_INDEX_BUFFERS : init->idxbufs;
    // 0 asks for the default; a negative count runs without a data cache.
    ct_dxbuf = init->datbufs == 0 ? 100 : (init->datbufs < 0 ? 0 : init->datbufs);
    ct_mxu1 = init->maxuser > 100 ? 100 : init->maxuser;
    ct_mxu1 = 2;
    ctfnz = ct_bfsiz < 1024 ? 128 : 255;
    ctsupsep = SUPERFILE_SEPARATOR;
    ctfnstrat = init->filname;
    ctsdname = init->srvdirc;
    ctsvname = init->srvrnam;
    if (cts_list_m == 0) cts_list_m = 2048;
    if (cts_sort_m == 0) cts_sort_m = 16000;

    // 5. The memory lists.
    ctsetlst(node_buffer_memory(ct_ndsec), ct_bfsiz, static_cast<UCOUNT>(ct_mxbuf),
             static_cast<UCOUNT>(ct_dxbuf));

    // 6. The file-number table, its blocks chained in number order.
    ctfcbhdr = static_cast<CTFILE**>(mballc(ct_mxfil, sizeof(CTFILE*)));
    if (ctfcbhdr == nullptr) {
        clear_settings();
        return SPAC_ERR;
    }
    CTFILE** tail = &ct_key;
    for (COUNT n = 0; n < ct_mxfil; ++n) {
        auto* block = static_cast<CTFILE*>(ctgetlst(LIST_FILE_BLOCK));
        if (block == nullptr) {
            ctfree(0);
            return SPAC_ERR;
        }
        block->filnum = n;
        block->fd = -1;
        block->chnacs = FILE_FREE;
        ctfcbhdr[n] = block;
        *tail = block;
        tail = &block->nxtfcb;
    }

    // 8. Bucket counts and the empty rings of both caches.
    ct_hbins = static_cast<COUNT>((ct_mxbuf + 3) / 4);
    ct_dbins = static_cast<COUNT>((ct_dxbuf + 3) / 4);
    ct_dbuckets = 1;
    while (ct_dbuckets < 4 * NINT(ct_dxbuf)) ct_dbuckets *= 2;
    const NINT bins[2] = {ct_hbins, ct_dbuckets};
    for (int cache = 0; cache < 2; ++cache) {
        ctinitanchor(&ct_bavl[cache]);
        ct_bhla[cache] = static_cast<BHL*>(mballc(bins[cache] > 0 ? bins[cache] : 1, sizeof(BHL)));
        if (ct_bhla[cache] == nullptr) {
            ctfree(0);
            return SPAC_ERR;
        }
        for (NINT b = 0; b < bins[cache]; ++b) ctinitanchor(&ct_bhla[cache][b]);
    }

    // 10. Shifts of the bucket functions.
    ct_hshft = shift_of(ct_ndsec * SECTOR);
    ct_dshft = shift_of(ct_bfsiz);
    ct_numvfil = 0;

    // 7 and 11. The node buffers and the data buffers, all empty, all in
    // their replacement lists in chain order.
    if (node_buffers_create(ct_mxbuf, node_buffer_memory(ct_ndsec)) != 0 ||
        ctinitdatbufs(ct_dxbuf) != 0) {
        ctfree(0);
        return SPAC_ERR;
    }

    // Large caches in large pages, where the system offers them.
    const NINT buffer_lists[] = {LIST_NODE_BUFFER, LIST_NODE_MEMORY, LIST_DATA_BUFFER,
                                 LIST_BLOCK_MEMORY};
    ctlarge_pages(buffer_lists, 4);

    // 9. The fill buffer of 0xFF bytes.
    for (ct_delsiz = 2048; ct_delsiz >= 512; ct_delsiz /= 2) {
        ct_del = static_cast<UTEXT*>(mballc(1, static_cast<UINT>(ct_delsiz)));
        if (ct_del != nullptr) break;
    }
    if (ct_del == nullptr) {
        ctfree(0);
        return SPAC_ERR;
    }
    std::memset(ct_del, 0xFF, static_cast<size_t>(ct_delsiz));
    return NO_ERROR;
}

COUNT INTREEX(COUNT bufs, COUNT fils, COUNT sect, COUNT dbufs, COUNT userprof,
              const char*, const char*, const char*) {
    uerr_cod = 0;
    // A running engine keeps its files and its lock table.
    if (engine_initialised()) return uerr(IINIT_ERR);
    ctusrprf = userprof;
    CTINIT1 init {};
    init.initype = 1;
    init.maxuser = 2;
    init.maxfile = fils;
    init.idxbufs = bufs;
    init.datbufs = dbufs;
    init.bufsect = sect;
    init.filname = 0;
    ct_uflvr = 2;
    ct_ualgn = 1;

    if (ct_lhbins == 0) ct_lhbins = 16;
    ct_locks = static_cast<LOKS**>(mballc(ct_lhbins, sizeof(LOKS*)));
    ct_ltail = static_cast<LOKS**>(mballc(ct_lhbins, sizeof(LOKS*)));
    if (ct_locks == nullptr || ct_ltail == nullptr) {
        free_lock_table();
        return uerr(KBUF_ERR);
    }
    COUNT result = iintree(&init);
    if (result != 0) {
        free_lock_table();
        return uerr(result);
    }
    return NO_ERROR;
}

COUNT INTREE(COUNT bufs, COUNT fils, COUNT sect) {
    return INTREEX(bufs, fils, sect, bufs, 33, nullptr, nullptr, nullptr);
}

NINT cntlist(void** anchor, NINT count, NINT list, NINT sublist) {
    void** link = anchor;
    for (NINT i = 0; i < count; ++i) {
        auto* item = static_cast<void**>(ctgetlst(list));
        if (item == nullptr) return 1;
        if (sublist != 0) {
            item[1] = ctgetlst(sublist);
            if (item[1] == nullptr) return 1;
        }
        *link = item;
        link = &item[0];
    }
    return 0;
}

void ctfilok() {
    if (ct_locks == nullptr) return;
    for (COUNT b = 0; b < ct_lhbins; ++b) {
        LOKS* entry = ct_locks[b];
        while (entry != nullptr) {
            LOKS* next = entry->next;
            ctputlst(entry, LIST_LOCK_ENTRY);
            entry = next;
        }
        ct_locks[b] = nullptr;
        if (ct_ltail != nullptr) ct_ltail[b] = nullptr;
    }
}

COUNT ctfree(NINT) {
    for (int cache = 0; cache < 2; ++cache) {
        mbfree(ct_bhla[cache]);
        ct_bhla[cache] = nullptr;
    }
    mbfree(ct_del);
    ct_del = nullptr;
    ct_delsiz = 0;
    mbfree(ctfcbhdr);
    ctfcbhdr = nullptr;
    // The lock entries and every chunk of every list go back to the heap.
    free_lock_table();
    ctfreelsts();
    node_buffers_release();
    ctfreedatbufs();
    ct_key = nullptr;
    ct_mru = nullptr;
    ct_numvfil = 0;
    clear_settings();
    return NO_ERROR;
}

COUNT IOPERFORMANCE(LONG* buf) {
    if (buf == nullptr) return uerr(BFSZ_ERR);
    const LONG counters[8] = {ct_dbrqs, ct_dbhit, ct_ibrqs, ct_ibhit,
                              ct_rdops, ct_rdbyt, ct_wrops, ct_wrbyt};
    std::memcpy(buf, counters, sizeof counters);
    return NO_ERROR;
}
