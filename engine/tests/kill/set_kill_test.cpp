// Kills in the middle of work on a file set: a child process adds, rewrites
// and deletes records, closing and reopening the set every few operations,
// and is killed before one of its file writes, chosen at random (seeded).
// Every write of the engine goes through pwrite, which this executable
// replaces, so a kill can land between any two writes, also inside a close.
// After each kill the set is opened as a user would open it: the open either
// refuses the set as not closed properly (14) or opens it, and then every
// index agrees with the data file: the key count in each index header equals
// the keys in its leaves and the active records of a physical scan, and each
// index holds exactly the keys of those records.
//
// The suite runs a few seeds.  More by hand, for example
//   SET_KILL_RUNS=2000 SET_KILL_SEED=7 build-test/tests/engine_kill_tests
// runs 2000 seeds from 7, each with several kill points, and prints the
// figures.
#include "engine/engine.h"
#include "engine/filectl.h"
#include "testsupport/temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

// --- Write countdown --------------------------------------------------------
// When armed, the process kills itself just before the write that brings the
// countdown to zero; it always counts the writes it passes on, and notes the
// numbers of those made inside a close.
namespace {
long writes_before_kill = 0;  // 0: not armed
long writes_done = 0;
bool closing = false;
std::vector<long> close_writes;
}  // namespace

extern "C" ssize_t pwrite(int fd, const void* buf, size_t count, off_t offset) {
    if (writes_before_kill > 0 && --writes_before_kill == 0) {
        kill(getpid(), SIGKILL);
        for (;;) pause();
    }
    ++writes_done;
    if (closing) close_writes.push_back(writes_done);
    return static_cast<ssize_t>(syscall(SYS_pwrite64, fd, buf, count, offset));
}

