/*
 * Opens real paths through open_report_output and checks both the returned outcome and what is
 * left on disk. Each test first builds a Suite, whose constructor sets VESPARIN, calls
 * set_up_paths and moves the process into the working directory, so relative names resolve there.
 * The tests then go through open_output, which writes a short text into whatever was opened, so a
 * wrongly opened database file would show up as changed content.
 */
#include "report/output_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "report/dirstrct.h"
#include "testsupport/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// root/working/{vesparin.cfg,lock/k_dummy.dat} and root/transout/ with the
// database's files (their names as the translator may have written them).
struct Suite {
    // Must stay the first member: the paths below are initialised from it in declaration order.
    testsupport::ScopedTempDir tmp;
    std::string root = tmp.path();
    std::string working = root + "/working";
    std::string transout = root + "/transout";
    // Nothing is created at this path. The file on disk is lock/k_dummy.dat, and the first test
    // expects that one to be refused although only this path is passed.
    std::string lock_subject = working + "/k_dummy.dat";
    Suite() {
        fs::create_directories(working + "/lock");
        fs::create_directories(transout);
        testsupport::write_file(working + "/vesparin.cfg", "/out\n");
        testsupport::write_file(working + "/lock/k_dummy.dat", "vumoo");
        for (const char* f : {"k_qztran.dat", "k_qztran.idx", "k_qzifgs.dat", "K_QZTACK.IDX"})
            testsupport::write_file(transout + "/" + f, "database");
        setenv("VESPARIN", working.c_str(), 1);
        char msg[200];
        EXPECT_EQ(set_up_paths(msg), 1);
        EXPECT_EQ(chdir(working.c_str()), 0);
    }
};

OutputOpen open_output(const Suite& s, const std::string& name) {
    std::FILE* f = nullptr;
    OutputOpen r = open_report_output(name.c_str(), s.lock_subject.c_str(), &f);
    // The stream must be set exactly when the result is opened, so a refusal may not hand back a
    // stream.
    EXPECT_EQ(r == OutputOpen::opened, f != nullptr);
    if (f != nullptr) {
        std::fputs("report\n", f);
        // Closing flushes the text, so callers can read the file back at once.
        std::fclose(f);
    }
    return r;
}

TEST(OutputFileTest, DatabaseAndLockFilesAreNeverTruncated) {
    Suite s;
    fs::create_symlink(s.transout + "/k_qzifgs.dat", s.working + "/link.out");
    fs::create_hard_link(s.transout + "/k_qztran.idx", s.working + "/hard.out");
    const char* names[] = {
        "../transout/k_qztran.dat",
        "./../transout//k_qztran.idx",
        "link.out",
        "hard.out",
        "../transout/K_QZTACK.IDX",  // the name the engine resolves k_qztack.idx to
        "lock/k_dummy.dat",
        // Names of files the database does not have yet: refused, and no
        // empty file is left to stand in for a table.
        "../transout/k_qzfack.dat",
        "../transout/K_QZTRAN.DAT",
    };
    for (const char* name : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(open_output(s, name), OutputOpen::protected_);
    }
    for (const char* f : {"k_qztran.dat", "k_qztran.idx", "k_qzifgs.dat", "K_QZTACK.IDX"})
        EXPECT_EQ(testsupport::read_file(s.transout + "/" + f), "database") << f;
    EXPECT_EQ(testsupport::read_file(s.working + "/lock/k_dummy.dat"), "vumoo");
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(s.transout)) {
        (void)entry;
        ++files;
    }
    // Both links lie in the working directory, so a fifth entry here could only come from a
    // refused name that was created anyway.
    EXPECT_EQ(files, 4u);
}

TEST(OutputFileTest, OtherFilesAreCreatedOrReplaced) {
    Suite s;
    EXPECT_EQ(open_output(s, "new.out"), OutputOpen::opened);
    EXPECT_EQ(testsupport::read_file(s.working + "/new.out"), "report\n");
    // 1000 bytes are far longer than the 7 written, so leftovers would show if the file were not
    // truncated.
    testsupport::write_file(s.working + "/old.out", std::string(1000, 'x'));
    EXPECT_EQ(open_output(s, s.working + "/old.out"), OutputOpen::opened);
    EXPECT_EQ(testsupport::read_file(s.working + "/old.out"), "report\n");
    // Another file of the transout directory is not the database's.
    EXPECT_EQ(open_output(s, "../transout/k_qztran.out"), OutputOpen::opened);
    EXPECT_EQ(open_output(s, "/dev/null"), OutputOpen::opened);
    EXPECT_EQ(open_output(s, "nowhere/x.out"), OutputOpen::failed);
    EXPECT_EQ(open_output(s, "lock"), OutputOpen::failed);  // a directory
}

}  // namespace
