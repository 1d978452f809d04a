// External merge sort: results against std::sort around every block and run
// boundary, work-file lifecycle and naming, memory shortage, status codes on
// bad calls, a full file system and damaged runs.
#include "rebuild/sort.h"

#include "engine/engine.h"
#include "engine/fileio.h"
#include "engine/init.h"
#include "engine/memory.h"
#include "rebuild/rebuild.h"
#include "testsupport/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using Records = std::vector<std::string>;

// Names of the sort's work files in the current directory.
std::vector<std::string> work_files() {
    std::vector<std::string> names;
    DIR* dir = opendir(".");
    if (dir == nullptr) return names;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name.size() == 12 && name.compare(0, 2, "sw") == 0 && name.compare(8, 3, ".00") == 0) {
            names.push_back(name);
        }
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// Random records of reclen bytes; alphabet bounds the byte values so that
// small alphabets give many duplicates.  Bytes above 0x7F are included to
// show that the comparison is unsigned.
Records random_records(size_t count, int reclen, int alphabet, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> byte(0, alphabet - 1);
    Records records(count, std::string(static_cast<size_t>(reclen), '\0'));
    for (auto& r : records) {
        for (auto& c : r) c = static_cast<char>(0xFF - byte(rng) * (256 / alphabet));
    }
    return records;
}

struct SortRun {
    Records out;
    COUNT put_status = 0;
    COUNT end_status = 0;
    size_t most_work_files = 0;
    long long bytes_written = 0;   // by the process's write calls
};

// Bytes the process has written through write calls so far (-1: unknown).
long long process_bytes_written() {
    FILE* io = std::fopen("/proc/self/io", "r");
    if (io == nullptr) return -1;
    char line[128];
    long long value = -1;
    while (std::fgets(line, sizeof line, io) != nullptr) {
        if (std::sscanf(line, "wchar: %lld", &value) == 1) break;
    }
    std::fclose(io);
    return value;
}

// Puts all records, checks the work files after every memory flush, takes
// everything back.  The engine runs with only as many free file numbers as
// the merge width (it keeps the top four of its table out of the automatic
// choice), so a sort that held more work files open at once would fail.
SortRun run_sort(const Records& in, int reclen, int width) {
    SortRun result;
    STPUSR();
    EXPECT_EQ(INTREE(12, static_cast<COUNT>(std::clamp(width, 3, 8) + 4), 4), 0);
    const long long written_before = process_bytes_written();
    sort_control* sort = sort_open(reclen, width);
    EXPECT_NE(sort, nullptr) << "uerr_cod " << uerr_cod;
    if (sort == nullptr) return result;
    for (const auto& r : in) {
        result.put_status = sort_put(sort, r.data());
        if (result.put_status != 0) {
            sort_close(sort);
            return result;
        }
        if (sort->held == 1) {   // memory was just flushed
            result.most_work_files = std::max(result.most_work_files, work_files().size());
        }
    }
    std::string buffer(static_cast<size_t>(reclen), '\0');
    COUNT rc;
    while ((rc = sort_get(sort, buffer.data())) == 0) {
        result.out.push_back(buffer);
    }
    result.end_status = rc;
    if (rc != SORT_END) sort_close(sort);
    const long long written_after = process_bytes_written();
    result.bytes_written = written_before < 0 || written_after < 0 ? -1 : written_after - written_before;
    return result;
}

// Runs that may wait at once after loads memory loads were written with
// merge width w: fewer than w - 1 of each size class, and a class for every
// power of w - 1 up to the number of loads.
size_t waiting_runs_bound(NINT loads, NINT w) {
    size_t classes = 1;
    for (NINT n = w - 1; n <= loads; n *= w - 1) ++classes;
    return static_cast<size_t>(w - 2) * classes;
}

// Work-file bytes of a sort of `volume` record bytes in `loads` memory
// loads: each record is written once as part of a run and once more per
// class it climbs, plus an engine header per work file.
long long bytes_written_bound(long long volume, NINT loads, NINT w) {
    long long classes = 1;
    for (NINT n = w - 1; n <= loads; n *= w - 1) ++classes;
    return volume * (classes + 1) + 1024LL * 2 * (loads + 1);
}

