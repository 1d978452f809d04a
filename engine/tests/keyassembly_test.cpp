// Key assembly, segment modes and key transformation.

#include "engine/keyassembly.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/filectl.h"
#include "engine/isam.h"
#include "engine/memory.h"
#include "engine/schema.h"
#include "testsupport/temp_dir.h"

namespace {

using Bytes = std::vector<UTEXT>;

std::string hex(const Bytes& b) {
    std::string s;
    char buf[4];
    for (UTEXT c : b) {
        std::snprintf(buf, sizeof buf, "%02X ", c);
        s += buf;
    }
    if (!s.empty()) s.pop_back();
    return s;
}

// A schema of the given (kind, length) fields as the file would store it.
Bytes schema_bytes(const std::vector<std::pair<int, int>>& fields, UTEXT delimiter = 0,
                   UTEXT pad = 0x20) {
    SchemaMap map;
    map.flddelm = delimiter;
    map.padding = pad;
    map.nbrflds = static_cast<LONG>(fields.size());
    for (auto [kind, len] : fields)
        map.blocks.push_back(SchemaFieldBlock{static_cast<UCOUNT>(len), static_cast<UTEXT>(kind), 0});
    return encode_schema(map);
}

struct SegCase {
    const char* what;
    COUNT mode;
    Bytes in;
    Bytes out;
};

// Every mode and flag of the segment table, on the bytes of one segment.
TEST(SegmentModes, TransformTable) {
    COUNT seq[256];
    for (int i = 0; i < 256; ++i) seq[i] = static_cast<COUNT>(i);
    seq['a'] = 'z';
    const std::vector<SegCase> cases = {
        {"plain bytes stay", 0, {'A', 'b', 0x80}, {'A', 'b', 0x80}},
        {"unsigned 0x0102 sorts MSB first", 1, {0x02, 0x01}, {0x01, 0x02}},
        {"upper case", 2, {'a', 'z', '1', '{'}, {'A', 'Z', '1', '{'}},
        {"serial number reversed", 3, {0x01, 0x00, 0x00, 0x00}, {0x00, 0x00, 0x00, 0x01}},
        {"delimited field is not transformed", 4, {'a', 'b'}, {'a', 'b'}},
        {"delimited field upper-cased", 5, {'a', 'b'}, {'A', 'B'}},
        {"signed -1", 8, {0xFF, 0xFF}, {0x7F, 0xFF}},
        {"signed +1", 8, {0x01, 0x00}, {0x80, 0x01}},
        {"float -1.0 inverted", 9, {0x00, 0x00, 0x80, 0xBF}, {0x40, 0x7F, 0xFF, 0xFF}},
        {"float +1.0 sign set", 9, {0x00, 0x00, 0x80, 0x3F}, {0xBF, 0x80, 0x00, 0x00}},
        {"decimal 12.34-style normalised", 10,
         {0x00, 0x02, 0x34, 0x12, 0, 0, 0, 0, 0, 0},
         {0x01, 0x76, 0x12, 0x34, 0, 0, 0, 0, 0, 0}},
        {"decimal zero", 10, {0x01, 0x00, 0, 0, 0, 0, 0, 0, 0, 0},
         {0x00, 0x70, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"upper and descending", 0x12, {0x61, 0x62}, {0xBE, 0xBD}},
        {"descending plain", 0x10, {0x00, 0x7F}, {0xFF, 0x80}},
        {"alternate sequence", 0x20, {'a', 'b'}, {'z', 'b'}},
        {"sequence before inversion", 0x30, {'a'}, {static_cast<UTEXT>(~'z')}},
        {"descending negative float cancels", 0x19, {0x00, 0x00, 0x80, 0xBF},
         {0xBF, 0x80, 0x00, 0x00}},
    };
    for (const SegCase& c : cases) {
        Bytes b = c.in;
        EXPECT_EQ(cttseg(0, c.mode, static_cast<COUNT>(b.size()), b.data(), seq, nullptr, 0), 0)
            << c.what;
        EXPECT_EQ(hex(b), hex(c.out)) << c.what;
    }
}

TEST(SegmentModes, UnsupportedModesFail446) {
    for (COUNT mode : {6, 7, 11, 64, 71, 79, 0x46}) {
        Bytes b = {1, 2};
        uerr_cod = 0;
        EXPECT_EQ(cttseg(0, mode, 2, b.data(), nullptr, nullptr, 0), 446) << mode;
        EXPECT_EQ(uerr_cod, 446);
        EXPECT_EQ(ctuseg(0, mode, 2, b.data(), nullptr, nullptr, 0), 446) << mode;
    }
}

// What cttseg does, ctuseg undoes for the reversible modes, flags included.
TEST(SegmentModes, ReversibleModesRoundTrip) {
    const Bytes values[] = {{0x00, 0x00, 0x80, 0xBF}, {0x00, 0x00, 0x80, 0x3F},
                            {0xFF, 0xFF, 0xFF, 0xFF}, {0x01, 0x02, 0x03, 0x04}};
    for (COUNT mode : {0, 1, 3, 8, 9, 0x10, 0x11, 0x18, 0x19}) {
        for (const Bytes& v : values) {
            Bytes b = v;
            ASSERT_EQ(cttseg(0, mode, 4, b.data(), nullptr, nullptr, 0), 0);
            ASSERT_EQ(ctuseg(0, mode, 4, b.data(), nullptr, nullptr, 0), 0);
            EXPECT_EQ(hex(b), hex(v)) << "mode " << mode;
        }
    }
}

// Signed and floating-point keys sort by value under the unsigned byte
// comparison of the index.
TEST(SegmentModes, TransformedKeysSortByValue) {
    auto key16 = [](int16_t v) {
        Bytes b = {static_cast<UTEXT>(v & 0xFF), static_cast<UTEXT>((v >> 8) & 0xFF)};
        cttseg(0, 8, 2, b.data(), nullptr, nullptr, 0);
        return b;
    };
    auto keyf = [](float f) {
        Bytes b(4);
        std::memcpy(b.data(), &f, 4);
        cttseg(0, 9, 4, b.data(), nullptr, nullptr, 0);
        return b;
    };
    const int16_t ints[] = {-32768, -300, -1, 0, 1, 255, 32767};
    for (size_t i = 1; i < std::size(ints); ++i) EXPECT_LT(key16(ints[i - 1]), key16(ints[i]));
    const float floats[] = {-1000.5f, -1.0f, -0.25f, 0.0f, 0.25f, 1.0f, 3e9f};
    for (size_t i = 1; i < std::size(floats); ++i)
        EXPECT_LT(keyf(floats[i - 1]), keyf(floats[i])) << floats[i];
}

// Modes 12-15 take the mode the field's kind asks for.
TEST(SegmentModes, SchemaModesFollowTheFieldKind) {
    // field 0: kind 32 (index 4: signed), 1: kind 40 (index 5: unsigned),
    // 2: kind 146 (string: none; upper under 13/15), 3: kind 200 (as 146).
    Bytes sch = schema_bytes({{32, 2}, {40, 2}, {146, 0}, {200, 0}});
    auto run = [&](COUNT field, COUNT mode, Bytes b) {
        EXPECT_EQ(cttseg(field, mode, static_cast<COUNT>(b.size()), b.data(), nullptr, sch.data(),
                         static_cast<UCOUNT>(sch.size())),
                  0);
        return hex(b);
    };
    EXPECT_EQ(run(0, 12, {0xFF, 0xFF}), "7F FF");
    EXPECT_EQ(run(1, 12, {0x02, 0x01}), "01 02");
    EXPECT_EQ(run(2, 12, {'a', 'b'}), "61 62");
    EXPECT_EQ(run(2, 13, {'a', 'b'}), "41 42");
    EXPECT_EQ(run(3, 15, {'a', 'b'}), "41 42");
    Bytes b = {1, 2};
    EXPECT_EQ(cttseg(4, 12, 2, b.data(), nullptr, sch.data(), static_cast<UCOUNT>(sch.size())), 433);
    EXPECT_EQ(cttseg(0, 12, 2, b.data(), nullptr, nullptr, 0), 199);
}

// ---------------------------------------------------------------------------
// Assembly through the key map of an open file set
// ---------------------------------------------------------------------------

class KeyAssembly : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(INTISAM(6, 20, 4), 0);
    }
    void TearDown() override { CLISAM(); }

