// Variable-length records and free space (layouts in varlen.h).
#include "engine/varlen.h"

#include "engine/errors.h"
#include "engine/filectl.h"
#include "engine/init.h"
#include "engine/memory.h"
#include "engine/le_codec.h"
#include "engine/records.h"
#include "engine/resources.h"

#include <cstdint>
#include <cstring>

namespace {

// The first 12 header bytes and the header of a file in mode 0x40, at once.
COUNT write_through(CTFILE* f) {
    // A file whose flmode lacks WRITETHRU returns 0 untouched, so inewvrec can call this without
    // testing the mode first.
    if (!(f->flmode & WRITETHRU)) return 0;
    COUNT err = filhdr(f);
    if (err == 0) err = wrthdr(f);
    return err;
}

bool inside_superfile(const CTFILE* c) {
    // A superfile host also has a non-zero suptyp and so the long header, but it is not inside a
    // superfile: its free areas keep VMARK_FREE and go to its own index.
    return c->suptyp == SUP_MEMBER || c->suptyp == SUP_DIRECTORY;
}

void put_msb(UTEXT* p, uint32_t v) {
    // With the high byte first, comparing keys byte by byte gives numeric order: 255 is 00 00 00
    // FF and 300 is 00 00 01 2C. Stored low byte first, 300 would sort before 255 and the length
    // search would break.
    p[0] = UTEXT(v >> 24);
    p[1] = UTEXT(v >> 16);
    p[2] = UTEXT(v >> 8);
    p[3] = UTEXT(v);
}

uint32_t get_msb(const UTEXT* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

}  // namespace

VRLEN vhdr_size(const CTFILE* ctnum) { return ctnum->suptyp != SUP_NONE ? VHDR_SUPER : VHDR_PLAIN; }

void encode_vhdr(const VHDR& h, UTEXT* out, VRLEN size) {
    le::put_u16(out + 0, h.recmrk);
    le::put_long(out + 2, h.trclen);
    le::put_long(out + 6, h.urclen);
    // Behind a 10-byte header the record itself starts at offset 10, so the two superfile fields
    // must not be stored there.
    if (size < VHDR_SUPER) return;
    le::put_long(out + 10, h.supmbr);
    le::put_long(out + 14, h.phylnk);
}

void decode_vhdr(const UTEXT* in, VRLEN size, VHDR& h) {
    // Clearing first makes supmbr and phylnk 0 after a short header instead of leaving values from
    // an area decoded earlier into the same VHDR.
    h = VHDR{};
    h.recmrk = le::get_u16(in + 0);
    h.trclen = le::get_long(in + 2);
    h.urclen = le::get_long(in + 6);
    if (size < VHDR_SUPER) return;
    h.supmbr = le::get_long(in + 10);
    h.phylnk = le::get_long(in + 14);
}

COUNT getvhdr(CTFILE* ctnum, LONG pos, VHDR* h) {
    if (pos == 0) return uerr(VPOS_ERR);
    // Records of an ordinary fixed-length file have no header, so decoding one would turn record
    // bytes into lengths. A superfile member passes because its records are areas of the host.
    if (ctnum->clstyp == CLASS_DATA && ctnum->suptyp != SUP_MEMBER) return uerr(FMOD_ERR);
    const VRLEN size = vhdr_size(ctnum);
    UTEXT image[VHDR_SUPER];
    const COUNT err = ctio(CTREAD, ctnum, pos, image, size);
    if (err != 0) return uerr(err);
    decode_vhdr(image, size, *h);
    return 0;
}

COUNT putvhdr(CTFILE* ctnum, LONG pos, const VHDR* h) {
    // Unlike getvhdr there is no test of the file class here, so the caller must know that pos is
    // the start of an area.
    if (pos == 0) return uerr(VPOS_ERR);
    const VRLEN size = vhdr_size(ctnum);
    UTEXT image[VHDR_SUPER];
    encode_vhdr(*h, image, size);
    const COUNT err = ctio(CTWRITE, ctnum, pos, image, size);
    return err != 0 ? uerr(err) : 0;
}

COUNT chkvhdr(const VHDR* h) {
    // Only the mark is tested. Lengths are left to the callers, and so is the difference between
    // active and free, which prprdv tests itself.
    switch (h->recmrk) {
    case VMARK_ACTIVE:
    case VMARK_FREE:
    case VMARK_MEMBER_FREE:
    case VMARK_RESOURCE:
    case VMARK_NODE: return 0;
    default: return uerr(VMRK_ERR);
    }
}

COUNT frmlkey(const CTFILE* ctnum, UTEXT* key, VRLEN length, LONG pos) {
    // An area of 110 bytes at position 5000 in an ordinary file gets 00000000 0000006E 00001388.
    // With pos 0 the key sorts before every real area of that length, which makes it the lower
    // bound for a search.
    put_msb(key + 0, uint32_t(ctnum->supid));
    put_msb(key + 4, uint32_t(length));
    put_msb(key + 8, uint32_t(pos));
    return FREE_KEY_LENGTH;
}

bool avlspc(const CTFILE* ctnum, const UTEXT* key, VRLEN needed) {
    // The search has already ensured a sufficient length, and the index of an ordinary file lists
    // that file's areas alone.
    if (ctnum->suptyp == SUP_NONE) return true;
    const uint32_t member = get_msb(key);
    const int64_t length = get_msb(key + 4);
    // The search may run past this member's last entry into the next member's, hence the number
    // test. The length test limits waste: a request of 118 takes areas of 118 to 235 bytes and
    // refuses 236. The doubling is done in 64 bits so that it cannot overflow.
    return member == uint32_t(ctnum->supid) && length < 2 * int64_t{needed};
}

CTFILE* vspace_file(CTFILE* ctnum) {
    return inside_superfile(ctnum) && ctnum->psuper != nullptr ? ctnum->psuper : ctnum;
}

// ---------------------------------------------------------------------------
// Allocation
// ---------------------------------------------------------------------------
LONG inewvrec(CTFILE* c, COUNT datno, VRLEN length, NINT chain, NINT count) {
    // 1. Checks.
    if (c == nullptr) return 0;
    if (datno != -1 && chkredf(datno, c) != 0) return 0;
    uerr_cod = 0;
    // Inside a superfile a file of another class is accepted too, since its records and nodes are
    // kept as areas with headers.
    if (c->clstyp != CLASS_VARLEN && c->suptyp == SUP_NONE) return uerr(FMOD_ERR), 0;

    // 2. Header and the file that grows.
    const bool node_request = c->clstyp == CLASS_INDEX;
    const VRLEN header = vhdr_size(c);
    CTFILE* grow = vspace_file(c);
    // The sum is formed in 64 bits because it can exceed a LONG: 2147483640 plus a 10-byte header
    // is 2147483650, above INT32_MAX.
    if (length < 0 || int64_t{length} + header > INT32_MAX) return uerr(VOVR_ERR), 0;
    const VRLEN total = length + header;
    const bool engine_area = datno == -1;

    // The serial step of a record (not of the engine's own areas).
    bool counted = false;
    auto count_serial = [&]() -> bool {
        if (tstupd(c) != 0) return false;
        ct_gsrl = ctdhupd(count, 1, c, 0);
        // Set before the result is tested, so that fail() also takes back a step that ended in
        // serial number 0.
        counted = true;
        if (ct_gsrl == 0) {
            uerr(OVRFLW_ERR);
            return false;
        }
        return true;
    };
    auto fail = [&]() -> LONG {
        // Takes the serial step back if it was made, so a failed request does not leave the count
        // raised.
        if (counted) ctdhupd(-count, 0, c, 0);
        ct_gsrl = 0;
        // Callers recognise a failure by position 0 together with uerr_cod, so some code must be
        // set even if the failing call left none.
        if (uerr_cod == 0) uerr(READ_ERR);
        return 0;
    };

    // 3. Reuse of a free area listed in the free-space index.
    if (!node_request && grow->nument > 0) {
        UTEXT target[FREE_KEY_LENGTH];
        UTEXT found[FREE_KEY_LENGTH];
        frmlkey(c, target, total, 0);
        const LONG pos = GTEKEY(grow->filnum, target, found);
        // Position 0 has two meanings: with uerr_cod set the search failed, without it no listed
        // area is large enough and the file is extended below.
        if (pos == 0 && uerr_cod != 0) return fail();
        if (pos != 0 && avlspc(c, found, total)) {
            // An entry of a damaged index may point outside the file.
            if (pos < 0 || int64_t{pos} + header - 1 > int64_t{grow->numrec}) {
                uerr(VFRE_ERR);
                return fail();
            }
            VHDR h;
            if (getvhdr(grow, pos, &h) != 0) return fail();
            if (h.recmrk != VMARK_FREE && h.recmrk != VMARK_MEMBER_FREE) {
                uerr(VFRE_ERR);
                return fail();
            }
            // The key is removed before the position is handed out; otherwise a later request
            // could find the same area again. The key found is deleted, not the one searched for,
            // as its length may be larger.
            if (DELCHK(grow->filnum, found, pos) != 0) {
                uerr(VSPC_ERR);
                return fail();
            }
            if (!engine_area) {
                if (!count_serial()) return fail();
                if (write_through(c) != 0) return fail();
            }
            uerr_cod = 0;
            // The header is not rewritten here: the area keeps its free mark and its old total. A
            // following iwrtvrec marks it active and may split off the surplus.
            return pos;
        }
        uerr_cod = 0;
    }

    // 4. A new area at the end of the growing file.
    if (!engine_area && !node_request && !count_serial()) return fail();
    // Nodes of an index file are requested with ct_bfsiz as the alignment, other areas with 0.
    const LONG pos = extfil(grow, total, node_request ? VRLEN(ct_bfsiz) : 0);
    if (pos == 0) return fail();
    VHDR h;
    h.recmrk = VMARK_ACTIVE;
    h.trclen = total;
    // Until a record is written, prprdv refuses the area with VZRO_ERR because its used length is
    // 0.
    h.urclen = 0;
    h.supmbr = c->supid;
    if (c->suptyp == SUP_MEMBER && chain && !(c->flmode & PREIMG)) {
        // The member's areas form a backward chain from lstmbr. After areas at 1000 and 3000, the
        // header at 3000 points to 1000 and lstmbr is 3000.
        h.phylnk = c->lstmbr;
        c->lstmbr = pos;
    }
    // The host's end has moved, so its header needs writing as well. When grow is c itself,
    // write_through below does it.
    if (grow != c && (grow->flmode & WRITETHRU) && filhdr(grow) != 0) return fail();
    if (write_through(c) != 0) return fail();
    if (tstupd(grow) != 0) return fail();
    if (!engine_area && tstupd(c) != 0) return fail();
    if (putvhdr(c, pos, &h) != 0) return fail();
    uerr_cod = 0;
    return pos;
}

LONG NEWVREC(COUNT datno, VRLEN length) {
    uerr_cod = 0;
    // Cleared before the checks, so that an early failure does not leave the serial number of a
    // previous record.
    ct_gsrl = 0;
    CTFILE* c = tstfnm(datno);
    if (c == nullptr) return 0;
    return inewvrec(c, c->filnum, length, 1, 1);
}

// ---------------------------------------------------------------------------
// Release
// ---------------------------------------------------------------------------
COUNT iretvrec(COUNT datno, COUNT check, LONG pos) {
    // 1. Checks: a file open for writing (unless the engine frees its own
    // area), an area with a valid header.
    uerr_cod = 0;
    CTFILE* c = tstfnm(datno);
    if (c == nullptr) return uerr_cod;
    if (check != -1 && chkredf(check, c) != 0) return uerr_cod;
    VHDR h;
    if (getvhdr(c, pos, &h) != 0) return uerr_cod;
    if (chkvhdr(&h) != 0) return uerr_cod;

    // 2. The index that lists the free area.
    CTFILE* space = vspace_file(c);
    const VRLEN header = vhdr_size(c);
    VRLEN total = h.trclen;
    // A total smaller than the header cannot belong to an area, and indexing it would offer
    // unusable space.
    if (total < header) return uerr(VMRK_ERR);

    // 3. A free area directly after it joins it (only in a file that keeps
    // its own index).  A header that cannot be read only skips the merge.
    if (space == c) {
        // An area at 1000 with total 110 has its neighbour at 1110. With a 10-byte header the
        // neighbour counts only if byte 1119 is still within numrec.
        const int64_t next = int64_t{pos} + total;
        if (next + header - 1 <= int64_t{c->numrec}) {
            VHDR n;
            // In a superfile host, neighbours marked VMARK_MEMBER_FREE are not joined: their keys
            // carry the member's number, not the host's.
            if (getvhdr(c, LONG(next), &n) == 0 && n.recmrk == VMARK_FREE && n.trclen >= header &&
                int64_t{total} + n.trclen <= INT32_MAX) {
                UTEXT key[FREE_KEY_LENGTH];
                frmlkey(c, key, n.trclen, LONG(next));
                // The neighbour's key must go before the areas join, or the index would still
                // offer space inside the larger one. Joining 110 bytes at 1000 with 60 at 1110
                // drops the key (60, 1110) and later adds (170, 1000).
                if (DELCHK(c->filnum, key, LONG(next)) != 0) return uerr(VSPC_ERR);
                total += n.trclen;
            }
            // Drops the error of an unreadable neighbour, which must not count against this
            // release.
            uerr_cod = 0;
        }
    }

    // 4. The area becomes free.
    h.recmrk = inside_superfile(c) ? VMARK_MEMBER_FREE : VMARK_FREE;
    h.urclen = 0;
    h.trclen = total;
    // The header is written before the key is added because inewvrec refuses a listed area whose
    // header is not marked free.
    if (putvhdr(c, pos, &h) != 0) return uerr_cod;

    // 5. Its key enters the free-space index.
    UTEXT key[FREE_KEY_LENGTH];
    // The key is built from c, not from space, so that an entry in the host's index carries the
    // member's own number.
    frmlkey(c, key, total, pos);
    return ADDKEY(space->filnum, key, pos, check == -1 ? ADDKEY_NO_UPDATE_MARK : 0);
}

COUNT RETVREC(COUNT datno, LONG pos) { return iretvrec(datno, datno, pos); }

// ---------------------------------------------------------------------------
// Writing and reading
// ---------------------------------------------------------------------------
COUNT iwrtvrec(COUNT datno, LONG pos, const void* buffer, VRLEN length, bool engine_area) {
    // 1. Checks.
    uerr_cod = 0;
    CTFILE* c = tstfnm(datno);
    if (c == nullptr) return uerr_cod;
    if (chkredf(datno, c) != 0) return uerr_cod;
    if (pos == 0) return uerr(VPOS_ERR);
    if (buffer == nullptr) return uerr(DNUL_ERR);
    if (length < 0) return uerr(VSML_ERR);
    VHDR h;
    if (getvhdr(c, pos, &h) != 0) return uerr_cod;
    // A free mark is accepted too: inewvrec hands out reused areas with that mark still on them.
    if (chkvhdr(&h) != 0) return uerr_cod;
    const VRLEN header = vhdr_size(c);

    // 2. Room.
    if (int64_t{length} + header > h.trclen) return uerr(VSML_ERR);

    // 3. The file is marked as being changed before its first change.
    if (tstupd(c) != 0) return uerr_cod;

    // 4. Active header; the room the record does not need is split off.
    h.recmrk = VMARK_ACTIVE;
    h.urclen = length;
    h.supmbr = c->supid;
    // For a 100-byte record in an area of 500 with a 10-byte header, room is 390. If reclen is 50,
    // that exceeds both 60 and 64, so the record keeps 110 bytes and 390 are split off. A room of
    // 64 or less stays in the record's total.
    const VRLEN room = h.trclen - length - header;
    const bool split = room > VRLEN(c->reclen) + header && room > 64 &&
                       c->suptyp != SUP_MEMBER && !engine_area;
    if (split) h.trclen = length + header;

    // 5. Header, then the record.
    if (putvhdr(c, pos, &h) != 0) return uerr_cod;
    if (length > 0) {
        const COUNT err = ctio(CTWRITE, c, pos + header, const_cast<void*>(buffer), length);
        if (err != 0) return uerr(err);
    }

    // 6. The split-off room becomes a free area of its own.
    if (split) {
        // The remainder needs a valid header first, since iretvrec reads it back before it joins
        // the area with a free neighbour and adds the key.
        VHDR f;
        f.recmrk = VMARK_FREE;
        f.trclen = room;
        f.urclen = 0;
        f.supmbr = c->supid;
        const LONG rest = pos + length + header;
        if (putvhdr(c, rest, &f) != 0) return uerr_cod;
        // The record is already written at this point; an error returned from here concerns the
        // split-off room.
        return iretvrec(datno, datno, rest);
    }
    return 0;
}

COUNT WRTVREC(COUNT datno, LONG pos, const void* buffer, VRLEN length) {
    return iwrtvrec(datno, pos, buffer, length, false);
}

VRLEN prprdv(COUNT datno, LONG pos, void* buffer, VRLEN size) {
    uerr_cod = 0;
    CTFILE* c = tstfnm(datno);
    if (c == nullptr) return 0;
    if (pos == 0) return uerr(ZREC_ERR), 0;
    if (buffer == nullptr) return uerr(DNUL_ERR), 0;
    VHDR h;
    if (getvhdr(c, pos, &h) != 0) return 0;
    if (chkvhdr(&h) != 0) return 0;
    if (size < h.urclen) return uerr(BFSZ_ERR), 0;
    // A released area has used length 0, so it is answered here with VZRO_ERR and does not reach
    // the test of the mark.
    if (h.urclen <= 0) return uerr(VZRO_ERR), 0;
    if (h.recmrk != VMARK_ACTIVE) return uerr(VACT_ERR), 0;
    return h.urclen;
}

COUNT RDVREC(COUNT datno, LONG pos, void* buffer, VRLEN size) {
    const VRLEN used = prprdv(datno, pos, buffer, size);
    // 0 is unambiguous as a failure because prprdv refuses records of length 0.
    if (used == 0) return uerr_cod;
    CTFILE* c = tstfnm(datno);
    return ctio(CTREAD, c, pos + vhdr_size(c), buffer, used);
}

VRLEN GTVLEN(COUNT datno, LONG pos) {
    uerr_cod = 0;
    CTFILE* c = tstfnm(datno);
    if (c == nullptr) return 0;
    if (c->clstyp != CLASS_VARLEN) return uerr(FMOD_ERR), 0;
    if (pos == 0) return uerr(ZREC_ERR), 0;
    VHDR h;
    if (getvhdr(c, pos, &h) != 0) return 0;
    if (h.recmrk != VMARK_ACTIVE) return uerr(VACT_ERR), 0;
    // An active area with no record yet gives 0 with uerr_cod 0, so a caller must look at uerr_cod
    // to tell it from a failure.
    return h.urclen;
}

COUNT TSTVREC() {
    uerr_cod = 0;
    return 0;
}

// ---------------------------------------------------------------------------
// Index nodes kept as areas
// ---------------------------------------------------------------------------
LONG new_node_area(CTFILE* index, UTEXT* header_out) {
    // The index file's first member decides; inside a superfile the host
    // grows.
    CTFILE* owner = index->kmem > 0 ? ctfcbhdr[index->filnum - index->kmem] : index;
    // The space is taken for the owner, so all members of one index file share its header size,
    // node size and member number.
    CTFILE* grow = vspace_file(owner);
    const VRLEN header = owner->suptyp != SUP_NONE ? VHDR_SUPER : VHDR_PLAIN;
    const VRLEN alignment = owner->supid != 0 ? VRLEN(ct_bfsiz) : 0;
    const VRLEN total = VRLEN(owner->recsiz) + header;
    const LONG area = extfil(grow, total, alignment);
    if (area == 0) return 0;
    VHDR h;
    if (owner->suptyp & 0x2) {
        h.recmrk = VMARK_ACTIVE;
        h.phylnk = owner->clstyp == CLASS_VARLEN ? -1 : 0;
        if (tstupd(grow) != 0) return 0;
    } else {
        h.recmrk = VMARK_NODE;
    }
    h.trclen = total;
    h.urclen = owner->recsiz;
    h.supmbr = owner->supid;
    // Zeroed because encode_vhdr fills only 10 bytes of a short header, while the copy to
    // header_out takes all 18.
    UTEXT image[VHDR_SUPER] = {};
    encode_vhdr(h, image, header);
    if (alignment == 0) {
        // Written at once; an aligned node's header travels with its image.
        const COUNT err = ctio(CTWRITE, grow, area, image, header);
        if (err != 0) return uerr(err), 0;
    }
    if ((grow->flmode & WRITETHRU) && filhdr(grow) != 0) return 0;
    if (header_out != nullptr) std::memcpy(header_out, image, VHDR_SUPER);
    uerr_cod = 0;
    // The node starts behind its header: an area at 4096 with an 18-byte header gives 4114.
    return area + header;
}

// ---------------------------------------------------------------------------
// The space of resources in variable-length files and superfile members
// ---------------------------------------------------------------------------
namespace {

LONG resource_take(CTFILE* file, VRLEN used_length) {
    // The -1 makes this an engine area, so no serial number is drawn and the read-only check is
    // skipped.
    return inewvrec(file, -1, used_length, 1, 0);
}

COUNT resource_give_back(CTFILE* file, LONG position) {
    return iretvrec(file->filnum, -1, position);
}

const ResourceAreaManager resource_manager{resource_take, resource_give_back};

// Installs the manager when the engine library is loaded.
struct InstallResourceManager {
    // The pointer stays valid because resource_manager has static storage, and being defined above
    // in the same file it is initialised before this constructor runs.
    InstallResourceManager() { set_resource_area_manager(&resource_manager); }
} install_resource_manager;

}  // namespace