Records sorted_copy(Records in) {
    // std::string compares as unsigned char (char_traits<char>::compare).
    std::sort(in.begin(), in.end());
    return in;
}

class SortTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(INTREE(12, 40, 4), 0); }
    void TearDown() override {
        STPUSR();
        sort_allocate = saved_allocate;
        sort_release = saved_release;
        cts_sort_m = saved_sort_memory;
    }
    testsupport::ScopedTempDir dir;
    sort_allocate_fn saved_allocate = sort_allocate;
    sort_release_fn saved_release = sort_release;
    LONG saved_sort_memory = cts_sort_m;
};

// Geometry the sort chose: records per block and per memory load.
struct Geometry {
    NINT per_block;
    NINT per_memory;
};
Geometry geometry_of(int reclen, int width) {
    sort_control* sort = sort_open(reclen, width);
    EXPECT_NE(sort, nullptr);
    Geometry g{sort->block_size / reclen, 0};
    g.per_memory = std::min(sort->capacity, g.per_block * sort->width);
    sort_close(sort);
    return g;
}

// ---------------------------------------------------------------------------

TEST_F(SortTest, MatchesStdSortAroundBlockAndRunBoundaries) {
    struct Shape {
        int reclen;
        int width;
        int alphabet;
    };
    const Shape shapes[] = {{1, 5, 256}, {4, 5, 256}, {57, 5, 256}, {213, 5, 4},
                            {57, 3, 2}, {16, 8, 256}};
    for (const Shape& shape : shapes) {
        Geometry g = geometry_of(shape.reclen, shape.width);
        const NINT w = std::min(shape.width, SORT_MAX_WIDTH);
        const NINT merge_at = g.per_memory * (w - 1);
        const NINT counts[] = {0, 1, 2, g.per_block - 1, g.per_block, g.per_block + 1,
                               g.per_memory - 1, g.per_memory, g.per_memory + 1,
                               2 * g.per_memory, merge_at - 1, merge_at, merge_at + 1,
                               // enough loads for merges two size classes deep and for
                               // merges before the final one
                               g.per_memory * (3 * (w - 1) * (w - 2) / 2 + 1) + 7};
        for (NINT count : counts) {
            if (count < 0) continue;
            SCOPED_TRACE("reclen " + std::to_string(shape.reclen) + " width " +
                         std::to_string(shape.width) + " count " + std::to_string(count));
            Records in = random_records(static_cast<size_t>(count), shape.reclen,
                                        shape.alphabet, static_cast<unsigned>(count));
            SortRun run = run_sort(in, shape.reclen, shape.width);
            ASSERT_EQ(run.put_status, 0);
            ASSERT_EQ(run.end_status, SORT_END);
            ASSERT_EQ(run.out, sorted_copy(in));
            const NINT loads = (count + g.per_memory - 1) / g.per_memory;
            EXPECT_LE(run.most_work_files, waiting_runs_bound(loads, w));
            EXPECT_TRUE(work_files().empty());
        }
    }
}

TEST_F(SortTest, ManyRunsWithSmallMemoryAndOrderedInputs) {
    // A small memory setting gives hundreds of runs cheaply.
    cts_sort_m = 400;
    Geometry g = geometry_of(57, 5);
    ASSERT_EQ(g.per_memory, 35);   // 400-byte blocks of 7 records, 5 blocks
    Records random = random_records(20000, 57, 16, 7);
    Records ascending = sorted_copy(random);
    Records descending(ascending.rbegin(), ascending.rend());
    const NINT loads = (20000 + 34) / 35;
    for (const Records* in : {&random, &ascending, &descending}) {
        SortRun run = run_sort(*in, 57, 5);
        ASSERT_EQ(run.end_status, SORT_END);
        ASSERT_EQ(run.out, ascending);
        EXPECT_LE(run.most_work_files, waiting_runs_bound(loads, 5));
        // Writes grow with the logarithm of the number of runs (merging a
        // first run again at every round made them grow with its square).
        if (run.bytes_written >= 0) {
            EXPECT_LE(run.bytes_written, bytes_written_bound(20000LL * 57, loads, 5));
        }
        EXPECT_TRUE(work_files().empty());
    }
}

