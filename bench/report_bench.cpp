// report_bench [RECORDS]
// The transaction report over a generated TRANS table (100,000 records by
// default): the whole table to a file (FD=ALL), and a tenth of it from the
// middle of the date range.  Runs the real program (the `rumbelo` beside this
// benchmark) and prints wall time, records per second and its peak memory.
//
// The peer: the sqlite3 command-line tool writing the same lines from the
// same rows (a table of the report's lines in report order, each line one
// row), to a file, and the ratio of the two times.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "engine/engine.h"
#include "report/report_layouts.h"
#include "report/transaction_files.h"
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

bool file_bytes(const std::string& path, std::string* out) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    char buffer[1 << 16];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out->append(buffer, n);
    std::fclose(f);
    return true;
}

// The sqlite3 tool writing the report's lines from the same rows: the TRANS
// records in a table of their fields (texts as text, numbers as integers, in
// the first index's order), each line composed by the query from the layout
// (every field at its column, as wide as the gap to the next).  Seconds, or
// -1 when the tool is missing or its lines differ from the report's.
double sqlite_cli_seconds(const std::string& root, const std::string& working, const std::string& report) {
    if (std::system("command -v sqlite3 >/dev/null 2>&1") != 0) return -1;
    const ReportLayout& layout = report_layout(TABLE_TRANS);
    const std::string db_path = working + "/peer.sqlite", out_path = working + "/peer.out";
    sqlite3* db = nullptr;
    if (sqlite3_open(db_path.c_str(), &db) != SQLITE_OK) return -1;
    std::string create = "CREATE TABLE trans(k INTEGER PRIMARY KEY", insert_sql = "INSERT INTO trans VALUES(?";
    std::string line_sql;
    for (std::size_t i = 0; i < layout.field_count; ++i) {
        const ReportField& f = layout.fields[i];
        const std::string column = "f" + std::to_string(i);
        create += ", " + column + (f.format == FIELD_TEXT ? " TEXT" : " INTEGER");
        insert_sql += ", ?";
        const int width = (i + 1 < layout.field_count ? layout.fields[i + 1].column : layout.line_end) - f.column;
        const std::string value = f.format == FIELD_TEXT   ? column
                                  : f.format == FIELD_LONG ? "printf('%-10d', " + column + ")"
                                                           : "printf('%-5d', " + column + ")";
        if (!line_sql.empty()) line_sql += " || ";
        line_sql += "substr(printf('%-" + std::to_string(width) + "s', " + value + "), 1, " + std::to_string(width) + ")";
    }
    create += ")";
    insert_sql += ")";
    sqlite3_exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;", nullptr, nullptr, nullptr);
    sqlite3_exec(db, create.c_str(), nullptr, nullptr, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, insert_sql.c_str(), -1, &insert, nullptr);

    // The rows: every TRANS record in the first index's order.
    const std::string data_path = root + "/transout/" + kTransactionFileNames[TABLE_TRANS];
    IFIL* set = table_file_sets[TABLE_TRANS];
    set->pfilnam = const_cast<char*>(data_path.c_str());
    bool read_all = INTISAM(3, 16, 8) == 0 && OPNIFIL(set) == 0;
    const COUNT keyno = static_cast<COUNT>(set->tfilno + 1);
    std::vector<unsigned char> record(REPORT_LINE_BUFFER);
    COUNT rc = read_all ? FRSREC(keyno, record.data()) : -1;
    for (sqlite3_int64 k = 0; rc == 0; ++k) {
        sqlite3_bind_int64(insert, 1, k);
        for (std::size_t i = 0; i < layout.field_count; ++i) {
            const ReportField& f = layout.fields[i];
            const unsigned char* at = record.data() + f.offset;
            const int column = static_cast<int>(i) + 2;
            if (f.format == FIELD_TEXT) {
                std::size_t len = 0;
                while (len < f.room && at[len] != 0) ++len;
                sqlite3_bind_text(insert, column, reinterpret_cast<const char*>(at),
                                  static_cast<int>(len), SQLITE_TRANSIENT);
            } else if (f.format == FIELD_LONG) {
                const uint32_t raw = at[0] | at[1] << 8 | at[2] << 16 | static_cast<uint32_t>(at[3]) << 24;
                sqlite3_bind_int64(insert, column, static_cast<int32_t>(raw));
            } else {
                sqlite3_bind_int64(insert, column, at[0] | at[1] << 8);
            }
        }
        sqlite3_step(insert);
        sqlite3_reset(insert);
        rc = NXTREC(keyno, record.data());
    }
    read_all = read_all && rc == 101;
    CLISAM();
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);

    const std::string query = "SELECT " + line_sql + " FROM trans ORDER BY k;";
    const std::string query_path = working + "/peer.sql";
    std::FILE* q = std::fopen(query_path.c_str(), "w");
    if (q == nullptr) return -1;
    std::fputs(query.c_str(), q);
    std::fclose(q);
    const std::string command = "sqlite3 -list '" + db_path + "' < '" + query_path + "' > '" + out_path + "'";
    auto start = std::chrono::steady_clock::now();
    const int status = std::system(command.c_str());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::string lines, peer_lines;
    const bool same = read_all && status == 0 && file_bytes(report, &lines) && file_bytes(out_path, &peer_lines) &&
                      peer_lines == lines;
    fs::remove(db_path);
    fs::remove(out_path);
    fs::remove(query_path);
    if (!same) std::fprintf(stderr, "report_bench: the sqlite3 tool's lines differ from the report's\n");
    return same ? seconds : -1;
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

    const double peer = sqlite_cli_seconds(root, working, working + "/all.out");
    if (peer > 0)
        std::printf("sqlite3 tool, the same lines: %.3f s; rumbelo is %.2fx its speed (goal: at least 2x)\n", peer,
                    peer / all.seconds);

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
