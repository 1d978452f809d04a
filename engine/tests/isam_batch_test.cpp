// Batches: prefix and from-key requests over unique and duplicate keys,
// position and key lists, the partial-buffer protocol, verification,
// deletion, slots and the errors.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/filectl.h"
#include "engine/isam.h"
#include "engine/memory.h"
#include "engine/tests/isam_fixtures.h"
#include "testsupport/temp_dir.h"

namespace {

using Bytes = std::vector<UTEXT>;

// The low bits hold one operation number rather than flags: GET is 3, which is not NEXT and CANCEL
// together. The constants below are single bits to be ORed onto it.
constexpr COUNT GET = 3, NEXT = 2, CANCEL = 1, DELETE = 4;
constexpr COUNT RECORDS = 0x20, POSITIONS = 0x40, KEYS = 0x80, VERIFY = 0x10;
// These choose how the request block is read. With none of the three set, GET and DELETE treat the
// target as a key prefix.
constexpr COUNT FROM_KEY = 0x100, POSITION_LIST = 0x200, KEY_LIST = 0x400;

// Reads a little-endian 32-bit value. The top byte is widened to unsigned first, because shifting
// a byte of 0x80 or more into the sign bit of an int is not portable.
LONG get32(const UTEXT* p) { return LONG(p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24)); }
// Goes through uint32_t so that a negative value is also split byte by byte.
void put32(UTEXT* p, LONG v) {
    for (int i = 0; i < 4; ++i) p[i] = UTEXT(uint32_t(v) >> (8 * i));
}

// A request block of a prefix or from-key batch.
struct Request {
    // The block starts with three 4-byte counts at 0, 4 and 8. The significant length follows at
    // 12 and the target at 14, with room for 255 target bytes.
    Bytes b = Bytes(14 + 255, 0);
    // The length is passed separately from the text, so a test can state one that does not fit it:
    // -1 is stored as 0xFF 0xFF. The target must not exceed 255 bytes, as the copy does not check.
    Request(const std::string& target, COUNT siglen) {
        std::memcpy(&b[14], target.data(), target.size());
        b[12] = UTEXT(siglen);
        b[13] = UTEXT(uint16_t(siglen) >> 8);
    }
    // List form: the items follow the 12 header bytes directly, without a length field. The caller
    // stores the item count at offset 0, where total() later reads.
    explicit Request(size_t items_bytes) : b(12 + items_bytes, 0) {}
    LONG total() const { return get32(&b[0]); }
    LONG avail() const { return get32(&b[4]); }
    LONG returned() const { return get32(&b[8]); }
    // BATSET gets the block writable because it puts its counts into the header. The accessors
    // above therefore show the state after the latest call.
    UTEXT* data() { return b.data(); }
};

// 20-byte records: a unique key in bytes 0-5, a duplicates key in byte 6.
class Batches : public ::testing::Test {
protected:
    static constexpr UCOUNT RECLEN = 20;
    // CREIFIL stores the data file's number in tfilno, and the indexes take the numbers after it
    // in the order of idx_. Swapping the entries there would swap unique_ and dups_.
    void SetUp() override {
        ASSERT_EQ(isamtest::editor_init(), 0);
        ifil_ = IFIL{"batch", -1, RECLEN, 0, 0, 2, 0, 0, idx_, nullptr, nullptr, -1};
        ASSERT_EQ(CREIFIL(&ifil_), 0) << isam_err;
        d_ = ifil_.tfilno;
        unique_ = COUNT(d_ + 1);
        dups_ = COUNT(d_ + 2);
    }
    // Runs before dir_ is destroyed, so the engine has closed its files by the time the directory
    // object goes.
    void TearDown() override { CLISAM(); }
    // Adding 100000 and dropping the first digit pads the number with zeros: 12 gives "100012",
    // then "00012", so the key is K00012. Key order thus equals numeric order, for n from 0 to
    // 99999.
    static Bytes rec(int n, char group) {
        Bytes r(RECLEN, '.');
        std::string k = "K" + std::to_string(100000 + n).substr(1);
        std::memcpy(r.data(), k.data(), 6);
        r[6] = UTEXT(group);
        r[7] = UTEXT(n);
        return r;
    }
    void add(int n, char group) {
        Bytes r = rec(n, group);
        ASSERT_EQ(ADDREC(d_, r.data()), 0) << isam_err;
    }
    std::vector<LONG> positions(const Bytes& buf, LONG count) {
        std::vector<LONG> out;
        for (LONG i = 0; i < count; ++i) out.push_back(get32(&buf[size_t(4 * i)]));
        return out;
    }

