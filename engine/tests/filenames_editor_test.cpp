// File names in the editor's build of the engine: open files are found by a
// comparison without regard to case up to the member separator, and under
// the file-name strategies 2 and 3 the data directory goes in front of
// relative names.
#include "engine/filectl.h"
#include "engine/filenames.h"
#include "engine/fileio.h"
#include "engine/init.h"
#include "engine/tests/isam_fixtures.h"
#include "testsupport/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

namespace {

TEST(FileNamesEditor, ComparisonIgnoresCaseUpToTheMemberSeparator) {
    struct Case {
        const char* first;
        const char* second;
        bool same;
    };
    // Folding stops at the first '!': "HOST!MEMBER" equals "host!MEMBER", but not "HOST!member".
    // What follows the separator still counts, so "a!b" differs from "A!", and a name that is only
    // the start of the other is no match.
    const Case cases[] = {
        {"DATA.DAT", "data.dat", true},
        {"uqdv.dat", "UqDv.DaT", true},
        {"HOST!MEMBER", "host!MEMBER", true},
        {"HOST!MEMBER", "HOST!member", false},
        {"DATA", "DATA.DAT", false},
        {"DATA.DAT", "DATA", false},
        {"", "", true},
        {"a!", "A!", true},
        {"a!b", "A!", false},
        {"\xe9t\xe9.dat", "\xc9T\xc9.DAT", false},   // only ASCII letters fold
        {"dir/Data.dat", "DIR/data.DAT", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " / " + c.second);
        // Only zero against non-zero is checked, so the sign of a mismatch is left open.
        EXPECT_EQ(compare_file_names(c.first, c.second) == 0, c.same);
    }
}

TEST(FileNamesEditor, DataDirectoryGoesBeforeRelativeNamesUnderStrategiesTwoAndThree) {
    struct Case {
        COUNT strategy;
        std::string name;
        COUNT result;
        std::string expected;
    };
    const std::string dir = "/db/x/";   // 6 characters
    const std::string long248(248, 'n');
    const std::string long249(249, 'n');
    const std::string long250(250, 'n');
    // The directory's 6 characters count towards the limit: 6 + 248 = 254 is accepted, 6 + 249 =
    // 255 is refused with PNAM_ERR. An absolute name passes unchanged even under strategy 2.
    const Case cases[] = {
        {0, "uqdv.dat", 0, "uqdv.dat"},
        {1, "uqdv.dat", 0, "uqdv.dat"},
        {2, "uqdv.dat", 0, "/db/x/uqdv.dat"},
        {3, "uqdv.dat", 0, "/db/x/uqdv.dat"},
        {2, "/x/y.dat", 0, "/x/y.dat"},
        {2, "sub/y.dat", 0, "/db/x/sub/y.dat"},
        {2, long248, 0, dir + long248},   // 254 characters: the longest name
        {2, long249, PNAM_ERR, long249},
        {2, long250, PNAM_ERR, long250},
    };
    // Both settings are globals that outlive this test, so they are put back at the end. The
    // checks in between are EXPECTs, which let the test run on to that point.
    const COUNT saved_strategy = ctfnstrat;
    const char* saved_dir = ctsdname;
    // Only the pointer is stored, so the string must live as long as the setting is in use.
    ctsdname = dir.c_str();
    for (const Case& c : cases) {
        SCOPED_TRACE("strategy " + std::to_string(c.strategy) + " name " + c.name);
        ctfnstrat = c.strategy;
        char buffer[CT_NAME_MAX_BUFFER] = {};
        // std::string::copy writes no terminating null; the zeroed buffer supplies it.
        c.name.copy(buffer, c.name.size());
        EXPECT_EQ(prefix_data_path(buffer), c.result);
        // The name is rewritten in place, and a refused name must come back exactly as it went in.
        EXPECT_EQ(std::string(buffer), c.expected);
    }
    ctsdname = nullptr;   // no data directory: nothing to put in front
    ctfnstrat = 2;
    char buffer[CT_NAME_MAX_BUFFER] = "uqdv.dat";
    EXPECT_EQ(prefix_data_path(buffer), 0);
    EXPECT_STREQ(buffer, "uqdv.dat");
    ctfnstrat = saved_strategy;
    ctsdname = saved_dir;
}

TEST(FileNamesEditor, OpenFilesAreFoundAndCreatedThroughBothFunctions) {
    testsupport::ScopedTempDir temp;
    ASSERT_EQ(INTREE(12, 40, 4), 0);
    EXPECT_EQ(ctfnstrat, 0);   // the system's strategy: names as given

    ASSERT_EQ(CREDAT(0, "Data.dat", 128, 0, 0x800), 0);
    EXPECT_EQ(chkopn("DATA.DAT", 0), 0);
    EXPECT_EQ(chkopn("data.dat", 0), 0);
    // One letter short of the open file's name: -1, no match.
    EXPECT_EQ(chkopn("data.da", 0), -1);
    ASSERT_EQ(CLSFIL(0, 0), 0);

    // Under strategy 2 a relative name is created in the data directory.
    ASSERT_EQ(mkdir("sub", 0700), 0);
    const std::string dir = temp.path() + "/sub/";
    ctsdname = dir.c_str();
    ctfnstrat = 2;
    ASSERT_EQ(CREDAT(1, "x.dat", 128, 0, 0x800), 0);
    ASSERT_EQ(CLSFIL(1, 0), 0);
    // The file exists only in the data directory, so this open succeeds only if it puts the same
    // directory in front as the create did.
    ASSERT_EQ(OPNFIL(1, "x.dat", 0), 0);
    ASSERT_EQ(CLSFIL(1, 0), 0);
    ctfnstrat = 0;
    ctsdname = nullptr;
    struct stat info;
    // stat takes names as given, relative to the working directory, so this pair shows where the
    // file went and that none was left under the bare name.
    EXPECT_EQ(stat("sub/x.dat", &info), 0);
    EXPECT_NE(stat("x.dat", &info), 0);
    STPUSR();
}

TEST(FileNamesEditor, AFileSetsComposedNamesTakeTheDataDirectory) {
    testsupport::ScopedTempDir temp;
    ASSERT_EQ(isamtest::editor_init(), 0);
    ASSERT_EQ(mkdir("db", 0700), 0);
    const std::string dir = temp.path() + "/db/";
    ctsdname = dir.c_str();
    ctfnstrat = 3;
    IFIL set = isamtest::hierarchy_set("uqdv");
    ASSERT_EQ(CREIFIL(&set), 0) << isam_err;
    ASSERT_EQ(CLIFIL(&set), 0);
    // Opening from the same set has to compose the names and add the directory again, just as
    // creation did.
    ASSERT_EQ(OPNIFIL(&set), 0) << isam_err;
    ASSERT_EQ(CLIFIL(&set), 0);
    // Cleared before the local directory string goes out of scope, so the global is not left
    // pointing into it.
    ctfnstrat = 0;
    ctsdname = nullptr;
    struct stat info;
    EXPECT_EQ(stat("db/uqdv.dat", &info), 0);
    EXPECT_EQ(stat("db/uqdv.idx", &info), 0);
    EXPECT_NE(stat("uqdv.dat", &info), 0);
    CLISAM();
}

}  // namespace
