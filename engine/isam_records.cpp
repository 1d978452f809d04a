// ISAM record operations and the current record.
//
// Each data file has one current ISAM record (its position in `curp`) and
// every index of the data file holds the current record's key in that index
// (`keyp`, flag `plen`), so that a read through one index repositions every
// other index and NXTREC/PRVREC on any index continue from that record.
// Adds, rewrites and deletes change the keys of every index and undo the
// changes made so far when a step fails.

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/datacache.h"
#include "engine/errors.h"
#include "engine/filectl.h"
#include "engine/init.h"
#include "engine/isam.h"
#include "engine/isam_records.h"
#include "engine/keyassembly.h"
#include "engine/keysearch.h"
#include "engine/records.h"
#include "engine/varlen.h"

COUNT ct_ismlk = 0;
COUNT ct_nwrcfg = 0;

namespace {

constexpr UTEXT DELETED_MARK = 0xFF;
constexpr UTEXT RESOURCE_MARK = 0xFE;
constexpr LONG FIRST_RECORD_FLOOR = 128;  // the header's 128 bytes
constexpr UCOUNT CLASS_FIXED = CLASS_DATA;
// How far ahead of a scan through an index its records are fetched.
constexpr COUNT READ_AHEAD = 3;

enum Direction : int { FORWARD = 1, BACKWARD = 2 };

// The key numbers of a data file's indexes in key-map order.
struct IndexList {
    COUNT keys[ISAM_MAX_INDEXES];
    int count = 0;
};

IndexList indexes_of(COUNT datno) {
    IndexList list;
    if (!isam_in_map(datno)) return list;
    for (int i = 0; i < ISAM_MAX_INDEXES && ctskymap[datno][i] != -1; ++i)
        list.keys[list.count++] = ctskymap[datno][i];
    return list;
}

bool keys_equal(const CTFILE* knum, const TEXT* a, const TEXT* b) {
    return std::memcmp(a, b, static_cast<size_t>(isam_key_length(knum))) == 0;
}

// First record position of a fixed-length data file: the first multiple of
// the record length that is not below the header.
LONG first_record(const CTFILE* dnum) {
    LONG r = dnum->reclen;
    if (r <= 0) return FIRST_RECORD_FLOOR;
    return ((FIRST_RECORD_FLOOR + r - 1) / r) * r;
}

LONG get32(const UTEXT* p) {
    return static_cast<LONG>(static_cast<ULONG>(p[0]) | (static_cast<ULONG>(p[1]) << 8) |
                             (static_cast<ULONG>(p[2]) << 16) |
                             (static_cast<ULONG>(p[3]) << 24));
}

// Data file of an index in the key map, or -1.
COUNT data_file_of(COUNT keyno) {
    return isam_in_map(keyno) ? ctis1[keyno].s1ct_rvmap : -1;
}

}  // namespace

// ---------------------------------------------------------------------------
// Locks (bookkeeping only: no program changes the lock mode from 0)
// ---------------------------------------------------------------------------

namespace {

// The ISAM locks entered into the record lock table, so that the lock mode
// calls can release them or tell that some are held.
struct IsamLock {
    COUNT datno;
    LONG pntr;
};
std::vector<IsamLock> isam_locks;

}  // namespace

bool isam_locks_held() { return !isam_locks.empty(); }

void isam_forget_locks() {
    isam_locks.clear();
    ct_ismlk = 0;
    ct_nwrcfg = 0;
}

void isam_release_locks() {
    for (const IsamLock& l : isam_locks) ctuutbl(l.pntr, l.datno);
    isam_locks.clear();
}

COUNT addlok(LONG pntr, COUNT datno) {
    if (uerr_cod != 0) return ierr(uerr_cod, datno);
    COUNT fresh = ct_nwrcfg;
    ct_nwrcfg = 0;
    if (ct_ismlk == 0 || ct_ismlk == 5) return 0;
    // Flag 1 marks an ISAM lock; 4 more a new record's.
    COUNT rc = ctultbl(pntr, datno, ct_ismlk, static_cast<COUNT>(fresh ? 5 : 1));
    if (rc != 0) return ierr(rc, datno);
    isam_locks.push_back(IsamLock{datno, pntr});
    return 0;
}