    inline static const ISEG seg1_[] = {{0, 6, 0}};
    inline static const ISEG seg2_[] = {{6, 1, 0}};
    // The duplicates index has a key length of 5 although its segment supplies one byte. The other
    // four are for the record position that tells equal keys apart.
    inline static const IIDX idx_[] = {
        {6, 0, 0, 0, 32, 1, seg1_, nullptr, nullptr, nullptr, nullptr},
        {5, 0, 1, 0, 32, 1, seg2_, nullptr, nullptr, nullptr, nullptr},
    };
    testsupport::ScopedTempDir dir_;
    IFIL ifil_{};
    COUNT d_ = 0, unique_ = 0, dups_ = 0;
};

// A 40-byte buffer takes ten 4-byte positions, so 25 matches arrive as 10, 10 and 5. The set would
// end up smaller than 25 if a position came twice. The last piece still returns 0, and the call
// after it reports the end with 428.
TEST_F(Batches, PrefixPositionsOverDuplicatesComeInPieces) {
    for (int i = 0; i < 25; ++i) add(i, 'A');
    for (int i = 25; i < 30; ++i) add(i, 'B');
    Request rq("A", 1);
    Bytes buf(40);
    std::set<LONG> seen;
    ASSERT_EQ(BATSET(dups_, rq.data(), buf.data(), 40, GET | POSITIONS), 0);
    EXPECT_EQ(rq.total(), 25);
    EXPECT_EQ(rq.avail(), 25);
    EXPECT_EQ(rq.returned(), 10);
    for (LONG p : positions(buf, 10)) seen.insert(p);
    for (LONG expected : {10, 5}) {
        ASSERT_EQ(BATSET(dups_, rq.data(), buf.data(), 40, NEXT), 0);
        EXPECT_EQ(rq.returned(), expected);
        for (LONG p : positions(buf, expected)) seen.insert(p);
    }
    EXPECT_EQ(seen.size(), 25u);
    EXPECT_EQ(BATSET(dups_, rq.data(), buf.data(), 40, NEXT), 428);
    EXPECT_EQ(BATSET(dups_, rq.data(), buf.data(), 40, NEXT), 426);  // released
}

// An item is a 4-byte position and the 6-byte key, so 35 bytes take three items and leave five
// bytes over. K00012 to K00019 come as 3, 3 and 2, and a skipped or repeated key at a restart
// would break the final comparison.
TEST_F(Batches, FromKeyReturnsKeysAndRestartsWhereItStopped) {
    for (int i = 0; i < 20; ++i) add(i, 'A');
    Request rq("K00012", 6);
    Bytes buf(3 * 10 + 5);  // room for three keys with their positions
    std::vector<std::string> keys;
    COUNT rc = BATSET(unique_, rq.data(), buf.data(), VRLEN(buf.size()), GET | KEYS | FROM_KEY);
    while (rc == 0) {
        for (LONG i = 0; i < rq.returned(); ++i) {
            const UTEXT* item = &buf[size_t(10 * i)];
            Bytes r(RECLEN);
            // Reading the record at the returned position proves that position and key belong to
            // the same entry.
            ASSERT_EQ(REDREC(d_, get32(item), r.data()), 0);
            EXPECT_EQ(std::memcmp(r.data(), item + 4, 6), 0);
            keys.emplace_back(reinterpret_cast<const char*>(item + 4), 6);
        }
        rc = BATSET(unique_, rq.data(), buf.data(), VRLEN(buf.size()), NEXT);
    }
    EXPECT_EQ(rc, 428);
    ASSERT_EQ(keys.size(), 8u);
    for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(keys[i], "K000" + std::to_string(12 + i));
}

