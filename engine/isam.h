// The ISAM layer's own tables and helpers: the key map through which every
// keyed call finds its segments, its data file and its sibling indexes; the
// ISAM error helper; file names built from a file-set description; entering
// an index into the key map; closing and deleting a file set.
//
// Used inside engine/; the rebuild reaches what it needs of it through
// engine/rebuild_access.h.
#pragma once

#include "engine/engine.h"
#include "engine/rebuild_access.h"

// The key map is sized for 50 file numbers; INTISAM keeps every number of
// its table below that, and every access is bound-checked because an engine
// initialised through INTREE may have more numbers (they fail with 22).
inline constexpr int ISAM_MAP_FILES = 50;
inline constexpr int ISAM_MAX_SEGMENTS = 12;  // segments of one index
// ISAM_MAX_INDEXES (indexes of one file set) and ISAM_KEY_BUFFER (longest
// key) are named in engine/rebuild_access.h.

// Error codes of the ISAM layer (the table of all codes is in errors.h).
namespace isam_code {
inline constexpr COUNT file_number = 22;       // number out of range (also of the key map)
inline constexpr COUNT no_current = 100;       // no current ISAM record
inline constexpr COUNT no_key = 101;           // no (further) key or record
inline constexpr COUNT too_many_files = 104;   // more than 50 files requested
inline constexpr COUNT undo_failed = 105;      // undoing key changes failed
inline constexpr COUNT too_many_indexes = 107; // more than 32 indexes
inline constexpr COUNT too_many_segments = 109;
inline constexpr COUNT lock_held = 112;
inline constexpr COUNT no_lock_item = LTBL_ERR;
inline constexpr COUNT inactive_record = 114;  // the position holds no active record
inline constexpr COUNT key_length = SEGL_ERR;  // segments do not add up to the key length
inline constexpr COUNT bad_mode = 116;
inline constexpr COUNT not_set_key = 118;      // not the current set's index
inline constexpr COUNT member_count = 124;     // index file members differ from the set
inline constexpr COUNT initialised = 125;
inline constexpr COUNT key_mismatch = 160;     // record does not carry the key that led to it
inline constexpr COUNT name_memory = 181;      // no memory for an index name copy
inline constexpr COUNT no_reserve_room = 182;  // 48 to 50 files requested
inline constexpr COUNT slots_allocated = 184;
inline constexpr COUNT slots_memory = 185;
inline constexpr COUNT bad_slot = 186;
inline constexpr COUNT field_memory = 195;     // no memory for a field name copy
inline constexpr COUNT bad_key_number = 80;
inline constexpr COUNT no_schema = 199;
inline constexpr COUNT schema_field = 433;
inline constexpr COUNT short_record = 445;
inline constexpr COUNT bad_segment_mode = 446;
}  // namespace isam_code

// Marks of a file number in the key map (s1ct_dtmap).
inline constexpr COUNT ISAM_MARK_FREE = 0;
inline constexpr COUNT ISAM_MARK_ADOPTED = 1;  // already open (0x2000) or set up from a parameter file
inline constexpr COUNT ISAM_MARK_OWNED = 3;    // opened or created by OPNIFIL/CREIFIL

// IFIL mode bits that the ISAM layer interprets itself.
inline constexpr COUNT ISAM_NO_DESCRIPTION = 0x0800;  // creation: keep the description out
// ISAM_DATA_OPEN (0x2000, opening: data file already open) is named in
// engine/rebuild_access.h.

