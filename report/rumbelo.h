// The transaction report program's road: directories, arguments, lock,
// engine, output, report, and clean-up in a fixed order.
#pragma once

// Runs the program and returns its exit status.  The statuses are the
// suite's own and are tested by its callers: 1 for a normal end and for
// every failure, 0 for an invalid argument, and for a version request the
// number of characters of the version line.
int rumbelo_main(int argc, char** argv);
