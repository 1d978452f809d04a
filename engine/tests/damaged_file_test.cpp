// Damaged files: an index file and a data file with a few bytes changed at
// random (node headers, entries, file headers, records and the deleted-record
// chain) are opened for repair and worked on.  Every call must end in an
// error code or in one of the engine's fatal exits; none may touch memory
// outside its buffers (the sanitizers end the process with another status)
// or loop without end.  Seeded, so a failing case replays.
#include "engine/errors.h"
#include "engine/tests/engine_fixture.h"

#include <fcntl.h>
#include <random>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr COUNT INDEX = 0;  // its member at 1
constexpr COUNT DATA = 3;
constexpr UCOUNT RECLEN = 50;

// The exit statuses a damaged file may lead to: a normal end, ctcatend,
// and every internal error number as the platform keeps it.
std::set<int> accepted_statuses() {
    std::set<int> s{0, CTCATEND_EXIT};
    for (int n : {206, 207, 209, 212, 213, 214, 215, 216, 218, 219, 220, 221, 222, 230, 232,
                  233, 235, 236, 237, 238, 240, 241, 242, 243, 244, 245, 246, 7479, 7480, 7490,
                  7491, 7492, 7493, 7494, 7495, 7496, 8601, 8795, 9090, 9455, 9495, 9773})
        s.insert(n & 0xFF);
    return s;
}

std::string key_text(std::mt19937& rng, COUNT length) {
    static const char tail[] = {'\0', '\x01', ' ', 'A', 'Z'};
    std::string k = std::string("K").append(std::to_string(rng() % 5000));
    k.push_back(tail[rng() % 5]);
    k.resize(size_t(length), ' ');
    return k;
}

// Keys in both indexes with released nodes in the file, and records with
// a deleted-record chain.
void build_files(COUNT ktype, COUNT dups, unsigned seed) {
    std::mt19937 rng(seed);
    const COUNT klen = dups ? 12 : 10;
    unlink("f.idx");
    unlink("f.dat");
    ASSERT_EQ(INTREE(3, 16, 4), 0);
    ASSERT_EQ(CREIDX(INDEX, "f.idx", klen, ktype, dups, 1, 0, NORES), 0);
    ASSERT_EQ(CREMEM(INDEX, 20, ktype, 0, 1), 0);
    ASSERT_EQ(CREDAT(DATA, "f.dat", RECLEN, 0, NORES), 0);
    for (int i = 0; i < 800; ++i) {
        std::string k = key_text(rng, 20);
        const LONG pos = LONG(1 + rng() % 100000);
        if (dups)
            for (int b = 0; b < 4; ++b) k[size_t(8 + b)] = char(uint32_t(pos) >> (24 - 8 * b));
        ADDKEY(INDEX, k.data(), pos, 0);
        ADDKEY(INDEX + 1, k.data(), pos, 0);
        const LONG record = NEWREC(DATA);
        ASSERT_NE(record, 0);
        const std::string bytes(RECLEN, 'a');
        ASSERT_EQ(WRTREC(DATA, record, bytes.data()), 0);
        if (rng() % 3 == 0) {
            ASSERT_EQ(RETREC(DATA, record), 0);
        }
    }
    // Runs of neighbours go, so that leaves are released.
    std::vector<char> k(32);
    for (int i = 0; i < 300; ++i) {
        const LONG p = FRSKEY(INDEX, k.data());
        if (p == 0) break;
        ASSERT_EQ(DELCHK(INDEX, k.data(), p), 0);
    }
    ASSERT_EQ(CLSFIL(INDEX, 0), 0);
    ASSERT_EQ(CLSFIL(DATA, 0), 0);
    ASSERT_EQ(STPUSR(), 0);
}

// Changes 1 to 6 bytes of the images.
void damage(std::mt19937& rng, std::string& index, std::string& data) {
    const size_t node = 512;
    const size_t nodes = index.size() / node;
    for (unsigned n = 1 + rng() % 6; n > 0; --n) {
        const unsigned where = rng() % 10;
        if (where < 4) {
            // A node header: usually one bit of a link or a count.
            const size_t at = (1 + rng() % (nodes - 1)) * node + rng() % 18;
            index[at] = char(rng() % 4 == 0 ? rng() : (unsigned(index[at]) ^ (1u << (rng() % 8))));
        } else if (where < 7) {
            const size_t at = rng() % 3 == 0 ? rng() % 256 : node + rng() % (index.size() - node);
            index[at] = char(rng());
        } else {
            data[rng() % data.size()] = char(rng());
        }
    }
}

