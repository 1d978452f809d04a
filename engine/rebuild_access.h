// The engine's interface for the rebuild, its sort and the sorted-key loader.
//
// These work below the upper-case calls of engine.h: the rebuild opens a
// data file whose header an ordinary open would refuse, reads and corrects
// that header as values, scans the file's records and resources and
// reloads its indexes; the sort keeps its runs in the engine's work files
// and buffers; the loader writes an index's nodes directly.  Everything
// they need beyond engine.h comes through this header: the rebuild's
// sources include no other header of engine/ (its tests, which look into
// the files written, use the engine's modules and test helpers too), and
// the build gives the engine's folder to the rebuild's libraries, tests and
// benchmark alone.  No other part of the suite may use it; for them the
// engine is engine.h (and le_codec.h).
#pragma once

#include "engine/engine.h"

// The file control blocks, their headers as values (redhdr, wrthdr), the
// file-number table and the engine's settings.
#include "engine/filectl.h"
#include "engine/init.h"
#include "engine/memory.h"
// The platform file calls, the data-block cache and the errors of the file
// level (the scans read and write through them).
#include "engine/datacache.h"
#include "engine/errors.h"
#include "engine/fileio.h"
// Records: the fixed-length scan, the variable-length headers and the
// resource records of a data file.
#include "engine/records.h"
#include "engine/resources.h"
#include "engine/varlen.h"
// Indexes: the node layout, the node cache, key assembly, key insertion
// and the creation of index files and members (the index rebuild and the
// sorted-key loader).
#include "engine/create.h"
#include "engine/keyassembly.h"
#include "engine/keysearch.h"
#include "engine/node.h"
#include "engine/nodecache.h"
// The ISAM file sets: the stored file-set descriptions, their definition
// blocks and the ISAM map (the rebuild's plan and its check of the set).
#include "engine/definitions.h"
#include "engine/isam.h"
#include "engine/stored_ifil.h"
#include "engine/le_codec.h"

// ---------------------------------------------------------------------------
// The examination open
// ---------------------------------------------------------------------------
// A data file is opened for examination without any check of its header:
// the header is read as it stands and the caller decides what it accepts.
//
//   open_for_examination   takes file number datno (free) for name, opens
//                          the file permanent and exclusive and reads its
//                          header; the number is not yet in use.  0 with
//                          the control block in *opened, or FNUM_ERR,
//                          FUSE_ERR, FNOP_ERR or the header read's error
//                          (the file is closed again then).
//   drop_examination_open  closes such a file before it was admitted.
//   admit_examined_file    puts the number in use as an open file: from then
//                          on the engine's calls work on it, and CLSFIL
//                          closes it.  A variable-length file (variable
//                          true) also gets the key buffers of its space
//                          index: 0, or the allocation's error with the file
//                          admitted all the same.
//   close_examined_untouched closes an admitted file without writing
//                          anything and frees its number.
//   close_examined_flagged closes an admitted file with the update flag
//                          that makes the next open ask for a rebuild
//                          ('R'); 0 or the close's error.
COUNT open_for_examination(COUNT datno, const char* name, CTFILE** opened);
void drop_examination_open(CTFILE* ctnum);
COUNT admit_examined_file(CTFILE* ctnum, bool variable);
void close_examined_untouched(CTFILE* ctnum);
COUNT close_examined_flagged(CTFILE* ctnum);

// ---------------------------------------------------------------------------
// The header as a value
// ---------------------------------------------------------------------------
// The fields of a file's header that the rebuild checks and corrects, as the
// control block holds them (the stored layout is written down once, beside
// the header codec).  The rebuild takes the value, works on it and hands it
// back; the engine puts it into the control block and, when asked, writes
// the header.  flmode is the mode of the open that holds the file; it is
// what the header stores when it is written.
struct ExaminedHeader {
    COUNT verson = 0;   // header version
    TEXT updflg = 0;    // update flag
    UCOUNT clstyp = 0;  // file class
    UCOUNT suptyp = 0;  // superfile kind
    COUNT flmode = 0;   // mode of this open
    UCOUNT logtyp = 0;  // persistent mode bits
    UCOUNT reclen = 0;  // record length
    UCOUNT extsiz = 0;  // extension size
    COUNT nmem = 0;     // additional members
    COUNT kmem = 0;     // member number of this header
    LONG hdrpos = 0;    // position of the header in the file that holds it
    LONG nument = 0;    // active records
    LONG reshdr = 0;    // first resource, 0 for none
    LONG numrec = 0;    // logical end
};

//   examined_header      the header values of the file's control block.
//   put_examined_header  the values into the control block, with the
//                        header's place and the space index's search state
//                        set up from them as an open sets them up; with
//                        write also the header written to the file.  0 or
//                        the write's error.
ExaminedHeader examined_header(const CTFILE* ctnum);
COUNT put_examined_header(CTFILE* ctnum, const ExaminedHeader& header, bool write);
