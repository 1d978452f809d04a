// Variable-length records and free space.
//
// A variable-length data file (class 2) is a sequence of areas, each behind
// a record header.  The file is at the same time an index of 12-byte keys
// (duplicates allowed, its root in the file header, its nodes areas of the
// file) that lists the free areas: the free-space index.  Superfile hosts
// keep every member's records, headers and nodes as areas too, with the
// long header.
//
// Record header on disk (at the area's position, little-endian):
//
//   offset  size  field   meaning
//   0       2     recmrk  0xFAFA active record, 0xFDFD free area, 0xFCFC free
//                         area of a superfile member, 0xFEFE resource,
//                         0xFBBF index node held in the file
//   2       4     trclen  total length of the area, this header included
//   6       4     urclen  used length: the record's bytes (0 when free)
//   10      4     supmbr  superfile member number of the owner    } only when
//   14      4     phylnk  the owner's previous area (0: none)     } suptyp != 0
//
// The header is 10 bytes in an ordinary variable-length file and 18 bytes
// in every file whose suptyp is not 0; the record's bytes follow it.
//
// Free-space key (12 bytes, each field most significant byte first):
//
//   offset  size  field
//   0       4     member number of the file (supid; 0 outside superfiles)
//   4       4     total length of the free area
//   8       4     position of the free area (the duplicates suffix)
//
// so a greater-or-equal search for (member, length, 0) finds the smallest
// large-enough free area of the member, the lowest position first.
#pragma once

#include "engine/engine.h"

struct CTFILE;

inline constexpr UCOUNT VMARK_ACTIVE = 0xFAFA;
inline constexpr UCOUNT VMARK_FREE = 0xFDFD;
inline constexpr UCOUNT VMARK_MEMBER_FREE = 0xFCFC;
inline constexpr UCOUNT VMARK_RESOURCE = 0xFEFE;
inline constexpr UCOUNT VMARK_NODE = 0xFBBF;

inline constexpr VRLEN VHDR_PLAIN = 10;   // ordinary variable-length file
inline constexpr VRLEN VHDR_SUPER = 18;   // any file inside or of a superfile
inline constexpr int FREE_KEY_LENGTH = 12;

// Error codes of this layer.
inline constexpr COUNT VMRK_ERR = 123;   // unknown record header mark
inline constexpr COUNT VOVR_ERR = 140;   // length overflows with its header
inline constexpr COUNT VSPC_ERR = 146;   // the free-space index cannot be updated
inline constexpr COUNT VFRE_ERR = 147;   // a free-space entry names an area not marked free
inline constexpr COUNT VSML_ERR = 148;   // the area is too small for the record
inline constexpr COUNT VZRO_ERR = 154;   // record of used length 0
inline constexpr COUNT VACT_ERR = 158;   // no active record at the position
inline constexpr COUNT VPOS_ERR = 159;   // position 0

// The record header in memory (the filler of the stored layout's
// predecessors is kept so that the field names read alike).
struct VHDR {
    UCOUNT vpadng = 0;
    UCOUNT recmrk = 0;
    VRLEN trclen = 0;
    VRLEN urclen = 0;
    LONG supmbr = 0;
    LONG phylnk = 0;
};

// Header bytes of the areas of a file: 10, or 18 inside superfiles.
VRLEN vhdr_size(const CTFILE* ctnum);
void encode_vhdr(const VHDR& h, UTEXT* out, VRLEN size);
void decode_vhdr(const UTEXT* in, VRLEN size, VHDR& h);

// Reads / writes the header at pos (159 for position 0; getvhdr: 48 for a
// fixed-length data file that is not a superfile member); 0 or the error.
COUNT getvhdr(CTFILE* ctnum, LONG pos, VHDR* h);
COUNT putvhdr(CTFILE* ctnum, LONG pos, const VHDR* h);
// 0 for the five known marks, else 123.
COUNT chkvhdr(const VHDR* h);
// Builds the free-space key of an area of ctnum; returns 12.
COUNT frmlkey(const CTFILE* ctnum, UTEXT* key, VRLEN length, LONG pos);
// Whether a free area found in the index may serve a request of needed
// total bytes: always in an ordinary file; inside superfiles only an area
// of the file's own member that is less than twice as large.
bool avlspc(const CTFILE* ctnum, const UTEXT* key, VRLEN needed);

// The file whose free-space index lists ctnum's free areas and whose end
// grows for it: the host for files inside a superfile, else ctnum.
CTFILE* vspace_file(CTFILE* ctnum);

// Allocates an area for length record bytes (NEWVREC's body): datno -1
// marks an engine area (no read-only check, update flag or serial number);
// chain links a superfile member's areas; count is the serial step.
// Returns the position or 0 with uerr_cod.
LONG inewvrec(CTFILE* ctnum, COUNT datno, VRLEN length, NINT chain, NINT count);
// Releases the area at pos (RETVREC's body); check -1 skips the read-only
// check and the update flag of the index insert.  0 or the error.
COUNT iretvrec(COUNT datno, COUNT check, LONG pos);
// WRTVREC's body; engine_area leaves the room after the record unsplit.
COUNT iwrtvrec(COUNT datno, LONG pos, const void* buffer, VRLEN length, bool engine_area);
// Checks a read of pos into a buffer of size bytes: the used length, or 0
// with uerr_cod (29, 33, header errors, 123, 153, 154, 158).
VRLEN prprdv(COUNT datno, LONG pos, void* buffer, VRLEN size);

// Index nodes kept as areas of a variable-length file or a superfile: the
// position of a new node of recsiz bytes for the index (its record header
// written), or 0 with uerr_cod.  The header is also returned in
// header_out (18 bytes) when the node image carries it in front.
LONG new_node_area(CTFILE* index, UTEXT* header_out);