// ---------------------------------------------------------------------------
// Current record
// ---------------------------------------------------------------------------

namespace {

// A key of one index already assembled from the record being made current.
struct KnownKey {
    COUNT keyno = -1;
    const TEXT* key = nullptr;  // the index's key length of bytes (at most the key buffer)
};

// SETCURI; the index of known takes its key from there instead of assembling
// it from the record again.
COUNT set_current(COUNT datno, LONG recbyt, const void* recptr, VRLEN datlen, KnownKey known) {
    CTFILE* dnum = tstfnm(datno);
    if (dnum == nullptr) return ierr(uerr_cod, datno);
    if (dnum->clstyp == CLASS_INDEX || !isam_in_map(datno)) {
        uerr_cod = FMOD_ERR;
        return ierr(FMOD_ERR, datno);
    }
    isam_err = 0;
    COUNT result = 0;
    COUNT result_file = 0;
    if (recptr != nullptr) {
        VRLEN len = datlen != 0 ? datlen : dnum->reclen;
        IndexList list = indexes_of(datno);
        for (int i = 0; i < list.count; ++i) {
            COUNT keyno = list.keys[i];
            CTFILE* knum = tstfnm(keyno);
            if (knum == nullptr) {
                if (result == 0) {
                    result = uerr_cod;
                    result_file = keyno;
                }
                continue;
            }
            isam_err = 0;
            if (keyno == known.keyno && knum->keyp != nullptr) {
                std::memcpy(knum->keyp, known.key, static_cast<size_t>(isam_key_length(knum)));
                knum->plen = 1;
            } else {
                ctputk(keyno, recptr, recbyt, 0, len);
            }
            if (knum->plen == 0 && isam_err != 0 && result == 0) {
                result = isam_err;
                result_file = isam_fil;
            }
            // An index without a node position starts its next step at its
            // first leaf, where the step checks the entry against keyl.
            if (knum->plen != 0 && knum->retnod == 0) {
                knum->retnod = knum->lanchr;
                knum->retelm = 1;
            }
            // An index without key buffers (one whose open gave none) has
            // no current key to keep.
            if (knum->keyl != nullptr && knum->keyp != nullptr)
                std::memcpy(knum->keyl, knum->keyp, static_cast<size_t>(isam_key_length(knum)));
        }
    }
    dnum->curp = recbyt;
    isam_err = result;
    if (result != 0) isam_fil = result_file;
    return result;
}

}  // namespace

COUNT SETCURI(COUNT datno, LONG recbyt, const void* recptr, VRLEN datlen) {
    return set_current(datno, recbyt, recptr, datlen, KnownKey{});
}

COUNT UPDCURI(COUNT datno, COUNT mode) {
    CTFILE* dnum = tstfnm(datno);
    if (dnum == nullptr) return ierr(uerr_cod, datno);
    if (dnum->clstyp == CLASS_INDEX || !isam_in_map(datno)) {
        uerr_cod = FMOD_ERR;
        return ierr(FMOD_ERR, datno);
    }
    if (mode < 0 || mode > 2) return ierr(isam_code::bad_mode, datno);
    switch (mode) {
    case 0: dnum->curt = dnum->curp; break;
    case 1: dnum->curp = dnum->curt; break;
    default: {
        LONG t = dnum->curp;
        dnum->curp = dnum->curt;
        dnum->curt = t;
    }
    }
    IndexList list = indexes_of(datno);
    for (int i = 0; i < list.count; ++i) {
        CTFILE* knum = tstfnm(list.keys[i]);
        if (knum == nullptr) return ierr(uerr_cod, list.keys[i]);
        size_t klen = static_cast<size_t>(isam_key_length(knum));
        switch (mode) {
        case 0:
            knum->tlen = knum->plen;
            if (knum->plen) std::memcpy(knum->keyt, knum->keyp, klen);
            break;
        case 1:
            knum->plen = knum->tlen;
            if (knum->tlen) std::memcpy(knum->keyp, knum->keyt, klen);
            std::memcpy(knum->keyl, knum->keyp, klen);
            break;
        default: {
            TEXT tmp[ISAM_KEY_BUFFER];
            std::memcpy(tmp, knum->keyp, klen);
            std::memcpy(knum->keyp, knum->keyt, klen);
            std::memcpy(knum->keyt, tmp, klen);
            UCOUNT l = knum->plen;
            knum->plen = knum->tlen;
            knum->tlen = l;
            std::memcpy(knum->keyl, knum->keyp, klen);
        }
        }
    }
    return 0;
}

