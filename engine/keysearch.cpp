// Key search and the current key of an index.
#include "engine/keysearch.h"

#include "engine/errors.h"
#include "engine/filectl.h"
#include "engine/fileio.h"
#include "engine/le_codec.h"
#include "engine/memory.h"
#include "engine/nodecache.h"

#include <cstring>

// The path of the last descent: slot 1 holds the branch node at the root's level, slot btlev the
// parent of the leaf, and slot 0 is unused. insert and delupl walk it back upwards.
LONG ct_npath[MAX_BRANCH_LEVELS + 2];
COUNT ct_nelem[MAX_BRANCH_LEVELS + 2];
// This array and ct_tight are filled only when the descent records tightness, so delpbm must not
// be asked after any other descent.
COUNT ct_melem[MAX_BRANCH_LEVELS + 2];
COUNT ct_tight[MAX_BRANCH_LEVELS + 2];
// Levels of the path not yet used up. insert and delupl lower it as they climb, so a new operation
// has to descend again before it relies on the path.
COUNT btlev = 0;
// The node fndkey reached last on its way down, while ct_fnode is the leaf where the search ended;
// the two differ when the search moved sideways.
LONG ct_lnode = 0;
LONG ct_fnode = 0;
LONG ct_nwnod = 0;
// Shared work buffer for the complete key of an insertion or deletion; the next such call
// overwrites it.
UTEXT ct_dupkey[KEY_LENGTH_LIMIT];
UTEXT spkey[KEY_LENGTH_LIMIT];

CTFILE* key_index(COUNT keyno) {
    CTFILE* index = tstfnm(keyno);
    if (index == nullptr) return nullptr;
    // A variable-length data file is also the index of its free space.
    if (index->clstyp != CLASS_INDEX && index->clstyp != CLASS_VARLEN) {
        uerr(FMOD_ERR);
        return nullptr;
    }
    return index;
}

// The index length includes the 4 suffix bytes of an index with duplicates. For a length of 12, 8
// bytes come from target and the position fills the last 4, so target needs no room for the
// suffix.
void assemble_full_key(const CTFILE* index, const void* target, LONG position, UTEXT* out) {
    if (index->autodup) {
        std::memcpy(out, target, size_t(index->length - 4));
        prpdup(out, index->length, position);
    } else {
        std::memcpy(out, target, size_t(index->length));
    }
}

// Logs the damage under the host's name and returns BMEM_ERR, so that a caller can report and
// leave in one statement.
COUNT index_damaged(CTFILE* index) {
    ctrcvlog(index_host(index)->flname, BMEM_ERR);
    return uerr(BMEM_ERR);
}

// Upper limit for the number of nodes, taken from the file size: 65536 bytes with nodes of 2048
// give 32 + 2 = 34. A walk that takes more steps must be going round in a cycle, and the callers
// then report a damaged index.
LONG index_node_bound(CTFILE* index) {
    const CTFILE* host = index_host(index);
    const LONG size = host->recsiz > 0 ? host->recsiz : 128;
    return (host->numrec > 0 ? host->numrec / size : 0) + 2;
}

namespace {

// Margin by which replacing a separator can grow a node: under pad
// compression alone the new separator is at most one key longer; with
// leading compression the successor can also lose its lead, so two whole
// entries are allowed for.
uint32_t separator_margin(TREEBUFF* buf) {
    if (buf->ktipe & KTYPE_LEADING) return 2u * uint32_t(node_max_entry(buf));
    return uint32_t(buf->klen);
}

}  // namespace

