// The database engine's one interface header.
//
// Everything a program of the suite needs from the engine is declared here:
// the integer types, the error cells, the error codes, the file-set
// description records and the upper-case calls.  The engine's internal
// routines (lower-case names) are declared in the module headers beside
// their sources and are used only inside engine/ and by rebuild/.
//
// The header is organised in sections, one per layer of the engine; each
// layer adds its declarations to its own section.
#pragma once

#include <cstdint>

// ---------------------------------------------------------------------------
// Integer and text types
// ---------------------------------------------------------------------------
// Never `long`: it is 64 bits here, and every width below is fixed by the
// file format or by the calls' contracts.
using COUNT = int16_t;     // error codes, file numbers, key numbers, counts, modes
using UCOUNT = uint16_t;   // record length, node size, extension size
using LONG = int32_t;      // byte positions, record counts, serial numbers
using ULONG = uint32_t;    // resource types and numbers
using VRLEN = int32_t;     // lengths of variable-length records and buffers
using POINTER = int32_t;   // byte position in a file
using TEXT = char;         // key values, names, one-byte header flags (signed here)
using UTEXT = unsigned char;  // pad byte, flavour and alignment bytes
using NINT = int32_t;      // the natural signed integer of the build
using UINT = uint32_t;     // the natural unsigned integer of the build
using RNDFILE = int;       // operating-system file handle

// ---------------------------------------------------------------------------
// Error cells (process-wide, 0 at start)
// ---------------------------------------------------------------------------
extern COUNT uerr_cod;   // code of the last failure of any engine routine
extern COUNT isam_err;   // code of the last failure of an ISAM-level routine
extern COUNT isam_fil;   // file number that belongs to isam_err
extern COUNT sysiocod;   // operating-system error number of the last failed I/O

// ---------------------------------------------------------------------------
// Section: types, error codes, fatal errors and the status log
// ---------------------------------------------------------------------------

// ---------------------------------------------------------------------------
// Section: memory and the file-number table
// ---------------------------------------------------------------------------

// ---------------------------------------------------------------------------
// Section: files: open, close, create, delete, initialisation
// ---------------------------------------------------------------------------

// ---------------------------------------------------------------------------
// Section: data records (fixed- and variable-length), superfile members
// ---------------------------------------------------------------------------

// ---------------------------------------------------------------------------
// Section: keys and indexes
// ---------------------------------------------------------------------------

// ---------------------------------------------------------------------------
// Section: resources, definition blocks, schemas
// ---------------------------------------------------------------------------
struct IFIL;     // file-set description (ISAM section below)
struct IFILBLK;  // extended file-set parameters (ISAM section below)

// Resources: named, typed and numbered blocks of bytes kept inside a data or
// index file.  A resource body always begins with its type (4 bytes), its
// number (4 bytes) and its name ending in a zero byte; the data follow.
COUNT ENARES(COUNT filno);
COUNT ADDRES(COUNT filno, void* body, VRLEN length);   // number -1 is replaced in `body`
COUNT DELRES(COUNT filno, const void* body);
COUNT UPDRES(COUNT filno, const void* body, VRLEN length);
LONG GETRES(COUNT filno, const void* key, void* buffer, VRLEN bufsiz, COUNT mode);

// GETRES search modes (bits 0x1, 0x40 and 0x100 are ignored).
constexpr COUNT RES_TYPNUM = 2;   // key: type and number (8 bytes)
constexpr COUNT RES_FIRST = 4;    // key: type (4 bytes); the lowest number of that type
constexpr COUNT RES_NXTTYP = 8;   // no key; the first resource whose type is not 0
constexpr COUNT RES_NAME = 16;    // key: the name as text
constexpr COUNT RES_POS = 32;     // key: the position (4-byte LONG)

// One definition block request: the block's bytes (or the caller's buffer),
// the bytes to store (or the buffer's size), the bytes to reserve, the block
// number 0..31 and the kind (1 data file, 3 index file).
struct DEFDEF {
    void* ddefptr;
    VRLEN ddeflen;
    VRLEN ddeftot;
    COUNT ddefnum;
    COUNT ddeftyp;
};
constexpr COUNT DEF_KIND_DATA = 1;
constexpr COUNT DEF_KIND_INDEX = 3;
constexpr COUNT DEF_IFIL = 0;      // data file: the stored file-set description
constexpr COUNT DEF_SCHEMA = 1;    // data file: the record schema
constexpr COUNT DEF_NAMES = 2;     // data file: the schema's field names

