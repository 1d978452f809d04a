// The rebuild driver end to end: file sets written by the engine, damaged on
// purpose, give their code at the open, are rebuilt through a scripted
// console and then open cleanly (through the editor's open_file_set), with
// every intact record back, deleted records still deleted and every index in
// agreement with a full scan of the data file.  A rebuild ended part way
// leaves a set that asks for a rebuild again.
#include "rebuild/rebuild.h"

#include "engine/filectl.h"
#include "engine/isam.h"
#include "hierarchy/file_sets.h"
#include "hierarchy/suite_paths.h"
#include "rebuild/rebuild_internal.h"
#include "rebuild/tests/rebuild_fixture.h"
#include "testsupport/temp_dir.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace rebuildtest;

using RebuildTest = RebuildFixture;

// The deleted-record chain of a fixed-length data file as stored (at most
// limit links, so that a loop shows as a long chain).
std::vector<LONG> deleted_chain(const std::string& path, size_t limit = 100000) {
    std::vector<LONG> chain;
    const std::string all = read_all(path);
    LONG pos = header_long(path, HDR_DELSTK);
    while (pos > 0 && size_t(pos) + 5 <= all.size() && chain.size() < limit) {
        chain.push_back(pos);
        EXPECT_EQ(static_cast<unsigned char>(all[size_t(pos)]), 0xFF) << "chain record " << pos;
        pos = le::get_long(reinterpret_cast<const UTEXT*>(all.data()) + pos + 1);
    }
    return chain;
}

// Slots of a fixed-length data file marked deleted, up to the logical end.
size_t deleted_slots(const std::string& path) {
    const std::string all = read_all(path);
    const auto* p = reinterpret_cast<const UTEXT*>(all.data());
    const UCOUNT reclen = le::get_u16(p + HDR_RECLEN);
    const LONG end = le::get_long(p + HDR_NUMREC);
    size_t count = 0;
    for (LONG pos = (128 + reclen - 1) / reclen * reclen; pos + reclen - 1 <= end && size_t(pos + reclen) <= all.size();) {
        if (p[pos] == 0xFE) {
            pos += le::get_long(p + pos + 2);
            continue;
        }
        if (p[pos] == 0xFF) ++count;
        pos += reclen;
    }
    return count;
}

// Damage done to a closed order set, and what the open then says.
struct Damage {
    const char* name;
    COUNT open_code;
    // Damages the set; returns the record numbers that do not come back.
    std::function<std::set<int>(OrderSet&)> apply;
};

std::string le16(UCOUNT v) { return std::string{char(v & 0xFF), char(v >> 8)}; }

// Overwrites bytes of the header of the set's first or second index file;
// every record comes back.
enum class IndexFile { first, second };
std::function<std::set<int>(OrderSet&)> damage_header(IndexFile file, std::vector<std::pair<long, std::string>> bytes) {
    return [file, bytes](OrderSet& o) {
        for (const auto& [offset, text] : bytes) patch(file == IndexFile::first ? o.index() : o.second, offset, text);
        return std::set<int>{};
    };
}

const std::vector<int> kDeleted = {3, 50, 51, 200};
constexpr int kOrders = 300;