TEST_F(SortTest, HundredThousandFourByteRecordsOpenAtMostFiveWorkFiles) {
    // 25 memory loads of 4000 records, merged four at a time by size class;
    // run_sort allows no more than five files open at once.
    Records in = random_records(100000, 4, 256, 42);
    SortRun run = run_sort(in, 4, 5);
    ASSERT_EQ(run.put_status, 0);
    ASSERT_EQ(run.end_status, SORT_END);
    EXPECT_EQ(run.out, sorted_copy(in));
    EXPECT_GE(run.most_work_files, 1u);
    EXPECT_LE(run.most_work_files, waiting_runs_bound(25, 5));
    if (run.bytes_written >= 0) {
        EXPECT_LE(run.bytes_written, bytes_written_bound(400000, 25, 5));
    }
    EXPECT_TRUE(work_files().empty());
}

TEST_F(SortTest, EveryRunLetterTakenMergesTheSmallestRuns) {
    // Width 8 keeps up to six runs of each size class waiting: with
    // 16-record memory loads, the 16806th load makes 30 waiting runs, one
    // per run letter, and the next run would have no letter: the smallest
    // runs are merged first.
    cts_sort_m = 64;
    Geometry g = geometry_of(1, 8);
    ASSERT_EQ(g.per_memory, 16);
    const size_t count = 16 * 17000 + 5;
    Records in = random_records(count, 1, 256, 23);
    SortRun run = run_sort(in, 1, 8);
    ASSERT_EQ(run.put_status, 0);
    ASSERT_EQ(run.end_status, SORT_END);
    EXPECT_EQ(run.out, sorted_copy(in));
    EXPECT_EQ(run.most_work_files, static_cast<size_t>(SORT_MAX_RUNS - 1));
    EXPECT_TRUE(work_files().empty());
}

