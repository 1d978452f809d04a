// Creating a file set.

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

#include "engine/engine.h"
#include "engine/filectl.h"
#include "engine/isam.h"
#include "engine/tests/isam_fixtures.h"
#include "testsupport/temp_dir.h"

namespace {

using namespace isamtest;

bool exists(const std::string& name) { return access(name.c_str(), F_OK) == 0; }

class IsamCreate : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(report_init(), 0); }
    void TearDown() override { CLISAM(); }
    testsupport::ScopedTempDir dir_;
    char path_[8] = "uqdv";
};

TEST_F(IsamCreate, LeavesTheSetOpenAsAnOpenWould) {
    IFIL ifil = hierarchy_set(path_);
    ASSERT_EQ(CREIFIL(&ifil), 0);
    EXPECT_EQ(ifil.tfilno, 0);
    EXPECT_TRUE(exists("uqdv.dat"));
    EXPECT_TRUE(exists("uqdv.idx"));
    CTFILE* host = tstfnm(1);
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->nmem, 2);
    EXPECT_EQ(tstfnm(3)->length, 57);
    EXPECT_EQ(DATENT(0), 0);
    EXPECT_EQ(CLIFIL(&ifil), 0);
    EXPECT_EQ(OPNIFIL(&ifil), 0);
}

TEST_F(IsamCreate, AnExistingDataFileFails17AndCreatesNothing) {
    ASSERT_TRUE(testsupport::write_file(dir_.file("uqdv.dat"), "occupied"));
    IFIL ifil = hierarchy_set(path_);
    EXPECT_EQ(CREIFIL(&ifil), 17);
    EXPECT_EQ(isam_fil, 0);
    EXPECT_EQ(ifil.tfilno, -1);
    EXPECT_FALSE(exists("uqdv.idx"));
    EXPECT_EQ(testsupport::read_file(dir_.file("uqdv.dat")), "occupied");
    EXPECT_EQ(tstfnm(0), nullptr);
}

// Three indexes, the third with a file of its own: two index files, the
// first holding one member.
TEST_F(IsamCreate, IndexWithItsOwnFile) {
    IIDX idx[3] = {hier_idx[0], hier_idx[1], hier_idx[2]};
    idx[2].aidxnam = "third.idx";
    IFIL ifil = hierarchy_set(path_);
    ifil.ix = idx;
    ASSERT_EQ(CREIFIL(&ifil), 0);
    EXPECT_EQ(tstfnm(1)->nmem, 1);
    EXPECT_EQ(tstfnm(3)->nmem, 0);
    EXPECT_EQ(tstfnm(3)->kmem, 0);
    EXPECT_TRUE(exists("third.idx"));
    EXPECT_EQ(CLIFIL(&ifil), 0);
    EXPECT_EQ(OPNIFIL(&ifil), 0);
}

// A failure at the second index file deletes the data file and the first
// index file; marks of other sets stay.
TEST_F(IsamCreate, FailureDeletesWhatWasCreated) {
    char other[] = "other";
    IFIL first = hierarchy_set(other);
    ASSERT_EQ(CREIFIL(&first), 0);
    ASSERT_TRUE(testsupport::write_file(dir_.file("third.idx"), "occupied"));
    IIDX idx[3] = {hier_idx[0], hier_idx[1], hier_idx[2]};
    idx[2].aidxnam = "third.idx";
    IFIL ifil = hierarchy_set(path_);
    ifil.ix = idx;
    EXPECT_EQ(CREIFIL(&ifil), 16);
    EXPECT_EQ(isam_fil, 7);  // key number of the third index
    EXPECT_EQ(ifil.tfilno, -1);
    EXPECT_FALSE(exists("uqdv.dat"));
    EXPECT_FALSE(exists("uqdv.idx"));
    EXPECT_EQ(testsupport::read_file(dir_.file("third.idx")), "occupied");
    for (COUNT n = 4; n < 8; ++n) {
        EXPECT_EQ(tstfnm(n), nullptr) << n;
        EXPECT_EQ(ctis1[n].s1ct_dtmap, 0) << n;
    }
    for (COUNT n = 0; n < 4; ++n) EXPECT_EQ(ctis1[n].s1ct_dtmap, ISAM_MARK_OWNED) << n;
}

