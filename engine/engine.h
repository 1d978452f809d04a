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

#include <cstddef>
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

// Engine error codes (a positive COUNT; 0 is success).  The names say the
// condition; the routines that set them are noted where it helps.
inline constexpr COUNT NO_ERROR = 0;
inline constexpr COUNT KDUP_ERR = 2;  // key already in the index
inline constexpr COUNT KMAT_ERR = 3;  // entry found carries another record position
inline constexpr COUNT KDEL_ERR = 4;  // no entry with this key to delete
inline constexpr COUNT KBLD_ERR = 5;  // DELBLD on an index with duplicates
inline constexpr COUNT SPAC_ERR = 10;  // no memory for the engine's tables at initialisation
inline constexpr COUNT SPRM_ERR = 11;  // bad initialisation numbers
inline constexpr COUNT FNOP_ERR = 12;  // file cannot be opened / member not in its host's directory
inline constexpr COUNT FUNK_ERR = 13;  // not a file of this format
inline constexpr COUNT FCRP_ERR = 14;  // file not closed properly (update flag set)
inline constexpr COUNT FCMP_ERR = 15;  // file marked compacted
inline constexpr COUNT KCRAT_ERR = 16;  // index file cannot be created
inline constexpr COUNT DCRAT_ERR = 17;  // data file cannot be created
inline constexpr COUNT KOPN_ERR = 18;  // index file already exists
inline constexpr COUNT DOPN_ERR = 19;  // data file already exists
inline constexpr COUNT KMIN_ERR = 20;  // node too small for 3 keys / variable-length node too small
inline constexpr COUNT DREC_ERR = 21;  // record length below 5
inline constexpr COUNT FNUM_ERR = 22;  // file number out of range
inline constexpr COUNT KMEM_ERR = 23;  // bad member count or number, member opened or closed directly
inline constexpr COUNT CLOSE_ERR = 24;  // the operating system refuses to close the file
inline constexpr COUNT KLNK_ERR = 25;  // head of the free-node chain is not a released node
inline constexpr COUNT FACS_ERR = 26;  // file number not open
inline constexpr COUNT LBOF_ERR = 27;  // physical scan reached position 0
inline constexpr COUNT ZDRN_ERR = 28;  // key added with record position 0
inline constexpr COUNT ZREC_ERR = 29;  // record position 0
inline constexpr COUNT LEOF_ERR = 30;  // record position beyond the logical end
inline constexpr COUNT DELFLG_ERR = 31;  // head of the deleted-record chain not marked deleted
inline constexpr COUNT DDRN_ERR = 32;  // record already the head of the deleted-record chain
inline constexpr COUNT DNUL_ERR = 33;  // no record buffer
inline constexpr COUNT PRDS_ERR = 34;  // left neighbour's right link does not lead back
inline constexpr COUNT SEEK_ERR = 35;  // seek failed
inline constexpr COUNT READ_ERR = 36;  // read failed or short
inline constexpr COUNT WRITE_ERR = 37;  // write failed or short
inline constexpr COUNT VRTO_ERR = 38;  // virtually closed file cannot be reopened
inline constexpr COUNT FULL_ERR = 39;  // extending the file would wrap its logical end
inline constexpr COUNT KSIZ_ERR = 40;  // node size above the engine's node size
inline constexpr COUNT FVER_ERR = 43;  // header version not 129
inline constexpr COUNT OVRFLW_ERR = 44;  // serial number wrapped
inline constexpr COUNT KLEN_ERR = 45;  // key length 256 or more
inline constexpr COUNT FUSE_ERR = 46;  // file number in use / no free block of numbers
inline constexpr COUNT FINT_ERR = 47;  // engine not initialised
inline constexpr COUNT FMOD_ERR = 48;  // call does not fit the file's class
inline constexpr COUNT FSAV_ERR = 49;  // commit failed
inline constexpr COUNT KTYP_ERR = 52;  // key type with bit 0x1 or 0x2
inline constexpr COUNT TRNM_ERR = 53;  // transaction-mode bits without the rebuild flag
inline constexpr COUNT REDF_ERR = 54;  // update of a read-only file
inline constexpr COUNT DLTF_ERR = 55;  // file cannot be deleted by name
inline constexpr COUNT DLTP_ERR = 56;  // deleting a shared or read-only file or a member directory
inline constexpr COUNT FCBN_ERR = 61;  // no file control block for an I/O call
inline constexpr COUNT SHRD_ERR = 62;  // mode change or rename in a shared or read-only file
inline constexpr COUNT RENF_ERR = 67;  // file cannot be renamed
inline constexpr COUNT LMEM_ERR = 68;  // no memory for a new chunk of a memory list
inline constexpr COUNT BMEM_ERR = 69;  // node of another member read
inline constexpr COUNT BKEY_ERR = 80;  // bad key number for key assembly
inline constexpr COUNT KBUF_ERR = 82;  // no memory for the lock table or key buffers
inline constexpr COUNT SPCO_ERR = 96;  // special work file cannot be opened or created
inline constexpr COUNT TRNA_ERR = 99;  // update of a file in transaction mode 0x10
inline constexpr COUNT ICUR_ERR = 100;  // no current ISAM record
inline constexpr COUNT INOT_ERR = 101;  // no (further) key or record
inline constexpr COUNT PINIT_ERR = 103;  // parameter file: initialisation record incomplete
inline constexpr COUNT PDAT_ERR = 106;  // parameter file: data file record incomplete
inline constexpr COUNT PMEMB_ERR = 108;  // parameter file: member index record for another key number
inline constexpr COUNT PSEG_ERR = 110;  // parameter file: segment record incomplete
inline constexpr COUNT PIDX_ERR = 111;  // parameter file: index record incomplete
inline constexpr COUNT LTBL_ERR = 113;  // no memory for a lock table entry
inline constexpr COUNT SEGL_ERR = 115;  // an index's segment lengths do not add up to its key length
inline constexpr COUNT IUNK_ERR = 116;  // unknown mode argument
inline constexpr COUNT PAMB_ERR = 117;  // parameter file: member index record incomplete
inline constexpr COUNT IINIT_ERR = 125;  // engine already initialised
inline constexpr COUNT FNAM_ERR = 130;  // empty or missing file name
inline constexpr COUNT PKNAM_ERR = 180;  // parameter file: index name missing
inline constexpr COUNT PFNAM_ERR = 183;  // parameter file: field names missing
inline constexpr COUNT PNAM_ERR = 139;  // the data directory and a name exceed the longest name
inline constexpr COUNT BFSZ_ERR = 153;  // caller's buffer too small
inline constexpr COUNT TNAM_ERR = 155;  // no temporary file name can be made
inline constexpr COUNT MEMB_ERR = 165;  // fewer file control blocks than the index's members
inline constexpr COUNT SINT_ERR = 410;  // engine not initialised at user stop
inline constexpr COUNT SHST_ERR = 411;  // not a superfile host
inline constexpr COUNT SOPN_ERR = 413;  // superfile host not open / not a host / cannot be opened
inline constexpr COUNT SNST_ERR = 414;  // superfile host cannot be a member
inline constexpr COUNT SDIR_ERR = 415;  // key insert into a superfile directory without the directory flag
inline constexpr COUNT SDEL_ERR = 416;  // DELBLD on a superfile directory
inline constexpr COUNT SBLK_ERR = 417;  // superfile host node size differs from the data block size
inline constexpr COUNT SNAM_ERR = 418;  // member name longer than the host allows
inline constexpr COUNT IOSZ_ERR = 469;  // negative I/O size
inline constexpr COUNT SPCN_ERR = 498;  // special work file that must be new already exists

