// The report program's lock files as a fresh process has them, before every
// test of its binaries (testsupport/process_state.h): threaded mode on and
// the owner identity "vumoo", as at start (vumlock.h).  The engine it reads
// through is stopped by engine_state.h.
#pragma once

#include "report/vumlock.h"
#include "testsupport/engine_state.h"
#include "testsupport/process_state.h"

namespace reporttest {

inline void reset_lock_settings() {
    vum_set_threaded(1);
    vum_set_ident("vumoo");
}

inline const bool report_reset_registered =
    testsupport::reset_before_each_test(testsupport::RESET_REPORT, &reset_lock_settings);

}  // namespace reporttest
