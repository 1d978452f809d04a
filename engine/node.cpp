// Index node format and key compression (layout table in node.h).
#include "engine/node.h"

#include "engine/errors.h"
#include "engine/le_codec.h"

#include <cstring>

// Finds, decodes, inserts and removes key entries inside one index node buffer, and moves the node
// header between its byte image and the TREEBUFF fields. Entries lie back to back and are either
// plain, with a fixed size, or compressed against their predecessor, so those can only be decoded
// from front to back. The buffer remembers one current entry (lstpos, begbyt, actlen and the
// expansion in keyexp), which later calls continue from. nodser leaves its outcome in the four
// globals below and insexp reads them, so the node must not change between the two. delexp removes
// whichever entry is current.
COUNT ct_tky = 0;
COUNT ct_elm = 0;
// Compare result against the entry just before the target's place; less one, it is the number of
// leading bytes the two share. 0 means none was recorded, -1 that nodser matched the current entry
// without scanning.
COUNT ct_tkp = 0;
// Pad count of that same predecessor, saved because valpnt overwrites cursfx as soon as it moves
// to the next entry.
COUNT ct_sfxctp = 0;

namespace {

using le::get_long;
using le::get_u16;
using le::put_long;
using le::put_u16;

bool has_lead(const TREEBUFF* b) { return (b->ktipe & KTYPE_LEADING) != 0; }
bool has_pad(const TREEBUFF* b) { return (b->ktipe & KTYPE_PADDING) != 0; }

// Bytes in front of a compressed entry's middle: position and count bytes.
COUNT entry_prefix(const TREEBUFF* b) {
    return COUNT((node_has_position(b) ? 4 : 0) + node_count_bytes(b));
}

// Where the key value starts inside keyexp.
UTEXT* expanded_key(TREEBUFF* b) { return b->keyexp + (node_has_position(b) ? 4 : 0); }

// The entry area ends here, slack included: nothing may be read or written
// beyond it.
uint32_t area_limit(const TREEBUFF* b) {
    return uint32_t(b->recsiz) - NODE_HEADER_SIZE + NODE_SLACK;
}

// end is the offset just past the last byte touched, so a value equal to the limit still passes.
void check_area(const TREEBUFF* b, uint32_t end) {
    if (end > area_limit(b)) terr(TERR_EXPAND_RANGE);
}

}  // namespace

// Offsets of the node header's fields in the image.
namespace {
constexpr int NODE_SUCESR_AT = 0;
constexpr int NODE_PREDSR_AT = 4;
constexpr int NODE_NKV_AT = 8;
constexpr int NODE_NKB_AT = 10;
constexpr int NODE_NUMEXC_AT = 12;
constexpr int NODE_LOWEXC_AT = 14;
constexpr int NODE_BMEM_AT = 16;
constexpr int NODE_LEAF_AT = 17;
}  // namespace

NodeHeaderValues decode_node_header_image(const UTEXT* img) {
    NodeHeaderValues h;
    h.sucesr = get_long(img + NODE_SUCESR_AT);
    h.predsr = get_long(img + NODE_PREDSR_AT);
    h.nkv = get_u16(img + NODE_NKV_AT);
    h.nkb = get_u16(img + NODE_NKB_AT);
    h.numexc = COUNT(get_u16(img + NODE_NUMEXC_AT));
    h.lowexc = COUNT(get_u16(img + NODE_LOWEXC_AT));
    h.bmem = img[NODE_BMEM_AT];
    h.leaf = img[NODE_LEAF_AT];
    return h;
}

void encode_node_header_image(const NodeHeaderValues& h, UTEXT* img) {
    put_long(img + NODE_SUCESR_AT, h.sucesr);
    put_long(img + NODE_PREDSR_AT, h.predsr);
    put_u16(img + NODE_NKV_AT, h.nkv);
    put_u16(img + NODE_NKB_AT, h.nkb);
    put_u16(img + NODE_NUMEXC_AT, UCOUNT(h.numexc));
    put_u16(img + NODE_LOWEXC_AT, UCOUNT(h.lowexc));
    img[NODE_BMEM_AT] = h.bmem;
    img[NODE_LEAF_AT] = h.leaf;
}

