// The console window of the FLTK backend on a virtual display: what the
// program writes shows in the window, the lines a person types come back to
// the program one by one (also when typed ahead of the program's
// question), Escape is part of the dialogue (it does not close the window),
// and 8-bit characters survive the round trip.  A screenshot
// goes to build-*/artifacts/fltk_console.png.  Skipped without Xvfb.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "toolkit/backend.h"
#include "toolkit/fltk_backend.h"
#include "toolkit/gui.h"
#include "toolkit/tests/fltk_test_support.h"

namespace {

using testsupport::xdotool;

TEST(FltkConsole, ShowsTheDialogueAndReadsTheTypedLines) {
  START_FLTK_ON_VIRTUAL_DISPLAY(display);

  ASSERT_TRUE(testsupport::give_keysym_a_key("adiaeresis"));
  std::atomic<bool> typed{false};
  std::thread person([&] {
    if (!testsupport::wait_for_window("Console")) return;
    // Without a window manager the keys go to the window below the pointer.
    testsupport::point_into_window("Console", 300, 380);
    xdotool("type --delay 40 yes");
    xdotool("key Return");
    xdotool("key Escape");
    xdotool("type --delay 40 'n\xc3\xa4'");  // n and a-umlaut, typed as UTF-8
    xdotool("key Return");
    typed = true;
  });
  gui_console_write("Index ORDERS.IDX is damaged.\nRebuild it? ");
  // The person types both answers before the program reads the first: the
  // second waits for the program's next question.
  person.join();
  std::string first, second;
  bool got_first = gui_console_read_line(&first);
  gui_console_write("Rebuilding...\nRebuild the next one? ");
  bool got_second = gui_console_read_line(&second);
  testsupport::capture_screen(testsupport::artifact_dir() + "/fltk_console.png");
  EXPECT_TRUE(typed);
  ASSERT_TRUE(got_first);
  EXPECT_EQ(first, "yes");
  ASSERT_TRUE(got_second) << "Escape closed the console";
  EXPECT_EQ(second, "n\xE4");
  EXPECT_TRUE(testsupport::window_shown("Console"));
  toolkit::reset_core();
}

}  // namespace
