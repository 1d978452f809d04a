// The node writer for bulk loads and the node calls of the sorted-key loader
// (see rebuild_access.h).  The direct build: the nodes of a
// load that starts an empty index whose nodes all come from the end of its
// file are built in buffers of its own and written once each, when
// complete, in position order through large writes.  The file's logical and
// physical ends grow node by node exactly as the file level would grow
// them, and the space it would have filled with 0xFF beyond the last node is
// filled once at the end; a level already written is read back in large
// reads.  The nodes, their positions and the header come out byte for byte
// as through the node cache.
#include "engine/rebuild_access.h"

#include "engine/errors.h"
#include "engine/filectl.h"
#include "engine/fileio.h"
#include "engine/init.h"
#include "engine/keysearch.h"
#include "engine/node.h"
#include "engine/nodecache.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Bytes of node images gathered before they are written, and read at once
// when a level is read back (rounded down to whole nodes, at least 8).
constexpr VRLEN DIRECT_WRITE_BYTES = 64 * 1024;
constexpr VRLEN DIRECT_READ_BYTES = 256 * 1024;
constexpr VRLEN DIRECT_MIN_NODES = 8;

// A node buffer outside the node cache.  The build's memory is its own,
// not the engine's lists, so it outlives an engine shut down under a load.
struct DirectNode {
    UTEXT* memory = nullptr;
    TREEBUFF buf;
};

struct DirectBuild {
    bool active = false;
    CTFILE* index = nullptr;
    CTFILE* host = nullptr;
    NodeGeometry geometry;
    VRLEN node_memory = 0;
    DirectNode nodes[2];          // the node being filled and the next one
    int current = 0;
    DirectNode reader;            // a node of the level below, decoded
    // Complete nodes waiting to be written: out_used bytes from out_start.
    UTEXT* out = nullptr;
    VRLEN out_size = 0;
    VRLEN out_used = 0;
    LONG out_start = 0;
    // A piece of the level below read back: in_used bytes from in_start.
    UTEXT* in = nullptr;
    VRLEN in_size = 0;
    VRLEN in_used = 0;
    LONG in_start = 0;
    // End of the bytes written so far.
    int64_t written_end = 0;
    // Physical end before the load; whether the file grew beyond it.
    LONG physical_before = 0;
    bool extended = false;
};

DirectBuild direct;

// Whole nodes of recsiz bytes in about bytes, at least DIRECT_MIN_NODES.
VRLEN whole_nodes(VRLEN bytes, VRLEN recsiz) {
    VRLEN nodes = std::max(bytes / recsiz, DIRECT_MIN_NODES);
    return nodes * recsiz;
}


}  // namespace

bool bulk_writer_active() { return direct.active; }
CTFILE* bulk_writer_index() { return direct.index; }
TREEBUFF* bulk_writer_node() { return &direct.nodes[direct.current].buf; }
TREEBUFF* bulk_writer_spare() { return &direct.nodes[1 - direct.current].buf; }
void bulk_writer_swap() { direct.current = 1 - direct.current; }
void bulk_writer_forget_read_back() { direct.in_used = 0; }

void bulk_writer_release() {
    for (DirectNode* n : {&direct.nodes[0], &direct.nodes[1], &direct.reader}) {
        std::free(n->memory);
        n->memory = nullptr;
    }
    std::free(direct.out);
    std::free(direct.in);
    direct = DirectBuild{};
}

// True when every node of a load of this empty index would come from the
// end of its file, and the buffers were had.
bool bulk_writer_begin(CTFILE* index, bool wanted) {
    CTFILE* host = index_host(index);
    if (!wanted || (host->deltyp == 0 && host->delstk != 0) ||
        host->clstyp == CLASS_VARLEN || host->suptyp != SUP_NONE ||
        node_record_header(host) != 0 || (host->flmode & WRITETHRU) || host->recsiz == 0) {
        return false;
    }
    bulk_writer_release();
    direct.index = index;
    direct.host = host;
    direct.geometry = index_geometry(index);
    const VRLEN recsiz = host->recsiz;
    direct.node_memory = recsiz + NODE_MEMORY_EXTRA;
    direct.out_size = whole_nodes(DIRECT_WRITE_BYTES, recsiz);
    direct.in_size = whole_nodes(DIRECT_READ_BYTES, recsiz);
    bool complete = true;
    for (DirectNode* n : {&direct.nodes[0], &direct.nodes[1], &direct.reader}) {
        n->memory = static_cast<UTEXT*>(std::malloc(direct.node_memory));
        complete = complete && n->memory != nullptr;
    }
    direct.out = static_cast<UTEXT*>(std::malloc(direct.out_size));
    direct.in = static_cast<UTEXT*>(std::malloc(direct.in_size));
    if (!complete || direct.out == nullptr || direct.in == nullptr) {
        bulk_writer_release();
        uerr_cod = 0;
        return false;
    }
    for (DirectNode* n : {&direct.nodes[0], &direct.nodes[1], &direct.reader}) {
        std::memset(n->memory, 0, direct.node_memory);
        n->buf = TREEBUFF{};
        n->buf.nodorg = n->memory;
        node_set_layout(&n->buf, direct.geometry, 0);
        n->buf.keynm = index;
        n->buf.keyid = index->filnum;
        n->buf.hstid = host->filnum;
    }
    direct.physical_before = host->phyrec;
    direct.active = true;
    return true;
}

