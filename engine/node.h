// Index nodes: the node image, the entry layouts of the four key types, the
// node buffer (TREEBUFF) and the routines that work on one node: entry
// access, key comparison, the search inside a node, and the insertion and
// removal of one entry with re-compression of its neighbour.
//
// Node image (recsiz bytes at the node's position; little-endian):
//
//   offset  size  field
//   0       4     sucesr   right neighbour (0: rightmost); released: next released node
//   4       4     predsr   leaf: left neighbour (0: leftmost); branch: 0; -1: released
//   8       2     nkv      number of entries
//   10      2     nkb      bytes used in the entry area
//   12      2     numexc   exception count (kept, never interpreted)
//   14      2     lowexc   low exception mark (kept, never interpreted)
//   16      1     bmem     member number of the index that owns the node
//   17      1     leaf     1 leaf, 0 branch
//   18      maxb  entries  nkb bytes used, the rest free
//   18+maxkbl klen high key (leaves only, uncompressed)
//   then   maxmrk*4 exception area (leaves only, index files with mode 0x10)
//
// Inside a superfile the 18-byte record header of the node's record lies in
// front of the image and travels with it (nodorg points at that header).
//
// Entry configurations (confg):
//   1  index without duplicates, leaf or branch: 4-byte position (LE), key
//   0  leaf of an index with duplicates: key whose last 4 bytes are the
//      record position, most significant byte first
//   3  branch of an index with duplicates: 4-byte child (LE), key as in 0
//
// Uncompressed entries (ktipe 0) all have klen (+4 with a leading position)
// bytes.  A compressed entry is, in order:
//   [4-byte leading position]  configurations 1 and 3
//   [lead count, 1 byte]       ktipe & 0x04: bytes shared with the entry before
//   [pad count, 1 byte]        ktipe & 0x08: trailing keypad bytes not stored
//   key bytes lead .. kls-pad-1
//   [4-byte suffix]            configurations 0 and 3 (stored as in the key)
// where kls is klen - 4 for configurations 0 and 3, else klen.  The lead
// count of an entry plus the pad count of the entry before it never exceeds
// kls, so the bytes taken over are always stored bytes of the predecessor.
#pragma once

#include "engine/engine.h"
#include "engine/fileio.h"
#include "engine/rebuild_access.h"

struct CTFILE;

inline constexpr UCOUNT NODE_HEADER_SIZE = 18;
// KEY_LENGTH_LIMIT (key lengths are below it) and OPEN_END_BYTE (the bytes
// of the open-end key) are named in engine/rebuild_access.h.
inline constexpr COUNT KTYPE_LEADING = 0x04;
inline constexpr COUNT KTYPE_PADDING = 0x08;
inline constexpr COUNT KTYPE_COMPRESSION = 0x0C;
inline constexpr LONG RELEASED_NODE = -1;           // predsr of a released node
// Largest entry of any node: a 255-byte key, both count bytes and a leading
// position.  Node memory keeps room for two of them beyond the node, so that
// an entry written before the capacity check can never leave the buffer.
inline constexpr UCOUNT MAX_ENTRY_SIZE = (KEY_LENGTH_LIMIT - 1) + 2 + 4;
inline constexpr UCOUNT NODE_SLACK = 2 * MAX_ENTRY_SIZE;

// What a node buffer needs to know of its index to lay out a node.
struct NodeGeometry {
    UCOUNT recsiz = 0;   // node size
    COUNT klen = 0;      // key length (with the 4 suffix bytes for duplicates)
    COUNT ktipe = 0;     // ktype & 0x0C
    UTEXT keypad = ' ';  // pad byte removed by pad compression
    bool dups = false;   // index allows duplicate keys
    UCOUNT maxkbl = 0;   // byte capacity of a leaf's entry area
    UCOUNT maxkbn = 0;   // byte capacity of a branch's entry area
    UCOUNT maxmrk = 0;   // entry count capacity of a leaf
};

