// The key level: lookups and the current key of an index (keysearch.cpp),
// insertion and node split (keyinsert.cpp), deletion and node release
// (keydelete.cpp).  The indexes are B-link trees: every node has a right
// link, leaves also a left link, and a search that finds its target beyond
// a node moves right, so that every key stays reachable while a split is
// posted upward.
#pragma once

#include "engine/engine.h"
#include "engine/node.h"

struct CTFILE;

// Branch levels an index may have; an insertion that would need one more is
// refused with KDEEP_ERR.
inline constexpr COUNT MAX_BRANCH_LEVELS = 10;
// Descents that meet released nodes restart at the root at most this often.
inline constexpr int MAX_RESTARTS = 100;

// Path of the last descent: the branch nodes passed (from index 1, deepest
// last), the entry followed in each, and for deletions the node's count and
// whether a longer separator might not fit in it.
extern LONG ct_npath[MAX_BRANCH_LEVELS + 2];
extern COUNT ct_nelem[MAX_BRANCH_LEVELS + 2];
extern COUNT ct_melem[MAX_BRANCH_LEVELS + 2];
extern COUNT ct_tight[MAX_BRANCH_LEVELS + 2];
extern COUNT btlev;
extern LONG ct_lnode;  // node being looked at
extern LONG ct_fnode;  // leaf at which the last search ended
extern LONG ct_nwnod;  // node created last
extern UTEXT ct_dupkey[KEY_LENGTH_LIMIT];  // full key being added or deleted
extern UTEXT spkey[KEY_LENGTH_LIMIT];      // separator being posted upward

// The index of a key number (open, and an index file), else NULL with
// uerr_cod (22, 26, 47, 48).
CTFILE* key_index(COUNT keyno);
// Full key of an entry: for an index with duplicates the first klen - 4
// bytes of target followed by the position, most significant byte first.
void assemble_full_key(const CTFILE* index, const void* target, LONG position, UTEXT* out);
// A damaged index was met (a node or a link that cannot be right): a status
// log line and 69.
COUNT index_damaged(CTFILE* index);
// Upper bound of the nodes an index file can hold: bounds every walk along
// links, so that a damaged file cannot loop.
LONG index_node_bound(CTFILE* index);

// Search with strategy 'E', 'G', 'H', 'N' or 'M'; the record position or 0.
LONG fndkey(CTFILE* index, const UTEXT* target, TEXT strategy, UTEXT* idxval);
// ser: the lookups GTEKEY, GTKEY, LTKEY, LTEKEY by strategy.
LONG ser(COUNT keyno, const void* target, void* idxval, TEXT strategy);
// The record position of the entry offset entries after (before, when
// negative) the index's current entry, when its leaf is in the node cache
// and holds that entry; else 0.  Counts and moves nothing.
LONG nearby_position(COUNT keyno, COUNT offset);
// Copies keyp to keyl, then NXTKEY (direction 1) or PRVKEY.
LONG seqikey(COUNT keyno, void* idxval, COUNT direction);

// Descends from the root to the leaf that covers key (strategy 'L', moving
// right where a node was split), recording the branch path in ct_npath and
// ct_nelem, with record_tightness also ct_melem and ct_tight.  The leaf with
// the search context of its entry, or NULL: uerr_cod -3 (a released node was
// met: restart) or the error.  The fatal numbers name the impossible states
// of the caller (a branch without an entry for the key, no leaf).
TREEBUFF* descend_to_leaf(CTFILE* index, const UTEXT* key, COUNT no_entry_fatal,
                          COUNT no_leaf_fatal, bool record_tightness);
// Key dump parameter block (bytes):
//   offset  size  field
//   0       10    file word of a superfile host (not used by this engine)
//   10      10    file word of the index file (not used)
//   20      255   name of the index file (NUL-terminated)
//   275     ...   name of the dump file to create (NUL-terminated)
inline constexpr int KEY_DUMP_INDEX_NAME = 20;
inline constexpr int KEY_DUMP_INDEX_NAME_SIZE = 255;
inline constexpr int KEY_DUMP_FILE_NAME = 275;
// Writes every key of member memno of an index file to a new flat file: per
// key its bytes (without the position suffix of an index with duplicates)
// and the record position as 4 bytes little-endian, back to back.  Returns
// the number of keys written, or 0 with uerr_cod.
LONG ctdidx(COUNT memno, const char* block);

// Searches a node with 'L' and moves right while the key lies beyond it;
// the buffer where the search stopped, or NULL (uerr_cod -3: a released node
// was met, restart; else the error).
TREEBUFF* movrgt(const UTEXT* key, CTFILE* index, TREEBUFF* buf, COUNT unused);
// Adds change to the index's entry count (header written at once in mode
// 0x40): 0 or the error.
COUNT hdrupd(CTFILE* index, LONG change);
COUNT iaddkey(COUNT keyno, const void* target, LONG recbyt, COUNT typadd);
COUNT insert(TREEBUFF* leaf, CTFILE* index, const UTEXT* key, LONG recbyt, COUNT mode,
             LONG unused, NINT unused2);
COUNT adroot(CTFILE* index, LONG left, LONG right, const UTEXT* key);
TREEBUFF* newnod(CTFILE* index, LONG* position, COUNT unused);
void ctrstexc(CTFILE* host, TREEBUFF* leaf);

COUNT idelchk(COUNT keyno, const void* target, LONG recbyt, COUNT mode);
COUNT ctdelkey(CTFILE* index, const UTEXT* key, LONG recbyt, COUNT mode);
void rtnode(TREEBUFF* buf, LONG position, CTFILE* index);
COUNT delupl(LONG right, CTFILE* index);
COUNT updprd(LONG released, LONG parent, CTFILE* index, COUNT entry, LONG right);
NINT delpbm(COUNT level);
