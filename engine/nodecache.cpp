// The index node cache (identity of a buffer: host index file + position).
#include "engine/nodecache.h"

#include "engine/errors.h"
#include "engine/filectl.h"
#include "engine/filemap.h"
#include "engine/fileio.h"
#include "engine/init.h"
#include "engine/memory.h"

#include <cstdint>
#include <cstring>
#include <new>

TREEBUFF* ct_btree = nullptr;

namespace {

TREEBUFF* owner_of(BHL* link) { return static_cast<TREEBUFF*>(link->owner); }

// A memo in front of the bins: one slot per (host index file, node position)
// hash, naming the buffer that last took that node.  Every use checks that
// the buffer still holds the node, so a slot whose buffer has moved on only
// sends the lookup to the bin.  Two slots per buffer, made at initialisation.
TREEBUFF** node_memo = nullptr;
uint32_t node_memo_mask = 0;

uint32_t memo_slot(LONG position, COUNT host) {
    return ((uint32_t(position) >> ct_hshft) + uint32_t(host) * 40503u) & node_memo_mask;
}

void memo_note(TREEBUFF* buf) {
    if (node_memo != nullptr) node_memo[memo_slot(buf->nodeid, buf->hstid)] = buf;
}

// The buffer holding the node of host at position, or NULL.
TREEBUFF* find_buffered(LONG position, COUNT host) {
    if (node_memo != nullptr) {
        TREEBUFF* buf = node_memo[memo_slot(position, host)];
        if (buf != nullptr && buf->nodeid == position && buf->hstid == host) return buf;
    }
    BHL* bin = cthshbuf(position, 2);
    for (BHL* l = bin->flink; l != bin; l = l->flink) {
        TREEBUFF* buf = owner_of(l);
        if (buf->nodeid == position && buf->hstid == host) {
            memo_note(buf);
            return buf;
        }
    }
    return nullptr;
}

// A node read for an index may be used when it belongs to the index's member,
// or when it is a released node (released nodes of every member share one
// chain).
bool node_acceptable(const TREEBUFF* buf, const CTFILE* index) {
    if (buf->predsr == RELEASED_NODE) return buf->sucesr != RELEASED_NODE;
    return buf->bmem == TEXT(index->kmem);
}

COUNT refuse_node(CTFILE* index) {
    CTFILE* host = index_host(index);
    ctrcvlog(host->flname, BMEM_ERR);
    return uerr(BMEM_ERR);
}

// Points a buffer at an index: layout, identity and level.
void take_for_index(TREEBUFF* buf, CTFILE* index) {
    CTFILE* host = index_host(index);
    node_set_layout(buf, index_geometry(index), node_record_header(host));
    buf->keynm = index;
    buf->keyid = index->filnum;
    buf->hstid = host->filnum;
}

// A search of the node reads lines of it that depend on each other's keys;
// they are fetched all at once now, so that their misses overlap.
void fetch_node(const TREEBUFF* buf) {
    constexpr size_t line = 64;
    const UTEXT* image = buf->nodorg;
    const size_t bytes = size_t(buf->hdrsiz) + buf->recsiz;
    for (size_t at = 0; at < bytes; at += line) __builtin_prefetch(image + at);
}

}  // namespace

CTFILE* index_host(CTFILE* index) {
    if (index->kmem > 0 && ctfcbhdr != nullptr) return ctfcbhdr[index->filnum - index->kmem];
    return index;
}

NodeGeometry index_geometry(const CTFILE* index) {
    NodeGeometry geo;
    geo.recsiz = index->recsiz;
    geo.klen = index->length;
    geo.ktipe = COUNT(index->ktype & KTYPE_COMPRESSION);
    geo.keypad = index->keypad;
    geo.dups = index->autodup != 0;
    geo.maxkbl = index->maxkbl;
    geo.maxkbn = index->maxkbn;
    geo.maxmrk = index->maxmrk;
    return geo;
}

UCOUNT node_record_header(const CTFILE* host) { return host->supid != 0 ? 18 : 0; }

void ctnodcap(TREEBUFF* buf, CTFILE* index, NINT leaf) {
    ctnodcap_geom(buf, index_geometry(index), leaf);
}

COUNT cthash(LONG position) {
    const uint32_t bins = ct_hbins > 0 ? uint32_t(ct_hbins) : 1u;
    return COUNT((uint32_t(position) >> ct_hshft) % bins);
}

BHL* cthshbuf(LONG position, COUNT) {
    if (position == 0 || ct_bhla[0] == nullptr) return nullptr;
    return &ct_bhla[0][cthash(position)];
}

