// Key insertion, node split and the creation of nodes and roots.
#include "engine/keysearch.h"

#include "engine/errors.h"
#include "engine/filectl.h"
#include "engine/le_codec.h"
#include "engine/nodecache.h"
#include "engine/varlen.h"

#include <cstring>

namespace {

// Set once an insertion has stored its entry in the leaf level: a failure
// above that still leaves the key findable, so it counts.
bool leaf_stored = false;

// Whether a node might have to split when one more entry comes in: the new
// entry, and under leading compression its successor storing more of its
// own bytes, must fit.
bool might_split(TREEBUFF* buf) {
    uint32_t growth = uint32_t(node_max_entry(buf));
    if (buf->ktipe & KTYPE_LEADING) growth += uint32_t(buf->klen);
    return uint32_t(buf->nkb) + growth > buf->maxb ||
           uint32_t(buf->nkv) + 1u > node_count_capacity(buf);
}

// Lead count stored in entry n (0 without leading compression).
COUNT stored_lead(TREEBUFF* buf, COUNT n) {
    if (!(buf->ktipe & KTYPE_LEADING)) return 0;
    valpnt(buf, n);
    return COUNT(buf->ct_kyval[buf->begbyt + (node_has_position(buf) ? 4 : 0)]);
}

// Number of entries that stay in the old node when a node of t entries
// splits.
COUNT split_point(TREEBUFF* buf, COUNT t, COUNT mode) {
    const COUNT e = node_max_entry(buf);
    const COUNT c = node_count_bytes(buf);
    COUNT s = mode == 0 ? COUNT((t + 1) / 2) : mode == 1 ? COUNT(t * 6 / 7) : COUNT(t / 7 + 1);
    if (s < 1) s = 1;
    if (s > t - 1) s = COUNT(t - 1);
    if (buf->ktipe != 0) {
        // Entries differ in size under any compression: correct by bytes.
        const UCOUNT b = entry_end(buf, s);
        LONG m = 0;
        bool target = false;
        if (b > buf->maxb) {
            s = 1;
            m = LONG(buf->maxb) - e;
            target = true;
        } else if (LONG(b) < (m = 2 * LONG(e) - 4 - c)) {
            s = COUNT(s + 1);
            target = true;
        }
        if (target) {
            while (s < t) {
                const UCOUNT end = entry_end(buf, s);
                if (LONG(end) >= m || end > buf->maxb || s == t - 1) break;
                ++s;
            }
            if (entry_end(buf, s) > buf->maxb && s > 1) --s;
        }
    }
    // Both halves must fit their nodes, in bytes and in entries; the right
    // half's first entry is stored in full there.
    const UCOUNT cap = node_count_capacity(buf);
    for (int guard = 0; guard < 2 * t; ++guard) {
        const UCOUNT left = entry_end(buf, s);
        const uint32_t right = uint32_t(buf->nkb - left) + uint32_t(stored_lead(buf, COUNT(s + 1)));
        if ((left > buf->maxb || UCOUNT(s) > cap) && s > 1) {
            --s;
            continue;
        }
        if ((right > buf->maxb || UCOUNT(t - s) > cap) && s < t - 1) {
            ++s;
            continue;
        }
        if (left > buf->maxb || right > buf->maxb) terr(TERR_PARENT_OVERFLOW);
        break;
    }
    return s;
}

}  // namespace

void ctrstexc(CTFILE* host, TREEBUFF* leaf) {
    if (!(host->flmode & PREIMG) || host->clstyp == CLASS_VARLEN || leaf->mrkpos == nullptr) return;
    const UTEXT* end = node_image(leaf) + leaf->recsiz;
    const size_t size = size_t(leaf->maxmrk) * 4;
    if (leaf->mrkpos + size <= end) std::memset(leaf->mrkpos, 0, size);
}

TREEBUFF* movrgt(const UTEXT* key, CTFILE* index, TREEBUFF* buf, COUNT) {
    const LONG bound = index_node_bound(index) + 1;
    for (LONG steps = 0;; ++steps) {
        const COUNT r = nodser(buf, key, 'L');
        if (r == -3) {
            uerr_cod = -3;
            return nullptr;
        }
        if (r != -1) return buf;
        if (buf->sucesr == 0 || steps > bound) {
            index_damaged(index);
            return nullptr;
        }
        buf = ctgetnod(NODE_CHANGE, buf->sucesr, index);
        if (buf == nullptr) return nullptr;
    }
}