    // Creates a set of one data file (record length reclen) and one index of
    // the given segments; returns the key number.
    COUNT create(UCOUNT reclen, std::vector<ISEG> segs, COUNT keylen, COUNT dup = 0,
                 COUNT nulkey = 0, COUNT empchr = ' ') {
        segs_ = std::move(segs);
        idx_[0] = IIDX{keylen, 0, dup, nulkey, empchr, static_cast<COUNT>(segs_.size()), segs_.data(),
                       nullptr, nullptr, nullptr, nullptr};
        ifil_ = IFIL{"keys", -1, reclen, 0, 0x800, 1, 0, 0, idx_, nullptr, nullptr, -1};
        EXPECT_EQ(CREIFIL(&ifil_), 0) << isam_err;
        return static_cast<COUNT>(ifil_.tfilno + 1);
    }

    // The assembled and transformed key (len = frmkey's result).
    std::string key(COUNT keyno, const std::string& rec, LONG pos, COUNT* len = nullptr) {
        TEXT out[260] = {0};
        isam_err = 0;
        COUNT l = frmkey(keyno, rec.data(), out, pos, static_cast<VRLEN>(rec.size()));
        if (len) *len = l;
        CTFILE* k = tstfnm(keyno);
        return std::string(out, out + (k ? k->length : 0));
    }

