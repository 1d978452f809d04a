// report_bench [RECORDS]
// The transaction report over a generated TRANS table (100,000 records by
// default): the whole table to a file (FD=ALL), and a tenth of it from the
// middle of the date range.  Runs the real program (the `rumbelo` beside this
// benchmark) and prints wall time, records per second and its peak memory.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "engine/engine.h"
#include "tools/trans_bulk_writer.h"

namespace fs = std::filesystem;

namespace {

struct Measure {
    double seconds;
    long peak_kib;
    int status;
};

Measure run_report(const std::string& program, const std::string& working,
                   const std::vector<std::string>& args) {
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(working.c_str()) != 0) _exit(120);
        setenv("VESPARIN", working.c_str(), 1);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(122);
    }
    int st = 0;
    struct rusage ru {};
    wait4(pid, &st, 0, &ru);
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return {s, ru.ru_maxrss, WIFEXITED(st) ? WEXITSTATUS(st) : -1};
}

std::size_t lines_of(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return 0;
    std::size_t n = 0;
    int c;
    while ((c = std::fgetc(f)) != EOF) n += c == '\n';
    std::fclose(f);
    return n;
}

}  // namespace

// Second phase, in a fresh process image (so that the report's peak memory is
// not that of a copy of the generator): the report twice on the suite under
// `root`, which it removes afterwards.
int measure(const std::string& program, const std::string& root) {
    std::string working = root + "/working";
    Measure all = run_report(program, working, {"F=TRANS", "O=all.out", "FD=ALL", "TD="});
    std::size_t all_lines = lines_of(working + "/all.out");
    std::printf("FD=ALL:                  %zu lines, %.3f s, %.0f records/s, peak %ld KiB, status %d\n",
                all_lines, all.seconds, all_lines / all.seconds, all.peak_kib, all.status);

    Measure part = run_report(program, working, {"F=TRANS", "O=part.out", "FD=20060101", "TD=20091231"});
    std::size_t part_lines = lines_of(working + "/part.out");
    std::printf("FD=20060101 TD=20091231: %zu lines, %.3f s, %.0f records/s, peak %ld KiB, status %d\n",
                part_lines, part.seconds, part_lines / part.seconds, part.peak_kib, part.status);
    fs::remove_all(root);
    return all.status == 1 && part.status == 1 ? 0 : 1;
}

int main(int argc, char** argv) {
    std::string self = fs::canonical("/proc/self/exe").string();
    std::string program = (fs::path(self).parent_path() / "rumbelo").string();
    if (argc == 3 && std::string(argv[1]) == "--measure") return measure(program, argv[2]);
    LONG records = argc > 1 ? static_cast<LONG>(std::atol(argv[1])) : 100000;

    // First phase: the suite tree and the table.
    char tmpl[] = "/tmp/report-bench-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) return 1;
    std::string root = tmpl, working = root + "/working";
    fs::create_directories(working + "/lock");
    fs::create_directories(root + "/transout");
    std::FILE* cfg = std::fopen((working + "/vesparin.cfg").c_str(), "w");
    if (cfg == nullptr) return 1;
    std::fprintf(cfg, "%s/output/\n", root.c_str());
    std::fclose(cfg);
    if (chdir(root.c_str()) != 0) return 1;

    auto gen_start = std::chrono::steady_clock::now();
    if (INTISAM(3, 16, 8) != 0) return 1;
    COUNT rc = trans_gen::write_table_sorted(root + "/transout/", 0, records, 1);
    CLISAM();
    double gen_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - gen_start).count();
    if (rc != 0) {
        std::fprintf(stderr, "report_bench: engine error %d while generating\n", rc);
        fs::remove_all(root);
        return 1;
    }
    std::printf("generated %d TRANS records (bulk loaded) in %.2f s\n", records, gen_s);
    std::fflush(stdout);
    execl(self.c_str(), self.c_str(), "--measure", root.c_str(), nullptr);
    std::fprintf(stderr, "report_bench: cannot run the measuring phase\n");
    fs::remove_all(root);
    return 1;
}
