// ISAM parameter files: the readers of the records of a text parameter file
// (whitespace-separated decimal numbers and words), which initialise the
// engine and fill the ISAM key map record by record.  The driver that reads
// a parameter file from its start and opens or creates the files it names
// is the caller's.
//
// Records, each read with one formatted read:
//
//   initialisation   index buffers, index files, node sectors, data files
//   data file        number, file name, record length, extension size,
//                    file mode, number of indexes (at most 32)
//   data file names  first field name, last field name
//   index            key number, file name, key length, key type,
//                    duplicates flag, members, extension size, file mode,
//                    null-key flag, empty character (a number), segments
//                    (at most 12)
//   member index     key number, key length, key type, duplicates flag,
//                    null-key flag, empty character, segments
//   index name       one word
//   segment          offset, length, mode
//
// A data file record is followed by its names record; an index or member
// record by its index name and its segment records.
//
// Numbers are decimal 16-bit values and words at most PARAM_WORD_MAX
// characters; a longer word or a number out of range counts as a missing
// item, so the record is incomplete and answers its error.
#pragma once

#include <cstdio>

#include "engine/engine.h"

inline constexpr int PARAM_WORD_MAX = 254;  // a file name without its terminator

// The readers' error codes (PINIT_ERR, PDAT_ERR, PMEMB_ERR, PSEG_ERR, PIDX_ERR,
// PAMB_ERR, PKNAM_ERR, PFNAM_ERR and SEGL_ERR) are in engine/engine.h.

// Each returns 0 or the error, also in isam_err with isam_fil.  Name
// buffers (pname) hold PARAM_WORD_MAX + 1 bytes.
COUNT getintr(FILE* ifd, COUNT* pbufs, COUNT* pkeys, COUNT* psecs, COUNT* pdats, COUNT userprof);
COUNT getdatr(FILE* ifd, COUNT* pdatno, char* pname, UCOUNT* pdatln, COUNT* pdkeys,
              UCOUNT* pxtsiz, COUNT* pfilmd);
COUNT getidxr(FILE* ifd, COUNT datno, COUNT dfilemd, COUNT j, COUNT* pkeyno, char* pname,
              COUNT* pklen, COUNT* pktyp, COUNT* pdflg, COUNT* pnmem, UCOUNT* pxtsiz,
              COUNT* pfilmd);
COUNT getambr(FILE* ifd, COUNT datno, COUNT dfilemd, COUNT j, COUNT keyno, COUNT* pklen,
              COUNT* pktyp, COUNT* pdflg);
COUNT setudat(FILE* ifd, COUNT datno);
COUNT setukey(FILE* ifd, COUNT keyno, COUNT keytyp);
COUNT setmap(COUNT datno, COUNT dfilemd, COUNT j, COUNT keyno, COUNT klen, COUNT ksegs, COUNT dflg,
             COUNT nchar, COUNT nulflg, FILE* ifd);
// Reserves the key-map numbers filno to filno + nmem (ISAM mark 1): 22 out
// of range, 46 when one is in use (the marks of this call are undone).
COUNT tstinm(COUNT filno, COUNT nmem);
