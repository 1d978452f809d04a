#include "hierarchy/toolkit_standin.h"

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

void gui_error(const char* text) {
    shown_errors().emplace_back(text ? text : "");
    std::fprintf(stderr, "%s\n", text ? text : "");
}

void gui_show_busy_cursor() { ++busy_cursor_count(); }

}  // namespace toolkit_standin