// Reads the record at pntr (unless the caller already did), checks that it
// is active and, for a read through an index, that it carries the key that
// led to it; then makes it current.
COUNT ismred(COUNT datno, COUNT keyno, LONG pntr, void* recptr, bool already_read) {
    CTFILE* dnum = tstfnm(datno);
    if (dnum == nullptr) return ierr(uerr_cod, datno);
    ctis1[datno].s1ct_vfsg = 0;
    // 1.-2. The record must be active.
    if (!already_read && REDREC(datno, pntr, recptr) != 0) return ierr(uerr_cod, datno);
    if (dnum->clstyp == CLASS_FIXED) {
        UTEXT first = *static_cast<const UTEXT*>(recptr);
        if (first == DELETED_MARK || first == RESOURCE_MARK)
            return ierr(isam_code::inactive_record, datno);
    } else if (!active_area(dnum, pntr)) {
        return ierr(isam_code::inactive_record, datno);
    }
    // 3. The record's key must be the entry the search found; being that
    // entry, it is the index's current key below.
    TEXT key[ISAM_KEY_BUFFER + 4];
    KnownKey known;
    if (keyno != datno) {
        if (ctis1[keyno].s1ct_vfin == 1) {
            ctis1[datno].s1ct_vfsg = static_cast<COUNT>(keyno + 1);
        } else {
            CTFILE* knum = tstfnm(keyno);
            if (knum == nullptr) return ierr(uerr_cod, keyno);
            COUNT saved_err = isam_err;
            isam_err = 0;
            COUNT len = frmkey(keyno, recptr, key, pntr, dnum->reclen);
            if (len == 0 || isam_err != 0 ||
                std::memcmp(key, ct_fndval, static_cast<size_t>(isam_key_length(knum))) != 0)
                return ierr(isam_code::key_mismatch, keyno);
            isam_err = saved_err;
            known = KnownKey{keyno, key};
        }
    }
    // 4. The record becomes current, with the keys already assembled.
    set_current(datno, pntr, recptr, dnum->reclen, known);
    isam_err = 0;
    isam_fil = 0;
    return 0;
}

CTFILE* isam_index(COUNT keyno) {
    CTFILE* knum = tstfnm(keyno);
    if (knum == nullptr) {
        ierr(uerr_cod, keyno);
        return nullptr;
    }
    if (!isam_in_map(keyno)) {
        ierr(isam_code::file_number, keyno);
        return nullptr;
    }
    if (knum->clstyp != CLASS_INDEX || data_file_of(keyno) < 0) {
        uerr_cod = FMOD_ERR;
        ierr(FMOD_ERR, keyno);
        return nullptr;
    }
    return knum;
}

int isam_key_length(const CTFILE* knum) {
    return knum->length < ISAM_KEY_BUFFER ? knum->length : ISAM_KEY_BUFFER;
}

// The record a keyed search found (pntr 0: nothing found).
COUNT reset_cur(COUNT keyno, LONG pntr, void* recptr) {
    if (pntr == 0) return ierr(uerr_cod != 0 ? uerr_cod : isam_code::no_key, keyno);
    COUNT datno = data_file_of(keyno);
    if (addlok(pntr, datno) != 0) return isam_err;
    return ismred(datno, keyno, pntr, recptr, false);
}

