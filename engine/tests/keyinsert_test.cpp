// Key insertion, node split, new roots and the reuse of released nodes.
#include "engine/tests/key_fixture.h"

namespace {

using btreetest::Entry;
using keytest::KeyTest;

class InsertTest : public KeyTest {};

TEST_F(InsertTest, FirstKeyMakesARootLeaf) {
    make_index(8);
    EXPECT_EQ(add(key("A"), 0), ZDRN_ERR);
    ASSERT_EQ(add(key("A"), 0x1234), 0);
    const LONG root = index()->root;
    EXPECT_EQ(root, 512);
    EXPECT_EQ(index()->lanchr, root);
    EXPECT_EQ(index()->nument, 1);
    const auto n = node(root);
    EXPECT_EQ(n.leaf, 1);
    EXPECT_EQ(n.sucesr, 0);
    EXPECT_EQ(n.predsr, 0);
    ASSERT_EQ(n.entries.size(), 1u);
    EXPECT_EQ(n.entries[0].position, 0x1234);
    EXPECT_EQ(n.high, std::string(8, '\xFF'));
    // The header on disk names the root (written with it).
    const std::string file = contents("k.idx");
    EXPECT_EQ(btreetest::le32(reinterpret_cast<const unsigned char*>(file.data()) + 28), root);
}

TEST_F(InsertTest, ExistingKeyAndReplacement) {
    make_index(8);
    ASSERT_EQ(add(key("A"), 100), 0);
    ASSERT_EQ(add(key("B"), 200), 0);
    EXPECT_EQ(add(key("A"), 300), KDUP_ERR);
    EXPECT_EQ(EQLKEY(1, key("A").data()), 100);
    EXPECT_EQ(add(key("A"), 300, 1, ADDKEY_REPLACE), 0);
    EXPECT_EQ(EQLKEY(1, key("A").data()), 300);
    EXPECT_EQ(index()->nument, 2);
    check({{key("A"), 300}, {key("B"), 200}});
}

// With duplicates the position is part of the key: replacing the position
// of an existing entry has nothing to change and must not touch its bytes.
TEST_F(InsertTest, ReplacementInAnIndexWithDuplicatesChangesNothing) {
    make_index(12, 0, 1);
    ASSERT_EQ(add(dupkey("ABCDEFGH", 0x01020304), 0x01020304), 0);
    const auto before = node(index()->root);
    EXPECT_EQ(add(dupkey("ABCDEFGH", 0x01020304), 0x01020304, 1, ADDKEY_REPLACE), 0);
    const auto after = node(index()->root);
    ASSERT_EQ(after.entries.size(), 1u);
    EXPECT_EQ(after.entries[0].key, before.entries[0].key);
    EXPECT_EQ(index()->nument, 1);
    // Another position is another key.
    EXPECT_EQ(add(dupkey("ABCDEFGH", 7), 7, 1, ADDKEY_REPLACE), 0);
    EXPECT_EQ(index()->nument, 2);
}

TEST_F(InsertTest, LeafSplitShapeAndNewRoot) {
    make_index(8);
    // 512-byte nodes, 8-byte keys: 41 entries of 12 bytes less the high key
    // leave a leaf 484 bytes, 40 entries.
    ASSERT_EQ(index()->maxkbl, 41 * 12 - 8);
    const int per_leaf = 40;
    for (int i = 0; i < per_leaf; ++i) ASSERT_EQ(add(numbered(2 * i), 1000 + i), 0);
    const LONG old_root = index()->root;
    ASSERT_EQ(node(old_root).nkv, per_leaf);
    // One more: t = 41 entries, (t + 1) / 2 = 21 stay.
    ASSERT_EQ(add(numbered(1), 99), 0);
    const LONG root = index()->root;
    ASSERT_NE(root, old_root);
    const auto r = node(root);
    EXPECT_EQ(r.leaf, 0);
    ASSERT_EQ(r.entries.size(), 2u);
    const auto left = node(old_root);
    EXPECT_EQ(left.nkv, 21);
    EXPECT_EQ(left.high, left.entries.back().key);
    EXPECT_EQ(r.entries[0].key, left.high);
    EXPECT_EQ(r.entries[0].position, old_root);
    EXPECT_EQ(r.entries[1].key, std::string(8, '\xFF'));
    const auto right = node(r.entries[1].position);
    EXPECT_EQ(right.nkv, 20);
    EXPECT_EQ(left.sucesr, r.entries[1].position);
    EXPECT_EQ(right.predsr, old_root);
    EXPECT_EQ(index()->lanchr, old_root);  // a root leaf is only made once
    EXPECT_EQ(index()->nument, per_leaf + 1);

    // A split under the root: the parent gains (separator -> old leaf) in
    // front of the entry that now leads to the new leaf.
    for (int i = per_leaf; i < per_leaf + 21; ++i) ASSERT_EQ(add(numbered(2 * i), 1000 + i), 0);
    // (the right leaf had 20 and took 21 more: it split once)
    const auto r2 = node(index()->root);
    ASSERT_EQ(r2.entries.size(), 3u);
    EXPECT_EQ(r2.entries[1].position, r.entries[1].position);
    EXPECT_EQ(node(r2.entries[1].position).high, r2.entries[1].key);
    EXPECT_EQ(node(r2.entries[2].position).predsr, r2.entries[1].position);
}

TEST_F(InsertTest, SplitRulesKeepSixSeventhsOrOneSeventh) {
    make_index(8);
    const int per_leaf = 40;
    for (int i = 0; i < per_leaf; ++i) ASSERT_EQ(add(numbered(i), 1000 + i), 0);
    const LONG first = index()->root;
    ASSERT_EQ(add(numbered(per_leaf), 5, 1, 1), 0);  // rule 1: 41 * 6 / 7 = 35 stay
    EXPECT_EQ(node(first).nkv, 35);
    for (int i = per_leaf + 1; node(node(first).sucesr).nkv < per_leaf; ++i)
        ASSERT_EQ(add(numbered(i), 1000 + i), 0);
    const LONG second = node(first).sucesr;
    ASSERT_EQ(add(numbered(9000), 5, 1, 2), 0);  // rule 2: 41 / 7 + 1 = 6 stay
    EXPECT_EQ(node(second).nkv, 6);
}

TEST_F(InsertTest, NewNodesExtendTheFileOrReuseTheLastReleased) {
    make_index(8);
    for (int i = 0; i < 200; ++i) ASSERT_EQ(add(numbered(i), 1000 + i), 0);
    // Empty a leaf in the middle: it is released to the chain.
    ASSERT_EQ(FRSKEY(1, std::vector<char>(8).data()), 1000);
    const LONG leftmost = index()->retnod;
    const LONG middle = node(leftmost).sucesr;
    for (const Entry& e : node(middle).entries) ASSERT_EQ(DELCHK(1, e.key.data(), e.position), 0);
    EXPECT_EQ(index()->delstk, middle);
    EXPECT_EQ(node(middle).predsr, -1);
    const LONG end = index()->numrec;
    // The next split takes it back instead of growing the file.
    for (int i = 200; index()->delstk != 0; ++i) ASSERT_EQ(add(numbered(i), 1000 + i), 0);
    EXPECT_EQ(index()->numrec, end);
    EXPECT_EQ(ct_nwnod, middle);
    check(remaining());
}

TEST_F(InsertTest, KeyTypeBit10NeverReleasesNodes) {
    make_index(8, 0x10);
    EXPECT_EQ(index()->deltyp, 1);
    for (int i = 0; i < 200; ++i) ASSERT_EQ(add(numbered(i), 1000 + i), 0);
    for (int i = 50; i < 120; ++i) ASSERT_EQ(DELCHK(1, numbered(i).data(), 1000 + i), 0);
    EXPECT_EQ(index()->delstk, 0);
    const LONG end = index()->numrec;
    ASSERT_EQ(add(numbered(500), 5), 0);
    for (int i = 501; index()->numrec == end; ++i) ASSERT_EQ(add(numbered(i), 1000 + i), 0);
    EXPECT_EQ(index()->numrec, end + 512);
}

// The members of one index file share released nodes; the node cache holds
// one buffer per node of the file, so a node released by one member and
// still changed in the cache is what the other member reuses.
TEST_F(InsertTest, MembersReuseEachOthersReleasedNodesThroughTheCache) {
    make_index(8, 0, 0, 1);
    ASSERT_EQ(CREMEM(1, 8, 0, 0, 1), 0);
    for (int i = 0; i < 200; ++i) ASSERT_EQ(add(numbered(i), 1000 + i, 1), 0);
    for (int i = 0; i < 30; ++i) ASSERT_EQ(add(numbered(i), 2000 + i, 2), 0);
    std::vector<char> buf(8);
    ASSERT_EQ(FRSKEY(1, buf.data()), 1000);
    const LONG middle = node(index()->retnod).sucesr;
    btreetest::flush_node_cache();
    for (const Entry& e : node(middle).entries) ASSERT_EQ(DELCHK(1, e.key.data(), e.position), 0);
    ASSERT_EQ(index(1)->delstk, middle);
    TREEBUFF* cached = ctgetnod(NODE_PROBE, middle, index(1));
    ASSERT_NE(cached, nullptr);
    EXPECT_EQ(cached->update, 'y');  // released in the cache, not yet on disk
    // Member 1 splits and takes the node.
    for (int i = 30; index(1)->delstk != 0; ++i) ASSERT_EQ(add(numbered(i), 2000 + i, 2), 0);
    btreetest::flush_node_cache();
    EXPECT_EQ(node(middle, 2).bmem, 1);
    EXPECT_NE(node(middle, 2).predsr, -1);
    std::vector<std::set<LONG>> trees;
    for (COUNT k : {COUNT(1), COUNT(2)}) trees.push_back(btreetest::check_index(index(k), remaining(k)));
    btreetest::check_file(index(1), trees);
}

// Pad compression alone: entries of one node differ widely in size, so a
// split by entry count alone can leave a half that does not fit its node.
TEST_F(InsertTest, PadCompressedSplitKeepsBothHalvesInsideTheirNodes) {
    make_index(159, 0x08);
    ASSERT_EQ(index()->maxkbl, 332);
    const std::string full_b = "B" + std::string(158, 'x');
    ASSERT_EQ(add(full_b, 1), 0);
    for (int i = 0; i < 28; ++i) ASSERT_EQ(add(key(std::string(1, char('C' + i))), 10 + i), 0);
    ASSERT_EQ(node(index()->root).nkb, 332);
    ASSERT_EQ(add("A" + std::string(158, 'x'), 2), 0);
    const auto root = node(index()->root);
    ASSERT_EQ(root.leaf, 0);
    for (const Entry& e : root.entries) EXPECT_LE(node(e.position).nkb, 332);
    std::vector<Entry> expected{{"A" + std::string(158, 'x'), 2}, {full_b, 1}};
    for (int i = 0; i < 28; ++i) expected.push_back({key(std::string(1, char('C' + i))), 10 + i});
    check(expected);
}

// Long keys in small nodes: 159-byte keys in 512-byte nodes hold two
// entries per leaf and three per branch, so ascending keys reach the limit
// of ten branch levels after some thousand keys.  The insertion that would
// need an eleventh is refused and the index stays as it was.
TEST_F(InsertTest, EleventhBranchLevelIsRefused) {
    make_index(159);
    int added = 0;
    COUNT err = 0;
    std::vector<Entry> expected;
    for (int i = 0; i < 20000; ++i) {
        char text[16];
        std::snprintf(text, sizeof text, "%06d", i);
        err = add(key(text), 100 + i);
        if (err != 0) break;
        expected.push_back({key(text), 100 + i});
        ++added;
    }
    ASSERT_EQ(err, KDEEP_ERR);
    EXPECT_EQ(index()->nument, added);
    int depth = 0;
    btreetest::flush_node_cache();
    btreetest::check_index(index(), expected, &depth);
    EXPECT_EQ(depth, MAX_BRANCH_LEVELS + 1);
    // Keys that fit into nodes with room still go in, deletions work.
    ASSERT_EQ(DELCHK(1, expected[10].key.data(), expected[10].position), 0);
    EXPECT_EQ(add(expected[10].key, expected[10].position), 0);
    EXPECT_EQ(EQLKEY(1, expected[added - 1].key.data()), expected[added - 1].position);
}

TEST_F(InsertTest, RefusedCalls) {
    make_index(8);
    ASSERT_EQ(CLSFIL(1, 0), 0);
    ASSERT_EQ(OPNFIL(1, "k.idx", READFIL), 0);
    EXPECT_EQ(add(key("A"), 5), REDF_ERR);
    EXPECT_EQ(DELCHK(1, key("A").data(), 5), REDF_ERR);
    EXPECT_EQ(add(key("A"), 5, 3), FACS_ERR);
    EXPECT_EQ(add(key("A"), 5, 99), FNUM_ERR);
}

TEST_F(InsertTest, FatalStatesOfTheCache) {
    make_index(8);
    ASSERT_EQ(add(key("A"), 5), 0);
    TREEBUFF* buf = ctgetnod(NODE_PLAIN, index()->root, index());
    ASSERT_NE(buf, nullptr);
    EXPECT_EXIT(ctgetnod(NODE_PLAIN, 0, index()), ::testing::ExitedWithCode(237), "");
    EXPECT_EXIT(putnod(buf, -1, 1, 0), ::testing::ExitedWithCode(216), "");
    EXPECT_EXIT(rtnode(buf, buf->nodeid + 512, index()), ::testing::ExitedWithCode(9090 & 0xFF), "");
    EXPECT_EXIT(
        {
            buf->bmem = 3;
            wrtnod(buf, 0, nullptr);
        },
        ::testing::ExitedWithCode(230), "");
    // A changed node of a file whose update flag says "closed properly".
    EXPECT_EXIT(
        {
            index()->updflg = UPDFLG_CLOSED;
            CLSFIL(1, 0);
        },
        ::testing::ExitedWithCode(206), "");
}

// A split whose path names a leaf as the parent of the separator.
TEST_F(InsertTest, SplitPostingIntoALeafIsFatal) {
    make_index(8);
    for (int i = 0; i < 40; ++i) ASSERT_EQ(add(numbered(2 * i), 1000 + i), 0);
    const LONG leaf = index()->root;
    ASSERT_EQ(node(leaf).leaf, 1);
    EXPECT_EXIT(
        {
            TREEBUFF* buf = ctgetnod(NODE_CHANGE, leaf, index());
            const std::string k = numbered(41);
            if (buf == nullptr || movrgt(reinterpret_cast<const UTEXT*>(k.data()), index(), buf, 0) != buf)
                std::_Exit(1);
            btlev = 1;
            ct_npath[1] = leaf;
            insert(buf, index(), reinterpret_cast<const UTEXT*>(k.data()), 5000, 0, 0, 0);
            std::_Exit(2);
        },
        ::testing::ExitedWithCode(9495 & 0xFF), "");
}

}  // namespace

