// The last step of a rebuild: the rebuilt set is opened the way its users
// open it, and every index is held against a scan of the data file.  Only a
// set that passes is reported as rebuilt.
#include "rebuild/rebuild.h"

#include "engine/rebuild_access.h"
#include "rebuild/rebuild_internal.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>
#include <vector>

namespace {

// The open check of the whole set, closed again on every path.
struct OpenSet {
    IFILBLK* block;
    IFIL* ip;
    COUNT saved_mode;
    COUNT saved_tfilno;
    bool saved_rebuild_flag;
    bool open = false;

    explicit OpenSet(IFILBLK* b)
        : block(b), ip(b->ptr_ifil), saved_mode(ip->dfilmod), saved_tfilno(ip->tfilno),
          saved_rebuild_flag(rebuild_running()) {}
    ~OpenSet() {
        if (open) CLIFIL(ip);
        ip->dfilmod = saved_mode;
        ip->tfilno = saved_tfilno;
        set_rebuild_running(saved_rebuild_flag);
    }
};

// One key as the comparison keeps it: a hash of its bytes and the record
// position it leads to.
struct KeyMark {
    uint64_t hash;
    LONG position;
    bool operator<(const KeyMark& o) const {
        return hash != o.hash ? hash < o.hash : position < o.position;
    }
    bool operator==(const KeyMark& o) const { return hash == o.hash && position == o.position; }
};

uint64_t key_hash(const TEXT* key, COUNT length) {
    return std::hash<std::string_view>{}(std::string_view(key, static_cast<size_t>(length)));
}

// Records looked up through the tree besides the comparison of the whole:
// the first ones and then one in LOOKUP_STRIDE, so that the search path is
// tried without a search for every record of a large file.
constexpr LONG LOOKUP_ALL_FIRST = 4096;
constexpr LONG LOOKUP_STRIDE = 64;

COUNT fail(COUNT code, COUNT filno, COUNT* failed_file) {
    *failed_file = filno;
    return code;
}

}  // namespace

