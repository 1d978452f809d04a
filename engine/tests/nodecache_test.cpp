// The index node cache: hits, reuse of the least recently used buffer,
// write-back, identity by index file and position, and the checks of a read.
#include "engine/tests/key_fixture.h"
#include "engine/filemap.h"

#include <algorithm>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <unistd.h>

namespace {

using keytest::KeyTest;

class CacheTest : public KeyTest {
protected:
    std::vector<LONG> nodes;  // positions of live nodes of index 1

    void SetUp() override {
        make_index(8, 0, 0, 1);
        ASSERT_EQ(CREMEM(1, 8, 0, 0, 1), 0);
        for (int i = 0; i < 200; ++i) ASSERT_EQ(add(numbered(i), 1000 + i), 0);
        btreetest::flush_node_cache();
        for (LONG p = 512; p + 511 <= index()->numrec; p += 512) nodes.push_back(p);
        forget_all();
    }
    void forget_all() {
        for (TREEBUFF* b = ct_btree; b != nullptr; b = b->nxtbuf) ctclrhsh(b);
    }
    LONG counter(int n) {
        LONG c[8];
        IOPERFORMANCE(c);
        return c[n];
    }
    LONG reads() { return counter(4); }
    LONG writes() { return counter(6); }
    void patch(LONG pos, const std::vector<std::pair<int, unsigned char>>& bytes) {
        const int fd = open("k.idx", O_RDWR);
        ASSERT_GE(fd, 0);
        for (auto [off, value] : bytes) ASSERT_EQ(pwrite(fd, &value, 1, pos + off), 1);
        close(fd);
    }
};

TEST_F(CacheTest, HitServesTheSameBufferWithoutReading) {
    const LONG before = reads();
    TREEBUFF* a = ctgetnod(NODE_PLAIN, nodes[0], index());
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(reads(), before + 1);
    const LONG requests = counter(2), hits = counter(3);
    EXPECT_EQ(ctgetnod(NODE_PLAIN, nodes[0], index()), a);
    EXPECT_EQ(reads(), before + 1);
    EXPECT_EQ(counter(2), requests + 1);
    EXPECT_EQ(counter(3), hits + 1);
    // Most recently used: right before the ring's anchor.
    EXPECT_EQ(ct_bavl[0].blink->owner, a);
}

TEST_F(CacheTest, FourthNodeReusesTheFirstBufferAfterWritingIt) {
    TREEBUFF* first = ctgetnod(NODE_CHANGE, nodes[0], index());
    ASSERT_NE(first, nullptr);
    first->numexc = 7;  // a change that only the write shows
    ASSERT_EQ(putnod(first, COUNT(first->nkv), 1, 0), 0);
    ASSERT_NE(ctgetnod(NODE_PLAIN, nodes[1], index()), nullptr);
    ASSERT_NE(ctgetnod(NODE_PLAIN, nodes[2], index()), nullptr);
    const LONG w = writes();
    TREEBUFF* fourth = ctgetnod(NODE_PLAIN, nodes[3], index());
    EXPECT_EQ(fourth, first);
    EXPECT_EQ(writes(), w + 1);
    EXPECT_EQ(ctgetnod(NODE_PROBE, nodes[0], index()), nullptr);
    const std::string file = contents("k.idx");
    EXPECT_EQ(file[size_t(nodes[0]) + 12], 7);
}

// Buffers move from node to node; a request is served from a buffer exactly
// when the node is still buffered (least recently used over the buffers) and
// always by a buffer that holds that node.
TEST_F(CacheTest, RequestsFollowTheBufferedNodesThroughReuse) {
    ASSERT_GE(nodes.size(), 5u);
    size_t buffers = 0;
    for (TREEBUFF* b = ct_btree; b != nullptr; b = b->nxtbuf) ++buffers;
    std::vector<LONG> recent;  // model: most recently used last
    std::mt19937 rng(11);
    for (int i = 0; i < 2000; ++i) {
        // Mostly a few nodes, sometimes any: hits, reuse and slot collisions.
        const size_t pick = rng() % 4 == 0 ? rng() % nodes.size() : rng() % 5;
        const LONG pos = nodes[pick];
        auto at = std::find(recent.begin(), recent.end(), pos);
        const bool buffered = at != recent.end();
        if (buffered) recent.erase(at);
        else if (recent.size() == buffers) recent.erase(recent.begin());
        recent.push_back(pos);
        const LONG r = reads();
        TREEBUFF* b = ctgetnod(NODE_PLAIN, pos, index());
        ASSERT_NE(b, nullptr) << i;
        EXPECT_EQ(b->nodeid, pos) << i;
        EXPECT_EQ(b->hstid, index()->filnum) << i;
        EXPECT_EQ(reads(), buffered ? r : r + 1) << i;
        EXPECT_EQ(ctgetnod(NODE_PROBE, nodes[(pick + 1) % nodes.size()], index()) != nullptr,
                  std::find(recent.begin(), recent.end(), nodes[(pick + 1) % nodes.size()]) !=
                      recent.end())
            << i;
    }
}

TEST_F(CacheTest, ProbeNeitherReadsNorCounts) {
    const LONG requests = counter(2), r = reads();
    EXPECT_EQ(ctgetnod(NODE_PROBE, nodes[1], index()), nullptr);
    EXPECT_EQ(counter(2), requests);
    EXPECT_EQ(reads(), r);
}

TEST_F(CacheTest, ForgettingABufferDiscardsItsChange) {
    TREEBUFF* b = ctgetnod(NODE_CHANGE, nodes[0], index());
    ASSERT_NE(b, nullptr);
    b->numexc = 9;
    putnod(b, COUNT(b->nkv), 1, 0);
    ctclrhsh(b);
    EXPECT_EQ(b->update, 'n');
    EXPECT_EQ(b->nodeid, 0);
    EXPECT_EQ(ct_bavl[0].flink->owner, b);  // reused first
    EXPECT_EQ(contents("k.idx")[size_t(nodes[0]) + 12], 0);
}

TEST_F(CacheTest, SamePositionInTwoFilesGivesTwoBuffers) {
    ASSERT_EQ(CREIDX(5, "other.idx", 8, 0, 0, 0, 0, NORES), 0);
    ASSERT_EQ(add(key("A"), 5, 5), 0);
    ASSERT_EQ(tstfnm(5)->root, nodes[0]);
    TREEBUFF* a = ctgetnod(NODE_PLAIN, nodes[0], index());
    TREEBUFF* b = ctgetnod(NODE_PLAIN, nodes[0], tstfnm(5));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(b->nkv, 1);
    EXPECT_EQ(cthash(nodes[0]), COUNT((uint32_t(nodes[0]) >> 9) % 1));
}

TEST_F(CacheTest, NodeOfAnotherMemberIs69AndLogged) {
    patch(nodes[1], {{16, 1}});
    EXPECT_EQ(ctgetnod(NODE_PLAIN, nodes[1], index()), nullptr);
    EXPECT_EQ(uerr_cod, BMEM_ERR);
    const std::string log = contents("CTSTATUS.FCS");
    EXPECT_NE(log.find("k.idx"), std::string::npos);
    EXPECT_NE(log.find(": 69"), std::string::npos);
    // The member itself reads it.
    EXPECT_NE(ctgetnod(NODE_PLAIN, nodes[1], index(2)), nullptr);
    // A released node of another member is accepted by every member.
    forget_all();
    patch(nodes[1], {{4, 0xFF}, {5, 0xFF}, {6, 0xFF}, {7, 0xFF}, {8, 0}, {9, 0}});
    EXPECT_NE(ctgetnod(NODE_PLAIN, nodes[1], index()), nullptr);
}

TEST_F(CacheTest, ImplausibleNodeHeaderIsRefused) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, unsigned char>> bytes;
    } cases[] = {
        {"used bytes beyond the entry area", {{10, 0xFF}, {11, 0x7F}}},
        {"count beyond capacity", {{8, 0xFF}, {9, 0x0F}}},
        {"count and bytes disagree", {{8, 3}, {9, 0}, {10, 40}, {11, 0}}},
        {"level byte", {{17, 7}}},
    };
    for (const Case& c : cases) {
        forget_all();
        const std::string saved = contents("k.idx");
        patch(nodes[2], c.bytes);
        EXPECT_EQ(ctgetnod(NODE_PLAIN, nodes[2], index()), nullptr) << c.what;
        EXPECT_EQ(uerr_cod, BMEM_ERR) << c.what;
        replace("k.idx", saved);
    }
}

}  // namespace

