/*
 * Builds a demo tree under one directory in three steps, stopping at the first failure:
 * directories and configuration, then the transaction tables, then the hierarchy databases. The
 * order matters, because the tables go into transout/, which the first step creates. The
 * transaction step closes the engine before it returns, since the hierarchy step starts it again
 * with other arguments.
 */
#include "tools/demo_suite.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "engine/engine.h"
#include "tools/trans_generator.h"

namespace {

// Records per table of the demo database.
constexpr LONG kDemoRecords[4] = {240, 60, 60, 60};
constexpr uint32_t kDemoSeed = 1994;

}  // namespace

int build_demo_directories(const std::string& dir) {
    namespace fs = std::filesystem;
    std::error_code ec;
    for (const char* sub : {"/working/lock", "/transout", "/output", "/bin"}) {
        fs::create_directories(dir + sub, ec);
        if (ec) {
            std::fprintf(stderr, "make_demo_suite: cannot create %s%s: %s\n", dir.c_str(), sub,
                         ec.message().c_str());
            return 1;
        }
    }
    std::ofstream cfg(dir + "/working/vesparin.cfg", std::ios::binary | std::ios::trunc);
    cfg << dir << "/output/\n" << "UPDATE-INTERVAL:900000\n";
    cfg.close();
    // Buffered text may reach the disk only in close(), so the stream is tested after it; a failed
    // open or write also shows here.
    if (!cfg) {
        std::fprintf(stderr, "make_demo_suite: cannot write %s/working/vesparin.cfg\n", dir.c_str());
        return 1;
    }
    return 0;
}

int build_demo_transactions(const std::string& dir) {
    COUNT rc = INTISAM(3, 16, 8);
    if (rc != 0) {
        std::fprintf(stderr, "make_demo_suite: engine initialisation failed (%d)\n", rc);
        return 1;
    }
    int result = 0;
    for (int table = 0; table < 4 && result == 0; ++table) {
        rc = trans_gen::write_table(dir + "/transout/", table, kDemoRecords[table], kDemoSeed);
        if (rc != 0) {
            std::fprintf(stderr, "make_demo_suite: engine error %d writing table %d\n", rc, table);
            result = 1;
        }
    }
    // Closing runs even after a failed table, but its own error is reported only if no table
    // failed first.
    rc = CLISAM();
    if (rc != 0 && result == 0) {
        std::fprintf(stderr, "make_demo_suite: engine error %d closing\n", rc);
        result = 1;
    }
    return result;
}

int build_demo_suite(const std::string& dir) {
    if (build_demo_directories(dir) != 0) return 1;
    if (build_demo_transactions(dir) != 0) return 1;
    return build_demo_hierarchies(dir);
}
