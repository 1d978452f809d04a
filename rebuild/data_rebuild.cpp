// The first stage of a rebuild: the data file opened directly, its header
// checked against the description (asking the user about discrepancies) and
// put in order, and its contents scanned once to rebuild the deleted-record
// chain, the count of active records and the resource chain.
#include "engine/rebuild_access.h"
#include "rebuild/console.h"
#include "rebuild/rebuild.h"
#include "rebuild/rebuild_internal.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

// The temporary resource index: one index of 8-byte keys (type and number,
// each most significant byte first), no duplicates, no members; the entry's
// record position is the resource's position.
constexpr COUNT TEMP_KEY_LENGTH = 8;
constexpr COUNT TEMP_CREATE_MODE = HOSTOPEN | NORES;
constexpr COUNT TEMP_OPEN_MODE = HOSTOPEN;

bool any_resource_seen = false;

// A failure after the block was marked in use: the file is closed with the
// flag that makes the next open ask for a rebuild again.
COUNT fail_open_file(CTFILE* c, COUNT datno, COUNT code) {
    close_examined_flagged(c);
    return set_rebuild_error(code, datno);
}

// End of input at the record-length question: nothing has been written, so
// the file is closed as it was.
COUNT abandon_untouched(CTFILE* c, COUNT datno) {
    close_examined_untouched(c);
    rebuild_write("\nNo answer: the rebuild stops before anything is written.");
    return set_rebuild_error(REBUILD_NO_ANSWER, datno);
}

// Makes, closes and reopens the temporary resource index under a free file
// number; -1 when that fails (nothing is left on disk then).
COUNT open_temp_index(char* name, VRLEN size) {
    if (TMPNAME(name, size) != 0) return -1;
    const COUNT tmpno = AVLFILNUM(1);
    if (tmpno < 0) return -1;
    if (CREIDX(tmpno, name, TEMP_KEY_LENGTH, 0, 0, 0, 0, TEMP_CREATE_MODE) != 0) return -1;
    if (CLSFIL(tmpno, TEMP_CREATE_MODE) != 0 || OPNFIL(tmpno, name, TEMP_OPEN_MODE) != 0) {
        delete_file_named(name);
        return -1;
    }
    return tmpno;
}

// Deletes the temporary index; 0 or the engine error.
COUNT drop_temp_index(COUNT tmpno) {
    if (tmpno < 0) return 0;
    return DELFIL(tmpno);
}

}  // namespace

// ---------------------------------------------------------------------------
// The dialogue
// ---------------------------------------------------------------------------

int ask_parameter_discrepancy(LONG header_value, LONG description_value, const char* label) {
    rebuild_print("\n\nWARNING: %s discrepancy.", label);
    rebuild_print("\nParameter file %s = %d", label, static_cast<int>(description_value));
    rebuild_print("\n        Header %s = %d", label, static_cast<int>(header_value));
    rebuild_write("\n\nUse parameter file value? (y or n)>> ");
    for (;;) {
        std::string line;
        if (!rebuild_read_line(&line)) return ANSWER_END_OF_INPUT;
        const char answer = line.empty() ? '\0' : line[0];
        if (answer == 'y' || answer == 'Y') return 1;
        if (answer == 'n' || answer == 'N') return 0;
        rebuild_write("Improper choice. Try again (y or n)>> ");
    }
}

namespace {

template <typename Field>
int check_header_field(Field* header_field, Field description_value, const char* label) {
    if (*header_field == description_value) return 1;
    const int answer = ask_parameter_discrepancy(*header_field, description_value, label);
    if (answer == ANSWER_END_OF_INPUT) return -1;
    if (answer == 0) return 1;
    *header_field = description_value;
    return 0;
}

}  // namespace

int check_header_value(UCOUNT* header_field, UCOUNT description_value, const char* label) {
    return check_header_field(header_field, description_value, label);
}

