// ISAM record operations on variable-length data files: a fixed part of the
// file's record length followed by a variable part, each record one area of
// the file (varlen.h).  Keyed and sequential reads of isam_records.cpp read
// the fixed part; REDVREC reads the whole current record.  Also the
// physical order of variable-length files and superfile members.
#include <cstring>
#include <vector>

#include "engine/errors.h"
#include "engine/filectl.h"
#include "engine/isam.h"
#include "engine/isam_records.h"
#include "engine/keyassembly.h"
#include "engine/records.h"
#include "engine/varlen.h"

namespace {

constexpr COUNT ADDV_SHORT_ERR = 149;  // fewer bytes than the fixed part

void put32(UTEXT* p, LONG v) { le::put_long(p, v); }

}  // namespace

bool active_area(CTFILE* dnum, LONG pntr) {
    VHDR h;
    const COUNT saved = uerr_cod;
    const bool active = getvhdr(dnum, pntr, &h) == 0 && h.recmrk == VMARK_ACTIVE && h.urclen > 0;
    uerr_cod = saved;
    return active;
}

// The current record of a variable-length data file that is to be changed:
// its position, or 0 with the error recorded.  A record deleted through
// DELVREC stays current but is a free area now: it answers 114.
LONG chkvsm(COUNT datno) {
    isam_err = 0;
    CTFILE* dnum = tstfnm(datno);
    if (dnum == nullptr) {
        ierr(uerr_cod, datno);
        return 0;
    }
    if (dnum->clstyp != CLASS_VARLEN || !isam_in_map(datno)) {
        uerr_cod = FMOD_ERR;
        ierr(FMOD_ERR, datno);
        return 0;
    }
    if (dnum->curp == 0) {
        ierr(isam_code::no_current, datno);
        return 0;
    }
    if (!active_area(dnum, dnum->curp)) {
        ierr(isam_code::inactive_record, datno);
        return 0;
    }
    if (addlok(dnum->curp, datno) != 0) return 0;
    return dnum->curp;
}

COUNT ADDVREC(COUNT datno, void* recptr, VRLEN varlen) {
    // 1. Checks.
    isam_err = 0;
    CTFILE* dnum = tstfnm(datno);
    if (dnum == nullptr) return ierr(uerr_cod, datno);
    if (dnum->clstyp != CLASS_VARLEN || !isam_in_map(datno)) {
        uerr_cod = FMOD_ERR;
        return ierr(FMOD_ERR, datno);
    }
    if (recptr == nullptr) {
        uerr_cod = DNUL_ERR;
        return ierr(DNUL_ERR, datno);
    }
    if (varlen < VRLEN(dnum->reclen)) {
        uerr_cod = ADDV_SHORT_ERR;
        return ierr(ADDV_SHORT_ERR, datno);
    }
    // 2. Space.
    LONG pntr = NEWVREC(datno, varlen);
    if (pntr == 0) return ierr(uerr_cod, datno);
    // 3. Serial number, lock.
    if (dnum->srlpos != 0 && VRLEN(dnum->srlpos) - 1 + 4 <= varlen)
        put32(static_cast<UTEXT*>(recptr) + dnum->srlpos - 1, ct_gsrl);
    ct_nwrcfg = 1;
    if (addlok(pntr, datno) != 0) {
        const COUNT err = isam_err;
        RETVREC(datno, pntr);
        return ierr(err, datno);
    }
    // 4. The record.
    if (WRTVREC(datno, pntr, recptr, varlen) != 0) {
        const COUNT err = uerr_cod;
        RETVREC(datno, pntr);
        uerr_cod = err;
        return ierr(err, datno);
    }
    // 5. The keys (a failure removes them and gives the space back).
    if (addikey(datno, recptr, pntr, varlen) != 0) return isam_err;
    dnum->curt = pntr;
    UPDCURI(datno, 2);
    isam_err = 0;
    return 0;
}

COUNT DELVREC(COUNT datno) {
    LONG pntr = chkvsm(datno);
    if (pntr == 0) return isam_err;
    if (delikey(datno, pntr) != 0) return isam_err;
    if (RETVREC(datno, pntr) != 0) {
        ierr(uerr_cod, datno);
        return iundo(2, datno, ISAM_MAX_INDEXES, pntr, pntr);
    }
    // The current position and keys stay as they were.
    isam_err = 0;
    return 0;
}

