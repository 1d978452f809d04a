// The headless toolkit as a fresh process has it, before every test of a
// binary that drives it (testsupport/process_state.h): no windows, objects,
// timers or preferences, and print jobs on the recording device again.
#pragma once

#include "testsupport/process_state.h"
#include "toolkit/backend.h"

namespace toolkittest {

inline void reset_toolkit_state() {
    toolkit::reset_core();
    toolkit::set_print_device_factory(nullptr);
}

inline const bool toolkit_reset_registered =
    testsupport::reset_before_each_test(testsupport::RESET_TOOLKIT, &reset_toolkit_state);

}  // namespace toolkittest
