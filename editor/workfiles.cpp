// The update timer and the editor's work files in the working directory.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "editor/checkpoint.h"
#include "editor/editor_state.h"
#include "editor/window_helpers.h"
#include "hierarchy/platform_files.h"
#include "hierarchy/suite_paths.h"
#include "toolkit/gui.h"

int32_t start_update_timer(int32_t interval_ms) {
    if (interval_ms < kMinUpdateInterval) return 0;
    int32_t id = gui_set_timer(task_window(), interval_ms);
    if (id == -1 || id == 0) {
        gui_error("Error - unable to set update timer");
        return -1;
    }
    return id;
}

void stop_timer(int32_t* timer_id) {
    if (*timer_id == 0) return;
    gui_kill_timer(*timer_id);
    *timer_id = 0;
}

namespace {
std::string workfile_path(const char* name) { return std::string(working_path) + name; }
// The existing work file, its name resolved without regard to case.
std::string existing_workfile(const char* name) { return platform_files::resolve_existing(workfile_path(name)); }
}  // namespace

int check_workfile(const char* name) {
    std::string path = existing_workfile(name);
    if (path.empty()) return 0;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return 0;
    std::string when = calendar_time_text(st.st_mtime) + "\n";
    if (gui_ask("Load", "Delete", nullptr, "A workfile dated %s has been detected.", when.c_str()) == 0) return 1;
    // Only a Delete pressed deletes it; a question closed unanswered keeps
    // the work for the next start.
    if (!gui_ask_closed()) ::unlink(path.c_str());
    return 0;
}

std::FILE* open_workfile_for_write(const char* name) {
    std::string path = existing_workfile(name);
    if (path.empty()) path = workfile_path(name);
    return std::fopen(path.c_str(), "wb");
}

std::FILE* open_workfile_for_read(const char* name) { return platform_files::open_for_reading(workfile_path(name)); }

void delete_workfile(const char* name) {
    std::string path = existing_workfile(name);
    if (!path.empty()) ::unlink(path.c_str());
}
