// Benchmark of the rebuild and of its two bulk steps, each against a peer
// doing the same work with the same memory:
//   sort     the external merge sort of 213-byte keys (width 5, the rebuild's
//            sort memory) against GNU sort of the same keys as text lines,
//            given that memory, five-way merges and one core; also the bytes
//            the sort wrote to its work files per byte of keys;
//   load     the sorted-key loader against ADDKEY of the same ascending keys,
//            for 57-byte keys in 512-byte nodes and 213-byte keys in
//            1024-byte nodes;
//   rebuild  the rebuild of a generated TRANS file set (data file and three
//            indexes) against a copy of its data file plus GNU sort of its
//            three key sets, with the rebuild's sort memory.
// Each prints its ratio (the peer's time over ours for sort and rebuild
// shown as ours / peer; loader speed-up as ADDKEY / loader).
//
// Usage: rebuild_bench [step] [count]
//   step   sort, load, rebuild or all (default)
//   count  keys, or TRANS records (default 1000000)
// Runs in a temporary directory under the current one, removed at the end.
// The TRANS set is written by make_trans_db, which is built beside this
// program.
#include "engine/engine.h"
#include "engine/rebuild_access.h"
#include "rebuild/console.h"
#include "rebuild/loader.h"
#include "rebuild/rebuild.h"
#include "rebuild/sort.h"
#include "report/transaction_files.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

bool start_engine(COUNT sectors) {
    STPUSR();
    set_rebuild_sort_memory();
    if (INTISAM(12, 40, sectors) != 0) {
        std::fprintf(stderr, "INTISAM: %d\n", uerr_cod);
        return false;
    }
    return true;
}

// Bytes of memory a sort of the rebuild takes: its blocks, the output
// buffer and the pointer table (four bytes a pointer, as the format counts).
long rebuild_sort_memory(int reclen) {
    sort_control* sort = sort_open(reclen, SORT_REBUILD_WIDTH);
    if (sort == nullptr) return 0;
    long bytes = static_cast<long>(sort->block_size) * (sort->width + 1) + 4L * sort->capacity;
    sort_close(sort);
    return bytes;
}

// Runs a shell command and returns its wall time, or -1 when it failed.
double timed_command(const std::string& command) {
    auto start = Clock::now();
    int status = std::system(command.c_str());
    double elapsed = seconds_since(start);
    return status == 0 ? elapsed : -1;
}

std::string gnu_sort_options(long memory) {
    return "LC_ALL=C sort -S " + std::to_string(memory) + "b --batch-size=5 --parallel=1 -T .";
}

// A sort record as a text line for GNU sort: the key bytes (a line end
// among them becomes a blank) and the record position as 8 hex digits.
void write_line(FILE* out, const UTEXT* key, int key_bytes, uint32_t position) {
    char line[300];
    for (int i = 0; i < key_bytes; ++i) line[i] = key[i] == '\n' ? ' ' : static_cast<char>(key[i]);
    std::snprintf(line + key_bytes, sizeof line - static_cast<size_t>(key_bytes), "%08X\n", position);
    std::fwrite(line, 1, static_cast<size_t>(key_bytes) + 9, out);
}

// ---------------------------------------------------------------------------
// sort
// ---------------------------------------------------------------------------

// Keys as the rebuild sorts them for a unique index: key bytes followed by
// the record position, least significant byte first.  A shared leading part
// (few distinct values), a unique middle and blank padding, like composed
// names and descriptions.
std::vector<std::string> make_keys(size_t count, int width, unsigned seed) {
    std::mt19937_64 rng(seed);
    const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::vector<std::string> keys;
    keys.reserve(count);
    const int key_bytes = width - 4;
    for (size_t i = 0; i < count; ++i) {
        std::string k(static_cast<size_t>(width), ' ');
        int filled = 8 + static_cast<int>(rng() % static_cast<uint64_t>(key_bytes - 20));
        for (int j = 0; j < filled; ++j) {
            k[static_cast<size_t>(j)] = alphabet[j < 4 ? rng() % 3 : rng() % 36];
        }
        char number[24];
        std::snprintf(number, sizeof number, "%010zu", i % 10000000000u);
        std::memcpy(&k[static_cast<size_t>(filled)], number, 10);
        LONG position = static_cast<LONG>(128 + 227 * i);
        for (int b = 0; b < 4; ++b) {
            k[static_cast<size_t>(key_bytes + b)] = static_cast<char>((position >> (8 * b)) & 0xFF);
        }
        keys.push_back(std::move(k));
    }
    return keys;
}

