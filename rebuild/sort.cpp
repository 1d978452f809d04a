// External merge sort (see sort.h).
//
// Memory, fixed at open:
//   block size  B = min(1024000 / (width + 5), cts_sort_m)
//   width blocks of B bytes (filled with records; during a merge each run is
//                 read through the block of its own index)
//   output buffer of B bytes (writes runs and the merge output)
//   pointer table of min(4 B, cts_sort_m) bytes: a quarter of its bytes in
//                 record pointers (the format's pointers were 4 bytes)
// When an allocation fails everything of that attempt is released and B is
// halved; below the record length the sort gives up (112).
//
// Runs and merges:
//   A full memory (no block or no pointer left) is sorted and written as the
//   next run, of size class 0, on top of the stack of runs.  Whenever the top
//   width - 1 runs are of one class they are merged into the "X" work file,
//   closed and deleted, and "X" takes the name of the first of them: one run
//   of the next class, and the number of runs becomes that run's index + 1.
//   So a record is rewritten once per class it climbs, about log(runs) /
//   log(width - 1) times, and at most width - 2 runs of each class wait.
//   Should every run letter be taken, the top width - 1 runs are merged
//   whatever their classes.
//   When retrieval begins, the top runs are merged until width - 1 remain
//   (the first merge takes just enough of the smallest ones that every later
//   one is a full merge); the final merge runs over those and hands the
//   records to the caller.  Among equal records the one from the later run
//   comes first.
#include "rebuild/sort.h"

#include "engine/rebuild_access.h"

#include <cerrno>
#include <cstring>

