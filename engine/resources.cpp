// Resources in data and index files.
//
// Resource record at position p (integers little-endian):
//
//   offset  size   field   meaning
//   0       2      remrk   mark 0xFEFE (a fixed-length file's slot byte 0 is 0xFE)
//   2       4      retot   bytes reserved for the resource from offset 0
//   6       4      relen   length of the body that follows
//   10      4      resup   the file's superfile member id (0 outside superfiles)
//   14      4      reflk   position of the next resource in the chain
//   18      4      reblk   position of the previous resource in the chain
//   22      relen  body    type (4, unsigned), number (4, unsigned), the name
//                          ending in a zero byte, then the resource's data
//
// The resources of a file form one circular chain in ascending order of
// (type, number), compared unsigned, through the anchor (type 0, number 0,
// empty name) whose position the file header keeps in `reshdr`.
//
// Space: a fixed-length data file reserves the body plus 22 rounded up to
// whole record slots, an index file to whole nodes, both at the logical end;
// a variable-length file or superfile member takes one area from the
// variable-length space manager and records the area's real length.

#include "engine/resources.h"

#include "engine/filectl.h"
#include "engine/fileio.h"
#include "engine/le_codec.h"
#include "engine/memory.h"
#include "engine/records.h"
#include "engine/seams.h"

#include <algorithm>
#include <cstring>

namespace {

// Bits of a search mode that the search ignores.
constexpr COUNT kSearchIgnoredBits = 0x0001 | 0x0040 | 0x0100;

// Variable-length area header: mark (2), total length (4), used length (4);
// in a superfile also member id (4) and link (4).
constexpr VRLEN kVarAreaHeader = 10;
constexpr VRLEN kMemberAreaHeader = 18;
constexpr VRLEN kVarHeaderTotalOffset = 2;

const ResourceAreaManager* area_manager = nullptr;

COUNT fail(COUNT code) { return uerr_cod = code; }

// The block that holds the physical file's ends: an index member works on
// its index file's first member.
CTFILE* physical(CTFILE* f) {
    if (f->clstyp == CLASS_INDEX && f->kmem > 0) return ctfcbhdr[f->filnum - f->kmem];
    return f;
}

// The last byte position in use where the file's resources lie: a
// superfile member's resources are areas of its host.
LONG logical_end(CTFILE* f) { return io_host_of(physical(f))->numrec; }

bool uses_area_manager(const CTFILE* f) { return f->clstyp == CLASS_VARLEN || f->suptyp == SUP_MEMBER; }

// Writes the file header after an allocation: index and variable-length
// files keep their first 12 bytes apart.
COUNT write_file_header(CTFILE* f) {
    if (COUNT rc = wrthdr(f)) return rc;
    if (f->clstyp != CLASS_DATA) {
        if (COUNT rc = filhdr(physical(f))) return rc;
    }
    return 0;
}

ULONG key_type(const void* key) { return le::get_u32(static_cast<const UTEXT*>(key)); }
ULONG key_number(const void* key) { return le::get_u32(static_cast<const UTEXT*>(key) + 4); }

bool below(ULONG t1, ULONG n1, ULONG t2, ULONG n2) { return t1 < t2 || (t1 == t2 && n1 < n2); }

// A position that can hold a resource header inside the file's logical end.
bool plausible_position(CTFILE* f, LONG pos) {
    const LONG end = logical_end(f);
    return pos > 0 && end >= RESOURCE_HEADER_BYTES - 1 && pos <= end - (RESOURCE_HEADER_BYTES - 1);
}

// Space for a body of `v` bytes; with `create` also the anchor's bookkeeping
// (reshdr).  Returns the position and the total reserved, or 0 with uerr_cod.
LONG ctresspc(CTFILE* f, VRLEN v, bool create, VRLEN& total) {
    if (create) {
        if (f->reshdr != 0) return fail(RENA_ERR), 0;
        if (f->flmode & (SHARED | READFIL)) return fail(RSHR_ERR), 0;
    } else if (f->reshdr == 0) {
        return fail(RNON_ERR), 0;
    }
    if (chkredf(f->filnum, f)) return 0;
    const int64_t needed = int64_t{v} + RESOURCE_HEADER_BYTES;
    LONG pos = 0;
    if (uses_area_manager(f)) {
        if (!area_manager || !area_manager->take) return fail(FMOD_ERR), 0;
        if (needed > 0x7FFFFFFF) return fail(FMOD_ERR), 0;
        total = static_cast<VRLEN>(needed);
        pos = area_manager->take(f, total - (f->suptyp == SUP_MEMBER ? kMemberAreaHeader : kVarAreaHeader));
        if (pos == 0) return 0;
        // A reused free area may be larger than asked for: the resource owns
        // all of it, so that no tail of the area is orphaned.
        UTEXT area[4 + kVarHeaderTotalOffset];
        if (ctio(CTREAD, f, pos, area, sizeof area)) return 0;
        const VRLEN real = le::get_long(area + kVarHeaderTotalOffset);
        if (real > total) total = real;
    } else {
        const int64_t unit = f->clstyp == CLASS_INDEX ? physical(f)->recsiz : f->reclen;
        if (unit <= 0) return fail(FMOD_ERR), 0;
        const int64_t rounded = (needed + unit - 1) / unit * unit;
        if (rounded > 0x7FFFFFFF) return fail(FMOD_ERR), 0;
        total = static_cast<VRLEN>(rounded);
        pos = extfil(physical(f), total, 0);
        if (pos == 0) return 0;
        if (f->flmode & WRITETHRU) {
            if (write_file_header(f)) return 0;
        }
        if (tstupd(f)) return 0;
    }
    if (create) {
        f->reshdr = pos;
        if (write_file_header(f)) return 0;
    }
    uerr_cod = 0;
    return pos;
}

}  // namespace