// Records 0, 3, 6 and 9 get group D. An item is 24 bytes, a position and the 20-byte record, so
// 400 bytes hand out all four at once, which the following DELETE depends on.
TEST_F(Batches, DeleteAfterGetDeletesExactlyTheSelectedRecords) {
    for (int i = 0; i < 12; ++i) add(i, i % 3 == 0 ? 'D' : 'K');
    Request rq("D", 1);
    Bytes buf(400);
    ASSERT_EQ(BATSET(dups_, rq.data(), buf.data(), 400, GET | RECORDS), 0);
    ASSERT_EQ(rq.returned(), 4);
    for (LONG i = 0; i < 4; ++i) EXPECT_EQ(buf[size_t(24 * i + 4 + 6)], 'D');
    // The delete reuses the selection of the GET and needs no buffer. It also ends the batch, so
    // the separate delete below can start without a CANCEL.
    ASSERT_EQ(BATSET(dups_, rq.data(), nullptr, 0, DELETE), 0);
    EXPECT_EQ(rq.returned(), 4);
    EXPECT_EQ(DATENT(d_), 8);
    EXPECT_EQ(IDXENT(unique_), 8);
    // A delete batch on its own, over the unique keys from K00009 onward.
    Request rest("K00009", 6);
    ASSERT_EQ(BATSET(unique_, rest.data(), nullptr, 0, DELETE | FROM_KEY), 0);
    EXPECT_EQ(rest.returned(), 2);  // K00010 and K00011 (K00009 went with D)
    EXPECT_EQ(DATENT(d_), 6);
    Bytes r(RECLEN);
    // K00000 went with group D, which leaves K00001 as the first key.
    EXPECT_EQ(FRSREC(unique_, r.data()), 0);
    EXPECT_EQ(r[5], '1');
}

// Eight bytes take two of the five positions, so three are still pending. Until a CANCEL, both a
// DELETE and a new GET give 425, and the entry count shows that the refused delete removed
// nothing.
TEST_F(Batches, DeleteAfterAPartlyHandedOutGetIsRefused) {
    for (int i = 0; i < 5; ++i) add(i, 'A');
    Request rq("A", 1);
    Bytes buf(8);
    ASSERT_EQ(BATSET(dups_, rq.data(), buf.data(), 8, GET | POSITIONS), 0);
    ASSERT_EQ(rq.returned(), 2);
    EXPECT_EQ(BATSET(dups_, rq.data(), nullptr, 0, DELETE), 425);
    EXPECT_EQ(BATSET(dups_, rq.data(), buf.data(), 8, GET | POSITIONS), 425);
    EXPECT_EQ(BATSET(dups_, nullptr, nullptr, 0, CANCEL), 0);
    EXPECT_EQ(DATENT(d_), 5);
}

// WRTREC rewrites the record without touching the indexes, so the duplicates index still lists
// record 2 under A while its byte 6 says Z. VERIFY compares the two and counts 3; the same request
// without it counts 4.
TEST_F(Batches, VerifyDropsAnEntryWhoseRecordCarriesAnotherKey) {
    for (int i = 0; i < 4; ++i) add(i, 'A');
    Bytes fixed(RECLEN);
    char k[6] = {'K', '0', '0', '0', '0', '2'};
    ASSERT_EQ(EQLREC(unique_, k, fixed.data()), 0);
    fixed[6] = 'Z';  // the record changes behind the indexes' back
    // EQLREC has made this record the current one, which is where GETCURP takes the position from.
    ASSERT_EQ(WRTREC(d_, GETCURP(d_), fixed.data()), 0);
    Request rq("A", 1);
    Bytes buf(100);
    ASSERT_EQ(BATSET(dups_, rq.data(), buf.data(), 100, GET | POSITIONS | VERIFY), 0);
    EXPECT_EQ(rq.total(), 3);
    EXPECT_EQ(rq.returned(), 3);
    // Needed although all three positions were handed out: a batch stays open until a NEXT reports
    // the end or it is cancelled.
    ASSERT_EQ(BATSET(dups_, nullptr, nullptr, 0, CANCEL), 0);
    ASSERT_EQ(BATSET(dups_, rq.data(), buf.data(), 100, GET | POSITIONS), 0);
    EXPECT_EQ(rq.total(), 4);
}

