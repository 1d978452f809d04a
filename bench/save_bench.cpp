// save_bench [MAP] [ROUNDS]
// The editor's Save of a large hierarchy, and SQLite rewriting the same
// records.
//
// The hierarchy is made from an X12 transaction-set map of the fixtures
// beside the checkout (837.4010.X098.A1.xml by default: about 400 segments
// and 3,500 records), as New makes one from its master: each segment with
// its tag literal, its elements and composites with their components.  It is
// stored in a suite's user database, opened in the editor on the headless
// toolkit and saved through the Save dialog, whose timer ticks are advanced
// by hand: the figures are the storage work (the time the ticks' steps take),
// the number of ticks (each tick is 50 ms on screen, so ticks x 50 ms is the
// time the user waits), and the read and write system calls per record.
//
// The peer rewrites the same 227-byte records in SQLite (a table with the
// three keys of the user database as indexes, synchronous and journal off):
// read the stored copy, delete it, insert it again, as Save does.
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "editor/app.h"
#include "editor/editor_state.h"
#include "editor/hierarchy_files.h"
#include "editor/pick_list.h"
#include "engine/engine.h"
#include "hierarchy/file_sets.h"
#include "hierarchy/hierarchy_record.h"
#include "hierarchy/suite_paths.h"
#include "toolkit/backend.h"
#include "toolkit/headless.h"
#include "tools/suite_data.h"
#include "tools/suite_writer.h"
#include "tools/x12_maps.h"

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

