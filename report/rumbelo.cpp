#include "report/rumbelo.h"

#include <csignal>
#include <cstring>

#include "engine/engine.h"
#include "report/dirstrct.h"
#include "report/output_file.h"
#include "report/rumbelo_state.h"
#include "report/transaction_db.h"
#include "report/vumlock.h"

namespace {

constexpr const char* kLockSubject = "k_dummy.dat";
// The output file is written in whole buffers of this size.  The stream
// gets the buffer itself: given none, the C library would keep to a buffer
// of the file's block size.
constexpr std::size_t kOutputBuffer = 1 << 16;
char output_buffer[kOutputBuffer];

// Engine set-up of the report: 3 index buffers, 16 files, 8-sector
// (1024-byte) index nodes.
constexpr COUNT kIndexBuffers = 3;
constexpr COUNT kFiles = 16;
constexpr COUNT kNodeSectors = 8;

void log_text(const char* text) {
    std::snprintf(temp_str, TEMP_STR_SIZE, "%s", text);
    update_log(temp_str);
}

bool is_version_request(const char* arg) {
    return (arg[0] == '/' || arg[0] == '-') && (arg[1] == 'v' || arg[1] == 'V');
}

// Closes the report's output.  Standard output is flushed, not closed: later
// messages still go there.
bool close_output() {
    if (out == stdout) return std::fflush(stdout) == 0 && !std::ferror(stdout);
    bool ok = std::fclose(out) == 0;
    out = nullptr;
    return ok;
}

// The last step of every road that took the lock: release it, forget the
// directory set.
int release_and_end() {
    if (!build_file_path(kLockSubject, DIR_WORKING, temp_str)) {
        log_text("Couldn't build file path.\r\n");
    } else {
        vum_rel_lock(temp_str);
    }
    clean_up_paths();
    std::fflush(stdout);
    return 1;
}

}  // namespace

int rumbelo_main(int argc, char** argv) {
    // A reader of standard output that goes away (a pager quit early, `| head`)
    // must not end the program by a signal with the lock still taken: writes
    // then fail, the failed close is reported and the lock is released.
    std::signal(SIGPIPE, SIG_IGN);

    // 1. The directory set comes first: also the version line needs it.
    if (!set_up_paths(temp_str)) {
        update_log(temp_str);
        return 1;
    }

    // 2. Four arguments, or a version request.
    if (argc == 2) {
        if (is_version_request(argv[1])) {
            int n = std::printf("RUMBELO.EXE version %s\n", rumbelo_version);
            std::fflush(stdout);
            return n;
        }
        usage();
        return 1;
    }
    if (argc != 5) {
        usage();
        return 1;
    }

    // 3. The arguments (their lines are written by validate_args).
    if (!validate_args(argv)) return 0;

    // 4.-5. The advisory lock of the transaction database.
    if (!build_file_path(kLockSubject, DIR_WORKING, temp_str)) {
        log_text("Couldn't build file path.\r\n");
        return 1;
    }
    if (!vum_set_lock(temp_str)) {
        log_text("Transaction database in use by another program.\r\n");
        return 1;
    }

    // 6. The engine.
    COUNT rc = INTISAM(kIndexBuffers, kFiles, kNodeSectors);
    if (rc != 0) {
        std::snprintf(temp_str, TEMP_STR_SIZE, "Error %d from engine InitISAM\r\n", rc);
        update_log(temp_str);
        log_text("Cannot initialize database engine\r\n");
        return release_and_end();
    }

    // 7. The output: the named file, or standard output.
    if (outfile_valptr[0] != '\0') {
        char lock_subject[TEMP_STR_SIZE];
        if (!build_file_path(kLockSubject, DIR_WORKING, lock_subject)) lock_subject[0] = '\0';
        switch (open_report_output(outfile_valptr, lock_subject, &out)) {
            case OutputOpen::opened:
                std::setvbuf(out, output_buffer, _IOFBF, kOutputBuffer);
                break;
            case OutputOpen::protected_:
                format_with_name("\n   OUTPUT FILE ", outfile_valptr,
                                 " IS A FILE OF THE TRANSACTION DATABASE OR ITS LOCK FILE; NOT OPENED\n");
                update_log(temp_str);
                return release_and_end();
            case OutputOpen::suite_file:
                format_with_name("\n   OUTPUT FILE ", outfile_valptr,
                                 " IS A DATABASE OR THE CONFIGURATION FILE OF THE SUITE; NOT OPENED\n");
                update_log(temp_str);
                return release_and_end();
            case OutputOpen::failed:
                format_with_name("\n   ERROR TRYING TO OPEN FILE ", outfile_valptr, " FOR OUTPUT\n");
                update_log(temp_str);
                return release_and_end();
        }
    } else {
        out = stdout;
    }

    // 8. FD=ALL: every date, whatever TD= said.
    if (std::strncmp(fromdate_val, "ALL", 3) == 0) {
        std::strcpy(fromdate_val, "00000000");
        std::strcpy(todate_val, "99999999");
    }

    // 9. The report.
    print_recs(filetype);

    // 10. Close the output, then the engine.
    if (!close_output()) {
        format_with_name("Error closing output file ", outfile_valptr, "");
        update_log(temp_str);
        return release_and_end();
    }
    rc = CLISAM();
    if (rc != 0) {
        std::snprintf(temp_str, TEMP_STR_SIZE, "Error %d from engine CloseISAM \r\n", rc);
        update_log(temp_str);
    }

    // 11. Release the lock.
    return release_and_end();
}
