// Fixture of the key-level tests: an initialised engine in a private
// directory, index creation, keys built from text, and the file walk.
#pragma once

#include "engine/tests/btree_check.h"
#include "engine/tests/engine_fixture.h"

#include <cstring>
#include <string>
#include <vector>

namespace keytest {

class KeyTest : public enginetest::EngineTest {
protected:
    COUNT klen = 8;

    // An index file at number 1 (members at 2, 3, ...), mode 0x0800.
    void make_index(COUNT length, COUNT ktype = 0, COUNT dups = 0, COUNT members = 0,
                    COUNT sectors = 4, COUNT buffers = 3, const char* name = "k.idx") {
        start(buffers, 16, sectors);
        klen = length;
        ASSERT_EQ(CREIDX(1, name, length, ktype, dups, members, 0, NORES), 0);
    }
    CTFILE* index(COUNT keyno = 1) { return tstfnm(keyno); }

    // A key of klen bytes: the text, padded with blanks.
    std::string key(const std::string& text) const {
        std::string k = text;
        k.resize(size_t(klen), ' ');
        return k;
    }
    // A full key of an index with duplicates: text, blanks, position suffix.
    std::string dupkey(const std::string& text, LONG pos) const {
        std::string k = text;
        k.resize(size_t(klen - 4), ' ');
        const uint32_t u = uint32_t(pos);
        for (int shift = 24; shift >= 0; shift -= 8) k.push_back(char(u >> shift));
        return k;
    }
    // Numbered keys in order: "K0001" ...
    std::string numbered(int i) const {
        char text[16];
        std::snprintf(text, sizeof text, "K%04d", i);
        return key(text);
    }
    COUNT add(const std::string& k, LONG pos, COUNT keyno = 1, COUNT mode = 0) {
        return ADDKEY(keyno, k.data(), pos, mode);
    }
    // The node at a position, decoded from the file after writing the cache.
    btreetest::DecodedNode node(LONG pos, COUNT keyno = 1) {
        btreetest::flush_node_cache();
        CTFILE* idx = index(keyno);
        return btreetest::decode(idx, btreetest::read_bytes(index_host(idx), pos, index_host(idx)->recsiz));
    }
    // Walks the index (and the file) against the expected entries.
    void check(const std::vector<btreetest::Entry>& expected, COUNT keyno = 1) {
        btreetest::flush_node_cache();
        auto nodes = btreetest::check_index(index(keyno), expected);
        btreetest::check_file(index_host(index(keyno)), {nodes});
    }
    // Every entry of an index through FRSKEY and NXTKEY.
    std::vector<btreetest::Entry> remaining(COUNT keyno = 1) {
        std::vector<btreetest::Entry> v;
        std::vector<char> buf(size_t(index(keyno)->length));
        for (LONG p = FRSKEY(keyno, buf.data()); p; p = NXTKEY(keyno, buf.data()))
            v.push_back({std::string(buf.data(), buf.size()), p});
        return v;
    }
};

}  // namespace keytest
