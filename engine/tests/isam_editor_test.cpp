// The editor's build of the ISAM layer: creating over existing files.

#include <gtest/gtest.h>

#include <unistd.h>

#include "engine/engine.h"
#include "engine/tests/isam_fixtures.h"
#include "testsupport/temp_dir.h"

namespace {

using namespace isamtest;

// An existing data file gives 19, an existing index file 18; either way
// nothing this call created remains.
TEST(IsamEditorBuild, CreatingOverExistingFiles) {
    testsupport::ScopedTempDir dir;
    ASSERT_EQ(editor_init(), 0);
    char path[] = "uqdv";
    IFIL set = hierarchy_set(path);
    ASSERT_TRUE(testsupport::write_file(dir.file("uqdv.dat"), "x"));
    EXPECT_EQ(CREIFIL(&set), 19);
    EXPECT_EQ(isam_fil, 0);
    ASSERT_EQ(std::remove("uqdv.dat"), 0);
    ASSERT_TRUE(testsupport::write_file(dir.file("uqdv.idx"), "x"));
    EXPECT_EQ(CREIFIL(&set), 18);
    EXPECT_EQ(isam_fil, 1);
    EXPECT_EQ(set.tfilno, -1);
    EXPECT_NE(access("uqdv.dat", F_OK), 0);
    EXPECT_EQ(testsupport::read_file(dir.file("uqdv.idx")), "x");
    CLISAM();
}

}  // namespace
