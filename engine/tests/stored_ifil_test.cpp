/*
 * Pins the stored form of a file description: how cptifil lays it out in bytes, how makifil turns
 * those bytes back into linked structures, and how PUTIFIL writes them into an existing data file.
 * One sample description feeds most of the tests, and its image is also spelled out by hand so
 * that encoder and decoder are not merely checked against each other. The later tests cover an
 * older index record size, damaged input, descriptions that cannot be stored and a copy held in
 * one caller-supplied buffer. The tests that touch real files need the engine started first and
 * stopped afterwards, which their fixture does.
 */
#include "engine/stored_ifil.h"

#include "engine/definitions.h"
#include "engine/filectl.h"
#include "engine/memory.h"
#include "testsupport/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// A two-index description: index 0 with two segments, a name and a pad
// byte; index 1 a member-less index with its own file name, duplicates and
// an alternate collating sequence.
struct SampleSet {
    // Together the two indexes own three segments. In the image all segments stand in one run
    // after the index records, so index 1's segment is the third entry of that run.
    ISEG seg0[2] = {{0, 4, 0}, {10, 6, 2}};
    ISEG seg1[1] = {{20, 8, 0}};
    UTEXT pad = 0x2E;
    COUNT table[256];
    IIDX ix[2];
    IFIL ifil;

    // The structures point into the object itself: ifil.ix at ix, and ix at seg0, seg1, table and
    // pad. A copied SampleSet would still point at its source, so each test builds its own and
    // changes it in place.
    SampleSet() {
        // The table runs backwards, 0 giving 255 and 255 giving 0, so an identity or zeroed table
        // cannot pass for it after decoding.
        for (int i = 0; i < 256; ++i) table[i] = static_cast<COUNT>(255 - i);
        ix[0] = IIDX{10, 4, 0, 0, 32, 2, seg0, "k0", nullptr, nullptr, &pad};
        ix[1] = IIDX{12, 0, 1, 1, 0, 1, seg1, nullptr, "other", table, nullptr};
        ifil = IFIL{"ab", -1, 100, 0x1000, 0, 2, 0x1000, 0, ix, nullptr, "last", 3};
    }
};

std::vector<UTEXT> bytes(std::initializer_list<int> list) {
    std::vector<UTEXT> out;
    for (int b : list) out.push_back(static_cast<UTEXT>(b));
    return out;
}

void append(std::vector<UTEXT>& out, const std::vector<UTEXT>& more) {
    out.insert(out.end(), more.begin(), more.end());
}
// Appends text in an area of fixed size, zero-filled to its end. The text must not be longer than
// the area, because area - n is unsigned and would wrap to a huge count. A text that fills the
// area exactly would leave no ending zero.
void append_text(std::vector<UTEXT>& out, const char* text, size_t area) {
    const size_t n = std::strlen(text);
    out.insert(out.end(), text, text + n);
    out.insert(out.end(), area - n, 0);
}

// The stored image of SampleSet, written out from the layout by hand.
std::vector<UTEXT> sample_image() {
    // Numbers are stored low byte first: -1 becomes 0xFF 0xFF and 0x1000 becomes 0x00 0x10. A
    // pointer takes a 4-byte slot holding 1 when its target follows later in the image and 0 when
    // it is null. The head takes 36 bytes, the two index records 32 each and the three segments 6
    // each, so the file name starts at 36 + 64 + 18 = 118.
    std::vector<UTEXT> b = bytes({
        0x01, 0, 0, 0,  0xFF, 0xFF,  100, 0,  0x00, 0x10,  0, 0,  2, 0,  0x00, 0x10,  0, 0,
        0x01, 0, 0, 0,  0, 0, 0, 0,  0x01, 0, 0, 0,  3, 0,  0, 0, 0, 0,
        // index 0: 10, 4, 0, 0, 32, 2; seg, ridxnam set; aidxnam, altseq clear; pvbyte set
        10, 0, 4, 0, 0, 0, 0, 0, 32, 0, 2, 0,  1, 0, 0, 0,  1, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0,  1, 0, 0, 0,
        // index 1: 12, 0, 1, 1, 0, 1; seg set; ridxnam clear; aidxnam, altseq set; pvbyte clear
        12, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1, 0,  1, 0, 0, 0,  0, 0, 0, 0,  1, 0, 0, 0,  1, 0, 0, 0,  0, 0, 0, 0,
        // segments
        0, 0, 4, 0, 0, 0,  10, 0, 6, 0, 2, 0,  20, 0, 8, 0, 0, 0,
        'a', 'b', 0,
    });
    // rfstfld is null in the sample, yet its 64 bytes are still present. Fixed areas keep the
    // offsets that follow independent of whether the field is set.
    append_text(b, "", 64);
    append_text(b, "last", 64);
    // The variable parts follow index by index, and only those whose slot is set. Index 0 brings
    // its name and then the pad byte, which occupies four bytes.
    append(b, bytes({'k', '0', 0, 0x2E, 0, 0, 0}));
    append(b, bytes({'o', 't', 'h', 'e', 'r', 0}));
    // Each table entry takes two bytes. The values stay within 255, so the high byte is zero
    // throughout.
    for (int i = 0; i < 256; ++i) append(b, bytes({255 - i, 0}));
    append_text(b, ".dat", 8);
    append_text(b, ".idx", 8);
    return b;
}

