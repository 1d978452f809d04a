/*
 * Checks generated transaction records directly in memory, without creating a database. The first
 * test makes 2000 records per table and looks at repeatability, dates, keys and text lengths,
 * using the offsets in the file set descriptions and report layouts. The second checks that
 * extreme numbers turn up.
 */
#include "tools/trans_generator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "report/report_layouts.h"
#include "report/transaction_files.h"

namespace {

// Reads up to the first zero byte, so the field has to be terminated inside the record.
std::string text_at(const std::vector<unsigned char>& rec, std::size_t offset) {
    return std::string(reinterpret_cast<const char*>(rec.data() + offset));
}

TEST(TransGeneratorTest, RecordsAreRepeatableAndRealistic) {
    for (int table = 0; table < 4; ++table) {
        SCOPED_TRACE(table);
        const IFIL& set = *table_file_sets[table];
        std::set<std::string> dates, first_keys;
        bool empty_text = false, full_text = false;
        for (LONG i = 0; i < 2000; ++i) {
            std::vector<unsigned char> rec = trans_gen::make_record(table, i, 7);
            ASSERT_EQ(rec.size(), set.dreclen);
            ASSERT_EQ(rec, trans_gen::make_record(table, i, 7));
            EXPECT_NE(rec[0], 0xFF);
            // The date: 8 digits of 1992-2026 and a zero byte.
            std::string date = text_at(rec, table_date_offsets[table]);
            ASSERT_EQ(date.size(), 8u);
            // Dates with year, month and day in fixed width compare as text in calendar order.
            EXPECT_GE(date, "19920101");
            EXPECT_LE(date, "20261231");
            dates.insert(date.substr(0, 4));
            // The first index's key bytes.
            std::string key;
            // The key is put together from its segments in order; uniqueness is required below
            // only when the index forbids duplicates.
            for (COUNT s = 0; s < set.ix[0].inumseg; ++s)
                key.append(reinterpret_cast<const char*>(rec.data() + set.ix[0].seg[s].soffset),
                           set.ix[0].seg[s].slength);
            first_keys.insert(key);
            // The last text field: empty now and then, at its room now and then.
            const ReportLayout& layout = report_layout(table);
            const ReportField& last = layout.fields[layout.field_count - 1];
            std::size_t len = text_at(rec, last.offset).size();
            empty_text |= len == 0;
            // The room includes the terminating zero byte, so a field with room 31 is full at 30
            // characters.
            full_text |= len == last.room - 1u;
        }
        EXPECT_GE(dates.size(), 30u);  // spread over the years
        if (!set.ix[0].ikeydup) {
            EXPECT_EQ(first_keys.size(), 2000u);
        }
        EXPECT_TRUE(empty_text);
        EXPECT_TRUE(full_text);
    }
    EXPECT_NE(trans_gen::make_record(0, 1, 7), trans_gen::make_record(0, 1, 8));
}

TEST(TransGeneratorTest, NumbersReachTheirLimits) {
    bool min = false, max = false, u_max = false;
    for (LONG i = 0; i < 500; ++i) {
        std::vector<unsigned char> rec = trans_gen::make_record(0, i, 1);
        // Assembles a little-endian 32-bit value. The top byte is widened to unsigned first, since
        // shifting 0x80 or more by 24 as an int would run into the sign bit.
        int32_t v = static_cast<int32_t>(rec[16] | rec[17] << 8 | rec[18] << 16 |
                                         static_cast<uint32_t>(rec[19]) << 24);
        min |= v == INT32_MIN;
        max |= v == INT32_MAX;
        u_max |= (rec[20] | rec[21] << 8) == 65535;
    }
    EXPECT_TRUE(min && max && u_max);
}

}  // namespace
