// File names in the report program's build of the engine: compared exactly
// and used as given, whatever the file-name strategy says.
#include "engine/filectl.h"
#include "engine/filenames.h"
#include "engine/fileio.h"
#include "engine/init.h"
#include "testsupport/temp_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(FileNames, ComparedExactly) {
    EXPECT_EQ(compare_file_names("DATA.DAT", "DATA.DAT"), 0);
    EXPECT_NE(compare_file_names("DATA.DAT", "data.dat"), 0);
    // Here case counts before the '!' as well; the editor's build treats this pair as equal.
    EXPECT_NE(compare_file_names("HOST!MEMBER", "host!MEMBER"), 0);
    EXPECT_NE(compare_file_names("DATA", "DATA.DAT"), 0);
}

TEST(FileNames, NoDataDirectoryInFront) {
    const COUNT saved_strategy = ctfnstrat;
    const char* saved_dir = ctsdname;
    ctsdname = "/db/x/";
    // Under 2 and 3 the editor's build turns this same name into "/db/x/uqdv.dat"; here each
    // strategy must report 0 and leave the buffer alone.
    for (COUNT strategy : {0, 2, 3}) {
        ctfnstrat = strategy;
        char buffer[CT_NAME_MAX_BUFFER] = "uqdv.dat";
        EXPECT_EQ(prefix_data_path(buffer), 0);
        EXPECT_STREQ(buffer, "uqdv.dat");
    }
    // The settings are shared by the whole process, so later tests need the old values back.
    ctfnstrat = saved_strategy;
    ctsdname = saved_dir;
}

TEST(FileNames, OpenFilesAreFoundUnderTheirExactNameOnly) {
    testsupport::ScopedTempDir temp;
    ASSERT_EQ(INTREE(3, 16, 8), 0);
    ASSERT_EQ(CREDAT(0, "Data.dat", 128, 0, 0x800), 0);
    EXPECT_EQ(chkopn("Data.dat", 0), 0);
    // The file is still open at this point, so the -1 comes from the difference in case alone.
    EXPECT_EQ(chkopn("DATA.DAT", 0), -1);
    ASSERT_EQ(CLSFIL(0, 0), 0);
    STPUSR();
}

}  // namespace
