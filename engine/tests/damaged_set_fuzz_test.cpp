// Damaged file sets worked on through the ISAM calls.  Three sets are built
// once by the engine: a fixed-length set whose index file holds a unique and
// a duplicates index, a variable-length set, and a fixed-length set inside a
// superfile.  Every case copies one of them, changes 1 to 3 places aimed at
// file and member headers, index nodes, deleted-record and free-area links,
// area headers and resources, and lets a forked child open the set, scan it
// both ways in physical and key order, look records up, add, rewrite and
// delete, close it and open it again.
//
// A child may end normally or through one of the engine's fatal exits.  It
// may not crash (a signal, or a sanitizer's report), write outside the
// caller's record buffer (a guard region on both sides is checked after
// every call), or keep a scan going: a scan that takes more steps than the
// files have bytes for a record, or (in physical order) comes back to a
// position, ends the child with its own status, as the alarm ends one that
// hangs inside a call.
//
// The run is seeded, so a failing case replays from the kind and seed the
// test prints.  ./test.sh runs a short run; a longer one is asked for by
// hand:
//   ENGINE_FUZZ_CASES=N     number of cases (default 150)
//   ENGINE_FUZZ_SECONDS=S   run for S seconds instead (overrides the count)
//   ENGINE_FUZZ_SEED=X      first seed (default 20261227)
// e.g.  ENGINE_FUZZ_SECONDS=600 build-test/engine/engine_tests
//           --gtest_filter='DamagedSetFuzz.*'
#include "engine/engine.h"
#include "engine/filectl.h"
#include "engine/memory.h"
#include "engine/varlen.h"
#include "testsupport/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

// Exit statuses of a child that found a fault of its own.
constexpr int EXIT_GUARD = 97;  // a call wrote outside the record buffer
constexpr int EXIT_SCAN = 98;   // a scan did not end

constexpr UCOUNT FIXED_RECLEN = 40;
constexpr UCOUNT VAR_FIXED_PART = 16;
constexpr VRLEN VAR_MAX = 300;

// Bytes 0-7 carry the unique key, bytes 8-9 the duplicates key.
const ISEG unique_seg[] = {{0, 8, 0}};
const ISEG dup_seg[] = {{8, 2, 0}};
const IIDX set_indexes[] = {
    {8, 0, 0, 0, 32, 1, unique_seg, nullptr, nullptr, nullptr, nullptr},
    {6, 0, 1, 0, 32, 1, dup_seg, nullptr, nullptr, nullptr, nullptr},
};

enum class Kind { fixed, varlen, member };
const char* kind_name(Kind k) {
    return k == Kind::fixed ? "fixed-length set" : k == Kind::varlen ? "variable-length set"
                                                                     : "set in a superfile";
}

const char* set_name(Kind k) { return k == Kind::fixed ? "fx" : k == Kind::varlen ? "vl" : "sf!fs"; }

IFIL set_of(Kind k) {
    const bool var = k == Kind::varlen;
    return IFIL{set_name(k), -1, var ? VAR_FIXED_PART : FIXED_RECLEN, 0, COUNT(var ? VLENGTH : 0),
                2, 0, 0, set_indexes, nullptr, nullptr, -1};
}

std::vector<std::string> files_of(Kind k) {
    if (k == Kind::member) return {"sf"};
    const std::string base = set_name(k);
    return {base + ".dat", base + ".idx"};
}

// A place of a stored file that damage is aimed at.
enum Target { HEADER, NODE, CHAIN, AREA, RESOURCE, TARGET_KINDS };
struct Region {
    size_t file;  // index into files_of
    long at;
    long length;
};

struct Pristine {
    std::vector<std::string> images;
    std::vector<Region> regions[TARGET_KINDS];
};

constexpr COUNT HOST = 20;  // the superfile host and its directory at 21

