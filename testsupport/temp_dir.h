// Test helpers shared by every subsystem's tests.
#pragma once

#include <string>

namespace testsupport {

// A fresh, uniquely named directory that becomes the process's current
// directory for the lifetime of the object; the previous current directory is
// restored and the directory tree removed on destruction.  Engine tests run in
// one of these so that the status log and every file they create stay private.
class ScopedTempDir {
public:
    ScopedTempDir();
    ~ScopedTempDir();
    ScopedTempDir(const ScopedTempDir&) = delete;
    ScopedTempDir& operator=(const ScopedTempDir&) = delete;

    // Absolute path of the directory, without a trailing '/'.
    const std::string& path() const { return path_; }
    // path() + "/" + name
    std::string file(const std::string& name) const;

private:
    std::string path_;
    std::string previous_cwd_;
};

// Whole contents of a file, or an empty string when it cannot be read.
std::string read_file(const std::string& path);
// Writes (replaces) a file; returns false on failure.
bool write_file(const std::string& path, const std::string& bytes);

}  // namespace testsupport
