// Fixed-length data records, the deleted-record chain and the record lock
// table.
//
// Record slot of a fixed-length data file (reclen bytes at its position;
// slots start at the first multiple of reclen not below 128):
//
//   offset  size  meaning
//   0       1     0xFF deleted, 0xFE resource record, anything else active
//   1       4     deleted: position of the record deleted before it (LE), 0 = end
//   5       ...   the record's own bytes (a deleted record keeps its old ones)
//
// The header's delstk names the most recently deleted record (0: none).  A
// data file that is a superfile member keeps the mark and link 18 bytes
// after the record's position (behind the record header of its host).
#pragma once

#include "engine/engine.h"

struct CTFILE;

inline constexpr UTEXT RECORD_DELETED = 0xFF;
inline constexpr UTEXT RECORD_RESOURCE = 0xFE;
inline constexpr VRLEN DELETED_MARK_SIZE = 5;
inline constexpr LONG SUPERFILE_RECORD_HEADER = 18;

// Serial number given to the last new record, 0 after a failure.
extern LONG ct_gsrl;

// 0 when the position is a record position of the file (not 0, not beyond
// the logical end; superfile members: of their host), else 29 or 30.
COUNT tstrec(CTFILE* ctnum, LONG position);
// With serial flag set, increments sernum and returns the new value (else
// 0); for a fixed-length file adds delta to nument.
LONG ctdhupd(LONG delta, NINT serial, CTFILE* ctnum, COUNT unused);
// RETREC's body.  count_record false leaves nument alone: slots that never
// counted as records (a resource's slots) go back to the chain this way.
COUNT iretrec(COUNT datno, LONG position, bool count_record);

// The record lock table (bookkeeping only: nothing is ever refused).
COUNT ctuhash(COUNT datno, LONG position);
COUNT ctultbl(LONG position, COUNT datno, COUNT loktyp, COUNT flags);
COUNT ctuutbl(LONG position, COUNT datno);
