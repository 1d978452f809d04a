#include "tools/trans_bulk_writer.h"

#include <algorithm>
#include <cstring>
#include <unistd.h>
#include <vector>

#include "engine/engine.h"
#include "rebuild/loader.h"
#include "report/transaction_files.h"
#include "tools/trans_generator.h"

namespace trans_gen {
namespace {

// All keys of one index: fixed-length key bytes and the record's position.
struct IndexKeys {
    std::size_t length = 0;
    std::vector<unsigned char> bytes;  // length bytes per key
    std::vector<LONG> positions;
    std::size_t size() const { return positions.size(); }
    const unsigned char* key(std::size_t i) const { return bytes.data() + i * length; }
};

COUNT load_index(COUNT keyno, const IndexKeys& keys) {
    std::vector<std::size_t> order(keys.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return std::memcmp(keys.key(a), keys.key(b), keys.length) < 0;
    });
    for (std::size_t i = 0; i < order.size(); ++i) {
        COUNT rc = load_sorted_key(keyno, keys.key(order[i]), keys.positions[order[i]],
                                   i == 0 ? LOAD_START : LOAD_NEXT);
        if (rc != 0) {
            end_sorted_load(keyno);
            return rc;
        }
    }
    return order.empty() ? 0 : load_sorted_key(keyno, nullptr, 0, LOAD_FINISH);
}

}  // namespace

COUNT write_table_sorted(const std::string& dir, int table, LONG count, uint32_t seed) {
    // Created for exclusive use: the loader writes only to indexes that are
    // not shared.  The modes are not kept: the report opens the files shared.
    IFIL set = *table_file_sets[table];
    std::string name = dir + kTransactionFileNames[table];
    set.pfilnam = name.c_str();
    set.tfilno = -1;
    set.dfilmod = EXCLUSIVE;
    set.ifilmod = EXCLUSIVE;
    unlink((name + ".dat").c_str());
    unlink((name + ".idx").c_str());
    COUNT rc = CREIFIL(&set);
    if (rc != 0) return rc;
    const COUNT datno = set.tfilno;

    // 1. The records, and every index's key of each.
    std::vector<IndexKeys> keys(static_cast<std::size_t>(set.dnumidx));
    for (COUNT k = 0; k < set.dnumidx; ++k) keys[k].length = static_cast<std::size_t>(set.ix[k].ikeylen);
    std::vector<TEXT> key(1024);
    for (LONG i = 0; i < count && rc == 0; ++i) {
        std::vector<unsigned char> rec = make_record(table, i, seed);
        LONG pos = NEWREC(datno);
        if (pos == 0) {
            rc = uerr_cod != 0 ? uerr_cod : 1;
            break;
        }
        rc = WRTREC(datno, pos, rec.data());
        for (COUNT k = 0; k < set.dnumidx && rc == 0; ++k) {
            COUNT keyno = static_cast<COUNT>(datno + 1 + k);
            if (sorted_load_record_key(keyno, rec.data(), key.data(), pos, set.dreclen) == 0) {
                if (isam_err != 0) rc = isam_err;
                continue;  // a null key has no entry
            }
            const unsigned char* kb = reinterpret_cast<const unsigned char*>(key.data());
            keys[k].bytes.insert(keys[k].bytes.end(), kb, kb + keys[k].length);
            keys[k].positions.push_back(pos);
        }
    }

    // 2. Each index from its sorted keys.
    for (COUNT k = 0; k < set.dnumidx && rc == 0; ++k)
        rc = load_index(static_cast<COUNT>(datno + 1 + k), keys[k]);
    COUNT closed = CLIFIL(&set);
    return rc != 0 ? rc : closed;
}

}  // namespace trans_gen
