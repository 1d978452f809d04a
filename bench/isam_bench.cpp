// ISAM main road: ADDREC into a growing table, EQLREC on the first index of
// the full table, and a full NXTREC scan of it.
//
// Layouts: TRANS (456-byte records, three indexes of 35, 213 and 213 bytes,
// two with duplicates) and the editor's user hierarchies (227-byte records,
// three unique indexes of 53, 53 and 57 bytes).  Initialisations: the
// report program's (3 buffers, 1024-byte nodes) and the editor's (12
// buffers, 512-byte nodes).  A 213-byte key does not fit three times into a
// 512-byte node (creation answers 20, opening 40), so the TRANS layout runs
// under the editor's buffers with 1024-byte nodes, and the editor's own
// initialisation runs its own layout.
//
// Every case runs over 100,000 records.  The ADDREC case builds each table;
// the EQLREC and NXTREC cases reopen it (or build it when run alone).  A
// TRANS table's 213-byte duplicates keys fit four to a 1024-byte node, so
// its indexes are deep: with these records ADDREC reaches the ten branch
// levels an index may have (41, the add undone) only past 180,000 records.
// ADDREC's elapsed time is mostly the commit after every 4096-byte
// extension of a file (the extension size of both layouts).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/engine.h"
#include "tools/trans_generator.h"

namespace fs = std::filesystem;

namespace {

// BENCH_RECORDS=n fills each table with n records (a quick run, as CI does).
LONG records_from_environment() {
    const char* text = std::getenv("BENCH_RECORDS");
    const long n = text != nullptr ? std::atol(text) : 0;
    return n > 0 ? static_cast<LONG>(n) : 100000;
}
const LONG TRANS_RECORDS = records_from_environment();
const LONG HIERARCHY_RECORDS = TRANS_RECORDS;
constexpr uint32_t SEED = 4;

const ISEG trans_seg[] = {{337, 9, 0}, {346, 7, 0}, {1, 13, 0}, {16, 4, 0}, {20, 2, 0}};
const ISEG trans_seg2[] = {{85, 36, 0},  {121, 36, 0}, {22, 21, 0}, {157, 36, 0},
                           {193, 36, 0}, {43, 21, 0},  {64, 21, 0}, {364, 2, 0}};
const ISEG trans_seg3[] = {{242, 21, 0}, {263, 31, 0}, {366, 2, 0},  {85, 36, 0},
                           {121, 36, 0}, {157, 36, 0}, {193, 36, 0}, {353, 11, 0}};
const IIDX trans_idx[] = {
    {35, 0, 0, 0, 32, 5, trans_seg, "k_qztk1", nullptr, nullptr, nullptr},
    {213, 0, 1, 0, 32, 8, trans_seg2, "k_qztk2", nullptr, nullptr, nullptr},
    {213, 0, 1, 1, 32, 8, trans_seg3, "k_qztk3", nullptr, nullptr, nullptr},
};

const ISEG hier_key1[] = {{1, 36, 0}, {37, 6, 0}, {131, 11, 0}};
const ISEG hier_key2[] = {{37, 6, 0}, {1, 36, 0}, {131, 11, 0}};
const ISEG hier_key3[] = {{1, 36, 0}, {124, 3, 0}, {143, 1, 0}, {37, 6, 0}, {131, 11, 0}};
const IIDX hier_idx[] = {
    {53, 0, 0, 0, 32, 3, hier_key1, "Ulkey", nullptr, nullptr, nullptr},
    {53, 0, 0, 0, 32, 3, hier_key2, "Ulkeyrev", nullptr, nullptr, nullptr},
    {57, 0, 0, 0, 32, 5, hier_key3, "Ulkeyseg", nullptr, nullptr, nullptr},
};

struct Profile {
    const char* name;
    COUNT bufs, fils, sect;
};
const Profile profiles[] = {{"editor", 12, 40, 4},
                            {"editor buffers, 1024-byte nodes", 12, 40, 8},
                            {"report", 3, 16, 8}};

enum Layout : int { TRANS = 0, HIERARCHY = 1 };

// Record i of a layout.
std::vector<unsigned char> make_record(int layout, LONG i) {
    if (layout == TRANS) return trans_gen::make_record(0, i, SEED);
    // Hierarchies of 100 records: name, sequence, description, type, field.
    std::vector<unsigned char> r(227, 0);
    std::string name = "HIERARCHY" + std::to_string(i / 100);
    std::string seq = std::to_string(100000 + (i % 100) * 10).substr(1);
    std::string field = "SEG" + std::to_string(i % 1000);
    for (size_t k = 0; k < name.size(); ++k) r[1 + k] = static_cast<unsigned char>(name[k]);
    for (size_t k = 0; k < 5; ++k) r[37 + k] = static_cast<unsigned char>(seq[k]);
    r[124] = '0';
    r[125] = i % 100 == 0 ? '0' : '1';
    r[143] = 'C';
    for (size_t k = 0; k < field.size(); ++k) r[131 + k] = static_cast<unsigned char>(field[k]);
    return r;
}

// The bytes of the first index's key of a record.
std::vector<char> first_key(int layout, const std::vector<unsigned char>& r) {
    std::vector<char> k;
    auto put = [&](int off, int len) {
        for (int i = 0; i < len; ++i) k.push_back(static_cast<char>(r[off + i]));
    };
    if (layout == TRANS) {
        for (const ISEG& s : trans_seg) put(s.soffset, s.slength);
    } else {
        for (const ISEG& s : hier_key1) put(s.soffset, s.slength);
    }
    return k;
}

// The benchmark's files live in one private directory, removed at the end.
class WorkDir {
public:
    WorkDir() {
        char tmpl[] = "/tmp/isam_bench.XXXXXX";
        path_ = mkdtemp(tmpl);
        fs::current_path(path_);
    }
    ~WorkDir() {
        std::error_code ec;
        fs::current_path("/tmp", ec);
        fs::remove_all(path_, ec);
    }

private:
    fs::path path_;
};

LONG table_records(int layout) { return layout == TRANS ? TRANS_RECORDS : HIERARCHY_RECORDS; }

// The table of one case (profile and layout), open in the engine while the
// object lives.  Each case has its own files.
struct Table {
    char path[32] = {0};
    IFIL ifil{};
    int layout = TRANS;
    UCOUNT reclen = 0;
    bool engine = false;

