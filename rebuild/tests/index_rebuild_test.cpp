// The index stage of the rebuild: duplicate keys of a unique index rejected
// and listed, indexes with duplicates never rejecting, the serial counter,
// an empty data file, index files emptied in place (keeping their resources
// and every member's header) or created anew, and bad member numbers.
#include "rebuild/rebuild_internal.h"

#include "engine/filectl.h"
#include "engine/isam.h"
#include "rebuild/loader.h"
#include "rebuild/rebuild.h"
#include "rebuild/tests/rebuild_fixture.h"
#include "testsupport/temp_dir.h"

#include <gtest/gtest.h>

namespace {

using namespace rebuildtest;

using IndexRebuildTest = RebuildFixture;

// Records of 32 bytes: a 20-byte code (1, 20), a serial number (24, 4).
const ISEG code_seg[] = {{1, 20, 0}};
const ISEG serial_seg[] = {{24, 4, 3}};
const IIDX code_idx[] = {
    {20, 0, 0, 0, 32, 1, code_seg, nullptr, nullptr, nullptr, nullptr},   // unique
    {24, 0, 1, 0, 32, 1, code_seg, nullptr, nullptr, nullptr, nullptr},   // duplicates
    {4, 0, 0, 0, 32, 1, serial_seg, nullptr, nullptr, nullptr, nullptr},  // serial number
};

std::string code_record(int n) {
    std::string r(32, '\0');
    std::snprintf(r.data() + 1, 20, "CODE%04d", n);
    return r;
}

TEST_F(IndexRebuildTest, AUniqueIndexRejectsAndListsRepeatedKeysAnIndexWithDuplicatesKeepsThem) {
    const std::string base = dir.file("codes");
    IFIL set{base.c_str(), -1, 32, 0, 0, 3, 0, 0, code_idx, nullptr, nullptr, -1};
    ASSERT_EQ(CREIFIL(&set), 0);
    std::vector<LONG> positions;
    for (int n = 0; n < 10; ++n) {
        std::string r = code_record(n);
        ASSERT_EQ(ADDREC(set.tfilno, r.data()), 0);
        positions.push_back(GETCURP(set.tfilno));
    }
    ASSERT_EQ(CLIFIL(&set), 0);
    const std::string data = base + ".dat";
    // Records 3 and 7 now carry record 1's code; record 5 the highest serial.
    patch(data, positions[3] + 1, code_record(1).substr(1, 20));
    patch(data, positions[7] + 1, code_record(1).substr(1, 20));
    patch(data, positions[5] + 24, le32(-1));
    set_update_flag(data, 0xFF);

    ASSERT_EQ(rebuild_file_set(&set), 0) << console.output;
    // The survivor of the group is the first in sort order: positions
    // compared least significant byte first.
    std::vector<LONG> group{positions[1], positions[3], positions[7]};
    std::sort(group.begin(), group.end(), [](LONG a, LONG b) { return le32(a) < le32(b); });
    for (size_t i = 1; i < group.size(); ++i) {
        char head[80];
        std::snprintf(head, sizeof head, "\nkey value rejected for recpos=%d (%xx)\n", group[i], group[i]);
        EXPECT_TRUE(console.says(head)) << console.output;
    }
    // A 20-byte key dumps as a line of 16 bytes and a line of 4.
    EXPECT_TRUE(console.says("43 4f 44 45 30 30 30 31 00 00 00 00 00 00 00 00    CODE0001........\n"
                             "00 00 00 00    ....\n\n"))
        << console.output;
    EXPECT_TRUE(console.says("\nIndex file rebuild complete (8 entries added).\n2 entries rejected (duplicates)."));
    EXPECT_TRUE(console.says("\n\nRebuilding additional index #1 \nAdditional index member rebuild complete (10 entries added)."));
    // The serial counter took the record's 0xFFFFFFFF.
    char warning[100];
    std::snprintf(warning, sizeof warning, "\nWARNING: record at offset %d has a serial number of 0xFFFFFFFF",
                  positions[5]);
    EXPECT_TRUE(console.says(warning));
    EXPECT_EQ(header_long(data, 20), -1);
    expect_set_sound(set, data);
    // The survivor is the one the unique index holds.
    set.dfilno = -1;
    ASSERT_EQ(OPNIFIL(&set), 0);
    EXPECT_EQ(EQLKEY(COUNT(set.tfilno + 1), code_record(1).data() + 1), group[0]);
    ASSERT_EQ(CLIFIL(&set), 0);
}

TEST_F(IndexRebuildTest, ADataFileWithoutActiveRecordsGivesEmptyIndexes) {
    OrderSet o(dir.file("empty"));
    write_orders(o, 2, {0, 1});
    set_update_flag(o.data(), 0xFF);
    ASSERT_EQ(rebuild_file_set(&o.set), 0) << console.output;
    EXPECT_TRUE(console.says("\nIndex file rebuild complete (0 entries added)."));
    EXPECT_TRUE(console.says("\nAdditional index member rebuild complete (0 entries added)."));
    EXPECT_EQ(header_long(o.index(), HDR_ROOT), 0);
    expect_set_sound(o.set, o.data());
}

// Five indexes in one index file of 512-byte nodes: the headers of the file
// and its four members fill the first 640 bytes, so the nodes start at 1024.
const ISEG wide_seg[5][1] = {{{1, 12, 0}}, {{13, 8, 0}}, {{28, 30, 0}}, {{1, 20, 0}}, {{13, 15, 0}}};
const IIDX wide_idx[] = {
    {12, 0, 0, 0, 32, 1, wide_seg[0], nullptr, nullptr, nullptr, nullptr},
    {12, 0, 1, 0, 32, 1, wide_seg[1], nullptr, nullptr, nullptr, nullptr},
    {34, 0, 1, 0, 32, 1, wide_seg[2], nullptr, nullptr, nullptr, nullptr},
    {24, 0, 1, 0, 32, 1, wide_seg[3], nullptr, nullptr, nullptr, nullptr},
    {19, 0, 1, 0, 32, 1, wide_seg[4], nullptr, nullptr, nullptr, nullptr},
};

TEST_F(IndexRebuildTest, AnIndexFileWithResourcesIsEmptiedInPlaceKeepingEveryMembersHeader) {
    const std::string base = dir.file("wide");
    IFIL set{base.c_str(), -1, ORDER_RECLEN, 0, 0, 5, 0, 0, wide_idx, nullptr, nullptr, -1};
    ASSERT_EQ(CREIFIL(&set), 0);
    for (int n = 0; n < 150; ++n) {
        std::string r = order_record(n);
        ASSERT_EQ(ADDREC(set.tfilno, r.data()), 0);
    }
    COUNT table[256];
    for (int i = 0; i < 256; ++i) table[i] = COUNT(255 - i);
    ASSERT_EQ(SETALTSEQ(COUNT(set.tfilno + 1), table), 0);
    ASSERT_EQ(CLIFIL(&set), 0);
    const std::string index = base + ".idx";
    const std::string headers_before = read_all(index).substr(0, 640);
    // Crash in the middle of an update; the fourth member's root names a
    // place that holds no node of it.
    set_update_flag(index, 0xFF);
    patch(index, 4 * 128 + HDR_ROOT, le32(999936));

    ASSERT_EQ(rebuild_file_set(&set), 0) << console.output;
    const std::string headers_after = read_all(index).substr(0, 640);
    for (int m = 1; m <= 4; ++m) {
        SCOPED_TRACE(m);
        // Class, key length, member count and number, node limits, key
        // type, duplicates flag and pad byte unchanged.
        EXPECT_EQ(headers_after.substr(size_t(m * 128 + 64), 8), headers_before.substr(size_t(m * 128 + 64), 8));
        EXPECT_EQ(headers_after.substr(size_t(m * 128 + 52), 4), headers_before.substr(size_t(m * 128 + 52), 4));
        EXPECT_EQ(headers_after.substr(size_t(m * 128 + 57), 4), headers_before.substr(size_t(m * 128 + 57), 4));
    }
    expect_set_sound(set, base + ".dat");
    // The collating sequence is still in the file.
    set.dfilno = -1;
    ASSERT_EQ(OPNIFIL(&set), 0);
    COUNT stored[256] = {};
    EXPECT_EQ(GETALTSEQ(COUNT(set.tfilno + 1), stored), 0);
    EXPECT_EQ(stored[0], 255);
    ASSERT_EQ(CLIFIL(&set), 0);
}

TEST_F(IndexRebuildTest, PreparingIndexFiles) {
    OrderSet o(dir.file("prep"));
    write_orders(o, 20);
    // Without resources besides the anchor: made anew (and still there).
    EXPECT_EQ(prepare_index_file(5, o.index().c_str(), nullptr), PREPARE_CREATE);
    EXPECT_FALSE(read_all(o.index()).empty());
    // Missing: made anew.
    EXPECT_EQ(prepare_index_file(5, dir.file("none.idx").c_str(), nullptr), PREPARE_CREATE);
    // A superfile member that does not open is made anew as well (its
    // creation reports a missing host).
    EXPECT_EQ(prepare_index_file(5, "host!member", nullptr), PREPARE_CREATE);
    // With a resource of its own: emptied, and flagged until reloaded.
    ASSERT_EQ(OPNFIL(5, o.index().c_str(), 0), 0);
    COUNT table[256];
    for (int i = 0; i < 256; ++i) table[i] = COUNT(i);
    ASSERT_EQ(SETALTSEQ(5, table), 0);
    ASSERT_EQ(CLSFIL(5, 0), 0);
    EXPECT_EQ(prepare_index_file(5, o.index().c_str(), nullptr), PREPARE_EMPTIED);
    EXPECT_EQ(update_flag(o.index()), 'R');
    EXPECT_EQ(header_long(o.index(), HDR_ROOT), 0);
    EXPECT_EQ(header_long(o.index(), HDR_NUMENT), 0);
    EXPECT_EQ(header_long(o.index(), HDR_ROOT, 128), 0);
    EXPECT_EQ(header_long(o.index(), HDR_NUMENT, 128), 0);
    o.set.dfilno = -1;
    EXPECT_EQ(OPNIFIL(&o.set), FCRP_ERR);
}

// A used length that does not fit its area is not trusted for the record
// buffer: the reload reports the record as damaged instead of allocating.
TEST_F(IndexRebuildTest, AVariableLengthRecordWithADamagedUsedLengthIsReportedNotAllocated) {
    VarSet v(dir.file("var"));
    const std::vector<LONG> at = write_var_records(v, 30);
    ASSERT_EQ(rebuild_file_set(&v.set), 0) << console.output;
    patch(v.data(), at[7] + 6, le32(0x7FFFFFF0));
    v.set.dfilno = -1;
    ASSERT_EQ(OPNIFIL(&v.set), 0);
    console.output.clear();
    LONG rejected = 0;
    EXPECT_EQ(reload_index(COUNT(v.set.tfilno + 1), v.set.tfilno, nullptr, &rejected, nullptr), REBUILD_BAD_RECORD);
    char message[100];
    std::snprintf(message, sizeof message, "\nDamaged record at file address %d (used length 2147483632).", at[7]);
    EXPECT_TRUE(console.says(message)) << console.output;
    EXPECT_LT(rebuild_record_buffer_size, 4096);
    EXPECT_EQ(sorted_load_in_progress(), -1);
    ASSERT_EQ(CLIFIL(&v.set), 0);
}

TEST_F(IndexRebuildTest, AMemberNumberOutsideTheFileGives23) {
    OrderSet o(dir.file("members"));
    write_orders(o, 3);
    ASSERT_EQ(OPNFIL(5, o.index().c_str(), 0), 0);
    for (COUNT member : {COUNT(0), COUNT(2)}) {
        console.output.clear();
        EXPECT_EQ(rebuild_index_member(1, o.data().c_str(), 5, member, nullptr), KMEM_ERR);
        EXPECT_EQ(console.output, "\n\nRebuilding additional index #" + std::to_string(member) + " ");
    }
    ASSERT_EQ(CLSFIL(5, 0), 0);
}

}  // namespace
