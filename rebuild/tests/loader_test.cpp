// Sorted-key loader: trees checked node by node (order, links, levels, high
// keys, separators, fill) and compared search by search with the same keys
// inserted one by one; continuing a loaded index, reusing an earlier leaf
// chain, the state errors, and a failed load that must not stay in progress.
#include "rebuild/loader.h"

#include "engine/engine.h"
#include "engine/filectl.h"
#include "engine/fileio.h"
#include "engine/node.h"
#include "engine/nodecache.h"
#include "engine/tests/btree_check.h"
#include "testsupport/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <sys/resource.h>
#include <utility>
#include <vector>

namespace {

using Key = std::string;   // key bytes, klen long

// ---------------------------------------------------------------------------
// A B-link tree checker
// ---------------------------------------------------------------------------

struct NodeCopy {
    LONG position = 0;
    LONG right = 0;
    LONG left = 0;
    bool leaf = false;
    UCOUNT nkb = 0;
    UCOUNT maxb = 0;
    UCOUNT capacity = 0;
    COUNT max_entry = 0;
    std::vector<Key> keys;
    std::vector<LONG> pointers;   // record positions (leaves) or children
    Key high;                     // leaves only
};

NodeCopy read_copy(CTFILE* index, LONG position) {
    NodeCopy n;
    TREEBUFF* buf = ctgetnod(NODE_PLAIN, position, index);
    if (buf == nullptr) {
        ADD_FAILURE() << "node " << position << " unreadable: " << uerr_cod;
        return n;
    }
    const size_t klen = static_cast<size_t>(index->length);
    n.position = position;
    n.right = buf->sucesr;
    n.left = buf->predsr;
    n.leaf = buf->leaf != 0;
    n.nkb = buf->nkb;
    n.maxb = buf->maxb;
    n.capacity = node_count_capacity(buf);
    n.max_entry = node_max_entry(buf);
    for (COUNT i = 1; i <= static_cast<COUNT>(buf->nkv); ++i) {
        const UTEXT* key = valpnt(buf, i);
        n.keys.emplace_back(reinterpret_cast<const char*>(key), klen);
        n.pointers.push_back(n.leaf ? drnpnt(buf, i) : nodpnt(buf, i));
    }
    if (n.leaf) n.high.assign(reinterpret_cast<const char*>(hghpnt(buf)), klen);
    return n;
}

struct TreeShape {
    int levels = 0;
    std::vector<LONG> leaves;   // leaf positions, left to right
    std::vector<std::pair<Key, LONG>> entries;
};

// Walks the whole index and checks what a loaded B-link tree must be.
// fill: every node but the last of a level holds as much as its limits allow.
TreeShape check_tree(COUNT keyno, bool fill) {
    TreeShape shape;
    CTFILE* index = tstfnm(keyno);
    if (index == nullptr) {
        ADD_FAILURE() << "index not open";
        return shape;
    }
    if (index->root == 0) {
        EXPECT_EQ(index->nument, 0);
        return shape;
    }
    const Key open_end(static_cast<size_t>(index->length), '\xFF');
    std::vector<LONG> below;   // the chain of the level below, for separators
    std::vector<std::vector<NodeCopy>> levels;
    // Levels from the root down, each by its leftmost node's first child.
    for (LONG first = index->root;;) {
        std::vector<NodeCopy> level;
        for (LONG p = first; p != 0;) {
            level.push_back(read_copy(index, p));
            if (level.size() > 1000000) {
                ADD_FAILURE() << "loop on a level";
                return shape;
            }
            p = level.back().right;
        }
        levels.push_back(level);
        if (level.front().leaf || level.front().pointers.empty()) break;
        first = level.front().pointers.front();
    }
    shape.levels = static_cast<int>(levels.size());
    EXPECT_EQ(levels.front().size(), 1u) << "the root level has one node";

    for (size_t l = 0; l < levels.size(); ++l) {
        const auto& level = levels[l];
        const bool leaf_level = l + 1 == levels.size();
        Key previous;
        bool any = false;
        for (size_t i = 0; i < level.size(); ++i) {
            const NodeCopy& n = level[i];
            EXPECT_EQ(n.leaf, leaf_level) << "node " << n.position;
            EXPECT_EQ(n.left, leaf_level && i > 0 ? level[i - 1].position : 0)
                << "left link of " << n.position;
            EXPECT_FALSE(n.keys.empty()) << "empty node " << n.position;
            for (const Key& k : n.keys) {
                if (any) {
                    EXPECT_LT(previous, k) << "order in node " << n.position;
                }
                previous = k;
                any = true;
            }
            const bool last = i + 1 == level.size();
            if (leaf_level) {
                EXPECT_EQ(n.high, last || n.keys.empty() ? open_end : n.keys.back());
            } else if (last && !n.keys.empty()) {
                EXPECT_EQ(n.keys.back(), open_end);
            }
            if (fill && !last) {
                EXPECT_TRUE(n.keys.size() == n.capacity || n.nkb + n.max_entry > n.maxb)
                    << "node " << n.position << " not filled: " << n.keys.size() << " keys, "
                    << n.nkb << " bytes of " << n.maxb;
            }
        }
        if (!leaf_level) {
            // One entry per node below, in chain order, with its separator.
            const auto& lower = levels[l + 1];
            size_t child = 0;
            for (const NodeCopy& n : level) {
                for (size_t e = 0; e < n.keys.size(); ++e, ++child) {
                    if (child >= lower.size()) {
                        ADD_FAILURE() << "more entries than nodes below";
                        break;
                    }
                    const NodeCopy& c = lower[child];
                    EXPECT_EQ(n.pointers[e], c.position);
                    const Key expected = c.right == 0 ? open_end
                                         : c.leaf     ? c.high
                                                      : c.keys.back();
                    EXPECT_EQ(n.keys[e], expected) << "separator for " << c.position;
                }
            }
            EXPECT_EQ(child, lower.size()) << "every node below has its entry";
        }
    }
    for (const NodeCopy& n : levels.back()) {
        shape.leaves.push_back(n.position);
        for (size_t e = 0; e < n.keys.size(); ++e) shape.entries.emplace_back(n.keys[e], n.pointers[e]);
    }
    EXPECT_EQ(index->nument, static_cast<LONG>(shape.entries.size()));
    return shape;
}

// ---------------------------------------------------------------------------
// Keys
// ---------------------------------------------------------------------------

// n ascending distinct key values of klen bytes (the last 4 bytes are
// left for the position of an index with duplicates); with shared prefixes
// and trailing blanks so that both compressions have work.
std::vector<Key> ascending_values(size_t n, int klen, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<Key> out;
    for (size_t i = 0; i < n; ++i) {
        Key k(static_cast<size_t>(klen), ' ');
        std::string digits = std::to_string(1000000 + i * 3);
        digits.copy(&k[0], std::min(digits.size(), k.size()));
        size_t tail = digits.size() + rng() % 6;
        for (size_t j = digits.size(); j < tail && j + 4 < k.size(); ++j) {
            k[j] = static_cast<char>('a' + rng() % 26);
        }
        out.push_back(k);
    }
    return out;
}

struct Input {
    Key key;
    LONG position;
};

// The loader's input: for duplicates, each value a few times with rising
// positions.
std::vector<Input> inputs_for(size_t n, int klen, bool dups, unsigned seed) {
    std::vector<Input> in;
    std::vector<Key> values = ascending_values(n, klen, seed);
    LONG position = 128;
    for (size_t v = 0; in.size() < n; ++v) {
        int repeats = dups ? 1 + static_cast<int>(v % 3) : 1;
        for (int r = 0; r < repeats && in.size() < n; ++r) {
            in.push_back({values[v], position});
            position += 227;
        }
    }
    return in;
}

class LoaderTest : public ::testing::Test {
protected:
    void init(COUNT sectors) { ASSERT_EQ(INTREE(12, 40, sectors), 0); }
    void TearDown() override {
        end_sorted_load(sorted_load_in_progress());
        STPUSR();
    }
    void create_index(COUNT keyno, const char* name, COUNT klen, COUNT ktype, COUNT dups) {
        // Without resources, so that every slot after the header is a node.
        ASSERT_EQ(CREIDX(keyno, name, klen, ktype, dups, 0, 4096, NORES), 0) << uerr_cod;
    }
    void load(COUNT keyno, const std::vector<Input>& in, size_t from = 0) {
        for (size_t i = from; i < in.size(); ++i) {
            ASSERT_EQ(load_sorted_key(keyno, in[i].key.data(), in[i].position,
                                      i == from ? LOAD_START : LOAD_NEXT),
                      0)
                << "key " << i << " uerr_cod " << uerr_cod;
        }
        if (in.size() > from) {
            ASSERT_EQ(load_sorted_key(keyno, nullptr, 0, LOAD_FINISH), 0);
        }
        EXPECT_EQ(sorted_load_in_progress(), -1);
    }
    void insert(COUNT keyno, const std::vector<Input>& in) {
        for (const Input& k : in) ASSERT_EQ(ADDKEY(keyno, k.key.data(), k.position, 0), 0);
    }
    testsupport::ScopedTempDir dir;
};

// Every search answers alike in both indexes.
void expect_same_answers(COUNT loaded, COUNT inserted, const std::vector<Input>& in, int klen,
                         unsigned seed) {
    Key a(static_cast<size_t>(klen), '\0'), b(a);
    EXPECT_EQ(IDXENT(loaded), IDXENT(inserted));
    // Full scans.
    LONG pa = FRSKEY(loaded, a.data());
    LONG pb = FRSKEY(inserted, b.data());
    size_t steps = 0;
    while (pa != 0 || pb != 0) {
        ASSERT_EQ(pa, pb) << "scan step " << steps;
        ASSERT_EQ(a, b) << "scan step " << steps;
        pa = NXTKEY(loaded, a.data());
        pb = NXTKEY(inserted, b.data());
        ++steps;
    }
    EXPECT_EQ(steps, in.size());
    EXPECT_EQ(LSTKEY(loaded, a.data()), LSTKEY(inserted, b.data()));
    // Exact and greater-or-equal lookups of every key and of probes between.
    std::mt19937 rng(seed);
    for (const Input& k : in) {
        Key target = k.key;
        CTFILE* index = tstfnm(loaded);
        if (index->autodup) {
            prpdup(reinterpret_cast<UTEXT*>(&target[0]), index->length, k.position);
        }
        EXPECT_EQ(EQLKEY(loaded, target.data()), EQLKEY(inserted, target.data()));
        Key probe = target;
        probe[static_cast<size_t>(rng() % probe.size())] ^= static_cast<char>(1 + rng() % 255);
        EXPECT_EQ(GTEKEY(loaded, probe.data(), a.data()), GTEKEY(inserted, probe.data(), b.data()));
        EXPECT_EQ(a, b);
    }
}

// ---------------------------------------------------------------------------

TEST_F(LoaderTest, LoadedIndexesAreFullTreesThatAnswerLikeInsertedOnes) {
    init(4);   // the editor's 512-byte nodes
    struct Shape {
        COUNT ktype;
        COUNT dups;
        COUNT klen;
    };
    const Shape shapes[] = {{0, 0, 53}, {0, 1, 57}, {4, 0, 53}, {4, 1, 57},
                            {8, 0, 53}, {8, 1, 57}, {12, 0, 53}, {12, 1, 57}, {12, 0, 16}};
    // 53-byte keys of type 0: 7 per leaf, 8 per branch, so these counts
    // reach 0 to 5 levels and their boundaries.
    const size_t counts[] = {0, 1, 2, 7, 8, 9, 56, 57, 448, 449, 3600};
    COUNT keyno = 0;
    for (const Shape& s : shapes) {
        for (size_t n : counts) {
            SCOPED_TRACE("type " + std::to_string(s.ktype) + " dups " + std::to_string(s.dups) +
                         " klen " + std::to_string(s.klen) + " n " + std::to_string(n));
            std::string lname = "l" + std::to_string(keyno) + ".idx";
            std::string iname = "i" + std::to_string(keyno) + ".idx";
            create_index(0, lname.c_str(), s.klen, s.ktype, s.dups);
            create_index(1, iname.c_str(), s.klen, s.ktype, s.dups);
            std::vector<Input> in = inputs_for(n, s.klen, s.dups != 0, static_cast<unsigned>(n));
            load(0, in);
            insert(1, in);
            TreeShape shape = check_tree(0, true);
            EXPECT_EQ(shape.entries.size(), n);
            // The key level's own checker, from the bytes on disk.
            std::vector<btreetest::Entry> expected;
            for (const Input& k : in) {
                Key full = k.key;
                if (s.dups) {
                    prpdup(reinterpret_cast<UTEXT*>(&full[0]), s.klen, k.position);
                }
                expected.push_back({full, k.position});
            }
            btreetest::flush_node_cache();
            std::set<LONG> nodes = btreetest::check_index(tstfnm(0), expected);
            btreetest::check_file(tstfnm(0), {nodes});
            expect_same_answers(0, 1, in, s.klen, static_cast<unsigned>(n));
            ASSERT_EQ(CLSFIL(0, 0), 0);
            ASSERT_EQ(CLSFIL(1, 0), 0);
            ++keyno;
        }
    }
}

TEST_F(LoaderTest, UncompressedLeavesHoldExactlyTheirCapacity) {
    init(4);
    create_index(0, "a.idx", 53, 0, 0);
    std::vector<Input> in = inputs_for(1000, 53, false, 1);
    load(0, in);
    TreeShape shape = check_tree(0, true);
    // 57-byte entries in the 512-byte node's leaf area: 7 per leaf.
    ASSERT_EQ(shape.leaves.size(), (1000 + 6) / 7);
    CTFILE* index = tstfnm(0);
    TREEBUFF* first = ctgetnod(NODE_PLAIN, shape.leaves.front(), index);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->nkv, 7);
    EXPECT_EQ(shape.levels, 4);   // 143 leaves, 18 and 3 branches, the root
    EXPECT_EQ(IDXENT(0), 1000);
}