TEST(StoredIfil, ImageFollowsTheLayoutByteForByte) {
    SampleSet s;
    // The sum is 118 up to the name, 3 for the name, 128 for the two field areas, 7 for index 0's
    // parts, 6 + 512 for index 1's, and 16 for the extensions: 790.
    EXPECT_EQ(stored_ifil_size(&s.ifil), 790);
    std::vector<UTEXT> image;
    ASSERT_EQ(cptifil(&s.ifil, image, ".dat", ".idx"), 0);
    EXPECT_EQ(image, sample_image());
}

TEST(StoredIfil, DecodesBackIntoAUsableDescription) {
    SampleSet s;
    std::vector<UTEXT> image;
    ASSERT_EQ(cptifil(&s.ifil, image, ".dat", ".idx"), 0);
    StoredIfil d;
    // The third argument selects the index record layout by its bit 0. 7 has that bit set and
    // means 32-byte records; the widening test passes 0.
    ASSERT_EQ(makifil(image.data(), static_cast<VRLEN>(image.size()), 7, d), 0);
    const IFIL& f = d.ifil;
    EXPECT_STREQ(f.pfilnam, "ab");
    EXPECT_EQ(f.dfilno, -1);
    EXPECT_EQ(f.dreclen, 100);
    EXPECT_EQ(f.dxtdsiz, 0x1000);
    EXPECT_EQ(f.dnumidx, 2);
    EXPECT_EQ(f.tfilno, 3);
    EXPECT_EQ(f.rfstfld, nullptr);
    EXPECT_STREQ(f.rlstfld, "last");
    ASSERT_NE(f.ix, nullptr);
    EXPECT_EQ(f.ix[0].ikeylen, 10);
    EXPECT_EQ(f.ix[0].iempchr, 32);
    EXPECT_STREQ(f.ix[0].ridxnam, "k0");
    EXPECT_EQ(f.ix[0].aidxnam, nullptr);   // a member-less host without a name of its own
    EXPECT_EQ(f.ix[0].altseq, nullptr);
    ASSERT_NE(f.ix[0].pvbyte, nullptr);
    EXPECT_EQ(*f.ix[0].pvbyte, 0x2E);
    ASSERT_EQ(f.ix[0].inumseg, 2);
    EXPECT_EQ(f.ix[0].seg[1].soffset, 10);
    EXPECT_EQ(f.ix[0].seg[1].segmode, 2);
    EXPECT_EQ(f.ix[1].ridxnam, nullptr);
    EXPECT_STREQ(f.ix[1].aidxnam, "other");
    ASSERT_NE(f.ix[1].altseq, nullptr);
    EXPECT_EQ(f.ix[1].altseq[0], 255);
    EXPECT_EQ(f.ix[1].altseq[255], 0);
    EXPECT_EQ(f.ix[1].seg[0].soffset, 20);
    EXPECT_STREQ(d.data_extension, ".dat");
    EXPECT_STREQ(d.index_extension, ".idx");

    // Storing the decoded description again gives the same image.
    std::vector<UTEXT> again;
    // A round trip also catches fields that the single checks above do not name, since a value
    // lost in decoding would change the second image.
    ASSERT_EQ(cptifil(&d.ifil, again, d.data_extension, d.index_extension), 0);
    EXPECT_EQ(again, image);
}

