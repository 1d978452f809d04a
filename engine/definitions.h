// Definition blocks: up to 32 numbered blocks of a file kept together in one
// resource named "FC!DEF" (type 0, number = the kind: 1 in a data file, 3 in
// an index file); the alternate collating sequence of an index; the pad byte
// and delimiter set by SETVARBYTS.
#pragma once

#include "engine/engine.h"

#include <vector>

struct CTFILE;

inline constexpr VRLEN DEF_DIRECTORY_BYTES = 280;   // type, number, name, reslen, restim, 32 entries
inline constexpr VRLEN DEF_MIN_BODY = 2026;         // body of a new definition resource, at least
inline constexpr COUNT DEF_BLOCKS = 32;
inline constexpr VRLEN DEF_MAX_RESERVE = 65535;
inline constexpr VRLEN ALTSEQ_BYTES = 512;          // 256 COUNT

// One directory entry: where the block's area lies in the body, the bytes
// reserved for it (a multiple of 8) and the bytes in use (0 = no block).
struct DefBlockEntry {
    LONG blkoff = 0;
    UCOUNT blklen = 0;
    UCOUNT blkutl = 0;
};

// The first 280 bytes of the definition resource's body.
struct DefDirectory {
    ULONG restyp = 0;
    ULONG resnum = 0;
    LONG reslen = 0;    // bytes of the body in use
    LONG restim = 0;    // time of the last change, calendar seconds
    DefBlockEntry blocks[DEF_BLOCKS];
};

void encode_def_directory(const DefDirectory& dir, UTEXT out[DEF_DIRECTORY_BYTES]);
void decode_def_directory(const UTEXT in[DEF_DIRECTORY_BYTES], DefDirectory& dir);
// 0 when every used area lies inside the used part of a body of
// `body_length` bytes, else 438.
COUNT check_def_directory(const DefDirectory& dir, VRLEN body_length);

// Reads block `ddefnum` of kind `ddeftyp` into the request's buffer (errors
// as GETDEFBLK).
COUNT igetdefblk(COUNT filno, DEFDEF* request);
// Reads one block of the given kind into `out`; 0 or the errors of
// GETDEFBLK (438 when the block is empty or absent).
COUNT read_definition_block(COUNT filno, COUNT kind, COUNT number, std::vector<UTEXT>& out);
// Reads block `number` of kind 1 into new engine memory (ctgetmem; the caller
// frees it with ctputmem) and its length; NULL with uerr_cod (438, 197, 401,
// 408).  Block 0 of a file whose defrel lacks bit 0 gets 12 more bytes per
// stored index (zero), which the length includes.
UTEXT* ctrdef(COUNT datno, UINT* length, COUNT number);

// Reads the alternate collating sequence of an index into `table`.
COUNT igetaltseq(COUNT keyno, COUNT* table);
// Gives the index a copy of `table` (512 bytes allocated once, then reused).
COUNT ctsetseq(CTFILE* index, const COUNT* table);

// Called after a data file's schema block was stored, so that the ISAM key
// map can re-check the schema segments of a variable-length data file.
using SchemaStoredListener = void (*)(COUNT datno);
void set_schema_stored_listener(SchemaStoredListener listener);