namespace {

// --- The set ------------------------------------------------------------------
// A fixed-length record: id (0, 8), group (8, 4), name (12, 10), a version
// byte and filler.  Index 0: the id, unique, in a file of its own; index 1:
// the name, unique, in a second index file, the set's last, with index 2 as
// its member: the group with duplicates (the key ends in the record position).
constexpr UCOUNT RECLEN = 40;
constexpr int ID_LEN = 8, GROUP_LEN = 4, NAME_LEN = 10;
const ISEG id_seg[] = {{0, ID_LEN, 0}};
const ISEG group_seg[] = {{8, GROUP_LEN, 0}};
const ISEG name_seg[] = {{12, NAME_LEN, 0}};
const IIDX set_indexes[] = {
    {ID_LEN, 0, 0, 0, 32, 1, id_seg, nullptr, nullptr, nullptr, nullptr},
    {NAME_LEN, 0, 0, 0, 32, 1, name_seg, nullptr, "kset2.idx", nullptr, nullptr},
    {GROUP_LEN + 4, 0, 1, 0, 32, 1, group_seg, nullptr, nullptr, nullptr, nullptr},
};
constexpr int NUM_INDEXES = 3;
const char* const SET_FILES[] = {"kset.dat", "kset.idx", "kset2.idx"};

IFIL the_set() { return IFIL{"kset", -1, RECLEN, 0, 0, NUM_INDEXES, 0, 0, set_indexes, nullptr, nullptr, -1}; }

// Few node buffers, 512-byte nodes: nodes leave the cache between closes.
COUNT start_engine() { return INTISAM(4, 16, 4); }

std::string fixed(const char* lead, long n, int width) {
    char text[32];
    std::snprintf(text, sizeof text, "%s%0*ld", lead, width - static_cast<int>(std::strlen(lead)), n);
    return std::string(text, static_cast<size_t>(width));
}

std::vector<char> make_record(long id, long version) {
    std::vector<char> r(RECLEN, '.');
    std::memcpy(&r[0], fixed("R", id, ID_LEN).data(), ID_LEN);
    std::memcpy(&r[8], fixed("G", (id + version) % 7, GROUP_LEN).data(), GROUP_LEN);
    std::memcpy(&r[12], fixed("N", id * 100 + version % 100, NAME_LEN).data(), NAME_LEN);
    r[22] = static_cast<char>('a' + version % 26);
    return r;
}

// --- The work of the child ----------------------------------------------------
// Exit statuses of a child that was not killed.
constexpr int CHILD_DONE = 0;
constexpr int CHILD_ENGINE_FAILED = 3;

constexpr int INITIAL_RECORDS = 60;
constexpr int OPERATIONS = 45;

// Runs the seeded work: ADDREC, RWTREC and DELREC, with a close and an
// open after every one to five of them.  Returns a child exit status.
int run_work(unsigned seed) {
    std::mt19937 rng(seed);
    if (start_engine() != 0) return CHILD_ENGINE_FAILED;
    IFIL set = the_set();
    if (OPNIFIL(&set) != 0) return CHILD_ENGINE_FAILED;
    std::vector<long> live;
    std::map<long, long> versions;
    for (long id = 1; id <= INITIAL_RECORDS; ++id) live.push_back(id), versions[id] = 0;
    long next_id = INITIAL_RECORDS + 1;
    int until_close = 1 + static_cast<int>(rng() % 5);
    for (int op = 0; op < OPERATIONS; ++op) {
        const COUNT datno = set.tfilno;
        const unsigned kind = live.empty() ? 0 : rng() % 3;
        if (kind == 0) {
            std::vector<char> r = make_record(next_id, 0);
            if (ADDREC(datno, r.data()) != 0) return CHILD_ENGINE_FAILED;
            live.push_back(next_id);
            versions[next_id++] = 0;
        } else {
            const size_t at = rng() % live.size();
            const long id = live[at];
            std::vector<char> r(RECLEN);
            std::string key = fixed("R", id, ID_LEN);
            if (EQLREC(static_cast<COUNT>(datno + 1), key.data(), r.data()) != 0) return CHILD_ENGINE_FAILED;
            if (kind == 1) {
                r = make_record(id, ++versions[id]);
                if (RWTREC(datno, r.data()) != 0) return CHILD_ENGINE_FAILED;
            } else {
                if (DELREC(datno) != 0) return CHILD_ENGINE_FAILED;
                live.erase(live.begin() + static_cast<long>(at));
            }
        }
        if (--until_close == 0) {
            closing = true;
            const COUNT closed = CLIFIL(&set);
            closing = false;
            if (closed != 0 || OPNIFIL(&set) != 0) return CHILD_ENGINE_FAILED;
            until_close = 1 + static_cast<int>(rng() % 5);
        }
    }
    closing = true;
    const COUNT closed = CLISAM();
    closing = false;
    return closed == 0 ? CHILD_DONE : CHILD_ENGINE_FAILED;
}

// What a child that was not killed tells of its writes.
struct WriteLog {
    long writes = 0;
    std::vector<long> in_closes;  // numbers of the writes made inside a close
};

bool read_all(int fd, void* buffer, size_t size) {
    auto* bytes = static_cast<char*>(buffer);
    while (size > 0) {
        const ssize_t n = read(fd, bytes, size);
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Runs the work in a child, killed before its write number `kill_at`
// (0: not killed).  Returns the child's wait status; `log` gets what the
// child made when it was not killed.
int run_child(unsigned seed, long kill_at, WriteLog* log = nullptr) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return -1;
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipe_ends[0]);
        writes_done = 0;
        close_writes.clear();
        writes_before_kill = kill_at;
        const int status = run_work(seed);
        const long counts[2] = {writes_done, static_cast<long>(close_writes.size())};
        FILE* out = fdopen(pipe_ends[1], "w");
        if (out != nullptr) {
            std::fwrite(counts, sizeof counts, 1, out);
            std::fwrite(close_writes.data(), sizeof(long), close_writes.size(), out);
            std::fclose(out);
        }
        _exit(status);
    }
    close(pipe_ends[1]);
    WriteLog got;
    long counts[2] = {0, 0};
    if (read_all(pipe_ends[0], counts, sizeof counts) && counts[1] >= 0 && counts[1] < 1000000) {
        got.writes = counts[0];
        got.in_closes.resize(static_cast<size_t>(counts[1]));
        if (!read_all(pipe_ends[0], got.in_closes.data(), got.in_closes.size() * sizeof(long)))
            got.in_closes.clear();
    }
    close(pipe_ends[0]);
    int status = -1;
    waitpid(pid, &status, 0);
    if (log != nullptr) *log = got;
    return status;
}

