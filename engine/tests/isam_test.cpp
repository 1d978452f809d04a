// ISAM initialisation, file names from a description, the key map and the
// closing and deleting of file sets.

#include "engine/isam.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>
#include <unistd.h>

#include "engine/filectl.h"
#include "engine/init.h"
#include "engine/memory.h"
#include "engine/schema.h"
#include "engine/tests/isam_fixtures.h"
#include "testsupport/temp_dir.h"

namespace {

using namespace isamtest;

bool exists(const std::string& name) { return access(name.c_str(), F_OK) == 0; }

TEST(IsamInit, FileCountsAndTheReservedNumbers) {
    testsupport::ScopedTempDir dir;
    EXPECT_EQ(INTISAM(3, 51, 8), 104);
    EXPECT_EQ(isam_err, 104);
    EXPECT_EQ(INTISAM(3, 48, 8), 182);
    EXPECT_EQ(INTISAM(3, 47, 8), 0);
    EXPECT_EQ(ct_mxfil, 50);
    EXPECT_EQ(tmpdat, 47);
    EXPECT_EQ(srtdat, 48);
    EXPECT_EQ(srtknm, 49);
    // A second call answers 125 whatever it asks and changes nothing.
    EXPECT_EQ(INTISAM(12, 40, 4), 125);
    EXPECT_EQ(isam_err, 125);
    EXPECT_EQ(isam_fil, 0);
    EXPECT_EQ(ct_mxfil, 50);
    EXPECT_EQ(CLISAM(), 0);
    // Stopped: CLISAM has nothing to do, and the engine starts again.
    EXPECT_EQ(CLISAM(), 0);
    EXPECT_EQ(editor_init(), 0);
    EXPECT_EQ(ct_mxfil, 43);
    EXPECT_EQ(ctis1[5].s1ct_rvmap, -1);
    EXPECT_EQ(ctskymap[5][0], -1);
    CLISAM();
}

TEST(IsamNames, DataAndIndexFileNames) {
    IFIL ifil{"base", -1, 10, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, -1};
    struct Case {
        const char* dext;
        const char* iext;
        int mode;
        const char* name;
        const char* ext;
    };
    const Case cases[] = {
        {nullptr, nullptr, 0, "base.dat", ".dat"},
        {nullptr, nullptr, 1, "base.idx", ".idx"},
        {".DTA", ".NDX", 0, "base.DTA", ".DTA"},
        {".DTA", ".NDX", 1, "base.NDX", ".NDX"},
        {"   ", "  ", 0, "base", ""},
        {"   ", "  ", 1, "base", ""},
    };
    for (const Case& c : cases) {
        IFILBLK blk;
        setifil(&ifil, &blk, c.dext, c.iext, nullptr, 0, nullptr);
        char name[256] = {0};
        char ext[9] = {0};
        ctiflnam(&blk, name, c.mode, ext);
        EXPECT_STREQ(name, c.name);
        EXPECT_STREQ(ext, c.ext);
    }
    // A superfile data file has no extension.
    IFIL super = ifil;
    super.dfilmod = 0x200;
    IFILBLK blk;
    setifil(&super, &blk, nullptr, nullptr, nullptr, 0, nullptr);
    char name[256];
    ctiflnam(&blk, name, 0, nullptr);
    EXPECT_STREQ(name, "base");
    // A long base is cut so that name, extension and zero fit 255 bytes.
    std::string longname(300, 'n');
    IFIL lng = ifil;
    lng.pfilnam = longname.c_str();
    setifil(&lng, &blk, nullptr, nullptr, nullptr, 0, nullptr);
    ctiflnam(&blk, name, 0, nullptr);
    EXPECT_EQ(std::string(name).size(), 254u);
    EXPECT_EQ(std::string(name), std::string(250, 'n') + ".dat");
}

class IsamSet : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(editor_init(), 0); }
    void TearDown() override { CLISAM(); }
    testsupport::ScopedTempDir dir_;
};

TEST_F(IsamSet, KeyLengthMustAddUp) {
    // Duplicates without room for the position, and a key longer than its
    // segments.
    const ISEG segs[] = {{1, 10, 0}};
    for (auto [keylen, dup] : {std::pair{10, 1}, std::pair{12, 0}}) {
        IIDX idx[] = {{static_cast<COUNT>(keylen), 0, static_cast<COUNT>(dup), 0, 32, 1, segs,
                       nullptr, nullptr, nullptr, nullptr}};
        IFIL ifil{"bad", -1, 20, 0, 0x800, 1, 0, 0, idx, nullptr, nullptr, -1};
        EXPECT_EQ(CREIFIL(&ifil), 115);
        EXPECT_EQ(isam_fil, 1);  // the key number
        EXPECT_EQ(ifil.tfilno, -1);
        EXPECT_FALSE(exists("bad.dat"));
        EXPECT_FALSE(exists("bad.idx"));
    }
    // More than 12 segments.
    ISEG many[13];
    for (int i = 0; i < 13; ++i) many[i] = ISEG{static_cast<COUNT>(i), 1, 0};
    IIDX idx[] = {{13, 0, 0, 0, 32, 13, many, nullptr, nullptr, nullptr, nullptr}};
    IFIL ifil{"bad", -1, 20, 0, 0x800, 1, 0, 0, idx, nullptr, nullptr, -1};
    EXPECT_EQ(CREIFIL(&ifil), 109);
}

