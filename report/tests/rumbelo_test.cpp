// The report program end to end: the real binary on generated databases.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "engine/engine.h"
#include "report/report_layouts.h"
#include "report/transaction_files.h"
#include "testsupport/temp_dir.h"
#include "tools/trans_generator.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kSeed = 42;

// The program lies in the build folder, the parent of this test's folder.
std::string program_path() {
    return (fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "rumbelo").string();
}

struct RunResult {
    std::string out;  // standard output
    std::string err;  // standard error
    int status;       // exit status & 0xFF
};

// Runs the program with `args` in `cwd` with VESPARIN = `vesparin` (unset
// when null); standard output goes to `stdout_path` when given.
RunResult run_rumbelo(const std::vector<std::string>& args, const std::string& cwd, const char* vesparin,
                const char* stdout_path = nullptr) {
    std::string program = program_path();
    std::string out_file = cwd + "/.stdout", err_file = cwd + "/.stderr";
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(cwd.c_str()) != 0) _exit(120);
        if (vesparin != nullptr)
            setenv("VESPARIN", vesparin, 1);
        else
            unsetenv("VESPARIN");
        int o = open(stdout_path != nullptr ? stdout_path : out_file.c_str(),
                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int e = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (o < 0 || e < 0) _exit(121);
        dup2(o, 1);
        dup2(e, 2);
        std::vector<char*> argv;
        argv.push_back(program.data());
        std::vector<std::string> copy = args;
        for (std::string& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(122);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    RunResult r{stdout_path != nullptr ? "" : testsupport::read_file(out_file), testsupport::read_file(err_file),
          WIFEXITED(st) ? (WEXITSTATUS(st) & 0xFF) : -1};
    fs::remove(out_file);
    fs::remove(err_file);
    return r;
}

// A suite tree in a temp directory: root/working/{vesparin.cfg,lock/} and
// root/transout/ with generated tables.
struct Suite {
    testsupport::ScopedTempDir tmp;
    std::string root = tmp.path();
    std::string working = root + "/working";
    std::string transout = root + "/transout";
    std::string lock_file = working + "/lock/k_dummy.dat";
    LONG counts[4] = {0, 0, 0, 0};

    Suite() {
        fs::create_directories(working + "/lock");
        fs::create_directories(transout);
        testsupport::write_file(working + "/vesparin.cfg", root + "/output/\n");
    }
    // Writes the tables (count per table; a negative count leaves it out).
    void write(LONG trans, LONG ifgs, LONG fack, LONG tack) {
        LONG n[4] = {trans, ifgs, fack, tack};
        ASSERT_EQ(INTISAM(3, 16, 8), 0);
        for (int t = 0; t < 4; ++t) {
            if (n[t] < 0) continue;
            ASSERT_EQ(trans_gen::write_table(transout + "/", t, n[t], kSeed), 0) << t;
            counts[t] = n[t];
        }
        ASSERT_EQ(CLISAM(), 0);
    }
    RunResult run(const std::vector<std::string>& args, const char* stdout_path = nullptr) const {
        return run_rumbelo(args, working, working.c_str(), stdout_path);
    }
};

// The lines the report must print for records of `table` in [from, to],
// worked out without the program: every generated record is filtered by its
// date, and the lines are ordered by the first index's key bytes.
std::string expected_report(int table, LONG count, const std::string& from, const std::string& to) {
    const IFIL& set = *table_file_sets[table];
    const IIDX& first = set.ix[0];
    struct Entry {
        std::string key;
        LONG index;
        std::string line;
    };
    std::vector<Entry> selected;
    for (LONG i = 0; i < count; ++i) {
        std::vector<unsigned char> rec = trans_gen::make_record(table, i, kSeed);
        std::string date(reinterpret_cast<const char*>(rec.data() + table_date_offsets[table]), 8);
        if (date < from || date > to) continue;
        Entry e;
        for (COUNT s = 0; s < first.inumseg; ++s)
            e.key.append(reinterpret_cast<const char*>(rec.data() + first.seg[s].soffset),
                         first.seg[s].slength);
        e.index = i;
        char line[REPORT_LINE_BUFFER];
        e.line.assign(line, format_report_line(report_layout(table), rec.data(), line));
        selected.push_back(std::move(e));
    }
    // Equal keys of an index with duplicates follow the order of addition.
    std::stable_sort(selected.begin(), selected.end(),
                     [](const Entry& a, const Entry& b) { return a.key < b.key; });
    std::string all;
    for (const Entry& e : selected) all += e.line;
    return all;
}

std::size_t line_count(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

const std::string kUsage =
    "\n   INVALID NUMBER OF COMMAND LINE ARGUMENTS\n"
    "\n     RUMBELO F=<FILETYPE> O=<OUTFILE> FD=<FROMDATE> TD=<TODATE>"
    "\n     example:  RUMBELO F=TRANS O=OUTPUT.DAT FD=ALL TD=\n";
const std::string kVersion = "RUMBELO.EXE version 04.02.00\n";
const std::string kArg1 =
    "\n    ARGUMENT 1    F=VALUE   VALUE MUST BE TRANS,IFGS,TACK,FACK"
    "\n       examples: F=TRANS   F=FACK\n";
const std::string kArg3 =
    "\n    ARGUMENT 3    FD=VALUE    VALUE MUST BE DATE, ALL, OR BLANK"
    "\n       examples: FD=19920410    FD=ALL   FD=\n";
const std::string kArg4 =
    "\n    ARGUMENT 4    TD=VALUE   VALUE MUST BE DATE OR BLANK"
    "\n       examples:  TD=19940411   TD=\n";
const std::string kInUse = "Transaction database in use by another program.\r\n";

TEST(RumbeloTest, CommandLine) {
    Suite s;
    s.write(20, -1, -1, -1);
    struct Case {
        std::vector<std::string> args;
        std::string out;
        int status;
    } cases[] = {
        {{}, kUsage, 1},
        {{"-v"}, kVersion, 29},
        {{"-V"}, kVersion, 29},
        {{"/v"}, kVersion, 29},
        {{"/V"}, kVersion, 29},
        {{"-version"}, kVersion, 29},
        {{"v"}, kUsage, 1},
        {{"-"}, kUsage, 1},
        {{"F=TRANS"}, kUsage, 1},
        {{"-v", "x"}, kUsage, 1},
        {{"F=TRANS", "O=", "FD="}, kUsage, 1},
        {{"F=TRANS", "O=", "FD=", "TD=", "-v"}, kUsage, 1},
        {{"F=TRANS", "O=", "FD=", "TD=", "x", "y"}, kUsage, 1},
        {{"F=trans", "O=", "FD=", "TD="}, kArg1, 0},
        {{"F=TRANSX", "O=", "FD=", "TD="}, kArg1, 0},
        {{"O=", "F=TRANS", "FD=", "TD="}, kArg1, 0},
        {{"F=TRANS", "O=", "FD=1994041", "TD="}, kArg3, 0},
        {{"F=TRANS", "O=", "FD=1994041A", "TD="}, kArg3, 0},
        {{"F=TRANS", "O=", "FD=ALL", "TD=abc"}, kArg4, 0},
        {{"F=TRANS", "O=", "FD=20000101", "TD=1999123"}, kArg4, 0},
        // A from-date after the to-date prints nothing.
        {{"F=TRANS", "O=", "FD=20000102", "TD=20000101"}, "", 1},
        {{"F=TRANS", "O=", "FD=99999999", "TD="}, "", 1},
        // FD=ALL also overrides the to-date.
        {{"F=TRANS", "O=", "FD=ALL", "TD=19000101"}, expected_report(0, 20, "00000000", "99999999"), 1},
        {{"F=TRANS", "O=", "FD=", "TD="}, expected_report(0, 20, "00000000", "99999999"), 1},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.args) shown += a + " ";
        SCOPED_TRACE(shown);
        RunResult r = s.run(c.args);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, "");
        EXPECT_FALSE(fs::exists(s.lock_file));
    }
}

