// The ISAM key map, initialisation of the engine for ISAM use, file names
// from a description, entering indexes into the key map, and closing or
// deleting file sets.

#include "engine/isam.h"

#include <cstring>

#include "engine/definitions.h"
#include "engine/errors.h"
#include "engine/filectl.h"
#include "engine/init.h"
#include "engine/isam_records.h"
#include "engine/keyassembly.h"
#include "engine/memory.h"
#include "engine/seams.h"

COUNT ctskymap[ISAM_MAP_FILES][ISAM_MAX_INDEXES];
CTIS1 ctis1[ISAM_MAP_FILES];
CTIS2 ctis2[ISAM_MAP_FILES][ISAM_MAX_SEGMENTS];
COUNT tmpdat, srtdat, srtknm;

namespace {

constexpr COUNT INTISAM_PROFILE = 33;
constexpr int ISAM_RESERVED_NUMBERS = 3;  // tmpdat, srtdat, srtknm
constexpr int NAME_LIMIT = 255;           // a built file name with its zero


// A row as initialisation leaves it.  Name copies of an earlier engine went
// with its memory at the stop, so they are forgotten, not freed.
void clear_row(COUNT n) {
    CTIS1& row = ctis1[n];
    row = CTIS1{};
    row.s1ct_dtmap = ISAM_MARK_FREE;
    row.s1ct_rvmap = -1;
    row.s1usrkey.rtype = -1;
    ctskymap[n][0] = -1;
}

// Every row starts as initialisation leaves it (no index, no data file),
// and the ISAM layer hears of every schema stored in a data file.
struct KeyMapStart {
    KeyMapStart() {
        for (auto& row : ctskymap) row[0] = -1;
        set_schema_stored_listener(isam_schema_stored);
    }
} key_map_start;


}  // namespace

// A variable-length data file got a (new) schema: every index with a schema
// segment whose field cannot be found inside the fixed part has its record
// check wait for the whole record.
void isam_schema_stored(COUNT datno) {
    CTFILE* dnum = tstfnm(datno);
    if (dnum == nullptr || !isam_in_map(datno) || dnum->clstyp != CLASS_VARLEN) return;
    COUNT err = isam_err;
    COUNT fil = isam_fil;
    for (int i = 0; i < ISAM_MAX_INDEXES && ctskymap[datno][i] != -1; ++i) {
        COUNT keyno = ctskymap[datno][i];
        if (!isam_in_map(keyno)) continue;
        for (int g = 0; g < ISAM_MAX_SEGMENTS && ctis2[keyno][g].s2ct_sgpos != -1; ++g) {
            const CTIS2& sg = ctis2[keyno][g];
            COUNT m = sg.s2ct_sgmod & SEGMODE_MASK;
            if (m >= SEGMODE_SCHEMA && m <= 63 && chkvfin(datno, sg.s2ct_sgpos, sg.s2ct_sglen) == 1)
                ctis1[keyno].s1ct_vfin = 1;
        }
    }
    isam_err = err;
    isam_fil = fil;
}

COUNT ierr(COUNT err_cod, COUNT file_no) {
    isam_fil = file_no;
    isam_err = err_cod;
    return err_cod;
}

char* ctrtnam(const char* text) {
    if (text == nullptr) return nullptr;
    size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(ctgetmem(static_cast<VRLEN>(n)));
    if (copy != nullptr) std::memcpy(copy, text, n);
    return copy;
}

void ctrtnam_free(char*& copy) {
    if (copy != nullptr) ctputmem(copy);
    copy = nullptr;
}

void isam_release_field_names(COUNT datno) {
    if (!isam_in_map(datno)) return;
    ctrtnam_free(ctis1[datno].s1usrdat.fldnam[1]);
    ctrtnam_free(ctis1[datno].s1usrdat.fldnam[2]);
}

