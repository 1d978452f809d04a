// The editor's windows on a virtual display, used with the keyboard and the
// mouse as a person would: the windows a command opens come out above the
// task window and take the keyboard.  Screenshots go to
// build-*/artifacts/screen_*.png.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "editor/tests/screen_fixture.h"

namespace {

using screen_test::EditorOnScreen;
using testsupport::xdotool;

constexpr uint32_t kHighlight = 0x000080;  // the selected row of a list

// File > Open with the keyboard; the Open dialog with its pick list of names.
std::optional<testsupport::ShownWindow> open_dialog() {
  xdotool("key --delay 100 alt+f o");
  return screen_test::wait_for_shown("Open User Defined Hierarchy");
}

// Opens a hierarchy from the Open dialog with the keyboard: the pick list
// has the keys, Down moves to the next name and Enter opens it.
bool open_second_hierarchy_by_keys() {
  if (!open_dialog()) return false;
  xdotool("key --delay 150 Down Return");
  return screen_test::wait_for_shown("ORDERS96").has_value();
}

bool file_written(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && st.st_size > 0;
}

TEST(EditorOnScreen, APathTypedIntoThePrintChooserIsTheFileWritten) {
  SKIP_WITHOUT_VIRTUAL_DISPLAY();
  EditorOnScreen screen(false);
  ASSERT_TRUE(screen.ready()) << "the editor did not show its task window";
  ASSERT_TRUE(open_second_hierarchy_by_keys());
  ASSERT_TRUE(testsupport::wait_until([] { return testsupport::focused_window_title() == "ORDERS96"; }));

  // Typed over the proposed name, fast, after 80 BackSpaces have cleared
  // what was typed before: exactly the typed absolute path.
  const std::string absolute = screen.suite_path() + "/output/PO850.pdf";
  xdotool("key --delay 100 alt+f p");
  ASSERT_TRUE(screen_test::wait_for_shown("Print to PDF File"));
  xdotool("type --delay 1 'garbled/half/typed'");
  xdotool("key --delay 1 --repeat 80 BackSpace");
  xdotool("type --delay 1 '" + absolute + "'");
  testsupport::capture_screen(testsupport::artifact_dir() + "/screen_print_chooser.png");
  xdotool("key Return");
  EXPECT_TRUE(testsupport::wait_until([&] { return file_written(absolute); })) << absolute;

  // A relative name is taken in the folder the chooser shows (the working
  // folder, where the proposed file would go).
  const std::string relative = "PO850-copy.pdf";
  xdotool("key --delay 100 alt+f p");
  ASSERT_TRUE(testsupport::wait_until([] { return testsupport::window_shown("Print to PDF File"); }));
  xdotool("type --delay 1 '" + relative + "'");
  xdotool("key Return");
  EXPECT_TRUE(testsupport::wait_until([&] { return file_written(screen.suite_path() + "/working/PO850-copy.pdf"); }));
  EXPECT_TRUE(screen.editor_running());
}

struct Box {
  int left, top, right, bottom;  // right and bottom exclusive
  bool empty() const { return right <= left || bottom <= top; }
};
Box intersection(const Box& a, const Box& b) {
  return Box{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}
Box client_of(const testsupport::ShownWindow& w) { return Box{w.x, w.y, w.x + w.width, w.y + w.height}; }
Box outer_of(const testsupport::ShownWindow& w) {
  return Box{w.outer_x, w.outer_y, w.outer_x + w.outer_width, w.outer_y + w.outer_height};
}

TEST(EditorOnScreen, UnderAWindowManagerNoFrameCoversAMenubarOrAControl) {
  SKIP_WITHOUT_VIRTUAL_DISPLAY();
  SKIP_WITHOUT_PROGRAMS({"openbox"});
  EditorOnScreen screen(true);
  ASSERT_TRUE(screen.ready()) << "the editor did not show its task window";
  ASSERT_TRUE(open_second_hierarchy_by_keys());
  const std::vector<std::string> hierarchy{"ORDERS96", "Segment Controls", "Segment Attributes"};
  std::vector<testsupport::ShownWindow> all;
  ASSERT_TRUE(testsupport::wait_until([&] {
    all = testsupport::stacked_windows();
    for (const std::string& t : hierarchy)
      if (!screen_test::find_shown(all, t)) return false;
    return true;
  }));
  // Framed and placed: the window manager has had its say.  (It frames and
  // moves each window in steps of its own, so the screen is read until it
  // shows every window framed and nothing covered; what covers what is told
  // from the last reading.)
  ASSERT_TRUE(testsupport::wait_until([&] {
    all = testsupport::stacked_windows();
    for (const auto& w : all)
      if (w.outer_width == w.width && w.outer_height == w.height) return false;
    return true;
  }));

  // What must stay uncovered: the task window's menubar; the whole client
  // area (menubar and controls) of every other window.
  constexpr int kMenubarHeight = 25;
  auto task_of = [](const std::vector<testsupport::ShownWindow>& windows) -> const testsupport::ShownWindow* {
    const testsupport::ShownWindow* task = nullptr;
    for (const auto& w : windows)
      if (w.outer_width >= 1024) task = &w;
    return task;
  };
  auto coverings = [&](const std::vector<testsupport::ShownWindow>& windows) {
    std::vector<std::string> found;
    const testsupport::ShownWindow* task = task_of(windows);
    for (const auto& a : windows) {
      if (&a == task) continue;
      for (const auto& b : windows) {
        if (&a == &b) continue;
        Box kept = client_of(b);
        if (&b == task) kept.bottom = kept.top + kMenubarHeight;
        Box over = intersection(outer_of(a), kept);
        if (!over.empty())
          found.push_back(a.title + " (frame or client) covers " + (&b == task ? "the menubar of " : "") + b.title +
                          " at " + std::to_string(over.left) + "," + std::to_string(over.top) + " to " +
                          std::to_string(over.right) + "," + std::to_string(over.bottom));
      }
    }
    return found;
  };
  auto settled = [&] {
    all = testsupport::stacked_windows();
    const testsupport::ShownWindow* task = task_of(all);
    return task != nullptr && task->outer_x >= 0 && task->outer_y >= 0 && coverings(all).empty() &&
           std::all_of(hierarchy.begin(), hierarchy.end(), [&](const std::string& t) { return screen_test::find_shown(all, t); });
  };
  bool placed = testsupport::wait_until(settled);
  testsupport::capture_screen(testsupport::artifact_dir() + "/screen_openbox_frames.png");

  const testsupport::ShownWindow* task = task_of(all);
  ASSERT_NE(task, nullptr);
  EXPECT_GE(task->outer_y, 0) << "the task window's title bar lies above the screen";
  EXPECT_GE(task->outer_x, 0);
  for (const std::string& covering : coverings(all)) ADD_FAILURE() << covering;
  EXPECT_TRUE(placed);
}

// The Export dialog, placed on the task window after it is built, shows the
// same client area under a frame as bare: the whole dialog.
TEST(EditorOnScreen, TheExportDialogShowsWhollyUnderAWindowManager) {
  SKIP_WITHOUT_VIRTUAL_DISPLAY();
  SKIP_WITHOUT_PROGRAMS({"openbox"});
  auto export_dialog = [](bool with_window_manager) -> std::optional<testsupport::ShownWindow> {
    EditorOnScreen screen(with_window_manager);
    if (!screen.ready()) return std::nullopt;
    xdotool("key --delay 100 alt+f p");
    if (!screen_test::wait_for_shown("Specify The Export File Name. . .")) return std::nullopt;
    xdotool("type --delay 20 OUT.DAT");
    xdotool("key Return");
    auto shown = screen_test::wait_for_shown("Export Hierarchy");
    testsupport::capture_screen(testsupport::artifact_dir() +
                                (with_window_manager ? "/screen_export_openbox.png" : "/screen_export.png"));
    return shown;
  };
  auto bare = export_dialog(false);
  ASSERT_TRUE(bare) << "no Export dialog on the bare display";
  auto framed = export_dialog(true);
  ASSERT_TRUE(framed) << "no Export dialog under the window manager";
  EXPECT_EQ(framed->width, bare->width);
  EXPECT_EQ(framed->height, bare->height) << "the framed dialog's client area is cut off";
}

// The rebuild's console, opened by Open on a damaged user database: it comes
// out above the task window with the keyboard, and the answer typed into it
// goes on to the Open dialog.
TEST(EditorOnScreen, TheRebuildsConsoleComesOutAboveTheTaskWindowWithTheKeyboard) {
  SKIP_WITHOUT_VIRTUAL_DISPLAY();
  EditorOnScreen screen(false);
  ASSERT_TRUE(screen.ready()) << "the editor did not show its task window";
  // The data file's header: record length 200 instead of 227, not closed properly.
  const std::string data = screen.suite_path() + "/working/uqdv.dat";
  std::string bytes = testsupport::read_file(data);
  ASSERT_GE(bytes.size(), 128u);
  bytes[44] = char(200);
  bytes[45] = 0;
  bytes[56] = char(0xFF);
  ASSERT_TRUE(testsupport::write_file(data, bytes));

  xdotool("key --delay 100 alt+f o");
  ASSERT_TRUE(screen_test::wait_for_shown("Console")) << "no console";
  auto console_on_top = [] {
    std::vector<testsupport::ShownWindow> all = testsupport::stacked_windows();
    int task_level = -1;
    for (size_t i = 0; i < all.size(); ++i)
      if (all[i].outer_width >= 1024) task_level = static_cast<int>(i);
    return task_level >= 0 && screen_test::stacking_level(all, "Console") > task_level;
  };
  EXPECT_TRUE(testsupport::wait_until(console_on_top)) << "the console lies below the task window";
  EXPECT_TRUE(testsupport::wait_until([] { return testsupport::focused_window_title() == "Console"; }))
      << "the console does not have the keyboard: " << testsupport::focused_window_title();
  testsupport::capture_screen(testsupport::artifact_dir() + "/screen_rebuild_console.png");
  // Typed without pointing at it: the console has the keys.
  xdotool("mousemove 900 700");
  xdotool("type --delay 50 y");
  xdotool("key Return");
  EXPECT_TRUE(screen_test::wait_for_shown("Open User Defined Hierarchy")) << "the answer did not reach the console";
  EXPECT_TRUE(screen.editor_running());
}

// Bare, and under a window manager.
class OpenedWindows : public ::testing::TestWithParam<bool> {};

TEST_P(OpenedWindows, ADoubleClickOnAHierarchyNameShowsItsWindowsAboveTheTaskWindow) {
  SKIP_WITHOUT_VIRTUAL_DISPLAY();
  if (GetParam()) SKIP_WITHOUT_PROGRAMS({"openbox"});
  EditorOnScreen screen(GetParam());
  ASSERT_TRUE(screen.ready()) << "the editor did not show its task window";
  auto dialog = open_dialog();
  ASSERT_TRUE(dialog) << "no Open dialog";
  // The first name (ORDERS-FLAT) is selected; ORDERS96 is the row below.
  screen_test::RowBand first;
  ASSERT_TRUE(testsupport::wait_until([&] { return (first = screen_test::selected_row(*dialog, kHighlight)).top >= 0; }));
  int row_height = first.bottom - first.top;
  int x = dialog->x + 60, y = first.bottom + row_height / 2;
  ASSERT_TRUE(xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y) + " click --repeat 2 --delay 30 1"));

