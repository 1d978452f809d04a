// Read-only mappings of data files, through which the data cache loads the
// blocks it misses without a system call each.  A mapping belongs to the
// file's handle: it is made on the first miss, made again when the file has
// grown well past it, and dropped when the handle is closed (also by a
// virtual close).  A block is served from the mapping only when it and the
// first byte of the page after it lie inside the mapping; everything else
// (growth, the last page of the file, a file without a handle) is read as
// before.  A file that another process shortened faults in the mapping; the
// fault is caught and the block is read instead, which reports the bytes
// that remain.
#pragma once

#include "engine/engine.h"

struct CTFILE;

// Copies count bytes at position of the file (its own handle, no member)
// into buffer from the file's mapping; false when the mapping cannot serve
// them, and the caller reads them.
bool file_map_read(CTFILE* file, LONG position, void* buffer, VRLEN count);
// Drops the file's mapping (before its handle is closed).
void file_map_drop(CTFILE* file);