// ---------------------------------------------------------------------------
// Section: memory and the file-number table
// ---------------------------------------------------------------------------

// First number of a free block of `count` consecutive file numbers (never
// touching the three numbers at the top of the table), or -1.
COUNT AVLFILNUM(COUNT count);
// File information by mode (0 record length, 1 key length, 2 file class,
// 3 file mode, 4 data file of the key number, 5 key type, 6 duplicates flag,
// 10 logical end + 1, 11 physical end + 1, 12 node size, 13 member number,
// 14 pad byte, 15 schema field delimiter, 16 schema padding byte); -1 with
// uerr_cod on failure.
LONG GETFIL(COUNT filno, COUNT mode);
// Copies a name into buf: mode 0 the file's name, 1 and 2 the first and last
// field name, 3 the symbolic key name.  153 when it does not fit.
COUNT GETNAM(COUNT filno, char* buf, VRLEN size, COUNT mode);
// Changes the file mode of an open file and its members (62, 48).
COUNT PUTFIL(COUNT filno, COUNT mode);
// Name of the memno'th member (from 1, in key order) of a superfile host.
COUNT GETMNAME(COUNT filno, char* buf, VRLEN size, COUNT memno);
// A temporary file name (in the current directory) into buf.
COUNT TMPNAME(char* buf, VRLEN size);
// Security and server stop: nothing to do in this single-user engine.
COUNT SECURITY(COUNT filno, void* buf, VRLEN size, COUNT mode);
COUNT STPSRV();

