// ISAM operations on variable-length data files: add, rewrite (shrink,
// grow into a following free area, move), delete, whole-record reads, the
// deferred key check, and the physical order of the areas.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/filectl.h"
#include "engine/isam.h"
#include "engine/memory.h"
#include "engine/varlen.h"
#include "engine/tests/isam_fixtures.h"
#include "engine/tests/varlen_walk.h"
#include "testsupport/temp_dir.h"

namespace {

using Record = std::vector<char>;

// Records of a 16-byte fixed part: a unique key in bytes 0-5, a key with
// duplicates in byte 6; the variable part follows.
class IsamVarlen : public ::testing::Test {
protected:
    static constexpr UCOUNT FIXED = 16;
    void SetUp() override {
        ASSERT_EQ(isamtest::editor_init(), 0);
        ifil_ = IFIL{"vrecs", -1, FIXED, 0, VLENGTH, 2, 0, 0, idx_, nullptr, nullptr, -1};
        ASSERT_EQ(CREIFIL(&ifil_), 0) << isam_err;
        d_ = ifil_.tfilno;
    }
    void TearDown() override { CLISAM(); }

    static Record rec(const char* key, char group, size_t total, char fill = 'v') {
        Record r(total, fill);
        std::memcpy(&r[0], key, 6);
        r[6] = group;
        return r;
    }
    COUNT add(Record r) { return ADDVREC(d_, r.data(), VRLEN(r.size())); }
    VHDR header(LONG pos) {
        VHDR h;
        EXPECT_EQ(getvhdr(ctfcbhdr[d_], pos, &h), 0);
        return h;
    }
    Record whole(VRLEN size) {
        Record r(size_t(size), 0);
        EXPECT_EQ(REDVREC(d_, r.data(), size), 0) << isam_err;
        return r;
    }
    COUNT find(const char* key, Record& fixed) {
        fixed.assign(FIXED, 0);
        char k[6];
        std::memcpy(k, key, 6);
        return EQLREC(COUNT(d_ + 1), k, fixed.data());
    }