void decode_node_header(TREEBUFF* b) {
    const NodeHeaderValues h = decode_node_header_image(node_image(b));
    b->sucesr = h.sucesr;
    b->predsr = h.predsr;
    b->nkv = h.nkv;
    b->nkb = h.nkb;
    b->numexc = h.numexc;
    b->lowexc = h.lowexc;
    b->bmem = TEXT(h.bmem);
    b->leaf = TEXT(h.leaf);
}

void encode_node_header(TREEBUFF* b) {
    NodeHeaderValues h;
    h.sucesr = b->sucesr;
    h.predsr = b->predsr;
    h.nkv = b->nkv;
    h.nkb = b->nkb;
    h.numexc = b->numexc;
    h.lowexc = b->lowexc;
    h.bmem = UTEXT(b->bmem);
    h.leaf = UTEXT(b->leaf);
    encode_node_header_image(h, node_image(b));
}

// Zeroes the whole image, but member goes into the buffer field only; the image holds it once
// encode_node_header has run.
void node_clear_to_empty(TREEBUFF* b, TEXT member) {
    std::memset(node_image(b), 0, b->recsiz);
    b->sucesr = 0;
    b->predsr = 0;
    b->nkv = 0;
    b->nkb = 0;
    b->numexc = 0;
    b->lowexc = 0;
    b->bmem = member;
    b->leaf = 0;
    b->update = 'y';
}

// Must run before ctnodcap_geom, which computes mrkpos from the ct_kyval and klen set here.
void node_set_layout(TREEBUFF* b, const NodeGeometry& geo, UCOUNT hdrsiz) {
    b->hdrsiz = hdrsiz;
    b->ct_kyval = b->nodorg + hdrsiz + NODE_HEADER_SIZE;
    b->klen = geo.klen;
    // Only the compression bits are kept, so ktipe == 0 means plain fixed-size entries everywhere
    // below.
    b->ktipe = COUNT(geo.ktipe & KTYPE_COMPRESSION);
    b->keypad = geo.keypad;
    b->dups = geo.dups;
    b->recsiz = geo.recsiz;
    clear_current(b);
}

// Sets the limits that differ between leaf and inner nodes. A leaf keeps its high key of klen
// bytes at offset maxb, behind the entries, and mrkpos starts right after it; an inner node gets
// no mrkpos.
void ctnodcap_geom(TREEBUFF* b, const NodeGeometry& geo, NINT leaf) {
    b->leaf = leaf ? 1 : 0;
    if (leaf) {
        b->maxb = geo.maxkbl;
        b->maxmrk = geo.maxmrk;
        b->confg = geo.dups ? 0 : 1;
        b->mrkpos = b->ct_kyval + b->maxb + b->klen;
    } else {
        b->maxb = geo.maxkbn;
        b->maxmrk = UCOUNT(geo.recsiz / 4);
        b->confg = geo.dups ? 3 : 1;
        b->mrkpos = nullptr;
    }
}

// Returns 0 for equal keys, otherwise the 1-based place of the first differing byte, positive when
// a is greater. "ABCD" against "ABXD" gives -3, so the magnitude less one is the shared length, 2;
// insexp builds its lead counts on this.
COUNT compar(const UTEXT* a, const UTEXT* b, COUNT klen) {
    // Equal 8-byte runs are skipped a word at a time; the first differing
    // byte decides.
    COUNT i = 0;
    for (; i + 8 <= klen; i = COUNT(i + 8)) {
        uint64_t x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        // The words are tested for equality only, so the machine's byte order does not matter; the
        // byte loop resumes at the start of this word.
        if (x != y) break;
    }
    for (; i < klen; ++i) {
        if (a[i] != b[i]) return a[i] > b[i] ? COUNT(i + 1) : COUNT(-(i + 1));
    }
    return 0;
}