// ---------------------------------------------------------------------------
// Section: files: open, close, create, delete, initialisation
// ---------------------------------------------------------------------------

// File mode bits of open and create calls and of a file's header.
inline constexpr COUNT EXCLUSIVE = 0x0000;  // no bit set: deny other users
inline constexpr COUNT SHARED = 0x0001;  // deny none
inline constexpr COUNT PERMANENT = 0x0002;  // never closed virtually, no header rewrite at open
inline constexpr COUNT VLENGTH = 0x0004;  // variable-length data file
inline constexpr COUNT READFIL = 0x0008;  // read-only, deny write
inline constexpr COUNT PREIMG = 0x0010;  // transaction-log mode
inline constexpr COUNT TRNLOG = 0x0020;  // transaction-log mode
inline constexpr COUNT WRITETHRU = 0x0040;  // header and data written at once, no update flag
inline constexpr COUNT OPENPERM = 0x0100;  // open as permanent
inline constexpr COUNT SUPERFILE = 0x0200;  // superfile host (create)
inline constexpr COUNT NORES = 0x0800;  // create without enabling resources
inline constexpr COUNT HOSTOPEN = 0x1000;  // the engine opens a superfile host for a member
inline constexpr COUNT ISAMOPEN = 0x2000;  // used by the ISAM open
inline constexpr COUNT OPENCRPT = 0x4000;  // open a file whose update flag is set (repair)

// Initialisation: index node buffers, file numbers, node sectors of 128 bytes.
COUNT INTREE(COUNT bufs, COUNT fils, COUNT sect);
COUNT INTREEX(COUNT bufs, COUNT fils, COUNT sect, COUNT dbufs, COUNT userprof,
              const char* userid, const char* userword, const char* servname);
// Eight counters into buf: data block requests, data block hits, node
// requests, node hits, direct reads, bytes read, direct writes, bytes written.
COUNT IOPERFORMANCE(LONG* buf);

COUNT OPNFIL(COUNT filno, const char* name, COUNT mode);
COUNT OPNFILX(COUNT filno, const char* name, COUNT mode, const char* fileword);
COUNT CLSFIL(COUNT filno, COUNT mode);
COUNT DELFIL(COUNT filno);
LONG SERIALNUM(COUNT filno);
COUNT TRANSACTION(COUNT mode);
COUNT STPUSR();

COUNT CREDAT(COUNT datno, const char* name, UCOUNT reclen, UCOUNT xtdsiz, COUNT mode);
COUNT CREDATX(COUNT datno, const char* name, UCOUNT reclen, UCOUNT xtdsiz, COUNT mode,
              LONG permmask, const char* group, const char* fileword);
COUNT CREIDX(COUNT keyno, const char* name, COUNT keylen, COUNT keytyp, COUNT keydup,
             COUNT nomemb, UCOUNT xtdsiz, COUNT mode);
COUNT CREIDXX(COUNT keyno, const char* name, COUNT keylen, COUNT keytyp, COUNT keydup,
              COUNT nomemb, UCOUNT xtdsiz, COUNT mode, LONG permmask, const char* group,
              const char* fileword);
COUNT CREMEM(COUNT keyno, COUNT keylen, COUNT keytyp, COUNT keydup, COUNT membno);

// Finds the one entry of the name's directory whose name equals the last
// path component without regard to case: true with that entry's full path in
// found (room bytes); false when none or several match, or it would not fit.
// The engine's opens find their files this way; programs use it for files
// of their own that live beside the engine's (the advisory lock files).
bool resolve_without_case(const char* name, char* found, std::size_t room);

