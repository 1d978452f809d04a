// The engine beside two embedded databases on one key-value workload, in one
// run, printing each phase's rate and the engine's ratio to each peer:
//
//   peers_bench [records] [memory MiB]        (defaults 1000000 and 64)
//
// Records have 24-byte keys and are 200 bytes long (the key is the record's
// first 24 bytes; the peers store the whole record as the value).  Phases:
//   sequential insert      every record in key order into a new table
//   scan, key-order table  that table in key order
//   random insert          every record in a random order into a second new table
//   random lookup          every key of the second table once, in another order
//   scan, random table     the second table in key order
//   update                 every record of the second table rewritten, random order
//   delete                 every record of the second table deleted, random order
// Each phase runs on the three databases one after the other before the next
// phase begins.
//
// Memory: the engine gets the budget as node buffers and data blocks of 1024
// bytes, half each (at most 32767 of either); SQLite gets it as its page
// cache; LMDB maps its file and leaves memory to the operating system.
// Durability is off for the peers (no journal and no sync for SQLite, no sync
// for LMDB) and their writes commit every 10,000 operations; the engine runs
// as it always does, committing its files when they grow (here in steps of
// 65,535 bytes).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include <lmdb.h>
#include <sqlite3.h>

#include "engine/engine.h"

namespace fs = std::filesystem;

namespace {

constexpr int KEY_BYTES = 24;
constexpr int RECORD_BYTES = 200;
constexpr int COMMIT_EVERY = 10000;

// Key i: 'K' and 23 decimal digits, so that the byte order is the order of i.
void make_key(uint32_t i, unsigned char* key) {
    char text[KEY_BYTES + 1];
    std::snprintf(text, sizeof text, "K%023u", i);
    std::memcpy(key, text, KEY_BYTES);
}

// Record i (generation 0 at insertion, 1 after the update): its key, then
// bytes that depend on i and the generation.
void make_record(uint32_t i, int generation, unsigned char* record) {
    make_key(i, record);
    uint32_t x = i * 2654435761u + static_cast<uint32_t>(generation) * 40503u + 1u;
    for (int b = KEY_BYTES; b < RECORD_BYTES; ++b) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        record[b] = static_cast<unsigned char>('a' + x % 26);
    }
}

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "peers_bench: %s\n", what.c_str());
    std::exit(1);
}

// One database under test: the six phases over its two tables.
class Store {
public:
    virtual ~Store() = default;
    virtual const char* name() const = 0;
    // Creates table t (0 sequential, 1 random) and makes it current.
    virtual void create(int table) = 0;
    virtual void insert(const unsigned char* record) = 0;
    // Copies the record of key into record; false when there is none.
    virtual bool lookup(const unsigned char* key, unsigned char* record) = 0;
    // Calls each with every record in key order; returns the count.
    virtual uint32_t scan(const std::function<void(const unsigned char*)>& each) = 0;
    virtual void update(const unsigned char* record) = 0;
    virtual void remove(const unsigned char* key) = 0;
    // Ends a batch of writes (the peers commit).
    virtual void commit() {}
    virtual void close() = 0;
};

// ---------------------------------------------------------------------------
// The engine: a data file and one unique index on the first 24 bytes.
// ---------------------------------------------------------------------------
const ISEG key_segment[] = {{0, KEY_BYTES, 0}};
const IIDX key_index[] = {{KEY_BYTES, 0, 0, 0, 32, 1, key_segment, "kv_key", nullptr, nullptr, nullptr}};

class EngineStore : public Store {
public:
    EngineStore(const fs::path& dir, size_t memory) : dir_(dir) {
        // Half the budget each for node buffers and data blocks of 1024 bytes.
        size_t each = std::min<size_t>(memory / 2 / 1024, 32767);
        if (INTISAMX(static_cast<COUNT>(each), 8, 8, static_cast<COUNT>(each), 0, nullptr,
                     nullptr, nullptr) != 0)
            fail("engine initialisation: " + std::to_string(isam_err));
    }
    ~EngineStore() override { CLISAM(); }
    const char* name() const override { return "engine"; }