std::vector<char> record_for(std::mt19937& rng, int n, size_t length) {
    std::vector<char> r(length, 0);
    char key[16];
    std::snprintf(key, sizeof key, "K%07d", n);
    std::memcpy(r.data(), key, 8);
    r[8] = char('A' + rng() % 6);
    r[9] = char('a' + rng() % 3);
    for (size_t i = 10; i < length; ++i) r[i] = char('a' + (i + size_t(n)) % 26);
    return r;
}

// Builds the set, deletes a part of its records, notes the places worth
// damaging and closes it.  The engine is stopped again at the end.
void build_set(Kind kind, Pristine& out) {
    std::mt19937 rng(7u + unsigned(kind));
    ASSERT_EQ(INTISAM(6, 32, 4), 0);
    if (kind == Kind::member) {
        ASSERT_EQ(CREDAT(HOST, "sf", 0, 0, SUPERFILE | NORES), 0);
    }
    IFIL f = set_of(kind);
    ASSERT_EQ(CREIFIL(&f), 0) << kind_name(kind) << ", file " << isam_fil;
    const COUNT d = f.tfilno;
    const size_t data_file = 0;
    const size_t index_file = kind == Kind::member ? 0 : 1;
    std::vector<LONG> live;
    for (int n = 0; n < 160; ++n) {
        if (kind == Kind::varlen) {
            std::vector<char> r = record_for(rng, n, VAR_FIXED_PART + rng() % (VAR_MAX - VAR_FIXED_PART));
            ASSERT_EQ(ADDVREC(d, r.data(), VRLEN(r.size())), 0) << isam_err;
        } else {
            std::vector<char> r = record_for(rng, n, FIXED_RECLEN);
            ASSERT_EQ(ADDREC(d, r.data()), 0) << isam_err;
        }
        live.push_back(GETCURP(d));
    }
    const bool areas = kind != Kind::fixed;
    const long area_header = kind == Kind::member ? VHDR_SUPER : VHDR_PLAIN;
    for (size_t i = 0; i < live.size(); i += 4) {
        std::vector<char> key = record_for(rng, int(i), FIXED_RECLEN);
        std::vector<char> buf(VAR_MAX);
        ASSERT_EQ(EQLREC(COUNT(d + 1), key.data(), buf.data()), 0) << isam_err;
        ASSERT_EQ(kind == Kind::varlen ? DELVREC(d) : DELREC(d), 0) << isam_err;
        // A deleted record's mark and link (behind its area header in a
        // superfile), or a free area's header.
        out.regions[CHAIN].push_back({data_file, live[i], kind == Kind::member ? area_header + 5
                                                         : areas ? area_header : 5});
        live[i] = 0;
    }
    for (LONG p : live)
        if (p != 0 && areas) out.regions[AREA].push_back({data_file, p, area_header + 12});
    for (COUNT n = d; n <= d + 2; ++n) {
        const CTFILE* c = ctfcbhdr[n];
        out.regions[HEADER].push_back({n == d ? data_file : index_file, c->hdrpos, long(HEADER_SIZE)});
        if (c->root != 0) out.regions[NODE].push_back({index_file, c->root, c->recsiz});
        if (c->reshdr != 0) out.regions[RESOURCE].push_back({n == d ? data_file : index_file, c->reshdr, 48});
    }
    const long node = long(ctfcbhdr[d + 1]->recsiz);
    ASSERT_EQ(CLIFIL(&f), 0) << isam_err;
    if (kind == Kind::member) {
        // The host's directory and its nodes.
        out.regions[HEADER].push_back({0, 0, long(HEADER_SIZE)});
        out.regions[HEADER].push_back({0, ctfcbhdr[HOST]->sihdr, long(HEADER_SIZE)});
        out.regions[NODE].push_back({0, ctfcbhdr[HOST + 1]->root, ctfcbhdr[HOST + 1]->recsiz});
        ASSERT_EQ(CLSFIL(HOST, 0), 0);
    }
    ASSERT_EQ(CLISAM(), 0);
    for (const std::string& name : files_of(kind)) out.images.push_back(testsupport::read_file(name));
    // Nodes kept as areas of the data file (a variable-length file's
    // free-space index, the indexes inside a superfile): their area mark.
    if (areas) {
        const std::string& image = out.images[data_file];
        for (size_t at = 0; at + 1 < image.size(); ++at)
            if (UTEXT(image[at]) == (VMARK_NODE & 0xFF) && UTEXT(image[at + 1]) == (VMARK_NODE >> 8))
                out.regions[NODE].push_back({data_file, long(at), area_header + 64});
    }
    if (kind != Kind::member) {
        // Every node of the separate index file.
        for (long at = node; at + node <= long(out.images[index_file].size()); at += node)
            out.regions[NODE].push_back({index_file, at, node});
    }
}