// Whether the file name (opened as given) is in the engine's format: it holds
// a whole header of this version with a file class the engine knows.
// Programs use it to keep their own output off the engine's files.
bool is_engine_file(const char* name);

// ---------------------------------------------------------------------------
// Section: data records (fixed- and variable-length), superfile members
// ---------------------------------------------------------------------------

// Fixed-length records.  NEWREC returns the position of a slot for a new
// record (reused from the deleted-record chain, else at the file's end) or 0
// with uerr_cod; the serial number it used is left in ct_gsrl.
LONG NEWREC(COUNT datno);
// Puts a record on the deleted-record chain: 0 or the error.
COUNT RETREC(COUNT datno, LONG position);
// Reads / writes reclen bytes of the record at position: 0 or the error.
COUNT REDREC(COUNT datno, LONG position, void* buffer);
COUNT WRTREC(COUNT datno, LONG position, const void* buffer);
// Active records of a fixed-length data file (0 with 48 for other files).
LONG DATENT(COUNT datno);
// Record locks have no effect in this single-user engine: 0.
COUNT LOKREC(COUNT datno, COUNT mode, LONG position);
COUNT cttestfunc();
extern LONG ct_gsrl;

// Variable-length records (also the records of superfile members).  NEWVREC
// returns the position of an area for `length` record bytes (a free area
// reused, else one at the file's end) or 0 with uerr_cod; RETVREC gives it
// back to the file's free space; WRTVREC writes a record into the area (148
// when it does not fit) and splits off a large remainder; RDVREC reads the
// record (153 when the buffer is smaller); GTVLEN its used length (0 with
// uerr_cod 48, 29 or 158).
LONG NEWVREC(COUNT datno, VRLEN length);
COUNT RETVREC(COUNT datno, LONG position);
COUNT WRTVREC(COUNT datno, LONG position, const void* buffer, VRLEN length);
COUNT RDVREC(COUNT datno, LONG position, void* buffer, VRLEN bufsiz);
VRLEN GTVLEN(COUNT datno, LONG position);
COUNT TSTVREC();

// ---------------------------------------------------------------------------
// Section: keys and indexes
// ---------------------------------------------------------------------------

// Insert modes of ADDKEY (bits): 0x20 no write check and no update mark (an
// engine-internal index), 0x40 replace the record position of an existing
// key; the rest selects the split rule (0 halves, 1 keeps 6/7 left, other 1/7).
inline constexpr COUNT ADDKEY_NO_UPDATE_MARK = 0x20;
inline constexpr COUNT ADDKEY_REPLACE = 0x40;
inline constexpr COUNT ADDKEY_MEMBER_DIRECTORY = 0x10;
// An insertion that would need an eleventh branch level is refused with this
// code and leaves the index unchanged.
inline constexpr COUNT KDEEP_ERR = 41;

// Adds the entry (key, record position); 0 or the error (2 already present).
COUNT ADDKEY(COUNT keyno, const void* target, LONG recbyt, COUNT typadd);
// Removes the entry (key, record position); 0 or the error (3, 4).
COUNT DELCHK(COUNT keyno, const void* target, LONG recbyt);
// Removes the entry of a key in an index without duplicates and returns its
// record position, or 0 with uerr_cod (5, 4, 416).
LONG DELBLD(COUNT keyno, const void* target);

// Lookups: the record position stored with the entry found, or 0 (uerr_cod
// 0: no such entry; else the failure).  The key found is copied to idxval
// (klen bytes) and becomes the index's current key.
LONG EQLKEY(COUNT keyno, const void* target);
LONG GTEKEY(COUNT keyno, const void* target, void* idxval);
LONG GTKEY(COUNT keyno, const void* target, void* idxval);
LONG LTKEY(COUNT keyno, const void* target, void* idxval);
LONG LTEKEY(COUNT keyno, const void* target, void* idxval);
LONG FRSKEY(COUNT keyno, void* idxval);
LONG LSTKEY(COUNT keyno, void* idxval);
LONG NXTKEY(COUNT keyno, void* idxval);
LONG PRVKEY(COUNT keyno, void* idxval);
// Entries of an index (0 with 48 for a fixed-length data file).
LONG IDXENT(COUNT keyno);
// Position of a data file's current ISAM record, 0 for none.
LONG GETCURP(COUNT datno);
// The key formed for the current record (keyp): NULL when none (length 0).
void* GETCURK(COUNT keyno, void* idxval, VRLEN* plen);
// The current key value (keyl), or klen zero bytes without a current key.
void* GETCURKL(COUNT keyno, void* idxval);