TEST_F(LoaderTest, SingleKeyMakesARootLeafWithTheOpenEndKey) {
    init(4);
    create_index(0, "a.idx", 20, 0, 0);
    Key k(20, 'k');
    ASSERT_EQ(load_sorted_key(0, k.data(), 640, LOAD_START), 0);
    ASSERT_EQ(load_sorted_key(0, nullptr, 0, LOAD_FINISH), 0);
    TreeShape shape = check_tree(0, true);
    EXPECT_EQ(shape.levels, 1);
    ASSERT_EQ(shape.leaves.size(), 1u);
    EXPECT_EQ(tstfnm(0)->root, shape.leaves.front());
    EXPECT_EQ(tstfnm(0)->lanchr, shape.leaves.front());
    EXPECT_EQ(EQLKEY(0, k.data()), 640);
}

TEST_F(LoaderTest, ContinuingAnIndexKeepsItsLeavesAndReentersTheRightmostOne) {
    init(4);
    for (COUNT ktype : {0, 12}) {
        SCOPED_TRACE("type " + std::to_string(ktype));
        const COUNT base = ktype == 0 ? 0 : 2;
        create_index(base, ktype == 0 ? "a.idx" : "c.idx", 53, ktype, 0);
        create_index(static_cast<COUNT>(base + 1), ktype == 0 ? "b.idx" : "d.idx", 53, ktype, 0);
        std::vector<Input> in = inputs_for(600, 53, false, 5);
        std::vector<Input> first_part(in.begin(), in.begin() + 500);
        load(base, first_part);
        TreeShape before = check_tree(base, true);
        // The second load: the keys 501 to 600.
        load(base, in, 500);
        TreeShape after = check_tree(base, true);
        ASSERT_GE(after.leaves.size(), before.leaves.size());
        EXPECT_TRUE(std::equal(before.leaves.begin(), before.leaves.end(), after.leaves.begin()));
        insert(static_cast<COUNT>(base + 1), in);
        expect_same_answers(base, static_cast<COUNT>(base + 1), in, 53, 5);
    }
}

