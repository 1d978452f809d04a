// Sets: prefix scans that keep their own position.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/tests/isam_fixtures.h"
#include "testsupport/temp_dir.h"

namespace {

using namespace isamtest;
using Record = std::vector<char>;

std::string seq_of(const Record& r) { return std::string(&r[37]); }
std::string name_of(const Record& r) { return std::string(&r[1]); }

// The user hierarchy set with three hierarchies of four records each.
class IsamSets : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(editor_init(), 0);
        ifil_ = hierarchy_set(path_);
        ASSERT_EQ(CREIFIL(&ifil_), 0);
        for (const char* name : {"ALPHA", "BETA", "GAMMA"})
            for (int seq = 0; seq <= 30; seq += 10) {
                Record r = hier_record(name, seq, seq == 0 ? "00" : "01");
                ASSERT_EQ(ADDREC(ifil_.tfilno, r.data()), 0);
            }
    }
    void TearDown() override { CLISAM(); }

    COUNT key(int k) const { return static_cast<COUNT>(ifil_.tfilno + k); }
    // Key 1 target of a hierarchy's records: the name (36 bytes) then "00000".
    static std::vector<char> name_target(const char* name, int seq = 0) {
        Record r = hier_record(name, seq);
        return hier_key1_of(r);
    }
    // FRSSET on key 1 with the hierarchy's name, then NXTSET to the end.
    std::vector<std::string> members(const char* name) {
        std::vector<std::string> out;
        std::vector<char> t = name_target(name);
        Record r(HIER_RECLEN);
        COUNT siglen = static_cast<COUNT>(std::strlen(name) + 1);
        COUNT rc = FRSSET(key(1), t.data(), r.data(), siglen);
        while (rc == 0) {
            out.push_back(seq_of(r));
            rc = NXTSET(key(1), r.data());
        }
        EXPECT_EQ(rc, 101);
        return out;
    }

    testsupport::ScopedTempDir dir_;
    char path_[8] = "uqdv";
    IFIL ifil_{};
};

TEST_F(IsamSets, PrefixScanOfOneHierarchy) {
    EXPECT_EQ(members("BETA"), (std::vector<std::string>{"00000", "00010", "00020", "00030"}));
    // The header records of all hierarchies through key 2 ("00000", 6).
    char header[6] = {'0', '0', '0', '0', '0', 0};
    Record r(HIER_RECLEN);
    std::vector<std::string> names;
    COUNT rc = FRSSET(key(2), header, r.data(), 6);
    while (rc == 0) {
        names.push_back(name_of(r));
        rc = NXTSET(key(2), r.data());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"ALPHA", "BETA", "GAMMA"}));
}

TEST_F(IsamSets, SetEdges) {
    Record r(HIER_RECLEN);
    // siglen 0: every key of the index.
    std::vector<char> t = name_target("");
    int n = 0;
    COUNT rc = FRSSET(key(1), t.data(), r.data(), 0);
    while (rc == 0) {
        ++n;
        rc = NXTSET(key(1), r.data());
    }
    EXPECT_EQ(n, 12);
    // After the last member: 101 again and again, the set kept.
    EXPECT_EQ(NXTSET(key(1), r.data()), 101);
    // A prefix no key carries: 101, and the set is gone (118).
    std::vector<char> none = name_target("DELTA");
    EXPECT_EQ(FRSSET(key(1), none.data(), r.data(), 6), 101);
    EXPECT_EQ(NXTSET(key(1), r.data()), 118);
    // siglen above the key length is an exact set.
    std::vector<char> exact = name_target("BETA", 20);
    ASSERT_EQ(FRSSET(key(1), exact.data(), r.data(), 200), 0);
    EXPECT_EQ(seq_of(r), "00020");
    EXPECT_EQ(NXTSET(key(1), r.data()), 101);
    // Another index than the set's.
    EXPECT_EQ(NXTSET(key(2), r.data()), 118);
    // Last and previous members.
    std::vector<char> g = name_target("GAMMA");
    ASSERT_EQ(LSTSET(key(1), g.data(), r.data(), 6), 0);
    EXPECT_EQ(seq_of(r), "00030");
    ASSERT_EQ(PRVSET(key(1), r.data()), 0);
    EXPECT_EQ(seq_of(r), "00020");
    // A negative significant length is refused.
    EXPECT_EQ(FRSSET(key(1), g.data(), r.data(), -1), 116);
}

