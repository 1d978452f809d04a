// Superfile hosts and members: names, the member directory, data and index
// members created, closed and reopened, renamed and deleted.
#include "engine/superfile.h"

#include "engine/engine.h"
#include "engine/filectl.h"
#include "engine/init.h"
#include "engine/memory.h"
#include "engine/varlen.h"
#include "engine/tests/engine_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using enginetest::EngineTest;

constexpr COUNT kHost = 1;  // the directory takes 2
const char* const kHostName = "super.dat";

// The position is that of the first '!', so "host.dat!m!n" gives 8 and the member name may itself
// contain one. A result of 0 means no host part, which covers both a missing separator and one at
// the very start.
TEST(SuperfileName, SeparatorPositionAndMemberName) {
    char member[255];
    // Filled with 'x' so the test can tell that ctsname blanks the rest of the 255 bytes and does
    // not just leave them alone.
    std::memset(member, 'x', sizeof member);
    EXPECT_EQ(ctsname("a!b", member), 1);
    EXPECT_EQ(member[0], 'b');
    for (int i = 1; i < 255; ++i) ASSERT_EQ(member[i], ' ') << i;
    struct Case {
        const char* name;
        COUNT position;
    } cases[] = {{"plain.dat", 0}, {"!member", 0}, {"host.dat!m!n", 8}, {"", 0}};
    // A null member buffer asks for the position only.
    for (const Case& c : cases) EXPECT_EQ(ctsname(c.name, nullptr), c.position) << c.name;
}

// Walks a closed host on disk from its first area to its logical end: every
// area carries a known mark and a total that ends the walk exactly there.
// Returns the number of areas, -1 when the walk fails.
int walk_host(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto at = [&](size_t off) { return reinterpret_cast<const UTEXT*>(bytes.data()) + off; };
    if (bytes.size() < 128) return -1;
    // numrec is the position of the last byte in use, not a length. The walk starts at the
    // position kept at offset 42 of the header.
    const LONG numrec = le::get_long(at(8));
    LONG pos = le::get_u16(at(42));
    int areas = 0;
    while (pos <= numrec) {
        // The header must lie wholly inside the bytes read before it is decoded.
        if (size_t(pos) + VHDR_SUPER > bytes.size()) return -1;
        VHDR h;
        decode_vhdr(at(size_t(pos)), VHDR_SUPER, h);
        // A total of at least one header length makes pos advance on every turn, so damaged data
        // cannot loop forever. The end is computed in 64 bits because a corrupt total could
        // overflow a LONG. An area at 128 with total 274, for example, covers 128 to 401, so
        // numrec must be at least 401.
        if (chkvhdr(&h) != 0 || h.trclen < VHDR_SUPER || int64_t{pos} + h.trclen - 1 > numrec) return -1;
        pos += h.trclen;
        ++areas;
    }
    // The last area must end exactly on numrec. Stopping short or past it would mean space that no
    // header accounts for.
    return pos == numrec + 1 ? areas : -1;
}

class SuperfileTest : public EngineTest {
protected:
    void SetUp() override {
        start(8, 24, 4);  // 512-byte blocks: member names of 128 bytes
        ASSERT_EQ(CREDAT(kHost, kHostName, 0, 0, SUPERFILE | NORES), 0);
    }
    CTFILE* host() { return ctfcbhdr[kHost]; }
    std::string member(const char* m) { return std::string(kHostName) + "!" + m; }
    std::vector<UTEXT> record(UCOUNT reclen, char fill) { return std::vector<UTEXT>(reclen, UTEXT(fill)); }
    // Lists the directory by asking for entry 1, 2 and so on until GETMNAME fails. The names come
    // in key order, not in order of creation, which is why the expected lists are sorted.
    std::vector<std::string> members() {
        std::vector<std::string> names;
        char buf[256];
        for (COUNT i = 1; GETMNAME(kHost, buf, sizeof buf, i) == 0; ++i) names.push_back(buf);
        return names;
    }
};