namespace {

enum class Search { equal, greater_equal, greater, less_equal, less };

COUNT getREC(Search sfn, COUNT keyno, void* target, void* recptr) {
    isam_err = 0;
    CTFILE* knum = isam_index(keyno);
    if (knum == nullptr) return isam_err;
    // No target is a bad key argument, also when it needs no transformation.
    if (target == nullptr) return ierr(isam_code::bad_key_number, keyno);
    // 2. Profile bit 0 set (INTISAM's 33): the target is already in key form.
    if (!(ctusrprf & 1) && TFRMKEY(keyno, target) == nullptr) return isam_err;
    LONG pos = 0;
    switch (sfn) {
    case Search::equal:
        std::memcpy(ct_fndval, target, static_cast<size_t>(isam_key_length(knum)));
        pos = EQLKEY(keyno, ct_fndval);
        break;
    case Search::greater_equal: pos = GTEKEY(keyno, target, ct_fndval); break;
    case Search::greater: pos = GTKEY(keyno, target, ct_fndval); break;
    case Search::less_equal: pos = LTEKEY(keyno, target, ct_fndval); break;
    case Search::less: pos = LTKEY(keyno, target, ct_fndval); break;
    }
    return reset_cur(keyno, pos, recptr);
}

// Next active record in physical order from pntr (direction FORWARD or
// BACKWARD), read into recptr and made current.
COUNT reset_phy(COUNT datno, LONG pntr, void* recptr, int direction) {
    uerr_cod = 0;
    isam_err = 0;
    CTFILE* dnum = tstfnm(datno);
    if (dnum == nullptr) return ierr(uerr_cod, datno);
    if (pntr == 0) return ierr(LBOF_ERR, datno);
    LONG first = first_record(dnum);
    LONG reclen = dnum->reclen;
    if (reclen <= 0) return ierr(LEOF_ERR, datno);
    for (;;) {
        if (direction == BACKWARD && pntr < first) return ierr(LBOF_ERR, datno);
        if (REDREC(datno, pntr, recptr) != 0) return ierr(uerr_cod, datno);
        const UTEXT* rec = static_cast<const UTEXT*>(recptr);
        // Every step moves at least one record length, and the scan ends at
        // the file's logical end, whatever a damaged length says.
        int64_t next = pntr;
        if (rec[0] == DELETED_MARK) {
            next += direction == FORWARD ? reclen : -reclen;
        } else if (rec[0] == RESOURCE_MARK) {
            // A resource occupies whole record slots; its header's total
            // length (after the 2-byte mark) says how many.
            LONG total = reclen >= 6 ? get32(rec + 2) : reclen;
            if (direction == FORWARD) next += total >= reclen ? total : reclen;
            else next -= reclen;
        } else {
            break;
        }
        if (next > int64_t{dnum->numrec}) return ierr(LEOF_ERR, datno);
        pntr = LONG(next);
    }
    if (addlok(pntr, datno) != 0) return isam_err;
    return ismred(datno, datno, pntr, recptr, true);
}

// Physical scans end with 101 wherever they run off the file.
COUNT physical_end(COUNT rc) {
    if (rc == LEOF_ERR || rc == LBOF_ERR || rc == READ_ERR) {
        uerr_cod = 0;
        return ierr(isam_code::no_key, isam_fil);
    }
    return rc;
}

// Body of NXTREC (FORWARD) and PRVREC (BACKWARD).
COUNT seqrec(int direction, COUNT filno, void* recptr) {
    isam_err = 0;
    CTFILE* f = tstfnm(filno);
    if (f == nullptr) return ierr(uerr_cod, filno);
    bool through_index = f->clstyp == CLASS_INDEX;
    COUNT datno = filno;
    if (through_index) {
        if (isam_index(filno) == nullptr) return isam_err;
        datno = data_file_of(filno);
    }
    CTFILE* dnum = tstfnm(datno);
    if (dnum == nullptr) return ierr(uerr_cod, datno);
    if (dnum->curp == 0) return ierr(isam_code::no_current, datno);

    if (through_index) {
        // Continue from the current record's key in this index (also a null
        // key's bytes).  Without a node position (an index that no search
        // has positioned yet, as after OPNIFIL and ADDREC) the step searches
        // from that key's value.
        std::memcpy(f->keyl, f->keyp, static_cast<size_t>(isam_key_length(f)));
        LONG pos;
        if (f->retnod == 0)
            pos = direction == FORWARD ? GTKEY(filno, f->keyl, ct_fndval)
                                       : LTKEY(filno, f->keyl, ct_fndval);
        else
            pos = direction == FORWARD ? NXTKEY(filno, ct_fndval) : PRVKEY(filno, ct_fndval);
        // A scan reads the records of the coming entries next: the one a few
        // entries ahead is fetched now, so that its misses overlap this step.
        if (pos != 0) {
            const LONG ahead =
                nearby_position(filno, direction == FORWARD ? READ_AHEAD : COUNT(-READ_AHEAD));
            if (ahead != 0) ctprefetch(dnum, ahead, dnum->reclen);
        }
        return reset_cur(filno, pos, recptr);
    }

    if (dnum->clstyp != CLASS_FIXED || dnum->suptyp == 2) {
        // Physical order in variable-length files and superfile members
        // follows their areas.
        return scan_areas(direction == FORWARD, datno, recptr, false);
    }
    LONG next;
    if (direction == FORWARD) {
        next = dnum->curp + dnum->reclen;
    } else {
        if (dnum->reshdr != 0) {
            uerr_cod = FMOD_ERR;
            return ierr(FMOD_ERR, datno);
        }
        next = dnum->curp - dnum->reclen;
    }
    return physical_end(reset_phy(datno, next, recptr, direction));
}

// Body of FRSREC (FORWARD) and LSTREC (BACKWARD).
COUNT bndrec(int direction, COUNT filno, void* recptr) {
    isam_err = 0;
    CTFILE* f = tstfnm(filno);
    if (f == nullptr) return ierr(uerr_cod, filno);
    if (f->clstyp == CLASS_INDEX) {
        if (isam_index(filno) == nullptr) return isam_err;
        LONG pos = direction == FORWARD ? FRSKEY(filno, ct_fndval) : LSTKEY(filno, ct_fndval);
        return reset_cur(filno, pos, recptr);
    }
    if (!isam_in_map(filno)) return ierr(isam_code::file_number, filno);
    if (f->clstyp != CLASS_FIXED || f->suptyp == 2) return scan_areas(direction == FORWARD, filno, recptr, true);
    LONG pos;
    if (direction == FORWARD) {
        pos = first_record(f);
    } else {
        if (f->reshdr != 0) {
            uerr_cod = FMOD_ERR;
            return ierr(FMOD_ERR, filno);
        }
        pos = f->numrec + 1 - f->reclen;
    }
    return physical_end(reset_phy(filno, pos, recptr, direction));
}

}  // namespace

