/*
 * Formats error messages, keeps them in a process-wide list and echoes them to stderr, and counts
 * busy-cursor requests.
 */
#include "hierarchy/toolkit_standin.h"

#include <cstdarg>
#include <cstdio>

namespace toolkit_standin {

std::vector<std::string>& shown_errors() {
    static std::vector<std::string> errors;
    return errors;
}

int& busy_cursor_count() {
    static int count = 0;
    return count;
}

void gui_error(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    // A longer message is cut to 1023 characters plus the NUL.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    shown_errors().emplace_back(text);
    std::fprintf(stderr, "%s\n", text);
}

void gui_show_busy_cursor() { ++busy_cursor_count(); }

}  // namespace toolkit_standin