// Returns the leaf where key belongs, with ct_elm and ct_tky set by the last nodser call. Null
// with uerr_cod -3 asks the caller to start again from the root; null with another code is an
// error. The path arrays and btlev describe the way down.
TREEBUFF* descend_to_leaf(CTFILE* index, const UTEXT* key, COUNT no_entry_fatal,
                          COUNT no_leaf_fatal, bool record_tightness) {
    btlev = 0;
    LONG pos = index->root;
    TREEBUFF* buf = nullptr;
    const LONG bound = index_node_bound(index) + MAX_BRANCH_LEVELS + 2;
    for (LONG steps = 0;; ++steps) {
        if (steps > bound) {
            index_damaged(index);
            return nullptr;
        }
        buf = ctgetnod(NODE_PLAIN, pos, index);
        if (buf == nullptr) return nullptr;
        if (buf->leaf) break;
        const COUNT r = nodser(buf, key, 'L');
        // The key lies beyond this node, as after a split whose separator is not yet posted above.
        // The step right adds no level, so the path records the node from which the descent really
        // went down.
        if (r == -1) {
            pos = buf->sucesr;
        } else if (r == -2) {
            terr(no_entry_fatal);
        } else if (r == -3) {
            uerr_cod = -3;
            return nullptr;
        } else {
            if (++btlev > MAX_BRANCH_LEVELS) terr(TERR_INSERT_LEVELS);
            ct_npath[btlev] = pos;
            ct_nelem[btlev] = r;
            if (record_tightness) {
                ct_melem[btlev] = COUNT(buf->nkv);
                // A node is tight when a replaced separator might not fit: with 1960 bytes in use,
                // a margin of 60 and a maximum of 2000, 2020 exceeds the limit and the flag is 1.
                ct_tight[btlev] = uint32_t(buf->nkb) + separator_margin(buf) > buf->maxb ? 1 : 0;
            }
            pos = nodpnt(buf, r);
        }
        if (pos == 0) terr(no_leaf_fatal);
    }
    // The leaf may have been split as well, so the search goes on through its right neighbours if
    // necessary.
    return movrgt(key, index, buf, 0);
}

namespace {

// Reads the entry's key into out (klen bytes).
void copy_key(TREEBUFF* buf, COUNT n, UTEXT* out) {
    std::memcpy(out, valpnt(buf, n), size_t(buf->klen));
}

// A retnod of 0 means that there is no current key; NXTKEY and PRVKEY then return 0.
void clear_current_key(CTFILE* index) {
    index->retnod = 0;
    index->retelm = 0;
}

// Makes (node, entry) with the key value the index's current key and hands
// the key to the caller.
LONG take_entry(CTFILE* index, TREEBUFF* buf, COUNT n, void* idxval) {
    UTEXT key[KEY_LENGTH_LIMIT];
    copy_key(buf, n, key);
    const LONG position = drnpnt(buf, n);
    index->retnod = buf->nodeid;
    index->retelm = n;
    std::memcpy(index->keyl, key, size_t(index->length));
    if (idxval != nullptr) std::memcpy(idxval, key, size_t(index->length));
    return position;
}

enum class Descent { found, restart, failed };

}  // namespace

