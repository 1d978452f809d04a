// The first stage of a rebuild: the data file opened directly, its header
// checked against the description (asking the user about discrepancies) and
// put in order, and its contents scanned once to rebuild the deleted-record
// chain, the count of active records and the resource chain.
#include "engine/rebuild_format_access.h"
#include "rebuild/console.h"
#include "rebuild/rebuild.h"
#include "rebuild/rebuild_internal.h"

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

// Bytes of a fixed-length resource record the scan reads: the resource
// header and the body's type and number (the layout is the engine's,
// beside its resource codec).
constexpr VRLEN FIXED_RESOURCE_PROBE = RESOURCE_HEADER_BYTES + RESOURCE_KEY_BYTES;

// Progress mark of the fixed-length scan.
constexpr LONG FIXED_PROGRESS_EVERY = 128;

// First record position of a fixed-length file: the first multiple of the
// record length not below the header.
LONG first_record_position(UCOUNT reclen) {
    const LONG r = reclen;
    return (HEADER_SIZE + r - 1) / r * r;
}

bool any_resource_seen = false;

// A failure after the block was marked in use: the file is closed with the
// flag that makes the next open ask for a rebuild again.
COUNT fail_open_file(COUNT datno, COUNT code) {
    close_examined_flagged(ctfcbhdr[datno]);
    return set_rebuild_error(code, datno);
}

// End of input at the record-length question: nothing has been written, so
// the file is closed as it was.
COUNT abandon_untouched(COUNT datno) {
    close_examined_untouched(ctfcbhdr[datno]);
    rebuild_write("\nNo answer: the rebuild stops before anything is written.");
    return set_rebuild_error(REBUILD_NO_ANSWER, datno);
}

// Makes, closes and reopens the temporary resource index under a free file
// number; -1 when that fails (nothing is left on disk then).
COUNT open_temp_index(char* name, VRLEN size) {
    if (iTMPNAME(name, size) != 0) return -1;
    const COUNT tmpno = AVLFILNUM(1);
    if (tmpno < 0) return -1;
    if (CREIDX(tmpno, name, TEMP_KEY_LENGTH, 0, 0, 0, 0, TEMP_CREATE_MODE) != 0) return -1;
    if (CLSFIL(tmpno, TEMP_CREATE_MODE) != 0 || OPNFIL(tmpno, name, TEMP_OPEN_MODE) != 0) {
        dltfil(name);
        return -1;
    }
    return tmpno;
}

// Deletes the temporary index; 0 or the engine error.
COUNT drop_temp_index(COUNT tmpno) {
    if (tmpno < 0) return 0;
    return DELFIL(tmpno);
}

// What the header of a fixed-length resource says of its extent.  The
// engine reserves whole slots for a resource's header and body; the last
// resource of a file may end before its last slot does.
enum class ResourceExtent {
    SOUND,           // total and body length agree and lie in the file
    TOTAL_REPAIRED,  // the total is damaged; the body length gives it
    TORN,            // header and body agree but run past the end of the file
    DAMAGED,         // the body length is damaged (its header is refused)
};

LONG slots_for_resource(int64_t length, UCOUNT reclen) {
    const int64_t used = RESOURCE_HEADER_BYTES + length;
    const int64_t total = (used + reclen - 1) / reclen * reclen;
    return total > INT32_MAX ? INT32_MAX : static_cast<LONG>(total);
}

ResourceExtent fixed_resource_extent(LONG total, VRLEN length, UCOUNT reclen, LONG room) {
    const bool length_fits = length >= 0 && length <= room - RESOURCE_HEADER_BYTES;
    if (length_fits) return total == slots_for_resource(length, reclen) ? ResourceExtent::SOUND
                                                                         : ResourceExtent::TOTAL_REPAIRED;
    if (length >= 0 && total == slots_for_resource(length, reclen)) return ResourceExtent::TORN;
    return ResourceExtent::DAMAGED;
}