// Writes the position over the last 4 key bytes, highest byte first, so that compar orders
// otherwise equal keys by position: 258 becomes 0, 0, 1, 2. The position is treated as unsigned.
void prpdup(UTEXT* key, COUNT klen, LONG position) {
    const uint32_t u = uint32_t(position);
    UTEXT* p = key + klen - 4;
    p[0] = UTEXT(u >> 24);
    p[1] = UTEXT(u >> 16);
    p[2] = UTEXT(u >> 8);
    p[3] = UTEXT(u);
}

LONG suffix_position(const UTEXT* key, COUNT klen) {
    const UTEXT* p = key + klen - 4;
    return LONG((uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) |
                uint32_t(p[3]));
}

// Expands entry n into keyexp and makes it current. Each step overwrites only the bytes that
// differ from the entry before, so keyexp must still hold that entry. With kls 4, "ABCD" followed
// by an entry with lead 2, pad 1 and middle "X" gives "ABX" plus one keypad byte.
UTEXT* expval(TREEBUFF* b, COUNT n) {
    // nkv + 1 is accepted because insexp moves the current entry up by one without raising nkv:
    // inserting before entry 5 of 5 leaves entry 6 current.
    if (n < 1 || n > b->nkv + 1) terr(TERR_EXPAND_RANGE);
    UTEXT* key = expanded_key(b);
    if (n == b->lstpos) return key;
    // Entries can only be decoded in order: continue after the current one
    // or start again at the front.
    uint32_t off;
    COUNT todo;
    if (n > b->lstpos) {
        // With lstpos 0 this must come out as offset 0, so begbyt and actlen have to be zero
        // whenever no entry is current.
        off = uint32_t(b->begbyt) + uint32_t(b->actlen);
        todo = COUNT(n - b->lstpos);
    } else {
        b->lstpos = 0;
        off = 0;
        todo = n;
    }
    const COUNT kls = node_kls(b);
    const bool pos = node_has_position(b);
    const bool sfx = node_has_suffix(b);
    while (todo-- > 0) {
        // Checked in two steps, because the entry's full size is known only after its count bytes
        // have been read.
        check_area(b, off + uint32_t(entry_prefix(b)));
        const UTEXT* p = b->ct_kyval + off;
        if (pos) {
            // The position is copied undecoded to the 4 bytes in front of the key, where nodpnt
            // and drnpnt look for it.
            std::memcpy(b->keyexp, p, 4);
            p += 4;
        }
        const COUNT lead = has_lead(b) ? COUNT(*p++) : 0;
        const COUNT pad = has_pad(b) ? COUNT(*p++) : 0;
        // Without this, stored would go negative and turn into a huge length in the copy below.
        if (lead + pad > kls) terr(TERR_EXPAND_LENGTH);
        const COUNT stored = COUNT(kls - lead - pad);
        check_area(b, off + uint32_t(entry_prefix(b) + stored + (sfx ? 4 : 0)));
        std::memcpy(key + lead, p, size_t(stored));
        p += stored;
        std::memset(key + kls - pad, b->keypad, size_t(pad));
        if (sfx) {
            std::memcpy(key + kls, p, 4);
            p += 4;
        }
        b->lstpos = COUNT(b->lstpos + 1);
        b->begbyt = UCOUNT(off);
        b->actlen = COUNT(p - (b->ct_kyval + off));
        b->cursfx = pad;
        off += uint32_t(b->actlen);
    }
    return key;
}

