// Test helpers that damage a closed engine file on disk byte by byte.
#pragma once

#include "engine/engine.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace filepatch {

// Overwrites bytes of a file at an offset.
inline void patch_file(const std::string& path, long offset, const std::vector<UTEXT>& bytes) {
    FILE* f = std::fopen(path.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    std::fseek(f, offset, SEEK_SET);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// A LONG as its four stored bytes.
inline std::vector<UTEXT> le32(LONG v) {
    return {static_cast<UTEXT>(v), static_cast<UTEXT>(v >> 8), static_cast<UTEXT>(v >> 16),
            static_cast<UTEXT>(v >> 24)};
}

}  // namespace filepatch
