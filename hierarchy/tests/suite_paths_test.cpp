/*
 * Checks how the VESPARIN environment variable becomes the suite's global directory strings, the
 * paths built from those, the update interval read from vesparin.cfg and the table of reserved
 * file names. Suite creates a home with its configuration on disk; its set_up exports the variable
 * and calls set_up_suite_paths. Path builders and read_update_interval take no directory argument,
 * so they depend on a successful set_up before them. The variable and the globals outlive a test,
 * which is why tests that need them set them afresh.
 */
#include "hierarchy/suite_paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "testsupport/temp_dir.h"

namespace {

// A suite home <tmp>/SUITE/ with working/vesparin.cfg holding `config`.
struct Suite {
    testsupport::ScopedTempDir dir;
    // Members are initialised in declaration order, so dir has to stand before home, which is
    // built from it.
    std::string home = dir.file("SUITE") + "/";
    explicit Suite(const std::string& config = "") {
        ::mkdir(home.c_str(), 0755);
        ::mkdir((home + "working").c_str(), 0755);
        testsupport::write_file(home + "working/vesparin.cfg", config);
    }
    int set_up(const std::string& value, std::string* message = nullptr) {
        ::setenv("VESPARIN", value.c_str(), 1);
        char m[kSuiteMessageSize];
        const int rc = set_up_suite_paths(m);
        if (message) *message = m;
        return rc;
    }
};

TEST(SuitePaths, TheThreeFormsOfTheVariableGiveOneDirectorySet) {
    Suite suite;
    // A trailing slash, the configuration file's own name and trailing white space are all cut
    // off, so each value comes down to the working directory without a slash.
    for (const std::string& value : {suite.home + "working/", suite.home + "working/vesparin.cfg",
                                    suite.home + "working \t\r\n"}) {
        ASSERT_EQ(suite.set_up(value), 0) << value;
        EXPECT_EQ(std::string(config_dir), suite.home + "working");
        EXPECT_EQ(std::string(home_path), suite.home);
        EXPECT_EQ(std::string(standards_path), suite.home + "dbms/");
        // This names uqdv inside the working directory, so unlike the directory strings below it
        // has no closing slash.
        EXPECT_EQ(std::string(user_hierarchy_path), suite.home + "working/uqdv");
        EXPECT_EQ(std::string(working_path), suite.home + "working/");
        EXPECT_EQ(std::string(bin_path), suite.home + "bin/");
        EXPECT_EQ(std::string(export_path), suite.home + "export/");
        EXPECT_EQ(std::string(transout_path), suite.home + "transout/");
    }
    char path[kSuitePathSize];
    build_master_file_path(path, "X12", "003040", "qdv");
    EXPECT_EQ(std::string(path), suite.home + "dbms/X12/003040/qdv");
    build_editor_lock_path(path);
    EXPECT_EQ(std::string(path), suite.home + "working/lock/QDV.LCK");
    build_mapper_lock_path(path);
    EXPECT_EQ(std::string(path), suite.home + "working/lock/MAPPER.LCK");
    working_dir_text(path);
    EXPECT_EQ(std::string(path), suite.home + "working");
}

TEST(SuitePaths, UpperCaseFileNameIsNotCutAndTheStartFails) {
    Suite suite;
    std::string message;
    // The file name is recognised in lower case only; here it is taken for a directory and the
    // configuration file is looked for beneath it.
    EXPECT_EQ(suite.set_up(suite.home + "working/VESPARIN.CFG", &message), -1);
    EXPECT_EQ(message, "Error - unable to open configuration file: " + suite.home + "working/VESPARIN.CFG/vesparin.cfg");
}

TEST(SuitePaths, HomeIsCutSevenCharactersWhateverTheWorkingDirectoryIsCalled) {
    Suite suite;
    const std::string work = suite.dir.file("SUITE/work");
    ::mkdir(work.c_str(), 0755);
    testsupport::write_file(work + "/vesparin.cfg", "");
    ASSERT_EQ(suite.set_up(work), 0);
    // Seven characters are the length of "working". Cutting them from ".../SUITE/work" removes
    // "TE/work" and leaves ".../SUI", without the slash that normally ends the home path.
    EXPECT_EQ(std::string(home_path), suite.dir.file("SUI"));
    EXPECT_EQ(std::string(standards_path), suite.dir.file("SUIdbms/"));
}

TEST(SuitePaths, MissingTooLongAndTooShortValuesAreRefused) {
    Suite suite;
    std::string message;
    ::unsetenv("VESPARIN");
    char m[kSuiteMessageSize];
    EXPECT_EQ(set_up_suite_paths(m), -1);
    EXPECT_STREQ(m, "Error - system variable \"VESPARIN\" not set");
    // With the leading slash the value is one character longer than the limit.
    EXPECT_EQ(suite.set_up("/" + std::string(kMaxSuiteVariableLength, 'a'), &message), -1);
    EXPECT_EQ(message, "Error - system variable \"VESPARIN\" is not a valid directory");
    // Without its last slash the value has five characters, fewer than the seven to be cut for the
    // home path.
    EXPECT_EQ(suite.set_up("/work/", &message), -1);
    EXPECT_EQ(message, "Error - system variable \"VESPARIN\" is not a valid directory");
    EXPECT_EQ(suite.set_up("vesparin.cfg", &message), -1);
}

TEST(SuitePaths, UpdateIntervalLines) {
    // The first line with the upper-case key and a colon wins, so 60000 beats the later 30000. No
    // such line gives 900000, but a value that is not a number gives 0, and one too large stops at
    // the highest 32-bit value.
    const struct { const char* config; int32_t interval; } cases[] = {
        {"UPDATE-INTERVAL:30000\r\n", 30000},
        {"X\nUPDATE-INTERVAL: 30000\n", 30000},
        {"update-interval:30000\n", 900000},
        {"UPDATE-INTERVAL:60000\r\nUPDATE-INTERVAL:30000\r\n", 60000},
        {"UPDATE-INTERVAL 30000\n", 900000},                          // no ':' is no line
        {"UPDATE-INTERVAL 1\nUPDATE-INTERVAL:45000\n", 45000},
        {"UPDATE-INTERVAL:-5\n", -5},
        {"UPDATE-INTERVAL:abc\n", 0},
        {"UPDATE-INTERVAL:99999999999\n", 2147483647},
        {"", 900000},
    };
    for (const auto& c : cases) {
        Suite suite(c.config);
        ASSERT_EQ(suite.set_up(suite.home + "working"), 0);
        EXPECT_EQ(read_update_interval(), c.interval) << c.config;
    }
}

TEST(SuitePaths, ReservedNames) {
    for (int i = 1; i < reserved_file_name_count; ++i) {
        std::string a = reserved_file_names[i - 1], b = reserved_file_names[i];
        // toupper is undefined for negative values, which a plain char can hold, hence the cast.
        for (char& ch : a) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        for (char& ch : b) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        // The comparison is strict, so a duplicate name fails as well as a misplaced one.
        EXPECT_LT(a, b) << "table out of order at " << i;
    }
    EXPECT_EQ(reserved_file_name_count, 65);
    // Directories and a drive prefix are dropped before the comparison, which ignores case. A
    // further extension makes a different name, and a path ending in a slash leaves an empty name,
    // which is not reserved.
    const struct { const char* path; int reserved; } cases[] = {
        {"C:\\DATA\\Lattiko.Exe", 1}, {"A:LATTIKO.EXE", 1}, {"/suite/export/uqdv.DAT", 1},
        {"seghead.idx", 1}, {"access", 1}, {"VESPARIN.CFG", 1},
        {"LATTIKO.EXE.DAT", 0}, {"MYFILE.DAT", 0}, {"/suite/export/", 0}, {"zzz", 0}, {"", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(is_reserved_file_name(c.path), c.reserved) << c.path;
}

}  // namespace
