// Large generated tables for benchmarks.
//
// Adding records one by one (ADDREC) builds the indexes by insertion, and
// the transaction database's long keys (213 and 234 bytes, three or four to a
// 1024-byte node) make such trees run out of branch levels somewhere below
// 100,000 records.  This writer adds the records at the data file level and
// builds every index bottom-up from its sorted keys with the rebuild's
// sorted-key loader, which fills every node; the files are the same format
// and hold the same records as write_table's.
#pragma once

#include <string>

#include "engine/engine.h"

namespace trans_gen {

// write_table's result for the same arguments, by bulk loading.  Keeps all
// keys in memory while it runs (about 0.5 KB per TRANS record).
COUNT write_table_sorted(const std::string& dir, int table, LONG count, uint32_t seed);

}  // namespace trans_gen