// Writes the total length of the resource at pos (its header is not read:
// the damaged total would refuse it).
COUNT set_resource_total(CTFILE* c, LONG pos, LONG total) {
    UTEXT bytes[4];
    le::put_long(bytes, total);
    return ctio(CTWRITE, c, pos + RESOURCE_TOTAL_AT, bytes, sizeof bytes);
}

COUNT rebuild_fixed_records(CTFILE* c, COUNT tmpno, LONG file_size) {
    const UCOUNT reclen = c->reclen;
    if (reclen == 0) return REBUILD_CLASS;
    const LONG limit = file_size / reclen + 1;
    UTEXT* buf = get_record_buffer(reclen > FIXED_RESOURCE_PROBE ? reclen : FIXED_RESOURCE_PROBE);
    if (buf == nullptr) return REBUILD_NO_BUFFER;
    LONG pos = first_record_position(reclen);
    c->delstk = 0;
    LONG iterations = 0;
    LONG records = 0;
    for (;;) {
        if (++iterations > limit) return REBUILD_SCAN_LIMIT;
        if (pos < 0 || pos >= file_size) break;
        // A slot that ends past the end of the file is the last resource
        // (its record is only as long as the resource) or a torn tail, where
        // the scan ends.
        std::memset(buf, 0, reclen);
        LONG done = 0;
        COUNT rc = ictio(CTREAD, c, pos, buf, reclen, &done);
        if (rc == READ_ERR) {
            if (done < FIXED_RESOURCE_PROBE || buf[0] != RECORD_RESOURCE) break;
            uerr_cod = 0;
        } else if (rc != 0) {
            return rc;
        }
        if (buf[0] == RECORD_DELETED) {
            le::put_long(buf + 1, c->delstk);
            c->delstk = pos;
            rc = ctio(CTWRITE, c, pos, buf, reclen);
            if (rc != 0) return rc;
            pos += reclen;
        } else if (buf[0] == RECORD_RESOURCE) {
            if (reclen < FIXED_RESOURCE_PROBE) {
                rc = ctio(CTREAD, c, pos, buf, FIXED_RESOURCE_PROBE);
                if (rc == READ_ERR) break;
                if (rc != 0) return rc;
            }
            LONG total = le::get_long(buf + RESOURCE_TOTAL_AT);
            const VRLEN length = le::get_long(buf + RESOURCE_LENGTH_AT);
            const ResourceExtent extent = fixed_resource_extent(total, length, reclen, file_size - pos);
            if (extent == ResourceExtent::TORN) break;
            if (extent == ResourceExtent::DAMAGED) return REBUILD_BAD_RECORD;
            if (extent == ResourceExtent::TOTAL_REPAIRED) {
                total = slots_for_resource(length, reclen);
                if ((rc = set_resource_total(c, pos, total)) != 0) return rc;
            }
            rc = enter_resource(c, tmpno, buf + RESOURCE_HEADER_BYTES, pos, length);
            if (rc != 0) return rc;
            any_resource_seen = true;
            pos += total;
        } else {
            ++c->nument;
            pos += reclen;
        }
        if (++records % FIXED_PROGRESS_EVERY == 0) rebuild_write("d");
    }
    c->phyrec = pos - 1;
    c->numrec = pos - 1;
    return 0;
}

// Progress mark of the variable-length passes.
constexpr LONG VAR_PROGRESS_EVERY = 256;

// Turns the area at pos into free space of total bytes.
COUNT write_free_area(CTFILE* c, LONG pos, VRLEN total) {
    VHDR h{};
    h.recmrk = VMARK_FREE;
    h.trclen = total;
    h.urclen = 0;
    return putvhdr(c, pos, &h);
}

