/*
 * Checks how field descriptions are turned into stored schema and name bytes, and how those bytes
 * are read back. The encoding tests start from DATOBJ arrays and compare exact bytes. The decoding
 * tests start from a valid byte sequence and break one property at a time, expecting 438, while
 * fields that cannot be described answer 432. The last test covers the helpers for alignment, byte
 * order and fixed lengths.
 */
#include "engine/schema.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Takes ints so that numbers and characters can be mixed in one list.
std::vector<UTEXT> bytes(std::initializer_list<int> list) {
    std::vector<UTEXT> out;
    for (int b : list) out.push_back(static_cast<UTEXT>(b));
    return out;
}

TEST(SchemaCodec, FieldsWithoutLengthsTakeTheirKindsFixedLength) {
    DATOBJ fields[3] = {};
    fields[0].ftype = 0;    // stands for kind 146, no fixed length
    fields[1].ftype = 56;
    fields[2].ftype = 96;
    SchemaMap map;
    ASSERT_EQ(schema_from_fields(fields, 3, map), 0);
    // A 16-byte header and three blocks of four bytes give the stored length 28. Each block starts
    // with a two-byte length: 0 for kind 146, 4 for kind 56 and 8 for kind 96.
    EXPECT_EQ(encode_schema(map), bytes({2, 1, 0x00, 0x20,  28, 0, 0, 0,  3, 0, 0, 0,  3, 0, 0, 0,
                                         0, 0, 146, 0,  4, 0, 56, 0,  8, 0, 96, 0}));

    std::vector<UTEXT> names;
    ASSERT_EQ(names_from_fields(fields, 3, names), 0);
    EXPECT_TRUE(names.empty());   // no names: an empty definition
    // One name is enough to give every field an entry. Its length byte counts itself, the name and
    // the zero: 1 + 6 + 1 = 8. An unnamed field is a single 1.
    fields[1].fsymb = "amount";
    ASSERT_EQ(names_from_fields(fields, 3, names), 0);
    EXPECT_EQ(names, bytes({1,  8, 'a', 'm', 'o', 'u', 'n', 't', 0,  1}));
}

TEST(SchemaCodec, KindsThatNeedALengthAndOverlongNamesAnswer432) {
    for (UCOUNT kind : {109, 128, 145}) {
        DATOBJ f{};
        f.ftype = kind;
        SchemaMap map;
        EXPECT_EQ(schema_from_fields(&f, 1, map), 432) << kind;
        f.flen = 3;
        EXPECT_EQ(schema_from_fields(&f, 1, map), 0) << kind;
    }
    DATOBJ f{};
    f.ftype = 146;  // above 145 a missing length is simply 0
    SchemaMap map;
    ASSERT_EQ(schema_from_fields(&f, 1, map), 0);
    EXPECT_EQ(map.blocks[0].len, 0);

    // The entry length has to fit one byte: 253 + 2 = 255 just fits, and 254 would need 256.
    const std::string longest(253, 'n'), too_long(254, 'n');
    std::vector<UTEXT> names;
    f.fsymb = longest.c_str();
    ASSERT_EQ(names_from_fields(&f, 1, names), 0);
    EXPECT_EQ(names[0], 255);
    f.fsymb = too_long.c_str();
    EXPECT_EQ(names_from_fields(&f, 1, names), 432);
}

