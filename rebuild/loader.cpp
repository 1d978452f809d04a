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
// through) fills its nodes through the engine's node writer for bulk loads,
// which writes every node once, in position order, in large writes, and
// reads each level back in large reads when the level above is built from
// it.  The nodes, their positions and the header come out byte for byte as
// through the node cache; any other load goes through the node cache.
#include "rebuild/loader.h"

#include "engine/le_codec.h"
#include "engine/rebuild_access.h"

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

LONG absolute(LONG relative) { return relative == 0 ? 0 : relative + state.base; }
LONG relative(LONG absolute_position) {
    return absolute_position == 0 ? 0 : absolute_position - state.base;
}

TREEBUFF* read_node(CTFILE* index, LONG rel) {
    return load_node(index, absolute(rel), true);
}

// Returns code, also in uerr_cod.
COUNT loader_error(COUNT code) {
    uerr_cod = code;
    return code;
}

// Ends the load and returns code (the engine error), also in uerr_cod.
COUNT fail(COUNT code) {
    state.keyno = -1;
    bulk_writer_release();
    return loader_error(code != 0 ? code : uerr_cod);
}

// The node a level grows by: an earlier leaf chain's next node when its
// left link fits, else a new node.  Its position (relative) in *rel.
TREEBUFF* loader_get_node(CTFILE* index, LONG* rel) {
    if (state.reuse_head != 0) {
        TREEBUFF* buf = load_node(index, state.reuse_head, true);
        if (buf != nullptr && node_left_link(buf) == absolute(state.level.previous)) {
            LONG position = state.reuse_head;
            state.reuse_head = node_right_link(buf);
            load_renew_node(buf, index, position);
            *rel = relative(position);
            return buf;
        }
        state.reuse_head = 0;
        uerr_cod = 0;
    }
    LONG position = 0;
    TREEBUFF* buf = load_new_node(index, &position);
    if (buf == nullptr) {
        return nullptr;
    }
    *rel = relative(position);
    return buf;
}

void loader_init_leaf(CTFILE* index, TREEBUFF* buf) {
    load_init_node(index, buf, true, absolute(state.level.previous));
}

void loader_init_branch(CTFILE* index, TREEBUFF* buf) { load_init_node(index, buf, false, 0); }

// The index's key length.
COUNT key_length(const CTFILE* index) { return header_values(index).length; }