void ctputhsh(TREEBUFF* buf, COUNT list, COUNT end) {
    if (list == 0) {
        ctlowhsh(&buf->bhl[0], &ct_bavl[0], end);
    } else {
        ctlowhsh(&buf->bhl[1], buf->nodeid == 0 ? nullptr : cthshbuf(buf->nodeid, 2), end);
    }
}

void ctclrhsh(TREEBUFF* buf) {
    buf->update = 'n';
    buf->nodeid = 0;
    buf->keyid = -1;
    buf->hstid = -1;
    buf->keynm = nullptr;
    ctlowhsh(&buf->bhl[1], nullptr, 0);
    ctlowhsh(&buf->bhl[0], &ct_bavl[0], 1);
}

TREEBUFF* lrubuf(NINT, LONG, CTFILE*) {
    BHL* first = ct_bavl[0].flink;
    if (first == nullptr || first == &ct_bavl[0]) {
        uerr(SPAC_ERR);
        return nullptr;
    }
    TREEBUFF* buf = owner_of(first);
    ctputhsh(buf, 0, 0);
    if (buf->update == 'y' && wrtnod(buf, 0, nullptr) != 0) return nullptr;
    return buf;
}

namespace {

// Reads the bytes of a node: from the index file's mapping where it holds
// them (counted as the direct read it replaces), else through the
// positioned I/O.
COUNT read_node_bytes(CTFILE* host, LONG at, UTEXT* into, VRLEN count) {
    if (host->clstyp == CLASS_INDEX && file_map_read(io_host_of(host), at, into, count)) {
        uerr_cod = 0;
        ++ct_rdops;
        ct_rdbyt += count;
        return 0;
    }
    return ictio(CTREAD, host, at, into, count, nullptr);
}

// Writes the bytes of a node: over the index file's mapping where it holds
// them (counted as the direct write it replaces), else through the
// positioned I/O.  A node the file does not hold yet (the file grows) is
// always written, so that a full disk is reported where it was.
COUNT write_node_bytes(CTFILE* host, LONG at, const UTEXT* from, VRLEN count) {
    if (host->clstyp == CLASS_INDEX && file_map_write(io_host_of(host), at, from, count)) {
        uerr_cod = 0;
        ++ct_wrops;
        ct_wrbyt += count;
        return 0;
    }
    return ictio(CTWRITE, host, at, const_cast<UTEXT*>(from), count, nullptr);
}

}  // namespace

COUNT rednod(TREEBUFF* buf, COUNT, LONG position, CTFILE* index) {
    CTFILE* host = index_host(index);
    take_for_index(buf, index);
    buf->nodeid = position;
    buf->update = 'n';
    ctputhsh(buf, 2, 1);
    ctputhsh(buf, 0, 0);
    memo_note(buf);
    // A node position from a damaged file may lie before its record header.
    const int64_t at = int64_t{position} - buf->hdrsiz;
    if (at < 0) return uerr(SEEK_ERR);
    const COUNT err = read_node_bytes(host, LONG(at), buf->nodorg, VRLEN(buf->hdrsiz) + buf->recsiz);
    if (err != 0) return err;
    decode_node_header(buf);
    if (!node_acceptable(buf, index) || (buf->leaf != 0 && buf->leaf != 1)) return refuse_node(index);
    ctnodcap(buf, index, buf->leaf);
    if (!node_plausible(buf)) return refuse_node(index);
    return 0;
}

TREEBUFF* ctgetnod(NINT lock, LONG position, CTFILE* index) {
    if (lock != NODE_PROBE) ++ct_ibrqs;
    if (position == 0) terr(TERR_NODE_POSITION_ZERO);
    const COUNT host = index_host(index)->filnum;
    if (TREEBUFF* buf = find_buffered(position, host)) {
        if (lock == NODE_PROBE) return buf;
        fetch_node(buf);
        ++ct_ibhit;
        ctputhsh(buf, 0, 0);
        if (buf->keynm != index) {
            // The node is held for another member of the same file: the same
            // acceptance rule as for a read.
            if (!node_acceptable(buf, index)) {
                refuse_node(index);
                return nullptr;
            }
            take_for_index(buf, index);
            ctnodcap(buf, index, buf->leaf);
        }
        buf->keypad = index->keypad;
        return buf;
    }
    if (lock == NODE_PROBE) return nullptr;
    TREEBUFF* buf = lrubuf(0, position, index);
    if (buf == nullptr) return nullptr;
    if (rednod(buf, 0, position, index) != 0) {
        const COUNT err = uerr_cod;
        ctclrhsh(buf);
        uerr(err);
        return nullptr;
    }
    return buf;
}

