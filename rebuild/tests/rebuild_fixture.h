// Test helpers of the rebuild: a scripted console, file sets written by the
// engine, damage done to them on disk, and the check that a set agrees with
// its data file: every index holds exactly the keys of a full scan of the
// active records (walked node by node by the key level's checker).
#pragma once

#include "engine/engine.h"
#include "engine/filectl.h"
#include "engine/isam.h"
#include "engine/keyassembly.h"
#include "engine/le_codec.h"
#include "engine/tests/btree_check.h"
#include "engine/tests/isam_fixtures.h"
#include "rebuild/console.h"
#include "rebuild/rebuild.h"
#include "rebuild/rebuild_internal.h"
#include "rebuild/tests/rebuild_reset.h"
#include "testsupport/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace rebuildtest {

// A console that answers from a script and keeps what was written.
struct ScriptedConsole {
    std::vector<std::string> answers;
    size_t next = 0;
    std::string output;
    int questions = 0;

    void install() {
        RebuildConsole c{this, &ScriptedConsole::write_text, &ScriptedConsole::read_answer};
        set_rebuild_console(&c);
    }
    static void write_text(void* self, const char* text) { static_cast<ScriptedConsole*>(self)->output += text; }
    static bool read_answer(void* self, std::string* line) {
        auto* c = static_cast<ScriptedConsole*>(self);
        ++c->questions;
        if (c->next >= c->answers.size()) return false;
        *line = c->answers[c->next++];
        return true;
    }
    bool says(const std::string& text) const { return output.find(text) != std::string::npos; }
};

// The whole file.
inline std::string read_all(const std::string& path) {
    std::string out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return out;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    std::fclose(f);
    return out;
}

