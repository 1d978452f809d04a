// Opening a file set from its description.

#include <gtest/gtest.h>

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

class IsamOpen : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(editor_init(), 0);
        IFIL ifil = hierarchy_set(path_);
        ASSERT_EQ(CREIFIL(&ifil), 0);
        ASSERT_EQ(CLIFIL(&ifil), 0);
    }
    void TearDown() override { CLISAM(); }

    // Opens n plain data files at the lowest numbers.
    void occupy(int n) {
        for (int i = 0; i < n; ++i) {
            std::string name = "other" + std::to_string(i) + ".dat";
            ASSERT_EQ(CREDAT(static_cast<COUNT>(i), name.c_str(), 10, 0, 0x800), 0);
        }
    }

    testsupport::ScopedTempDir dir_;
    char path_[8] = "uqdv";
};

TEST_F(IsamOpen, TakesTheFirstFreeBlock) {
    occupy(4);
    IFIL ifil = hierarchy_set(path_);
    ASSERT_EQ(OPNIFIL(&ifil), 0);
    EXPECT_EQ(ifil.tfilno, 4);
    for (COUNT k = 0; k < 3; ++k) {
        CTFILE* f = tstfnm(static_cast<COUNT>(5 + k));
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->clstyp, CLASS_INDEX);
        EXPECT_EQ(f->kmem, k);
    }
    EXPECT_EQ(isam_err, 0);
}

TEST_F(IsamOpen, AWantedBlockInUseFails46AndOpensNothing) {
    ASSERT_EQ(CREDAT(7, "seven.dat", 10, 0, 0x800), 0);
    IFIL ifil = hierarchy_set(path_);
    ifil.dfilno = 5;
    EXPECT_EQ(OPNIFIL(&ifil), 46);
    EXPECT_EQ(ifil.tfilno, -1);
    EXPECT_EQ(tstfnm(5), nullptr);
    EXPECT_EQ(tstfnm(6), nullptr);
    ifil.dfilno = 8;
    EXPECT_EQ(OPNIFIL(&ifil), 0);
    EXPECT_EQ(ifil.tfilno, 8);
}

// The index file holds three members; a description that gives the first
// index file only two fails with 124, and every file it opened is closed
// again, the index file included.
TEST_F(IsamOpen, MemberCountMismatchClosesEverything) {
    IIDX idx[3] = {hier_idx[0], hier_idx[1], hier_idx[2]};
    idx[2].aidxnam = "elsewhere.idx";
    IFIL ifil = hierarchy_set(path_);
    ifil.ix = idx;
    EXPECT_EQ(OPNIFIL(&ifil), 124);
    EXPECT_EQ(isam_fil, 0);  // the data file's number
    EXPECT_EQ(ifil.tfilno, -1);
    for (COUNT n = 0; n < 4; ++n) {
        EXPECT_EQ(tstfnm(n), nullptr) << n;
        EXPECT_EQ(ctis1[n].s1ct_dtmap, 0) << n;
    }
    // The same description without the mismatch opens.
    ifil.ix = hier_idx;
    EXPECT_EQ(OPNIFIL(&ifil), 0);
}

TEST_F(IsamOpen, MissingIndexFileFails12WithTheKeyNumber) {
    ASSERT_EQ(std::remove("uqdv.idx"), 0);
    IFIL ifil = hierarchy_set(path_);
    EXPECT_EQ(OPNIFIL(&ifil), 12);
    EXPECT_EQ(isam_fil, 1);
    EXPECT_EQ(ifil.tfilno, -1);
    EXPECT_EQ(tstfnm(0), nullptr);
    EXPECT_EQ(ctis1[0].s1ct_dtmap, 0);
}

TEST_F(IsamOpen, MissingDataFileFails12) {
    IFIL ifil = hierarchy_set(path_);
    char other[] = "absent";
    ifil.pfilnam = other;
    EXPECT_EQ(OPNIFIL(&ifil), 12);
    EXPECT_EQ(isam_fil, 0);
    EXPECT_EQ(ifil.tfilno, -1);
}

TEST_F(IsamOpen, SetWithoutIndexes) {
    IFIL plain{"plain", -1, 30, 0, 0x800, 0, 0, 0, nullptr, nullptr, nullptr, -1};
    ASSERT_EQ(CREIFIL(&plain), 0);
    ASSERT_EQ(CLIFIL(&plain), 0);
    ASSERT_EQ(OPNIFIL(&plain), 0);
    EXPECT_EQ(ctskymap[plain.tfilno][0], -1);
    EXPECT_EQ(tstfnm(static_cast<COUNT>(plain.tfilno + 1)), nullptr);
    std::string rec(30, 'p');
    rec[0] = 'A';
    EXPECT_EQ(ADDREC(plain.tfilno, rec.data()), 0);
    EXPECT_EQ(CLIFIL(&plain), 0);
}

// Mode 0x2000: the data file is already open under tfilno; the marks are 1,
// and a failure closes it anyway.
TEST_F(IsamOpen, DataFileAlreadyOpen) {
    ASSERT_EQ(OPNFIL(10, "uqdv.dat", 1), 0);
    IFIL ifil = hierarchy_set(path_);
    ifil.dfilmod = 1 | ISAM_DATA_OPEN;
    ifil.tfilno = 10;
    ASSERT_EQ(OPNIFIL(&ifil), 0);
    EXPECT_EQ(ifil.tfilno, 10);
    EXPECT_EQ(ctis1[10].s1ct_dtmap, ISAM_MARK_ADOPTED);
    EXPECT_EQ(ctis1[11].s1ct_dtmap, ISAM_MARK_ADOPTED);
    EXPECT_EQ(CLIFIL(&ifil), 0);
}