std::vector<Damage> damages() {
    return {
        {"update flag set", FCRP_ERR,
         [](OrderSet& o) {
             set_update_flag(o.data(), 0xFF);
             return std::set<int>{};
         }},
        {"truncated tail", FCRP_ERR,
         [](OrderSet& o) {
             // The last record lost its end in a crash while the file grew.
             std::string all = read_all(o.data());
             const LONG end = header_long(o.data(), HDR_NUMREC);
             all.resize(size_t(end + 1 - 20));
             write_all(o.data(), all);
             set_update_flag(o.data(), 0xFF);
             return std::set<int>{kOrders - 1};
         }},
        {"torn record in the middle", FCRP_ERR,
         [](OrderSet& o) {
             // Record 120 half written: its id and group survive, the rest is
             // garbage.
             const auto records = scan_records(o.data());
             for (const auto& [pos, rec] : records) {
                 if (rec == order_record(120)) patch(o.data(), pos + 24, std::string(40, '\x9C'));
             }
             set_update_flag(o.data(), 0xFF);
             return std::set<int>{120};
         }},
        {"deleted-record chain with a loop", FCRP_ERR,
         [](OrderSet& o) {
             // The last deleted record links back to the head of the chain.
             const std::vector<LONG> chain = deleted_chain(o.data());
             EXPECT_EQ(chain.size(), kDeleted.size());
             patch(o.data(), chain.back() + 1, le32(chain.front()));
             set_update_flag(o.data(), 0xFF);
             return std::set<int>{};
         }},
        {"index file removed", FNOP_ERR,
         [](OrderSet& o) {
             EXPECT_EQ(::unlink(o.second.c_str()), 0);
             return std::set<int>{};
         }},
        {"index file cut short after a proper close", 0,
         [](OrderSet& o) {
             const std::string all = read_all(o.index());
             write_all(o.index(), all.substr(0, all.size() / 2));
             return std::set<int>{};
         }},
        {"index file emptied", READ_ERR,
         [](OrderSet& o) {
             write_all(o.second, "");
             return std::set<int>{};
         }},
        // Index file headers damaged beside a sound data file: the open
        // refuses the index, the rebuild makes it anew.
        {"index header zero-filled", FVER_ERR, damage_header(IndexFile::second, {{0, std::string(128, '\0')}})},
        {"index header of another version", FVER_ERR, damage_header(IndexFile::first, {{40, le16(0x55)}})},
        {"index node size beyond the engine's", KSIZ_ERR, damage_header(IndexFile::second, {{HDR_RECSIZ, le16(0xFFFF)}})},
        {"index key length beyond 255", KLEN_ERR, damage_header(IndexFile::first, {{66, le16(0x7FFF)}})},
        {"index member number out of range", KMEM_ERR, damage_header(IndexFile::second, {{70, le16(1)}})},
        {"index key type refused", KTYP_ERR, damage_header(IndexFile::first, {{57, "\x01"}})},
        {"index marked a superfile member", SNAM_ERR,
         damage_header(IndexFile::second, {{92, le16(2)}, {96, le16(0xFFFF)}})},
        {"index marked a superfile host of another node size", SBLK_ERR,
         damage_header(IndexFile::first, {{HDR_RECSIZ, le16(256)}, {92, le16(1)}, {96, le16(0)}})},
        {"index resource chain not where the header says", RMRK_ERR,
         damage_header(IndexFile::second, {{HDR_RESHDR, le32(1)}})},
        {"data file not closed properly, index header zero-filled", FCRP_ERR,
         [](OrderSet& o) {
             patch(o.index(), 0, std::string(128, '\0'));
             set_update_flag(o.data(), 0xFF);
             return std::set<int>{};
         }},
        {"index file with garbage nodes", FCRP_ERR,
         [](OrderSet& o) {
             std::string all = read_all(o.index());
             std::mt19937 random(7);
             for (size_t i = 512; i < all.size(); ++i) all[i] = char(random());
             write_all(o.index(), all);
             set_update_flag(o.index(), 0xFF);
             return std::set<int>{};
         }},
    };
}

