// A checker for variable-length files: walks a closed file on disk area by
// area and lists its free areas and records, to be compared with the
// file's free-space index.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "engine/le_codec.h"
#include "engine/varlen.h"

namespace varlenwalk {

inline uint32_t msb(const UTEXT* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

struct Walk {
    bool ok = true;
    std::string problem;
    std::set<std::pair<LONG, LONG>> free_areas;  // (total length, position)
    std::map<LONG, VRLEN> active;                // position -> used length
    int nodes = 0;
};

// Walks the closed file on disk from the first area to the logical end:
// every area must carry a known mark and a total that keeps the walk inside
// the file and ends exactly at the logical end.
inline Walk walk_file(const std::string& path) {
    Walk w;
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto at = [&](size_t off) { return reinterpret_cast<const UTEXT*>(bytes.data()) + off; };
    if (bytes.size() < 128) return w.ok = false, w.problem = "short file", w;
    const LONG numrec = le::get_long(at(8));
    const LONG first = le::get_u16(at(42));
    LONG pos = first;
    while (pos <= numrec) {
        if (size_t(pos) + VHDR_PLAIN > bytes.size()) return w.ok = false, w.problem = "header past the end", w;
        VHDR h;
        decode_vhdr(at(size_t(pos)), VHDR_PLAIN, h);
        if (h.trclen < VHDR_PLAIN || int64_t{pos} + h.trclen - 1 > numrec) {
            w.ok = false;
            w.problem = "bad total at " + std::to_string(pos) + " mark " + std::to_string(h.recmrk) +
                        " total " + std::to_string(h.trclen) + " end " + std::to_string(numrec);
            return w;
        }
        switch (h.recmrk) {
        case VMARK_FREE: w.free_areas.insert({h.trclen, pos}); break;
        case VMARK_ACTIVE:
            if (h.urclen + VHDR_PLAIN > h.trclen) return w.ok = false, w.problem = "used beyond total", w;
            w.active[pos] = h.urclen;
            break;
        case VMARK_NODE: ++w.nodes; break;
        case VMARK_RESOURCE: break;
        default: w.ok = false; w.problem = "unknown mark at " + std::to_string(pos); return w;
        }
        pos += h.trclen;
    }
    if (pos != numrec + 1) return w.ok = false, w.problem = "walk does not end at the logical end", w;
    return w;
}

// The free-space index's entries, in key order, as (total, position).
inline std::vector<std::pair<LONG, LONG>> index_entries(COUNT datno) {
    std::vector<std::pair<LONG, LONG>> out;
    UTEXT key[FREE_KEY_LENGTH];
    for (LONG pos = FRSKEY(datno, key); pos != 0; pos = NXTKEY(datno, key)) {
        EXPECT_EQ(msb(key), 0u);
        EXPECT_EQ(LONG(msb(key + 8)), pos);
        out.emplace_back(LONG(msb(key + 4)), pos);
    }
    EXPECT_EQ(uerr_cod, 0);
    return out;
}

}  // namespace varlenwalk
