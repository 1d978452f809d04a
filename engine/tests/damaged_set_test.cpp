// File sets written by the engine and then damaged at named bytes: each
// damage is answered with the code for that kind of damage or ends a scan,
// and never reads or writes outside the buffers it was given.  Also the
// record, key and set calls given null arguments.
#include "engine/engine.h"
#include "engine/filectl.h"
#include "engine/memory.h"
#include "engine/varlen.h"
#include "engine/tests/engine_fixture.h"
#include "engine/tests/file_patch.h"
#include "testsupport/temp_dir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

using filepatch::le32;
using filepatch::patch_file;

constexpr UCOUNT FIXED_RECLEN = 40;
constexpr UCOUNT VAR_FIXED_PART = 16;
constexpr COUNT HOST = 20;  // superfile host; its member directory at 21

// Bytes 0-7 the unique key, bytes 8-9 the duplicates key.
const ISEG unique_seg[] = {{0, 8, 0}};
const ISEG dup_seg[] = {{8, 2, 0}};
const IIDX two_indexes[] = {
    {8, 0, 0, 0, 32, 1, unique_seg, nullptr, nullptr, nullptr, nullptr},
    {6, 0, 1, 0, 32, 1, dup_seg, nullptr, nullptr, nullptr, nullptr},
};

enum class Kind { fixed, varlen, member };

std::vector<char> record(int n, size_t length) {
    std::vector<char> r(length < 10 ? 10 : length, 'r');
    char key[16];
    std::snprintf(key, sizeof key, "K%07d", n);
    std::memcpy(r.data(), key, 8);
    r[8] = char('A' + n % 3);
    r[9] = 'a';
    r.resize(length);
    return r;
}

std::vector<UTEXT> le16(unsigned v) { return {UTEXT(v), UTEXT(v >> 8)}; }

class DamagedSet : public ::testing::Test {
protected:
    static constexpr int RECORDS = 40;

    void SetUp() override { ASSERT_EQ(INTISAM(6, 32, 4), 0); }
    void TearDown() override { CLISAM(); }

    // Builds the set with RECORDS records, every fourth deleted again, and
    // closes it; notes where its headers and records lie.
    void build(Kind kind) {
        kind_ = kind;
        const bool var = kind == Kind::varlen;
        name_ = kind == Kind::fixed ? "fx" : var ? "vl" : "sf!fs";
        data_file_ = kind == Kind::member ? "sf" : name_ + ".dat";
        index_file_ = kind == Kind::member ? "sf" : name_ + ".idx";
        if (kind == Kind::member) {
            ASSERT_EQ(CREDAT(HOST, "sf", 0, 0, SUPERFILE | NORES), 0);
        }
        ifil_ = IFIL{name_.c_str(), -1, var ? VAR_FIXED_PART : FIXED_RECLEN, 0,
                     COUNT(var ? VLENGTH : 0), 2, 0, 0, two_indexes,
                     nullptr, nullptr, -1};
        ASSERT_EQ(CREIFIL(&ifil_), 0) << isam_err;
        d_ = ifil_.tfilno;
        for (int n = 0; n < RECORDS; ++n) {
            std::vector<char> r = record(n, var ? VAR_FIXED_PART + 10 * size_t(n % 7) : FIXED_RECLEN);
            ASSERT_EQ(var ? ADDVREC(d_, r.data(), VRLEN(r.size())) : ADDREC(d_, r.data()), 0);
            positions_.push_back(GETCURP(d_));
        }
        for (int n = 0; n < RECORDS; n += 4) {
            std::vector<char> key = record(n, 8), buf(512);
            ASSERT_EQ(EQLREC(COUNT(d_ + 1), key.data(), buf.data()), 0);
            ASSERT_EQ(var ? DELVREC(d_) : DELREC(d_), 0);
            deleted_.insert(positions_[size_t(n)]);
        }
        data_header_ = ctfcbhdr[d_]->hdrpos;
        for (int k = 0; k < 2; ++k) index_header_[k] = ctfcbhdr[d_ + 1 + k]->hdrpos;
        reshdr_ = ctfcbhdr[d_]->reshdr;
        numrec_ = ctfcbhdr[d_]->numrec;
        ASSERT_EQ(CLIFIL(&ifil_), 0);
        if (kind == Kind::member) {
            directory_header_ = ctfcbhdr[HOST]->sihdr;
            ASSERT_EQ(CLSFIL(HOST, 0), 0);
        }
        pristine_data_ = testsupport::read_file(data_file_);
        pristine_index_ = testsupport::read_file(index_file_);
    }
    void restore() {
        ASSERT_TRUE(testsupport::write_file(data_file_, pristine_data_));
        if (index_file_ != data_file_) {
            ASSERT_TRUE(testsupport::write_file(index_file_, pristine_index_));
        }
    }
    // Opens the set; the set in a superfile after its host.
    COUNT open_set() {
        if (kind_ == Kind::member && tstfnm(HOST) == nullptr) {
            const COUNT rc = OPNFIL(HOST, "sf", 0);
            if (rc != 0) return rc;
        }
        return OPNIFIL(&ifil_);
    }
    void close_host() {
        if (kind_ == Kind::member && tstfnm(HOST) != nullptr) CLSFIL(HOST, 0);
    }
    std::vector<LONG> live() const {
        std::vector<LONG> l;
        for (LONG p : positions_)
            if (deleted_.count(p) == 0) l.push_back(p);
        return l;
    }

