// Resources in data and index files: the resource record, the chain, the
// space a resource takes and gives back.
#pragma once

#include "engine/engine.h"

struct CTFILE;

// A stored resource: the 22-byte header, then the body (type and number
// first, then the name and the data).
//    0 u16 mark 0xFEFE | 2 i32 total length | 6 i32 body length
//   10 i32 member id   | 14 i32 next        | 18 i32 previous
//   22 u32 type        | 26 u32 number      | 30 name ...
inline constexpr UCOUNT RESOURCE_MARK = 0xFEFE;
inline constexpr VRLEN RESOURCE_MARK_AT = 0;
inline constexpr VRLEN RESOURCE_TOTAL_AT = 2;
inline constexpr VRLEN RESOURCE_LENGTH_AT = 6;
inline constexpr VRLEN RESOURCE_MEMBER_AT = 10;
inline constexpr VRLEN RESOURCE_NEXT_AT = 14;
inline constexpr VRLEN RESOURCE_PREVIOUS_AT = 18;
inline constexpr VRLEN RESOURCE_HEADER_BYTES = 22;  // where the body begins
inline constexpr VRLEN RESOURCE_KEY_BYTES = 8;      // type and number at the start of a body
inline constexpr VRLEN RESOURCE_NAME_BYTES = 64;    // bytes of a name the name search reads
inline constexpr VRLEN RESOURCE_ANCHOR_BODY = 9;    // type 0, number 0, empty name

// A resource header in memory.  Only the fields from `remrk` to `reblk` are
// stored (22 bytes); type, number and name are read from the body.
struct RESHDR {
    UCOUNT repad;    // not stored
    UCOUNT remrk;    // 0xFEFE
    VRLEN retot;     // bytes reserved for the resource, header included
    VRLEN relen;     // body length
    LONG resup;      // superfile member id of the file, 0 outside superfiles
    LONG reflk;      // next resource in the chain
    LONG reblk;      // previous resource in the chain
    ULONG retyp;     // from the body
    ULONG renum;
    TEXT renam[RESOURCE_NAME_BYTES + 1];  // the name as read (at most 64 bytes), zero-terminated
};

void encode_resource_header(const RESHDR& h, UTEXT out[RESOURCE_HEADER_BYTES]);
void decode_resource_header(const UTEXT in[RESOURCE_HEADER_BYTES], RESHDR& h);

// Reads the header at `pos` and the body's type and number (with `with_name`
// also up to 64 bytes of the name); 0, 407 when there is no resource mark or
// the header does not fit the file, or the read error.
COUNT getrhdr(CTFILE* file, LONG pos, RESHDR& h, bool with_name);
// Writes the 22 header bytes; 0 or the write error.
COUNT putrhdr(CTFILE* file, LONG pos, const RESHDR& h);
// Copies the body of the resource at `pos` into `buffer`; 0, or 404 when the
// body was cut to `bufsiz` bytes, or the read error.
COUNT ctredres(CTFILE* file, LONG pos, const RESHDR& h, void* buffer, VRLEN bufsiz);

// Result of a chain search: the resource found (position 0 for none), and
// for the modifying calls the neighbours of the place of the key.
struct ResourcePlace {
    LONG found = 0;
    RESHDR found_hdr{};
    LONG prev = 0;
    RESHDR prev_hdr{};
    LONG next = 0;
    RESHDR next_hdr{};
};

// The search shared by every resource call.  `place` non-null asks for the
// neighbours and checks that the file may be written.  Returns 0 (found or
// not: see place.found), or the error (406, 403, 401, 407, the number check,
// 54/99, a read error).  A body is copied into `buffer` when one is given
// (404 when cut, the search still succeeds).
COUNT ctfndres(COUNT filno, COUNT mode, const void* key, void* buffer, VRLEN bufsiz,
               ResourcePlace& place, bool for_update);

// Adds a resource (with `replace`, right after the existing one of the same
// type and number); returns its position, or 0 with uerr_cod.
LONG iaddres(COUNT filno, void* body, VRLEN length, bool replace);
// Unlinks the resource at `pos` and gives back its space; 0 or the error.
COUNT idelres(CTFILE* file, LONG pos);

// Space of a resource in a variable-length data file or a superfile member
// comes from the variable-length space manager, which installs itself here
// (until it does, such files answer 48).  `take` returns the position of an
// area whose used length is at least `used_length`, or 0 with uerr_cod.
struct ResourceAreaManager {
    LONG (*take)(CTFILE* file, VRLEN used_length);
    COUNT (*give_back)(CTFILE* file, LONG position);
};
void set_resource_area_manager(const ResourceAreaManager* manager);
// The manager installed now (nullptr when none is).
const ResourceAreaManager* resource_area_manager();
