// Sets: the records whose key in one index begins with a given prefix.
//
// The current set keeps its own position: `seqbuf` holds the prefix
// followed by the rest of the last key read in the set, and NXTSET/PRVSET
// search from there.  A set therefore continues where it stood whatever
// other reads, adds, deletes or file sets happen in between.

#include <cstring>

#include "engine/errors.h"
#include "engine/filectl.h"
#include "engine/init.h"
#include "engine/isam.h"
#include "engine/isam_records.h"
#include "engine/keyassembly.h"
#include "engine/memory.h"

namespace {

// One saved set slot (ALCSET/CHGSET).
struct SavedSet {
    COUNT qlen;  // the saved seqlen
    COUNT qkey;  // the saved seqkey + 1 (0: the slot holds no set)
    TEXT qbuf[ISAM_KEY_BUFFER];
};

COUNT seqkey = -1;  // key number of the current set, -1 none
COUNT seqnum = -1;  // slot of the current set, -1 none
COUNT seqlen = 0;   // significant length
TEXT seqbuf[ISAM_KEY_BUFFER];
COUNT maxqset = 0;
SavedSet* ct_savset = nullptr;

// Checks the key a search found against the set's prefix and reads its
// record; the set moves to the key only when it belongs to the set.
COUNT chkset(COUNT keyno, const CTFILE* knum, LONG pntr, void* recptr) {
    if (pntr == 0) return reset_cur(keyno, 0, recptr);
    if (std::memcmp(ct_fndval, seqbuf, static_cast<size_t>(seqlen)) != 0)
        return ierr(isam_code::no_key, keyno);
    seqkey = keyno;
    int klen = isam_key_length(knum);
    if (klen > seqlen)
        std::memcpy(seqbuf + seqlen, ct_fndval + seqlen, static_cast<size_t>(klen - seqlen));
    return reset_cur(keyno, pntr, recptr);
}

enum class Bound { first, last };

// Defines the set and reads its first or last member.  transform: the
// target is a caller's and the profile may ask for its transformation.
COUNT boundSET(Bound bound, COUNT keyno, void* target, void* recptr, COUNT siglen,
               bool transform) {
    isam_err = 0;
    // Defining the set.
    seqkey = -1;
    CTFILE* knum = isam_index(keyno);
    if (knum == nullptr) return isam_err;
    // A negative significant length would copy and fill with negative
    // lengths; it is refused.
    if (siglen < 0) {
        uerr_cod = isam_code::bad_mode;
        return ierr(isam_code::bad_mode, keyno);
    }
    if (transform && !(ctusrprf & 1) && TFRMKEY(keyno, target) == nullptr) return isam_err;
    int klen = isam_key_length(knum);
    seqlen = static_cast<COUNT>(siglen < klen ? siglen : klen);
    std::memcpy(seqbuf, target, static_cast<size_t>(seqlen));
    // The rest of the key: lowest bytes for the first member, highest for
    // the last.
    if (seqlen < klen)
        std::memset(seqbuf + seqlen, bound == Bound::first ? 0x00 : 0xFF,
                    static_cast<size_t>(klen - seqlen));
    LONG pos = bound == Bound::first ? GTEKEY(keyno, seqbuf, ct_fndval)
                                     : LTEKEY(keyno, seqbuf, ct_fndval);
    return chkset(keyno, knum, pos, recptr);
}

enum class Step { next, previous };

COUNT seqSET(Step step, COUNT keyno, void* recptr) {
    isam_err = 0;
    CTFILE* knum = isam_index(keyno);
    if (knum == nullptr) return isam_err;
    if (keyno != seqkey) return ierr(isam_code::not_set_key, keyno);
    LONG pos = step == Step::next ? GTKEY(keyno, seqbuf, ct_fndval)
                                  : LTKEY(keyno, seqbuf, ct_fndval);
    return chkset(keyno, knum, pos, recptr);
}

}  // namespace

COUNT FRSSET(COUNT keyno, void* target, void* recptr, COUNT siglen) {
    return boundSET(Bound::first, keyno, target, recptr, siglen, true);
}

COUNT LSTSET(COUNT keyno, void* target, void* recptr, COUNT siglen) {
    return boundSET(Bound::last, keyno, target, recptr, siglen, true);
}

COUNT NXTSET(COUNT keyno, void* recptr) { return seqSET(Step::next, keyno, recptr); }

COUNT PRVSET(COUNT keyno, void* recptr) { return seqSET(Step::previous, keyno, recptr); }

COUNT MIDSET(COUNT keyno, void* recptr, COUNT siglen) {
    isam_err = 0;
    CTFILE* knum = isam_index(keyno);
    if (knum == nullptr) return isam_err;
    // A negative significant length is refused as FRSSET refuses it.
    if (siglen < 0) {
        uerr_cod = isam_code::bad_mode;
        return ierr(isam_code::bad_mode, keyno);
    }
    CTFILE* dnum = tstfnm(ctis1[keyno].s1ct_rvmap);
    if (dnum == nullptr || dnum->curp == 0) return ierr(isam_code::no_current, keyno);
    // The current key is already in key form: it is passed as a copy and
    // not transformed again.
    TEXT current[ISAM_KEY_BUFFER];
    int klen = isam_key_length(knum);
    std::memcpy(current, knum->keyp, static_cast<size_t>(klen));
    COUNT len = static_cast<COUNT>(knum->plen ? klen : 0);
    if (boundSET(Bound::first, keyno, current, recptr, len, false) != 0) return isam_err;
    if (siglen < len) seqlen = siglen;
    return 0;
}

COUNT ALCSET(COUNT numset) {
    isam_err = 0;
    if (maxqset > 0) return ierr(isam_code::slots_allocated, 0);
    if (numset <= 0) return 0;
    ct_savset = static_cast<SavedSet*>(
        ctgetmem(static_cast<VRLEN>(numset) * static_cast<VRLEN>(sizeof(SavedSet))));
    if (ct_savset == nullptr) return ierr(isam_code::slots_memory, 0);
    maxqset = numset;
    return 0;
}

void isam_release_sets() {
    if (ct_savset != nullptr) ctputmem(ct_savset);
    ct_savset = nullptr;
    seqnum = -1;
    seqkey = -1;
    maxqset = 0;
}

COUNT FRESET() {
    isam_release_sets();
    isam_err = 0;
    return 0;
}

COUNT CHGSET(COUNT setnum) {
    if (setnum < 0 || setnum >= maxqset || ct_savset == nullptr)
        return ierr(isam_code::bad_slot, 0);
    isam_err = 0;
    if (setnum == seqnum) return 0;
    if (seqnum >= 0 && seqnum < maxqset) {
        SavedSet& out = ct_savset[seqnum];
        out.qlen = seqlen;
        out.qkey = static_cast<COUNT>(seqkey + 1);
        std::memcpy(out.qbuf, seqbuf, sizeof seqbuf);
    }
    const SavedSet& in = ct_savset[setnum];
    seqlen = in.qlen;
    seqkey = static_cast<COUNT>(in.qkey - 1);
    std::memcpy(seqbuf, in.qbuf, sizeof seqbuf);
    seqnum = setnum;
    return 0;
}
