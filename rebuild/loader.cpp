// Sorted-key loader (see loader.h).
//
// State of a load (one per program):
//   the key number, -1 when no load is in progress;
//   the position base (18 inside a superfile, else 0): positions are held
//     relative to it and the base is added whenever a node is read or linked;
//   for the level being built: its current node, the previous node, the
//     first node this load started or continued on the level, the number of
//     nodes on the level;
//   the reuse chain: an earlier load's leaf chain (from the leaf anchor)
//     whose nodes are taken again in order while their left links fit;
//   when continuing an index: for each branch level (up to 10) its rightmost
//     node and its node count ([1] the level above the leaves).
//
// Building a level (append): the entry goes at the end of the current node;
// when the node then exceeds its byte or entry limit the entry is taken out
// again, a leaf takes its last remaining key as its high key, the node is
// stored, a new node of the same level is started with the entry, and the
// full node's right link is set to it.
//
// Finishing: the last leaf gets the open-end key (all 0xFF) as its high key;
// then, while the level just built has more than one node, the level above
// is built (or a saved level continued) from the chain of the level below:
// one entry per node, a leaf's high key or a branch's last key as the
// separator and the node as the child; the last node of a level carries the
// open-end key.  The level that ends with one node holds the root.
//
// Direct build: a load that starts an empty index whose nodes all come from
// the end of its file (no released nodes to take again, no earlier leaf
// chain, not inside a variable-length file or a superfile, not written
// through) keeps the node it fills in a buffer of its own and writes every
// node once, when it is complete, in position order through large writes;
// the file's logical and physical ends grow node by node exactly as the
// file level would grow them, and the space it would have filled with 0xFF
// beyond the last node is filled once at the end.  Each level above the
// leaves is built from the level below read back in large reads.  The
// nodes, their positions and the header come out byte for byte as through
// the node cache; any other load goes through the node cache.
#include "rebuild/loader.h"

#include "engine/rebuild_format_access.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr LONG SUPERFILE_BASE = 18;
constexpr UCOUNT SUPERFILE_MEMBER_BIT = 0x2;
constexpr COUNT SHARED_OR_READONLY = 0x0001 | 0x0008;

struct LevelState {
    LONG current = 0;     // current node (relative)
    LONG previous = 0;    // previous node on the level (relative), 0 for none
    LONG first = 0;       // first node this load started or continued
    LONG nodes = 0;       // nodes on the level
};

struct SavedLevel {
    LONG rightmost = 0;   // relative
    LONG nodes = 0;
};

struct LoaderState {
    COUNT keyno = -1;
    LONG base = 0;
    LevelState level;
    LONG reuse_head = 0;  // absolute position, 0 for none
    SavedLevel saved[LOAD_MAX_SAVED_LEVELS + 1];   // [1] the lowest branch level
    int saved_levels = 0;
    UTEXT last_key[KEY_LENGTH_LIMIT] = {};
};

LoaderState state;

// ---------------------------------------------------------------------------
// Direct build
// ---------------------------------------------------------------------------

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

TREEBUFF* direct_current() { return &direct.nodes[direct.current].buf; }
TREEBUFF* direct_spare() { return &direct.nodes[1 - direct.current].buf; }

void direct_release() {
    for (DirectNode* n : {&direct.nodes[0], &direct.nodes[1], &direct.reader}) {
        std::free(n->memory);
        n->memory = nullptr;
    }
    std::free(direct.out);
    std::free(direct.in);
    direct = DirectBuild{};
}

// Whole nodes of recsiz bytes in about bytes, at least DIRECT_MIN_NODES.
VRLEN whole_nodes(VRLEN bytes, VRLEN recsiz) {
    VRLEN nodes = std::max(bytes / recsiz, DIRECT_MIN_NODES);
    return nodes * recsiz;
}

