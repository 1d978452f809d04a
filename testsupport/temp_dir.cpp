/*
 * Gives a test a temporary working directory that lasts as long as its ScopedTempDir object, with
 * helpers that read and write whole files as raw bytes.
 */
#include "testsupport/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <unistd.h>

namespace testsupport {

ScopedTempDir::ScopedTempDir() {
    char cwd[4096];
    // If getcwd fails, previous_cwd_ stays empty and the destructor skips the change back.
    if (getcwd(cwd, sizeof cwd) != nullptr) previous_cwd_ = cwd;
    std::string base = std::filesystem::temp_directory_path().string() + "/suite-test-XXXXXX";
    // mkdtemp replaces the six X's inside base, so path_ can be set only afterwards.
    if (mkdtemp(base.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = base;
    if (chdir(path_.c_str()) != 0) throw std::runtime_error("chdir to temp dir failed");
}

ScopedTempDir::~ScopedTempDir() {
    if (!previous_cwd_.empty() && chdir(previous_cwd_.c_str()) != 0) {
        // Nothing sensible to do in a destructor; the removal below still runs.
    }
    // The error_code overload reports failure without throwing, which a destructor must not do.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string ScopedTempDir::file(const std::string& name) const { return path_ + "/" + name; }

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // An unreadable file gives the same empty string as an empty one.
    if (!in) return {};
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

bool write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace testsupport
