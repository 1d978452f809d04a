// import_x12_maps SUITE_DIR DATAELE.xml MAP.xml...
// Writes the master standards databases and one master hierarchy per map of
// X12 version 004010 into SUITE_DIR/dbms/X12/004010/ (replacing them).
#include <cstdio>
#include <map>
#include <string>

#include "engine/engine.h"
#include "tools/suite_writer.h"
#include "tools/x12_maps.h"

// Everything is parsed into memory before the engine starts, so an unreadable dictionary or map
// ends the run with 1 before any database is written. Wrong usage returns 2.
int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: import_x12_maps SUITE_DIR DATAELE.xml MAP.xml...\n");
        return 2;
    }
    std::map<std::string, suite_data::Element> dictionary;
    std::string error;
    if (!x12_maps::read_element_dictionary(argv[2], dictionary, &error)) {
        std::fprintf(stderr, "import_x12_maps: %s\n", error.c_str());
        return 1;
    }
    suite_data::StandardVersion pair;
    pair.standard = "X12";
    pair.version = "004010";
    // All maps add to the same pair, so the single write below covers them. With argc 5, argv[3]
    // and argv[4] are the maps, added in that order.
    for (int i = 3; i < argc; ++i)
        if (!x12_maps::add_map(argv[i], dictionary, pair, &error)) {
            std::fprintf(stderr, "import_x12_maps: %s\n", error.c_str());
            return 1;
        }
    COUNT rc = INTISAM(12, 40, 4);
    if (rc != 0) {
        std::fprintf(stderr, "import_x12_maps: engine initialisation failed (%d)\n", rc);
        return 1;
    }
    int result = 0;
    if (suite_writer::write_standard_version(std::string(argv[1]) + "/dbms/", pair, &error) != 0) {
        std::fprintf(stderr, "import_x12_maps: %s\n", error.c_str());
        result = 1;
    }
    // The engine is closed even when the write failed; a closing error is then not reported, as
    // the result is already 1.
    rc = CLISAM();
    if (rc != 0 && result == 0) {
        std::fprintf(stderr, "import_x12_maps: engine error %d closing\n", rc);
        result = 1;
    }
    return result;
}