// Reads the area header at pos; false at the end of the file (a header that
// does not fit before it).
bool read_area(CTFILE* c, LONG pos, LONG file_size, VRLEN hdr, VHDR* h, COUNT* rc) {
    *rc = 0;
    if (pos <= 0 || pos > file_size - hdr) return false;
    *rc = getvhdr(c, pos, h);
    if (*rc == READ_ERR) {
        *rc = uerr_cod = 0;
        return false;
    }
    return *rc == 0;
}

// A header that could start an area: a known mark and lengths that fit the
// file.
bool plausible_area(const VHDR& h, LONG pos, LONG file_size, VRLEN hdr) {
    if (h.recmrk != VMARK_ACTIVE && h.recmrk != VMARK_RESOURCE) return false;
    if (h.trclen < hdr || h.trclen > file_size - pos) return false;
    return h.urclen >= 0 && h.urclen <= h.trclen - hdr;
}

// From an area whose header makes no sense: looks for the next plausible
// header from 10 bytes on and turns the bytes up to it into one free area.
// Returns the position found, 0 at the end of the file (or the error, < 0).
LONG skip_unknown_data(CTFILE* c, LONG bad, LONG file_size, VRLEN hdr) {
    rebuild_print("\nUnknown record mark at file address %ld.\nScanning for EOF or next valid mark.",
                  static_cast<long>(bad));
    rebuild_write("\nIf EOF is hit, then file is OK. If valid mark found, rebuild skipped\n"
                  "unknown data which has been marked deleted:");
    for (LONG q = bad + VHDR_PLAIN; q <= file_size - hdr; ++q) {
        VHDR h{};
        COUNT rc = 0;
        if (!read_area(c, q, file_size, hdr, &h, &rc)) {
            if (rc != 0) return -rc;
            break;
        }
        if (!plausible_area(h, q, file_size, hdr)) continue;
        rc = write_free_area(c, bad, q - bad);
        if (rc != 0) return -rc;
        rebuild_print("\n\t\t\tValid mark at %ld. ", static_cast<long>(q));
        return q;
    }
    rebuild_write("\n\t\t\tHit EOF\n");
    return 0;
}

