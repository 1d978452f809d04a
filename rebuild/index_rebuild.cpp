// The second stage of a rebuild: each index file emptied in place or marked
// for re-creation, and every index reloaded from the rebuilt data file: the
// keys of the active records are sorted by the external merge sort and
// loaded bottom-up by the sorted-key loader.  Keys that a unique index would
// hold twice are rejected and listed.
#include "engine/rebuild_format_access.h"
#include "rebuild/console.h"
#include "rebuild/loader.h"
#include "rebuild/rebuild.h"
#include "rebuild/rebuild_internal.h"
#include "rebuild/sort.h"

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

// Progress: an "i" after every 256 keys sorted and again after every 256
// keys loaded.
constexpr LONG INDEX_PROGRESS_EVERY = 256;
// Mode of the probing open of an index file: accepted although its update
// flag is set, members opened with it.
constexpr COUNT PREPARE_OPEN_MODE = HOSTOPEN | OPENCRPT;
// Mode of the data file while its keys are read.
constexpr COUNT DATA_READ_MODE = PERMANENT | OPENCRPT;
// Bytes of a fixed-length resource record needed to skip it: its header up
// to the end of the total length.
constexpr VRLEN RESOURCE_SKIP_PROBE = RESOURCE_TOTAL_AT + 4;
// Byte dump of a rejected key: 16 bytes a line.
constexpr int DUMP_WIDTH = 16;

// Offset of the record's serial number: the first segment of the key map
// whose mode is the serial-number mode; -1 for none.
COUNT serial_segment_offset(COUNT keyno) {
    if (!isam_in_map(keyno)) return -1;
    for (int i = 0; i < ISAM_MAX_SEGMENTS; ++i) {
        const CTIS2& seg = ctis2[keyno][i];
        if (seg.s2ct_sgpos < 0) break;
        if ((seg.s2ct_sgmod & SEGMODE_MASK) == SEGMODE_SERIAL) return seg.s2ct_sgpos;
    }
    return -1;
}

void dump_rejected_key(const UTEXT* key, COUNT klen, LONG position) {
    rebuild_print("\nkey value rejected for recpos=%ld (%lxx)", static_cast<long>(position),
                  static_cast<unsigned long>(static_cast<ULONG>(position)));
    rebuild_write("\n");
    for (int start = 0; start < klen; start += DUMP_WIDTH) {
        const int end = start + DUMP_WIDTH < klen ? start + DUMP_WIDTH : klen;
        for (int i = start; i < end; ++i) rebuild_print("%02x ", static_cast<unsigned>(key[i]));
        rebuild_write("   ");
        for (int i = start; i < end; ++i) {
            const UTEXT ch = key[i];
            rebuild_print("%c", ch >= 32 && ch <= 122 ? static_cast<char>(ch) : '.');
        }
        rebuild_write("\n");
    }
    rebuild_write("\n");
}

// One reload: the sort, and the data file when this reload opened it.  Every
// exit gives back the sort and ends an unfinished load of the key.
struct Reload {
    COUNT keyno;
    COUNT datno;
    bool opened_data = false;
    sort_control* sort = nullptr;

    ~Reload() {
        if (sort != nullptr) sort_close(sort);
        end_sorted_load(keyno);
        if (opened_data) {
            CTFILE* d = tstfnm(datno);
            if (d != nullptr) CLSFIL(datno, d->flmode);
        }
    }
    COUNT fail(COUNT code, COUNT filno) {
        set_rebuild_error(code, filno);
        return code;
    }
};

// Hands one active record's key to the sort; 0 or the error.
struct KeyFeeder {
    Reload& reload;
    CTFILE* dnum;
    COUNT klen;
    bool dups;
    COUNT serial_at;
    bool serial_raised = false;
    LONG put = 0;
    UTEXT record[ISAM_KEY_BUFFER + 8] = {};

