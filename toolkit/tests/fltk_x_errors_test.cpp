// X errors on a virtual display: an error caused by a request on a window
// that does not exist (as when a window manager's property names a window
// already gone) is written to the standard error and the program goes on.
// Skipped without Xvfb.
#include <gtest/gtest.h>
// (X's macros after the test framework's headers.)
#include <FL/Fl.H>
#include <FL/x.H>

#include <string>

#include "toolkit/backend.h"
#include "toolkit/fltk_backend.h"
#include "toolkit/tests/fltk_test_support.h"

namespace {

TEST(FltkXErrors, ABadWindowIsLoggedAndSurvived) {
  START_FLTK_ON_VIRTUAL_DISPLAY(display);
  // A window id no client has made.
  const Window gone = 0x3ffffff;
  testing::internal::CaptureStderr();
  XMapWindow(fl_display, gone);
  XSync(fl_display, False);
  Fl::check();
  std::string logged = testing::internal::GetCapturedStderr();
  EXPECT_NE(logged.find("X error survived"), std::string::npos) << logged;
  EXPECT_NE(logged.find("0x3ffffff"), std::string::npos) << logged;
  toolkit::reset_core();
}

}  // namespace
