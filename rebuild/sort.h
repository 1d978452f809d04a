// External merge sort of fixed-length records, used by the index rebuild to
// bring the keys of a whole data file into ascending order within a fixed,
// small amount of memory.
//
// Records are compared as unsigned bytes over their whole length.  The sort
// fills its memory blocks, sorts the record pointers in memory and writes each
// sorted batch as a run into a work file; it merges runs of one size as soon
// as a merge width's worth of them exist (so every record is written about
// once per power of the merge width in the number of runs), and hands the
// records back by merging the remaining runs on the fly.  No merge reads more
// than width - 1 runs, so at most width work files are open at once.  When
// all records fit in memory no work file is written.
//
// Work files are engine data files in the current directory named
// "sw" + 6 hexadecimal digits + ".00" + the run letter ("X" for the output of
// an intermediate merge).  They are created exclusively (an existing file of
// that name is never opened or written; the next free name is taken) and
// removed when the sort ends, on every path.
//
// Status codes: an operation that ends with status s also sets uerr_cod to
// s + 370, except status 1 at the normal end.
#pragma once

#include "engine/engine.h"

// Status codes of the sort.
enum : COUNT {
    SORT_END = 1,                // no record left (not an error)
    SORT_DELETE_FAILED = 101,    // a run work file cannot be deleted at close
    SORT_NO_FILL_BLOCK = 107,    // no memory block to fill
    SORT_PUT_NOT_OPEN = 108,     // record put into a sort that is not open
    SORT_PUT_AFTER_GET = 109,    // record put after retrieval began
    SORT_RECORD_TOO_BIG = 110,   // a record does not fit into an empty memory block
    SORT_GET_NOT_OPEN = 111,     // record asked for from a sort that is not open
    SORT_NO_MEMORY = 112,        // no memory for blocks of at least the record length
    SORT_NO_RUN_RECORD = 113,    // no run has a record when the smallest is asked for
    SORT_RUN_OPEN = 114,         // a run work file cannot be opened for merging
    SORT_MERGE_CREATE = 115,     // the merge output work file cannot be created
    SORT_OUTPUT_TOO_SMALL = 116, // a record is larger than the empty output buffer
    SORT_RUN_READ = 117,         // a run cannot be read before its end
    SORT_RUN_SHORT = 118,        // a run buffer came back short before the run's end
    SORT_REREAD_BEFORE = 119,    // re-reading a straddling record would start before the run
    SORT_MERGE_CLOSE = 120,      // the merge output cannot be closed
    SORT_RUN_CLOSE = 121,        // a merged run cannot be closed
    SORT_RUN_DELETE = 122,       // a merged run cannot be deleted
    SORT_MERGE_RENAME = 123,     // the merge output cannot take the merged runs' name
    SORT_WRITE_CLOSE = 124,      // a run work file cannot be closed after writing
    SORT_WORK_FILE = 125,        // no file number for a work file, or it cannot be created
    SORT_WRITE = 126,            // a write to a work file failed or was short
};
// uerr_cod = status + SORT_ERROR_BASE.
inline constexpr COUNT SORT_ERROR_BASE = 370;
// uerr_cod when not even the control block can be allocated.
inline constexpr COUNT SORT_CONTROL_NO_MEMORY = 482;

inline constexpr int SORT_MAX_WIDTH = 8;
// Runs that can exist at once: one per run letter.
inline constexpr int SORT_MAX_RUNS = 30;
inline constexpr int SORT_MIN_WIDTH = 3;
// The rebuild opens its sorts with this merge width.
inline constexpr int SORT_REBUILD_WIDTH = 5;

// Memory: the block size is SORT_MEMORY_BUDGET / (width + 5), or the
// engine's sort memory setting (cts_sort_m) when that is smaller.  A setting
// of SORT_LARGEST_BLOCK (the narrowest width's quotient) caps no block.
inline constexpr LONG SORT_MEMORY_BUDGET = 1024000;
inline constexpr LONG SORT_LARGEST_BLOCK = SORT_MEMORY_BUDGET / (SORT_MIN_WIDTH + 5);

// Record counts from which the in-memory sort switches from the Shell sort to
// the quicksort, and below which a quicksort range is finished by insertion.
inline constexpr int SORT_SHELL_LIMIT = 1000;
inline constexpr int SORT_INSERTION_LIMIT = 8;

// Work files: "sw" + 6 hex digits + ".00" + letter, and their record layout.
//
//   offset  size  contents
//   0       128   engine data file header (record length 128, extension 0,
//                 mode 0x1800: no resources)
//   128     n*L   the run's records back to back in ascending order, each the
//                 sort's record length L, without marks
inline constexpr LONG SORT_RUN_START = 128;
inline constexpr int SORT_WORK_NAME_LENGTH = 12;   // "sw876543.001"