TEST(SortPointerTable, ShellSortAndQuicksortAgreeWithStdSort) {
    struct Case {
        NINT count;
        int alphabet;
        int order;   // 0 random, 1 ascending, 2 descending
    };
    const Case cases[] = {{0, 256, 0},    {1, 256, 0},    {7, 256, 0},   {8, 256, 0},
                          {9, 2, 0},      {999, 256, 0},  {1000, 256, 0}, {999, 2, 0},
                          {1000, 2, 0},   {1000, 1, 0},   {1001, 256, 1}, {1001, 256, 2},
                          {5000, 256, 2}, {20000, 3, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE("count " + std::to_string(c.count) + " order " + std::to_string(c.order));
        const int reclen = 6;
        Records in = random_records(static_cast<size_t>(c.count), reclen, c.alphabet, 3);
        if (c.order == 1) in = sorted_copy(in);
        if (c.order == 2) {
            in = sorted_copy(in);
            std::reverse(in.begin(), in.end());
        }
        std::vector<UTEXT*> table;
        for (auto& r : in) table.push_back(reinterpret_cast<UTEXT*>(r.data()));
        sort_pointer_table(table.data(), c.count, reclen);
        Records out;
        for (UTEXT* p : table) out.emplace_back(reinterpret_cast<char*>(p), reclen);
        EXPECT_EQ(out, sorted_copy(in));
    }
}

TEST_F(SortTest, RecordsThatFitInMemoryNeverTouchAFile) {
    Geometry g = geometry_of(57, 5);
    Records in = random_records(static_cast<size_t>(g.per_memory), 57, 256, 1);
    sort_control* sort = sort_open(57, 5);
    ASSERT_NE(sort, nullptr);
    for (const auto& r : in) ASSERT_EQ(sort_put(sort, r.data()), 0);
    EXPECT_TRUE(work_files().empty());
    std::string buffer(57, '\0');
    ASSERT_EQ(sort_get(sort, buffer.data()), 0);
    EXPECT_TRUE(sort->all_in_memory);
    EXPECT_TRUE(work_files().empty());
    EXPECT_EQ(sort_close(sort), 0);
}

TEST(SortWorkName, SixHexDigitsFromTheLowestUpAndTheRunLetter) {
    char name[SORT_WORK_NAME_LENGTH + 1];
    sort_work_name(name, 0x12345678u, 0);
    EXPECT_STREQ(name, "sw876543.001");
    sort_work_name(name, 0x12345678u, 9);
    EXPECT_STREQ(name, "sw876543.00A");
    sort_work_name(name, 0xABCDEFu, -1);
    EXPECT_STREQ(name, "swFEDCBA.00X");
}

TEST_F(SortTest, ExistingFilesAndLinksAtWorkFileNamesAreNeverUsed) {
    // Leftovers of an earlier sort under every name this sort would choose in
    // the next seconds, holding records that would sort first, and a
    // symbolic link whose target must stay untouched.
    const ULONG now = static_cast<ULONG>(cttime());
    const std::string stale(128 + 57 * 40, '\0');
    ASSERT_TRUE(testsupport::write_file("target", "precious"));
    std::vector<std::string> planted;
    char name[SORT_WORK_NAME_LENGTH + 1];
    for (ULONG stem = now - 1; stem < now + 20; ++stem) {
        for (NINT run = -1; run < 4; ++run) {
            sort_work_name(name, stem, run);
            if (stem == now + 3 && run == 0) {
                ASSERT_EQ(symlink("target", name), 0);
            } else {
                ASSERT_TRUE(testsupport::write_file(name, stale));
            }
            planted.push_back(name);
        }
    }
    std::sort(planted.begin(), planted.end());
    cts_sort_m = 400;
    Records in = random_records(1000, 57, 256, 9);
    SortRun run = run_sort(in, 57, 5);
    ASSERT_EQ(run.end_status, SORT_END);
    EXPECT_EQ(run.out, sorted_copy(in));
    EXPECT_EQ(work_files(), planted);   // ours are gone, theirs are all there
    EXPECT_EQ(testsupport::read_file("target"), "precious");
    size_t unchanged = 0;
    for (const auto& n : planted) unchanged += testsupport::read_file(n) == stale;
    EXPECT_EQ(unchanged, planted.size() - 1);   // all but the link
}

// ---------------------------------------------------------------------------
// Bad calls and memory
// ---------------------------------------------------------------------------

TEST_F(SortTest, StatusCodesOfBadCalls) {
    char record[8] = "abcdefg";
    EXPECT_EQ(sort_put(nullptr, record), SORT_PUT_NOT_OPEN);
    EXPECT_EQ(uerr_cod, 478);
    EXPECT_EQ(sort_get(nullptr, record), SORT_GET_NOT_OPEN);
    EXPECT_EQ(uerr_cod, 481);
    EXPECT_EQ(sort_close(nullptr), 0);

    EXPECT_EQ(sort_open(0, 5), nullptr);
    EXPECT_EQ(uerr_cod, SORT_CONTROL_NO_MEMORY);

    // Widths are clamped to 3..8.
    sort_control* sort = sort_open(8, 20);
    ASSERT_NE(sort, nullptr);
    EXPECT_EQ(sort->width, 8);
    sort_close(sort);
    sort = sort_open(8, 1);
    ASSERT_NE(sort, nullptr);
    EXPECT_EQ(sort->width, 3);
    sort_close(sort);

    // A sort without records ends at once; a put after the first get is
    // refused and the status stays.
    sort = sort_open(8, 5);
    ASSERT_NE(sort, nullptr);
    ASSERT_EQ(sort_put(sort, record), 0);
    ASSERT_EQ(sort_get(sort, record), 0);
    EXPECT_EQ(sort_put(sort, record), SORT_PUT_AFTER_GET);
    EXPECT_EQ(uerr_cod, 479);
    EXPECT_EQ(sort_get(sort, record), SORT_PUT_AFTER_GET);
    EXPECT_EQ(sort_close(sort), SORT_PUT_AFTER_GET);

    sort = sort_open(8, 5);
    ASSERT_NE(sort, nullptr);
    uerr_cod = 0;
    EXPECT_EQ(sort_get(sort, record), SORT_END);
    EXPECT_EQ(uerr_cod, 0);
}

TEST_F(SortTest, RecordLargerThanABlockIsRefusedAtTheFirstPut) {
    sort_control* sort = sort_open(20000, 5);
    ASSERT_NE(sort, nullptr);
    EXPECT_EQ(sort->block_size, 16000);
    std::string record(20000, 'x');
    EXPECT_EQ(sort_put(sort, record.data()), SORT_RECORD_TOO_BIG);
    EXPECT_EQ(uerr_cod, 480);
    EXPECT_EQ(sort_close(sort), SORT_RECORD_TOO_BIG);
    EXPECT_TRUE(work_files().empty());
}

TEST_F(SortTest, TheRebuildsMemorySettingCapsNoBlock) {
    // Set before the engine's initialisation, which keeps it.
    STPUSR();
    cts_sort_m = 0;
    set_rebuild_sort_memory();
    ASSERT_EQ(INTREE(12, 40, 4), 0);
    EXPECT_EQ(cts_sort_m, 128000);
    for (NINT width : {3, 5, 8}) {
        SCOPED_TRACE("width " + std::to_string(width));
        sort_control* sort = sort_open(213, width);
        ASSERT_NE(sort, nullptr);
        EXPECT_EQ(sort->block_size, 1024000 / (width + 5));
        EXPECT_EQ(sort->capacity, std::min(4 * sort->block_size, 128000) / 4);
        sort_close(sort);
    }
}

int allocations_seen = 0;
void* never_allocate(VRLEN) { return nullptr; }

TEST_F(SortTest, MemoryShortageHalvesTheBlocksThenGivesUp) {
    // The control block and the output buffer come; the first attempt's
    // pointer table fails.
    allocations_seen = 0;
    sort_allocate = [](VRLEN size) -> void* {
        ++allocations_seen;
        return allocations_seen == 3 ? nullptr : ctgetmem(size);
    };
    sort_control* sort = sort_open(57, 5);
    ASSERT_NE(sort, nullptr);
    EXPECT_EQ(sort->block_size, 8000);
    EXPECT_EQ(sort->capacity, 4000);   // min(4 x 8000, 16000) / 4
    Records in = random_records(3000, 57, 256, 5);
    sort_allocate = saved_allocate;
    for (const auto& r : in) ASSERT_EQ(sort_put(sort, r.data()), 0);
    std::string buffer(57, '\0');
    Records out;
    while (sort_get(sort, buffer.data()) == 0) out.push_back(buffer);
    EXPECT_EQ(out, sorted_copy(in));

    // Every block allocation fails: halving goes down to the record length.
    sort_allocate = [](VRLEN size) -> void* {
        return size == static_cast<VRLEN>(sizeof(sort_control)) ? ctgetmem(size) : nullptr;
    };
    EXPECT_EQ(sort_open(57, 5), nullptr);
    EXPECT_EQ(uerr_cod, 482);

    // Not even the control block.
    sort_allocate = never_allocate;
    EXPECT_EQ(sort_open(57, 5), nullptr);
    EXPECT_EQ(uerr_cod, 482);
}

// ---------------------------------------------------------------------------
// A full file system (a file-size limit makes writes fail or come back short)
// and damaged runs
// ---------------------------------------------------------------------------

class FullDiskTest : public SortTest {
protected:
    void SetUp() override {
        SortTest::SetUp();
        std::signal(SIGXFSZ, SIG_IGN);
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved_), 0);
    }
    void TearDown() override {
        setrlimit(RLIMIT_FSIZE, &saved_);
        SortTest::TearDown();
    }
    void limit_file_size(rlim_t bytes) {
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    }
    // Puts records until a put fails; returns that status (0: none failed).
    COUNT put_until_failure(sort_control* sort, const Records& in) {
        for (const auto& r : in) {
            COUNT rc = sort_put(sort, r.data());
            if (rc != 0) return rc;
        }
        return 0;
    }
    rlimit saved_{};
};