// One node buffer of the node cache.
struct TREEBUFF {
    TREEBUFF* nxtbuf = nullptr;  // next buffer of the engine's list
    UTEXT* nodorg = nullptr;     // node memory: [18-byte record header] node image, slack
    LONG nodeid = 0;             // position of the node held, 0 = none
    BHL bhl[2] = {};             // [0] recency ring, [1] hash bin
    CTFILE* keynm = nullptr;     // the index the node belongs to
    UTEXT* mrkpos = nullptr;     // a leaf's exception area
    UTEXT* ct_kyval = nullptr;   // the entry area
    COUNT keyid = -1;            // file number of that index, -1: none
    COUNT hstid = -1;            // file number of the index file's host (member 0)
    COUNT klen = 0;
    UCOUNT maxb = 0;             // byte capacity of the entry area
    UCOUNT maxmrk = 0;           // entry count capacity
    COUNT ktipe = 0;             // compression bits
    UCOUNT begbyt = 0;           // current entry: offset in the entry area,
    COUNT actlen = 0;            //   stored length,
    COUNT lstpos = 0;            //   number (0: no current entry)
    COUNT cursfx = 0;            //   pad count (compressed nodes)
    UTEXT keyexp[4 + KEY_LENGTH_LIMIT] = {};  // current entry expanded ([pos] key)
    TEXT update = 'n';           // 'y': image differs from the node on disk
    TEXT confg = 1;              // entry configuration 0, 1 or 3
    // Node header fields; the image's first 18 bytes are refreshed from them
    // whenever the node is written.
    LONG sucesr = 0;
    LONG predsr = 0;
    UCOUNT nkv = 0;
    UCOUNT nkb = 0;
    COUNT numexc = 0;
    COUNT lowexc = 0;
    TEXT bmem = 0;
    TEXT leaf = 0;
    // Layout facts copied from the index when the buffer is filled.
    UTEXT keypad = ' ';
    bool dups = false;
    UCOUNT recsiz = 0;
    UCOUNT hdrsiz = 0;           // record header bytes in front of the image (0 or 18)
};

// Comparison context: set by nodser, read by insexp (the sorted-key loader
// sets it itself before each append).
extern COUNT ct_tky;     // compar(target, entry where the search stopped)
extern COUNT ct_elm;     // that entry's number (insertion point)
extern COUNT ct_tkp;     // compar(target, its predecessor), 0: none
extern COUNT ct_sfxctp;  // the predecessor's pad count

// The node image behind a buffer (after a superfile record header).
inline UTEXT* node_image(TREEBUFF* buf) { return buf->nodorg + buf->hdrsiz; }

// The node header as a value: the image's first NODE_HEADER_SIZE bytes (the
// table above), and its codec.
struct NodeHeaderValues {
    LONG sucesr = 0;
    LONG predsr = 0;
    UCOUNT nkv = 0;
    UCOUNT nkb = 0;
    COUNT numexc = 0;
    COUNT lowexc = 0;
    UTEXT bmem = 0;
    UTEXT leaf = 0;
};
NodeHeaderValues decode_node_header_image(const UTEXT* image);
void encode_node_header_image(const NodeHeaderValues& header, UTEXT* image);

// Node header codec between the image and the buffer's fields.
void decode_node_header(TREEBUFF* buf);
void encode_node_header(TREEBUFF* buf);

// Level and capacities of a node (leaf 1 or 0) for the given geometry.
void ctnodcap_geom(TREEBUFF* buf, const NodeGeometry& geo, NINT leaf);
// Points the buffer's entry area and clears its current entry; geometry
// fields other than the level are taken from geo.
void node_set_layout(TREEBUFF* buf, const NodeGeometry& geo, UCOUNT hdrsiz);

