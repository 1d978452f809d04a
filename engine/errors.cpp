/*
 * Records error codes and ends the process on fatal errors; terr also logs through ctrcvlog, while
 * ctcatend only prints.
 */
#include "engine/errors.h"

#include "engine/fileio.h"

#include <cstdio>
#include <cstdlib>

COUNT uerr(COUNT code) {
    uerr_cod = code;
    return code;
}

[[noreturn]] void terr(COUNT number) {
    char text[64];
    std::snprintf(text, sizeof text, "Unexpected internal engine error #%d", number);
    std::printf("\n%s", text);
    std::fflush(stdout);
    // If the log can't be opened, this call exits with 10 and the exit below is never reached.
    ctrcvlog(text, uerr_cod);
    std::exit(number);
}

[[noreturn]] void ctcatend(NINT mode, NINT location, COUNT filno, LONG position) {
    // The position is printed as the 32-bit value it is on disk.
    std::printf("\nctcatend: M%d L%d E%d F%d P%lxx", mode, location, uerr_cod, filno,
                static_cast<unsigned long>(static_cast<uint32_t>(position)));
    std::fflush(stdout);
    std::exit(CTCATEND_EXIT);
}

// One entry is two lines: the date line, then
// " - User# 01\t<message>[: <code>]".
COUNT ctrcvlog(const char* message, COUNT code) {
    const char* text = message != nullptr ? message : "";
    for (int attempt = 0; attempt < STATUS_LOG_ATTEMPTS; ++attempt) {
        vtclose();
        std::FILE* log = std::fopen(STATUS_LOG_NAME, "a");
        // The next attempt follows at once, without a pause.
        if (log == nullptr) continue;
        // The format has no line break after the date, so ctdate's text must supply it.
        std::fprintf(log, "%s - User# %02d\t%s", ctdate(0), 1, text);
        // Code 0 gets no suffix; code 40 ends the entry with ": 40".
        if (code != 0) std::fprintf(log, ": %d", code);
        std::fputs("\n", log);
        std::fclose(log);
        return code;
    }
    std::printf("\nEngine status log failure: %s (%d)", text, code);
    std::fflush(stdout);
    std::exit(STATUS_LOG_FAILURE_EXIT);
}
