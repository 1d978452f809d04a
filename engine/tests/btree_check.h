// Test helpers of the key level: an independent decoder of node images read
// straight from the index file, and a checker that walks every index of an
// index file and its released-node chain.
#pragma once

#include "engine/filectl.h"
#include "engine/keysearch.h"
#include "engine/nodecache.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace btreetest {

struct Entry {
    std::string key;   // klen bytes
    LONG position;     // record position (leaf) or child (branch)
};

struct DecodedNode {
    LONG sucesr = 0, predsr = 0;
    int nkv = 0, nkb = 0, bmem = 0, leaf = 0;
    std::vector<Entry> entries;
    std::string high;  // leaves: the high key
};

inline LONG le32(const unsigned char* p) {
    return LONG(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

// Writes every changed node buffer, so that the file shows the whole tree.
inline void flush_node_cache() {
    for (TREEBUFF* b = ct_btree; b != nullptr; b = b->nxtbuf) {
        if (b->update == 'y') {
            ASSERT_EQ(wrtnod(b, 0, nullptr), 0);
        }
    }
}

inline std::string read_bytes(CTFILE* host, LONG pos, int size) {
    std::string out(size_t(size), '\0');
    EXPECT_EQ(pread(host->fd, out.data(), size_t(size), pos), ssize_t(size));
    return out;
}

// Decodes a node of an index from its on-disk bytes, following the layout
// independently of the engine's codec.
inline DecodedNode decode(const CTFILE* index, const std::string& image) {
    // Room behind the node, so that a damaged entry cannot read past it.
    const std::string img = image + std::string(600, '\0');
    const auto* p = reinterpret_cast<const unsigned char*>(img.data());
    DecodedNode n;
    n.sucesr = le32(p);
    n.predsr = le32(p + 4);
    n.nkv = p[8] | p[9] << 8;
    n.nkb = p[10] | p[11] << 8;
    n.bmem = p[16];
    n.leaf = p[17];
    if (n.predsr == -1) return n;
    const int klen = index->length;
    const int ktipe = index->ktype & 0x0C;
    const bool dups = index->autodup != 0;
    const bool lead_pos = !(n.leaf && dups);
    const bool suffix = dups;
    const int kls = suffix ? klen - 4 : klen;
    const unsigned char* e = p + 18;
    std::string prev(size_t(klen), '\0');
    const unsigned char* end = p + image.size();
    for (int i = 0; i < n.nkv; ++i) {
        if (e >= end) {
            ADD_FAILURE() << "entries run past the node";
            return n;
        }
        Entry entry;
        std::string key(size_t(klen), '\0');
        LONG pos = 0;
        if (lead_pos) {
            pos = le32(e);
            e += 4;
        }
        if (ktipe == 0) {
            key.assign(reinterpret_cast<const char*>(e), size_t(klen));
            e += klen;
        } else {
            int lead = (ktipe & 4) ? *e++ : 0;
            int pad = (ktipe & 8) ? *e++ : 0;
            EXPECT_LE(lead + pad, kls);
            for (int b = 0; b < lead; ++b) key[size_t(b)] = prev[size_t(b)];
            for (int b = lead; b < kls - pad; ++b) key[size_t(b)] = char(*e++);
            for (int b = kls - pad; b < kls; ++b) key[size_t(b)] = char(index->keypad);
            if (suffix)
                for (int b = kls; b < klen; ++b) key[size_t(b)] = char(*e++);
        }
        if (!lead_pos) {
            const auto* s = reinterpret_cast<const unsigned char*>(key.data()) + klen - 4;
            pos = LONG(uint32_t(s[0]) << 24 | uint32_t(s[1]) << 16 | uint32_t(s[2]) << 8 | s[3]);
        }
        entry.key = key;
        entry.position = pos;
        n.entries.push_back(entry);
        prev = key;
    }
    EXPECT_EQ(int(e - (p + 18)), n.nkb) << "entry bytes disagree with nkb";
    if (n.leaf) n.high.assign(img.data() + 18 + index->maxkbl, size_t(klen));
    return n;
}

// Walks one index level by level and checks order, links, levels, counts and
// the contents against the expected (key -> position) list; returns the
// positions of its nodes.
inline std::set<LONG> check_index(CTFILE* index, const std::vector<Entry>& expected,
                                  int* depth_out = nullptr) {
    std::set<LONG> nodes;
    CTFILE* host = index_host(index);
    const int size = host->recsiz;
    const std::string open_end(size_t(index->length), '\xFF');
    if (index->root == 0) {
        EXPECT_TRUE(expected.empty());
        EXPECT_EQ(index->nument, 0);
        return nodes;
    }
    std::vector<LONG> level{index->root};
    std::vector<Entry> leaves;
    int depth = 0;
    for (;;) {
        ++depth;
        EXPECT_LE(depth, MAX_BRANCH_LEVELS + 1) << "too many levels";
        if (depth > MAX_BRANCH_LEVELS + 2) return nodes;
        // The whole level through the right links, from its first node.
        std::vector<LONG> chain;
        std::vector<DecodedNode> decoded;
        for (LONG p = level.front(); p != 0;) {
            EXPECT_TRUE(nodes.insert(p).second) << "node " << p << " reached twice";
            if (chain.size() > 100000) return nodes;
            DecodedNode n = decode(index, read_bytes(host, p, size));
            EXPECT_NE(n.predsr, -1) << "released node " << p << " in the tree";
            EXPECT_EQ(n.bmem, index->kmem) << "node " << p;
            chain.push_back(p);
            decoded.push_back(n);
            p = n.sucesr;
        }
        EXPECT_EQ(chain, level) << "level " << depth << ": right links and parent entries disagree";
        const bool leaf = decoded.front().leaf != 0;
        std::vector<LONG> next;
        std::string previous;
        for (size_t i = 0; i < decoded.size(); ++i) {
            const DecodedNode& n = decoded[i];
            EXPECT_EQ(n.leaf != 0, leaf) << "mixed levels";
            for (const Entry& e : n.entries) {
                EXPECT_TRUE(previous.empty() || previous < e.key) << "order at level " << depth;
                previous = e.key;
                if (leaf) {
                    leaves.push_back(e);
                    EXPECT_LE(e.key, n.high) << "key above its leaf's high key";
                } else {
                    next.push_back(e.position);
                }
            }
            if (leaf) {
                EXPECT_EQ(n.predsr, i == 0 ? 0 : chain[i - 1]) << "left link";
            } else {
                EXPECT_EQ(n.predsr, 0);
            }
        }
        if (leaf) {
            EXPECT_EQ(decoded.back().high, open_end);
            if (depth_out != nullptr) *depth_out = depth;
            break;
        }
        EXPECT_EQ(decoded.back().entries.empty() ? std::string() : decoded.back().entries.back().key,
                  open_end);
        // Each child's keys lie between the entry before and its own entry.
        for (const DecodedNode& n : decoded) {
            std::string low;
            for (const Entry& e : n.entries) {
                DecodedNode c = decode(index, read_bytes(host, e.position, size));
                for (const Entry& ce : c.entries) {
                    EXPECT_LE(ce.key, e.key) << "child key above its separator";
                    EXPECT_TRUE(low.empty() || ce.key > low) << "child key below the previous separator";
                }
                low = e.key;
            }
        }
        level = next;
    }
    EXPECT_EQ(LONG(leaves.size()), index->nument) << "entry count";
    EXPECT_EQ(leaves.size(), expected.size());
    for (size_t i = 0; i < leaves.size() && i < expected.size(); ++i) {
        EXPECT_EQ(leaves[i].key, expected[i].key) << "entry " << i;
        EXPECT_EQ(leaves[i].position, expected[i].position) << "entry " << i;
        if (::testing::Test::HasFailure()) break;
    }
    return nodes;
}

// The released-node chain of an index file, and that every node slot of the
// file is either in one tree or on the chain.
// Returns the length of the released-node chain.
inline int check_file(CTFILE* host, const std::vector<std::set<LONG>>& trees) {
    flush_node_cache();
    const int size = host->recsiz;
    std::set<LONG> all;
    if (::testing::Test::HasFatalFailure()) return 0;
    for (const auto& t : trees)
        for (LONG p : t) EXPECT_TRUE(all.insert(p).second) << "node " << p << " in two trees";
    int count = 0;
    for (LONG p = host->delstk; p != 0; ++count) {
        if (count > 1000000) {
            ADD_FAILURE() << "released-node chain loops";
            break;
        }
        EXPECT_TRUE(all.insert(p).second) << "released node " << p << " also live";
        DecodedNode n = decode(host, read_bytes(host, p, size));
        EXPECT_EQ(n.predsr, -1) << "chain node " << p << " not released";
        p = n.sucesr;
    }
    const LONG first = ((LONG(host->nmem) + 1) * 128 + size - 1) / size * size;
    for (LONG p = first; p + size - 1 <= host->numrec; p += size)
        EXPECT_TRUE(all.count(p)) << "node slot " << p << " lost";
    EXPECT_EQ((host->numrec + 1) % size, 0);
    return count;
}

}  // namespace btreetest