// Header fields worth hitting on purpose: links, ends, sizes, modes, key
// length, member numbers and positions.
const long header_fields[] = {0,  4,  5,  6,  7,  8,  12, 16, 24, 28, 40, 42, 44, 46, 47, 48, 49,
                              50, 51, 52, 54, 56, 57, 59, 64, 66, 68, 70, 72, 76, 80, 84, 92, 94, 96};

void put32(std::string& image, long at, uint32_t v) {
    for (int b = 0; b < 4; ++b)
        if (at + b >= 0 && size_t(at + b) < image.size()) image[size_t(at + b)] = char(v >> (8 * b));
}

// Changes 1 to 3 places of the images.
void damage(std::mt19937& rng, const Pristine& p, std::vector<std::string>& images) {
    for (unsigned n = 1 + rng() % 3; n > 0; --n) {
        std::vector<int> kinds;
        for (int t = 0; t < TARGET_KINDS; ++t)
            if (!p.regions[t].empty()) kinds.push_back(t);
        const int target = kinds[rng() % kinds.size()];
        const Region& r = p.regions[target][rng() % p.regions[target].size()];
        std::string& image = images[r.file];
        long at = r.at + long(rng() % unsigned(r.length));
        if (target == HEADER && rng() % 2 == 0)
            at = r.at + header_fields[rng() % (sizeof header_fields / sizeof header_fields[0])];
        if (at < 0 || size_t(at) >= image.size()) continue;
        const long size = long(image.size());
        switch (rng() % 4) {
        case 0: image[size_t(at)] = char(rng()); break;
        case 1: image[size_t(at)] = char(unsigned(image[size_t(at)]) ^ (1u << (rng() % 8))); break;
        default: {
            const uint32_t values[] = {0u, 1u, 0x80000000u, 0x7FFFFFFFu, 0xFFFFFFFFu,
                                       uint32_t(size), uint32_t(size + 1), uint32_t(size - 1),
                                       uint32_t(at), uint32_t(rng() % uint32_t(size)),
                                       uint32_t(rng() % 512), 12u, 0x100u};
            put32(image, at, values[rng() % (sizeof values / sizeof values[0])]);
        }
        }
    }
}

// A record buffer with a guard region on both sides.
class GuardedBuffer {
public:
    explicit GuardedBuffer(size_t size) : bytes_(GUARD + size + GUARD, FILL), size_(size) {}
    void* data() { return bytes_.data() + GUARD; }
    size_t size() const { return size_; }
    void check() const {
        for (size_t i = 0; i < GUARD; ++i)
            if (bytes_[i] != FILL || bytes_[GUARD + size_ + i] != FILL) _exit(EXIT_GUARD);
    }

private:
    static constexpr size_t GUARD = 256;
    static constexpr unsigned char FILL = 0xA5;
    std::vector<unsigned char> bytes_;
    size_t size_;
};

// Everything a user of the set does, within fixed bounds.
class Worker {
public:
    Worker(Kind kind, unsigned seed, long step_limit)
        : kind_(kind), rng_(seed), limit_(step_limit),
          buf_(kind == Kind::varlen ? VAR_FIXED_PART : FIXED_RECLEN), whole_(VAR_MAX) {}

