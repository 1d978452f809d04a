// Benchmark of the rebuild's two bulk steps on generated keys:
//   sort   the external merge sort (width 5, the engine's sort memory) against
//          std::sort in memory and GNU sort over the same keys as text lines
//          (at the sort's memory and at its defaults);
//   load   the sorted-key loader against inserting the same ascending keys
//          one by one (ADDKEY, halving and 6/7 split rules).
//
// Usage: rebuild_bench [count] [key length] [node sectors] [steps]
//   count        keys (default 1000000)
//   key length   bytes of the sort record: key + 4-byte position (57 or 213)
//   node sectors 4 (512-byte nodes, the editor's) or 8 (1024)
//   steps        "sort", "load" (both ways of building), "loader", "insert"
//                or "all" (default)
// Runs in the current directory; every file it makes is removed again.
#include "engine/engine.h"
#include "engine/fileio.h"
#include "engine/init.h"
#include "rebuild/loader.h"
#include "rebuild/sort.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Keys as the rebuild sorts them for a unique index: key bytes followed by
// the record position, least significant byte first.  The key bytes are
// printable so that GNU sort sees the same order in its text lines.
std::vector<std::string> make_keys(size_t count, int width, unsigned seed) {
    std::mt19937_64 rng(seed);
    const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::vector<std::string> keys;
    keys.reserve(count);
    const int key_bytes = width - 4;
    for (size_t i = 0; i < count; ++i) {
        std::string k(static_cast<size_t>(width), ' ');
        // A shared leading part (few distinct values), a unique middle and
        // blank padding, like composed names and descriptions.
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

// GNU sort over the keys as lines: key bytes, position as 8 hex digits.
double gnu_sort(const std::vector<std::string>& keys, int width, const char* options) {
    const int key_bytes = width - 4;
    {
        FILE* out = std::fopen("bench_keys.txt", "w");
        if (out == nullptr) return -1;
        for (const auto& k : keys) {
            uint32_t position = 0;
            for (int b = 3; b >= 0; --b) {
                position = (position << 8) | static_cast<UTEXT>(k[static_cast<size_t>(key_bytes + b)]);
            }
            std::fwrite(k.data(), 1, static_cast<size_t>(key_bytes), out);
            std::fprintf(out, "%08X\n", position);
        }
        std::fclose(out);
    }
    std::string command = std::string("LC_ALL=C sort ") + options +
                          " -T . -o bench_sorted.txt bench_keys.txt";
    auto start = Clock::now();
    int status = std::system(command.c_str());
    double elapsed = seconds_since(start);
    std::remove("bench_keys.txt");
    std::remove("bench_sorted.txt");
    return status == 0 ? elapsed : -1;
}

struct SortFigures {
    double put = 0;
    double get = 0;
    long long writes = 0;   // MB written by the process meanwhile (work files)
    bool sorted = false;
};

// Bytes the process has written through write calls so far.
long long bytes_written() {
    FILE* io = std::fopen("/proc/self/io", "r");
    if (io == nullptr) return 0;
    char line[128];
    long long value = 0;
    while (std::fgets(line, sizeof line, io) != nullptr) {
        if (std::sscanf(line, "wchar: %lld", &value) == 1) break;
    }
    std::fclose(io);
    return value;
}

SortFigures engine_sort(const std::vector<std::string>& keys, int width,
                        std::vector<std::string>* out) {
    SortFigures f;
    const long long written_before = bytes_written();
    auto start = Clock::now();
    sort_control* sort = sort_open(width, SORT_REBUILD_WIDTH);
    if (sort == nullptr) {
        std::fprintf(stderr, "sort_open: %d\n", uerr_cod);
        return f;
    }
    for (const auto& k : keys) {
        if (sort_put(sort, k.data()) != 0) {
            std::fprintf(stderr, "sort_put: %d\n", uerr_cod);
            sort_close(sort);
            return f;
        }
    }
    f.put = seconds_since(start);
    start = Clock::now();
    std::string buffer(static_cast<size_t>(width), '\0');
    COUNT rc;
    out->clear();
    out->reserve(keys.size());
    while ((rc = sort_get(sort, buffer.data())) == 0) out->push_back(buffer);
    f.get = seconds_since(start);
    if (rc != SORT_END) {
        std::fprintf(stderr, "sort_get: %d\n", uerr_cod);
        sort_close(sort);
    }
    f.writes = (bytes_written() - written_before) / (1024 * 1024);
    f.sorted = out->size() == keys.size() && std::is_sorted(out->begin(), out->end());
    return f;
}

struct LoadFigures {
    double seconds = -1;
    double finish = 0;   // the loader's finish: the levels above the leaves
    LONG file_bytes = 0;
    COUNT error = 0;
};

// Builds one index from the ascending keys: the loader (mode -1) or ADDKEY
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
        // The position is in the key's last bytes; any nonzero value will do.
        LONG position = static_cast<LONG>(128 + 227 * i);
        if (split_rule < 0) {
            f.error = load_sorted_key(keyno, sorted[i].data(), position,
                                      i == 0 ? LOAD_START : LOAD_NEXT);
        } else {
            f.error = ADDKEY(keyno, sorted[i].data(), position, static_cast<COUNT>(split_rule));
        }
    }
    if (split_rule < 0 && f.error == 0 && !sorted.empty()) {
        auto finish_start = Clock::now();
        f.error = load_sorted_key(keyno, nullptr, 0, LOAD_FINISH);
        f.finish = seconds_since(finish_start);
    }
    end_sorted_load(keyno);
    if (f.error == 0) {
        f.file_bytes = GETFIL(keyno, 10);
        if (IDXENT(keyno) != static_cast<LONG>(sorted.size())) f.error = -1;
    }
    CLSFIL(keyno, 0);
    f.seconds = f.error == 0 ? seconds_since(start) : -1;
    std::remove(name);
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    const size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1000000;
    const int width = argc > 2 ? std::atoi(argv[2]) : 57;
    const COUNT sectors = static_cast<COUNT>(argc > 3 ? std::atoi(argv[3]) : 4);
    const std::string steps = argc > 4 ? argv[4] : "all";
    if (INTREE(12, 40, sectors) != 0) {
        std::fprintf(stderr, "INTREE: %d\n", uerr_cod);
        return 1;
    }
    std::printf("%zu keys of %d bytes, %d-byte nodes\n", count, width, sectors * 128);
    std::vector<std::string> keys = make_keys(count, width, 20261221);
    std::vector<std::string> sorted;

    if (steps == "all" || steps == "sort") {
        std::vector<std::string> copy = keys;
        auto start = Clock::now();
        std::sort(copy.begin(), copy.end());
        std::printf("std::sort in memory         %8.2f s\n", seconds_since(start));
        SortFigures f = engine_sort(keys, width, &sorted);
        std::printf("external merge sort         %8.2f s (put %.2f, get %.2f), %lld MB written, %s\n",
                    f.put + f.get, f.put, f.get, f.writes, f.sorted ? "sorted" : "NOT SORTED");
        std::printf("GNU sort, 112 KB, 5 ways    %8.2f s\n",
                    gnu_sort(keys, width, "-S 112K --batch-size=5"));
        std::printf("GNU sort, defaults          %8.2f s\n", gnu_sort(keys, width, ""));
        std::printf("GNU sort, defaults, 1 core  %8.2f s\n", gnu_sort(keys, width, "--parallel=1"));
    }
    if (steps == "all" || steps == "load" || steps == "loader" || steps == "insert") {
        if (sorted.empty()) {
            sorted = keys;
            std::sort(sorted.begin(), sorted.end());
        }
        struct Way {
            const char* what;
            int rule;
        };
        const Way ways[] = {{"sorted-key loader           ", -1},
                            {"ADDKEY, halving splits      ", 0},
                            {"ADDKEY, 6/7 splits          ", 1}};
        for (const Way& w : ways) {
            if ((steps == "loader" && w.rule >= 0) || (steps == "insert" && w.rule < 0)) continue;
            LoadFigures f = build_index(sorted, width, w.rule, "bench_index.idx");
            if (f.error != 0) {
                std::printf("%s failed with %d\n", w.what, f.error);
            } else {
                std::printf("%s%8.2f s, index file %d MB", w.what, f.seconds,
                            f.file_bytes / (1024 * 1024));
                if (w.rule < 0) std::printf(" (finish %.2f s)", f.finish);
                std::printf("\n");
            }
        }
    }
    STPUSR();
    return 0;
}
