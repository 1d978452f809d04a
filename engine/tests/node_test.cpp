// Node format and key compression: hand-written node images of the entry
// layouts, the search inside one node, and insertion/removal with
// re-compression of the neighbour.
#include "engine/node.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// One node buffer with its own memory, laid out for a small index.
struct Node {
    std::vector<UTEXT> memory;
    TREEBUFF buf;
    NodeGeometry geo;

    Node(COUNT klen, COUNT ktipe, bool dups, bool leaf, UCOUNT recsiz = 128) {
        geo.recsiz = recsiz;
        geo.klen = klen;
        geo.ktipe = ktipe;
        geo.keypad = ' ';
        geo.dups = dups;
        geo.maxkbn = UCOUNT(recsiz - NODE_HEADER_SIZE);
        geo.maxkbl = UCOUNT(geo.maxkbn - klen);
        geo.maxmrk = UCOUNT(recsiz / 4);
        memory.assign(recsiz + NODE_SLACK + 18, 0);
        buf.nodorg = memory.data();
        node_set_layout(&buf, geo, 0);
        ctnodcap_geom(&buf, geo, leaf ? 1 : 0);
        if (leaf) std::memset(hghpnt(&buf), 0xFF, size_t(klen));
    }

    // Adds one entry as the insertion does: search, insert, count.
    void add(const std::string& key, LONG position) {
        ASSERT_EQ(key.size(), size_t(buf.klen));
        const UTEXT* k = reinterpret_cast<const UTEXT*>(key.data());
        COUNT r = nodser(&buf, k, 'L');
        ASSERT_NE(r, -1);
        ASSERT_FALSE(r > 0 && ct_tky == 0) << "key already present";
        if (ct_elm == 0 || ct_elm > buf.nkv) ct_tky = 0;
        insexp(&buf, k, position);
        buf.nkv = UCOUNT(buf.nkv + 1);
    }
    // Removes the entry equal to key.
    void remove(const std::string& key) {
        COUNT r = nodser(&buf, reinterpret_cast<const UTEXT*>(key.data()), 'E');
        ASSERT_GT(r, 0);
        delexp(&buf);
    }
    std::vector<UTEXT> area() const {
        return std::vector<UTEXT>(buf.ct_kyval, buf.ct_kyval + buf.nkb);
    }
    std::string key(COUNT n) {
        return std::string(reinterpret_cast<char*>(valpnt(&buf, n)), size_t(buf.klen));
    }
};

std::vector<UTEXT> bytes(std::initializer_list<int> list) {
    std::vector<UTEXT> v;
    for (int b : list) v.push_back(UTEXT(b));
    return v;
}

const UTEXT* K(const char* s) { return reinterpret_cast<const UTEXT*>(s); }

TEST(NodeFormat, PlainEntriesWithAndWithoutDuplicates) {
    // Without duplicates: 4-byte position little-endian, then the key.
    Node leaf(3, 0, false, true);
    leaf.add("ABC", 0x01020304);
    leaf.add("ABD", 0x00000200);
    EXPECT_EQ(leaf.area(), bytes({4, 3, 2, 1, 'A', 'B', 'C', 0, 2, 0, 0, 'A', 'B', 'D'}));
    EXPECT_EQ(drnpnt(&leaf.buf, 1), 0x01020304);
    EXPECT_EQ(drnpnt(&leaf.buf, 2), 0x200);

    // With duplicates: the key alone, its last 4 bytes the position, most
    // significant first, so equal values sort by position.
    Node dup(6, 0, true, true);
    UTEXT k1[6] = {'A', 'B', 0, 0, 0, 0}, k2[6] = {'A', 'B', 0, 0, 0, 0};
    prpdup(k1, 6, 0x0300);
    prpdup(k2, 6, 0x0280);
    dup.add(std::string(reinterpret_cast<char*>(k1), 6), 0);
    dup.add(std::string(reinterpret_cast<char*>(k2), 6), 0);
    EXPECT_EQ(dup.area(), bytes({'A', 'B', 0, 0, 2, 0x80, 'A', 'B', 0, 0, 3, 0}));
    EXPECT_EQ(drnpnt(&dup.buf, 1), 0x280);
    EXPECT_EQ(drnpnt(&dup.buf, 2), 0x300);

    // A branch of an index with duplicates: child position, then the key.
    Node branch(6, 0, true, false);
    EXPECT_EQ(branch.buf.confg, 3);
    branch.add(std::string(reinterpret_cast<char*>(k2), 6), 0x1000);
    EXPECT_EQ(branch.area(), bytes({0, 0x10, 0, 0, 'A', 'B', 0, 0, 2, 0x80}));
    EXPECT_EQ(nodpnt(&branch.buf, 1), 0x1000);
}

