// Creation of data and index files: header values, creation images and file
// sizes, and the creation errors.
#include "engine/create.h"
#include "engine/memory.h"
#include "engine/tests/engine_fixture.h"

using enginetest::EngineTest;
using enginetest::Image;

namespace {

// The header every new fixed-length data file of record length 227 gets
// with mode 0x0800, byte by byte.
Image data_header_227() {
    Image h(128);
    h.u32(0, 226)      // phyrec
        .u32(8, 226)   // numrec
        .u16(40, 129)  // verson
        .u16(44, 227)  // reclen
        .u16(48, 0x0800)  // flmode
        .u8(58, 1)     // autodup
        .u8(61, 2)     // flflvr
        .u8(62, 1)     // flalgn
        .u16(96, 255)  // namlen
        .u32(100, 7);  // defrel
    return h;
}

}  // namespace

TEST_F(EngineTest, DataFileCreationImageIsHeaderAndFill) {
    start(3, 16, 8);
    ASSERT_EQ(CREDAT(0, "d.dat", 227, 0, NORES), 0);
    ASSERT_EQ(CLSFIL(0, 0), 0);
    std::string image = contents("d.dat");
    ASSERT_EQ(image.size(), 227u);
    EXPECT_EQ(image.substr(0, 128), data_header_227().str());
    EXPECT_EQ(image.substr(128), std::string(99, '\xFF'));
}

TEST_F(EngineTest, IndexCreationImageAndCapacity) {
    start(12, 40, 4);
    ASSERT_EQ(CREIDX(1, "i.idx", 40, 0, 0, 0, 0, NORES), 0);
    EXPECT_EQ(GETFIL(1, 12), 512);
    ASSERT_EQ(CLSFIL(1, 0), 0);
    Image h(128);
    h.u32(0, 511).u32(8, 511).u16(40, 129).u16(42, 512).u16(48, 0x0800)
        .u16(52, 444)   // maxkbl = 11 * 44 - 40
        .u16(54, 494)   // maxkbn = 512 - 18
        .u8(60, 0x20).u8(61, 2).u8(62, 1)
        .u16(64, 1)     // clstyp
        .u16(66, 40)    // length
        .u16(94, 128)   // maxmrk = 512 / 4
        .u16(96, 255);
    std::string image = contents("i.idx");
    ASSERT_EQ(image.size(), 512u);
    EXPECT_EQ(image.substr(0, 128), h.str());
    EXPECT_EQ(image.substr(128), std::string(384, '\xFF'));
}

TEST_F(EngineTest, DataFileRecordLengths) {
    start(3, 16, 8);
    EXPECT_EQ(CREDAT(0, "four.dat", 4, 0, NORES), DREC_ERR);
    ASSERT_EQ(CREDAT(0, "five.dat", 5, 0, NORES), 0);
    // The first record lies at the first multiple of 5 not below 128.
    EXPECT_EQ(GETFIL(0, 10), 130);
    ASSERT_EQ(CREDAT(1, "hundred.dat", 100, 0, NORES), 0);
    EXPECT_EQ(GETFIL(1, 10), 200);
}

TEST_F(EngineTest, IndexWithAllMembersAndMemberDefinitions) {
    start(12, 40, 4);
    ASSERT_EQ(CREIDX(0, "m.idx", 10, 0, 0, 31, 0, NORES), 0);
    // 32 header slots: the first node lies at 4096.
    EXPECT_EQ(GETFIL(0, 10), 4096);
    EXPECT_EQ(CREMEM(0, 12, 0, 1, 0), KMEM_ERR);
    EXPECT_EQ(CREMEM(0, 12, 0, 1, 32), KMEM_ERR);
    ASSERT_EQ(CREMEM(0, 12, 0, 1, 1), 0);
    EXPECT_EQ(CREMEM(0, 12, 0, 1, 1), FUSE_ERR);
    EXPECT_EQ(GETFIL(1, 1), 12);
    EXPECT_EQ(GETFIL(1, 13), 1);
    EXPECT_EQ(CLSFIL(0, 0), 0);
    std::string image = contents("m.idx");
    ASSERT_EQ(image.size(), 4096u);
    // Member 1's header lies in slot 1; its first 12 bytes stay 0xFF, the
    // rest carries the member's header.
    EXPECT_EQ(image.substr(128, 12), std::string(12, '\xFF'));
    EXPECT_EQ(static_cast<unsigned char>(image[128 + 70]), 1u);   // kmem
    EXPECT_EQ(static_cast<unsigned char>(image[128 + 66]), 12u);  // length
    EXPECT_EQ(image.substr(256, 128), std::string(128, '\xFF'));  // slot 2 undefined
}