    void create(int table) override {
        close();
        path_ = (dir_ / ("engine" + std::to_string(table))).string();
        ifil_ = IFIL{path_.c_str(), -1, RECORD_BYTES, 65535, 0, 1, 65535, 0,
                     key_index, nullptr, nullptr, -1};
        if (CREIFIL(&ifil_) != 0) fail("CREIFIL: " + std::to_string(isam_err));
        open_ = true;
    }
    void insert(const unsigned char* record) override {
        std::memcpy(buffer_, record, RECORD_BYTES);
        if (ADDREC(ifil_.tfilno, buffer_) != 0) fail("ADDREC: " + std::to_string(isam_err));
    }
    bool lookup(const unsigned char* key, unsigned char* record) override {
        std::memcpy(target_, key, KEY_BYTES);
        COUNT rc = EQLREC(keyno(), target_, record);
        if (rc != 0 && rc != INOT_ERR) fail("EQLREC: " + std::to_string(isam_err));
        return rc == 0;
    }
    uint32_t scan(const std::function<void(const unsigned char*)>& each) override {
        uint32_t n = 0;
        COUNT rc = FRSREC(keyno(), buffer_);
        for (; rc == 0; rc = NXTREC(keyno(), buffer_)) {
            each(buffer_);
            ++n;
        }
        if (rc != INOT_ERR) fail("NXTREC: " + std::to_string(isam_err));
        return n;
    }
    void update(const unsigned char* record) override {
        std::memcpy(target_, record, KEY_BYTES);
        if (EQLREC(keyno(), target_, buffer_) != 0) fail("EQLREC: " + std::to_string(isam_err));
        if (RWTREC(ifil_.tfilno, record) != 0) fail("RWTREC: " + std::to_string(isam_err));
    }
    void remove(const unsigned char* key) override {
        std::memcpy(target_, key, KEY_BYTES);
        if (EQLREC(keyno(), target_, buffer_) != 0) fail("EQLREC: " + std::to_string(isam_err));
        if (DELREC(ifil_.tfilno) != 0) fail("DELREC: " + std::to_string(isam_err));
    }
    void close() override {
        if (open_ && CLIFIL(&ifil_) != 0) fail("CLIFIL: " + std::to_string(isam_err));
        open_ = false;
    }

private:
    COUNT keyno() const { return static_cast<COUNT>(ifil_.tfilno + 1); }

    fs::path dir_;
    std::string path_;
    IFIL ifil_{};
    bool open_ = false;
    unsigned char buffer_[RECORD_BYTES] = {};
    unsigned char target_[KEY_BYTES] = {};
};

// ---------------------------------------------------------------------------
// SQLite: a table keyed by the key, the record as its value.
// ---------------------------------------------------------------------------
class SqliteStore : public Store {
public:
    SqliteStore(const fs::path& dir, size_t memory) : dir_(dir), memory_(memory) {}
    ~SqliteStore() override { close(); }
    const char* name() const override { return "SQLite"; }

