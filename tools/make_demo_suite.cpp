// make_demo_suite DIR
// Builds the demo suite under DIR (see tools/demo_suite.h).
#include <cstdio>
#include <filesystem>
#include <string>

#include "tools/demo_suite.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_demo_suite DIR\n");
        return 2;
    }
    std::error_code ec;
    std::string dir = std::filesystem::absolute(argv[1], ec).lexically_normal().string();
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return build_demo_suite(dir);
}
