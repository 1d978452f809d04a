// The file control block (one per file number), the 128-byte file header and
// its codec, and the open, close and delete of data and index files.
#pragma once

#include "engine/engine.h"
#include "engine/fileio.h"
#include "engine/init.h"
#include "engine/le_codec.h"
#include "engine/memory.h"
#include "engine/rebuild_access.h"

#include <cstdint>

// ---------------------------------------------------------------------------
// File header on disk (128 bytes, little-endian, two's complement)
// ---------------------------------------------------------------------------
//  off size field   meaning
//    0   4  phyrec  physical end: last byte position of the space allocated
//    4   4  delstk  head of the free-space chain (deleted record / released node)
//    8   4  numrec  logical end: last byte position in use
//   12   4  reshdr  position of the first resource record, 0 without resources
//   16   4  lstmbr  superfile host: last member number handed out
//   20   4  sernum  serial number
//   24   4  nument  active entries (records / keys)
//   28   4  root    root node of an index, 0 when empty
//   32   4  fileid  file identity
//   36   4  servid  server identity
//   40   2  verson  header version, 129
//   42   2  recsiz  node size (index / variable-length free-space node)
//   44   2  reclen  record length
//   46   2  extsiz  extension size
//   48   2  flmode  file mode of the last open or create that wrote the header
//   50   2  logtyp  persistent mode bits (creation mode & 0x6F4)
//   52   2  maxkbl  byte limit of a leaf's entries
//   54   2  maxkbn  byte limit of any node's entries (node size - 18)
//   56   1  updflg  update flag: 0 closed, 0xFF changing, 'R' found set, 'c' compacted
//   57   1  ktype   key type (0x4 leading, 0x8 trailing-pad compression)
//   58   1  autodup duplicates flag (1 for data files)
//   59   1  deltyp  index: released nodes are not reused; var-length file: 1
//   60   1  keypad  pad byte of keys
//   61   1  flflvr  byte-order flavour of the creating build, 2
//   62   1  flalgn  alignment of the creating build, 1
//   63   1  rs1     reserved
//   64   2  clstyp  file class: 0 fixed-length data, 1 index, 2 variable-length
//   66   2  length  key length
//   68   2  nmem    additional members of an index file
//   70   2  kmem    member number of this header
//   72   4  lanchr  sorted-key loader's first leaf of its last load
//   76   4  supid   superfile member number
//   80   4  hdrpos  position of this header in the file that holds it
//   84   4  sihdr   superfile host: header position of its member directory
//   88   4  timeid
//   92   2  suptyp  0 ordinary, 1 superfile host, 2 member, 6 member directory
//   94   2  maxmrk  an index's mark limit; var-length file: node size / 4
//   96   2  namlen  longest member name
//   98   2  rs2     reserved
//  100   4  defrel  definition flags (7 for a new data file)
//  104  24  rs3     reserved, six LONGs
inline constexpr int HEADER_SIZE = 128;
// The first 12 bytes (phyrec, delstk, numrec) describe the whole physical
// file; an index or variable-length file writes them only at creation, at a
// proper close and (mode 0x40) after every change; the other 116 bytes go to
// hdroff.
inline constexpr int HEADER_LEAD_SIZE = 12;
// The header version, the values of the update flag, the file classes, the
// superfile kinds, the persistent mode mask and the member separator are
// named in engine/rebuild_access.h, beside the header as a value.

// ---------------------------------------------------------------------------
// File control block
// ---------------------------------------------------------------------------
struct CTFILE {
    CTFILE* nxtfcb;   // next block in number order

    // The 32 header fields, as on disk (see the table above).
    LONG phyrec;
    LONG delstk;
    LONG numrec;
    LONG reshdr;
    LONG lstmbr;
    LONG sernum;
    LONG nument;
    LONG root;
    LONG fileid;
    LONG servid;
    COUNT verson;
    UCOUNT recsiz;
    UCOUNT reclen;
    UCOUNT extsiz;
    COUNT flmode;
    UCOUNT logtyp;
    UCOUNT maxkbl;
    UCOUNT maxkbn;
    TEXT updflg;
    TEXT ktype;
    TEXT autodup;
    TEXT deltyp;
    UTEXT keypad;
    UTEXT flflvr;
    UTEXT flalgn;
    TEXT rs1;
    UCOUNT clstyp;
    COUNT length;
    COUNT nmem;
    COUNT kmem;
    LONG lanchr;
    LONG supid;
    LONG hdrpos;
    LONG sihdr;
    LONG timeid;
    UCOUNT suptyp;
    UCOUNT maxmrk;
    UCOUNT namlen;
    UCOUNT rs2;
    LONG defrel;
    LONG rs3[6];

    LONG hdroff;      // where the 116 bytes after the first 12 are written

    // Current-key and search state of an index (key search); cleared at
    // open and close.
    LONG nodstk;
    LONG botstk;
    LONG retnod;
    LONG nent;
    LONG curp;
    LONG curt;
    LONG curr;
    TEXT* keyp;       // key buffers: three of key length bytes in one block
    TEXT* keyt;
    TEXT* keyl;
    COUNT retelm;
    UCOUNT plen;
    UCOUNT tlen;

