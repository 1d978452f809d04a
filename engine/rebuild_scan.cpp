// The walk over a data file's active records and the emptying of an index
// file in place, for the rebuild (see rebuild_access.h).
#include "engine/rebuild_access.h"

#include "engine/filectl.h"
#include "engine/fileio.h"
#include "engine/isam.h"
#include "engine/keyassembly.h"
#include "engine/le_codec.h"
#include "engine/memory.h"
#include "engine/node.h"
#include "engine/nodecache.h"
#include "engine/records.h"
#include "engine/resources.h"
#include "engine/varlen.h"

#include <vector>

namespace {

// Bytes of a fixed-length resource record needed to skip it: its header up
// to the end of the total length.
constexpr VRLEN RESOURCE_SKIP_PROBE = RESOURCE_TOTAL_AT + 4;

ScanEnd stop(RecordScanResult* result, ScanEnd end, COUNT code = 0) {
    result->end = end;
    result->code = code;
    return end;
}

ScanEnd damaged(RecordScanResult* result, LONG position, VRLEN used) {
    result->position = position;
    result->used = used;
    return stop(result, ScanEnd::DAMAGED_RECORD);
}

ScanEnd scan_fixed(CTFILE* d, RecordVisitor& visitor, RecordScanResult* result) {
    const UCOUNT reclen = d->reclen;
    if (reclen == 0) return stop(result, ScanEnd::WRONG_CLASS);
    UTEXT* buf = visitor.buffer(reclen > RESOURCE_SKIP_PROBE ? reclen : RESOURCE_SKIP_PROBE);
    if (buf == nullptr) return stop(result, ScanEnd::NO_BUFFER);
    const LONG end = d->numrec;
    const LONG limit = end / reclen + 1;
    LONG iterations = 0;
    for (LONG pos = (HEADER_SIZE + reclen - 1) / reclen * reclen; pos > 0 && pos <= end - reclen + 1;) {
        if (++iterations > limit) return stop(result, ScanEnd::LIMIT);
        // The last resource of a file may end before its slot does.
        LONG done = 0;
        COUNT rc = tstrec(d, pos);
        if (rc == 0) rc = ictio(CTREAD, d, pos, buf, reclen, &done);
        if (rc == READ_ERR && done >= RESOURCE_SKIP_PROBE && buf[0] == RECORD_RESOURCE) rc = uerr_cod = 0;
        if (rc != 0) return stop(result, ScanEnd::ENGINE_ERROR, rc);
        if (buf[0] == RECORD_DELETED) {
            pos += reclen;
            continue;
        }
        if (buf[0] == RECORD_RESOURCE) {
            UTEXT probe[RESOURCE_SKIP_PROBE];
            const UTEXT* head = buf;
            if (reclen < RESOURCE_SKIP_PROBE) {
                rc = ctio(CTREAD, d, pos, probe, RESOURCE_SKIP_PROBE);
                if (rc != 0) return stop(result, ScanEnd::ENGINE_ERROR, rc);
                head = probe;
            }
            const LONG total = le::get_long(head + RESOURCE_TOTAL_AT);
            if (head[1] != RECORD_RESOURCE || total < 0) return stop(result, ScanEnd::BAD_RECORD);
            pos += total;
            continue;
        }
        rc = visitor.record(buf, reclen, pos);
        if (rc != 0) return stop(result, ScanEnd::VISITOR, rc);
        pos += reclen;
    }
    return stop(result, ScanEnd::COMPLETE);
}

// A used length that does not fit its area or the file is not trusted for
// an allocation: the record is reported as damaged.
ScanEnd scan_variable(CTFILE* d, COUNT datno, RecordVisitor& visitor, RecordScanResult* result) {
    const VRLEN hdr = vhdr_size(d);
    const LONG end = d->numrec;
    const LONG file_size = ctfsize(d);
    const LONG limit = end / VHDR_PLAIN + 1;
    LONG iterations = 0;
    for (LONG pos = d->recsiz; pos > 0 && pos <= end - hdr + 1;) {
        if (++iterations > limit) return stop(result, ScanEnd::LIMIT);
        VHDR h{};
        COUNT rc = getvhdr(d, pos, &h);
        if (rc != 0) return stop(result, ScanEnd::ENGINE_ERROR, rc);
        if (h.trclen < hdr) return stop(result, ScanEnd::BAD_RECORD);
        if (h.recmrk == VMARK_ACTIVE) {
            if (h.urclen <= 0 || h.urclen > h.trclen - hdr || h.trclen > file_size - pos)
                return damaged(result, pos, h.urclen);
            UTEXT* buf = visitor.buffer(h.urclen);
            if (buf == nullptr) return stop(result, ScanEnd::NO_BUFFER);
            if ((rc = RDVREC(datno, pos, buf, h.urclen)) != 0) return stop(result, ScanEnd::ENGINE_ERROR, rc);
            if ((rc = visitor.record(buf, h.urclen, pos)) != 0) return stop(result, ScanEnd::VISITOR, rc);
        } else if (chkvhdr(&h) != 0) {
            return stop(result, ScanEnd::BAD_RECORD);
        }
        pos += h.trclen;
    }
    return stop(result, ScanEnd::COMPLETE);
}

// The records of a superfile member: from the last area it was given
// (lstmbr) back along each area's link to the one before.
ScanEnd scan_superfile_member(CTFILE* d, COUNT datno, RecordVisitor& visitor, RecordScanResult* result) {
    CTFILE* host = d->psuper;
    if (host == nullptr) return stop(result, ScanEnd::ENGINE_ERROR, SOPN_ERR);
    const LONG end = host->numrec;
    const LONG limit = end / VHDR_SUPER + 1;
    LONG iterations = 0;
    for (LONG pos = d->lstmbr; pos != 0;) {
        if (++iterations > limit || pos < 0 || pos > end - VHDR_SUPER + 1) return stop(result, ScanEnd::LIMIT);
        VHDR h{};
        COUNT rc = getvhdr(d, pos, &h);
        if (rc != 0) return stop(result, ScanEnd::ENGINE_ERROR, rc);
        if (chkvhdr(&h) != 0 || h.trclen < VHDR_SUPER || h.trclen > end - pos + 1)
            return stop(result, ScanEnd::BAD_RECORD);
        if (h.recmrk == VMARK_ACTIVE && h.supmbr == d->supid) {
            if (d->clstyp == CLASS_VARLEN) {
                if (h.urclen <= 0 || h.urclen > h.trclen - VHDR_SUPER) return damaged(result, pos, h.urclen);
                UTEXT* buf = visitor.buffer(h.urclen);
                if (buf == nullptr) return stop(result, ScanEnd::NO_BUFFER);
                if ((rc = RDVREC(datno, pos, buf, h.urclen)) != 0)
                    return stop(result, ScanEnd::ENGINE_ERROR, rc);
                if ((rc = visitor.record(buf, h.urclen, pos)) != 0) return stop(result, ScanEnd::VISITOR, rc);
            } else {
                UTEXT* buf = visitor.buffer(d->reclen);
                if (buf == nullptr) return stop(result, ScanEnd::NO_BUFFER);
                if ((rc = REDREC(datno, pos, buf)) != 0) return stop(result, ScanEnd::ENGINE_ERROR, rc);
                if (buf[0] != RECORD_DELETED && buf[0] != RECORD_RESOURCE &&
                    (rc = visitor.record(buf, d->reclen, pos)) != 0)
                    return stop(result, ScanEnd::VISITOR, rc);
            }
        }
        pos = h.phylnk;
    }
    return stop(result, ScanEnd::COMPLETE);
}

// Empties an open index file in place: every member's root, entry count and
// leaf anchor cleared, every node slot put on the released-node chain (a
// slot whose member byte is damaged too: in an index file every slot that is
// not a resource holds a node); resources are kept.
ScanEnd empty_index_file(CTFILE* host, COUNT* code) {
    const COUNT keyno = host->filnum;
    const COUNT members = host->nmem;
    const UCOUNT size = host->recsiz;
    *code = 0;
    if (size < NODE_HEADER_SIZE) {
        *code = KSIZ_ERR;
        return ScanEnd::ENGINE_ERROR;
    }
    // The node cache holds nothing of the file that could be written later.
    COUNT rc = 0;
    for (COUNT m = 0; m <= members; ++m)
        if ((rc = ctidxfrsh(static_cast<COUNT>(keyno + m))) != 0) {
            *code = rc;
            return ScanEnd::ENGINE_ERROR;
        }
    host->delstk = 0;
    for (COUNT m = 0; m <= members; ++m) {
        CTFILE* member = ctfcbhdr[keyno + m];
        member->root = 0;
        member->nument = 0;
        member->lanchr = 0;
    }
    // Nodes start at the first multiple of the node size behind the headers
    // of the file and its members.
    const LONG headers = (static_cast<LONG>(members) + 1) * HEADER_SIZE;
    const LONG first = (headers + size - 1) / size * size;
    LONG end = ctfsize(host);
    if (host->numrec + 1 < end) end = host->numrec + 1;
    const LONG limit = end / size + 1;
    LONG iterations = 0;
    for (LONG pos = first; pos > 0 && pos <= end - size;) {
        if (++iterations > limit) return ScanEnd::LIMIT;
        RESHDR resource{};
        if (getrhdr(host, pos, resource, false) == 0) {
            pos += resource.retot;
            continue;
        }
        UTEXT image[NODE_HEADER_SIZE];
        rc = ictio(CTREAD_DIRECT, host, pos, image, NODE_HEADER_SIZE, nullptr);
        if (rc != 0) {
            *code = rc;
            return ScanEnd::ENGINE_ERROR;
        }
        const NodeHeaderValues node = decode_node_header_image(image);
        // Released: right link the chain so far, left link -1, no entries.
        NodeHeaderValues released;
        released.sucesr = host->delstk;
        released.predsr = RELEASED_NODE;
        released.bmem = node.bmem <= members ? node.bmem : 0;
        released.leaf = node.leaf;
        encode_node_header_image(released, image);
        rc = ictio(CTWRITE_DIRECT, host, pos, image, NODE_HEADER_SIZE, nullptr);
        if (rc != 0) {
            *code = rc;
            return ScanEnd::ENGINE_ERROR;
        }
        host->delstk = pos;
        pos += size;
    }
    uerr_cod = 0;
    return ScanEnd::COMPLETE;
}

// Empties an open index that is a superfile member: the areas of the host
// that hold its nodes go back to the host's free space, and every member's
// root, entry count, leaf anchor and released-node chain are cleared.
ScanEnd empty_superfile_index(CTFILE* index, COUNT* code) {
    *code = 0;
    CTFILE* host = index->psuper;
    if (host == nullptr) {
        *code = SOPN_ERR;
        return ScanEnd::ENGINE_ERROR;
    }
    const COUNT keyno = index->filnum;
    COUNT rc = 0;
    for (COUNT m = 0; m <= index->nmem; ++m)
        if ((rc = ctidxfrsh(static_cast<COUNT>(keyno + m))) != 0) {
            *code = rc;
            return ScanEnd::ENGINE_ERROR;
        }
    std::vector<LONG> nodes;
    const LONG end = host->numrec;
    const LONG limit = end / VHDR_SUPER + 1;
    LONG iterations = 0;
    for (LONG pos = host->recsiz; pos > 0 && pos <= end - VHDR_SUPER + 1;) {
        if (++iterations > limit) return ScanEnd::LIMIT;
        VHDR h{};
        if ((rc = getvhdr(host, pos, &h)) != 0) {
            *code = rc;
            return ScanEnd::ENGINE_ERROR;
        }
        if (h.trclen < VHDR_SUPER) return ScanEnd::BAD_RECORD;
        if (h.recmrk == VMARK_ACTIVE && h.supmbr == index->supid) nodes.push_back(pos);
        pos += h.trclen;
    }
    for (LONG pos : nodes)
        if ((rc = iretvrec(host->filnum, -1, pos)) != 0) {
            *code = rc;
            return ScanEnd::ENGINE_ERROR;
        }
    for (COUNT m = 0; m <= index->nmem; ++m) {
        CTFILE* member = ctfcbhdr[keyno + m];
        member->root = 0;
        member->nument = 0;
        member->lanchr = 0;
        member->delstk = 0;
    }
    uerr_cod = 0;
    return ScanEnd::COMPLETE;
}

}  // namespace

