// A suite in a temporary directory (the demo standards tree and user
// hierarchies written by the suite builder) and the editor run on the
// headless toolkit, driven by a session function as a user would.
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "editor/app.h"
#include "editor/editor_state.h"
#include "editor/pick_list.h"
#include "editor/tests/editor_reset.h"
#include "engine/engine.h"
#include "testsupport/temp_dir.h"
#include "toolkit/backend.h"
#include "toolkit/headless.h"
#include "tools/suite_writer.h"

// For its lifetime no file of the process can grow past the given size:
// writes that would extend a file fail as on a full disk.  (Root is held to
// the limit too.)
class file_size_limit {
public:
    explicit file_size_limit(rlim_t bytes) {
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &old_);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        ok_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~file_size_limit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, old_handler_);
    }
    bool ok() const { return ok_; }

private:
    rlimit old_{};
    void (*old_handler_)(int) = SIG_DFL;
    bool ok_ = false;
};

class EditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        home_ = dir_.path() + "/";
        working_ = home_ + "working/";
        ::mkdir((home_ + "bin").c_str(), 0755);
        ::mkdir(working_.c_str(), 0755);
        ::mkdir((working_ + "lock").c_str(), 0755);
        ASSERT_TRUE(testsupport::write_file(working_ + "vesparin.cfg", config_text()));
        const char* source = std::getenv("SUITE_SOURCE_DIR");
        ASSERT_NE(source, nullptr);
        ASSERT_EQ(INTISAM(12, 40, 4), 0);
        std::string error;
        ASSERT_EQ(suite_writer::write_demo_hierarchies(dir_.path(), std::string(source) + "/tools/data", &error), 0)
            << error;
        ASSERT_EQ(CLISAM(), 0);
        ::setenv("VESPARIN", working_.c_str(), 1);
        headless::install();
        headless::set_failure_handler([](const std::string& what) { ADD_FAILURE() << what; });
    }
    void TearDown() override {
        headless::verify_script_done();
        toolkit::reset_core();
    }

    virtual std::string config_text() { return "/suite/output/\r\n"; }

    // Runs the editor with the arguments; the session runs once the task
    // window has started up.  Returns app_main's result.
    int run(const std::vector<std::string>& args, std::function<void()> session = {}) {
        std::vector<std::string> argv_text = {"lattiko"};
        argv_text.insert(argv_text.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : argv_text) argv.push_back(a.data());
        argv.push_back(nullptr);
        headless::set_session(session ? session : [] {});
        return app_main(static_cast<int>(argv_text.size()), argv.data());
    }

    std::string lock_file() const { return working_ + "lock/QDV.LCK"; }
    std::string ini_file() const { return home_ + "bin/lattiko.ini"; }
    std::string checkpoint_file() const { return working_ + "lattiko.bkp"; }
    static bool exists(const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0;
    }
    static std::string title() {
        char text[200];
        gui_get_title(task_window(), text, sizeof text);
        return text;
    }

    testsupport::ScopedTempDir dir_;
    std::string home_;
    std::string working_;
};

// Opens the stored hierarchy through the task window's Open and its pick list.
inline void open_stored(const char* name) {
    headless::menu(task_window(), TASK_OPEN);
    XI_OBJ list = xi_get_obj(newest_pick_list(), kPickListCid);
    for (int row = 0; row < xi_list_row_count(list); ++row)
        if (xi_list_cell_text(list, row, 0) == name) return headless::select_row(list, row);
    ADD_FAILURE() << name;
}