// Strategies: E equal, G not below, H above, M not above, N below the target. With keys 10, 20, 30
// and target 20, E, G and M find 20, H finds 30 and N finds 10; for target 25, G and H find 30, M
// and N find 20, and E finds nothing. Returns the record position or 0, and leaves the place
// reached in ct_fnode and ct_elm.
LONG fndkey(CTFILE* index, const UTEXT* target, TEXT strategy, UTEXT* idxval) {
    ct_lnode = ct_fnode = 0;
    const TEXT leaf_strategy = (strategy == 'E' || strategy == 'M' || strategy == 'N') ? 'E' : 'S';
    const LONG bound = index_node_bound(index) + MAX_BRANCH_LEVELS + 2;
    for (int restarts = 0;; ++restarts) {
        if (restarts > MAX_RESTARTS) ctcatend(0, 57, index->filnum, ct_lnode);
        LONG pos = index->root;
        if (pos == 0) {
            ct_elm = 0;
            return 0;
        }
        // 1. Down the branch levels.
        TREEBUFF* buf = nullptr;
        bool restart = false;
        LONG steps = 0;
        for (;;) {
            // steps also counts the sideways moves further down, so one limit covers the whole
            // attempt; a restart begins again at 0.
            if (++steps > bound) return index_damaged(index), 0;
            buf = ctgetnod(NODE_PLAIN, pos, index);
            if (buf == nullptr) return 0;
            ct_lnode = pos;
            if (buf->leaf) break;
            const COUNT r = nodser(buf, target, 'L');
            if (r == -3) {
                restart = true;
                break;
            }
            if (r == -2) terr(TERR_SEARCH_NO_ENTRY);
            pos = r == -1 ? buf->sucesr : nodpnt(buf, r);
            if (pos == 0) terr(TERR_SEARCH_NO_LEAF);
        }
        if (restart) continue;

        // 2. In the leaf level, moving right while the target lies beyond.
        COUNT r = nodser(buf, target, leaf_strategy);
        if (r == -3) continue;
        while (r == -1 && !restart) {
            if (buf->sucesr == 0) {
                r = -2;
                // Beyond the last leaf the target's place is after the final entry. With 5 entries
                // ct_elm becomes 6, and strategies M and N then step back to entry 5.
                ct_elm = COUNT(buf->nkv + 1);
                break;
            }
            if (++steps > bound) return index_damaged(index), 0;
            pos = buf->sucesr;
            buf = ctgetnod(NODE_PLAIN, pos, index);
            if (buf == nullptr) return 0;
            r = nodser(buf, target, leaf_strategy);
            if (r == -3) restart = true;
        }
        if (restart) continue;
        ct_fnode = buf->nodeid;
        COUNT elm = ct_elm;
        bool found = r > 0;

        if (strategy == 'H' && found && ct_tky == 0) {
            // 3. The next entry after an equal one.
            ++elm;
            // A loop and not a single step, because the leaves to the right may be empty.
            while (elm > COUNT(buf->nkv)) {
                if (buf->sucesr == 0) {
                    found = false;
                    break;
                }
                if (++steps > bound) return index_damaged(index), 0;
                buf = ctgetnod(NODE_PLAIN, buf->sucesr, index);
                if (buf == nullptr) return 0;
                if (buf->predsr == RELEASED_NODE) {
                    restart = true;
                    break;
                }
                elm = 1;
            }
        } else if (strategy == 'N' || (strategy == 'M' && !(found && ct_tky == 0))) {
            // 4. The entry before the insertion point.
            elm = COUNT((elm == 0 ? 1 : elm) - 1);
            // A preceding entry is assumed until the walk runs out of leaves on the left.
            found = true;
            // For an insertion point at entry 1, elm is 0 here and the last entry of the left leaf
            // is taken; an empty leaf gives 0 again and the walk goes on.
            while (elm < 1) {
                if (buf->predsr == 0) {
                    found = false;
                    break;
                }
                if (++steps > bound) return index_damaged(index), 0;
                buf = ctgetnod(NODE_PLAIN, buf->predsr, index);
                if (buf == nullptr) return 0;
                if (buf->predsr == RELEASED_NODE) {
                    restart = true;
                    break;
                }
                elm = COUNT(buf->nkv);
            }
        } else if (strategy == 'G' || strategy == 'H') {
            found = found && elm >= 1 && elm <= COUNT(buf->nkv);
        }
        if (restart) continue;

        // Set again because the steps above may have ended in another leaf. Both values are stored
        // before the test of found, since EQLKEY remembers them after a miss too.
        ct_fnode = buf->nodeid;
        ct_elm = elm;
        if (!found) return 0;
        if (idxval != nullptr) copy_key(buf, elm, idxval);
        return drnpnt(buf, elm);
    }
}

// A miss also moves retnod and retelm, but keyl keeps the last key found. Since check_remembered
// compares the entry with keyl, a following NXTKEY or PRVKEY still continues from that older key.
LONG EQLKEY(COUNT keyno, const void* target) {
    uerr_cod = 0;
    CTFILE* index = key_index(keyno);
    if (index == nullptr) return 0;
    if (target == nullptr) return uerr(BKEY_ERR), 0;
    const LONG result = fndkey(index, static_cast<const UTEXT*>(target), 'E', nullptr);
    index->retelm = ct_elm;
    index->retnod = ct_fnode;
    if (result != 0) std::memmove(index->keyl, target, size_t(index->length));
    return result;
}