// The position of the next node: the file's logical end grows by one node,
// and its physical end as the file level's extension grows it (in steps of
// the extension size); the space the extension would fill is filled at the
// end of the load.  0 with uerr_cod when the logical end would wrap.
LONG bulk_writer_new_position() {
    CTFILE* f = direct.host;
    const int64_t size = f->recsiz;
    const int64_t position = static_cast<int64_t>(f->numrec) + 1;
    const int64_t grown = static_cast<int64_t>(f->numrec) + size;
    f->numrec = static_cast<LONG>(static_cast<uint32_t>(grown));
    if (grown > INT32_MAX) {
        uerr(FULL_ERR);
        return 0;
    }
    if (f->numrec > f->phyrec) {
        if (advance_physical_end(f, size)) {
            direct.extended = true;
        } else if (f->extsiz == 0) {
            return static_cast<LONG>(position);
        }
    }
    ct_nwnod = static_cast<LONG>(position);
    return static_cast<LONG>(position);
}

// Sets a buffer up for a new, empty node at position, as the node cache
// sets up a new node.
void bulk_writer_init_node(TREEBUFF* buf, LONG position) {
    node_set_layout(buf, direct.geometry, 0);
    buf->nodeid = position;
    node_clear_to_empty(buf, static_cast<TEXT>(direct.index->kmem));
}

// Writes the gathered nodes: 0 or the write error.
COUNT bulk_writer_flush() {
    if (direct.out_used == 0) return 0;
    LONG done = 0;
    const COUNT rc = ictio(CTWRITE_DIRECT, direct.host, direct.out_start, direct.out,
                           direct.out_used, &done);
    if (rc != 0 || done != static_cast<LONG>(direct.out_used)) {
        return rc != 0 ? rc : uerr(WRITE_ERR);
    }
    direct.written_end = std::max<int64_t>(direct.written_end,
                                           static_cast<int64_t>(direct.out_start) + direct.out_used);
    direct.out_used = 0;
    return 0;
}

// A complete node joins the nodes waiting to be written: 0 or the error.
COUNT bulk_writer_store(TREEBUFF* buf) {
    const VRLEN recsiz = buf->recsiz;
    if (direct.out_used > 0 &&
        (buf->nodeid != direct.out_start + static_cast<LONG>(direct.out_used) ||
         direct.out_used + recsiz > direct.out_size)) {
        const COUNT rc = bulk_writer_flush();
        if (rc != 0) return rc;
    }
    if (direct.out_used == 0) direct.out_start = buf->nodeid;
    encode_node_header(buf);
    std::memcpy(direct.out + direct.out_used, node_image(buf), recsiz);
    direct.out_used += recsiz;
    buf->update = 'n';
    return 0;
}

// The node at position of a level already written, decoded into the
// reader buffer; null with uerr_cod when it cannot be read.
TREEBUFF* bulk_writer_read(LONG position) {
    const VRLEN recsiz = direct.host->recsiz;
    if (position < direct.in_start ||
        position + static_cast<LONG>(recsiz) > direct.in_start + static_cast<LONG>(direct.in_used)) {
        int64_t available = direct.written_end - position;
        VRLEN want = static_cast<VRLEN>(std::min<int64_t>(direct.in_size, available));
        if (want < recsiz) want = recsiz;
        LONG done = 0;
        const COUNT rc = ictio(CTREAD_DIRECT, direct.host, position, direct.in, want, &done);
        if (rc != 0 || done < static_cast<LONG>(recsiz)) {
            direct.in_used = 0;
            uerr(rc != 0 ? rc : READ_ERR);
            return nullptr;
        }
        direct.in_start = position;
        direct.in_used = static_cast<VRLEN>(done);
    }
    TREEBUFF* buf = &direct.reader.buf;
    std::memcpy(node_image(buf), direct.in + (position - direct.in_start), recsiz);
    buf->nodeid = position;
    decode_node_header(buf);
    node_set_layout(buf, direct.geometry, 0);
    ctnodcap_geom(buf, direct.geometry, buf->leaf);
    return buf;
}

// Writes what is waiting and fills the space the file's growth took beyond
// the last node with 0xFF, as the file level's extension does, then
// commits the file when it grew.  0 or the error.
COUNT bulk_writer_complete() {
    COUNT rc = bulk_writer_flush();
    if (rc != 0) return rc;
    CTFILE* f = direct.host;
    if (!direct.extended) return 0;
    int64_t at = std::max<int64_t>(static_cast<int64_t>(f->numrec) + 1,
                                   static_cast<int64_t>(direct.physical_before) + 1);
    for (; at <= f->phyrec;) {
        VRLEN piece = static_cast<VRLEN>(std::min<int64_t>(ct_delsiz, f->phyrec - at + 1));
        if (ctio(CTWRITE, f, static_cast<LONG>(at), ct_del, piece) != 0) {
            // Space that cannot be filled is not kept.
            uerr_cod = 0;
            f->phyrec = f->numrec;
            return 0;
        }
        at += piece;
    }
    if (!(f->flmode & TRNLOG) && mbsave(f) != 0) return uerr(FSAV_ERR);
    return 0;
}