COUNT EQLREC(COUNT keyno, void* target, void* recptr) {
    return getREC(Search::equal, keyno, target, recptr);
}
COUNT GTEREC(COUNT keyno, void* target, void* recptr) {
    return getREC(Search::greater_equal, keyno, target, recptr);
}
COUNT GTREC(COUNT keyno, void* target, void* recptr) {
    return getREC(Search::greater, keyno, target, recptr);
}
COUNT LTEREC(COUNT keyno, void* target, void* recptr) {
    return getREC(Search::less_equal, keyno, target, recptr);
}
COUNT LTREC(COUNT keyno, void* target, void* recptr) {
    return getREC(Search::less, keyno, target, recptr);
}
COUNT FRSREC(COUNT filno, void* recptr) { return bndrec(FORWARD, filno, recptr); }
COUNT LSTREC(COUNT filno, void* recptr) { return bndrec(BACKWARD, filno, recptr); }
COUNT NXTREC(COUNT filno, void* recptr) { return seqrec(FORWARD, filno, recptr); }
COUNT PRVREC(COUNT filno, void* recptr) { return seqrec(BACKWARD, filno, recptr); }

COUNT RRDREC(COUNT datno, void* recptr) {
    isam_err = 0;
    CTFILE* dnum = tstfnm(datno);
    if (dnum == nullptr) return ierr(uerr_cod, datno);
    if (!isam_in_map(datno)) return ierr(isam_code::file_number, datno);
    if (dnum->curp == 0) return ierr(isam_code::no_current, datno);
    if (addlok(dnum->curp, datno) != 0) return isam_err;
    return ismred(datno, datno, dnum->curp, recptr, false);
}

// ---------------------------------------------------------------------------
// Adding, rewriting, deleting
// ---------------------------------------------------------------------------