    COUNT feed(const UTEXT* data, VRLEN length, LONG position) {
        if (serial_at >= 0 && serial_at + 4 <= length) {
            const ULONG serial = le::get_u32(data + serial_at);
            if (serial > static_cast<ULONG>(dnum->sernum)) {
                dnum->sernum = static_cast<LONG>(serial);
                serial_raised = true;
            }
            if (serial == 0xFFFFFFFFu)
                rebuild_print("\nWARNING: record at offset %ld has a serial number of 0xFFFFFFFF",
                              static_cast<long>(position));
        }
        isam_err = 0;
        std::memset(record, 0, sizeof record);
        const COUNT formed = frmkey(reload.keyno, data, reinterpret_cast<TEXT*>(record), position, length);
        if (formed == 0) {
            if (isam_err != 0) {
                const COUNT code = isam_err;
                sort_close(reload.sort);
                reload.sort = nullptr;
                return reload.fail(code, reload.keyno);
            }
            return 0;   // a null key is not entered
        }
        if (!dups) le::put_u32(record + klen, static_cast<uint32_t>(position));
        const COUNT rc = sort_put(reload.sort, record);
        if (rc != 0) return reload.fail(uerr_cod != 0 ? uerr_cod : rc, reload.keyno);
        if (++put % INDEX_PROGRESS_EVERY == 0) rebuild_write("i");
        return 0;
    }
};

COUNT scan_fixed(KeyFeeder& feeder, COUNT datno) {
    CTFILE* d = feeder.dnum;
    const UCOUNT reclen = d->reclen;
    if (reclen == 0) return feeder.reload.fail(REBUILD_CLASS, datno);
    UTEXT* buf = get_record_buffer(reclen > RESOURCE_SKIP_PROBE ? reclen : RESOURCE_SKIP_PROBE);
    if (buf == nullptr) return feeder.reload.fail(REBUILD_NO_BUFFER, datno);
    const LONG end = d->numrec;
    const LONG limit = end / reclen + 1;
    LONG iterations = 0;
    for (LONG pos = (HEADER_SIZE + reclen - 1) / reclen * reclen; pos > 0 && pos <= end - reclen + 1;) {
        if (++iterations > limit) return feeder.reload.fail(REBUILD_SCAN_LIMIT, datno);
        // The last resource of a file may end before its slot does.
        LONG done = 0;
        COUNT rc = tstrec(d, pos);
        if (rc == 0) rc = ictio(CTREAD, d, pos, buf, reclen, &done);
        if (rc == READ_ERR && done >= RESOURCE_SKIP_PROBE && buf[0] == RECORD_RESOURCE) rc = uerr_cod = 0;
        if (rc != 0) return feeder.reload.fail(rc, datno);
        if (buf[0] == RECORD_DELETED) {
            pos += reclen;
            continue;
        }
        if (buf[0] == RECORD_RESOURCE) {
            UTEXT probe[RESOURCE_SKIP_PROBE];
            const UTEXT* head = buf;
            if (reclen < RESOURCE_SKIP_PROBE) {
                rc = ctio(CTREAD, d, pos, probe, RESOURCE_SKIP_PROBE);
                if (rc != 0) return feeder.reload.fail(rc, datno);
                head = probe;
            }
            const LONG total = le::get_long(head + RESOURCE_TOTAL_AT);
            if (head[1] != RECORD_RESOURCE || total < 0) return feeder.reload.fail(REBUILD_BAD_RECORD, datno);
            pos += total;
            continue;
        }
        rc = feeder.feed(buf, reclen, pos);
        if (rc != 0) return rc;
        pos += reclen;
    }
    return 0;
}

