// Key deletion and node release.  Nodes are never merged: only an empty
// leaf with neighbours on both sides is released, and a branch node only
// when it has lost its last entry.
#include "engine/keysearch.h"

#include "engine/errors.h"
#include "engine/filectl.h"
#include "engine/nodecache.h"

#include <cstring>


// Tells ctdelkey whether taking a leaf out of the tree could overflow an ancestor. A changed
// separator travels up as long as the entry followed was the last of its node: an earlier entry
// ends the walk with 0, a tight node met before that gives 1. It reads the arrays that
// descend_to_leaf fills when record_tightness is set.
NINT delpbm(COUNT level) {
    for (COUNT l = level; l >= 1; --l) {
        if (ct_tight[l]) return 1;
        if (ct_nelem[l] != ct_melem[l]) return 0;
    }
    return 0;
}

// Pushes the node on the host's chain of released nodes: sucesr takes the old head and delstk this
// position, so newnod reuses the latest one first. RELEASED_NODE in predsr is the mark by which
// key scans notice that they must search again. Both links are overwritten here, so a caller that
// needs them must read them before.
void rtnode(TREEBUFF* buf, LONG position, CTFILE* index) {
    if (buf->nodeid != position) terr(TERR_RELEASE_BUFFER);
    CTFILE* host = index_host(index);
    buf->sucesr = host->delstk;
    host->delstk = position;
    buf->predsr = RELEASED_NODE;
    // Released nodes belong to the file's chain, not to a member.
    buf->keynm = host;
    buf->keyid = host->filnum;
    buf->hstid = host->filnum;
    putnod(buf, 0, 1, 0);
    if (host->flmode & WRITETHRU) filhdr(host);
}

// Links the left neighbour of a released branch node to right. It relies on delupl having just
// lowered btlev, so that btlev + 1 is the level of parent. If the node hung on entry 1 of its
// parent and the parent on entry 3 of the level above, the loop climbs once, takes entry 2 there
// and then the last child of that node.
COUNT updprd(LONG, LONG parent, CTFILE* index, COUNT entry, LONG right) {
    // Branch nodes have no left link: find the left neighbour through the
    // path, climbing while the entry followed was the first of its node.
    COUNT level = COUNT(btlev + 1);
    LONG node = parent;
    COUNT elm = entry;
    COUNT climbed = 0;
    while (elm == 1 && level > 1) {
        --level;
        node = ct_npath[level];
        elm = ct_nelem[level];
        ++climbed;
    }
    if (elm == 1) return 0;  // the released node was the leftmost of its level
    TREEBUFF* buf = ctgetnod(NODE_PLAIN, node, index);
    if (buf == nullptr) return uerr_cod;
    LONG child = nodpnt(buf, COUNT(elm - 1));
    for (COUNT i = 0; i < climbed; ++i) {
        buf = ctgetnod(NODE_PLAIN, child, index);
        if (buf == nullptr) return uerr_cod;
        if (buf->nkv == 0 || buf->leaf) return index_damaged(index);
        child = nodpnt(buf, COUNT(buf->nkv));
    }
    buf = ctgetnod(NODE_CHANGE, child, index);
    if (buf == nullptr) return uerr_cod;
    buf->sucesr = right;
    return putnod(buf, COUNT(buf->nkv), 1, 0);
}