TEST(RumbeloTest, DirectorySetComesFirst) {
    Suite s;
    RunResult r = run_rumbelo({"-v"}, s.working, nullptr);
    EXPECT_EQ(r.out, "VESPARIN environment variable not set.\n");
    EXPECT_EQ(r.status, 1);
    r = run_rumbelo({"-v"}, s.working, (s.root + "/elsewhere").c_str());
    EXPECT_EQ(r.out, "Could not open config file \"" + s.root + "/elsewhere/vesparin.cfg\"\n");
    EXPECT_EQ(r.status, 1);
    // VESPARIN may name the configuration file itself.
    r = run_rumbelo({"-v"}, s.working, (s.working + "/vesparin.cfg").c_str());
    EXPECT_EQ(r.out, kVersion);
}

TEST(RumbeloTest, EveryTableBetweenTwoDates) {
    Suite s;
    s.write(300, 300, 300, 300);
    for (int table = 0; table < 4; ++table) {
        SCOPED_TRACE(table);
        std::string name = report_layout(table).table;
        RunResult all = s.run({"F=" + name, "O=all.out", "FD=ALL", "TD="});
        EXPECT_EQ(all.out, "");
        EXPECT_EQ(all.status, 1);
        std::string lines = testsupport::read_file(s.working + "/all.out");
        EXPECT_EQ(line_count(lines), 300u);
        EXPECT_EQ(lines, expected_report(table, 300, "00000000", "99999999"));

        RunResult some = s.run({"F=" + name, "O=", "FD=20000101", "TD=20091231"});
        EXPECT_EQ(some.out, expected_report(table, 300, "20000101", "20091231"));
        EXPECT_GT(line_count(some.out), 30u);
    }
}