TEST_F(SuperfileTest, HostHasItsDirectoryAndTheFirstMemberIsTwo) {
    EXPECT_EQ(host()->suptyp, SUP_HOST);
    EXPECT_EQ(ctfnz, 128);
    CTFILE* dir = ctfcbhdr[kHost + 1];
    EXPECT_EQ(dir->suptyp, SUP_DIRECTORY);
    EXPECT_EQ(dir->supid, 1);
    EXPECT_EQ(dir->length, 128);
    // lstmbr is the last member number given out. The directory itself holds 1, so the first real
    // member gets 2.
    EXPECT_EQ(host()->lstmbr, 1);
    EXPECT_EQ(host()->sihdr, dir->hdrpos);

    ASSERT_EQ(CREDAT(5, member("data").c_str(), 40, 0, NORES), 0);
    CTFILE* m = ctfcbhdr[5];
    EXPECT_EQ(m->suptyp, SUP_MEMBER);
    EXPECT_EQ(m->supid, 2);
    // The member's header record: 18 + 128 + 128 bytes of the host.
    VHDR h;
    // hdrpos is where the member's own header lies; member_record_of turns it into the start of
    // the host area that contains it, which is what getvhdr needs.
    ASSERT_EQ(getvhdr(host(), member_record_of(host(), m->hdrpos), &h), 0);
    EXPECT_EQ(h.recmrk, VMARK_ACTIVE);
    EXPECT_EQ(h.trclen, 274);
    EXPECT_EQ(h.urclen, 256);
    EXPECT_EQ(members(), std::vector<std::string>{"data"});
    // A member name already in the directory.
    EXPECT_NE(CREDAT(6, member("data").c_str(), 40, 0, NORES), 0);
    // A member cannot be a host in turn.
    EXPECT_EQ(CREDAT(6, member("x").c_str(), 40, 0, SUPERFILE), SNST_ERR);
}

TEST_F(SuperfileTest, MembersSurviveCloseAndReopen) {
    ASSERT_EQ(CREDAT(5, member("recs").c_str(), 32, 0, NORES), 0);
    ASSERT_EQ(CREIDX(6, member("keys").c_str(), 8, 0, 0, 1, 0, NORES), 0);
    // Adds a second index to file 6. It is reached as number 7, which is why the variable-length
    // member is created at 8.
    ASSERT_EQ(CREMEM(6, 6, 0, 0, 1), 0);
    ASSERT_EQ(CREDAT(8, member("var").c_str(), 10, 0, VLENGTH | NORES), 0);

    std::map<LONG, std::vector<UTEXT>> written;
    for (int i = 0; i < 300; ++i) {
        std::vector<UTEXT> r = record(32, char('A' + i % 26));
        // The fill letter repeats every 26 records, so the counter is stored as well. Two bytes
        // are needed because it goes up to 299.
        r[1] = UTEXT(i);
        r[2] = UTEXT(i >> 8);
        LONG pos = NEWREC(5);
        ASSERT_NE(pos, 0) << uerr_cod;
        ASSERT_EQ(WRTREC(5, pos, r.data()), 0);
        written[pos] = r;
        char key[16] = {};
        // The keys of index 6 fall from "1000" to "0701" while those of index 7 rise, so insertion
        // is exercised at both ends of a tree.
        std::snprintf(key, sizeof key, "%04d", 1000 - i);
        ASSERT_EQ(ADDKEY(6, key, pos, 0), 0) << i;
        char key2[16] = {};
        std::snprintf(key2, sizeof key2, "%05d", i);
        ASSERT_EQ(ADDKEY(7, key2, pos, 0), 0) << i;
    }
    std::vector<UTEXT> v(500, 'v');
    LONG vpos = NEWVREC(8, 500);
    ASSERT_NE(vpos, 0);
    ASSERT_EQ(WRTVREC(8, vpos, v.data(), 500), 0);
    // A record given back goes on the member's own chain and is reused.
    LONG first = written.begin()->first;
    ASSERT_EQ(RETREC(5, first), 0);
    EXPECT_EQ(NEWREC(5), first);

    ASSERT_EQ(CLSFIL(kHost, 0), 0);  // closes its members first
    EXPECT_EQ(ctfcbhdr[5]->chnacs, FILE_FREE);
    // The walk reads the file from disk, so it has to come after the close and before the reopen.
    EXPECT_GT(walk_host(dir.file(kHostName)), 300);
    ASSERT_EQ(OPNFIL(kHost, kHostName, 0), 0);
    EXPECT_EQ(members(), (std::vector<std::string>{"keys", "recs", "var"}));
    ASSERT_EQ(OPNFIL(5, member("recs").c_str(), 0), 0);
    ASSERT_EQ(OPNFIL(6, member("keys").c_str(), 0), 0);
    ASSERT_EQ(OPNFIL(8, member("var").c_str(), VLENGTH), 0);
    // Number 7 was not opened by a call of its own; opening 6 brought its second index back.
    EXPECT_EQ(IDXENT(6), 300);
    EXPECT_EQ(IDXENT(7), 300);
    std::vector<UTEXT> buf(32);
    // Keys are compared over their full length, zeros included. "0999" was added for i = 1, so
    // byte 1 of the record must be 1.
    char key[8] = "0999";  // the rest zero, as added
    LONG pos = EQLKEY(6, key);
    ASSERT_NE(pos, 0);
    ASSERT_EQ(REDREC(5, pos, buf.data()), 0);
    EXPECT_EQ(buf[1], 1);
    int count = 0;
    for (LONG p = FRSKEY(7, key); p != 0; p = NXTKEY(7, key)) {
        ASSERT_EQ(REDREC(5, p, buf.data()), 0);
        if (p != first) {
            EXPECT_EQ(buf, written[p]);
        }
        ++count;
    }
    EXPECT_EQ(count, 300);
    std::vector<UTEXT> vb(500);
    ASSERT_EQ(RDVREC(8, vpos, vb.data(), 500), 0);
    EXPECT_EQ(vb, v);
}

