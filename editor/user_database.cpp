// The user hierarchy database as the dialogs open and close it.
//
// The engine keeps written records in its buffers until a file closes, so a
// close is where a full disk refuses them.  A close that fails leaves the
// set open, holding what it could not write.  That set is remembered and
// closed first, writing what it holds, before the database is opened again;
// until that close succeeds the database is not opened a second time, which
// would give the engine two handles on one file.
//
// A copy that failed part way (an import on a full disk) is undone at once
// when the engine can; when it could not, or its undo could not be written,
// the undo waits here and is done, and closed on, at the next opening,
// before the caller reads anything.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "editor/hierarchy_files.h"
#include "hierarchy/file_sets.h"

namespace {

bool set_left_open = false;

struct copy_to_undo {
    std::string name;
    std::vector<hierarchy_record> previous;
};
std::vector<copy_to_undo> copies_to_undo;

// Closes what a failed close left open: the whole set when its data file
// could not be closed; else its index files, which write their nodes now.
COUNT close_left_open_set() {
    IFIL& set = user_hierarchy_file_set;
    const COUNT rc = CLIFIL(&set);
    if (rc != FACS_ERR) return rc;
    for (COUNT n = static_cast<COUNT>(set.tfilno + 1); n <= set.tfilno + set.dnumidx; ++n) {
        const COUNT closed = CLSFIL(n, set.ifilmod);
        // The members of an index file close with it.
        if (closed != 0 && closed != FACS_ERR && closed != KMEM_ERR) return closed;
    }
    set.tfilno = -1;
    return 0;
}

COUNT open_set() {
    user_hierarchy_file_set.tfilno = -1;
    const COUNT rc = open_file_set(&user_hierarchy_file_set);
    if (rc != 0) user_hierarchy_file_set.tfilno = -1;
    return rc;
}

// On the open set: every record of the name (key 1, the name in 36
// NUL-padded bytes) goes, the previous ones come back.  0 or the first error.
COUNT undo_copy(copy_to_undo& copy) {
    const COUNT data = user_hierarchy_file_set.tfilno;
    const COUNT key1 = static_cast<COUNT>(data + 1);
    unsigned char prefix[36] = {};
    std::memcpy(prefix, copy.name.c_str(), std::min<size_t>(copy.name.size(), sizeof prefix - 1));
    hierarchy_record r;
    COUNT rc = FRSSET(key1, prefix, r.bytes, sizeof prefix);
    while (rc == 0) {
        rc = DELREC(data);
        if (rc == 0) rc = NXTSET(key1, r.bytes);
    }
    if (rc != INOT_ERR) return rc;
    for (hierarchy_record& p : copy.previous)
        if ((rc = ADDREC(data, p.bytes)) != 0) return rc;
    return 0;
}

}  // namespace

COUNT open_user_database() {
    if (set_left_open) {
        const COUNT rc = close_left_open_set();
        if (rc != 0) return rc;
        set_left_open = false;
    }
    COUNT rc = open_set();
    if (rc != 0 || copies_to_undo.empty()) return rc;
    // The undo is written (the set closed on it) before the caller's work.
    for (copy_to_undo& copy : copies_to_undo)
        if ((rc = undo_copy(copy)) != 0) break;
    const COUNT closed = CLIFIL(&user_hierarchy_file_set);
    if (closed != 0) {
        set_left_open = true;
        return closed;
    }
    user_hierarchy_file_set.tfilno = -1;
    if (rc != 0) return rc;
    copies_to_undo.clear();
    return open_set();
}

COUNT close_user_database() {
    if (set_left_open || user_hierarchy_file_set.tfilno < 0) return 0;
    const COUNT rc = CLIFIL(&user_hierarchy_file_set);
    if (rc != 0) set_left_open = true;
    return rc;
}

bool user_database_left_open() { return set_left_open; }

void report_user_database_close_failure(COUNT rc, const char* module, int line) {
    char text[kSuitePathSize + 48];
    std::snprintf(text, sizeof text, "Unable to close user EDI database:  %s", user_hierarchy_path);
    report_db_error(text, isam_fil, rc, module, line);
}

void undo_copy_at_next_open(const char* name, const std::vector<hierarchy_record>& previous) {
    copies_to_undo.push_back({name, previous});
}

void settle_user_database() {
    if (!set_left_open && copies_to_undo.empty()) return;
    if (open_user_database() == 0) close_user_database();
}