inline void write_all(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

inline void patch(const std::string& path, long offset, const std::string& bytes) {
    std::string all = read_all(path);
    ASSERT_LE(size_t(offset) + bytes.size(), all.size());
    all.replace(size_t(offset), bytes.size(), bytes);
    write_all(path, all);
}

inline std::string le32(LONG v) {
    std::string s(4, '\0');
    le::put_long(reinterpret_cast<UTEXT*>(s.data()), v);
    return s;
}

// Header fields by their offsets.
constexpr long HDR_DELSTK = 4;
constexpr long HDR_NUMREC = 8;
constexpr long HDR_RESHDR = 12;
constexpr long HDR_NUMENT = 24;
constexpr long HDR_ROOT = 28;
constexpr long HDR_RECSIZ = 42;
constexpr long HDR_RECLEN = 44;
constexpr long HDR_EXTSIZ = 46;
constexpr long HDR_UPDFLG = 56;

inline void set_update_flag(const std::string& path, unsigned char flag) {
    patch(path, HDR_UPDFLG, std::string(1, char(flag)));
}
inline unsigned char update_flag(const std::string& path) {
    const std::string all = read_all(path);
    return all.size() > size_t(HDR_UPDFLG) ? static_cast<unsigned char>(all[HDR_UPDFLG]) : 0;
}
inline LONG header_long(const std::string& path, long offset, long header = 0) {
    const std::string all = read_all(path);
    if (all.size() < size_t(header + offset + 4)) return -1;
    return le::get_long(reinterpret_cast<const UTEXT*>(all.data()) + header + offset);
}
inline UCOUNT header_count(const std::string& path, long offset) {
    const std::string all = read_all(path);
    if (all.size() < size_t(offset + 2)) return 0;
    return le::get_u16(reinterpret_cast<const UTEXT*>(all.data()) + offset);
}

// The active records of a fixed-length data file read straight from its
// bytes: record position -> record.  Deleted slots and resources are
// skipped; the walk stops at the logical end.
inline std::map<LONG, std::string> scan_records(const std::string& path) {
    std::map<LONG, std::string> out;
    const std::string all = read_all(path);
    if (all.size() < 128) return out;
    const auto* p = reinterpret_cast<const UTEXT*>(all.data());
    const UCOUNT reclen = le::get_u16(p + HDR_RECLEN);
    const LONG end = le::get_long(p + HDR_NUMREC);
    if (reclen == 0) return out;
    for (LONG pos = (128 + reclen - 1) / reclen * reclen; pos + reclen - 1 <= end && size_t(pos + reclen) <= all.size();) {
        if (p[pos] == 0xFF) {
            pos += reclen;
        } else if (p[pos] == 0xFE) {
            const LONG total = le::get_long(p + pos + 2);
            if (total <= 0) break;
            pos += total;
        } else {
            out[pos] = all.substr(size_t(pos), reclen);
            pos += reclen;
        }
    }
    return out;
}

// The record bytes of a scan, as a sorted list (positions may change).
inline std::vector<std::string> contents(const std::map<LONG, std::string>& records) {
    std::vector<std::string> out;
    for (const auto& [pos, rec] : records) out.push_back(rec);
    std::sort(out.begin(), out.end());
    return out;
}

// The node slots that the resources of an open index file occupy.
inline std::set<LONG> resource_slots(CTFILE* host) {
    std::set<LONG> slots;
    LONG pos = host->reshdr;
    for (int guard = 0; pos > 0 && guard < 10000; ++guard) {
        const std::string head = btreetest::read_bytes(host, pos, 22);
        const auto* p = reinterpret_cast<const UTEXT*>(head.data());
        if (le::get_u16(p) != 0xFEFE) break;
        const LONG total = le::get_long(p + 2);
        for (LONG s = pos; s < pos + total; s += host->recsiz) slots.insert(s);
        pos = le::get_long(p + 14);
        if (pos == host->reshdr) break;
    }
    return slots;
}

// With the set open: every index of it holds exactly the keys of the
// active records of a full scan of the data file, and its index files pass
// the key level's checker.
inline std::map<LONG, std::string> scan_variable_records(const std::string& path);
inline void expect_indexes_agree_with_scan(IFIL& set, const std::string& data_path) {
    const std::map<LONG, std::string> records =
        (set.dfilmod & VLENGTH) ? scan_variable_records(data_path) : scan_records(data_path);
    const COUNT datno = set.tfilno;
    ASSERT_GE(datno, 0);
    CTFILE* dnum = tstfnm(datno);
    ASSERT_NE(dnum, nullptr);
    std::map<COUNT, std::vector<std::set<LONG>>> trees;   // host -> node sets
    for (int k = 0; k < set.dnumidx; ++k) {
        const COUNT keyno = COUNT(datno + 1 + k);
        CTFILE* index = tstfnm(keyno);
        ASSERT_NE(index, nullptr);
        std::vector<btreetest::Entry> expected;
        for (const auto& [pos, rec] : records) {
            TEXT key[ISAM_KEY_BUFFER + 4] = {};
            isam_err = 0;
            const COUNT len = frmkey(keyno, rec.data(), key, pos, VRLEN(rec.size()));
            ASSERT_EQ(isam_err, 0);
            if (len == 0) continue;
            expected.push_back({std::string(key, size_t(index->length)), pos});
        }
        // Of several records with one key a unique index holds the first in
        // the order of the sort: key, then position bytes least significant
        // first.
        std::sort(expected.begin(), expected.end(), [](const btreetest::Entry& a, const btreetest::Entry& b) {
            if (a.key != b.key) return a.key < b.key;
            return le32(a.position) < le32(b.position);
        });
        if (!index->autodup) {
            auto same = [](const btreetest::Entry& a, const btreetest::Entry& b) { return a.key == b.key; };
            expected.erase(std::unique(expected.begin(), expected.end(), same), expected.end());
        }
        btreetest::flush_node_cache();
        std::set<LONG> nodes = btreetest::check_index(index, expected);
        trees[COUNT(keyno - index->kmem)].push_back(nodes);
    }
    for (auto& [host, sets] : trees) {
        sets.push_back(resource_slots(tstfnm(host)));
        btreetest::check_file(tstfnm(host), sets);
    }
}

// --- A set with two index files, duplicates and members ----------------------
// Records of 64 bytes: id text (1, 12), group (13, 8), a LE serial counter
// (24, 4), a name (28, 30).
//   index 0 (orders.idx host):   id                  unique, 12
//   index 1 (member of index 0): group + id          unique, 20
//   index 2 (orders2.idx host):  group, duplicates   8 + 4
//   index 3 (member of index 2): name, duplicates    30 + 4
inline constexpr UCOUNT ORDER_RECLEN = 64;
inline const ISEG order_seg_id[] = {{1, 12, 0}};
inline const ISEG order_seg_group_id[] = {{13, 8, 0}, {1, 12, 0}};
inline const ISEG order_seg_group[] = {{13, 8, 0}};
inline const ISEG order_seg_name[] = {{28, 30, 0}};

struct OrderSet {
    std::string base;         // path without extension
    std::string second;       // the second index file's name
    IIDX idx[4];
    IFIL set;

    explicit OrderSet(const std::string& path)
        : base(path), second(path + "2.idx"),
          idx{{12, 0, 0, 0, 32, 1, order_seg_id, "Oid", nullptr, nullptr, nullptr},
              {20, 0, 0, 0, 32, 2, order_seg_group_id, "Ogroupid", nullptr, nullptr, nullptr},
              {12, 0, 1, 0, 32, 1, order_seg_group, "Ogroup", nullptr, nullptr, nullptr},
              {34, 0, 1, 0, 32, 1, order_seg_name, "Oname", nullptr, nullptr, nullptr}},
          set{base.c_str(), -1, ORDER_RECLEN, 1024, 0, 4, 1024, 0, idx, nullptr, nullptr, -1} {
        idx[2].aidxnam = second.c_str();
    }
    std::string data() const { return base + ".dat"; }
    std::string index() const { return base + ".idx"; }
};

inline std::string order_record(int n) {
    std::vector<char> r(ORDER_RECLEN, 0);
    isamtest::put_text(r, 1, 12, "ID" + std::to_string(100000 + n));
    isamtest::put_text(r, 13, 8, "G" + std::to_string(n % 7));
    le::put_long(reinterpret_cast<UTEXT*>(&r[24]), n);
    isamtest::put_text(r, 28, 30, "NAME" + std::to_string(n % 13));
    return std::string(r.data(), r.size());
}

// Creates the set with count records, then deletes every record whose
// number is in `deleted`; the set is closed afterwards.
inline void write_orders(OrderSet& o, int count, const std::vector<int>& deleted = {}) {
    ASSERT_EQ(CREIFIL(&o.set), 0);
    for (int n = 0; n < count; ++n) {
        std::string r = order_record(n);
        ASSERT_EQ(ADDREC(o.set.tfilno, r.data()), 0) << n;
    }
    for (int n : deleted) {
        std::string r = order_record(n);
        std::string buf(ORDER_RECLEN, '\0');
        ASSERT_EQ(EQLREC(COUNT(o.set.tfilno + 1), r.data() + 1, buf.data()), 0) << n;
        ASSERT_EQ(DELREC(o.set.tfilno), 0) << n;
    }
    ASSERT_EQ(CLIFIL(&o.set), 0);
}

}  // namespace rebuildtest