TEST(StoredIfil, EarlierLayoutWith20ByteIndexRecordsIsWidened) {
    // One index of one segment, named, in the earlier layout (defrel bit 0
    // clear): the index record ends after its ridxnam slot.
    std::vector<UTEXT> b = bytes({
        1, 0, 0, 0,  5, 0,  50, 0,  0, 0,  0, 0,  1, 0,  0, 0,  0, 0,
        1, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0,  5, 0,  0, 0, 0, 0,
        8, 0, 0, 0, 0, 0, 0, 0, 0x20, 0, 1, 0,  1, 0, 0, 0,  1, 0, 0, 0,
        2, 0, 8, 0, 0, 0,
        'o', 'l', 'd', 0,
    });
    append_text(b, "", 64);
    append_text(b, "", 64);
    append(b, bytes({'n', 0}));
    append_text(b, "", 8);
    append_text(b, "", 8);
    // Widening one record from 20 to 32 bytes needs 12 more bytes, which lie at the end of the
    // image and are counted in the length passed to makifil.
    b.insert(b.end(), 12, 0);  // the room the definition reader adds for widening
    StoredIfil d;
    ASSERT_EQ(makifil(b.data(), static_cast<VRLEN>(b.size()), 0, d), 0);
    EXPECT_STREQ(d.ifil.pfilnam, "old");
    ASSERT_EQ(d.ifil.dnumidx, 1);
    EXPECT_EQ(d.ifil.ix[0].ikeylen, 8);
    EXPECT_EQ(d.ifil.ix[0].seg[0].soffset, 2);
    EXPECT_STREQ(d.ifil.ix[0].ridxnam, "n");
    // The short record has no slots for these three pointers, so they must come out null and not
    // as whatever bytes followed the record.
    EXPECT_EQ(d.ifil.ix[0].aidxnam, nullptr);
    EXPECT_EQ(d.ifil.ix[0].altseq, nullptr);
    EXPECT_EQ(d.ifil.ix[0].pvbyte, nullptr);
    EXPECT_EQ(d.data_extension[0], 0);
}

TEST(StoredIfil, DamagedImagesAreRefusedWithoutReadingOutside) {
    SampleSet s;
    std::vector<UTEXT> image;
    ASSERT_EQ(cptifil(&s.ifil, image, ".dat", ".idx"), 0);

    // Every truncation: the copy is exactly as long as the damaged image, so
    // the sanitizer sees any read past its end.
    for (size_t len = 0; len < image.size(); ++len) {
        // Lengths from 0 to 789 are tried. A fresh vector is needed for each one, because a
        // shorter length over the full image would leave valid memory behind the cut and hide an
        // overrun.
        std::vector<UTEXT> cut(image.begin(), image.begin() + static_cast<long>(len));
        StoredIfil d;
        EXPECT_EQ(makifil(cut.data(), static_cast<VRLEN>(len), 7, d), 438) << "length " << len;
    }

    struct Patch {
        const char* what;
        size_t offset;
        std::vector<UTEXT> bytes;
    };
    // Offsets follow the layout: 12 is the index count in the head, 36 + 10 the segment count of
    // index 0, 121 the rfstfld area just after the name, and 774 the data extension. The last
    // patch sets the ridxnam slot of index 1, so one more string is expected than the image holds.
    const std::vector<Patch> patches = {
        {"negative index count", 12, {0xFF, 0xFF}},
        {"33 indexes", 12, {33, 0}},
        {"13 segments", 36 + 10, {13, 0}},
        {"negative segments", 36 + 10, {0xFF, 0xFF}},
        {"rfstfld without its zero", 121, std::vector<UTEXT>(64, 'x')},
        {"data extension without its zero", 774, std::vector<UTEXT>(8, 'x')},
        {"index name slot set but image too short for every string", 36 + 32 + 16, {1, 0, 0, 0}},
    };
    for (const Patch& p : patches) {
        std::vector<UTEXT> bad = image;
        // The patch overwrites bytes in a fresh copy and leaves the length alone, so every case
        // starts from a valid image with a single damaged field.
        std::copy(p.bytes.begin(), p.bytes.end(), bad.begin() + static_cast<long>(p.offset));
        StoredIfil d;
        EXPECT_EQ(makifil(bad.data(), static_cast<VRLEN>(bad.size()), 7, d), 438) << p.what;
    }

    // A file name whose zero is missing runs into the following areas but
    // must still end inside the image.
    std::vector<UTEXT> no_zero(image.begin(), image.begin() + 121);
    // The name occupies offsets 118 to 120, so this replaces its ending zero with the very last
    // byte of the cut image. A plain string scan would run past the end.
    no_zero[120] = 'c';
    StoredIfil d;
    EXPECT_EQ(makifil(no_zero.data(), static_cast<VRLEN>(no_zero.size()), 7, d), 438);
}

