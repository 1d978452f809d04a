#include "hierarchy/file_sets.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "hierarchy/platform_files.h"
#include "hierarchy/toolkit_calls.h"

COUNT engine_first_use = 1;
COUNT (*rebuild_file_set_hook)(IFIL* file_set) = nullptr;

namespace {

// True when the open file ends on disk a whole slot (record or node) or more
// before its logical end.  (The last resource of a file may end before its
// slot does.)
bool file_cut_short(COUNT filno, LONG slot) {
    char name[256];
    if (GETNAM(filno, name, sizeof name, 0) != 0) return false;
    const std::string path = platform_files::resolve_existing(name);
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return false;
    const LONG logical_end = GETFIL(filno, 10);
    return logical_end > 0 && slot > 0 && st.st_size + slot <= logical_end;
}

// A set that was closed properly but whose data file or an index file has
// since been cut short (a copy or a full disk) opens without complaint;
// its keys then lead past the end of the file and a save would write into
// the gap.  Such a set needs rebuilding like one that was not closed.
bool set_cut_short(const IFIL* set) {
    // GETFIL modes: 0 record length, 12 node size, 13 member number.
    if (file_cut_short(set->tfilno, GETFIL(set->tfilno, 0))) return true;
    for (COUNT k = 0; k < set->dnumidx; ++k) {
        const COUNT keyno = static_cast<COUNT>(set->tfilno + 1 + k);
        // Members share their host's file.
        if (GETFIL(keyno, 13) == 0 && file_cut_short(keyno, GETFIL(keyno, 12))) return true;
    }
    return false;
}

// The engine reads a record of the length in the data file's header into
// the caller's buffer, which holds one of the description's length: an open
// set whose data file has other records is not the set described, and is
// closed again with DREC_ERR before anything reads it.
COUNT refuse_other_record_length(IFIL* set, COUNT rc) {
    if (rc != 0 || GETFIL(set->tfilno, 0) == static_cast<LONG>(set->dreclen)) return rc;
    const COUNT datno = set->tfilno;
    CLIFIL(set);
    isam_err = DREC_ERR;
    isam_fil = datno;
    return DREC_ERR;
}

// Codes with which the engine's open refuses a file whose header is damaged
// or is not a header of its own: a node size beyond the engine's (40), another
// version (43), a key length beyond 255 (45), member fields out of range (23),
// a refused key type (52), superfile fields that do not fit (417, 418), and a
// resource chain that does not start where the header says (407).
constexpr COUNT kDamagedHeaderCodes[] = {KSIZ_ERR, FVER_ERR, KLEN_ERR, KMEM_ERR, KTYP_ERR, SBLK_ERR, SNAM_ERR, RMRK_ERR};

// True when the failed open of a set stopped at one of its index files with
// a damaged header.  The open takes the data file's number first and tries
// the indexes only once the data file is open, so the file it names
// (isam_fil) is an index exactly when it lies after data_number.
bool index_header_damaged(const IFIL* set, COUNT rc, COUNT data_number) {
    if (std::find(std::begin(kDamagedHeaderCodes), std::end(kDamagedHeaderCodes), rc) ==
        std::end(kDamagedHeaderCodes))
        return false;
    return data_number >= 0 && isam_fil > data_number && isam_fil <= data_number + set->dnumidx;
}

}  // namespace

COUNT open_file_set(IFIL* set) {
    // 1. First use: initialise the engine.  IINIT_ERR (already initialised) counts
    //    as success and leaves the flag set, so the next open asks again.
    if (engine_first_use) {
        const COUNT rc = INTISAM(12, 40, 4);
        if (rc != IINIT_ERR) engine_first_use = 0;
        if (rc != 0 && rc != IINIT_ERR) return rc;
    }
    // 2. The engine chooses the file numbers: the first free block, whose
    //    first number goes to the data file.
    set->dfilno = -1;
    const COUNT data_number =
        AVLFILNUM(static_cast<COUNT>(set->dnumidx + 1 + ((set->dfilmod & SUPERFILE) ? 1 : 0)));
    // A data file of another record length is refused, not rebuilt.
    COUNT rc = refuse_other_record_length(set, OPNIFIL(set));
    if (rc == 0 && set_cut_short(set)) {
        CLIFIL(set);
        rc = FCRP_ERR;
    }
    // 3. A file that cannot be opened (in practice: missing): create the set
    //    empty; it is left open.  When the data file is there and only an
    //    index file is missing, creating the set could only fail on the
    //    existing data file and the database would stay unopenable for good:
    //    such a set goes to the rebuild, which makes the index anew from the
    //    records.  So does a set one of whose files is too short to hold
    //    its header (the rebuild writes nothing when that is the data file),
    //    and one whose data file opened but one of whose index files has a
    //    damaged header.  A data file whose header is damaged is reported:
    //    the rebuild could not read its records.
    const bool data_file_present = (rc == FNOP_ERR || rc == READ_ERR) && set->pfilnam != nullptr &&
                                   platform_files::exists(std::string(set->pfilnam) + ".dat");
    if (rc == FNOP_ERR && !data_file_present) return CREIFIL(set);
    // 4. Not a valid file, not closed properly (or cut short), compacted, or
    //    an index missing, cut short or with a damaged header beside its
    //    data file: rebuild, then open.
    if (rc == FUNK_ERR || rc == FCRP_ERR || rc == FCMP_ERR || data_file_present ||
        index_header_damaged(set, rc, data_number)) {
        if (!rebuild_file_set_hook) return rc;
        const COUNT rebuilt = rebuild_file_set_hook(set);
        if (rebuilt != 0) return rebuilt;
        set->dfilno = -1;
        // The rebuild may have kept the data file's own record length.
        return refuse_other_record_length(set, OPNIFIL(set));
    }
    // 5. Any other failure goes to the caller as it is.
    return rc;
}

void report_db_error(const char* text, COUNT file_number, COUNT return_code, const char* module, int line) {
    gui_error("%s return code = %d, file # = %d, file %s, line %d.", text, return_code, file_number, module, line);
}

namespace {

// Codes the explanations name that this engine never answers: its record
// locks are never refused, and no program of the suite opens an ISAM
// parameter file.
constexpr COUNT kRecordLockRefused = 42;
constexpr COUNT kParameterFileNotOpened = 102;

}  // namespace

void isam_error_text(char* out, size_t size) {
    if (size == 0) return;
    if (isam_err == 0) {
        std::snprintf(out, size, "No Error");
        return;
    }
    const char* explanation = "";
    switch (isam_err) {
    case KDUP_ERR: explanation = "\n\nKey Already In Index"; break;
    case FNOP_ERR: explanation = "\n\nCould Not Open File"; break;
    case KCRAT_ERR:
    case DCRAT_ERR: explanation = "\n\nCould Not Create File"; break;
    case KOPN_ERR:
    case DOPN_ERR: explanation = "\n\nTried To Create Existing File"; break;
    case kRecordLockRefused: explanation = "\n\nUnable To Get Lock On Record"; break;
    case INOT_ERR: explanation = "\n\nKey Not Found."; break;
    case kParameterFileNotOpened: explanation = "\n\nCould Not Open ISAM Parameter File"; break;
    case PINIT_ERR:
    case PDAT_ERR:
    case PSEG_ERR:
    case PIDX_ERR:
    case SEGL_ERR:
    case PAMB_ERR: explanation = "\n\nImproperly Formatted ISAM Parameter File"; break;
    default: break;
    }
    std::snprintf(out, size, "$$ ISAM Error %d Accessing File #%d $$%s", isam_err, isam_fil, explanation);
}