    ~Table() {
        if (engine) CLISAM();
    }

    // Opens the case's table when it holds `records` records, else creates
    // it with that many (0: an empty one for the ADDREC case to fill).
    bool open(int profile, int lay, LONG records) {
        const Profile& p = profiles[profile];
        layout = lay;
        reclen = layout == TRANS ? 456 : 227;
        std::snprintf(path, sizeof path, "table%d_%d", profile, layout);
        ifil = IFIL{path, -1, reclen, 4096, 0, 3, 4096, 0,
                    layout == TRANS ? trans_idx : hier_idx, "", "", -1};
        if (INTISAM(p.bufs, p.fils, p.sect) != 0) return false;
        engine = true;
        if (records > 0 && OPNIFIL(&ifil) == 0) {
            if (DATENT(ifil.tfilno) == records) return true;
            if (CLIFIL(&ifil) != 0) return false;
        }
        std::string base = path;
        std::remove((base + ".dat").c_str());
        std::remove((base + ".idx").c_str());
        ifil.tfilno = -1;
        if (CREIFIL(&ifil) != 0) return false;
        for (LONG i = 0; i < records; ++i) {
            std::vector<unsigned char> r = make_record(layout, i);
            if (ADDREC(ifil.tfilno, r.data()) != 0) return false;
        }
        return true;
    }
};

std::string label(int profile, int layout) {
    return std::string(layout == TRANS ? "TRANS" : "hierarchy") + ", " + profiles[profile].name;
}

// The case's full table, or the benchmark skipped with the engine's error.
bool open_full(benchmark::State& state, Table& t, int profile, int layout) {
    if (t.open(profile, layout, table_records(layout))) return true;
    state.SkipWithError(("cannot create the table: " + std::to_string(isam_err)).c_str());
    return false;
}

void BM_AddRec(benchmark::State& state) {
    int profile = static_cast<int>(state.range(0));
    int layout = static_cast<int>(state.range(1));
    Table t;
    if (!t.open(profile, layout, 0)) {
        state.SkipWithError(("cannot create the table: " + std::to_string(isam_err)).c_str());
        return;
    }
    LONG count = table_records(layout);
    std::vector<std::vector<unsigned char>> recs;
    recs.reserve(static_cast<size_t>(count));
    for (LONG i = 0; i < count; ++i) recs.push_back(make_record(layout, i));
    size_t i = 0;
    for (auto _ : state) {
        if (i >= recs.size() || ADDREC(t.ifil.tfilno, recs[i++].data()) != 0) {
            state.SkipWithError(("ADDREC failed: " + std::to_string(isam_err)).c_str());
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(label(profile, layout));
}

void BM_EqlRec(benchmark::State& state) {
    int profile = static_cast<int>(state.range(0));
    int layout = static_cast<int>(state.range(1));
    Table t;
    if (!open_full(state, t, profile, layout)) return;
    std::vector<std::vector<char>> keys;
    std::mt19937 rng(7);
    uint32_t count = static_cast<uint32_t>(table_records(layout));
    for (int i = 0; i < 4096; ++i)
        keys.push_back(first_key(layout, make_record(layout, static_cast<LONG>(rng() % count))));
    std::vector<unsigned char> rec(t.reclen);
    COUNT key = static_cast<COUNT>(t.ifil.tfilno + 1);
    size_t i = 0;
    for (auto _ : state) {
        if (EQLREC(key, keys[i++ % keys.size()].data(), rec.data()) != 0) {
            state.SkipWithError(("EQLREC failed: " + std::to_string(isam_err)).c_str());
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(label(profile, layout));
}

void BM_NxtRecScan(benchmark::State& state) {
    int profile = static_cast<int>(state.range(0));
    int layout = static_cast<int>(state.range(1));
    Table t;
    if (!open_full(state, t, profile, layout)) return;
    std::vector<unsigned char> rec(t.reclen);
    COUNT key = static_cast<COUNT>(t.ifil.tfilno + 1);
    LONG seen = 0;
    for (auto _ : state) {
        LONG n = 0;
        for (COUNT rc = FRSREC(key, rec.data()); rc == 0; rc = NXTREC(key, rec.data())) ++n;
        if (n != table_records(layout)) {
            state.SkipWithError("the scan did not see every record");
            break;
        }
        seen += n;
    }
    state.SetItemsProcessed(seen);
    state.SetLabel(label(profile, layout));
}

}  // namespace

// {profile, layout}: the report program on TRANS, the editor's buffers on
// TRANS, the editor on its hierarchies.
BENCHMARK(BM_AddRec)->Args({2, TRANS})->Iterations(TRANS_RECORDS)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AddRec)->Args({1, TRANS})->Iterations(TRANS_RECORDS)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AddRec)
    ->Args({0, HIERARCHY})
    ->Iterations(HIERARCHY_RECORDS)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EqlRec)
    ->Args({2, TRANS})
    ->Args({1, TRANS})
    ->Args({0, HIERARCHY})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NxtRecScan)
    ->Args({2, TRANS})
    ->Args({1, TRANS})
    ->Args({0, HIERARCHY})
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    WorkDir dir;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
