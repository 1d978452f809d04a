// Key search, stepping and the current key.
#include "engine/tests/key_fixture.h"

namespace {

using keytest::KeyTest;

class SearchTest : public KeyTest {
protected:
    // Keys K0000, K0002, K0004, ... at positions 1000 + i.
    void fill(int count, COUNT ktype = 0) {
        make_index(8, ktype);
        for (int i = 0; i < count; ++i) ASSERT_EQ(add(numbered(2 * i), 1000 + 2 * i), 0);
    }
    std::vector<char> buf = std::vector<char>(8);
    std::string got() const { return std::string(buf.data(), buf.size()); }
};

TEST_F(SearchTest, EmptyIndex) {
    make_index(8);
    EXPECT_EQ(EQLKEY(1, key("A").data()), 0);
    EXPECT_EQ(uerr_cod, 0);
    EXPECT_EQ(FRSKEY(1, buf.data()), 0);
    EXPECT_EQ(index()->retnod, 0);
    EXPECT_EQ(NXTKEY(1, buf.data()), 0);
    EXPECT_EQ(LSTKEY(1, buf.data()), 0);
    EXPECT_EQ(GTEKEY(1, key("A").data(), buf.data()), 0);
    EXPECT_EQ(uerr_cod, 0);
    EXPECT_EQ(IDXENT(1), 0);
}

TEST_F(SearchTest, ForwardAndBackwardScansOverManyLeaves) {
    fill(200);
    ASSERT_GT(node(index()->root).leaf, -1);
    EXPECT_EQ(FRSKEY(1, buf.data()), 1000);
    for (int i = 1; i < 200; ++i) {
        ASSERT_EQ(NXTKEY(1, buf.data()), 1000 + 2 * i);
        ASSERT_EQ(got(), numbered(2 * i));
    }
    EXPECT_EQ(NXTKEY(1, buf.data()), 0);
    EXPECT_EQ(NXTKEY(1, buf.data()), 0);
    EXPECT_EQ(uerr_cod, 0);
    // The current key stayed on the last entry: the previous one is next.
    EXPECT_EQ(PRVKEY(1, buf.data()), 1000 + 2 * 198);
    EXPECT_EQ(LSTKEY(1, buf.data()), 1000 + 2 * 199);
    for (int i = 198; i >= 0; --i) ASSERT_EQ(PRVKEY(1, buf.data()), 1000 + 2 * i);
    EXPECT_EQ(PRVKEY(1, buf.data()), 0);
    EXPECT_EQ(NXTKEY(1, buf.data()), 1002);
    EXPECT_EQ(IDXENT(1), 200);
}

TEST_F(SearchTest, RangeLookupsAtTheBoundaries) {
    fill(50);
    struct Case {
        const char* what;
        LONG (*call)(COUNT, const void*, void*);
        int target;   // numbered(target)
        LONG expect;  // 0: nothing
    } cases[] = {
        {"GTE between", GTEKEY, 5, 1006},   {"GTE equal", GTEKEY, 6, 1006},
        {"GT equal", GTKEY, 6, 1008},       {"GT last", GTKEY, 98, 0},
        {"LT first", LTKEY, 0, 0},          {"LT between", LTKEY, 7, 1006},
        {"LTE equal", LTEKEY, 8, 1008},     {"LTE between", LTEKEY, 9, 1008},
        {"GTE beyond", GTEKEY, 99, 0},      {"LTE below", LTEKEY, -1, 0},
    };
    for (const Case& c : cases) {
        const std::string target = c.target < 0 ? key("A") : numbered(c.target);
        EXPECT_EQ(c.call(1, target.data(), buf.data()), c.expect) << c.what;
    }
    EXPECT_EQ(EQLKEY(1, numbered(6).data()), 1006);
    EXPECT_EQ(EQLKEY(1, numbered(7).data()), 0);
    EXPECT_EQ(uerr_cod, 0);
    // A miss moves the position but keeps the key value: NXTKEY goes on
    // after the key found before.
    EXPECT_EQ(NXTKEY(1, buf.data()), 1008);
}

TEST_F(SearchTest, DuplicatesAreFoundFromTheirFirstEntry) {
    make_index(12, 0, 1);
    for (LONG pos : {900, 300, 600}) ASSERT_EQ(add(dupkey("SAME", pos), pos), 0);
    ASSERT_EQ(add(dupkey("OTHER", 5), 5), 0);
    std::vector<char> out(12);
    EXPECT_EQ(GTEKEY(1, dupkey("SAME", 0).data(), out.data()), 300);
    EXPECT_EQ(NXTKEY(1, out.data()), 600);
    EXPECT_EQ(NXTKEY(1, out.data()), 900);
    EXPECT_EQ(add(dupkey("SAME", 600), 600), KDUP_ERR);
}

TEST_F(SearchTest, StepsNoticeChangesSinceTheCurrentKey) {
    fill(100);
    ASSERT_EQ(GTEKEY(1, numbered(40).data(), buf.data()), 1040);
    // The current entry goes away: the next step continues after its value.
    ASSERT_EQ(DELCHK(1, numbered(40).data(), 1040), 0);
    EXPECT_EQ(NXTKEY(1, buf.data()), 1042);
    // Keys added in front shift the remembered entry number.
    for (int i = 0; i < 10; ++i) ASSERT_EQ(add(numbered(2 * i + 1), 5000 + i), 0);
    EXPECT_EQ(NXTKEY(1, buf.data()), 1044);
    EXPECT_EQ(PRVKEY(1, buf.data()), 1042);
    EXPECT_EQ(PRVKEY(1, buf.data()), 1038);
}

// Empty leaves stay in the chain where they cannot be released (key type
// 0x10 keeps every node): the steps skip them both ways.
TEST_F(SearchTest, EmptyLeavesAreSkipped) {
    for (COUNT ktype : {COUNT(0x10), COUNT(0x10 | 0x0C)}) {
        make_index(8, ktype, 0, 0, 4, 3, ktype == 0x10 ? "plain.idx" : "packed.idx");
        for (int i = 0; i < 300; ++i) ASSERT_EQ(add(numbered(i), 1000 + i), 0);
        // Empty the middle and the last third of the leaves.
        for (int i = 100; i < 200; ++i) ASSERT_EQ(DELCHK(1, numbered(i).data(), 1000 + i), 0);
        for (int i = 250; i < 300; ++i) ASSERT_EQ(DELCHK(1, numbered(i).data(), 1000 + i), 0);
        ASSERT_EQ(EQLKEY(1, numbered(99).data()), 1099);
        EXPECT_EQ(NXTKEY(1, buf.data()), 1200);
        EXPECT_EQ(PRVKEY(1, buf.data()), 1099);
        EXPECT_EQ(LSTKEY(1, buf.data()), 1249);
        // Past the last key: the next leaves are empty, the last of them the
        // rightmost. The current key stays on the last entry, so the steps
        // that follow still work (neither of them may touch entry 0 of an
        // empty leaf).
        EXPECT_EQ(NXTKEY(1, buf.data()), 0);
        EXPECT_EQ(NXTKEY(1, buf.data()), 0);
        EXPECT_EQ(PRVKEY(1, buf.data()), 1248);
        EXPECT_EQ(NXTKEY(1, buf.data()), 1249);
        EXPECT_EQ(NXTKEY(1, buf.data()), 0);
        for (int i = 0; i < 100; ++i) ASSERT_EQ(DELCHK(1, numbered(i).data(), 1000 + i), 0);
        EXPECT_EQ(FRSKEY(1, buf.data()), 1200);
        EXPECT_EQ(PRVKEY(1, buf.data()), 0);
        EXPECT_EQ(NXTKEY(1, buf.data()), 1201);
        STPUSR();
    }
}

TEST_F(SearchTest, BrokenLeftNeighbourLinkIs34) {
    fill(100);
    ASSERT_EQ(FRSKEY(1, buf.data()), 1000);
    const LONG first_leaf = index()->retnod;
    const LONG second_leaf = node(first_leaf).sucesr;
    ASSERT_NE(second_leaf, 0);
    ASSERT_EQ(GTEKEY(1, node(second_leaf).entries.front().key.data(), buf.data()), 
              node(second_leaf).entries.front().position);
    TREEBUFF* left = ctgetnod(NODE_CHANGE, first_leaf, index());
    ASSERT_NE(left, nullptr);
    left->sucesr = 0x7000;
    EXPECT_EQ(PRVKEY(1, buf.data()), 0);
    EXPECT_EQ(uerr_cod, PRDS_ERR);
    EXPECT_EQ(index()->retnod, second_leaf);
}

TEST_F(SearchTest, CurrentKeyQueries) {
    fill(10);
    std::vector<char> out(8, 'x');
    EXPECT_EQ(GETCURKL(1, out.data()), out.data());
    EXPECT_EQ(out, std::vector<char>(8, '\0'));
    ASSERT_EQ(LSTKEY(1, buf.data()), 1018);
    GETCURKL(1, out.data());
    EXPECT_EQ(std::string(out.data(), 8), numbered(18));
    VRLEN length = 99;
    EXPECT_EQ(GETCURK(1, out.data(), &length), nullptr);
    EXPECT_EQ(length, 0);
    ASSERT_EQ(CREDAT(5, "k.dat", 32, 0, NORES), 0);
    EXPECT_EQ(IDXENT(5), 0);
    EXPECT_EQ(uerr_cod, FMOD_ERR);
    EXPECT_EQ(GETCURKL(5, out.data()), nullptr);
    EXPECT_EQ(uerr_cod, FMOD_ERR);
    EXPECT_EQ(EQLKEY(5, out.data()), 0);
    EXPECT_EQ(uerr_cod, FMOD_ERR);
    EXPECT_EQ(EQLKEY(9, out.data()), 0);
    EXPECT_EQ(uerr_cod, FACS_ERR);
}

// A root that claims to be released sends every descent back to the root:
// the restarts are bounded and end the process as the insertion's do.
TEST_F(SearchTest, EndlessRestartsEndTheProcess) {
    fill(3);
    TREEBUFF* root = ctgetnod(NODE_CHANGE, index()->root, index());
    ASSERT_NE(root, nullptr);
    root->predsr = RELEASED_NODE;
    EXPECT_EXIT(EQLKEY(1, numbered(2).data()), ::testing::ExitedWithCode(100), "");
    EXPECT_EXIT(add(numbered(3), 5), ::testing::ExitedWithCode(100), "");
    EXPECT_EXIT(DELCHK(1, numbered(2).data(), 1002), ::testing::ExitedWithCode(100), "");
}

TEST_F(SearchTest, DamagedLinksEndInAnErrorNotALoop) {
    fill(200);
    ASSERT_EQ(FRSKEY(1, buf.data()), 1000);
    // A leaf whose right link points back to itself.
    const LONG first_leaf = index()->retnod;
    TREEBUFF* leaf = ctgetnod(NODE_CHANGE, first_leaf, index());
    ASSERT_NE(leaf, nullptr);
    leaf->sucesr = first_leaf;
    LONG steps = 0;
    while (NXTKEY(1, buf.data()) != 0 && steps < 100000) ++steps;
    EXPECT_LT(steps, 100000);
    EXPECT_EQ(uerr_cod, BMEM_ERR);
}

}  // namespace

