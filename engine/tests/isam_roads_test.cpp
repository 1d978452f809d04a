// The two programs' roads through the ISAM layer, replayed: the editor's
// user hierarchy database and the report program's TRANS table.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/filectl.h"
#include "engine/tests/isam_fixtures.h"
#include "testsupport/temp_dir.h"

namespace {

using namespace isamtest;
using Record = std::vector<char>;

std::string name_of(const Record& r) { return std::string(&r[1]); }
std::string seq_of(const Record& r) { return std::string(&r[37]); }
std::string field_of(const Record& r) { return std::string(&r[131]); }

// The editor opens a set for one operation: OPNIFIL, and CREIFIL when the
// files do not exist yet (12).
COUNT open_file_set(IFIL* ifil) {
    COUNT rc = INTISAM(12, 40, 4);
    if (rc != 0 && rc != 125) return rc;
    rc = OPNIFIL(ifil);
    if (rc == 12) rc = CREIFIL(ifil);
    return rc;
}

TEST(EditorRoad, UserHierarchyDatabase) {
    testsupport::ScopedTempDir dir;
    char path[] = "uqdv";
    IFIL set = hierarchy_set(path);

    // First use: nothing exists, the set is created and left open.
    ASSERT_EQ(open_file_set(&set), 0);
    COUNT d = set.tfilno;
    EXPECT_EQ(DATENT(d), 0);
    // The first record of a new database lies after the resource anchor
    // (227) and the definition resource (454 to 2723); the first index node
    // after the index file's anchor node (512).
    Record hdr = hier_record("ORDERS", 0, "00", 'E', "850");
    ASSERT_EQ(ADDREC(d, hdr.data()), 0);
    EXPECT_EQ(GETCURP(d), 2724);
    EXPECT_EQ(tstfnm(static_cast<COUNT>(d + 1))->root, 1024);
    // Save: the segment records of two hierarchies.
    for (int seq = 10; seq <= 100; seq += 10) {
        Record r = hier_record("ORDERS", seq, "01", 'C', "SEG" + std::to_string(seq));
        ASSERT_EQ(ADDREC(d, r.data()), 0);
    }
    Record hdr2 = hier_record("INVOICE", 0, "00", 'E', "810");
    ASSERT_EQ(ADDREC(d, hdr2.data()), 0);
    for (int seq = 10; seq <= 50; seq += 10) {
        Record r = hier_record("INVOICE", seq, "01", 'D', "ELEM" + std::to_string(seq));
        ASSERT_EQ(ADDREC(d, r.data()), 0);
    }
    ASSERT_EQ(CLIFIL(&set), 0);

    // Listing: the header records through key 2.
    ASSERT_EQ(open_file_set(&set), 0);
    d = set.tfilno;
    EXPECT_EQ(DATENT(d), 17);
    char header_key[6] = {'0', '0', '0', '0', '0', 0};
    Record r(HIER_RECLEN);
    std::vector<std::string> names;
    COUNT rc = FRSSET(static_cast<COUNT>(d + 2), header_key, r.data(), 6);
    while (rc == 0) {
        names.push_back(name_of(r));
        rc = NXTSET(static_cast<COUNT>(d + 2), r.data());
    }
    EXPECT_EQ(rc, 101);
    EXPECT_EQ(names, (std::vector<std::string>{"INVOICE", "ORDERS"}));
    EXPECT_EQ(CHGSET(0), 186);

    // Loading ORDERS: the set on key 1, with keyed reads of the other
    // hierarchy's records and a step back on key 1 in between.
    Record target = hier_key1_of(hier_record("ORDERS", 0));
    std::vector<std::string> loaded;
    rc = FRSSET(static_cast<COUNT>(d + 1), target.data(), r.data(), 7);
    while (rc == 0) {
        loaded.push_back(seq_of(r));
        Record probe = hier_key1_of(hier_record("INVOICE", 30, "01", 'D', "ELEM30"));
        Record other(HIER_RECLEN);
        ASSERT_EQ(EQLREC(static_cast<COUNT>(d + 1), probe.data(), other.data()), 0);
        ASSERT_EQ(NXTREC(static_cast<COUNT>(d + 1), other.data()), 0);
        ASSERT_EQ(PRVREC(static_cast<COUNT>(d + 1), other.data()), 0);
        EXPECT_EQ(seq_of(other), "00030");
        rc = NXTSET(static_cast<COUNT>(d + 1), r.data());
    }
    EXPECT_EQ(rc, 101);
    ASSERT_EQ(loaded.size(), 11u);
    EXPECT_EQ(loaded.front(), "00000");
    EXPECT_EQ(loaded.back(), "00100");

    // Key 3 (name, record type, class): the data records of INVOICE.
    Record k3target(57, 0);
    std::memcpy(&k3target[0], &hdr2[1], 36);
    std::memcpy(&k3target[36], "01", 3);
    k3target[39] = 'D';
    std::vector<std::string> fields;
    rc = FRSSET(static_cast<COUNT>(d + 3), k3target.data(), r.data(), 40);
    while (rc == 0) {
        fields.push_back(field_of(r));
        rc = NXTSET(static_cast<COUNT>(d + 3), r.data());
    }
    EXPECT_EQ(fields, (std::vector<std::string>{"ELEM10", "ELEM20", "ELEM30", "ELEM40", "ELEM50"}));

    // Scans first to last and back on every index agree in size.
    for (COUNT k = 1; k <= 3; ++k) {
        int forward = 0, backward = 0;
        for (rc = FRSREC(static_cast<COUNT>(d + k), r.data()); rc == 0;
             rc = NXTREC(static_cast<COUNT>(d + k), r.data()))
            ++forward;
        for (rc = LSTREC(static_cast<COUNT>(d + k), r.data()); rc == 0;
             rc = PRVREC(static_cast<COUNT>(d + k), r.data()))
            ++backward;
        EXPECT_EQ(forward, 17) << k;
        EXPECT_EQ(backward, 17) << k;
    }

    // A rewrite without key change, one with a key change.
    Record t30 = hier_key1_of(hier_record("ORDERS", 30, "01", 'C', "SEG30"));
    ASSERT_EQ(EQLREC(static_cast<COUNT>(d + 1), t30.data(), r.data()), 0);
    std::memcpy(&r[43], "changed description", 20);
    ASSERT_EQ(RWTREC(d, r.data()), 0);
    std::memcpy(&r[131], "RENAMED", 8);
    ASSERT_EQ(RWTREC(d, r.data()), 0);
    EXPECT_EQ(EQLREC(static_cast<COUNT>(d + 1), t30.data(), r.data()), 101);
    Record renamed = hier_key1_of(hier_record("ORDERS", 30, "01", 'C', "RENAMED"));
    ASSERT_EQ(EQLREC(static_cast<COUNT>(d + 1), renamed.data(), r.data()), 0);
    EXPECT_EQ(std::string(&r[43]), "changed description");

    // Deleting the INVOICE hierarchy: DELREC then NXTSET.
    Record inv = hier_key1_of(hier_record("INVOICE", 0));
    rc = FRSSET(static_cast<COUNT>(d + 1), inv.data(), r.data(), 8);
    while (rc == 0) {
        ASSERT_EQ(DELREC(d), 0);
        rc = NXTSET(static_cast<COUNT>(d + 1), r.data());
    }
    EXPECT_EQ(rc, 101);
    ASSERT_EQ(CLIFIL(&set), 0);

    // Reopened: the counts and keys are what the operations left.
    ASSERT_EQ(open_file_set(&set), 0);
    d = set.tfilno;
    EXPECT_EQ(DATENT(d), 11);
    for (COUNT k = 1; k <= 3; ++k) EXPECT_EQ(IDXENT(static_cast<COUNT>(d + k)), 11);
    // A new record reuses a deleted slot.
    LONG end = GETFIL(d, 10);
    Record again = hier_record("INVOICE", 0, "00", 'E', "810");
    ASSERT_EQ(ADDREC(d, again.data()), 0);
    EXPECT_EQ(GETFIL(d, 10), end);
    ASSERT_EQ(CLIFIL(&set), 0);
    // The editor never stops the engine; another INTISAM answers 125.
    EXPECT_EQ(INTISAM(12, 40, 4), 125);
    CLISAM();
}

// The report program: TFRMKEY on the from-date, GTEREC on the date index,
// NXTREC until a record's date passes the to-date, CLISAM.
class ReportRoad : public ::testing::Test {
protected:
    void SetUp() override {
        // The translator's side: the table is written by another program.
        ASSERT_EQ(report_init(), 0);
        IFIL set = trans_set(path_);
        ASSERT_EQ(CREIFIL(&set), 0);
        int n = 0;
        for (int day = 1; day <= 28; ++day) {
            char date[9];
            std::snprintf(date, sizeof date, "202401%02d", day);
            for (int i = 0; i < day % 4 + 1; ++i) {
                ++n;
                Record r = trans_record(date, n, (n % 3 == 0) ? "" : "PARTNER");
                ASSERT_EQ(ADDREC(set.tfilno, r.data()), 0);
                per_day_[date]++;
            }
        }
        total_ = n;
        ASSERT_EQ(CLISAM(), 0);
    }