// Reads the active records of a variable-length file.  A used length that
// does not fit its area or the file is not trusted for an allocation: the
// record is reported as damaged.
COUNT scan_variable(KeyFeeder& feeder, COUNT datno) {
    CTFILE* d = feeder.dnum;
    const VRLEN hdr = vhdr_size(d);
    const LONG end = d->numrec;
    const LONG file_size = ctfsize(d);
    const LONG limit = end / VHDR_PLAIN + 1;
    LONG iterations = 0;
    for (LONG pos = d->recsiz; pos > 0 && pos <= end - hdr + 1;) {
        if (++iterations > limit) return feeder.reload.fail(REBUILD_SCAN_LIMIT, datno);
        VHDR h{};
        COUNT rc = getvhdr(d, pos, &h);
        if (rc != 0) return feeder.reload.fail(rc, datno);
        if (h.trclen < hdr) return feeder.reload.fail(REBUILD_BAD_RECORD, datno);
        if (h.recmrk == VMARK_ACTIVE) {
            if (h.urclen <= 0 || h.urclen > h.trclen - hdr || h.trclen > file_size - pos) {
                rebuild_print("\nDamaged record at file address %ld (used length %ld).", static_cast<long>(pos),
                              static_cast<long>(h.urclen));
                return feeder.reload.fail(REBUILD_BAD_RECORD, datno);
            }
            UTEXT* buf = get_record_buffer(h.urclen);
            if (buf == nullptr) return feeder.reload.fail(REBUILD_NO_BUFFER, datno);
            if ((rc = RDVREC(datno, pos, buf, h.urclen)) != 0) return feeder.reload.fail(rc, datno);
            if ((rc = feeder.feed(buf, h.urclen, pos)) != 0) return rc;
        } else if (chkvhdr(&h) != 0) {
            return feeder.reload.fail(REBUILD_BAD_RECORD, datno);
        }
        pos += h.trclen;
    }
    return 0;
}

// Reads the records of a superfile member: from the last area it was given
// (lstmbr) back along each area's link to the one before.
COUNT scan_superfile_member(KeyFeeder& feeder, COUNT datno) {
    CTFILE* d = feeder.dnum;
    CTFILE* host = d->psuper;
    if (host == nullptr) return feeder.reload.fail(SOPN_ERR, datno);
    const LONG end = host->numrec;
    const LONG limit = end / VHDR_SUPER + 1;
    LONG iterations = 0;
    for (LONG pos = d->lstmbr; pos != 0;) {
        if (++iterations > limit || pos < 0 || pos > end - VHDR_SUPER + 1)
            return feeder.reload.fail(REBUILD_SCAN_LIMIT, datno);
        VHDR h{};
        COUNT rc = getvhdr(d, pos, &h);
        if (rc != 0) return feeder.reload.fail(rc, datno);
        if (chkvhdr(&h) != 0 || h.trclen < VHDR_SUPER || h.trclen > end - pos + 1)
            return feeder.reload.fail(REBUILD_BAD_RECORD, datno);
        if (h.recmrk == VMARK_ACTIVE && h.supmbr == d->supid) {
            if (d->clstyp == CLASS_VARLEN) {
                if (h.urclen <= 0 || h.urclen > h.trclen - VHDR_SUPER) {
                    rebuild_print("\nDamaged record at file address %ld (used length %ld).",
                                  static_cast<long>(pos), static_cast<long>(h.urclen));
                    return feeder.reload.fail(REBUILD_BAD_RECORD, datno);
                }
                UTEXT* buf = get_record_buffer(h.urclen);
                if (buf == nullptr) return feeder.reload.fail(REBUILD_NO_BUFFER, datno);
                if ((rc = RDVREC(datno, pos, buf, h.urclen)) != 0) return feeder.reload.fail(rc, datno);
                if ((rc = feeder.feed(buf, h.urclen, pos)) != 0) return rc;
            } else {
                UTEXT* buf = get_record_buffer(d->reclen);
                if (buf == nullptr) return feeder.reload.fail(REBUILD_NO_BUFFER, datno);
                if ((rc = REDREC(datno, pos, buf)) != 0) return feeder.reload.fail(rc, datno);
                if (buf[0] != RECORD_DELETED && buf[0] != RECORD_RESOURCE &&
                    (rc = feeder.feed(buf, d->reclen, pos)) != 0)
                    return rc;
            }
        }
        pos = h.phylnk;
    }
    return 0;
}

}  // namespace

