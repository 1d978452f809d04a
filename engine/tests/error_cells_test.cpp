#include "engine/engine.h"

#include <gtest/gtest.h>

#include <type_traits>

// The widths of the engine's types are part of the file format and of the
// calls' contracts; a change here would silently break stored files.
TEST(EngineTypes, WidthsAreFixed) {
    static_assert(sizeof(COUNT) == 2 && std::is_signed_v<COUNT>);
    static_assert(sizeof(UCOUNT) == 2 && std::is_unsigned_v<UCOUNT>);
    static_assert(sizeof(LONG) == 4 && std::is_signed_v<LONG>);
    static_assert(sizeof(ULONG) == 4 && std::is_unsigned_v<ULONG>);
    static_assert(sizeof(VRLEN) == 4 && sizeof(POINTER) == 4);
    static_assert(sizeof(TEXT) == 1 && sizeof(UTEXT) == 1);
    EXPECT_EQ(uerr_cod, 0);
    EXPECT_EQ(isam_err, 0);
    EXPECT_EQ(isam_fil, 0);
    EXPECT_EQ(sysiocod, 0);
}