TEST_F(RebuildTest, DamagedSetsComeBackWithEveryIntactRecordAndAgreeingIndexes) {
    for (const Damage& damage : damages()) {
        SCOPED_TRACE(damage.name);
        testsupport::ScopedTempDir case_dir;
        OrderSet o(case_dir.file("orders"));
        write_orders(o, kOrders, kDeleted);
        ASSERT_FALSE(HasFatalFailure());
        const std::vector<std::string> before = contents(scan_records(o.data()));
        ASSERT_EQ(before.size(), size_t(kOrders) - kDeleted.size());
        const std::set<int> lost = damage.apply(o);

        // 1. What the engine's open says of the set (a file cut short after
        // a proper close opens without complaint).
        o.set.dfilno = -1;
        const COUNT code = OPNIFIL(&o.set);
        EXPECT_EQ(code, damage.open_code);
        if (code == 0) CLIFIL(&o.set);

        // 2. The rebuild, through the editor's open: the codes that ask for
        // it, a missing or emptied index file beside its data file, and a
        // file shorter than its logical end.
        console.output.clear();
        rebuild_file_set_hook = rebuild_file_set;
        ASSERT_EQ(open_file_set(&o.set), 0) << console.output;
        EXPECT_EQ(CLIFIL(&o.set), 0);
        rebuild_file_set_hook = nullptr;
        // Progress: a "d" every 128 slots of the data file (about 300 here),
        // an "i" every 256 keys sorted and again every 256 loaded.
        EXPECT_TRUE(console.says("\n\nRebuilding data file.\ndd\nData file rebuild complete (")) << console.output;
        EXPECT_TRUE(console.says("\n\nRebuilding index file.ii\nIndex file rebuild complete (")) << console.output;
        EXPECT_EQ(console.questions, 0);

        // 3. Every intact record is back, the deleted ones stay deleted.
        const std::vector<std::string> after = contents(scan_records(o.data()));
        std::vector<std::string> intact;
        for (int n = 0; n < kOrders; ++n) {
            const bool deleted = std::find(kDeleted.begin(), kDeleted.end(), n) != kDeleted.end();
            if (!deleted && !lost.count(n)) intact.push_back(order_record(n));
        }
        std::sort(intact.begin(), intact.end());
        std::vector<std::string> missing;
        std::set_difference(intact.begin(), intact.end(), after.begin(), after.end(), std::back_inserter(missing));
        EXPECT_TRUE(missing.empty()) << missing.size() << " intact records missing";
        for (int n : kDeleted) EXPECT_FALSE(std::binary_search(after.begin(), after.end(), order_record(n)));
        EXPECT_LE(after.size(), before.size());
        EXPECT_EQ(deleted_chain(o.data()).size(), deleted_slots(o.data()));

        // 4. The set opens cleanly (also through the editor's open) and
        // every index agrees with the scan.
        ASSERT_EQ(open_file_set(&o.set), 0);
        ASSERT_EQ(CLIFIL(&o.set), 0);
        expect_set_sound(o.set, o.data());
        EXPECT_EQ(update_flag(o.data()), 0);
        EXPECT_EQ(update_flag(o.index()), 0);
        EXPECT_EQ(update_flag(o.second), 0);
        if (HasFatalFailure()) return;
    }
}

// Damaged mode bytes of a header (extension size, file mode, persistent
// mode) in the data file, in an index file that is made anew and in one that
// is emptied in place (it keeps a collating sequence): the rebuild writes the
// modes the description creates, and the set then opens clean as the fixed-
// length set it is, with every index agreeing with its data.
TEST_F(RebuildTest, DamagedModeBytesAreWrittenFromTheDescription) {
    enum class File { data, first_index, second_index };
    struct ModeDamage {
        const char* name;
        File file;
        long offset;   // within the file (a member header lies 128 on)
        UCOUNT value;
    };
    const ModeDamage cases[] = {
        {"data file mode says variable-length", File::data, 48, VLENGTH},
        {"data file mode says read-only and write-through", File::data, 48, READFIL | WRITETHRU},
        {"data persistent mode says variable-length", File::data, 50, VLENGTH},
        {"data persistent mode says read-only", File::data, 50, READFIL},
        {"data persistent mode says transaction mode", File::data, 50, PREIMG | TRNLOG},
        {"data persistent mode says write-through", File::data, 50, WRITETHRU},
        {"index made anew: persistent mode says read-only", File::first_index, 50, READFIL},
        {"index emptied in place: persistent mode says read-only", File::second_index, 50, READFIL},
        {"index emptied in place: persistent mode says transaction mode", File::second_index, 50, PREIMG | TRNLOG},
        {"index emptied in place: persistent mode says variable-length", File::second_index, 50, VLENGTH},
        {"index emptied in place: file mode says read-only", File::second_index, 48, READFIL},
        {"index emptied in place: member's persistent mode says transaction mode", File::second_index,
         128 + 50, PREIMG | TRNLOG},
    };
    for (const ModeDamage& damage : cases) {
        SCOPED_TRACE(damage.name);
        testsupport::ScopedTempDir case_dir;
        OrderSet o(case_dir.file("orders"));
        write_orders(o, 120, {7, 8});
        ASSERT_FALSE(HasFatalFailure());
        // The second index file keeps a resource of its own, an identity
        // collating sequence, so the rebuild empties it in place.
        const COUNT second = 20;
        ASSERT_EQ(OPNFIL(second, o.second.c_str(), 0), 0);
        COUNT table[256];
        for (int i = 0; i < 256; ++i) table[i] = COUNT(i);
        ASSERT_EQ(SETALTSEQ(second, table), 0);
        ASSERT_EQ(CLSFIL(second, 0), 0);
        const std::string path = damage.file == File::data ? o.data()
                                 : damage.file == File::first_index ? o.index() : o.second;
        patch(path, damage.offset, le16(damage.value));
        set_update_flag(o.data(), 0xFF);

        console.output.clear();
        ASSERT_EQ(rebuild_file_set(&o.set), 0) << console.output;
        EXPECT_TRUE(console.says("\nIndex file rebuild complete (118 entries added).")) << console.output;
        EXPECT_EQ(header_count(o.data(), 50), 0);
        EXPECT_EQ(header_count(o.index(), 50), 0);
        EXPECT_EQ(header_count(o.second, 50), 0);
        EXPECT_EQ(header_count(o.second, 128 + 50), 0);
        o.set.dfilmod = 0;
        expect_set_sound(o.set, o.data());
        EXPECT_EQ(o.set.dfilmod & VLENGTH, 0) << "taken for a variable-length file";
        EXPECT_EQ(update_flag(o.data()), 0);
        EXPECT_EQ(update_flag(o.second), 0);
        if (HasFatalFailure()) return;
    }
}

