/*
 * Runs the scan of the standards directory tree on temporary directories and checks the resulting
 * table, the lookup by first letter, the tests for master files and the loop tag predicates. The
 * fixture points the global standards_path at a directory that does not exist until a test creates
 * it. Tests make directories, call load_standard_list to fill standards_list, and read the table
 * through entries(); messages raised on the way are collected by error_boxes.
 */
#include "hierarchy/standards_list.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "hierarchy/suite_paths.h"
#include "hierarchy/tests/error_boxes.h"
#include "testsupport/temp_dir.h"

namespace {

class StandardsListTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The path ends in a slash because names are appended to it directly.
        std::snprintf(standards_path, sizeof standards_path, "%s/dbms/", dir.path().c_str());
        error_boxes::install();
    }
    // Makes the directory and its parents under the standards root.
    void make_dir(const std::string& relative) {
        ::mkdir(standards_path, 0755);
        // Each turn creates one longer prefix: "X12/003040" gives "X12" first, then the whole path
        // once find returns npos. A directory that exists already makes mkdir fail, which is
        // ignored.
        for (size_t slash = relative.find('/'); ; slash = relative.find('/', slash + 1)) {
            ::mkdir((std::string(standards_path) + relative.substr(0, slash)).c_str(), 0755);
            if (slash == std::string::npos) break;
        }
    }
    std::string entries() {
        std::string s;
        // An empty name ends a partly filled table; the kMaxStandards bound stops the loop when
        // the table is full.
        for (int i = 0; i < kMaxStandards && standards_list[i].standard[0]; ++i)
            s += std::string(standards_list[i].standard) + "/" + standards_list[i].version + " ";
        return s;
    }
    testsupport::ScopedTempDir dir;
};

TEST_F(StandardsListTest, PairsInNameOrderWithoutHiddenEntries) {
    // X12 is made before EDIFACT to show that the result is sorted, and hidden names are placed at
    // both levels: .cache as a standard, .svn as a version.
    for (const char* d : {"X12/003040", "X12/004010", "EDIFACT/D93A", "X12/.svn", ".cache/x"}) make_dir(d);
    testsupport::write_file(std::string(standards_path) + "X12/readme.txt", "not a directory");
    ASSERT_EQ(load_standard_list(), 1);
    EXPECT_EQ(entries(), "EDIFACT/D93A X12/003040 X12/004010 ");
    EXPECT_STREQ(standard_of_letter('e'), "EDIFACT");
    EXPECT_STREQ(standard_of_letter('X'), "X12");
    EXPECT_EQ(standard_of_letter('U'), nullptr);
    EXPECT_TRUE(error_boxes::shown().empty());
}

TEST_F(StandardsListTest, TwoStandardsWithOneLetterFindTheFirst) {
    for (const char* d : {"XA/1", "XB/1"}) make_dir(d);
    ASSERT_EQ(load_standard_list(), 1);
    EXPECT_STREQ(standard_of_letter('x'), "XA");
}

TEST_F(StandardsListTest, MissingOrEmptyRoot) {
    EXPECT_EQ(load_standard_list(), 0);   // no root: nothing listed, not a stray directory
    EXPECT_EQ(entries(), "");
    ::mkdir(standards_path, 0755);
    EXPECT_EQ(load_standard_list(), 1);   // an empty root still counts as listed
    EXPECT_EQ(entries(), "");
}

TEST_F(StandardsListTest, NamesLongerThanAnEntryAreLeftOutWithAMessage) {
    for (const char* d : {"X12/003040", "X12/VERSION-NAME-TOO-LONG", "STANDARD-NAME-LONG/1"}) make_dir(d);
    ASSERT_EQ(load_standard_list(), 1);
    EXPECT_EQ(entries(), "X12/003040 ");
    // One message for the 21-character version and one for the 18-character standard.
    EXPECT_EQ(error_boxes::shown().size(), 2u);
    make_dir("X12/D4567890123");   // 13 characters fit
    // A second load rebuilds the table instead of adding to it, so X12/003040 is still listed
    // once.
    load_standard_list();
    EXPECT_EQ(entries(), "X12/003040 X12/D4567890123 ");
}

TEST_F(StandardsListTest, MoreThanAHundredPairsKeepTheFirstHundred) {
    // V000 to V099 fill the table; V100 and V101 are dropped with one message each.
    for (int i = 0; i < 102; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "X12/V%03d", i);
        make_dir(name);
    }
    ASSERT_EQ(load_standard_list(), 1);
    EXPECT_STREQ(standards_list[99].version, "V099");
    EXPECT_EQ(error_boxes::shown(),
              std::vector<std::string>(2, "Maximum number of standards exceeded"));
}

TEST_F(StandardsListTest, PresenceOfMasterFilesIgnoresCase) {
    make_dir("X12/003040");
    const std::string dir3040 = std::string(standards_path) + "X12/003040/";
    for (const char* f : {"qdv.dat", "SEGHEAD.DAT", "segdetl.dat", "elehead.dat"})
        testsupport::write_file(dir3040 + f, "");
    EXPECT_EQ(master_files_present("X12", "003040"), 0);   // no eledetl yet
    testsupport::write_file(dir3040 + "eledetl.Dat", "");
    EXPECT_EQ(master_files_present("X12", "003040"), 1);
    // The composite files are checked apart from the master files, so a complete master set does
    // not imply them.
    EXPECT_EQ(composite_files_present("X12", "003040"), 0);
    testsupport::write_file(dir3040 + "comhead.dat", "");
    testsupport::write_file(dir3040 + "comdetl.dat", "");
    EXPECT_EQ(composite_files_present("X12", "003040"), 1);
}

TEST(LoopTags, LsAndLeOfX12AndUcs) {
    // The tag and the format match in either case, but the standard's letter must be upper case,
    // unlike in standard_of_letter. LS belongs to X and LE to U.
    const struct { char letter; const char* name; char format; int ls, le; } cases[] = {
        {'X', "ls", 'e', 1, 0}, {'x', "LS", 'E', 0, 0}, {'E', "LS", 'E', 0, 0}, {'U', "LE", 'E', 0, 1},
        {'X', "LE", 'F', 0, 0}, {'X', "LSX", 'E', 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_ls_tag(c.letter, c.name, c.format), c.ls) << c.letter << c.name << c.format;
        EXPECT_EQ(is_le_tag(c.letter, c.name, c.format), c.le) << c.letter << c.name << c.format;
    }
}

}  // namespace