namespace {

// True when a rewrite leaves index knum alone: neither key exists, or both
// exist, compare equal and the record stays where it was.
bool rewrite_unchanged(const CTFILE* knum, bool same_place) {
    if (!knum->tlen && !knum->plen) return true;
    return same_place && knum->tlen && knum->plen && keys_equal(knum, knum->keyt, knum->keyp);
}

// The rewrite moved the record and the key did not change in an index
// without duplicates: the existing entry gets the new position.
bool rewrite_replaces(const CTFILE* knum, bool same_place) {
    return !same_place && !knum->autodup && knum->tlen && knum->plen &&
           keys_equal(knum, knum->keyt, knum->keyp);
}

}  // namespace

// Reverses the key changes of the first `count` indexes (last first) after
// a failed add (mode 1), delete (mode 2) or rewrite (mode 3).  Any failure
// here turns the result into 105.
COUNT iundo(int op_code, COUNT datno, int count, LONG pntr, LONG old_pntr) {
    bool failed = false;
    CTFILE* dnum = tstfnm(datno);
    COUNT err = isam_err;
    COUNT fil = isam_fil;
    // 1. The new slot goes back.
    if (dnum != nullptr && (op_code == 1 || (op_code == 3 && pntr != old_pntr))) {
        COUNT given = dnum->clstyp == CLASS_VARLEN ? RETVREC(datno, pntr) : RETREC(datno, pntr);
        if (given != 0) failed = true;
    }
    // 2. The indexes, last first.
    IndexList list = indexes_of(datno);
    if (count > list.count) count = list.count;
    for (int i = count - 1; i >= 0; --i) {
        COUNT keyno = list.keys[i];
        CTFILE* knum = tstfnm(keyno);
        if (knum == nullptr) {
            failed = true;
            continue;
        }
        switch (op_code) {
        case 1:
            if (knum->tlen && DELCHK(keyno, knum->keyt, pntr) != 0) failed = true;
            break;
        case 2:
            if (knum->plen && ADDKEY(keyno, knum->keyp, old_pntr, 0) != 0) failed = true;
            break;
        default: {
            bool same_place = pntr == old_pntr;
            if (rewrite_unchanged(knum, same_place)) break;
            bool replace = rewrite_replaces(knum, same_place);
            if (knum->plen &&
                ADDKEY(keyno, knum->keyp, old_pntr, static_cast<COUNT>(replace ? 0x40 : 0)) != 0)
                failed = true;
            if (!replace && knum->tlen && DELCHK(keyno, knum->keyt, pntr) != 0) failed = true;
        }
        }
    }
    // 3. The result: 105 when an undo step failed, else the error that led here.
    if (failed) {
        uerr_cod = isam_code::undo_failed;
        return ierr(isam_code::undo_failed, fil);
    }
    uerr_cod = err;
    return ierr(err, fil);
}

namespace {

// The current record of a data file that is to be rewritten or deleted: an
// open fixed-length data file whose current record is still active (a
// record deleted through DELREC stays current but must not be rewritten or
// deleted again: its slot is on the deleted-record chain).  Returns curp, or
// 0 with the error recorded.
LONG chkism(COUNT datno) {
    isam_err = 0;
    CTFILE* dnum = tstfnm(datno);
    if (dnum == nullptr) {
        ierr(uerr_cod, datno);
        return 0;
    }
    if (dnum->clstyp != CLASS_FIXED || !isam_in_map(datno)) {
        uerr_cod = FMOD_ERR;
        ierr(FMOD_ERR, datno);
        return 0;
    }
    if (dnum->curp == 0) {
        ierr(isam_code::no_current, datno);
        return 0;
    }
    std::vector<UTEXT> current(dnum->reclen > 0 ? dnum->reclen : 1);
    if (REDREC(datno, dnum->curp, current.data()) != 0) {
        ierr(uerr_cod, datno);
        return 0;
    }
    if (current[0] == DELETED_MARK || current[0] == RESOURCE_MARK) {
        ierr(isam_code::inactive_record, datno);
        return 0;
    }
    if (addlok(dnum->curp, datno) != 0) return 0;
    return dnum->curp;
}

}  // namespace