COUNT RWTVREC(COUNT datno, void* recptr, VRLEN varlen) {
    // 1. Checks: the current record, active and locked, of a file open for writing.
    LONG pntr = chkvsm(datno);
    if (pntr == 0) return isam_err;
    CTFILE* dnum = tstfnm(datno);
    if (dnum->flmode & READFIL) {
        uerr_cod = REDF_ERR;
        return ierr(REDF_ERR, datno);
    }
    if (recptr == nullptr) {
        uerr_cod = DNUL_ERR;
        return ierr(DNUL_ERR, datno);
    }
    // 2. The record's header: the room it has now.
    VHDR h;
    if (getvhdr(dnum, pntr, &h) != 0) return ierr(uerr_cod, datno);
    const VRLEN header = vhdr_size(dnum);
    LONG target = pntr;

    // 3. A record that grows joins a free area right after it, or moves.
    if (int64_t{varlen} + header > h.trclen) {
        const int64_t next = int64_t{pntr} + h.trclen;
        CTFILE* space = vspace_file(dnum);
        VHDR n;
        bool joined = false;
        if (next > pntr && next + header - 1 <= int64_t{space->numrec} &&
            getvhdr(dnum, LONG(next), &n) == 0 && n.recmrk == VMARK_FREE && n.trclen >= header &&
            int64_t{h.trclen} + n.trclen >= int64_t{varlen} + header) {
            // The free area leaves the space index before the record's header
            // claims it, so that no live record's space is ever listed free;
            // it is listed again when the header cannot be written.
            UTEXT key[FREE_KEY_LENGTH];
            frmlkey(dnum, key, n.trclen, LONG(next));
            COUNT removed = DELCHK(space->filnum, key, LONG(next));
            if (removed != 0 && removed != KDEL_ERR) {
                uerr_cod = VSPC_ERR;
                return ierr(VSPC_ERR, datno);
            }
            VHDR grown = h;
            grown.trclen = h.trclen + n.trclen;
            if (putvhdr(dnum, pntr, &grown) != 0) {
                if (removed == 0) ADDKEY(space->filnum, key, LONG(next), 0);
                uerr_cod = VSPC_ERR;
                return ierr(VSPC_ERR, datno);
            }
            joined = true;
        }
        uerr_cod = 0;
        if (!joined) {
            target = NEWVREC(datno, varlen);
            if (target == 0) return ierr(uerr_cod, datno);
        }
    }
    // 4. The keys (a failure undoes them and gives new space back).
    if (rwtikey(datno, recptr, target, pntr, varlen) != 0) return isam_err;
    // 5. The record.
    if (WRTVREC(datno, target, recptr, varlen) != 0) {
        ierr(uerr_cod, datno);
        return iundo(3, datno, ISAM_MAX_INDEXES, target, pntr);
    }
    // 6. The new position and keys become current; moved: the old space
    // goes back, and that step's result is the call's.
    dnum->curt = target;
    UPDCURI(datno, 2);
    isam_err = 0;
    if (target != pntr && RETVREC(datno, pntr) != 0) return ierr(uerr_cod, datno);
    return 0;
}

COUNT REDVREC(COUNT datno, void* recptr, VRLEN bufsiz) {
    // 1. Checks: the current record, active, its length.
    isam_err = 0;
    CTFILE* dnum = tstfnm(datno);
    if (dnum == nullptr) return ierr(uerr_cod, datno);
    if (!isam_in_map(datno)) return ierr(isam_code::file_number, datno);
    const LONG pntr = dnum->curp;
    if (pntr == 0) return ierr(isam_code::no_current, datno);
    const VRLEN used = prprdv(datno, pntr, recptr, bufsiz);
    if (used == 0) return ierr(uerr_cod, datno);
    // A record shorter than the fixed part (only a damaged file holds one:
    // the add refuses it) cannot give its keys again; the record and the
    // keys that made it current stay as they are, so a scan goes on from
    // them instead of from no key at all.
    if (used < VRLEN(dnum->reclen)) {
        uerr_cod = ADDV_SHORT_ERR;
        return ierr(ADDV_SHORT_ERR, datno);
    }
    // 2. The ISAM lock.
    if (addlok(pntr, datno) != 0) return isam_err;
    // 3. The record.
    if (ctio(CTREAD, dnum, pntr + vhdr_size(dnum), recptr, used) != 0) return ierr(uerr_cod, datno);
    // 4. A keyed read of this file that left its record check to this read.
    const COUNT deferred = ctis1[datno].s1ct_vfsg;
    if (deferred != 0) {
        ctis1[datno].s1ct_vfsg = 0;
        const COUNT keyno = static_cast<COUNT>(deferred - 1);
        CTFILE* knum = tstfnm(keyno);
        if (knum == nullptr) return ierr(uerr_cod, keyno);
        TEXT key[ISAM_KEY_BUFFER + 4];
        isam_err = 0;
        const COUNT len = frmkey(keyno, recptr, key, pntr, used);
        if (len == 0 || isam_err != 0 ||
            std::memcmp(key, ct_fndval, static_cast<size_t>(isam_key_length(knum))) != 0)
            return ierr(isam_code::key_mismatch, keyno);
        isam_err = 0;
    }
    // 5. The record becomes current.
    return SETCURI(datno, pntr, recptr, used);
}

