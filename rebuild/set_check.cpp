// The last step of a rebuild: the rebuilt set is opened the way its users
// open it, and every index is held against a scan of the data file.  Only a
// set that passes is reported as rebuilt.
#include "rebuild/rebuild.h"

#include "engine/filectl.h"
#include "engine/init.h"
#include "engine/isam.h"
#include "engine/keyassembly.h"
#include "rebuild/rebuild_internal.h"

#include <cstring>
#include <vector>

namespace {

// The open check of the whole set, closed again on every path.
struct OpenSet {
    IFILBLK* block;
    IFIL* ip;
    COUNT saved_mode;
    COUNT saved_tfilno;
    char saved_rebuild_flag;
    bool open = false;

    explicit OpenSet(IFILBLK* b)
        : block(b), ip(b->ptr_ifil), saved_mode(ip->dfilmod), saved_tfilno(ip->tfilno),
          saved_rebuild_flag(ctrbflg) {}
    ~OpenSet() {
        if (open) CLIFIL(ip);
        ip->dfilmod = saved_mode;
        ip->tfilno = saved_tfilno;
        ctrbflg = saved_rebuild_flag;
    }
};

// Keys of one index that a scan of the data file accounts for.
struct IndexTally {
    LONG claimed = 0;   // records whose key leads to themselves
};

COUNT fail(COUNT code, COUNT filno, COUNT* failed_file) {
    *failed_file = filno;
    return code;
}

}  // namespace

COUNT check_rebuilt_set(IFILBLK* block, COUNT* failed_file) {
    OpenSet set(block);
    IFIL* ip = set.ip;
    // Opened as its users open it: with the rebuild flag clear, so that a
    // file left in transaction mode is refused as it would be then.
    ctrbflg = 0;
    ip->tfilno = -1;
    const COUNT opened = OPNIFILz(block);
    if (opened != 0) return fail(opened, isam_fil, failed_file);
    set.open = true;
    const COUNT datno = ip->tfilno;
    // The open takes the data file for what its header says it is.
    if ((ip->dfilmod ^ set.saved_mode) & VLENGTH) return fail(REBUILD_CLASS, datno, failed_file);
    CTFILE* dnum = tstfnm(datno);
    if (dnum == nullptr) return fail(uerr_cod, datno, failed_file);
    const int n = ip->dnumidx;
    const bool variable = dnum->clstyp == CLASS_VARLEN;

    // Every active record of a physical scan must be found through each
    // index under its own key.  A unique index holds one record of a key
    // that several records give; only that one leads to itself.
    std::vector<IndexTally> tally(static_cast<size_t>(n > 0 ? n : 0));
    const LONG fixed_length = dnum->reclen;
    // A bound for the scan: the records that fit up to the logical end (a
    // superfile member's records lie in its host).
    const bool member = dnum->suptyp == SUP_MEMBER && dnum->psuper != nullptr;
    const LONG end = member ? dnum->psuper->numrec : dnum->numrec;
    const LONG record_limit = end / (variable || member ? 10 : (fixed_length > 0 ? fixed_length : 1)) + 2;
    LONG records = 0;
    UTEXT* record = get_record_buffer(fixed_length > 0 ? fixed_length : 1);
    if (record == nullptr) return fail(REBUILD_NO_BUFFER, datno, failed_file);
    TEXT key[ISAM_KEY_BUFFER + 8];
    for (COUNT rc = FRSREC(datno, record); rc != INOT_ERR; rc = NXTREC(datno, record)) {
        if (rc != 0) return fail(rc, isam_fil, failed_file);
        if (++records > record_limit) return fail(REBUILD_SCAN_LIMIT, datno, failed_file);
        const LONG pos = GETCURP(datno);
        VRLEN length = static_cast<VRLEN>(fixed_length);
        if (variable) {
            length = GETVLEN(datno);
            if (length <= 0) return fail(isam_err != 0 ? isam_err : COUNT(REBUILD_BAD_RECORD), datno, failed_file);
            record = get_record_buffer(length);
            if (record == nullptr) return fail(REBUILD_NO_BUFFER, datno, failed_file);
            if (REDVREC(datno, record, length) != 0) return fail(isam_err, datno, failed_file);
        }
        for (int k = 0; k < n; ++k) {
            const COUNT keyno = static_cast<COUNT>(datno + 1 + k);
            isam_err = 0;
            std::memset(key, 0, sizeof key);
            if (frmkey(keyno, record, key, pos, length) == 0) {
                if (isam_err != 0) return fail(isam_err, keyno, failed_file);
                continue;   // a null key is not entered
            }
            const LONG found = EQLKEY(keyno, key);
            if (found == 0 && uerr_cod != 0) return fail(uerr_cod, keyno, failed_file);
            if (found == 0) return fail(REBUILD_DISAGREES, keyno, failed_file);
            if (found == pos) {
                ++tally[static_cast<size_t>(k)].claimed;
            } else {
                CTFILE* index = tstfnm(keyno);
                if (index == nullptr || index->autodup) return fail(REBUILD_DISAGREES, keyno, failed_file);
            }
        }
    }
    uerr_cod = 0;
    isam_err = 0;
    if (dnum->clstyp == CLASS_DATA && dnum->suptyp != SUP_MEMBER && dnum->nument != records)
        return fail(REBUILD_DISAGREES, datno, failed_file);

    // Each index holds those keys and no others, and its header counts them.
    for (int k = 0; k < n; ++k) {
        const COUNT keyno = static_cast<COUNT>(datno + 1 + k);
        CTFILE* index = tstfnm(keyno);
        if (index == nullptr) return fail(uerr_cod, keyno, failed_file);
        const LONG expected = tally[static_cast<size_t>(k)].claimed;
        LONG walked = 0;
        for (LONG p = FRSKEY(keyno, key); p != 0 && walked <= expected; p = NXTKEY(keyno, key)) ++walked;
        if (uerr_cod != 0) return fail(uerr_cod, keyno, failed_file);
        if (walked != expected || index->nument != expected) return fail(REBUILD_DISAGREES, keyno, failed_file);
    }
    set.open = false;
    if (CLIFIL(ip) != 0) return fail(isam_err, isam_fil, failed_file);
    return 0;
}