// The key found goes through a local buffer, so idxval may be the same memory as target. A miss
// returns before anything is stored and leaves the current key as it was.
LONG ser(COUNT keyno, const void* target, void* idxval, TEXT strategy) {
    uerr_cod = 0;
    CTFILE* index = key_index(keyno);
    if (index == nullptr) return 0;
    if (target == nullptr) return uerr(BKEY_ERR), 0;
    UTEXT key[KEY_LENGTH_LIMIT];
    const LONG result = fndkey(index, static_cast<const UTEXT*>(target), strategy, key);
    if (result == 0) return 0;
    index->retelm = ct_elm;
    index->retnod = ct_fnode;
    std::memcpy(index->keyl, key, size_t(index->length));
    if (idxval != nullptr) std::memcpy(idxval, key, size_t(index->length));
    return result;
}

LONG GTEKEY(COUNT keyno, const void* target, void* idxval) { return ser(keyno, target, idxval, 'G'); }
LONG GTKEY(COUNT keyno, const void* target, void* idxval) { return ser(keyno, target, idxval, 'H'); }
LONG LTKEY(COUNT keyno, const void* target, void* idxval) { return ser(keyno, target, idxval, 'N'); }
LONG LTEKEY(COUNT keyno, const void* target, void* idxval) { return ser(keyno, target, idxval, 'M'); }

namespace {

// The first (last false) or last entry of an index: down the first (last)
// children, then past empty leaves to the right (left).
LONG end_key(COUNT keyno, void* idxval, bool last) {
    uerr_cod = 0;
    CTFILE* index = key_index(keyno);
    if (index == nullptr) return 0;
    const COUNT no_leaf = last ? TERR_LAST_NO_LEAF : TERR_FIRST_NO_LEAF;
    const LONG bound = index_node_bound(index) + MAX_BRANCH_LEVELS + 2;
    for (int restarts = 0;; ++restarts) {
        if (restarts > MAX_RESTARTS) ctcatend(0, 57, keyno, index->root);
        // Cleared first, so that an empty index or a failed read leaves no current key behind.
        clear_current_key(index);
        LONG pos = index->root;
        if (pos == 0) return 0;
        TREEBUFF* buf = nullptr;
        bool restart = false;
        LONG steps = 0;
        for (;;) {
            if (++steps > bound) return index_damaged(index), 0;
            buf = ctgetnod(NODE_PLAIN, pos, index);
            if (buf == nullptr) return 0;
            if (buf->predsr == RELEASED_NODE) {
                restart = true;
                break;
            }
            if (buf->leaf) break;
            // The parent's last entry need not lead to the last node, because a split can leave a
            // new right neighbour without a separator. Following the right links on every level
            // finds it.
            if (last && buf->sucesr != 0) {
                pos = buf->sucesr;  // the rightmost node of this level first
                continue;
            }
            if (buf->nkv == 0) terr(no_leaf);
            pos = nodpnt(buf, last ? COUNT(buf->nkv) : COUNT(1));
            if (pos == 0) terr(no_leaf);
        }
        while (!restart && buf->nkv == 0) {
            const LONG next = last ? buf->predsr : buf->sucesr;
            // Every leaf up to the end is empty: the result is 0 with no error and no current key.
            if (next == 0) return 0;
            if (++steps > bound) return index_damaged(index), 0;
            buf = ctgetnod(NODE_PLAIN, next, index);
            if (buf == nullptr) return 0;
            if (buf->predsr == RELEASED_NODE) restart = true;
        }
        if (restart) continue;
        return take_entry(index, buf, last ? COUNT(buf->nkv) : COUNT(1), idxval);
    }
}

}  // namespace

LONG FRSKEY(COUNT keyno, void* idxval) { return end_key(keyno, idxval, false); }
LONG LSTKEY(COUNT keyno, void* idxval) { return end_key(keyno, idxval, true); }

