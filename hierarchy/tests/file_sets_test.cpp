#include <cstdio>
#include "hierarchy/file_sets.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "hierarchy/model.h"
#include "hierarchy/tests/error_boxes.h"
#include "testsupport/temp_dir.h"

namespace {

class FileSetsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::snprintf(user_hierarchy_path, sizeof user_hierarchy_path, "%s/working/uqdv", dir.path().c_str());
        ::mkdir(dir.file("working").c_str(), 0755);
        error_boxes::install();
    }
    void TearDown() override { rebuild_file_set_hook = nullptr; }
    // A stand-in for the rebuild facility that counts its calls and fails
    // with 77 (its own failure is returned as it is).
    static void install_counting_rebuild() {
        rebuilds = 0;
        rebuild_file_set_hook = [](IFIL*) -> COUNT {
            ++rebuilds;
            return 77;
        };
    }
    // Creates the user database with one record and closes it.
    static void write_one_record() {
        ASSERT_EQ(open_file_set(&user_hierarchy_file_set), 0);
        char record[227] = {};
        std::snprintf(record + 1, 36, "PO850");
        std::memcpy(record + 37, "00000", 5);
        ASSERT_EQ(ADDREC(user_hierarchy_file_set.tfilno, record), 0);
        ASSERT_EQ(CLIFIL(&user_hierarchy_file_set), 0);
    }
    static inline int rebuilds = 0;
    testsupport::ScopedTempDir dir;
};

// Two images of a file that differ at most where an open notes its file mode
// in the header (offset 48).
bool same_but_open_mode(const std::string& a, const std::string& b) {
    return a.size() == b.size() && a.compare(0, 48, b, 0, 48) == 0 &&
           a.compare(50, std::string::npos, b, 50, std::string::npos) == 0;
}

TEST_F(FileSetsTest, FirstOpenInitialisesTheEngineAndCreatesAMissingSet) {
    ASSERT_EQ(engine_first_use, 1);
    ASSERT_EQ(open_file_set(&user_hierarchy_file_set), 0);
    EXPECT_EQ(engine_first_use, 0);
    EXPECT_GE(user_hierarchy_file_set.tfilno, 0);
    EXPECT_FALSE(testsupport::read_file(dir.file("working/uqdv.dat")).empty());
    EXPECT_FALSE(testsupport::read_file(dir.file("working/uqdv.idx")).empty());
    ASSERT_EQ(CLIFIL(&user_hierarchy_file_set), 0);
    ASSERT_EQ(open_file_set(&user_hierarchy_file_set), 0);   // now it exists: opened, not created
    EXPECT_EQ(CLIFIL(&user_hierarchy_file_set), 0);
}

TEST_F(FileSetsTest, AnEngineAlreadyInitialisedCountsAsSuccessAndIsAskedAgain) {
    ASSERT_EQ(INTISAM(12, 40, 4), 0);
    ASSERT_EQ(open_file_set(&user_hierarchy_file_set), 0);
    EXPECT_EQ(engine_first_use, 1);
    ASSERT_EQ(CLIFIL(&user_hierarchy_file_set), 0);
    ASSERT_EQ(open_file_set(&user_hierarchy_file_set), 0);
    EXPECT_EQ(engine_first_use, 1);
    CLIFIL(&user_hierarchy_file_set);
}

TEST_F(FileSetsTest, ADamagedSetGoesToTheRebuildFacilityOrIsReportedUnopenable) {
    ASSERT_EQ(open_file_set(&user_hierarchy_file_set), 0);
    ASSERT_EQ(CLIFIL(&user_hierarchy_file_set), 0);
    // The data file's update flag says it was not closed properly.
    std::string bytes = testsupport::read_file(dir.file("working/uqdv.dat"));
    ASSERT_GE(bytes.size(), 128u);
    bytes[56] = static_cast<char>(0xFF);
    testsupport::write_file(dir.file("working/uqdv.dat"), bytes);
    EXPECT_EQ(open_file_set(&user_hierarchy_file_set), 14);

    install_counting_rebuild();
    EXPECT_EQ(open_file_set(&user_hierarchy_file_set), 77);
    EXPECT_EQ(rebuilds, 1);
}

