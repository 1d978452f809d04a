// The toolkit's services through the headless backend: timers, menus and
// accelerators, message boxes and their script, the task window, values,
// directories, printing and the console.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "testsupport/temp_dir.h"
#include "toolkit/backend.h"
#include "toolkit/tests/kit_test_support.h"

using namespace kit_test;
using Log = std::vector<std::string>;

namespace {

// These tests call the toolkit's public functions and let the headless backend stand in for the
// user, the clock and the screen. A test queues the boxes it expects, acts through calls such as
// click, key, menu or advance, and then reads what was recorded: the event log, the boxes, the
// drawing or the printed pages. Expectations must be queued before the call that opens the box,
// because they are consumed in order. The last two tests use no fixture, so they do their own
// setup.
class Services : public KitTest {};

// ---------------------------------------------------------------------------
// Timers
// ---------------------------------------------------------------------------

TEST_F(Services, TimersTickOnTheVirtualClockIntoTheOwningInterface) {
  XI_OBJ itf = build(itf_def(100));
  WINDOW win = xi_get_window(itf);
  std::vector<int32_t> ticks;
  // The hook runs for the interface's events and keeps only tick ids, so other events cannot
  // disturb the counts.
  hook() = [&](XI_OBJ, XI_EVENT* ev) {
    if (ev->type == XIE_GUI_EVENT && ev->gui.type == E_TICK) ticks.push_back(ev->gui.timer_id);
  };
  int32_t blink = gui_set_timer(win, 400);
  ASSERT_GT(blink, 0);
  // One unit short of the period gives nothing. The next unit reaches 400, and the 800 after it
  // pass 800 and 1200, which makes three ticks.
  headless::advance(399);
  EXPECT_TRUE(ticks.empty());
  headless::advance(1);
  headless::advance(800);
  EXPECT_EQ(ticks, (std::vector<int32_t>{blink, blink, blink}));
  EXPECT_TRUE(filtered("POST TICK").empty()) << "ticks come as pre events only";
  gui_kill_timer(blink);
  // Five more periods fit into 2000, so a timer that survived the kill would show up in the count.
  headless::advance(2000);
  EXPECT_EQ(ticks.size(), 3u);
  // The refusal is used up by one call: the next timer gets -1 and the one after it a valid id
  // again.
  headless::refuse_next_timer();
  EXPECT_EQ(gui_set_timer(win, 400), -1);
  EXPECT_GT(gui_set_timer(win, 400), 0);
}

TEST_F(Services, ATimerDiesWithItsWindow) {
  XI_OBJ itf = build(itf_def(100));
  int32_t id = gui_set_timer(xi_get_window(itf), 400);
  // The count of one proves that the timer existed, so the empty list after xi_remove means that
  // it went with the window.
  ASSERT_EQ(headless::timers().size(), 1u);
  xi_remove(itf);
  EXPECT_TRUE(headless::timers().empty());
  headless::advance(1000);
  EXPECT_TRUE(filtered("TICK").empty());
  gui_kill_timer(id);  // killing a dead timer is harmless
}

TEST_F(Services, TicksOfAPlainWindowReachItsHandler) {
  // The handler is a lambda without captures and cannot reach locals, so the list is static. It is
  // cleared because static contents outlive a single run of the test.
  static std::vector<int32_t> ticks;
  ticks.clear();
  GUI_RECT r{0, 0, 100, 100};
  WINDOW win = gui_create_window(W_DOC, &r, "plain", 0, NULL_WIN, 0, [](WINDOW, GUI_EVENT* ev) -> int32_t {
    if (ev->type == E_TICK) ticks.push_back(ev->timer_id);
    return 0;
  });
  int32_t a = gui_set_timer(win, 30000);
  int32_t b = gui_set_timer(win, 50);
  headless::advance(30000);
  // A single advance delivers the ticks of both timers, the last instant included: 30000 / 50 =
  // 600 for the short one and 30000 / 30000 = 1 for the long one.
  EXPECT_EQ(std::count(ticks.begin(), ticks.end(), b), 600);
  EXPECT_EQ(std::count(ticks.begin(), ticks.end(), a), 1);
}

TEST_F(Services, TicksDuringAMessageBoxAreHeldBackUntilTheEventHasBeenHandled) {
  // The headless clock cannot move while a box is up, so the ticks are fired
  // from inside the box (where a real event loop would deliver them).
  XI_OBJ_DEF* def = itf_def(100);
  GUI_RECT r{4, 16, 10, 160};
  xi_add_button_def(def, 1500, &r, 0x41, "ST", XI_BTN_PUSH);
  XI_OBJ itf = build(def);
  WINDOW win = xi_get_window(itf);
  int32_t held = gui_set_timer(win, 30000);
  int32_t blink = gui_set_timer(win, 400);
  // Only blink is allowed to tick while a box is up; held keeps the default and has to wait.
  gui_timer_runs_during_boxes(blink, true);
  std::vector<std::string> order;
  hook() = [&](XI_OBJ, XI_EVENT* ev) {
    if (ev->type == XIE_GUI_EVENT && ev->gui.type == E_TICK)
      order.push_back(ev->gui.timer_id == held ? "held" : "blink");
    if (ev->type == XIE_BUTTON) {
      // No box was scripted, so this call ends up in the failure handler set below, which runs
      // while the box still counts as open.
      gui_error("%s", "unscripted on purpose");
      order.push_back("the callback goes on");
    }
  };
  headless::set_failure_handler([&](const std::string&) {
    // The held timer fires first on purpose: if ticks were merely passed on in order, it would
    // come before blink in the list.
    toolkit::input::timer_fired(held);
    toolkit::input::timer_fired(blink);
    order.push_back("box closes");
  });
  headless::click(xi_get_obj(itf, 1500));
  // Blink arrives inside the box. The held tick waits not just for the box to close but for the
  // rest of the button callback, so application code never sees it halfway through its own work.
  EXPECT_EQ(order, (Log{"blink", "box closes", "the callback goes on", "held"}));
}

// ---------------------------------------------------------------------------
// Drawing into a window
// ---------------------------------------------------------------------------

// What the application draws is kept in pixels with the tools in force
// until the next repaint, which clears it and asks for it again with
// XIE_UPDATE; the default font's metrics answer for the window.
TEST_F(Services, ApplicationDrawingIsRecordedUntilTheNextRepaint) {
  XI_OBJ itf = build(itf_def(100));
  WINDOW win = xi_get_window(itf);
  GUI_DRAW_TOOLS tools;
  gui_default_draw_tools(&tools);
  tools.pen.color = COLOR_RED;
  tools.pen.style = 1;
  gui_set_draw_tools(win, &tools);
  // Points are written vertical first: {8, 160} is 8 down and 160 across, as the checks on from.h
  // and from.v below confirm.
  gui_move_to(win, GUI_POINT{8, 160});
  gui_draw_line_to_ex(win, GUI_POINT{8, 184}, 1);  // arrowhead at its start
  gui_draw_line_to(win, GUI_POINT{40, 184});
  tools.pen.style = 0;  // erasing: background colour, style 0
  tools.pen.color = COLOR_LIGHT_GRAY;
  tools.brush.color = COLOR_LIGHT_GRAY;
  // Changing the local struct does nothing to the window until it is set again. The first line
  // still reports a red pen afterwards, so a recorded operation keeps the tools it was drawn with.
  gui_set_draw_tools(win, &tools);
  // Rectangles are top, left, bottom, right, so this one spans 160 to 400 across.
  GUI_RECT area{0, 160, 100, 400};
  gui_draw_rect(win, &area);
  GUI_FONT font = gui_make_font(8, 0, 9);
  gui_select_font(win, &font);
  GUI_FONT_METRICS m;
  gui_get_font_metrics(win, &m);
  EXPECT_EQ(m.ascent, 12);
  // Two characters at 8 each give 16.
  EXPECT_EQ(gui_get_text_width(win, "??"), 16);
  // Text takes the horizontal position first and then the baseline, the reverse of the order in a
  // point.
  gui_draw_text(win, 190, 20, "?");
  gui_draw_icon(win, GUI_POINT{12, 28}, 1020);

  const auto& ops = headless::drawing(win);
  // Two lines, a rectangle, a text and an icon make five. Moving the pen and choosing tools or a
  // font record nothing.
  ASSERT_EQ(ops.size(), 5u);
  EXPECT_EQ(ops[0].kind, toolkit::DrawKind::Line);
  EXPECT_TRUE(ops[0].arrow);
  EXPECT_EQ(ops[0].from.h, 160);
  EXPECT_EQ(ops[0].to.h, 184);
  EXPECT_EQ(ops[0].tools.pen.color, COLOR_RED);
  EXPECT_FALSE(ops[1].arrow);
  EXPECT_EQ(ops[1].from.v, 8) << "the line goes on from where the last ended";
  EXPECT_EQ(ops[1].to.v, 40);
  EXPECT_EQ(ops[2].kind, toolkit::DrawKind::Rect);
  EXPECT_EQ(ops[2].tools.pen.style, 0);
  EXPECT_EQ(ops[2].rect.right, 400);
  EXPECT_EQ(ops[3].kind, toolkit::DrawKind::Text);
  EXPECT_EQ(ops[3].text, "?");
  EXPECT_EQ(ops[3].from.v, 20) << "the baseline";
  EXPECT_EQ(ops[4].kind, toolkit::DrawKind::Icon);
  EXPECT_EQ(ops[4].icon_rid, 1020);

  // Building the window has already logged events; clearing them leaves only what the repaint
  // causes.
  log().clear();
  headless::repaint(win);
  // No hook draws in answer to XIE_UPDATE here, so the list stays empty after the repaint has
  // cleared it.
  EXPECT_TRUE(headless::drawing(win).empty());
  EXPECT_EQ(filtered("UPDATE"), (Log{"100:UPDATE"}));
}

// ---------------------------------------------------------------------------
// Menus
// ---------------------------------------------------------------------------

TEST_F(Services, EveryWindowHasItsOwnMenubarAndDisabledItemsSendNothing) {
  XI_OBJ_DEF* d1 = itf_def(100, "Segments");
  d1->menubar_rid = MENUBAR_HIERARCHY;
  XI_OBJ seg = build(d1);
  XI_OBJ_DEF* d2 = itf_def(200, "Attributes");
  d2->menubar_rid = MENUBAR_HIERARCHY;
  XI_OBJ attrs = build(d2);
  WINDOW w1 = xi_get_window(seg), w2 = xi_get_window(attrs);
  // Resource 1250: New greyed, the File commands on, the Edit commands off.
  EXPECT_FALSE(gui_menu_item_enabled(w1, 1261));
  for (int tag : {1262, 1263, 1264, 1265, 1266, 1268}) EXPECT_TRUE(gui_menu_item_enabled(w1, tag)) << tag;
  for (int tag : {1271, 1272, 1273, 1274, 1275, 1276}) EXPECT_FALSE(gui_menu_item_enabled(w1, tag)) << tag;
  EXPECT_FALSE(gui_menu_item_exists(w1, 1267)) << "page setup has no item";
  // Both windows were built from the same resource, so this change would show in w2 if they shared
  // the menu's state.
  gui_enable_menu_item(w1, 1271, true);
  EXPECT_TRUE(gui_menu_item_enabled(w1, 1271));
  EXPECT_FALSE(gui_menu_item_enabled(w2, 1271));
  log().clear();
  // The return value tells whether the item could be chosen, and a greyed one gives false.
  EXPECT_TRUE(headless::menu(w1, 1262));
  EXPECT_FALSE(headless::menu(w1, 1261));
  EXPECT_FALSE(headless::menu(w2, 1271));
  // The accelerator table holds a capital 'X', and the lower-case key with Ctrl has to match it.
  // The key is then subject to the state of item 1271 in the window that receives it.
  headless::key(w2, 'x', false, true);  // Ctrl+X where Cut is greyed
  headless::key(w1, 'x', false, true);  // Ctrl+X where it is enabled
  headless::key(w1, 'c', false, true);  // Ctrl+C greyed
  // Two of the six attempts get through. The whole log is compared, so a greyed accelerator must
  // not leave some other event behind either.
  EXPECT_EQ(log(), (Log{"100:COMMAND 1262", "100:COMMAND 1271"}));
}

TEST_F(Services, HelpContentsAndAboutAreAnsweredByTheToolkit) {
  XI_OBJ_DEF* d = itf_def(100, "Segments");
  d->menubar_rid = MENUBAR_HIERARCHY;
  XI_OBJ itf = build(d);
  WINDOW win = xi_get_window(itf);
  // The order follows the actions below: the Contents item, the About item, and then F1, which
  // opens the same help as Contents.
  headless::expect_help();
  headless::expect_about();
  headless::expect_help();
  headless::menu(win, MENU_HELP_CONTENTS);
  headless::menu(win, MENU_HELP_ABOUT);
  headless::key(win, K_F1);
  // The application must not see these tags as commands, since the toolkit has already dealt with
  // them.
  EXPECT_TRUE(filtered("COMMAND").empty());
  ASSERT_EQ(headless::boxes().size(), 3u);
  EXPECT_NE(headless::boxes()[0].text.find("Segments"), std::string::npos) << "help names the windows";
  EXPECT_NE(headless::boxes()[0].text.find("Tab"), std::string::npos) << "and the keys";
  // The arrow keys move only in pick lists (the segment and data windows' rows are buttons).
  EXPECT_NE(headless::boxes()[0].text.find("Up, Down: move in a pick list"), std::string::npos);
  EXPECT_EQ(headless::boxes()[1].text, "Test Application\nVersion 1") << "the program's about box";
}

TEST_F(Services, TheTaskMenubarFollowsItsResourceAndCanBeReplaced) {
  gui_menu_item* bar = gui_load_menubar(MENUBAR_TASK);
  ASSERT_NE(bar, nullptr);
  std::vector<std::string> tops;
  // An item array ends at the first tag of 0, so the loop needs no count. The same holds for child
  // arrays.
  for (int i = 0; bar[i].tag; ++i) tops.push_back(bar[i].text);
  EXPECT_EQ(tops, (Log{"&File", "&Edit", "&Third", "&Help"}));
  gui_menu_item* file = bar[0].child;
  std::vector<int> tags;
  std::vector<int> greyed;
  for (int i = 0; file[i].tag; ++i) {
    // A separator carries a tag of its own, 1201 here, so it does not end the loop and has to be
    // skipped by its flag.
    if (file[i].flags & MENU_SEPARATOR) continue;
    tags.push_back(file[i].tag);
    if (!(file[i].flags & MENU_ENABLED)) greyed.push_back(file[i].tag);
  }
  EXPECT_EQ(tags, (std::vector<int>{1211, 1212, 1213, 1218}));
  EXPECT_EQ(greyed, (std::vector<int>{1213}));
  EXPECT_EQ(gui_load_menubar(1299), nullptr) << "no such resource";
  EXPECT_STREQ(bar[2].child[0].text, "<dummy>");
  // Replace the third menu's items as the start-up does.
  for (int i = 0; bar[2].child[i].tag; ++i) gui_free_menu_item(&bar[2].child[i]);
  mem_free(bar[2].child);
  auto* items = static_cast<gui_menu_item*>(mem_alloc_retry(sizeof(gui_menu_item) * 3));
  // The texts are heap copies rather than literals because the tree is handed over to the window
  // below, which then owns them.
  items[0] = gui_menu_item{1300, mem_strdup("X12 - 004010"), MENU_ENABLED | MENU_CHECKABLE, nullptr};
  items[1] = gui_menu_item{1301, mem_strdup("X12 - 005010"), MENU_CHECKABLE, nullptr};
  bar[2].child = items;
  GUI_RECT r{0, 0, 100, 100};
  WINDOW win = gui_create_window(W_DOC, &r, "task", 0, NULL_WIN, 0, nullptr);
  gui_set_menubar(win, bar);  // the window owns the tree now
  gui_check_menu_item(win, 1300, true);
  EXPECT_TRUE(gui_menu_item_checked(win, 1300));
  // Item 1301 was made with MENU_CHECKABLE alone, and without MENU_ENABLED it counts as disabled.
  EXPECT_FALSE(gui_menu_item_enabled(win, 1301));
  // 1231 was the placeholder item of the third menu, so its absence shows that the window uses the
  // replaced items.
  EXPECT_FALSE(gui_menu_item_exists(win, 1231));
}

TEST_F(Services, TheTaskWindowGetsCreatedFirstAndCommandsAsRawEvents) {
  static std::vector<std::string> events;
  events.clear();
  // The style is set before the start, so the handler can already read it back when
  // E_WINDOW_CREATED arrives.
  gui_set_value(gui_get_value(NULL_WIN, GUI_VAL_TASK_WINDOW), GUI_VAL_TASK_STYLE, 4227);
  gui_app_config config;
  config.menu_bar_rid = MENUBAR_TASK;
  config.about_box_rid = ABOUT_BOX_RID;
  // The session plays the user's part while toolkit_app_start runs, and it must be set before that
  // call. It finds the task window itself because the window does not exist yet at this point.
  headless::set_session([] {
    WINDOW task = toolkit::view::task_window();
    headless::menu(task, 1212);
    EXPECT_FALSE(headless::menu(task, 1213));  // greyed
    // Closing only sends E_CLOSE. The window goes because the handler destroys it, and the start
    // call then returns its status.
    headless::close(task);
  });
  int status = toolkit_app_start(0, nullptr, 0, [](WINDOW win, GUI_EVENT* ev) -> int32_t {
    switch (ev->type) {
      case E_WINDOW_CREATED:
        events.push_back("created " + std::to_string(gui_get_value(win, GUI_VAL_TASK_STYLE)));
        break;
      case E_COMMAND: events.push_back("command " + std::to_string(ev->tag)); break;
      case E_CLOSE:
        events.push_back("close");
        gui_destroy_window(win);
        break;
      default: break;
    }
    return 0;
  }, &config);
  EXPECT_EQ(status, 0);
  // The greyed item 1213 leaves no entry between the command and the close.
  EXPECT_EQ(events, (Log{"created 4227", "command 1212", "close"}));
  EXPECT_EQ(toolkit::view::task_window(), NULL_WIN);
}

TEST_F(Services, WindowValuesAndRectangles) {
  XI_OBJ_DEF* d = itf_def(100);
  d->menubar_rid = MENUBAR_HIERARCHY;
  XI_OBJ itf = build(d);
  WINDOW win = xi_get_window(itf);
  GUI_RECT outer, client, screen;
  gui_get_outer_rect(win, &outer);
  gui_get_client_rect(win, &client);
  EXPECT_EQ(gui_get_value(win, GUI_VAL_TITLE_HEIGHT), 40) << "title bar and menubar";
  // The interface's rectangle describes the client area, which starts at 100. The title bar and
  // menubar lie above it, so the outer top is 60, while the left edge is the same for both.
  EXPECT_EQ(outer.top, 100 - 40);
  EXPECT_EQ(outer.left, 100);
  EXPECT_EQ(client.bottom, 300);
  EXPECT_EQ(client.right, 400);
  for (int id : {500, 502, 503, 203, 204}) EXPECT_EQ(gui_get_value(win, id), 0) << id;
  WINDOW screen_win = static_cast<WINDOW>(gui_get_value(NULL_WIN, GUI_VAL_SCREEN_WINDOW));
  gui_get_outer_rect(screen_win, &screen);
  EXPECT_EQ(screen.right, 1024);
  EXPECT_EQ(screen.bottom, 768);
  // A move takes the outer rectangle. This one is 200 high and 300 wide, and the bars take 40 of
  // the height, which leaves a client area of 160 by 300.
  GUI_RECT moved{10, 20, 210, 320};
  gui_move_window(win, &moved);
  gui_get_client_rect(win, &client);
  EXPECT_EQ(client.bottom, 200 - 40);
  EXPECT_EQ(client.right, 300);
  gui_set_title(win, std::string(150, 'T').c_str());
  char title[200];
  // The buffer has room for 200 characters, so the cut from 150 to 99 comes from the toolkit's own
  // limit on titles.
  EXPECT_EQ(std::string(gui_get_title(win, title, sizeof title)).size(), 99u);
}

// ---------------------------------------------------------------------------
// Message boxes
// ---------------------------------------------------------------------------

TEST_F(Services, BoxesAreAnsweredByTheScriptInOrder) {
  headless::expect_error("Error - unable to set timer.");
  // The answer is the button's index from 0: 2 picks the third button, which the record below
  // shows as "Close".
  headless::expect_ask("Hierarchy X has been modified.", 2);
  headless::expect_ask_string("Enter Seq #, Increment, Initial Value...", std::string("3,1"));
  // A nullopt answer stands for a prompt left without a string, and the caller gets nullopt back.
  headless::expect_ask_string("", std::nullopt);
  headless::expect_ask_string("", std::string(""));
  gui_error("%s", "Error - unable to set timer.");
  EXPECT_EQ(gui_ask("Save", "Cancel", "Close", "Hierarchy %s has been modified.", "X"), 2);
  EXPECT_EQ(gui_ask_string("Enter Seq #, Increment, Initial Value...", "", 20), std::optional<std::string>("3,1"));
  EXPECT_EQ(gui_ask_string("again", "", 20), std::nullopt);
  EXPECT_EQ(gui_ask_string("again", "", 20), std::optional<std::string>(""));
  ASSERT_EQ(headless::boxes().size(), 5u);
  EXPECT_EQ(headless::boxes()[1].buttons, (Log{"Save", "Cancel", "Close"}));
  EXPECT_EQ(headless::boxes()[1].answer, "Close");
  EXPECT_FALSE(gui_ask_closed());
}

TEST_F(Services, AQuestionClosedWithoutAnAnswerCancels) {
  struct Case {
    const char* b1;
    const char* b2;
    const char* b3;
    int answer;
  };
  // The answers are indexes: Cancel is 1 among three buttons, and with two buttons and no Cancel
  // the last one is also 1.
  const Case cases[] = {
      {"Save", "Cancel", "Close", 1},   // Cancel, not the last button
      {"Overwrite", "Skip", nullptr, 1},
      {"Load", "Delete", nullptr, 1},   // no Cancel: the last button
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.b1);
    headless::expect_ask("", headless::kCloseBox);
    EXPECT_EQ(gui_ask(c.b1, c.b2, c.b3, "%s", "?"), c.answer);
    // The return value alone cannot tell a closed box from a pressed button, so callers that care
    // must ask here, before the next box.
    EXPECT_TRUE(gui_ask_closed());
    EXPECT_EQ(headless::boxes().back().answer, "closed");
  }
  // A real press must reset the closed state that the loop left behind.
  headless::expect_ask("", 0);
  gui_ask("Load", "Delete", nullptr, "%s", "?");
  EXPECT_FALSE(gui_ask_closed());
}