// Random adds, deletes and rewrites in a variable-length member: every
// record reads back, every entry of the host's free-space index names a free
// area of the member, and the host walks cleanly after reopening.
TEST_F(SuperfileTest, VariableLengthMemberKeepsItsRecordsAndFreeSpace) {
    ASSERT_EQ(CREDAT(5, member("var").c_str(), 10, 0, VLENGTH | NORES), 0);
    // The fixed seed makes the generator repeat the same sequence, so a failure can be replayed.
    std::mt19937 rng(5);
    std::map<LONG, std::vector<UTEXT>> model;
    for (int step = 0; step < 800; ++step) {
        const int op = std::uniform_int_distribution<int>(0, 9)(rng);
        // Fewer than four records force an add, so the branch below never picks from an empty map,
        // where size() - 1 would wrap around.
        if (model.size() < 4 || op < 5) {
            std::vector<UTEXT> r(size_t(std::uniform_int_distribution<int>(1, 300)(rng)), UTEXT(step));
            const LONG pos = NEWVREC(5, VRLEN(r.size()));
            ASSERT_NE(pos, 0) << uerr_cod;
            // A new position must not be one that the model still holds, or two live records would
            // share an area.
            ASSERT_EQ(model.count(pos), 0u);
            ASSERT_EQ(WRTVREC(5, pos, r.data(), VRLEN(r.size())), 0);
            model[pos] = r;
        } else {
            auto it = model.begin();
            std::advance(it, std::uniform_int_distribution<size_t>(0, model.size() - 1)(rng));
            ASSERT_EQ(RETVREC(5, it->first), 0) << uerr_cod;
            model.erase(it);
        }
    }
    UTEXT key[FREE_KEY_LENGTH];
    int listed = 0;
    // The host's own file number serves as its free-space index. Free space of members is listed
    // there too, told apart by the member number that leads each key.
    for (LONG pos = FRSKEY(kHost, key); pos != 0; pos = NXTKEY(kHost, key), ++listed) {
        VHDR h;
        ASSERT_EQ(getvhdr(ctfcbhdr[5], pos, &h), 0);
        EXPECT_EQ(h.recmrk, VMARK_MEMBER_FREE);
        // The first four bytes hold the member number high byte first, so member 2 shows as 0, 0,
        // 0, 2.
        EXPECT_EQ(key[3], 2);  // the member's number
    }
    EXPECT_GT(listed, 0);
    ASSERT_EQ(CLSFIL(kHost, 0), 0);
    EXPECT_GT(walk_host(dir.file(kHostName)), int(model.size()));
    ASSERT_EQ(OPNFIL(kHost, kHostName, 0), 0);
    ASSERT_EQ(OPNFIL(5, member("var").c_str(), VLENGTH), 0);
    for (const auto& [pos, rec] : model) {
        std::vector<UTEXT> buf(rec.size());
        ASSERT_EQ(RDVREC(5, pos, buf.data(), VRLEN(buf.size())), 0);
        ASSERT_EQ(buf, rec);
    }
}