// ---------------------------------------------------------------------------
// Filling a load's nodes
// ---------------------------------------------------------------------------

TREEBUFF* load_node(CTFILE* index, LONG position, bool change) {
    return ctgetnod(change ? NODE_CHANGE : NODE_PLAIN, position, index);
}

TREEBUFF* load_new_node(CTFILE* index, LONG* position) { return newnod(index, position, 0); }

void load_renew_node(TREEBUFF* buf, CTFILE* index, LONG position) { ctintnod(buf, index, position); }

COUNT load_put_node(TREEBUFF* buf) { return putnod(buf, static_cast<COUNT>(buf->nkv), 1, 0); }

void load_init_node(CTFILE* index, TREEBUFF* buf, bool leaf, LONG left) {
    ctnodcap(buf, index, leaf ? 1 : 0);
    buf->sucesr = 0;
    buf->predsr = leaf ? left : 0;
    if (leaf) ctrstexc(index_host(index), buf);
}

void load_append_at_end(CTFILE* index, TREEBUFF* buf, const UTEXT* key, LONG position) {
    if (buf->nkv > 0) {
        const UTEXT* last = valpnt(buf, static_cast<COUNT>(buf->nkv));
        ct_tkp = compar(key, last, index->length);
        ct_sfxctp = buf->cursfx;
    } else {
        clear_current(buf);
        ct_tkp = 0;
        ct_sfxctp = 0;
    }
    ct_tky = 0;
    insexp(buf, key, position);
    buf->nkv = static_cast<UCOUNT>(buf->nkv + 1);
}

bool load_append_if_it_fits(CTFILE* index, TREEBUFF* buf, const UTEXT* key, LONG position) {
    load_append_at_end(index, buf, key, position);
    if (buf->nkb <= buf->maxb && buf->nkv <= node_count_capacity(buf)) return true;
    valpnt(buf, static_cast<COUNT>(buf->nkv));
    delexp(buf);
    if (buf->leaf != 0) {
        const UTEXT* stayed = valpnt(buf, static_cast<COUNT>(buf->nkv));
        std::memmove(hghpnt(buf), stayed, static_cast<size_t>(index->length));
    }
    return false;
}

UCOUNT node_entry_count(const TREEBUFF* buf) { return buf->nkv; }
bool node_is_leaf(const TREEBUFF* buf) { return buf->leaf != 0; }
LONG node_right_link(const TREEBUFF* buf) { return buf->sucesr; }
void set_node_right_link(TREEBUFF* buf, LONG position) { buf->sucesr = position; }
LONG node_left_link(const TREEBUFF* buf) { return buf->predsr; }
const UTEXT* node_last_key(TREEBUFF* buf) { return valpnt(buf, static_cast<COUNT>(buf->nkv)); }
const UTEXT* node_high_key(TREEBUFF* buf) { return hghpnt(buf); }
void set_open_end_high_key(TREEBUFF* buf, COUNT klen) {
    std::memset(hghpnt(buf), OPEN_END_BYTE, static_cast<size_t>(klen));
}
void node_drop_last_entry(TREEBUFF* buf) {
    if (buf->nkv == 0) return;
    valpnt(buf, static_cast<COUNT>(buf->nkv));
    delexp(buf);
}
LONG node_first_child(TREEBUFF* buf) { return nodpnt(buf, 1); }

// ---------------------------------------------------------------------------
// The index of a load
// ---------------------------------------------------------------------------

CTFILE* load_index(COUNT keyno) { return tstfnm(keyno); }
LONG index_leaf_anchor(const CTFILE* index) { return index->lanchr; }
void set_index_leaf_anchor(CTFILE* index, LONG position) { index->lanchr = position; }
LONG index_root(const CTFILE* index) { return index->root; }
void set_index_root(CTFILE* index, LONG position) { index->root = position; }
void count_index_key(CTFILE* index) { index->nument += 1; }
COUNT mark_index_changing(CTFILE* index) { return tstupd(index); }
COUNT write_index_header(CTFILE* index) { return wrthdr(index); }
COUNT write_index_header_lead(CTFILE* index) { return filhdr(index); }
void commit_index_file(CTFILE* index) { mbsave(index_host(index)); }

COUNT compare_keys(const UTEXT* a, const UTEXT* b, COUNT klen) { return compar(a, b, klen); }
void put_duplicate_suffix(UTEXT* key, COUNT klen, LONG position) { prpdup(key, klen, position); }
[[noreturn]] void engine_fatal(COUNT number) { terr(number); }
