// Key deletion, node release and the repair of the levels above.
#include "engine/le_codec.h"
#include "engine/tests/key_fixture.h"

namespace {

using btreetest::Entry;
using keytest::KeyTest;

class DeleteTest : public KeyTest {
protected:
    // 200 keys in 5 leaves under a root (512-byte nodes, 8-byte keys).
    void fill(int count = 200, COUNT ktype = 0) {
        make_index(8, ktype);
        for (int i = 0; i < count; ++i) ASSERT_EQ(add(numbered(i), 1000 + i), 0);
    }
    std::vector<LONG> leaves() {
        std::vector<LONG> out;
        std::vector<char> buf(8);
        if (FRSKEY(1, buf.data()) == 0) return out;
        for (LONG p = index()->retnod; p != 0; p = node(p).sucesr) out.push_back(p);
        return out;
    }
    void empty_leaf(LONG leaf) {
        for (const Entry& e : node(leaf).entries) ASSERT_EQ(DELCHK(1, e.key.data(), e.position), 0);
    }
};

TEST_F(DeleteTest, WrongPositionAbsentKeyAndTheLastKey) {
    make_index(8);
    EXPECT_EQ(DELCHK(1, key("A").data(), 5), KDEL_ERR);  // empty index
    ASSERT_EQ(add(key("A"), 5), 0);
    EXPECT_EQ(DELCHK(1, key("A").data(), 6), KMAT_ERR);
    EXPECT_EQ(DELCHK(1, key("B").data(), 5), KDEL_ERR);
    EXPECT_EQ(index()->nument, 1);
    const LONG root = index()->root;
    ASSERT_EQ(DELCHK(1, key("A").data(), 5), 0);
    EXPECT_EQ(index()->root, root);  // an empty root leaf stays
    EXPECT_EQ(index()->nument, 0);
    std::vector<char> buf(8);
    EXPECT_EQ(FRSKEY(1, buf.data()), 0);
    EXPECT_EQ(node(root).nkv, 0);
    check({});
}

TEST_F(DeleteTest, EmptyLeafWithBothNeighboursIsReleased) {
    fill();
    const auto chain = leaves();
    ASSERT_GE(chain.size(), 5u);
    const auto root_before = node(index()->root);
    const LONG deleted = LONG(node(chain[2]).entries.size());
    empty_leaf(chain[2]);
    EXPECT_EQ(index()->delstk, chain[2]);
    const auto released = node(chain[2]);
    EXPECT_EQ(released.predsr, -1);
    EXPECT_EQ(released.sucesr, 0);
    EXPECT_EQ(node(chain[1]).sucesr, chain[3]);
    EXPECT_EQ(node(chain[3]).predsr, chain[1]);
    const auto root = node(index()->root);
    EXPECT_EQ(root.entries.size(), root_before.entries.size() - 1);
    for (const Entry& e : root.entries) EXPECT_NE(e.position, chain[2]);
    EXPECT_EQ(index()->nument, 200 - deleted);
    check(remaining());
    // The next release goes on top of the chain.
    empty_leaf(chain[1]);
    EXPECT_EQ(index()->delstk, chain[1]);
    EXPECT_EQ(node(chain[1]).sucesr, chain[2]);
    check(remaining());
}

TEST_F(DeleteTest, LeftmostAndRightmostLeavesStayEmpty) {
    fill();
    const auto chain = leaves();
    empty_leaf(chain.front());
    empty_leaf(chain.back());
    EXPECT_EQ(index()->delstk, 0);
    EXPECT_EQ(node(chain.front()).nkv, 0);
    EXPECT_EQ(node(chain.back()).nkv, 0);
    EXPECT_EQ(leaves().front(), chain[1]);  // FRSKEY skipped the empty first leaf
    check(remaining());
}

TEST_F(DeleteTest, SeparatorIsLoweredWhereTheLastEntryWent) {
    // Three levels: the parents of the leaves under a root.
    make_index(8);
    for (int i = 0; i < 3000; ++i) ASSERT_EQ(add(numbered(i), 1000 + i), 0);
    auto root = node(index()->root);
    ASSERT_EQ(root.leaf, 0);
    auto parent = node(root.entries[0].position);
    ASSERT_EQ(parent.leaf, 0);
    ASSERT_EQ(node(parent.entries[0].position).leaf, 1);
    // Release the last leaf under the first parent (it has neighbours on
    // both sides): the parent's new last key goes up into the root.
    const LONG last_leaf = parent.entries.back().position;
    const std::string new_high = parent.entries[parent.entries.size() - 2].key;
    empty_leaf(last_leaf);
    EXPECT_EQ(index()->delstk, last_leaf);
    root = node(index()->root);
    EXPECT_EQ(root.entries[0].key, new_high);
    check(remaining());
}

TEST_F(DeleteTest, KeyTypeBit10KeepsEveryNode) {
    fill(200, 0x10);
    const auto chain = leaves();
    empty_leaf(chain[2]);
    EXPECT_EQ(index()->delstk, 0);
    EXPECT_EQ(node(chain[2]).nkv, 0);
    EXPECT_EQ(node(chain[1]).sucesr, chain[2]);
    check(remaining());
}

// Under compression a separator change can grow a node: an empty leaf whose
// release would change separators in a node without room for them stays.
TEST_F(DeleteTest, TightParentKeepsTheEmptyLeaf) {
    for (COUNT ktype : {COUNT(0x08), COUNT(0x04)}) {
        const std::string name = "t" + std::to_string(ktype) + ".idx";
        start(3, 16, 4);
        klen = 8;
        ASSERT_EQ(CREIDX(1, name.c_str(), 8, ktype, 0, 0, 0, NORES), 0);
        // Enough leaves to fill the root until a longer separator might not
        // fit: one key length under pad compression, two whole entries
        // (4 + 1 + 8 bytes each) under leading compression.
        const int margin = ktype == 0x08 ? 8 : 2 * 13;
        for (int i = 0;; ++i) {
            ASSERT_EQ(add(numbered(i), 1000 + i), 0);
            const auto root = node(index()->root);
            if (root.leaf == 0 && root.nkb + margin > index()->maxkbn) break;
            ASSERT_TRUE(root.leaf || node(root.entries[0].position).leaf) << "root split first";
        }
        const auto root = node(index()->root);
        ASSERT_GE(root.entries.size(), 4u);
        // The leaf under the root's second-to-last entry: releasing it would
        // change the root's separators.
        const LONG leaf = root.entries[root.entries.size() - 2].position;
        empty_leaf(leaf);
        EXPECT_EQ(index()->delstk, 0) << "ktype " << ktype;
        EXPECT_EQ(node(leaf).nkv, 0);
        check(remaining());
        STPUSR();
    }
}

TEST_F(DeleteTest, DeleteBuildReturnsThePosition) {
    fill(10);
    EXPECT_EQ(DELBLD(1, numbered(3).data()), 1003);
    EXPECT_EQ(EQLKEY(1, numbered(3).data()), 0);
    EXPECT_EQ(DELBLD(1, numbered(3).data()), 0);
    EXPECT_EQ(uerr_cod, KDEL_ERR);
    EXPECT_EQ(index()->nument, 9);
    ASSERT_EQ(CREIDX(5, "d.idx", 12, 0, 1, 0, 0, NORES), 0);
    EXPECT_EQ(DELBLD(5, dupkey("A", 1).data()), 0);
    EXPECT_EQ(uerr_cod, KBLD_ERR);
}

// A root left with one child hands the root to it and is released.  On a
// sound tree the calls never get there (the leftmost node of a level is
// never released), so the first leaf's release is made by hand.
TEST_F(DeleteTest, RootLeftWithOneChildHandsItOver) {
    fill(45);
    const auto chain = leaves();
    ASSERT_EQ(chain.size(), 2u);
    const LONG old_root = index()->root;
    ASSERT_EQ(node(old_root).entries.size(), 2u);
    empty_leaf(chain[0]);
    ASSERT_EQ(index()->delstk, 0);
    TREEBUFF* right = ctgetnod(NODE_CHANGE, chain[1], index());
    ASSERT_NE(right, nullptr);
    right->predsr = 0;
    ASSERT_EQ(putnod(right, COUNT(right->nkv), 1, 0), 0);
    TREEBUFF* left = ctgetnod(NODE_CHANGE, chain[0], index());
    ASSERT_NE(left, nullptr);
    rtnode(left, chain[0], index());
    btlev = 1;
    ct_npath[1] = old_root;
    ct_nelem[1] = 1;
    ASSERT_EQ(delupl(chain[1], index()), 0);
    EXPECT_EQ(index()->root, chain[1]);
    EXPECT_EQ(index()->delstk, old_root);
    const auto released = node(old_root);
    EXPECT_EQ(released.predsr, -1);
    EXPECT_EQ(released.sucesr, chain[0]);
    check(remaining());
}

TEST_F(DeleteTest, ImpossibleStatesEndTheProcess) {
    fill();
    // An emptied leaf with both neighbours but no parent on the path.
    const auto chain = leaves();
    btlev = 0;
    EXPECT_EXIT(delupl(chain[3], index()), ::testing::ExitedWithCode(241), "");
}

TEST_F(DeleteTest, RootOfTwoEntriesLosingTheWrongChildIsFatal) {
    // It loses its second child, or its first without a right neighbour to
    // hand over to.
    fill(45);
    const LONG root = index()->root;
    ASSERT_EQ(node(root).entries.size(), 2u);
    const LONG right = leaves().back();
    for (COUNT elm : {COUNT(2), COUNT(1)}) {
        EXPECT_EXIT(
            {
                btlev = 1;
                ct_npath[1] = root;
                ct_nelem[1] = elm;
                delupl(elm == 2 ? right : 0, index());
            },
            ::testing::ExitedWithCode(elm == 2 ? 243 : 244), "");
    }
}

}  // namespace