namespace {

using btreetest::Entry;
using keytest::KeyTest;

class InsertFailureTest : public KeyTest {};

// A split whose separator cannot be posted (the root split finds no room in
// the file): the key is in the leaf level and reachable through the right
// links, the call fails, and the count includes the key.
TEST_F(InsertFailureTest, SplitFailingAboveTheLeafStillCountsTheKey) {
    make_index(8, 0, 0, 1);
    ASSERT_EQ(CREMEM(1, 8, 0, 0, 1), 0);
    // Member 0 fills its root (41 entries of 12 bytes in 494) with leaves of
    // 21 keys.
    ASSERT_EQ(add(numbered(0), 1000), 0);
    int i = 1;
    for (; node(index(1)->root).leaf || node(index(1)->root).nkv < 41; ++i)
        ASSERT_EQ(add(numbered(i), 1000 + i), 0);
    // Member 1 releases two leaves onto the file's chain: they give member
    // 0's next leaf split and its root split their nodes; the new root must
    // extend the file, which cannot grow any more.
    for (int k = 0; k < 200; ++k) ASSERT_EQ(add(numbered(k), 1000 + k, 2), 0);
    for (int k = 21; k < 63; ++k) ASSERT_EQ(DELCHK(2, numbered(k).data(), 1000 + k), 0);
    ASSERT_NE(index(1)->delstk, 0);
    ASSERT_NE(node(index(1)->delstk).sucesr, 0);
    const LONG chained = index(1)->delstk;
    ASSERT_NE(chained, 0);
    const LONG count = index(1)->nument;
    index(1)->numrec = 0x7FFFFFFF - 100;
    COUNT err = 0;
    for (; err == 0 && i < 5000; ++i) err = add(numbered(i), 1000 + i);
    EXPECT_EQ(err, FULL_ERR);
    EXPECT_EQ(index(1)->nument, LONG(i));
    EXPECT_GT(index(1)->nument, count);
    EXPECT_EQ(EQLKEY(1, numbered(i - 1).data()), 1000 + i - 1);
    EXPECT_EQ(LONG(remaining().size()), LONG(i));
}

TEST_F(InsertFailureTest, WriteThroughFilesWriteNodesAndCountsAtOnce) {
    start(3, 16, 4);
    klen = 8;
    ASSERT_EQ(CREIDX(1, "w.idx", 8, 0, 0, 0, 0, NORES | WRITETHRU), 0);
    ASSERT_EQ(add(key("A"), 77), 0);
    const std::string file = contents("w.idx");
    const auto* bytes = reinterpret_cast<const unsigned char*>(file.data());
    EXPECT_EQ(btreetest::le32(bytes + 24), 1);                 // nument in the header
    EXPECT_EQ(btreetest::le32(bytes + 28), index()->root);     // root
    EXPECT_EQ(btreetest::le32(bytes + index()->root + 18), 77);  // the entry
    for (TREEBUFF* b = ct_btree; b != nullptr; b = b->nxtbuf) EXPECT_EQ(b->update, 'n');
}

}  // namespace