namespace {

// Work file creation: record length, extension size and mode (no resources,
// 0x1000 as the engine's own work file), and the mode runs are opened with.
constexpr UCOUNT WORK_RECLEN = 128;
constexpr UCOUNT WORK_EXTENSION = 0;
constexpr COUNT WORK_CREATE_MODE = 0x1800;
constexpr COUNT WORK_OPEN_MODE = 0x1000;
// How many stems a new work file tries before the creation counts as failed.
constexpr int WORK_NAME_ATTEMPTS = 64;
constexpr const char RUN_LETTERS[] = "123456789ABCDEFGHIJKLMNOPQRSTU";
constexpr const char HEX_DIGITS[] = "0123456789ABCDEF";

COUNT set_status(sort_control* sort, COUNT status) {
    if (sort->status == 0) {
        sort->status = status;
    }
    uerr_cod = static_cast<COUNT>(status + SORT_ERROR_BASE);
    return status;
}

// Unsigned byte comparison over the record length.
inline int compare_records(const UTEXT* a, const UTEXT* b, NINT reclen) {
    return std::memcmp(a, b, static_cast<size_t>(reclen));
}

// ---------------------------------------------------------------------------
// Memory
// ---------------------------------------------------------------------------

void release_memory(sort_control* sort) {
    for (NINT i = 0; i < SORT_MAX_WIDTH; ++i) {
        if (sort->blocks[i] != nullptr) {
            sort_release(sort->blocks[i]);
            sort->blocks[i] = nullptr;
        }
    }
    if (sort->out_buf != nullptr) {
        sort_release(sort->out_buf);
        sort->out_buf = nullptr;
    }
    if (sort->pointers != nullptr) {
        sort_release(sort->pointers);
        sort->pointers = nullptr;
    }
}

// One attempt at the memory for block size B: true when every piece came.
bool allocate_memory(sort_control* sort, NINT block_size, NINT sort_memory) {
    NINT table_bytes = 4 * block_size;
    if (table_bytes > sort_memory) {
        table_bytes = sort_memory;
    }
    NINT capacity = table_bytes / 4;
    sort->out_buf = static_cast<UTEXT*>(sort_allocate(block_size));
    sort->pointers = capacity > 0 ? static_cast<UTEXT**>(sort_allocate(
                                        static_cast<VRLEN>(capacity * sizeof(UTEXT*))))
                                  : nullptr;
    bool complete = sort->out_buf != nullptr && sort->pointers != nullptr;
    for (NINT i = 0; complete && i < sort->width; ++i) {
        sort->blocks[i] = static_cast<UTEXT*>(sort_allocate(block_size));
        complete = sort->blocks[i] != nullptr;
    }
    if (!complete) {
        release_memory(sort);
        return false;
    }
    sort->block_size = block_size;
    sort->out_size = block_size;
    sort->capacity = capacity;
    return true;
}

void start_filling(sort_control* sort) {
    sort->fill_block = sort->blocks[0];
    sort->next_block = 1;
    sort->fill_used = 0;
    sort->held = 0;
}

// ---------------------------------------------------------------------------
// Work files
// ---------------------------------------------------------------------------

const char* work_name(sort_control* sort, ULONG stem, NINT run) {
    sort_work_name(sort->name, stem, run);
    return sort->name;
}

// Creates a new work file exclusively under the first free name from
// next_stem on; a name in use (another sort's or a leftover file) is never
// opened, only skipped.  Returns the file number, or -1 when no number is
// free or the file cannot be created.
COUNT create_work_file(sort_control* sort, NINT run, ULONG* stem_out) {
    COUNT filno = AVLFILNUM(1);
    if (filno < 0) {
        return -1;
    }
    for (int attempt = 0; attempt < WORK_NAME_ATTEMPTS; ++attempt) {
        ULONG stem = sort->next_stem++;
        const char* name = work_name(sort, stem, run);
        sysiocod = 0;
        if (CREDAT(filno, name, WORK_RECLEN, WORK_EXTENSION, WORK_CREATE_MODE) == 0) {
            *stem_out = stem;
            return filno;
        }
        COUNT code = uerr_cod;
        if (drop_cached_blocks(filno)) {
            // Created by us but its creation image could not be written:
            // its cached blocks are of no use, the file goes again.
            if (DELFIL(filno) != 0) {
                delete_file_named(name);
            }
            uerr_cod = code;
            return -1;
        }
        uerr_cod = code;
        if (sysiocod != EEXIST) {
            return -1;
        }
    }
    return -1;
}

// Writes the output buffer at the output position: 0 or 126.
COUNT flush_output(sort_control* sort) {
    if (sort->out_used == 0) {
        return 0;
    }
    LONG done = 0;
    COUNT rc = write_file_direct(sort->out_filno, sort->out_pos, sort->out_buf, sort->out_used, &done);
    if (rc != 0 || done != sort->out_used) {
        return set_status(sort, SORT_WRITE);
    }
    sort->out_pos += sort->out_used;
    sort->out_used = 0;
    return 0;
}

// Appends one record to the output through the output buffer.
COUNT output_record(sort_control* sort, const UTEXT* record) {
    if (sort->out_used + sort->reclen > sort->out_size) {
        if (sort->out_used == 0) {
            return set_status(sort, SORT_OUTPUT_TOO_SMALL);
        }
        COUNT rc = flush_output(sort);
        if (rc != 0) {
            return rc;
        }
    }
    std::memcpy(sort->out_buf + sort->out_used, record, static_cast<size_t>(sort->reclen));
    sort->out_used += sort->reclen;
    return 0;
}

// Closes a work file number held in *filno (if any); false when the close
// failed.
bool close_work_file(COUNT* filno) {
    if (*filno < 0) {
        return true;
    }
    COUNT rc = CLSFIL(*filno, 0);
    if (rc != 0) {
        // Whatever could not be written is of no use to a work file that
        // goes anyway: drop its cached blocks so that the number comes free.
        if (drop_cached_blocks(*filno)) {
            CLSFIL(*filno, 0);
        }
    }
    *filno = -1;
    return rc == 0;
}

// ---------------------------------------------------------------------------
// Reading runs during a merge
// ---------------------------------------------------------------------------

// Refills the buffer of merged run slot k (run merge_first + k) from its
// read position; fewer bytes than a block mark the run's last buffer, none
// mark it exhausted.
COUNT refill_run(sort_control* sort, NINT k) {
    NINT want = sort->block_size;
    LONG left = sort->run_end[sort->merge_first + k] - sort->merge_pos[k];
    if (left <= want) {
        want = left;
        sort->merge_last_buffer[k] = true;
    }
    sort->merge_bytes[k] = 0;
    if (want <= 0) {
        sort->merge_cur[k] = nullptr;
        return 0;
    }
    LONG done = 0;
    COUNT rc = read_file_direct(sort->merge_filno[k], sort->merge_pos[k], sort->blocks[k], want, &done);
    if (rc != 0 && done <= 0) {
        return set_status(sort, SORT_RUN_READ);
    }
    if (done != want) {
        return set_status(sort, SORT_RUN_SHORT);
    }
    sort->merge_pos[k] += done;
    sort->merge_bytes[k] = done;
    sort->merge_cur[k] = sort->blocks[k];
    if (sort->merge_bytes[k] < sort->reclen) {
        sort->merge_cur[k] = nullptr;
    }
    return 0;
}

// Moves merged run slot k to its next record.  A record that would cross
// the end of a full buffer is read again from its start.
COUNT advance_run(sort_control* sort, NINT k) {
    UTEXT* next = sort->merge_cur[k] + sort->reclen;
    UTEXT* end = sort->blocks[k] + sort->merge_bytes[k];
    if (next + sort->reclen <= end) {
        sort->merge_cur[k] = next;
        return 0;
    }
    if (sort->merge_last_buffer[k]) {
        sort->merge_cur[k] = nullptr;
        return 0;
    }
    LONG partial = static_cast<LONG>(end - next);
    if (sort->merge_pos[k] - partial < SORT_RUN_START) {
        return set_status(sort, SORT_REREAD_BEFORE);
    }
    sort->merge_pos[k] -= partial;
    return refill_run(sort, k);
}

// Opens runs first..runs-1 (at most width - 1 of them) for merging and fills
// their buffers.
COUNT open_runs(sort_control* sort, NINT first) {
    sort->merge_first = first;
    sort->merge_count = sort->runs - first;
    for (NINT k = 0; k < sort->merge_count; ++k) {
        const NINT i = first + k;
        sort->merge_cur[k] = nullptr;
        COUNT filno = AVLFILNUM(1);
        if (filno < 0) {
            return set_status(sort, SORT_RUN_OPEN);
        }
        if (OPNFIL(filno, work_name(sort, sort->run_stem[i], i), WORK_OPEN_MODE) != 0) {
            return set_status(sort, SORT_RUN_OPEN);
        }
        sort->merge_filno[k] = filno;
        sort->merge_pos[k] = SORT_RUN_START;
        sort->merge_last_buffer[k] = false;
        COUNT rc = refill_run(sort, k);
        if (rc != 0) {
            return rc;
        }
    }
    return 0;
}

// The merged run slot with the smallest current record; of equal records
// the later run's.  -1 when no merged run has a record left.
NINT smallest_run(const sort_control* sort) {
    NINT best = -1;
    for (NINT k = 0; k < sort->merge_count; ++k) {
        if (sort->merge_cur[k] == nullptr) {
            continue;
        }
        if (best < 0 ||
            compare_records(sort->merge_cur[k], sort->merge_cur[best], sort->reclen) <= 0) {
            best = k;
        }
    }
    return best;
}

// Closes the merged runs and deletes them.
COUNT remove_merged_runs(sort_control* sort, COUNT close_status, COUNT delete_status) {
    COUNT result = 0;
    for (NINT k = 0; k < sort->merge_count; ++k) {
        const NINT i = sort->merge_first + k;
        if (!close_work_file(&sort->merge_filno[k]) && result == 0) {
            result = set_status(sort, close_status);
        }
        if (sort->run_exists[i]) {
            if (delete_file_named(work_name(sort, sort->run_stem[i], i)) != 0 && result == 0) {
                result = set_status(sort, delete_status);
            }
            sort->run_exists[i] = false;
        }
        sort->merge_cur[k] = nullptr;
    }
    sort->merge_count = 0;
    return result;
}

// ---------------------------------------------------------------------------
// Runs and the intermediate merge
// ---------------------------------------------------------------------------

// Merges runs first..runs-1 into one run of the given class under the name
// of run first.
COUNT merge_runs(sort_control* sort, NINT first, NINT merged_class) {
    sort->merging = true;

    // 1. The "X" output.
    ULONG stem = 0;
    COUNT filno = create_work_file(sort, -1, &stem);
    if (filno < 0) {
        return set_status(sort, SORT_MERGE_CREATE);
    }
    sort->out_filno = filno;
    sort->out_stem = stem;
    sort->out_exists = true;
    sort->out_pos = SORT_RUN_START;
    sort->out_used = 0;

    // 2. Merge the runs into it.
    COUNT rc = open_runs(sort, first);
    if (rc != 0) {
        return rc;
    }
    for (NINT k = smallest_run(sort); k >= 0; k = smallest_run(sort)) {
        rc = output_record(sort, sort->merge_cur[k]);
        if (rc == 0) {
            rc = advance_run(sort, k);
        }
        if (rc != 0) {
            return rc;
        }
    }
    rc = flush_output(sort);
    if (rc != 0) {
        return rc;
    }
    LONG merged_end = sort->out_pos;
    if (!close_work_file(&sort->out_filno)) {
        return set_status(sort, SORT_MERGE_CLOSE);
    }

    // 3. Remove the merged runs; "X" takes the first one's name.
    rc = remove_merged_runs(sort, SORT_RUN_CLOSE, SORT_RUN_DELETE);
    if (rc != 0) {
        return rc;
    }
    char target[sizeof sort->name];
    sort_work_name(target, sort->run_stem[first], first);
    if (rename_file_named(work_name(sort, sort->out_stem, -1), target) != 0) {
        return set_status(sort, SORT_MERGE_RENAME);
    }
    sort->out_exists = false;
    sort->run_exists[first] = true;
    sort->run_end[first] = merged_end;
    sort->run_class[first] = merged_class;
    sort->runs = first + 1;
    sort->merging = false;
    return 0;
}

// Merges the top `count` runs: one class higher when they are all of one
// class, else of the class of the first (the largest) of them.
COUNT merge_top_runs(sort_control* sort, NINT count) {
    const NINT first = sort->runs - count;
    NINT merged_class = sort->run_class[first];
    bool one_class = true;
    for (NINT i = first + 1; i < sort->runs; ++i) {
        one_class = one_class && sort->run_class[i] == merged_class;
    }
    return merge_runs(sort, first, one_class ? merged_class + 1 : merged_class);
}

// True when the top width - 1 runs are of one class.
bool top_runs_of_one_class(const sort_control* sort) {
    const NINT fan_in = sort->width - 1;
    if (sort->runs < fan_in) {
        return false;
    }
    const NINT first = sort->runs - fan_in;
    for (NINT i = first + 1; i < sort->runs; ++i) {
        if (sort->run_class[i] != sort->run_class[first]) {
            return false;
        }
    }
    return true;
}

// Writes the sorted memory as the next run.
COUNT write_run(sort_control* sort) {
    NINT run = sort->runs;
    ULONG stem = 0;
    COUNT filno = create_work_file(sort, run, &stem);
    if (filno < 0) {
        return set_status(sort, SORT_WORK_FILE);
    }
    sort->runs += 1;
    sort->run_stem[run] = stem;
    sort->run_exists[run] = true;
    sort->run_class[run] = 0;
    sort->out_filno = filno;
    sort->out_pos = SORT_RUN_START;
    sort->out_used = 0;
    for (NINT k = 0; k < sort->held; ++k) {
        COUNT rc = output_record(sort, sort->pointers[k]);
        if (rc != 0) {
            return rc;
        }
    }
    COUNT rc = flush_output(sort);
    if (rc != 0) {
        return rc;
    }
    sort->run_end[run] = sort->out_pos;
    if (!close_work_file(&sort->out_filno)) {
        return set_status(sort, SORT_WRITE_CLOSE);
    }
    return 0;
}

// Merges the top runs until no more than width - 1 are left for the final
// merge.  Each merge of k runs removes k - 1 of them; the first takes just
// as many of the smallest runs that all later merges are full ones.
COUNT reduce_runs_for_final_merge(sort_control* sort) {
    const NINT fan_in = sort->width - 1;
    if (sort->runs > fan_in) {
        const NINT excess = sort->runs - fan_in;
        COUNT rc = merge_top_runs(sort, (excess - 1) % (fan_in - 1) + 2);
        if (rc != 0) {
            return rc;
        }
    }
    while (sort->runs > fan_in) {
        COUNT rc = merge_top_runs(sort, fan_in);
        if (rc != 0) {
            return rc;
        }
    }
    return 0;
}

// Flushes the memory: sorts it and either keeps it for retrieval (no run
// written yet) or writes it as a run and merges whatever a merge width's
// worth of one class has gathered.
COUNT flush_memory(sort_control* sort) {
    sort_pointer_table(sort->pointers, sort->held, sort->reclen);
    if (sort->retrieving && sort->runs == 0) {
        sort->all_in_memory = true;
        sort->next_out = 0;
        return 0;
    }
    if (sort->held > 0) {
        COUNT rc = write_run(sort);
        if (rc != 0) {
            return rc;
        }
    }
    // The memory is free again: its blocks serve the merges.  A stack that
    // holds a run under every letter makes room for the next one.
    while (top_runs_of_one_class(sort) || sort->runs >= SORT_MAX_RUNS) {
        COUNT rc = merge_top_runs(sort, sort->width - 1);
        if (rc != 0) {
            return rc;
        }
    }
    start_filling(sort);
    return 0;
}

// Closes every open work file and deletes every work file that exists.
// Returns 0, or 101 when a file could not be deleted (it stays recorded, so
// that a later call can try again).
COUNT remove_work_files(sort_control* sort) {
    COUNT result = 0;
    close_work_file(&sort->out_filno);
    for (NINT k = 0; k < SORT_MAX_WIDTH; ++k) {
        close_work_file(&sort->merge_filno[k]);
        sort->merge_cur[k] = nullptr;
    }
    sort->merge_count = 0;
    for (NINT i = 0; i < SORT_MAX_RUNS; ++i) {
        if (sort->run_exists[i]) {
            if (delete_file_named(work_name(sort, sort->run_stem[i], i)) == 0) {
                sort->run_exists[i] = false;
            } else {
                result = SORT_DELETE_FAILED;
            }
        }
    }
    if (sort->out_exists) {
        if (delete_file_named(work_name(sort, sort->out_stem, -1)) == 0) {
            sort->out_exists = false;
        } else {
            result = SORT_DELETE_FAILED;
        }
    }
    return result;
}

// Releases the memory and the handle.
void free_sort(sort_control* sort) {
    release_memory(sort);
    sort->open = false;
    sort_release(sort);
}

// ---------------------------------------------------------------------------
// In-memory sort of the pointer table
// ---------------------------------------------------------------------------

inline bool greater(const UTEXT* a, const UTEXT* b, NINT reclen) {
    return compare_records(a, b, reclen) > 0;
}

inline void swap_entries(UTEXT** table, NINT a, NINT b) {
    UTEXT* t = table[a];
    table[a] = table[b];
    table[b] = t;
}

void shell_sort(UTEXT** table, NINT count, NINT reclen) {
    NINT gap = 1;
    while (gap <= count) {
        gap = 3 * gap + 1;
    }
    gap /= 3;
    for (; gap > 0; gap /= 3) {
        for (NINT i = gap; i < count; ++i) {
            for (NINT j = i; j >= gap && greater(table[j - gap], table[j], reclen); j -= gap) {
                swap_entries(table, j, j - gap);
            }
        }
    }
}

void insertion_sort(UTEXT** table, NINT first, NINT end, NINT reclen) {
    for (NINT i = first + 1; i < end; ++i) {
        for (NINT j = i; j > first && greater(table[j - 1], table[j], reclen); --j) {
            swap_entries(table, j, j - 1);
        }
    }
}

// Quicksort without recursion on half-open ranges; the larger part of a
// partition is pushed and the smaller one worked on, so 50 entries suffice.
void quick_sort(UTEXT** table, NINT count, NINT reclen) {
    constexpr int STACK_ENTRIES = 50;
    NINT stack_first[STACK_ENTRIES];
    NINT stack_end[STACK_ENTRIES];
    int depth = 0;
    stack_first[depth] = 0;
    stack_end[depth] = count;
    ++depth;
    while (depth > 0) {
        --depth;
        NINT first = stack_first[depth];
        NINT end = stack_end[depth];
        while (end - first >= SORT_INSERTION_LIMIT) {
            NINT last = end - 1;
            // Median of three at the first place: second <= first <= last.
            swap_entries(table, first, first + (end - first) / 2);
            if (greater(table[first + 1], table[last], reclen)) {
                swap_entries(table, first + 1, last);
            }
            if (greater(table[first], table[last], reclen)) {
                swap_entries(table, first, last);
            }
            if (greater(table[first + 1], table[first], reclen)) {
                swap_entries(table, first + 1, first);
            }
            const UTEXT* pivot = table[first];
            NINT left = first + 1;
            NINT right = last;
            for (;;) {
                while (compare_records(table[left], pivot, reclen) < 0) {
                    ++left;
                }
                while (compare_records(table[right], pivot, reclen) > 0) {
                    --right;
                }
                if (left >= right) {
                    break;
                }
                swap_entries(table, left, right);
                ++left;
                --right;
            }
            swap_entries(table, first, right);
            // Ranges [first, right) and [right + 1, end).
            if (right - first > end - (right + 1)) {
                stack_first[depth] = first;
                stack_end[depth] = right;
                first = right + 1;
            } else {
                stack_first[depth] = right + 1;
                stack_end[depth] = end;
                end = right;
            }
            ++depth;
        }
        insertion_sort(table, first, end, reclen);
    }
}

void* engine_allocate(VRLEN size) { return engine_memory(size); }
void engine_release(void* block) { engine_memory_free(block); }

}  // namespace

