// Mappings of the engine's files, through which the caches load the blocks
// and nodes they miss, and the node cache writes back the nodes it changed
// over bytes the file already holds, without a system call each.  A mapping belongs to the
// file's handle: it is made on the first miss, made again when the file has
// grown well past it, and dropped when the handle is closed (also by a
// virtual close).  A block is served from the mapping only when the pages
// it lies in are wholly inside the mapping, and the last of them is still
// wholly inside the file: its last byte is not 0, or, where it is 0, the
// first byte of the page after it lies in the file too.  Everything else
// (growth, the end of the file, a file without a handle) is read as before.
// A file that another process shortened faults in the mapping past its new
// end and reads 0 past it inside its last page; the block is then read
// instead, which reports the bytes that remain.
#pragma once

#include "engine/engine.h"

struct CTFILE;

// Copies count bytes at position of the file (its own handle, no member)
// into buffer from the file's mapping; false when the mapping cannot serve
// them, and the caller reads them.
bool file_map_read(CTFILE* file, LONG position, void* buffer, VRLEN count);
// The same for count bytes at position inside the span of span bytes at
// span_at, true only when the file also holds the whole span.
bool file_map_read_part(CTFILE* file, LONG span_at, VRLEN span, LONG position, void* buffer,
                        VRLEN count);
// Copies count bytes from buffer over the file's bytes at position through
// its mapping, when the mapping is writable and holds them and the page
// after them: the bytes reach the file as a positioned write's would, without
// a system call.  False when the mapping cannot take them, and the caller
// writes them (growth, the last page, a read-only handle, a fault).
bool file_map_write(CTFILE* file, LONG position, const void* buffer, VRLEN count);
// Asks the processor to fetch the file's count bytes at position and the
// byte that checks them, where the mapping holds them; never faults.
void file_map_prefetch(const CTFILE* file, LONG position, VRLEN count);
// Drops the file's mapping (before its handle is closed).
void file_map_drop(CTFILE* file);