TEST_F(Batches, PositionAndKeyLists) {
    for (int i = 0; i < 6; ++i) add(i, 'A');
    std::vector<LONG> pos;
    Bytes r(RECLEN);
    // Walking the unique index in key order makes pos[i] the position of key K0000i.
    for (COUNT rc = FRSREC(unique_, r.data()); rc == 0; rc = NXTREC(unique_, r.data())) pos.push_back(GETCURP(d_));
    ASSERT_EQ(pos.size(), 6u);

    Request list(8);
    put32(list.data(), 2);
    put32(list.data() + 12, pos[4]);
    put32(list.data() + 16, pos[1]);
    Bytes buf(100);
    // A position list cannot ask for positions back (430), and it must name the data file, not an
    // index (48). Neither refusal leaves a batch open, so the valid call below succeeds.
    EXPECT_EQ(BATSET(d_, list.data(), buf.data(), 100, GET | POSITIONS | POSITION_LIST), 430);
    EXPECT_EQ(BATSET(unique_, list.data(), buf.data(), 100, GET | RECORDS | POSITION_LIST), 48);
    ASSERT_EQ(BATSET(d_, list.data(), buf.data(), 100, GET | RECORDS | POSITION_LIST), 0);
    EXPECT_EQ(list.returned(), 2);
    // Results follow the order of the list, not that of the file: pos[4] comes first and pos[1]
    // starts 24 bytes later.
    EXPECT_EQ(get32(&buf[0]), pos[4]);
    EXPECT_EQ(buf[4 + 5], '4');
    EXPECT_EQ(get32(&buf[24]), pos[1]);
    ASSERT_EQ(BATSET(d_, nullptr, nullptr, 0, CANCEL), 0);

    // Twelve bytes hold two 6-byte keys back to back, without terminators.
    Request keys(12);
    put32(keys.data(), 2);
    std::memcpy(keys.data() + 12, "K00003", 6);
    std::memcpy(keys.data() + 18, "K00005", 6);
    ASSERT_EQ(BATSET(unique_, keys.data(), buf.data(), 100, GET | POSITIONS | KEY_LIST), 0);
    EXPECT_EQ(keys.returned(), 2);
    EXPECT_EQ(get32(&buf[0]), pos[3]);
    EXPECT_EQ(get32(&buf[4]), pos[5]);
}

// Each item is position, length, then the record, so the reader must step by 8 plus the length.
// Records of 30, 40 and 50 bytes take 38, 48 and 58, together 144 of the 200 bytes.
TEST_F(Batches, RecordsOfAVariableLengthFileCarryTheirLength) {
    CLISAM();
    ASSERT_EQ(isamtest::editor_init(), 0);
    // An index count of 1 uses the first entry of idx_ alone, so the key number is vd + 1 and
    // there is no duplicates index.
    IFIL v{"vbatch", -1, 8, 0, VLENGTH, 1, 0, 0, idx_, nullptr, nullptr, -1};
    ASSERT_EQ(CREIFIL(&v), 0);
    const COUNT vd = v.tfilno;
    for (int i = 0; i < 3; ++i) {
        Bytes r = rec(i, 'A');
        // Bytes past the first 20 are filled with a letter per record, so checking the last byte
        // shows that the full length was returned.
        r.resize(size_t(30 + 10 * i), UTEXT('a' + i));
        ASSERT_EQ(ADDVREC(vd, r.data(), VRLEN(r.size())), 0);
    }
    Request rq("K0000", 5);
    Bytes buf(200);
    ASSERT_EQ(BATSET(COUNT(vd + 1), rq.data(), buf.data(), 200, GET | RECORDS), 0);
    ASSERT_EQ(rq.returned(), 3);
    size_t at = 0;
    for (int i = 0; i < 3; ++i) {
        const LONG len = get32(&buf[at + 4]);
        EXPECT_EQ(len, 30 + 10 * i);
        EXPECT_EQ(buf[at + 8 + size_t(len) - 1], UTEXT('a' + i));
        at += 8 + size_t(len);
    }
    ASSERT_EQ(BATSET(COUNT(vd + 1), nullptr, nullptr, 0, CANCEL), 0);
    Request del("K0000", 5);
    ASSERT_EQ(BATSET(COUNT(vd + 1), del.data(), nullptr, 0, DELETE), 0);
    EXPECT_EQ(del.returned(), 3);
    EXPECT_EQ(IDXENT(COUNT(vd + 1)), 0);
}