TEST_F(SuperfileTest, MemberOfAClosedHostOpensTheHost) {
    ASSERT_EQ(CREDAT(5, member("recs").c_str(), 32, 0, NORES), 0);
    ASSERT_EQ(CLSFIL(kHost, 0), 0);
    ASSERT_EQ(OPNFIL(5, member("recs").c_str(), 0), 0);
    EXPECT_EQ(ctfcbhdr[5]->suptyp, SUP_MEMBER);
    // The host is open by now, so this failure concerns the name alone.
    EXPECT_EQ(OPNFIL(6, member("missing").c_str(), 0), FNOP_ERR);
}

// The engine opens the host at the highest free pair of numbers, the host
// at the lower, its directory at the upper; a member asked for at either of
// them is answered 413 and nothing is left open.
TEST_F(SuperfileTest, TheHostOpenedForAMemberNeverTakesTheMembersNumber) {
    ASSERT_EQ(CREDAT(5, member("recs").c_str(), 32, 0, NORES), 0);
    ASSERT_EQ(CLSFIL(kHost, 0), 0);
    const COUNT pair = ctrvrng(static_cast<COUNT>(ct_mxfil - 3));
    // Ensures that pair - 1, used further down, is still a usable file number.
    ASSERT_GT(pair, 5);
    for (COUNT number : {COUNT(pair + 1), pair}) {
        SCOPED_TRACE(number);
        EXPECT_EQ(OPNFIL(number, member("recs").c_str(), 0), SOPN_ERR);
        // The host is opened before the clash can be answered, so both it and its directory must
        // have been closed again.
        for (COUNT n = 0; n < ct_mxfil; ++n) EXPECT_EQ(ctfcbhdr[n]->chnacs, FILE_FREE) << n;
    }
    // The number just below the pair is the nearest one that does not collide.
    const COUNT below = static_cast<COUNT>(pair - 1);
    ASSERT_EQ(OPNFIL(below, member("recs").c_str(), 0), 0);
    EXPECT_EQ(ctfcbhdr[pair]->suptyp, SUP_HOST);
    EXPECT_EQ(ctfcbhdr[pair + 1]->suptyp, SUP_DIRECTORY);
    EXPECT_EQ(ctfcbhdr[below]->psuper, ctfcbhdr[pair]);
    std::vector<UTEXT> r = record(32, 'r');
    const LONG pos = NEWREC(below);
    ASSERT_NE(pos, 0);
    ASSERT_EQ(WRTREC(below, pos, r.data()), 0);
    // Closing the host opened on the member's behalf closes the member as well.
    ASSERT_EQ(CLSFIL(pair, 0), 0);
    EXPECT_EQ(ctfcbhdr[below]->chnacs, FILE_FREE);
}

TEST_F(SuperfileTest, DeletedMemberNameIsReused) {
    ASSERT_EQ(CREDAT(5, member("old").c_str(), 32, 0, NORES), 0);
    LONG pos = NEWREC(5);
    std::vector<UTEXT> r = record(32, 'o');
    ASSERT_EQ(WRTREC(5, pos, r.data()), 0);
    // Taken while the member is open, since its control block no longer describes it after DELFIL.
    const LONG record_area = member_record_of(host(), ctfcbhdr[5]->hdrpos);
    ASSERT_EQ(DELFIL(5), 0);
    VHDR h;
    ASSERT_EQ(getvhdr(host(), record_area, &h), 0);
    // The header record belongs to the host, so it is freed with the ordinary mark and not with
    // VMARK_MEMBER_FREE.
    EXPECT_EQ(h.recmrk, VMARK_FREE);
    EXPECT_TRUE(members().empty());
    EXPECT_EQ(OPNFIL(5, member("old").c_str(), 0), FNOP_ERR);

    ASSERT_EQ(CREDAT(5, member("old").c_str(), 64, 0, NORES), 0);
    EXPECT_EQ(ctfcbhdr[5]->reclen, 64);
    // The name can be used again but the number cannot: the deleted member had 2 and the new one
    // gets 3.
    EXPECT_EQ(ctfcbhdr[5]->supid, 3);
    ASSERT_EQ(CLSFIL(kHost, 0), 0);
    ASSERT_EQ(OPNFIL(kHost, kHostName, 0), 0);
    ASSERT_EQ(OPNFIL(5, member("old").c_str(), 0), 0);
    EXPECT_EQ(ctfcbhdr[5]->reclen, 64);
    EXPECT_EQ(members(), std::vector<std::string>{"old"});
}