COUNT SETDEFBLK(COUNT filno, const DEFDEF* request);
COUNT GETDEFBLK(COUNT filno, DEFDEF* request);
COUNT SETALTSEQ(COUNT keyno, const COUNT* table);   // 256 entries, or null to remove
COUNT GETALTSEQ(COUNT keyno, COUNT* table);         // 256 entries
COUNT SETVARBYTS(COUNT filno, const UTEXT* bytes);  // pad byte, then (data file) delimiter

// One field description of a record schema.  `fadr` receives the field's
// byte offset in the record from GETDODA mode 4 (as an address-sized value);
// the fields after `flen` are the application's and are cleared by GETDODA.
struct DATOBJ {
    const TEXT* fsymb;
    void* fadr;
    UCOUNT ftype;
    UCOUNT flen;
    COUNT fwhat;
    COUNT flev;
    UCOUNT fhrc;
    COUNT frsv;
    void* fusrp;
    void* frsrv;
};
COUNT PUTDODA(COUNT datno, const DATOBJ* doda, UCOUNT numfld);
VRLEN GETDODA(COUNT datno, VRLEN bufsiz, void* bufptr, COUNT mode);
constexpr COUNT SCHEMA_MAP = 1;      // GETDODA: the stored schema
constexpr COUNT SCHEMA_NAMES = 2;    // the stored field names
constexpr COUNT SCHEMA_BOTH = 3;     // schema, then names
constexpr COUNT SCHEMA_DODA = 4;     // a DATOBJ array followed by the names

// Storing a file set's own description inside its data file.
COUNT PUTIFIL(IFIL* ifilptr);
COUNT PUTIFILX(IFIL* ifilptr, const TEXT* dataextn, const TEXT* indxextn, const TEXT* fileword);
COUNT PUTIFILz(IFILBLK* piblk);


// ---------------------------------------------------------------------------
// Section: ISAM file sets, records, sets, batches, parameter files
// ---------------------------------------------------------------------------
// A file set is one data file and its index files, described by a record the
// application owns.  Applications keep these as statically initialised
// records (field order matters for aggregate initialisation); the names point
// to texts the application composes at run time.

// One key segment.
struct ISEG {
    COUNT soffset;   // byte offset in the record (modes 12-15: schema field number)
    COUNT slength;   // key bytes the segment contributes
    COUNT segmode;   // segment mode; (segmode & 0x4F) == 3 marks the serial number
};

// One index of a file set.
struct IIDX {
    COUNT ikeylen;        // key length; with duplicates it includes the 4-byte position
    COUNT ikeytyp;        // key type (compression bits)
    COUNT ikeydup;        // 1 = duplicates allowed
    COUNT inulkey;        // 1 = a key made only of the empty character is not entered
    COUNT iempchr;        // the empty character (low byte used)
    COUNT inumseg;        // number of segments, at most 12
    const ISEG* seg;      // inumseg segments
    const char* ridxnam;  // symbolic index name or null
    const char* aidxnam;  // own index file name, or null: member of the preceding host
    const COUNT* altseq;  // 256 entries of an alternate collating sequence, or null
    const UTEXT* pvbyte;  // variable-key pad byte given at creation, or null
};

// A file set.
struct IFIL {
    const char* pfilnam;  // file name without extension
    COUNT dfilno;         // data file number wanted; negative: the engine chooses
    UCOUNT dreclen;       // record length
    UCOUNT dxtdsiz;       // data file extension size
    COUNT dfilmod;        // data file mode (0x800 at creation: no stored description;
                          // 0x2000 at opening: data file already open under tfilno)
    COUNT dnumidx;        // number of indexes, at most 32
    UCOUNT ixtdsiz;       // index file extension size
    COUNT ifilmod;        // index file mode
    const IIDX* ix;       // dnumidx indexes
    const char* rfstfld;  // first schema field name or null
    const char* rlstfld;  // last schema field name or null
    COUNT tfilno;         // set by the engine: data file number while open, -1 closed;
                          // index k has key number tfilno + 1 + k
};

