/*
 * Routes the rebuild's text output and line input through one replaceable pair of callbacks, held
 * in current_console and initially bound to stdio; rebuild_print formats first and then goes
 * through rebuild_write.
 */
#include "rebuild/console.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace {

void stdio_write(void*, const char* text) { std::fputs(text, stdout); }

bool stdio_read_line(void*, std::string* line) {
    std::fflush(stdout);
    line->clear();
    int ch = std::getc(stdin);
    // Only an end of input before the first character gives false; a last line without a newline
    // is still returned.
    if (ch == EOF) return false;
    while (ch != EOF && ch != '\n') {
        line->push_back(static_cast<char>(ch));
        ch = std::getc(stdin);
    }
    if (!line->empty() && line->back() == '\r') line->pop_back();
    return true;
}

RebuildConsole current_console{nullptr, stdio_write, stdio_read_line};

}  // namespace

void set_rebuild_console(const RebuildConsole* console) {
    // A console lacking either callback is not connected, so neither pointer is null when called.
    if (console != nullptr && console->write != nullptr && console->read_line != nullptr)
        current_console = *console;
    else
        current_console = RebuildConsole{nullptr, stdio_write, stdio_read_line};
}

void rebuild_write(const char* text) { current_console.write(current_console.context, text); }

void rebuild_print(const char* format, ...) {
    char small[256];
    va_list args;
    va_start(args, format);
    va_list again;
    // The first vsnprintf uses up args, so a second pass needs its own copy.
    va_copy(again, args);
    const int needed = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (needed < 0) {
        va_end(again);
        return;
    }
    // needed excludes the NUL: 255 characters fit in small, while 256 take a 257-byte buffer.
    if (static_cast<size_t>(needed) < sizeof small) {
        va_end(again);
        rebuild_write(small);
        return;
    }
    std::vector<char> large(static_cast<size_t>(needed) + 1);
    std::vsnprintf(large.data(), large.size(), format, again);
    va_end(again);
    rebuild_write(large.data());
}

bool rebuild_read_line(std::string* line) {
    return current_console.read_line(current_console.context, line);
}
