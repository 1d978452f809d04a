// The engine's memory: heap wrappers, the memory lists (one per item size,
// each a ring of chunks carved into equal items), the size-class allocator
// ctgetmem/ctputmem, the file-number table and the small helpers shared by
// every layer.
#pragma once

#include "engine/engine.h"

#include <cstddef>

struct CTFILE;

// ---------------------------------------------------------------------------
// Heap wrappers
// ---------------------------------------------------------------------------
// Zero-filled block of count * size bytes (0 gives a 1-byte block), or NULL.
void* mballc(NINT count, UINT size);
void mbfree(void* block);
void mbfreel(void* block);
// Free the block a pointer holds (if any) and set the pointer to NULL.
void mbfren(void** pointer);
void mbfrenl(void** pointer);

// ---------------------------------------------------------------------------
// Memory lists
// ---------------------------------------------------------------------------
// List numbers with a fixed use.
inline constexpr NINT LIST_BATCH_ENTRY = 10;  // batch record-position entries
inline constexpr NINT LIST_LOCK_ENTRY = 11;  // lock table entries
inline constexpr NINT LIST_NODE_BUFFER = 15;  // index node buffer records (TREEBUFF)
inline constexpr NINT LIST_DATA_BUFFER = 16;  // data buffer records (DATBUF)
inline constexpr NINT LIST_FILE_BLOCK = 17;  // file control blocks (CTFILE)
inline constexpr NINT LIST_NODE_MEMORY = 20;  // node memory of the index buffers
inline constexpr NINT LIST_BLOCK_MEMORY = 21;  // block memory of the data buffers
inline constexpr NINT LIST_COUNT = 22;

struct LSTHED;

// Anchor of one list.
struct LSTANC {
    LSTHED* ancact;  // current chunk (where the search for a free item starts)
    LONG anctot;     // items in all chunks
    LONG ancavl;     // items available
    UINT anclst;     // chunks
    UINT anclav;     // chunks with at least one available item
};

// Header in front of a chunk's items.  Every item slot starts with a pointer
// back to its chunk header; the caller gets the address after it.  A returned
// item uses its first word as the link of the chunk's stack (LSTITM).
struct LSTITM {
    LSTITM* lstlnk;
};
struct LSTHED {
    LSTHED* hedprv;
    LSTHED* hednxt;
    LSTANC* hedanc;
    LSTITM* hedstk;
    unsigned char* hednew;
    UCOUNT hedcnt;   // never-used items left
    UCOUNT hedtot;   // items in the chunk
    UCOUNT hedavl;   // items available in the chunk
    UCOUNT hedrsv;
};

// Item sizes and items per chunk of the 22 lists.  The item sizes are those
// of the format's 32-bit build; on this platform a list that holds one of the
// engine's records is raised to at least the record's size (lstsiz[15] by the
// node cache, 16 and 17 by the initialisation).  Item sizes are kept
// multiples of 8 so that items stay aligned for pointers.
extern UCOUNT lstsiz[LIST_COUNT];
extern VRLEN lstcnt[LIST_COUNT];
extern LSTANC ctlist[LIST_COUNT];
extern bool setlstflg;   // set after the first ctsetlst of the process

// Sets lists 20 and 21 and the chunk sizes (once per initialisation).
void ctsetlst(VRLEN node_item_size, VRLEN data_block_size, UCOUNT index_buffers,
              UCOUNT data_buffers);
// A zero-filled item of list L, or NULL with uerr_cod 68.
void* ctgetlst(NINT list);
// Returns an item to its list.
void ctputlst(void* item, NINT list);
// Frees every chunk of every list and clears the anchors (shutdown).
void ctfreelsts();
// Asks the system to back the chunks of the given lists with large pages
// where it offers them (the caches' buffers: reads spread over them then
// miss the processor's address translation far less often).  Only advice,
// for chunks that together span several large pages; no byte changes.
void ctlarge_pages(const NINT* lists, int count);

// Size-class allocator: a zero-filled block of at least size bytes (NULL for
// size 0); blocks of up to 2048 bytes come from lists 2 to 9.  The requested
// size is kept in front of the block (the first 4 bytes of an 8-byte prefix,
// 8 so that the caller's bytes stay aligned for pointers).
void* ctgetmem(VRLEN size);
void ctputmem(void* block);
void ctputmemn(void** pointer);
// The list a ctgetmem request of size bytes is taken from (-1: the heap).
NINT ctmemlist(VRLEN size);

// ---------------------------------------------------------------------------
// The file-number table
// ---------------------------------------------------------------------------
// ctfcbhdr[n] is the control block of file number n (ct_mxfil entries); the
// blocks are also chained in number order through nxtfcb, starting at ct_key.
extern CTFILE** ctfcbhdr;
extern CTFILE* ct_key;

// States of a file number (CTFILE::chnacs).
inline constexpr TEXT FILE_FREE = 'n';
inline constexpr TEXT FILE_OPEN = 'y';
inline constexpr TEXT FILE_VIRTUAL = 'v';  // open but its handle given back
inline constexpr TEXT FILE_MEMBER_NEW = 'm';  // member of an index being created, not yet defined
inline constexpr TEXT FILE_SPECIAL = 's';  // special work file outside the table

// First number of a free block of member count + 1 numbers (+1 with mode
// 0x200); -46 or -47 with uerr_cod, isam_err and isam_fil set.
COUNT filrng(COUNT first, COUNT members, COUNT mode);
// Lower number of the highest pair of free neighbours below limit, or -1.
COUNT ctrvrng(COUNT limit);
// Opens the superfile host of a member name at a free pair of numbers.
COUNT cthstopn(COUNT member_filno, const char* member_name, COUNT mode);

// ---------------------------------------------------------------------------
// Small helpers
// ---------------------------------------------------------------------------
COUNT iTMPNAME(char* buf, VRLEN size);
// Copies at most size - 1 characters and terminates (size 0 copies nothing);
// a NULL source fills size zero bytes.
void cpynbuf(char* dest, const char* src, UINT size);
// Copy count bytes and advance the pointer by count.
void cpylod(unsigned char** dest, const void* src, VRLEN count);
void cpysrc(void* dest, const unsigned char** src, VRLEN count);
// Reverses count bytes in place.
void revobj(void* bytes, COUNT count);
void ctmakid(LONG* fileid, LONG* servid, LONG* timeid, const CTFILE* ctnum);
COUNT cnvdltfil(const char* name);