// Extended parameters of OPNIFILX, CREIFILX and PUTIFILX.
struct IFILBLK {
    LONG permmask;
    TEXT groupid[32];
    TEXT fileword[10];
    TEXT dataextn[8];     // empty: the default ".dat"
    TEXT indxextn[8];     // empty: the default ".idx"
    TEXT ifpad[2];
    IFIL* ptr_ifil;
};

// Initialisation and shutdown of the ISAM layer.
COUNT INTISAM(COUNT bufs, COUNT fils, COUNT sect);
COUNT INTISAMX(COUNT bufs, COUNT fils, COUNT sect, COUNT dbufs, COUNT userprof,
               const char* userid, const char* userword, const char* servname);
COUNT CLISAM();

// Opening, creating, closing and deleting file sets.
COUNT OPNIFIL(IFIL* ifilptr);
COUNT OPNIFILX(IFIL* ifilptr, const char* dataextn, const char* indxextn,
               const char* fileword);
COUNT OPNIFILz(IFILBLK* pifilblk);
COUNT CREIFIL(IFIL* ifilptr);
COUNT CREIFILX(IFIL* ifilptr, const char* dataextn, const char* indxextn, LONG permmask,
               const char* groupid, const char* fileword);
COUNT CREIFILz(IFILBLK* pifilblk);
COUNT CLIFIL(IFIL* ifilptr);
COUNT DELIFIL(IFIL* ifilptr);
// Opening from the description stored in the data file; returns the data
// file number or -1.
COUNT OPNRFIL(COUNT datno, const char* filnam, COUNT filmod);
COUNT OPNRFILX(COUNT datno, const char* filnam, COUNT filmod, const char* fileword);
COUNT CLRFIL(COUNT datno);
COUNT DELRFIL(COUNT datno);
// Copies the stored description into the caller's buffer as a usable IFIL;
// returns the length needed (also when the buffer is too small), 0 for none.
VRLEN GETIFIL(COUNT datno, VRLEN bufsiz, void* bufptr);

// Record operations.  Every successful read and every add makes the record
// the data file's current record and its keys the current keys of every index.
COUNT ADDREC(COUNT datno, void* recptr);
COUNT RWTREC(COUNT datno, const void* recptr);
COUNT DELREC(COUNT datno);
COUNT EQLREC(COUNT keyno, void* target, void* recptr);
COUNT GTEREC(COUNT keyno, void* target, void* recptr);
COUNT GTREC(COUNT keyno, void* target, void* recptr);
COUNT LTEREC(COUNT keyno, void* target, void* recptr);
COUNT LTREC(COUNT keyno, void* target, void* recptr);
COUNT FRSREC(COUNT filno, void* recptr);
COUNT LSTREC(COUNT filno, void* recptr);
COUNT NXTREC(COUNT filno, void* recptr);
COUNT PRVREC(COUNT filno, void* recptr);
COUNT RRDREC(COUNT datno, void* recptr);
COUNT LKISAM(COUNT lokmod);
COUNT SETCURI(COUNT datno, LONG recbyt, const void* recptr, VRLEN datlen);
COUNT UPDCURI(COUNT datno, COUNT mode);

// Sets: the records whose key in one index begins with a given prefix.
COUNT ALCSET(COUNT numset);
COUNT FRESET();
COUNT CHGSET(COUNT setnum);
COUNT FRSSET(COUNT keyno, void* target, void* recptr, COUNT siglen);
COUNT LSTSET(COUNT keyno, void* target, void* recptr, COUNT siglen);
COUNT NXTSET(COUNT keyno, void* recptr);
COUNT PRVSET(COUNT keyno, void* recptr);
COUNT MIDSET(COUNT keyno, void* recptr, COUNT siglen);

// Key transformation: the caller's target into the stored key form (in
// place; an index with duplicates gets a zero record position appended) and
// back.  Both return tarptr, or null with isam_err set.
void* TFRMKEY(COUNT keyno, void* tarptr);
void* uTFRMKEY(COUNT keyno, void* tarptr);
