/*
 * Exercises definition blocks, which are numbered byte areas kept behind a directory in one
 * resource of an engine file, and the features stored in them: alternate key sequences, pad and
 * delimiter bytes, record schemas and stored file descriptions. The fixture starts the engine with
 * one data file, and the tests store through the public calls, then compare return codes, the
 * decoded directory and the state cached in ctfcbhdr. Closing and reopening a file separates what
 * reached the disk from what was only in memory. Damage is introduced either by patching a closed
 * file or by storing malformed blocks.
 */
#include "engine/definitions.h"

#include "engine/engine.h"
#include "engine/filectl.h"
#include "engine/memory.h"
#include "engine/resources.h"
#include "engine/schema.h"
#include "engine/stored_ifil.h"
#include "engine/tests/file_patch.h"
#include "testsupport/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr COUNT kData = 0;
constexpr COUNT kIndex = 1;

using filepatch::le32;
using filepatch::patch_file;

// Gives each test a running engine with def.dat open as file 0. Tests that need an index or a
// second data file create it themselves under numbers 1 or 2.
class Definitions : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(INTREE(6, 10, 4), 0);
        ASSERT_EQ(CREDAT(kData, "def.dat", 100, 0, 0), 0);
    }
    void TearDown() override { STPUSR(); }

    // Stores bytes as definition block `number` of the data file and returns the engine's code, so
    // a test can expect refusals as well as success. With `reserve` left at 0 the area is sized
    // from the data: 10 bytes get an area of 16.
    COUNT store(COUNT number, const std::vector<UTEXT>& bytes, VRLEN reserve = 0) {
        // The cast is needed because DEFDEF has one non-const pointer for both directions;
        // GETDEFBLK writes through the same member.
        DEFDEF req{const_cast<UTEXT*>(bytes.data()), static_cast<VRLEN>(bytes.size()), reserve, number,
                   DEF_KIND_DATA};
        return SETDEFBLK(kData, &req);
    }
    // The definition resource of the data file as it is now.
    LONG resource(RESHDR& h, DefDirectory& dir) {
        // The key is two little-endian 32-bit values, 0 and then 1. The second is the resource
        // number that the first test reads back as d.resnum.
        UTEXT key[8] = {0, 0, 0, 0, 1, 0, 0, 0};
        UTEXT head[DEF_DIRECTORY_BYTES];
        const LONG pos = GETRES(kData, key, head, DEF_DIRECTORY_BYTES, RES_TYPNUM);
        // EXPECT is used here because an ASSERT macro returns without a value and so does not
        // compile in a function returning LONG. A failed lookup therefore does not stop the
        // helper, and the later checks run on its result.
        EXPECT_GT(pos, 0);
        EXPECT_EQ(getrhdr(ctfcbhdr[kData], pos, h, false), 0);
        decode_def_directory(head, dir);
        return pos;
    }
    // Closes and opens the file under the same number, so that later checks see what was loaded
    // from disk. A failed ASSERT in here leaves only this helper, not the calling test.
    void reopen(COUNT filno, const char* name) {
        ASSERT_EQ(CLSFIL(filno, 0), 0);
        ASSERT_EQ(OPNFIL(filno, name, 0), 0);
    }

    // Constructed before SetUp runs and destroyed after TearDown, so the engine has stopped before
    // this object goes away.
    testsupport::ScopedTempDir dir_;
};

