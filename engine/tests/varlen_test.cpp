// Variable-length records and free space: allocation, release with merging,
// rewrites that split, reads, and a checker that walks the file on disk and
// compares its free areas with the free-space index.
#include "engine/varlen.h"

#include "engine/engine.h"
#include "engine/filectl.h"
#include "engine/memory.h"
#include "engine/tests/engine_fixture.h"
#include "engine/tests/varlen_walk.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using enginetest::EngineTest;
using namespace varlenwalk;

constexpr COUNT kDat = 1;
const char* const kName = "var.dat";

class VarlenTest : public EngineTest {
protected:
    void SetUp() override {
        // The file is created afresh for each test with record length 20, which also figures in
        // the rule for splitting areas.
        start(6, 16, 4);
        ASSERT_EQ(CREDAT(kDat, kName, 20, 0, VLENGTH | NORES), 0);
    }
    CTFILE* file() { return ctfcbhdr[kDat]; }
    void reopen() {
        ASSERT_EQ(CLSFIL(kDat, 0), 0);
        ASSERT_EQ(OPNFIL(kDat, kName, VLENGTH), 0);
    }
    // Closes, walks the file and compares the walk with the free-space
    // index (entries, count) after reopening.
    Walk check() {
        EXPECT_EQ(CLSFIL(kDat, 0), 0);
        Walk w = walk_file(dir.file(kName));
        EXPECT_TRUE(w.ok) << w.problem;
        EXPECT_EQ(OPNFIL(kDat, kName, VLENGTH), 0);
        std::vector<std::pair<LONG, LONG>> idx = index_entries(kDat);
        std::set<std::pair<LONG, LONG>> listed(idx.begin(), idx.end());
        // A set drops repeats, so only the difference in size reveals a double entry.
        EXPECT_EQ(listed.size(), idx.size()) << "an area listed twice";
        EXPECT_EQ(listed, w.free_areas);
        EXPECT_EQ(IDXENT(kDat), LONG(idx.size()));
        return w;
    }
    // Allocates and then writes, the pair of calls every live record needs. The area's total is
    // the record length plus a 10-byte header, so 40 bytes of data take 50.
    LONG add(const std::vector<UTEXT>& rec) {
        LONG pos = NEWVREC(kDat, VRLEN(rec.size()));
        EXPECT_NE(pos, 0) << uerr_cod;
        EXPECT_EQ(WRTVREC(kDat, pos, rec.data(), VRLEN(rec.size())), 0);
        return pos;
    }
    VHDR header(LONG pos) {
        VHDR h;
        EXPECT_EQ(getvhdr(file(), pos, &h), 0);
        return h;
    }
};

std::vector<UTEXT> bytes(size_t n, UTEXT fill) { return std::vector<UTEXT>(n, fill); }

