// Opening a file set: from the application's description (OPNIFIL) or from
// the description stored in its data file (OPNRFIL), and handing the stored
// description out (GETIFIL).

#include <cstring>
#include <string>
#include <vector>

#include "engine/definitions.h"
#include "engine/errors.h"
#include "engine/filectl.h"
#include "engine/init.h"
#include "engine/isam.h"
#include "engine/memory.h"
#include "engine/stored_ifil.h"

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
    // 1. Checks.
    isam_err = 0;
    if (pifilblk == nullptr || pifilblk->ptr_ifil == nullptr) return ierr(IDSC_ERR, 0);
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
    // Every record call reads the data file's own record length (a
    // variable-length file's fixed part) into buffers the caller sized from
    // the description: a data file of another length is not the described
    // set's.
    const bool other_length = !(ip->dfilmod & SUPERFILE) && dnum->reclen != ip->dreclen;
    if (other_length) ierr(DREC_ERR, datno);
    // 6. Mark and field names.
    ctis1[datno].s1ct_dtmap = mark;
    if (!other_length && isam_copy_field_names(datno, ip) == 0) {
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
            // 9.-11. End of the map row; a superfile data file's member directory; done.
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

// ---------------------------------------------------------------------------
// Opening from the stored description
// ---------------------------------------------------------------------------

namespace {

// Reads and decodes the description stored in open data file datno.  A
// file without definition resource (created with 0x800, which also leaves
// resources out) has no stored description either: 438.
COUNT read_stored_ifil(COUNT datno, StoredIfil& out) {
    std::vector<UTEXT> image;
    if (read_definition_block(datno, DEF_KIND_DATA, DEF_IFIL, image) != 0) {
        if (uerr_cod == RNON_ERR || uerr_cod == RNOT_ERR) uerr_cod = DNON_ERR;
        return uerr_cod;
    }
    CTFILE* dnum = tstfnm(datno);
    if (dnum == nullptr) return uerr_cod;
    return makifil(image.data(), static_cast<VRLEN>(image.size()), dnum->defrel, out);
}

// Closes a data file again after a failed step, keeping the first error.
COUNT close_after_failure(COUNT datno, COUNT err) {
    CTFILE* dnum = tstfnm(datno);
    if (dnum != nullptr) CLSFIL(datno, dnum->flmode);
    uerr_cod = err;
    return ierr(err, datno);
}

bool numbers_free(COUNT first, int count) {
    for (int i = 0; i < count; ++i) {
        COUNT n = static_cast<COUNT>(first + i);
        if (n >= ct_mxfil || ctfcbhdr[n]->chnacs != FILE_FREE) return false;
    }
    return true;
}

}  // namespace

COUNT OPNRFIL(COUNT datno, const char* filnam, COUNT filmod) {
    isam_err = 0;
    // 1. One free number.
    COUNT num = filrng(datno, 0, filmod);
    if (num < 0) return -1;
    // 2. The data file.
    char name[256];
    cpynbuf(name, filnam, sizeof name);
    if (OPNFIL(num, name, filmod) != 0) {
        ierr(uerr_cod, num);
        return -1;
    }
    // 3. Its stored description.
    StoredIfil stored;
    COUNT err = read_stored_ifil(num, stored);
    if (err != 0) {
        close_after_failure(num, err);
        return -1;
    }
    IFIL& ifil = stored.ifil;
    // 4. The caller's modes.
    ifil.dfilmod = filmod;
    ifil.ifilmod = static_cast<COUNT>(filmod & ~VLENGTH);
    // 5.-6. The name without its stored extension; the indexes open at the
    // numbers after the data file when they are free, else the whole set
    // opens anew.
    std::string base = name;
    size_t ext = strnlen(stored.data_extension, sizeof stored.data_extension);
    if (ifil.dnumidx > 0 && base.size() >= ext) base.resize(base.size() - ext);
    ifil.pfilnam = base.c_str();
    if (ifil.dnumidx <= 0 || numbers_free(static_cast<COUNT>(num + 1), ifil.dnumidx)) {
        ifil.dfilmod = static_cast<COUNT>(ifil.dfilmod | ISAM_DATA_OPEN);
        ifil.tfilno = num;
    } else if (datno >= 0) {
        close_after_failure(num, FUSE_ERR);
        return -1;
    } else {
        CTFILE* dnum = tstfnm(num);
        if (dnum != nullptr) CLSFIL(num, dnum->flmode);
        ifil.tfilno = -1;
    }
    // 7. The set, with the stored extensions.
    ifil.dfilno = datno;
    IFILBLK blk{};
    blk.ptr_ifil = &ifil;
    std::memcpy(blk.dataextn, stored.data_extension, sizeof blk.dataextn);
    std::memcpy(blk.indxextn, stored.index_extension, sizeof blk.indxextn);
    blk.dataextn[sizeof blk.dataextn - 1] = 0;
    blk.indxextn[sizeof blk.indxextn - 1] = 0;
    // An extension stored empty means "none", not the default.
    if (blk.dataextn[0] == 0) blk.dataextn[0] = ' ';
    if (blk.indxextn[0] == 0) blk.indxextn[0] = ' ';
    OPNIFILz(&blk);
    // 8. The set's data file number, or -1 when it did not open.
    return isam_err == 0 ? ifil.tfilno : static_cast<COUNT>(-1);
}

COUNT OPNRFILX(COUNT datno, const char* filnam, COUNT filmod, const char* /*fileword*/) {
    return OPNRFIL(datno, filnam, filmod);
}

// The stored description is handed out as a native IFIL laid out in the
// caller's buffer (its indexes, segments, tables and texts behind it); the
// result is the size that native copy needs, so a caller whose buffer is too
// small learns what to allocate.
VRLEN GETIFIL(COUNT datno, VRLEN bufsiz, void* bufptr) {
    isam_err = 0;
    if (tstfnm(datno) == nullptr) {
        ierr(uerr_cod, datno);
        return 0;
    }
    StoredIfil stored;
    COUNT err = read_stored_ifil(datno, stored);
    if (err != 0) {
        ierr(err, datno);
        return 0;
    }
    VRLEN needed = native_ifil_size(stored.ifil);
    if (bufptr != nullptr && bufsiz >= needed) {
        IFIL* copy = place_native_ifil(stored.ifil, bufptr, bufsiz);
        if (copy != nullptr) {
            copy->tfilno = -1;
            copy->dfilno = -1;
        }
    }
    return needed;
}
