// Reading loop records into the segments.  Each record names the loop's
// start and end segments by index and its level; the segments hold indexes
// until the segment window turns them into position keys.
#include "hierarchy/file_sets.h"
#include "hierarchy/hierarchy_record.h"
#include "hierarchy/loaders.h"
#include "hierarchy/toolkit_calls.h"

void load_loop_records(COUNT key3) {
    hierarchy_header* h = current_hierarchy;
    // 1-2. The set of name + "04" + 'S', in sequence order.
    unsigned char prefix[kSetPrefixLength];
    make_type_class_prefix(prefix, h->name, RECORD_LOOP, 'S');
    hierarchy_record r;
    int skipped = 0;
    COUNT rc = FRSSET(key3, prefix, r.bytes, kSetPrefixLength);
    while (rc == 0) {
        // 3. Records that name no segment of the hierarchy, an end that does
        //    not follow the start, or a level the segments cannot hold, are
        //    skipped (a damaged or foreign file).
        const COUNT start = record_s16(r, loop_field::start_index);
        const COUNT end = record_s16(r, loop_field::end_index);
        const COUNT level = record_s16(r, loop_field::level);
        if (start < 0 || end <= start || end >= segment_count || level < 1 || level > 20) {
            ++skipped;
        } else {
            hierarchy_segment* s = h->segments[start];
            s->loop_start = 1;
            s->repeat_max = 1;
            s->repeat_min = 1;
            s->loop_repeat = record_s32(r, loop_field::loop_repeat);
            hierarchy_segment* e = h->segments[end];
            e->loop_end = 1;
            e->loop_first[level] = start;
            e->loop_last[level] = end;
        }
        rc = NXTSET(key3, r.bytes);
    }
    // 4. INOT_ERR ends the set normally.
    if (rc != INOT_ERR) report_db_error("Error accessing hierarchy database.", 0, rc, db_module::kSegment, 1579);
    if (skipped > 0)
        gui_error("%d loop record(s) of hierarchy %s name segments or levels that do not exist and were not loaded.",
                  skipped, h->name);
}
