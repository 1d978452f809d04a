// A test fixture with a fresh headless toolkit: every box must be scripted,
// and a failure of the script fails the test.
#pragma once

#include <gtest/gtest.h>

#include "toolkit/gui.h"
#include "toolkit/headless.h"
#include "toolkit/tests/test_resources.h"
#include "toolkit/tests/toolkit_reset.h"
#include "toolkit/xi.h"

class HeadlessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    headless::install();
    toolkit_test::add_test_resources();
    headless::set_failure_handler([](const std::string& what) { ADD_FAILURE() << what; });
  }
  void TearDown() override {
    headless::verify_script_done();
    toolkit::reset_core();
  }
};