    inline static const ISEG seg1_[] = {{0, 6, 0}};
    inline static const ISEG seg2_[] = {{6, 1, 0}};
    inline static const IIDX idx_[] = {
        {6, 0, 0, 0, 32, 1, seg1_, nullptr, nullptr, nullptr, nullptr},
        {5, 0, 1, 0, 32, 1, seg2_, nullptr, nullptr, nullptr, nullptr},
    };
    testsupport::ScopedTempDir dir_;
    IFIL ifil_{};
    COUNT d_ = 0;
};

TEST_F(IsamVarlen, AddNeedsTheFixedPartAndReadsBack) {
    EXPECT_EQ(add(rec("AAAAAA", 'g', FIXED)), 0);
    EXPECT_EQ(add(rec("BBBBBB", 'g', FIXED - 1)), 149);
    EXPECT_EQ(isam_err, 149);
    Record r = rec("CCCCCC", 'h', 300, 'c');
    ASSERT_EQ(add(r), 0);
    EXPECT_EQ(GETVLEN(d_), 300);
    EXPECT_EQ(whole(300), r);

    Record fixed;
    ASSERT_EQ(find("AAAAAA", fixed), 0);
    EXPECT_EQ(GETVLEN(d_), FIXED);
    ASSERT_EQ(find("CCCCCC", fixed), 0);
    EXPECT_EQ(fixed, Record(r.begin(), r.begin() + FIXED));
    Record shorter(299, 'x');
    EXPECT_EQ(REDVREC(d_, shorter.data(), 299), BFSZ_ERR);
    EXPECT_EQ(shorter, Record(299, 'x'));  // nothing read
    EXPECT_EQ(whole(300), r);
    EXPECT_EQ(REDVREC(d_, nullptr, 300), DNUL_ERR);
    EXPECT_EQ(ADDREC(d_, r.data()), FMOD_ERR);
}

TEST_F(IsamVarlen, RewriteShrinksInPlaceGrowsIntoFreeSpaceOrMoves) {
    ASSERT_EQ(add(rec("AAAAAA", 'g', 200)), 0);
    ASSERT_EQ(add(rec("BBBBBB", 'g', 100)), 0);
    ASSERT_EQ(add(rec("CCCCCC", 'g', 50)), 0);
    Record fixed;
    ASSERT_EQ(find("BBBBBB", fixed), 0);
    const LONG b = GETCURP(d_);

    // Shorter: same position.
    Record shrunk = rec("BBBBBB", 'k', 60, 's');
    ASSERT_EQ(RWTVREC(d_, shrunk.data(), 60), 0);
    EXPECT_EQ(GETCURP(d_), b);
    EXPECT_EQ(whole(60), shrunk);

    // Longer with free space right after it: joins it in place.
    ASSERT_EQ(find("AAAAAA", fixed), 0);
    const LONG a = GETCURP(d_);
    ASSERT_EQ(LONG(a + header(a).trclen), b);
    ASSERT_EQ(find("BBBBBB", fixed), 0);
    ASSERT_EQ(DELVREC(d_), 0);
    const LONG free_entries = IDXENT(d_);
    ASSERT_EQ(find("AAAAAA", fixed), 0);
    Record grown = rec("AAAAAA", 'g', 250, 'G');
    ASSERT_EQ(RWTVREC(d_, grown.data(), 250), 0);
    EXPECT_EQ(GETCURP(d_), a);
    EXPECT_GE(header(a).trclen, 260);
    EXPECT_LE(IDXENT(d_), free_entries);
    EXPECT_EQ(whole(250), grown);

    // Longer without room after it: moves, the old space becomes free.
    ASSERT_EQ(find("CCCCCC", fixed), 0);
    const LONG c = GETCURP(d_);
    Record moved = rec("CCCCCC", 'm', 900, 'M');
    ASSERT_EQ(RWTVREC(d_, moved.data(), 900), 0);
    EXPECT_NE(GETCURP(d_), c);
    EXPECT_EQ(header(c).recmrk, VMARK_FREE);
    ASSERT_EQ(find("CCCCCC", fixed), 0);
    EXPECT_EQ(whole(900), moved);
    char g[5] = {'m'};  // the group and a zero position
    Record via_dup(FIXED);
    ASSERT_EQ(GTEREC(COUNT(d_ + 2), g, via_dup.data()), 0);
    EXPECT_EQ(via_dup[0], 'C');
}

// Long random sequences of adds, rewrites that shrink, grow into the free
// area after them or move, and deletes: after every round the file on disk
// walks cleanly, its free areas are exactly the space index's entries, and
// every record reads back through its key.
TEST_F(IsamVarlen, RandomSequencesKeepRecordsKeysAndFreeSpaceExact) {
    std::mt19937 rng(20261226);
    std::map<std::string, Record> model;
    int next = 0;
    auto random_record = [&](const std::string& key) {
        Record r = rec(key.c_str(), char('a' + rng() % 4),
                       FIXED + std::uniform_int_distribution<size_t>(0, 400)(rng), char('a' + rng() % 26));
        return r;
    };
    auto pick = [&]() {
        auto it = model.begin();
        std::advance(it, std::uniform_int_distribution<size_t>(0, model.size() - 1)(rng));
        return it;
    };
    for (int round = 0; round < 5; ++round) {
        for (int step = 0; step < 300; ++step) {
            const int op = std::uniform_int_distribution<int>(0, 9)(rng);
            if (model.size() < 8 || op < 4) {
                char key[16];
                std::snprintf(key, sizeof key, "K%05d", next++);
                Record r = random_record(key);
                ASSERT_EQ(add(r), 0) << isam_err;
                model[key] = r;
            } else {
                auto it = pick();
                Record fixed;
                ASSERT_EQ(find(it->first.c_str(), fixed), 0) << it->first;
                if (op < 7) {
                    Record r = random_record(it->first);
                    ASSERT_EQ(RWTVREC(d_, r.data(), VRLEN(r.size())), 0) << isam_err;
                    it->second = r;
                } else {
                    ASSERT_EQ(DELVREC(d_), 0) << isam_err;
                    model.erase(it);
                }
            }
        }
        ASSERT_EQ(CLIFIL(&ifil_), 0);
        varlenwalk::Walk w = varlenwalk::walk_file(dir_.file("vrecs.dat"));
        ASSERT_TRUE(w.ok) << w.problem;
        ASSERT_EQ(OPNIFIL(&ifil_), 0);
        d_ = ifil_.tfilno;
        const std::vector<std::pair<LONG, LONG>> entries = varlenwalk::index_entries(d_);
        const std::set<std::pair<LONG, LONG>> listed(entries.begin(), entries.end());
        EXPECT_EQ(listed, w.free_areas);
        EXPECT_EQ(entries.size(), w.free_areas.size()) << "an area listed twice";
        // The active areas are the records (resources have marks of their own).
        EXPECT_EQ(w.active.size(), model.size());
        EXPECT_EQ(IDXENT(COUNT(d_ + 1)), LONG(model.size()));
        EXPECT_EQ(IDXENT(COUNT(d_ + 2)), LONG(model.size()));
        for (const auto& [key, r] : model) {
            Record fixed;
            ASSERT_EQ(find(key.c_str(), fixed), 0) << key;
            ASSERT_EQ(w.active.count(GETCURP(d_)), 1u) << key;
            EXPECT_EQ(whole(VRLEN(r.size())), r) << key;
        }
    }
}

TEST_F(IsamVarlen, JoiningRemovesTheFreeEntryBeforeClaimingTheSpace) {
    ASSERT_EQ(add(rec("AAAAAA", 'g', 100)), 0);
    ASSERT_EQ(add(rec("BBBBBB", 'g', 100)), 0);
    ASSERT_EQ(add(rec("CCCCCC", 'g', 100)), 0);
    Record fixed;
    ASSERT_EQ(find("BBBBBB", fixed), 0);
    ASSERT_EQ(DELVREC(d_), 0);
    ASSERT_EQ(find("AAAAAA", fixed), 0);
    const LONG a = GETCURP(d_);
    const VRLEN before = header(a).trclen;

    // The free-space index cannot be read: the join fails with 146 and the
    // record's area is as it was.
    CTFILE* f = ctfcbhdr[d_];
    const LONG root = f->root;
    f->root = a;  // an active record is no node
    Record grown = rec("AAAAAA", 'g', 180, 'G');
    EXPECT_EQ(RWTVREC(d_, grown.data(), 180), 146);
    f->root = root;
    EXPECT_EQ(header(a).trclen, before);
    EXPECT_EQ(IDXENT(d_), 1);

    // An entry already missing (4) is accepted.
    UTEXT key[FREE_KEY_LENGTH];
    const LONG b = a + before;
    frmlkey(f, key, header(b).trclen, b);
    ASSERT_EQ(DELCHK(d_, key, b), 0);
    ASSERT_EQ(find("AAAAAA", fixed), 0);
    ASSERT_EQ(RWTVREC(d_, grown.data(), 180), 0);
    EXPECT_EQ(GETCURP(d_), a);
    EXPECT_EQ(whole(180), grown);
}

// Failures at the second index: an add gives its space back, a rewrite
// that was to move gives the new space back and keeps the record, a delete
// puts the first index's key back; the keys are as before every time.
TEST_F(IsamVarlen, FailedChangesAreUndone) {
    CLISAM();
    ASSERT_EQ(isamtest::editor_init(), 0);
    // The duplicates index first, so that the unique one fails second.
    static const IIDX swapped[] = {idx_[1], idx_[0]};
    IFIL f{"undo", -1, FIXED, 0, VLENGTH, 2, 0, 0, swapped, nullptr, nullptr, -1};
    ASSERT_EQ(CREIFIL(&f), 0) << isam_err;
    const COUNT d = f.tfilno;
    const COUNT by_group = COUNT(d + 1), by_key = COUNT(d + 2);
    auto keys = [&]() {
        std::string out;
        for (COUNT k : {by_group, by_key}) {
            TEXT key[8];
            for (LONG pos = FRSKEY(k, key); pos != 0; pos = NXTKEY(k, key))
                out += std::string(key, size_t(tstfnm(k)->length)) + "@" + std::to_string(pos) + ",";
            out += "|";
        }
        return out;
    };
    Record a = rec("AAAAAA", 'g', 40, 'a'), b = rec("BBBBBB", 'h', 40, 'b');
    ASSERT_EQ(ADDVREC(d, a.data(), VRLEN(a.size())), 0);
    ASSERT_EQ(ADDVREC(d, b.data(), VRLEN(b.size())), 0);
    const LONG pb = GETCURP(d);
    const std::string before = keys();

    // Add: the unique key exists.
    Record again = rec("AAAAAA", 'k', 300, 'x');
    const LONG end = GETFIL(d, 10);  // no free area holds 300 bytes: the add extends
    EXPECT_EQ(ADDVREC(d, again.data(), VRLEN(again.size())), KDUP_ERR);
    EXPECT_EQ(isam_fil, by_key);
    EXPECT_EQ(keys(), before);
    EXPECT_EQ(GETCURP(d), pb);
    const LONG given_back = NEWVREC(d, 300);  // the add's area is free again
    EXPECT_EQ(given_back, end);
    ASSERT_EQ(RETVREC(d, given_back), 0);

    // Rewrite that grows past the free space and would move: B's new unique
    // key is A's.
    Record grown = rec("AAAAAA", 'k', 500, 'y');
    const LONG end2 = GETFIL(d, 10);
    EXPECT_EQ(RWTVREC(d, grown.data(), VRLEN(grown.size())), KDUP_ERR);
    EXPECT_EQ(isam_fil, by_key);
    EXPECT_EQ(keys(), before);
    EXPECT_EQ(GETCURP(d), pb);
    Record whole_b(b.size());
    ASSERT_EQ(REDVREC(d, whole_b.data(), VRLEN(whole_b.size())), 0);
    EXPECT_EQ(whole_b, b);
    VHDR h;
    ASSERT_EQ(getvhdr(ctfcbhdr[d], pb, &h), 0);
    EXPECT_EQ(h.recmrk, VMARK_ACTIVE);
    const LONG moved_to = NEWVREC(d, 500);  // the space taken for the move is free
    EXPECT_EQ(moved_to, end2);
    ASSERT_EQ(RETVREC(d, moved_to), 0);

    // Delete with the second index's key already missing.
    char bkey[6];
    std::memcpy(bkey, "BBBBBB", 6);
    ASSERT_EQ(DELCHK(by_key, bkey, pb), 0);
    const std::string damaged = keys();
    EXPECT_EQ(DELVREC(d), KDEL_ERR);
    EXPECT_EQ(isam_fil, by_key);
    EXPECT_EQ(keys(), damaged);
    ASSERT_EQ(REDVREC(d, whole_b.data(), VRLEN(whole_b.size())), 0);
    EXPECT_EQ(whole_b, b);
}

TEST_F(IsamVarlen, DeleteRemovesKeysAndADeletedRecordIsNotChangedAgain) {
    ASSERT_EQ(add(rec("AAAAAA", 'g', 40)), 0);
    ASSERT_EQ(add(rec("BBBBBB", 'g', 40)), 0);
    Record fixed;
    ASSERT_EQ(find("AAAAAA", fixed), 0);
    const LONG a = GETCURP(d_);
    ASSERT_EQ(DELVREC(d_), 0);
    EXPECT_EQ(GETCURP(d_), a);
    EXPECT_EQ(find("AAAAAA", fixed), 101);
    EXPECT_EQ(IDXENT(COUNT(d_ + 2)), 1);
    // The current record is free space now.
    ctfcbhdr[d_]->curp = a;
    const LONG free_entries = IDXENT(d_);
    EXPECT_EQ(DELVREC(d_), 114);
    Record again = rec("AAAAAA", 'g', 40);
    EXPECT_EQ(RWTVREC(d_, again.data(), 40), 114);
    EXPECT_EQ(IDXENT(d_), free_entries);  // never listed twice
    ctfcbhdr[d_]->curp = 0;
    EXPECT_EQ(DELVREC(d_), 100);
    EXPECT_EQ(GETVLEN(d_), 0);
    EXPECT_EQ(isam_err, 100);
    EXPECT_EQ(REDVREC(d_, again.data(), 40), 100);
}

// An index on a delimited field after the fixed part: the keyed read reads
// the fixed part and leaves the record check to the whole-record read.
TEST_F(IsamVarlen, FieldIndexDefersTheKeyCheckToTheWholeRead) {
    CLISAM();
    ASSERT_EQ(isamtest::editor_init(), 0);
    static const ISEG field_seg[] = {{0, 6, 4}};
    static const IIDX field_idx[] = {{6, 0, 0, 0, 32, 1, field_seg, nullptr, nullptr, nullptr, nullptr}};
    IFIL f{"fields", -1, FIXED, 0, VLENGTH, 1, 0, 0, field_idx, nullptr, nullptr, -1};
    ASSERT_EQ(CREIFIL(&f), 0) << isam_err;
    const COUNT fd = f.tfilno;
    auto record = [](const char* field) {
        const size_t length = std::strlen(field) + 1;
        Record r(FIXED + length, 'f');
        std::memcpy(r.data() + FIXED, field, length);
        return r;
    };
    Record a = record("alpha"), b = record("bravo");
    ASSERT_EQ(ADDVREC(fd, a.data(), VRLEN(a.size())), 0);
    ASSERT_EQ(ADDVREC(fd, b.data(), VRLEN(b.size())), 0);

    Record fixed(FIXED);
    char key[6] = {'b', 'r', 'a', 'v', 'o', ' '};
    ASSERT_EQ(EQLREC(COUNT(fd + 1), key, fixed.data()), 0);
    Record whole_rec(b.size());
    ASSERT_EQ(REDVREC(fd, whole_rec.data(), VRLEN(whole_rec.size())), 0);
    EXPECT_EQ(whole_rec, b);

    // The variable part changes behind the index's back: the deferred check
    // of the next whole-record read refuses the record.
    ASSERT_EQ(EQLREC(COUNT(fd + 1), key, fixed.data()), 0);
    Record changed = record("bravX");
    ASSERT_EQ(WRTVREC(fd, GETCURP(fd), changed.data(), VRLEN(changed.size())), 0);
    EXPECT_EQ(REDVREC(fd, whole_rec.data(), VRLEN(whole_rec.size())), 160);
    // The check was used up: a plain read again succeeds.
    EXPECT_EQ(REDVREC(fd, whole_rec.data(), VRLEN(whole_rec.size())), 0);

    // The deferred check belongs to its data file: a whole-record read of
    // another file in between neither applies it nor uses it up.
    IFIL g{"fields2", -1, FIXED, 0, VLENGTH, 1, 0, 0, field_idx, nullptr, nullptr, -1};
    ASSERT_EQ(CREIFIL(&g), 0) << isam_err;
    const COUNT gd = g.tfilno;
    Record c = record("charlie");
    ASSERT_EQ(ADDVREC(gd, c.data(), VRLEN(c.size())), 0);
    ASSERT_EQ(EQLREC(COUNT(fd + 1), key, fixed.data()), 0);
    Record other(c.size());
    EXPECT_EQ(REDVREC(gd, other.data(), VRLEN(other.size())), 0);
    EXPECT_EQ(other, c);
    EXPECT_EQ(REDVREC(fd, whole_rec.data(), VRLEN(whole_rec.size())), 160);
}

TEST_F(IsamVarlen, PhysicalOrderSkipsFreeAreasAndNodes) {
    for (const char* k : {"AAAAAA", "BBBBBB", "CCCCCC", "DDDDDD"}) ASSERT_EQ(add(rec(k, 'g', 120)), 0);
    Record fixed;
    ASSERT_EQ(find("BBBBBB", fixed), 0);
    ASSERT_EQ(DELVREC(d_), 0);
    std::string seen;
    Record r(FIXED);
    COUNT rc = FRSREC(d_, r.data());
    while (rc == 0) {
        seen += r[0];
        rc = NXTREC(d_, r.data());
    }
    EXPECT_EQ(rc, 101);
    // The resource anchor and the description come first; records in file order.
    EXPECT_EQ(seen, "ACD");
    EXPECT_EQ(LSTREC(d_, r.data()), FMOD_ERR);
    ASSERT_EQ(FRSREC(d_, r.data()), 0);
    EXPECT_EQ(PRVREC(d_, r.data()), FMOD_ERR);
}

}  // namespace