// ---------------------------------------------------------------------------
// Section: resources, definition blocks, schemas
// ---------------------------------------------------------------------------
struct IFIL;     // file-set description (ISAM section below)
struct IFILBLK;  // extended file-set parameters (ISAM section below)

// Error codes of resources, definition blocks, schemas and stored
// file-set descriptions.
enum : COUNT {
    IMEM_ERR = 197,  // no memory for a file-set description image or a definition read
    IDSC_ERR = 198,  // description without file name, or an index without segments
    RENA_ERR = 400,  // resources already enabled
    RNON_ERR = 401,  // resources not enabled in the file
    RSHR_ERR = 402,  // enabling resources in a file opened shared or read-only
    RZRO_ERR = 403,  // empty resource search key
    RBUF_ERR = 404,  // caller's buffer shorter than the resource (body cut)
    RDUP_ERR = 405,  // a resource with this type and number exists
    RMOD_ERR = 406,  // unknown resource search mode
    RMRK_ERR = 407,  // no resource at the position, or a damaged resource chain
    RNOT_ERR = 408,  // no such resource
    SLEN_ERR = 432,  // schema field kind that needs a length has none (or a name too long)
    DLEN_ERR = 434,  // definition block longer than the buffer, or reserve above 65535
    DMEM_ERR = 435,  // no memory for a definition block
    DNUM_ERR = 436,  // definition block number outside 0..31
    DBUF_ERR = 437,  // no buffer for a definition block
    DNON_ERR = 438,  // definition block empty, absent or damaged
};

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

// Variable-length data files (mode 0x4): a fixed part of the record length
// followed by a variable part.  ADDVREC adds a record of varlen bytes (149
// below the fixed part) with its keys; RWTVREC rewrites the current record,
// in place, growing into a free area right after it, or moved; DELVREC
// deletes it; REDVREC reads the whole current record (153 when bufsiz is
// smaller); GETVLEN gives its length (0 with isam_err on failure).
COUNT ADDVREC(COUNT datno, void* recptr, VRLEN varlen);
COUNT RWTVREC(COUNT datno, void* recptr, VRLEN varlen);
COUNT DELVREC(COUNT datno);
COUNT REDVREC(COUNT datno, void* recptr, VRLEN bufsiz);
VRLEN GETVLEN(COUNT datno);

// Sets: the records whose key in one index begins with a given prefix.
COUNT ALCSET(COUNT numset);
COUNT FRESET();
COUNT CHGSET(COUNT setnum);
COUNT FRSSET(COUNT keyno, void* target, void* recptr, COUNT siglen);
COUNT LSTSET(COUNT keyno, void* target, void* recptr, COUNT siglen);
COUNT NXTSET(COUNT keyno, void* recptr);
COUNT PRVSET(COUNT keyno, void* recptr);
COUNT MIDSET(COUNT keyno, void* recptr, COUNT siglen);

// Batches: the records whose key in an index begins with a prefix (mode
// 0), or from a key onward (0x100), the records at a list of positions
// (0x200) or of a list of keys (0x400), returned as records (0x20),
// positions (0x40) or keys (0x80) into the caller's buffer, optionally
// verified (0x10); mode & 7 is the operation: 1 cancel, 2 next, 3 get,
// 4 delete.  The request block is described in isam_batch.cpp.
COUNT BATSET(COUNT filno, void* request, void* bufptr, VRLEN bufsiz, COUNT mode);
COUNT ALCBAT(COUNT numbat);
COUNT CHGBAT(COUNT batnum);
COUNT FREBAT();

// Key transformation: the caller's target into the stored key form (in
// place; an index with duplicates gets a zero record position appended) and
// back.  Both return tarptr, or null with isam_err set.
void* TFRMKEY(COUNT keyno, void* tarptr);
void* uTFRMKEY(COUNT keyno, void* tarptr);