  const std::vector<std::string> hierarchy{"ORDERS96", "Segment Controls", "Segment Attributes"};
  bool shown = testsupport::wait_until([&] {
    std::vector<testsupport::ShownWindow> all = testsupport::stacked_windows();
    for (const std::string& t : hierarchy)
      if (screen_test::stacking_level(all, t) < 0) return false;
    return true;
  });
  ASSERT_TRUE(shown) << "the hierarchy's windows were not shown";
  // The task window's title now names the hierarchy: find it again by size.
  auto stacking_ok = [&] {
    std::vector<testsupport::ShownWindow> all = testsupport::stacked_windows();
    int task_level = -1;
    for (size_t i = 0; i < all.size(); ++i)
      if (all[i].outer_width >= 1024) task_level = static_cast<int>(i);
    for (const std::string& t : hierarchy)
      if (screen_test::stacking_level(all, t) <= task_level) return false;
    return task_level >= 0;
  };
  EXPECT_TRUE(testsupport::wait_until(stacking_ok)) << "a hierarchy window lies below the task window";
  EXPECT_TRUE(testsupport::wait_until([] { return testsupport::focused_window_title() == "ORDERS96"; }))
      << "the segment window does not have the keyboard: " << testsupport::focused_window_title();
  testsupport::capture_screen(testsupport::artifact_dir() + (GetParam() ? "/screen_open_double_click_openbox.png"
                                                                        : "/screen_open_double_click.png"));
  // A click on the task window's empty area gives it the keyboard but
  // leaves it below the others.
  ASSERT_TRUE(xdotool("mousemove 600 600 click 1"));
  EXPECT_TRUE(testsupport::wait_until([&] { return testsupport::focused_window_title() != "ORDERS96"; }));
  // (A window manager raises the clicked window first; the program puts
  // the task window back below.)
  EXPECT_TRUE(testsupport::wait_until(stacking_ok)) << "a click on the task window covered the others";
  EXPECT_TRUE(screen.editor_running());
}