COUNT hdrupd(CTFILE* index, LONG change) {
    index->nument = LONG(uint32_t(index->nument) + uint32_t(change));
    if (index_host(index)->flmode & WRITETHRU) return wrthdr(index);
    return 0;
}

TREEBUFF* newnod(CTFILE* index, LONG* position, COUNT) {
    CTFILE* host = index_host(index);
    TREEBUFF* buf = nullptr;
    LONG pos = 0;
    if (host->deltyp == 0 && host->delstk != 0) {
        // The most recently released node of any member of the file.
        pos = host->delstk;
        buf = ctgetnod(NODE_CHANGE, pos, index);
        if (buf == nullptr) {
            if (uerr_cod == BMEM_ERR) uerr(KLNK_ERR);
            return nullptr;
        }
        const LONG next = buf->sucesr;
        if (buf->predsr != RELEASED_NODE || next < 0 || next > host->numrec) {
            uerr(KLNK_ERR);
            return nullptr;
        }
        host->delstk = next;
        if ((host->flmode & WRITETHRU) && filhdr(host) != 0) return nullptr;
    } else if (host->clstyp == CLASS_VARLEN || host->suptyp != SUP_NONE) {
        // A node kept as an area of a variable-length file or a superfile:
        // inside a superfile its record header travels in front of the image.
        UTEXT header[VHDR_SUPER];
        pos = new_node_area(index, header);
        if (pos == 0) return nullptr;
        buf = lrubuf(0, pos, index);
        if (buf == nullptr) return nullptr;
        ctintnod(buf, index, pos);
        if (buf->hdrsiz != 0) std::memcpy(buf->nodorg, header, buf->hdrsiz);
        ct_nwnod = pos;
        *position = pos;
        return buf;
    } else {
        pos = extfil(host, host->recsiz, 0);
        if (pos == 0) return nullptr;
        if ((host->flmode & WRITETHRU) && filhdr(host) != 0) return nullptr;
        buf = lrubuf(0, pos, index);
        if (buf == nullptr) return nullptr;
    }
    ctintnod(buf, index, pos);
    ct_nwnod = pos;
    *position = pos;
    return buf;
}

COUNT adroot(CTFILE* index, LONG left, LONG right, const UTEXT* key) {
    LONG pos = 0;
    TREEBUFF* buf = newnod(index, &pos, 0);
    if (buf == nullptr) return uerr_cod;
    const bool leaf = right == 0;
    ctnodcap(buf, index, leaf ? 1 : 0);
    if (leaf) ctrstexc(index_host(index), buf);
    ct_tkp = ct_tky = 0;
    insexp(buf, key, left);
    COUNT count = 1;
    if (leaf) {
        std::memset(hghpnt(buf), OPEN_END_BYTE, size_t(buf->klen));
        index->lanchr = pos;
    } else {
        UTEXT open_end[KEY_LENGTH_LIMIT];
        std::memset(open_end, OPEN_END_BYTE, size_t(buf->klen));
        ct_tkp = ct_tky = 0;
        insexp(buf, open_end, right);
        count = 2;
    }
    const COUNT err = putnod(buf, count, 1, 0);
    if (err != 0) return uerr(err);
    index->root = pos;
    return wrthdr(index);
}