TEST_F(FileSetsTest, AMissingIndexBesideItsDataFileGoesToTheRebuildNotToCreation) {
    ASSERT_EQ(open_file_set(&user_hierarchy_file_set), 0);
    ASSERT_EQ(CLIFIL(&user_hierarchy_file_set), 0);
    const std::string data_before = testsupport::read_file(dir.file("working/uqdv.dat"));
    ASSERT_EQ(std::remove(dir.file("working/uqdv.idx").c_str()), 0);

    // Without the rebuild facility the set is reported unopenable with the
    // open's own code, and the data file's contents stay as they were (the
    // open of the data file itself may touch its header).
    EXPECT_EQ(open_file_set(&user_hierarchy_file_set), 12);
    const std::string data_after = testsupport::read_file(dir.file("working/uqdv.dat"));
    ASSERT_EQ(data_after.size(), data_before.size());
    EXPECT_TRUE(data_after.compare(128, std::string::npos, data_before, 128, std::string::npos) == 0);

    install_counting_rebuild();
    EXPECT_EQ(open_file_set(&user_hierarchy_file_set), 77);
    EXPECT_EQ(rebuilds, 1);
}

// Files cut short after the set was closed properly: the engine's open says
// nothing (or cannot read a header), yet the keys lead past the end of the
// file.  Such a set is reported as needing a rebuild and goes to the rebuild
// facility.
TEST_F(FileSetsTest, AFileCutShortAfterAProperCloseGoesToTheRebuild) {
    ASSERT_EQ(open_file_set(&user_hierarchy_file_set), 0);
    for (int n = 0; n < 200; ++n) {
        char record[227] = {};
        std::snprintf(record + 1, 36, "HIER%d", n % 7);
        std::snprintf(record + 37, 6, "%05d", n * 10);
        ASSERT_EQ(ADDREC(user_hierarchy_file_set.tfilno, record), 0);
    }
    ASSERT_EQ(CLIFIL(&user_hierarchy_file_set), 0);
    const std::string data = testsupport::read_file(dir.file("working/uqdv.dat"));
    const std::string index = testsupport::read_file(dir.file("working/uqdv.idx"));
    // The data file's logical end (header offset 8, little-endian, plus one);
    // the file itself may run on beyond it into extension space.
    ASSERT_GE(data.size(), 128u);
    size_t data_end = 1;
    for (int i = 0; i < 4; ++i) data_end += size_t(static_cast<unsigned char>(data[8 + i])) << (8 * i);
    ASSERT_LE(data_end, data.size());
    const struct {
        const char* name;
        std::string data, index;
        COUNT code;
    } cases[] = {
        {"data file cut short", data.substr(0, data_end - 300), index, 14},
        {"index file cut short", data, index.substr(0, index.size() / 2), 14},
        {"index file emptied", data, "", 36},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::write_file(dir.file("working/uqdv.dat"), c.data);
        testsupport::write_file(dir.file("working/uqdv.idx"), c.index);
        rebuild_file_set_hook = nullptr;
        EXPECT_EQ(open_file_set(&user_hierarchy_file_set), c.code);
        install_counting_rebuild();
        EXPECT_EQ(open_file_set(&user_hierarchy_file_set), 77);
        EXPECT_EQ(rebuilds, 1);
    }
    rebuild_file_set_hook = nullptr;
    // Whole again: it opens.
    testsupport::write_file(dir.file("working/uqdv.dat"), data);
    testsupport::write_file(dir.file("working/uqdv.idx"), index);
    ASSERT_EQ(open_file_set(&user_hierarchy_file_set), 0);
    EXPECT_EQ(CLIFIL(&user_hierarchy_file_set), 0);
}

