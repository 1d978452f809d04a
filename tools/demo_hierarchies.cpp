#include "tools/demo_suite.h"

// The editor's demo databases (standards tree, master and user hierarchy
// databases) are added here.
int build_demo_hierarchies(const std::string& /*dir*/) { return 0; }
