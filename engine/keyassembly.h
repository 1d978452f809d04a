// Key assembly and key transformation.
//
// The key of a record in an index is assembled from up to 12 segments of the
// key map (offset, length, mode) and then transformed segment by segment into
// the stored key form, so that the unsigned byte-wise comparison of the
// B-tree sorts keys by their meaning.  An index with duplicates appends the
// record position, most significant byte first.
#pragma once

#include "engine/engine.h"

// The key found by the last keyed search of the ISAM layer.
extern TEXT ct_fndval[255];

// Segment mode table (the mode is segmode & 0x4F; 0x10 and 0x20 are flags
// applied after the mode's transformation, the sequence before the inversion).
enum : COUNT {
    SEGMODE_PLAIN = 0,        // bytes unchanged
    SEGMODE_UNSIGNED = 1,     // little-endian unsigned integer: bytes reversed
    SEGMODE_UPPER = 2,        // a-z become A-Z
    SEGMODE_SERIAL = 3,       // serial number: bytes reversed
    SEGMODE_FIELD = 4,        // n-th delimited field after the fixed part
    SEGMODE_FIELD_UPPER = 5,  // as 4, upper-cased
    SEGMODE_SIGNED = 8,       // two's-complement integer: reversed, sign bit flipped
    SEGMODE_FLOAT = 9,        // IEEE float: reversed, sign folded
    SEGMODE_DECIMAL = 10,     // sign, scale, 16 packed digits: normalised
    SEGMODE_SCHEMA = 12,      // 12-15: schema field, transformed by its kind
    SEGMODE_SCHEMA_UPPER = 13,
    SEGMODE_SCHEMA_PAD = 14,
    SEGMODE_SCHEMA_PAD_UPPER = 15,
    SEGMODE_MASK = 0x4F,
    SEGMODE_DESCENDING = 0x10,
    SEGMODE_ALTSEQ = 0x20,
};

// Assembles the key of index keyno from the record (datlen bytes) into txt;
// returns the key length without a duplicates suffix, or 0 for a null key
// (isam_err 0) or an error (isam_err set).
COUNT ctasskey(COUNT keyno, const void* recptr, TEXT* txt, VRLEN datlen);
// ctasskey, then the transformation into key form with pntr as the
// duplicates suffix; returns ctasskey's length (a failed transformation
// leaves its error in isam_err).
COUNT frmkey(COUNT keyno, const void* recptr, TEXT* txt, LONG pntr, VRLEN datlen);
// The record's key for an index into keyp (mode 0, the current key) or keyt
// (mode 1, the key being added or rewritten), with pntr as the duplicates
// suffix; plen/tlen become 1 for a key and 0 for a null key (or a failure,
// isam_err set).  Returns the buffer, or null when no key resulted.
TEXT* ctputk(COUNT keyno, const void* recptr, LONG pntr, NINT mode, VRLEN datlen);
// Transforms the target in place; with usepntr on a duplicates index, pntr
// goes into the 4 bytes after the segments.  Returns tarptr or null.
void* i2TFRMKEY(COUNT keyno, void* tarptr, LONG pntr, NINT usepntr);

// One segment of slen bytes at tarptr into (cttseg) or back from (ctuseg)
// key form.  aq: the index's alternate sequence or null; schema/schlen: the
// data file's schema block or null (spos is then the field number for modes
// 12-15).  Return 0, or 446 / 433 / 199 (also in uerr_cod).
COUNT cttseg(COUNT spos, COUNT mod, COUNT slen, UTEXT* tarptr, const COUNT* aq,
             const UTEXT* schema, UCOUNT schlen);
COUNT ctuseg(COUNT spos, COUNT mod, COUNT slen, UTEXT* tarptr, const COUNT* aq,
             const UTEXT* schema, UCOUNT schlen);

// Schema check of a segment of modes 12-63 on a variable-length data file:
// 1 when field k is not at a fixed place inside the fixed part, 0 when it is,
// -199 without a schema, -433 for a field beyond the schema.
COUNT chkvfin(COUNT datno, COUNT k, COUNT slen);

// Key-map segment queries and edits (used by parameter files and batches).
COUNT ctgetseginfo(COUNT keyno, COUNT segno, COUNT mode);
void ctlfsegput(COUNT keyno, COUNT segno, COUNT pos, COUNT len, COUNT mod);
const COUNT* ctlfsegget(COUNT keyno, COUNT numseg, const COUNT* paltseq);
COUNT setfndval(const void* bufptr, VRLEN bufsiz);