// A damaged header of an index file beside a sound data file sends the set
// to the rebuild, which makes the index anew from the records.  A damaged
// header of the data file is reported and nothing is written: the rebuild
// could not read the records.  Nor do codes that say something else of an
// index file (here: logging bits the editor does not use) ask for a rebuild.
TEST_F(FileSetsTest, OnlyAnIndexFilesDamagedHeaderGoesToTheRebuild) {
    write_one_record();
    ASSERT_FALSE(HasFatalFailure());
    const std::string data = testsupport::read_file(dir.file("working/uqdv.dat"));
    const std::string index = testsupport::read_file(dir.file("working/uqdv.idx"));
    const struct {
        const char* name;
        bool in_index;
        size_t offset;
        std::string bytes;
        COUNT code;
        int rebuilds;
    } cases[] = {
        {"index header zero-filled", true, 0, std::string(128, '\0'), FVER_ERR, 1},
        {"index node size", true, 42, std::string(2, '\xFF'), KSIZ_ERR, 1},
        {"index resource chain", true, 12, std::string{'\x01', 0, 0, 0}, RMRK_ERR, 1},
        {"index logging bits", true, 50, std::string{'\xFF', 0}, TRNM_ERR, 0},
        {"data header zero-filled", false, 0, std::string(128, '\0'), FVER_ERR, 0},
        {"data key length", false, 66, std::string{'\xFF', '\x7F'}, KLEN_ERR, 0},
        {"data resource chain", false, 12, std::string{'\x01', 0, 0, 0}, RMRK_ERR, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string damaged = c.in_index ? index : data;
        damaged.replace(c.offset, c.bytes.size(), c.bytes);
        testsupport::write_file(dir.file("working/uqdv.dat"), c.in_index ? data : damaged);
        testsupport::write_file(dir.file("working/uqdv.idx"), c.in_index ? damaged : index);
        rebuild_file_set_hook = nullptr;
        EXPECT_EQ(open_file_set(&user_hierarchy_file_set), c.code);
        install_counting_rebuild();
        EXPECT_EQ(open_file_set(&user_hierarchy_file_set), c.rebuilds == 1 ? 77 : c.code);
        EXPECT_EQ(rebuilds, c.rebuilds);
        EXPECT_EQ(user_hierarchy_file_set.tfilno, -1);
        if (!c.in_index) {
            EXPECT_TRUE(same_but_open_mode(testsupport::read_file(dir.file("working/uqdv.dat")), damaged));
        }
    }
    rebuild_file_set_hook = nullptr;
    testsupport::write_file(dir.file("working/uqdv.dat"), data);
    testsupport::write_file(dir.file("working/uqdv.idx"), index);
    ASSERT_EQ(open_file_set(&user_hierarchy_file_set), 0);
    EXPECT_EQ(CLIFIL(&user_hierarchy_file_set), 0);
}

// The engine would read records of the data file's own length into buffers
// of the description's: a data file whose header gives another record length
// is refused with 21 and left as it is, neither read nor rebuilt.
TEST_F(FileSetsTest, ADataFileOfAnotherRecordLengthIsRefused) {
    write_one_record();
    ASSERT_FALSE(HasFatalFailure());
    const std::string data = testsupport::read_file(dir.file("working/uqdv.dat"));
    const std::string index = testsupport::read_file(dir.file("working/uqdv.idx"));
    install_counting_rebuild();
    for (unsigned length : {226u, 228u, 512u}) {
        SCOPED_TRACE(length);
        std::string patched = data;
        patched[44] = static_cast<char>(length & 0xFF);   // record length, little-endian
        patched[45] = static_cast<char>(length >> 8);
        testsupport::write_file(dir.file("working/uqdv.dat"), patched);
        EXPECT_EQ(open_file_set(&user_hierarchy_file_set), DREC_ERR);
        EXPECT_EQ(user_hierarchy_file_set.tfilno, -1);
        EXPECT_EQ(isam_err, DREC_ERR);
        EXPECT_TRUE(same_but_open_mode(testsupport::read_file(dir.file("working/uqdv.dat")), patched));
        EXPECT_TRUE(same_but_open_mode(testsupport::read_file(dir.file("working/uqdv.idx")), index));
    }
    EXPECT_EQ(rebuilds, 0);
    testsupport::write_file(dir.file("working/uqdv.dat"), data);
    ASSERT_EQ(open_file_set(&user_hierarchy_file_set), 0);
    EXPECT_EQ(CLIFIL(&user_hierarchy_file_set), 0);
}

// A rebuild that keeps the data file's own record length does not make it
// readable either.
TEST_F(FileSetsTest, ARebuiltSetOfAnotherRecordLengthIsRefused) {
    ASSERT_EQ(open_file_set(&user_hierarchy_file_set), 0);
    ASSERT_EQ(CLIFIL(&user_hierarchy_file_set), 0);
    std::string bytes = testsupport::read_file(dir.file("working/uqdv.dat"));
    bytes[44] = static_cast<char>(300 & 0xFF);
    bytes[45] = static_cast<char>(300 >> 8);
    bytes[56] = static_cast<char>(0xFF);   // not closed properly
    testsupport::write_file(dir.file("working/uqdv.dat"), bytes);
    rebuild_file_set_hook = [](IFIL*) -> COUNT {
        std::string repaired = testsupport::read_file(user_hierarchy_path + std::string(".dat"));
        repaired[56] = 0;
        testsupport::write_file(user_hierarchy_path + std::string(".dat"), repaired);
        return 0;
    };
    EXPECT_EQ(open_file_set(&user_hierarchy_file_set), DREC_ERR);
    EXPECT_EQ(user_hierarchy_file_set.tfilno, -1);
}

TEST_F(FileSetsTest, IsamErrorTexts) {
    const struct { COUNT err, file; const char* text; } cases[] = {
        {0, 3, "No Error"},
        {101, 5, "$$ ISAM Error 101 Accessing File #5 $$\n\nKey Not Found."},
        {2, 1, "$$ ISAM Error 2 Accessing File #1 $$\n\nKey Already In Index"},
        {12, 0, "$$ ISAM Error 12 Accessing File #0 $$\n\nCould Not Open File"},
        {17, 4, "$$ ISAM Error 17 Accessing File #4 $$\n\nCould Not Create File"},
        {19, 4, "$$ ISAM Error 19 Accessing File #4 $$\n\nTried To Create Existing File"},
        {42, 2, "$$ ISAM Error 42 Accessing File #2 $$\n\nUnable To Get Lock On Record"},
        {102, 0, "$$ ISAM Error 102 Accessing File #0 $$\n\nCould Not Open ISAM Parameter File"},
        {117, 0, "$$ ISAM Error 117 Accessing File #0 $$\n\nImproperly Formatted ISAM Parameter File"},
        {999, -1, "$$ ISAM Error 999 Accessing File #-1 $$"},
    };
    for (const auto& c : cases) {
        isam_err = c.err;
        isam_fil = c.file;
        char text[200];
        isam_error_text(text, sizeof text);
        EXPECT_STREQ(text, c.text);
    }
}

TEST_F(FileSetsTest, DatabaseErrorBoxText) {
    report_db_error("T %s", 7, 101, db_module::kOpen, 123);
    ASSERT_EQ(error_boxes::shown().size(), 1u);
    EXPECT_EQ(error_boxes::shown()[0], "T %s return code = 101, file # = 7, file H:QDVOPN, line 123.");
}

TEST_F(FileSetsTest, MasterFileNamesFollowTheStandardAndVersion) {
    std::snprintf(standards_path, sizeof standards_path, "/suite/dbms/");
    set_master_file_names("X12", "003040", 'E');
    EXPECT_STREQ(master_hierarchy_path, "/suite/dbms/X12/003040/qdv");
    EXPECT_STREQ(composite_detail_path, "/suite/dbms/X12/003040/comdetl");
    EXPECT_STREQ(current_standard, "X12");
    EXPECT_STREQ(current_version, "003040");
    set_master_file_names(current_standard, current_version, 'E');   // the current pair itself
    EXPECT_STREQ(segment_header_path, "/suite/dbms/X12/003040/seghead");
    set_master_file_names("EDIFACT", "D96A", 'F');
    for (const char* p : {master_hierarchy_path, segment_header_path, segment_detail_path, element_header_path,
                          element_detail_path, composite_header_path, composite_detail_path})
        EXPECT_STREQ(p, "");
    EXPECT_STREQ(current_standard, "X12");
    EXPECT_STREQ(current_version, "003040");
}

}  // namespace