namespace {

// Whether the remembered current key is still where it was: the node is
// live and its entry retelm still holds keyl.  kChanged: search again from
// the key value; kFailed: the read failed otherwise.
enum class Remembered { valid, changed, failed };

// Insertions and deletions shift entries without touching retelm. If the key was entry 4 and a
// smaller one was inserted before it, entry 4 no longer equals keyl, and the caller searches by
// value instead.
Remembered check_remembered(CTFILE* index, TREEBUFF** out) {
    TREEBUFF* buf = ctgetnod(NODE_PLAIN, index->retnod, index);
    // A node that cannot be read as part of this index may have been given up since, so BMEM_ERR
    // leads to a new search, which clears the code; other errors end the call.
    if (buf == nullptr) return uerr_cod == BMEM_ERR ? Remembered::changed : Remembered::failed;
    if (buf->predsr == RELEASED_NODE || index->retelm < 1 || index->retelm > COUNT(buf->nkv))
        return Remembered::changed;
    if (compar(valpnt(buf, index->retelm), reinterpret_cast<const UTEXT*>(index->keyl),
               index->length) != 0)
        return Remembered::changed;
    *out = buf;
    return Remembered::valid;
}

// ser with the current key value as target, which ser may overwrite.
LONG search_from_current(COUNT keyno, CTFILE* index, void* idxval, TEXT strategy) {
    UTEXT target[KEY_LENGTH_LIMIT];
    std::memcpy(target, index->keyl, size_t(index->length));
    return ser(keyno, target, idxval, strategy);
}

}  // namespace

// Continues from the remembered node and entry as long as they still hold keyl, which saves the
// descent. A result of 0 means the end of the index or no current key when uerr_cod is 0, and a
// failure otherwise.
LONG NXTKEY(COUNT keyno, void* idxval) {
    uerr_cod = 0;
    CTFILE* index = key_index(keyno);
    if (index == nullptr || index->retnod == 0) return 0;
    TREEBUFF* buf = nullptr;
    switch (check_remembered(index, &buf)) {
    case Remembered::failed: return 0;
    case Remembered::changed: return search_from_current(keyno, index, idxval, 'H');
    case Remembered::valid: break;
    }
    const LONG bound = index_node_bound(index) + 1;
    COUNT elm = index->retelm;
    for (LONG steps = 0;; ++steps) {
        if (elm + 1 <= COUNT(buf->nkv)) return take_entry(index, buf, COUNT(elm + 1), idxval);
        // The last entry of the last leaf stays current when nothing follows.
        if (buf->sucesr == 0) return 0;
        if (steps > bound) return index_damaged(index), 0;
        const LONG right_of = buf->nodeid;
        buf = ctgetnod(NODE_PLAIN, buf->sucesr, index);
        if (buf == nullptr) return 0;
        // The neighbour was released after this leaf had been read. keyl has not changed yet, so a
        // search for the first key above it finds the right successor.
        if (buf->predsr == RELEASED_NODE) return search_from_current(keyno, index, idxval, 'H');
        // Leaves are linked both ways: a neighbour that does not link back
        // means a damaged file (a scan would never end on a cycle).
        if (buf->predsr != right_of) return index_damaged(index), 0;
        // The next round asks for entry 1; an empty leaf fails that test and the loop moves on to
        // the right.
        elm = 0;
    }
}

// Mirror image of NXTKEY: entries downwards, leaves through predsr, and strategy N when the
// remembered place is no longer valid.
LONG PRVKEY(COUNT keyno, void* idxval) {
    uerr_cod = 0;
    CTFILE* index = key_index(keyno);
    if (index == nullptr || index->retnod == 0) return 0;
    TREEBUFF* buf = nullptr;
    switch (check_remembered(index, &buf)) {
    case Remembered::failed: return 0;
    case Remembered::changed: return search_from_current(keyno, index, idxval, 'N');
    case Remembered::valid: break;
    }
    const LONG bound = index_node_bound(index) + 1;
    COUNT elm = index->retelm;
    for (LONG steps = 0;; ++steps) {
        if (elm - 1 >= 1) return take_entry(index, buf, COUNT(elm - 1), idxval);
        // The first entry of the first leaf stays current when nothing precedes.
        if (buf->predsr == 0) return 0;
        if (steps > bound) return index_damaged(index), 0;
        const LONG left_of = buf->nodeid;
        buf = ctgetnod(NODE_PLAIN, buf->predsr, index);
        if (buf == nullptr) return 0;
        if (buf->predsr == RELEASED_NODE) return search_from_current(keyno, index, idxval, 'N');
        // When a leaf splits, insert updates the left link of the right neighbour last. If that
        // write failed, the link skips the new leaf, so the scan stops with PRDS_ERR before it can
        // miss keys.
        if (buf->sucesr != left_of) return uerr(PRDS_ERR), 0;
        // One past the end, so that elm - 1 names the last entry; in an empty leaf it is 0 and the
        // walk goes further left.
        elm = COUNT(buf->nkv + 1);
    }
}