// Makes entry n current and returns its key. For plain entries the pointer leads straight into the
// node and keyexp is not filled; for compressed ones it leads into keyexp and the next expansion
// overwrites it. In both cases a position, if the node has them, sits 4 bytes before the key.
UTEXT* valpnt(TREEBUFF* b, COUNT n) {
    if (b->ktipe != 0) return expval(b, n);
    if (n < 1 || n > b->nkv + 1) terr(TERR_EXPAND_RANGE);
    const COUNT size = node_plain_size(b);
    const uint32_t off = uint32_t(n - 1) * uint32_t(size);
    check_area(b, off + uint32_t(size));
    b->lstpos = n;
    b->begbyt = UCOUNT(off);
    b->actlen = size;
    b->cursfx = 0;
    return b->ct_kyval + off + (node_has_position(b) ? 4 : 0);
}

UTEXT* hghpnt(TREEBUFF* b) { return b->ct_kyval + b->maxb; }

LONG nodpnt(TREEBUFF* b, COUNT n) {
    if (!node_has_position(b)) terr(TERR_NODE_NO_CHILD);
    UTEXT* key = valpnt(b, n);
    return get_long(key - 4);
}

// In a node without position fields the position is read from the last 4 key bytes, as prpdup lays
// them down.
LONG drnpnt(TREEBUFF* b, COUNT n) {
    UTEXT* key = valpnt(b, n);
    if (node_has_position(b)) return get_long(key - 4);
    return suffix_position(key, b->klen);
}

// Read-only variant of drnpnt: it leaves the current entry alone and answers 0 instead of calling
// terr. Compressed nodes also give 0, since decoding them would move the current entry.
LONG peek_drnpnt(const TREEBUFF* b, COUNT n) {
    if (b->ktipe != 0 || n < 1 || n > COUNT(b->nkv)) return 0;
    const COUNT size = node_plain_size(b);
    const uint32_t off = uint32_t(n - 1) * uint32_t(size);
    if (off + uint32_t(size) > area_limit(b)) return 0;
    const UTEXT* entry = b->ct_kyval + off;
    if (node_has_position(b)) return get_long(entry);
    return suffix_position(entry, b->klen);
}

// Returns the number of the matching entry or, unless strategy is 'E', of the first entry above
// the target. -1 sends the caller to the right neighbour, -2 means not found here and -3 that the
// node is released. After -2 from the scan, ct_elm is the entry a new key goes in front of.
COUNT nodser(TREEBUFF* b, const UTEXT* target, TEXT strategy, COUNT) {
    if (b->predsr == RELEASED_NODE) return -3;
    ct_tkp = 0;
    COUNT first = 1;
    COUNT last = COUNT(b->nkv);
    const COUNT klen = b->klen;

    // 1. Targets that can only lie in a node further right.
    if (b->leaf) {
        if (compar(target, hghpnt(b), klen) > 0 ||
            (strategy == 'S' && b->nkv == 0 && b->sucesr != 0)) {
            ct_tky = 1;
            ct_elm = 0;
            return -1;
        }
    } else if (b->ktipe == 0 && b->nkv > 0) {
        if (compar(target, valpnt(b, last), klen) > 0) {
            ct_tky = 1;
            ct_elm = 0;
            return -1;
        }
    }
    if (b->nkv == 0) {
        ct_elm = 0;
        ct_tky = -1;
        return -2;
    }

    if (b->ktipe == 0) {
        // 2. Bisection down to at most three entries.
        while (last - first + 1 > 3) {
            // For entries 1 to 10 the probe is 6. A smaller target keeps 6 in the range, as it may
            // be the first entry above the target; a larger one continues at 7.
            const COUNT probe = COUNT((last - first + 1) / 2 + first);
            ct_elm = probe;
            ct_tky = compar(target, valpnt(b, probe), klen);
            if (ct_tky > 0) {
                first = COUNT(probe + 1);
            } else if (ct_tky == 0) {
                return probe;
            } else {
                last = probe;
            }
            if (first > last) terr(TERR_NODE_EMPTY_RANGE);
        }
    } else if (b->lstpos != 0 && b->lstpos <= b->nkv) {
        // 2'. Compressed: reuse the expansion of the current entry.
        const COUNT c = compar(target, expanded_key(b), klen);
        // The current entry lies below the target, so it serves as predecessor and the scan starts
        // behind it. If it lies above, the scan starts over at entry 1.
        if (c > 0) {
            ct_tkp = c;
            ct_sfxctp = b->cursfx;
            first = COUNT(b->lstpos + 1);
        } else if (c == 0) {
            ct_tky = 0;
            ct_tkp = -1;
            ct_elm = b->lstpos;
            return b->lstpos;
        }
    }

    // 3. Linear scan of the remaining range.
    for (COUNT i = first; i <= last; ++i) {
        ct_elm = i;
        ct_tky = compar(target, valpnt(b, i), klen);
        if (ct_tky > 0) {
            ct_tkp = ct_tky;
            ct_sfxctp = b->cursfx;
            continue;
        }
        if (ct_tky < 0 && strategy == 'E') return -2;
        return i;
    }

    // 4. Nothing at or above the target in this node.
    if ((strategy == 'S' && b->sucesr != 0) || (b->ktipe != 0 && !b->leaf)) {
        ct_tky = 1;
        ct_elm = 0;
        return -1;
    }
    // ct_tky is positive here, which insexp refuses; an append needs it set to 0 first, with
    // ct_tkp left as it is.
    ct_tky = ct_tkp;
    ct_elm = COUNT(b->nkv + 1);
    return -2;
}

