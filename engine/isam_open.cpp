// Opening a file set: from the application's description (OPNIFIL) or from
// the description stored in its data file (OPNRFIL), and handing the stored
// description out (GETIFIL).

#include <cstring>

#include "engine/errors.h"
#include "engine/filectl.h"
#include "engine/isam.h"
#include "engine/memory.h"

// Classifies the indexes of a description: index 0 and every index with a
// file name of its own are hosts, every other one a member of the nearest
// preceding host.  host_of receives, for each index, its host's index.
void isam_plan_indexes(const IFIL* ip, int* state, int* members, int* host_of) {
    int host = 0;
    for (int k = 0; k < ip->dnumidx && k < ISAM_MAX_INDEXES; ++k) {
        members[k] = 0;
        if (k == 0 || ip->ix[k].aidxnam != nullptr) {
            state[k] = INDEX_OWN_FILE;
            host = k;
        } else {
            state[k] = INDEX_MEMBER;
            ++members[host];
        }
        if (host_of != nullptr) host_of[k] = host;
    }
}

// Copies the field names of a description into the data file's row.
COUNT isam_copy_field_names(COUNT datno, const IFIL* ip) {
    isam_release_field_names(datno);
    CTIS1& row = ctis1[datno];
    row.s1usrdat.fldnam[1] = ctrtnam(ip->rfstfld);
    row.s1usrdat.fldnam[2] = ctrtnam(ip->rlstfld);
    if ((ip->rfstfld != nullptr && row.s1usrdat.fldnam[1] == nullptr) ||
        (ip->rlstfld != nullptr && row.s1usrdat.fldnam[2] == nullptr))
        return ierr(isam_code::field_memory, datno);
    return 0;
}

// The file name of index k's own file: its aidxnam, or pfilnam with the
// index extension (the extension used goes to ext when given).
void isam_index_file_name(const IFILBLK* piblk, int k, char* name, char* ext) {
    const IIDX& ix = piblk->ptr_ifil->ix[k];
    if (ix.aidxnam != nullptr) cpynbuf(name, ix.aidxnam, 255);
    else ctiflnam(piblk, name, 1, ext);
}

COUNT OPNIFIL(IFIL* ifilptr) { return OPNIFILX(ifilptr, nullptr, nullptr, nullptr); }

COUNT OPNIFILX(IFIL* ifilptr, const char* dataextn, const char* indxextn,
               const char* fileword) {
    IFILBLK blk;
    setifil(ifilptr, &blk, dataextn, indxextn, fileword, 0, nullptr);
    return OPNIFILz(&blk);
}

COUNT OPNIFILz(IFILBLK* pifilblk) {
    // 1.
    isam_err = 0;
    IFIL* ip = pifilblk->ptr_ifil;
    int n = ip->dnumidx;
    // 2. The block of numbers (or the data file that is already open).
    bool adopted = (ip->dfilmod & ISAM_DATA_OPEN) != 0;
    COUNT mark = adopted ? ISAM_MARK_ADOPTED : ISAM_MARK_OWNED;
    COUNT datno;
    if (adopted) {
        datno = ip->tfilno;
    } else {
        ip->tfilno = -1;
        datno = filrng(ip->dfilno, static_cast<COUNT>(n), ip->dfilmod);
        if (datno < 0) return static_cast<COUNT>(-datno);
    }
    // 3. At most 32 indexes, and the whole block inside the key map.
    if (n > ISAM_MAX_INDEXES) return ierr(isam_code::too_many_indexes, datno);
    int last = datno + (n > 0 ? n : 0) + ((ip->dfilmod & SUPERFILE) ? 1 : 0);
    if (!isam_in_map(datno) || !isam_in_map(static_cast<COUNT>(last)))
        return ierr(isam_code::file_number, datno);

    // 4. The data file.
    if (!adopted) {
        char name[256];
        ctiflnam(pifilblk, name, 0, nullptr);
        if (OPNFIL(datno, name, ip->dfilmod) != 0) return ierr(uerr_cod, datno);
        ip->tfilno = datno;
    }
    CTFILE* dnum = tstfnm(datno);
    if (dnum == nullptr) return ierr(uerr_cod, datno);

    IndexPlan plan{};
    int failed_at = -1;  // index where the failure happened; -1: before any index
    // 5. A variable-length data file shows in the caller's mode.
    if (dnum->clstyp == 2 || (dnum->flmode & VLENGTH)) ip->dfilmod |= VLENGTH;
    // 6. Mark and field names.
    ctis1[datno].s1ct_dtmap = mark;
    if (isam_copy_field_names(datno, ip) == 0) {
        // 7.-8. The indexes.
        isam_plan_indexes(ip, plan.state, plan.members, nullptr);
        for (int k = 0; k < n; ++k) {
            COUNT keyno = static_cast<COUNT>(datno + 1 + k);
            if (plan.state[k] != INDEX_MEMBER) {
                char name[256];
                isam_index_file_name(pifilblk, k, name, nullptr);
                if (OPNFIL(keyno, name, ip->ifilmod) != 0) {
                    ierr(uerr_cod, keyno);
                    failed_at = k;
                    break;
                }
                // Opened by this call: the clean-up closes it whatever fails next.
                plan.state[k] = INDEX_DONE;
                CTFILE* knum = tstfnm(keyno);
                if (knum == nullptr || knum->nmem != plan.members[k]) {
                    ierr(isam_code::member_count, datno);
                    failed_at = k;
                    break;
                }
            }
            ctis1[keyno].s1ct_dtmap = mark;
            if (setimap(static_cast<COUNT>(k), ip, -1, 0) != 0) {
                failed_at = k;
                break;
            }
        }
        if (failed_at < 0) {
            // 9.-11.
            if (n < ISAM_MAX_INDEXES) ctskymap[datno][n > 0 ? n : 0] = -1;
            if (ip->dfilmod & SUPERFILE) ctis1[datno + 1].s1ct_dtmap = mark;
            isam_err = 0;
            return 0;
        }
    } else {
        failed_at = -1;
    }

    // Clean-up: close what this call opened and clear the marks; the first
    // error stays the result.
    COUNT err = isam_err;
    COUNT fil = isam_fil;
    ip->tfilno = -1;
    CLSFIL(datno, ip->dfilmod);
    ctis1[datno].s1ct_dtmap = ISAM_MARK_FREE;
    for (int k = failed_at; k >= 0; --k) {
        COUNT keyno = static_cast<COUNT>(datno + 1 + k);
        if (plan.state[k] == INDEX_DONE) CLSFIL(keyno, ip->ifilmod);
        ctis1[keyno].s1ct_dtmap = ISAM_MARK_FREE;
    }
    uerr_cod = err;
    return ierr(err, fil);
}

COUNT CLRFIL(COUNT datno) { return ishtifil(datno, 1); }

COUNT DELRFIL(COUNT datno) { return ishtifil(datno, 0); }