    testsupport::ScopedTempDir dir_;
    std::vector<ISEG> segs_;
    IIDX idx_[1];
    IFIL ifil_{};
};

TEST_F(KeyAssembly, PlainSegmentCopiesRecordBytes) {
    COUNT k = create(20, {{1, 10, 0}}, 10);
    std::string rec = "XABCDEFGHIJKLMNOPQRS";
    EXPECT_EQ(key(k, rec, 0), "ABCDEFGHIJ");
    std::string target = "ABCDEFGHIJ";
    EXPECT_EQ(TFRMKEY(k, target.data()), target.data());
    EXPECT_EQ(target, "ABCDEFGHIJ");
}

TEST_F(KeyAssembly, DuplicatesAppendThePositionMostSignificantFirst) {
    COUNT k = create(20, {{1, 10, 0}}, 14, 1);
    std::string rec = "XABCDEFGHIJKLMNOPQRS";
    EXPECT_EQ(key(k, rec, 4660), std::string("ABCDEFGHIJ\x00\x00\x12\x34", 14));
    std::string target = std::string("ABCDEFGHIJ") + "wxyz";
    ASSERT_NE(TFRMKEY(k, target.data()), nullptr);
    EXPECT_EQ(target, std::string("ABCDEFGHIJ\0\0\0\0", 14));
}

TEST_F(KeyAssembly, SegmentsOfSeveralModesConcatenate) {
    COUNT k = create(12, {{4, 2, 1}, {0, 3, 2}, {6, 2, 8}}, 7);
    std::string rec("abc\0\x02\x01\xFF\xFF" "1234", 12);
    EXPECT_EQ(key(k, rec, 0), std::string("\x01\x02" "ABC" "\x7F\xFF", 7));
}

TEST_F(KeyAssembly, NullKeyRule) {
    COUNT k = create(10, {{2, 4, 0}}, 4, 0, 1, ' ');
    COUNT len = 99;
    key(k, "xx    yyyy", 0, &len);
    EXPECT_EQ(len, 0);
    EXPECT_EQ(isam_err, 0);
    key(k, "xx  . yyyy", 0, &len);
    EXPECT_EQ(len, 4);
}

TEST_F(KeyAssembly, SegmentBeyondTheRecordFails445) {
    COUNT k = create(100, {{90, 20, 0}}, 20);
    std::string rec(100, 'r');
    COUNT len = 99;
    key(k, rec, 0, &len);
    EXPECT_EQ(len, 0);
    EXPECT_EQ(isam_err, 445);
}

// Mode 4: the n-th delimited field after the fixed part, padded.
TEST_F(KeyAssembly, DelimitedFieldAfterTheFixedPart) {
    COUNT k = create(5, {{1, 6, 4}}, 6);
    std::string rec("FIXDXone\0two\0three", 18);
    EXPECT_EQ(key(k, rec, 0), "two   ");
    // The last byte counts as a delimiter: the field ends the record.
    COUNT k2 = k;
    ctis2[k2][0].s2ct_sgpos = 2;
    EXPECT_EQ(key(k2, rec, 0), "thre  ");
    // Too few fields.
    ctis2[k2][0].s2ct_sgpos = 5;
    COUNT len = 9;
    key(k2, rec, 0, &len);
    EXPECT_EQ(len, 0);
    EXPECT_EQ(isam_err, 445);
}

