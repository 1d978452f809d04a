/*
 * Checks the resources kept inside data and index files: a circular chain that starts at an anchor
 * and is ordered by type and number. Most tests build a body, store it with ADDRES, and then look
 * at it through GETRES, through the headers read by getrhdr, or in the raw bytes on disk. A
 * resource header is 22 bytes long, and the body follows it; many expected sizes here are body
 * plus 22, rounded up to whole slots or nodes. Functions that return a position answer 0 on
 * failure and leave the code in uerr_cod, while the others return the code directly. The last
 * tests damage closed files on disk, reopen them and expect error codes.
 */
#include "engine/resources.h"

#include "engine/engine.h"
#include "engine/definitions.h"
#include "engine/filectl.h"
#include "engine/memory.h"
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

// A resource body: type, number, name and zero, then the data.
std::vector<UTEXT> body(ULONG type, ULONG number, const char* name, size_t data_bytes = 0, UTEXT fill = 0) {
    const size_t name_bytes = std::strlen(name) + 1;
    // For example, the name "grow" with 10 data bytes gives 8 + 5 + 10 = 23. The fill value
    // reaches only the data, since type, number and name are written over it.
    std::vector<UTEXT> b(8 + name_bytes + data_bytes, fill);
    for (int i = 0; i < 4; ++i) {
        // Both numbers are stored low byte first, whatever the byte order of the machine; u32
        // reads them back the same way.
        b[static_cast<size_t>(i)] = static_cast<UTEXT>(type >> (8 * i));
        b[static_cast<size_t>(4 + i)] = static_cast<UTEXT>(number >> (8 * i));
    }
    std::memcpy(b.data() + 8, name, name_bytes);
    return b;
}

// The top byte is widened before the shift, because shifting it as an int could run into the sign
// bit.
ULONG u32(const UTEXT* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<ULONG>(p[3]) << 24); }

// A body with an empty name, 9 bytes long: enough to search by type and number, and also valid for
// ADDRES.
std::vector<UTEXT> key(ULONG type, ULONG number) { return body(type, number, ""); }

// Bytes of a file on disk.
std::vector<UTEXT> file_bytes(const std::string& path, long offset, size_t n) {
    std::vector<UTEXT> out(n);
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return {};
    std::fseek(f, offset, SEEK_SET);
    // Cut to what was really read, so a file that is too short fails the comparison instead of
    // matching on zero bytes.
    out.resize(std::fread(out.data(), 1, n, f));
    std::fclose(f);
    return out;
}
using filepatch::le32;
using filepatch::patch_file;

// Gives each test a running engine and its own directory. Tests that use the data file call
// create_data or CREDAT themselves, since they differ in whether resources start out enabled.
class Resources : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(INTREE(6, 10, 4), 0); }
    void TearDown() override { STPUSR(); }

    // A fixed-length data file of 100-byte records, created with resources
    // enabled (the default) or not.
    void create_data(bool resources = true) {
        ASSERT_EQ(CREDAT(kData, "res.dat", 100, 0, resources ? 0 : NORES), 0);
    }
    // Closing first forces everything through the disk, so checks after this call see what was
    // stored and not what was in memory.
    void reopen() {
        ASSERT_EQ(CLSFIL(kData, 0), 0);
        ASSERT_EQ(OPNFIL(kData, "res.dat", 0), 0);
    }
    LONG add(ULONG type, ULONG number, const char* name, size_t data = 0) {
        std::vector<UTEXT> b = body(type, number, name, data, 0x5A);
        EXPECT_EQ(ADDRES(kData, b.data(), static_cast<VRLEN>(b.size())), 0) << type << "," << number;
        // ADDRES returns only a code, so the position comes from a search with the same body,
        // whose first eight bytes serve as the key.
        return GETRES(kData, b.data(), nullptr, 0, RES_TYPNUM);
    }
    // (type, number) of every resource after the anchor, in chain order.
    std::vector<std::pair<ULONG, ULONG>> chain() {
        std::vector<std::pair<ULONG, ULONG>> out;
        CTFILE* f = ctfcbhdr[kData];
        RESHDR h;
        EXPECT_EQ(getrhdr(f, f->reshdr, h, false), 0);
        // Starts at the anchor's forward link and ends when the links return to the anchor. The
        // limit of 100 stops the walk if a fault makes a circle that misses it.
        for (LONG pos = h.reflk; pos != f->reshdr && out.size() < 100; pos = h.reflk) {
            EXPECT_EQ(getrhdr(f, pos, h, false), 0);
            out.emplace_back(h.retyp, h.renum);
        }
        return out;
    }

    // Destroyed after TearDown has run, so the engine has stopped before the directory goes away.
    testsupport::ScopedTempDir dir_;
};

