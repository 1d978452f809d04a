// The second stage of a rebuild: each index file emptied in place or marked
// for re-creation, and every index reloaded from the rebuilt data file: the
// keys of the active records are sorted by the external merge sort and
// loaded bottom-up by the sorted-key loader.  Keys that a unique index would
// hold twice are rejected and listed.
#include "engine/le_codec.h"
#include "engine/rebuild_access.h"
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
// Byte dump of a rejected key: 16 bytes a line.
constexpr int DUMP_WIDTH = 16;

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
        HeaderValues data;
        if (opened_data && file_header(datno, &data) == 0) CLSFIL(datno, data.flmode);
    }
    COUNT fail(COUNT code, COUNT filno) {
        set_rebuild_error(code, filno);
        return code;
    }
};

// Hands each active record's key to the sort; 0 or the error.
struct KeyFeeder final : RecordVisitor {
    Reload& reload;
    COUNT klen;
    bool dups;
    COUNT serial_at;
    LONG sernum;          // the data file's serial number, raised by the records
    bool serial_raised = false;
    LONG put = 0;
    UTEXT record_key_buffer[ISAM_KEY_BUFFER + 8] = {};

    KeyFeeder(Reload& r, COUNT key_length, bool duplicates, COUNT serial_offset, LONG serial)
        : reload(r), klen(key_length), dups(duplicates), serial_at(serial_offset), sernum(serial) {}

    UTEXT* buffer(LONG size) override { return get_record_buffer(size); }

    COUNT record(const UTEXT* data, VRLEN length, LONG position) override {
        if (serial_at >= 0 && serial_at + 4 <= length) {
            const ULONG serial = le::get_u32(data + serial_at);
            if (serial > static_cast<ULONG>(sernum)) {
                sernum = static_cast<LONG>(serial);
                set_serial_number(reload.datno, sernum);
                serial_raised = true;
            }
            if (serial == 0xFFFFFFFFu)
                rebuild_print("\nWARNING: record at offset %ld has a serial number of 0xFFFFFFFF",
                              static_cast<long>(position));
        }
        isam_err = 0;
        std::memset(record_key_buffer, 0, sizeof record_key_buffer);
        const COUNT formed =
            record_key(reload.keyno, data, reinterpret_cast<TEXT*>(record_key_buffer), position, length);
        if (formed == 0) {
            if (isam_err != 0) {
                const COUNT code = isam_err;
                sort_close(reload.sort);
                reload.sort = nullptr;
                return reload.fail(code, reload.keyno);
            }
            return 0;   // a null key is not entered
        }
        if (!dups) le::put_u32(record_key_buffer + klen, static_cast<uint32_t>(position));
        const COUNT rc = sort_put(reload.sort, record_key_buffer);
        if (rc != 0) return reload.fail(uerr_cod != 0 ? uerr_cod : rc, reload.keyno);
        if (++put % INDEX_PROGRESS_EVERY == 0) rebuild_write("i");
        return 0;
    }
};

// Every active record's key into the sort; 0 or the error (the visitor's
// own, or the scan's for the data file).
COUNT feed_keys(KeyFeeder& feeder, COUNT datno) {
    RecordScanResult scan;
    const ScanEnd end = scan_active_records(datno, feeder, &scan);
    if (end == ScanEnd::COMPLETE) return 0;
    if (end == ScanEnd::VISITOR) return scan.code;
    if (end == ScanEnd::DAMAGED_RECORD)
        rebuild_print("\nDamaged record at file address %ld (used length %ld).", static_cast<long>(scan.position),
                      static_cast<long>(scan.used));
    return feeder.reload.fail(scan_end_code(end, scan.code), datno);
}

}  // namespace

COUNT reload_index(COUNT keyno, COUNT datno, const char* data_name, LONG* rejected, const char* fileword) {
    *rejected = 0;
    Reload reload{keyno, datno};
    // 1. Where the record's serial number lies, if the key map has one.
    const COUNT serial_at = serial_number_offset(keyno);
    // 2. The data file, opened here unless the caller holds it, and the index.
    if (data_name != nullptr) {
        if (OPNFILX(datno, data_name, DATA_READ_MODE, fileword) != 0) return reload.fail(uerr_cod, datno);
        reload.opened_data = true;
    }
    HeaderValues data;
    if (file_header(datno, &data) != 0) return reload.fail(uerr_cod, datno);
    HeaderValues index;
    if (file_header(keyno, &index) != 0) return reload.fail(uerr_cod, keyno);
    const COUNT klen = index.length;
    const bool dups = index.autodup != 0;
    if (klen <= 0 || klen > ISAM_KEY_BUFFER) return reload.fail(KLEN_ERR, keyno);
    // 3. Sort records: the key, and for a unique index the position after
    // it, least significant byte first.
    const NINT sort_length = dups ? klen : klen + 4;
    reload.sort = sort_open(sort_length, SORT_REBUILD_WIDTH);
    if (reload.sort == nullptr) return reload.fail(uerr_cod, keyno);
    // 4. Every active record's key into the sort.
    KeyFeeder feeder(reload, klen, dups, serial_at, data.sernum);
    COUNT rc = feed_keys(feeder, datno);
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
        const LONG position = dups ? key_suffix_position(record, klen) : le::get_long(record + klen);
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
    if (feeder.serial_raised && (rc = write_file_header(datno)) != 0) return reload.fail(rc, datno);
    if (reload.opened_data) {
        reload.opened_data = false;
        if (file_header(datno, &data) != 0 || CLSFIL(datno, data.flmode) != 0) return reload.fail(uerr_cod, datno);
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
    HeaderValues host;
    if (file_header(keyno, &host) != 0) return set_rebuild_error(uerr_cod, keyno);
    if (member < 1 || member > host.nmem) return set_rebuild_error(KMEM_ERR, keyno);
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

namespace {

// Empties open index file keyno in place; 0 or the error (also in
// uerr_cod).
COUNT empty_in_place(COUNT keyno) {
    COUNT code = 0;
    const ScanEnd end = empty_index_in_place(keyno, &code);
    if (end == ScanEnd::COMPLETE) return 0;
    return uerr_cod = scan_end_code(end, code);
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
    HeaderValues host;
    if (file_header(keyno, &host) != 0) return PREPARE_ERROR;
    // 1. An index inside a superfile is always emptied in place (its nodes
    // are areas of the host).  3. An index file of its own without
    // resources besides the anchor is simply made anew.
    if (host.suptyp != SUP_MEMBER && !index_keeps_resources(keyno)) {
        CLSFIL(keyno, host.flmode);
        uerr_cod = 0;
        return PREPARE_CREATE;
    }
    // 4. Emptied in place, its resources kept.
    const COUNT rc = empty_in_place(keyno);
    // 5. Flagged on disk until the file has been reloaded.
    if (file_header(keyno, &host) == 0) {
        host.updflg = UPDFLG_FOUND_SET;
        put_file_header(keyno, host, false);
    }
    const COUNT closed = CLSFIL(keyno, host.flmode);
    if (rc != 0 || closed != 0) {
        uerr_cod = rc != 0 ? rc : closed;
        return PREPARE_ERROR;
    }
    return PREPARE_EMPTIED;
}
