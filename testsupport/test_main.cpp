// The main of every test binary: gtest's, plus the reset of the process's
// state before each test (process_state.h).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "testsupport/process_state.h"

// Keeps one test's leftovers from reaching the next. Reset functions and raw memory ranges are
// registered before main; main then snapshots those ranges, the current directory and the
// environment, and a gtest listener calls reset_process_state as each test starts. A range
// registered after the snapshot has no saved bytes and is skipped on restore.
extern char** environ;

namespace testsupport {

namespace {

struct Registered {
    int order;
    StateReset reset;
};

// Filled by static initialisers, hence a function-local object.
std::vector<Registered>& registry() {
    static std::vector<Registered> resets;
    return resets;
}

struct Restored {
    void* object;
    std::size_t size;
    std::vector<unsigned char> bytes;  // taken as main begins
};

std::vector<Restored>& restored() {
    static std::vector<Restored> values;
    return values;
}

// The current directory and the environment as the binary started.
struct StartingPoint {
    std::string directory;
    std::map<std::string, std::string> environment;
};

StartingPoint& starting_point() {
    static StartingPoint point;
    return point;
}

std::map<std::string, std::string> current_environment() {
    std::map<std::string, std::string> vars;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        const char* eq = std::strchr(*e, '=');
        if (eq == nullptr) continue;
        // emplace keeps the first of two entries with the same name.
        vars.emplace(std::string(*e, static_cast<size_t>(eq - *e)), std::string(eq + 1));
    }
    return vars;
}

void record_starting_point() {
    for (Restored& r : restored()) {
        const auto* at = static_cast<const unsigned char*>(r.object);
        r.bytes.assign(at, at + r.size);
    }
    char cwd[4096];
    // If getcwd fails the directory stays empty, and the restore then skips chdir.
    if (::getcwd(cwd, sizeof cwd) != nullptr) starting_point().directory = cwd;
    starting_point().environment = current_environment();
}

void restore_directory_and_environment() {
    const StartingPoint& start = starting_point();
    if (!start.directory.empty() && ::chdir(start.directory.c_str()) != 0)
        std::fprintf(stderr, "test_main: cannot return to %s\n", start.directory.c_str());
    // The names are gathered first: unsetenv changes environ.
    for (const auto& [name, value] : current_environment()) {
        auto was = start.environment.find(name);
        if (was == start.environment.end())
            ::unsetenv(name.c_str());
        else if (was->second != value)
            ::setenv(name.c_str(), was->second.c_str(), 1);
    }
    // The loop above sees only variables that still exist; this one brings back those a test
    // removed.
    for (const auto& [name, value] : start.environment)
        if (std::getenv(name.c_str()) == nullptr) ::setenv(name.c_str(), value.c_str(), 1);
}

// gtest owns the appended listener and deletes it. OnTestStart comes before the fixture is
// constructed but after SetUpTestSuite, so tracked state set there is reset too.
class ResetBeforeEachTest : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { reset_process_state(); }
};

}  // namespace

bool reset_before_each_test(int order, StateReset reset) {
    std::vector<Registered>& resets = registry();
    for (const Registered& r : resets)
        if (r.reset == reset) return true;
    resets.push_back({order, reset});
    // A stable sort keeps registration order among equal orders.
    std::stable_sort(resets.begin(), resets.end(),
                     [](const Registered& a, const Registered& b) { return a.order < b.order; });
    return true;
}

// Only the address and size are kept here; record_starting_point reads the bytes later. The object
// must outlive the tests and tolerate being overwritten by memcpy. A second registration of the
// same address is ignored, even with another size.
bool restore_before_each_test(void* object, std::size_t size) {
    for (const Restored& r : restored())
        if (r.object == object) return true;
    restored().push_back({object, size, {}});
    return true;
}

void reset_process_state() {
    // Resets run first, so a range that a reset also touches still ends with its starting bytes.
    for (const Registered& r : registry()) r.reset();
    for (const Restored& r : restored())
        if (r.bytes.size() == r.size) std::memcpy(r.object, r.bytes.data(), r.size);
    restore_directory_and_environment();
}

}  // namespace testsupport

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    testsupport::record_starting_point();
    ::testing::UnitTest::GetInstance()->listeners().Append(new testsupport::ResetBeforeEachTest);
    return RUN_ALL_TESTS();
}