TEST(StoredIfil, UnstorableDescriptionsAnswer198) {
    SampleSet s;
    std::vector<UTEXT> image;
    IFIL no_name = s.ifil;
    no_name.pfilnam = nullptr;
    // Cleared first, so that the 198 found afterwards must come from this call.
    isam_err = 0;
    EXPECT_EQ(cptifil(&no_name, image, nullptr, nullptr), 198);
    EXPECT_EQ(isam_err, 198);
    EXPECT_EQ(cptifil(nullptr, image, nullptr, nullptr), 198);

    // Copying an IFIL copies only its pointers. The index array is therefore copied too before seg
    // is cleared, which leaves the sample's own indexes intact for the next case.
    IIDX ix[2] = {s.ix[0], s.ix[1]};
    ix[1].seg = nullptr;
    IFIL no_segments = s.ifil;
    no_segments.ix = ix;
    EXPECT_EQ(cptifil(&no_segments, image, nullptr, nullptr), 198);

    IFIL no_indexes = s.ifil;
    no_indexes.dnumidx = 0;
    no_indexes.ix = nullptr;
    ASSERT_EQ(cptifil(&no_indexes, image, nullptr, nullptr), 0);
    // Without indexes the image is the 36-byte head, "ab" with its zero, and the fixed areas: 2 *
    // 64 + 2 * 8 = 144.
    EXPECT_EQ(image.size(), 36u + 3 + 144);
    StoredIfil d;
    ASSERT_EQ(makifil(image.data(), static_cast<VRLEN>(image.size()), 7, d), 0);
    EXPECT_EQ(d.ifil.ix, nullptr);
}

TEST(StoredIfil, NativeCopyInOneBufferIsSelfContained) {
    SampleSet s;
    const VRLEN need = native_ifil_size(s.ifil);
    ASSERT_GT(need, static_cast<VRLEN>(sizeof(IFIL)));
    std::vector<unsigned char> storage(static_cast<size_t>(need) + 16);
    void* aligned = storage.data();  // vector storage is suitably aligned
    // One byte less than needed must be refused, which shows that native_ifil_size gives the exact
    // lower bound and not an estimate.
    EXPECT_EQ(place_native_ifil(s.ifil, aligned, need - 1), nullptr);
    IFIL* f = place_native_ifil(s.ifil, aligned, need);
    ASSERT_NE(f, nullptr);
    // Tests that a pointer falls within the first need bytes. The 16 spare bytes behind them do
    // not count, so a target placed beyond the promised size fails.
    auto inside = [&](const void* p) {
        auto* c = static_cast<const unsigned char*>(p);
        return c >= storage.data() && c < storage.data() + need;
    };
    EXPECT_TRUE(inside(f->pfilnam) && inside(f->rlstfld) && inside(f->ix));
    EXPECT_TRUE(inside(f->ix[1].altseq) && inside(f->ix[0].pvbyte) && inside(f->ix[1].seg));
    EXPECT_STREQ(f->pfilnam, "ab");
    EXPECT_STREQ(f->ix[1].aidxnam, "other");
    EXPECT_EQ(f->ix[1].altseq[1], 254);
    EXPECT_EQ(f->ix[0].seg[1].slength, 6);
    EXPECT_EQ(f->rfstfld, nullptr);
}

}  // namespace