// Opens a gap of count bytes at start. nkb is not changed, so the caller must add count itself;
// the same holds for shflft, in reverse.
void shfrgt(COUNT count, TREEBUFF* b, UCOUNT start) {
    if (count <= 0 || start >= b->nkb) return;
    check_area(b, uint32_t(b->nkb) + uint32_t(count));
    std::memmove(b->ct_kyval + start + count, b->ct_kyval + start, size_t(b->nkb - start));
}

void shflft(COUNT count, TREEBUFF* b, UCOUNT start) {
    if (count <= 0 || start >= b->nkb) return;
    // The bytes move down to start - count, which must not fall in front of the entry area.
    if (count > start) terr(TERR_EXPAND_RANGE);
    std::memmove(b->ct_kyval + start - count, b->ct_kyval + start, size_t(b->nkb - start));
}

// Inserts key before entry ct_elm when ct_tky is negative, or behind the last entry when it is 0.
// It updates nkb but not nkv. After an insertion the old entry ct_elm stays current under its new
// number.
void insexp(TREEBUFF* b, const UTEXT* key, LONG position) {
    if (ct_tky > 0 || ct_tkp < 0) terr(TERR_COMPARE_STATE);
    const COUNT kls = node_kls(b);
    const bool pos = node_has_position(b);
    const bool sfx = node_has_suffix(b);
    const bool append = ct_tky == 0;
    // The successor must be current: its offset is the insertion point and its expansion supplies
    // bytes if its lead has to shrink.
    if (!append && b->lstpos != ct_elm) valpnt(b, ct_elm);

    // The new entry's pad count s, lead count p and stored middle p .. n-1.
    COUNT s = 0;
    if (has_pad(b)) {
        while (s < kls && key[kls - 1 - s] == b->keypad) ++s;
    }
    const COUNT n = COUNT(kls - s);
    COUNT p = 0;
    if (has_lead(b) && ct_tkp > 1) {
        p = COUNT(ct_tkp - 1);
        // The comparison covers klen bytes and can run past the stored middle, but lead and pad
        // may not overlap.
        if (p > n) p = n;
        // The lead must not reach into the predecessor's pad, whose bytes are not stored and could
        // not be handed over by delexp. With kls 8, "AB" plus 6 pads before "AB   C  " shares 5
        // bytes, but p becomes 2.
        if (has_pad(b) && p + ct_sfxctp > kls) p = COUNT(kls - ct_sfxctp);
    }
    const COUNT m = b->ktipe == 0
                        ? node_plain_size(b)
                        : COUNT(entry_prefix(b) + (n - p) + (sfx ? 4 : 0));

    UCOUNT off;
    if (append) {
        off = b->nkb;
    } else {
        off = b->begbyt;
        if (has_lead(b)) {
            // The successor is now compressed against the new key.
            UTEXT* succ = b->ct_kyval + off;
            const COUNT hdr = entry_prefix(b);
            const COUNT q = COUNT(succ[pos ? 4 : 0]);
            const COUNT t = has_pad(b) ? COUNT(succ[pos ? 5 : 1]) : 0;
            COUNT e = COUNT(-ct_tky - 1);
            if (e + t > kls) e = COUNT(kls - t);
            while (e > 0 && e + s > kls && key[e - 1] == b->keypad) --e;
            if (e > q) {
                // It shares more with the new key: drop g of its middle bytes.
                const COUNT g = COUNT(e - q);
                if (g > m) terr(TERR_SUCCESSOR_DROP);
                shflft(g, b, UCOUNT(off + hdr + g));
                succ[pos ? 4 : 0] = UTEXT(e);
                b->nkb = UCOUNT(b->nkb - g);
                b->actlen = COUNT(b->actlen - g);
            } else if (e < q) {
                // It shares less with the new key than with its old
                // predecessor (pad runs limit e): store q - e more of its own
                // bytes, so that a later removal of the new entry never takes
                // over bytes the new entry does not store.
                const COUNT g = COUNT(q - e);
                shfrgt(g, b, UCOUNT(off + hdr));
                std::memcpy(succ + hdr, expanded_key(b) + e, size_t(g));
                succ[pos ? 4 : 0] = UTEXT(e);
                b->nkb = UCOUNT(b->nkb + g);
                b->actlen = COUNT(b->actlen + g);
            }
        }
        shfrgt(m, b, off);
        b->lstpos = COUNT(b->lstpos + 1);
        b->begbyt = UCOUNT(b->begbyt + m);
    }

    // An append has not passed through the check in shfrgt, so the room is verified here.
    check_area(b, uint32_t(off) + uint32_t(m));
    UTEXT* out = b->ct_kyval + off;
    if (pos) {
        put_long(out, position);
        out += 4;
    }
    if (b->ktipe == 0) {
        std::memcpy(out, key, size_t(b->klen));
    } else {
        if (has_lead(b)) *out++ = UTEXT(p);
        if (has_pad(b)) *out++ = UTEXT(s);
        std::memcpy(out, key + p, size_t(n - p));
        out += n - p;
        if (sfx) std::memcpy(out, key + kls, 4);
    }
    b->nkb = UCOUNT(b->nkb + m);
}