// Position of the entry offset places from the current one, looked up in the remembered leaf
// alone. The entry is not compared with keyl, so after other changes to the leaf the result is no
// more than a hint. It gives 0 if the node is released or no longer a leaf of this index.
LONG nearby_position(COUNT keyno, COUNT offset) {
    CTFILE* index = tstifnm(keyno);
    if (index == nullptr || index->clstyp != CLASS_INDEX || index->retnod == 0) return 0;
    TREEBUFF* buf = ctgetnod(NODE_PROBE, index->retnod, index);
    if (buf == nullptr || buf->keynm != index || buf->leaf != 1 || buf->predsr == RELEASED_NODE)
        return 0;
    return peek_drnpnt(buf, COUNT(index->retelm + offset));
}

LONG seqikey(COUNT keyno, void* idxval, COUNT direction) {
    CTFILE* index = key_index(keyno);
    if (index == nullptr) return 0;
    // Makes the current record's key the starting point. retnod and retelm stay as they are; if
    // their entry does not hold this key, NXTKEY or PRVKEY searches for it by value. Without a
    // remembered node both return 0.
    std::memmove(index->keyl, index->keyp, size_t(index->length));
    return direction == 1 ? NXTKEY(keyno, idxval) : PRVKEY(keyno, idxval);
}

LONG GETCURP(COUNT datno) {
    CTFILE* ctnum = tstifnm(datno);
    return ctnum == nullptr ? 0 : ctnum->curp;
}

void* GETCURK(COUNT keyno, void* idxval, VRLEN* plen) {
    CTFILE* index = tstifnm(keyno);
    if (index == nullptr) return nullptr;
    if (index->clstyp != CLASS_INDEX) {
        uerr(FMOD_ERR);
        return nullptr;
    }
    // The plen field is a flag, 1 for a key and 0 for a null key, which is why the length reported
    // below comes from index->length.
    if (index->plen == 0) {
        if (plen != nullptr) *plen = 0;
        return nullptr;
    }
    if (plen != nullptr) *plen = index->length;
    // Without a buffer the caller gets the index's own storage, whose content changes with the
    // current key.
    if (idxval == nullptr) return index->keyp;
    std::memcpy(idxval, index->keyp, size_t(index->length));
    return idxval;
}

// Copies the key last found by a search, whereas GETCURK gives the key of the current record. The
// caller must supply a buffer of the index length; it is filled with zeros when there is no
// current key.
void* GETCURKL(COUNT keyno, void* idxval) {
    CTFILE* index = tstifnm(keyno);
    if (index == nullptr) return nullptr;
    if (index->clstyp != CLASS_INDEX) {
        uerr(FMOD_ERR);
        return nullptr;
    }
    if (idxval == nullptr) return nullptr;
    if (index->retnod != 0)
        std::memcpy(idxval, index->keyl, size_t(index->length));
    else
        std::memset(idxval, 0, size_t(index->length));
    return idxval;
}

LONG IDXENT(COUNT keyno) {
    uerr_cod = 0;
    CTFILE* ctnum = tstfnm(keyno);
    if (ctnum == nullptr) return 0;
    // A variable-length data file passes, since it also serves as the index of its free space.
    if (ctnum->clstyp == CLASS_DATA) {
        uerr(FMOD_ERR);
        return 0;
    }
    return ctnum->nument;
}