namespace {

// Storing a description into an existing data file.
class PutIfil : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(INTREE(6, 10, 4), 0); }
    void TearDown() override { STPUSR(); }

    // The description as stored in data file `name`, opened for the check.
    std::vector<UTEXT> stored(const char* name) {
        // This helper returns a value, and the fatal ASSERT macros work only in void functions,
        // hence EXPECT here.
        EXPECT_EQ(OPNFIL(0, name, 0), 0);
        UINT len = 0;
        UTEXT* image = ctrdef(0, &len, DEF_IFIL);
        std::vector<UTEXT> out;
        // The bytes are copied out before ctputmem gives the block back.
        if (image) out.assign(image, image + len);
        ctputmem(image);
        // Bit 0 of defrel marks the 32-byte index records, and a nonzero reshdr shows that the
        // file has a resource chain, even when it was created without one.
        EXPECT_EQ(ctfcbhdr[0]->defrel & 1, 1);
        EXPECT_NE(ctfcbhdr[0]->reshdr, 0);
        EXPECT_EQ(CLSFIL(0, 0), 0);
        return out;
    }

    testsupport::ScopedTempDir dir_;
};

TEST_F(PutIfil, StoresTheDescriptionAndClosesTheFileAgain) {
    SampleSet s;
    s.ifil.pfilnam = "set";
    ASSERT_EQ(CREDAT(0, "set.dat", 100, 0, NORES), 0);   // no resources yet
    ASSERT_EQ(CLSFIL(0, 0), 0);
    ASSERT_EQ(PUTIFIL(&s.ifil), 0);
    EXPECT_EQ(isam_err, 0);
    // File number 0 must be free again, as stored() opens the file at that number next.
    EXPECT_EQ(tstfnm(0), nullptr);   // closed again
    std::vector<UTEXT> expected;
    ASSERT_EQ(cptifil(&s.ifil, expected, ".dat", ".idx"), 0);
    EXPECT_EQ(stored("set.dat"), expected);

    // Other extensions are used for the name and recorded.
    ASSERT_EQ(CREDAT(0, "set.xyz", 100, 0, 0), 0);
    ASSERT_EQ(CLSFIL(0, 0), 0);
    ASSERT_EQ(PUTIFILX(&s.ifil, ".xyz", ".kx", nullptr), 0);
    ASSERT_EQ(cptifil(&s.ifil, expected, ".xyz", ".kx"), 0);
    EXPECT_EQ(stored("set.xyz"), expected);
}

TEST_F(PutIfil, FailuresAreReportedWithFileNumberZero) {
    SampleSet s;
    s.ifil.pfilnam = "missing";
    EXPECT_EQ(PUTIFIL(&s.ifil), 12);
    EXPECT_EQ(isam_err, 12);
    EXPECT_EQ(isam_fil, 0);

    ASSERT_EQ(CREDAT(0, "many.dat", 100, 0, 0), 0);
    ASSERT_EQ(CLSFIL(0, 0), 0);
    s.ifil.pfilnam = "many";
    s.ifil.dnumidx = 33;
    // The index count is refused with its own code, 107, before the description is judged
    // storable.
    EXPECT_EQ(PUTIFIL(&s.ifil), 107);
    EXPECT_EQ(isam_fil, 0);
    s.ifil.dnumidx = 2;
    // s.ifil.ix points at this array, so the change reaches the description without further
    // assignment.
    s.ix[1].seg = nullptr;   // cannot be stored: the file is still closed afterwards
    EXPECT_EQ(PUTIFIL(&s.ifil), 198);
    EXPECT_EQ(tstfnm(0), nullptr);
    // With the engine stopped the same call answers 47. It is started again below so that TearDown
    // has a running engine to stop.
    STPUSR();
    EXPECT_EQ(PUTIFIL(&s.ifil), 47);
    ASSERT_EQ(INTREE(6, 10, 4), 0);
}

}  // namespace