TEST(NodeFormat, HeaderCodec) {
    Node n(4, 0, false, true);
    n.buf.sucesr = 0x1400;
    n.buf.predsr = -1;
    n.buf.nkv = 3;
    n.buf.nkb = 24;
    n.buf.numexc = 0;
    n.buf.lowexc = 0;
    n.buf.bmem = 2;
    n.buf.leaf = 1;
    encode_node_header(&n.buf);
    EXPECT_EQ(std::vector<UTEXT>(n.memory.begin(), n.memory.begin() + 18),
              bytes({0, 0x14, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 3, 0, 24, 0, 0, 0, 0, 0, 2, 1}));
    TREEBUFF copy = n.buf;
    copy.sucesr = copy.predsr = 0;
    copy.nkv = copy.nkb = 0;
    decode_node_header(&copy);
    EXPECT_EQ(copy.sucesr, 0x1400);
    EXPECT_EQ(copy.predsr, -1);
    EXPECT_EQ(copy.nkv, 3);
    EXPECT_EQ(copy.nkb, 24);
    EXPECT_EQ(copy.bmem, 2);
}

TEST(NodeFormat, CompareGivesPositionOfFirstDifference) {
    EXPECT_EQ(compar(K("ABX"), K("ABC"), 3), 3);
    EXPECT_EQ(compar(K("ABC"), K("ABX"), 3), -3);
    EXPECT_EQ(compar(K("ABC"), K("ABC"), 3), 0);
    EXPECT_EQ(compar(K("\x80"), K("\x7F"), 1), 1);
    EXPECT_EQ(compar(K("B"), K("A"), 1), 1);
}

TEST(NodeCompression, PadCompressionStoresCountAndBytes) {
    Node n(4, KTYPE_PADDING, false, true);
    n.add("AB  ", 7);
    EXPECT_EQ(n.area(), bytes({7, 0, 0, 0, 2, 'A', 'B'}));
    EXPECT_EQ(n.key(1), "AB  ");
}

TEST(NodeCompression, LeadingAndPadWorkedExample) {
    Node n(6, KTYPE_COMPRESSION, false, true);
    n.add("ABC   ", 1);
    n.add("ABD   ", 2);
    EXPECT_EQ(n.area(), bytes({1, 0, 0, 0, 0, 3, 'A', 'B', 'C',  //
                               2, 0, 0, 0, 2, 3, 'D'}));
    EXPECT_EQ(n.key(2), "ABD   ");
}

TEST(NodeCompression, LeadingCompressionReencodesTheSuccessor) {
    Node n(4, KTYPE_LEADING, false, true);
    n.add("ABCA", 1);
    n.add("ABCZ", 2);
    EXPECT_EQ(n.area(), bytes({1, 0, 0, 0, 0, 'A', 'B', 'C', 'A',  //
                               2, 0, 0, 0, 3, 'Z'}));
    // Between them: lead 3 and M; the old second entry keeps its encoding.
    n.add("ABCM", 3);
    EXPECT_EQ(n.area(), bytes({1, 0, 0, 0, 0, 'A', 'B', 'C', 'A',  //
                               3, 0, 0, 0, 3, 'M',                 //
                               2, 0, 0, 0, 3, 'Z'}));
    // In front: lead 0, the old first entry re-encoded with lead 2 and CA.
    n.add("ABBZ", 4);
    EXPECT_EQ(n.area(), bytes({4, 0, 0, 0, 0, 'A', 'B', 'B', 'Z',  //
                               1, 0, 0, 0, 2, 'C', 'A',            //
                               3, 0, 0, 0, 3, 'M',                 //
                               2, 0, 0, 0, 3, 'Z'}));
    EXPECT_EQ(n.buf.nkb, 28);
    const char* order[] = {"ABBZ", "ABCA", "ABCM", "ABCZ"};
    for (COUNT i = 1; i <= 4; ++i) EXPECT_EQ(n.key(i), order[i - 1]);

    // Removing the first entry: the new first has lead 0 and all its bytes.
    n.remove("ABBZ");
    EXPECT_EQ(n.area(), bytes({1, 0, 0, 0, 0, 'A', 'B', 'C', 'A',  //
                               3, 0, 0, 0, 3, 'M',                 //
                               2, 0, 0, 0, 3, 'Z'}));
    EXPECT_EQ(n.buf.nkv, 3);
    // Removing the middle entry: the successor keeps its lead.
    n.remove("ABCM");
    EXPECT_EQ(n.area(), bytes({1, 0, 0, 0, 0, 'A', 'B', 'C', 'A',  //
                               2, 0, 0, 0, 3, 'Z'}));
}

TEST(NodeCompression, SuffixOfDuplicatesIsStoredUnchanged) {
    Node n(8, KTYPE_COMPRESSION, true, true);  // kls 4
    UTEXT a[8] = {'A', 'B', ' ', ' ', 0, 0, 1, 0}, b[8] = {'A', 'C', ' ', ' ', 0, 0, 2, 0};
    n.add(std::string(reinterpret_cast<char*>(a), 8), 0);
    n.add(std::string(reinterpret_cast<char*>(b), 8), 0);
    EXPECT_EQ(n.area(), bytes({0, 2, 'A', 'B', 0, 0, 1, 0,  //
                               1, 2, 'C', 0, 0, 2, 0}));
    EXPECT_EQ(drnpnt(&n.buf, 2), 0x200);
}

