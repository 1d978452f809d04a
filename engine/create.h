// Creation of data and index files and of the further members of an index.
#pragma once

#include "engine/engine.h"

struct CTFILE;

// Bodies of CREDAT and CREIDX; the superfile layer calls them with a host and
// the member's header position.
COUNT icredat(COUNT datno, const char* name, const char* member_name, UCOUNT reclen,
              UCOUNT xtdsiz, COUNT mode, CTFILE* host, LONG hdrpos);
COUNT icreidx(COUNT keyno, const char* name, const char* member_name, COUNT keylen,
              COUNT keytyp, COUNT keydup, COUNT nomemb, UCOUNT xtdsiz, COUNT mode,
              CTFILE* host, LONG hdrpos);
// Defines member membno of the open index keyno; its control block or NULL.
CTFILE* icremem(COUNT keyno, COUNT keylen, COUNT keytyp, COUNT keydup, COUNT membno);
// Node capacity of an index from its node size (recsiz): length, ktype,
// autodup, keypad, maxkbn, maxkbl, maxmrk; 0 or 20, 45, 52, 53.
COUNT ctidxcap(CTFILE* ctnum, COUNT keylen, COUNT keydup, COUNT keytyp, COUNT logging);
// Version, flavour, alignment, name length and the zero fields of a new header.
void setver(CTFILE* ctnum, NINT superfile_name_length);
// Fills the file from 0 to its logical end with 0xFF bytes.
COUNT ctclnhdr(CTFILE* ctnum);
// Enables resources in a new file unless mode has 0x0800; deletes the file
// again when that fails.
COUNT ctsetres(COUNT filno, COUNT mode);