TEST_F(Services, AnUnexpectedOrDifferentBoxFailsAndGetsTheLastButton) {
  std::vector<std::string> failures;
  // The handler collects the failures, so they can be counted here instead of failing the test.
  headless::set_failure_handler([&](const std::string& what) { failures.push_back(what); });
  // Nothing is scripted yet, so the box is reported and answered with index 1, the last of the two
  // buttons.
  EXPECT_EQ(gui_ask("Delete", "Cancel", nullptr, "%s", "Delete Qualifier A?"), 1);
  // A box of the right kind with a different text is a failure as well, and its message names the
  // text that was shown.
  headless::expect_note("one text");
  gui_note("%s", "another text");
  headless::expect_note("never shown");
  // An expectation that no box has used up goes unnoticed until this call, so a script needs it at
  // the end.
  headless::verify_script_done();
  ASSERT_EQ(failures.size(), 3u);
  EXPECT_NE(failures[0].find("unexpected ask box"), std::string::npos);
  EXPECT_NE(failures[1].find("another text"), std::string::npos);
  EXPECT_NE(failures[2].find("never shown"), std::string::npos);
}

TEST_F(Services, MessageTextsAreFormattedOnlyFromTheFormat) {
  headless::expect_error("Unable to open user EDI database:  %s%n.");
  // The argument itself contains conversions, and they must appear in the box as they are. A
  // second formatting pass would look for arguments that were never given, and %n would even write
  // through one.
  gui_error("Unable to open user EDI database:  %s.", "%s%n");
}