void isam_release_key_name(COUNT keyno) {
    if (!isam_in_map(keyno)) return;
    ctrtnam_free(ctis1[keyno].s1usrkey.rsymb);
}

int isam_index_count(COUNT datno) {
    if (!isam_in_map(datno)) return 0;
    int n = 0;
    while (n < ISAM_MAX_INDEXES && ctskymap[datno][n] != -1) ++n;
    return n;
}

// ---------------------------------------------------------------------------
// What the file level asks of the ISAM tables
// ---------------------------------------------------------------------------

LONG isam_data_file_of(COUNT keyno) {
    return isam_in_map(keyno) && keyno < ct_mxfil ? ctis1[keyno].s1ct_rvmap : -1;
}

const char* isam_name_of(COUNT filno, COUNT mode) {
    if (!isam_in_map(filno) || filno >= ct_mxfil) return nullptr;
    switch (mode) {
    case 1: return ctis1[filno].s1usrdat.fldnam[1];
    case 2: return ctis1[filno].s1usrdat.fldnam[2];
    case 3: return ctis1[filno].s1usrkey.rsymb;
    default: return nullptr;
    }
}

// The engine's stop: the set slots and every name copy of the key map go
// while the engine's memory still exists.
// The key map is left as at the start, so that the file level's queries
// (GETFIL mode 4, GETNAM) know no ISAM file until the next initialisation.
void release_set_and_batch_slots() {
    isam_release_sets();
    isam_release_batches();
    isam_forget_locks();
    int limit = ct_mxfil < ISAM_MAP_FILES ? ct_mxfil : ISAM_MAP_FILES;
    for (COUNT n = 0; n < limit; ++n) {
        isam_release_field_names(n);
        isam_release_key_name(n);
        clear_row(n);
    }
}

// ---------------------------------------------------------------------------
// Initialisation
// ---------------------------------------------------------------------------

COUNT INTISAM(COUNT bufs, COUNT fils, COUNT sect) {
    return INTISAMX(bufs, fils, sect, bufs, INTISAM_PROFILE, nullptr, nullptr, nullptr);
}

COUNT INTISAMX(COUNT bufs, COUNT fils, COUNT sect, COUNT dbufs, COUNT userprof,
               const char* userid, const char* userword, const char* servname) {
    isam_err = 0;
    // 1. A running engine is left as it is (the editor counts 125 as success).
    if (engine_initialised()) {
        uerr_cod = isam_code::initialised;
        return ierr(isam_code::initialised, 0);
    }
    // 2. The three reserved numbers must fit below the key map's 50 rows.
    if (fils > ISAM_MAP_FILES) {
        uerr_cod = isam_code::too_many_files;
        return ierr(isam_code::too_many_files, 0);
    }
    if (fils > ISAM_MAP_FILES - ISAM_RESERVED_NUMBERS) {
        uerr_cod = isam_code::no_reserve_room;
        return ierr(isam_code::no_reserve_room, 0);
    }
    // 3.-4. Reserve the work numbers and start the engine.
    COUNT total = static_cast<COUNT>(fils + ISAM_RESERVED_NUMBERS);
    if (INTREEX(bufs, total, sect, dbufs, userprof, userid, userword, servname) != 0)
        return ierr(uerr_cod, 0);
    tmpdat = fils;
    srtdat = static_cast<COUNT>(fils + 1);
    srtknm = static_cast<COUNT>(fils + 2);
    // 5. Every number starts free of the ISAM layer and without a current record.
    for (COUNT n = 0; n < total && n < ISAM_MAP_FILES; ++n) {
        clear_row(n);
        if (CTFILE* f = ctfcbhdr[n]) {
            f->curp = 0;
            f->curt = 0;
        }
    }
    return 0;
}

// ---------------------------------------------------------------------------
// File names
// ---------------------------------------------------------------------------