sort_allocate_fn sort_allocate = engine_allocate;
sort_release_fn sort_release = engine_release;

void sort_work_name(char* buffer, ULONG stem, NINT run) {
    char* p = buffer;
    *p++ = 's';
    *p++ = 'w';
    for (int digit = 0; digit < 6; ++digit) {
        *p++ = HEX_DIGITS[(stem >> (4 * digit)) & 0xF];
    }
    *p++ = '.';
    *p++ = '0';
    *p++ = '0';
    *p++ = run < 0 ? 'X' : RUN_LETTERS[run];
    *p = '\0';
}

void sort_pointer_table(UTEXT** table, NINT count, NINT reclen) {
    if (count < 2) {
        return;
    }
    if (count < SORT_SHELL_LIMIT) {
        shell_sort(table, count, reclen);
    } else {
        quick_sort(table, count, reclen);
    }
}

sort_control* sort_open(NINT reclen, NINT width) {
    if (width > SORT_MAX_WIDTH) {
        width = SORT_MAX_WIDTH;
    }
    if (width < SORT_MIN_WIDTH) {
        width = SORT_MIN_WIDTH;
    }
    if (reclen < 1) {
        uerr_cod = SORT_CONTROL_NO_MEMORY;
        return nullptr;
    }
    auto* sort = static_cast<sort_control*>(sort_allocate(sizeof(sort_control)));
    if (sort == nullptr) {
        uerr_cod = SORT_CONTROL_NO_MEMORY;
        return nullptr;
    }
    std::memset(sort, 0, sizeof *sort);
    sort->reclen = reclen;
    sort->width = width;
    sort->out_filno = -1;
    for (NINT k = 0; k < SORT_MAX_WIDTH; ++k) {
        sort->merge_filno[k] = -1;
    }
    sort->next_stem = static_cast<ULONG>(engine_clock());

    NINT memory_setting = sort_memory();
    NINT block_size = SORT_MEMORY_BUDGET / (width + 5);
    if (block_size >= memory_setting) {
        block_size = memory_setting;
    }
    while (!allocate_memory(sort, block_size, memory_setting)) {
        block_size /= 2;
        if (block_size < reclen || block_size < 1) {
            sort_release(sort);
            uerr_cod = static_cast<COUNT>(SORT_NO_MEMORY + SORT_ERROR_BASE);
            return nullptr;
        }
    }
    sort->last_block = width - 1;
    start_filling(sort);
    sort->open = true;
    return sort;
}