void set_resource_area_manager(const ResourceAreaManager* manager) { area_manager = manager; }
const ResourceAreaManager* resource_area_manager() { return area_manager; }

void encode_resource_header(const RESHDR& h, UTEXT out[RESOURCE_HEADER_BYTES]) {
    le::put_u16(out + RESOURCE_MARK_AT, h.remrk);
    le::put_long(out + RESOURCE_TOTAL_AT, h.retot);
    le::put_long(out + RESOURCE_LENGTH_AT, h.relen);
    le::put_long(out + RESOURCE_MEMBER_AT, h.resup);
    le::put_long(out + RESOURCE_NEXT_AT, h.reflk);
    le::put_long(out + RESOURCE_PREVIOUS_AT, h.reblk);
}

void decode_resource_header(const UTEXT in[RESOURCE_HEADER_BYTES], RESHDR& h) {
    h.remrk = le::get_u16(in + RESOURCE_MARK_AT);
    h.retot = le::get_long(in + RESOURCE_TOTAL_AT);
    h.relen = le::get_long(in + RESOURCE_LENGTH_AT);
    h.resup = le::get_long(in + RESOURCE_MEMBER_AT);
    h.reflk = le::get_long(in + RESOURCE_NEXT_AT);
    h.reblk = le::get_long(in + RESOURCE_PREVIOUS_AT);
}

COUNT getrhdr(CTFILE* f, LONG pos, RESHDR& h, bool with_name) {
    if (!plausible_position(f, pos)) return fail(RMRK_ERR);
    UTEXT raw[RESOURCE_HEADER_BYTES];
    if (COUNT rc = ctio(CTREAD, f, pos, raw, RESOURCE_HEADER_BYTES)) return rc;
    h = RESHDR{};
    decode_resource_header(raw, h);
    // A header whose lengths contradict each other is not a resource either:
    // reading its body would step outside what the file reserved for it.
    if (h.remrk != RESOURCE_MARK || h.relen < RESOURCE_KEY_BYTES ||
        h.retot < RESOURCE_HEADER_BYTES || h.relen > h.retot - RESOURCE_HEADER_BYTES ||
        h.retot - 1 > logical_end(f) - pos)
        return fail(RMRK_ERR);
    UTEXT body[RESOURCE_KEY_BYTES + RESOURCE_NAME_BYTES];
    const VRLEN want = with_name ? std::min<VRLEN>(h.relen, static_cast<VRLEN>(sizeof body)) : RESOURCE_KEY_BYTES;
    if (COUNT rc = ctio(CTREAD, f, pos + RESOURCE_HEADER_BYTES, body, want)) return rc;
    h.retyp = le::get_u32(body);
    h.renum = le::get_u32(body + 4);
    if (with_name) std::memcpy(h.renam, body + RESOURCE_KEY_BYTES, static_cast<size_t>(want - RESOURCE_KEY_BYTES));
    return uerr_cod = 0;
}