COUNT reload_index(COUNT keyno, COUNT datno, const char* data_name, LONG* rejected, const char* fileword) {
    *rejected = 0;
    Reload reload{keyno, datno};
    // 1. Where the record's serial number lies, if the key map has one.
    const COUNT serial_at = serial_segment_offset(keyno);
    // 2. The data file, opened here unless the caller holds it, and the index.
    if (data_name != nullptr) {
        if (OPNFILX(datno, data_name, DATA_READ_MODE, fileword) != 0) return reload.fail(uerr_cod, datno);
        reload.opened_data = true;
    }
    CTFILE* dnum = tstfnm(datno);
    if (dnum == nullptr) return reload.fail(uerr_cod, datno);
    CTFILE* knum = tstfnm(keyno);
    if (knum == nullptr) return reload.fail(uerr_cod, keyno);
    const COUNT klen = knum->length;
    const bool dups = knum->autodup != 0;
    if (klen <= 0 || klen > ISAM_KEY_BUFFER) return reload.fail(KLEN_ERR, keyno);
    // 3. Sort records: the key, and for a unique index the position after
    // it, least significant byte first.
    const NINT sort_length = dups ? klen : klen + 4;
    reload.sort = sort_open(sort_length, SORT_REBUILD_WIDTH);
    if (reload.sort == nullptr) return reload.fail(uerr_cod, keyno);
    // 4. Every active record's key into the sort.
    KeyFeeder feeder{reload, dnum, klen, dups, serial_at};
    COUNT rc;
    if (dnum->suptyp == SUP_MEMBER)
        rc = scan_superfile_member(feeder, datno);
    else if (dnum->clstyp == CLASS_DATA)
        rc = scan_fixed(feeder, datno);
    else if (dnum->clstyp == CLASS_VARLEN)
        rc = scan_variable(feeder, datno);
    else
        rc = reload.fail(REBUILD_CLASS, datno);
    if (rc != 0) return rc;
    // 5. The sorted keys into the loader.
    UTEXT record[ISAM_KEY_BUFFER + 8];
    LONG loaded = 0;
    LONG taken = 0;
    for (;;) {
        const COUNT got = sort_get(reload.sort, record);
        if (got == SORT_END) {
            reload.sort = nullptr;   // the sort released itself
            break;
        }
        if (got != 0) return reload.fail(uerr_cod != 0 ? uerr_cod : static_cast<COUNT>(got + SORT_ERROR_BASE), keyno);
        const LONG position = dups ? suffix_position(record, klen) : le::get_long(record + klen);
        const COUNT mode = taken == 0 ? LOAD_START : LOAD_NEXT;
        ++taken;
        const COUNT loaded_rc = load_sorted_key(keyno, record, position, mode);
        if (loaded_rc == LOAD_ORDER_ERR) {
            dump_rejected_key(record, klen, position);
            ++*rejected;
            uerr_cod = 0;
        } else if (loaded_rc != 0) {
            return reload.fail(loaded_rc, keyno);
        }
        if (++loaded % INDEX_PROGRESS_EVERY == 0) rebuild_write("i");
    }
    // 6. The load is finished: the levels above the leaves and the root.
    if (feeder.put > 0) {
        const COUNT finished = load_sorted_key(keyno, record, 0, LOAD_FINISH);
        if (finished != 0) return reload.fail(finished, keyno);
    }
    // 7. A raised serial number reaches the data file's header; a data
    //    file opened here is closed.
    if (feeder.serial_raised && (rc = wrthdr(dnum)) != 0) return reload.fail(rc, datno);
    if (reload.opened_data) {
        reload.opened_data = false;
        if (CLSFIL(datno, dnum->flmode) != 0) return reload.fail(uerr_cod, datno);
    }
    return 0;
}