// Removes the entry of a released leaf from its parent, using up the path saved by the descent
// from btlev upwards. A branch node that thereby becomes empty is released as well and the loop
// repeats one level higher; otherwise the separators above are corrected and the work ends.
COUNT delupl(LONG right, CTFILE* index) {
    LONG released = 0;
    for (int pass = 0;; ++pass) {
        if (btlev < 1) terr(TERR_RELEASE_NO_PARENT);
        const LONG node = ct_npath[btlev];
        const COUNT elm = ct_nelem[btlev];
        btlev = COUNT(btlev - 1);
        if (pass > 0) {
            const COUNT err = updprd(released, node, index, elm, right);
            if (err != 0) return err;
        }
        TREEBUFF* buf = ctgetnod(NODE_PARENT, node, index);
        if (buf == nullptr) return uerr_cod;

        if (btlev == 0 && buf->nkv < 3) {
            // A root left with one child hands the root over.
            if (elm != 1) terr(TERR_ROOT_NOT_FIRST);
            // ctdelkey keeps the last leaf of the index, so the last branch of each level keeps an
            // entry too. Of two children the emptied one is therefore the first, and right is the
            // one that remains.
            if (right == 0) terr(TERR_ROOT_NO_NEIGHBOUR);
            index->root = right;
            COUNT err = wrthdr(index);
            if (err != 0) return err;
            buf = ctgetnod(NODE_CHANGE, node, index);
            if (buf == nullptr) return uerr_cod;
            rtnode(buf, node, index);
            return 0;
        }

        if (elm < 1 || elm > COUNT(buf->nkv)) return index_damaged(index);
        valpnt(buf, elm);
        const bool was_last = elm == COUNT(buf->nkv);
        UTEXT high[KEY_LENGTH_LIMIT];
        // The separator loop needs high only when elm is above 1: a last entry that is also the
        // first leaves the node empty, and that case is released below.
        if (was_last && elm > 1) std::memcpy(high, valpnt(buf, COUNT(elm - 1)), size_t(buf->klen));
        // Reading entry elm - 1 moved the position inside the node, and delexp removes the entry
        // that valpnt went to last.
        valpnt(buf, elm);
        delexp(buf);
        // Read before rtnode reuses sucesr as the chain link; the next pass hands it to updprd or
        // makes it the root.
        right = buf->sucesr;
        if (buf->nkv == 0) {
            rtnode(buf, node, index);
            released = node;
            continue;
        }
        COUNT err = putnod(buf, COUNT(buf->nkv), 1, 0);
        if (err != 0) return err;

        // The node's highest key went down: so do the separators above.
        bool last = was_last;
        LONG below = node;
        while (last && btlev > 0) {
            const LONG up = ct_npath[btlev];
            btlev = COUNT(btlev - 1);
            TREEBUFF* ub = ctgetnod(NODE_PARENT, up, index);
            if (ub == nullptr) return uerr_cod;
            // The first entry not below high is the old separator of the node underneath. With
            // separators 10, 30, 50 and a highest key that falls from 30 to 20, f is 2: 20 goes in
            // at entry 2, 30 moves to entry 3 and is deleted.
            ub = movrgt(high, index, ub, 0);
            if (ub == nullptr) return uerr_cod == -3 ? index_damaged(index) : uerr_cod;
            const COUNT f = ct_elm;
            if (f < 1 || f > COUNT(ub->nkv)) terr(TERR_SEPARATOR_NO_PARENT);
            insexp(ub, high, below);
            ub->nkv = UCOUNT(ub->nkv + 1);
            valpnt(ub, COUNT(f + 1));
            // Tested while the old separator is still in the node: if it is the last entry, this
            // node's highest key drops too and the next level needs the same change.
            last = f + 1 == COUNT(ub->nkv);
            delexp(ub);
            if (ub->nkb > ub->maxb) terr(TERR_PARENT_OVERFLOW);
            err = putnod(ub, COUNT(ub->nkv), 1, 0);
            if (err != 0) return err;
            below = up;
        }
        return 0;
    }
}