    testsupport::ScopedTempDir dir_;
    Kind kind_ = Kind::fixed;
    std::string name_, data_file_, index_file_, pristine_data_, pristine_index_;
    IFIL ifil_{};
    COUNT d_ = 0;
    std::vector<LONG> positions_;
    std::set<LONG> deleted_;
    LONG data_header_ = 0, index_header_[2] = {0, 0}, reshdr_ = 0, numrec_ = 0;
    LONG directory_header_ = 0;
};

// Free-space keys are built in 12-byte buffers: a variable-length file whose
// header gives its free-space index another key length is no file of this
// format.
TEST_F(DamagedSet, AFreeSpaceKeyLengthOtherThanTwelveIsRefused) {
    build(Kind::varlen);
    for (unsigned length : {0u, 1u, 11u, 13u, 234u, 255u}) {
        SCOPED_TRACE(length);
        restore();
        patch_file(data_file_, 66, le16(length));
        EXPECT_EQ(OPNIFIL(&ifil_), FUNK_ERR);
        EXPECT_EQ(isam_fil, 0);
        EXPECT_EQ(ifil_.tfilno, -1);
        EXPECT_EQ(tstfnm(0), nullptr);
    }
    // The length the format fixes opens, and the free-space index works.
    restore();
    ASSERT_EQ(open_set(), 0);
    std::vector<char> key = record(1, 8), buf(VAR_FIXED_PART);
    ASSERT_EQ(EQLREC(COUNT(d_ + 1), key.data(), buf.data()), 0);
    std::vector<char> longer = record(1, 200);
    EXPECT_EQ(RWTVREC(d_, longer.data(), VRLEN(longer.size())), 0);
    EXPECT_EQ(DELVREC(d_), 0);
    EXPECT_EQ(CLIFIL(&ifil_), 0);
}