COUNT rebuild_index_file(COUNT datno, const char* data_name, COUNT keyno, const char* fileword) {
    rebuild_write("\n\nRebuilding index file.");
    LONG rejected = 0;
    const COUNT rc = reload_index(keyno, datno, data_name, &rejected, fileword);
    if (rc != 0) return rc;
    rebuild_print("\nIndex file rebuild complete (%ld entries added).", static_cast<long>(IDXENT(keyno)));
    if (rejected > 0) rebuild_print("\n%ld entries rejected (duplicates).", static_cast<long>(rejected));
    return 0;
}

COUNT rebuild_index_member(COUNT datno, const char* data_name, COUNT keyno, COUNT member, const char* fileword) {
    rebuild_print("\n\nRebuilding additional index #%d ", static_cast<int>(member));
    CTFILE* host = tstfnm(keyno);
    if (host == nullptr) return set_rebuild_error(uerr_cod, keyno);
    if (member < 1 || member > host->nmem) return set_rebuild_error(KMEM_ERR, keyno);
    const COUNT key = static_cast<COUNT>(keyno + member);
    LONG rejected = 0;
    const COUNT rc = reload_index(key, datno, data_name, &rejected, fileword);
    if (rc != 0) return rc;
    rebuild_print("\nAdditional index member rebuild complete (%ld entries added).",
                  static_cast<long>(IDXENT(key)));
    if (rejected > 0) rebuild_print("\n%ld entries rejected (duplicates).", static_cast<long>(rejected));
    return 0;
}

// ---------------------------------------------------------------------------
// Preparing an index file
// ---------------------------------------------------------------------------

COUNT read_node_header(CTFILE* ctnum, LONG position, NodeHeaderValues* header) {
    CTFILE* host = index_host(ctnum);
    *header = NodeHeaderValues{};
    UTEXT image[NODE_HEADER_SIZE];
    const COUNT rc = ictio(CTREAD_DIRECT, host, position, image, NODE_HEADER_SIZE, nullptr);
    if (rc != 0) return rc;
    *header = decode_node_header_image(image);
    return 0;
}

namespace {

// Empties an open index file in place: every member's root, entry count and
// leaf anchor cleared, every node slot put on the released-node chain (a
// slot whose member byte is damaged too: in an index file every slot that is
// not a resource holds a node); resources are kept.
COUNT empty_index_file(CTFILE* host) {
    const COUNT keyno = host->filnum;
    const COUNT members = host->nmem;
    const UCOUNT size = host->recsiz;
    if (size < NODE_HEADER_SIZE) return uerr_cod = KSIZ_ERR;
    // The node cache holds nothing of the file that could be written later.
    COUNT rc = 0;
    for (COUNT m = 0; m <= members; ++m)
        if ((rc = ctidxfrsh(static_cast<COUNT>(keyno + m))) != 0) return rc;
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
        if (++iterations > limit) return uerr_cod = REBUILD_SCAN_LIMIT;
        RESHDR resource{};
        if (getrhdr(host, pos, resource, false) == 0) {
            pos += resource.retot;
            continue;
        }
        NodeHeaderValues node;
        rc = read_node_header(host, pos, &node);
        if (rc != 0) return rc;
        // Released: right link the chain so far, left link -1, no entries.
        NodeHeaderValues released;
        released.sucesr = host->delstk;
        released.predsr = RELEASED_NODE;
        released.bmem = node.bmem <= members ? node.bmem : 0;
        released.leaf = node.leaf;
        UTEXT image[NODE_HEADER_SIZE];
        encode_node_header_image(released, image);
        rc = ictio(CTWRITE_DIRECT, host, pos, image, NODE_HEADER_SIZE, nullptr);
        if (rc != 0) return rc;
        host->delstk = pos;
        pos += size;
    }
    uerr_cod = 0;
    return 0;
}

