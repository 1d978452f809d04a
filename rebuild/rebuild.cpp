// The rebuild driver: the data file first, then every index file of the set
// re-created or emptied, then every index reloaded.
#include "rebuild/rebuild.h"

#include "engine/rebuild_access.h"
#include "rebuild/console.h"
#include "rebuild/rebuild_internal.h"
#include "rebuild/sort.h"

#include <sys/stat.h>

#include <cstring>

UTEXT* rebuild_record_buffer = nullptr;
LONG rebuild_record_buffer_size = 0;
bool rebuild_force = false;
COUNT rebuild_result = 0;
COUNT rebuild_result_file = 0;

namespace {

// The smallest record buffer: a fixed-length resource's 30 header bytes are
// read through it.
constexpr LONG MIN_RECORD_BUFFER = 30;
// The engine's allocator ends the process on larger requests, so a larger
// record buffer is refused here.
constexpr LONG RECORD_BUFFER_LIMIT = 16777216;
// A caller's tfilno that asks for the update of headers and description.
constexpr COUNT UPDATE_MODE_FILNO = -99;
// Mode of the data file while the rebuild works on it: exclusive, and
// accepted although its update flag is set.
constexpr COUNT DATA_WORK_MODE = PERMANENT | OPENCRPT;

// Closes a file the rebuild left open after a failure; its flag stays as it
// is on disk ('R' for every file the rebuild has touched).
void close_if_open(COUNT filno) {
    COUNT mode = 0;
    if (!open_file_mode(filno, &mode)) return;
    const COUNT saved_uerr = uerr_cod;
    const COUNT saved_isam = isam_err;
    const COUNT saved_file = isam_fil;
    CLSFIL(filno, mode);
    uerr_cod = saved_uerr;
    isam_err = saved_isam;
    isam_fil = saved_file;
}

}  // namespace

void release_record_buffer() {
    engine_memory_free(rebuild_record_buffer);
    rebuild_record_buffer = nullptr;
    rebuild_record_buffer_size = 0;
}

bool is_superfile_member_name(const char* name) {
    return name != nullptr && std::strchr(name, SUPERFILE_SEPARATOR) != nullptr;
}

COUNT scan_end_code(ScanEnd end, COUNT code) {
    switch (end) {
    case ScanEnd::WRONG_CLASS:
        return REBUILD_CLASS;
    case ScanEnd::NO_BUFFER:
        return REBUILD_NO_BUFFER;
    case ScanEnd::LIMIT:
        return REBUILD_SCAN_LIMIT;
    case ScanEnd::BAD_RECORD:
    case ScanEnd::DAMAGED_RECORD:
        return REBUILD_BAD_RECORD;
    default:
        return code;
    }
}

COUNT set_rebuild_error(COUNT code, COUNT filno) {
    rebuild_result = code;
    rebuild_result_file = filno;
    uerr_cod = code;
    isam_err = code;
    return code;
}

UTEXT* get_record_buffer(LONG size) {
    if (size > rebuild_record_buffer_size) {
        release_record_buffer();
        void* block = size <= RECORD_BUFFER_LIMIT ? engine_memory(size) : nullptr;
        if (block == nullptr) {
            rebuild_print("\nCould not allocate %ld bytes for record buffer\n", static_cast<long>(size));
            return nullptr;
        }
        rebuild_record_buffer = static_cast<UTEXT*>(block);
        rebuild_record_buffer_size = size;
    }
    return rebuild_record_buffer;
}

UCOUNT rebuild_data_logtyp(COUNT dfilmod) {
    const COUNT created = static_cast<COUNT>(dfilmod & ~(SHARED | READFIL | ISAM_DATA_OPEN));
    return static_cast<UCOUNT>(created & LOGTYP_MASK);
}

UCOUNT rebuild_index_logtyp(COUNT ifilmod) {
    const COUNT created = static_cast<COUNT>(ifilmod & ~(SHARED | READFIL));
    UCOUNT logtyp = static_cast<UCOUNT>(created & LOGTYP_MASK);
    if (created & TRNLOG) logtyp = static_cast<UCOUNT>(logtyp | PREIMG | TRNLOG);
    return logtyp;
}

COUNT mode_with_logtyp(COUNT mode, UCOUNT logtyp) {
    mode = static_cast<COUNT>((mode & ~(PREIMG | TRNLOG)) | logtyp);
    if (logtyp & PREIMG) mode = static_cast<COUNT>(mode & ~WRITETHRU);
    return mode;
}

