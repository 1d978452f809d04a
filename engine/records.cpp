// Fixed-length data records and the deleted-record chain (slot layout in
// records.h), and the record lock table.
#include "engine/records.h"

#include "engine/errors.h"
#include "engine/filectl.h"
#include "engine/le_codec.h"
#include "engine/init.h"
#include "engine/memory.h"
#include "engine/varlen.h"

#include <cstdint>

LONG ct_gsrl = 0;

namespace {

// Where the deleted mark and link of a record lie.
LONG mark_offset(const CTFILE* ctnum) {
    return ctnum->suptyp == SUP_MEMBER ? SUPERFILE_RECORD_HEADER : 0;
}

// First record position of a fixed-length file: the first multiple of the
// record length not below 128.
LONG first_record(const CTFILE* ctnum) {
    const LONG r = ctnum->reclen;
    return r == 0 ? 0 : ((HEADER_SIZE + r - 1) / r) * r;
}

// A chain link read from the file: 0 or a record slot of the file.  Links
// of damaged files that point elsewhere (the header, outside the file, into
// the middle of a slot) are refused, so that NEWREC never hands out such a
// place.
bool plausible_link(const CTFILE* ctnum, LONG link) {
    if (link == 0) return true;
    if (ctnum->suptyp == SUP_MEMBER) {
        // A member's slots are areas of its host.
        const CTFILE* host = ctnum->psuper != nullptr ? ctnum->psuper : ctnum;
        return link > 0 && int64_t{link} + SUPERFILE_RECORD_HEADER <= int64_t{host->numrec};
    }
    const LONG first = first_record(ctnum);
    return link >= first && link <= ctnum->numrec && ctnum->reclen != 0 &&
           (link - first) % ctnum->reclen == 0;
}

}  // namespace

COUNT tstrec(CTFILE* ctnum, LONG position) {
    if (position <= 0) return uerr(ZREC_ERR);
    const CTFILE* end = ctnum->suptyp == SUP_MEMBER && ctnum->psuper ? ctnum->psuper : ctnum;
    if (position > end->numrec) return uerr(LEOF_ERR);
    return 0;
}

LONG ctdhupd(LONG delta, NINT serial, CTFILE* ctnum, COUNT) {
    LONG result = 0;
    if (serial) {
        ctnum->sernum = LONG(uint32_t(ctnum->sernum) + 1u);
        result = ctnum->sernum;
    }
    if (ctnum->clstyp == CLASS_DATA) ctnum->nument = LONG(uint32_t(ctnum->nument) + uint32_t(delta));
    return result;
}

LONG NEWREC(COUNT datno) {
    uerr_cod = 0;
    ct_gsrl = 0;
    CTFILE* ctnum = tstfnm(datno);
    if (ctnum == nullptr) return 0;
    if (chkredf(datno, ctnum) != 0) return 0;
    if (ctnum->clstyp != CLASS_DATA) {
        uerr(FMOD_ERR);
        return 0;
    }
    if (ctnum->suptyp == SUP_MEMBER && ctnum->delstk == 0) {
        // Members take new slots from their host's variable-length space.
        return inewvrec(ctnum, datno, ctnum->reclen, 1, 1);
    }

    const LONG serial = ctdhupd(1, 1, ctnum, 0);
    const LONG old_head = ctnum->delstk;
    LONG slot = 0;
    if (serial == 0) {
        uerr(OVRFLW_ERR);
    } else if (old_head == 0) {
        slot = extfil(ctnum, ctnum->reclen, 0);
    } else if (!plausible_link(ctnum, old_head)) {
        // A head that is no record slot of the file (a damaged header).
        uerr(DELFLG_ERR);
    } else {
        UTEXT mark[DELETED_MARK_SIZE];
        if (ctio(CTREAD, ctnum, old_head + mark_offset(ctnum), mark, DELETED_MARK_SIZE) == 0) {
            const LONG link = LONG(le::get_u32(mark + 1));
            if (mark[0] != RECORD_DELETED || !plausible_link(ctnum, link)) {
                uerr(DELFLG_ERR);
            } else {
                ctnum->delstk = link;
                slot = old_head;
            }
        }
    }
    if (slot != 0 && (ctnum->flmode & WRITETHRU) && wrthdr(ctnum) != 0) slot = 0;
    if (slot != 0 && tstupd(ctnum) != 0) slot = 0;
    if (slot == 0) {
        // The serial number stays used; the count and the chain are as before.
        ctdhupd(-1, 0, ctnum, 0);
        ctnum->delstk = old_head;
        if (uerr_cod == 0) uerr(READ_ERR);
        return 0;
    }
    ct_gsrl = serial;
    return slot;
}

COUNT iretrec(COUNT datno, LONG position, bool count_record) {
    uerr_cod = 0;
    CTFILE* ctnum = tstfnm(datno);
    if (ctnum == nullptr) return uerr_cod;
    if (chkredf(datno, ctnum) != 0) return uerr_cod;
    if (tstrec(ctnum, position) != 0) return uerr_cod;
    if (ctnum->clstyp != CLASS_DATA) return uerr(FMOD_ERR);
    // Refuse before anything changes.
    if (position == ctnum->delstk) return uerr(DDRN_ERR);

    const LONG old_head = ctnum->delstk;
    UTEXT mark[DELETED_MARK_SIZE];
    mark[0] = RECORD_DELETED;
    le::put_u32(mark + 1, uint32_t(old_head));
    if (count_record) ctdhupd(-1, 0, ctnum, 0);
    ctnum->delstk = position;
    COUNT err = ctio(CTWRITE, ctnum, position + mark_offset(ctnum), mark, DELETED_MARK_SIZE);
    if (err == 0 && (ctnum->flmode & WRITETHRU)) err = wrthdr(ctnum);
    if (err == 0) err = tstupd(ctnum);
    if (err != 0) {
        // Nothing was given back: the chain keeps its old head.
        if (count_record) ctdhupd(1, 0, ctnum, 0);
        ctnum->delstk = old_head;
        return uerr(err);
    }
    return 0;
}

