// The translator's transaction database as the report program opens it.
//
// Four tables, "TRANS", "IFGS", "FACK" and "TACK", in the transout directory.
// Each is one data file of fixed-length records (<name>.dat) and one index
// file (<name>.idx) that holds all of the table's indexes: the first index is
// the file's host, the others its members.  Each record has a 9-byte date
// field (8 digits, year-month-day, and a zero byte) that leads the first
// index, so the first index orders the records by date.  Byte 0 of a record
// is the engine's deletion mark.  These descriptions bind whatever writes
// the files.
#pragma once

#include "engine/engine.h"

// The data file's base name of each table, by table index
// (0 TRANS, 1 IFGS, 2 FACK, 3 TACK).
inline constexpr const char* kTransactionFileNames[4] = {"k_qztran", "k_qzifgs", "k_qzfack", "k_qztack"};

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