COUNT flag_for_rebuild(COUNT filno) {
    HeaderValues header;
    const COUNT rc = file_header(filno, &header);
    if (rc != 0) return rc;
    header.updflg = UPDFLG_FOUND_SET;
    return put_file_header(filno, header, true);
}

namespace {

// Sets the update flag of open file number filno in its control block only
// (its close writes it); nothing when the number is not open.
void set_update_flag(COUNT filno, TEXT flag) {
    HeaderValues header;
    if (file_header(filno, &header) != 0) return;
    header.updflg = flag;
    put_file_header(filno, header, false);
}

}  // namespace

COUNT fix_index_header(bool update, const IIDX* ix, COUNT keyno, COUNT ifilmod) {
    return update ? align_index_header(keyno, ix, ifilmod) : 0;
}

void set_rebuild_sort_memory() { set_sort_memory(SORT_LARGEST_BLOCK); }

COUNT rebuild_file_set(IFIL* file_set) {
    return rebuild_file_set_params(file_set, nullptr, nullptr, nullptr, 0, nullptr);
}

COUNT rebuild_file_set_params(IFIL* file_set, const char* dataextn, const char* indxextn,
                              const char* fileword, LONG permmask, const char* groupid) {
    IFILBLK block;
    describe_file_set(file_set, &block, dataextn, indxextn, fileword, permmask, groupid);
    return rebuild_from_block(&block);
}

namespace {

struct Rebuild {
    IFILBLK* block;
    IFIL* ip;
    bool update;
    COUNT datno = -1;
    char data_name[256] = {};
    char data_ext[9] = {};
    char index_ext[9] = {};
    IndexPlan plan{};

    const char* fileword() const { return block->fileword[0] != '\0' ? block->fileword : nullptr; }
    COUNT keyno(int k) const { return static_cast<COUNT>(datno + 1 + k); }

