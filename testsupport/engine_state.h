// The engine as a fresh process has it, before every test of a binary that
// links an engine (process_state.h): stopped, every file it held closed, its
// error codes clear.  Only the engine's public calls are used, so that this
// serves either build of the engine.
#pragma once

#include "engine/engine.h"
#include "testsupport/process_state.h"

namespace testsupport {

inline void reset_engine_state() {
    // A stop closes every file still open and releases the engine's memory;
    // it answers SINT_ERR, harmlessly, when the engine is not started.
    STPUSR();
    uerr_cod = 0;
    isam_err = 0;
    isam_fil = 0;
    sysiocod = 0;
}

inline const bool engine_reset_registered = reset_before_each_test(RESET_ENGINE, &reset_engine_state);

}  // namespace testsupport
