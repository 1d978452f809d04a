// The demo suite's standards tree and user hierarchies as the editor sees
// them: the installed pairs, which of them the "EDI Standard" menu can offer,
// and the stored hierarchies.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "hierarchy/file_sets.h"
#include "hierarchy/hierarchy_record.h"
#include "hierarchy/standards_list.h"
#include "hierarchy/suite_paths.h"
#include "hierarchy/tests/error_boxes.h"
#include "testsupport/temp_dir.h"
#include "tools/suite_writer.h"

namespace {

TEST(DemoHierarchies, StandardsTreeAndUserDatabase) {
    testsupport::ScopedTempDir dir;
    error_boxes::install();
    const char* source = std::getenv("SUITE_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    ASSERT_EQ(INTISAM(12, 40, 4), 0);
    std::string error;
    ASSERT_EQ(suite_writer::write_demo_hierarchies(dir.path(), std::string(source) + "/tools/data", &error), 0)
        << error;

    std::snprintf(standards_path, sizeof standards_path, "%s/dbms/", dir.path().c_str());
    ASSERT_EQ(load_standard_list(), 1);
    std::string pairs;
    for (int i = 0; i < kMaxStandards && standards_list[i].standard[0]; ++i)
        pairs += std::string(standards_list[i].standard) + "/" + standards_list[i].version + "=" +
                 std::to_string(master_files_present(standards_list[i].standard, standards_list[i].version)) +
                 std::to_string(composite_files_present(standards_list[i].standard, standards_list[i].version)) + " ";
    EXPECT_EQ(pairs, "EDIFACT/D96A=11 X12/003040=11 X12/004010=01 ");   // no master hierarchies: greyed

    // The stored hierarchies: the header records in name order (key 2, prefix "00000").
    std::snprintf(user_hierarchy_path, sizeof user_hierarchy_path, "%s/working/uqdv", dir.path().c_str());
    ASSERT_EQ(open_file_set(&user_hierarchy_file_set), 0);
    unsigned char prefix[6] = {'0', '0', '0', '0', '0', 0};
    hierarchy_record r;
    std::string names;
    const COUNT key2 = static_cast<COUNT>(user_hierarchy_file_set.tfilno + 2);
    for (COUNT rc = FRSSET(key2, prefix, r.bytes, 6); rc == 0; rc = NXTSET(key2, r.bytes)) {
        char name[37];
        record_text(r, 1, 36, name, sizeof name);
        names += std::string(name) + " ";
    }
    EXPECT_EQ(names, "ORDERS-FLAT ORDERS96 PO850 ");
    EXPECT_EQ(CLIFIL(&user_hierarchy_file_set), 0);
    EXPECT_TRUE(error_boxes::shown().empty());
}

}  // namespace