TEST_F(Definitions, FirstBlockCreatesTheResourceAndAreasGrowByEights) {
    ASSERT_EQ(store(3, std::vector<UTEXT>(10, 'a')), 0);
    RESHDR h;
    DefDirectory d;
    const LONG first = resource(h, d);
    EXPECT_EQ(h.relen, DEF_MIN_BODY);
    EXPECT_EQ(d.resnum, 1u);
    // The directory takes 280 bytes, 24 of header and 32 entries of 8, and the first area starts
    // right behind it. Ten bytes round up to 16, which makes the used part 296.
    EXPECT_EQ(d.reslen, 280 + 16);
    EXPECT_EQ(d.blocks[3].blkoff, 280);
    EXPECT_EQ(d.blocks[3].blklen, 16);
    EXPECT_EQ(d.blocks[3].blkutl, 10);
    EXPECT_NE(d.restim, 0);

    ASSERT_EQ(store(3, std::vector<UTEXT>(12, 'b')), 0);   // still fits its area
    resource(h, d);
    EXPECT_EQ(d.blocks[3].blkoff, 280);
    EXPECT_EQ(d.blocks[3].blkutl, 12);
    EXPECT_EQ(d.reslen, 296);

    ASSERT_EQ(store(3, std::vector<UTEXT>(20, 'c')), 0);   // a new area at the end of the used part
    EXPECT_EQ(resource(h, d), first);
    // The old 16 bytes at 280 are abandoned, not reused: the 20-byte block gets a 24-byte area at
    // 296. The resource itself stays in place because its body still has room.
    EXPECT_EQ(d.blocks[3].blkoff, 296);
    EXPECT_EQ(d.blocks[3].blklen, 24);
    EXPECT_EQ(d.reslen, 296 + 24);

    std::vector<UTEXT> out(20);
    DEFDEF get{out.data(), 20, 0, 3, DEF_KIND_DATA};
    ASSERT_EQ(GETDEFBLK(kData, &get), 0);
    EXPECT_EQ(out, std::vector<UTEXT>(20, 'c'));
    // A buffer one byte shorter than the stored 20 is refused with 434 instead of receiving a
    // truncated block.
    get.ddeflen = 19;
    EXPECT_EQ(GETDEFBLK(kData, &get), 434);
    get.ddefnum = 4;
    get.ddeflen = 20;
    EXPECT_EQ(GETDEFBLK(kData, &get), 438);   // never stored
    get.ddefnum = 32;
    EXPECT_EQ(GETDEFBLK(kData, &get), 436);
    get.ddefnum = 3;
    get.ddefptr = nullptr;
    EXPECT_EQ(GETDEFBLK(kData, &get), 437);

    // A block that outgrows the whole body moves the resource.
    ASSERT_EQ(store(5, std::vector<UTEXT>(3000, 'd')), 0);
    EXPECT_NE(resource(h, d), first);
    // Block offsets count from the start of the body, so they stay valid when the resource moves.
    // The new area begins at 320, where the used part ended before.
    EXPECT_EQ(d.blocks[5].blkoff, 320);
    reopen(kData, "def.dat");
    out.assign(20, 0);
    get = DEFDEF{out.data(), 20, 0, 3, DEF_KIND_DATA};
    ASSERT_EQ(GETDEFBLK(kData, &get), 0);
    EXPECT_EQ(out, std::vector<UTEXT>(20, 'c'));
}

TEST_F(Definitions, NewFileLayoutWithAnchorAndDefinitionResource) {
    // 227-byte records: the header slot ends at 226, the anchor takes the
    // slot at 227, the 2026-byte definition body with its 22-byte header
    // takes ten slots from 454 to 2723, and the first record follows.
    ASSERT_EQ(CREDAT(2, "layout.dat", 227, 0, 0), 0);
    EXPECT_EQ(ctfcbhdr[2]->reshdr, 227);
    std::vector<UTEXT> bytes(600, 9);
    DEFDEF req{bytes.data(), 600, 600, DEF_IFIL, DEF_KIND_DATA};
    ASSERT_EQ(SETDEFBLK(2, &req), 0);
    UTEXT key[8] = {0, 0, 0, 0, 1, 0, 0, 0};
    const LONG pos = GETRES(2, key, nullptr, 0, RES_TYPNUM);
    EXPECT_EQ(pos, 454);
    RESHDR h;
    ASSERT_EQ(getrhdr(ctfcbhdr[2], pos, h, false), 0);
    // Header and body make 22 + 2026 = 2048 bytes. Nine slots of 227 hold only 2043, so ten are
    // taken: 2270 bytes.
    EXPECT_EQ(h.retot, 2270);
    EXPECT_EQ(h.relen, 2026);
    EXPECT_EQ(ctfcbhdr[2]->numrec, 2723);
    EXPECT_EQ(NEWREC(2), 2724);
    // Only the record from NEWREC is counted; the slots taken by the anchor and the resource do
    // not show up as data entries.
    EXPECT_EQ(DATENT(2), 1);
}