COUNT rebuild_variable_records(CTFILE* c, COUNT tmpno, LONG file_size) {
    const VRLEN hdr = vhdr_size(c);
    // A new, empty space index.
    c->root = 0;
    c->nodstk = 0;
    c->botstk = 0;
    c->delstk = 0;
    c->length = FREE_KEY_LENGTH;
    c->autodup = 1;
    c->ktype = 0;
    c->nument = 0;
    if (c->recsiz > ct_ndsec * 128 || c->recsiz <= NODE_HEADER_SIZE) return KSIZ_ERR;
    if (c->length < 0 || c->length > 255) return KLEN_ERR;
    set_space_index_limits(c);
    const LONG limit = file_size / hdr + 1;

    // Pass 1: marks put in order, adjacent free areas merged, resources
    // entered, damaged areas made free.
    LONG pos = c->recsiz;
    LONG previous_free = 0;
    LONG iterations = 0;
    LONG areas = 0;
    for (;;) {
        VHDR h{};
        COUNT rc = 0;
        if (!read_area(c, pos, file_size, hdr, &h, &rc)) {
            if (rc != 0) return rc;
            break;
        }
        if (++iterations > limit) return REBUILD_SCAN_LIMIT;
        bool free_area = false;
        if (h.trclen < hdr || h.trclen > file_size - pos || chkvhdr(&h) != 0) {
            const LONG found = skip_unknown_data(c, pos, file_size, hdr);
            if (found < 0) return static_cast<COUNT>(-found);
            if (found == 0) break;
            --iterations;   // the area is read again, now free
            continue;
        }
        if (h.recmrk == VMARK_NODE) {
            // A node of the old space index.
            if (h.trclen != static_cast<VRLEN>(c->recsiz) + hdr) return KSIZ_ERR;
            if ((rc = write_free_area(c, pos, h.trclen)) != 0) return rc;
            free_area = true;
        } else if (h.recmrk == VMARK_ACTIVE && h.urclen == 0) {
            if ((rc = write_free_area(c, pos, h.trclen)) != 0) return rc;
            free_area = true;
        } else if (h.recmrk == VMARK_ACTIVE &&
                   (h.urclen < 0 || h.urclen > h.trclen - hdr || h.urclen < static_cast<VRLEN>(c->reclen))) {
            // The used length does not fit the area, or is shorter than the
            // fixed part every record of the file has: the record cannot be
            // read (nor its keys formed); its area becomes free.
            rebuild_print("\nDamaged record at file address %ld (used length %ld): marked deleted.",
                          static_cast<long>(pos), static_cast<long>(h.urclen));
            if ((rc = write_free_area(c, pos, h.trclen)) != 0) return rc;
            free_area = true;
        } else if (h.recmrk == VMARK_RESOURCE) {
            RESHDR r{};
            if ((rc = getrhdr(c, pos, r, false)) != 0) return rc;
            UTEXT key[8];
            le::put_u32(key, r.retyp);
            le::put_u32(key + 4, r.renum);
            if ((rc = enter_resource(c, tmpno, key, pos, r.relen)) != 0) return rc;
            any_resource_seen = true;
        } else if (h.recmrk == VMARK_FREE || h.recmrk == VMARK_MEMBER_FREE) {
            free_area = h.recmrk == VMARK_FREE;
        }
        bool merged = false;
        if (free_area && previous_free != 0) {
            VHDR before{};
            if ((rc = getvhdr(c, previous_free, &before)) != 0) return rc;
            if (before.recmrk != VMARK_FREE) terr(TERR_REBUILD_MERGE);
            const int64_t sum = int64_t(before.trclen) + h.trclen;
            if (sum <= INT32_MAX) {
                before.trclen = static_cast<VRLEN>(sum);
                if ((rc = putvhdr(c, previous_free, &before)) != 0) return rc;
                merged = true;
            }
        }
        if (!merged) previous_free = free_area ? pos : 0;
        pos += h.trclen;
        if (++areas % VAR_PROGRESS_EVERY == 0) rebuild_write("d");
    }
    c->phyrec = pos - 1;
    c->numrec = pos - 1;

    // Pass 2: every free area into the space index.  Nodes the index takes
    // grow the file behind the areas scanned.
    const LONG end = c->numrec;
    const LONG limit2 = end / VHDR_PLAIN + 1;
    iterations = 0;
    areas = 0;
    for (pos = c->recsiz; pos > 0 && pos <= end - hdr + 1;) {
        if (++iterations > limit2) return REBUILD_SCAN_LIMIT;
        VHDR h{};
        COUNT rc = getvhdr(c, pos, &h);
        if (rc != 0) return rc;
        if (h.trclen < hdr) return REBUILD_BAD_RECORD;
        if (h.recmrk == VMARK_FREE) {
            UTEXT key[FREE_KEY_LENGTH];
            frmlkey(c, key, h.trclen, pos);
            if ((rc = iaddkey(c->filnum, key, pos, 0)) != 0) return rc;
        }
        pos += h.trclen;
        if (++areas % VAR_PROGRESS_EVERY == 0) rebuild_write("d");
    }
    return 0;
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

void set_space_index_limits(CTFILE* c) {
    c->maxkbn = static_cast<UCOUNT>(c->recsiz - 18);
    const UCOUNT klen = c->length > 0 ? static_cast<UCOUNT>(c->length) : 1;
    c->maxkbl = static_cast<UCOUNT>((c->maxkbn / klen - 1) * klen);
    c->maxmrk = static_cast<UCOUNT>(c->recsiz / 4);
}

// ---------------------------------------------------------------------------
// Resources
// ---------------------------------------------------------------------------

COUNT enter_resource(CTFILE* c, COUNT tmpno, UTEXT type_and_number[8], LONG position, VRLEN length) {
    revobj(type_and_number, 4);
    revobj(type_and_number + 4, 4);
    uerr_cod = 0;
    const LONG existing = EQLKEY(tmpno, type_and_number);
    if (existing == 0 && uerr_cod != 0) return uerr_cod;
    if (existing != 0) {
        // Of two resources of one type and number the longer stays; of two
        // equally long ones the later in the file.
        RESHDR old{};
        if (getrhdr(c, existing, old, false) == 0 && old.relen > length) return 0;
        const COUNT rc = DELCHK(tmpno, type_and_number, existing);
        if (rc != 0) return rc;
    }
    const COUNT rc = ADDKEY(tmpno, type_and_number, position, 0);
    if (rc == KDUP_ERR) return uerr_cod = 0;
    return rc;
}

namespace {

// Sets one link of the resource at pos; its header is written only when the
// link changes.
COUNT set_resource_link(CTFILE* c, LONG pos, bool forward, LONG value) {
    RESHDR h{};
    COUNT rc = getrhdr(c, pos, h, false);
    if (rc != 0) return rc;
    LONG& link = forward ? h.reflk : h.reblk;
    if (link == value) return 0;
    link = value;
    return putrhdr(c, pos, h);
}

COUNT relink_resources(COUNT tmpno, CTFILE* c) {
    UTEXT key[TEMP_KEY_LENGTH];
    uerr_cod = 0;
    const LONG anchor = FRSKEY(tmpno, key);
    if (anchor == 0) return uerr_cod != 0 && uerr_cod != INOT_ERR ? uerr_cod : static_cast<COUNT>(RNON_ERR);
    // 1. The first resource must be the anchor (type 0, number 0).
    for (UTEXT b : key)
        if (b != 0) return RNON_ERR;
    // 2. The anchor heads the chain.
    c->reshdr = anchor;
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

COUNT rebuild_data_records(CTFILE* c) {
    any_resource_seen = false;
    // 1. The temporary index that gathers the resources by type and number.
    char temp_name[64];
    const COUNT tmpno = open_temp_index(temp_name, sizeof temp_name);
    if (tmpno < 0) return uerr_cod = REBUILD_TEMP_INDEX;
    // 2.-4. The scan of the records, by the file's class.
    const LONG file_size = ctfsize(c);
    COUNT rc;
    if (c->clstyp == CLASS_DATA) {
        rc = rebuild_fixed_records(c, tmpno, file_size);
    } else if (c->clstyp == CLASS_VARLEN) {
        rc = rebuild_variable_records(c, tmpno, file_size);
    } else {
        // 5. A file of any other class is not rebuilt.
        rc = REBUILD_CLASS;
    }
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
            CTFILE* member = tstfnm(datno);
            if (member != nullptr) {
                HeaderValues header = header_values(member);
                if (header.updflg == UPDFLG_CHANGING) {
                    header.updflg = UPDFLG_FOUND_SET;
                    put_header_values(member, header, false);
                }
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
    if (admit_examined_file(c, (filmod & VLENGTH) != 0) != 0) return fail_open_file(datno, uerr_cod);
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
    if (record_check < 0) return abandon_untouched(datno);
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
        if ((rc = put_header_values(c, header, true)) != 0) return fail_open_file(datno, rc);
    }
    // 12. The rebuild of the contents, under the update flag.
    rebuild_write("\n\nRebuilding data file.\n");
    header.verson = HEADER_VERSION;
    header.updflg = UPDFLG_CHANGING;
    header.nument = 0;
    header.reshdr = 0;
    if ((rc = put_header_values(c, header, true)) != 0) return fail_open_file(datno, rc);
    if ((rc = rebuild_data_records(c)) != 0) return fail_open_file(datno, rc);
    // 13. A file in which the scan found no resource gets its resource
    //     anchor again, unless its description has no resources.
    if (!any_resource_seen && !(filmod & NORES) && (rc = ENARES(datno)) != 0)
        return fail_open_file(datno, rc);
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