    void create(int table) override {
        close();
        std::string path = (dir_ / ("sqlite" + std::to_string(table) + ".db")).string();
        if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) fail("sqlite3_open");
        exec("PRAGMA journal_mode=OFF");
        exec("PRAGMA synchronous=OFF");
        exec("PRAGMA locking_mode=EXCLUSIVE");
        exec("PRAGMA cache_size=-" + std::to_string(memory_ / 1024));
        exec("CREATE TABLE kv(k BLOB PRIMARY KEY, v BLOB NOT NULL) WITHOUT ROWID");
        insert_ = prepare("INSERT INTO kv(k, v) VALUES(?1, ?2)");
        select_ = prepare("SELECT v FROM kv WHERE k = ?1");
        scan_ = prepare("SELECT v FROM kv ORDER BY k");
        update_ = prepare("UPDATE kv SET v = ?2 WHERE k = ?1");
        delete_ = prepare("DELETE FROM kv WHERE k = ?1");
        exec("BEGIN");
    }
    void insert(const unsigned char* record) override { write(insert_, record, true); }
    bool lookup(const unsigned char* key, unsigned char* record) override {
        sqlite3_bind_blob(select_, 1, key, KEY_BYTES, SQLITE_STATIC);
        int rc = sqlite3_step(select_);
        bool found = rc == SQLITE_ROW;
        if (found) std::memcpy(record, sqlite3_column_blob(select_, 0), RECORD_BYTES);
        else if (rc != SQLITE_DONE) fail(std::string("SELECT: ") + sqlite3_errmsg(db_));
        sqlite3_reset(select_);
        return found;
    }
    uint32_t scan(const std::function<void(const unsigned char*)>& each) override {
        uint32_t n = 0;
        int rc;
        while ((rc = sqlite3_step(scan_)) == SQLITE_ROW) {
            std::memcpy(buffer_, sqlite3_column_blob(scan_, 0), RECORD_BYTES);
            each(buffer_);
            ++n;
        }
        if (rc != SQLITE_DONE) fail(std::string("scan: ") + sqlite3_errmsg(db_));
        sqlite3_reset(scan_);
        return n;
    }
    void update(const unsigned char* record) override { write(update_, record, true); }
    void remove(const unsigned char* key) override { write(delete_, key, false); }
    void commit() override {
        exec("COMMIT");
        exec("BEGIN");
    }
    void close() override {
        if (db_ == nullptr) return;
        exec("COMMIT");
        for (sqlite3_stmt* s : {insert_, select_, scan_, update_, delete_}) sqlite3_finalize(s);
        sqlite3_close(db_);
        db_ = nullptr;
    }

private:
    void exec(const std::string& sql) {
        char* message = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK)
            fail(sql + ": " + (message ? message : "?"));
    }
    sqlite3_stmt* prepare(const char* sql) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db_, sql, -1, &s, nullptr) != SQLITE_OK)
            fail(std::string(sql) + ": " + sqlite3_errmsg(db_));
        return s;
    }
    void write(sqlite3_stmt* s, const unsigned char* record, bool with_value) {
        sqlite3_bind_blob(s, 1, record, KEY_BYTES, SQLITE_STATIC);
        if (with_value) sqlite3_bind_blob(s, 2, record, RECORD_BYTES, SQLITE_STATIC);
        if (sqlite3_step(s) != SQLITE_DONE) fail(std::string("write: ") + sqlite3_errmsg(db_));
        if (sqlite3_changes(db_) != 1) fail("write changed no row");
        sqlite3_reset(s);
    }

    fs::path dir_;
    size_t memory_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt *insert_ = nullptr, *select_ = nullptr, *scan_ = nullptr, *update_ = nullptr,
                 *delete_ = nullptr;
    unsigned char buffer_[RECORD_BYTES] = {};
};

// ---------------------------------------------------------------------------
// LMDB: one environment per table, the record as the value.
// ---------------------------------------------------------------------------
class LmdbStore : public Store {
public:
    explicit LmdbStore(const fs::path& dir) : dir_(dir) {}
    ~LmdbStore() override { close(); }
    const char* name() const override { return "LMDB"; }

