// Creating a file set: the data file and every index file of a
// description, under one block of numbers, left open as OPNIFIL would leave
// them, with the description stored in the data file.  Any failure deletes
// everything this call created.

#include <cstring>
#include <string>

#include "engine/create.h"
#include "engine/datacache.h"
#include "engine/definitions.h"
#include "engine/errors.h"
#include "engine/filectl.h"
#include "engine/fileio.h"
#include "engine/isam.h"
#include "engine/memory.h"
#include "engine/stored_ifil.h"

namespace {

// A creation that failed may have left its file on disk and open under the
// number (its initial image could not be written).  Such a file was made by
// this call, since the number was free before it, and is removed: by DELFIL,
// or, when that fails on the same write, by a close that writes nothing
// more (its cached blocks are dropped, its header not rewritten) and the
// removal of its name.
void remove_partial_file(COUNT filno) {
    COUNT err = uerr_cod;
    COUNT ierr_saved = isam_err;
    COUNT fil_saved = isam_fil;
    if (CTFILE* c = tstfnm(filno)) {
        std::string name = c->flname;
        if (DELFIL(filno) != 0 && (c = tstfnm(filno)) != nullptr) {
            clrbuf(c, 0, c->phyrec + 1);
            c->updflg = UPDFLG_CLOSED;
            iclsfil(c, c->flmode);
            dltfil(name.c_str());
        }
    }
    uerr_cod = err;
    isam_err = ierr_saved;
    isam_fil = fil_saved;
}

}  // namespace

COUNT CREIFIL(IFIL* ifilptr) {
    return CREIFILX(ifilptr, nullptr, nullptr, 0, nullptr, nullptr);
}

COUNT CREIFILX(IFIL* ifilptr, const char* dataextn, const char* indxextn, LONG permmask,
               const char* groupid, const char* fileword) {
    IFILBLK blk;
    setifil(ifilptr, &blk, dataextn, indxextn, fileword, permmask, groupid);
    return CREIFILz(&blk);
}

COUNT CREIFILz(IFILBLK* pifilblk) {
    // 1. Checks.
    isam_err = 0;
    if (pifilblk == nullptr || pifilblk->ptr_ifil == nullptr) return ierr(IDSC_ERR, 0);
    IFIL* ip = pifilblk->ptr_ifil;
    int n = ip->dnumidx;
    // 2. A block of 1 + n free numbers.
    COUNT datno = filrng(ip->dfilno, static_cast<COUNT>(n), ip->dfilmod);
    if (datno < 0) return static_cast<COUNT>(-datno);
    // 3. At most 32 indexes, and the whole block inside the key map.
    if (n > ISAM_MAX_INDEXES) return ierr(isam_code::too_many_indexes, datno);
    int last = datno + (n > 0 ? n : 0) + ((ip->dfilmod & SUPERFILE) ? 1 : 0);
    if (!isam_in_map(datno) || !isam_in_map(static_cast<COUNT>(last)))
        return ierr(isam_code::file_number, datno);
    // 4. Hosts and members.
    IndexPlan plan{};
    isam_plan_indexes(ip, plan.state, plan.members, plan.host_of);
    // 5.-6. The data file; the extensions actually used are noted for the
    // stored description.
    char dext[9] = {0};
    char iext[9] = {0};
    char name[256];
    ctiflnam(pifilblk, name, 0, dext);
    COUNT create_mode = static_cast<COUNT>(ip->dfilmod & ~ISAM_DATA_OPEN);
    if (CREDAT(datno, name, ip->dreclen, ip->dxtdsiz, create_mode) != 0) {
        ierr(uerr_cod, datno);
        remove_partial_file(datno);
        return isam_err;
    }

    // 7. Mark and field names.
    ip->tfilno = datno;
    ctis1[datno].s1ct_dtmap = ISAM_MARK_OWNED;
    int failed_at = -1;
    bool failed = isam_copy_field_names(datno, ip) != 0;

    // 8. Each index.
    for (int k = 0; k < n && !failed; ++k) {
        COUNT keyno = static_cast<COUNT>(datno + 1 + k);
        const IIDX& ix = ip->ix[k];
        failed_at = k;
        if (plan.state[k] != INDEX_MEMBER) {
            isam_index_file_name(pifilblk, k, name, ix.aidxnam == nullptr ? iext : nullptr);
            if (CREIDX(keyno, name, ix.ikeylen, ix.ikeytyp, ix.ikeydup,
                       static_cast<COUNT>(plan.members[k]), ip->ixtdsiz, ip->ifilmod) != 0) {
                ierr(uerr_cod, keyno);
                remove_partial_file(keyno);
                failed = true;
                break;
            }
            plan.state[k] = INDEX_DONE;
        } else {
            int host = plan.host_of[k];
            COUNT hostno = static_cast<COUNT>(datno + 1 + host);
            if (CREMEM(hostno, ix.ikeylen, ix.ikeytyp, ix.ikeydup,
                       static_cast<COUNT>(k - host)) != 0) {
                ierr(uerr_cod, keyno);
                failed = true;
                break;
            }
        }
        if (setimap(static_cast<COUNT>(k), ip, -1, 0) != 0) {
            failed = true;
            break;
        }
        if (ix.altseq != nullptr && SETALTSEQ(keyno, ix.altseq) != 0) {
            ierr(uerr_cod, keyno);
            failed = true;
            break;
        }
        if (ix.pvbyte != nullptr) {
            // The index takes the first byte; the second is the data file's
            // delimiter and has no meaning here.
            UTEXT bytes[2] = {ix.pvbyte[0], 0};
            if (SETVARBYTS(keyno, bytes) != 0) {
                ierr(uerr_cod, keyno);
                failed = true;
                break;
            }
        }
        ctis1[keyno].s1ct_dtmap = ISAM_MARK_OWNED;
    }

    if (!failed) {
        // 9. End of the map row; a superfile data file's member directory.
        if (n < ISAM_MAX_INDEXES) ctskymap[datno][n > 0 ? n : 0] = -1;
        if (n == 0 && (ip->dfilmod & SUPERFILE)) ctis1[datno + 1].s1ct_dtmap = ISAM_MARK_OWNED;
        // 10. The stored description (0x800 keeps it out).
        if (!(ip->dfilmod & ISAM_NO_DESCRIPTION) && ctrstdef(datno, ip, dext, iext) != 0) {
            failed = true;
            failed_at = n - 1;
        }
    }
    if (!failed) {
        // 11. Done.
        isam_err = 0;
        return 0;
    }

    // Clean-up: delete the data file, then every index file this call
    // created, from the failing index back to the first.
    COUNT err = isam_err;
    COUNT fil = isam_fil;
    ip->tfilno = -1;
    ctis1[datno].s1ct_dtmap = ISAM_MARK_FREE;
    if (tstfnm(datno) != nullptr) DELFIL(datno);
    for (int k = failed_at; k >= 0; --k) {
        COUNT keyno = static_cast<COUNT>(datno + 1 + k);
        if (plan.state[k] == INDEX_DONE && tstfnm(keyno) != nullptr) DELFIL(keyno);
        ctis1[keyno].s1ct_dtmap = ISAM_MARK_FREE;
    }
    uerr_cod = err;
    return ierr(err, fil);
}