// --- The check after a kill -------------------------------------------------
enum class Opened { flagged, consistent, inconsistent, refused };

// Opens the set as a user does; when it opens, compares every index with a
// physical scan of the data file.  `detail` says what disagrees.
Opened open_and_check(std::string& detail) {
    if (start_engine() != 0) {
        detail = "the engine does not start";
        return Opened::refused;
    }
    IFIL set = the_set();
    const COUNT rc = OPNIFIL(&set);
    if (rc != 0) {
        CLISAM();
        if (rc == FCRP_ERR) return Opened::flagged;
        detail = "the open answers " + std::to_string(rc);
        return Opened::refused;
    }
    const COUNT datno = set.tfilno;
    Opened result = Opened::consistent;
    auto disagree = [&](const std::string& what) {
        if (result == Opened::consistent) detail = what;
        result = Opened::inconsistent;
    };

    // The records of a physical scan, with the keys they give each index.
    std::multiset<std::pair<std::string, LONG>> expected[NUM_INDEXES];
    const int offsets[NUM_INDEXES] = {0, 12, 8};
    const int lengths[NUM_INDEXES] = {ID_LEN, NAME_LEN, GROUP_LEN};
    long records = 0;
    std::vector<char> r(RECLEN);
    for (COUNT s = FRSREC(datno, r.data()); s == 0; s = NXTREC(datno, r.data())) {
        const LONG pos = GETCURP(datno);
        ++records;
        for (int k = 0; k < NUM_INDEXES; ++k)
            expected[k].insert({std::string(&r[offsets[k]], static_cast<size_t>(lengths[k])), pos});
        if (records > 100000) break;
    }
    if (isam_err != 101) disagree("the physical scan ends with " + std::to_string(isam_err));
    CTFILE* data = tstfnm(datno);
    if (data == nullptr || data->nument != records)
        disagree("the data header counts " + std::to_string(data ? data->nument : -1) +
                 " records, the scan finds " + std::to_string(records));

    for (int k = 0; k < NUM_INDEXES; ++k) {
        const COUNT keyno = static_cast<COUNT>(datno + 1 + k);
        std::multiset<std::pair<std::string, LONG>> found;
        char key[64];
        long keys = 0;
        for (LONG p = FRSKEY(keyno, key); p != 0 && keys <= 100000; p = NXTKEY(keyno, key), ++keys)
            found.insert({std::string(key, static_cast<size_t>(lengths[k])), p});
        CTFILE* index = tstfnm(keyno);
        const std::string name = "index " + std::to_string(k);
        if (index == nullptr || index->nument != keys)
            disagree(name + " header counts " + std::to_string(index ? index->nument : -1) +
                     " keys, its leaves hold " + std::to_string(keys));
        else if (keys != records)
            disagree(name + " holds " + std::to_string(keys) + " keys for " +
                     std::to_string(records) + " records");
        else if (found != expected[k])
            disagree(name + " holds other keys than the records give");
    }
    CLIFIL(&set);
    CLISAM();
    return result;
}

struct Figures {
    long kills = 0, kills_in_closes = 0, finished = 0, flagged = 0, clean = 0;
};