// Opening compares the record length with the description (every record
// call reads the data file's own length into buffers of the description's),
// not the rest of the layout: the editor's import checks that itself after
// the open.
TEST_F(IsamOpen, LayoutIsNotCheckedAtOpen) {
    IFIL ifil = hierarchy_set(path_);
    ifil.dreclen = 100;
    EXPECT_EQ(OPNIFIL(&ifil), DREC_ERR);
    EXPECT_EQ(ifil.tfilno, -1);
    EXPECT_EQ(tstfnm(0), nullptr);
    ifil.dreclen = HIER_RECLEN;
    ASSERT_EQ(OPNIFIL(&ifil), 0);
    EXPECT_EQ(GETFIL(ifil.tfilno, 0), HIER_RECLEN);
}

// The set opens from the description stored in its data file, the index
// files named after the data file's name less the stored extension.
TEST_F(IsamOpen, OpenFromTheStoredDescription) {
    IFIL ifil = hierarchy_set(path_);
    ASSERT_EQ(OPNIFIL(&ifil), 0);
    Record r = hier_record("STORED", 0, "00");
    ASSERT_EQ(ADDREC(ifil.tfilno, r.data()), 0);
    ASSERT_EQ(CLIFIL(&ifil), 0);
    occupy(2);
    COUNT d = OPNRFIL(-1, "uqdv.dat", 0);
    ASSERT_EQ(d, 2) << isam_err;
    EXPECT_EQ(ctis1[d].s1ct_dtmap, ISAM_MARK_ADOPTED);
    std::vector<char> key = hier_key1_of(r);
    Record back(HIER_RECLEN);
    ASSERT_EQ(EQLREC(static_cast<COUNT>(d + 1), key.data(), back.data()), 0);
    EXPECT_EQ(std::string(&back[1]), "STORED");
    char name[32];
    EXPECT_EQ(GETNAM(static_cast<COUNT>(d + 3), name, sizeof name, 3), 0);
    EXPECT_STREQ(name, "Ulkeyseg");
    EXPECT_EQ(CLRFIL(d), 0);
    EXPECT_EQ(tstfnm(d), nullptr);
    EXPECT_EQ(tstfnm(static_cast<COUNT>(d + 1)), nullptr);
    // Numbers after the chosen one in use: the whole set moves to a free block.
    ASSERT_EQ(CREDAT(5, "five.dat", 10, 0, 0x800), 0);
    d = OPNRFIL(4, "uqdv.dat", 0);
    EXPECT_EQ(d, -1);
    EXPECT_EQ(isam_err, 46);
    EXPECT_EQ(tstfnm(4), nullptr);
    d = OPNRFIL(-1, "uqdv.dat", 0);
    EXPECT_GE(d, 0);
    EXPECT_NE(tstfnm(static_cast<COUNT>(d + 3)), nullptr);
    EXPECT_EQ(CLRFIL(d), 0);
}

TEST_F(IsamOpen, WithoutAStoredDescription) {
    IFIL bare{"bare", -1, 30, 0, 0x800, 1, 0, 0, hier_idx, nullptr, nullptr, -1};
    bare.dreclen = HIER_RECLEN;
    ASSERT_EQ(CREIFIL(&bare), 0);
    ASSERT_EQ(CLIFIL(&bare), 0);
    EXPECT_EQ(OPNRFIL(-1, "bare.dat", 0), -1);
    EXPECT_EQ(isam_err, 438);
    EXPECT_EQ(tstfnm(0), nullptr);
}

TEST_F(IsamOpen, GetifilHandsOutTheStoredDescription) {
    ASSERT_EQ(OPNFIL(0, "uqdv.dat", 0), 0);
    VRLEN needed = GETIFIL(0, 0, nullptr);
    ASSERT_GT(needed, 0);
    std::vector<IFIL> small(1);
    EXPECT_EQ(GETIFIL(0, sizeof(IFIL), small.data()), needed);
    EXPECT_EQ(small[0].pfilnam, nullptr);
    std::vector<IFIL> room(static_cast<size_t>(needed) / sizeof(IFIL) + 1);
    EXPECT_EQ(GETIFIL(0, needed, room.data()), needed);
    const IFIL& got = room[0];
    EXPECT_STREQ(got.pfilnam, "uqdv");
    EXPECT_EQ(got.dreclen, HIER_RECLEN);
    EXPECT_EQ(got.dnumidx, 3);
    EXPECT_EQ(got.tfilno, -1);
    EXPECT_EQ(got.dfilno, -1);
    EXPECT_STREQ(got.ix[1].ridxnam, "Ulkeyrev");
    EXPECT_EQ(got.ix[2].inumseg, 5);
    EXPECT_EQ(got.ix[2].seg[1].soffset, 124);
    EXPECT_STREQ(got.rlstfld, "Ulast");
    EXPECT_EQ(CLSFIL(0, 0), 0);
}

// The key map has 50 rows: an engine started through INTREE with more
// numbers refuses a set that would reach beyond them.
TEST(IsamOpenBounds, KeyMapIsBounded) {
    testsupport::ScopedTempDir dir;
    ASSERT_EQ(INTREE(6, 60, 4), 0);
    char path[] = "uqdv";
    IFIL ifil = hierarchy_set(path);
    ifil.dfilno = 48;
    EXPECT_EQ(CREIFIL(&ifil), 22);
    EXPECT_EQ(tstfnm(48), nullptr);
    ifil.dfilno = -1;
    EXPECT_EQ(CREIFIL(&ifil), 0);
    STPUSR();
}

}  // namespace