    CTFILE* psuper;   // member's host; host's member directory; directory's host
    CTFILE* puse;     // ring of virtually closable files
    CTFILE* nuse;
    void* ablist;     // pending transaction entries: always empty here
    COUNT* altseq;    // alternate collating sequence (256 COUNT) or NULL
    UTEXT* schema;    // record schema copy (ctgetmem block) or NULL
    UCOUNT schlen;
    RNDFILE fd;       // handle, -1 when none
    // Mapping of the file made through the handle (filemap.h); never
    // stored, dropped with the handle.  Writable when the handle is.
    UTEXT* mapbase;        // NULL when none
    LONG mapsize;          // the file's size when it was mapped
    LONG mapnext;          // physical end from which a new mapping is tried
    bool mapwritable;      // the mapping takes overwrites of the file's bytes
    LONG mapstill;         // physical end while ranges past the mapping were read
    LONG mapstray;         // how many, the file not growing meanwhile
    COUNT usrcnt;
    COUNT filnum;     // the block's own file number
    UCOUNT srlpos;
    UCOUNT rcvcre;
    UCOUNT rcvwrt;
    UCOUNT fupd;
    TEXT chnacs;      // state of the number (FILE_FREE, FILE_OPEN, ...)
    TEXT flname[CT_NAME_MAX_BUFFER];
};

// The block whose handle a file inside a superfile (a member, or a host's
// member directory) does its I/O through: its host; else the file itself.
inline CTFILE* io_host_of(CTFILE* c) {
    bool inside = c->suptyp == SUP_MEMBER || c->suptyp == SUP_DIRECTORY;
    return inside && c->psuper != nullptr ? c->psuper : c;
}

// Header codec: the header fields of a control block to and from 128 bytes.
void encode_header(const CTFILE* ctnum, UTEXT out[HEADER_SIZE]);
void decode_header(CTFILE* ctnum, const UTEXT in[HEADER_SIZE]);

// ---------------------------------------------------------------------------
// File-level routines
// ---------------------------------------------------------------------------
// Rebuild flag of the repair facility: 1 while a rebuild runs.
extern COUNT ctrbflg;

// Control block of an open file, or NULL with uerr_cod 47, 22 or 26.  The
// open file is answered inline: every engine routine asks, several times a
// call; tstfnm_other answers the rest.
CTFILE* tstfnm_other(COUNT filno);
inline CTFILE* tstfnm(COUNT filno) {
    uerr_cod = 0;
    if (ctfcbhdr != nullptr && filno >= 0 && filno < ct_mxfil) {
        CTFILE* ctnum = ctfcbhdr[filno];
        if (ctnum->chnacs == FILE_OPEN || ctnum->chnacs == FILE_VIRTUAL) return ctnum;
    }
    return tstfnm_other(filno);
}
CTFILE* tstifnm(COUNT filno);
// 0 when the file may be changed, else 54 or 99 (also in uerr_cod).
COUNT chkredf(COUNT filno, CTFILE* ctnum);
COUNT iopnfil(COUNT filno, const char* name, COUNT mode);
COUNT iclsfil(CTFILE* ctnum, COUNT mode);
COUNT redhdr(CTFILE* ctnum);
// Whether a header read at position for a file of file_class is that file's
// own and its sizes and limits fit its nodes and keys.  An index's limits
// follow from the logging bits of logtyp: the file's own, or for a member of
// an index file its index file's (a member's own logtyp is 0).
bool header_consistent(const CTFILE* c, LONG position, UCOUNT file_class, UCOUNT logtyp);
COUNT wrthdr(CTFILE* ctnum);
// Where wrthdr writes the header of ctnum, a file or member of a file of
// class file_class, as the open places it: the 116 bytes after the first 12
// of an index or a variable-length file (also an index) apart, with no search
// of the index under way; a data file's whole.
void place_header(CTFILE* ctnum, UCOUNT file_class);
COUNT filhdr(CTFILE* ctnum);
// Before the first change: update flag 0xFF, header written and committed.
COUNT tstupd(CTFILE* ctnum);
// Number of an open file of this name, else -1.
COUNT chkopn(const char* name, NINT unused);
// Position of a new area of size bytes at the logical end, or 0 with uerr_cod.
LONG extfil(CTFILE* ctnum, VRLEN size, VRLEN alignment);
// Step 4 of extfil for a file whose logical end has just grown by size past
// its physical end: the physical end follows in steps of the extension
// size.  True when the new physical end lies beyond the logical end, so that
// the space between is to be filled; false when it stops at the logical end.
bool advance_physical_end(CTFILE* f, int64_t size);
// Stores a name in flname; names longer than CT_NAME_MAX are refused (false).
bool store_file_name(CTFILE* ctnum, const char* name);

// Key buffers of an index: three buffers of key length bytes in one block
// (keyp, keyt, keyl); 0 or 82.  ctfrekbf releases them and clears plen, tlen.
COUNT ctgetkbf(CTFILE* ctnum, COUNT keylen);
void ctfrekbf(CTFILE* ctnum);
