// ISAM record operations, the current record and the undo of failed
// changes.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/filectl.h"
#include "engine/isam.h"
#include "engine/tests/isam_fixtures.h"
#include "testsupport/temp_dir.h"

namespace {

using namespace isamtest;
using Record = std::vector<char>;

// A set of 20-byte records with two unique indexes (bytes 1-4 and 5-8) and
// one with duplicates (byte 9), all in one index file.
class IsamRecords : public ::testing::Test {
protected:
    static constexpr UCOUNT RECLEN = 20;
    void SetUp() override {
        ASSERT_EQ(editor_init(), 0);
        ifil_ = IFIL{"recs", -1, RECLEN, 0, 0, 3, 0, 0, idx_, nullptr, nullptr, -1};
        ASSERT_EQ(CREIFIL(&ifil_), 0) << isam_err;
        d_ = ifil_.tfilno;
    }
    void TearDown() override { CLISAM(); }

    static Record rec(const char* a, const char* b, char c) {
        Record r(RECLEN, '.');
        r[0] = 'R';
        std::memcpy(&r[1], a, 4);
        std::memcpy(&r[5], b, 4);
        r[9] = c;
        return r;
    }
    COUNT add(const char* a, const char* b, char c) {
        Record r = rec(a, b, c);
        return ADDREC(d_, r.data());
    }
    // Field a of the record read by `call` through key number k.
    std::string a_of(const Record& r) { return std::string(&r[1], 4); }
    std::vector<std::string> scan(COUNT k, bool forward) {
        std::vector<std::string> out;
        Record r(RECLEN);
        COUNT rc = forward ? FRSREC(k, r.data()) : LSTREC(k, r.data());
        while (rc == 0) {
            out.push_back(a_of(r));
            rc = forward ? NXTREC(k, r.data()) : PRVREC(k, r.data());
        }
        EXPECT_EQ(rc, 101);
        return out;
    }
    COUNT k1() const { return static_cast<COUNT>(d_ + 1); }
    COUNT k2() const { return static_cast<COUNT>(d_ + 2); }
    COUNT k3() const { return static_cast<COUNT>(d_ + 3); }

    // Counts and the keys of every index, to compare before and after a
    // failed change.
    std::string state() {
        std::string s = std::to_string(DATENT(d_)) + "|";
        for (COUNT k : {k1(), k2(), k3()}) {
            s += std::to_string(IDXENT(k)) + ":";
            TEXT key[16];
            LONG pos = FRSKEY(k, key);
            while (pos != 0) {
                CTFILE* f = tstfnm(k);
                s += std::string(key, static_cast<size_t>(f->length)) + "@" + std::to_string(pos) + ",";
                pos = NXTKEY(k, key);
            }
            s += "|";
        }
        return s;
    }

