// The rebuild of a damaged file set: the data file is examined and repaired
// in place, every index file is re-created or emptied and every index
// reloaded from the repaired data file through the external merge sort and
// the sorted-key loader.  The editor installs rebuild_file_set as the hook
// of open_file_set, which calls it for a set whose files need rebuilding
// (errors 13, 14, 15) and then opens the set again.
//
// Progress, warnings and the questions about header values that disagree
// with the description go through the rebuild's console (console.h).
//
// Until a rebuild has finished, the data file and every index file carry an
// update flag on disk, so that a rebuild that fails or is ended part way
// leaves a set that asks for a rebuild again; only a complete rebuild closes
// them clean.
#pragma once

#include "engine/engine.h"

// Error codes of the rebuild (besides the engine's own).
enum : COUNT {
    REBUILD_TOO_MANY_INDEXES = 107,  // more than 32 indexes
    REBUILD_NO_BUFFER = 120,         // the record buffer cannot be allocated or grown
    REBUILD_CLASS = 122,             // fixed/variable length changed, or an unknown file class
    REBUILD_BAD_RECORD = 123,        // a damaged resource or record header, an unknown mark
    REBUILD_TEMP_INDEX = 485,        // the temporary resource index cannot be made
    REBUILD_SCAN_LIMIT = 512,        // a scan passed its iteration limit
    REBUILD_NO_ANSWER = 513,         // end of input at the record-length question: nothing written
    REBUILD_DISAGREES = 160,         // the rebuilt set's indexes or header counts disagree with its data file
};


// Rebuilds the file set (its tfilno is -1 afterwards); 0 when it can be
// opened again, else the engine error (also in isam_err, file in isam_fil).
// A tfilno of -99 also brings the index headers into line with the
// description and stores the description in the data file again.
COUNT rebuild_file_set(IFIL* file_set);
// The same with extensions, file word, group and permission mask.
COUNT rebuild_file_set_params(IFIL* file_set, const char* dataextn, const char* indxextn,
                              const char* fileword, LONG permmask, const char* groupid);
COUNT rebuild_from_block(IFILBLK* block);

// Sets the engine's sort memory to the largest block size a sort uses, so
// that the rebuild's sorts get their full blocks instead of the engine's
// small default.  The program that installs the rebuild calls it before it
// initialises the engine, which keeps a setting made before it.
void set_rebuild_sort_memory();