COUNT check_rebuilt_set(IFILBLK* block, COUNT* failed_file) {
    OpenSet set(block);
    IFIL* ip = set.ip;
    // Opened as its users open it: with the rebuild flag clear, so that a
    // file left in transaction mode is refused as it would be then.
    set_rebuild_running(false);
    ip->tfilno = -1;
    const COUNT opened = OPNIFILz(block);
    if (opened != 0) return fail(opened, isam_fil, failed_file);
    set.open = true;
    const COUNT datno = ip->tfilno;
    // The open takes the data file for what its header says it is.
    if ((ip->dfilmod ^ set.saved_mode) & VLENGTH) return fail(REBUILD_CLASS, datno, failed_file);
    HeaderValues data_header;
    if (file_header(datno, &data_header) != 0) return fail(uerr_cod, datno, failed_file);
    const int n = ip->dnumidx;
    const bool variable = data_header.clstyp == CLASS_VARLEN;

    // A bound for the scan: the records that fit up to the logical end (a
    // superfile member's records lie in its host).
    const LONG fixed_length = data_header.reclen;
    const bool member = data_header.suptyp == SUP_MEMBER;
    const LONG end = holding_file_end(datno);
    const LONG record_limit = end / (variable || member ? 10 : (fixed_length > 0 ? fixed_length : 1)) + 2;
    TEXT key[ISAM_KEY_BUFFER + 8];

    // One physical scan of the data file gives the keys of every index;
    // then each index is walked and its keys held against them.  A unique
    // index holds one record of a key that several records give (the others
    // were rejected); an index with duplicates holds every record's key.
    std::vector<HeaderValues> indexes(static_cast<size_t>(n));
    std::vector<std::vector<KeyMark>> scanned(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
        const COUNT keyno = static_cast<COUNT>(datno + 1 + k);
        HeaderValues index;
        if (file_header(keyno, &index) != 0) return fail(uerr_cod, keyno, failed_file);
        if (index.length <= 0 || index.length > ISAM_KEY_BUFFER) return fail(KLEN_ERR, keyno, failed_file);
        indexes[static_cast<size_t>(k)] = index;
    }
    LONG records = 0;
    UTEXT* record = get_record_buffer(fixed_length > 0 ? fixed_length : 1);
    if (record == nullptr) return fail(REBUILD_NO_BUFFER, datno, failed_file);
    for (COUNT rc = FRSREC(datno, record); rc != INOT_ERR; rc = NXTREC(datno, record)) {
        if (rc != 0) return fail(rc, isam_fil, failed_file);
        if (++records > record_limit) return fail(REBUILD_SCAN_LIMIT, datno, failed_file);
        if (n == 0) continue;
        const LONG pos = GETCURP(datno);
        VRLEN length = static_cast<VRLEN>(fixed_length);
        if (variable) {
            length = GETVLEN(datno);
            if (length <= 0) return fail(isam_err != 0 ? isam_err : COUNT(REBUILD_BAD_RECORD), datno, failed_file);
            record = get_record_buffer(length);
            if (record == nullptr) return fail(REBUILD_NO_BUFFER, datno, failed_file);
            if (REDVREC(datno, record, length) != 0) return fail(isam_err, datno, failed_file);
        }
        for (int k = 0; k < n; ++k) {
            const COUNT keyno = static_cast<COUNT>(datno + 1 + k);
            const HeaderValues& index = indexes[static_cast<size_t>(k)];
            std::vector<KeyMark>& marks = scanned[static_cast<size_t>(k)];
            isam_err = 0;
            std::memset(key, 0, sizeof key);
            if (record_key(keyno, record, key, pos, length) == 0) {
                if (isam_err != 0) return fail(isam_err, keyno, failed_file);
                continue;   // a null key is not entered
            }
            marks.push_back({key_hash(key, index.length), pos});
            const LONG taken = static_cast<LONG>(marks.size());
            if (taken <= LOOKUP_ALL_FIRST || taken % LOOKUP_STRIDE == 0) {
                const LONG found = EQLKEY(keyno, key);
                if (found == 0 && uerr_cod != 0) return fail(uerr_cod, keyno, failed_file);
                if (found == 0 || (index.autodup && found != pos)) return fail(REBUILD_DISAGREES, keyno, failed_file);
            }
        }
    }
    uerr_cod = 0;
    isam_err = 0;
    if (file_header(datno, &data_header) != 0) return fail(uerr_cod, datno, failed_file);
    if (data_header.clstyp == CLASS_DATA && !member && data_header.nument != records)
        return fail(REBUILD_DISAGREES, datno, failed_file);

    std::vector<KeyMark> walked;
    for (int k = 0; k < n; ++k) {
        const COUNT keyno = static_cast<COUNT>(datno + 1 + k);
        const HeaderValues& index = indexes[static_cast<size_t>(k)];
        std::vector<KeyMark>& marks = scanned[static_cast<size_t>(k)];
        walked.clear();
        const size_t most = marks.size();
        for (LONG p = FRSKEY(keyno, key); p != 0 && walked.size() <= most; p = NXTKEY(keyno, key))
            walked.push_back({key_hash(key, index.length), p});
        if (uerr_cod != 0) return fail(uerr_cod, keyno, failed_file);
        HeaderValues walked_index;
        if (file_header(keyno, &walked_index) != 0) return fail(uerr_cod, keyno, failed_file);
        if (walked_index.nument != static_cast<LONG>(walked.size())) return fail(REBUILD_DISAGREES, keyno, failed_file);
        std::sort(marks.begin(), marks.end());
        std::sort(walked.begin(), walked.end());
        bool agree;
        if (index.autodup) {
            agree = marks == walked;
        } else {
            // Each key once, each entry a record of its key, and every key of
            // the records there.
            agree = std::adjacent_find(walked.begin(), walked.end(), [](const KeyMark& a, const KeyMark& b) {
                        return a.hash == b.hash;
                    }) == walked.end() &&
                    std::includes(marks.begin(), marks.end(), walked.begin(), walked.end());
            size_t distinct = 0;
            for (size_t i = 0; i < marks.size(); ++i)
                if (i == 0 || marks[i].hash != marks[i - 1].hash) ++distinct;
            agree = agree && distinct == walked.size();
        }
        if (!agree) return fail(REBUILD_DISAGREES, keyno, failed_file);
        std::vector<KeyMark>().swap(marks);   // its memory goes before the next walk
    }
    set.open = false;
    if (CLIFIL(ip) != 0) return fail(isam_err, isam_fil, failed_file);
    return 0;
}