COUNT sort_put(sort_control* sort, const void* record) {
    if (sort == nullptr) {
        uerr_cod = static_cast<COUNT>(SORT_PUT_NOT_OPEN + SORT_ERROR_BASE);
        return SORT_PUT_NOT_OPEN;
    }
    if (!sort->open) {
        return set_status(sort, SORT_PUT_NOT_OPEN);
    }
    if (sort->status != 0) {
        return set_status(sort, sort->status);
    }
    if (sort->retrieving) {
        return set_status(sort, SORT_PUT_AFTER_GET);
    }
    for (;;) {
        if (sort->fill_block == nullptr) {
            return set_status(sort, SORT_NO_FILL_BLOCK);
        }
        if (sort->held < sort->capacity) {
            if (sort->fill_used + sort->reclen <= sort->block_size) {
                UTEXT* slot = sort->fill_block + sort->fill_used;
                std::memcpy(slot, record, static_cast<size_t>(sort->reclen));
                sort->pointers[sort->held++] = slot;
                sort->fill_used += sort->reclen;
                return 0;
            }
            if (sort->next_block <= sort->last_block) {
                sort->fill_block = sort->blocks[sort->next_block++];
                sort->fill_used = 0;
                continue;
            }
        }
        if (sort->held == 0) {
            return set_status(sort, SORT_RECORD_TOO_BIG);
        }
        COUNT rc = flush_memory(sort);
        if (rc != 0) {
            return rc;
        }
    }
}