ScanEnd scan_active_records(COUNT datno, RecordVisitor& visitor, RecordScanResult* result) {
    *result = RecordScanResult{};
    CTFILE* d = tstfnm(datno);
    if (d == nullptr) return stop(result, ScanEnd::ENGINE_ERROR, uerr_cod);
    if (d->suptyp == SUP_MEMBER) return scan_superfile_member(d, datno, visitor, result);
    if (d->clstyp == CLASS_DATA) return scan_fixed(d, visitor, result);
    if (d->clstyp == CLASS_VARLEN) return scan_variable(d, datno, visitor, result);
    return stop(result, ScanEnd::WRONG_CLASS);
}

ScanEnd empty_index_in_place(COUNT keyno, COUNT* code) {
    *code = 0;
    CTFILE* c = tstfnm(keyno);
    if (c == nullptr) {
        *code = uerr_cod;
        return ScanEnd::ENGINE_ERROR;
    }
    return c->suptyp == SUP_MEMBER ? empty_superfile_index(c, code) : empty_index_file(c, code);
}

bool index_keeps_resources(COUNT keyno) {
    CTFILE* host = tstfnm(keyno);
    if (host == nullptr || host->clstyp != CLASS_INDEX || host->reshdr == 0) return false;
    RESHDR anchor{};
    return getrhdr(host, host->reshdr, anchor, false) == 0 && anchor.reflk != host->reshdr;
}

COUNT serial_number_offset(COUNT keyno) {
    if (!isam_in_map(keyno)) return -1;
    for (int i = 0; i < ISAM_MAX_SEGMENTS; ++i) {
        const CTIS2& seg = ctis2[keyno][i];
        if (seg.s2ct_sgpos < 0) break;
        if ((seg.s2ct_sgmod & SEGMODE_MASK) == SEGMODE_SERIAL) return seg.s2ct_sgpos;
    }
    return -1;
}

COUNT set_serial_number(COUNT filno, LONG sernum) {
    CTFILE* c = tstfnm(filno);
    if (c == nullptr) return uerr_cod;
    c->sernum = sernum;
    return 0;
}

COUNT write_file_header(COUNT filno) {
    CTFILE* c = tstfnm(filno);
    if (c == nullptr) return uerr_cod;
    return wrthdr(c);
}

LONG key_suffix_position(const UTEXT* key, COUNT klen) { return suffix_position(key, klen); }