// The refused calls come first and must leave no batch behind, or the plain GET further down would
// fail with 425.
TEST_F(Batches, ErrorsOfTheProtocol) {
    for (int i = 0; i < 3; ++i) add(i, 'A');
    Bytes buf(100);
    Request rq("A", 1);
    EXPECT_EQ(BATSET(dups_, nullptr, buf.data(), 100, GET | POSITIONS), 430);
    EXPECT_EQ(BATSET(dups_, rq.data(), buf.data(), 100, NEXT), 426);
    EXPECT_EQ(BATSET(dups_, nullptr, buf.data(), 100, CANCEL), 426);
    EXPECT_EQ(BATSET(dups_, rq.data(), buf.data(), 100, GET | 0x4000), 421);
    EXPECT_EQ(BATSET(dups_, rq.data(), buf.data(), 100, 5), 422);
    EXPECT_EQ(isam_err, 422);
    EXPECT_EQ(isam_fil, dups_);
    Request none("Q", 1);
    EXPECT_EQ(BATSET(dups_, none.data(), buf.data(), 100, GET | POSITIONS), 101);
    // A negative significant length is refused, not used to copy or fill.
    Request negative("A", -1);
    EXPECT_EQ(BATSET(dups_, negative.data(), buf.data(), 100, GET | POSITIONS), 116);
    // No return kind: the next call must name one.
    ASSERT_EQ(BATSET(dups_, rq.data(), buf.data(), 100, GET), 0);
    EXPECT_EQ(rq.returned(), 0);
    EXPECT_EQ(BATSET(dups_, rq.data(), buf.data(), 100, NEXT), 427);
    // Ten bytes cannot hold one 24-byte item, which gives 429 but keeps the batch: the next call,
    // with 100 bytes, returns all three records.
    ASSERT_EQ(BATSET(dups_, rq.data(), buf.data(), 10, NEXT | RECORDS), 429);
    ASSERT_EQ(BATSET(dups_, rq.data(), buf.data(), 100, NEXT | RECORDS), 0);
    EXPECT_EQ(rq.returned(), 3);
}

// Slots exist only between ALCBAT and FREBAT, and slot 0 is current after the allocation.
// ALCBAT(2) allows numbers 0 and 1, so 2 is refused with 186.
TEST_F(Batches, SlotsKeepBatchesApart) {
    EXPECT_EQ(CHGBAT(0), 186);
    for (int i = 0; i < 6; ++i) add(i, i < 3 ? 'A' : 'B');
    ASSERT_EQ(ALCBAT(2), 0);
    EXPECT_EQ(ALCBAT(2), 184);
    // Room for one position each, so both batches are still partly handed out when the slots are
    // switched. Each NEXT must then continue its own group.
    Bytes bufa(4), bufb(4);
    Request a("A", 1), b("B", 1);
    ASSERT_EQ(BATSET(dups_, a.data(), bufa.data(), 4, GET | POSITIONS), 0);
    ASSERT_EQ(CHGBAT(1), 0);
    ASSERT_EQ(BATSET(dups_, b.data(), bufb.data(), 4, GET | POSITIONS), 0);
    EXPECT_EQ(CHGBAT(2), 186);
    ASSERT_EQ(CHGBAT(0), 0);
    ASSERT_EQ(BATSET(dups_, a.data(), bufa.data(), 4, NEXT), 0);
    EXPECT_EQ(a.returned(), 1);
    Bytes r(RECLEN);
    ASSERT_EQ(REDREC(d_, get32(bufa.data()), r.data()), 0);
    EXPECT_EQ(r[6], 'A');
    ASSERT_EQ(CHGBAT(1), 0);
    ASSERT_EQ(BATSET(dups_, b.data(), bufb.data(), 4, NEXT), 0);
    ASSERT_EQ(REDREC(d_, get32(bufb.data()), r.data()), 0);
    EXPECT_EQ(r[6], 'B');
    // Freeing succeeds with both batches unfinished, and afterwards no slot can be chosen.
    EXPECT_EQ(FREBAT(), 0);
    EXPECT_EQ(CHGBAT(0), 186);
}

}  // namespace