// A damaged extension size is put to the user like any other discrepancy;
// accepted, the header takes the description's.
TEST_F(RebuildTest, ADamagedExtensionSizeIsAskedAbout) {
    OrderSet o(dir.file("orders"));
    write_orders(o, 40);
    patch(o.data(), 47, "\x7F");
    set_update_flag(o.data(), 0xFF);
    console.answers = {"y"};
    ASSERT_EQ(rebuild_file_set(&o.set), 0) << console.output;
    EXPECT_TRUE(console.says("\n\nWARNING: file extension size discrepancy.")) << console.output;
    EXPECT_EQ(header_count(o.data(), HDR_EXTSIZ), o.set.dxtdsiz);
    expect_set_sound(o.set, o.data());
}

// A rebuild whose set does not open as its users open it is a failure, and
// the set is left flagged: a description that puts the data file in
// transaction mode, which the rebuild may work in but an ordinary open
// refuses.
TEST_F(RebuildTest, ARebuiltSetThatDoesNotOpenIsReportedAndStaysFlagged) {
    OrderSet o(dir.file("orders"));
    write_orders(o, 40);
    set_update_flag(o.data(), 0xFF);
    o.set.dfilmod = TRNLOG;
    EXPECT_EQ(rebuild_file_set(&o.set), TRNM_ERR) << console.output;
    EXPECT_EQ(update_flag(o.data()), 'R');
    // With the description's own mode the next rebuild makes it whole.
    o.set.dfilmod = 0;
    ASSERT_EQ(rebuild_file_set(&o.set), 0) << console.output;
    expect_set_sound(o.set, o.data());
}

// The same with the indexes in transaction mode, members included (their
// headers carry no logging bits of their own): the rebuild's own opens take
// them, only the final open as the users open refuses the set.
TEST_F(RebuildTest, ASetWithIndexesInTransactionModeIsRebuiltAndRefusedByTheFinalOpen) {
    OrderSet o(dir.file("orders"));
    write_orders(o, 40);
    set_update_flag(o.data(), 0xFF);
    o.set.ifilmod = TRNLOG;
    EXPECT_EQ(rebuild_file_set(&o.set), TRNM_ERR) << console.output;
    EXPECT_EQ(update_flag(o.data()), 'R');
    o.set.ifilmod = 0;
    ASSERT_EQ(rebuild_file_set(&o.set), 0) << console.output;
    expect_set_sound(o.set, o.data());
}