void ctiflnam(const IFILBLK* piblk, char* nambuf, int mode, char* ext) {
    const IFIL* ip = piblk->ptr_ifil;
    char extension[9] = {0};
    // 1.-2. A superfile data file has no extension; otherwise the block's
    // extension, the default when its first byte is zero, none when blank.
    if (!(ip->dfilmod & SUPERFILE)) {
        const char* given = mode == 1 ? piblk->indxextn : piblk->dataextn;
        if (given[0] == '\0') {
            const char* dflt = ctifl_ext[mode == 1 ? 1 : 0];
            if (dflt != nullptr) cpynbuf(extension, dflt, sizeof extension);
        } else {
            size_t len = strnlen(given, 8);
            bool blank = true;
            for (size_t i = 0; i < len; ++i) blank = blank && given[i] == ' ';
            if (!blank) std::memcpy(extension, given, len < 7 ? len : 7);
        }
    }
    // 3. The base is cut so that name, extension and zero fit 255 bytes.
    size_t n = std::strlen(extension) + 1;
    size_t b = ip->pfilnam != nullptr ? std::strlen(ip->pfilnam) : 0;
    if (b + n > NAME_LIMIT) b = NAME_LIMIT - n;
    // 4. Name and extension.
    if (nambuf != nullptr) {
        if (b > 0) std::memcpy(nambuf, ip->pfilnam, b);
        std::memcpy(nambuf + b, extension, n);
    }
    if (ext != nullptr) std::memcpy(ext, extension, n);
}

void setifil(IFIL* ifilptr, IFILBLK* piblk, const char* dataextn, const char* indxextn,
             const char* fileword, LONG permmask, const char* groupid) {
    piblk->permmask = permmask;
    piblk->ptr_ifil = ifilptr;
    cpynbuf(piblk->dataextn, dataextn, sizeof piblk->dataextn);
    cpynbuf(piblk->indxextn, indxextn, sizeof piblk->indxextn);
    cpynbuf(piblk->fileword, fileword, sizeof piblk->fileword);
    cpynbuf(piblk->groupid, groupid, sizeof piblk->groupid);
    std::memset(piblk->ifpad, 0, sizeof piblk->ifpad);
}

// ---------------------------------------------------------------------------
// Key map
// ---------------------------------------------------------------------------

COUNT setimap(COUNT k, const IFIL* ip, COUNT keyno, COUNT exsidx) {
    // 1. Data file and key number.
    COUNT datno = keyno == -1 ? ip->tfilno : ip->dfilno;
    COUNT knum = keyno == -1 ? static_cast<COUNT>(ip->tfilno + k + 1)
                             : static_cast<COUNT>(keyno + k);
    int slot = exsidx + k;
    if (!isam_in_map(datno)) return ierr(isam_code::file_number, datno);
    if (!isam_in_map(knum) || slot < 0 || slot >= ISAM_MAX_INDEXES)
        return ierr(isam_code::file_number, knum);
    const IIDX& ix = ip->ix[k];
    // 2. At most 12 segments.
    if (ix.inumseg > ISAM_MAX_SEGMENTS) return ierr(isam_code::too_many_segments, knum);
    if (ix.inumseg > 0 && ix.seg == nullptr) return ierr(isam_code::key_length, knum);

    // 3. The index's row.
    ctskymap[datno][slot] = knum;
    CTIS1& row = ctis1[knum];
    row.s1ct_rvmap = datno;
    row.s1ct_nlchr = static_cast<TEXT>(ix.iempchr & 0xFF);
    row.s1ct_nlkey = ix.inulkey;
    row.s1ct_vfin = 0;

    // 4. Segments; the description's key length is checked on a copy.
    int remaining = ix.ikeylen;
    CTFILE* dnum = tstfnm(datno);
    int nseg = ix.inumseg > 0 ? ix.inumseg : 0;
    for (int i = 0; i < nseg; ++i) {
        const ISEG& sg = ix.seg[i];
        ctis2[knum][i] = CTIS2{sg.soffset, sg.slength, sg.segmode};
        remaining -= sg.slength;
        COUNT m = sg.segmode & SEGMODE_MASK;
        if (m == SEGMODE_SERIAL) {
            if (dnum != nullptr) dnum->srlpos = static_cast<UCOUNT>(sg.soffset + 1);
        } else if (m == SEGMODE_FIELD || m == SEGMODE_FIELD_UPPER) {
            row.s1ct_vfin = 1;
        } else if (m >= SEGMODE_SCHEMA && m <= 63 && (ip->dfilmod & VLENGTH)) {
            COUNT check = chkvfin(datno, sg.soffset, sg.slength);
            if (check == -isam_code::no_schema) isam_err = 0;
            else if (check < 0) return isam_err;
            else if (check > 0) row.s1ct_vfin = static_cast<TEXT>(check);
        }
    }
    // 5. What is left must be the duplicates suffix (4) or nothing.
    if (remaining != (ix.ikeydup == 1 ? 4 : 0)) return ierr(isam_code::key_length, knum);
    // 6. End of the segment list.
    if (nseg < ISAM_MAX_SEGMENTS) ctis2[knum][nseg].s2ct_sgpos = -1;
    // 7. Name copy and key type.
    ctrtnam_free(row.s1usrkey.rsymb);
    if (ix.ridxnam != nullptr) {
        row.s1usrkey.rsymb = ctrtnam(ix.ridxnam);
        if (row.s1usrkey.rsymb == nullptr) return ierr(isam_code::name_memory, knum);
    }
    row.s1usrkey.rtype = ix.ikeytyp;
    return 0;
}