namespace {

constexpr const char* kName = "CLAIMS837";

double seconds_since(clock_type::time_point start) {
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

// Read and write system calls of this process so far (/proc/self/io).
struct io_calls {
    long long reads = 0, writes = 0;
};
io_calls calls_so_far() {
    io_calls c;
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value) {
        if (key == "syscr:") c.reads = value;
        if (key == "syscw:") c.writes = value;
    }
    return c;
}

std::string find_fixtures(const std::string& from) {
    std::string dir = from;
    for (int up = 0; up < 5; ++up) {
        dir += "/..";
        const std::string candidate = dir + "/shared/fixtures/x12-4010";
        if (fs::exists(candidate + "/dataele.xml")) return fs::canonical(candidate).string();
    }
    return {};
}

suite_data::Item item_of(const suite_data::Reference& ref, const suite_data::StandardVersion& pair, int position) {
    suite_data::Item item;
    item.name = ref.id;
    item.requirement = ref.requirement == 'M' ? 'M' : 'O';
    item.edi_position = position;
    auto element = pair.elements.find(ref.id);
    if (element != pair.elements.end()) {
        item.data_type = element->second.data_type;
        item.min_length = element->second.min_length;
        item.max_length = element->second.max_length;
        item.description = element->second.description;
    }
    auto composite = pair.composites.find(ref.id);
    if (composite != pair.composites.end()) {
        item.data_type = "C";
        item.min_length = "1";
        item.max_length = "99";
        item.description = composite->second.description;
        int component_position = 0;
        for (const suite_data::Reference& c : composite->second.components)
            item.components.push_back(item_of(c, pair, component_position++));
    }
    return item;
}

// The user hierarchy that New makes from the pair's first master hierarchy.
suite_data::UserHierarchy user_copy_of_master(const suite_data::StandardVersion& pair) {
    const suite_data::MasterHierarchy& master = pair.masters.front();
    suite_data::UserHierarchy h;
    h.name = kName;
    h.description = master.description;
    h.delimiter = "*";
    h.transaction_set = master.transaction_set;
    h.version = pair.version;
    h.functional_group = master.functional_group;
    h.envelope = "X";
    h.format_type = 'E';
    h.standard_letter = 'X';
    h.loops = master.loops;
    for (const suite_data::MasterSegment& ms : master.segments) {
        suite_data::UserSegment s;
        s.name = ms.tag;
        s.description = ms.description;
        s.requirement = ms.requirement;
        s.repeat_min = ms.repeat_min;
        s.repeat_max = ms.repeat_max;
        suite_data::Item tag;
        tag.element_class = 'L';
        tag.name = "\"" + ms.tag + "\"";
        tag.requirement = 'M';
        tag.data_type = "AN";
        tag.min_length = tag.max_length = std::to_string(ms.tag.size());
        tag.description = ms.tag + " Segment Tag - Not Modifiable";
        s.items.push_back(tag);
        auto segment = pair.segments.find(ms.tag);
        int position = 1;
        if (segment != pair.segments.end())
            for (const suite_data::Reference& ref : segment->second.details) s.items.push_back(item_of(ref, pair, position++));
        h.segments.push_back(s);
    }
    return h;
}

// Every stored record of the hierarchy, in key-1 order.
std::vector<hierarchy_record> stored_records(const char* name) {
    std::vector<hierarchy_record> out;
    user_hierarchy_file_set.tfilno = -1;
    if (open_file_set(&user_hierarchy_file_set) != 0) return out;
    unsigned char prefix[36] = {};
    std::memcpy(prefix, name, std::strlen(name));
    hierarchy_record r;
    const COUNT key1 = static_cast<COUNT>(user_hierarchy_file_set.tfilno + 1);
    for (COUNT rc = FRSSET(key1, prefix, r.bytes, 36); rc == 0; rc = NXTSET(key1, r.bytes)) out.push_back(r);
    CLIFIL(&user_hierarchy_file_set);
    return out;
}

struct save_figures {
    double work_s = 0;   // the steps' time, every tick of the dialog
    int ticks = 0;
    io_calls calls;
    size_t records = 0;
    bool ok = false;
};

// Opens the stored hierarchy in the editor and saves it through the dialog.
save_figures save_in_editor(int rounds) {
    save_figures f;
    headless::install();
    headless::set_failure_handler([&](const std::string& what) {
        std::fprintf(stderr, "save_bench: unexpected: %s\n", what.c_str());
        f.ok = false;
    });
    headless::set_session([&] {
        headless::menu(task_window(), TASK_OPEN);
        XI_OBJ list = xi_get_obj(newest_pick_list(), kPickListCid);
        for (int row = 0; row < xi_list_row_count(list); ++row)
            if (xi_list_cell_text(list, row, 0) == kName) headless::select_row(list, row);
        if (current_hierarchy == nullptr) {
            std::fprintf(stderr, "save_bench: the hierarchy did not open\n");
            return;
        }
        f.ok = true;
        for (int round = 0; round < rounds; ++round) {
            hierarchy_modified = 1;
            const io_calls before = calls_so_far();
            auto start = clock_type::now();
            save_hierarchy(0);
            while (headless::find_window("Save") != NULL_WIN && f.ticks < 1000000) {
                headless::advance(50);
                ++f.ticks;
            }
            f.work_s += seconds_since(start);
            const io_calls after = calls_so_far();
            f.calls.reads += after.reads - before.reads;
            f.calls.writes += after.writes - before.writes;
            if (hierarchy_modified != 0) f.ok = false;
        }
        headless::menu(task_window(), TASK_EXIT);
    });
    char arg0[] = "lattiko";
    char* argv[] = {arg0, nullptr};
    app_main(1, argv);
    toolkit::reset_core();
    return f;
}

bool sql(sqlite3* db, const char* text) {
    char* error = nullptr;
    if (sqlite3_exec(db, text, nullptr, nullptr, &error) == SQLITE_OK) return true;
    std::fprintf(stderr, "save_bench: sqlite: %s\n", error ? error : "?");
    sqlite3_free(error);
    return false;
}

// SQLite rewriting the same records: read the stored copy, delete it, insert
// every record again.  Seconds per round.
double sqlite_rewrite(const std::string& dir, const std::vector<hierarchy_record>& records, int rounds) {
    sqlite3* db = nullptr;
    const std::string path = dir + "/peer.sqlite";
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return -1;
    sql(db, "PRAGMA synchronous=OFF; PRAGMA journal_mode=OFF;");
    sql(db,
        "CREATE TABLE h(name BLOB, seq BLOB, field BLOB, type BLOB, class BLOB, rec BLOB);"
        "CREATE UNIQUE INDEX k1 ON h(name, seq, field);"
        "CREATE UNIQUE INDEX k2 ON h(seq, name, field);"
        "CREATE UNIQUE INDEX k3 ON h(name, type, class, seq, field);");
    sqlite3_stmt* insert = nullptr;
    sqlite3_stmt* select = nullptr;
    sqlite3_stmt* erase = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO h VALUES(?,?,?,?,?,?)", -1, &insert, nullptr);
    sqlite3_prepare_v2(db, "SELECT rec FROM h WHERE name=? ORDER BY name, seq, field", -1, &select, nullptr);
    sqlite3_prepare_v2(db, "DELETE FROM h WHERE name=?", -1, &erase, nullptr);
    auto insert_all = [&] {
        for (const hierarchy_record& r : records) {
            sqlite3_bind_blob(insert, 1, r.bytes, 36, SQLITE_STATIC);
            sqlite3_bind_blob(insert, 2, r.bytes + 36, 6, SQLITE_STATIC);
            sqlite3_bind_blob(insert, 3, r.bytes + 130, 11, SQLITE_STATIC);
            sqlite3_bind_blob(insert, 4, r.bytes + 123, 3, SQLITE_STATIC);
            sqlite3_bind_blob(insert, 5, r.bytes + 142, 1, SQLITE_STATIC);
            sqlite3_bind_blob(insert, 6, r.bytes, sizeof r.bytes, SQLITE_STATIC);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
    };
    sql(db, "BEGIN");
    insert_all();
    sql(db, "COMMIT");
    double total = 0;
    for (int round = 0; round < rounds; ++round) {
        auto start = clock_type::now();
        sql(db, "BEGIN");
        std::vector<std::string> copy;
        sqlite3_bind_blob(select, 1, records.front().bytes, 36, SQLITE_STATIC);
        while (sqlite3_step(select) == SQLITE_ROW)
            copy.emplace_back(static_cast<const char*>(sqlite3_column_blob(select, 0)), sqlite3_column_bytes(select, 0));
        sqlite3_reset(select);
        sqlite3_bind_blob(erase, 1, records.front().bytes, 36, SQLITE_STATIC);
        sqlite3_step(erase);
        sqlite3_reset(erase);
        insert_all();
        sql(db, "COMMIT");
        total += seconds_since(start);
        if (copy.size() != records.size()) std::fprintf(stderr, "save_bench: sqlite read %zu records\n", copy.size());
    }
    sqlite3_finalize(insert);
    sqlite3_finalize(select);
    sqlite3_finalize(erase);
    sqlite3_close(db);
    return total / rounds;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string map = argc > 1 ? argv[1] : "837.4010.X098.A1.xml";
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const std::string fixtures = find_fixtures(SUITE_SOURCE_DIR);
    if (fixtures.empty()) {
        std::fprintf(stderr, "save_bench: shared/fixtures/x12-4010 is not beside the checkout\n");
        return 1;
    }

    // 1. A suite: the demo standards and hierarchies, and the map's copy.
    char tmpl[] = "/tmp/save-bench-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) return 1;
    const std::string root = tmpl, working = root + "/working/";
    fs::create_directories(root + "/bin");
    fs::create_directories(working + "lock");
    std::ofstream(working + "vesparin.cfg", std::ios::binary) << "/suite/output/\r\n";
    std::string error;
    std::map<std::string, suite_data::Element> dictionary;
    suite_data::StandardVersion pair;
    pair.standard = "X12";
    pair.version = "004010";
    std::vector<suite_data::UserHierarchy> hierarchies;
    if (!x12_maps::read_element_dictionary(fixtures + "/dataele.xml", dictionary, &error) ||
        !x12_maps::add_map(fixtures + "/" + map, dictionary, pair, &error) ||
        !suite_data::read_user_hierarchy_file(std::string(SUITE_SOURCE_DIR) + "/tools/data/user_hierarchies.txt",
                                              hierarchies, &error)) {
        std::fprintf(stderr, "save_bench: %s\n", error.c_str());
        return 1;
    }
    hierarchies.push_back(user_copy_of_master(pair));
    if (INTISAM(12, 40, 4) != 0 ||
        suite_writer::write_demo_hierarchies(root, std::string(SUITE_SOURCE_DIR) + "/tools/data", &error) != 0 ||
        suite_writer::write_standard_version(root + "/dbms/", pair, &error) != 0 ||
        suite_writer::write_user_hierarchies(working + "uqdv", hierarchies, &error) != 0) {
        std::fprintf(stderr, "save_bench: %s\n", error.c_str());
        return 1;
    }
    CLISAM();
    setenv("VESPARIN", working.c_str(), 1);
    if (chdir(working.c_str()) != 0) return 1;

    // 2. The editor's Save.
    save_figures editor = save_in_editor(rounds);
    char message[kSuiteMessageSize];
    set_up_suite_paths(message);
    INTISAM(12, 40, 4);
    const std::vector<hierarchy_record> records = stored_records(kName);
    CLISAM();
    if (!editor.ok || records.empty()) {
        std::fprintf(stderr, "save_bench: the save did not complete\n");
        fs::remove_all(root);
        return 1;
    }
    const double per_save = editor.work_s / rounds;
    const double ticks = static_cast<double>(editor.ticks) / rounds;
    const double n = static_cast<double>(records.size());
    std::printf("hierarchy %s from %s: %zu segments, %zu records\n", kName, map.c_str(),
                hierarchies.back().segments.size(), records.size());
    std::printf("editor save:   storage work %.3f s, %.0f ticks (on screen about %.2f s), "
                "%.1f reads and %.1f writes per record\n",
                per_save, ticks, ticks * 0.050, editor.calls.reads / rounds / n, editor.calls.writes / rounds / n);

    // 3. The peer.
    const double peer = sqlite_rewrite(root, records, rounds);
    std::printf("sqlite rewrite: %.3f s\n", peer);
    std::printf("ratio editor storage work / sqlite: %.2fx (goal: within 3x); on screen %.2f s (goal: under 1 s)\n",
                per_save / peer, ticks * 0.050);
    fs::remove_all(root);
    return 0;
}