    int expected(const std::string& from, const std::string& to) {
        int n = 0;
        for (auto& [date, count] : per_day_)
            if (date >= from && date <= to) n += count;
        return n;
    }

    testsupport::ScopedTempDir dir_;
    char path_[16] = "k_qztran";
    std::map<std::string, int> per_day_;
    int total_ = 0;
};

TEST_F(ReportRoad, DateRangeScan) {
    ASSERT_EQ(report_init(), 0);
    IFIL set = trans_set(path_);
    ASSERT_EQ(OPNIFIL(&set), 0);
    COUNT key = static_cast<COUNT>(set.tfilno + 1);
    EXPECT_EQ(DATENT(set.tfilno), total_);

    const std::string from = "20240105", to = "20240111";
    char target[35];
    std::memset(target, 0, sizeof target);
    std::memcpy(target, from.c_str(), 9);
    ASSERT_NE(TFRMKEY(key, target), nullptr);
    Record r(TRANS_RECLEN);
    int printed = 0;
    std::string last;
    COUNT rc = GTEREC(key, target, r.data());
    while (rc == 0) {
        std::string date(&r[TRANS_DATE]);
        if (date > to) break;
        EXPECT_GE(date, last);
        last = date;
        ++printed;
        rc = NXTREC(key, r.data());
    }
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(printed, expected(from, to));
    EXPECT_EQ(CLISAM(), 0);
}

TEST_F(ReportRoad, EveryIndexAndTheNullKeys) {
    ASSERT_EQ(report_init(), 0);
    IFIL set = trans_set(path_);
    ASSERT_EQ(OPNIFIL(&set), 0);
    COUNT d = set.tfilno;
    EXPECT_EQ(IDXENT(static_cast<COUNT>(d + 1)), total_);
    EXPECT_EQ(IDXENT(static_cast<COUNT>(d + 2)), total_);
    // Every third record has blank partner fields: no entry in the
    // null-key index.
    EXPECT_EQ(IDXENT(static_cast<COUNT>(d + 3)), total_ - total_ / 3);
    // The duplicates index: TFRMKEY appends a zero position, GTEREC finds
    // the first duplicate and NXTREC walks the equal keys in position order.
    Record first = trans_record("20240101", 1);
    char target[213];
    std::memcpy(target, &first[85], 36);
    std::memcpy(target + 36, &first[121], 36);
    std::memcpy(target + 72, &first[22], 21);
    std::memcpy(target + 93, &first[157], 36);
    std::memcpy(target + 129, &first[193], 36);
    std::memcpy(target + 165, &first[43], 21);
    std::memcpy(target + 186, &first[64], 21);
    std::memcpy(target + 207, &first[364], 2);
    std::memset(target + 209, 0x55, 4);
    ASSERT_NE(TFRMKEY(static_cast<COUNT>(d + 2), target), nullptr);
    EXPECT_EQ(std::string(target + 209, 4), std::string(4, '\0'));
    Record r(TRANS_RECLEN);
    ASSERT_EQ(GTEREC(static_cast<COUNT>(d + 2), target, r.data()), 0);
    EXPECT_EQ(std::string(&r[1]), "CTL000000001");
    // Scans of the duplicates indexes both ways.
    for (COUNT k : {static_cast<COUNT>(d + 2), static_cast<COUNT>(d + 3)}) {
        int forward = 0, backward = 0;
        COUNT rc;
        for (rc = FRSREC(k, r.data()); rc == 0; rc = NXTREC(k, r.data())) ++forward;
        EXPECT_EQ(rc, 101);
        for (rc = LSTREC(k, r.data()); rc == 0; rc = PRVREC(k, r.data())) ++backward;
        EXPECT_EQ(forward, IDXENT(k));
        EXPECT_EQ(backward, IDXENT(k));
    }
    EXPECT_EQ(CLISAM(), 0);
}

}  // namespace