namespace {

// Copies a NUL-terminated name of at most size bytes from a parameter block.
bool block_name(const char* from, size_t size, char* to, size_t to_size) {
    size_t n = 0;
    while (n < size && from[n] != '\0') ++n;
    // The name may fill its field without a terminator, but it must leave room for one in the
    // destination; an empty name is refused.
    if (n == 0 || n >= to_size) return false;
    std::memcpy(to, from, n);
    to[n] = '\0';
    return true;
}

}  // namespace

// Writes one record per index entry to a new file, in key order: the key without its duplicates
// suffix, then the position in 4 bytes. Returns the number written; 0 is also the result for an
// empty index, so uerr_cod tells that from a failure.
LONG ctdidx(COUNT memno, const char* block) {
    uerr_cod = 0;
    // 1. The dump file, outside the file-number table and never closed
    //    virtually.
    CTFILE dump{};
    dump.fd = -1;
    dump.chnacs = FILE_SPECIAL;
    if (block == nullptr ||
        !block_name(block + KEY_DUMP_FILE_NAME, CT_NAME_MAX, dump.flname, sizeof dump.flname))
        return uerr(DCRAT_ERR), 0;
    dump.fd = mbcrat(&dump, PERMANENT);
    if (dump.fd < 0) return uerr(uerr_cod == DOPN_ERR ? DOPN_ERR : DCRAT_ERR), 0;

    char name[KEY_DUMP_INDEX_NAME_SIZE + 1];
    // Stays or becomes -1 unless the index was opened, so that the end closes only what is open.
    COUNT filno = -1;
    LONG written = 0;
    COUNT err = 0;
    if (!block_name(block + KEY_DUMP_INDEX_NAME, KEY_DUMP_INDEX_NAME_SIZE, name, sizeof name)) {
        err = FNAM_ERR;
    } else if (std::strchr(name, SUPERFILE_SEPARATOR) != nullptr) {
        // 2. Superfile members are not built in this engine.
        err = SOPN_ERR;
    } else if ((filno = AVLFILNUM(1)) < 0) {
        err = FUSE_ERR;
    } else if ((err = OPNFIL(filno, name, HOSTOPEN)) != 0) {
        filno = -1;
    } else if (tstfnm(filno)->clstyp != CLASS_INDEX) {
        err = FMOD_ERR;
    } else if (memno < 0 || memno > tstfnm(filno)->nmem) {
        err = KMEM_ERR;
    } else {
        // 3. Every key from the first on.
        const COUNT keyno = COUNT(filno + memno);
        // Members follow their host in the file numbers: host 7 with memno 2 is file 9, and memno
        // 0 is the host itself.
        CTFILE* index = tstfnm(keyno);
        const COUNT length = index->length;
        // With duplicates and a length of 12, 8 key bytes and the position make records of 12
        // bytes; the third one starts at offset 24. Without duplicates the same length gives 16
        // bytes.
        const COUNT stored = COUNT(index->autodup ? length - 4 : length);
        UTEXT key[KEY_LENGTH_LIMIT];
        UTEXT record[KEY_LENGTH_LIMIT + 4];
        for (LONG pos = FRSKEY(keyno, key); pos != 0 && err == 0; pos = NXTKEY(keyno, key)) {
            std::memcpy(record, key, size_t(stored));
            le::put_long(record + stored, pos);
            err = ctsysio(CTWRITE, dump.fd, written * (stored + 4), record, stored + 4, nullptr);
            if (err == 0) ++written;
        }
        // The scan also ends with 0 when a read failed, so the code left by FRSKEY or NXTKEY
        // decides whether the dump is complete.
        if (err == 0) err = uerr_cod;
    }
    // 4. Close what was opened; the first error wins.
    if (mbclos(&dump, PERMANENT) != 0 && err == 0) err = CLOSE_ERR;
    if (filno >= 0) {
        const COUNT closed = CLSFIL(filno, 0);
        if (err == 0) err = closed;
    }
    if (err != 0) return uerr(err), 0;
    return written;
}