// Makes the buffer an empty node of an index whose member number is member:
// a new node starts from zeros (free area, high key and exception area), no
// neighbours, no entries, a non-leaf, and differs from the disk.
void node_clear_to_empty(TREEBUFF* buf, TEXT member);

// Layout helpers of one buffer.
inline bool node_has_position(const TREEBUFF* buf) { return buf->confg != 0; }
inline bool node_has_suffix(const TREEBUFF* buf) { return buf->confg != 1; }
inline COUNT node_kls(const TREEBUFF* buf) {
    return node_has_suffix(buf) ? COUNT(buf->klen - 4) : buf->klen;
}
// Size of every entry of an uncompressed node.
inline COUNT node_plain_size(const TREEBUFF* buf) {
    return COUNT(buf->klen + (node_has_position(buf) ? 4 : 0));
}
// Number of count bytes of a compressed entry (0, 1 or 2).
inline COUNT node_count_bytes(const TREEBUFF* buf) {
    return COUNT(((buf->ktipe & KTYPE_LEADING) ? 1 : 0) + ((buf->ktipe & KTYPE_PADDING) ? 1 : 0));
}
// Largest size an entry of this node can have.
inline COUNT node_max_entry(const TREEBUFF* buf) {
    return COUNT(buf->klen + node_count_bytes(buf) + (node_has_position(buf) ? 4 : 0));
}
// Entry count capacity of this node.
inline UCOUNT node_count_capacity(const TREEBUFF* buf) { return buf->maxmrk; }

// Makes entry n current and returns its key value.
UTEXT* valpnt(TREEBUFF* buf, COUNT n);
// Expands entry n (1 .. nkv + 1) into keyexp and returns its key value.
UTEXT* expval(TREEBUFF* buf, COUNT n);
// The high key of a leaf.
UTEXT* hghpnt(TREEBUFF* buf);
// Child position of entry n (fatal 209 when entries carry none).
LONG nodpnt(TREEBUFF* buf, COUNT n);
// Record position of entry n.
LONG drnpnt(TREEBUFF* buf, COUNT n);
// drnpnt of an entry of a node without compression, leaving the node's
// expansion state as it is; 0 for a compressed node or an entry it lacks.
LONG peek_drnpnt(const TREEBUFF* buf, COUNT n);
// Writes position into the last 4 bytes of a klen-byte key, most significant first.
void prpdup(UTEXT* key, COUNT klen, LONG position);
// Reads such a suffix.
LONG suffix_position(const UTEXT* key, COUNT klen);
// Compares klen bytes unsigned: 0 equal, +n / -n with n the 1-based position
// of the first difference.
COUNT compar(const UTEXT* a, const UTEXT* b, COUNT klen);
// Search inside one node; strategies 'L', 'S', 'E'.  Entry number, or -1
// (continue right), -2 (no entry), -3 (released node).  The last argument is
// accepted and not used.
COUNT nodser(TREEBUFF* buf, const UTEXT* target, TEXT strategy, COUNT unused = 0);
// Writes one entry at the insertion point of the comparison context.
void insexp(TREEBUFF* buf, const UTEXT* key, LONG position);
// Removes the current entry; 1 when it was the node's last entry.
NINT delexp(TREEBUFF* buf);
// Move bytes start .. nkb of the entry area right / left by count bytes.
void shfrgt(COUNT count, TREEBUFF* buf, UCOUNT start);
void shflft(COUNT count, TREEBUFF* buf, UCOUNT start);
// End offset of entry n in the entry area (makes it current).
UCOUNT entry_end(TREEBUFF* buf, COUNT n);
// Clears the buffer's current entry.
inline void clear_current(TREEBUFF* buf) { buf->begbyt = 0; buf->actlen = 0; buf->lstpos = 0; buf->cursfx = 0; }
// Plausibility of a node read from disk (counts within the capacities,
// entries that decode inside the used bytes): true when it can be used.
bool node_plausible(TREEBUFF* buf);
