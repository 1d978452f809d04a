// The hierarchy model and its storage as a fresh process has them, before
// every test of a binary that links them (testsupport/process_state.h): no
// hierarchy in memory, nothing selected, no pair chosen, the suite's paths
// and the file sets as at start (file numbers unassigned), the engine not
// yet used and no rebuild or close hooks set.
#pragma once

#include "hierarchy/file_sets.h"
#include "hierarchy/model.h"
#include "hierarchy/standards_list.h"
#include "hierarchy/suite_paths.h"
#include "testsupport/process_state.h"

namespace hierarchytest {

inline void release_current_hierarchy() {
    if (current_hierarchy != nullptr) release_hierarchy(current_hierarchy);
    current_hierarchy = nullptr;
}

inline bool restore_hierarchy_values() {
    using testsupport::restore_before_each_test;
    for (IFIL* set : {&master_hierarchy_file_set, &user_hierarchy_file_set, &port_file_set,
                      &segment_header_file_set, &segment_detail_file_set, &element_header_file_set,
                      &element_detail_file_set, &composite_header_file_set, &composite_detail_file_set})
        restore_before_each_test(*set);
    for (char* path : {master_hierarchy_path, segment_header_path, segment_detail_path, element_header_path,
                       element_detail_path, composite_header_path, composite_detail_path, port_path, config_dir,
                       home_path, standards_path, working_path, transout_path, bin_path, export_path,
                       user_hierarchy_path})
        restore_before_each_test(path, kSuitePathSize);
    restore_before_each_test(engine_first_use);
    restore_before_each_test(rebuild_file_set_hook);
    restore_before_each_test(composite_window_close_hook);
    restore_before_each_test(segment_count);
    restore_before_each_test(segment_capacity);
    restore_before_each_test(current_segment);
    restore_before_each_test(current_element);
    restore_before_each_test(current_component);
    restore_before_each_test(multi_select);
    restore_before_each_test(hierarchy_modified);
    restore_before_each_test(hierarchy_origin);
    restore_before_each_test(current_standard);
    restore_before_each_test(current_version);
    restore_before_each_test(standards_list);
    return true;
}

inline const bool hierarchy_reset_registered =
    testsupport::reset_before_each_test(testsupport::RESET_HIERARCHY, &release_current_hierarchy) &&
    restore_hierarchy_values();

}  // namespace hierarchytest