TEST_F(FullDiskTest, FailedWritesGiveTheirStatusAndLeaveNothingBehind) {
    struct Case {
        const char* what;
        rlim_t limit;
        COUNT status;
    };
    // Runs of reclen 4 are 128 + 16000 bytes; four of them merge into 64128.
    const Case cases[] = {
        {"header of a new run", 64, SORT_WORK_FILE},
        {"records of a run", 4096, SORT_WRITE},
        {"output of an intermediate merge", 20000, SORT_WRITE},
    };
    Records in = random_records(30000, 4, 256, 11);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const COUNT free_number = AVLFILNUM(1);
        limit_file_size(c.limit);
        sort_control* sort = sort_open(4, 5);
        ASSERT_NE(sort, nullptr);
        EXPECT_EQ(put_until_failure(sort, in), c.status);
        EXPECT_EQ(uerr_cod, c.status + 370);
        // The status stays until the sort is closed.
        EXPECT_EQ(sort_put(sort, in[0].data()), c.status);
        EXPECT_EQ(sort_close(sort), c.status);
        limit_file_size(saved_.rlim_cur);
        EXPECT_TRUE(work_files().empty());
        EXPECT_EQ(AVLFILNUM(1), free_number);   // no file number left taken
    }
}

TEST_F(FullDiskTest, RunsDamagedBeforeTheFinalMergeAreReported) {
    struct Case {
        const char* what;
        int damage;   // 0 delete run 2, 1 cut it to its header, 2 cut it mid-buffer
        COUNT status;
    };
    const Case cases[] = {{"missing run", 0, SORT_RUN_OPEN},
                          {"empty run", 1, SORT_RUN_READ},
                          {"short run", 2, SORT_RUN_SHORT}};
    Records in = random_records(8001, 4, 256, 13);   // two runs and one record in memory
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sort_control* sort = sort_open(4, 5);
        ASSERT_NE(sort, nullptr);
        ASSERT_EQ(put_until_failure(sort, in), 0);
        ASSERT_EQ(sort->runs, 2);
        char name[SORT_WORK_NAME_LENGTH + 1];
        sort_work_name(name, sort->run_stem[1], 1);
        const int damaged = c.damage == 0   ? unlink(name)
                            : c.damage == 1 ? truncate(name, 128)
                                            : truncate(name, 128 + 400);
        ASSERT_EQ(damaged, 0);
        std::string buffer(4, '\0');
        EXPECT_EQ(sort_get(sort, buffer.data()), c.status);
        EXPECT_EQ(uerr_cod, c.status + 370);
        EXPECT_EQ(sort_close(sort), c.status);
        EXPECT_TRUE(work_files().empty());
    }
}