TEST_F(Definitions, RequestsOutsideTheRulesAreRefused) {
    std::vector<UTEXT> bytes(8, 1);
    DEFDEF wrong_kind{bytes.data(), 8, 8, 0, DEF_KIND_INDEX};
    EXPECT_EQ(SETDEFBLK(kData, &wrong_kind), 48);
    EXPECT_EQ(store(32, bytes), 436);
    EXPECT_EQ(store(-1, bytes), 436);
    EXPECT_EQ(store(0, bytes, 65536), 434);
    EXPECT_EQ(store(0, bytes, 65531), 434);   // rounded up to 65536
    // A file created with NORES has no place for definitions, so storing and reading both answer
    // 401.
    ASSERT_EQ(CREDAT(2, "bare.dat", 100, 0, NORES), 0);
    DEFDEF req{bytes.data(), 8, 8, 0, DEF_KIND_DATA};
    EXPECT_EQ(SETDEFBLK(2, &req), 401);
    EXPECT_EQ(GETDEFBLK(2, &req), 401);
}

TEST_F(Definitions, DamagedDirectoriesAnswer438) {
    ASSERT_EQ(store(1, std::vector<UTEXT>(16, 7)), 0);
    RESHDR h;
    DefDirectory d;
    const LONG pos = resource(h, d);
    ASSERT_EQ(CLSFIL(kData, 0), 0);
    // Directory fields are patched at absolute file positions. From the body, the used length is
    // at 16 and the entry of block n at 24 + 8n, holding a 4-byte offset, a 2-byte reserved length
    // and a 2-byte used length.
    const long body = pos + RESOURCE_HEADER_BYTES;
    // One way to break the directory: `bytes` overwrite the file at the absolute position
    // `offset`, and `what` labels a failing case.
    struct Damage {
        const char* what;
        long offset;
        std::vector<UTEXT> bytes;
    };
    // The healthy directory has 296 bytes in use and block 1 at 280 with 16 of 16 bytes used. Each
    // case breaks one relation: an area at 5000 lies past 296, one at 100 overlaps the 280-byte
    // directory, and a used length of 65535 exceeds the 16 reserved.
    const std::vector<Damage> damages = {
        {"area beyond the used part", body + 24 + 8, le32(5000)},
        {"area inside the directory", body + 24 + 8, le32(100)},
        {"used part beyond the body", body + 16, le32(3000)},
        {"used part shorter than the directory", body + 16, le32(100)},
        {"more in use than reserved", body + 24 + 8 + 6, {0xFF, 0xFF}},
    };
    const std::string path = dir_.file("def.dat");
    for (const Damage& dm : damages) {
        // These three patches restore every field the cases touch, so each round carries a single
        // fault and none left from the round before.
        patch_file(path, body + 16, le32(d.reslen));
        patch_file(path, body + 24 + 8, le32(d.blocks[1].blkoff));
        patch_file(path, body + 24 + 8 + 4, {16, 0, 16, 0});
        patch_file(path, dm.offset, dm.bytes);
        // The schema loader counts damage as "no schema": the file opens.
        ASSERT_EQ(OPNFIL(kData, "def.dat", 0), 0) << dm.what;
        EXPECT_EQ(ctfcbhdr[kData]->schema, nullptr) << dm.what;
        std::vector<UTEXT> out(16);
        DEFDEF get{out.data(), 16, 0, 1, DEF_KIND_DATA};
        EXPECT_EQ(GETDEFBLK(kData, &get), 438) << dm.what;
        UINT len = 0;
        // ctrdef returns a pointer, so its error code is available only in uerr_cod.
        EXPECT_EQ(ctrdef(kData, &len, 1), nullptr) << dm.what;
        EXPECT_EQ(uerr_cod, 438) << dm.what;
        EXPECT_EQ(store(1, out), 438) << dm.what;   // nothing is written over damage
        ASSERT_EQ(CLSFIL(kData, 0), 0);
    }
}