COUNT putnod(TREEBUFF* buf, COUNT nkv, NINT recent, NINT) {
    if (nkv < 0) terr(TERR_NODE_NEGATIVE_COUNT);
    buf->nkv = UCOUNT(nkv);
    if (recent) ctputhsh(buf, 0, 0);
    buf->update = 'y';
    CTFILE* host = index_host(buf->keynm);
    if (host->flmode & WRITETHRU) return wrtnod(buf, 0, nullptr);
    return 0;
}

COUNT wrtnod(TREEBUFF* buf, COUNT, NINT*) {
    CTFILE* index = buf->keynm;
    if (buf->predsr != RELEASED_NODE && buf->bmem != TEXT(index->kmem)) terr(TERR_NODE_OTHER_MEMBER);
    encode_node_header(buf);
    CTFILE* host = index_host(index);
    const COUNT err = write_node_bytes(host, buf->nodeid - buf->hdrsiz, buf->nodorg, VRLEN(buf->hdrsiz) + buf->recsiz);
    if (err != 0) return err;
    buf->update = 'n';
    return 0;
}

void ctintnod(TREEBUFF* buf, CTFILE* index, LONG position) {
    take_for_index(buf, index);
    buf->nodeid = position;
    ctputhsh(buf, 2, 1);
    memo_note(buf);
    node_clear_to_empty(buf, TEXT(index->kmem));
}

COUNT ctidxfrsh(COUNT keyno) {
    CTFILE* index = tstfnm(keyno);
    if (index == nullptr) return uerr_cod;
    for (TREEBUFF* buf = ct_btree; buf != nullptr; buf = buf->nxtbuf) {
        if (buf->keyid == keyno) ctclrhsh(buf);
    }
    index->nument = 0;
    index->root = 0;
    return 0;
}

COUNT node_buffers_create(COUNT count, VRLEN memory) {
    if (lstsiz[LIST_NODE_BUFFER] < sizeof(TREEBUFF))
        lstsiz[LIST_NODE_BUFFER] = UCOUNT((sizeof(TREEBUFF) + 7) & ~size_t(7));
    if (memory < VRLEN(ct_ndsec) * 128 + NODE_MEMORY_EXTRA) return uerr(SPAC_ERR);
    ct_btree = nullptr;
    uint32_t slots = 2;
    while (slots < 2u * uint32_t(count > 0 ? count : 1)) slots *= 2;
    node_memo = static_cast<TREEBUFF**>(mballc(NINT(slots), sizeof(TREEBUFF*)));
    if (node_memo == nullptr) return uerr(SPAC_ERR);
    node_memo_mask = slots - 1;
    TREEBUFF** tail = &ct_btree;
    for (COUNT i = 0; i < count; ++i) {
        void* item = ctgetlst(LIST_NODE_BUFFER);
        auto* mem = static_cast<UTEXT*>(ctgetlst(LIST_NODE_MEMORY));
        if (item == nullptr || mem == nullptr) return uerr(SPAC_ERR);
        auto* buf = new (item) TREEBUFF();
        buf->nodorg = mem;
        buf->ct_kyval = mem + NODE_HEADER_SIZE;
        buf->bhl[0].owner = buf;
        buf->bhl[1].owner = buf;
        ctlowhsh(&buf->bhl[0], &ct_bavl[0], 0);
        *tail = buf;
        tail = &buf->nxtbuf;
    }
    return 0;
}

void node_buffers_release() {
    // The memory goes back with the lists; only the chain is forgotten.
    ct_btree = nullptr;
    mbfree(node_memo);
    node_memo = nullptr;
    node_memo_mask = 0;
}

COUNT node_cache_flush_index(CTFILE* index) {
    const COUNT host = index->filnum;
    for (TREEBUFF* buf = ct_btree; buf != nullptr; buf = buf->nxtbuf) {
        if (buf->hstid != host) continue;
        if (buf->update == 'y') {
            if (index->updflg == UPDFLG_CLOSED && !(index->flmode & PREIMG) &&
                !(index->flmode & WRITETHRU))
                terr(TERR_NODE_CHANGED_CLEAN);
            const COUNT err = wrtnod(buf, 0, nullptr);
            if (err != 0) return err;
        }
        ctclrhsh(buf);
    }
    return 0;
}