TEST_F(SortTest, AWorkFileThatCannotBeDeletedGivesStatus101) {
    // A directory in the place of a run cannot be deleted as a file.
    Records in = random_records(8001, 4, 256, 17);   // two runs and one record in memory
    char name[SORT_WORK_NAME_LENGTH + 1];

    // At sort_close.
    sort_control* sort = sort_open(4, 5);
    ASSERT_NE(sort, nullptr);
    for (const auto& r : in) ASSERT_EQ(sort_put(sort, r.data()), 0);
    sort_work_name(name, sort->run_stem[1], 1);
    ASSERT_EQ(unlink(name), 0);
    ASSERT_EQ(mkdir(name, 0700), 0);
    EXPECT_EQ(sort_close(sort), SORT_DELETE_FAILED);
    EXPECT_EQ(uerr_cod, 471);
    ASSERT_EQ(rmdir(name), 0);
    EXPECT_TRUE(work_files().empty());

    // At the normal end: every record comes back, then 101 and the sort
    // stays open for sort_close.
    sort = sort_open(4, 5);
    ASSERT_NE(sort, nullptr);
    for (const auto& r : in) ASSERT_EQ(sort_put(sort, r.data()), 0);
    std::string buffer(4, '\0');
    Records out;
    ASSERT_EQ(sort_get(sort, buffer.data()), 0);   // the final merge has opened the runs
    out.push_back(buffer);
    sort_work_name(name, sort->run_stem[0], 0);
    ASSERT_EQ(unlink(name), 0);
    ASSERT_EQ(mkdir(name, 0700), 0);
    COUNT rc;
    while ((rc = sort_get(sort, buffer.data())) == 0) out.push_back(buffer);
    EXPECT_EQ(rc, SORT_DELETE_FAILED);
    EXPECT_EQ(out, sorted_copy(in));
    EXPECT_EQ(sort_close(sort), SORT_DELETE_FAILED);
    ASSERT_EQ(rmdir(name), 0);
    EXPECT_TRUE(work_files().empty());
}

}  // namespace
