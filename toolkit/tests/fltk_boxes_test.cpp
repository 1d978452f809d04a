// Message boxes of the FLTK backend on a virtual display: Enter answers the
// first button, Escape closes the box with the last one, and the text shows
// as written (an "@" included); an edit line gives back what was typed.
// Screenshot: build-*/artifacts/fltk_box.png.
// Skipped without Xvfb.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "toolkit/backend.h"
#include "toolkit/fltk_backend.h"
#include "toolkit/gui.h"
#include "toolkit/tests/fltk_test_support.h"

namespace {

using testsupport::xdotool;

// Waits for the box (titled `title`), puts the pointer on it and presses
// `key`.  A box of the same title answered before may still be on its way
// off the screen: the box to answer is another window.
std::string answered_box;

std::thread answer(const std::string& title, const std::string& key, bool shoot = false,
                   const std::string& typed = "") {
  return std::thread([=] {
    std::string id;
    bool shown = testsupport::wait_until([&] {
      id = testsupport::shown_window_id(title);
      return !id.empty() && id != answered_box;
    });
    if (!shown) return;  // gui_ask then never returns: ctest's timeout tells
    answered_box = id;
    if (shoot) testsupport::capture_screen(testsupport::artifact_dir() + "/fltk_box.png");
    xdotool("mousemove --window " + id + " 20 20");
    if (!typed.empty()) xdotool("type --delay 40 '" + typed + "'");
    xdotool("key " + key);
  });
}

TEST(FltkBoxes, EnterAnswersTheFirstButtonAndEscapeCancels) {
  START_FLTK_ON_VIRTUAL_DISPLAY(display);

  std::thread person = answer("Question", "Return", true);
  int first = gui_ask("Delete", "Cancel", nullptr, "Delete the qualifier %s?", "A@B");
  person.join();
  EXPECT_EQ(first, 0);

  person = answer("Question", "Escape");
  int closed = gui_ask("Overwrite", "Skip", "Cancel", "%s", "The file exists.");
  person.join();
  EXPECT_EQ(closed, 2) << "closing the box answers its Cancel button";
  EXPECT_TRUE(gui_ask_closed());

  person = answer("Question", "Escape");
  closed = gui_ask("Save", "Cancel", "Close", "%s", "Hierarchy X has been modified.");
  person.join();
  EXPECT_EQ(closed, 1) << "never the button that goes on";
  EXPECT_TRUE(gui_ask_closed());

  person = answer("Note", "Return");
  gui_note("%s", "Done.");
  person.join();

  // An edit line: the typed text comes back as the toolkit's 8-bit text.
  ASSERT_TRUE(testsupport::give_keysym_a_key("adiaeresis"));
  person = answer("Input", "Return", false, "1,10,\xc3\xa4");
  std::optional<std::string> typed = gui_ask_string("Enter Seq #, Increment, Initial Value...", "", 20);
  person.join();
  EXPECT_EQ(typed, std::optional<std::string>("1,10,\xE4"));
  toolkit::reset_core();
}

}  // namespace