TEST(SchemaCodec, DecodingChecksCountsAgainstTheBytes) {
    // Two fields share one block with repcnt 1, so the block count differs from the field count.
    const std::vector<UTEXT> good = bytes({2, 4, ';', '*', 20, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 5, 0, 1, 1});
    SchemaMap map;
    ASSERT_EQ(decode_schema(good.data(), good.size(), map), 0);
    EXPECT_EQ(map.align, 4);
    EXPECT_EQ(map.flddelm, ';');
    EXPECT_EQ(map.padding, '*');
    EXPECT_EQ(map.nbrflds, 2);
    ASSERT_EQ(map.blocks.size(), 1u);
    EXPECT_EQ(map.blocks[0].len, 5);
    EXPECT_EQ(map.blocks[0].repcnt, 1);

    EXPECT_EQ(decode_schema(good.data(), 15, map), 438);           // short header
    EXPECT_EQ(decode_schema(good.data(), good.size() - 1, map), 438);  // block cut
    std::vector<UTEXT> bad = good;
    // 0x7FFFFFFF blocks of four bytes would overflow a 32-bit size, so the count must be checked
    // without trusting that product.
    bad[12] = 0xFF, bad[13] = 0xFF, bad[14] = 0xFF, bad[15] = 0x7F;  // huge block count
    EXPECT_EQ(decode_schema(bad.data(), bad.size(), map), 438);
    bad = good;
    bad[11] = 0x80;  // negative field count
    EXPECT_EQ(decode_schema(bad.data(), bad.size(), map), 438);
}

TEST(SchemaCodec, NameEntriesAreCheckedBeforeUse) {
    std::vector<std::string> names;
    // Entries of 4, 1 and 3 bytes follow each other; the length 1 yields an empty name, so
    // positions still match the fields.
    const std::vector<UTEXT> good = bytes({4, 'i', 'd', 0, 1, 3, 'x', 0});
    ASSERT_EQ(decode_field_names(good.data(), good.size(), names), 0);
    EXPECT_EQ(names, (std::vector<std::string>{"id", "", "x"}));

    struct Case {
        const char* what;
        std::vector<UTEXT> bytes;
    };
    // A length of 0 would never move the reader forward. The other cases would read past the
    // buffer or give a name that disagrees with its length.
    const std::vector<Case> damaged = {
        {"zero entry length", bytes({0, 'a'})},
        {"entry past the end", bytes({9, 'a', 'b', 0})},
        {"name without its zero", bytes({3, 'a', 'b'})},
        {"zero inside the name", bytes({4, 'a', 0, 0})},
    };
    for (const Case& c : damaged)
        EXPECT_EQ(decode_field_names(c.bytes.data(), c.bytes.size(), names), 438) << c.what;
}

TEST(SchemaCodec, AlignmentAndByteOrderHelpers) {
    struct Case {
        UINT alignment, kind, offset, pad;
    };
    // The expected pad is what has to be added to the offset. In the last case 17 counts as 1, and
    // 1 + 3 = 4 is aligned, as is the real 20.
    const Case cases[] = {
        {4, 3, 5, 3},    // low bits 3 at offset 5 under alignment 4: to 8
        {8, 7, 9, 7},    // low bits 7 at 9 under 8: to 16
        {1, 7, 9, 0},    // alignment 1 never adds anything
        {8, 56, 3, 0},   // low bits 0, 2 and 4 need no alignment
        {8, 2, 3, 0},
        {8, 4, 3, 0},
        {2, 1, 3, 1},
        {4, 3, 8, 0},
        {8, 3, 17, 3},   // only the offset's low four bits count
    };
    for (const Case& c : cases)
        EXPECT_EQ(ctadjadr(c.alignment, c.kind, c.offset), c.pad)
            << c.alignment << " " << c.kind << " " << c.offset;

    UTEXT v[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(ctadjfld(32, v), 1);   // 2 bytes
    EXPECT_EQ(v[0], 2);
    EXPECT_EQ(v[1], 1);
    // This works on the bytes already swapped above: 2, 1, 3 to 8 reversed ends in 1, 2, so v[7]
    // is 2.
    EXPECT_EQ(ctadjfld(96, v), 1);   // 8 bytes
    EXPECT_EQ(v[0], 8);
    EXPECT_EQ(v[7], 2);
    EXPECT_EQ(ctadjfld(8, v), 0);    // single bytes
    EXPECT_EQ(ctadjfld(250, v), 0);  // beyond the table
    EXPECT_EQ(kind_fixed_length(104), 10);
    EXPECT_EQ(kind_fixed_length(112), 0);
}

}  // namespace