// Each seed: one run that counts its writes, then kills before writes chosen
// at random: every other one among the writes of the closes, the rest among
// all writes and a few past the end, where the child finishes.
void run_seed(unsigned seed, int kill_points, const std::string& pristine_dir, Figures& figures) {
    auto restore = [&] {
        for (const char* f : SET_FILES)
            ASSERT_TRUE(testsupport::write_file(f, testsupport::read_file(pristine_dir + "/" + f)));
    };
    restore();
    WriteLog log;
    int status = run_child(seed, 0, &log);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == CHILD_DONE)
        << "seed " << seed << ": the work fails without a kill (status " << status << ")";
    const long writes = log.writes;
    ASSERT_GT(writes, 0);
    ASSERT_FALSE(log.in_closes.empty());
    const std::set<long> in_closes(log.in_closes.begin(), log.in_closes.end());
    std::mt19937 rng(seed * 7919u + 1u);
    for (int i = 0; i < kill_points; ++i) {
        restore();
        const long kill_at =
            i % 2 == 0 ? log.in_closes[rng() % log.in_closes.size()]
                       : 1 + static_cast<long>(rng() % static_cast<unsigned long>(writes + writes / 16 + 1));
        status = run_child(seed, kill_at);
        const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        ASSERT_TRUE(killed || (WIFEXITED(status) && WEXITSTATUS(status) == CHILD_DONE))
            << "seed " << seed << ", kill before write " << kill_at << ": status " << status;
        ++(killed ? figures.kills : figures.finished);
        if (killed && in_closes.count(kill_at) != 0) ++figures.kills_in_closes;
        std::string detail;
        const Opened opened = open_and_check(detail);
        ASSERT_NE(opened, Opened::inconsistent)
            << "seed " << seed << ", kill before write " << kill_at << " of " << writes
            << ": the set opens clean but " << detail;
        ASSERT_NE(opened, Opened::refused) << "seed " << seed << ", kill before write " << kill_at << ": " << detail;
        if (!killed) {
            ASSERT_EQ(opened, Opened::consistent) << "seed " << seed << ": a finished run leaves the set flagged";
        }
        ++(opened == Opened::flagged ? figures.flagged : figures.clean);
    }
}

long env_number(const char* name, long fallback) {
    const char* text = std::getenv(name);
    return text != nullptr && *text != '\0' ? std::strtol(text, nullptr, 10) : fallback;
}

TEST(SetKill, AfterAKillTheSetIsFlaggedOrItsIndexesAgreeWithItsData) {
    testsupport::ScopedTempDir dir;
    // The pristine set, with its first records, kept aside.
    ASSERT_EQ(start_engine(), 0);
    IFIL set = the_set();
    ASSERT_EQ(CREIFIL(&set), 0);
    for (long id = 1; id <= INITIAL_RECORDS; ++id) {
        std::vector<char> r = make_record(id, 0);
        ASSERT_EQ(ADDREC(set.tfilno, r.data()), 0);
    }
    ASSERT_EQ(CLIFIL(&set), 0);
    ASSERT_EQ(CLISAM(), 0);
    const std::string pristine = dir.file("pristine");
    ASSERT_EQ(mkdir(pristine.c_str(), 0700), 0);
    for (const char* f : SET_FILES)
        ASSERT_TRUE(testsupport::write_file(pristine + "/" + f, testsupport::read_file(f)));
    std::string detail;
    ASSERT_EQ(open_and_check(detail), Opened::consistent) << detail;

    const long runs = env_number("SET_KILL_RUNS", 12);
    const unsigned first = static_cast<unsigned>(env_number("SET_KILL_SEED", 1));
    Figures figures;
    for (long i = 0; i < runs; ++i) {
        run_seed(first + static_cast<unsigned>(i), 8, pristine, figures);
        if (HasFatalFailure()) return;
    }
    std::printf("kill runs: %ld seeds, %ld kills (%ld inside a close), %ld finished, %ld opens "
                "flagged, %ld opens clean and consistent\n",
                runs, figures.kills, figures.kills_in_closes, figures.finished, figures.flagged,
                figures.clean);
}

}  // namespace
