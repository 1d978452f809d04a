// The translator's transaction database as the report program reads it, and
// the scan that prints the records of one table between two dates.
//
// Four tables, "TRANS", "IFGS", "FACK" and "TACK", in the transout directory.
// Each is one data file of fixed-length records (<name>.dat) and one index
// file (<name>.idx) that holds all of the table's indexes: the first index is
// the file's host, the others its members.  Each record has a 9-byte date
// field (8 digits, year-month-day, and a zero byte) that leads the first
// index, so the first index orders the records by date.
#pragma once

#include "engine/engine.h"

// File-set descriptions of the four tables (and of two files of the suite
// that the report never opens).  The data file names are pointed at composed
// paths before opening.
extern IFIL trans_dat;
extern IFIL ifgs_dat;
extern IFIL fack_dat;
extern IFIL tack_dat;
extern IFIL outref_dat;
extern IFIL dummy_lock;

// By table index (0 TRANS, 1 IFGS, 2 FACK, 3 TACK).
extern IFIL* const table_file_sets[4];
// Offset of each table's date field in its records.
extern const UCOUNT table_date_offsets[4];

// Prints the records of `table` whose date lies between fromdate_val and
// todate_val (both inclusive), in the first index's order, to `out`.
// Returns 0 when the table cannot be opened, else 1 (also after a read
// error, which it reports).  The file set stays open; CLISAM closes it.
int print_recs(int table);
