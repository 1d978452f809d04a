// The editor's build tells an existing file apart when it creates one.
#include "engine/tests/engine_fixture.h"

using enginetest::EngineTest;

TEST_F(EngineTest, EditorBuildReportsExistingFiles) {
    start(12, 40, 4);
    ASSERT_TRUE(replace("d.dat", "keep"));
    ASSERT_TRUE(replace("i.idx", "keep"));
    EXPECT_EQ(CREDAT(0, "d.dat", 10, 0, NORES), DOPN_ERR);
    EXPECT_EQ(CREIDX(1, "i.idx", 10, 0, 0, 0, 0, NORES), KOPN_ERR);
    EXPECT_EQ(contents("d.dat"), "keep");
    // A file that cannot be created for another reason stays 17 / 16.
    EXPECT_EQ(CREDAT(0, "missing/d.dat", 10, 0, NORES), DCRAT_ERR);
    EXPECT_EQ(CREIDX(1, "missing/i.idx", 10, 0, 0, 0, 0, NORES), KCRAT_ERR);
}