    testsupport::ScopedTempDir dir_;
    ISEG s1_[1] = {{1, 4, 0}};
    ISEG s2_[1] = {{5, 4, 0}};
    ISEG s3_[1] = {{9, 1, 0}};
    IIDX idx_[3] = {
        {4, 0, 0, 0, 32, 1, s1_, "a", nullptr, nullptr, nullptr},
        {4, 0, 0, 0, 32, 1, s2_, "b", nullptr, nullptr, nullptr},
        {5, 0, 1, 0, 32, 1, s3_, "c", nullptr, nullptr, nullptr},
    };
    IFIL ifil_{};
    COUNT d_ = -1;
};

TEST_F(IsamRecords, ReadByEveryKeyAndScanBothWays) {
    ASSERT_EQ(add("bbbb", "3333", 'x'), 0);
    ASSERT_EQ(add("aaaa", "2222", 'y'), 0);
    ASSERT_EQ(add("cccc", "1111", 'x'), 0);
    EXPECT_EQ(scan(k1(), true), (std::vector<std::string>{"aaaa", "bbbb", "cccc"}));
    EXPECT_EQ(scan(k1(), false), (std::vector<std::string>{"cccc", "bbbb", "aaaa"}));
    EXPECT_EQ(scan(k2(), true), (std::vector<std::string>{"cccc", "aaaa", "bbbb"}));
    // Duplicates come in record-position order.
    EXPECT_EQ(scan(k3(), true), (std::vector<std::string>{"bbbb", "cccc", "aaaa"}));
    Record r(RECLEN);
    char t1[] = "bbbb";
    EXPECT_EQ(EQLREC(k1(), t1, r.data()), 0);
    EXPECT_EQ(a_of(r), "bbbb");
    char t2[] = "2000";
    EXPECT_EQ(GTEREC(k2(), t2, r.data()), 0);
    EXPECT_EQ(a_of(r), "aaaa");
    EXPECT_EQ(GTREC(k2(), t2, r.data()), 0);
    EXPECT_EQ(a_of(r), "aaaa");
    EXPECT_EQ(LTEREC(k2(), t2, r.data()), 0);
    EXPECT_EQ(a_of(r), "cccc");
    char t3[] = "2222";
    EXPECT_EQ(LTREC(k2(), t3, r.data()), 0);
    EXPECT_EQ(a_of(r), "cccc");
    // Physical order on the data file number.
    EXPECT_EQ(scan(d_, true), (std::vector<std::string>{"bbbb", "aaaa", "cccc"}));
}

TEST_F(IsamRecords, NoCurrentRecordAfterOpen) {
    ASSERT_EQ(add("aaaa", "1111", 'x'), 0);
    ASSERT_EQ(CLIFIL(&ifil_), 0);
    ASSERT_EQ(OPNIFIL(&ifil_), 0);
    Record r(RECLEN);
    EXPECT_EQ(NXTREC(k1(), r.data()), 100);
    EXPECT_EQ(isam_fil, ifil_.tfilno);
    EXPECT_EQ(PRVREC(k2(), r.data()), 100);
    EXPECT_EQ(RRDREC(d_, r.data()), 100);
    EXPECT_EQ(RWTREC(d_, r.data()), 100);
    EXPECT_EQ(DELREC(d_), 100);
}

// After an add on a freshly opened set, NXTREC and PRVREC continue from the
// new record's key in every index.
TEST_F(IsamRecords, ScanContinuesFromAnAddedRecord) {
    ASSERT_EQ(add("aaaa", "3333", 'x'), 0);
    ASSERT_EQ(add("cccc", "1111", 'x'), 0);
    ASSERT_EQ(CLIFIL(&ifil_), 0);
    ASSERT_EQ(OPNIFIL(&ifil_), 0);
    d_ = ifil_.tfilno;
    ASSERT_EQ(add("bbbb", "2222", 'x'), 0);
    Record r(RECLEN);
    ASSERT_EQ(NXTREC(k1(), r.data()), 0);
    EXPECT_EQ(a_of(r), "cccc");
    ASSERT_EQ(add("bbbc", "2223", 'x'), 0);
    ASSERT_EQ(PRVREC(k2(), r.data()), 0);
    EXPECT_EQ(a_of(r), "bbbb");
    ASSERT_EQ(NXTREC(k2(), r.data()), 0);
    EXPECT_EQ(a_of(r), "bbbc");
}

// A read through one index repositions every other index; a failed read
// keeps the current record.
TEST_F(IsamRecords, CurrentRecordIsSharedByTheIndexes) {
    ASSERT_EQ(add("aaaa", "4444", 'x'), 0);
    ASSERT_EQ(add("bbbb", "3333", 'x'), 0);
    ASSERT_EQ(add("cccc", "2222", 'x'), 0);
    ASSERT_EQ(add("dddd", "1111", 'x'), 0);
    Record r(RECLEN);
    char t[] = "bbbb";
    ASSERT_EQ(EQLREC(k1(), t, r.data()), 0);
    ASSERT_EQ(NXTREC(k2(), r.data()), 0);
    EXPECT_EQ(a_of(r), "aaaa");  // 4444 follows 3333
    char high[] = "zzzz";
    EXPECT_EQ(GTEREC(k1(), high, r.data()), 101);
    EXPECT_EQ(isam_fil, k1());
    ASSERT_EQ(NXTREC(k1(), r.data()), 0);
    EXPECT_EQ(a_of(r), "bbbb");  // continues from the current record, "aaaa"
}

TEST_F(IsamRecords, MissesAtBothEnds) {
    ASSERT_EQ(add("bbbb", "2222", 'x'), 0);
    Record r(RECLEN);
    char low[] = "aaaa";
    EXPECT_EQ(LTREC(k1(), low, r.data()), 101);
    EXPECT_EQ(EQLREC(k1(), low, r.data()), 101);
    ASSERT_EQ(FRSREC(k1(), r.data()), 0);
    EXPECT_EQ(NXTREC(k1(), r.data()), 101);
    EXPECT_EQ(PRVREC(k1(), r.data()), 101);
}

TEST_F(IsamRecords, RewriteWithAndWithoutKeyChanges) {
    ASSERT_EQ(add("aaaa", "1111", 'x'), 0);
    ASSERT_EQ(add("bbbb", "2222", 'y'), 0);
    Record r(RECLEN);
    char t[] = "aaaa";
    ASSERT_EQ(EQLREC(k1(), t, r.data()), 0);
    std::string before = state();
    r[15] = 'Z';  // no key field
    ASSERT_EQ(RWTREC(d_, r.data()), 0);
    EXPECT_EQ(state(), before);
    std::memcpy(&r[5], "3333", 4);
    r[9] = 'y';
    ASSERT_EQ(RWTREC(d_, r.data()), 0);
    EXPECT_EQ(scan(k2(), true), (std::vector<std::string>{"bbbb", "aaaa"}));
    char t2[] = "3333";
    Record back(RECLEN);
    ASSERT_EQ(EQLREC(k2(), t2, back.data()), 0);
    EXPECT_EQ(back[15], 'Z');
    EXPECT_EQ(IDXENT(k3()), 2);
    // The rewritten record's new keys are current.
    ASSERT_EQ(EQLREC(k1(), t, back.data()), 0);
    ASSERT_EQ(NXTREC(k2(), back.data()), 101);
}

TEST_F(IsamRecords, DeleteKeepsThePlaceAndRefusesASecondChange) {
    ASSERT_EQ(add("aaaa", "1111", 'x'), 0);
    ASSERT_EQ(add("bbbb", "2222", 'x'), 0);
    ASSERT_EQ(add("cccc", "3333", 'x'), 0);
    Record r(RECLEN);
    char t[] = "bbbb";
    ASSERT_EQ(EQLREC(k1(), t, r.data()), 0);
    ASSERT_EQ(DELREC(d_), 0);
    EXPECT_EQ(DATENT(d_), 2);
    EXPECT_EQ(IDXENT(k1()), 2);
    EXPECT_EQ(IDXENT(k3()), 2);
    EXPECT_EQ(RRDREC(d_, r.data()), 114);
    // The deleted record's slot is on the chain: neither rewritten nor
    // deleted again.
    std::string before = state();
    EXPECT_EQ(RWTREC(d_, r.data()), 114);
    EXPECT_EQ(DELREC(d_), 114);
    EXPECT_EQ(state(), before);
    ASSERT_EQ(NXTREC(k1(), r.data()), 0);
    EXPECT_EQ(a_of(r), "cccc");
    ASSERT_EQ(EQLREC(k1(), t, r.data()), 101);
    // Two adds take two different slots.
    ASSERT_EQ(add("dddd", "4444", 'x'), 0);
    ASSERT_EQ(add("eeee", "5555", 'x'), 0);
    EXPECT_EQ(scan(k1(), true), (std::vector<std::string>{"aaaa", "cccc", "dddd", "eeee"}));
}

// A duplicate in the second unique index: the first index's new key is
// removed again, the slot returned, the current record unchanged.
TEST_F(IsamRecords, FailedAddIsUndone) {
    ASSERT_EQ(add("aaaa", "1111", 'x'), 0);
    ASSERT_EQ(add("bbbb", "2222", 'x'), 0);
    Record r(RECLEN);
    char t[] = "aaaa";
    ASSERT_EQ(EQLREC(k1(), t, r.data()), 0);
    std::string before = state();
    EXPECT_EQ(add("cccc", "2222", 'z'), 2);
    EXPECT_EQ(isam_err, 2);
    EXPECT_EQ(isam_fil, k2());
    EXPECT_EQ(state(), before);
    ASSERT_EQ(NXTREC(k1(), r.data()), 0);
    EXPECT_EQ(a_of(r), "bbbb");
    // The returned slot is the next one used.
    LONG end = GETFIL(d_, 10);
    ASSERT_EQ(add("cccc", "3333", 'z'), 0);
    EXPECT_EQ(GETFIL(d_, 10), end);
}

// A rewrite whose second index would get a duplicate: the first index's
// change is reversed and the record keeps its old contents.
TEST_F(IsamRecords, FailedRewriteIsUndone) {
    ASSERT_EQ(add("aaaa", "1111", 'x'), 0);
    ASSERT_EQ(add("bbbb", "2222", 'x'), 0);
    Record r(RECLEN);
    char t[] = "aaaa";
    ASSERT_EQ(EQLREC(k1(), t, r.data()), 0);
    std::string before = state();
    Record changed = rec("zzzz", "2222", 'q');
    EXPECT_EQ(RWTREC(d_, changed.data()), 2);
    EXPECT_EQ(isam_fil, k2());
    EXPECT_EQ(state(), before);
    Record back(RECLEN);
    ASSERT_EQ(RRDREC(d_, back.data()), 0);
    EXPECT_EQ(a_of(back), "aaaa");
    // The current keys are still the old record's.
    ASSERT_EQ(NXTREC(k1(), back.data()), 0);
    EXPECT_EQ(a_of(back), "bbbb");
}

// The old key of the second index is missing (a damaged index): the new
// key just added there is deleted again and the first index restored.
TEST_F(IsamRecords, RewriteWithAMissingOldKeyIsUndone) {
    ASSERT_EQ(add("aaaa", "1111", 'x'), 0);
    Record r(RECLEN);
    char t[] = "aaaa";
    ASSERT_EQ(EQLREC(k1(), t, r.data()), 0);
    LONG pos = GETCURP(d_);
    ASSERT_EQ(DELCHK(k2(), "1111", pos), 0);
    std::string before = state();
    Record changed = rec("zzzz", "9999", 'x');
    EXPECT_EQ(RWTREC(d_, changed.data()), 4);
    EXPECT_EQ(isam_fil, k2());
    EXPECT_EQ(state(), before);
}

// A delete that fails at the second index adds the first index's key back.
TEST_F(IsamRecords, FailedDeleteIsUndone) {
    ASSERT_EQ(add("aaaa", "1111", 'x'), 0);
    ASSERT_EQ(add("bbbb", "2222", 'x'), 0);
    Record r(RECLEN);
    char t[] = "bbbb";
    ASSERT_EQ(EQLREC(k1(), t, r.data()), 0);
    LONG pos = GETCURP(d_);
    ASSERT_EQ(DELCHK(k2(), "2222", pos), 0);
    std::string before = state();
    EXPECT_EQ(DELREC(d_), 4);
    EXPECT_EQ(isam_fil, k2());
    EXPECT_EQ(state(), before);
    EXPECT_EQ(RRDREC(d_, r.data()), 0);
}

// A record whose key fields were changed behind the indexes' back no
// longer carries the key that leads to it.
TEST_F(IsamRecords, RecordNotMatchingItsKeyFails160) {
    ASSERT_EQ(add("aaaa", "1111", 'x'), 0);
    Record r(RECLEN);
    char t[] = "aaaa";
    ASSERT_EQ(EQLREC(k1(), t, r.data()), 0);
    LONG pos = GETCURP(d_);
    std::memcpy(&r[1], "abcd", 4);
    ASSERT_EQ(WRTREC(d_, pos, r.data()), 0);
    Record back(RECLEN);
    EXPECT_EQ(EQLREC(k1(), t, back.data()), 160);
    EXPECT_EQ(isam_fil, k1());
    // Physical reads do not check keys.
    EXPECT_EQ(FRSREC(d_, back.data()), 0);
    EXPECT_EQ(a_of(back), "abcd");
}

TEST_F(IsamRecords, UpdcuriModes) {
    EXPECT_EQ(UPDCURI(d_, 3), 116);
    EXPECT_EQ(UPDCURI(k1(), 0), 48);
    ASSERT_EQ(add("aaaa", "1111", 'x'), 0);
    LONG first = GETCURP(d_);
    ASSERT_EQ(add("bbbb", "2222", 'x'), 0);
    ASSERT_EQ(UPDCURI(d_, 1), 0);  // back to the first record
    EXPECT_EQ(GETCURP(d_), first);
    Record r(RECLEN);
    ASSERT_EQ(NXTREC(k1(), r.data()), 0);
    EXPECT_EQ(a_of(r), "bbbb");
}

// Physical order skips deleted records and the resource records the file
// carries; backward physical reads are refused in a file with resources.
TEST(IsamPhysical, FirstRecordAndResources) {
    testsupport::ScopedTempDir dir;
    ASSERT_EQ(editor_init(), 0);
    const ISEG seg[] = {{1, 4, 0}};
    const IIDX idx[] = {{4, 0, 0, 0, 32, 1, seg, nullptr, nullptr, nullptr, nullptr}};
    IFIL with{"phys", -1, 100, 0, 0, 1, 0, 0, idx, nullptr, nullptr, -1};
    ASSERT_EQ(CREIFIL(&with), 0);
    COUNT d = with.tfilno;
    std::string r1(100, 'a');
    std::string r2(100, 'b');
    r1[0] = r2[0] = 'R';
    ASSERT_EQ(ADDREC(d, r1.data()), 0);
    ASSERT_EQ(ADDREC(d, r2.data()), 0);
    std::string r(100, 0);
    ASSERT_EQ(FRSREC(d, r.data()), 0);
    EXPECT_EQ(r[1], 'a');
    ASSERT_EQ(NXTREC(d, r.data()), 0);
    EXPECT_EQ(r[1], 'b');
    EXPECT_EQ(NXTREC(d, r.data()), 101);
    EXPECT_EQ(PRVREC(d, r.data()), 48);
    EXPECT_EQ(LSTREC(d, r.data()), 48);

    IFIL bare{"bare", -1, 100, 0, 0x800, 1, 0, 0, idx, nullptr, nullptr, -1};
    ASSERT_EQ(CREIFIL(&bare), 0);
    COUNT b = bare.tfilno;
    for (char c : {'x', 'y', 'z'}) {
        std::string rr(100, c);
        rr[0] = 'R';
        ASSERT_EQ(ADDREC(b, rr.data()), 0);
    }
    char ty[] = "yyyy";
    ASSERT_EQ(EQLREC(static_cast<COUNT>(b + 1), ty, r.data()), 0);
    ASSERT_EQ(DELREC(b), 0);
    // The first record is at 200, the first multiple of 100 after the header.
    ASSERT_EQ(FRSREC(b, r.data()), 0);
    EXPECT_EQ(GETCURP(b), 200);
    ASSERT_EQ(NXTREC(b, r.data()), 0);
    EXPECT_EQ(r[1], 'z');
    ASSERT_EQ(PRVREC(b, r.data()), 0);
    EXPECT_EQ(r[1], 'x');
    EXPECT_EQ(PRVREC(b, r.data()), 101);
    ASSERT_EQ(LSTREC(b, r.data()), 0);
    EXPECT_EQ(r[1], 'z');
    CLISAM();
}

// A keyed read whose record check waits for the whole record keeps that
// deferral with its own data file.
TEST(IsamDeferredCheck, BelongsToItsDataFile) {
    testsupport::ScopedTempDir dir;
    ASSERT_EQ(editor_init(), 0);
    const ISEG seg[] = {{1, 4, 0}};
    const IIDX idx[] = {{4, 0, 0, 0, 32, 1, seg, nullptr, nullptr, nullptr, nullptr}};
    IFIL a{"a", -1, 20, 0, 0x800, 1, 0, 0, idx, nullptr, nullptr, -1};
    IFIL b{"b", -1, 20, 0, 0x800, 1, 0, 0, idx, nullptr, nullptr, -1};
    ASSERT_EQ(CREIFIL(&a), 0);
    ASSERT_EQ(CREIFIL(&b), 0);
    std::string r(20, 'k');
    r[0] = 'R';
    ASSERT_EQ(ADDREC(a.tfilno, r.data()), 0);
    ASSERT_EQ(ADDREC(b.tfilno, r.data()), 0);
    COUNT ka = static_cast<COUNT>(a.tfilno + 1);
    ctis1[ka].s1ct_vfin = 1;  // as a delimited-field segment would mark it
    char t[] = "kkkk";
    ASSERT_EQ(EQLREC(ka, t, r.data()), 0);
    EXPECT_EQ(ctis1[a.tfilno].s1ct_vfsg, ka + 1);
    ASSERT_EQ(EQLREC(static_cast<COUNT>(b.tfilno + 1), t, r.data()), 0);
    EXPECT_EQ(ctis1[b.tfilno].s1ct_vfsg, 0);
    EXPECT_EQ(ctis1[a.tfilno].s1ct_vfsg, ka + 1);
    CLISAM();
}

// The serial-number segment: ADDREC writes the slot's serial number into
// the record, and the key holds it most significant byte first.
TEST(IsamSerial, SerialNumberSegment) {
    testsupport::ScopedTempDir dir;
    ASSERT_EQ(editor_init(), 0);
    const ISEG seg[] = {{4, 4, 3}};
    const IIDX idx[] = {{4, 0, 0, 0, 32, 1, seg, nullptr, nullptr, nullptr, nullptr}};
    IFIL s{"serial", -1, 12, 0, 0x800, 1, 0, 0, idx, nullptr, nullptr, -1};
    ASSERT_EQ(CREIFIL(&s), 0);
    std::string r(12, 'r');
    for (int i = 0; i < 3; ++i) ASSERT_EQ(ADDREC(s.tfilno, r.data()), 0);
    EXPECT_EQ(std::string(&r[4], 4), std::string("\x03\0\0\0", 4));
    char target[4] = {0, 0, 0, 2};
    std::string back(12, 0);
    ASSERT_EQ(EQLREC(static_cast<COUNT>(s.tfilno + 1), target, back.data()), 0);
    EXPECT_EQ(std::string(&back[4], 4), std::string("\x02\0\0\0", 4));
    CLISAM();
}

}  // namespace