    void run() {
        if (INTISAM(6, 32, 4) != 0) return;
        IFIL f = set_of(kind_);
        // The set in a superfile opens after its host.
        if (kind_ == Kind::member && OPNFIL(HOST, "sf", 0) != 0) {
            CLISAM();
            return;
        }
        if (OPNIFIL(&f) == 0) {
            d_ = f.tfilno;
            scans();
            updates();
            scans();
            CLIFIL(&f);
            check();
            if (OPNIFIL(&f) == 0) {
                scans();
                CLIFIL(&f);
            }
        }
        CLISAM();
    }

private:
    bool var() const { return kind_ == Kind::varlen; }
    void check() {
        buf_.check();
        whole_.check();
    }

    // A scan from first to last (or last to first) in one order.
    void scan(COUNT filno, bool forward) {
        std::set<LONG> seen;
        const bool physical = filno == d_;
        COUNT rc = forward ? FRSREC(filno, buf_.data()) : LSTREC(filno, buf_.data());
        check();
        LONG last[8] = {};
        for (long steps = 0; rc == 0; ++steps) {
            const LONG at = GETCURP(d_);
            last[steps % 8] = at;
            if (steps > limit_ || (physical && !seen.insert(at).second)) {
                std::fprintf(stderr, "scan of file %d %s: at %ld after %ld steps, before:", filno,
                             forward ? "forward" : "backward", long(at), steps);
                for (int i = 1; i <= 8; ++i) std::fprintf(stderr, " %ld", long(last[(steps + i) % 8]));
                std::fprintf(stderr, "\n");
                _exit(EXIT_SCAN);
            }
            if (var()) {
                REDVREC(d_, whole_.data(), VRLEN(whole_.size()));
                check();
            }
            rc = forward ? NXTREC(filno, buf_.data()) : PRVREC(filno, buf_.data());
            check();
        }
    }

    void scans() {
        for (COUNT filno : {d_, COUNT(d_ + 1), COUNT(d_ + 2)})
            for (bool forward : {true, false}) scan(filno, forward);
    }

    std::vector<char> key_bytes(COUNT keyno) {
        std::vector<char> k(9, ' ');
        if (keyno == d_ + 1) {
            std::snprintf(k.data(), k.size(), "K%07u", unsigned(rng_() % 200));
        } else {
            k[0] = char('A' + rng_() % 7);
            k[1] = char('a' + rng_() % 3);
        }
        return k;
    }

    void updates() {
        for (int i = 0; i < 40; ++i) {
            const COUNT keyno = COUNT(d_ + 1 + rng_() % 2);
            std::vector<char> key = key_bytes(keyno);
            switch (rng_() % 7) {
            case 0: EQLREC(keyno, key.data(), buf_.data()); break;
            case 1: GTEREC(keyno, key.data(), buf_.data()); break;
            case 2: LTEREC(keyno, key.data(), buf_.data()); break;
            case 3: {
                std::vector<char> r = record_for(rng_, int(200 + rng_() % 200),
                                                 var() ? VAR_FIXED_PART + rng_() % 200 : FIXED_RECLEN);
                if (var()) ADDVREC(d_, r.data(), VRLEN(r.size()));
                else ADDREC(d_, r.data());
                break;
            }
            case 4:
            case 5:
                if (GTEREC(keyno, key.data(), buf_.data()) == 0) {
                    check();
                    std::vector<char> r = record_for(rng_, int(rng_() % 400),
                                                     var() ? VAR_FIXED_PART + rng_() % 200 : FIXED_RECLEN);
                    if (var()) RWTVREC(d_, r.data(), VRLEN(r.size()));
                    else RWTREC(d_, r.data());
                }
                break;
            default:
                if (GTEREC(keyno, key.data(), buf_.data()) == 0) {
                    check();
                    if (var()) DELVREC(d_);
                    else DELREC(d_);
                }
            }
            check();
        }
    }

    Kind kind_;
    std::mt19937 rng_;
    long limit_;
    GuardedBuffer buf_;
    GuardedBuffer whole_;
    COUNT d_ = 0;
};