// A file whose first image cannot be written (the file-size limit stops
// it) is not left behind, be it the data file or an index file: the
// numbers are free and the names gone.  Without extension sizes the data
// file's image ends at 454 bytes (header, anchor) and the index file's at
// 1024 (header node, anchor node).
TEST_F(IsamCreate, APartialFileIsRemoved) {
    std::signal(SIGXFSZ, SIG_IGN);
    const struct {
        const char* what;
        rlim_t limit;
    } cases[] = {{"data file", 64}, {"index file", 600}};
    for (const auto& c : cases) {
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit tiny = old;
        tiny.rlim_cur = c.limit;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
        IFIL ifil = hierarchy_set(path_);
        ifil.dxtdsiz = 0;
        ifil.ixtdsiz = 0;
        COUNT rc = CREIFIL(&ifil);
        setrlimit(RLIMIT_FSIZE, &old);
        EXPECT_NE(rc, 0) << c.what;
        EXPECT_EQ(isam_fil, std::string(c.what) == "data file" ? 0 : 1) << c.what;
        EXPECT_EQ(ifil.tfilno, -1) << c.what;
        for (COUNT n = 0; n < 4; ++n) EXPECT_EQ(tstfnm(n), nullptr) << c.what << " " << n;
        EXPECT_FALSE(exists("uqdv.dat")) << c.what;
        EXPECT_FALSE(exists("uqdv.idx")) << c.what;
    }
    // Nothing is in the way of the next attempt.
    IFIL ifil = hierarchy_set(path_);
    EXPECT_EQ(CREIFIL(&ifil), 0);
}

TEST_F(IsamCreate, MoreThan32IndexesFail107) {
    CLISAM();
    ASSERT_EQ(INTISAM(6, 47, 4), 0);
    IIDX idx[33];
    for (auto& i : idx) i = hier_idx[0];
    IFIL ifil = hierarchy_set(path_);
    ifil.ix = idx;
    ifil.dnumidx = 33;
    EXPECT_EQ(CREIFIL(&ifil), 107);
    EXPECT_FALSE(exists("uqdv.dat"));
}

}  // namespace

namespace {

// A description's alternate collating sequence and variable-key pad byte
// are stored with the indexes they belong to and hold after a reopen: the
// member's sequence orders its keys, the host's pad byte is its keypad.
TEST_F(IsamCreate, SequenceAndPadByteOfTheDescriptionAreStored) {
    static COUNT reversed[256];
    for (int i = 0; i < 256; ++i) reversed[i] = static_cast<COUNT>(255 - i);
    static const UTEXT pad = '*';
    static const ISEG by_name[] = {{1, 4, 0}};
    static const ISEG by_code[] = {{5, 2, 0x20}};  // through the sequence
    static const IIDX idx[] = {
        {4, 8, 0, 0, 32, 1, by_name, nullptr, nullptr, nullptr, &pad},
        {2, 0, 0, 0, 32, 1, by_code, nullptr, nullptr, reversed, nullptr},
    };
    IFIL ifil{path_, -1, 10, 0, 0, 2, 0, 0, idx, nullptr, nullptr, -1};
    ASSERT_EQ(CREIFIL(&ifil), 0) << isam_err;
    for (int pass = 0; pass < 2; ++pass) {
        const COUNT d = ifil.tfilno;
        EXPECT_EQ(GETFIL(static_cast<COUNT>(d + 1), 14), '*') << pass;
        COUNT table[256] = {};
        EXPECT_EQ(GETALTSEQ(static_cast<COUNT>(d + 1), table), DNON_ERR) << pass;
        ASSERT_EQ(GETALTSEQ(static_cast<COUNT>(d + 2), table), 0) << pass;
        EXPECT_EQ(table[0], 255);
        EXPECT_EQ(table[255], 0);
        ASSERT_EQ(CLIFIL(&ifil), 0);
        ASSERT_EQ(OPNIFIL(&ifil), 0);
    }
    const COUNT d = ifil.tfilno;
    for (std::string r : {"Raaaa01...", "Rbbbb02...", "Rcccc03..."}) ASSERT_EQ(ADDREC(d, r.data()), 0);
    // The reversed sequence makes the highest code the first key.
    char rec[10];
    ASSERT_EQ(FRSREC(static_cast<COUNT>(d + 2), rec), 0);
    EXPECT_EQ(std::string(rec, 5), "Rcccc");
    char target[2] = {static_cast<char>(255 - '0'), static_cast<char>(255 - '2')};
    ASSERT_EQ(EQLREC(static_cast<COUNT>(d + 2), target, rec), 0);
    EXPECT_EQ(std::string(rec, 5), "Rbbbb");
}

}  // namespace