    void create(int table) override {
        close();
        fs::path path = dir_ / ("lmdb" + std::to_string(table));
        fs::create_directories(path);
        check(mdb_env_create(&env_), "mdb_env_create");
        check(mdb_env_set_mapsize(env_, size_t{16} << 30), "mdb_env_set_mapsize");
        check(mdb_env_open(env_, path.c_str(), MDB_NOSYNC | MDB_NOMETASYNC, 0644), "mdb_env_open");
        begin(0);
        check(mdb_dbi_open(txn_, nullptr, 0, &dbi_), "mdb_dbi_open");
    }
    void insert(const unsigned char* record) override { put(record, MDB_NOOVERWRITE); }
    bool lookup(const unsigned char* key, unsigned char* record) override {
        MDB_val k{KEY_BYTES, const_cast<unsigned char*>(key)}, v;
        int rc = mdb_get(txn_, dbi_, &k, &v);
        if (rc == MDB_NOTFOUND) return false;
        check(rc, "mdb_get");
        std::memcpy(record, v.mv_data, RECORD_BYTES);
        return true;
    }
    uint32_t scan(const std::function<void(const unsigned char*)>& each) override {
        MDB_cursor* cursor = nullptr;
        check(mdb_cursor_open(txn_, dbi_, &cursor), "mdb_cursor_open");
        uint32_t n = 0;
        MDB_val k, v;
        for (int rc = mdb_cursor_get(cursor, &k, &v, MDB_FIRST); rc == 0;
             rc = mdb_cursor_get(cursor, &k, &v, MDB_NEXT)) {
            std::memcpy(buffer_, v.mv_data, RECORD_BYTES);
            each(buffer_);
            ++n;
        }
        mdb_cursor_close(cursor);
        return n;
    }
    void update(const unsigned char* record) override { put(record, 0); }
    void remove(const unsigned char* key) override {
        MDB_val k{KEY_BYTES, const_cast<unsigned char*>(key)};
        check(mdb_del(txn_, dbi_, &k, nullptr), "mdb_del");
    }
    void commit() override {
        check(mdb_txn_commit(txn_), "mdb_txn_commit");
        begin(0);
    }
    void close() override {
        if (env_ == nullptr) return;
        check(mdb_txn_commit(txn_), "mdb_txn_commit");
        mdb_env_close(env_);
        env_ = nullptr;
    }

private:
    static void check(int rc, const char* what) {
        if (rc != 0) fail(std::string(what) + ": " + mdb_strerror(rc));
    }
    void begin(unsigned flags) { check(mdb_txn_begin(env_, nullptr, flags, &txn_), "mdb_txn_begin"); }
    void put(const unsigned char* record, unsigned flags) {
        MDB_val k{KEY_BYTES, const_cast<unsigned char*>(record)};
        MDB_val v{RECORD_BYTES, const_cast<unsigned char*>(record)};
        check(mdb_put(txn_, dbi_, &k, &v, flags), "mdb_put");
    }

    fs::path dir_;
    MDB_env* env_ = nullptr;
    MDB_txn* txn_ = nullptr;
    MDB_dbi dbi_ = 0;
    unsigned char buffer_[RECORD_BYTES] = {};
};

// ---------------------------------------------------------------------------
// The workload
// ---------------------------------------------------------------------------
constexpr int PHASES = 7;
const char* const phase_names[PHASES] = {
    "sequential insert", "scan, key-order table", "random insert", "random lookup",
    "scan, random table", "update", "delete"};

struct Orders {
    std::vector<uint32_t> in_order, insert, lookup, update, remove;
};

std::vector<uint32_t> shuffled(uint32_t n, uint32_t seed) {
    std::vector<uint32_t> v(n);
    std::iota(v.begin(), v.end(), 0u);
    std::mt19937 rng(seed);
    std::shuffle(v.begin(), v.end(), rng);
    return v;
}