// ---------------------------------------------------------------------------
// Closing and deleting
// ---------------------------------------------------------------------------

COUNT ishtifil(COUNT datno, int cloze) {
    // 1. The data file must be open.
    isam_err = 0;
    CTFILE* dnum = tstfnm(datno);
    if (dnum == nullptr) return ierr(uerr_cod, datno);
    if (!isam_in_map(datno)) return ierr(isam_code::file_number, datno);
    const COUNT* map = ctskymap[datno];

    // 2. Deleting is refused before any change when a file of the set is
    // shared or read-only.
    if (!cloze) {
        if (dnum->flmode & (SHARED | READFIL)) {
            uerr_cod = DLTP_ERR;
            return ierr(DLTP_ERR, datno);
        }
        int skip = 0;
        for (int i = 0; i < ISAM_MAX_INDEXES && map[i] != -1; ++i) {
            if (skip > 0) {
                --skip;
                continue;
            }
            CTFILE* knum = tstfnm(map[i]);
            if (knum == nullptr || knum->kmem != 0) continue;
            if (knum->flmode & (SHARED | READFIL)) {
                uerr_cod = DLTP_ERR;
                return ierr(DLTP_ERR, map[i]);
            }
            skip = knum->nmem;
        }
    }

    // 3. The data file first; its failure leaves everything as it was.
    UCOUNT suptyp = dnum->suptyp;
    COUNT rc = cloze ? CLSFIL(datno, dnum->flmode) : DELFIL(datno);
    if (rc != 0) return ierr(uerr_cod, datno);

    // 4. The data file's row.
    ctis1[datno].s1ct_dtmap = ISAM_MARK_FREE;
    dnum->curp = 0;
    isam_release_field_names(datno);

    // 5. Each index host (members go with their host); failures are kept
    // and the loop goes on.
    COUNT failure = 0;
    COUNT last = datno;
    int skip = 0;
    for (int i = 0; i < ISAM_MAX_INDEXES && map[i] != -1; ++i) {
        COUNT k = map[i];
        last = k;
        if (skip > 0) {
            --skip;
        } else {
            CTFILE* knum = tstfnm(k);
            if (knum == nullptr) {
                if (failure == 0) failure = uerr_cod;
            } else if (knum->kmem == 0) {
                int members = knum->nmem;
                COUNT r = cloze ? CLSFIL(k, knum->flmode) : DELFIL(k);
                if (r != 0 && failure == 0) failure = uerr_cod != 0 ? uerr_cod : r;
                skip = members;
            }
        }
        if (isam_in_map(k)) {
            ctis1[k].s1ct_dtmap = ISAM_MARK_FREE;
            isam_release_key_name(k);
        }
    }
    // 6. A superfile host's member directory follows the last number.
    if (suptyp == 1 && isam_in_map(static_cast<COUNT>(last + 1)))
        ctis1[last + 1].s1ct_dtmap = ISAM_MARK_FREE;
    // 7. The first failure is the result.
    uerr_cod = failure;
    return ierr(failure, datno);
}