// A new key that shares less with its successor than the successor's
// predecessor did (the pad run of the new key limits it): the successor must
// be re-encoded, or removing the new key later corrupts the successor.
TEST(NodeCompression, SuccessorSharingLessThanItsLeadIsReencoded) {
    Node n(4, KTYPE_COMPRESSION, false, true);
    const std::string p("X  \x01", 4), s("X  Y", 4), nk("X   ", 4);
    n.add(p, 1);
    n.add(s, 2);
    EXPECT_EQ(n.area(), bytes({1, 0, 0, 0, 0, 0, 'X', ' ', ' ', 1,  //
                               2, 0, 0, 0, 3, 0, 'Y'}));
    n.add(nk, 3);
    // The new entry has pad 3; the successor now leads with 1 byte only.
    EXPECT_EQ(n.area(), bytes({1, 0, 0, 0, 0, 0, 'X', ' ', ' ', 1,  //
                               3, 0, 0, 0, 1, 3,                    //
                               2, 0, 0, 0, 1, 0, ' ', ' ', 'Y'}));
    n.remove(nk);
    EXPECT_EQ(n.key(1), p);
    EXPECT_EQ(n.key(2), s);
    EXPECT_EQ(drnpnt(&n.buf, 2), 2);
}

TEST(NodeSearch, StrategiesAndResults) {
    Node n(3, 0, false, true);
    std::memcpy(hghpnt(&n.buf), "MMM", 3);
    n.add("BBB", 1);
    n.add("DDD", 2);
    n.add("FFF", 3);
    // 'E' misses at the first greater entry with -2; 'L' returns it.
    EXPECT_EQ(nodser(&n.buf, K("CCC"), 'E'), -2);
    EXPECT_EQ(ct_elm, 2);
    EXPECT_EQ(nodser(&n.buf, K("CCC"), 'L'), 2);
    EXPECT_LT(ct_tky, 0);
    EXPECT_EQ(nodser(&n.buf, K("DDD"), 'E'), 2);
    EXPECT_EQ(ct_tky, 0);
    // Above the high key: -1.
    EXPECT_EQ(nodser(&n.buf, K("NNN"), 'L'), -1);
    // Between the last key and the high key: -2 with nkv + 1, unless 'S'
    // with a right neighbour.
    EXPECT_EQ(nodser(&n.buf, K("GGG"), 'L'), -2);
    EXPECT_EQ(ct_elm, 4);
    n.buf.sucesr = 0x400;
    EXPECT_EQ(nodser(&n.buf, K("GGG"), 'S'), -1);
    // A released node: -3 whatever the target.
    n.buf.predsr = RELEASED_NODE;
    EXPECT_EQ(nodser(&n.buf, K("BBB"), 'L'), -3);
}

TEST(NodeSearch, BisectionOverManyEntriesFindsEveryKey) {
    for (COUNT ktipe : {COUNT(0), KTYPE_LEADING, KTYPE_PADDING, KTYPE_COMPRESSION}) {
        Node n(4, ktipe, false, true, 512);
        for (int i = 0; i < 40; ++i) {
            char k[5];
            std::snprintf(k, sizeof k, "%c%c  ", 'A' + i / 10, '0' + i % 10);
            n.add(std::string(k, 4), i + 1);
        }
        for (int i = 0; i < 40; ++i) {
            char k[5];
            std::snprintf(k, sizeof k, "%c%c  ", 'A' + i / 10, '0' + i % 10);
            ASSERT_EQ(nodser(&n.buf, K(k), 'E'), i + 1) << "ktipe " << ktipe;
            ASSERT_EQ(drnpnt(&n.buf, COUNT(i + 1)), i + 1);
        }
        EXPECT_TRUE(node_plausible(&n.buf));
    }
}

TEST(NodeFatal, ExpandingOutOfRangeEndsTheProcess) {
    Node n(4, KTYPE_LEADING, false, true);
    n.add("AAAA", 1);
    EXPECT_EXIT(expval(&n.buf, 3), ::testing::ExitedWithCode(232), "");
    EXPECT_EXIT(expval(&n.buf, 0), ::testing::ExitedWithCode(232), "");
}

TEST(NodeFatal, InconsistentEntriesEndTheProcess) {
    Node n(4, KTYPE_COMPRESSION, false, true);
    n.add("AAAA", 1);
    n.buf.ct_kyval[4] = 3;  // lead 3 + pad 2 > 4
    n.buf.ct_kyval[5] = 2;
    clear_current(&n.buf);
    EXPECT_EXIT(expval(&n.buf, 1), ::testing::ExitedWithCode(233), "");
    EXPECT_FALSE(node_plausible(&n.buf));

    Node leaf(8, 0, true, true);  // duplicates: leaf entries carry no position
    EXPECT_EXIT(nodpnt(&leaf.buf, 1), ::testing::ExitedWithCode(209), "");
    Node other(4, KTYPE_LEADING, false, true);
    ct_tky = 1;
    EXPECT_EXIT(insexp(&other.buf, K("AAAA"), 1), ::testing::ExitedWithCode(235), "");
}

}  // namespace
