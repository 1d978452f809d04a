// The repair of a data file's contents for the rebuild (see
// rebuild_access.h): a fixed-length file's deleted-record chain and count of
// active records, a variable-length file's areas and space index, and the
// resources of either, found for the rebuild's resource chain.
#include "engine/rebuild_access.h"

#include "engine/errors.h"
#include "engine/filectl.h"
#include "engine/fileio.h"
#include "engine/init.h"
#include "engine/keysearch.h"
#include "engine/le_codec.h"
#include "engine/node.h"
#include "engine/records.h"
#include "engine/resources.h"
#include "engine/varlen.h"

#include <cstdint>
#include <cstring>

namespace {

ScanEnd engine_end(COUNT* code, COUNT rc) {
    *code = rc;
    return ScanEnd::ENGINE_ERROR;
}

ScanEnd visitor_end(COUNT* code, COUNT rc) {
    *code = rc;
    return ScanEnd::VISITOR;
}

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

// The space index's entry limits from its node size and key length.
void set_space_index_limits(CTFILE* c) {
    c->maxkbn = static_cast<UCOUNT>(c->recsiz - 18);
    const UCOUNT klen = c->length > 0 ? static_cast<UCOUNT>(c->length) : 1;
    c->maxkbl = static_cast<UCOUNT>((c->maxkbn / klen - 1) * klen);
    c->maxmrk = static_cast<UCOUNT>(c->recsiz / 4);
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

ScanEnd repair_fixed_records(CTFILE* c, DataRepairReport& report, LONG file_size, COUNT* code) {
    const UCOUNT reclen = c->reclen;
    if (reclen == 0) return ScanEnd::WRONG_CLASS;
    const LONG limit = file_size / reclen + 1;
    UTEXT* buf = report.buffer(reclen > FIXED_RESOURCE_PROBE ? reclen : FIXED_RESOURCE_PROBE);
    if (buf == nullptr) return ScanEnd::NO_BUFFER;
    LONG pos = first_record_position(reclen);
    c->delstk = 0;
    LONG iterations = 0;
    LONG records = 0;
    for (;;) {
        if (++iterations > limit) return ScanEnd::LIMIT;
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
            return engine_end(code, rc);
        }
        if (buf[0] == RECORD_DELETED) {
            le::put_long(buf + 1, c->delstk);
            c->delstk = pos;
            rc = ctio(CTWRITE, c, pos, buf, reclen);
            if (rc != 0) return engine_end(code, rc);
            pos += reclen;
        } else if (buf[0] == RECORD_RESOURCE) {
            if (reclen < FIXED_RESOURCE_PROBE) {
                rc = ctio(CTREAD, c, pos, buf, FIXED_RESOURCE_PROBE);
                if (rc == READ_ERR) break;
                if (rc != 0) return engine_end(code, rc);
            }
            LONG total = le::get_long(buf + RESOURCE_TOTAL_AT);
            const VRLEN length = le::get_long(buf + RESOURCE_LENGTH_AT);
            const ResourceExtent extent = fixed_resource_extent(total, length, reclen, file_size - pos);
            if (extent == ResourceExtent::TORN) break;
            if (extent == ResourceExtent::DAMAGED) return ScanEnd::BAD_RECORD;
            if (extent == ResourceExtent::TOTAL_REPAIRED) {
                total = slots_for_resource(length, reclen);
                if ((rc = set_resource_total(c, pos, total)) != 0) return engine_end(code, rc);
            }
            rc = report.resource(buf + RESOURCE_HEADER_BYTES, pos, length);
            if (rc != 0) return visitor_end(code, rc);
            pos += total;
        } else {
            ++c->nument;
            pos += reclen;
        }
        if (++records % FIXED_PROGRESS_EVERY == 0) report.progress();
    }
    c->phyrec = pos - 1;
    c->numrec = pos - 1;
    return ScanEnd::COMPLETE;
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
LONG skip_unknown_data(CTFILE* c, DataRepairReport& report, LONG bad, LONG file_size, VRLEN hdr) {
    report.unknown_mark(bad);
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
        report.valid_mark(q);
        return q;
    }
    report.end_of_file();
    return 0;
}

ScanEnd repair_variable_records(CTFILE* c, DataRepairReport& report, LONG file_size, COUNT* code) {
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
    if (c->recsiz > ct_ndsec * 128 || c->recsiz <= NODE_HEADER_SIZE) return engine_end(code, KSIZ_ERR);
    if (c->length < 0 || c->length > 255) return engine_end(code, KLEN_ERR);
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
            if (rc != 0) return engine_end(code, rc);
            break;
        }
        if (++iterations > limit) return ScanEnd::LIMIT;
        bool free_area = false;
        if (h.trclen < hdr || h.trclen > file_size - pos || chkvhdr(&h) != 0) {
            const LONG found = skip_unknown_data(c, report, pos, file_size, hdr);
            if (found < 0) return engine_end(code, static_cast<COUNT>(-found));
            if (found == 0) break;
            --iterations;   // the area is read again, now free
            continue;
        }
        if (h.recmrk == VMARK_NODE) {
            // A node of the old space index.
            if (h.trclen != static_cast<VRLEN>(c->recsiz) + hdr) return engine_end(code, KSIZ_ERR);
            if ((rc = write_free_area(c, pos, h.trclen)) != 0) return engine_end(code, rc);
            free_area = true;
        } else if (h.recmrk == VMARK_ACTIVE && h.urclen == 0) {
            if ((rc = write_free_area(c, pos, h.trclen)) != 0) return engine_end(code, rc);
            free_area = true;
        } else if (h.recmrk == VMARK_ACTIVE &&
                   (h.urclen < 0 || h.urclen > h.trclen - hdr || h.urclen < static_cast<VRLEN>(c->reclen))) {
            // The used length does not fit the area, or is shorter than the
            // fixed part every record of the file has: the record cannot be
            // read (nor its keys formed); its area becomes free.
            report.damaged_record(pos, h.urclen);
            if ((rc = write_free_area(c, pos, h.trclen)) != 0) return engine_end(code, rc);
            free_area = true;
        } else if (h.recmrk == VMARK_RESOURCE) {
            RESHDR r{};
            if ((rc = getrhdr(c, pos, r, false)) != 0) return engine_end(code, rc);
            UTEXT key[8];
            le::put_u32(key, r.retyp);
            le::put_u32(key + 4, r.renum);
            if ((rc = report.resource(key, pos, r.relen)) != 0) return visitor_end(code, rc);
        } else if (h.recmrk == VMARK_FREE || h.recmrk == VMARK_MEMBER_FREE) {
            free_area = h.recmrk == VMARK_FREE;
        }
        bool merged = false;
        if (free_area && previous_free != 0) {
            VHDR before{};
            if ((rc = getvhdr(c, previous_free, &before)) != 0) return engine_end(code, rc);
            if (before.recmrk != VMARK_FREE) terr(TERR_REBUILD_MERGE);
            const int64_t sum = int64_t(before.trclen) + h.trclen;
            if (sum <= INT32_MAX) {
                before.trclen = static_cast<VRLEN>(sum);
                if ((rc = putvhdr(c, previous_free, &before)) != 0) return engine_end(code, rc);
                merged = true;
            }
        }
        if (!merged) previous_free = free_area ? pos : 0;
        pos += h.trclen;
        if (++areas % VAR_PROGRESS_EVERY == 0) report.progress();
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
        if (++iterations > limit2) return ScanEnd::LIMIT;
        VHDR h{};
        COUNT rc = getvhdr(c, pos, &h);
        if (rc != 0) return engine_end(code, rc);
        if (h.trclen < hdr) return ScanEnd::BAD_RECORD;
        if (h.recmrk == VMARK_FREE) {
            UTEXT key[FREE_KEY_LENGTH];
            frmlkey(c, key, h.trclen, pos);
            if ((rc = iaddkey(c->filnum, key, pos, 0)) != 0) return engine_end(code, rc);
        }
        pos += h.trclen;
        if (++areas % VAR_PROGRESS_EVERY == 0) report.progress();
    }
    return ScanEnd::COMPLETE;
}


}  // namespace

ScanEnd repair_data_records(CTFILE* c, DataRepairReport& report, COUNT* code) {
    *code = 0;
    const LONG file_size = ctfsize(c);
    if (c->clstyp == CLASS_DATA) return repair_fixed_records(c, report, file_size, code);
    if (c->clstyp == CLASS_VARLEN) return repair_variable_records(c, report, file_size, code);
    return ScanEnd::WRONG_CLASS;
}

COUNT resource_body_length(CTFILE* c, LONG position, VRLEN* length) {
    RESHDR h{};
    const COUNT rc = getrhdr(c, position, h, false);
    if (rc == 0) *length = h.relen;
    return rc;
}

COUNT set_resource_link(CTFILE* c, LONG position, bool forward, LONG value) {
    RESHDR h{};
    COUNT rc = getrhdr(c, position, h, false);
    if (rc != 0) return rc;
    LONG& link = forward ? h.reflk : h.reblk;
    if (link == value) return 0;
    link = value;
    return putrhdr(c, position, h);
}

void set_resource_anchor(CTFILE* c, LONG position) { c->reshdr = position; }