// Modes 12-15 find the field through the data file's schema: delimited,
// counted and fixed fields are walked to reach it.
TEST_F(KeyAssembly, SchemaFieldsAreWalkedByKind) {
    COUNT k = create(30, {{3, 5, 12}}, 5);
    CTFILE* d = tstfnm(ifil_.tfilno);
    // 0: delimited string, 1: 1-byte count, 2: 4-byte fixed (kind 48), 3: string.
    Bytes sch = schema_bytes({{146, 0}, {154, 0}, {48, 4}, {146, 0}});
    d->schema = static_cast<UTEXT*>(ctgetmem(static_cast<VRLEN>(sch.size())));
    std::memcpy(d->schema, sch.data(), sch.size());
    d->schlen = static_cast<UCOUNT>(sch.size());
    std::string rec("ab\0\x03xyz" "1234" "key\0rest", 16);
    rec.resize(30, '\0');
    EXPECT_EQ(key(k, rec, 0), std::string("key  "));
    // The counted field itself, with the length rule.
    ctis2[k][0].s2ct_sgpos = 1;
    EXPECT_EQ(key(k, rec, 0), std::string("xyz  "));
    ctis2[k][0].s2ct_sgpos = 9;
    COUNT len = 7;
    key(k, rec, 0, &len);
    EXPECT_EQ(len, 0);
    EXPECT_EQ(isam_err, 433);
}

// Kinds 144 and 145 copy plain bytes under mode 12: a field that runs past
// the record's end is refused like every other kind.
TEST_F(KeyAssembly, PlainStringKindsAreBoundCheckedToo) {
    COUNT k = create(30, {{0, 8, 12}}, 8);
    CTFILE* d = tstfnm(ifil_.tfilno);
    for (int kind : {144, 145}) {
        Bytes sch = schema_bytes({{kind, 8}});
        ctputmemn(reinterpret_cast<void**>(&d->schema));
        d->schema = static_cast<UTEXT*>(ctgetmem(static_cast<VRLEN>(sch.size())));
        std::memcpy(d->schema, sch.data(), sch.size());
        d->schlen = static_cast<UCOUNT>(sch.size());
        std::string whole("abcdefgh", 8);
        EXPECT_EQ(key(k, whole, 0), whole) << kind;
        COUNT len = 9;
        key(k, std::string("abc", 3), 0, &len);
        EXPECT_EQ(len, 0) << kind;
        EXPECT_EQ(isam_err, 445) << kind;
    }
}

TEST_F(KeyAssembly, BadKeyNumbersFail80) {
    COUNT k = create(20, {{1, 10, 0}}, 10);
    TEXT out[16];
    std::string rec(20, 'x');
    EXPECT_EQ(ctasskey(-1, rec.data(), out, 20), 0);
    EXPECT_EQ(isam_err, 80);
    EXPECT_EQ(ctasskey(k, rec.data(), nullptr, 20), 0);
    EXPECT_EQ(isam_err, 80);
    EXPECT_EQ(TFRMKEY(60, out), nullptr);
    EXPECT_EQ(isam_err, 80);
    // A number that is in no file set of the key map.
    EXPECT_EQ(TFRMKEY(static_cast<COUNT>(k + 3), out), nullptr);
    EXPECT_EQ(isam_err, 80);
}

// A description with segments longer than the index file's key never writes
// past the index's key length.
TEST_F(KeyAssembly, KeyNeverExceedsTheIndexKeyLength) {
    COUNT k = create(40, {{0, 8, 0}}, 8);
    ctis2[k][0].s2ct_sglen = 30;  // as a mismatched description would give
    TEXT out[64];
    std::memset(out, '#', sizeof out);
    std::string rec(40, 'r');
    frmkey(k, rec.data(), out, 0, 40);
    EXPECT_EQ(std::string(out, 8), "rrrrrrrr");
    EXPECT_EQ(out[8], '#');
}

}  // namespace