// Returns 1 if the last entry was removed, leaving no current entry, or 0 if a successor moved
// into its place and is now current. Unlike insexp it lowers nkv itself.
NINT delexp(TREEBUFF* b) {
    if (b->lstpos < 1 || b->lstpos > b->nkv) terr(TERR_EXPAND_RANGE);
    if (b->lstpos == b->nkv) {
        b->nkv = UCOUNT(b->nkv - 1);
        b->nkb = UCOUNT(b->nkb - b->actlen);
        clear_current(b);
        return 1;
    }
    const COUNT removed = b->lstpos;
    const UCOUNT off1 = b->begbyt;
    const COUNT len1 = b->actlen;
    const bool pos = node_has_position(b);
    const COUNT hdr = entry_prefix(b);
    COUNT q1 = 0, q2 = 0, t2 = 0;
    if (has_lead(b)) {
        // These counts are read before valpnt makes the successor current and changes begbyt and
        // actlen.
        q1 = COUNT(b->ct_kyval[off1 + (pos ? 4 : 0)]);
        q2 = COUNT(b->ct_kyval[off1 + len1 + (pos ? 4 : 0)]);
        if (has_pad(b)) t2 = COUNT(b->ct_kyval[off1 + len1 + (pos ? 5 : 1)]);
    }
    valpnt(b, COUNT(removed + 1));  // the successor, expanded
    const COUNT len2 = b->actlen;
    // Whatever the successor shares with the removed entry is then also in the entry before that,
    // so its lead count stays valid.
    if (q2 <= q1) {
        shflft(len1, b, UCOUNT(off1 + len1));
        b->nkb = UCOUNT(b->nkb - len1);
    } else {
        // The successor takes over the k bytes it shared only with the
        // removed entry: the first k middle bytes of that entry.
        const COUNT k = COUNT(q2 - q1);
        const COUNT shrink = COUNT(len1 - k);
        if (shrink <= 0) terr(TERR_SUCCESSOR_GROW);
        // The new entry is built aside because it will overwrite the bytes it is assembled from.
        UTEXT tmp[2 * MAX_ENTRY_SIZE];
        UTEXT* t = tmp;
        const UTEXT* e1 = b->ct_kyval + off1;
        const UTEXT* e2 = b->ct_kyval + off1 + len1;
        if (pos) {
            std::memcpy(t, e2, 4);
            t += 4;
        }
        *t++ = UTEXT(q1);
        if (has_pad(b)) *t++ = UTEXT(t2);
        std::memcpy(t, e1 + hdr, size_t(k));
        t += k;
        std::memcpy(t, e2 + hdr, size_t(len2 - hdr));
        t += len2 - hdr;
        const COUNT newlen = COUNT(t - tmp);
        // Close the gap behind the old successor, then lay the new one down.
        const UCOUNT tail = UCOUNT(off1 + len1 + len2);
        std::memmove(b->ct_kyval + off1 + newlen, b->ct_kyval + tail, size_t(b->nkb - tail));
        std::memcpy(b->ct_kyval + off1, tmp, size_t(newlen));
        b->nkb = UCOUNT(b->nkb - shrink);
        b->actlen = newlen;
    }
    b->begbyt = off1;
    b->nkv = UCOUNT(b->nkv - 1);
    b->lstpos = removed;
    return 0;
}