namespace {

using keytest::KeyTest;

// Impossible node states met on the way down end the process with the
// number of the call that met them.
class DamagedTreeTest : public KeyTest {
protected:
    TREEBUFF* root = nullptr;
    void SetUp() override {
        make_index(8);
        for (int i = 0; i < 100; ++i) ASSERT_EQ(add(numbered(i), 1000 + i), 0);
        root = ctgetnod(NODE_CHANGE, index()->root, index());
        ASSERT_NE(root, nullptr);
        ASSERT_EQ(root->leaf, 0);
    }
    std::string k() const { return numbered(50); }
};

TEST_F(DamagedTreeTest, BranchWithoutEntries) {
    root->nkv = 0;
    root->nkb = 0;
    clear_current(root);
    std::vector<char> buf(8);
    EXPECT_EXIT(EQLKEY(1, k().data()), ::testing::ExitedWithCode(214), "");
    EXPECT_EXIT(add(k(), 5), ::testing::ExitedWithCode(218), "");
    EXPECT_EXIT(DELCHK(1, k().data(), 1050), ::testing::ExitedWithCode(220), "");
    EXPECT_EXIT(FRSKEY(1, buf.data()), ::testing::ExitedWithCode(212), "");
    EXPECT_EXIT(LSTKEY(1, buf.data()), ::testing::ExitedWithCode(213), "");
}

TEST_F(DamagedTreeTest, ChildPositionZero) {
    for (COUNT n = 1; n <= COUNT(root->nkv); ++n) {
        valpnt(root, n);
        std::memset(root->ct_kyval + root->begbyt, 0, 4);
    }
    clear_current(root);
    EXPECT_EXIT(EQLKEY(1, k().data()), ::testing::ExitedWithCode(215), "");
    EXPECT_EXIT(add(k(), 5), ::testing::ExitedWithCode(219), "");
    EXPECT_EXIT(DELCHK(1, k().data(), 1050), ::testing::ExitedWithCode(221), "");
}

TEST_F(DamagedTreeTest, BranchLeadingBackToItselfExceedsTheLevels) {
    for (COUNT n = 1; n <= COUNT(root->nkv); ++n) {
        valpnt(root, n);
        le::put_long(root->ct_kyval + root->begbyt, root->nodeid);
    }
    clear_current(root);
    EXPECT_EXIT(add(k(), 5), ::testing::ExitedWithCode(240), "");
    EXPECT_EXIT(DELCHK(1, k().data(), 1050), ::testing::ExitedWithCode(240), "");
    // A search has no level limit of its own: it stops at the node bound.
    EXPECT_EQ(EQLKEY(1, k().data()), 0);
    EXPECT_EQ(uerr_cod, BMEM_ERR);
}

TEST_F(DamagedTreeTest, RootLeafWithNeighboursCannotBeReleased) {
    TearDown();
    make_index(8, 0, 0, 0, 4, 3, "leaf.idx");
    ASSERT_EQ(add(key("A"), 5), 0);
    TREEBUFF* leaf = ctgetnod(NODE_CHANGE, index()->root, index());
    ASSERT_NE(leaf, nullptr);
    leaf->sucesr = 0x4000;
    leaf->predsr = 0x4400;
    EXPECT_EXIT(DELCHK(1, key("A").data(), 5), ::testing::ExitedWithCode(242), "");
}

}  // namespace