// The exit statuses the engine's own fatal ends leave: ctcatend, the status
// log's failure, and every internal error number as the platform keeps it.
std::set<int> fatal_statuses() {
    std::set<int> s{100, 10};
    for (int n : {206, 207, 209, 212, 213, 214, 215, 216, 218, 219, 220, 221, 222, 230, 232,
                  233, 235, 236, 237, 238, 240, 241, 242, 243, 244, 245, 246, 7479, 7480, 7490,
                  7491, 7492, 7493, 7494, 7495, 7496, 8601, 8795, 9090, 9455, 9495, 9773})
        s.insert(n & 0xFF);
    return s;
}

long env_number(const char* name, long fallback) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0' ? std::strtol(v, nullptr, 10) : fallback;
}

struct Tally {
    long cases = 0, clean = 0, fatal = 0, crashes = 0, overruns = 0, hangs = 0;
};

TEST(DamagedSetFuzz, EndsInCodesOrFatalExitsNeverACrashAnOverrunOrAnEndlessScan) {
    const std::set<int> fatal = fatal_statuses();
    ASSERT_EQ(fatal.count(EXIT_GUARD) + fatal.count(EXIT_SCAN) + fatal.count(1), 0u);
    testsupport::ScopedTempDir dir;

    const Kind kinds[] = {Kind::fixed, Kind::varlen, Kind::member};
    Pristine pristine[3];
    for (int k = 0; k < 3; ++k) {
        build_set(kinds[k], pristine[k]);
        if (HasFatalFailure()) return;
    }

    const long seconds = env_number("ENGINE_FUZZ_SECONDS", 0);
    const long cases = env_number("ENGINE_FUZZ_CASES", 150);
    unsigned seed = unsigned(env_number("ENGINE_FUZZ_SEED", 20261227));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    Tally tally;
    int reported = 0;
    for (long n = 0; seconds > 0 ? std::chrono::steady_clock::now() < until : n < cases; ++n, ++seed) {
        const int k = int(seed % 3);
        const Kind kind = kinds[k];
        std::mt19937 rng(seed);
        std::vector<std::string> images = pristine[k].images;
        damage(rng, pristine[k], images);
        long bytes = 0;
        const std::vector<std::string> names = files_of(kind);
        for (size_t i = 0; i < names.size(); ++i) {
            ASSERT_TRUE(testsupport::write_file(names[i], images[i]));
            bytes += long(images[i].size());
        }
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            alarm(60);
            const int quiet = open("/dev/null", O_WRONLY);
            if (quiet >= 0) dup2(quiet, 1);
            Worker(kind, seed, bytes / 4 + 16).run();
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ++tally.cases;
        const char* fault = nullptr;
        if (WIFSIGNALED(status)) {
            if (WTERMSIG(status) == SIGALRM) ++tally.hangs, fault = "hang";
            else ++tally.crashes, fault = "signal";
        } else if (WEXITSTATUS(status) == 0) {
            ++tally.clean;
        } else if (WEXITSTATUS(status) == EXIT_GUARD) {
            ++tally.overruns, fault = "write outside the record buffer";
        } else if (WEXITSTATUS(status) == EXIT_SCAN) {
            ++tally.hangs, fault = "scan without end";
        } else if (fatal.count(WEXITSTATUS(status)) == 1) {
            ++tally.fatal;
        } else {
            ++tally.crashes, fault = "crash";
        }
        if (fault != nullptr && reported++ < 20)
            ADD_FAILURE() << kind_name(kind) << ", seed " << seed << ": " << fault << " (status "
                          << status << ")";
    }
    std::printf("damaged sets: %ld cases, %ld clean, %ld fatal exits, %ld crashes, %ld overruns, "
                "%ld hangs\n",
                tally.cases, tally.clean, tally.fatal, tally.crashes, tally.overruns, tally.hangs);
    EXPECT_EQ(tally.crashes, 0);
    EXPECT_EQ(tally.overruns, 0);
    EXPECT_EQ(tally.hangs, 0);
}

}  // namespace