// Nodes the cache misses come from the index file's mapping where it holds
// them; a node cut away by another process is a read error, as a read gives.
TEST_F(CacheTest, NodesComeFromTheMappingUntilTheFileIsCut) {
    for (int i = 200; i < 3000; ++i) ASSERT_EQ(add(numbered(i), 1000 + i), 0);
    btreetest::flush_node_cache();
    forget_all();
    const std::string file = contents("k.idx");
    std::vector<LONG> all;
    for (LONG p = 512; p + 511 <= index()->numrec; p += 512) all.push_back(p);
    ASSERT_GT(all.size(), 40u);
    const LONG before = reads();
    for (LONG p : all) {
        TREEBUFF* b = ctgetnod(NODE_PLAIN, p, index());
        ASSERT_NE(b, nullptr) << p;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(b->nodorg) + 18, 494),
                  file.substr(size_t(p) + 18, 494))
            << p;
    }
    EXPECT_EQ(reads() - before, LONG(all.size()));
    ASSERT_NE(index()->mapbase, nullptr);
    forget_all();
    ASSERT_EQ(::truncate(dir.file("k.idx").c_str(), 8192), 0);
    EXPECT_EQ(ctgetnod(NODE_PLAIN, all[all.size() / 2], index()), nullptr);
    EXPECT_EQ(uerr_cod, READ_ERR);
    EXPECT_NE(ctgetnod(NODE_PLAIN, all[2], index()), nullptr);
}