TEST_F(VarlenTest, HeaderCodecAndKeyOrder) {
    VHDR h;
    h.recmrk = VMARK_FREE;
    h.trclen = 0x01020304;
    h.urclen = 7;
    h.supmbr = 9;
    h.phylnk = -1;
    UTEXT img[VHDR_SUPER];
    // Header fields are stored low byte first: the mark in two bytes, then total, used length,
    // member number and link in four each, 18 in all.
    encode_vhdr(h, img, VHDR_SUPER);
    const UTEXT want[VHDR_SUPER] = {0xFD, 0xFD, 4, 3, 2, 1, 7, 0, 0, 0, 9, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(std::vector<UTEXT>(img, img + 18), std::vector<UTEXT>(want, want + 18));
    VHDR back;
    decode_vhdr(img, VHDR_SUPER, back);
    EXPECT_EQ(back.trclen, h.trclen);
    EXPECT_EQ(back.phylnk, -1);

    UTEXT key[FREE_KEY_LENGTH];
    // Key values are stored high byte first, unlike the header, so that comparing bytes also
    // compares numbers. The leading four bytes are the member number, 0 in a plain file.
    EXPECT_EQ(frmlkey(file(), key, 0x10203, 0x40506), 12);
    const UTEXT kwant[12] = {0, 0, 0, 0, 0, 1, 2, 3, 0, 4, 5, 6};
    EXPECT_EQ(std::vector<UTEXT>(key, key + 12), std::vector<UTEXT>(kwant, kwant + 12));

    for (UCOUNT mark : {VMARK_ACTIVE, VMARK_FREE, VMARK_MEMBER_FREE, VMARK_RESOURCE, VMARK_NODE}) {
        h.recmrk = mark;
        EXPECT_EQ(chkvhdr(&h), 0);
    }
    h.recmrk = 0x1234;
    EXPECT_EQ(chkvhdr(&h), VMRK_ERR);
}

TEST_F(VarlenTest, OnlyAFollowingFreeAreaIsMerged) {
    // Later first, then earlier: one area.
    LONG a = add(bytes(40, 'a'));
    LONG b = add(bytes(40, 'b'));
    add(bytes(40, 'c'));  // keeps b from the end
    ASSERT_EQ(RETVREC(kDat, b), 0);
    // When a is released, the area right behind it is already free, so both become one of 50 + 50
    // = 100 and the entry for b must go.
    ASSERT_EQ(RETVREC(kDat, a), 0);
    EXPECT_EQ(header(a).trclen, 100);
    EXPECT_EQ(header(a).recmrk, VMARK_FREE);
    Walk w = check();
    EXPECT_EQ(w.free_areas, (std::set<std::pair<LONG, LONG>>{{100, a}}));

    // Earlier first, then later: two areas.
    LONG d = add(bytes(40, 'd'));  // takes the merged 100 (one record, no split)
    EXPECT_EQ(d, a);
    LONG e = add(bytes(40, 'e'));
    LONG f = add(bytes(40, 'f'));
    add(bytes(40, 'g'));
    ASSERT_EQ(RETVREC(kDat, e), 0);
    // Releasing f looks only at what follows it. The free area e in front stays separate, and so
    // does its index entry.
    ASSERT_EQ(RETVREC(kDat, f), 0);
    w = check();
    EXPECT_EQ(w.free_areas, (std::set<std::pair<LONG, LONG>>{{50, e}, {50, f}}));
}

TEST_F(VarlenTest, ReusedAreaKeepsItsHeaderUntilWrittenThenSplits) {
    LONG big = add(bytes(290, 'x'));  // total 300
    add(bytes(10, 'y'));
    ASSERT_EQ(RETVREC(kDat, big), 0);

    LONG pos = NEWVREC(kDat, 100);
    ASSERT_EQ(pos, big);
    VHDR h = header(pos);
    EXPECT_EQ(h.recmrk, VMARK_FREE);  // the writer sets it
    EXPECT_EQ(h.trclen, 300);
    // The entry leaves the index at allocation, before any data arrives, so a second request
    // cannot get the same area.
    EXPECT_EQ(IDXENT(kDat), 0);

    std::vector<UTEXT> rec = bytes(100, 'r');
    ASSERT_EQ(WRTVREC(kDat, pos, rec.data(), 100), 0);
    h = header(pos);
    EXPECT_EQ(h.recmrk, VMARK_ACTIVE);
    EXPECT_EQ(h.trclen, 110);
    EXPECT_EQ(h.urclen, 100);
    // The new record needs 100 + 10 bytes, so the rest begins at pos + 110 with 300 - 110 = 190
    // bytes and a header of its own.
    VHDR rest = header(pos + 110);
    EXPECT_EQ(rest.recmrk, VMARK_FREE);
    EXPECT_EQ(rest.trclen, 190);
    Walk w = check();
    EXPECT_EQ(w.free_areas, (std::set<std::pair<LONG, LONG>>{{190, pos + 110}}));
}

TEST_F(VarlenTest, SmallRemainderIsNotSplitOff) {
    // Remainders at the bound: 64 is kept, 65 (above reclen + 10 too) split.
    for (VRLEN remainder : {64, 65}) {
        LONG area = add(bytes(200, 'x'));
        add(bytes(10, 'y'));
        ASSERT_EQ(RETVREC(kDat, area), 0);
        // The area totals 210. A remainder of 64 gives a length of 136 and the whole 210 stays
        // with the record; 65 gives 135, and the record shrinks to 145.
        VRLEN len = 210 - 10 - remainder;
        LONG pos = NEWVREC(kDat, len);
        ASSERT_EQ(pos, area);
        std::vector<UTEXT> rec = bytes(size_t(len), 'r');
        ASSERT_EQ(WRTVREC(kDat, pos, rec.data(), len), 0);
        EXPECT_EQ(header(pos).trclen, remainder == 64 ? 210 : len + 10) << remainder;
    }
    check();
}

TEST_F(VarlenTest, ReadsAndTheirErrors) {
    std::vector<UTEXT> rec(57);
    for (size_t i = 0; i < rec.size(); ++i) rec[i] = UTEXT(i);
    LONG pos = add(rec);
    LONG small = add(bytes(20, 's'));
    // The filler shows that a refused read leaves the buffer alone.
    std::vector<UTEXT> buf(57, 0xEE);
    EXPECT_EQ(RDVREC(kDat, pos, buf.data(), 56), BFSZ_ERR);
    EXPECT_EQ(buf, std::vector<UTEXT>(57, 0xEE));  // nothing read
    EXPECT_EQ(RDVREC(kDat, pos, buf.data(), 57), 0);
    EXPECT_EQ(buf, rec);
    EXPECT_EQ(GTVLEN(kDat, pos), 57);
    EXPECT_EQ(RDVREC(kDat, 0, buf.data(), 57), ZREC_ERR);
    EXPECT_EQ(RDVREC(kDat, pos, nullptr, 57), DNUL_ERR);
    // GTVLEN has no separate error result: it returns 0 and leaves the reason in uerr_cod.
    EXPECT_EQ(GTVLEN(kDat, 0), 0);
    EXPECT_EQ(uerr_cod, ZREC_ERR);

    // Added before the release, because a small record requested afterwards could be given the
    // area just freed.
    add(bytes(5, 'z'));
    ASSERT_EQ(RETVREC(kDat, pos), 0);
    EXPECT_EQ(GTVLEN(kDat, pos), 0);
    EXPECT_EQ(uerr_cod, VACT_ERR);
    EXPECT_EQ(RDVREC(kDat, pos, buf.data(), 57), VZRO_ERR);  // a free area's used length is 0

    // Writes: position 0, no buffer, an area too small.
    std::vector<UTEXT> large = bytes(21, 'l');
    EXPECT_EQ(WRTVREC(kDat, 0, large.data(), 21), VPOS_ERR);
    EXPECT_EQ(WRTVREC(kDat, small, nullptr, 21), DNUL_ERR);
    // The area totals 30 bytes, while 21 bytes of data and their header need 31.
    EXPECT_EQ(WRTVREC(kDat, small, large.data(), 21), VSML_ERR);
    EXPECT_EQ(TSTVREC(), 0);
}

TEST_F(VarlenTest, FixedLengthFilesAreRefused) {
    ASSERT_EQ(CREDAT(2, "fixed.dat", 32, 0, NORES), 0);
    EXPECT_EQ(NEWVREC(2, 10), 0);
    EXPECT_EQ(uerr_cod, FMOD_ERR);
    EXPECT_EQ(GTVLEN(2, 128), 0);
    EXPECT_EQ(uerr_cod, FMOD_ERR);
    // The length alone fits a signed 32-bit number, but adding the 10-byte header passes
    // 2147483647.
    EXPECT_EQ(NEWVREC(kDat, 0x7FFFFFF8), 0);
    EXPECT_EQ(uerr_cod, VOVR_ERR);
}

TEST_F(VarlenTest, FreeEntryOnAnAreaNotMarkedFreeIsDamage) {
    LONG a = add(bytes(50, 'a'));
    add(bytes(10, 'b'));
    ASSERT_EQ(RETVREC(kDat, a), 0);
    // Damage: the free area is marked active behind the index's back.
    VHDR h = header(a);
    h.recmrk = VMARK_ACTIVE;
    ASSERT_EQ(putvhdr(file(), a, &h), 0);
    // The request for 40 bytes fits the listed area of 60, so the index offers it. NEWVREC then
    // checks the mark in the file and refuses, rather than handing out an area that may hold live
    // data.
    EXPECT_EQ(NEWVREC(kDat, 40), 0);
    EXPECT_EQ(uerr_cod, VFRE_ERR);
    EXPECT_EQ(IDXENT(kDat), 1);  // the entry stays; the area is untouched
    EXPECT_EQ(header(a).recmrk, VMARK_ACTIVE);
}

TEST_F(VarlenTest, ReadOnlyFileRefusesChanges) {
    LONG a = add(bytes(30, 'a'));
    ASSERT_EQ(CLSFIL(kDat, 0), 0);
    ASSERT_EQ(OPNFIL(kDat, kName, VLENGTH | READFIL), 0);
    EXPECT_EQ(NEWVREC(kDat, 10), 0);
    EXPECT_EQ(uerr_cod, REDF_ERR);
    EXPECT_EQ(RETVREC(kDat, a), REDF_ERR);
    std::vector<UTEXT> buf(30);
    // Reading is not affected by the mode.
    EXPECT_EQ(RDVREC(kDat, a, buf.data(), 30), 0);
}

// Long random sequences of adds, deletes and rewrites (in place when the
// area holds the new length, else moved); after each round the file is
// walked on disk and must agree with the free-space index and the model.
TEST_F(VarlenTest, RandomSequencesKeepTheSpaceIndexExact) {
    std::mt19937 rng(20261221);
    std::map<LONG, std::vector<UTEXT>> model;
    auto random_record = [&]() {
        std::uniform_int_distribution<int> len(1, 700);
        std::vector<UTEXT> r(size_t(len(rng)));
        UTEXT seed = UTEXT(rng());
        // The step of 7 is odd, so the pattern passes through all 256 byte values before it
        // repeats, and shifted or swapped data shows up.
        for (size_t i = 0; i < r.size(); ++i) r[i] = UTEXT(seed + i * 7);
        return r;
    };
    // Needs a non-empty model, which the forced adds below five records guarantee.
    auto pick = [&]() {
        auto it = model.begin();
        std::advance(it, std::uniform_int_distribution<size_t>(0, model.size() - 1)(rng));
        return it;
    };
    for (int round = 0; round < 6; ++round) {
        for (int step = 0; step < 400; ++step) {
            int op = std::uniform_int_distribution<int>(0, 9)(rng);
            // Of ten draws, four add, three delete and three rewrite.
            if (model.size() < 5 || op < 4) {
                std::vector<UTEXT> r = random_record();
                LONG pos = add(r);
                ASSERT_NE(pos, 0);
                ASSERT_EQ(model.count(pos), 0u) << "an area handed out twice";
                model[pos] = r;
            } else if (op < 7) {
                auto it = pick();
                ASSERT_EQ(RETVREC(kDat, it->first), 0) << uerr_cod;
                model.erase(it);
            } else {
                auto it = pick();
                std::vector<UTEXT> r = random_record();
                LONG pos = it->first;
                // The area's total counts, not the present used length, so a record may grow into
                // slack left by an earlier write. An area of 110 takes up to 100 bytes.
                if (VRLEN(r.size()) + VHDR_PLAIN <= header(pos).trclen) {
                    ASSERT_EQ(WRTVREC(kDat, pos, r.data(), VRLEN(r.size())), 0);
                    it->second = r;
                } else {
                    // The new copy is written before the old area is released, so the two can
                    // never overlap. The model is updated in the same order.
                    LONG moved = add(r);
                    ASSERT_EQ(RETVREC(kDat, pos), 0);
                    model.erase(it);
                    model[moved] = r;
                }
            }
        }
        Walk w = check();
        // Equal counts together with the lookups below mean that the file holds the model's
        // records and no others.
        ASSERT_EQ(w.active.size(), model.size());
        for (const auto& [pos, rec] : model) {
            ASSERT_EQ(w.active.count(pos), 1u);
            std::vector<UTEXT> buf(rec.size());
            ASSERT_EQ(RDVREC(kDat, pos, buf.data(), VRLEN(buf.size())), 0);
            ASSERT_EQ(buf, rec);
        }
        // The nodes of the free-space index lie in the same file as the records, so the walk must
        // meet some of them.
        EXPECT_GT(w.nodes, 0);
    }
}

TEST_F(VarlenTest, ResourcesTakeWholeAreas) {
    ASSERT_EQ(CREDAT(2, "res.dat", 20, 0, VLENGTH), 0);  // resources enabled
    LONG big = NEWVREC(2, 400);
    ASSERT_NE(big, 0);
    std::vector<UTEXT> r = bytes(400, 'q');
    ASSERT_EQ(WRTVREC(2, big, r.data(), 400), 0);
    // A live record behind the big area keeps it away from the end of the file, so that releasing
    // it leaves a free area in the middle.
    LONG after = NEWVREC(2, 10);
    ASSERT_EQ(WRTVREC(2, after, r.data(), 10), 0);
    ASSERT_EQ(RETVREC(2, big), 0);
    // The body starts with two 4-byte numbers, stored low byte first as 5 and 1, followed by the
    // name "n" with its zero and 40 bytes of content.
    std::vector<UTEXT> body(8 + 2 + 40, 0);
    body[0] = 5;
    body[4] = 1;
    body[8] = 'n';
    ASSERT_EQ(ADDRES(2, body.data(), VRLEN(body.size())), 0);
    VHDR h;
    ASSERT_EQ(getvhdr(ctfcbhdr[2], big, &h), 0);
    EXPECT_EQ(h.recmrk, VMARK_RESOURCE);
    // The 50-byte body and its header use 60 of the 410 bytes. A data record would have the
    // remaining 350 split off; a resource keeps them.
    EXPECT_EQ(h.trclen, 410);  // the whole reused area
    // Only the leading part of the body is needed to find the resource again, so the same buffer
    // serves as its key.
    ASSERT_EQ(DELRES(2, body.data()), 0);
    ASSERT_EQ(getvhdr(ctfcbhdr[2], big, &h), 0);
    EXPECT_EQ(h.recmrk, VMARK_FREE);
    ASSERT_EQ(CLSFIL(2, 0), 0);
    Walk w = walk_file(dir.file("res.dat"));
    EXPECT_TRUE(w.ok) << w.problem;
}

}  // namespace