// Enters the record's keys into every index; on a failure the keys added so
// far are removed and the slot returned.
COUNT addikey(COUNT datno, const void* recptr, LONG pntr, VRLEN reclen) {
    IndexList list = indexes_of(datno);
    for (int i = 0; i < list.count; ++i) {
        COUNT keyno = list.keys[i];
        CTFILE* knum = tstfnm(keyno);
        if (knum == nullptr) {
            ierr(uerr_cod, keyno);
            return iundo(1, datno, i, pntr, 0);
        }
        isam_err = 0;
        ctputk(keyno, recptr, pntr, 1, reclen);
        if (!knum->tlen) {
            if (isam_err != 0) return iundo(1, datno, i, pntr, 0);
            continue;  // a null key has no entry
        }
        if (ADDKEY(keyno, knum->keyt, pntr, 0) != 0) {
            ierr(uerr_cod, keyno);
            return iundo(1, datno, i, pntr, 0);
        }
    }
    return 0;
}

// Replaces the old keys (keyp, at old_pntr) of every index by the new
// record's keys (keyt, at pntr).
COUNT rwtikey(COUNT datno, const void* recptr, LONG pntr, LONG old_pntr, VRLEN reclen) {
    IndexList list = indexes_of(datno);
    bool same_place = pntr == old_pntr;
    for (int i = 0; i < list.count; ++i) {
        COUNT keyno = list.keys[i];
        CTFILE* knum = tstfnm(keyno);
        if (knum == nullptr) {
            ierr(uerr_cod, keyno);
            return iundo(3, datno, i, pntr, old_pntr);
        }
        isam_err = 0;
        ctputk(keyno, recptr, pntr, 1, reclen);
        if (!knum->tlen && isam_err != 0) return iundo(3, datno, i, pntr, old_pntr);
        if (rewrite_unchanged(knum, same_place)) continue;
        bool replace = rewrite_replaces(knum, same_place);
        if (knum->tlen &&
            ADDKEY(keyno, knum->keyt, pntr, static_cast<COUNT>(replace ? 0x40 : 0)) != 0) {
            ierr(uerr_cod, keyno);
            return iundo(3, datno, i, pntr, old_pntr);
        }
        if (!replace && knum->plen && DELCHK(keyno, knum->keyp, old_pntr) != 0) {
            ierr(uerr_cod, keyno);
            // The new key just added goes again before the others are undone.
            COUNT saved = uerr_cod;
            if (knum->tlen && DELCHK(keyno, knum->keyt, pntr) != 0) {
                iundo(3, datno, i, pntr, old_pntr);
                uerr_cod = isam_code::undo_failed;
                return ierr(isam_code::undo_failed, keyno);
            }
            uerr_cod = saved;
            ierr(saved, keyno);
            return iundo(3, datno, i, pntr, old_pntr);
        }
    }
    return 0;
}

// Removes the current record's keys from every index; on a failure the
// keys removed so far are added back.
COUNT delikey(COUNT datno, LONG pntr) {
    IndexList list = indexes_of(datno);
    for (int i = 0; i < list.count; ++i) {
        COUNT keyno = list.keys[i];
        CTFILE* knum = tstfnm(keyno);
        if (knum == nullptr) {
            ierr(uerr_cod, keyno);
            return iundo(2, datno, i, pntr, pntr);
        }
        if (knum->plen && DELCHK(keyno, knum->keyp, pntr) != 0) {
            ierr(uerr_cod, keyno);
            return iundo(2, datno, i, pntr, pntr);
        }
    }
    return 0;
}

namespace {

void put32(UTEXT* p, LONG v) {
    ULONG u = static_cast<ULONG>(v);
    p[0] = static_cast<UTEXT>(u);
    p[1] = static_cast<UTEXT>(u >> 8);
    p[2] = static_cast<UTEXT>(u >> 16);
    p[3] = static_cast<UTEXT>(u >> 24);
}

}  // namespace