TEST_F(EngineTest, IndexCreationErrors) {
    start(3, 16, 8);
    EXPECT_EQ(CREIDX(0, "a.idx", 10, 0, 0, 32, 0, NORES), KMEM_ERR);
    EXPECT_EQ(CREIDX(0, "a.idx", 10, 0, 0, -1, 0, NORES), KMEM_ERR);
    EXPECT_EQ(CREIDX(14, "a.idx", 10, 0, 0, 2, 0, NORES), FNUM_ERR);
    EXPECT_EQ(CREIDX(0, "a.idx", 256, 0, 0, 0, 0, NORES), KLEN_ERR);
    EXPECT_EQ(CREIDX(0, "a.idx", 10, 1, 0, 0, 0, NORES), KTYP_ERR);
    EXPECT_EQ(CREIDX(0, "a.idx", 10, 0, 0, 0, 0, TRNLOG | NORES), TRNM_ERR);
    EXPECT_EQ(CREIDX(0, "a.idx", 400, 0, 0, 0, 0, NORES), KMIN_ERR);
    ASSERT_EQ(CREDAT(1, "d.dat", 10, 0, NORES), 0);
    EXPECT_EQ(CREIDX(0, "a.idx", 10, 0, 0, 1, 0, NORES), FUSE_ERR);
    EXPECT_EQ(CREDAT(1, "e.dat", 10, 0, NORES), FUSE_ERR);
}

TEST_F(EngineTest, NamesLongerThanTheControlBlockHoldsAreRefused) {
    start(3, 16, 8);
    std::string name(255, 'n');
    EXPECT_EQ(CREDAT(0, name.c_str(), 10, 0, NORES), DCRAT_ERR);
    EXPECT_EQ(CREIDX(0, name.c_str(), 10, 0, 0, 0, 0, NORES), KCRAT_ERR);
    EXPECT_EQ(OPNFIL(0, name.c_str(), 0), FNOP_ERR);
    std::string fits(254, 'n');
    EXPECT_EQ(CREDAT(0, fits.c_str(), 10, 0, NORES), 0);
}

TEST_F(EngineTest, ExistingFileIsNotOverwritten) {
    start(3, 16, 8);
    ASSERT_TRUE(replace("d.dat", "keep"));
    ASSERT_TRUE(replace("i.idx", "keep"));
    EXPECT_EQ(CREDAT(0, "d.dat", 10, 0, NORES), DCRAT_ERR);
    EXPECT_EQ(CREIDX(1, "i.idx", 10, 0, 0, 0, 0, NORES), KCRAT_ERR);
    EXPECT_EQ(contents("d.dat"), "keep");
    EXPECT_EQ(contents("i.idx"), "keep");
    EXPECT_EQ(GETFIL(0, 0), -1);
    EXPECT_EQ(uerr_cod, FACS_ERR);
}

TEST_F(EngineTest, VariableLengthCreationImage) {
    start(12, 40, 4);
    ASSERT_EQ(CREDAT(0, "v.dat", 20, 0, VLENGTH | NORES), 0);
    ASSERT_EQ(CLSFIL(0, 0), 0);
    Image h(128);
    h.u32(0, 255).u32(8, 255).u16(40, 129)
        .u16(42, 256)   // recsiz: the free-space node
        .u16(44, 20)    // reclen: the fixed part
        .u16(48, VLENGTH | NORES)
        .u16(50, VLENGTH)   // logtyp
        .u16(52, 216)   // maxkbl = (238 / 12 - 1) * 12
        .u16(54, 238)   // maxkbn
        .u8(58, 1).u8(59, 1).u8(61, 2).u8(62, 1)
        .u16(64, 2)     // clstyp
        .u16(66, 12)    // length of the free-space key
        .u16(94, 64)    // maxmrk = 256 / 4
        .u16(96, 255)
        .u32(100, 7);
    std::string image = contents("v.dat");
    ASSERT_EQ(image.size(), 256u);
    EXPECT_EQ(image.substr(0, 128), h.str());
    EXPECT_EQ(image.substr(128), std::string(128, '\xFF'));
}

TEST_F(EngineTest, LoggingBitsShrinkTheLeafForTheExceptionArea) {
    start(12, 40, 4);
    EXPECT_EQ(CREIDX(0, "t.idx", 40, 0, 0, 0, 0, TRNLOG | NORES), TRNM_ERR);
    ctrbflg = 1;
    ASSERT_EQ(CREIDX(0, "t.idx", 40, 0, 0, 0, 0, TRNLOG | NORES), 0);
    ctrbflg = 0;
    CTFILE* c = ctfcbhdr[0];
    // The leaf gives up one entry: 10 entries of 44 bytes leave 54 bytes,
    // room for the 40 of the exception area.
    EXPECT_EQ(c->maxkbl, 400);
    EXPECT_EQ(c->maxmrk, 13);
    EXPECT_EQ(c->logtyp, TRNLOG | PREIMG);
    EXPECT_EQ(c->flmode & PREIMG, PREIMG);
    EXPECT_EQ(c->extsiz, 8 * 512);
}
