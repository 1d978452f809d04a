// The scan that prints the records of one table of the transaction database
// (report/transaction_files.h) between two dates.
#pragma once

// Prints the records of `table` whose date lies between fromdate_val and
// todate_val (both inclusive), in the first index's order, to `out`.
// Returns 0 when the table cannot be opened, else 1 (also after a read
// error, which it reports).  The file set stays open; CLISAM closes it.
int print_recs(int table);