COUNT RETREC(COUNT datno, LONG position) { return iretrec(datno, position, true); }

COUNT REDREC(COUNT datno, LONG position, void* buffer) {
    uerr_cod = 0;
    CTFILE* ctnum = tstfnm(datno);
    if (ctnum == nullptr) return uerr_cod;
    if (tstrec(ctnum, position) != 0) return uerr_cod;
    if (buffer == nullptr) return uerr(DNUL_ERR);
    LONG offset = 0;
    if (ctnum->suptyp == SUP_MEMBER)
        offset = SUPERFILE_RECORD_HEADER;
    else if (ctnum->clstyp == CLASS_VARLEN)
        offset = 10;
    return ctio(CTREAD, ctnum, position + offset, buffer, ctnum->reclen);
}

COUNT WRTREC(COUNT datno, LONG position, const void* buffer) {
    uerr_cod = 0;
    CTFILE* ctnum = tstfnm(datno);
    if (ctnum == nullptr) return uerr_cod;
    if (ctnum->clstyp == CLASS_VARLEN || ctnum->suptyp == SUP_MEMBER) {
        // Variable-length records and superfile members' records are areas.
        return WRTVREC(datno, position, buffer, ctnum->reclen);
    }
    if (chkredf(datno, ctnum) != 0) return uerr_cod;
    if (tstrec(ctnum, position) != 0) return uerr_cod;
    if (buffer == nullptr) return uerr(DNUL_ERR);
    if (tstupd(ctnum) != 0) return uerr_cod;
    return ctio(CTWRITE, ctnum, position, const_cast<void*>(buffer), ctnum->reclen);
}

LONG DATENT(COUNT datno) {
    uerr_cod = 0;
    CTFILE* ctnum = tstfnm(datno);
    if (ctnum == nullptr) return 0;
    if (ctnum->clstyp != CLASS_DATA) {
        uerr(FMOD_ERR);
        return 0;
    }
    return ctnum->nument;
}

COUNT LOKREC(COUNT, COUNT, LONG) {
    uerr_cod = 0;
    return 0;
}

COUNT cttestfunc() { return 0; }

// ---------------------------------------------------------------------------
// Record lock table
// ---------------------------------------------------------------------------
COUNT ctuhash(COUNT datno, LONG position) {
    const uint32_t h = (uint32_t(position) + uint32_t(datno)) * 11737u + 3731u;
    return COUNT(h % uint32_t(ct_lhbins > 0 ? ct_lhbins : 16));
}

namespace {

void unlink_lock(COUNT bucket, LOKS* entry) {
    LOKS* prev = nullptr;
    for (LOKS* e = ct_locks[bucket]; e != nullptr; prev = e, e = e->next) {
        if (e != entry) continue;
        if (prev) prev->next = e->next; else ct_locks[bucket] = e->next;
        if (ct_ltail[bucket] == e) ct_ltail[bucket] = prev;
        return;
    }
}

}  // namespace

COUNT ctultbl(LONG position, COUNT datno, COUNT loktyp, COUNT flags) {
    if (ct_locks == nullptr || ct_ltail == nullptr) return uerr(FINT_ERR);
    const bool skip_check = (flags & 0x2) != 0;
    flags = COUNT(flags & ~0x2);
    if (loktyp == 3) loktyp = 2;
    if (loktyp == 11) loktyp = 4;

    LOKS* fresh = static_cast<LOKS*>(ctgetlst(LIST_LOCK_ENTRY));
    if (fresh == nullptr) return uerr(LTBL_ERR);
    const COUNT bucket = ctuhash(datno, position);

    // An entry for this position and file is reused.
    for (LOKS* e = ct_locks[bucket]; e != nullptr; e = e->next) {
        if (e->recbyt != position || e->datno != datno) continue;
        ctputlst(fresh, LIST_LOCK_ENTRY);
        if (flags != 0) e->isamflg = UTEXT(flags);
        if (e->loktyp == loktyp) return 0;
        if (!skip_check && tstifnm(datno) == nullptr) return uerr_cod;
        e->loktyp = UTEXT(loktyp);
        return 0;
    }

    // Keep the bucket in ascending positions.
    LOKS* prev = nullptr;
    LOKS* e = ct_locks[bucket];
    while (e != nullptr && e->recbyt <= position) {
        prev = e;
        e = e->next;
    }
    fresh->next = e;
    if (prev) prev->next = fresh; else ct_locks[bucket] = fresh;
    if (e == nullptr) ct_ltail[bucket] = fresh;

    if (!skip_check && tstifnm(datno) == nullptr) {
        const COUNT err = uerr_cod;
        unlink_lock(bucket, fresh);
        ctputlst(fresh, LIST_LOCK_ENTRY);
        return uerr(err);
    }
    fresh->datno = datno;
    fresh->recbyt = position;
    fresh->loktyp = UTEXT(loktyp);
    fresh->isamflg = UTEXT(flags);
    return 0;
}

COUNT ctuutbl(LONG position, COUNT datno) {
    if (ct_locks == nullptr) return 0;
    const COUNT bucket = ctuhash(datno, position);
    for (LOKS* e = ct_locks[bucket]; e != nullptr; e = e->next) {
        if (e->recbyt == position && e->datno == datno) {
            unlink_lock(bucket, e);
            ctputlst(e, LIST_LOCK_ENTRY);
            return 0;
        }
    }
    return 0;
}