// ---------------------------------------------------------------------------
// Directories and files
// ---------------------------------------------------------------------------

TEST_F(Services, DirectoryRecordsListingsAndTheSavedDirectory) {
  testsupport::ScopedTempDir tmp;
  ASSERT_EQ(mkdir("X12", 0755), 0);
  ASSERT_EQ(mkdir("EDIFACT", 0755), 0);
  ASSERT_EQ(mkdir(".hidden", 0755), 0);
  std::ofstream("A.DAT") << "x";
  std::ofstream("b.dat") << "x";
  std::ofstream("C.IDX") << "x";
  gui_dir here;
  ASSERT_TRUE(gui_get_current_dir(&here));
  gui_slist* dirs = gui_list_dir(GUI_LIST_DIRECTORIES, "", 1);
  // The listing includes hidden directories but not the entries for the directory itself and its
  // parent, and the three plain files are left out.
  ASSERT_EQ(gui_slist_count(dirs), 3);
  EXPECT_STREQ(gui_slist_text(dirs, 0), ".hidden");
  EXPECT_STREQ(gui_slist_text(dirs, 1), "EDIFACT");
  EXPECT_STREQ(gui_slist_text(dirs, 2), "X12");
  // An index past the end gives a null pointer, so a caller may not use the text unchecked.
  EXPECT_EQ(gui_slist_text(dirs, 3), nullptr);
  gui_slist_free(dirs);
  gui_slist* dats = gui_list_dir("DAT", "", 0);
  // The type matches without regard to case, so b.dat is counted along with A.DAT, while C.IDX is
  // not.
  ASSERT_EQ(gui_slist_count(dats), 2);
  EXPECT_STREQ(gui_slist_text(dats, 0), "A.DAT");
  gui_slist_free(dats);

  gui_dir x12;
  ASSERT_TRUE(gui_path_to_dir("X12/", &x12));
  EXPECT_FALSE(gui_path_to_dir("A.DAT", &x12)) << "a file is not a directory";
  EXPECT_FALSE(gui_path_to_dir("missing", &x12));
  // Both kinds of trailing slash are accepted. This call also fills the record again after the two
  // failed ones, before it is used below.
  ASSERT_TRUE(gui_path_to_dir("X12\\", &x12));
  // The directory must be saved before the change, since the restore goes back to the one current
  // at the save.
  gui_save_dir();
  ASSERT_TRUE(gui_set_current_dir(&x12));
  gui_dir now;
  gui_get_current_dir(&now);
  char path[GUI_PATH_MAX];
  EXPECT_EQ(std::string(gui_dir_to_path(&now, path, sizeof path)), std::string(here.path) + "/X12");
  gui_restore_dir();
  gui_get_current_dir(&now);
  EXPECT_STREQ(now.path, here.path);
  // A zeroed record holds no path, and making it current has to fail.
  gui_dir bad{};
  EXPECT_FALSE(gui_set_current_dir(&bad));
}