    COUNT run();
    void flag_data_file_again();
    COUNT prepare_indexes();
    COUNT reload_indexes();
    COUNT finish_data_file();
};

// An index file that opens gets the persistent mode bytes of the
// description back, in its own header and in its members' (0 there), before
// it is emptied or made anew: damaged ones would have it worked on
// read-only (its headers never written), in transaction mode or
// write-through.  A file that was set right is flagged until it is reloaded.
void restore_index_modes(COUNT keyno, const char* name, COUNT ifilmod, const char* fileword) {
    if (is_superfile_member_name(name)) return;
    const COUNT saved_uerr = uerr_cod;
    constexpr COUNT open_mode = HOSTOPEN | OPENCRPT;
    if (OPNFILX(keyno, name, open_mode, fileword) == 0) {
        HeaderValues host;
        const bool open = file_header(keyno, &host) == 0;
        if (open && host.clstyp == CLASS_INDEX) {
            const UCOUNT logtyp = rebuild_index_logtyp(ifilmod);
            bool damaged = host.logtyp != logtyp;
            for (COUNT m = 1; m <= host.nmem; ++m) {
                HeaderValues member;
                damaged = damaged ||
                          (file_header(static_cast<COUNT>(keyno + m), &member) == 0 && member.logtyp != 0);
            }
            if (damaged) {
                const COUNT mode = mode_with_logtyp(open_mode, logtyp);
                for (COUNT m = 1; m <= host.nmem; ++m) {
                    const COUNT member_no = static_cast<COUNT>(keyno + m);
                    HeaderValues member;
                    if (file_header(member_no, &member) != 0) continue;
                    member.logtyp = 0;
                    member.flmode = mode;
                    put_file_header(member_no, member, false);
                }
                host.logtyp = logtyp;
                host.flmode = mode;
                host.updflg = UPDFLG_FOUND_SET;
                put_file_header(keyno, host, false);
            }
        }
        if (open) CLSFIL(keyno, host.flmode);
    }
    uerr_cod = saved_uerr;
}

// Steps 8-11: every index file re-created or emptied and entered in the key
// map; each stays flagged until it is reloaded.
COUNT Rebuild::prepare_indexes() {
    const int n = ip->dnumidx;
    plan_indexes(ip, &plan);
    if (OPNFILX(datno, data_name, DATA_WORK_MODE, fileword()) != 0)
        return set_rebuild_error(uerr_cod, datno);
    for (int k = 0; k < n; ++k) {
        if (plan.state[k] == INDEX_MEMBER) continue;
        const COUNT key = keyno(k);
        char name[256];
        index_file_name(block, k, name);
        restore_index_modes(key, name, ip->ifilmod, fileword());
        const COUNT prepared = prepare_index_file(key, name, fileword());
        if (prepared == PREPARE_ERROR) return set_rebuild_error(uerr_cod, key);
        const bool created = prepared == PREPARE_CREATE;
        if (created) {
            // An index file on disk under another case of its name is made
            // anew under that name: the set keeps one index file.
            struct stat st;
            char existing[sizeof name];
            if (::stat(name, &st) != 0 && resolve_without_case(name, existing, sizeof existing))
                std::memcpy(name, existing, std::strlen(existing) + 1);
            delete_before_creation(name);
            const IIDX& ix = ip->ix[k];
            if (CREIDX(key, name, ix.ikeylen, ix.ikeytyp, ix.ikeydup,
                       static_cast<COUNT>(plan.members[k]), ip->ixtdsiz, ip->ifilmod) != 0)
                return set_rebuild_error(uerr_cod, key);
        }
        COUNT rc = 0;
        COUNT failed_file = key;
        if (enter_index(static_cast<COUNT>(k), ip) != 0) {
            rc = isam_err;
            failed_file = isam_fil;
        }
        for (int j = 1; rc == 0 && j <= plan.members[k]; ++j) {
            const IIDX& mx = ip->ix[k + j];
            if (created && CREMEM(key, mx.ikeylen, mx.ikeytyp, mx.ikeydup, static_cast<COUNT>(j)) != 0) {
                rc = uerr_cod;
                failed_file = static_cast<COUNT>(key + j);
            } else if (enter_index(static_cast<COUNT>(k + j), ip) != 0) {
                rc = isam_err;
                failed_file = isam_fil;
            }
        }
        if (created) {
            // Empty until it is reloaded: flagged on disk from now on.
            HeaderValues host;
            if (file_header(key, &host) == 0) {
                const COUNT flagged = flag_for_rebuild(key);
                if (rc == 0 && flagged != 0) rc = flagged;
            }
            if (rc != 0) {
                close_if_open(key);
                return set_rebuild_error(rc, failed_file);
            }
            if (CLSFIL(key, ip->ifilmod) != 0) return set_rebuild_error(uerr_cod, keyno(0));
        } else if (rc != 0) {
            return set_rebuild_error(rc, failed_file);
        }
    }
    if (n < ISAM_MAX_INDEXES) end_key_map_row(datno, n > 0 ? n : 0);
    if (CLSFIL(datno, DATA_WORK_MODE) != 0) return set_rebuild_error(uerr_cod, datno);
    return 0;
}

// Step 12: each index file reopened and its indexes reloaded; a complete
// index file is closed clean, a failed one stays flagged.
COUNT Rebuild::reload_indexes() {
    const int n = ip->dnumidx;
    const COUNT mode = static_cast<COUNT>((ip->ifilmod & ~(SHARED | READFIL)) | HOSTOPEN | OPENCRPT);
    for (int k = 0; k < n; ++k) {
        if (plan.state[k] == INDEX_MEMBER) continue;
        const COUNT key = keyno(k);
        char name[256];
        index_file_name(block, k, name);
        if (OPNFILX(key, name, mode, fileword()) != 0) return set_rebuild_error(uerr_cod, key);
        COUNT rc = fix_index_header(update, &ip->ix[k], key, ip->ifilmod);
        if (rc != 0) {
            set_rebuild_error(rc, key);
        } else {
            rc = rebuild_index_file(datno, data_name, key, fileword());
        }
        for (int j = 1; rc == 0 && j <= plan.members[k]; ++j) {
            rc = fix_index_header(update, &ip->ix[k + j], static_cast<COUNT>(key + j), ip->ifilmod);
            if (rc != 0) {
                set_rebuild_error(rc, static_cast<COUNT>(key + j));
                break;
            }
            rc = rebuild_index_member(datno, data_name, key, static_cast<COUNT>(j), fileword());
        }
        if (rc != 0) {
            close_if_open(key);
            return rc;
        }
        set_update_flag(key, UPDFLG_CHANGING);   // the close makes it clean
        if (CLSFIL(key, mode) != 0) return set_rebuild_error(uerr_cod, keyno(0));
    }
    return 0;
}

// Step 13 and the end of the work on the data file: in update mode the
// description is stored again; then the data file is closed clean, which
// makes the set open again.
COUNT Rebuild::finish_data_file() {
    if (OPNFILX(datno, data_name, DATA_WORK_MODE, fileword()) != 0)
        return set_rebuild_error(uerr_cod, datno);
    if (update && !(ip->dfilmod & NORES)) {
        rebuild_print("\nUpdating IFIL resource in <%s>\n", data_name);
        if (store_description(datno, ip, data_ext, index_ext) != 0) {
            const COUNT rc = uerr_cod;
            close_if_open(datno);
            return set_rebuild_error(rc, rebuild_result_file);
        }
    }
    set_update_flag(datno, UPDFLG_CHANGING);
    if (CLSFIL(datno, DATA_WORK_MODE) != 0) return set_rebuild_error(uerr_cod, datno);
    return 0;
}

// The data file, closed clean by the last step, takes the update flag
// again ('R'); the error cells stay as they were.
void Rebuild::flag_data_file_again() {
    const COUNT saved_uerr = uerr_cod;
    const COUNT saved_isam = isam_err;
    const COUNT saved_file = isam_fil;
    if (OPNFILX(datno, data_name, DATA_WORK_MODE, fileword()) == 0) {
        flag_for_rebuild(datno);
        CLSFIL(datno, DATA_WORK_MODE);
    }
    uerr_cod = saved_uerr;
    isam_err = saved_isam;
    isam_fil = saved_file;
}

COUNT Rebuild::run() {
    // 1. No error yet; the record buffer's size: the record length, at
    //    least a resource's header.
    isam_err = 0;
    const int n = ip->dnumidx;
    LONG buffer_size = ip->dreclen;
    if (buffer_size < MIN_RECORD_BUFFER) buffer_size = MIN_RECORD_BUFFER;
    // 2. A superfile is not rebuilt.
    if (ip->dfilmod & SUPERFILE) return set_rebuild_error(FMOD_ERR, ip->dfilno);
    // 3. The set's file numbers.
    datno = reserve_file_numbers(ip->dfilno, static_cast<COUNT>(n > 0 ? n : 0), ip->dfilmod);
    if (datno < 0) {
        const COUNT code = static_cast<COUNT>(-datno);
        datno = -1;
        return set_rebuild_error(code, ip->dfilno);
    }
    // 4. At most 32 indexes, all of them in the key map.
    if (n > ISAM_MAX_INDEXES) return set_rebuild_error(REBUILD_TOO_MANY_INDEXES, datno);
    if (!in_key_map(datno) || !in_key_map(static_cast<COUNT>(datno + (n > 0 ? n : 0))))
        return set_rebuild_error(FNUM_ERR, datno);
    // 5. The record buffer.
    if (get_record_buffer(buffer_size) == nullptr) return set_rebuild_error(REBUILD_NO_BUFFER, 0);
    // 6. The file names and the rebuild's flags.
    file_set_name(block, data_name, 0, data_ext);
    file_set_name(block, nullptr, 1, index_ext);
    ip->tfilno = datno;
    rebuild_force = true;
    set_rebuild_running(true);
    // 7. The data file.
    if (examine_data_file(datno, data_name, ip->dreclen, ip->dxtdsiz, ip->dfilmod, fileword()) != 0)
        return rebuild_result;
    // 8.-11. The index files made anew or emptied.
    if (prepare_indexes() != 0) return rebuild_result;
    // 12. The indexes reloaded.
    if (reload_indexes() != 0) return rebuild_result;
    // 13. The data file finished and closed clean.
    if (finish_data_file() != 0) return rebuild_result;
    // Only a set that opens as its users open it and agrees with its data
    // file counts as rebuilt; any other is flagged again for the next open.
    COUNT failed_file = datno;
    const COUNT checked = check_rebuilt_set(block, &failed_file);
    if (checked != 0) {
        flag_data_file_again();
        return set_rebuild_error(checked, failed_file);
    }
    // 14. Rebuilt: the result is 0.
    return set_rebuild_error(0, rebuild_result_file);
}

}  // namespace

COUNT rebuild_from_block(IFILBLK* block) {
    rebuild_result = 0;
    rebuild_result_file = 0;
    Rebuild r{block, block->ptr_ifil, block->ptr_ifil->tfilno == UPDATE_MODE_FILNO};
    r.run();
    // 15. In every case: nothing of the set stays open, the key map rows
    // are given back, the buffer is released.
    const COUNT result = rebuild_result;
    const COUNT file = rebuild_result_file;
    if (r.datno >= 0) {
        close_if_open(r.datno);
        for (int k = 0; k < r.ip->dnumidx && k < ISAM_MAX_INDEXES; ++k) {
            close_if_open(r.keyno(k));
            if (in_key_map(r.keyno(k))) release_key_name(r.keyno(k));
        }
    }
    set_rebuild_running(false);
    release_record_buffer();
    r.ip->tfilno = r.update ? UPDATE_MODE_FILNO : -1;
    uerr_cod = result;
    return set_isam_error(result, file);
}