COUNT insert(TREEBUFF* buf, CTFILE* index, const UTEXT* key_in, LONG recbyt, COUNT mode, LONG,
             NINT) {
    UTEXT key[KEY_LENGTH_LIMIT];
    std::memcpy(key, key_in, size_t(index->length));
    LONG entry_pos = recbyt;
    for (;;) {
        const COUNT t = COUNT(buf->nkv + 1);
        const bool leaf = buf->leaf != 0;
        UTEXT high[KEY_LENGTH_LIMIT];
        if (leaf) std::memcpy(high, hghpnt(buf), size_t(buf->klen));
        if (ct_elm == 0 || ct_elm > COUNT(buf->nkv)) ct_tky = 0;
        const COUNT i = ct_elm == 0 ? 1 : ct_elm;

        insexp(buf, key, entry_pos);
        if (buf->nkb <= buf->maxb && UCOUNT(t) <= node_count_capacity(buf)) {
            const COUNT err = putnod(buf, t, 1, 0);
            if (err == 0 && leaf) leaf_stored = true;
            return err;
        }

        // Split into this node and a new right neighbour.
        LONG new_pos = 0;
        TREEBUFF* nbuf = newnod(index, &new_pos, 0);
        if (nbuf == nullptr) {
            const COUNT err = uerr_cod;
            buf->nkv = UCOUNT(t);
            valpnt(buf, i);
            delexp(buf);
            if (leaf) std::memcpy(hghpnt(buf), high, size_t(buf->klen));
            clear_current(buf);
            return uerr(err);
        }
        ctnodcap(nbuf, index, leaf ? 1 : 0);
        if (leaf) ctrstexc(index_host(index), nbuf);

        buf->nkv = UCOUNT(t);
        const COUNT s = split_point(buf, t, mode);
        std::memcpy(spkey, valpnt(buf, s), size_t(buf->klen));
        const UCOUNT keep = entry_end(buf, s);
        UTEXT first_moved[KEY_LENGTH_LIMIT];
        std::memcpy(first_moved, valpnt(buf, COUNT(s + 1)), size_t(buf->klen));
        const LONG first_moved_pos = drnpnt(buf, COUNT(s + 1));
        const UCOUNT rest = UCOUNT(buf->begbyt + buf->actlen);

        // The first moved entry is stored in full, the others keep their
        // bytes: each is still compressed against the same predecessor.
        ct_tkp = ct_tky = 0;
        insexp(nbuf, first_moved, first_moved_pos);
        std::memcpy(nbuf->ct_kyval + nbuf->nkb, buf->ct_kyval + rest, size_t(buf->nkb - rest));
        nbuf->nkb = UCOUNT(nbuf->nkb + (buf->nkb - rest));
        buf->nkb = keep;
        clear_current(buf);
        if (leaf) {
            std::memcpy(hghpnt(nbuf), high, size_t(buf->klen));
            std::memcpy(hghpnt(buf), spkey, size_t(buf->klen));
        }
        nbuf->sucesr = buf->sucesr;
        nbuf->predsr = leaf ? buf->nodeid : 0;
        buf->sucesr = new_pos;
        const LONG old_pos = buf->nodeid;
        const LONG right_pos = nbuf->sucesr;

        COUNT err = putnod(nbuf, COUNT(t - s), 1, 0);
        if (err == 0) err = putnod(buf, s, 1, 0);
        if (err != 0) return uerr(err);
        if (leaf) leaf_stored = true;
        if (leaf && right_pos != 0) {
            TREEBUFF* rb = ctgetnod(NODE_CHANGE, right_pos, index);
            if (rb == nullptr) return uerr_cod;
            rb->predsr = new_pos;
            err = putnod(rb, COUNT(rb->nkv), 1, 0);
            if (err != 0) return uerr(err);
        }

        // Post the separator upward.
        UTEXT separator[KEY_LENGTH_LIMIT];
        std::memcpy(separator, spkey, size_t(index->length));
        if (btlev == 0) return adroot(index, old_pos, new_pos, separator);
        const LONG parent_pos = ct_npath[btlev];
        btlev = COUNT(btlev - 1);
        TREEBUFF* pb = ctgetnod(NODE_PARENT, parent_pos, index);
        if (pb == nullptr) return uerr_cod;
        pb = movrgt(separator, index, pb, 0);
        if (pb == nullptr) return uerr_cod == -3 ? index_damaged(index) : uerr_cod;
        if (pb->leaf) terr(TERR_SPLIT_LEAF_PARENT);
        if (ct_elm < 1 || ct_elm > COUNT(pb->nkv)) terr(TERR_INSERT_NO_ENTRY);
        // The entry that led to the old node now leads to the new one; the
        // separator goes in front of it, leading to the old node.
        const LONG child = nodpnt(pb, ct_elm);
        UTEXT* lead = pb->ct_kyval + pb->begbyt;
        le::put_u32(lead, uint32_t(new_pos));
        if (pb->ktipe != 0) std::memcpy(pb->keyexp, lead, 4);
        std::memcpy(key, separator, size_t(index->length));
        entry_pos = child == old_pos ? old_pos : child;
        buf = pb;
    }
}

