// The rebuild's console: where its progress, warnings and questions go and
// where the answers come from.  Standard output and standard input unless a
// program connects its own (the editor: its console window; tests: a
// script).  The rebuild itself knows nothing of windows.
#pragma once

#include <string>

struct RebuildConsole {
    void* context;
    // Shows text as it stands (it carries its own line ends).
    void (*write)(void* context, const char* text);
    // Reads one line of input without its line end into *line; false at the
    // end of the input.
    bool (*read_line)(void* context, std::string* line);
};

// Connects a console (copied); null returns to standard output and input.
void set_rebuild_console(const RebuildConsole* console);

// Writes text to the console.
void rebuild_write(const char* text);
// Formats with one of the rebuild's own formats and writes the result.
void rebuild_print(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Reads one line (output is flushed first); false at the end of the input.
bool rebuild_read_line(std::string* line);