TEST_F(Definitions, AlternateSequenceIsStoredPerMemberAndLoadedAtOpen) {
    ASSERT_EQ(CREIDX(kIndex, "def.idx", 10, 0, 0, 1, 0, 0), 0);   // members at 1 and 2
    ASSERT_EQ(CREMEM(kIndex, 6, 0, 0, 1), 0);
    COUNT table[256];
    // Flipping bit 0x20 is its own inverse: 0x41 maps to 0x61 and 0x61 back to 0x41. The checks
    // before and after the reopen use one direction each.
    for (int i = 0; i < 256; ++i) table[i] = static_cast<COUNT>(i ^ 0x20);
    ASSERT_EQ(SETALTSEQ(kIndex + 1, table), 0);
    ASSERT_NE(ctfcbhdr[kIndex + 1]->altseq, nullptr);
    EXPECT_EQ(ctfcbhdr[kIndex + 1]->altseq[0x41], 0x61);
    EXPECT_EQ(ctfcbhdr[kIndex]->altseq, nullptr);

    COUNT back[256] = {};
    ASSERT_EQ(GETALTSEQ(kIndex + 1, back), 0);
    EXPECT_EQ(std::memcmp(back, table, sizeof table), 0);
    EXPECT_EQ(GETALTSEQ(kIndex, back), 438);   // member 0 has none

    reopen(kIndex, "def.idx");
    ASSERT_NE(ctfcbhdr[kIndex + 1]->altseq, nullptr);
    EXPECT_EQ(ctfcbhdr[kIndex + 1]->altseq[0x61], 0x41);
    EXPECT_EQ(ctfcbhdr[kIndex]->altseq, nullptr);

    // A null table removes the stored sequence. The reopen below shows that the removal reached
    // the file and not just the cached pointer.
    ASSERT_EQ(SETALTSEQ(kIndex + 1, nullptr), 0);
    EXPECT_EQ(ctfcbhdr[kIndex + 1]->altseq, nullptr);
    EXPECT_EQ(GETALTSEQ(kIndex + 1, back), 438);
    reopen(kIndex, "def.idx");
    EXPECT_EQ(ctfcbhdr[kIndex + 1]->altseq, nullptr);
    EXPECT_EQ(SETALTSEQ(kData, table), 48);
}

TEST_F(Definitions, DamagedSequencesOfAnIndexGiveCodesNeverACrash) {
    ASSERT_EQ(CREIDX(kIndex, "seq.idx", 10, 0, 0, 1, 0, 0), 0);
    ASSERT_EQ(CREMEM(kIndex, 6, 0, 0, 1), 0);
    COUNT table[256];
    for (int i = 0; i < 256; ++i) table[i] = static_cast<COUNT>(255 - i);
    ASSERT_EQ(SETALTSEQ(kIndex, table), 0);
    ASSERT_EQ(SETALTSEQ(kIndex + 1, table), 0);
    ASSERT_EQ(CLSFIL(kIndex, 0), 0);
    const std::string original = testsupport::read_file(dir_.file("seq.idx"));
    // The fixed seed repeats the same damage on every run, so a round number reported by
    // SCOPED_TRACE identifies a reproducible case.
    std::mt19937 random(7);
    // Damage starts at offset 512, so the first 512 bytes of the file stay intact. The range needs
    // an original longer than that.
    std::uniform_int_distribution<size_t> where(512, original.size() - 1);
    std::uniform_int_distribution<int> value(0, 255);
    for (int round = 0; round < 100; ++round) {
        // Each round starts again from the undamaged image, so faults do not pile up. At most
        // three bytes differ, since a position or an existing value can be drawn again.
        std::string damaged = original;
        for (int n = 0; n < 3; ++n) damaged[where(random)] = static_cast<char>(value(random));
        ASSERT_TRUE(testsupport::write_file(dir_.file("seq.idx"), damaged));
        SCOPED_TRACE(round);
        if (OPNFIL(kIndex, "seq.idx", 0) != 0) continue;   // refused with its code
        COUNT back[256];
        for (COUNT k : {kIndex, static_cast<COUNT>(kIndex + 1)}) {
            const COUNT rc = GETALTSEQ(k, back);
            EXPECT_TRUE(rc == 0 || rc == 407 || rc == 408 || rc == 438) << rc;
            // What the open loaded agrees with what the block says now.
            if (rc == 0) {
                ASSERT_NE(ctfcbhdr[k]->altseq, nullptr);
                EXPECT_EQ(std::memcmp(ctfcbhdr[k]->altseq, back, sizeof back), 0);
            }
        }
        ASSERT_EQ(CLSFIL(kIndex, 0), 0);
    }
}

