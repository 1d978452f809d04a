// make_trans_db DIR TABLE COUNT [SEED]
// Writes a transaction database table (TRANS, IFGS, FACK or TACK) of COUNT
// generated records into DIR (replacing the table's files there).  The
// indexes are bulk loaded, so that any count fits their depth.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/engine.h"
#include "tools/trans_bulk_writer.h"
#include "tools/trans_generator.h"

int main(int argc, char** argv) {
    if (argc < 4 || argc > 5) {
        std::fprintf(stderr, "usage: make_trans_db DIR TRANS|IFGS|FACK|TACK COUNT [SEED]\n");
        return 2;
    }
    std::string dir = argv[1];
    if (dir.empty() || dir.back() != '/') dir += '/';
    int table = trans_gen::table_of_name(argv[2]);
    char* end = nullptr;
    long count = std::strtol(argv[3], &end, 10);
    if (table < 0 || *end != '\0' || count < 0 || count > 2000000000L) {
        std::fprintf(stderr, "make_trans_db: unknown table or bad count\n");
        return 2;
    }
    unsigned long seed = argc == 5 ? std::strtoul(argv[4], nullptr, 10) : 1;
    COUNT rc = INTISAM(3, 16, 8);
    if (rc != 0) {
        std::fprintf(stderr, "make_trans_db: engine initialisation failed (%d)\n", rc);
        return 1;
    }
    rc = trans_gen::write_table_sorted(dir, table, static_cast<LONG>(count), static_cast<uint32_t>(seed));
    COUNT closed = CLISAM();
    if (rc != 0 || closed != 0) {
        std::fprintf(stderr, "make_trans_db: engine error %d writing %s\n", rc != 0 ? rc : closed,
                     argv[2]);
        return 1;
    }
    return 0;
}