// Offset just behind entry n; the call also makes n the current entry.
UCOUNT entry_end(TREEBUFF* b, COUNT n) {
    valpnt(b, n);
    return UCOUNT(b->begbyt + b->actlen);
}

// Checks the counts and entry sizes without expanding keys, so it neither calls terr nor moves the
// current entry. A released node passes once its leaf flag is 0 or 1.
bool node_plausible(TREEBUFF* b) {
    if (b->leaf != 0 && b->leaf != 1) return false;
    if (b->predsr == RELEASED_NODE) return true;
    // This bound also keeps the walk below inside the entry area, as each entry's prefix is tested
    // against nkb.
    if (b->nkb > b->maxb || b->nkv > b->maxmrk) return false;
    if (b->ktipe == 0) return uint32_t(b->nkv) * uint32_t(node_plain_size(b)) == b->nkb;
    // Walk the entries by their sizes.
    const COUNT kls = node_kls(b);
    const bool pos = node_has_position(b);
    const COUNT fixed = COUNT(entry_prefix(b) + (node_has_suffix(b) ? 4 : 0));
    uint32_t off = 0;
    for (UCOUNT i = 0; i < b->nkv; ++i) {
        if (off + uint32_t(entry_prefix(b)) > b->nkb) return false;
        const UTEXT* p = b->ct_kyval + off + (pos ? 4 : 0);
        const COUNT lead = has_lead(b) ? COUNT(*p++) : 0;
        const COUNT pad = has_pad(b) ? COUNT(*p) : 0;
        if (lead + pad > kls) return false;
        off += uint32_t(fixed + kls - lead - pad);
    }
    // The sizes must add up to nkb exactly; this also catches a last entry that runs past the end.
    return off == b->nkb;
}