int check_header_byte(UTEXT* header_field, UTEXT description_value, const char* label) {
    return check_header_field(header_field, description_value, label);
}

// ---------------------------------------------------------------------------
// Resources
// ---------------------------------------------------------------------------

COUNT enter_resource(CTFILE* c, COUNT tmpno, UTEXT type_and_number[8], LONG position, VRLEN length) {
    std::reverse(type_and_number, type_and_number + 4);
    std::reverse(type_and_number + 4, type_and_number + 8);
    uerr_cod = 0;
    const LONG existing = EQLKEY(tmpno, type_and_number);
    if (existing == 0 && uerr_cod != 0) return uerr_cod;
    if (existing != 0) {
        // Of two resources of one type and number the longer stays; of two
        // equally long ones the later in the file.
        VRLEN existing_length = 0;
        if (resource_body_length(c, existing, &existing_length) == 0 && existing_length > length) return 0;
        const COUNT rc = DELCHK(tmpno, type_and_number, existing);
        if (rc != 0) return rc;
    }
    const COUNT rc = ADDKEY(tmpno, type_and_number, position, 0);
    if (rc == KDUP_ERR) return uerr_cod = 0;
    return rc;
}

namespace {

COUNT relink_resources(COUNT tmpno, CTFILE* c) {
    UTEXT key[TEMP_KEY_LENGTH];
    uerr_cod = 0;
    const LONG anchor = FRSKEY(tmpno, key);
    if (anchor == 0) return uerr_cod != 0 && uerr_cod != INOT_ERR ? uerr_cod : static_cast<COUNT>(RNON_ERR);
    // 1. The first resource must be the anchor (type 0, number 0).
    for (UTEXT b : key)
        if (b != 0) return RNON_ERR;
    // 2. The anchor heads the chain.
    set_resource_anchor(c, anchor);
    // 3. Links in key order.
    LONG previous = anchor;
    for (;;) {
        uerr_cod = 0;
        const LONG next = NXTKEY(tmpno, key);
        if (next == 0) {
            if (uerr_cod != 0 && uerr_cod != INOT_ERR) return uerr_cod;
            break;
        }
        COUNT rc = set_resource_link(c, previous, true, next);
        if (rc == 0) rc = set_resource_link(c, next, false, previous);
        if (rc != 0) return rc;
        previous = next;
    }
    // 4. The ring closes at the anchor.
    COUNT rc = set_resource_link(c, previous, true, anchor);
    if (rc == 0) rc = set_resource_link(c, anchor, false, previous);
    return rc;
}

}  // namespace

COUNT rechain_resources(COUNT tmpno, CTFILE* c, bool any_resource) {
    COUNT rc = any_resource ? relink_resources(tmpno, c) : 0;
    // 5. The temporary index goes in every case.
    const COUNT dropped = drop_temp_index(tmpno);
    if (rc == 0) rc = dropped;
    uerr_cod = rc;
    return rc;
}

// ---------------------------------------------------------------------------
// The scan
// ---------------------------------------------------------------------------

namespace {

// The repair's report: progress and what it mended go to the console, the
// resources it finds into the temporary index.
struct RepairReport final : DataRepairReport {
    CTFILE* file;
    COUNT tmpno;

    RepairReport(CTFILE* c, COUNT temp) : file(c), tmpno(temp) {}

    UTEXT* buffer(LONG size) override { return get_record_buffer(size); }
    COUNT resource(UTEXT type_and_number[8], LONG position, VRLEN length) override {
        const COUNT rc = enter_resource(file, tmpno, type_and_number, position, length);
        if (rc == 0) any_resource_seen = true;
        return rc;
    }
    void progress() override { rebuild_write("d"); }
    void damaged_record(LONG position, VRLEN used) override {
        rebuild_print("\nDamaged record at file address %ld (used length %ld): marked deleted.",
                      static_cast<long>(position), static_cast<long>(used));
    }
    void unknown_mark(LONG position) override {
        rebuild_print("\nUnknown record mark at file address %ld.\nScanning for EOF or next valid mark.",
                      static_cast<long>(position));
        rebuild_write("\nIf EOF is hit, then file is OK. If valid mark found, rebuild skipped\n"
                      "unknown data which has been marked deleted:");
    }
    void valid_mark(LONG position) override {
        rebuild_print("\n\t\t\tValid mark at %ld. ", static_cast<long>(position));
    }
    void end_of_file() override { rebuild_write("\n\t\t\tHit EOF\n"); }
};

}  // namespace