namespace rebuildtest {

// --- Variable-length files ----------------------------------------------------
// Areas of a variable-length data file read straight from its bytes, from
// the first area (at the node size) to the logical end.
struct Area {
    LONG pos;
    UCOUNT mark;
    LONG total;
    LONG used;
};
inline std::vector<Area> scan_areas(const std::string& path) {
    std::vector<Area> out;
    const std::string all = read_all(path);
    if (all.size() < 128) return out;
    const auto* p = reinterpret_cast<const UTEXT*>(all.data());
    const LONG end = le::get_long(p + HDR_NUMREC);
    for (LONG pos = le::get_u16(p + HDR_RECSIZ); pos + 10 - 1 <= end && size_t(pos + 10) <= all.size();) {
        Area a{pos, le::get_u16(p + pos), le::get_long(p + pos + 2), le::get_long(p + pos + 6)};
        out.push_back(a);
        if (a.total < 10) break;
        pos += a.total;
    }
    return out;
}

// The active records of a variable-length data file: position -> bytes.
inline std::map<LONG, std::string> scan_variable_records(const std::string& path) {
    std::map<LONG, std::string> out;
    const std::string all = read_all(path);
    for (const Area& a : scan_areas(path))
        if (a.mark == 0xFAFA && a.used > 0 && size_t(a.pos + 10 + a.used) <= all.size())
            out[a.pos] = all.substr(size_t(a.pos + 10), size_t(a.used));
    return out;
}

// A variable-length set: records of 12 to 70 bytes, a unique 10-byte key at
// offset 0 and a key with duplicates on bytes 10 and 11.
inline const ISEG var_seg_id[] = {{0, 10, 0}};
inline const ISEG var_seg_kind[] = {{10, 2, 0}};
struct VarSet {
    std::string base;
    IIDX idx[2];
    IFIL set;
    explicit VarSet(const std::string& path)
        : base(path),
          idx{{10, 0, 0, 0, 32, 1, var_seg_id, nullptr, nullptr, nullptr, nullptr},
              {6, 0, 1, 0, 32, 1, var_seg_kind, nullptr, nullptr, nullptr, nullptr}},
          set{base.c_str(), -1, 12, 0, VLENGTH, 2, 0, 0, idx, nullptr, nullptr, -1} {}
    std::string data() const { return base + ".dat"; }
    std::string index() const { return base + ".idx"; }
};

inline std::string var_record(int n) {
    char id[16];
    std::snprintf(id, sizeof id, "V%09d", n);
    std::string r(id, 10);
    r += char('A' + n % 3);
    r += char('a' + n % 5);
    r += std::string(size_t(n % 59), char('0' + n % 10));
    return r;
}

// Creates the set and writes count records at the file level; the set's
// indexes are left empty and its data file flagged, as after a crash.
// Returns the positions of the records.
inline std::vector<LONG> write_var_records(VarSet& v, int count) {
    std::vector<LONG> positions;
    EXPECT_EQ(CREIFIL(&v.set), 0);
    const COUNT datno = v.set.tfilno;
    for (int n = 0; n < count; ++n) {
        const std::string r = var_record(n);
        const LONG pos = NEWVREC(datno, VRLEN(r.size()));
        EXPECT_GT(pos, 0);
        EXPECT_EQ(WRTVREC(datno, pos, r.data(), VRLEN(r.size())), 0);
        positions.push_back(pos);
    }
    EXPECT_EQ(CLIFIL(&v.set), 0);
    set_update_flag(v.data(), 0xFF);
    return positions;
}

}  // namespace rebuildtest

namespace rebuildtest {

// A test of the rebuild: the editor's engine initialisation, a scripted
// console, a private directory; nothing of a rebuild outlives the test.
class RebuildFixture : public ::testing::Test {
protected:
    void SetUp() override {
        console.install();
        ASSERT_EQ(INTISAM(12, 40, 4), 0);
    }
    void TearDown() override {
        release_record_buffer();
        set_rebuild_console(nullptr);
        CLISAM();
    }
    // Opens the set, checks it against its data file and closes it again.
    void expect_set_sound(IFIL& set, const std::string& data_path) {
        set.dfilno = -1;
        ASSERT_EQ(OPNIFIL(&set), 0) << "isam_fil " << isam_fil;
        expect_indexes_agree_with_scan(set, data_path);
        ASSERT_EQ(CLIFIL(&set), 0);
    }

    testsupport::ScopedTempDir dir;
    ScriptedConsole console;
};

}  // namespace rebuildtest