INSTANTIATE_TEST_SUITE_P(Display, OpenedWindows, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "UnderOpenbox" : "Bare"; });

// A box chosen from the task window's menu while a hierarchy is open: the
// hierarchy's windows stay above the task window while the box is up, and
// the box above them all.  (A window manager keeps a box above the window
// it belongs to, raising that one with it.)
class BoxOverAHierarchy : public ::testing::TestWithParam<bool> {};

TEST_P(BoxOverAHierarchy, ABoxFromTheTaskWindowsMenuLeavesTheHierarchyWindowsShown) {
  SKIP_WITHOUT_VIRTUAL_DISPLAY();
  if (GetParam()) SKIP_WITHOUT_PROGRAMS({"openbox"});
  struct Case {
    const char* keys;  // with the task window's menubar
    const char* title;
  };
  const Case cases[] = {
      {"alt+f i", "Specify The Import File Name. . ."},  // the file dialog
      {"alt+h a", "About"},                               // a message box
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    EditorOnScreen screen(GetParam());
    ASSERT_TRUE(screen.ready()) << "the editor did not show its task window";
    ASSERT_TRUE(open_second_hierarchy_by_keys());
    const std::vector<std::string> hierarchy{"ORDERS96", "Segment Controls", "Segment Attributes"};
    auto stacked_as_expected = [&](std::string* why) {
      std::vector<testsupport::ShownWindow> all = testsupport::stacked_windows();
      int task_level = -1;
      for (size_t i = 0; i < all.size(); ++i)
        if (all[i].outer_width >= 1024) task_level = static_cast<int>(i);
      int box_level = screen_test::stacking_level(all, c.title);
      for (const std::string& t : hierarchy) {
        int level = screen_test::stacking_level(all, t);
        if (level <= task_level) *why = t + " lies below the task window";
        if (box_level >= 0 && level >= box_level) *why = t + " lies above the box";
        if (level <= task_level || (box_level >= 0 && level >= box_level)) return false;
      }
      return task_level >= 0;
    };
    std::string why;
    ASSERT_TRUE(testsupport::wait_until([&] { return stacked_as_expected(&why); })) << why;
    // The task window takes the keyboard by a click on its empty area, and
    // its menu opens the box.
    ASSERT_TRUE(xdotool("mousemove 600 600 click 1"));
    ASSERT_TRUE(testsupport::wait_until([] { return testsupport::focused_window_title() != "ORDERS96"; }));
    ASSERT_TRUE(testsupport::wait_until([&] { return stacked_as_expected(&why); })) << why;
    xdotool("key --delay 100 " + std::string(c.keys));
    ASSERT_TRUE(screen_test::wait_for_shown(c.title)) << "the box did not come up";
    // Once settled it stays so while the box is up (a window manager and
    // the program could otherwise raise windows in turn).
    EXPECT_TRUE(testsupport::wait_until([&] { return stacked_as_expected(&why); })) << why;
    for (int reading = 0; reading < 10; ++reading) {
      EXPECT_TRUE(stacked_as_expected(&why)) << why << " (reading " << reading << ")";
      usleep(100 * 1000);
    }
    testsupport::capture_screen(testsupport::artifact_dir() + (GetParam() ? "/screen_box_over_hierarchy_openbox.png"
                                                                          : "/screen_box_over_hierarchy.png"));
    xdotool("key Escape");
    EXPECT_TRUE(testsupport::wait_until([&] { return !screen_test::find_shown(testsupport::stacked_windows(), c.title); }));
    EXPECT_TRUE(screen.editor_running());
  }
}