COUNT rebuild_data_records(CTFILE* c) {
    any_resource_seen = false;
    // 1. The temporary index that gathers the resources by type and number.
    char temp_name[64];
    const COUNT tmpno = open_temp_index(temp_name, sizeof temp_name);
    if (tmpno < 0) return uerr_cod = REBUILD_TEMP_INDEX;
    // 2.-5. The records repaired by the file's class; a file of any other
    // class is not rebuilt.
    RepairReport report(c, tmpno);
    COUNT code = 0;
    const ScanEnd end = repair_data_records(c, report, &code);
    const COUNT rc = end == ScanEnd::COMPLETE ? 0 : scan_end_code(end, code);
    if (rc != 0) {
        // The temporary index goes on every path.
        drop_temp_index(tmpno);
        return uerr_cod = rc;
    }
    // 6. The resource chain anew, in key order.
    return rechain_resources(tmpno, c, any_resource_seen);
}

COUNT examine_data_file(COUNT datno, const char* name, UCOUNT reclen, UCOUNT xtdsiz, COUNT filmod,
                        const char* fileword) {
    // 1. The heading.
    rebuild_print("\n\nExamining data file %s.", name);
    uerr_cod = 0;
    // 2. A superfile member is only opened and closed again; a member that
    // was not closed properly is accepted and stays flagged until the
    // rebuild is complete.
    if (is_superfile_member_name(name)) {
        rebuild_print("\n%s is a superfile member.", name);
        const COUNT mode = static_cast<COUNT>((filmod & ~(SHARED | READFIL)) | OPENCRPT);
        if (OPNFILX(datno, name, mode, fileword) == 0) {
            HeaderValues header;
            if (file_header(datno, &header) == 0 && header.updflg == UPDFLG_CHANGING) {
                header.updflg = UPDFLG_FOUND_SET;
                put_file_header(datno, header, false);
            }
            CLSFIL(datno, mode);
        }
        return uerr_cod != 0 ? set_rebuild_error(uerr_cod, datno) : 0;
    }
    // 3.-5. The examination open: no check of the header refuses the file
    // here; it is open exclusive and permanent with its header read.
    CTFILE* c = nullptr;
    COUNT rc = open_for_examination(datno, name, &c);
    if (rc != 0) return set_rebuild_error(rc, datno);
    HeaderValues header = header_values(c);
    // 6. What the rebuild refuses: another header version, a superfile host, a change of kind.
    COUNT refused = 0;
    if (header.verson != HEADER_VERSION) {
        rebuild_write("\nData file version incompatibility detected.");
        refused = FVER_ERR;
    } else if (header.suptyp == SUP_HOST) {
        rebuild_write("\nSuperfile must carry SUPERFILE in filmod parm.");
        refused = FMOD_ERR;
    } else if ((header.flmode & VLENGTH) != (filmod & VLENGTH) &&
               (header.clstyp == CLASS_VARLEN) != ((filmod & VLENGTH) != 0)) {
        // Only a file whose mode and class both say the other kind is one;
        // a mode bit that its class contradicts is damage, mended below.
        rebuild_write("\nAttempt to change fixed/variable length status.");
        refused = REBUILD_CLASS;
    }
    if (refused != 0) {
        drop_examination_open(c);
        return set_rebuild_error(refused, datno);
    }
    // 7. The file is admitted as open; the corrections follow.
    if (admit_examined_file(c, (filmod & VLENGTH) != 0) != 0) return fail_open_file(c, datno, uerr_cod);
    // 8. Header corrections.
    bool changed = false;
    if (header.nmem != 0 || header.kmem != 0) {
        header.nmem = 0;
        header.kmem = 0;
        changed = true;
    }
    if (header.updflg == UPDFLG_COMPACTED) {
        rebuild_write("\nData File has been compacted. Associated indices must be rebuilt.");
        header.updflg = UPDFLG_CLOSED;
        changed = true;
    } else if (header.updflg != UPDFLG_CLOSED) {
        rebuild_print("\nData File is corrupt (flag = %d).", static_cast<int>(static_cast<signed char>(header.updflg)));
    }
    // 9. Record length and extension size against the description.
    const int record_check = check_header_value(&header.reclen, reclen, LABEL_RECORD_LENGTH);
    if (record_check < 0) return abandon_untouched(c, datno);
    if (record_check == 0) {
        rebuild_force = true;
        changed = true;
    }
    // End of input keeps the header's extension size.
    if (check_header_value(&header.extsiz, xtdsiz, LABEL_EXTENSION_SIZE) == 0) changed = true;
    // 10. Class and header place.
    const UCOUNT wanted_class = (filmod & VLENGTH) ? CLASS_VARLEN : CLASS_DATA;
    if (header.clstyp != wanted_class || header.hdrpos != 0) {
        header.clstyp = wanted_class;
        header.hdrpos = 0;
        changed = true;
    }
    // A file examined here is no superfile host (refused above) and no
    // member (a member's header lies inside its host): any other superfile
    // kind is damage.  Left standing it would have the scan read a member's
    // record headers and every later open refuse the file.
    if (header.suptyp != SUP_NONE) {
        header.suptyp = SUP_NONE;
        changed = true;
    }
    // The persistent mode as the description creates it, and the mode of
    // this open with it: damaged mode bytes would have the rebuilt file open
    // read-only (its headers never written again), in transaction mode or as
    // the other kind of file.  They reach the disk with the header below.
    header.logtyp = rebuild_data_logtyp(filmod);
    header.flmode = mode_with_logtyp(PERMANENT, header.logtyp);
    // 11. Written with the update flag set, so that an end before the
    //     rebuild is complete never leaves a file that opens as properly
    //     closed (a compacted file's 'c' becomes 'R' here, not 0).
    if (changed) {
        header.updflg = UPDFLG_FOUND_SET;
        if ((rc = put_header_values(c, header, true)) != 0) return fail_open_file(c, datno, rc);
    }
    // 12. The rebuild of the contents, under the update flag.
    rebuild_write("\n\nRebuilding data file.\n");
    header.verson = HEADER_VERSION;
    header.updflg = UPDFLG_CHANGING;
    header.nument = 0;
    header.reshdr = 0;
    if ((rc = put_header_values(c, header, true)) != 0) return fail_open_file(c, datno, rc);
    if ((rc = rebuild_data_records(c)) != 0) return fail_open_file(c, datno, rc);
    // 13. A file in which the scan found no resource gets its resource
    //     anchor again, unless its description has no resources.
    if (!any_resource_seen && !(filmod & NORES) && (rc = ENARES(datno)) != 0)
        return fail_open_file(c, datno, rc);
    // 14. The closing report; the file is closed, still flagged.
    header = header_values(c);
    rebuild_print("\nData file rebuild complete (%ld bytes", static_cast<long>(header.numrec) + 1);
    if (header.clstyp == CLASS_DATA)
        rebuild_print(" / %ld active records).", static_cast<long>(header.nument));
    else
        rebuild_write(").");
    // The file stays flagged on disk until every index has been reloaded.
    if ((rc = close_examined_flagged(c)) != 0) return set_rebuild_error(rc, datno);
    return 0;
}
