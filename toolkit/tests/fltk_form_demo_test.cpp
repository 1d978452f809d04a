// The form example program (toolkit/examples/form_demo) on a virtual
// display, driven by the keyboard as a person would (each key once the
// program has shown it took the one before): it types into the focused field, prints through File > Print and the print dialog's proposed
// file, and ends with Enter on the default button.  The test reads the
// events the program echoes, the PDF it printed, and a screenshot
// (build-*/artifacts/form_demo.png) for what the window shows.
// Skipped when Xvfb or xdotool is not installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/temp_dir.h"
#include "toolkit/tests/virtual_display.h"

namespace {

using testsupport::command_output;
using testsupport::xdotool;

std::string build_dir() {
  const char* bin = std::getenv("SUITE_BINARY_DIR");
  return bin && *bin ? bin : "..";
}

bool wait_for_exit(pid_t pid, int* status) {
  return testsupport::wait_until([&] { return waitpid(pid, status, WNOHANG) == pid; });
}

// The demo's standard output (its events) goes to log_path, its standard
// error (sanitizer reports among others) to log_path + ".err".
pid_t start_demo(const std::string& log_path) {
  std::string program = build_dir() + "/form_demo";
  std::string suppressions = std::string(std::getenv("SUITE_SOURCE_DIR") ? std::getenv("SUITE_SOURCE_DIR") : "") +
                             "/toolkit/tests/display_libraries.supp";
  pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    int log = open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open((log_path + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(log, 1);
    dup2(err, 2);
    setenv("LSAN_OPTIONS", ("print_suppressions=0:suppressions=" + suppressions).c_str(), 1);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

TEST(FormDemo, ShowsItsFormTakesKeysPrintsAndEndsOnTheDefaultButton) {
  SKIP_WITHOUT_VIRTUAL_DISPLAY();
  testsupport::VirtualDisplay display;
  ASSERT_TRUE(display.ready()) << "Xvfb did not start";
  testsupport::ScopedTempDir tmp;
  pid_t demo = start_demo(tmp.file("demo.log"));
  ASSERT_GT(demo, 0);
  std::string log_path = tmp.file("demo.log");
  // The demo echoes every event at once: a line in its log is what shows
  // it has taken an action.
  auto logged = [&](const std::string& line) {
    return testsupport::wait_until([&] {
      std::vector<std::string> lines = lines_of(testsupport::read_file(log_path));
      return std::find(lines.begin(), lines.end(), line) != lines.end();
    });
  };
  ASSERT_TRUE(testsupport::wait_for_window("Form Demo")) << testsupport::read_file(log_path);
  ASSERT_TRUE(logged("init")) << testsupport::read_file(log_path);
  // Without a window manager the keys go to the window below the pointer.
  ASSERT_TRUE(testsupport::point_into_window("Form Demo", 300, 150));

  testsupport::Screenshot shot;
  ASSERT_TRUE(testsupport::capture_screen(testsupport::artifact_dir() + "/form_demo.png", &shot));
  // What the window shows: white field and list faces, the blue and the red
  // loop bracket, and the grey of the form.
  std::set<uint32_t> colours(shot.pixels.begin(), shot.pixels.end());
  EXPECT_TRUE(colours.count(0xFFFFFF)) << "no field or list face";
  EXPECT_TRUE(colours.count(0x0000FF)) << "no blue bracket";
  EXPECT_TRUE(colours.count(0xFF0000)) << "no red bracket";
  EXPECT_TRUE(colours.count(0xC0C0C0)) << "no form background";
  EXPECT_GT(colours.size(), 8u) << "text is drawn with more than a few colours";

  xdotool("type --delay 60 ab");
  EXPECT_TRUE(logged("char 10 98")) << testsupport::read_file(log_path);
  // Alt+F opens the File menu; the P that follows (queued behind it) picks
  // Print from it.
  xdotool("key alt+f", 400);
  xdotool("key p");
  ASSERT_TRUE(testsupport::wait_for_window("Print to PDF File")) << testsupport::read_file(log_path);
  xdotool("key Return");
  EXPECT_TRUE(logged("printed")) << testsupport::read_file(log_path);
  ASSERT_TRUE(testsupport::point_into_window("Form Demo", 300, 150));
  xdotool("key Return");
  int status = 0;
  bool ended = wait_for_exit(demo, &status);
  if (!ended) kill(demo, SIGTERM), waitpid(demo, &status, 0);
  std::string log = testsupport::read_file(tmp.file("demo.log"));
  std::string err = testsupport::read_file(tmp.file("demo.log.err"));
  ASSERT_TRUE(ended) << log << err;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log << err;

  const std::vector<std::string> expected{
      "init", "char 10 97", "char 10 98", "command 1268", "printed", "button 50", "name Purchase Orderab", "cleanup",
  };
  EXPECT_EQ(lines_of(log), expected) << log;
  std::string text = command_output("pdftotext '" + tmp.file("form_demo.pdf") + "' - 2>&1");
  EXPECT_NE(text.find("Purchase Orderab"), std::string::npos) << text;
  EXPECT_NE(text.find("BEG03 Order Number"), std::string::npos) << text;
}

// The end of the session (SIGTERM) reaches the program as E_QUIT, which
// ends it in order: its interface is cleaned up and it exits with 0.
TEST(FormDemo, ASessionEndReachesTheProgramAsQuit) {
  SKIP_WITHOUT_VIRTUAL_DISPLAY();
  testsupport::VirtualDisplay display;
  ASSERT_TRUE(display.ready()) << "Xvfb did not start";
  testsupport::ScopedTempDir tmp;
  std::string log_path = tmp.file("demo.log");
  pid_t demo = start_demo(log_path);
  ASSERT_GT(demo, 0);
  // The window is mapped from inside the event loop.
  ASSERT_TRUE(testsupport::wait_for_window("Form Demo")) << testsupport::read_file(log_path);
  kill(demo, SIGTERM);
  int status = 0;
  bool ended = wait_for_exit(demo, &status);
  if (!ended) kill(demo, SIGKILL), waitpid(demo, &status, 0);
  std::string log = testsupport::read_file(log_path);
  ASSERT_TRUE(ended) << log;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log << testsupport::read_file(log_path + ".err");
  EXPECT_EQ(lines_of(log), (std::vector<std::string>{"init", "quit", "cleanup"})) << log;
}

}  // namespace
