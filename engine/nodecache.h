// The index node cache: a fixed number of node buffers shared by every open
// index file, found through hash bins on the node position, kept in one
// recency ring, written back when reused, at close, or at once in mode 0x40.
//
// A buffer is identified by the host index file that holds the node (member
// 0 of the index file) and the node position: one buffer per physical node,
// so that the members of one index file, which share released nodes, never
// hold two diverging copies of one node.
#pragma once

#include "engine/engine.h"
#include "engine/node.h"
#include "engine/seams.h"

struct CTFILE;

extern TREEBUFF* ct_btree;  // every node buffer, chained by nxtbuf
// The counters ct_ibrqs (node requests) and ct_ibhit (served from a buffer)
// live with the initialisation (init.h).

// Lock kinds of ctgetnod: 3 only probes the cache; the others read alike.
inline constexpr NINT NODE_PLAIN = 0;
inline constexpr NINT NODE_CHANGE = 1;
inline constexpr NINT NODE_PARENT = 2;
inline constexpr NINT NODE_PROBE = 3;

// The index file's host (member 0) of an index.
CTFILE* index_host(CTFILE* index);
// Layout facts of an index for its node buffers.
NodeGeometry index_geometry(const CTFILE* index);
// Level and capacities of a node buffer of an index.
void ctnodcap(TREEBUFF* buf, CTFILE* index, NINT leaf);

// The buffer holding the node at position, read if needed; NULL with uerr_cod.
TREEBUFF* ctgetnod(NINT lock, LONG position, CTFILE* index);
// The least recently used buffer, made most recent, its node written first
// when changed; NULL when that write fails.
TREEBUFF* lrubuf(NINT unused, LONG position, CTFILE* index);
// Reads and checks the node at position into buf: 0 or the error (69).
COUNT rednod(TREEBUFF* buf, COUNT unused, LONG position, CTFILE* index);
COUNT cthash(LONG position);
// Anchor of the node bin of position (list 2), NULL for position 0.
BHL* cthshbuf(LONG position, COUNT list);
// Moves a buffer within the recency ring (list 0) or into the bin of its
// node (list 2); end 0 most recent / back, 1 front.
void ctputhsh(TREEBUFF* buf, COUNT list, COUNT end);
// Forgets the buffer's node without writing it.
void ctclrhsh(TREEBUFF* buf);
// Forgets every buffer of an index and empties it in memory.
COUNT ctidxfrsh(COUNT keyno);
// Stores the key count, marks the buffer changed (written at once in mode
// 0x40); 0 or the write error.
COUNT putnod(TREEBUFF* buf, COUNT nkv, NINT recent, NINT unused);
// Writes a node buffer to its index file: 0 or the write error.
COUNT wrtnod(TREEBUFF* buf, COUNT unused, NINT* unused2);
// Record header bytes in front of the nodes of an index file (18 in a
// superfile, else 0).
UCOUNT node_record_header(const CTFILE* host);
// The node memory a buffer needs beyond the node itself.
inline constexpr VRLEN NODE_MEMORY_EXTRA = 18 + NODE_SLACK;

// Initialises a buffer for a new, empty node of an index at position
// (entered in its bin, marked changed); level and capacities follow with
// ctnodcap.
void ctintnod(TREEBUFF* buf, CTFILE* index, LONG position);

// The file level's calls into the cache (node_buffers_create,
// node_buffers_release, node_cache_flush_index) are declared in seams.h.
