// Shared fixture of the file-level tests: a private current directory and an
// initialised engine that is stopped again at the end.
#pragma once

#include "engine/engine.h"
#include "engine/filectl.h"
#include "engine/init.h"
#include "engine/tests/engine_reset.h"
#include "testsupport/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace enginetest {

class EngineTest : public ::testing::Test {
protected:
    // Index buffers, file numbers, node sectors.
    void start(COUNT bufs = 3, COUNT files = 16, COUNT sectors = 8) {
        ASSERT_EQ(INTREE(bufs, files, sectors), 0);
    }
    void TearDown() override {
        if (engine_initialised()) STPUSR();
    }
    std::string contents(const std::string& name) { return testsupport::read_file(dir.file(name)); }
    bool replace(const std::string& name, const std::string& bytes) {
        return testsupport::write_file(dir.file(name), bytes);
    }

    testsupport::ScopedTempDir dir;
};

// A byte image written by hand: little-endian values at explicit offsets.
struct Image {
    std::vector<unsigned char> bytes;
    explicit Image(size_t size, unsigned char fill = 0) : bytes(size, fill) {}
    Image& u8(size_t at, unsigned v) {
        bytes[at] = static_cast<unsigned char>(v);
        return *this;
    }
    Image& u16(size_t at, unsigned v) { return u8(at, v & 0xFF).u8(at + 1, (v >> 8) & 0xFF); }
    Image& u32(size_t at, uint32_t v) { return u16(at, v & 0xFFFF).u16(at + 2, v >> 16); }
    std::string str() const { return std::string(bytes.begin(), bytes.end()); }
};

}  // namespace enginetest
