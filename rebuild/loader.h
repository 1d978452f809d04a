// Sorted-key loader: builds an index bottom-up from keys handed in strictly
// ascending order.
//
// Each key is appended at the right end of the leaf level without a search;
// every node but the last of a level is filled to its limits; the leaves are
// linked left to right, and the levels above are built only when the load is
// finished, each from the chain of the level below.  A load may also continue
// an index that already holds keys, as long as every new key is greater than
// its last key.  The header's leaf anchor (lanchr) keeps the first leaf of
// the last load of an empty index, so that a later load of the same, emptied
// index can take those nodes again.
//
// One load at a time in the whole program.
#pragma once

#include "engine/engine.h"

// Modes of load_sorted_key.
enum : COUNT {
    LOAD_START = 0,    // start a load with its first key
    LOAD_NEXT = 1,     // add the next key
    LOAD_FINISH = 2,   // build the upper levels and the root (key, position unused)
};

// Error codes of the loader (besides the engine's own).
enum : COUNT {
    LOAD_STATE_ERR = 58,   // a load in progress (start) / none or another key's (next, finish)
    LOAD_ORDER_ERR = 59,   // key not greater than the one before it
};

// Fatal internal numbers (terr) of the loader.
enum : COUNT {
    TERR_LOAD_LEVELS = 247,         // more than 10 branch levels when continuing
    TERR_LOAD_NO_LEAF = 248,        // no rightmost leaf when continuing
    TERR_LOAD_RIGHT_LINK = 249,     // a saved rightmost branch node has a right link
};

// Highest number of branch levels a continued index may have.
inline constexpr int LOAD_MAX_SAVED_LEVELS = 10;

// Loads one key of index keyno (key: the index's key length in bytes; for an
// index with duplicates its last 4 bytes are replaced by the record
// position).  Returns 0 or the error, also in uerr_cod: 62 index open shared
// or read-only, 48 not an index, 58, 59, or the engine error of a node that
// cannot be read, obtained or written.  A failure other than 58 or 59 ends
// the load (59 keeps it, so that the next greater key is accepted; 58 leaves
// the load in progress untouched).
COUNT load_sorted_key(COUNT keyno, const void* key, LONG position, COUNT mode);

// The key of index keyno for a record (reclen bytes) at position, in the
// form load_sorted_key takes (the position as the duplicates suffix), into
// key (room for the index's key length).  Returns the key's length, or 0
// for a null key (isam_err 0: the record has no entry in this index) or a
// failure (isam_err set).
COUNT sorted_load_record_key(COUNT keyno, const void* record, TEXT* key, LONG position,
                             VRLEN reclen);

// Ends a load in progress for keyno without finishing it (a caller whose own
// input failed); the nodes written so far stay as they are.  Returns 1 when
// a load of keyno was ended, else 0.
NINT end_sorted_load(COUNT keyno);

// Key number of the load in progress, -1 for none.
COUNT sorted_load_in_progress();

// Loads that start an empty index taking its nodes from the end of its file
// build them in buffers of their own and write each node once, in position
// order, in large writes (true, the default); false sends every load
// through the node cache.  Both ways give the same file.
extern bool sorted_load_direct;