COUNT ADDREC(COUNT datno, void* recptr) {
    // 1. Checks.
    isam_err = 0;
    CTFILE* dnum = tstfnm(datno);
    if (dnum == nullptr) return ierr(uerr_cod, datno);
    if (dnum->clstyp != CLASS_FIXED || !isam_in_map(datno)) {
        uerr_cod = FMOD_ERR;
        return ierr(FMOD_ERR, datno);
    }
    if (recptr == nullptr) {
        uerr_cod = DNUL_ERR;
        return ierr(DNUL_ERR, datno);
    }
    // 2. A slot.
    LONG pntr = NEWREC(datno);
    if (pntr == 0) return ierr(uerr_cod, datno);
    // 3. The serial number the slot produced, as held in memory.
    if (dnum->srlpos != 0 && dnum->srlpos - 1 + 4 <= dnum->reclen)
        put32(static_cast<UTEXT*>(recptr) + dnum->srlpos - 1, ct_gsrl);
    // 4. The ISAM lock of the new record.
    ct_nwrcfg = 1;
    if (addlok(pntr, datno) != 0) {
        COUNT err = isam_err;
        iundo(1, datno, 0, pntr, 0);
        if (isam_err != isam_code::undo_failed) ierr(err, datno);
        return isam_err;
    }
    // 5. The record.
    if (WRTREC(datno, pntr, recptr) != 0) {
        ierr(uerr_cod, datno);
        return iundo(1, datno, 0, pntr, 0);
    }
    // 6. The keys.
    if (addikey(datno, recptr, pntr, dnum->reclen) != 0) return isam_err;
    // 7. The new record becomes current; the previous one moves to curt/keyt.
    dnum->curt = pntr;
    UPDCURI(datno, 2);
    isam_err = 0;
    return 0;
}

COUNT RWTREC(COUNT datno, const void* recptr) {
    LONG pntr = chkism(datno);
    if (pntr == 0) return isam_err;
    CTFILE* dnum = tstfnm(datno);
    if (recptr == nullptr) {
        uerr_cod = DNUL_ERR;
        return ierr(DNUL_ERR, datno);
    }
    if (rwtikey(datno, recptr, pntr, pntr, dnum->reclen) != 0) return isam_err;
    if (WRTREC(datno, pntr, recptr) != 0) {
        ierr(uerr_cod, datno);
        return iundo(3, datno, ISAM_MAX_INDEXES, pntr, pntr);
    }
    dnum->curt = pntr;
    UPDCURI(datno, 2);
    isam_err = 0;
    return 0;
}

COUNT DELREC(COUNT datno) {
    LONG pntr = chkism(datno);
    if (pntr == 0) return isam_err;
    if (delikey(datno, pntr) != 0) return isam_err;
    if (RETREC(datno, pntr) != 0) {
        ierr(uerr_cod, datno);
        return iundo(2, datno, ISAM_MAX_INDEXES, pntr, pntr);
    }
    // The deleted record stays current: NXTREC/PRVREC continue from its place.
    isam_err = 0;
    return 0;
}

// ---------------------------------------------------------------------------
// ISAM lock mode
// ---------------------------------------------------------------------------

namespace {

bool lock_mode_active(COUNT m) { return (m >= 2 && m <= 4) || (m >= 11 && m <= 13); }

}  // namespace

COUNT LKISAM(COUNT lokmod) {
    uerr_cod = 0;
    isam_err = 0;
    COUNT previous = ct_ismlk;
    bool switched = false;
    // Switching between lock modes, suspending and resuming.
    if ((lokmod == 2 || lokmod == 3 || lokmod == 4 || lokmod == 11) &&
        lock_mode_active(previous)) {
        switched = previous != lokmod;
        ct_ismlk = lokmod;
    } else if (lokmod == 5 && lock_mode_active(previous)) {
        ct_ismlk = 5;
    } else if (previous == 5 && (lokmod == 6 || lokmod == 7 || lokmod == 8 || lokmod == 14)) {
        ct_ismlk = lokmod == 6 ? 2 : lokmod == 7 ? 4 : lokmod == 8 ? 3 : 11;
    }
    if (lokmod < 0 || (lokmod >= 5 && lokmod <= 10) || lokmod >= 14) return 0;
    // Releasing (0, 1) or checking that none is held (the others).
    if (!switched) {
        if (lokmod == 0 || lokmod == 1) {
            if (sysiocod != -3) isam_release_locks();
        } else if (isam_locks_held()) {
            uerr_cod = isam_code::lock_held;
            return ierr(isam_code::lock_held, 0);
        }
    }
    ct_ismlk = lokmod == 1 ? (previous != 0 ? previous : 2) : lokmod;
    return 0;
}