TEST_F(LoaderTest, ALoadOfAnEmptiedIndexTakesTheEarlierLeavesAgain) {
    init(4);
    create_index(0, "a.idx", 53, 0, 0);
    std::vector<Input> in = inputs_for(300, 53, false, 8);
    load(0, in);
    TreeShape first = check_tree(0, true);
    CTFILE* index = tstfnm(0);
    EXPECT_EQ(index->lanchr, first.leaves.front());
    // The index is emptied as the rebuild does (root and count cleared; the
    // nodes stay where they are), then loaded again with other keys.
    index->root = 0;
    index->nument = 0;
    const LONG end_before = index->numrec;
    std::vector<Input> again = inputs_for(250, 53, false, 9);
    load(0, again);
    TreeShape second = check_tree(0, true);
    ASSERT_LE(second.leaves.size(), first.leaves.size());
    EXPECT_TRUE(std::equal(second.leaves.begin(), second.leaves.end(), first.leaves.begin()));
    // Only the branch levels took new nodes.
    EXPECT_LT(index->numrec - end_before, static_cast<LONG>(first.leaves.size()) * 512);
    create_index(1, "b.idx", 53, 0, 0);
    insert(1, again);
    expect_same_answers(0, 1, again, 53, 9);
}

TEST_F(LoaderTest, StateOrderAndModeErrors) {
    init(4);
    create_index(0, "a.idx", 20, 0, 0);
    create_index(1, "b.idx", 20, 0, 0);
    ASSERT_EQ(CREDAT(2, "d.dat", 128, 0, 0x800), 0);
    Key k1(20, 'a'), k2(20, 'b'), k3(20, 'c');

    EXPECT_EQ(load_sorted_key(0, k1.data(), 128, LOAD_NEXT), LOAD_STATE_ERR);
    EXPECT_EQ(load_sorted_key(0, nullptr, 128, LOAD_START), DNUL_ERR);
    EXPECT_EQ(load_sorted_key(0, nullptr, 0, LOAD_FINISH), LOAD_STATE_ERR);
    EXPECT_EQ(load_sorted_key(2, k1.data(), 128, LOAD_START), FMOD_ERR);
    EXPECT_EQ(uerr_cod, FMOD_ERR);
    EXPECT_EQ(load_sorted_key(30, k1.data(), 128, LOAD_START), FACS_ERR);

    ASSERT_EQ(load_sorted_key(0, k2.data(), 128, LOAD_START), 0);
    // Another load may not start, nor may another index take part.
    EXPECT_EQ(load_sorted_key(1, k1.data(), 128, LOAD_START), LOAD_STATE_ERR);
    EXPECT_EQ(load_sorted_key(0, k1.data(), 128, LOAD_START), LOAD_STATE_ERR);
    EXPECT_EQ(load_sorted_key(1, k3.data(), 128, LOAD_NEXT), LOAD_STATE_ERR);
    EXPECT_EQ(load_sorted_key(1, nullptr, 0, LOAD_FINISH), LOAD_STATE_ERR);
    // Equal and smaller keys are refused; the load goes on.
    EXPECT_EQ(load_sorted_key(0, k2.data(), 256, LOAD_NEXT), LOAD_ORDER_ERR);
    EXPECT_EQ(load_sorted_key(0, k1.data(), 256, LOAD_NEXT), LOAD_ORDER_ERR);
    EXPECT_EQ(sorted_load_in_progress(), 0);
    EXPECT_EQ(load_sorted_key(0, k3.data(), 384, LOAD_NEXT), 0);
    EXPECT_EQ(load_sorted_key(0, nullptr, 0, 7), IUNK_ERR);
    ASSERT_EQ(load_sorted_key(0, nullptr, 0, LOAD_FINISH), 0);
    EXPECT_EQ(IDXENT(0), 2);

    // Continuing: the first key must be above the index's last key.
    EXPECT_EQ(load_sorted_key(0, k3.data(), 512, LOAD_START), LOAD_ORDER_ERR);
    EXPECT_EQ(sorted_load_in_progress(), -1);

    // An index opened shared or read-only.
    ASSERT_EQ(CLSFIL(1, 0), 0);
    ASSERT_EQ(OPNFIL(1, "b.idx", 0x1), 0);
    EXPECT_EQ(load_sorted_key(1, k1.data(), 128, LOAD_START), SHRD_ERR);
    ASSERT_EQ(CLSFIL(1, 0), 0);
    ASSERT_EQ(OPNFIL(1, "b.idx", 0x8), 0);
    EXPECT_EQ(load_sorted_key(1, k1.data(), 128, LOAD_START), SHRD_ERR);
}