TEST(RumbeloTest, RangeFromTheMiddleOfALargeTable) {
    Suite s;
    const LONG n = 6000;
    s.write(n, -1, -1, -1);
    // Bounds that are dates of records: both ends are inclusive.
    std::vector<std::string> dates;
    for (LONG i = 0; i < n; ++i) {
        std::vector<unsigned char> rec = trans_gen::make_record(0, i, kSeed);
        dates.emplace_back(reinterpret_cast<const char*>(rec.data() + 337), 8);
    }
    std::sort(dates.begin(), dates.end());
    const std::string from = dates[n * 2 / 5], to = dates[n * 3 / 5];
    RunResult r = s.run({"F=TRANS", "O=range.out", "FD=" + from, "TD=" + to});
    EXPECT_EQ(r.out, "");
    std::string got = testsupport::read_file(s.working + "/range.out");
    std::string expected = expected_report(0, n, from, to);
    EXPECT_GE(line_count(expected), static_cast<std::size_t>(n / 5));
    EXPECT_EQ(line_count(got), line_count(expected));
    EXPECT_EQ(got, expected);
    // The first and the last line carry the bounds.
    EXPECT_EQ(got.substr(330, 8), from);
    EXPECT_EQ(got.substr(got.size() - 383 + 330, 8), to);
}