// Control block of one open sort.  It lives in memory only and is owned by
// the sort: sort_get's normal end and sort_close release it.
//
// Runs form a stack in the order they were made (run i is named by the i-th
// run letter); each has a size class: 0 for a run written from memory, one
// more than its inputs' for the output of a merge of one class.  A merge
// always takes the runs from some index to the top of the stack, so the
// classes never grow towards the top.  During a merge the k-th merged run
// (counting from the first merged one) is read through memory block k.
struct sort_control {
    LONG out_pos;                        // write position in the current output work file
    LONG merge_pos[SORT_MAX_WIDTH];      // read position of each merged run
    LONG run_end[SORT_MAX_RUNS];         // end of the bytes written to each run
    UTEXT** pointers;                    // record pointer table
    UTEXT* out_buf;                      // output buffer (one block size)
    UTEXT* blocks[SORT_MAX_WIDTH];       // memory blocks, one per unit of merge width
    UTEXT* fill_block;                   // the block being filled
    UTEXT* merge_cur[SORT_MAX_WIDTH];    // current record of each merged run, null when exhausted

    NINT next_out;        // in memory: next record to hand out
    NINT held;            // records held in memory
    NINT fill_used;       // bytes used in the fill block
    NINT next_block;      // next block to fill
    NINT last_block;      // index of the last block
    NINT block_size;

    NINT merge_first;                    // run index of the first merged run
    NINT merge_count;                    // number of runs being merged
    NINT merge_bytes[SORT_MAX_WIDTH];    // bytes read into each merged run's buffer

    NINT capacity;        // pointer table capacity in records
    NINT width;           // merge width
    NINT out_used;        // bytes used in the output buffer
    NINT out_size;        // size of the output buffer
    NINT reclen;          // record length
    COUNT status;         // first error status, 0 for none
    NINT runs;            // number of runs
    COUNT out_filno;      // file number of the open output work file, -1 for none
    COUNT merge_filno[SORT_MAX_WIDTH];   // file number of each open merged run, -1 for none
    NINT last_slot;       // merged run whose record was handed out last
    NINT run_class[SORT_MAX_RUNS];       // size class of each run

    // Names: each run keeps the 6-digit stem it was created under (a stem is
    // taken again when its name is already in use), the merge output its own.
    ULONG run_stem[SORT_MAX_RUNS];
    ULONG out_stem;
    ULONG next_stem;      // next stem to try for a new work file
    bool run_exists[SORT_MAX_RUNS];      // the run's work file exists
    bool out_exists;                     // the merge output work file exists
    char name[SORT_WORK_NAME_LENGTH + 4];  // where names are composed

    bool merge_last_buffer[SORT_MAX_WIDTH];  // the merged run's buffer holds its last part

    bool got_first;       // retrieval has produced its first record
    bool all_in_memory;   // no run was written: records are handed out from memory
    bool merging;         // an intermediate merge is running
    bool final_merge;     // the final merge has started
    bool output_ended;    // the end of the output is reached
    bool open;            // the sort is open
    bool retrieving;      // records are being retrieved: no more may be put
};

// Opens a sort of records of reclen bytes with the given merge width (values
// above 8 are taken as 8, below 3 as 3).  Returns the handle, or null with
// uerr_cod set (482: no memory; also for a record length below 1).
sort_control* sort_open(NINT reclen, NINT width);
// Puts one record (reclen bytes): 0 or the status.
COUNT sort_put(sort_control* sort, const void* record);
// Copies the next record in ascending order into buffer: 0; 1 when no record
// is left (the sort has then released its memory, work files and handle and
// must not be used again); or the status of an error.
COUNT sort_get(sort_control* sort, void* buffer);
// Ends a sort that has not come to its end: closes its open work files,
// deletes every work file, releases memory and handle.  Returns the status
// held by the sort (101 when a work file could not be deleted and no other
// status was held).  A null handle gives 0.
COUNT sort_close(sort_control* sort);

// Composes the work file name of a stem and a run index (-1 for the merge
// output "X") into buffer (at least SORT_WORK_NAME_LENGTH + 1 bytes): "sw",
// the low 6 hexadecimal digits of stem from the lowest digit up, ".00" and
// the run letter.
void sort_work_name(char* buffer, ULONG stem, NINT run);

// Sorts a table of record pointers in memory (only the pointers move):
// Shell sort below 1000 records, quicksort from 1000 on.
void sort_pointer_table(UTEXT** table, NINT count, NINT reclen);

// Where the sort takes and returns its memory.  The engine's allocator by
// default; tests replace it to simulate a shortage.
using sort_allocate_fn = void* (*)(VRLEN size);
using sort_release_fn = void (*)(void* block);
extern sort_allocate_fn sort_allocate;
extern sort_release_fn sort_release;