TEST_F(SuperfileTest, ReusedHeaderRecordIsWrittenActive) {
    // A free area of the host that fits a member header record exactly.
    LONG spare = NEWVREC(kHost, 256);
    ASSERT_NE(spare, 0);
    std::vector<UTEXT> fill(256, 'z');
    ASSERT_EQ(WRTVREC(kHost, spare, fill.data(), 256), 0);
    ASSERT_EQ(RETVREC(kHost, spare), 0);
    ASSERT_EQ(CREDAT(5, member("again").c_str(), 32, 0, NORES), 0);
    // A reused area keeps its free mark until it is written, so creation has to mark it active
    // itself. Were that left out, the live header would look like free space to a walk.
    const LONG area = member_record_of(host(), ctfcbhdr[5]->hdrpos);
    EXPECT_EQ(area, spare);
    VHDR h;
    ASSERT_EQ(getvhdr(host(), area, &h), 0);
    EXPECT_EQ(h.recmrk, VMARK_ACTIVE);
    EXPECT_EQ(h.urclen, 256);
    EXPECT_EQ(h.supmbr, 0);
}

TEST_F(SuperfileTest, RenameReplacesTheEntryOrRollsBack) {
    ASSERT_EQ(CREDAT(5, member("one").c_str(), 32, 0, NORES), 0);
    ASSERT_EQ(CREDAT(6, member("two").c_str(), 32, 0, NORES), 0);
    // "one" is taken, so the rename fails, and the list below shows that the entry for "two"
    // survived the attempt.
    EXPECT_EQ(rensup(6, "two", "one"), KDUP_ERR);
    EXPECT_EQ(members(), (std::vector<std::string>{"one", "two"}));
    ASSERT_EQ(rensup(6, "two", "three"), 0);
    EXPECT_EQ(members(), (std::vector<std::string>{"one", "three"}));
    // rensup takes bare member names, while the open file's name keeps the host part in front.
    EXPECT_STREQ(ctfcbhdr[6]->flname, member("three").c_str());
    EXPECT_EQ(rensup(6, "nothere", "four"), RENF_ERR);
    EXPECT_EQ(rensup(kHost, "a", "b"), FMOD_ERR);
    // 200 characters exceed the 128 bytes a directory entry has for a name.
    EXPECT_EQ(rensup(6, "three", std::string(200, 'n').c_str()), SNAM_ERR);
    ASSERT_EQ(CLSFIL(kHost, 0), 0);
    ASSERT_EQ(OPNFIL(kHost, kHostName, 0), 0);
    ASSERT_EQ(OPNFIL(6, member("three").c_str(), 0), 0);
}

TEST_F(SuperfileTest, CreateErrors) {
    EXPECT_EQ(cresmem(3, 5, "x", "x", 32, -1, 0, 0, 0), SHST_ERR);  // not a host
    EXPECT_EQ(cresmem(kHost, -1, "x", "x", 32, -1, 0, 0, 0), FNUM_ERR);
    // The member may not take the number its host already occupies.
    EXPECT_EQ(cresmem(kHost, kHost, "x", "x", 32, -1, 0, 0, 0), FUSE_ERR);
    // 129 characters are one more than fit.
    EXPECT_EQ(CREDAT(5, member(std::string(129, 'L').c_str()).c_str(), 32, 0, NORES), SNAM_ERR);
    EXPECT_EQ(CREDAT(5, "nohost.dat!m", 32, 0, NORES), SOPN_ERR);
    // No failed call may leave a directory entry behind.
    EXPECT_TRUE(members().empty());
}

}  // namespace