TEST_F(Services, TheFileChooserFillsTheFileRecordFromTheScript) {
  testsupport::ScopedTempDir tmp;
  gui_file_spec spec{};
  std::strcpy(spec.type, "DAT");
  headless::expect_open_file("Specify The Export File Name. . .", std::string("NEW.DAT"));
  headless::expect_open_file("", std::nullopt);
  EXPECT_EQ(gui_ask_open_file(&spec, "Specify The Export File Name. . ."), FILE_RESULT_OK);
  EXPECT_STREQ(spec.name, "NEW.DAT") << "a name that does not exist yet is accepted";
  gui_dir here;
  gui_get_current_dir(&here);
  EXPECT_STREQ(spec.dir.path, here.path);
  // The second scripted answer is nullopt, which the chooser reports as a cancel.
  EXPECT_EQ(gui_ask_open_file(&spec, "again"), FILE_RESULT_CANCEL);
}

// ---------------------------------------------------------------------------
// Printing and the console
// ---------------------------------------------------------------------------

TEST_F(Services, APrintJobRecordsItsPagesAndReportsFailure) {
  testsupport::ScopedTempDir tmp;
  headless::expect_print_dialog(std::string(""));
  headless::expect_print_dialog(std::nullopt);
  // The answers go to the next three jobs in order. The second one, nullopt, cancels its job, and
  // out.pdf serves the job whose procedure returns 0.
  headless::expect_print_dialog(std::string("out.pdf"));
  auto report = [] {
    gui_print_record* rec = gui_new_print_record();
    WINDOW win = gui_open_print_window(rec, "Lattiko Report");
    if (!win) return 1;
    GUI_FONT font = gui_make_font(1, 1, 10);
    gui_select_font(win, &font);
    GUI_FONT_METRICS m;
    gui_get_font_metrics(win, &m);
    // A line's height is the sum of leading, ascent and descent. The checks below divide the page
    // by it and by the width of an "h", and ask for more than 50 lines and 80 columns.
    int lh = m.leading + m.ascent + m.descent;
    int cw = gui_get_text_width(win, "h");
    EXPECT_GT(gui_get_value(win, GUI_VAL_PRINT_WIDTH) / cw, 80);
    EXPECT_GT(gui_get_value(win, GUI_VAL_PRINT_HEIGHT) / lh, 50);
    for (int page = 1; page <= 2; ++page) {
      gui_begin_page(win);
      // The job may have been stopped by the time a page begins, so this is asked before anything
      // is drawn on it.
      if (!gui_print_continues()) break;
      gui_draw_text(win, cw, lh, ("Page " + std::to_string(page)).c_str());
      gui_move_to(win, GUI_POINT{2 * lh, cw});
      gui_draw_line_to_ex(win, GUI_POINT{2 * lh, 10 * cw}, 1);
      gui_end_page(win);
    }
    // The print window was opened on the record, so it is closed before the record is freed.
    gui_close_print_window(win);
    gui_free_print_record(rec);
    return 1;
  };
  EXPECT_TRUE(gui_print_job(report, "HIER"));
  EXPECT_EQ(headless::boxes()[0].answer, headless::boxes()[0].text) << "the proposed file was taken";
  EXPECT_NE(headless::boxes()[0].text.find("/HIER.pdf"), std::string::npos);
  ASSERT_EQ(headless::printed_pages().size(), 2u);
  const auto& ops = headless::printed_pages()[1].ops;
  // The second page has its own list, starting with its text and followed by the line; the move
  // between them is not recorded.
  ASSERT_EQ(ops.size(), 2u);
  EXPECT_EQ(ops[0].text, "Page 2");
  EXPECT_TRUE(ops[1].arrow);
  // Cancelled: nothing runs, nothing failed.
  bool ran = false;
  // A cancelled dialog counts as success, so only the flag shows that the procedure was not
  // called.
  EXPECT_TRUE(gui_print_job([&] { ran = true; return 1; }, "HIER"));
  EXPECT_FALSE(ran);
  // A procedure that ends the job reports failure.
  EXPECT_FALSE(gui_print_job([] { return 0; }, "HIER"));
  // Outside a job there is no print window.
  EXPECT_EQ(gui_open_print_window(nullptr, "x"), NULL_WIN);
  // A document name is a file name in the current directory, never a path.
  headless::expect_print_dialog(std::nullopt);
  EXPECT_TRUE(gui_print_job([] { return 1; }, "../PO/850"));
  // The slashes turn into underscores and the dots stay: "../PO/850" is proposed as
  // ".._PO_850.pdf".
  EXPECT_NE(headless::boxes().back().text.find("/.._PO_850.pdf"), std::string::npos)
      << headless::boxes().back().text;
}

