// Besides the stop of testsupport/engine_state.h, the engine's own tests put
// back what survives a stop: the I/O counters, the limit of files kept open
// and the resources' space manager, which these tests read and set directly.
#pragma once

#include "engine/datacache.h"
#include "engine/fileio.h"
#include "engine/init.h"
#include "engine/resources.h"
#include "testsupport/engine_state.h"
#include "testsupport/process_state.h"

namespace enginetest {

inline void reset_engine_counters_and_limits() {
    // The variable-length space manager installs itself before main; the
    // first reset runs before the first test.
    static const ResourceAreaManager* const installed_manager = resource_area_manager();
    set_resource_area_manager(installed_manager);
    ct_dbrqs = ct_dbhit = 0;
    ct_ibrqs = ct_ibhit = 0;
    ct_rdops = ct_rdbyt = ct_wrops = ct_wrbyt = 0;
    ct_maxvfil = CT_MAXVFIL_DEFAULT;
}

// After the stop: a stop writes no counters, and the order keeps it plain.
inline const bool engine_counters_reset_registered =
    testsupport::reset_before_each_test(testsupport::RESET_ENGINE + 1, &reset_engine_counters_and_limits);

}  // namespace enginetest