TEST_F(Resources, EnablingCreatesTheAnchorOnce) {
    create_data(false);
    std::vector<UTEXT> k = key(5, 1);
    EXPECT_EQ(GETRES(kData, k.data(), nullptr, 0, RES_TYPNUM), 0);
    // 401 means the file has no resources enabled; 400 below means they already are.
    EXPECT_EQ(uerr_cod, 401);
    EXPECT_EQ(ADDRES(kData, k.data(), static_cast<VRLEN>(k.size())), 401);

    ASSERT_EQ(ENARES(kData), 0);
    EXPECT_EQ(ENARES(kData), 400);
    // The first record slot of a file of 100-byte records is 200; the anchor
    // takes it whole: mark, total 100, body 9, member 0, both links to itself.
    EXPECT_EQ(ctfcbhdr[kData]->reshdr, 200);
    reopen();
    EXPECT_EQ(ctfcbhdr[kData]->reshdr, 200);
    // The 22 header bytes are the mark (2), total length (4), body length (4), member (4), forward
    // link (4) and backward link (4). The nine zeros after them are the anchor's body.
    EXPECT_EQ(file_bytes(dir_.file("res.dat"), 200, 31),
              (std::vector<UTEXT>{0xFE, 0xFE, 100, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 200, 0, 0, 0, 200, 0, 0, 0,
                                  0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(Resources, ChainIsOrderedByTypeAndNumberAndSearchedByEveryMode) {
    create_data();
    // Added out of order on purpose, so the chain is sorted only if ADDRES finds the right place
    // for each resource.
    const LONG p72 = add(7, 2, "seven-two");
    add(5, 9, "five-nine");
    add(7, 1, "seven-one");
    add(0x80000000u, 0, "high");   // compared unsigned: after type 7
    EXPECT_EQ(chain(), (std::vector<std::pair<ULONG, ULONG>>{{5, 9}, {7, 1}, {7, 2}, {0x80000000u, 0}}));

    std::vector<UTEXT> buf(64);
    UTEXT type7[4] = {7, 0, 0, 0};
    // RES_FIRST reads only a type from the key and finds its lowest number: (7,1), although (7,2)
    // was stored earlier.
    ASSERT_GT(GETRES(kData, type7, buf.data(), 64, RES_FIRST), 0);
    EXPECT_EQ(u32(buf.data() + 4), 1u);
    // Without a key the search starts from the beginning of the chain and so finds (5,9).
    ASSERT_GT(GETRES(kData, nullptr, buf.data(), 64, RES_NXTTYP), 0);
    EXPECT_EQ(u32(buf.data()), 5u);
    EXPECT_EQ(u32(buf.data() + 4), 9u);
    EXPECT_EQ(GETRES(kData, "seven-two", buf.data(), 64, RES_NAME | 0x100), p72);
    // For RES_POS the key is a pointer to the position itself.
    EXPECT_EQ(GETRES(kData, &p72, buf.data(), 64, RES_POS), p72);
    EXPECT_STREQ(reinterpret_cast<const char*>(buf.data() + 8), "seven-two");

    // Type 6 falls between two stored types, so the search has to notice that it has passed the
    // place.
    std::vector<UTEXT> missing = key(6, 0);
    EXPECT_EQ(GETRES(kData, missing.data(), nullptr, 0, RES_TYPNUM), 0);
    EXPECT_EQ(uerr_cod, 408);
    EXPECT_EQ(GETRES(kData, "nobody", nullptr, 0, RES_NAME), 0);
    EXPECT_EQ(uerr_cod, 408);

    // Empty keys and unknown modes.
    std::vector<UTEXT> zero = key(0, 0);
    UTEXT type0[4] = {};
    EXPECT_EQ(GETRES(kData, zero.data(), nullptr, 0, RES_TYPNUM), 0);
    EXPECT_EQ(uerr_cod, 403);
    EXPECT_EQ(GETRES(kData, type0, nullptr, 0, RES_FIRST), 0);
    EXPECT_EQ(uerr_cod, 403);
    EXPECT_EQ(GETRES(kData, "", nullptr, 0, RES_NAME), 0);
    EXPECT_EQ(uerr_cod, 403);
    // The key is the one refused with 403 above, so 406 shows that the mode is checked first.
    EXPECT_EQ(GETRES(kData, zero.data(), nullptr, 0, 128), 0);
    EXPECT_EQ(uerr_cod, 406);
    EXPECT_EQ(ADDRES(kData, zero.data(), static_cast<VRLEN>(zero.size())), 403);
    // Only type and number have to be unique: the new name does not help, and the answer is 405.
    std::vector<UTEXT> again = body(5, 9, "again");
    EXPECT_EQ(ADDRES(kData, again.data(), static_cast<VRLEN>(again.size())), 405);

    // The chain survives a close.
    reopen();
    // Still four: none of the refused adds left an entry behind.
    EXPECT_EQ(chain().size(), 4u);
}

TEST_F(Resources, NumberMinusOneTakesTheNextNumberOfItsType) {
    create_data();
    // Number 4 of type 9 must not influence type 5, whose numbering starts at 0.
    add(9, 4, "other type");
    for (ULONG expected : {0u, 1u, 2u}) {
        std::vector<UTEXT> b = body(5, 0xFFFFFFFFu, "auto");
        ASSERT_EQ(ADDRES(kData, b.data(), static_cast<VRLEN>(b.size())), 0);
        EXPECT_EQ(u32(b.data() + 4), expected);   // written back into the caller's body
    }
    std::vector<UTEXT> k0 = key(5, 0);
    ASSERT_EQ(DELRES(kData, k0.data()), 0);
    EXPECT_EQ(DELRES(kData, k0.data()), 408);
    std::vector<UTEXT> b = body(5, 0xFFFFFFFFu, "auto");
    ASSERT_EQ(ADDRES(kData, b.data(), static_cast<VRLEN>(b.size())), 0);
    // The next number follows the highest one left, 2, so the freed number 0 is not given out
    // again.
    EXPECT_EQ(u32(b.data() + 4), 3u);
}

TEST_F(Resources, LongBodyIsCutToTheBufferWith404) {
    create_data();
    const LONG pos = add(3, 3, "big", 300);
    std::vector<UTEXT> buf(20, 0);
    std::vector<UTEXT> k = key(3, 3);
    // The position is returned even though the body did not fit, so a caller must look at uerr_cod
    // to know that the data is incomplete.
    EXPECT_EQ(GETRES(kData, k.data(), buf.data(), 20, RES_TYPNUM), pos);
    EXPECT_EQ(uerr_cod, 404);
    EXPECT_STREQ(reinterpret_cast<const char*>(buf.data() + 8), "big");
    // Of the 20 bytes, 12 hold type, number and name. The last one is already data, so the buffer
    // was filled to its end.
    EXPECT_EQ(buf[19], 0x5A);
}

TEST_F(Resources, UpdateInPlaceWhileItFitsAndMovesOtherwise) {
    create_data();
    const LONG pos = add(4, 1, "grow", 10);   // 8 + 5 + 10 + 22 = 45 bytes of a 100-byte slot
    // A neighbour stored after the first resource gives the chain a second entry, whose place must
    // survive the move below.
    add(4, 2, "after");
    std::vector<UTEXT> fits = body(4, 1, "grow", 60, 0x11);  // 73 + 22 = 95
    ASSERT_EQ(UPDRES(kData, fits.data(), static_cast<VRLEN>(fits.size())), 0);
    std::vector<UTEXT> k = key(4, 1);
    EXPECT_EQ(GETRES(kData, k.data(), nullptr, 0, RES_TYPNUM), pos);

    // 8 + 5 + 200 + 22 = 235 bytes no longer fit the 100-byte slot, so the resource needs a new
    // place.
    std::vector<UTEXT> longer = body(4, 1, "grow", 200, 0x22);
    ASSERT_EQ(UPDRES(kData, longer.data(), static_cast<VRLEN>(longer.size())), 0);
    std::vector<UTEXT> buf(longer.size());
    const LONG moved = GETRES(kData, k.data(), buf.data(), static_cast<VRLEN>(buf.size()), RES_TYPNUM);
    EXPECT_NE(moved, pos);
    EXPECT_GT(moved, 0);
    EXPECT_EQ(buf, longer);
    // After the move (4,1) appears once and in its old order, so the old copy has left the chain.
    EXPECT_EQ(chain(), (std::vector<std::pair<ULONG, ULONG>>{{4, 1}, {4, 2}}));

    std::vector<UTEXT> none = body(4, 7, "none");
    // An update does not create a missing resource.
    EXPECT_EQ(UPDRES(kData, none.data(), static_cast<VRLEN>(none.size())), 408);
}

TEST_F(Resources, DeletedResourceSlotsGoToTheChainWithoutChangingTheRecordCount) {
    create_data();
    const LONG r1 = NEWREC(kData);
    ASSERT_GT(r1, 0);
    std::vector<UTEXT> rec(100, 'r');
    ASSERT_EQ(WRTREC(kData, r1, rec.data()), 0);
    ASSERT_EQ(DATENT(kData), 1);

    // A 200-byte body takes 222 bytes: three 100-byte slots.
    const LONG pos = add(8, 8, "", 200 - 9);
    RESHDR h;
    ASSERT_EQ(getrhdr(ctfcbhdr[kData], pos, h, false), 0);
    EXPECT_EQ(h.retot, 300);
    // The three slots belong to a resource and not to records, so the count stays at the one
    // record added above.
    EXPECT_EQ(DATENT(kData), 1);

    std::vector<UTEXT> k = key(8, 8);
    ASSERT_EQ(DELRES(kData, k.data()), 0);
    EXPECT_EQ(DATENT(kData), 1);
    // The three slots come back from the deleted-record chain, last first.
    EXPECT_EQ(NEWREC(kData), pos + 200);
    EXPECT_EQ(NEWREC(kData), pos + 100);
    EXPECT_EQ(NEWREC(kData), pos);
    // One record from the start and three in the reused slots. Slots released by the resource
    // count again once NEWREC hands them out.
    EXPECT_EQ(DATENT(kData), 4);
}

TEST_F(Resources, IndexFileResourcesTakeWholeNodesAndStayAllocatedWhenDeleted) {
    ASSERT_EQ(CREIDX(1, "res.idx", 10, 0, 0, 0, 0, 0), 0);
    CTFILE* f = ctfcbhdr[1];
    ASSERT_EQ(f->reshdr, 512);   // the anchor takes the node after the header node
    std::vector<UTEXT> b = body(2, 2, "in index", 600);
    ASSERT_EQ(ADDRES(1, b.data(), static_cast<VRLEN>(b.size())), 0);
    const LONG pos = GETRES(1, b.data(), nullptr, 0, RES_TYPNUM);
    RESHDR h;
    ASSERT_EQ(getrhdr(f, pos, h, false), 0);
    // 8 + 9 + 600 + 22 = 639 bytes, rounded up to two nodes of 512.
    EXPECT_EQ(h.retot, 1024);
    const LONG end = f->numrec;
    ASSERT_EQ(DELRES(1, b.data()), 0);
    EXPECT_EQ(f->numrec, end);
    // The header can still be read at its old position, but both links are 0: the resource left
    // the chain while its nodes stay part of the file.
    ASSERT_EQ(getrhdr(f, pos, h, false), 0);
    EXPECT_EQ(h.reflk, 0);
    EXPECT_EQ(h.reblk, 0);
    ASSERT_EQ(CLSFIL(1, 0), 0);
}

// A stand-in for the variable-length space manager that hands out a reused
// free area larger than asked for.
LONG big_area(CTFILE* f, VRLEN used) {
    // Extends the file by 500 bytes whatever the caller needs, so the area is larger than the
    // request. A position of 0 passes the failure on.
    const LONG pos = extfil(f, 500, 0);
    if (pos == 0) return 0;
    // The area header holds a mark, the total length at byte 2 and the used length at byte 6. The
    // total is how the caller can learn the real size.
    UTEXT hdr[10] = {0xFD, 0xFD};
    const LONG total = 500, u = used;
    std::memcpy(hdr + 2, &total, 4);
    std::memcpy(hdr + 6, &u, 4);
    return ctio(CTWRITE, f, pos, hdr, 10) ? 0 : pos;
}
// Kept outside the test because the manager consists of plain function pointers, which cannot
// capture a local variable.
LONG given_back = 0;
COUNT note_give_back(CTFILE*, LONG pos) {
    given_back = pos;
    return 0;
}

TEST_F(Resources, AreaFromTheSpaceManagerKeepsItsRealLength) {
    // Created with NORES so that the manager can be installed before ENARES asks for space for the
    // anchor.
    ASSERT_EQ(CREDAT(kData, "var.dat", 20, 0, VLENGTH | NORES), 0);
    std::vector<UTEXT> b = body(6, 1, "var", 50);
    // A stand-in space manager that hands out a larger area than asked for.
    const ResourceAreaManager manager{big_area, note_give_back};
    // The setting is shared by the whole process, so the earlier manager is remembered and put
    // back at the end.
    const ResourceAreaManager* const installed = resource_area_manager();
    set_resource_area_manager(&manager);
    ASSERT_EQ(ENARES(kData), 0);
    ASSERT_EQ(ADDRES(kData, b.data(), static_cast<VRLEN>(b.size())), 0);
    const LONG pos = GETRES(kData, b.data(), nullptr, 0, RES_TYPNUM);
    RESHDR h;
    ASSERT_EQ(getrhdr(ctfcbhdr[kData], pos, h, false), 0);
    EXPECT_EQ(h.retot, 500);   // the whole area, not the 22 + 62 asked for
    EXPECT_EQ(h.relen, 62);
    ASSERT_EQ(DELRES(kData, b.data()), 0);
    EXPECT_EQ(given_back, pos);
    // The manager is a local variable, so its address must not stay installed once the test
    // returns.
    set_resource_area_manager(installed);
}

TEST_F(Resources, DamagedChainsAnswer407InsteadOfLoopingOrReadingOutside) {
    create_data();
    const LONG a = add(1, 1, "a");
    const LONG b = add(2, 2, "b");
    ASSERT_EQ(CLSFIL(kData, 0), 0);
    const std::string path = dir_.file("res.dat");

    // (2,2) links back to (1,1): a circle that misses the anchor.
    patch_file(path, b + 14, le32(a));
    ASSERT_EQ(OPNFIL(kData, "res.dat", 0), 0);
    // (3,3) sorts after both resources, so the search has to follow the damaged link of (2,2) and
    // cannot stop early.
    std::vector<UTEXT> k = key(3, 3);
    EXPECT_EQ(GETRES(kData, k.data(), nullptr, 0, RES_TYPNUM), 0);
    EXPECT_EQ(uerr_cod, 407);
    // An add has to find its place in the same chain, so it is refused before it links anything
    // in.
    EXPECT_EQ(ADDRES(kData, k.data(), static_cast<VRLEN>(k.size())), 407);
    ASSERT_EQ(CLSFIL(kData, 0), 0);

    struct Damage {
        const char* what;
        long offset;
        std::vector<UTEXT> bytes;
    };
    // Offsets count from the resource header at b: the mark at 0, the body length at 6 and the
    // forward link at 14. Each entry breaks one of them.
    const std::vector<Damage> damages = {
        {"link past the end of the file", b + 14, le32(0x100000)},
        {"link to a record that is no resource", b + 14, le32(a + 50)},
        {"negative link", b + 14, le32(-5)},
        {"body longer than its space", b + 6, le32(500)},
        {"mark lost", b, {0x00, 0x00}},
    };
    for (const Damage& d : damages) {
        // All three fields are repaired before each case, so exactly one damage is present. The
        // body length 10 is 8 bytes of type and number plus "b" and its zero.
        patch_file(path, b + 14, le32(200));   // repair the circle: (2,2) back to the anchor
        patch_file(path, b, {0xFE, 0xFE});
        patch_file(path, b + 6, le32(10));
        patch_file(path, d.offset, d.bytes);
        // Opening succeeds, because this damage shows only when the chain is walked.
        ASSERT_EQ(OPNFIL(kData, "res.dat", 0), 0) << d.what;
        EXPECT_EQ(GETRES(kData, k.data(), nullptr, 0, RES_TYPNUM), 0) << d.what;
        EXPECT_EQ(uerr_cod, 407) << d.what;
        ASSERT_EQ(CLSFIL(kData, 0), 0);
    }

    // A position search at something that is not a resource.
    ASSERT_EQ(OPNFIL(kData, "res.dat", 0), 0);
    // One byte past a real header, so the mark does not match.
    const LONG not_resource = a + 1;
    EXPECT_EQ(GETRES(kData, &not_resource, nullptr, 0, RES_POS), 0);
    EXPECT_EQ(uerr_cod, 407);
}

TEST_F(Resources, RandomDamageGivesErrorCodesNeverACrashOrAHang) {
    // A file holding everything the readers walk: the anchor, the definition
    // resource with a schema, field names and a stored description, and
    // resources of the application.
    create_data();
    DATOBJ fields[2] = {};
    fields[0].ftype = 56;
    fields[0].fsymb = "amount";
    fields[1].ftype = 0;
    fields[1].fsymb = "note";
    ASSERT_EQ(PUTDODA(kData, fields, 2), 0);
    ISEG seg[1] = {{0, 4, 0}};
    IIDX ix[1] = {{4, 0, 0, 0, 0, 1, seg, "by_amount", nullptr, nullptr, nullptr}};
    IFIL ifil{"res", -1, 100, 0, 0, 1, 0, 0, ix, "amount", "note", 0};
    ASSERT_EQ(ctrstdef(kData, &ifil, ".dat", ".idx"), 0);
    add(7, 1, "app one", 150);
    add(7, 2, "app two", 20);
    ASSERT_EQ(CLSFIL(kData, 0), 0);
    const std::string original = testsupport::read_file(dir_.file("res.dat"));
    // Also keeps the range for random positions below valid, which starts at 200.
    ASSERT_GT(original.size(), 400u);

    std::mt19937 random(20261221);
    // Position 200 is where the anchor begins, so this damage hits the resources and leaves the
    // file header alone.
    std::uniform_int_distribution<size_t> where(200, original.size() - 1);
    std::uniform_int_distribution<int> value(0, 255), count(1, 4);
    for (int round = 0; round < 150; ++round) {
        // Every round starts from the undamaged file, so a failure depends only on that round's
        // few bytes.
        std::string damaged = original;
        for (int n = count(random); n > 0; --n) damaged[where(random)] = static_cast<char>(value(random));
        // Every tenth round also damages one of the header bytes 12 to 15, which hold the anchor's
        // position. Round 70, for example, gives 7 % 4 = 3 and so byte 15.
        if (round % 10 == 0) damaged[12 + round / 10 % 4] = static_cast<char>(value(random));   // reshdr
        ASSERT_TRUE(testsupport::write_file(dir_.file("damaged.dat"), damaged));
        SCOPED_TRACE(round);
        if (OPNFIL(kData, "damaged.dat", 0) != 0) continue;   // refused with its code: fine
        std::vector<UTEXT> buf(4096);
        std::vector<UTEXT> k = key(7, 2);
        // Results are ignored on purpose: after random damage either an answer or an error is
        // fine, as long as the call returns.
        GETRES(kData, k.data(), buf.data(), static_cast<VRLEN>(buf.size()), RES_TYPNUM);
        GETRES(kData, "app one", buf.data(), static_cast<VRLEN>(buf.size()), RES_NAME);
        GETRES(kData, nullptr, buf.data(), static_cast<VRLEN>(buf.size()), RES_NXTTYP);
        DEFDEF get{buf.data(), static_cast<VRLEN>(buf.size()), 0, DEF_NAMES, DEF_KIND_DATA};
        GETDEFBLK(kData, &get);
        // Aligned because GETDODA fills the raw bytes with DATOBJ entries.
        alignas(DATOBJ) unsigned char objects[1024];
        GETDODA(kData, sizeof objects, objects, SCHEMA_DODA);
        UINT len = 0;
        // A non-null image belongs to the caller and has to be released with ctputmem, whether
        // makifil accepts it or not.
        if (UTEXT* image = ctrdef(kData, &len, DEF_IFIL)) {
            StoredIfil d;
            makifil(image, static_cast<VRLEN>(len), ctfcbhdr[kData]->defrel, d);
            ctputmem(image);
        }
        // Changes over damage stay inside the file's checked positions.
        std::vector<UTEXT> extra = body(9, 9, "extra", 30);
        ADDRES(kData, extra.data(), static_cast<VRLEN>(extra.size()));
        DELRES(kData, k.data());
        std::vector<UTEXT> schema(40, 0);
        DEFDEF put{schema.data(), 40, 40, DEF_SCHEMA, DEF_KIND_DATA};
        SETDEFBLK(kData, &put);
        // The close must succeed even after changes to a damaged file; the next round also needs
        // the file number free.
        ASSERT_EQ(CLSFIL(kData, 0), 0);
    }
}

}  // namespace