namespace {

// The ISAM lock mode only keeps books: locks taken by reads and adds under a
// lock mode, refused mode changes while they are held, released by mode 0.
TEST(IsamLocks, LockModeBookkeeping) {
    testsupport::ScopedTempDir dir;
    ASSERT_EQ(editor_init(), 0);
    const ISEG seg[] = {{1, 4, 0}};
    const IIDX idx[] = {{4, 0, 0, 0, 32, 1, seg, nullptr, nullptr, nullptr, nullptr}};
    IFIL s{"locks", -1, 12, 0, 0x800, 1, 0, 0, idx, nullptr, nullptr, -1};
    ASSERT_EQ(CREIFIL(&s), 0);
    EXPECT_EQ(LKISAM(3), 0);  // from no mode: nothing held, mode 3
    std::string r(12, 'l');
    ASSERT_EQ(ADDREC(s.tfilno, r.data()), 0);
    EXPECT_EQ(LKISAM(3), 112);  // the same mode again while a lock is held
    EXPECT_EQ(isam_fil, 0);
    EXPECT_EQ(LKISAM(2), 0);    // a switch between modes keeps the locks
    EXPECT_EQ(LKISAM(5), 0);    // suspended
    EXPECT_EQ(LKISAM(6), 0);    // resumed as 2
    EXPECT_EQ(LKISAM(2), 112);
    EXPECT_EQ(LKISAM(0), 0);    // every ISAM lock released
    EXPECT_EQ(LKISAM(3), 0);
    EXPECT_EQ(LKISAM(0), 0);
    CLISAM();
}

// Without bit 0 of the user profile the keyed reads and the sets take the
// caller's target in its own form and transform it in place; with INTISAM's
// profile 33 the target is taken as a key already.
TEST(IsamProfile, TargetsAreTransformedUnlessTheProfileSaysTheyAreKeys) {
    testsupport::ScopedTempDir dir;
    const ISEG seg[] = {{1, 4, 2}};  // upper case
    const IIDX idx[] = {{4, 0, 0, 0, 32, 1, seg, nullptr, nullptr, nullptr, nullptr}};
    for (COUNT profile : {0, 33}) {
        ASSERT_EQ(INTISAMX(12, 40, 4, 12, profile, nullptr, nullptr, nullptr), 0);
        IFIL s{"profile", -1, 12, 0, 0x800, 1, 0, 0, idx, nullptr, nullptr, -1};
        ASSERT_EQ(CREIFIL(&s), 0) << profile;
        COUNT k = static_cast<COUNT>(s.tfilno + 1);
        std::string r = "Rabcd.......";
        ASSERT_EQ(ADDREC(s.tfilno, r.data()), 0);
        std::string back(12, 0);
        char lower[] = "abcd";
        char upper[] = "ABCD";
        if (profile == 0) {
            ASSERT_EQ(EQLREC(k, lower, back.data()), 0);
            EXPECT_STREQ(lower, "ABCD");  // transformed in place
            char prefix[] = "abzz";
            ASSERT_EQ(FRSSET(k, prefix, back.data(), 2), 0);
            EXPECT_EQ(back, r);
        } else {
            EXPECT_EQ(EQLREC(k, lower, back.data()), 101);
            EXPECT_STREQ(lower, "abcd");
            ASSERT_EQ(EQLREC(k, upper, back.data()), 0);
            char prefix[] = "abzz";
            EXPECT_EQ(FRSSET(k, prefix, back.data(), 2), 101);
        }
        ASSERT_EQ(DELIFIL(&s), 0);
        CLISAM();
    }
}

}  // namespace