TEST(RumbeloTest, MissingTableIsReported) {
    Suite s;
    s.write(5, -1, -1, -1);
    RunResult r = s.run({"F=FACK", "O=", "FD=", "TD="});
    EXPECT_EQ(r.out.rfind("Error ", 0), 0u) << r.out;
    EXPECT_NE(r.out.find(" - cannot open database file FACK\r\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(fs::exists(s.lock_file));
}

TEST(RumbeloTest, ADataFileOfAnotherRecordLengthIsRefused) {
    Suite s;
    s.write(20, -1, -1, -1);
    const std::string data = s.transout + "/k_qztran.dat";
    const std::string original = testsupport::read_file(data);
    // The header's record length (2 bytes at offset 44): longer than the
    // report's record buffer, and shorter than the table's records.
    for (unsigned length : {2000u, 400u}) {
        SCOPED_TRACE(length);
        std::string damaged = original;
        damaged[44] = static_cast<char>(length & 0xFF);
        damaged[45] = static_cast<char>(length >> 8);
        testsupport::write_file(data, damaged);
        RunResult r = s.run({"F=TRANS", "O=", "FD=", "TD="});
        EXPECT_EQ(r.out, "Error 21 - cannot open database file TRANS\r\n");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "");
        EXPECT_FALSE(fs::exists(s.lock_file));
    }
}

TEST(RumbeloTest, ReadErrorEndsTheReportAfterTheLinesWritten) {
    Suite s;
    s.write(40, -1, -1, -1);
    // Delete the 11th record in date order behind the indexes' back: its
    // index entry now leads to a deleted record.
    ASSERT_EQ(INTISAM(3, 16, 8), 0);
    IFIL set = *table_file_sets[0];
    std::string name = s.transout + "/k_qztran";
    set.pfilnam = name.c_str();
    ASSERT_EQ(OPNIFIL(&set), 0);
    std::vector<unsigned char> rec(456);
    COUNT keyno = static_cast<COUNT>(set.tfilno + 1);
    ASSERT_EQ(FRSREC(keyno, rec.data()), 0);
    for (int i = 0; i < 10; ++i) ASSERT_EQ(NXTREC(keyno, rec.data()), 0);
    ASSERT_EQ(RETREC(set.tfilno, GETCURP(set.tfilno)), 0);
    ASSERT_EQ(CLIFIL(&set), 0);
    ASSERT_EQ(CLISAM(), 0);

    RunResult r = s.run({"F=TRANS", "O=", "FD=", "TD="});
    std::string all = expected_report(0, 40, "00000000", "99999999");
    std::size_t ten = 0;
    for (int i = 0; i < 10; ++i) ten = all.find('\n', ten) + 1;
    EXPECT_EQ(r.out, all.substr(0, ten) + "\nError 114 for NextRecord for file TRANS with key 00000000");
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(fs::exists(s.lock_file));
}

TEST(RumbeloTest, LockRefusesASecondRun) {
    Suite s;
    s.write(10, -1, -1, -1);
    // A lock left behind by an earlier run, or held by another program.
    for (const char* content : {"vumoo", "mapper"}) {
        testsupport::write_file(s.lock_file, content);
        RunResult r = s.run({"F=TRANS", "O=", "FD=", "TD="});
        EXPECT_EQ(r.out, kInUse);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(testsupport::read_file(s.lock_file), content);
    }
    // An empty lock file is free; the run removes it at its end.
    testsupport::write_file(s.lock_file, "");
    RunResult r = s.run({"F=TRANS", "O=", "FD=", "TD="});
    EXPECT_EQ(line_count(r.out), 10u);
    EXPECT_FALSE(fs::exists(s.lock_file));
    // No lock directory: refused.
    fs::remove(s.working + "/lock");
    EXPECT_EQ(s.run({"F=TRANS", "O=", "FD=", "TD="}).out, kInUse);
}

TEST(RumbeloTest, TwoRunsAtOnce) {
    Suite s;
    s.write(50, -1, -1, -1);
    // The first run holds the lock while it waits to open its output, a pipe
    // with no reader yet.
    std::string fifo = s.working + "/report.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string program = program_path();
    pid_t first = fork();
    if (first == 0) {
        if (chdir(s.working.c_str()) != 0) _exit(120);
        setenv("VESPARIN", s.working.c_str(), 1);
        int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        execl(program.c_str(), program.c_str(), "F=TRANS", "O=report.fifo", "FD=", "TD=", nullptr);
        _exit(122);
    }
    // Generous: a loaded machine may take long to start a sanitized program.
    for (int i = 0; i < 12000 && !fs::exists(s.lock_file); ++i) usleep(10000);
    if (!fs::exists(s.lock_file)) {
        kill(first, SIGKILL);
        waitpid(first, nullptr, 0);
        FAIL() << "the first run never took the lock";
    }
    RunResult second = s.run({"F=TRANS", "O=", "FD=", "TD="});
    EXPECT_EQ(second.out, kInUse);
    EXPECT_EQ(second.status, 1);
    // Let the first one finish: read its report from the pipe.
    int fd = open(fifo.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    std::string report;
    char buf[4096];
    ssize_t got;
    while ((got = read(fd, buf, sizeof buf)) > 0) report.append(buf, static_cast<std::size_t>(got));
    close(fd);
    int st = 0;
    waitpid(first, &st, 0);
    EXPECT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 1);
    EXPECT_EQ(report, expected_report(0, 50, "00000000", "99999999"));
    EXPECT_FALSE(fs::exists(s.lock_file));
}

TEST(RumbeloTest, OutputNeverOverwritesTheDatabaseOrTheLock) {
    Suite s;
    s.write(30, 10, -1, -1);
    std::string data_before = testsupport::read_file(s.transout + "/k_qztran.dat");
    std::string index_before = testsupport::read_file(s.transout + "/k_qzifgs.idx");
    for (const std::string& name :
         std::vector<std::string>{"../transout/k_qztran.dat", s.transout + "/k_qzifgs.idx", "lock/k_dummy.dat"}) {
        SCOPED_TRACE(name);
        RunResult r = s.run({"F=TRANS", "O=" + name, "FD=", "TD="});
        EXPECT_EQ(r.out, "\n   OUTPUT FILE " + name +
                             " IS A FILE OF THE TRANSACTION DATABASE OR ITS LOCK FILE; NOT OPENED\n");
        EXPECT_EQ(r.status, 1);
        EXPECT_FALSE(fs::exists(s.lock_file));
    }
    EXPECT_EQ(testsupport::read_file(s.transout + "/k_qztran.dat"), data_before);
    EXPECT_EQ(testsupport::read_file(s.transout + "/k_qzifgs.idx"), index_before);
    // The database still reads.
    EXPECT_EQ(line_count(s.run({"F=TRANS", "O=", "FD=", "TD="}).out), 30u);
}

// Nor the suite's other databases (the editor's user hierarchy database lies
// in the working directory, where the report runs) or its configuration: a
// report written over uqdv.dat lost every stored hierarchy.
TEST(RumbeloTest, OutputNeverOverwritesTheSuitesOtherDatabasesOrItsConfiguration) {
    Suite s;
    s.write(30, 10, -1, -1);
    // A file in the engine's format under the user database's name.
    fs::copy_file(s.transout + "/k_qzifgs.dat", s.working + "/uqdv.dat");
    const std::string database_before = testsupport::read_file(s.working + "/uqdv.dat");
    const std::string config_before = testsupport::read_file(s.working + "/vesparin.cfg");
    for (const std::string& name : std::vector<std::string>{"uqdv.dat", s.working + "/vesparin.cfg"}) {
        SCOPED_TRACE(name);
        RunResult r = s.run({"F=TRANS", "O=" + name, "FD=", "TD="});
        EXPECT_EQ(r.out, "\n   OUTPUT FILE " + name +
                             " IS A DATABASE OR THE CONFIGURATION FILE OF THE SUITE; NOT OPENED\n");
        EXPECT_EQ(r.status, 1);
        EXPECT_FALSE(fs::exists(s.lock_file));
    }
    EXPECT_TRUE(testsupport::read_file(s.working + "/uqdv.dat") == database_before);
    EXPECT_EQ(testsupport::read_file(s.working + "/vesparin.cfg"), config_before);
    // An earlier report is text and is replaced as before.
    EXPECT_EQ(s.run({"F=TRANS", "O=report.out", "FD=", "TD="}).status, 1);
    EXPECT_EQ(s.run({"F=TRANS", "O=report.out", "FD=", "TD="}).out, "");
    EXPECT_EQ(line_count(testsupport::read_file(s.working + "/report.out")), 30u);
}

TEST(RumbeloTest, OutputFileFailuresAndLongNames) {
    Suite s;
    s.write(5, -1, -1, -1);
    std::string long_name = "nowhere/" + std::string(300, 'n') + ".out";
    RunResult r = s.run({"F=TRANS", "O=" + long_name, "FD=", "TD="});
    EXPECT_EQ(r.out.rfind("\n   ERROR TRYING TO OPEN FILE nowhere/nnn", 0), 0u);
    EXPECT_EQ(r.out.size(), 199u);
    EXPECT_EQ(r.out.substr(r.out.size() - 12), " FOR OUTPUT\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(fs::exists(s.lock_file));

    // A directory the report may not write into (root may write anywhere, so
    // there a path through a plain file stands in for it).
    std::string unwritable = "vesparin.cfg/report.out";
    if (geteuid() != 0) {
        fs::create_directories(s.working + "/sealed");
        fs::permissions(s.working + "/sealed", fs::perms::owner_read | fs::perms::owner_exec);
        unwritable = "sealed/report.out";
    }
    r = s.run({"F=TRANS", "O=" + unwritable, "FD=", "TD="});
    EXPECT_EQ(r.out, "\n   ERROR TRYING TO OPEN FILE " + unwritable + " FOR OUTPUT\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(fs::exists(s.lock_file));

    // An existing output file is replaced; a percent sign in its name is text.
    testsupport::write_file(s.working + "/100%s.out", std::string(100000, 'x'));
    r = s.run({"F=TRANS", "O=100%s.out", "FD=", "TD="});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(testsupport::read_file(s.working + "/100%s.out"), expected_report(0, 5, "00000000", "99999999"));
}

TEST(RumbeloTest, AReaderThatGoesAwayLeavesNoLock) {
    Suite s;
    s.write(300, -1, -1, -1);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);  // nobody reads the report
    std::string program = program_path();
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(s.working.c_str()) != 0) _exit(120);
        setenv("VESPARIN", s.working.c_str(), 1);
        signal(SIGPIPE, SIG_DFL);
        dup2(fds[1], 1);
        execl(program.c_str(), program.c_str(), "F=TRANS", "O=", "FD=", "TD=", nullptr);
        _exit(122);
    }
    close(fds[1]);
    int st = 0;
    waitpid(pid, &st, 0);
    ASSERT_TRUE(WIFEXITED(st)) << "ended by signal " << (WIFSIGNALED(st) ? WTERMSIG(st) : 0);
    EXPECT_EQ(WEXITSTATUS(st), 1);
    EXPECT_FALSE(fs::exists(s.lock_file));
}

TEST(RumbeloTest, StandardOutputIsFlushedNotClosed) {
    Suite s;
    s.write(40, -1, -1, -1);
    // A full device: the report cannot be written; the program says so and
    // ends without touching a closed stream.
    RunResult r = s.run({"F=TRANS", "O=", "FD=", "TD="}, "/dev/full");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(fs::exists(s.lock_file));
    // An output file that cannot take the report: its close fails, and the
    // message comes on standard output.
    r = s.run({"F=TRANS", "O=/dev/full", "FD=", "TD="});
    EXPECT_EQ(r.out, "Error closing output file /dev/full");
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(fs::exists(s.lock_file));
}

}  // namespace