COUNT iaddkey(COUNT keyno, const void* target, LONG recbyt, COUNT typadd) {
    const bool no_update = (typadd & ADDKEY_NO_UPDATE_MARK) != 0;
    const bool replace = (typadd & ADDKEY_REPLACE) != 0;
    COUNT mode = COUNT(typadd & ~(ADDKEY_NO_UPDATE_MARK | ADDKEY_REPLACE));
    uerr_cod = 0;
    CTFILE* index = key_index(keyno);
    if (index == nullptr) return uerr_cod;
    if (target == nullptr) return uerr(BKEY_ERR);
    if (!no_update && chkredf(keyno, index) != 0) return uerr_cod;
    if (recbyt == 0) return uerr(ZDRN_ERR);
    if (index->suptyp == SUP_DIRECTORY) {
        if (!(mode & ADDKEY_MEMBER_DIRECTORY)) return uerr(SDIR_ERR);
        mode = COUNT(mode & ~ADDKEY_MEMBER_DIRECTORY);
    }
    assemble_full_key(index, target, recbyt, ct_dupkey);

    for (int restarts = 0;; ++restarts) {
        btlev = 0;
        LONG pos = index->root;
        if (pos == 0) {
            if (!no_update && tstupd(index) != 0) return uerr_cod;
            COUNT err = adroot(index, recbyt, 0, ct_dupkey);
            if (err == 0) err = hdrupd(index, 1);
            return err;
        }
        TREEBUFF* buf = descend_to_leaf(index, ct_dupkey, TERR_INSERT_NO_ENTRY, TERR_INSERT_NO_LEAF, false);
        if (buf == nullptr && uerr_cod != -3) return uerr_cod;
        const bool restart = buf == nullptr;
        if (restart) {
            if (restarts + 1 > MAX_RESTARTS) ctcatend(0, 57, keyno, pos);
            uerr_cod = 0;
            continue;
        }

        const bool equal = ct_tky == 0 && ct_elm >= 1 && ct_elm <= COUNT(buf->nkv);
        if (equal && !replace) return uerr(KDUP_ERR);
        if (!no_update && tstupd(index) != 0) return uerr_cod;
        if (equal) {
            // With duplicates the position is part of the key: an equal entry
            // already carries it and there is nothing to replace.
            if (!node_has_position(buf)) return 0;
            valpnt(buf, ct_elm);
            le::put_u32(buf->ct_kyval + buf->begbyt, uint32_t(recbyt));
            clear_current(buf);
            return putnod(buf, COUNT(buf->nkv), 1, 0);
        }

        if (btlev >= MAX_BRANCH_LEVELS && might_split(buf)) {
            // A split that reaches the root would need one more branch level
            // than the format allows: refuse while nothing has changed.
            const LONG leaf_pos = buf->nodeid;
            bool all_full = true;
            for (COUNT level = btlev; level >= 1 && all_full; --level) {
                TREEBUFF* nb = ctgetnod(NODE_PLAIN, ct_npath[level], index);
                if (nb == nullptr) return uerr_cod;
                all_full = might_split(nb);
            }
            if (all_full) return uerr(KDEEP_ERR);
            buf = ctgetnod(NODE_PLAIN, leaf_pos, index);
            if (buf == nullptr) return uerr_cod;
            buf = movrgt(ct_dupkey, index, buf, 0);
            if (buf == nullptr) return uerr_cod == -3 ? index_damaged(index) : uerr_cod;
        }

        leaf_stored = false;
        const COUNT err = insert(buf, index, ct_dupkey, recbyt, mode, 0, 0);
        if (err == 0) return hdrupd(index, 1);
        if (leaf_stored) {
            // The key is in the tree (reachable through the right links) but
            // a separator could not be posted: keep the count exact.
            hdrupd(index, 1);
            uerr(err);
        }
        return err;
    }
}

COUNT ADDKEY(COUNT keyno, const void* target, LONG recbyt, COUNT typadd) {
    return iaddkey(keyno, target, recbyt, typadd);
}