uint32_t trailing_position_lsb_first(const std::string& k, int key_bytes) {
    uint32_t position = 0;
    for (int b = 3; b >= 0; --b) {
        position = (position << 8) | static_cast<UTEXT>(k[static_cast<size_t>(key_bytes + b)]);
    }
    return position;
}

int bench_sort(size_t count) {
    const int width = 213;
    std::printf("== external sort: %zu keys of %d bytes (%.0f MB)\n", count, width,
                count * static_cast<double>(width) / 1e6);
    if (!start_engine(8)) return 1;
    std::vector<std::string> keys = make_keys(count, width, 20261221);
    const long memory = rebuild_sort_memory(width);
    std::printf("sort memory                 %ld bytes (blocks, output buffer, pointer table)\n", memory);

    std::vector<std::string> copy = keys;
    auto start = Clock::now();
    std::sort(copy.begin(), copy.end());
    std::printf("std::sort in memory         %8.2f s\n", seconds_since(start));

    // Ours.
    const LONG written_before = bytes_written();
    start = Clock::now();
    sort_control* sort = sort_open(width, SORT_REBUILD_WIDTH);
    if (sort == nullptr) {
        std::fprintf(stderr, "sort_open: %d\n", uerr_cod);
        return 1;
    }
    for (const auto& k : keys) {
        if (sort_put(sort, k.data()) != 0) {
            std::fprintf(stderr, "sort_put: %d\n", uerr_cod);
            sort_close(sort);
            return 1;
        }
    }
    const double put = seconds_since(start);
    std::string buffer(static_cast<size_t>(width), '\0');
    size_t got = 0;
    bool in_order = true;
    COUNT rc;
    while ((rc = sort_get(sort, buffer.data())) == 0) {
        in_order = in_order && got < copy.size() && buffer == copy[got];
        ++got;
    }
    const double ours = seconds_since(start);
    if (rc != SORT_END) {
        std::fprintf(stderr, "sort_get: %d\n", uerr_cod);
        sort_close(sort);
        return 1;
    }
    const double written = static_cast<double>(bytes_written() - written_before);
    const double volume = static_cast<double>(count) * width;
    std::printf("external merge sort         %8.2f s (put %.2f, get %.2f), %.0f MB written, %s\n", ours,
                put, ours - put, written / 1e6, in_order && got == count ? "in order" : "NOT IN ORDER");
    copy.clear();
    copy.shrink_to_fit();

    // GNU sort over the same keys as lines.
    {
        FILE* out = std::fopen("bench_keys.txt", "w");
        if (out == nullptr) return 1;
        for (const auto& k : keys) {
            write_line(out, reinterpret_cast<const UTEXT*>(k.data()), width - 4,
                       trailing_position_lsb_first(k, width - 4));
        }
        std::fclose(out);
    }
    const double gnu = timed_command(gnu_sort_options(memory) + " -o bench_sorted.txt bench_keys.txt");
    const double gnu_defaults = timed_command("LC_ALL=C sort -T . -o bench_sorted.txt bench_keys.txt");
    std::remove("bench_keys.txt");
    std::remove("bench_sorted.txt");
    std::printf("GNU sort, same memory, 5 ways, 1 core %8.2f s\n", gnu);
    std::printf("GNU sort, its defaults      %8.2f s\n", gnu_defaults);
    std::printf("ratio ours / GNU sort       %8.2f (goal <= 3)\n", gnu > 0 ? ours / gnu : 0.0);
    std::printf("written / key volume        %8.2f (goal <= 8)\n", written / volume);
    return 0;
}

// ---------------------------------------------------------------------------
// load
// ---------------------------------------------------------------------------

struct LoadFigures {
    double seconds = -1;
    LONG file_bytes = 0;
    COUNT error = 0;
};