// Flag 0x20 skips the chkredf and tstupd checks. Mode 2 removes no entry and leaves nument alone:
// it writes back the leaf that key leads to, or releases it if it is empty.
COUNT ctdelkey(CTFILE* index, const UTEXT* key, LONG recbyt, COUNT mode) {
    const bool compressed = (index->ktype & KTYPE_COMPRESSION) != 0;
    const bool no_update = (mode & 0x20) != 0;
    mode = COUNT(mode & ~0x20);
    for (int restarts = 0;; ++restarts) {
        if (restarts > MAX_RESTARTS) ctcatend(0, 57, index->filnum, index->root);
        btlev = 0;
        uerr_cod = 0;
        if (!no_update && chkredf(index->filnum, index) != 0) return uerr_cod;
        if (index->root == 0) return uerr(KDEL_ERR);

        TREEBUFF* buf = descend_to_leaf(index, key, TERR_DELETE_NO_ENTRY, TERR_DELETE_NO_LEAF, compressed);
        if (buf == nullptr && uerr_cod != -3) return uerr_cod;
        const bool restart = buf == nullptr;
        if (restart) continue;

        if (mode != 2) {
            const bool equal = ct_tky == 0 && ct_elm >= 1 && ct_elm <= COUNT(buf->nkv);
            if (!equal) return uerr(KDEL_ERR);
            // On an index without duplicates the key may be present for another record, which must
            // keep its entry.
            if (drnpnt(buf, ct_elm) != recbyt) return uerr(KMAT_ERR);
            if (!no_update && tstupd(index) != 0) return uerr_cod;
            valpnt(buf, ct_elm);
            delexp(buf);
        } else if (!no_update && tstupd(index) != 0) {
            return uerr_cod;
        }

        CTFILE* host = index_host(index);
        // An empty leaf stays in place when the host does not use the chain of released nodes,
        // when it is the first or last leaf, or when new separators might not fit in the branches
        // above. Searches step over empty leaves.
        const bool stays = buf->nkv > 0 || host->deltyp != 0 || buf->sucesr == 0 ||
                           buf->predsr == 0 || (compressed && delpbm(btlev));
        if (stays) {
            const COUNT err = putnod(buf, COUNT(buf->nkv), 1, 0);
            if (err != 0) return err;
        } else {
            // Release the empty leaf: link its neighbours to each other.
            if (btlev == 0) terr(TERR_DELETE_NO_PARENT);
            // The three positions are saved because other nodes are fetched from here on; the leaf
            // itself is fetched again by position before its release.
            const LONG leaf_pos = buf->nodeid;
            const LONG left = buf->predsr;
            const LONG right = buf->sucesr;
            TREEBUFF* lb = ctgetnod(NODE_CHANGE, left, index);
            if (lb == nullptr) return uerr_cod;
            lb->sucesr = right;
            COUNT err = putnod(lb, COUNT(lb->nkv), 1, 0);
            if (err != 0) return err;
            TREEBUFF* rb = ctgetnod(NODE_CHANGE, right, index);
            if (rb == nullptr) return uerr_cod;
            rb->predsr = left;
            err = putnod(rb, COUNT(rb->nkv), 1, 0);
            if (err != 0) return err;
            TREEBUFF* eb = ctgetnod(NODE_CHANGE, leaf_pos, index);
            if (eb == nullptr) return uerr_cod;
            rtnode(eb, leaf_pos, index);
            err = delupl(right, index);
            if (err != 0) return err;
        }
        if (mode != 2) return hdrupd(index, -1);
        return 0;
    }
}

COUNT idelchk(COUNT keyno, const void* target, LONG recbyt, COUNT mode) {
    uerr_cod = 0;
    CTFILE* index = key_index(keyno);
    if (index == nullptr) return uerr_cod;
    if (target == nullptr) return uerr(BKEY_ERR);
    assemble_full_key(index, target, recbyt, ct_dupkey);
    return ctdelkey(index, ct_dupkey, recbyt, mode);
}

COUNT DELCHK(COUNT keyno, const void* target, LONG recbyt) {
    return idelchk(keyno, target, recbyt, 1);
}

// Deletes by key value alone and returns the record position that the entry held, or 0 with
// uerr_cod set. An index with duplicates is refused because the value without its suffix does not
// identify one entry.
LONG DELBLD(COUNT keyno, const void* target) {
    uerr_cod = 0;
    CTFILE* index = key_index(keyno);
    if (index == nullptr) return 0;
    if (target == nullptr) return uerr(BKEY_ERR), 0;
    if (index->autodup) return uerr(KBLD_ERR), 0;
    if (index->suptyp == SUP_DIRECTORY) return uerr(SDEL_ERR), 0;
    const LONG position = fndkey(index, static_cast<const UTEXT*>(target), 'E', nullptr);
    if (position == 0) return uerr(KDEL_ERR), 0;
    std::memcpy(ct_dupkey, target, size_t(index->length));
    if (ctdelkey(index, ct_dupkey, position, 1) != 0) return 0;
    return position;
}
