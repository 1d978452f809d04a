// The rebuild facility as a fresh process has it, before every test of a
// binary that links it (testsupport/process_state.h): its questions and
// messages on standard input and output again (a test's console may be gone
// with its stack), no forced rebuild, no result of an earlier run, and the
// sorted-key loader's direct build as at start.
#pragma once

#include "rebuild/console.h"
#include "rebuild/loader.h"
#include "rebuild/rebuild_internal.h"
#include "testsupport/process_state.h"

namespace rebuildtest {

inline void reset_rebuild_console() { set_rebuild_console(nullptr); }

inline bool restore_rebuild_values() {
    testsupport::restore_before_each_test(rebuild_force);
    testsupport::restore_before_each_test(rebuild_result);
    testsupport::restore_before_each_test(rebuild_result_file);
    testsupport::restore_before_each_test(sorted_load_direct);
    return true;
}

inline const bool rebuild_reset_registered =
    testsupport::reset_before_each_test(testsupport::RESET_REBUILD, &reset_rebuild_console) &&
    restore_rebuild_values();

}  // namespace rebuildtest