COUNT sort_get(sort_control* sort, void* buffer) {
    if (sort == nullptr) {
        uerr_cod = static_cast<COUNT>(SORT_GET_NOT_OPEN + SORT_ERROR_BASE);
        return SORT_GET_NOT_OPEN;
    }
    if (!sort->open) {
        return set_status(sort, SORT_GET_NOT_OPEN);
    }
    if (sort->status != 0) {
        return set_status(sort, sort->status);
    }
    if (!sort->retrieving) {
        sort->retrieving = true;
        COUNT rc = flush_memory(sort);
        if (rc != 0) {
            return rc;
        }
        if (!sort->all_in_memory) {
            rc = reduce_runs_for_final_merge(sort);
            if (rc != 0) {
                return rc;
            }
            sort->final_merge = true;
            rc = open_runs(sort, 0);
            if (rc != 0) {
                return rc;
            }
            if (smallest_run(sort) < 0) {
                return set_status(sort, SORT_NO_RUN_RECORD);
            }
        }
    }

    const UTEXT* record = nullptr;
    if (sort->all_in_memory) {
        if (sort->next_out < sort->held) {
            record = sort->pointers[sort->next_out++];
        }
    } else {
        if (sort->got_first) {
            COUNT rc = advance_run(sort, sort->last_slot);
            if (rc != 0) {
                return rc;
            }
        }
        NINT k = smallest_run(sort);
        if (k >= 0) {
            record = sort->merge_cur[k];
            sort->last_slot = k;
        }
    }
    if (record == nullptr) {
        sort->output_ended = true;
        if (remove_work_files(sort) != 0) {
            // Every record came back but a work file stayed behind: the sort
            // stays open for sort_close, which tries again.
            return set_status(sort, SORT_DELETE_FAILED);
        }
        free_sort(sort);
        return SORT_END;
    }
    std::memcpy(buffer, record, static_cast<size_t>(sort->reclen));
    sort->got_first = true;
    return 0;
}

COUNT sort_close(sort_control* sort) {
    if (sort == nullptr) {
        return 0;
    }
    COUNT status = sort->status;
    COUNT saved = uerr_cod;
    COUNT rc = remove_work_files(sort);
    free_sort(sort);
    if (status == 0 && rc != 0) {
        uerr_cod = static_cast<COUNT>(rc + SORT_ERROR_BASE);
        return rc;
    }
    uerr_cod = status != 0 ? static_cast<COUNT>(status + SORT_ERROR_BASE) : saved;
    return status;
}