TEST_F(LoaderTest, AFailedLoadEndsSoThatTheNextOneCanStart) {
    init(4);
    create_index(0, "a.idx", 53, 0, 0);
    std::vector<Input> in = inputs_for(2000, 53, false, 3);
    // A full file system: the index file may not grow beyond a few nodes.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit limit = saved;
    limit.rlim_cur = 8192;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    COUNT rc = 0;
    size_t i = 0;
    for (; i < in.size() && rc == 0; ++i) {
        rc = load_sorted_key(0, in[i].key.data(), in[i].position, i == 0 ? LOAD_START : LOAD_NEXT);
    }
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
    EXPECT_NE(rc, 0);
    EXPECT_NE(rc, LOAD_STATE_ERR);
    EXPECT_EQ(uerr_cod, rc);
    EXPECT_EQ(sorted_load_in_progress(), -1);
    EXPECT_EQ(load_sorted_key(0, nullptr, 0, LOAD_FINISH), LOAD_STATE_ERR);

    // Another index loads at once.
    create_index(1, "b.idx", 53, 0, 0);
    load(1, in);
    check_tree(1, true);

    // A caller whose own input failed ends its load explicitly.
    create_index(2, "c.idx", 53, 0, 0);
    ASSERT_EQ(load_sorted_key(2, in[0].key.data(), 128, LOAD_START), 0);
    EXPECT_EQ(end_sorted_load(1), 0);
    EXPECT_EQ(end_sorted_load(2), 1);
    EXPECT_EQ(sorted_load_in_progress(), -1);
}

