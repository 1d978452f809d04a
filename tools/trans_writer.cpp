/*
 * Recreates a table's data and index files and adds the generated records one at a time, stopping
 * at the first error.
 */
#include <string>
#include <unistd.h>

#include "report/transaction_files.h"
#include "tools/trans_generator.h"

// Writing a generated table through the engine.

namespace trans_gen {

COUNT write_table(const std::string& dir, int table, LONG count, uint32_t seed) {
    // A copy, so that this call's name and file number leave the shared set unchanged.
    IFIL set = *table_file_sets[table];
    std::string name = dir + kTransactionFileNames[table];
    set.pfilnam = name.c_str();
    set.tfilno = -1;
    unlink((name + ".dat").c_str());
    unlink((name + ".idx").c_str());
    COUNT rc = CREIFIL(&set);
    if (rc != 0) return rc;
    for (LONG i = 0; i < count && rc == 0; ++i) {
        std::vector<unsigned char> rec = make_record(table, i, seed);
        rc = ADDREC(set.tfilno, rec.data());
    }
    COUNT closed = CLIFIL(&set);
    return rc != 0 ? rc : closed;
}

}  // namespace trans_gen