TEST_F(Services, PageSetupIsAScriptedDialog) {
  headless::expect_page_setup(true);
  headless::expect_page_setup(false);
  EXPECT_TRUE(gui_page_setup(nullptr));
  EXPECT_FALSE(gui_page_setup(nullptr));
}

TEST_F(Services, TheConsoleReadsScriptedLinesAndKeepsWhatWasWritten) {
  headless::console_input({"y", "n"});
  gui_console_write("\n\nExamining data file A.\n");
  gui_console_write("Use parameter file value? (y or n)>> ");
  std::string line;
  ASSERT_TRUE(gui_console_read_line(&line));
  EXPECT_EQ(line, "y");
  ASSERT_TRUE(gui_console_read_line(&line));
  EXPECT_EQ(line, "n");
  EXPECT_FALSE(gui_console_read_line(&line)) << "then the end of input";
  // Only written text is kept; the lines that were read, "y" and "n", are not echoed into it.
  EXPECT_EQ(headless::console_output(),
            "\n\nExamining data file A.\nUse parameter file value? (y or n)>> ");
}

TEST_F(Services, BeepsAreCounted) {
  gui_beep();
  gui_beep();
  EXPECT_EQ(headless::beeps(), 2);
}

}  // namespace

namespace {

// Each test runs in its own process: this one starts with no backend at all.
TEST(NoBackendInstalled, TheHeadlessBackendServesTheFirstCall) {
  // This is a plain TEST, so no fixture has prepared the toolkit, and creating a window is the
  // first call it gets.
  GUI_RECT r{10, 10, 110, 210};
  WINDOW win = gui_create_window(W_DOC, &r, "first", 0, NULL_WIN, 0, nullptr);
  ASSERT_TRUE(gui_window_alive(win));
  GUI_RECT client;
  gui_get_client_rect(win, &client);
  // The window is 210 - 10 = 200 wide, and the client area has the full width.
  EXPECT_EQ(client.right, 200);
  EXPECT_EQ(std::string(toolkit::backend().name()), "headless");
  gui_destroy_window(win);
  EXPECT_FALSE(gui_window_alive(win));
}

}  // namespace

namespace {

// Windows left open at the program's end leak nothing (the sanitizer build
// checks at exit).
TEST(NoBackendInstalled, WindowsLeftOpenAtTheEndLeakNothing) {
  // Without the fixture the test registers the resources itself, and it does so before the
  // definition that names the menubar is built.
  toolkit_test::add_test_resources();
  GUI_RECT r{10, 10, 110, 210};
  XI_OBJ_DEF* def = xi_create_itf_def(100, nullptr, &r, "left open", 0);
  def->menubar_rid = MENUBAR_HIERARCHY;
  xi_build_from_def(def, XI_NULL_OBJ);
  // The definition is released separately from the interface built from it, which stays open on
  // purpose: there is no xi_remove here.
  xi_tree_release(def);
  xi_run_pending();
  SUCCEED();
}

}  // namespace
