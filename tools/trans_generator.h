// Generator of transaction databases for tests, benchmarks and the demo
// suite.
//
// Writes any of the four tables of the translator's transaction database
// (TRANS, IFGS, FACK, TACK) through our engine, with the file-set
// descriptions the report program opens them with.  Record `index` of a
// generation `seed` is always the same bytes, so a test can rebuild any
// record independently of the database.  Contents are realistic: dates
// spread over 1992-2026 in no particular order (many records share a day),
// trading partners, control numbers, transaction set ids and versions, file
// names, status words; some text fields empty, some filled to their room,
// numbers now and then at their limits.  The keys of the unique indexes
// carry the record's index, so they never collide.
#pragma once

#include <string>
#include <vector>

#include "engine/engine.h"

namespace trans_gen {

// The record `index` of `table` (0 TRANS, 1 IFGS, 2 FACK, 3 TACK): as many
// bytes as the table's record length.
std::vector<unsigned char> make_record(int table, LONG index, uint32_t seed);

// Creates the table's data and index file in `dir` (ending in '/'),
// replacing existing ones, and adds records 0 to count - 1.  The engine must
// be initialised with 8-sector index nodes.  Returns 0 or the first engine
// error code (the files are closed either way).
COUNT write_table(const std::string& dir, int table, LONG count, uint32_t seed);

// Table index of a table name ("TRANS", ...), or -1.
int table_of_name(const std::string& name);

}  // namespace trans_gen