// The rebuild's last check, on sets that open clean but whose indexes
// disagree with the data file: a key gone from a member index, one too
// many, a header that counts one key fewer than its leaves, a data header
// that counts one record more than the file holds.
TEST_F(RebuildTest, TheLastCheckFindsIndexesThatDisagreeWithTheData) {
    struct Disagreement {
        const char* name;
        int failed_index;   // -1: the data file
        std::function<void(OrderSet&)> apply;
    };
    auto with_set_open = [](OrderSet& o, const std::function<void(COUNT datno)>& work) {
        o.set.dfilno = -1;
        ASSERT_EQ(OPNIFIL(&o.set), 0);
        work(o.set.tfilno);
        ASSERT_EQ(CLIFIL(&o.set), 0);
    };
    const Disagreement cases[] = {
        {"sound", 0, [](OrderSet&) {}},
        {"key gone from a member index", 1,
         [&](OrderSet& o) {
             with_set_open(o, [](COUNT datno) {
                 std::string key(40, '\0');
                 const LONG pos = FRSKEY(COUNT(datno + 2), key.data());
                 ASSERT_NE(pos, 0);
                 ASSERT_EQ(DELCHK(COUNT(datno + 2), key.data(), pos), 0);
             });
         }},
        {"key too many", 2,
         [&](OrderSet& o) {
             with_set_open(o, [](COUNT datno) {
                 std::string key(12, 'Z');
                 std::memcpy(key.data() + 8, "\0\0\0\x40", 4);
                 ASSERT_EQ(ADDKEY(COUNT(datno + 3), key.data(), 0x40, 0), 0);
             });
         }},
        {"index header counts one key fewer", 3,
         [](OrderSet& o) { patch(o.second, 128 + HDR_NUMENT, le32(header_long(o.second, HDR_NUMENT, 128) - 1)); }},
        {"data header counts one record more", -1,
         [](OrderSet& o) { patch(o.data(), HDR_NUMENT, le32(header_long(o.data(), HDR_NUMENT) + 1)); }},
    };
    for (const Disagreement& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::ScopedTempDir case_dir;
        OrderSet o(case_dir.file("orders"));
        write_orders(o, 80, {5});
        ASSERT_FALSE(HasFatalFailure());
        c.apply(o);
        ASSERT_FALSE(HasFatalFailure());
        IFILBLK block;
        setifil(&o.set, &block, nullptr, nullptr, nullptr, 0, nullptr);
        o.set.dfilno = 4;
        COUNT failed = -1;
        const COUNT rc = check_rebuilt_set(&block, &failed);
        o.set.dfilno = -1;
        if (std::string(c.name) == "sound") {
            EXPECT_EQ(rc, 0);
            continue;
        }
        EXPECT_EQ(rc, REBUILD_DISAGREES);
        EXPECT_EQ(failed, COUNT(4 + 1 + c.failed_index));
        // Nothing of the set stays open.
        ASSERT_EQ(OPNIFIL(&o.set), 0);
        ASSERT_EQ(CLIFIL(&o.set), 0);
    }
}

TEST_F(RebuildTest, TheEditorsUserDatabaseIsRebuiltThroughItsOpen) {
    std::snprintf(user_hierarchy_path, sizeof user_hierarchy_path, "%s/uqdv", dir.path().c_str());
    ASSERT_EQ(open_file_set(&user_hierarchy_file_set), 0);
    const COUNT datno = user_hierarchy_file_set.tfilno;
    for (int n = 0; n < 120; ++n) {
        std::vector<char> r = isamtest::hier_record("HIER" + std::to_string(n % 9), n);
        ASSERT_EQ(ADDREC(datno, r.data()), 0);
    }
    ASSERT_EQ(CLIFIL(&user_hierarchy_file_set), 0);
    const std::string data = std::string(user_hierarchy_path) + ".dat";
    set_update_flag(data, 0xFF);
    rebuild_file_set_hook = rebuild_file_set;
    ASSERT_EQ(open_file_set(&user_hierarchy_file_set), 0) << console.output;
    EXPECT_TRUE(console.says("\nData File is corrupt (flag = 82).")) << console.output;
    EXPECT_TRUE(console.says("/ 120 active records).")) << console.output;
    EXPECT_TRUE(console.says("\nIndex file rebuild complete (120 entries added)."));
    EXPECT_TRUE(console.says("\n\nRebuilding additional index #2 "));
    ASSERT_EQ(CLIFIL(&user_hierarchy_file_set), 0);
    expect_set_sound(user_hierarchy_file_set, data);
}

