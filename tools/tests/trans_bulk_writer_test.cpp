/*
 * Checks that the two ways of filling a transaction table give the same content. For each of the
 * four tables, the same count and seed go through write_table and write_table_sorted into separate
 * directories. Both results are opened side by side and read through every index, and the record
 * sequences must agree byte for byte.
 */
#include "tools/trans_bulk_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "report/transaction_files.h"
#include "testsupport/temp_dir.h"
#include "tools/trans_generator.h"

namespace {

// Every record of the file set in the order of index k.
std::vector<std::vector<unsigned char>> scan(IFIL& set, COUNT k) {
    std::vector<std::vector<unsigned char>> recs;
    std::vector<unsigned char> rec(set.dreclen);
    // Index files are numbered right after their data file, so index 0 is tfilno + 1.
    COUNT keyno = static_cast<COUNT>(set.tfilno + 1 + k);
    COUNT rc = FRSREC(keyno, rec.data());
    while (rc == 0) {
        recs.push_back(rec);
        rc = NXTREC(keyno, rec.data());
    }
    // Any nonzero code ends the loop; a code other than 101 means the scan broke off early.
    EXPECT_EQ(rc, 101);
    return recs;
}

TEST(TransBulkWriterTest, SameTablesAsAddingRecordByRecord) {
    testsupport::ScopedTempDir tmp;
    std::filesystem::create_directories(tmp.path() + "/added");
    std::filesystem::create_directories(tmp.path() + "/loaded");
    ASSERT_EQ(INTISAM(3, 16, 8), 0);
    for (int table = 0; table < 4; ++table) {
        SCOPED_TRACE(table);
        ASSERT_EQ(trans_gen::write_table(tmp.path() + "/added/", table, 1500, 5), 0);
        ASSERT_EQ(trans_gen::write_table_sorted(tmp.path() + "/loaded/", table, 1500, 5), 0);
        // Two copies of one description, so each holds its own path and file numbers while both
        // sets are open.
        IFIL added = *table_file_sets[table], loaded = *table_file_sets[table];
        std::string a = tmp.path() + "/added/" + kTransactionFileNames[table];
        std::string l = tmp.path() + "/loaded/" + kTransactionFileNames[table];
        added.pfilnam = a.c_str();
        loaded.pfilnam = l.c_str();
        ASSERT_EQ(OPNIFIL(&added), 0);
        ASSERT_EQ(OPNIFIL(&loaded), 0);
        for (COUNT k = 0; k < added.dnumidx; ++k) {
            SCOPED_TRACE(k);
            std::vector<std::vector<unsigned char>> in_added = scan(added, k);
            EXPECT_EQ(in_added.size(), 1500u);
            EXPECT_TRUE(in_added == scan(loaded, k));
            EXPECT_EQ(IDXENT(static_cast<COUNT>(loaded.tfilno + 1 + k)), 1500);
        }
        ASSERT_EQ(CLIFIL(&added), 0);
        ASSERT_EQ(CLIFIL(&loaded), 0);
    }
    ASSERT_EQ(CLISAM(), 0);
}

}  // namespace
