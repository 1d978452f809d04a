// The editor program on a private virtual display, driven as a person would:
// a demo suite in a temporary folder, the program started on it, xdotool's
// keys and clicks, and what the screen shows read back through X.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "testsupport/temp_dir.h"
#include "toolkit/tests/virtual_display.h"
#include "tools/demo_suite.h"

namespace screen_test {

using testsupport::ShownWindow;

// The editor running on the demo suite of `suite_dir`; ended (SIGKILL) with
// the object.
class EditorProgram {
 public:
  explicit EditorProgram(const std::string& suite_dir) {
    std::string working = suite_dir + "/working";
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (chdir(working.c_str()) != 0) _exit(126);
      setenv("VESPARIN", working.c_str(), 1);
      setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
      execl(LATTIKO_PROGRAM, LATTIKO_PROGRAM, static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~EditorProgram() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  EditorProgram(const EditorProgram&) = delete;
  EditorProgram& operator=(const EditorProgram&) = delete;

  bool running() {
    int status = 0;
    return pid_ > 0 && waitpid(pid_, &status, WNOHANG) == 0;
  }

 private:
  pid_t pid_ = -1;
};

inline std::optional<ShownWindow> find_shown(const std::vector<ShownWindow>& all, const std::string& title) {
  for (const ShownWindow& w : all)
    if (w.title == title) return w;
  return std::nullopt;
}

// The window of that title once it is on the screen.
inline std::optional<ShownWindow> wait_for_shown(const std::string& title) {
  std::optional<ShownWindow> found;
  testsupport::wait_until([&] { return (found = find_shown(testsupport::stacked_windows(), title)).has_value(); });
  return found;
}

// The task window: the program's window as wide as the screen.
inline std::optional<ShownWindow> wait_for_task_window() {
  std::optional<ShownWindow> found;
  testsupport::wait_until([&] {
    for (const ShownWindow& w : testsupport::stacked_windows())
      if (w.outer_width >= 1024 && !w.title.empty()) found = w;
    return found.has_value();
  });
  return found;
}

// Index of a title in a bottom-to-top stacking, -1 when absent.
inline int stacking_level(const std::vector<ShownWindow>& all, const std::string& title) {
  for (size_t i = 0; i < all.size(); ++i)
    if (all[i].title == title) return static_cast<int>(i);
  return -1;
}

// Points of the screen (root coordinates) in the colour of the kit's
// selection highlight inside the window: the selected row of a list.
struct RowBand {
  int top = -1, bottom = -1;  // rows of pixels, bottom exclusive
};
inline RowBand selected_row(const ShownWindow& w, uint32_t highlight) {
  testsupport::Screenshot shot;
  RowBand band;
  if (!testsupport::capture_screen(testsupport::artifact_dir() + "/screen_probe.png", &shot)) return band;
  for (int y = w.y; y < w.y + w.height; ++y) {
    int count = 0;
    for (int x = w.x; x < w.x + w.width; ++x) count += shot.at(x, y) == highlight;
    if (count > 40) {
      if (band.top < 0) band.top = y;
      band.bottom = y + 1;
    } else if (band.top >= 0) {
      break;
    }
  }
  return band;
}

// A demo suite in a temporary folder and the editor started on it, on a
// display of its own (under openbox when asked).
class EditorOnScreen {
 public:
  explicit EditorOnScreen(bool with_window_manager) {
    if (!display_.ready()) return;
    if (with_window_manager) {
      manager_ = std::make_unique<testsupport::WindowManager>();
      if (!manager_->ready()) return;
    }
    if (build_demo_suite(suite_.path()) != 0) return;
    editor_ = std::make_unique<EditorProgram>(suite_.path());
    task_ = wait_for_task_window();
  }
  bool ready() const { return task_.has_value(); }
  const ShownWindow& task() const { return *task_; }
  bool editor_running() { return editor_ && editor_->running(); }
  const std::string& suite_path() const { return suite_.path(); }
  void lose_display() { display_.stop(); }

 private:
  testsupport::VirtualDisplay display_;
  std::unique_ptr<testsupport::WindowManager> manager_;
  testsupport::ScopedTempDir suite_;
  std::unique_ptr<EditorProgram> editor_;
  std::optional<ShownWindow> task_;
};

}  // namespace screen_test