TEST_F(IsamSet, KeyMapRowsOfAnOpenSet) {
    char path[] = "uqdv";
    IFIL ifil = hierarchy_set(path);
    ASSERT_EQ(CREIFIL(&ifil), 0);
    COUNT d = ifil.tfilno;
    EXPECT_EQ(ctis1[d].s1ct_dtmap, ISAM_MARK_OWNED);
    for (int k = 0; k < 3; ++k) {
        COUNT key = static_cast<COUNT>(d + 1 + k);
        EXPECT_EQ(ctskymap[d][k], key);
        EXPECT_EQ(ctis1[key].s1ct_rvmap, d);
        EXPECT_EQ(ctis1[key].s1ct_dtmap, ISAM_MARK_OWNED);
        EXPECT_EQ(GETFIL(key, 4), d);
    }
    EXPECT_EQ(ctskymap[d][3], -1);
    EXPECT_EQ(ctis2[d + 3][5].s2ct_sgpos, -1);
    char buf[32];
    EXPECT_EQ(GETNAM(d, buf, sizeof buf, 1), 0);
    EXPECT_STREQ(buf, "U1st");
    EXPECT_EQ(GETNAM(static_cast<COUNT>(d + 2), buf, sizeof buf, 3), 0);
    EXPECT_STREQ(buf, "Ulkeyrev");
    EXPECT_EQ(CLIFIL(&ifil), 0);
    EXPECT_EQ(ifil.tfilno, -1);
    EXPECT_EQ(ctis1[d].s1ct_dtmap, 0);
    EXPECT_EQ(ctis1[d + 3].s1ct_dtmap, 0);
    EXPECT_EQ(tstfnm(d), nullptr);
    EXPECT_EQ(tstfnm(static_cast<COUNT>(d + 1)), nullptr);
}

TEST_F(IsamSet, ClosingAClosedSetFails22) {
    char path[] = "uqdv";
    IFIL ifil = hierarchy_set(path);
    EXPECT_EQ(CLIFIL(&ifil), 22);
    EXPECT_EQ(isam_fil, -1);
}

TEST_F(IsamSet, DeletingASharedSetIsRefused) {
    char path[] = "uqdv";
    IFIL ifil = hierarchy_set(path);
    ASSERT_EQ(CREIFIL(&ifil), 0);
    ASSERT_EQ(CLIFIL(&ifil), 0);
    ASSERT_EQ(OPNIFIL(&ifil), 0);  // modes 1: shared
    EXPECT_EQ(DELIFIL(&ifil), 56);
    EXPECT_NE(ifil.tfilno, -1);
    EXPECT_TRUE(exists("uqdv.dat"));
    EXPECT_TRUE(exists("uqdv.idx"));
    ASSERT_EQ(CLIFIL(&ifil), 0);
    // Exclusive: deleted with every file.
    ifil.dfilmod = 0;
    ifil.ifilmod = 0;
    ASSERT_EQ(OPNIFIL(&ifil), 0);
    EXPECT_EQ(DELIFIL(&ifil), 0);
    EXPECT_EQ(ifil.tfilno, -1);
    EXPECT_FALSE(exists("uqdv.dat"));
    EXPECT_FALSE(exists("uqdv.idx"));
}

// A schema stored later in a variable-length data file marks the indexes
// whose schema field lies beyond the fixed part.
TEST_F(IsamSet, SchemaStoredLaterMarksDeferredChecks) {
    const ISEG seg[] = {{1, 4, 12}};
    const IIDX idx[] = {{4, 0, 0, 0, 32, 1, seg, nullptr, nullptr, nullptr, nullptr}};
    IFIL var{"var", -1, 8, 0, VLENGTH | 0x800, 1, 0, 0, idx, nullptr, nullptr, -1};
    ASSERT_EQ(CREIFIL(&var), 0) << isam_err;
    COUNT key = static_cast<COUNT>(var.tfilno + 1);
    EXPECT_EQ(ctis1[key].s1ct_vfin, 0);  // no schema yet
    // Field 0 is delimited, so field 1 has no fixed place.
    SchemaMap map;
    map.nbrflds = 2;
    map.blocks = {{0, 146, 0}, {4, 32, 0}};
    std::vector<UTEXT> bytes = encode_schema(map);
    CTFILE* d = tstfnm(var.tfilno);
    d->schema = static_cast<UTEXT*>(ctgetmem(static_cast<VRLEN>(bytes.size())));
    std::memcpy(d->schema, bytes.data(), bytes.size());
    d->schlen = static_cast<UCOUNT>(bytes.size());
    isam_schema_stored(var.tfilno);
    EXPECT_EQ(ctis1[key].s1ct_vfin, 1);
}

// CLISAM closes every set (the report program never calls CLIFIL) and the
// files are closed properly: they open again without 14.
TEST(IsamClose, ClisamClosesEverySet) {
    testsupport::ScopedTempDir dir;
    ASSERT_EQ(report_init(), 0);
    char p1[] = "k_qztran";
    char p2[] = "uqdv";
    IFIL a = trans_set(p1);
    IFIL b = hierarchy_set(p2);
    ASSERT_EQ(CREIFIL(&a), 0);
    ASSERT_EQ(CREIFIL(&b), 0);
    std::vector<char> r = trans_record("20240101", 1);
    ASSERT_EQ(ADDREC(a.tfilno, r.data()), 0);
    EXPECT_EQ(CLISAM(), 0);
    EXPECT_EQ(GETFIL(0, 0), -1);  // engine stopped
    ASSERT_EQ(report_init(), 0);
    a.tfilno = -1;
    ASSERT_EQ(OPNIFIL(&a), 0);
    EXPECT_EQ(DATENT(a.tfilno), 1);
    EXPECT_EQ(CLISAM(), 0);
}

}  // namespace