TEST_F(RebuildTest, DescriptionsTheRebuildRefuses) {
    OrderSet o(dir.file("orders"));
    write_orders(o, 5);
    // A superfile data file mode: 48 for the description's number, no file touched.
    const std::string data_before = read_all(o.data());
    o.set.dfilmod = SUPERFILE;
    o.set.dfilno = 7;
    EXPECT_EQ(rebuild_file_set(&o.set), FMOD_ERR);
    EXPECT_EQ(isam_err, FMOD_ERR);
    EXPECT_EQ(isam_fil, 7);
    EXPECT_EQ(read_all(o.data()), data_before);
    EXPECT_TRUE(console.output.empty());
    // 33 indexes: 107.
    o.set.dfilmod = 0;
    o.set.dfilno = -1;
    o.set.dnumidx = 33;
    EXPECT_EQ(rebuild_file_set(&o.set), REBUILD_TOO_MANY_INDEXES);
    EXPECT_EQ(read_all(o.data()), data_before);
}

TEST_F(RebuildTest, TheRecordBufferHasAtLeastThirtyBytesAndOnlyGrows) {
    UTEXT* small = get_record_buffer(20);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(rebuild_record_buffer_size, 20);
    EXPECT_EQ(get_record_buffer(10), small);
    ASSERT_NE(get_record_buffer(4000), nullptr);
    EXPECT_EQ(rebuild_record_buffer_size, 4000);
    // A size the allocator cannot give is refused with the message.
    EXPECT_EQ(get_record_buffer(LONG(0x7FFFFFFF)), nullptr);
    EXPECT_TRUE(console.says("\nCould not allocate 2147483647 bytes for record buffer\n"));
    EXPECT_EQ(rebuild_record_buffer_size, 0);

    // A description of 20-byte records still reads 30-byte resource headers.
    static const ISEG seg[] = {{1, 8, 0}};
    static const IIDX ix[] = {{8, 0, 0, 0, 32, 1, seg, nullptr, nullptr, nullptr, nullptr}};
    const std::string base = dir.file("small");
    IFIL set{base.c_str(), -1, 20, 0, 0, 1, 0, 0, ix, nullptr, nullptr, -1};
    ASSERT_EQ(CREIFIL(&set), 0);
    char record[20] = {0, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'};
    ASSERT_EQ(ADDREC(set.tfilno, record), 0);
    ASSERT_EQ(CLIFIL(&set), 0);
    ASSERT_EQ(rebuild_file_set(&set), 0) << console.output;
    EXPECT_TRUE(console.says("/ 1 active records)."));
    expect_set_sound(set, base + ".dat");
}

TEST_F(RebuildTest, UpdateModeBringsIndexHeadersInLineAndStoresTheDescription) {
    OrderSet o(dir.file("orders"));
    write_orders(o, 40);
    // The pad byte of the first index file's header differs from the
    // description's (a space).
    patch(o.index(), 60, "#");
    o.set.tfilno = -99;
    ASSERT_EQ(rebuild_file_set(&o.set), 0) << console.output;
    EXPECT_EQ(o.set.tfilno, -99);
    EXPECT_TRUE(console.says("\nUpdating IFIL resource in <" + o.data() + ">\n")) << console.output;
    EXPECT_EQ(read_all(o.index())[60], ' ');
    o.set.tfilno = -1;
    expect_set_sound(o.set, o.data());
    // The description stored in the data file opens the set as well.
    const COUNT datno = OPNRFIL(-1, o.data().c_str(), 0);
    EXPECT_GE(datno, 0);
    if (datno >= 0) {
        EXPECT_EQ(CLRFIL(datno), 0);
    }

    // Called by the editor the description is not stored again and tfilno
    // is -1 afterwards.
    console.output.clear();
    ASSERT_EQ(rebuild_file_set(&o.set), 0);
    EXPECT_EQ(o.set.tfilno, -1);
    EXPECT_FALSE(console.says("Updating IFIL resource"));
}

// The suite's files were named without regard to case: a set whose files
// carry upper-case names is rebuilt in those files, and no second index file
// appears beside them.
TEST_F(RebuildTest, FilesNamedInAnotherCaseAreRebuiltInPlace) {
    OrderSet o(dir.file("orders"));
    write_orders(o, 80, {5});
    ASSERT_FALSE(HasFatalFailure());
    const std::string data = dir.file("ORDERS.DAT");
    ASSERT_EQ(::rename(o.data().c_str(), data.c_str()), 0);
    ASSERT_EQ(::rename(o.index().c_str(), dir.file("ORDERS.IDX").c_str()), 0);
    ASSERT_EQ(::rename(o.second.c_str(), dir.file("ORDERS2.IDX").c_str()), 0);
    set_update_flag(data, 0xFF);
    ASSERT_EQ(rebuild_file_set(&o.set), 0) << console.output;
    EXPECT_TRUE(console.says("/ 79 active records).")) << console.output;
    std::set<std::string> names;
    DIR* d = ::opendir(dir.path().c_str());
    ASSERT_NE(d, nullptr);
    while (dirent* e = ::readdir(d))
        if (std::string(e->d_name).find("ORDERS") != std::string::npos ||
            std::string(e->d_name).find("orders") != std::string::npos)
            names.insert(e->d_name);
    ::closedir(d);
    EXPECT_EQ(names, (std::set<std::string>{"ORDERS.DAT", "ORDERS.IDX", "ORDERS2.IDX"}));
    expect_set_sound(o.set, data);
}

// Every record of a set read through each of its indexes, in key order.
std::vector<std::vector<std::string>> records_by_index(IFIL& set) {
    std::vector<std::vector<std::string>> out;
    for (int k = 0; k < set.dnumidx; ++k) {
        std::vector<std::string> records;
        std::string buf(set.dreclen, '\0');
        const COUNT keyno = COUNT(set.tfilno + 1 + k);
        for (COUNT rc = FRSREC(keyno, buf.data()); rc == 0; rc = NXTREC(keyno, buf.data())) {
            records.push_back(buf);
            if (records.size() > 100000) break;
        }
        std::sort(records.begin(), records.end());
        out.push_back(records);
    }
    return out;
}

// A file set whose files are members of a superfile: the data member is
// only opened and closed, the index members are emptied inside the host and
// reloaded from the data member's records.
TEST_F(RebuildTest, ASetInsideASuperfileIsReloadedFromItsMembers) {
    const std::string host = dir.file("sf.dat");
    ASSERT_EQ(CREDAT(30, host.c_str(), 0, 0, SUPERFILE | NORES), 0);
    ASSERT_EQ(CLSFIL(30, 0), 0);
    OrderSet o(host + "!orders");
    o.set.dfilmod = NORES;   // members without resources
    o.set.ifilmod = NORES;
    write_orders(o, 150, {4, 90});
    ASSERT_FALSE(HasFatalFailure());
    o.set.dfilno = -1;
    ASSERT_EQ(OPNIFIL(&o.set), 0);
    std::vector<std::string> expected;
    for (int n = 0; n < 150; ++n)
        if (n != 4 && n != 90) expected.push_back(order_record(n));
    std::sort(expected.begin(), expected.end());
    // A crash in the middle of an update: the first index member lost its
    // last keys and the data member is flagged.
    std::string buf(ORDER_RECLEN, '\0');
    ASSERT_EQ(LSTREC(COUNT(o.set.tfilno + 1), buf.data()), 0);
    ASSERT_EQ(DELCHK(COUNT(o.set.tfilno + 1), buf.data() + 1, GETCURP(o.set.tfilno)), 0);
    tstfnm(o.set.tfilno)->updflg = UPDFLG_FOUND_SET;
    ASSERT_EQ(CLIFIL(&o.set), 0);
    o.set.dfilno = -1;
    EXPECT_EQ(OPNIFIL(&o.set), FCRP_ERR);

    ASSERT_EQ(rebuild_file_set(&o.set), 0) << console.output;
    EXPECT_TRUE(console.says(" is a superfile member.")) << console.output;
    EXPECT_TRUE(console.says("\nIndex file rebuild complete (148 entries added).")) << console.output;
    o.set.dfilno = -1;
    ASSERT_EQ(OPNIFIL(&o.set), 0) << isam_fil;
    for (const auto& records : records_by_index(o.set)) EXPECT_EQ(records, expected);
    ASSERT_EQ(CLIFIL(&o.set), 0);
}

// A rebuild that fails part way leaves the set asking for a rebuild: an
// index file that cannot be created ends the rebuild after the data file and
// the first index file were prepared.
TEST_F(RebuildTest, AFailedRebuildLeavesTheSetFlaggedForTheNextOpen) {
    OrderSet o(dir.file("orders"));
    write_orders(o, 60);
    set_update_flag(o.data(), 0xFF);
    // The second index file's name is taken by a directory: it can be neither
    // opened nor created.
    ASSERT_EQ(::unlink(o.second.c_str()), 0);
    ASSERT_EQ(::mkdir(o.second.c_str(), 0755), 0);
    EXPECT_NE(rebuild_file_set(&o.set), 0);
    o.set.dfilno = -1;
    EXPECT_EQ(OPNIFIL(&o.set), FCRP_ERR);
    EXPECT_EQ(update_flag(o.data()), 'R');
    // Once the obstacle is gone the next rebuild succeeds.
    ASSERT_EQ(::rmdir(o.second.c_str()), 0);
    ASSERT_EQ(rebuild_file_set(&o.set), 0) << console.output;
    expect_set_sound(o.set, o.data());
}

// Rebuilds ended at random points by killing the process that runs them:
// afterwards the set either asks for a rebuild (and a rebuild then makes it
// whole) or opens with every index complete; never does it open with keys
// missing.
TEST_F(RebuildTest, ARebuildKilledPartWayLeavesASetThatAsksForARebuildAgain) {
    OrderSet o(dir.file("orders"));
    write_orders(o, 3000, {10, 11, 2500});
    ASSERT_FALSE(HasFatalFailure());
    set_update_flag(o.data(), 0xFF);
    const std::string data = read_all(o.data());
    const std::string index = read_all(o.index());
    const std::string second = read_all(o.second);
    const std::vector<std::string> records = contents(scan_records(o.data()));

    auto run_child = [&]() -> pid_t {
        const pid_t pid = ::fork();
        if (pid == 0) {
            set_rebuild_console(nullptr);
            std::freopen("/dev/null", "w", stdout);
            std::fclose(stdin);
            ::_exit(rebuild_file_set(&o.set) == 0 ? 0 : 1);
        }
        return pid;
    };
    // How long a whole rebuild takes here.
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = run_child();
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);

    std::mt19937 random(20261221);
    int asked = 0;
    // At least twelve rounds, and more while every kill so far came after
    // the rebuild had finished (on a loaded machine the timed run may have
    // been the slow one).
    for (int round = 0; round < 12 || (asked == 0 && round < 48); ++round) {
        SCOPED_TRACE(round);
        write_all(o.data(), data);
        write_all(o.index(), index);
        write_all(o.second, second);
        const long delay = long(random() % uint32_t(whole.count() + 1));
        pid = run_child();
        ASSERT_GT(pid, 0);
        ::usleep(useconds_t(delay));
        ::kill(pid, SIGKILL);
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);

        o.set.dfilno = -1;
        const COUNT code = OPNIFIL(&o.set);
        if (code == 0) {
            // Only a finished rebuild opens: every key is there.
            EXPECT_EQ(contents(scan_records(o.data())), records);
            expect_indexes_agree_with_scan(o.set, o.data());
            ASSERT_EQ(CLIFIL(&o.set), 0);
            continue;
        }
        ++asked;
        EXPECT_TRUE(code == FCRP_ERR || code == FUNK_ERR || code == FCMP_ERR) << code;
        ASSERT_EQ(rebuild_file_set(&o.set), 0) << console.output;
        EXPECT_EQ(contents(scan_records(o.data())), records);
        expect_set_sound(o.set, o.data());
        if (HasFatalFailure()) return;
    }
    EXPECT_GT(asked, 0);
}

}  // namespace