// Builds one index from the ascending keys: the loader (rule -1) or ADDKEY
// with the given split rule.
LoadFigures build_index(const std::vector<std::string>& sorted, int width, int split_rule,
                        const char* name) {
    LoadFigures f;
    const COUNT keyno = 0;
    if (CREIDX(keyno, name, static_cast<COUNT>(width), 0, 0, 0, 4096, 0) != 0) {
        f.error = uerr_cod;
        return f;
    }
    auto start = Clock::now();
    for (size_t i = 0; i < sorted.size() && f.error == 0; ++i) {
        LONG position = static_cast<LONG>(128 + 227 * i);
        if (split_rule < 0) {
            f.error = load_sorted_key(keyno, sorted[i].data(), position,
                                      i == 0 ? LOAD_START : LOAD_NEXT);
        } else {
            f.error = ADDKEY(keyno, sorted[i].data(), position, static_cast<COUNT>(split_rule));
        }
    }
    if (split_rule < 0 && f.error == 0 && !sorted.empty()) {
        f.error = load_sorted_key(keyno, nullptr, 0, LOAD_FINISH);
    }
    end_sorted_load(keyno);
    if (f.error == 0) {
        f.file_bytes = GETFIL(keyno, 10);
        if (IDXENT(keyno) != static_cast<LONG>(sorted.size())) f.error = -1;
    }
    if (CLSFIL(keyno, 0) != 0 && f.error == 0) f.error = uerr_cod;
    f.seconds = f.error == 0 ? seconds_since(start) : -1;
    std::remove(name);
    return f;
}

int bench_load(size_t count) {
    struct Shape {
        int width;
        COUNT sectors;
    };
    for (const Shape& s : {Shape{57, 4}, Shape{213, 8}}) {
        std::printf("== loader: %zu ascending keys of %d bytes, %d-byte nodes\n", count, s.width,
                    s.sectors * 128);
        if (!start_engine(s.sectors)) return 1;
        std::vector<std::string> sorted = make_keys(count, s.width, 20261221);
        std::sort(sorted.begin(), sorted.end());
        struct Way {
            const char* what;
            int rule;
        };
        const Way ways[] = {{"sorted-key loader           ", -1},
                            {"ADDKEY, halving splits      ", 0},
                            {"ADDKEY, 6/7 splits          ", 1}};
        double loader = -1;
        double best_addkey = -1;
        for (const Way& w : ways) {
            LoadFigures f = build_index(sorted, s.width, w.rule, "bench_index.idx");
            if (f.error != 0) {
                std::printf("%sfailed with %d\n", w.what, f.error);
                continue;
            }
            std::printf("%s%8.2f s, index file %d MB\n", w.what, f.seconds, f.file_bytes / (1024 * 1024));
            if (w.rule < 0) {
                loader = f.seconds;
            } else if (best_addkey < 0 || f.seconds < best_addkey) {
                best_addkey = f.seconds;
            }
        }
        if (loader > 0 && best_addkey > 0) {
            std::printf("ratio ADDKEY / loader       %8.2f (goal >= 5)\n", best_addkey / loader);
        }
    }
    return 0;
}

// ---------------------------------------------------------------------------
// rebuild
// ---------------------------------------------------------------------------

void discard(void*, const char*) {}
bool no_input(void*, std::string*) { return false; }

// Writes the sort records of every index of the open set as text lines
// (one file per index) by scanning the indexes in key order.
bool write_key_sets(IFIL* set, std::vector<std::string>* files) {
    for (int k = 0; k < set->dnumidx; ++k) {
        const COUNT keyno = static_cast<COUNT>(set->tfilno + 1 + k);
        const IIDX& ix = set->ix[k];
        const std::string name = "keys" + std::to_string(k) + ".txt";
        FILE* out = std::fopen(name.c_str(), "w");
        if (out == nullptr) return false;
        std::vector<UTEXT> key(static_cast<size_t>(ix.ikeylen));
        for (LONG pos = FRSKEY(keyno, key.data()); pos != 0; pos = NXTKEY(keyno, key.data())) {
            if (ix.ikeydup) {
                const int bytes = ix.ikeylen - 4;
                uint32_t suffix = 0;
                for (int b = 0; b < 4; ++b) suffix = (suffix << 8) | key[static_cast<size_t>(bytes + b)];
                write_line(out, key.data(), bytes, suffix);
            } else {
                write_line(out, key.data(), ix.ikeylen, static_cast<uint32_t>(pos));
            }
        }
        std::fclose(out);
        if (uerr_cod != 0 && uerr_cod != INOT_ERR) return false;
        files->push_back(name);
    }
    return true;
}

