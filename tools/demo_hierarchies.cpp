#include "tools/demo_suite.h"

#include <cstdio>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "tools/suite_data.h"
#include "tools/suite_writer.h"

#ifndef SUITE_TOOLS_DATA_DIR
#error "SUITE_TOOLS_DATA_DIR must name tools/data"
#endif

// The editor's demo databases from the project's own data (tools/data/):
// the standards tree dir/dbms/<standard>/<version>/ with the master
// standards and master hierarchy databases, and the user hierarchy database
// dir/working/uqdv.
int build_demo_hierarchies(const std::string& dir) {
    const std::string data = SUITE_TOOLS_DATA_DIR;
    COUNT rc = INTISAM(12, 40, 4);
    if (rc != 0) {
        std::fprintf(stderr, "make_demo_suite: engine initialisation failed (%d)\n", rc);
        return 1;
    }
    int result = 0;
    std::string error;
    for (const char* file : {"X12-003040.txt", "X12-004010.txt", "EDIFACT-D96A.txt"}) {
        suite_data::StandardVersion pair;
        if (!suite_data::read_standard_file(data + "/standards/" + file, pair, &error) ||
            suite_writer::write_standard_version(dir + "/dbms/", pair, &error) != 0) {
            result = 1;
            break;
        }
    }
    if (result == 0) {
        std::vector<suite_data::UserHierarchy> users;
        if (!suite_data::read_user_hierarchy_file(data + "/user_hierarchies.txt", users, &error) ||
            suite_writer::write_user_hierarchies(dir + "/working/uqdv", users, &error) != 0)
            result = 1;
    }
    if (result != 0) std::fprintf(stderr, "make_demo_suite: %s\n", error.c_str());
    rc = CLISAM();
    if (rc != 0 && result == 0) {
        std::fprintf(stderr, "make_demo_suite: engine error %d closing\n", rc);
        result = 1;
    }
    return result;
}