namespace {

std::vector<char> dump_block(const std::string& index_name, const std::string& dump_name) {
    std::vector<char> block(KEY_DUMP_FILE_NAME + dump_name.size() + 1, '\0');
    std::memcpy(&block[KEY_DUMP_INDEX_NAME], index_name.data(), index_name.size());
    std::memcpy(&block[KEY_DUMP_FILE_NAME], dump_name.data(), dump_name.size());
    return block;
}

TEST_F(SearchTest, KeyDumpWritesKeysWithoutSuffixAndPositions) {
    make_index(12, 0, 1, 1);
    ASSERT_EQ(CREMEM(1, 8, 0, 0, 1), 0);
    for (LONG pos : {0x300, 0x100}) ASSERT_EQ(add(dupkey("SAME", pos), pos), 0);
    ASSERT_EQ(add(dupkey("FIRST", 0x200), 0x200), 0);
    ASSERT_EQ(ADDKEY(2, "MEMBER01", 7, 0), 0);
    ASSERT_EQ(CLSFIL(1, 0), 0);

    const auto block = dump_block("k.idx", "keys.dmp");
    EXPECT_EQ(ctdidx(0, block.data()), 3);
    const std::string dump = contents("keys.dmp");
    const std::string expected = std::string("FIRST   ") + std::string("\x00\x02\x00\x00", 4) +
                                 "SAME    " + std::string("\x00\x01\x00\x00", 4) + "SAME    " +
                                 std::string("\x00\x03\x00\x00", 4);
    EXPECT_EQ(dump, expected);
    // The member, into another file; an existing dump file is refused.
    EXPECT_EQ(ctdidx(1, dump_block("k.idx", "member.dmp").data()), 1);
    EXPECT_EQ(contents("member.dmp"), std::string("MEMBER01\x07\x00\x00\x00", 12));
    EXPECT_EQ(ctdidx(0, block.data()), 0);
    EXPECT_EQ(uerr_cod, DCRAT_ERR);
    EXPECT_EQ(ctdidx(2, dump_block("k.idx", "bad.dmp").data()), 0);
    EXPECT_EQ(uerr_cod, KMEM_ERR);
    // Every number used by the dump is free again.
    EXPECT_EQ(OPNFIL(1, "k.idx", 0), 0);
}

}  // namespace
