// Superfile members.
//
// A superfile is one operating-system file (the host, a variable-length data
// file created with mode 0x0200) that holds logical data and index files,
// its members.  Every member lives in areas of the host (18-byte record
// headers): its header record, its records and its index nodes.  The member
// directory, index member 1 of the host at the host's number + 1, maps the
// blank-padded member names to the positions of their headers.
//
// Member header record (one active area of the host, member number 0):
//
//   offset from the area     size  contents
//   0                        18    record header of the host's area
//   18                       N     member name, blank-padded (N = ctfnz)
//   18 + N                   128   the member's file header (hdrpos points here)
//   18 + N + 128 k           128   header of index member k, k = 1 .. further members
//
// The area's used length is N + 128 (further members + 1).
//
// A member's name is the host's name, the separator '!' and the member name.
// The file level opens, creates and deletes members through the seams in
// seams.h, which this module fills.
#pragma once

#include "engine/engine.h"
#include "engine/seams.h"  // cresmem, ctcresi and the file level's member calls

struct CTFILE;

// Position (from 0) of the first separator in name, 0 when there is none or
// the name starts with it.  member, when given, receives the characters
// after the separator blank-padded to 255 bytes (not terminated).
COUNT ctsname(const char* name, char* member);

// Renames the open member filno from old_name to new_name (member names,
// without the host part): 0 or 48, 62, 418, 67, 2 and the index errors.
COUNT rensup(COUNT filno, const char* old_name, const char* new_name);

// Area position of the header record whose file header lies at hdrpos.
LONG member_record_of(const CTFILE* host, LONG hdrpos);