int bench_rebuild(size_t count, const std::string& self_dir) {
    std::printf("== rebuild of a TRANS file set of %zu records\n", count);
    const std::string maker = self_dir + "/make_trans_db";
    auto start = Clock::now();
    if (timed_command(maker + " . TRANS " + std::to_string(count)) < 0) {
        std::fprintf(stderr, "%s failed\n", maker.c_str());
        return 1;
    }
    std::printf("generated in                %8.2f s\n", seconds_since(start));
    if (!start_engine(8)) return 1;
    const long memory = rebuild_sort_memory(213);

    static const RebuildConsole quiet{nullptr, discard, no_input};
    set_rebuild_console(&quiet);
    IFIL set = trans_dat;
    start = Clock::now();
    const COUNT rc = rebuild_file_set(&set);
    const double ours = seconds_since(start);
    set_rebuild_console(nullptr);
    if (rc != 0) {
        std::fprintf(stderr, "rebuild_file_set: %d\n", rc);
        return 1;
    }
    std::printf("rebuild                     %8.2f s\n", ours);

    // The peer: a copy of the data file and GNU sort of the three key sets.
    set.tfilno = -1;
    if (OPNIFIL(&set) != 0) {
        std::fprintf(stderr, "OPNIFIL after the rebuild: %d\n", isam_err);
        return 1;
    }
    std::printf("entries                     %d, %d, %d\n", IDXENT(static_cast<COUNT>(set.tfilno + 1)),
                IDXENT(static_cast<COUNT>(set.tfilno + 2)), IDXENT(static_cast<COUNT>(set.tfilno + 3)));
    std::vector<std::string> key_files;
    const bool written = write_key_sets(&set, &key_files);
    CLIFIL(&set);
    if (!written) {
        std::fprintf(stderr, "key sets could not be written\n");
        return 1;
    }
    const std::string data = std::string(trans_dat.pfilnam) + ".dat";
    double peer = timed_command("cp " + data + " data_copy.dat");
    std::printf("copy of the data file       %8.2f s\n", peer);
    for (const std::string& file : key_files) {
        const double t = timed_command(gnu_sort_options(memory) + " -o sorted.txt " + file);
        std::printf("GNU sort of %-16s%8.2f s\n", file.c_str(), t);
        peer = peer < 0 || t < 0 ? -1 : peer + t;
    }
    std::printf("copy and GNU sort, %ld bytes of sort memory: %.2f s\n", memory, peer);
    std::printf("ratio ours / peer           %8.2f (goal <= 3)\n", peer > 0 ? ours / peer : 0.0);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);   // figures as they come
    const std::string step = argc > 1 ? argv[1] : "all";
    const size_t count = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 1000000;
    if (step != "all" && step != "sort" && step != "load" && step != "rebuild") {
        std::fprintf(stderr, "usage: rebuild_bench [sort|load|rebuild|all] [count]\n");
        return 2;
    }
    const std::string self_dir = fs::canonical("/proc/self/exe").parent_path().string();
    char work[] = "rebuild-bench-XXXXXX";
    if (mkdtemp(work) == nullptr || chdir(work) != 0) {
        std::perror("rebuild_bench");
        return 1;
    }
    int rc = 0;
    if (rc == 0 && (step == "all" || step == "sort")) rc = bench_sort(count);
    if (rc == 0 && (step == "all" || step == "load")) rc = bench_load(count);
    if (rc == 0 && (step == "all" || step == "rebuild")) rc = bench_rebuild(count, self_dir);
    STPUSR();
    if (chdir("..") == 0) fs::remove_all(work);
    return rc;
}