// Everything a user of the files does, within fixed bounds.
void work_on_damaged_files(unsigned seed) {
    std::mt19937 rng(seed);
    if (INTREE(3, 16, 4) != 0) return;
    if (OPNFIL(INDEX, "g.idx", OPENCRPT) == 0) {
        std::vector<char> k(32, ' ');
        for (COUNT keyno : {INDEX, COUNT(INDEX + 1)}) {
            int steps = 0;
            for (LONG p = FRSKEY(keyno, k.data()); p != 0 && steps < 5000; p = NXTKEY(keyno, k.data()))
                ++steps;
            steps = 0;
            for (LONG p = LSTKEY(keyno, k.data()); p != 0 && steps < 5000; p = PRVKEY(keyno, k.data()))
                ++steps;
            for (int i = 0; i < 200; ++i) {
                std::string t = key_text(rng, 32);
                switch (rng() % 6) {
                case 0: EQLKEY(keyno, t.data()); break;
                case 1: GTEKEY(keyno, t.data(), k.data()); break;
                case 2: ADDKEY(keyno, t.data(), LONG(1 + rng() % 100000), 0); break;
                case 3: {
                    const LONG p = GTEKEY(keyno, t.data(), k.data());
                    if (p != 0) DELCHK(keyno, k.data(), p);
                    break;
                }
                case 4:
                    LTKEY(keyno, t.data(), k.data());
                    NXTKEY(keyno, k.data());
                    PRVKEY(keyno, k.data());
                    break;
                default: DELBLD(keyno, t.data()); break;
                }
            }
        }
        CLSFIL(INDEX, 0);
    }
    if (OPNFIL(DATA, "g.dat", OPENCRPT) == 0) {
        std::string record(RECLEN, 'b');
        for (int i = 0; i < 100; ++i) {
            const LONG p = NEWREC(DATA);
            if (p != 0) {
                WRTREC(DATA, p, record.data());
            } else {
                const LONG q = LONG(RECLEN * (1 + rng() % 40));
                RETREC(DATA, q);
                REDREC(DATA, q, record.data());
            }
        }
        CLSFIL(DATA, 0);
    }
    STPUSR();
}

class DamagedFileTest : public enginetest::EngineTest {};

TEST_F(DamagedFileTest, EndsInCodesOrFatalNumbersNeverOutsideABuffer) {
    const std::set<int> accepted = accepted_statuses();
    unsigned seed = 20261226u;
    for (COUNT dups : {COUNT(0), COUNT(1)}) {
        for (COUNT ktype : {COUNT(0), COUNT(0x04), COUNT(0x08), COUNT(0x0C)}) {
            build_files(ktype, dups, seed);
            if (HasFatalFailure()) return;
            const std::string index = contents("f.idx"), data = contents("f.dat");
            for (int round = 0; round < 15; ++round, ++seed) {
                SCOPED_TRACE("key type " + std::to_string(ktype) + ", duplicates " +
                             std::to_string(dups) + ", seed " + std::to_string(seed));
                std::mt19937 rng(seed);
                std::string damaged_index = index, damaged_data = data;
                damage(rng, damaged_index, damaged_data);
                ASSERT_TRUE(replace("g.idx", damaged_index));
                ASSERT_TRUE(replace("g.dat", damaged_data));
                const pid_t child = fork();
                ASSERT_GE(child, 0);
                if (child == 0) {
                    // A loop without end is ended by the alarm.
                    alarm(120);
                    const int quiet = open("/dev/null", O_WRONLY);
                    if (quiet >= 0) dup2(quiet, 1);
                    work_on_damaged_files(seed);
                    _exit(0);
                }
                int status = 0;
                ASSERT_EQ(waitpid(child, &status, 0), child);
                ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
                EXPECT_TRUE(accepted.count(WEXITSTATUS(status)) == 1)
                    << "exit status " << WEXITSTATUS(status);
            }
        }
    }
}

}  // namespace