namespace {

// A file set of the port layout with one property changed.
COUNT create_variant(const std::string& path, UCOUNT record_length, COUNT key_length, COUNT duplicates) {
    static const ISEG segments[] = {{1, 36, 0}, {37, 6, 0}, {0, 4, 0}};
    static IIDX index;
    index = IIDX{key_length, 0, duplicates, 0, 32, 2, segments, "Xlkey", nullptr, nullptr, nullptr};
    if (duplicates) index.inumseg = 2;
    static std::string name;
    name = path;
    IFIL set{name.c_str(), -1, record_length, 4096, 1, 1, 4096, 1, &index, "X1st", "Xlast", -1};
    COUNT rc = CREIFIL(&set);
    if (rc == 0) rc = CLIFIL(&set);
    return rc;
}

TEST_F(FileSetsTest, ImportFileLayoutCheck) {
    ASSERT_EQ(INTISAM(12, 40, 4), 0);
    // A data file of another record length is refused by the open itself
    // (21), before the layout check could see it.
    const struct { const char* name; UCOUNT record_length; COUNT key_length; COUNT duplicates; int result; COUNT open; } cases[] = {
        {"good", 227, 42, 0, 0, 0},
        {"reclen", 226, 42, 0, 1, DREC_ERR},
        {"keylen", 227, 46, 1, 2, 0},   // a longer key: with duplicates it holds the 4-byte position
    };
    for (const auto& c : cases) {
        const std::string path = dir.file(c.name);
        ASSERT_EQ(create_variant(path, c.record_length, c.key_length, c.duplicates), 0) << c.name;
        std::snprintf(port_path, sizeof port_path, "%s", path.c_str());
        port_file_set.dfilno = -1;   // opened as the import opens it, without the editor's checks
        ASSERT_EQ(OPNIFIL(&port_file_set), c.open) << c.name;
        if (c.open != 0) continue;
        EXPECT_EQ(check_port_file_layout(&port_file_set), c.result) << c.name;
        EXPECT_EQ(CLIFIL(&port_file_set), 0);
    }
}

}  // namespace