COUNT putrhdr(CTFILE* f, LONG pos, const RESHDR& h) {
    UTEXT raw[RESOURCE_HEADER_BYTES];
    encode_resource_header(h, raw);
    return ctio(CTWRITE, f, pos, raw, RESOURCE_HEADER_BYTES);
}

COUNT ctredres(CTFILE* f, LONG pos, const RESHDR& h, void* buffer, VRLEN bufsiz) {
    if (bufsiz < 0) bufsiz = 0;
    const VRLEN n = std::min(h.relen, bufsiz);
    if (n > 0) {
        if (COUNT rc = ctio(CTREAD, f, pos + RESOURCE_HEADER_BYTES, buffer, n)) return rc;
    }
    return uerr_cod = (n < h.relen ? RBUF_ERR : 0);
}

COUNT ctfndres(COUNT filno, COUNT mode, const void* key, void* buffer, VRLEN bufsiz, ResourcePlace& place,
               bool for_update) {
    place = ResourcePlace{};
    CTFILE* f = tstfnm(filno);
    if (!f) return uerr_cod;
    if (for_update && chkredf(filno, f)) return uerr_cod;
    mode = static_cast<COUNT>(mode & ~kSearchIgnoredBits);
    switch (mode) {
    case RES_TYPNUM:
        if (!key || (key_type(key) == 0 && key_number(key) == 0)) return fail(RZRO_ERR);
        break;
    case RES_FIRST:
        if (!key || key_type(key) == 0) return fail(RZRO_ERR);
        break;
    case RES_NXTTYP:
        break;
    case RES_NAME:
        if (!key || *static_cast<const char*>(key) == 0) return fail(RZRO_ERR);
        break;
    case RES_POS:
        if (!key) return fail(RZRO_ERR);
        break;
    default:
        return fail(RMOD_ERR);
    }
    if (f->reshdr == 0) return fail(RNON_ERR);

    if (mode == RES_POS) {
        LONG pos;
        std::memcpy(&pos, key, sizeof pos);
        if (COUNT rc = getrhdr(f, pos, place.found_hdr, false)) return rc;
        place.found = pos;
        if (buffer) return ctredres(f, pos, place.found_hdr, buffer, bufsiz);
        return 0;
    }

    const bool with_name = mode == RES_NAME;
    const LONG anchor = f->reshdr;
    RESHDR anchor_hdr;
    if (COUNT rc = getrhdr(f, anchor, anchor_hdr, false)) return rc;
    place.prev = anchor;
    place.prev_hdr = anchor_hdr;
    // A chain that loops without coming back to its anchor must not hold the
    // walk: no file can hold more resources than headers fit into it.
    const int64_t max_steps = logical_end(f) / RESOURCE_HEADER_BYTES + 1;
    int64_t steps = 0;
    for (LONG pos = anchor_hdr.reflk; pos != anchor;) {
        if (++steps > max_steps) return fail(RMRK_ERR);
        RESHDR h;
        if (COUNT rc = getrhdr(f, pos, h, with_name)) return rc;
        bool passed = false, match = false;
        switch (mode) {
        case RES_TYPNUM:
            passed = below(h.retyp, h.renum, key_type(key), key_number(key));
            match = h.retyp == key_type(key) && h.renum == key_number(key);
            break;
        case RES_FIRST:
            passed = h.retyp < key_type(key);
            match = h.retyp == key_type(key);
            break;
        case RES_NXTTYP:
            passed = h.retyp == 0;
            match = true;
            break;
        case RES_NAME: {
            const VRLEN name_bytes = std::min<VRLEN>(h.relen - RESOURCE_KEY_BYTES, RESOURCE_NAME_BYTES);
            const bool ends = std::memchr(h.renam, 0, static_cast<size_t>(name_bytes)) != nullptr;
            match = ends && std::strcmp(h.renam, static_cast<const char*>(key)) == 0;
            passed = !match;
            break;
        }
        }
        if (passed) {
            place.prev = pos;
            place.prev_hdr = h;
            pos = h.reflk;
            continue;
        }
        if (!match) {
            place.next = pos;
            place.next_hdr = h;
            return uerr_cod = 0;
        }
        place.found = pos;
        place.found_hdr = h;
        if (for_update) {
            place.next = h.reflk;
            if (h.reflk == anchor) {
                place.next_hdr = anchor_hdr;
            } else if (COUNT rc = getrhdr(f, h.reflk, place.next_hdr, false)) {
                return rc;
            }
        }
        if (buffer) return ctredres(f, pos, h, buffer, bufsiz);
        return uerr_cod = 0;
    }
    place.next = anchor;
    place.next_hdr = anchor_hdr;
    return uerr_cod = 0;
}