// Reads through other indexes, adds and other file sets between NXTSET
// calls do not move the set.
TEST_F(IsamSets, OtherReadsDoNotMoveTheSet) {
    std::vector<char> t = name_target("BETA");
    Record r(HIER_RECLEN);
    ASSERT_EQ(FRSSET(key(1), t.data(), r.data(), 5), 0);
    std::vector<std::string> seen = {seq_of(r)};
    // EQLREC on key 1 and NXTREC on key 3 elsewhere in the file.
    std::vector<char> other = name_target("GAMMA", 20);
    ASSERT_EQ(EQLREC(key(1), other.data(), r.data()), 0);
    ASSERT_EQ(NXTREC(key(3), r.data()), 0);
    ASSERT_EQ(NXTSET(key(1), r.data()), 0);
    seen.push_back(seq_of(r));
    // Another file set opened, scanned and closed in between.
    char mpath[] = "qdv";
    IFIL master = hierarchy_set(mpath);
    ASSERT_EQ(CREIFIL(&master), 0);
    Record m = hier_record("MASTER", 0, "00");
    ASSERT_EQ(ADDREC(master.tfilno, m.data()), 0);
    ASSERT_EQ(FRSREC(static_cast<COUNT>(master.tfilno + 1), m.data()), 0);
    ASSERT_EQ(CLIFIL(&master), 0);
    ASSERT_EQ(NXTSET(key(1), r.data()), 0);
    seen.push_back(seq_of(r));
    // A record added to the set behind the set's position shows; one
    // before it does not.
    Record late = hier_record("BETA", 25);
    ASSERT_EQ(ADDREC(ifil_.tfilno, late.data()), 0);
    Record early = hier_record("BETA", 5);
    ASSERT_EQ(ADDREC(ifil_.tfilno, early.data()), 0);
    COUNT rc;
    while ((rc = NXTSET(key(1), r.data())) == 0) seen.push_back(seq_of(r));
    EXPECT_EQ(rc, 101);
    EXPECT_EQ(seen, (std::vector<std::string>{"00000", "00010", "00020", "00025", "00030"}));
}

// The editor's delete loop: DELREC then NXTSET until the set ends.
TEST_F(IsamSets, DeleteInsideASetScan) {
    std::vector<char> t = name_target("BETA");
    Record r(HIER_RECLEN);
    COUNT rc = FRSSET(key(1), t.data(), r.data(), 5);
    int deleted = 0;
    while (rc == 0) {
        ASSERT_EQ(DELREC(ifil_.tfilno), 0);
        ++deleted;
        rc = NXTSET(key(1), r.data());
    }
    EXPECT_EQ(rc, 101);
    EXPECT_EQ(deleted, 4);
    EXPECT_EQ(DATENT(ifil_.tfilno), 8);
    EXPECT_TRUE(members("BETA").empty());
    EXPECT_EQ(members("ALPHA").size(), 4u);
    EXPECT_EQ(members("GAMMA").size(), 4u);
}

TEST_F(IsamSets, SavedSlots) {
    Record r(HIER_RECLEN);
    std::vector<char> a = name_target("ALPHA");
    ASSERT_EQ(FRSSET(key(1), a.data(), r.data(), 6), 0);
    // Without slots CHGSET answers 186 and leaves the current set.
    EXPECT_EQ(CHGSET(0), 186);
    EXPECT_EQ(isam_fil, 0);
    ASSERT_EQ(NXTSET(key(1), r.data()), 0);
    EXPECT_EQ(seq_of(r), "00010");

    ASSERT_EQ(ALCSET(2), 0);
    EXPECT_EQ(ALCSET(2), 184);
    ASSERT_EQ(CHGSET(0), 0);  // the set before any CHGSET is in no slot: lost
    ASSERT_EQ(FRSSET(key(1), a.data(), r.data(), 6), 0);
    ASSERT_EQ(NXTSET(key(1), r.data()), 0);  // ALPHA 00010
    ASSERT_EQ(CHGSET(1), 0);
    char header[6] = {'0', '0', '0', '0', '0', 0};
    ASSERT_EQ(FRSSET(key(2), header, r.data(), 6), 0);
    EXPECT_EQ(name_of(r), "ALPHA");
    ASSERT_EQ(NXTSET(key(2), r.data()), 0);
    EXPECT_EQ(name_of(r), "BETA");
    ASSERT_EQ(CHGSET(0), 0);
    ASSERT_EQ(NXTSET(key(1), r.data()), 0);
    EXPECT_EQ(seq_of(r), "00020");
    EXPECT_EQ(name_of(r), "ALPHA");
    ASSERT_EQ(CHGSET(1), 0);
    ASSERT_EQ(NXTSET(key(2), r.data()), 0);
    EXPECT_EQ(name_of(r), "GAMMA");
    EXPECT_EQ(CHGSET(2), 186);
    EXPECT_EQ(FRESET(), 0);
    EXPECT_EQ(NXTSET(key(2), r.data()), 118);
}

TEST_F(IsamSets, MidsetStartsAtTheCurrentRecord) {
    Record r(HIER_RECLEN);
    ASSERT_EQ(CLIFIL(&ifil_), 0);
    ASSERT_EQ(OPNIFIL(&ifil_), 0);
    EXPECT_EQ(MIDSET(key(1), r.data(), 6), 100);
    std::vector<char> t = name_target("BETA", 10);
    ASSERT_EQ(EQLREC(key(1), t.data(), r.data()), 0);
    // A negative significant length is refused and defines no set.
    EXPECT_EQ(MIDSET(key(1), r.data(), -1), 116);
    EXPECT_EQ(NXTSET(key(1), r.data()), 118);
    ASSERT_EQ(MIDSET(key(1), r.data(), 5), 0);
    EXPECT_EQ(seq_of(r), "00010");
    std::vector<std::string> rest;
    while (NXTSET(key(1), r.data()) == 0) rest.push_back(seq_of(r));
    EXPECT_EQ(rest, (std::vector<std::string>{"00020", "00030"}));
}

}  // namespace
