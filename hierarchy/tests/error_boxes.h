// Test helper: the headless toolkit with every message box accepted and
// recorded, and the texts of the error boxes shown since.
#pragma once

#include <string>
#include <vector>

#include "hierarchy/tests/hierarchy_reset.h"
#include "testsupport/engine_state.h"
#include "toolkit/tests/toolkit_reset.h"
#include "toolkit/headless.h"

namespace error_boxes {

inline void install() {
    headless::install();
    headless::set_failure_handler([](const std::string&) {});   // boxes are read back, not scripted
    headless::clear_boxes();
}

inline std::vector<std::string> shown() {
    std::vector<std::string> texts;
    for (const headless::Box& box : headless::boxes())
        if (box.kind == toolkit::BoxKind::Error) texts.push_back(box.text);
    return texts;
}

}  // namespace error_boxes
