// The database engine's one interface header.
//
// Everything a program of the suite needs from the engine is declared here:
// the integer types, the error cells, the error codes, the file-set
// description records and the upper-case calls.  The engine's internal
// routines (lower-case names) are declared in the module headers beside
// their sources and are used only inside engine/ and by rebuild/.
//
// The header is organised in sections, one per layer of the engine; each
// layer adds its declarations to its own section.
#pragma once

#include <cstdint>

// ---------------------------------------------------------------------------
// Integer and text types
// ---------------------------------------------------------------------------
// Never `long`: it is 64 bits here, and every width below is fixed by the
// file format or by the calls' contracts.
using COUNT = int16_t;     // error codes, file numbers, key numbers, counts, modes
using UCOUNT = uint16_t;   // record length, node size, extension size
using LONG = int32_t;      // byte positions, record counts, serial numbers
using ULONG = uint32_t;    // resource types and numbers
using VRLEN = int32_t;     // lengths of variable-length records and buffers
using POINTER = int32_t;   // byte position in a file
using TEXT = char;         // key values, names, one-byte header flags (signed here)
using UTEXT = unsigned char;  // pad byte, flavour and alignment bytes
using NINT = int32_t;      // the natural signed integer of the build
using UINT = uint32_t;     // the natural unsigned integer of the build
using RNDFILE = int;       // operating-system file handle

// ---------------------------------------------------------------------------
// Error cells (process-wide, 0 at start)
// ---------------------------------------------------------------------------
extern COUNT uerr_cod;   // code of the last failure of any engine routine
extern COUNT isam_err;   // code of the last failure of an ISAM-level routine
extern COUNT isam_fil;   // file number that belongs to isam_err
extern COUNT sysiocod;   // operating-system error number of the last failed I/O

// ---------------------------------------------------------------------------
// Section: types, error codes, fatal errors and the status log
// ---------------------------------------------------------------------------

// ---------------------------------------------------------------------------
// Section: memory and the file-number table
// ---------------------------------------------------------------------------

// ---------------------------------------------------------------------------
// Section: files: open, close, create, delete, initialisation
// ---------------------------------------------------------------------------

// ---------------------------------------------------------------------------
// Section: data records (fixed- and variable-length), superfile members
// ---------------------------------------------------------------------------

// ---------------------------------------------------------------------------
// Section: keys and indexes
// ---------------------------------------------------------------------------

// ---------------------------------------------------------------------------
// Section: resources, definition blocks, schemas
// ---------------------------------------------------------------------------

// ---------------------------------------------------------------------------
// Section: ISAM file sets, records, sets, batches, parameter files
// ---------------------------------------------------------------------------