TEST_F(Definitions, VariableBytesSetThePadByteOrTheSchemaBytes) {
    ASSERT_EQ(CREIDX(kIndex, "pad.idx", 10, 8, 0, 0, 0, 0), 0);
    const UTEXT pad[2] = {'*', 0};
    ASSERT_EQ(SETVARBYTS(kIndex, pad), 0);
    EXPECT_EQ(ctfcbhdr[kIndex]->keypad, '*');
    reopen(kIndex, "pad.idx");
    EXPECT_EQ(ctfcbhdr[kIndex]->keypad, '*');
    EXPECT_EQ(GETFIL(kIndex, 14), '*');

    // The pad byte is not stored with the entries: an entry whose trailing
    // pad was compressed away expands with the byte now in force.
    ASSERT_EQ(ADDKEY(kIndex, "ab********", 200, 0), 0);
    // Ten key bytes plus one zero, which terminates the string for EXPECT_STREQ.
    char key[11] = {};
    ASSERT_EQ(FRSKEY(kIndex, key), 200);
    EXPECT_STREQ(key, "ab********");
    const UTEXT dash[2] = {'-', 0};
    ASSERT_EQ(SETVARBYTS(kIndex, dash), 0);
    reopen(kIndex, "pad.idx");
    ASSERT_EQ(FRSKEY(kIndex, key), 200);
    EXPECT_STREQ(key, "ab--------");

    // A data file without a schema gets one of no fields carrying the bytes,
    // with a defined map length.
    const UTEXT bytes[2] = {'#', ';'};
    ASSERT_EQ(SETVARBYTS(kData, bytes), 0);
    reopen(kData, "def.dat");
    ASSERT_NE(ctfcbhdr[kData]->schema, nullptr);
    ASSERT_EQ(ctfcbhdr[kData]->schlen, 16);
    // Bytes 2 and 3 are delimiter and padding. Three little-endian 32-bit values follow: the map
    // length 16, which is the bare header, then zero fields and zero blocks.
    const std::vector<UTEXT> expected = {2, 1, ';', '#', 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<UTEXT>(ctfcbhdr[kData]->schema, ctfcbhdr[kData]->schema + 16), expected);
    EXPECT_EQ(GETFIL(kData, 15), ';');
    EXPECT_EQ(GETFIL(kData, 16), '#');

    // With a schema the fields stay and only the two bytes change.
    DATOBJ fields[2] = {};
    fields[0].ftype = 56;
    fields[1].ftype = 8;
    ASSERT_EQ(PUTDODA(kData, fields, 2), 0);
    const UTEXT other[2] = {'_', '|'};
    ASSERT_EQ(SETVARBYTS(kData, other), 0);
    SchemaMap map;
    ASSERT_EQ(decode_schema(ctfcbhdr[kData]->schema, ctfcbhdr[kData]->schlen, map), 0);
    EXPECT_EQ(map.padding, '_');
    EXPECT_EQ(map.flddelm, '|');
    EXPECT_EQ(map.nbrflds, 2);
}

// Storing does not validate the content: both malformed blocks are accepted with 0. What is
// refused is caching them as the file's schema, so GETFIL answers the defaults, delimiter 0 and a
// space as padding, and not the ';' in the block.
TEST_F(Definitions, ABlockThatIsNoSchemaIsNotKeptAsTheSchema) {
    ASSERT_EQ(store(DEF_SCHEMA, {2, 1, ';'}), 0);   // too short for a schema header
    EXPECT_EQ(ctfcbhdr[kData]->schema, nullptr);
    EXPECT_EQ(GETFIL(kData, 15), 0);
    EXPECT_EQ(GETFIL(kData, 16), ' ');
    reopen(kData, "def.dat");
    EXPECT_EQ(ctfcbhdr[kData]->schema, nullptr);
    // 16 + 4 x 1000 blocks announced in 20 bytes.
    ASSERT_EQ(store(DEF_SCHEMA, {2, 1, 0, 0x20, 20, 0, 0, 0, 1, 0, 0, 0, 0xE8, 3, 0, 0, 4, 0, 56, 0}), 0);
    EXPECT_EQ(ctfcbhdr[kData]->schema, nullptr);
}

