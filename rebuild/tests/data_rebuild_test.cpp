// The data-file stage of the rebuild: header checks and the discrepancy
// dialogue, the deleted-record chain and record count of a fixed-length
// file, the resource chain relinked through the temporary index, and the
// refusals.
#include "rebuild/rebuild_internal.h"

#include "engine/filectl.h"
#include "engine/init.h"
#include "engine/memory.h"
#include "engine/resources.h"
#include "rebuild/rebuild.h"
#include "rebuild/tests/rebuild_fixture.h"
#include "testsupport/temp_dir.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <cstring>

#include <functional>
#include <set>

namespace {

using namespace rebuildtest;

constexpr COUNT DATNO = 3;

class DataRebuildTest : public RebuildFixture {
protected:
    // A data file of count records of reclen bytes written by the engine.
    std::string make_data(const char* name, UCOUNT reclen, int count, COUNT mode = NORES) {
        const std::string path = dir.file(name);
        EXPECT_EQ(CREDAT(DATNO, path.c_str(), reclen, 0, mode), 0);
        std::string record(reclen, '\0');
        for (int i = 0; i < count; ++i) {
            const LONG pos = NEWREC(DATNO);
            EXPECT_GT(pos, 0);
            std::snprintf(record.data(), reclen, "R%03d", i);
            EXPECT_EQ(WRTREC(DATNO, pos, record.data()), 0);
        }
        EXPECT_EQ(CLSFIL(DATNO, mode), 0);
        return path;
    }
    COUNT examine(const std::string& path, UCOUNT reclen, COUNT mode = NORES, UCOUNT xtdsiz = 0) {
        return examine_data_file(DATNO, path.c_str(), reclen, xtdsiz, mode, nullptr);
    }
    bool temp_files_left() {
        DIR* d = ::opendir(dir.path().c_str());
        bool found = false;
        while (dirent* e = ::readdir(d)) found = found || std::string(e->d_name).find(".tmp") != std::string::npos;
        ::closedir(d);
        return found;
    }
};

TEST_F(DataRebuildTest, UpdateFlagsAreReportedAndTheFileStaysFlaggedUntilTheIndexesAreDone) {
    struct Case {
        unsigned char flag;
        const char* message;
    };
    for (const Case& c : {Case{0xFF, "\nData File is corrupt (flag = -1)."},
                          Case{'R', "\nData File is corrupt (flag = 82)."},
                          Case{'c', "\nData File has been compacted. Associated indices must be rebuilt."}}) {
        SCOPED_TRACE(c.message);
        console.output.clear();
        const std::string path = make_data("flags.dat", 64, 3);
        set_update_flag(path, c.flag);
        ASSERT_EQ(examine(path, 64), 0);
        EXPECT_TRUE(console.says(c.message)) << console.output;
        EXPECT_TRUE(console.says("\n\nExamining data file " + path + "."));
        EXPECT_TRUE(console.says("\n\nRebuilding data file.\n"));
        EXPECT_TRUE(console.says("\nData file rebuild complete (320 bytes / 3 active records)."))
            << console.output;
        // 'R' on disk: only the end of the whole rebuild closes it clean.
        EXPECT_EQ(update_flag(path), 'R');
        ASSERT_EQ(::unlink(path.c_str()), 0);
    }
}

// The header is written once before the scan (flags and values put in
// order) and again as the scan starts; an end between the two must not
// leave a file that opens as properly closed.  The console's message between
// the two writes looks at the file on disk.
TEST_F(DataRebuildTest, TheHeaderWrittenBeforeTheScanKeepsTheFileFlagged) {
    static std::string path;
    static int flag_seen;
    for (unsigned char flag : {static_cast<unsigned char>('c'), static_cast<unsigned char>(0xFF)}) {
        SCOPED_TRACE(int(flag));
        path = make_data("order.dat", 64, 3);
        set_update_flag(path, flag);
        patch(path, HDR_EXTSIZ, std::string("\x00\x04", 2));   // an extension size to put right
        flag_seen = -1;
        const RebuildConsole peek{nullptr,
                                  [](void*, const char* text) {
                                      if (std::strstr(text, "Rebuilding data file.") != nullptr)
                                          flag_seen = update_flag(path);
                                  },
                                  [](void*, std::string* line) {
                                      *line = "y";
                                      return true;
                                  }};
        set_rebuild_console(&peek);
        ASSERT_EQ(examine(path, 64, NORES, 2048), 0);
        EXPECT_EQ(header_count(path, HDR_EXTSIZ), 2048);
        EXPECT_EQ(flag_seen, 'R');
        ASSERT_EQ(::unlink(path.c_str()), 0);
    }
    console.install();
}

TEST_F(DataRebuildTest, TheRecordLengthDialogue) {
    struct Case {
        std::vector<std::string> answers;
        COUNT result;
        UCOUNT header_after;
        bool improper;
    };
    for (const Case& c : {Case{{"Y"}, 0, 64, false}, Case{{"n"}, 0, 60, false}, Case{{"x", "y"}, 0, 64, true},
                          Case{{}, REBUILD_NO_ANSWER, 60, false}}) {
        SCOPED_TRACE(c.answers.empty() ? "end of input" : c.answers.front());
        console.output.clear();
        console.answers = c.answers;
        console.next = 0;
        const std::string path = make_data("dialogue.dat", 64, 4);
        patch(path, HDR_RECLEN, std::string("\x3C\x00", 2));   // 60
        const std::string before = read_all(path);
        EXPECT_EQ(examine(path, 64), c.result);
        EXPECT_TRUE(console.says("\n\nWARNING: data record length discrepancy.\nParameter file data record length = 64"
                                 "\n        Header data record length = 60\n\nUse parameter file value? (y or n)>> "))
            << console.output;
        EXPECT_EQ(console.says("Improper choice. Try again (y or n)>> "), c.improper);
        EXPECT_EQ(header_count(path, HDR_RECLEN), c.header_after);
        if (c.result == REBUILD_NO_ANSWER) {
            EXPECT_EQ(read_all(path), before) << "nothing is written";
            EXPECT_EQ(ctfcbhdr[DATNO]->chnacs, FILE_FREE);
        }
        ASSERT_EQ(::unlink(path.c_str()), 0);
    }
    // The extension size: the end of the input keeps the header's value.
    console.output.clear();
    console.answers.clear();
    const std::string path = make_data("extension.dat", 64, 2);
    ASSERT_EQ(examine(path, 64, NORES, 2048), 0);
    EXPECT_TRUE(console.says("\n\nWARNING: file extension size discrepancy."));
    EXPECT_EQ(header_count(path, HDR_EXTSIZ), 0);
}

TEST_F(DataRebuildTest, DeletedRecordsAreChainedFromTheLastToTheFirst) {
    struct Case {
        UCOUNT reclen;
        LONG first;
    };
    for (const Case& c : {Case{100, 200}, Case{128, 128}, Case{40, 160}}) {
        SCOPED_TRACE(c.reclen);
        const std::string path = make_data("chain.dat", c.reclen, 10);
        auto slot = [&](int n) { return c.first + LONG(n - 1) * c.reclen; };
        // Deleted marks on the 2nd, 5th and 9th record, links left stale.
        for (int n : {2, 5, 9}) patch(path, slot(n), std::string("\xFF\x33\x33\x33\x33", 5));
        patch(path, HDR_DELSTK, le32(slot(7)));
        ASSERT_EQ(examine(path, c.reclen), 0);
        EXPECT_EQ(header_long(path, HDR_DELSTK), slot(9));
        EXPECT_EQ(header_long(path, slot(9) + 1), slot(5));
        EXPECT_EQ(header_long(path, slot(5) + 1), slot(2));
        EXPECT_EQ(header_long(path, slot(2) + 1), 0);
        EXPECT_EQ(header_long(path, HDR_NUMENT), 7);
        EXPECT_EQ(header_long(path, HDR_NUMREC), slot(11) - 1);
        ASSERT_EQ(::unlink(path.c_str()), 0);
    }
}

TEST_F(DataRebuildTest, ResourcesAreRelinkedAndTheLongerOfTwoWithOneKeyStays) {
    const std::string path = make_data("res.dat", 64, 5, 0);
    ASSERT_EQ(OPNFIL(DATNO, path.c_str(), 0), 0);
    auto body = [](ULONG number, size_t length) {
        std::string b(length, 'x');
        le::put_u32(reinterpret_cast<UTEXT*>(b.data()), 5000);
        le::put_u32(reinterpret_cast<UTEXT*>(b.data()) + 4, number);
        b[8] = '\0';
        return b;
    };
    std::string shorter = body(1, 20), longer = body(2, 40), other = body(3, 30);
    ASSERT_EQ(ADDRES(DATNO, shorter.data(), VRLEN(shorter.size())), 0);
    ASSERT_EQ(ADDRES(DATNO, longer.data(), VRLEN(longer.size())), 0);
    ASSERT_EQ(ADDRES(DATNO, other.data(), VRLEN(other.size())), 0);
    ASSERT_EQ(CLSFIL(DATNO, 0), 0);
    // The longer resource now carries the shorter one's number; the chain
    // is broken as well.
    const std::string all = read_all(path);
    LONG longer_at = 0;
    for (size_t pos = 128; pos + 30 < all.size(); pos += 64)
        if (all.compare(pos + 22, 8, longer.substr(0, 8)) == 0) longer_at = LONG(pos);
    ASSERT_GT(longer_at, 0);
    patch(path, longer_at + 26, le32(1));
    patch(path, header_long(path, HDR_RESHDR) + 14, le32(0));

    ASSERT_EQ(examine(path, 64, 0), 0);
    EXPECT_FALSE(temp_files_left());
    ASSERT_EQ(OPNFIL(DATNO, path.c_str(), OPENCRPT), 0);
    // One resource of number 1, the longer one; number 3 still there; the
    // chain runs in key order and closes at the anchor.
    UTEXT key[8];
    le::put_u32(key, 5000);
    le::put_u32(key + 4, 1);
    std::string buffer(100, '\0');
    EXPECT_EQ(GETRES(DATNO, key, buffer.data(), VRLEN(buffer.size()), RES_TYPNUM), longer_at);
    le::put_u32(key + 4, 3);
    EXPECT_GT(GETRES(DATNO, key, buffer.data(), VRLEN(buffer.size()), RES_TYPNUM), 0);
    CTFILE* c = tstfnm(DATNO);
    std::vector<LONG> chain;
    for (LONG p = c->reshdr; chain.size() < 10;) {
        chain.push_back(p);
        RESHDR h{};
        ASSERT_EQ(getrhdr(c, p, h, false), 0);
        p = h.reflk;
        if (p == c->reshdr) break;
    }
    EXPECT_EQ(chain.size(), 3u) << "the anchor, numbers 1 and 3";
    ASSERT_EQ(CLSFIL(DATNO, OPENCRPT), 0);
}

// A file cut short inside its last resource (a multi-slot one): the torn
// resource goes like a torn record, every record before it stays, and the
// logical end does not lie beyond the file (which would make every later
// open see a file cut short).
TEST_F(DataRebuildTest, AResourceTornByTheEndOfTheFileEndsTheScan) {
    const std::string path = make_data("torn.dat", 64, 10, 0);
    ASSERT_EQ(OPNFIL(DATNO, path.c_str(), 0), 0);
    std::string body(300, 'r');
    le::put_u32(reinterpret_cast<UTEXT*>(body.data()), 5000);
    le::put_u32(reinterpret_cast<UTEXT*>(body.data()) + 4, 1);
    ASSERT_EQ(ADDRES(DATNO, body.data(), VRLEN(body.size())), 0);
    ASSERT_EQ(CLSFIL(DATNO, 0), 0);
    std::string all = read_all(path);
    LONG torn_at = 0;
    for (size_t pos = 128; pos + 30 < all.size(); pos += 64)
        if (all.compare(pos + 22, 8, body.substr(0, 8)) == 0) torn_at = LONG(pos);
    ASSERT_GT(torn_at, 0);
    ASSERT_GT(all.size(), size_t(torn_at) + 200);
    all.resize(size_t(torn_at) + 200);
    write_all(path, all);
    set_update_flag(path, 0xFF);

    ASSERT_EQ(examine(path, 64, 0), 0) << console.output;
    EXPECT_TRUE(console.says("/ 10 active records).")) << console.output;
    EXPECT_EQ(header_long(path, HDR_NUMREC), torn_at - 1);
    ASSERT_EQ(OPNFIL(DATNO, path.c_str(), OPENCRPT), 0);
    UTEXT key[8];
    le::put_u32(key, 5000);
    le::put_u32(key + 4, 1);
    std::string buffer(400, '\0');
    EXPECT_EQ(GETRES(DATNO, key, buffer.data(), VRLEN(buffer.size()), RES_TYPNUM), 0);
    ASSERT_EQ(CLSFIL(DATNO, OPENCRPT), 0);
}

TEST_F(DataRebuildTest, AFileWithoutResourcesGetsItsAnchorUnlessItsModeSaysNone) {
    const std::string path = make_data("anchor.dat", 64, 3);
    ASSERT_EQ(examine(path, 64, NORES), 0);
    EXPECT_EQ(header_long(path, HDR_RESHDR), 0);
    ASSERT_EQ(examine(path, 64, 0), 0);
    EXPECT_GT(header_long(path, HDR_RESHDR), 0);
}

TEST_F(DataRebuildTest, RefusalsAndDamageThatEndsTheStage) {
    const std::string path = make_data("refuse.dat", 64, 3, 0);
    const COUNT free_number = AVLFILNUM(1);
    struct Case {
        const char* name;
        std::function<void()> damage;
        COUNT mode;
        COUNT result;
        const char* message;
        bool flagged;
    };
    const LONG anchor = header_long(path, HDR_RESHDR);
    const std::string pristine = read_all(path);
    const std::vector<Case> cases = {
        {"version", [&] { patch(path, 40, std::string("\x80\x00", 2)); }, 0, FVER_ERR,
         "\nData file version incompatibility detected.", false},
        {"fixed to variable", [] {}, VLENGTH, REBUILD_CLASS, "\nAttempt to change fixed/variable length status.",
         false},
        {"anchor missing", [&] { patch(path, anchor + 22, le32(7)); }, 0, RNON_ERR, "", true},
        {"resource header without a sound body length", [&] { patch(path, anchor + 6, le32(0x7FFFFFF0)); }, 0,
         REBUILD_BAD_RECORD, "", true},
        {"resource header without a sound total or body length",
         [&] {
             patch(path, anchor + 2, le32(0x7FFFFFF0));
             patch(path, anchor + 6, le32(-5));
         },
         0, REBUILD_BAD_RECORD, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_all(path, pristine);
        c.damage();
        console.output.clear();
        EXPECT_EQ(examine(path, 64, c.mode), c.result);
        EXPECT_EQ(rebuild_result, c.result);
        EXPECT_TRUE(console.says(c.message)) << console.output;
        // A failure after the scan began leaves the file asking for a rebuild.
        EXPECT_EQ(update_flag(path) == 'R', c.flagged);
        // Nothing of the stage stays open or on disk.
        EXPECT_EQ(ctfcbhdr[DATNO]->chnacs, FILE_FREE);
        EXPECT_EQ(AVLFILNUM(1), free_number);
        EXPECT_FALSE(temp_files_left());
    }
    // A damaged total length beside a sound body length is put right from
    // the body length: the records behind the resource stay (before, a total
    // of 0 ended in 512, a huge one skipped every record behind it).
    for (const LONG damaged : {LONG(0), LONG(0x19000000)}) {
        SCOPED_TRACE(damaged);
        write_all(path, pristine);
        patch(path, anchor + 2, le32(damaged));
        console.output.clear();
        EXPECT_EQ(examine(path, 64, 0), 0) << console.output;
        EXPECT_TRUE(console.says("/ 3 active records).")) << console.output;
        EXPECT_EQ(header_long(path, anchor + 2), le::get_long(reinterpret_cast<const UTEXT*>(pristine.data()) + anchor + 2));
        EXPECT_LE(header_long(path, HDR_NUMREC), LONG(read_all(path).size()));
    }
    // A superfile host named as a plain data file: 48, nothing written.
    const std::string host = dir.file("host.dat");
    ASSERT_EQ(CREDAT(DATNO, host.c_str(), 0, 0, SUPERFILE | NORES), 0);
    ASSERT_EQ(CLSFIL(DATNO, 0), 0);
    const std::string host_image = read_all(host);
    console.output.clear();
    EXPECT_EQ(examine(host, 64, 0), FMOD_ERR);
    EXPECT_TRUE(console.says("\nSuperfile must carry SUPERFILE in filmod parm.")) << console.output;
    EXPECT_EQ(read_all(host), host_image);
    EXPECT_EQ(ctfcbhdr[DATNO]->chnacs, FILE_FREE);
    EXPECT_EQ(AVLFILNUM(1), free_number);
    // A number in use: 46, the file is not touched.
    write_all(path, pristine);
    ASSERT_EQ(OPNFIL(DATNO, path.c_str(), 0), 0);
    const std::string open_image = read_all(path);
    EXPECT_EQ(examine(path, 64, 0), FUSE_ERR);
    EXPECT_EQ(read_all(path), open_image);
    ASSERT_EQ(CLSFIL(DATNO, 0), 0);
}

// A data file examined here is no superfile host (refused above) and no
// member (a member's header lies inside its host): any other superfile kind
// in its header is damage.  It is put right with the header, so that the
// scan reads plain record headers and the rebuilt set opens; before, the
// scan of a variable-length file took every record for a damaged one and
// marked it deleted, the stage reported success, and the set could never
// be opened again.
TEST_F(DataRebuildTest, ADamagedSuperfileKindIsPutRightAndTheRebuiltSetOpens) {
    constexpr long HDR_SUPTYP = 92;
    for (const UCOUNT damaged : {UCOUNT(SUP_MEMBER), UCOUNT(3), UCOUNT(SUP_DIRECTORY), UCOUNT(7), UCOUNT(0x4242),
                                 UCOUNT(0xFFFF)}) {
        SCOPED_TRACE(damaged);
        std::string value(2, '\0');
        le::put_u16(reinterpret_cast<UTEXT*>(value.data()), damaged);
        // A fixed-length file on its own.
        const std::string fixed = make_data("kind.dat", 64, 3);
        patch(fixed, HDR_SUPTYP, value);
        console.output.clear();
        ASSERT_EQ(examine(fixed, 64), 0) << console.output;
        EXPECT_TRUE(console.says("\nData file rebuild complete (320 bytes / 3 active records).")) << console.output;
        EXPECT_EQ(header_count(fixed, HDR_SUPTYP), SUP_NONE);
        set_update_flag(fixed, 0);   // as the end of the whole rebuild leaves it
        ASSERT_EQ(OPNFIL(DATNO, fixed.c_str(), 0), 0);
        ASSERT_EQ(CLSFIL(DATNO, 0), 0);
        ASSERT_EQ(::unlink(fixed.c_str()), 0);
        // A variable-length set through the whole rebuild: every record is
        // back and the set opens as its users open it.
        testsupport::ScopedTempDir case_dir;
        VarSet v(case_dir.file("var"));
        write_var_records(v, 40);
        ASSERT_FALSE(HasFatalFailure());
        const std::vector<std::string> expected = contents(scan_variable_records(v.data()));
        patch(v.data(), HDR_SUPTYP, value);
        v.set.dfilno = -1;
        EXPECT_NE(OPNIFIL(&v.set), 0);
        console.output.clear();
        ASSERT_EQ(rebuild_file_set(&v.set), 0) << console.output;
        EXPECT_EQ(header_count(v.data(), HDR_SUPTYP), SUP_NONE);
        EXPECT_EQ(contents(scan_variable_records(v.data())), expected);
        v.set.dfilno = -1;
        ASSERT_EQ(OPNIFIL(&v.set), 0);
        expect_indexes_agree_with_scan(v.set, v.data());
        ASSERT_EQ(CLIFIL(&v.set), 0);
    }
}

// Variable-length files: the areas put in order, free space merged and
// entered in the space index once, a damaged header skipped up to the next
// valid mark, a used length that does not fit its area not trusted.
TEST_F(DataRebuildTest, VariableLengthFilesAreRepairedAndTheirSetsOpen) {
    struct Case {
        const char* name;
        // Damages the file; returns the record numbers that do not come back.
        std::function<std::set<int>(VarSet&, const std::vector<LONG>&)> damage;
        // What the console says, from the records' positions before the damage.
        std::function<std::string(const std::vector<LONG>&)> message;
    };
    auto says = [](const char* text) { return [text](const std::vector<LONG>&) { return std::string(text); }; };
    const std::vector<Case> cases = {
        {"flag only", [](VarSet&, const std::vector<LONG>&) { return std::set<int>{}; }, says("")},
        {"bad area header",
         [](VarSet& v, const std::vector<LONG>& at) {
             patch(v.data(), at[40], std::string("\x12\x34\x99\x99\x99\x99", 6));
             return std::set<int>{40};
         },
         says("\nUnknown record mark at file address ")},
        {"used length shorter than the fixed part",
         [](VarSet& v, const std::vector<LONG>& at) {
             patch(v.data(), at[90] + 6, le32(5));
             return std::set<int>{90};
         },
         says(" (used length 5): marked deleted.")},
        {"twenty garbage bytes between two records",
         [](VarSet& v, const std::vector<LONG>& at) {
             std::string all = read_all(v.data());
             all.insert(size_t(at[41]), std::string(20, '\x5A'));
             write_all(v.data(), all);
             return std::set<int>{};
         },
         [](const std::vector<LONG>& at) {
             return "\nUnknown record mark at file address " + std::to_string(at[41]) +
                    ".\nScanning for EOF or next valid mark." +
                    "\nIf EOF is hit, then file is OK. If valid mark found, rebuild skipped\n"
                    "unknown data which has been marked deleted:\n\t\t\tValid mark at " +
                    std::to_string(at[41] + 20) + ". ";
         }},
        {"used length beyond its area",
         [](VarSet& v, const std::vector<LONG>& at) {
             patch(v.data(), at[77] + 6, le32(0x7FFFFFF0));
             return std::set<int>{77};
         },
         says(" (used length 2147483632): marked deleted.")},
        {"three adjacent free areas",
         [](VarSet& v, const std::vector<LONG>& at) {
             // Released first to last, none merges with the next.
             v.set.dfilno = -1;
             EXPECT_EQ(OPNFIL(9, v.data().c_str(), VLENGTH | OPENCRPT), 0);
             for (int n : {10, 11, 12}) EXPECT_EQ(RETVREC(9, at[size_t(n)]), 0);
             EXPECT_EQ(CLSFIL(9, VLENGTH), 0);
             set_update_flag(v.data(), 0xFF);
             return std::set<int>{10, 11, 12};
         },
         says("")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::ScopedTempDir case_dir;
        VarSet v(case_dir.file("var"));
        const std::vector<LONG> at = write_var_records(v, 200);
        ASSERT_FALSE(HasFatalFailure());
        const std::set<int> lost = c.damage(v, at);
        v.set.dfilno = -1;
        EXPECT_EQ(OPNIFIL(&v.set), FCRP_ERR);
        console.output.clear();
        ASSERT_EQ(rebuild_file_set(&v.set), 0) << console.output;
        EXPECT_TRUE(console.says(c.message(at))) << console.output;
        EXPECT_TRUE(console.says("\nData file rebuild complete (")) << console.output;
        // Every intact record is back.
        std::vector<std::string> expected;
        for (int n = 0; n < 200; ++n)
            if (!lost.count(n)) expected.push_back(var_record(n));
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(contents(scan_variable_records(v.data())), expected);
        // No two free areas follow each other, and the space index lists
        // each free area once.
        const std::vector<Area> areas = scan_areas(v.data());
        int free_areas = 0;
        for (size_t i = 0; i < areas.size(); ++i) {
            EXPECT_TRUE(areas[i].mark == 0xFAFA || areas[i].mark == 0xFDFD || areas[i].mark == 0xFEFE ||
                        areas[i].mark == 0xFBBF)
                << areas[i].pos;
            if (areas[i].mark != 0xFDFD) continue;
            ++free_areas;
            if (i > 0) {
                EXPECT_NE(areas[i - 1].mark, 0xFDFD) << "free areas at " << areas[i - 1].pos << " and " << areas[i].pos;
            }
        }
        EXPECT_EQ(header_long(v.data(), HDR_NUMENT), free_areas);
        if (lost.size() == 3) {
            // The three released records are one free area now.
            auto merged = std::find_if(areas.begin(), areas.end(), [&](const Area& a) { return a.pos == at[10]; });
            ASSERT_NE(merged, areas.end());
            EXPECT_EQ(merged->mark, 0xFDFD);
            EXPECT_EQ(merged->total, at[13] - at[10]);
        }
        v.set.dfilno = -1;
        ASSERT_EQ(OPNIFIL(&v.set), 0);
        expect_indexes_agree_with_scan(v.set, v.data());
        ASSERT_EQ(CLIFIL(&v.set), 0);
        if (HasFatalFailure()) return;
    }
}

}  // namespace

namespace rebuildtest {

// An examination that ends right after the file was admitted (its space
// index's key buffers could not be had) closes the file flagged: the update
// flag and the mode of this open change, as every close writes them, and
// the header stays where the file keeps it.
TEST_F(DataRebuildTest, AFileClosedRightAfterItsAdmissionKeepsItsHeaderInPlace) {
    constexpr size_t HDR_FLMODE = 48;
    VarSet v(dir.file("admitted"));
    write_var_records(v, 5);
    std::string expected = read_all(v.data());
    expected[HDR_UPDFLG] = 'R';

    CTFILE* c = nullptr;
    ASSERT_EQ(open_for_examination(DATNO, v.data().c_str(), &c), 0);
    const COUNT mode = c->flmode;
    ASSERT_EQ(admit_examined_file(c, false), 0);
    ASSERT_EQ(close_examined_flagged(c), 0);

    expected[HDR_FLMODE] = char(mode & 0xFF);
    expected[HDR_FLMODE + 1] = char((mode >> 8) & 0xFF);
    EXPECT_EQ(read_all(v.data()), expected);
}

}  // namespace rebuildtest
