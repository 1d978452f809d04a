// Every test binary runs its tests in one process, whole or under any
// --gtest_filter, in any order (--gtest_shuffle).  What a subsystem keeps for
// the whole process (the engine started, the editor's open hierarchy and
// windows, the toolkit's windows and timers) would otherwise leak from one
// test into the next; each subsystem's test support registers a reset here
// that puts its state back as a fresh process has it.
//
// The test binaries' main (test_main.cpp) runs every registered reset before
// each test, in ascending order of `order`, and then puts the process's
// current directory and environment variables back as they were when the
// binary started.  Death tests and tests that fork run in their own process
// as before.
#pragma once

#include <cstddef>
#include <type_traits>

namespace testsupport {

using StateReset = void (*)();

// The order resets run in: the editor releases its windows and hierarchy
// before the toolkit forgets its objects, and both before the engine stops.
enum ResetOrder : int {
    RESET_EDITOR = 10,
    RESET_HIERARCHY = 20,
    RESET_TOOLKIT = 30,
    RESET_REPORT = 40,
    RESET_REBUILD = 40,
    RESET_ENGINE = 50,
};

// Registers `reset` to run before every test.  Registering the same function
// twice keeps one.  Returns true, so that a header can register from the
// initialiser of an inline variable:
//   inline const bool registered = testsupport::reset_before_each_test(RESET_ENGINE, &reset_engine_state);
bool reset_before_each_test(int order, StateReset reset);

// Puts `size` bytes at `object` back before every test (after the resets) as
// they were when the binary's main began, once every static initialiser has
// run: for plain process-wide values (flags, counts, paths, file-set
// descriptions and their file numbers) that own no memory.
bool restore_before_each_test(void* object, std::size_t size);

template <typename T>
bool restore_before_each_test(T& object) {
    static_assert(std::is_trivially_copyable_v<T>, "only plain values are put back byte for byte");
    return restore_before_each_test(static_cast<void*>(&object), sizeof object);
}

// Runs the registered resets and restores the current directory and the
// environment now, as before a test.
void reset_process_state();

}  // namespace testsupport