// Appends an entry (key, record position or child) at the right end of the
// level being built.  0 or the engine error.
COUNT loader_append_entry(CTFILE* index, const UTEXT* key, LONG position) {
    const COUNT klen = key_length(index);
    TREEBUFF* buf = read_node(index, state.level.current);
    if (buf == nullptr) {
        return uerr_cod;
    }
    if (!load_append_if_it_fits(index, buf, key, position)) {
        // 1. The entry did not fit: close the node.
        const bool leaf = node_is_leaf(buf);
        if (load_put_node(buf) != 0) {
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
        load_append_at_end(index, fresh, key, position);
        if (load_put_node(fresh) != 0) {
            return uerr_cod;
        }

        // 3. Link the full node to it.
        TREEBUFF* left = read_node(index, full);
        if (left == nullptr) {
            return uerr_cod;
        }
        set_node_right_link(left, absolute(next));
        if (load_put_node(left) != 0) {
            return uerr_cod;
        }
        buf = read_node(index, next);
        if (buf == nullptr) {
            return uerr_cod;
        }
    }
    if (load_put_node(buf) != 0) {
        return uerr_cod;
    }
    std::memcpy(state.last_key, key, static_cast<size_t>(klen));
    return 0;
}

// loader_append_entry of a direct build: the node being filled is the
// build's own; a full node is written when its right neighbour is known.
COUNT direct_append_entry(CTFILE* index, const UTEXT* key, LONG position) {
    const COUNT klen = key_length(index);
    TREEBUFF* buf = bulk_writer_node();
    if (!load_append_if_it_fits(index, buf, key, position)) {
        const bool leaf = node_is_leaf(buf);
        state.level.previous = state.level.current;
        const LONG next = bulk_writer_new_position();
        if (next == 0) {
            return uerr_cod;
        }
        TREEBUFF* fresh = bulk_writer_spare();
        bulk_writer_init_node(fresh, next);
        if (leaf) {
            loader_init_leaf(index, fresh);
        } else {
            loader_init_branch(index, fresh);
        }
        state.level.nodes += 1;
        state.level.current = next;
        load_append_at_end(index, fresh, key, position);
        set_node_right_link(buf, next);
        const COUNT rc = bulk_writer_store(buf);
        if (rc != 0) {
            return rc;
        }
        bulk_writer_swap();
    }
    std::memcpy(state.last_key, key, static_cast<size_t>(klen));
    return 0;
}

// finish_load of a direct build.
COUNT direct_finish(CTFILE* index) {
    const COUNT klen = key_length(index);
    set_open_end_high_key(bulk_writer_node(), klen);
    UTEXT open_end[KEY_LENGTH_LIMIT];
    std::memset(open_end, OPEN_END_BYTE, sizeof open_end);
    UTEXT separator[KEY_LENGTH_LIMIT];

    for (;;) {
        // 1. The level just built is complete with its last node.
        COUNT rc = bulk_writer_store(bulk_writer_node());
        if (rc != 0) {
            return rc;
        }
        if (state.level.nodes == 1) {
            rc = bulk_writer_complete();
            if (rc != 0) {
                return rc;
            }
            set_index_root(index, state.level.current);
            if (write_index_header(index) != 0) {
                return uerr_cod;
            }
            if (mark_index_changing(index) != 0) {
                return uerr_cod;
            }
            return 0;
        }
        rc = bulk_writer_flush();
        if (rc != 0) {
            return rc;
        }

        // 2. The level above starts with a new node.
        const LONG below_first = state.level.first;
        state.level = LevelState{};
        const LONG first = bulk_writer_new_position();
        if (first == 0) {
            return uerr_cod;
        }
        bulk_writer_init_node(bulk_writer_node(), first);
        loader_init_branch(index, bulk_writer_node());
        state.level.current = first;
        state.level.first = first;
        state.level.nodes = 1;
        // What was read back so far may hold space the new level takes.
        bulk_writer_forget_read_back();

        // 3. One entry per node of the level below, read back in order.
        for (LONG child = below_first; child != 0;) {
            TREEBUFF* node = bulk_writer_read(child);
            if (node == nullptr) {
                return uerr_cod;
            }
            const LONG right = node_right_link(node);
            if (right == 0) {
                std::memcpy(separator, open_end, static_cast<size_t>(klen));
            } else if (node_is_leaf(node)) {
                std::memcpy(separator, node_high_key(node), static_cast<size_t>(klen));
            } else {
                std::memcpy(separator, node_last_key(node),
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
    LONG position = index_root(index);
    for (;;) {
        TREEBUFF* buf = load_node(index, position, false);
        if (buf == nullptr) {
            return uerr_cod;
        }
        const LONG leftmost = position;
        const bool leaf = node_is_leaf(buf);
        LONG rightmost = position;
        LONG nodes = 1;
        while (node_right_link(buf) != 0) {
            rightmost = node_right_link(buf);
            buf = load_node(index, rightmost, false);
            if (buf == nullptr) {
                return uerr_cod;
            }
            ++nodes;
        }
        if (leaf) {
            if (rightmost == 0) {
                engine_fatal(TERR_LOAD_NO_LEAF);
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
            engine_fatal(TERR_LOAD_LEVELS);
        }
        ++state.saved_levels;
        state.saved[state.saved_levels].rightmost = relative(rightmost);
        state.saved[state.saved_levels].nodes = nodes;
        buf = load_node(index, leftmost, false);
        if (buf == nullptr) {
            return uerr_cod;
        }
        if (node_entry_count(buf) == 0) {
            engine_fatal(TERR_LOAD_NO_LEAF);
        }
        position = node_first_child(buf);
        if (position == 0) {
            engine_fatal(TERR_LOAD_NO_LEAF);
        }
    }
}

COUNT start_load(COUNT keyno, CTFILE* index, const UTEXT* key) {
    UTEXT last[KEY_LENGTH_LIMIT];
    state.reuse_head = 0;
    const HeaderValues header = header_values(index);
    state.base = (header.suptyp & SUPERFILE_MEMBER_BIT) ? SUPERFILE_BASE : 0;
    uerr_cod = 0;
    LONG found = LSTKEY(keyno, last);
    if (uerr_cod != 0) {
        return uerr_cod;
    }
    if (found == 0) {
        // Empty index: a fresh leaf level, the earlier leaf chain to reuse.
        state.saved_levels = 0;
        state.level = LevelState{};
        if (index_leaf_anchor(index) != 0) {
            state.reuse_head = index_leaf_anchor(index);
            set_index_leaf_anchor(index, 0);
        }
        LONG first = 0;
        if (bulk_writer_begin(index, sorted_load_direct && state.reuse_head == 0)) {
            first = bulk_writer_new_position();
            if (first == 0) {
                return uerr_cod;
            }
            bulk_writer_init_node(bulk_writer_node(), first);
            loader_init_leaf(index, bulk_writer_node());
        } else {
            TREEBUFF* buf = loader_get_node(index, &first);
            if (buf == nullptr) {
                return uerr_cod;
            }
            loader_init_leaf(index, buf);
            if (load_put_node(buf) != 0) {
                return uerr_cod;
            }
        }
        set_index_leaf_anchor(index, absolute(first));
        if (header.kmem == 0 && write_index_header_lead(index) != 0) {
            return uerr_cod;
        }
        if (write_index_header(index) != 0) {
            return uerr_cod;
        }
        commit_index_file(index);
        state.level.current = first;
        state.level.first = first;
        state.level.previous = 0;
        state.level.nodes = 1;
    } else {
        if (compare_keys(key, last, header.length) <= 0) {
            return LOAD_ORDER_ERR;
        }
        COUNT rc = loader_resume(index);
        if (rc != 0) {
            return rc;
        }
        if (mark_index_changing(index) != 0) {
            return uerr_cod;
        }
    }
    state.keyno = keyno;
    return 0;
}

// Appends a key to the leaf level and counts it.
COUNT append_key(CTFILE* index, const UTEXT* key, LONG position) {
    COUNT rc = bulk_writer_active() ? direct_append_entry(index, key, position)
                             : loader_append_entry(index, key, position);
    if (rc != 0) {
        return rc;
    }
    if (mark_index_changing(index) != 0) {
        return uerr_cod;
    }
    count_index_key(index);
    return 0;
}

// Builds the levels above the leaves and sets the root.
COUNT finish_load(CTFILE* index) {
    const COUNT klen = key_length(index);
    TREEBUFF* buf = read_node(index, state.level.current);
    if (buf == nullptr) {
        return uerr_cod;
    }
    set_open_end_high_key(buf, klen);
    if (load_put_node(buf) != 0) {
        return uerr_cod;
    }
    UTEXT open_end[KEY_LENGTH_LIMIT];
    std::memset(open_end, OPEN_END_BYTE, sizeof open_end);
    UTEXT separator[KEY_LENGTH_LIMIT];

    for (int level = 1;; ++level) {
        // 1. A level of one node holds the root.
        if (state.level.nodes == 1) {
            set_index_root(index, absolute(state.level.current));
            if (write_index_header(index) != 0) {
                return uerr_cod;
            }
            if (mark_index_changing(index) != 0) {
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
            if (node_right_link(node) != 0) {
                engine_fatal(TERR_LOAD_RIGHT_LINK);
            }
            // Its last entry named the old rightmost node below, which is
            // entered again with its new separator.
            node_drop_last_entry(node);
            if (load_put_node(node) != 0) {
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
            if (load_put_node(node) != 0) {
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
            const LONG right = relative(node_right_link(node));
            if (right == 0) {
                std::memcpy(separator, open_end, static_cast<size_t>(klen));
            } else if (node_is_leaf(node)) {
                std::memcpy(separator, node_high_key(node), static_cast<size_t>(klen));
            } else {
                std::memcpy(separator, node_last_key(node),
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
    CTFILE* index = load_index(keyno);
    if (index == nullptr) {
        COUNT code = uerr_cod;
        if (keyno == state.keyno) {
            state.keyno = -1;   // the index is gone: its load with it
            bulk_writer_release();
        }
        return loader_error(code);
    }
    const HeaderValues header = header_values(index);
    if (header.flmode & SHARED_OR_READONLY) {
        return loader_error(SHRD_ERR);
    }
    if (header.clstyp != CLASS_INDEX) {
        return loader_error(FMOD_ERR);
    }
    UTEXT value[KEY_LENGTH_LIMIT] = {};
    const COUNT klen = header.length;
    if (mode == LOAD_START || mode == LOAD_NEXT) {
        if (key == nullptr) {
            return loader_error(DNUL_ERR);
        }
        std::memcpy(value, key, static_cast<size_t>(klen));
        if (header.autodup) {
            put_duplicate_suffix(value, klen, position);
        }
    }

    switch (mode) {
    case LOAD_START: {
        if (state.keyno >= 0) {
            return loader_error(LOAD_STATE_ERR);
        }
        COUNT rc = start_load(keyno, index, value);
        if (rc == LOAD_ORDER_ERR) {
            return loader_error(rc);   // nothing was started
        }
        if (rc != 0) {
            return fail(rc);
        }
        rc = append_key(index, value, position);
        return rc != 0 ? fail(rc) : 0;
    }
    case LOAD_NEXT: {
        if (state.keyno != keyno) {
            return loader_error(LOAD_STATE_ERR);
        }
        TREEBUFF* buf = bulk_writer_active() ? bulk_writer_node() : read_node(index, state.level.current);
        if (buf == nullptr) {
            return fail(uerr_cod);
        }
        if (node_entry_count(buf) > 0 &&
            compare_keys(value, node_last_key(buf), klen) <= 0) {
            return loader_error(LOAD_ORDER_ERR);
        }
        COUNT rc = append_key(index, value, position);
        return rc != 0 ? fail(rc) : 0;
    }
    case LOAD_FINISH: {
        if (state.keyno != keyno) {
            return loader_error(LOAD_STATE_ERR);
        }
        COUNT rc = bulk_writer_active() ? direct_finish(index) : finish_load(index);
        state.keyno = -1;
        bulk_writer_release();
        return rc != 0 ? fail(rc) : 0;
    }
    default:
        return loader_error(IUNK_ERR);
    }
}

NINT end_sorted_load(COUNT keyno) {
    if (state.keyno < 0 || state.keyno != keyno) {
        return 0;
    }
    state.keyno = -1;
    if (bulk_writer_active()) {
        // The nodes built so far reach the file as they would from the
        // node cache, while the index is still open.
        const COUNT saved = uerr_cod;
        if (load_index(keyno) == bulk_writer_index() && bulk_writer_store(bulk_writer_node()) == 0) {
            bulk_writer_complete();
        }
        uerr_cod = saved;
        bulk_writer_release();
    }
    return 1;
}

bool sorted_load_direct = true;

COUNT sorted_load_in_progress() { return state.keyno; }

COUNT sorted_load_record_key(COUNT keyno, const void* record, TEXT* key, LONG position,
                             VRLEN reclen) {
    return record_key(keyno, record, key, position, reclen);
}