// Every length and position of a member directory's header is checked
// before a member name is looked up in it.
TEST_F(DamagedSet, AMemberDirectoryWhoseSizesDoNotFitIsRefused) {
    build(Kind::member);
    struct Case {
        long offset;
        std::vector<UTEXT> bytes;
        const char* what;
        COUNT code;
    };
    const Case cases[] = {
        {66, le16(300), "key length past the name buffer", FUNK_ERR},
        {66, le16(0), "key length 0", FUNK_ERR},
        {42, le16(1024), "node size above the node buffers'", KSIZ_ERR},
        {42, le16(128), "node size below its limits", FUNK_ERR},
        {54, le16(0x7FFF), "node limit past the node", FUNK_ERR},
        {52, le16(0x7FFF), "leaf limit past the node", FUNK_ERR},
        {80, le32(7), "header of another position", FUNK_ERR},
        {70, le16(9), "header of a member", KMEM_ERR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restore();
        patch_file(data_file_, directory_header_ + c.offset, c.bytes);
        EXPECT_EQ(OPNFIL(HOST, "sf", 0), c.code);
        EXPECT_EQ(tstfnm(HOST), nullptr);
        EXPECT_EQ(tstfnm(HOST + 1), nullptr);
        close_host();
    }
    restore();
    ASSERT_EQ(open_set(), 0);
    std::vector<char> key = record(1, 8), buf(FIXED_RECLEN);
    EXPECT_EQ(EQLREC(COUNT(d_ + 1), key.data(), buf.data()), 0);
    EXPECT_EQ(CLIFIL(&ifil_), 0);
}

// The head of the deleted-record chain (data header bytes 4-7) must be a
// record slot of the file before NEWREC reads it.
TEST_F(DamagedSet, ADeletedChainHeadOutsideTheRecordSlotsIsRefused) {
    build(Kind::fixed);
    const LONG head = *deleted_.rbegin();
    for (LONG damaged : {LONG(0x80000000u | uint32_t(head)), LONG(5), head + 1,
                         numrec_ + 1, LONG(0x7FFFFFF0)}) {
        SCOPED_TRACE(damaged);
        restore();
        patch_file(data_file_, 4, le32(damaged));
        ASSERT_EQ(open_set(), 0);
        std::vector<char> r = record(100, FIXED_RECLEN);
        EXPECT_EQ(ADDREC(d_, r.data()), DELFLG_ERR);
        EXPECT_EQ(isam_fil, d_);
        // Nothing of the set changed: the new key is in neither index.
        std::vector<char> buf(FIXED_RECLEN);
        EXPECT_EQ(EQLREC(COUNT(d_ + 1), r.data(), buf.data()), 101);
        EXPECT_EQ(CLIFIL(&ifil_), 0);
    }
}

// A root position before the file (a damaged free-space index root of a
// variable-length file, a damaged member index root inside a superfile,
// where every node lies behind an 18-byte area header) is answered 35, as
// a seek there is, and no block or node is read for it.
TEST_F(DamagedSet, ARootBeforeTheFileIsASeekError) {
    for (Kind kind : {Kind::varlen, Kind::member}) {
        SCOPED_TRACE(kind == Kind::varlen ? "variable-length set" : "set in a superfile");
        CLISAM();
        ASSERT_EQ(INTISAM(6, 32, 4), 0);
        positions_.clear();
        deleted_.clear();
        build(kind);
        // A position inside the header is read and refused as a node of
        // another member (69); inside a superfile it lies before its area
        // header.
        const COUNT inside = kind == Kind::varlen ? BMEM_ERR : SEEK_ERR;
        for (LONG root : {LONG(0x80000000u), LONG(0xFFFFFFF0u), LONG(5)}) {
            SCOPED_TRACE(root);
            const COUNT expected = root == 5 ? inside : SEEK_ERR;
            restore();
            // The variable-length file is its own free-space index; the
            // member set's first index is a member of the superfile.
            const LONG header = kind == Kind::varlen ? data_header_ : index_header_[0];
            patch_file(data_file_, header + 28, le32(root));
            ASSERT_EQ(open_set(), 0);
            std::vector<char> r = record(100, kind == Kind::varlen ? 300 : FIXED_RECLEN);
            std::vector<char> buf(FIXED_RECLEN);
            if (kind == Kind::varlen) {
                // The free-space index is asked for room before anything is written.
                EXPECT_EQ(ADDVREC(d_, r.data(), VRLEN(r.size())), expected);
            } else {
                EXPECT_EQ(EQLREC(COUNT(d_ + 1), r.data(), buf.data()), expected);
                EXPECT_EQ(ADDREC(d_, r.data()), expected);
            }
            CLIFIL(&ifil_);
            close_host();
        }
    }
}

// An index that holds no key buffers (a damaged header's key length is
// refused by the open, so only a failed allocation leaves one so): reading
// a record of its set makes the record current without copying a key.
TEST_F(DamagedSet, AnIndexWithoutKeyBuffersTakesNoCurrentKey) {
    build(Kind::member);
    ASSERT_EQ(open_set(), 0);
    ctfrekbf(ctfcbhdr[d_ + 2]);
    std::vector<char> buf(FIXED_RECLEN);
    ASSERT_EQ(FRSREC(d_, buf.data()), 0);
    EXPECT_EQ(GETCURP(d_), live().back());
    EXPECT_EQ(std::string(buf.data(), 8), "K0000039");
    EXPECT_EQ(CLIFIL(&ifil_), 0);
}

// Every record call reads the data file's own record length: a data file
// whose header gives another length than the description's is refused by
// the open with 21, and every number of the set is free again.
TEST_F(DamagedSet, ADataFileOfAnotherRecordLengthIsRefused) {
    for (Kind kind : {Kind::fixed, Kind::varlen}) {
        CLISAM();
        ASSERT_EQ(INTISAM(6, 32, 4), 0);
        positions_.clear();
        deleted_.clear();
        build(kind);
        const unsigned described = kind == Kind::fixed ? FIXED_RECLEN : VAR_FIXED_PART;
        for (unsigned length : {described - 1, described + 1, 193u, 0u}) {
            SCOPED_TRACE(std::to_string(described) + " described, " + std::to_string(length) +
                         " in the header");
            restore();
            patch_file(data_file_, 44, le16(length));
            EXPECT_EQ(OPNIFIL(&ifil_), DREC_ERR);
            EXPECT_EQ(isam_fil, 0);
            EXPECT_EQ(ifil_.tfilno, -1);
            for (COUNT n = 0; n < 3; ++n) EXPECT_EQ(tstfnm(n), nullptr) << n;
        }
        restore();
        ASSERT_EQ(open_set(), 0);
        EXPECT_EQ(CLIFIL(&ifil_), 0);
    }
}

// A physical scan ends at the file's logical end and visits every position
// at most once, whatever a damaged length or link says.
TEST_F(DamagedSet, APhysicalScanEndsAndNeverComesBack) {
    auto scan = [&](size_t buffer) {
        std::vector<LONG> seen;
        std::vector<char> buf(buffer);
        COUNT rc = FRSREC(d_, buf.data());
        while (rc == 0 && seen.size() <= positions_.size()) {
            seen.push_back(GETCURP(d_));
            rc = NXTREC(d_, buf.data());
        }
        EXPECT_EQ(rc, 101);
        EXPECT_EQ(std::set<LONG>(seen.begin(), seen.end()).size(), seen.size());
        return seen;
    };
    {
        SCOPED_TRACE("an area's total length in a variable-length file");
        build(Kind::varlen);
        const std::vector<LONG> l = live();
        for (LONG total : {LONG(0x7FFFFFF0), LONG(0x7FFFFFFF)}) {
            SCOPED_TRACE(total);
            restore();
            patch_file(data_file_, l[1] + 2, le32(total));
            ASSERT_EQ(open_set(), 0);
            EXPECT_EQ(scan(VAR_FIXED_PART), std::vector<LONG>(l.begin(), l.begin() + 2));
            EXPECT_EQ(CLIFIL(&ifil_), 0);
        }
    }
    CLISAM();
    ASSERT_EQ(INTISAM(6, 32, 4), 0);
    positions_.clear();
    deleted_.clear();
    {
        SCOPED_TRACE("a member's area link that leads forward");
        build(Kind::member);
        // The member's areas run from the newest back; the oldest live one
        // is made to link to the newest, closing a ring.
        const std::vector<LONG> l = live();
        ASSERT_GE(l.size(), 2u);
        ASSERT_EQ(open_set(), 0);
        const std::vector<LONG> sound = scan(FIXED_RECLEN);
        EXPECT_EQ(sound.size(), l.size());
        EXPECT_EQ(CLIFIL(&ifil_), 0);
        close_host();
        for (LONG link : {l.back(), l.front(), l[l.size() / 2]}) {
            SCOPED_TRACE(link);
            restore();
            patch_file(data_file_, l.front() + 14, le32(link));
            ASSERT_EQ(open_set(), 0);
            EXPECT_EQ(scan(FIXED_RECLEN).size(), l.size());
            EXPECT_EQ(CLIFIL(&ifil_), 0);
            close_host();
        }
    }
}

// A variable-length record whose used length (area header bytes 6-9) is
// below the fixed part is refused by the whole-record read with 149; the
// keys that made it current stay, so a key-order scan that reads every
// record whole goes on past it and ends.
TEST_F(DamagedSet, AShortVariableLengthRecordKeepsTheKeysThatMadeItCurrent) {
    build(Kind::varlen);
    const std::vector<LONG> l = live();
    patch_file(data_file_, l[3] + 6, le32(1));
    ASSERT_EQ(open_set(), 0);
    std::vector<char> fixed(VAR_FIXED_PART), whole(512);
    std::vector<LONG> seen;
    COUNT rc = FRSREC(COUNT(d_ + 1), fixed.data());
    while (rc == 0 && seen.size() <= l.size()) {
        seen.push_back(GETCURP(d_));
        EXPECT_EQ(REDVREC(d_, whole.data(), VRLEN(whole.size())), GETCURP(d_) == l[3] ? 149 : 0);
        rc = NXTREC(COUNT(d_ + 1), fixed.data());
    }
    EXPECT_EQ(rc, 101);
    EXPECT_EQ(seen, l);
    EXPECT_EQ(CLIFIL(&ifil_), 0);
}

// A data file grown near the largest position (a damaged header's
// extension writes up to it) is still read: the next size its mapping waits
// for is reckoned without passing the largest position.
TEST_F(DamagedSet, AFileNearTheLargestPositionIsRead) {
    build(Kind::fixed);
    ASSERT_EQ(truncate(data_file_.c_str(), off_t(0x7FF00000)), 0);
    ASSERT_EQ(open_set(), 0);
    std::vector<char> key = record(1, 8), buf(FIXED_RECLEN);
    EXPECT_EQ(EQLREC(COUNT(d_ + 1), key.data(), buf.data()), 0);
    EXPECT_EQ(CLIFIL(&ifil_), 0);
}

// Null keys, targets, descriptions and output buffers are bad arguments
// with their codes, as a null record buffer is.
TEST_F(DamagedSet, NullArgumentsAreAnsweredWithTheirCodes) {
    build(Kind::fixed);
    ASSERT_EQ(open_set(), 0);
    std::vector<char> buf(FIXED_RECLEN);
    const COUNT key = COUNT(d_ + 1);
    struct Case {
        const char* call;
        COUNT (*run)(COUNT d, COUNT key, char* buf);
        COUNT code;
    };
    const Case cases[] = {
        {"EQLREC", [](COUNT, COUNT k, char* b) { return EQLREC(k, nullptr, b); }, 80},
        {"GTEREC", [](COUNT, COUNT k, char* b) { return GTEREC(k, nullptr, b); }, 80},
        {"LTREC", [](COUNT, COUNT k, char* b) { return LTREC(k, nullptr, b); }, 80},
        {"EQLKEY", [](COUNT, COUNT k, char*) { return EQLKEY(k, nullptr) == 0 ? uerr_cod : COUNT(-1); }, 80},
        {"GTEKEY", [](COUNT, COUNT k, char* b) { return GTEKEY(k, nullptr, b) == 0 ? uerr_cod : COUNT(-1); }, 80},
        {"ADDKEY", [](COUNT, COUNT k, char*) { return ADDKEY(k, nullptr, 4096, 0); }, 80},
        {"DELCHK", [](COUNT, COUNT k, char*) { return DELCHK(k, nullptr, 4096); }, 80},
        {"OPNIFIL", [](COUNT, COUNT, char*) { return OPNIFIL(nullptr); }, 198},
        {"CREIFIL", [](COUNT, COUNT, char*) { return CREIFIL(nullptr); }, 198},
        {"CLIFIL", [](COUNT, COUNT, char*) { return CLIFIL(nullptr); }, 198},
        {"GETNAM", [](COUNT d, COUNT, char*) { return GETNAM(d, nullptr, 64, 0); }, 153},
        {"TMPNAME", [](COUNT, COUNT, char*) { return TMPNAME(nullptr, 64); }, 153},
        {"IOPERFORMANCE", [](COUNT, COUNT, char*) { return IOPERFORMANCE(nullptr); }, 153},
    };
    for (const Case& c : cases) EXPECT_EQ(c.run(d_, key, buf.data()), c.code) << c.call;
    // The set is as it was.
    EXPECT_EQ(DATENT(d_), RECORDS - RECORDS / 4);
    EXPECT_EQ(CLIFIL(&ifil_), 0);
}

}  // namespace