INSTANTIATE_TEST_SUITE_P(Display, BoxOverAHierarchy, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "UnderOpenbox" : "Bare"; });

}  // namespace

// A display that goes away ends the editor, which can show nothing more; the
// open hierarchy is kept in the checkpoint first, for the next start.
TEST(EditorOnScreen, ALostDisplayEndsTheEditorWithTheHierarchyInTheCheckpoint) {
  SKIP_WITHOUT_VIRTUAL_DISPLAY();
  EditorOnScreen screen(false);
  ASSERT_TRUE(screen.ready()) << "the editor did not show its task window";
  ASSERT_TRUE(open_second_hierarchy_by_keys());
  const std::string checkpoint = screen.suite_path() + "/working/lattiko.bkp";
  // What the opening wrote goes: the file found afterwards is the one the
  // editor wrote as its display went.
  ASSERT_TRUE(testsupport::wait_until([&] { return file_written(checkpoint); }));
  ASSERT_EQ(unlink(checkpoint.c_str()), 0);
  screen.lose_display();
  EXPECT_TRUE(testsupport::wait_until([&] { return !screen.editor_running(); }));
  ASSERT_TRUE(file_written(checkpoint));
  EXPECT_NE(testsupport::read_file(checkpoint).find("ORDERS96"), std::string::npos);
}