// Empties an open index that is a superfile member: the areas of the host
// that hold its nodes go back to the host's free space, and every member's
// root, entry count, leaf anchor and released-node chain are cleared.
COUNT empty_superfile_index(CTFILE* index) {
    CTFILE* host = index->psuper;
    if (host == nullptr) return uerr_cod = SOPN_ERR;
    const COUNT keyno = index->filnum;
    COUNT rc = 0;
    for (COUNT m = 0; m <= index->nmem; ++m)
        if ((rc = ctidxfrsh(static_cast<COUNT>(keyno + m))) != 0) return rc;
    std::vector<LONG> nodes;
    const LONG end = host->numrec;
    const LONG limit = end / VHDR_SUPER + 1;
    LONG iterations = 0;
    for (LONG pos = host->recsiz; pos > 0 && pos <= end - VHDR_SUPER + 1;) {
        if (++iterations > limit) return uerr_cod = REBUILD_SCAN_LIMIT;
        VHDR h{};
        if ((rc = getvhdr(host, pos, &h)) != 0) return rc;
        if (h.trclen < VHDR_SUPER) return uerr_cod = REBUILD_BAD_RECORD;
        if (h.recmrk == VMARK_ACTIVE && h.supmbr == index->supid) nodes.push_back(pos);
        pos += h.trclen;
    }
    for (LONG pos : nodes)
        if ((rc = iretvrec(host->filnum, -1, pos)) != 0) return rc;
    for (COUNT m = 0; m <= index->nmem; ++m) {
        CTFILE* member = ctfcbhdr[keyno + m];
        member->root = 0;
        member->nument = 0;
        member->lanchr = 0;
        member->delstk = 0;
    }
    uerr_cod = 0;
    return 0;
}

bool open_refused_by_lock() {
    return sysiocod == EAGAIN || sysiocod == EACCES || sysiocod == EWOULDBLOCK;
}

}  // namespace

COUNT prepare_index_file(COUNT keyno, const char* name, const char* fileword) {
    // 2. A file that does not open (missing, or not an index file) is made
    // anew; one that another program holds is left alone.
    sysiocod = 0;
    if (OPNFILX(keyno, name, PREPARE_OPEN_MODE, fileword) != 0) {
        if (uerr_cod == FNOP_ERR && open_refused_by_lock()) return PREPARE_ERROR;
        uerr_cod = 0;
        return PREPARE_CREATE;
    }
    CTFILE* host = tstfnm(keyno);
    if (host == nullptr) return PREPARE_ERROR;
    // 1. An index inside a superfile is always emptied in place (its nodes
    // are areas of the host).
    if (host->suptyp == SUP_MEMBER) {
        const COUNT rc = empty_superfile_index(host);
        host->updflg = UPDFLG_FOUND_SET;
        const COUNT closed = CLSFIL(keyno, host->flmode);
        if (rc != 0 || closed != 0) {
            uerr_cod = rc != 0 ? rc : closed;
            return PREPARE_ERROR;
        }
        return PREPARE_EMPTIED;
    }
    // 3. Without resources besides the anchor it is simply made anew.
    bool keep = host->clstyp == CLASS_INDEX && host->reshdr != 0;
    if (keep) {
        RESHDR anchor{};
        keep = getrhdr(host, host->reshdr, anchor, false) == 0 && anchor.reflk != host->reshdr;
    }
    if (!keep) {
        CLSFIL(keyno, host->flmode);
        uerr_cod = 0;
        return PREPARE_CREATE;
    }
    // 4. Emptied in place, its resources kept.
    const COUNT rc = empty_index_file(host);
    // 5. Flagged on disk until the file has been reloaded.
    host->updflg = UPDFLG_FOUND_SET;
    const COUNT closed = CLSFIL(keyno, host->flmode);
    if (rc != 0 || closed != 0) {
        uerr_cod = rc != 0 ? rc : closed;
        return PREPARE_ERROR;
    }
    return PREPARE_EMPTIED;
}