// Changed nodes go back over the bytes the file holds through its mapping,
// without a system call, and are in the file for any reader; once the file
// is cut elsewhere, a node past the cut is written through the handle,
// which extends the file again.
TEST_F(CacheTest, ChangedNodesAreWrittenOverTheMappingUntilTheFileIsCut) {
    for (int i = 200; i < 3000; ++i) ASSERT_EQ(add(numbered(i), 1000 + i), 0);
    btreetest::flush_node_cache();
    forget_all();
    std::vector<LONG> all;
    for (LONG p = 512; p + 511 <= index()->numrec; p += 512) all.push_back(p);
    ASSERT_GT(all.size(), 40u);
    // A byte of the node's free area, which no reader of the keys looks at.
    auto rewrite = [&](LONG p, unsigned char mark) {
        TREEBUFF* b = ctgetnod(NODE_PLAIN, p, index());
        ASSERT_NE(b, nullptr) << p;
        b->nodorg[511] = mark;
        b->update = 'y';
        ASSERT_EQ(wrtnod(b, 0, nullptr), 0) << p;
    };
    // The file as it is now is mapped at the next miss.
    file_map_drop(index());
    const LONG counted = writes();
    rewrite(all[3], 0);
    ASSERT_TRUE(index()->mapwritable);
    // A handle that cannot write in place of the file's own: only writes
    // that take no system call succeed now.
    const int own = index()->fd;
    index()->fd = ::open(dir.file("k.idx").c_str(), O_RDONLY);
    ASSERT_GE(index()->fd, 0);
    for (LONG p : {all[1], all[all.size() / 2], all[2]}) rewrite(p, 0xA5);
    ::close(index()->fd);
    index()->fd = own;
    EXPECT_EQ(writes(), counted + 4);
    const std::string file = contents("k.idx");
    for (LONG p : {all[1], all[all.size() / 2], all[2]}) EXPECT_EQ(static_cast<unsigned char>(file[size_t(p) + 511]), 0xA5);

    ASSERT_EQ(::truncate(dir.file("k.idx").c_str(), 8192), 0);
    const LONG past_the_cut = all[all.size() / 2];
    TREEBUFF* b = nullptr;
    for (TREEBUFF* x = ct_btree; x != nullptr; x = x->nxtbuf)
        if (x->nodeid == past_the_cut) b = x;
    ASSERT_NE(b, nullptr);
    b->nodorg[511] = 0x5A;
    b->update = 'y';
    ASSERT_EQ(wrtnod(b, 0, nullptr), 0);
    const std::string cut = contents("k.idx");
    ASSERT_GT(cut.size(), size_t(past_the_cut) + 511);
    EXPECT_EQ(static_cast<unsigned char>(cut[size_t(past_the_cut) + 511]), 0x5A);
}