// True when every node of a load of this empty index would come from the
// end of its file, and the buffers were had.
bool direct_begin(CTFILE* index) {
    CTFILE* host = index_host(index);
    if (!sorted_load_direct || state.reuse_head != 0 || (host->deltyp == 0 && host->delstk != 0) ||
        host->clstyp == CLASS_VARLEN || host->suptyp != SUP_NONE ||
        node_record_header(host) != 0 || (host->flmode & WRITETHRU) || host->recsiz == 0) {
        return false;
    }
    direct_release();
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
        direct_release();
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
LONG direct_new_position() {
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
void direct_init_node(TREEBUFF* buf, LONG position) {
    node_set_layout(buf, direct.geometry, 0);
    buf->nodeid = position;
    std::memset(node_image(buf), 0, buf->recsiz);
    buf->sucesr = 0;
    buf->predsr = 0;
    buf->nkv = 0;
    buf->nkb = 0;
    buf->numexc = 0;
    buf->lowexc = 0;
    buf->bmem = static_cast<TEXT>(direct.index->kmem);
    buf->leaf = 0;
    buf->update = 'y';
}

// Writes the gathered nodes: 0 or the write error.
COUNT direct_flush() {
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
COUNT direct_store(TREEBUFF* buf) {
    const VRLEN recsiz = buf->recsiz;
    if (direct.out_used > 0 &&
        (buf->nodeid != direct.out_start + static_cast<LONG>(direct.out_used) ||
         direct.out_used + recsiz > direct.out_size)) {
        const COUNT rc = direct_flush();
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
TREEBUFF* direct_read(LONG position) {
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
COUNT direct_complete() {
    COUNT rc = direct_flush();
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

LONG absolute(LONG relative) { return relative == 0 ? 0 : relative + state.base; }
LONG relative(LONG absolute_position) {
    return absolute_position == 0 ? 0 : absolute_position - state.base;
}

TREEBUFF* read_node(CTFILE* index, LONG rel) {
    return ctgetnod(NODE_CHANGE, absolute(rel), index);
}

// Ends the load and returns code (the engine error), also in uerr_cod.
COUNT fail(COUNT code) {
    state.keyno = -1;
    direct_release();
    return uerr(code != 0 ? code : uerr_cod);
}

// The node a level grows by: an earlier leaf chain's next node when its
// left link fits, else a new node.  Its position (relative) in *rel.
TREEBUFF* loader_get_node(CTFILE* index, LONG* rel) {
    if (state.reuse_head != 0) {
        TREEBUFF* buf = ctgetnod(NODE_CHANGE, state.reuse_head, index);
        if (buf != nullptr && buf->predsr == absolute(state.level.previous)) {
            LONG position = state.reuse_head;
            state.reuse_head = buf->sucesr;
            ctintnod(buf, index, position);
            *rel = relative(position);
            return buf;
        }
        state.reuse_head = 0;
        uerr_cod = 0;
    }
    LONG position = 0;
    TREEBUFF* buf = newnod(index, &position, 0);
    if (buf == nullptr) {
        return nullptr;
    }
    *rel = relative(position);
    return buf;
}

void loader_init_leaf(CTFILE* index, TREEBUFF* buf) {
    ctnodcap(buf, index, 1);
    buf->sucesr = 0;
    buf->predsr = absolute(state.level.previous);
    ctrstexc(index_host(index), buf);
}

void loader_init_branch(CTFILE* index, TREEBUFF* buf) {
    ctnodcap(buf, index, 0);
    buf->sucesr = 0;
    buf->predsr = 0;
}

// Writes an entry at the end of a node whose key values are all below key.
void append_at_end(CTFILE* index, TREEBUFF* buf, const UTEXT* key, LONG position) {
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

// Appends the entry at the node's right end.  One that does not fit is taken
// out again and a leaf's high key becomes its last key: false, and the
// caller closes the node and starts the next one with the entry.
bool append_if_it_fits(CTFILE* index, TREEBUFF* buf, const UTEXT* key, LONG position) {
    append_at_end(index, buf, key, position);
    if (buf->nkb <= buf->maxb && buf->nkv <= node_count_capacity(buf)) return true;
    valpnt(buf, static_cast<COUNT>(buf->nkv));
    delexp(buf);
    if (buf->leaf != 0) {
        const UTEXT* stayed = valpnt(buf, static_cast<COUNT>(buf->nkv));
        std::memmove(hghpnt(buf), stayed, static_cast<size_t>(index->length));
    }
    return false;
}

// Appends an entry (key, record position or child) at the right end of the
// level being built.  0 or the engine error.
COUNT loader_append_entry(CTFILE* index, const UTEXT* key, LONG position) {
    const COUNT klen = index->length;
    TREEBUFF* buf = read_node(index, state.level.current);
    if (buf == nullptr) {
        return uerr_cod;
    }
    if (!append_if_it_fits(index, buf, key, position)) {
        // 1. The entry did not fit: close the node.
        const bool leaf = buf->leaf != 0;
        if (putnod(buf, static_cast<COUNT>(buf->nkv), 1, 0) != 0) {
            return uerr_cod;
        }
        const LONG full = state.level.current;
        state.level.previous = full;

        // 2. A new node of the same level takes the entry.
        LONG next = 0;
        TREEBUFF* fresh = loader_get_node(index, &next);
        if (fresh == nullptr) {
            return uerr_cod;
        }
        if (leaf) {
            loader_init_leaf(index, fresh);
        } else {
            loader_init_branch(index, fresh);
        }
        state.level.nodes += 1;
        state.level.current = next;
        append_at_end(index, fresh, key, position);
        if (putnod(fresh, static_cast<COUNT>(fresh->nkv), 1, 0) != 0) {
            return uerr_cod;
        }

        // 3. Link the full node to it.
        TREEBUFF* left = read_node(index, full);
        if (left == nullptr) {
            return uerr_cod;
        }
        left->sucesr = absolute(next);
        if (putnod(left, static_cast<COUNT>(left->nkv), 1, 0) != 0) {
            return uerr_cod;
        }
        buf = read_node(index, next);
        if (buf == nullptr) {
            return uerr_cod;
        }
    }
    if (putnod(buf, static_cast<COUNT>(buf->nkv), 1, 0) != 0) {
        return uerr_cod;
    }
    std::memcpy(state.last_key, key, static_cast<size_t>(klen));
    return 0;
}

// loader_append_entry of a direct build: the node being filled is the
// build's own; a full node is written when its right neighbour is known.
COUNT direct_append_entry(CTFILE* index, const UTEXT* key, LONG position) {
    const COUNT klen = index->length;
    TREEBUFF* buf = direct_current();
    if (!append_if_it_fits(index, buf, key, position)) {
        const bool leaf = buf->leaf != 0;
        state.level.previous = state.level.current;
        const LONG next = direct_new_position();
        if (next == 0) {
            return uerr_cod;
        }
        TREEBUFF* fresh = direct_spare();
        direct_init_node(fresh, next);
        if (leaf) {
            loader_init_leaf(index, fresh);
        } else {
            loader_init_branch(index, fresh);
        }
        state.level.nodes += 1;
        state.level.current = next;
        append_at_end(index, fresh, key, position);
        buf->sucesr = next;
        const COUNT rc = direct_store(buf);
        if (rc != 0) {
            return rc;
        }
        direct.current = 1 - direct.current;
    }
    std::memcpy(state.last_key, key, static_cast<size_t>(klen));
    return 0;
}

// finish_load of a direct build.
COUNT direct_finish(CTFILE* index) {
    const COUNT klen = index->length;
    std::memset(hghpnt(direct_current()), OPEN_END_BYTE, static_cast<size_t>(klen));
    UTEXT open_end[KEY_LENGTH_LIMIT];
    std::memset(open_end, OPEN_END_BYTE, sizeof open_end);
    UTEXT separator[KEY_LENGTH_LIMIT];

    for (;;) {
        // 1. The level just built is complete with its last node.
        COUNT rc = direct_store(direct_current());
        if (rc != 0) {
            return rc;
        }
        if (state.level.nodes == 1) {
            rc = direct_complete();
            if (rc != 0) {
                return rc;
            }
            index->root = state.level.current;
            if (wrthdr(index) != 0) {
                return uerr_cod;
            }
            if (tstupd(index) != 0) {
                return uerr_cod;
            }
            return 0;
        }
        rc = direct_flush();
        if (rc != 0) {
            return rc;
        }

        // 2. The level above starts with a new node.
        const LONG below_first = state.level.first;
        state.level = LevelState{};
        const LONG first = direct_new_position();
        if (first == 0) {
            return uerr_cod;
        }
        direct_init_node(direct_current(), first);
        loader_init_branch(index, direct_current());
        state.level.current = first;
        state.level.first = first;
        state.level.nodes = 1;
        // What was read back so far may hold space the new level takes.
        direct.in_used = 0;

        // 3. One entry per node of the level below, read back in order.
        for (LONG child = below_first; child != 0;) {
            TREEBUFF* node = direct_read(child);
            if (node == nullptr) {
                return uerr_cod;
            }
            const LONG right = node->sucesr;
            if (right == 0) {
                std::memcpy(separator, open_end, static_cast<size_t>(klen));
            } else if (node->leaf != 0) {
                std::memcpy(separator, hghpnt(node), static_cast<size_t>(klen));
            } else {
                std::memcpy(separator, valpnt(node, static_cast<COUNT>(node->nkv)),
                            static_cast<size_t>(klen));
            }
            rc = direct_append_entry(index, separator, child);
            if (rc != 0) {
                return rc;
            }
            child = right;
        }
    }
}

// State of a non-empty index: every branch level's rightmost node and node
// count are saved; the rightmost leaf becomes the current node.
COUNT loader_resume(CTFILE* index) {
    state.saved_levels = 0;
    LONG position = index->root;
    for (;;) {
        TREEBUFF* buf = ctgetnod(NODE_PLAIN, position, index);
        if (buf == nullptr) {
            return uerr_cod;
        }
        const LONG leftmost = position;
        const bool leaf = buf->leaf != 0;
        LONG rightmost = position;
        LONG nodes = 1;
        while (buf->sucesr != 0) {
            rightmost = buf->sucesr;
            buf = ctgetnod(NODE_PLAIN, rightmost, index);
            if (buf == nullptr) {
                return uerr_cod;
            }
            ++nodes;
        }
        if (leaf) {
            if (rightmost == 0) {
                terr(TERR_LOAD_NO_LEAF);
            }
            // The walk saved the levels from the root down; the finish
            // builds them from the leaves up.
            std::reverse(state.saved + 1, state.saved + 1 + state.saved_levels);
            state.level.current = relative(rightmost);
            state.level.previous = relative(rightmost);
            state.level.first = relative(rightmost);
            state.level.nodes = nodes;
            return 0;
        }
        if (state.saved_levels + 1 > LOAD_MAX_SAVED_LEVELS) {
            terr(TERR_LOAD_LEVELS);
        }
        ++state.saved_levels;
        state.saved[state.saved_levels].rightmost = relative(rightmost);
        state.saved[state.saved_levels].nodes = nodes;
        buf = ctgetnod(NODE_PLAIN, leftmost, index);
        if (buf == nullptr) {
            return uerr_cod;
        }
        if (buf->nkv == 0) {
            terr(TERR_LOAD_NO_LEAF);
        }
        position = nodpnt(buf, 1);
        if (position == 0) {
            terr(TERR_LOAD_NO_LEAF);
        }
    }
}

COUNT start_load(CTFILE* index, const UTEXT* key) {
    UTEXT last[KEY_LENGTH_LIMIT];
    state.reuse_head = 0;
    state.base = (index->suptyp & SUPERFILE_MEMBER_BIT) ? SUPERFILE_BASE : 0;
    uerr_cod = 0;
    LONG found = LSTKEY(index->filnum, last);
    if (uerr_cod != 0) {
        return uerr_cod;
    }
    if (found == 0) {
        // Empty index: a fresh leaf level, the earlier leaf chain to reuse.
        state.saved_levels = 0;
        state.level = LevelState{};
        if (index->lanchr != 0) {
            state.reuse_head = index->lanchr;
            index->lanchr = 0;
        }
        LONG first = 0;
        if (direct_begin(index)) {
            first = direct_new_position();
            if (first == 0) {
                return uerr_cod;
            }
            direct_init_node(direct_current(), first);
            loader_init_leaf(index, direct_current());
        } else {
            TREEBUFF* buf = loader_get_node(index, &first);
            if (buf == nullptr) {
                return uerr_cod;
            }
            loader_init_leaf(index, buf);
            if (putnod(buf, 0, 1, 0) != 0) {
                return uerr_cod;
            }
        }
        index->lanchr = absolute(first);
        CTFILE* host = index_host(index);
        if (index->kmem == 0 && filhdr(index) != 0) {
            return uerr_cod;
        }
        if (wrthdr(index) != 0) {
            return uerr_cod;
        }
        mbsave(host);
        state.level.current = first;
        state.level.first = first;
        state.level.previous = 0;
        state.level.nodes = 1;
    } else {
        if (compar(key, last, index->length) <= 0) {
            return LOAD_ORDER_ERR;
        }
        COUNT rc = loader_resume(index);
        if (rc != 0) {
            return rc;
        }
        if (tstupd(index) != 0) {
            return uerr_cod;
        }
    }
    state.keyno = index->filnum;
    return 0;
}

// Appends a key to the leaf level and counts it.
COUNT append_key(CTFILE* index, const UTEXT* key, LONG position) {
    COUNT rc = direct.active ? direct_append_entry(index, key, position)
                             : loader_append_entry(index, key, position);
    if (rc != 0) {
        return rc;
    }
    if (tstupd(index) != 0) {
        return uerr_cod;
    }
    index->nument += 1;
    return 0;
}

// Builds the levels above the leaves and sets the root.
COUNT finish_load(CTFILE* index) {
    const COUNT klen = index->length;
    TREEBUFF* buf = read_node(index, state.level.current);
    if (buf == nullptr) {
        return uerr_cod;
    }
    std::memset(hghpnt(buf), OPEN_END_BYTE, static_cast<size_t>(klen));
    if (putnod(buf, static_cast<COUNT>(buf->nkv), 1, 0) != 0) {
        return uerr_cod;
    }
    UTEXT open_end[KEY_LENGTH_LIMIT];
    std::memset(open_end, OPEN_END_BYTE, sizeof open_end);
    UTEXT separator[KEY_LENGTH_LIMIT];

    for (int level = 1;; ++level) {
        // 1. A level of one node holds the root.
        if (state.level.nodes == 1) {
            index->root = absolute(state.level.current);
            if (wrthdr(index) != 0) {
                return uerr_cod;
            }
            if (tstupd(index) != 0) {
                return uerr_cod;
            }
            return 0;
        }

        // 2. Start the level above, or continue the one saved from the index.
        const LONG below_first = state.level.first;
        LevelState above;
        if (level <= state.saved_levels) {
            above.current = state.saved[level].rightmost;
            above.nodes = state.saved[level].nodes;
            TREEBUFF* node = read_node(index, above.current);
            if (node == nullptr) {
                return uerr_cod;
            }
            if (node->sucesr != 0) {
                terr(TERR_LOAD_RIGHT_LINK);
            }
            // Its last entry named the old rightmost node below, which is
            // entered again with its new separator.
            if (node->nkv > 0) {
                valpnt(node, static_cast<COUNT>(node->nkv));
                delexp(node);
            }
            if (putnod(node, static_cast<COUNT>(node->nkv), 1, 0) != 0) {
                return uerr_cod;
            }
            above.previous = above.current;
        } else {
            state.level = LevelState{};
            TREEBUFF* node = loader_get_node(index, &above.current);
            if (node == nullptr) {
                return uerr_cod;
            }
            loader_init_branch(index, node);
            if (putnod(node, 0, 1, 0) != 0) {
                return uerr_cod;
            }
            above.nodes = 1;
        }
        above.first = above.current;
        state.level = above;

        // 3. One entry per node of the level below.
        for (LONG child = below_first; child != 0;) {
            TREEBUFF* node = read_node(index, child);
            if (node == nullptr) {
                return uerr_cod;
            }
            const LONG right = relative(node->sucesr);
            if (right == 0) {
                std::memcpy(separator, open_end, static_cast<size_t>(klen));
            } else if (node->leaf != 0) {
                std::memcpy(separator, hghpnt(node), static_cast<size_t>(klen));
            } else {
                std::memcpy(separator, valpnt(node, static_cast<COUNT>(node->nkv)),
                            static_cast<size_t>(klen));
            }
            COUNT rc = loader_append_entry(index, separator, absolute(child));
            if (rc != 0) {
                return rc;
            }
            child = right;
        }
    }
}

}  // namespace

COUNT load_sorted_key(COUNT keyno, const void* key, LONG position, COUNT mode) {
    uerr_cod = 0;
    CTFILE* index = tstfnm(keyno);
    if (index == nullptr) {
        COUNT code = uerr_cod;
        if (keyno == state.keyno) {
            state.keyno = -1;   // the index is gone: its load with it
            direct_release();
        }
        return uerr(code);
    }
    if (index->flmode & SHARED_OR_READONLY) {
        return uerr(SHRD_ERR);
    }
    if (index->clstyp != CLASS_INDEX) {
        return uerr(FMOD_ERR);
    }
    UTEXT value[KEY_LENGTH_LIMIT] = {};
    const COUNT klen = index->length;
    if (mode == LOAD_START || mode == LOAD_NEXT) {
        if (key == nullptr) {
            return uerr(DNUL_ERR);
        }
        std::memcpy(value, key, static_cast<size_t>(klen));
        if (index->autodup) {
            prpdup(value, klen, position);
        }
    }

    switch (mode) {
    case LOAD_START: {
        if (state.keyno >= 0) {
            return uerr(LOAD_STATE_ERR);
        }
        COUNT rc = start_load(index, value);
        if (rc == LOAD_ORDER_ERR) {
            return uerr(rc);   // nothing was started
        }
        if (rc != 0) {
            return fail(rc);
        }
        rc = append_key(index, value, position);
        return rc != 0 ? fail(rc) : 0;
    }
    case LOAD_NEXT: {
        if (state.keyno != keyno) {
            return uerr(LOAD_STATE_ERR);
        }
        TREEBUFF* buf = direct.active ? direct_current() : read_node(index, state.level.current);
        if (buf == nullptr) {
            return fail(uerr_cod);
        }
        if (buf->nkv > 0 &&
            compar(value, valpnt(buf, static_cast<COUNT>(buf->nkv)), klen) <= 0) {
            return uerr(LOAD_ORDER_ERR);
        }
        COUNT rc = append_key(index, value, position);
        return rc != 0 ? fail(rc) : 0;
    }
    case LOAD_FINISH: {
        if (state.keyno != keyno) {
            return uerr(LOAD_STATE_ERR);
        }
        COUNT rc = direct.active ? direct_finish(index) : finish_load(index);
        state.keyno = -1;
        direct_release();
        return rc != 0 ? fail(rc) : 0;
    }
    default:
        return uerr(IUNK_ERR);
    }
}

NINT end_sorted_load(COUNT keyno) {
    if (state.keyno < 0 || state.keyno != keyno) {
        return 0;
    }
    state.keyno = -1;
    if (direct.active) {
        // The nodes built so far reach the file as they would from the
        // node cache, while the index is still open.
        const COUNT saved = uerr_cod;
        if (tstfnm(keyno) == direct.index && direct_store(direct_current()) == 0) {
            direct_complete();
        }
        uerr_cod = saved;
        direct_release();
    }
    return 1;
}

bool sorted_load_direct = true;

COUNT sorted_load_in_progress() { return state.keyno; }

COUNT sorted_load_record_key(COUNT keyno, const void* record, TEXT* key, LONG position,
                             VRLEN reclen) {
    return frmkey(keyno, record, key, position, reclen);
}