COUNT CLIFIL(IFIL* ifilptr) {
    isam_err = 0;
    if (ifilptr == nullptr) return ierr(IDSC_ERR, 0);
    if (ishtifil(ifilptr->tfilno, 1) == 0) ifilptr->tfilno = -1;
    return isam_err;
}

COUNT DELIFIL(IFIL* ifilptr) {
    isam_err = 0;
    if (ifilptr == nullptr) return ierr(IDSC_ERR, 0);
    if (ishtifil(ifilptr->tfilno, 0) == 0) ifilptr->tfilno = -1;
    return isam_err;
}

namespace {

bool is_host(const CTFILE* f) { return f->suptyp == 1 || f->suptyp == 6; }

// One closing pass over the marked numbers; hosts only when with_hosts.
// Returns true when a host was skipped.
bool close_marked(bool with_hosts, COUNT& result) {
    bool host_seen = false;
    int limit = ct_mxfil < ISAM_MAP_FILES ? ct_mxfil : ISAM_MAP_FILES;
    for (COUNT n = 0; n < limit; ++n) {
        if (ctis1[n].s1ct_dtmap == ISAM_MARK_FREE) continue;
        CTFILE* f = tstfnm(n);
        if (f == nullptr) {
            ctis1[n].s1ct_dtmap = ISAM_MARK_FREE;
            continue;
        }
        if (!with_hosts && is_host(f)) {
            host_seen = true;
            continue;
        }
        int members = f->nmem;
        bool host = f->suptyp == 1;
        if (CLSFIL(n, f->flmode) != 0) {
            if (result == 0) result = ierr(uerr_cod, n);
            continue;
        }
        ctis1[n].s1ct_dtmap = ISAM_MARK_FREE;
        f->curp = 0;
        for (int m = 1; m <= members && isam_in_map(static_cast<COUNT>(n + m)); ++m)
            ctis1[n + m].s1ct_dtmap = ISAM_MARK_FREE;
        if (host && isam_in_map(static_cast<COUNT>(n + 1)))
            ctis1[n + 1].s1ct_dtmap = ISAM_MARK_FREE;
    }
    return host_seen;
}

}  // namespace

COUNT CLISAM() {
    // 1. Nothing to do without an engine.
    if (!engine_initialised()) {
        uerr_cod = 0;
        return 0;
    }
    // 2. The current batch and the batch slots.
    FREBAT();
    // 3. The name copies of every marked file.
    int limit = ct_mxfil < ISAM_MAP_FILES ? ct_mxfil : ISAM_MAP_FILES;
    for (COUNT n = 0; n < limit; ++n) {
        if (ctis1[n].s1ct_dtmap == ISAM_MARK_FREE) continue;
        isam_release_field_names(n);
        isam_release_key_name(n);
    }
    // 4.-5. Close everything marked, superfile hosts in a second pass.
    isam_err = 0;
    COUNT result = 0;
    if (close_marked(false, result)) close_marked(true, result);
    // 6. Set slots, then the engine itself.
    FRESET();
    STPUSR();
    isam_err = 0;
    return result;
}
