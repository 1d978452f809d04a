// Layout check of an import/export file set against its description.
#include "hierarchy/file_sets.h"

int check_port_file_layout(const IFIL* set) {
    const COUNT data = set->dfilno >= 0 ? set->dfilno : set->tfilno;
    const COUNT first_index = static_cast<COUNT>(data + 1);
    const IIDX& ix = set->ix[0];
    // GETFIL modes: 0 record length, 1 key length, 3 file mode, 5 key type,
    // 6 duplicates flag.  The checks stop at the first difference.
    const struct { COUNT file; COUNT mode; LONG expected; } checks[] = {
        {data, 0, set->dreclen},     {first_index, 1, ix.ikeylen}, {first_index, 5, ix.ikeytyp},
        {data, 3, set->dfilmod},     {first_index, 3, set->ifilmod}, {first_index, 6, ix.ikeydup},
    };
    int result = 1;
    for (const auto& c : checks) {
        const LONG value = GETFIL(c.file, c.mode);
        if (value == -1) return -1;
        if (value != c.expected) return result;
        ++result;
    }
    return 0;
}