VRLEN GETVLEN(COUNT datno) {
    isam_err = 0;
    CTFILE* dnum = tstfnm(datno);
    if (dnum == nullptr) return ierr(uerr_cod, datno), 0;
    const VRLEN used = GTVLEN(datno, dnum->curp);
    if (used == 0) {
        const COUNT err = uerr_cod == ZREC_ERR ? isam_code::no_current : uerr_cod;
        ierr(err, datno);
        return 0;
    }
    return used;
}

// ---------------------------------------------------------------------------
// Physical order of variable-length files and superfile members
// ---------------------------------------------------------------------------
COUNT scan_areas(bool forward, COUNT datno, void* recptr, bool first) {
    uerr_cod = 0;
    isam_err = 0;
    CTFILE* dnum = tstfnm(datno);
    if (dnum == nullptr) return ierr(uerr_cod, datno);
    if (!forward) {
        uerr_cod = FMOD_ERR;
        return ierr(FMOD_ERR, datno);
    }
    const bool member = dnum->suptyp == SUP_MEMBER;
    const bool fixed = dnum->clstyp == CLASS_DATA;
    // The area after pos in physical order, 0 at the end.  In a member the
    // areas are linked from the newest (lstmbr) backward, and as new areas
    // are appended to the host every link leads to a lower position; in an
    // ordinary file the areas follow each other.  A damaged link or length
    // that breaks this ends the scan instead of leading it back to an area
    // it has passed.
    auto next_of = [&](LONG pos, const VHDR& h) -> LONG {
        if (member) return h.phylnk > 0 && h.phylnk < pos ? h.phylnk : 0;
        const int64_t next = int64_t{pos} + h.trclen;
        return h.trclen > 0 && next <= INT32_MAX ? LONG(next) : 0;
    };
    LONG pos;
    if (first) {
        pos = member ? dnum->lstmbr : LONG(dnum->recsiz);
    } else {
        if (dnum->curp == 0) return ierr(isam_code::no_current, datno);
        VHDR h;
        if (getvhdr(dnum, dnum->curp, &h) != 0) return ierr(uerr_cod, datno);
        pos = next_of(dnum->curp, h);
    }
    // A damaged chain of links cannot keep the scan going for ever.
    const CTFILE* space = vspace_file(dnum);
    int64_t steps = int64_t{space->numrec} / VHDR_PLAIN + 2;
    for (;;) {
        if (pos == 0 || steps-- <= 0) {
            uerr_cod = 0;
            return ierr(isam_code::no_key, datno);
        }
        if (tstrec(dnum, pos) != 0) {
            // Past the logical end: the scan is over.
            uerr_cod = 0;
            return ierr(isam_code::no_key, datno);
        }
        VHDR h;
        if (getvhdr(dnum, pos, &h) != 0) {
            uerr_cod = 0;
            return ierr(isam_code::no_key, datno);
        }
        if (h.trclen <= 0 && !member) return ierr(VACT_ERR, datno);
        switch (h.recmrk) {
        case VMARK_FREE:
        case VMARK_MEMBER_FREE:
        case VMARK_NODE:
        case VMARK_RESOURCE: pos = next_of(pos, h); continue;
        case VMARK_ACTIVE: break;
        default: uerr_cod = VACT_ERR; return ierr(VACT_ERR, datno);
        }
        if (fixed) {
            // A fixed-length member keeps its deleted and resource marks in
            // the record's first byte.
            UTEXT mark = 0;
            if (ctio(CTREAD, dnum, pos + VHDR_SUPER, &mark, 1) != 0) return ierr(uerr_cod, datno);
            if (mark == RECORD_DELETED || mark == RECORD_RESOURCE) {
                pos = next_of(pos, h);
                continue;
            }
        }
        break;
    }
    if (addlok(pos, datno) != 0) return isam_err;
    return ismred(datno, datno, pos, recptr, false);
}
