/*
 * Builds small suite trees under a temp directory, points VESPARIN at them and checks the derived
 * directories through build_file_path, which is how the set can be seen from outside. The
 * environment variable, the derived set and the current directory belong to the whole process and
 * outlast a test. Tests that depend on the set therefore assign or unset VESPARIN and run
 * set_up_paths before looking at paths.
 */
#include "report/dirstrct.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "testsupport/temp_dir.h"

namespace {

// current_set fills the members by position, so their order must match its list of kinds.
struct DirectorySet {
    std::string working, lock, transout, bin, current, user_output;
};

std::string path_of(const char* name, int kind) {
    char buf[300];
    // A refusal becomes a string, so that it can be compared like any path.
    if (!build_file_path(name, kind, buf)) return "<fail>";
    return buf;
}

// The directory part of each kind (the name "x" cut off again).
DirectorySet current_set() {
    // With /suite/bin/x the result is /suite/bin/. Without a derived set the name is copied alone,
    // and each directory would come out empty.
    auto dir = [](int kind) {
        std::string p = path_of("x", kind);
        return p.substr(0, p.size() - 1);
    };
    return {dir(DIR_WORKING), dir(DIR_LOCK), dir(DIR_TRANSOUT),
            dir(DIR_BIN), dir(DIR_CURRENT), dir(DIR_USER_OUTPUT)};
}

// A suite tree root/working/vesparin.cfg under the temp directory.
struct Suite {
    // Must stay the first member: root and working are initialized from it in declaration order.
    testsupport::ScopedTempDir tmp;
    std::string root = tmp.path() + "/s";
    std::string working = root + "/working";
    explicit Suite(const std::string& first_line = "/out/x\n") {
        // Creates root and working only. The lock, transout and bin directories do not exist, so
        // set-up has to succeed without them.
        std::filesystem::create_directories(working);
        testsupport::write_file(working + "/vesparin.cfg", first_line);
    }
};

std::string run_set_up(int* ok) {
    // Starts empty, so a successful set-up that writes no message returns "".
    char msg[200] = "";
    *ok = set_up_paths(msg);
    return msg;
}

TEST(DirectorySetTest, VesparinFormsGiveTheSameSet) {
    Suite s;
    for (std::string value : {s.working, s.working + "/", s.working + "/vesparin.cfg"}) {
        SCOPED_TRACE(value);
        setenv("VESPARIN", value.c_str(), 1);
        int ok = 0;
        EXPECT_EQ(run_set_up(&ok), "");
        ASSERT_EQ(ok, 1);
        DirectorySet d = current_set();
        EXPECT_EQ(d.working, s.working + "/");
        EXPECT_EQ(d.lock, s.working + "/lock/");
        EXPECT_EQ(d.transout, s.root + "/transout/");
        EXPECT_EQ(d.bin, s.root + "/bin/");
        // The test does not change directory itself, so this needs the process to be in the temp
        // directory when set_up_paths runs.
        EXPECT_EQ(d.current, s.tmp.path() + "/");
        EXPECT_EQ(d.user_output, "/out/x/");
    }
}

TEST(DirectorySetTest, FailuresAndTheirMessages) {
    Suite s;
    int ok = 1;
    unsetenv("VESPARIN");
    EXPECT_EQ(run_set_up(&ok), "VESPARIN environment variable not set.\n");
    EXPECT_EQ(ok, 0);

    setenv("VESPARIN", (s.root + "/nowhere").c_str(), 1);
    EXPECT_EQ(run_set_up(&ok), "Could not open config file \"" + s.root + "/nowhere/vesparin.cfg\"\n");
    EXPECT_EQ(ok, 0);
    // A failed set-up leaves names unchanged.
    EXPECT_EQ(path_of("k_qztran", DIR_TRANSOUT), "k_qztran");

    // 99 characters for the configuration file's path fit, 100 do not.
    std::string value99 = "/" + std::string(99 - 1 - 13, 'a');  // + "/vesparin.cfg"
    // The value has 86 characters, and "/vesparin.cfg" adds 13 to make 99. One more letter makes
    // 100, which is refused.
    setenv("VESPARIN", value99.c_str(), 1);
    // Set-up is not expected to succeed here, as no such directory was made; the check only rules
    // out the length message.
    EXPECT_NE(run_set_up(&ok), "VESPARIN environment variable too long.\n");
    setenv("VESPARIN", (value99 + "b").c_str(), 1);
    EXPECT_EQ(run_set_up(&ok), "VESPARIN environment variable too long.\n");

    // No buffer: 0 without a message.
    unsetenv("VESPARIN");
    EXPECT_EQ(set_up_paths(nullptr), 0);
}

// The closing '/' counts towards the limit: 98 characters become 99 and fit, while 99 would need
// 100. An empty first line gives "/", but a file with no content at all is an error. A carriage
// return before the line feed is dropped.
TEST(DirectorySetTest, ConfigurationFirstLine) {
    struct Case {
        std::string content;
        std::string user_output;  // or the message
        bool ok;
    } cases[] = {
        {"/out\n", "/out/", true},
        {"/out/\n", "/out/", true},
        {"/out", "/out/", true},
        {"/out/", "/out/", true},
        {"/out\r\nUPDATE-INTERVAL:30000\r\n", "/out/", true},
        {"\n", "/", true},
        {"", "Error in config file.\n", false},
        {std::string(98, 'o') + "\n", std::string(98, 'o') + "/", true},
        {std::string(98, 'o'), std::string(98, 'o') + "/", true},
        {std::string(99, 'o') + "\n", "Output path listed in config file is too long.\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        // Each case gets its own tree, so no configuration file carries over from the case before.
        Suite s(c.content);
        setenv("VESPARIN", s.working.c_str(), 1);
        int ok = 0;
        std::string msg = run_set_up(&ok);
        EXPECT_EQ(ok, c.ok ? 1 : 0);
        if (c.ok)
            EXPECT_EQ(current_set().user_output, c.user_output);
        else
            EXPECT_EQ(msg, c.user_output);
    }
}

TEST(DirectorySetTest, ShortWorkingDirectoriesCutAtTheFirstCharacter) {
    // VESPARIN "/" and "" both name /vesparin.cfg, which cannot be read here;
    // the cut rules are seen through a working directory one level down.
    Suite s;
    std::string link = s.tmp.path() + "/w";
    std::filesystem::create_directory_symlink(s.working, link);
    // A relative VESPARIN of one component has the file system root as parent.
    ASSERT_EQ(chdir(s.tmp.path().c_str()), 0);
    setenv("VESPARIN", "w", 1);
    int ok = 0;
    EXPECT_EQ(run_set_up(&ok), "");
    ASSERT_EQ(ok, 1);
    DirectorySet d = current_set();
    EXPECT_EQ(d.working, "w/");
    EXPECT_EQ(d.lock, "w/lock/");
    EXPECT_EQ(d.transout, "/transout/");
    EXPECT_EQ(d.bin, "/bin/");

    // An empty value differs from an unset one: it passes the check for a missing variable and
    // fails only when the file is opened.
    setenv("VESPARIN", "", 1);
    char msg[200] = "";
    EXPECT_EQ(set_up_paths(msg), 0);
    EXPECT_STREQ(msg, "Could not open config file \"/vesparin.cfg\"\n");
}

TEST(DirectorySetTest, BuildFilePath) {
    Suite s;
    setenv("VESPARIN", s.working.c_str(), 1);
    char msg[200];
    ASSERT_EQ(set_up_paths(msg), 1);
    EXPECT_EQ(path_of("k_qztran", DIR_TRANSOUT), s.root + "/transout/k_qztran");
    EXPECT_EQ(path_of("k_dummy.dat", DIR_WORKING), s.working + "/k_dummy.dat");
    EXPECT_EQ(path_of("/x/k_qztran", DIR_TRANSOUT), "/x/k_qztran");
    // An absolute name is copied before the kind is looked at, so even kind 7 succeeds here, while
    // the same kind fails below with a relative name.
    EXPECT_EQ(path_of("/x/k_qztran", 7), "/x/k_qztran");
    EXPECT_EQ(path_of("k_qztran", 0), "<fail>");
    EXPECT_EQ(path_of("k_qztran", 7), "<fail>");
    EXPECT_EQ(path_of("", DIR_WORKING), "<fail>");
    EXPECT_EQ(build_file_path(nullptr, DIR_WORKING, msg), 0);
    EXPECT_EQ(build_file_path("x", DIR_WORKING, nullptr), 0);
    EXPECT_EQ(clean_up_paths(), 1);
    // The same call gave the transout path above; after clean_up_paths the bare name comes back.
    EXPECT_EQ(path_of("k_qztran", DIR_TRANSOUT), "k_qztran");
}

TEST(DirectorySetTest, FileNameFromPath) {
    char buf[100] = "unchanged";
    get_file_name_from_path("/a/b/k_qztran.dat", buf);
    EXPECT_STREQ(buf, "k_qztran.dat");
    get_file_name_from_path("k_qztran.dat", buf);
    EXPECT_STREQ(buf, "k_qztran.dat");
    get_file_name_from_path("", buf);
    EXPECT_STREQ(buf, "");
    // A null path leaves the buffer alone, so the empty text expected next is the one left by the
    // call before. A call placed between them would change the expectation.
    get_file_name_from_path(nullptr, buf);
    EXPECT_STREQ(buf, "");
}

}  // namespace
