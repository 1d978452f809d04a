// engine_bench: the key level on one million 16-byte keys (key type 0, no
// duplicates): sequential and random insertion, point lookups (EQLKEY) in
// random order, and a full scan (FRSKEY, then NXTKEY to the end).
//
// Each runs at the sizes the two programs initialise the engine with (the
// editor: 512-byte nodes and 12 node buffers; the report program: 1024-byte
// nodes and 3 buffers) and with more buffers (4 MB of node buffers).  The
// index file lives in a fresh directory under $BENCH_DIR (default /tmp) and
// is created with extension size 0, so that no growth fill is committed to
// the disk: the figures are the engine's own costs plus the system calls of
// its node reads and writes.  Counters: node reads and writes per key.
#include <benchmark/benchmark.h>

#include "engine/engine.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// BENCH_KEYS=n runs it on n keys (a quick run, as CI does).
LONG keys_from_environment() {
    const char* text = std::getenv("BENCH_KEYS");
    const long n = text != nullptr ? std::atol(text) : 0;
    return n > 0 ? static_cast<LONG>(n) : 1000000;
}
const LONG KEYS = keys_from_environment();
constexpr COUNT KEY_LENGTH = 16;
constexpr COUNT INDEX = 0;

struct Setup {
    const char* name;
    COUNT sectors;
    COUNT buffers;
};
const Setup SETUPS[] = {
    {"editor_512B_12buf", 4, 12},
    {"report_1024B_3buf", 8, 3},
    {"editor_512B_8192buf", 4, 8192},
    {"report_1024B_4096buf", 8, 4096},
};

void make_key(LONG n, char* out) {
    char text[KEY_LENGTH + 1];
    std::snprintf(text, sizeof text, "%016d", n);
    std::copy(text, text + KEY_LENGTH, out);
}

const std::vector<LONG>& random_order() {
    static const std::vector<LONG> order = [] {
        std::vector<LONG> v(static_cast<size_t>(KEYS));
        for (LONG i = 0; i < KEYS; ++i) v[size_t(i)] = i;
        std::shuffle(v.begin(), v.end(), std::mt19937(20261221));
        return v;
    }();
    return order;
}

// A fresh directory for one index file, removed with everything in it.
class WorkDir {
public:
    WorkDir() {
        const char* base = std::getenv("BENCH_DIR");
        std::string tmpl = std::string(base ? base : "/tmp") + "/engine_bench.XXXXXX";
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        if (mkdtemp(buf.data()) == nullptr) std::abort();
        path_ = buf.data();
    }
    ~WorkDir() { fs::remove_all(path_); }
    WorkDir(const WorkDir&) = delete;
    WorkDir& operator=(const WorkDir&) = delete;
    std::string file() const { return path_ + "/bench.idx"; }

private:
    std::string path_;
};

struct Io {
    LONG counters[8];
    Io() { IOPERFORMANCE(counters); }
    LONG reads() const { return counters[4]; }
    LONG writes() const { return counters[6]; }
};

// Node I/O per operation; the rate follows from SetItemsProcessed after the
// timing loop.
void report(benchmark::State& state, const Io& before, LONG operations) {
    const Io after;
    state.counters["node_reads_per_op"] = double(after.reads() - before.reads()) / operations;
    state.counters["node_writes_per_op"] = double(after.writes() - before.writes()) / operations;
}

// Builds an index of all keys in the given order; false on an engine error.
bool build(const std::string& file, bool random, benchmark::State* state) {
    if (CREIDX(INDEX, file.c_str(), KEY_LENGTH, 0, 0, 0, 0, NORES) != 0) return false;
    const Io before;
    char key[KEY_LENGTH];
    const std::vector<LONG>& order = random_order();
    for (LONG i = 0; i < KEYS; ++i) {
        const LONG n = random ? order[size_t(i)] : i;
        make_key(n, key);
        if (ADDKEY(INDEX, key, n + 1, 0) != 0) return false;
    }
    if (state != nullptr) report(*state, before, KEYS);
    return true;
}

void insertion(benchmark::State& state, Setup s, bool random) {
    for (auto _ : state) {
        state.PauseTiming();
        WorkDir dir;
        if (INTREE(s.buffers, 16, s.sectors) != 0) state.SkipWithError("INTREE");
        state.ResumeTiming();
        if (!build(dir.file(), random, &state)) state.SkipWithError("ADDKEY");
        CLSFIL(INDEX, 0);  // the last changed nodes reach the file
        state.PauseTiming();
        STPUSR();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(KEYS) * state.iterations());
}

// One index file per setup, built once (random order, as an index fills in
// use) and kept for the lookups and the scan.
std::string prebuilt(const Setup& s) {
    static std::vector<std::pair<std::string, std::unique_ptr<WorkDir>>> built;
    for (auto& [name, dir] : built)
        if (name == s.name) return dir->file();
    auto dir = std::make_unique<WorkDir>();
    INTREE(s.buffers, 16, s.sectors);
    if (!build(dir->file(), true, nullptr)) std::abort();
    CLSFIL(INDEX, 0);
    STPUSR();
    built.emplace_back(s.name, std::move(dir));
    return built.back().second->file();
}

void lookups(benchmark::State& state, Setup s) {
    const std::string file = prebuilt(s);
    INTREE(s.buffers, 16, s.sectors);
    if (OPNFIL(INDEX, file.c_str(), 0) != 0) state.SkipWithError("OPNFIL");
    const std::vector<LONG>& order = random_order();
    char key[KEY_LENGTH];
    for (auto _ : state) {
        const Io before;
        for (LONG i = 0; i < KEYS; ++i) {
            const LONG n = order[size_t((int64_t(i) * 7919) % KEYS)];
            make_key(n, key);
            if (EQLKEY(INDEX, key) != n + 1) {
                state.SkipWithError("EQLKEY");
                break;
            }
        }
        report(state, before, KEYS);
    }
    state.SetItemsProcessed(int64_t(KEYS) * state.iterations());
    CLSFIL(INDEX, 0);
    STPUSR();
}

void scan(benchmark::State& state, Setup s) {
    const std::string file = prebuilt(s);
    INTREE(s.buffers, 16, s.sectors);
    if (OPNFIL(INDEX, file.c_str(), 0) != 0) state.SkipWithError("OPNFIL");
    char key[KEY_LENGTH];
    for (auto _ : state) {
        const Io before;
        LONG count = 0;
        for (LONG p = FRSKEY(INDEX, key); p != 0; p = NXTKEY(INDEX, key)) ++count;
        if (count != KEYS) state.SkipWithError("scan count");
        report(state, before, KEYS);
    }
    state.SetItemsProcessed(int64_t(KEYS) * state.iterations());
    CLSFIL(INDEX, 0);
    STPUSR();
}

}  // namespace

int main(int argc, char** argv) {
    for (const Setup& s : SETUPS) {
        const std::string n = s.name;
        benchmark::RegisterBenchmark(("insert_sequential/" + n).c_str(), insertion, s, false)
            ->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
        benchmark::RegisterBenchmark(("insert_random/" + n).c_str(), insertion, s, true)
            ->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
        benchmark::RegisterBenchmark(("lookup_random/" + n).c_str(), lookups, s)
            ->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
        benchmark::RegisterBenchmark(("scan_full/" + n).c_str(), scan, s)
            ->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
