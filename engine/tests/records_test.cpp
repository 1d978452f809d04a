// Fixed-length records, the deleted-record chain and the lock table.
#include "engine/records.h"

#include "engine/le_codec.h"
#include "engine/memory.h"
#include "engine/tests/engine_fixture.h"

#include <fcntl.h>
#include <map>
#include <random>
#include <unistd.h>

namespace {

using enginetest::EngineTest;

// Shared setup for the record tests: one data file of 227-byte records, so each record position is
// a multiple of 227 (227, 454, 681 and so on).
class RecordTest : public EngineTest {
protected:
    static constexpr COUNT DAT = 0;
    static constexpr UCOUNT RECLEN = 227;

    void SetUp() override {
        // The engine has to be running before CREDAT. NORES leaves out the resource anchor, which
        // would otherwise take the first slot and move the positions these tests expect.
        start(3, 16, 4);
        ASSERT_EQ(CREDAT(DAT, "r.dat", RECLEN, 0, NORES), 0);
    }
    // Looks the control block up on each call, so a test that closes and reopens the file does not
    // keep a pointer from before the close.
    CTFILE* file() { return tstfnm(DAT); }
    // A new record holding one letter at byte 1.
    LONG add(char letter) {
        const LONG pos = NEWREC(DAT);
        // EXPECT and not ASSERT, because ASSERT can only be used in functions that return void.
        EXPECT_NE(pos, 0) << uerr_cod;
        std::vector<char> rec(RECLEN, letter);
        // Byte 0 is where a deleted record carries 0xFF, so an active record gets another value.
        rec[0] = 'A';
        EXPECT_EQ(WRTREC(DAT, pos, rec.data()), 0);
        return pos;
    }
};

TEST_F(RecordTest, DeletedRecordsAreReusedLastFirstThenTheFileGrows) {
    EXPECT_EQ(add('a'), 227);
    EXPECT_EQ(add('b'), 454);
    EXPECT_EQ(add('c'), 681);
    EXPECT_EQ(DATENT(DAT), 3);
    // The deletion order decides the chain: 681 goes last and becomes its top, with 454 and 227
    // below it.
    for (LONG p : {227, 454, 681}) ASSERT_EQ(RETREC(DAT, p), 0);
    EXPECT_EQ(DATENT(DAT), 0);
    EXPECT_EQ(file()->delstk, 681);

    // The chain on disk: 0xFF and the link to the record deleted before.
    std::vector<UTEXT> rec(RECLEN);
    // A deleted record can still be read by position, which lets the test look at the link bytes.
    ASSERT_EQ(REDREC(DAT, 681, rec.data()), 0);
    EXPECT_EQ(rec[0], 0xFF);
    // The link fills bytes 1 to 4, low byte first. 454 is 0xC6 + 1 * 256, so the two low bytes are
    // enough here.
    EXPECT_EQ(rec[1] | (rec[2] << 8), 454);
    EXPECT_EQ(rec[5], 'c');  // the rest keeps its old bytes

    EXPECT_EQ(NEWREC(DAT), 681);
    EXPECT_EQ(NEWREC(DAT), 454);
    EXPECT_EQ(NEWREC(DAT), 227);
    // With all three slots handed out again the chain is empty, so the next record must extend the
    // file, at 4 * 227 = 908.
    EXPECT_EQ(file()->delstk, 0);
    EXPECT_EQ(NEWREC(DAT), 908);
    EXPECT_EQ(DATENT(DAT), 4);
    // Each NEWREC takes a serial number, whether it reuses a slot or not: three through add and
    // four here make 7. Deletes take none.
    EXPECT_EQ(file()->sernum, 7);
    EXPECT_EQ(ct_gsrl, 7);
}

TEST_F(RecordTest, DeletingTheChainHeadTwiceIsRefusedWithoutCounting) {
    add('a');
    const LONG p = add('b');
    ASSERT_EQ(RETREC(DAT, p), 0);
    EXPECT_EQ(DATENT(DAT), 1);
    EXPECT_EQ(RETREC(DAT, p), DDRN_ERR);
    EXPECT_EQ(DATENT(DAT), 1);
    // The refused delete must not touch the head either. A record linked to itself would make the
    // chain endless.
    EXPECT_EQ(file()->delstk, p);
}

TEST_F(RecordTest, PositionAndBufferChecks) {
    const LONG p = add('a');
    std::vector<char> rec(RECLEN);
    EXPECT_EQ(REDREC(DAT, 0, rec.data()), ZREC_ERR);
    // numrec is the last byte in use, so numrec + 1 is the first position past the end.
    EXPECT_EQ(REDREC(DAT, file()->numrec + 1, rec.data()), LEOF_ERR);
    EXPECT_EQ(REDREC(DAT, p, nullptr), DNUL_ERR);
    EXPECT_EQ(WRTREC(DAT, p, nullptr), DNUL_ERR);
    EXPECT_EQ(RETREC(DAT, 0), ZREC_ERR);
    EXPECT_EQ(REDREC(5, p, rec.data()), FACS_ERR);

    ASSERT_EQ(CREIDX(1, "r.idx", 8, 0, 0, 0, 0, NORES), 0);
    EXPECT_EQ(NEWREC(1), 0);
    EXPECT_EQ(uerr_cod, FMOD_ERR);
    // Zero is also a valid count, so only uerr_cod tells this failure from an empty file.
    EXPECT_EQ(DATENT(1), 0);
    EXPECT_EQ(uerr_cod, FMOD_ERR);
}

TEST_F(RecordTest, ReadOnlyFileRefusesNewRecords) {
    add('a');
    ASSERT_EQ(CLSFIL(DAT, 0), 0);
    ASSERT_EQ(OPNFIL(DAT, "r.dat", READFIL), 0);
    EXPECT_EQ(NEWREC(DAT), 0);
    // NEWREC returns a position and reports its error through uerr_cod, while RETREC returns the
    // code itself.
    EXPECT_EQ(uerr_cod, REDF_ERR);
    EXPECT_EQ(RETREC(DAT, 227), REDF_ERR);
}

TEST_F(RecordTest, DamagedChainHeadIsRefusedAndTheChainKept) {
    add('a');
    const LONG p = add('b');
    ASSERT_EQ(RETREC(DAT, p), 0);
    struct Case {
        UTEXT mark;
        LONG link;
    } cases[] = {{'A', 0}, {0xFF, 5}, {0xFF, 300}, {0xFF, 0x7FFF0000}};
    for (const Case& c : cases) {
        std::vector<UTEXT> rec(RECLEN, 'x');
        rec[0] = c.mark;
        le::put_u32(&rec[1], uint32_t(c.link));
        // WRTREC accepts the deleted position, so the damage reaches the record while delstk still
        // points at it.
        ASSERT_EQ(WRTREC(DAT, p, rec.data()), 0);
        EXPECT_EQ(NEWREC(DAT), 0) << "link " << c.link;
        EXPECT_EQ(uerr_cod, DELFLG_ERR);
        // The two adds left a serial number here, so 0 shows that the failed call cleared it.
        EXPECT_EQ(ct_gsrl, 0);
        EXPECT_EQ(file()->delstk, p);
        EXPECT_EQ(DATENT(DAT), 1);
    }
}

TEST_F(RecordTest, SerialNumberWrapFailsAndRestoresTheCount) {
    add('a');
    // -1 is the last value before the counter wraps, so the next serial number would be 0.
    file()->sernum = -1;
    EXPECT_EQ(NEWREC(DAT), 0);
    EXPECT_EQ(uerr_cod, OVRFLW_ERR);
    EXPECT_EQ(DATENT(DAT), 1);
    EXPECT_EQ(ct_gsrl, 0);
}

TEST_F(RecordTest, FailedChainWriteLeavesChainAndCountAsBefore) {
    add('a');
    const LONG p = add('b');
    ASSERT_EQ(CLSFIL(DAT, 0), 0);
    // WRITETHRU makes the chain write reach the operating system within RETREC, so that the call
    // itself can report the failure.
    ASSERT_EQ(OPNFIL(DAT, "r.dat", WRITETHRU), 0);
    // Every write of the file now fails at the operating system.
    const int readonly = open("r.dat", O_RDONLY);
    ASSERT_GE(readonly, 0);
    // The engine keeps using the same descriptor number, which now refers to a read-only open of
    // the file.
    ASSERT_GE(dup2(readonly, file()->fd), 0);
    close(readonly);
    EXPECT_NE(RETREC(DAT, p), 0);
    EXPECT_EQ(file()->delstk, 0);
    EXPECT_EQ(DATENT(DAT), 2);
}

TEST_F(RecordTest, LockTableKeepsBucketsSortedAndReusesEntries) {
    // For file 0 and position 227, working modulo 16: 3 * 9 + 3 = 30, which gives bucket 14.
    EXPECT_EQ(ctuhash(0, 227), COUNT(((227u + 0u) * 11737u + 3731u) % 16u));
    // Two positions in one bucket (the hash repeats every 16 positions).
    const LONG a = 227, b = 227 + 16 * 9, c = 227 + 16 * 4;
    ASSERT_EQ(ctuhash(DAT, a), ctuhash(DAT, b));
    ASSERT_EQ(ctultbl(b, DAT, 3, 0), 0);
    ASSERT_EQ(ctultbl(a, DAT, 1, 0), 0);
    ASSERT_EQ(ctultbl(c, DAT, 11, 1), 0);
    ASSERT_EQ(ctultbl(a, DAT, 2, 1), 0);  // same entry, type and flag change
    const COUNT bucket = ctuhash(DAT, a);
    std::vector<LONG> order;
    for (LOKS* e = ct_locks[bucket]; e != nullptr; e = e->next) order.push_back(e->recbyt);
    EXPECT_EQ(order, (std::vector<LONG>{a, c, b}));
    EXPECT_EQ(ct_locks[bucket]->loktyp, 2);
    EXPECT_EQ(ct_locks[bucket]->isamflg, 1);
    // The tail pointer must still name the highest position after inserts at the front and in the
    // middle.
    EXPECT_EQ(ct_ltail[bucket]->recbyt, b);
    EXPECT_EQ(ctultbl(a, 9, 1, 0), FACS_ERR);  // not open: nothing stays
    ASSERT_EQ(ctuutbl(c, DAT), 0);
    order.clear();
    for (LOKS* e = ct_locks[bucket]; e != nullptr; e = e->next) order.push_back(e->recbyt);
    EXPECT_EQ(order, (std::vector<LONG>{a, b}));
    EXPECT_EQ(LOKREC(DAT, 1, a), 0);
}


// Seeded random adds, deletes, rewrites and reopens against a model of the
// active records and the deleted-record chain, with and without the
// resource anchor in the file: deleted records come back last first, then
// the file grows; counts, contents and the chain survive the close.
TEST(RecordModel, RandomAddsAndDeletesKeepTheChainAndTheRecords) {
    for (COUNT mode : {NORES, COUNT(0)}) {
        SCOPED_TRACE(mode == NORES ? "without resources" : "with resources");
        testsupport::ScopedTempDir dir;
        // Fixed seeds make a failing run repeatable, and each mode gets its own sequence.
        std::mt19937 rng(mode == NORES ? 1108u : 1109u);
        ASSERT_EQ(INTREE(3, 16, 4), 0);
        const UCOUNT reclen = 37;
        ASSERT_EQ(CREDAT(0, "m.dat", reclen, 0, mode), 0);
        std::map<LONG, std::string> active;
        std::vector<LONG> deleted;  // top of the chain last
        // Read from the file and not computed, because with resources the anchor already occupies
        // space before the first record.
        LONG end = tstfnm(0)->numrec + 1;
        for (int op = 0; op < 4000; ++op) {
            // Of 20 values, 9 add, 7 delete, 3 read and compare, and 1 closes and reopens. With no
            // active record, the delete and read values reopen too.
            const unsigned r = rng() % 20;
            if (r < 9) {
                const LONG pos = NEWREC(0);
                ASSERT_NE(pos, 0) << "op " << op << " code " << uerr_cod;
                if (deleted.empty()) {
                    ASSERT_EQ(pos, end);
                    end += reclen;
                } else {
                    ASSERT_EQ(pos, deleted.back());
                    deleted.pop_back();
                }
                std::string bytes(reclen, char('a' + rng() % 26));
                bytes[0] = 'A';
                ASSERT_EQ(WRTREC(0, pos, bytes.data()), 0);
                active[pos] = bytes;
            } else if (r < 16 && !active.empty()) {
                auto it = std::next(active.begin(), long(rng() % active.size()));
                ASSERT_EQ(RETREC(0, it->first), 0);
                // The position has to be copied before erase, which makes the iterator invalid.
                deleted.push_back(it->first);
                active.erase(it);
            } else if (r < 19 && !active.empty()) {
                auto it = std::next(active.begin(), long(rng() % active.size()));
                std::string back(reclen, '\0');
                ASSERT_EQ(REDREC(0, it->first, back.data()), 0);
                ASSERT_EQ(back, it->second) << "op " << op;
            } else {
                ASSERT_EQ(CLSFIL(0, 0), 0);
                ASSERT_EQ(OPNFIL(0, "m.dat", 0), 0);
            }
            ASSERT_EQ(DATENT(0), LONG(active.size()));
            // Checked after every step, reopens included, so the chain head must also come back
            // from the file header.
            ASSERT_EQ(tstfnm(0)->delstk, deleted.empty() ? 0 : deleted.back());
        }
        // The chain on disk links every deleted record, newest first.
        ASSERT_EQ(CLSFIL(0, 0), 0);
        const std::string image = testsupport::read_file(dir.file("m.dat"));
        // The header holds the chain head as four bytes at offset 4. From there each deleted
        // record's link, at its byte 1, leads to the one deleted before it.
        LONG link = LONG(le::get_u32(reinterpret_cast<const UTEXT*>(image.data()) + 4));
        for (auto it = deleted.rbegin(); it != deleted.rend(); ++it) {
            ASSERT_EQ(link, *it);
            ASSERT_EQ(UTEXT(image.at(size_t(link))), 0xFF);
            link = LONG(le::get_u32(reinterpret_cast<const UTEXT*>(image.data()) + link + 1));
        }
        // The record deleted first ends the chain with link 0. If nothing is deleted, the header's
        // own link is 0.
        EXPECT_EQ(link, 0);
        ASSERT_EQ(STPUSR(), 0);
    }
}

}  // namespace
