#include "tools/demo_suite.h"

#include <cstdio>
#include <string>

#include "engine/engine.h"
#include "tools/suite_writer.h"

#ifndef SUITE_TOOLS_DATA_DIR
#error "SUITE_TOOLS_DATA_DIR must name tools/data"
#endif

// The editor's demo databases from the project's own data (tools/data/):
// the standards tree dir/dbms/<standard>/<version>/ with the master
// standards and master hierarchy databases, and the user hierarchy database
// dir/working/uqdv.
int build_demo_hierarchies(const std::string& dir) {
    COUNT rc = INTISAM(12, 40, 4);
    if (rc != 0) {
        std::fprintf(stderr, "make_demo_suite: engine initialisation failed (%d)\n", rc);
        return 1;
    }
    std::string error;
    int result = suite_writer::write_demo_hierarchies(dir, SUITE_TOOLS_DATA_DIR, &error);
    if (result != 0) std::fprintf(stderr, "make_demo_suite: %s\n", error.c_str());
    rc = CLISAM();
    if (rc != 0 && result == 0) {
        std::fprintf(stderr, "make_demo_suite: engine error %d closing\n", rc);
        result = 1;
    }
    return result;
}