TEST_F(LoaderTest, ADirectBuildWritesTheFileTheNodeCacheWrites) {
    // The same keys loaded once through the node cache and once built
    // directly give the same bytes, header and unused space included; the
    // direct build writes its nodes in few large writes.
    struct Shape {
        COUNT sectors;
        COUNT klen;
        COUNT ktype;
        COUNT dups;
        UCOUNT extension;
        COUNT mode;
        bool member;   // load the index file's first member, not its host
    };
    const Shape shapes[] = {
        {4, 53, 0, 0, 4096, NORES, false},  {4, 57, 12, 1, 4096, NORES, false},
        {4, 53, 4, 0, 0, NORES, false},     {4, 53, 8, 1, 1000, NORES, false},
        {4, 20, 0, 0, 4096, 0, false},      {4, 53, 0, 1, 512, NORES, true},
        {8, 213, 0, 0, 4096, NORES, false}, {8, 213, 12, 1, 60000, NORES, false},
    };
    const size_t counts[] = {1, 7, 8, 449, 3000};
    COUNT sectors = 0;
    int file = 0;
    for (const Shape& s : shapes) {
        if (s.sectors != sectors) {
            STPUSR();
            init(s.sectors);
            sectors = s.sectors;
        }
        for (size_t n : counts) {
            SCOPED_TRACE("klen " + std::to_string(s.klen) + " type " + std::to_string(s.ktype) +
                         " dups " + std::to_string(s.dups) + " extension " +
                         std::to_string(s.extension) + " member " + std::to_string(s.member) +
                         " n " + std::to_string(n));
            std::vector<Input> in = inputs_for(n, s.klen, s.dups != 0, static_cast<unsigned>(n));
            std::string bytes[2];
            for (int direct = 0; direct < 2; ++direct) {
                sorted_load_direct = direct != 0;
                const std::string name = "f" + std::to_string(file++) + ".idx";
                ASSERT_EQ(CREIDX(0, name.c_str(), s.klen, s.ktype, s.dups, s.member ? 1 : 0,
                                 s.extension, s.mode),
                          0)
                    << uerr_cod;
                if (s.member) {
                    ASSERT_EQ(CREMEM(0, s.klen, s.ktype, s.dups, 1), 0) << uerr_cod;
                }
                const COUNT keyno = s.member ? 1 : 0;
                const LONG writes_before = ct_wrops;
                load(keyno, in);
                const LONG writes = ct_wrops - writes_before;
                if (direct && n == 3000) {
                    // Besides the header's few writes, one write per many nodes.
                    const LONG nodes = (tstfnm(0)->numrec + 1 - 128) / (s.sectors * 128);
                    EXPECT_LT(writes, nodes / 8 + 16) << nodes << " nodes";
                }
                ASSERT_EQ(CLSFIL(0, 0), 0);
                bytes[direct] = testsupport::read_file(name);
            }
            sorted_load_direct = true;
            ASSERT_FALSE(bytes[0].empty());
            EXPECT_TRUE(bytes[0] == bytes[1]) << bytes[0].size() << " and " << bytes[1].size() << " bytes";
        }
    }
}

TEST_F(LoaderTest, LargeKeysInLargeNodesBuildDeepTrees) {
    init(8);   // 1024-byte nodes: 213-byte keys, 3 or 4 per node
    create_index(0, "a.idx", 213, 0, 1);
    create_index(1, "b.idx", 213, 0, 1);
    std::vector<Input> in = inputs_for(400, 213, true, 4);
    load(0, in);
    TreeShape shape = check_tree(0, true);
    EXPECT_GE(shape.levels, 4);
    insert(1, in);
    expect_same_answers(0, 1, in, 213, 4);
}

}  // namespace