// ---------------------------------------------------------------------------
// Calls
// ---------------------------------------------------------------------------

COUNT ENARES(COUNT filno) {
    uerr_cod = 0;
    CTFILE* f = tstfnm(filno);
    if (!f) return uerr_cod;
    VRLEN total = 0;
    const LONG pos = ctresspc(f, RESOURCE_ANCHOR_BODY, true, total);
    if (pos == 0) return uerr_cod;
    RESHDR h{};
    h.remrk = RESOURCE_MARK;
    h.retot = total;
    h.relen = RESOURCE_ANCHOR_BODY;
    h.resup = f->supid;
    h.reflk = pos;
    h.reblk = pos;
    if (putrhdr(f, pos, h)) return uerr_cod;
    UTEXT body[RESOURCE_ANCHOR_BODY] = {};
    if (ctio(CTWRITE, f, pos + RESOURCE_HEADER_BYTES, body, RESOURCE_ANCHOR_BODY)) return uerr_cod;
    return uerr_cod = 0;
}

LONG iaddres(COUNT filno, void* body, VRLEN length, bool replace) {
    uerr_cod = 0;
    // A body holds at least its type and number.
    if (!body || length < RESOURCE_KEY_BYTES) return fail(RZRO_ERR), 0;
    ResourcePlace place;
    if (ctfndres(filno, RES_TYPNUM, body, nullptr, 0, place, true)) return 0;
    CTFILE* f = ctfcbhdr[filno];
    if (place.found) {
        if (!replace) return fail(RDUP_ERR), 0;
        // The copy goes right after the resource it replaces.
        place.prev = place.found;
        place.prev_hdr = place.found_hdr;
    } else if (replace) {
        return fail(RNOT_ERR), 0;
    }
    auto* bytes = static_cast<UTEXT*>(body);
    if (key_number(body) == 0xFFFFFFFFu) {
        // Next free number of the type: one above the highest, which is the
        // preceding resource when it has the same type.
        // (The anchor is type 0, number 0, so type 0 starts at 1.)
        const ULONG type = key_type(body);
        le::put_u32(bytes + 4, place.prev_hdr.retyp == type ? place.prev_hdr.renum + 1 : 0);
    }
    VRLEN total = 0;
    const LONG pos = ctresspc(f, length, false, total);
    if (pos == 0) return 0;
    RESHDR h{};
    h.remrk = RESOURCE_MARK;
    h.retot = total;
    h.relen = length;
    h.resup = f->supid;
    h.reflk = place.next;
    h.reblk = place.prev;
    if (putrhdr(f, pos, h)) return 0;
    if (ctio(CTWRITE, f, pos + RESOURCE_HEADER_BYTES, body, length)) return 0;
    place.prev_hdr.reflk = pos;
    if (place.prev == place.next) {
        place.prev_hdr.reblk = pos;
        if (putrhdr(f, place.prev, place.prev_hdr)) return 0;
    } else {
        place.next_hdr.reblk = pos;
        if (putrhdr(f, place.prev, place.prev_hdr)) return 0;
        if (putrhdr(f, place.next, place.next_hdr)) return 0;
    }
    uerr_cod = 0;
    return pos;
}