TEST_F(Definitions, SchemaRoundTripThroughPutdodaAndGetdoda) {
    DATOBJ fields[3] = {};
    fields[0].ftype = 0;
    fields[1].ftype = 56;
    fields[2].ftype = 96;
    ASSERT_EQ(PUTDODA(kData, fields, 3), 0);
    std::vector<unsigned char> buf(1024, 0xAA);
    // Without names the field array cannot be built.
    EXPECT_EQ(GETDODA(kData, 1024, buf.data(), SCHEMA_DODA), 0);
    EXPECT_EQ(uerr_cod, 438);
    // A 16-byte header and three blocks of 4 bytes make 28. Each block holds a 2-byte length, the
    // kind and a repeat count, so the kind of the first field is at offset 18.
    EXPECT_EQ(GETDODA(kData, 1024, buf.data(), SCHEMA_MAP), 28);
    // Kind 0 given to PUTDODA is stored as 146, which the rebuilt field array reports too.
    EXPECT_EQ(buf[18], 146);
    EXPECT_EQ(GETDODA(kData, 1024, buf.data(), 5), 0);
    EXPECT_EQ(uerr_cod, 116);

    fields[0].fsymb = "id";
    fields[2].fsymb = "total";
    ASSERT_EQ(PUTDODA(kData, fields, 3), 0);
    // A name entry is a count byte that includes itself, the text and its terminator: 4 for "id"
    // and 7 for "total". A field without a name takes a single byte.
    const VRLEN names = 4 + 1 + 7;
    // Four DATOBJ elements for three fields, because the array ends with an extra one whose fwhat
    // is -1.
    const VRLEN need = static_cast<VRLEN>(4 * sizeof(DATOBJ)) + names;
    std::vector<unsigned char> small(static_cast<size_t>(need) - 1, 0xAA);
    // A buffer one byte too small still gets the required size as the answer, so a caller can
    // allocate and ask again.
    EXPECT_EQ(GETDODA(kData, need - 1, small.data(), SCHEMA_DODA), need);
    EXPECT_EQ(small, std::vector<unsigned char>(small.size(), 0));   // cleared, nothing written

    // The call lays out an array of DATOBJ in this buffer, hence the alignment.
    alignas(DATOBJ) unsigned char out[1024];
    ASSERT_EQ(GETDODA(kData, sizeof out, out, SCHEMA_DODA | 0x100), need);
    DATOBJ d[4];
    std::memcpy(d, out, sizeof d);
    EXPECT_STREQ(d[0].fsymb, "id");
    EXPECT_EQ(d[1].fsymb, nullptr);
    EXPECT_STREQ(d[2].fsymb, "total");
    EXPECT_EQ(d[0].ftype, 146);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(d[0].fadr), 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(d[1].fadr), 0u);
    // Offsets add up the lengths before each field: the first field takes no room and the second
    // takes 4 bytes, which puts the third at 4.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(d[2].fadr), 4u);
    EXPECT_EQ(d[2].flen, 8);
    EXPECT_EQ(d[3].fwhat, -1);
    EXPECT_EQ(GETDODA(kData, 1024, buf.data(), SCHEMA_BOTH), 28 + names);

    // A kind that needs a length and has none stores nothing.
    fields[1].ftype = 120;
    EXPECT_EQ(PUTDODA(kData, fields, 3), 432);
    EXPECT_EQ(GETDODA(kData, 1024, buf.data(), SCHEMA_MAP), 28);
    EXPECT_EQ(buf[20], 4);
}