struct CTIS1 {
    struct {
        char* rsymb = nullptr;  // private copy of the index name, or null
        void* radr = nullptr;   // not used by this engine
        COUNT rtype = -1;  // the index's key type; -1 after initialisation
        UCOUNT rlen = 0;        // not used
    } s1usrkey;
    struct {
        char* fldnam[3] = {nullptr, nullptr, nullptr};  // 1, 2: first and last field names
    } s1usrdat;
    COUNT s1ct_dtmap = 0;   // ISAM mark (ISAM_MARK_*)
    COUNT s1ct_rvmap = -1;  // key number: its data file; -1 after initialisation
    COUNT s1ct_nlkey = 0;   // the index's null-key rule
    TEXT s1ct_nlchr = 0;    // the index's empty character
    TEXT s1ct_vfin = 0;     // 1: the keyed read's record check waits for the whole record
    // Data file: 1 + the key number whose record check a keyed read deferred
    // to the variable-length read (0 = none).  Kept per data file so that a
    // read of another file never applies or loses it.
    COUNT s1ct_vfsg = 0;
};

struct CTIS2 {
    COUNT s2ct_sgpos;  // offset (schema field number for modes 12-15); -1 ends the list
    COUNT s2ct_sglen;
    COUNT s2ct_sgmod;
};

extern COUNT ctskymap[ISAM_MAP_FILES][ISAM_MAX_INDEXES];
extern CTIS1 ctis1[ISAM_MAP_FILES];
extern CTIS2 ctis2[ISAM_MAP_FILES][ISAM_MAX_SEGMENTS];
extern COUNT tmpdat, srtdat, srtknm;

// True when n is a number the key map has a row for.
inline bool isam_in_map(COUNT n) { return n >= 0 && n < ISAM_MAP_FILES; }

// Stores file_no in isam_fil and err_cod in isam_err; returns err_cod.
COUNT ierr(COUNT err_cod, COUNT file_no);
// Private copy of a text in engine memory, or null for a null text or when
// memory is short.
char* ctrtnam(const char* text);
// Releases a copy made by ctrtnam and nulls the pointer.
void ctrtnam_free(char*& copy);

// Builds the data file name (mode 0) or the first index file's name (mode 1)
// of the set into nambuf (at most 255 bytes with the zero) and, when ext is
// given, the extension used into ext (8 bytes).
void ctiflnam(const IFILBLK* piblk, char* nambuf, int mode, char* ext);
// Fills an IFILBLK (texts copied at most size - 1 characters; null: zeros).
void setifil(IFIL* ifilptr, IFILBLK* piblk, const char* dataextn, const char* indxextn,
             const char* fileword, LONG permmask, const char* groupid);
// Enters index k of ip into the key map.  keyno -1: the data file is
// tfilno and the key number tfilno + k + 1; otherwise the data file is
// dfilno and the key number keyno + k.  exsidx: the map slot base.
COUNT setimap(COUNT k, const IFIL* ip, COUNT keyno, COUNT exsidx);
// Closes (cloze 1) or deletes (cloze 0) the file set of data file datno.
COUNT ishtifil(COUNT datno, int cloze);
// Releases the field-name copies of a data file's row / the name copy of a
// key number's row.
void isam_release_field_names(COUNT datno);
void isam_release_key_name(COUNT keyno);

// The plan of a set's index files (IndexState, IndexPlan) is declared in
// engine/rebuild_access.h.
// Classifies the indexes: index 0 and every index with a file name of its
// own are hosts, every other one a member of the nearest preceding host.
void isam_plan_indexes(const IFIL* ip, int* state, int* members, int* host_of);
// Copies the description's field names into the data file's row (195).
COUNT isam_copy_field_names(COUNT datno, const IFIL* ip);
// Name of index k's own file: its aidxnam, or pfilnam with the index
// extension (the extension used goes to ext when given).
void isam_index_file_name(const IFILBLK* piblk, int k, char* name, char* ext);

// Called when a schema was stored in data file datno: a variable-length
// file's indexes with schema segments outside the fixed part get their
// record check deferred (s1ct_vfin 1).
void isam_schema_stored(COUNT datno);

// Releases the set slots and forgets the current set (the engine's stop).
void isam_release_sets();
// Releases every batch and the batch slots (the engine's stop; FREBAT).
void isam_release_batches();

// Key numbers of a data file's indexes, in IIDX order, up to the -1 end.
// Returns the count (0 for a number outside the map).
int isam_index_count(COUNT datno);