COUNT idelres(CTFILE* f, LONG pos) {
    RESHDR h, prev, next;
    if (getrhdr(f, pos, h, false)) return uerr_cod;
    if (getrhdr(f, h.reblk, prev, false)) return uerr_cod;
    if (h.reblk == h.reflk) {
        prev.reflk = h.reflk;
        prev.reblk = h.reblk;
        if (putrhdr(f, h.reblk, prev)) return uerr_cod;
    } else {
        if (getrhdr(f, h.reflk, next, false)) return uerr_cod;
        prev.reflk = h.reflk;
        next.reblk = h.reblk;
        if (putrhdr(f, h.reblk, prev)) return uerr_cod;
        if (putrhdr(f, h.reflk, next)) return uerr_cod;
    }

    if (uses_area_manager(f)) {
        if (!area_manager || !area_manager->give_back) return fail(FMOD_ERR);
        return area_manager->give_back(f, pos);
    }
    if (f->clstyp == CLASS_INDEX) {
        // Index space stays allocated; the unlinked header says so.
        h.reflk = 0;
        h.reblk = 0;
        return putrhdr(f, pos, h);
    }
    // Fixed-length data file: every slot goes on the deleted-record chain.
    // The slots never counted as records (they came from extending the file,
    // not from NEWREC), so the record count must not drop with them.
    if (f->reclen == 0 || h.retot % f->reclen != 0) return fail(RMRK_ERR);
    for (VRLEN off = 0; off < h.retot; off += f->reclen) {
        if (iretrec(f->filnum, pos + off, false)) return uerr_cod;
    }
    return uerr_cod = 0;
}

// New files of the file level get their anchor here (unless created with
// mode 0x0800).
COUNT enable_new_file_resources(COUNT filno) { return ENARES(filno); }

COUNT ADDRES(COUNT filno, void* body, VRLEN length) {
    iaddres(filno, body, length, false);
    return uerr_cod;
}

COUNT DELRES(COUNT filno, const void* body) {
    uerr_cod = 0;
    ResourcePlace place;
    if (ctfndres(filno, RES_TYPNUM, body, nullptr, 0, place, true)) return uerr_cod;
    if (!place.found) return fail(RNOT_ERR);
    return idelres(ctfcbhdr[filno], place.found);
}

COUNT UPDRES(COUNT filno, const void* body, VRLEN length) {
    uerr_cod = 0;
    if (!body || length < RESOURCE_KEY_BYTES) return fail(RZRO_ERR);
    ResourcePlace place;
    if (ctfndres(filno, RES_TYPNUM, body, nullptr, 0, place, true)) return uerr_cod;
    if (!place.found) return fail(RNOT_ERR);
    CTFILE* f = ctfcbhdr[filno];
    if (int64_t{length} + RESOURCE_HEADER_BYTES <= place.found_hdr.retot) {
        if (tstupd(f)) return uerr_cod;
        RESHDR h = place.found_hdr;
        h.relen = length;
        if (putrhdr(f, place.found, h)) return uerr_cod;
        return ctio(CTWRITE, f, place.found + RESOURCE_HEADER_BYTES, const_cast<void*>(body), length);
    }
    // The body outgrew its space: the new copy goes right after the old
    // resource, which is then deleted.
    if (iaddres(filno, const_cast<void*>(body), length, true) == 0) return uerr_cod;
    return idelres(f, place.found);
}

LONG GETRES(COUNT filno, const void* key, void* buffer, VRLEN bufsiz, COUNT mode) {
    uerr_cod = 0;
    ResourcePlace place;
    const COUNT rc = ctfndres(filno, mode, key, buffer, bufsiz, place, false);
    if (rc && rc != RBUF_ERR) return 0;
    if (!place.found) return fail(RNOT_ERR), 0;
    uerr_cod = rc;
    return place.found;
}