TEST_F(Definitions, GetdodaRefusesSchemasWhoseCountsDisagree) {
    // A schema and a name block that are each stored without complaint but contradict each other
    // or themselves when GETDODA combines them.
    struct Case {
        const char* what;
        std::vector<UTEXT> schema, names;
    };
    const std::vector<Case> cases = {
        {"more fields than the blocks describe",
         {2, 1, 0, 0x20, 20, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 4, 0, 56, 0}, {1, 1, 1}},
        {"fewer name entries than blocks",
         {2, 1, 0, 0x20, 24, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 4, 0, 56, 0, 4, 0, 56, 0}, {3, 'a', 0}},
        {"name entry running past the block", {2, 1, 0, 0x20, 20, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 4, 0, 56, 0},
         {9, 'a', 0}},
    };
    alignas(DATOBJ) unsigned char out[512];
    for (const Case& c : cases) {
        ASSERT_EQ(store(DEF_SCHEMA, c.schema), 0) << c.what;
        ASSERT_EQ(store(DEF_NAMES, c.names), 0) << c.what;
        EXPECT_EQ(GETDODA(kData, sizeof out, out, SCHEMA_DODA), 0) << c.what;
        EXPECT_EQ(uerr_cod, 438) << c.what;
    }
    // A repeat count describes several fields with one block and one name.
    ASSERT_EQ(store(DEF_SCHEMA, {2, 1, 0, 0x20, 20, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 4, 0, 56, 2}), 0);
    ASSERT_EQ(store(DEF_NAMES, {3, 'r', 0}), 0);
    ASSERT_EQ(GETDODA(kData, sizeof out, out, SCHEMA_DODA), static_cast<VRLEN>(4 * sizeof(DATOBJ) + 3));
    DATOBJ d[4];
    std::memcpy(d, out, sizeof d);
    EXPECT_STREQ(d[0].fsymb, "r");
    EXPECT_EQ(d[1].fsymb, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(d[2].fadr), 8u);
    EXPECT_EQ(d[3].fwhat, -1);
}

TEST_F(Definitions, StoredDescriptionIsReadBackInBothLayouts) {
    ISEG seg[1] = {{2, 8, 0}};
    IIDX ix[2] = {{8, 0, 0, 0, 0, 1, seg, "first", nullptr, nullptr, nullptr},
                  {12, 0, 1, 0, 0, 1, seg, nullptr, nullptr, nullptr, nullptr}};
    IFIL ifil{"def", -1, 100, 0, 0, 2, 0, 0, ix, nullptr, nullptr, 0};
    // A write-through file never rewrites its header at close: the layout
    // flag must be written when it is set.
    constexpr COUNT wt = 2;
    ASSERT_EQ(CREDAT(wt, "wt.dat", 100, 0, WRITETHRU), 0);
    // Only the in-memory value is set. Bit 0 marks the current layout, so storing the description
    // must turn 6 into 7, and the reopen proves that the 7 was written.
    ctfcbhdr[wt]->defrel = 6;   // as an earlier engine left it
    ASSERT_EQ(ctrstdef(wt, &ifil, ".dat", ".idx"), 0);
    EXPECT_EQ(ctfcbhdr[wt]->defrel & 1, 1);
    reopen(wt, "wt.dat");
    EXPECT_EQ(ctfcbhdr[wt]->defrel, 7);

    UINT len = 0;
    UTEXT* image = ctrdef(wt, &len, DEF_IFIL);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(static_cast<VRLEN>(len), stored_ifil_size(&ifil));
    StoredIfil d;
    ASSERT_EQ(makifil(image, static_cast<VRLEN>(len), ctfcbhdr[wt]->defrel, d), 0);
    // The image from ctrdef belongs to the caller and is released before d is examined, so d must
    // not depend on that memory.
    ctputmem(image);
    EXPECT_STREQ(d.ifil.pfilnam, "def");
    EXPECT_STREQ(d.ifil.ix[0].ridxnam, "first");
    EXPECT_EQ(d.ifil.ix[1].aidxnam, nullptr);   // a member again
    EXPECT_STREQ(d.index_extension, ".idx");

    // An earlier layout gets 12 more bytes per index from the reader.
    ctfcbhdr[wt]->defrel = 6;
    image = ctrdef(wt, &len, DEF_IFIL);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(static_cast<VRLEN>(len), stored_ifil_size(&ifil) + 24);
    ctputmem(image);

    // A stored index count outside 0..32 is damage to the reader that
    // enlarges an earlier layout by it.
    ctfcbhdr[kData]->defrel = 6;
    std::vector<UTEXT> bad(40, 0);
    // The index count is at offset 12 of the stored description; 40 lies above the limit of 32.
    bad[12] = 40;
    ASSERT_EQ(store(DEF_IFIL, bad), 0);
    EXPECT_EQ(ctrdef(kData, &len, DEF_IFIL), nullptr);
    EXPECT_EQ(uerr_cod, 438);
}

}  // namespace
