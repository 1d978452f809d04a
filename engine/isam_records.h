// Internal steps of the ISAM record operations, shared with sets, batches
// and the variable-length ISAM calls.
#pragma once

#include "engine/engine.h"

extern COUNT ct_ismlk;   // ISAM lock mode, 0 after initialisation
extern COUNT ct_nwrcfg;  // set by an add: the next ISAM lock is a new record's

// Takes the ISAM lock for a record (forwards a pending uerr_cod as the ISAM
// error of datno).
COUNT addlok(LONG pntr, COUNT datno);
// Reads the record at pntr (unless already_read), checks it is active and,
// when keyno is an index, that it carries the key in ct_fndval; makes it
// current.
COUNT ismred(COUNT datno, COUNT keyno, LONG pntr, void* recptr, bool already_read);
struct CTFILE;
// An open index of the ISAM key map, or null with the error recorded
// (22, 26, 47; 48 for a number that is no index of a file set).
CTFILE* isam_index(COUNT keyno);
// Key length of an index, bounded by the key buffers.
int isam_key_length(const CTFILE* knum);
// The record a keyed search on keyno found (pntr 0: 101 or the search's error).
COUNT reset_cur(COUNT keyno, LONG pntr, void* recptr);
// Reverses the key changes of the first count indexes of datno after a
// failed add (1), delete (2) or rewrite (3); 105 when that fails.
COUNT iundo(int op_code, COUNT datno, int count, LONG pntr, LONG old_pntr);
// ISAM locks held in the record lock table.
bool isam_locks_held();
void isam_release_locks();
// The engine's stop: the lock table goes with it; the lock mode is 0 again.
void isam_forget_locks();

// Key changes of every index of datno for a new record (add), a rewritten
// one (keys of the record at old_pntr replaced by those of recptr at pntr)
// and a deleted one; each undoes its own changes on a failure (iundo).
COUNT addikey(COUNT datno, const void* recptr, LONG pntr, VRLEN reclen);
COUNT rwtikey(COUNT datno, const void* recptr, LONG pntr, LONG old_pntr, VRLEN reclen);
COUNT delikey(COUNT datno, LONG pntr);

// Variable-length files and superfile members (isam_varlen.cpp): whether
// the area at pntr holds an active record, and the physical order of their
// records (forward only; first from the file's first area, else after the
// current record); 101 at the end, 48 backward.
bool active_area(CTFILE* dnum, LONG pntr);
// The current record of a variable-length file that is to be changed: its
// position, or 0 with the error recorded (48, 100, 114).
LONG chkvsm(COUNT datno);
COUNT scan_areas(bool forward, COUNT datno, void* recptr, bool first);