double seconds_of(const std::function<void()>& work) {
    auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Phase p on one store (the tables are created outside the timing).
void run_phase(Store& store, int phase, uint32_t n, const Orders& orders) {
    unsigned char record[RECORD_BYTES], got[RECORD_BYTES], key[KEY_BYTES];
    auto writes = [&](const std::vector<uint32_t>& order, const std::function<void(uint32_t)>& op) {
        uint32_t done = 0;
        for (uint32_t i : order) {
            op(i);
            if (++done % COMMIT_EVERY == 0) store.commit();
        }
        store.commit();
    };
    auto insert = [&](uint32_t i) {
        make_record(i, 0, record);
        store.insert(record);
    };
    auto scan = [&] {
        unsigned char previous[KEY_BYTES] = {};
        uint32_t seen = store.scan([&](const unsigned char* r) {
            if (std::memcmp(previous, r, KEY_BYTES) >= 0) fail("the scan is out of key order");
            std::memcpy(previous, r, KEY_BYTES);
        });
        if (seen != n) fail(std::string(store.name()) + ": the scan missed records");
    };
    switch (phase) {
    case 0: writes(orders.in_order, insert); break;
    case 1: scan(); break;
    case 2: writes(orders.insert, insert); break;
    case 3:
        for (uint32_t i : orders.lookup) {
            make_key(i, key);
            if (!store.lookup(key, got) || std::memcmp(got, key, KEY_BYTES) != 0)
                fail(std::string(store.name()) + ": a lookup missed");
        }
        break;
    case 4: scan(); break;
    case 5:
        writes(orders.update, [&](uint32_t i) {
            make_record(i, 1, record);
            store.update(record);
        });
        break;
    case 6:
        writes(orders.remove, [&](uint32_t i) {
            make_key(i, key);
            store.remove(key);
        });
        break;
    }
}

// Each phase runs on every store in turn before the next phase starts, so
// that the rates compared were measured minutes apart at most.
std::vector<std::vector<double>> run(const std::vector<Store*>& stores, uint32_t n,
                                     const Orders& orders) {
    std::vector<std::vector<double>> rate(stores.size(), std::vector<double>(PHASES));
    unsigned char record[RECORD_BYTES], got[RECORD_BYTES], key[KEY_BYTES];
    for (int phase = 0; phase < PHASES; ++phase) {
        for (size_t s = 0; s < stores.size(); ++s) {
            Store& store = *stores[s];
            if (phase == 0) store.create(0);
            if (phase == 2) store.create(1);
            rate[s][phase] = n / seconds_of([&] { run_phase(store, phase, n, orders); });
            std::fprintf(stderr, "  %-8s %-22s %12.0f /s\n", store.name(), phase_names[phase],
                         rate[s][phase]);
            if (phase == 5) {
                // The updates reached the table.
                make_key(orders.update.front(), key);
                make_record(orders.update.front(), 1, record);
                if (!store.lookup(key, got) || std::memcmp(got, record, RECORD_BYTES) != 0)
                    fail(std::string(store.name()) + ": an update was lost");
            }
            if (phase == 6) {
                if (store.scan([](const unsigned char*) {}) != 0)
                    fail(std::string(store.name()) + ": records survived the deletes");
                store.close();
            }
        }
    }
    return rate;
}

// The benchmark's files live in one private directory, removed at the end.
class WorkDir {
public:
    WorkDir() {
        char tmpl[] = "/tmp/peers_bench.XXXXXX";
        if (mkdtemp(tmpl) == nullptr) fail("cannot make a work directory");
        path_ = tmpl;
    }
    ~WorkDir() {
        std::error_code ec;
        fs::current_path("/tmp", ec);
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

}  // namespace

int main(int argc, char** argv) {
    long records = argc > 1 ? std::atol(argv[1]) : 1000000;
    long mib = argc > 2 ? std::atol(argv[2]) : 64;
    if (records < 1 || records > 100000000 || mib < 1) {
        std::fprintf(stderr, "usage: peers_bench [records] [memory MiB]\n");
        return 2;
    }
    const uint32_t n = static_cast<uint32_t>(records);
    const size_t memory = static_cast<size_t>(mib) << 20;
    WorkDir dir;
    // The engine's status log goes to the current directory.
    fs::current_path(dir.path());
    std::vector<uint32_t> in_order(n);
    std::iota(in_order.begin(), in_order.end(), 0u);
    Orders orders{in_order, shuffled(n, 1), shuffled(n, 2), shuffled(n, 3), shuffled(n, 4)};

    std::printf("%u records of %d bytes, %d-byte keys, %ld MiB\n", n, RECORD_BYTES, KEY_BYTES, mib);
    EngineStore engine(dir.path(), memory);
    SqliteStore sqlite(dir.path(), memory);
    LmdbStore lmdb(dir.path());
    std::vector<std::vector<double>> rate = run({&engine, &sqlite, &lmdb}, n, orders);
    std::printf("%-22s %12s %12s %12s %10s %10s\n", "phase", "engine/s", "SQLite/s", "LMDB/s",
                "vs SQLite", "vs LMDB");
    for (int p = 0; p < PHASES; ++p)
        std::printf("%-22s %12.0f %12.0f %12.0f %9.2fx %9.2fx\n", phase_names[p], rate[0][p],
                    rate[1][p], rate[2][p], rate[0][p] / rate[1][p], rate[0][p] / rate[2][p]);
    return 0;
}
