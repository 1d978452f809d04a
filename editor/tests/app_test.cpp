// Start-up, the task window's menus, the ini file and the orderly end.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <regex>

#include "editor/checkpoint.h"
#include "editor/window_helpers.h"
#include "editor/tests/editor_fixture.h"
#include "hierarchy/model.h"
#include "hierarchy/standards_list.h"
#include "toolkit/gui.h"

namespace {

using Started = EditorTest;

// Twenty-four characters of time plus CR LF, 26 in all, as in "Mon Jan 02 09:05:07 1995\r\n".
// regex_match wants the whole text to fit, so a lock file with a second line for the hierarchy
// name does not pass; where such a line is expected, the text is cut at 26 first.
const std::regex kTimeLine("[A-Z][a-z]{2} [A-Z][a-z]{2} [0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}\r\n");

// run starts the program with the given arguments and calls the lambda as its session. What the
// lambda sees of the lock file is kept in a local and compared afterwards, because once run has
// returned the lock file and the checkpoint are gone and the ini file has been written.
TEST_F(Started, TakesTheLockBuildsTheStandardMenuAndEndsInOrderOnExit) {
    std::string lock_during_run;
    run({}, [&] {
        lock_during_run = testsupport::read_file(lock_file());
        const WINDOW task = task_window();
        // The installed pairs in name order; a separator after the last
        // EDIFACT version; 004010 has no master hierarchies and is greyed.
        EXPECT_TRUE(gui_menu_item_exists(task, 1300));
        EXPECT_TRUE(gui_menu_item_enabled(task, 1301));
        EXPECT_FALSE(gui_menu_item_enabled(task, 1302));
        EXPECT_FALSE(gui_menu_item_exists(task, 1231));
        // No ini file: the first pair is current.
        EXPECT_TRUE(gui_menu_item_checked(task, 1300));
        EXPECT_FALSE(gui_menu_item_checked(task, 1301));
        EXPECT_EQ(title(), "Single Lattiko - EDIFACT (D96A)");
        EXPECT_STREQ(current_standard, "EDIFACT");
        // Written after start-up, so no question about loading it comes up. It shows that Exit
        // deletes a checkpoint even when no hierarchy is open.
        testsupport::write_file(checkpoint_file(), "left over");
        EXPECT_TRUE(headless::menu(task, TASK_EXIT));   // unmodified: no prompt
    });
    EXPECT_TRUE(std::regex_match(lock_during_run, kTimeLine)) << lock_during_run;
    EXPECT_FALSE(exists(lock_file()));
    EXPECT_FALSE(exists(checkpoint_file()));
    // There was no ini file at the start, so this is the default pair, in the form the next start
    // reads: the marker, the standard and the version, each closed by '@'.
    EXPECT_EQ(testsupport::read_file(ini_file()), "<STANDARD>@EDIFACT@D96A@");
    EXPECT_FALSE(gui_window_alive(task_window()));
}

// The editor that runs holds the lock directory locked.
class RunningEditor {
public:
    // flock belongs to the open file description, not to the process. That is why a lock taken
    // here can stand for another editor although the program under test runs in this same process:
    // a separate open of the directory conflicts with it. LOCK_NB makes a taken lock fail at once
    // instead of blocking the test.
    explicit RunningEditor(const std::string& lock_dir)
        : fd_(::open(lock_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        EXPECT_GE(fd_, 0);
        EXPECT_EQ(::flock(fd_, LOCK_EX | LOCK_NB), 0);
    }
    // Closing the only descriptor also drops the lock, so the directory is held for just as long
    // as the object lives.
    ~RunningEditor() { ::close(fd_); }

private:
    int fd_;
};

// The second instance ends because the directory is held as well; the next test has the same kind
// of file without a holder, and there the program starts. The RunningEditor object must therefore
// live until run has returned. The time in the message is line one of the lock file without its CR
// LF.
TEST_F(Started, AnExistingLockFileEndsTheSecondInstanceAndKeepsTheIni) {
    RunningEditor first(working_ + "lock");
    testsupport::write_file(lock_file(), "Mon Jan 02 09:05:07 1995\r\n");
    testsupport::write_file(ini_file(), "<STANDARD>@X12@003040@");
    headless::expect_error("Process lockfile QDV.LCK created Mon Jan 02 09:05:07 1995\n exists. Terminating...");
    bool session_ran = false;
    run({}, [&] { session_ran = true; });
    EXPECT_FALSE(session_ran);
    // Both files keep their bytes. The lock file belongs to the first editor, and an instance that
    // ends here must not remove it or write its own pair over the ini file.
    EXPECT_EQ(testsupport::read_file(lock_file()), "Mon Jan 02 09:05:07 1995\r\n");
    EXPECT_EQ(testsupport::read_file(ini_file()), "<STANDARD>@X12@003040@");
}

TEST_F(Started, ALockFileLeftByAnEditorThatDidNotEndIsTakenOver) {
    testsupport::write_file(lock_file(), "Mon Jan 02 09:05:07 1995\r\nPO850\r\n");
    const std::string lock_dir = working_ + "lock";
    // Asks by trying: a fresh open has its own description, so the attempt fails while the program
    // holds the directory, even within one process. When the attempt succeeds, the close gives the
    // lock back at once and the probe leaves nothing behind.
    auto held_by_an_editor = [&] {
        int fd = ::open(lock_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
        ::close(fd);
        return held;
    };
    std::string lock_during_run;
    bool held_during_run = false;
    run({}, [&] {
        lock_during_run = testsupport::read_file(lock_file());
        held_during_run = held_by_an_editor();
        headless::menu(task_window(), TASK_EXIT);
    });
    // The old file had two lines. The whole-text match shows that the PO850 line went too; the
    // comparison after it shows that the time is a new one.
    EXPECT_TRUE(std::regex_match(lock_during_run, kTimeLine)) << lock_during_run;
    EXPECT_NE(lock_during_run, "Mon Jan 02 09:05:07 1995\r\n");
    EXPECT_TRUE(held_during_run);
    EXPECT_FALSE(held_by_an_editor());
    EXPECT_FALSE(exists(lock_file()));
}

// The word counts only in lower case, and not when another argument stands before it.
TEST_F(Started, OnlyTheExactArgumentDebuggerSkipsTheLock) {
    struct Case {
        std::vector<std::string> args;
        bool locks;
    };
    for (const Case& c : {Case{{"debugger"}, false}, Case{{"Debugger"}, true}, Case{{"x", "debugger"}, true}}) {
        bool locked = false;
        // Each pass starts the program again in one process, so the toolkit state of the pass
        // before has to go first. The headless layer and its failure handler are then put in
        // again; the handler turns whatever the layer reports into a test failure.
        toolkit::reset_core();
        headless::install();
        headless::set_failure_handler([](const std::string& what) { ADD_FAILURE() << what; });
        run(c.args, [&] {
            // Read during the session: after Exit the file is absent in all three cases and the
            // difference could no longer be seen.
            locked = exists(lock_file());
            headless::menu(task_window(), TASK_EXIT);
        });
        EXPECT_EQ(locked, c.locks) << c.args.back();
        EXPECT_FALSE(exists(lock_file()));
    }
}

TEST_F(Started, ConfigurationErrorIsShownAndEndsTheProgram) {
    ::unsetenv("VESPARIN");
    // Scripted before run, because the box comes up during start-up. The session is not reached,
    // and no lock file is left.
    headless::expect_error("Error - system variable \"VESPARIN\" not set");
    bool session_ran = false;
    run({}, [&] { session_ran = true; });
    EXPECT_FALSE(session_ran);
    EXPECT_FALSE(exists(lock_file()));
}

TEST_F(Started, TheIniFileChoosesThePair) {
    struct Case {
        const char* ini;
        int checked_tag;
        const char* standard;
        const char* version;
    };
    // Each row gives the ini text, the item that must carry the check mark and the pair in force.
    // The three rows that cannot be honoured fall back to 1300, the first pair offered, rather
    // than to no pair. In the last row another line stands before the marked one, which is still
    // found.
    const Case cases[] = {
        {"<STANDARD>@X12@003040@", 1301, "X12", "003040"},
        // A version that is not installed: the first offered pair is made current.
        {"<STANDARD>@X12@", 1300, "EDIFACT", "D96A"},
        // Greyed pair (no master hierarchies): not checked; the first offered one is.
        {"<STANDARD>@X12@004010@", 1300, "EDIFACT", "D96A"},
        // Tokens that would leave the standards tree are not taken.
        {"<STANDARD>@..@..@", 1300, "EDIFACT", "D96A"},
        {"OTHER@X12@003040@\n<STANDARD>@X12@003040@", 1301, "X12", "003040"},
    };
    for (const Case& c : cases) {
        toolkit::reset_core();
        headless::install();
        headless::set_failure_handler([](const std::string& what) { ADD_FAILURE() << what; });
        // The pair is global and outlives a run. Without this the second row would start with X12
        // 003040 still in force from the first.
        current_standard[0] = current_version[0] = '\0';
        testsupport::write_file(ini_file(), c.ini);
        run({"debugger"}, [&] {
            EXPECT_TRUE(gui_menu_item_checked(task_window(), c.checked_tag)) << c.ini;
            headless::menu(task_window(), TASK_EXIT);
        });
        EXPECT_STREQ(current_standard, c.standard) << c.ini;
        EXPECT_STREQ(current_version, c.version) << c.ini;
    }
}

TEST_F(Started, ChoosingAStandardSwitchesThePairAndDropsCachesOnlyOnAChange) {
    run({}, [&] {
        const WINDOW task = task_window();
        // Only the pointer matters here, so a small empty tree serves as the clipboard. Choosing
        // the current pair again must leave it alone; item 1301 changes the pair, and the
        // clipboard is then null.
        segment_clipboard = xi_tree_alloc(16, nullptr);
        EXPECT_TRUE(headless::menu(task, 1300));   // the current pair again
        EXPECT_NE(segment_clipboard, nullptr);
        EXPECT_TRUE(headless::menu(task, 1301));
        EXPECT_EQ(segment_clipboard, nullptr);
        EXPECT_TRUE(gui_menu_item_checked(task, 1301));
        EXPECT_FALSE(gui_menu_item_checked(task, 1300));
        EXPECT_EQ(title(), "Single Lattiko - X12 (003040)");
        // menu returns false for a greyed item, so nothing is chosen and the ini file still gets
        // X12 003040 at the end.
        EXPECT_FALSE(headless::menu(task, 1302));   // greyed
        headless::menu(task, TASK_EXIT);
    });
    EXPECT_EQ(testsupport::read_file(ini_file()), "<STANDARD>@X12@003040@");
}

TEST_F(Started, TheSavePromptOffersSaveOrSaveAsAndTheCommand) {
    run({}, [&] {
        current_hierarchy = new_hierarchy_header();
        std::snprintf(current_hierarchy->name, sizeof current_hierarchy->name, "PO850");
        hierarchy_modified = 1;
        hierarchy_origin = HIERARCHY_ORIGIN_LOADED;
        COUNT stop = 0;
        // The number is the index of the button pressed, from 0: with Save, Cancel, Close, 1 is
        // Cancel and 2 is Close. ask_save_changes answers through stop: 1 tells the caller to give
        // up what it was doing, 0 to go on.
        headless::expect_ask("Hierarchy PO850 has been modified.", 1);   // Cancel
        ask_save_changes(&stop, CALLER_TASK_WINDOW, PROMPT_CLOSE);
        EXPECT_EQ(stop, 1);
        EXPECT_EQ(hierarchy_modified, 1);
        ASSERT_EQ(headless::boxes().size(), 1u);
        // The first label follows hierarchy_origin: Save for a loaded hierarchy, Save As for one
        // made from a master. The last follows the reason passed: Close for PROMPT_CLOSE, Exit for
        // PROMPT_EXIT.
        EXPECT_EQ(headless::boxes()[0].buttons, (std::vector<std::string>{"Save", "Cancel", "Close"}));

        // Closed without an answer (Escape): as Cancel, nothing is lost.
        headless::clear_boxes();
        headless::expect_ask("Hierarchy PO850 has been modified.", headless::kCloseBox);
        ask_save_changes(&stop, CALLER_TASK_WINDOW, PROMPT_EXIT);
        EXPECT_EQ(stop, 1);
        EXPECT_EQ(hierarchy_modified, 1);

        hierarchy_origin = HIERARCHY_ORIGIN_MASTER;
        headless::clear_boxes();
        headless::expect_ask("Hierarchy PO850 has been modified.", 2);   // Exit: changes discarded
        // stop still holds 1 from the call before, so the 0 expected next shows that the function
        // writes it when the user goes on, too.
        ask_save_changes(&stop, CALLER_TASK_WINDOW, PROMPT_EXIT);
        EXPECT_EQ(stop, 0);
        EXPECT_EQ(hierarchy_modified, 0);
        EXPECT_EQ(headless::boxes()[0].buttons, (std::vector<std::string>{"Save As", "Cancel", "Exit"}));

        // Closing: the model goes, the title and the checkpoint follow.
        testsupport::write_file(checkpoint_file(), "x");
        // 30000 ms is the shortest interval start_update_timer accepts. A smaller one would give
        // no timer and leave close_hierarchy nothing to stop.
        update_timer = start_update_timer(30000);
        close_hierarchy();
        EXPECT_EQ(current_hierarchy, nullptr);
        EXPECT_EQ(update_timer, 0);
        EXPECT_TRUE(headless::timers().empty());
        EXPECT_FALSE(exists(checkpoint_file()));
        EXPECT_EQ(title(), "Single Lattiko - EDIFACT (D96A)");
        headless::menu(task_window(), TASK_EXIT);
    });
}

TEST_F(Started, CloseRequestAsksFirstAndCancelKeepsTheProgramRunning) {
    run({}, [&] {
        current_hierarchy = new_hierarchy_header();
        std::snprintf(current_hierarchy->name, sizeof current_hierarchy->name, "PO850");
        hierarchy_modified = 1;
        hierarchy_origin = HIERARCHY_ORIGIN_LOADED;
        // Two close requests, two scripted answers. Cancel keeps the window and the lock file;
        // Exit ends the program with the same clearing up as the menu command, lock file removed
        // and ini file written.
        headless::expect_ask("Hierarchy PO850 has been modified.", 1);
        headless::close(task_window());
        EXPECT_TRUE(gui_window_alive(task_window()));
        EXPECT_TRUE(exists(lock_file()));
        headless::expect_ask("Hierarchy PO850 has been modified.", 2);
        headless::close(task_window());
    });
    EXPECT_FALSE(exists(lock_file()));
    EXPECT_TRUE(exists(ini_file()));
}

TEST_F(Started, ExportAndDeleteWithNoStoredHierarchiesShowTheMessageDialog) {
    ::unlink((working_ + "uqdv.dat").c_str());
    ::unlink((working_ + "uqdv.idx").c_str());
    run({}, [&] {
        // With both database files removed there is nothing to choose from, so Delete and Export
        // each put up a small message dialog under their own title. Control 433 is its text, 434
        // its OK button.
        headless::menu(task_window(), TASK_DELETE);
        WINDOW dialog = headless::find_window("Delete Hierarchy");
        ASSERT_NE(dialog, NULL_WIN);
        XI_OBJ itf = xi_win_to_itf(dialog);
        EXPECT_EQ(xi_get_text(xi_get_obj(itf, 433)), "No user defined hierarchies to delete.");
        // A second message while one is shown is dropped.
        headless::menu(task_window(), TASK_EXPORT);
        EXPECT_EQ(headless::find_window("Export Hierarchy"), NULL_WIN);
        headless::click(xi_get_obj(itf, 434));
        EXPECT_FALSE(xi_itf_alive(itf));
        headless::menu(task_window(), TASK_EXPORT);
        const WINDOW export_box = headless::find_window("Export Hierarchy");
        ASSERT_NE(export_box, NULL_WIN);
        EXPECT_EQ(title(), "Single Lattiko - EDIFACT (D96A)");
        // The keyboard focus lies in the message text; Enter presses OK.
        EXPECT_EQ(xi_get_cid(xi_get_focus(xi_win_to_itf(export_box))), 433);
        headless::key(export_box, K_ENTER);
        EXPECT_EQ(headless::find_window("Export Hierarchy"), NULL_WIN);
        headless::menu(task_window(), TASK_EXIT);
    });
}

TEST_F(Started, ImportRefusesReservedNamesAndHandsOnTheNameWithoutExtension) {
    run({}, [&] {
        // The second argument is the path picked in the file dialog, or nullopt for Cancel. The
        // three rounds are a refused name, a cancel that brings no message, and a name that is let
        // through.
        headless::expect_open_file("Specify The Import File Name. . .", working_ + "UQDV.DAT");
        headless::expect_error("EDI System File names cannot be used. Choose another name.");
        headless::menu(task_window(), TASK_IMPORT);
        EXPECT_EQ(title(), "Single Lattiko - EDIFACT (D96A)");
        headless::expect_open_file("Specify The Import File Name. . .", std::nullopt);
        headless::menu(task_window(), TASK_IMPORT);
        headless::expect_open_file("Specify The Import File Name. . .", working_ + "X.DAT");
        // The path has lost its directory and extension by now: X.DAT is reported as X. The test
        // creates no such file, so the error is followed by the note that nothing was imported.
        headless::expect_error("X is not a hierarchy import/export file.");
        headless::expect_note("No hierarchies have been imported.");
        headless::menu(task_window(), TASK_IMPORT);
        headless::menu(task_window(), TASK_EXIT);
    });
}

}  // namespace

namespace {

TEST_F(Started, StandardMenuItemsFollowTheListWithSeparatorsBetweenStandards) {
    run({"debugger"}, [&] {
        standards_list_entry saved[kMaxStandards];
        // The list is global. It is put back before Exit, so that the rest of the session works
        // with the real one.
        std::memcpy(saved, standards_list, sizeof saved);
        // Entries past the third stay zero and give no menu items.
        std::memset(standards_list, 0, sizeof standards_list);
        const char* pairs[][2] = {{"X12", "003040"}, {"X12", "004010"}, {"EDIFACT", "D93A"}};
        for (int i = 0; i < 3; ++i) {
            std::snprintf(standards_list[i].standard, sizeof standards_list[i].standard, "%s", pairs[i][0]);
            std::snprintf(standards_list[i].version, sizeof standards_list[i].version, "%s", pairs[i][1]);
        }
        // Starts at 1, so the 0 expected later must come from the call.
        int checked = 1;
        // A tag is 1300 plus the index in the list, and a separator uses up no index: X12 takes
        // 1300 and 1301, the change to EDIFACT puts in 1234, and the next pair is 1302. An item
        // with tag 0 ends the array.
        gui_menu_item* items = build_standard_menu_items(&checked);
        ASSERT_NE(items, nullptr);
        std::vector<std::string> layout;
        for (gui_menu_item* item = items; item->tag != 0; ++item)
            layout.push_back(std::to_string(item->tag) + (item->text ? " " + std::string(item->text) : " -") +
                             ((item->flags & MENU_ENABLED) ? " on" : " off"));
        EXPECT_EQ(layout, (std::vector<std::string>{"1300 X12 - 003040 on", "1301 X12 - 004010 off", "1234 - off",
                                                    "1302 EDIFACT - D93A off"}));
        EXPECT_EQ(checked, 0);   // the current pair EDIFACT/D96A is not in this list
        // The caller owns both the items' contents and the array. The contents go first; freeing
        // the array before the loop would have the loop read freed memory.
        for (gui_menu_item* item = items; item->tag != 0; ++item) gui_free_menu_item(item);
        mem_free(items);
        std::memcpy(standards_list, saved, sizeof saved);
        headless::menu(task_window(), TASK_EXIT);
    });
}

}  // namespace

namespace {

TEST_F(Started, LockFileRewritesKeepLineOneAndRecreateAMissingFile) {
    run({}, [&] {
        // With no hierarchy open the file is the time line alone. The rewrites must keep these
        // bytes: adding the name gives this line plus "PO850\r\n", and the time-only form gives
        // exactly this line again, so the time stays that of the start.
        const std::string first = testsupport::read_file(lock_file());
        current_hierarchy = new_hierarchy_header();
        std::snprintf(current_hierarchy->name, sizeof current_hierarchy->name, "PO850");
        write_lock_file_with_name();
        EXPECT_EQ(testsupport::read_file(lock_file()), first + "PO850\r\n");
        write_lock_file_time_only();
        EXPECT_EQ(testsupport::read_file(lock_file()), first);
        // Deleted by hand: the next rewrite starts it again with the time.
        ::unlink(lock_file().c_str());
        write_lock_file_with_name();
        const std::string again = testsupport::read_file(lock_file());
        EXPECT_TRUE(std::regex_match(again.substr(0, 26), kTimeLine)) << again;
        EXPECT_EQ(again.substr(26), "PO850\r\n");
        // No temporary files are left in the lock directory.
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(working_ + "lock"))
            names.push_back(entry.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"QDV.LCK"});
        release_hierarchy(current_hierarchy);
        // Cleared so that Exit does not come upon a released model.
        current_hierarchy = nullptr;
        headless::menu(task_window(), TASK_EXIT);
    });
    EXPECT_FALSE(exists(lock_file()));
}

}  // namespace

namespace {

TEST_F(Started, ALockFileThatCannotBeCreatedEndsTheProgram) {
    ::rmdir((working_ + "lock").c_str());
    // A note here, unlike the error box shown for a lock that is held. The directory was empty
    // before run, which rmdir needs.
    headless::expect_note("Error opening lockfile QDV.LCK. Terminating. . .");
    bool session_ran = false;
    run({}, [&] { session_ran = true; });
    EXPECT_FALSE(session_ran);
    EXPECT_FALSE(exists(ini_file()));   // nothing was read yet, so nothing is written
}

}  // namespace

namespace {

// A user database that cannot be opened: Delete and Export report it and
// go on; Open reports it and ends the program, as it always did.
TEST_F(Started, AnUnopenableUserDatabase) {
    ::unlink((working_ + "uqdv.dat").c_str());
    ::unlink((working_ + "uqdv.idx").c_str());
    ::mkdir((working_ + "uqdv.dat").c_str(), 0755);
    // A directory called uqdv.dat stands in for the data file, so every attempt to open it fails.
    // Each of the three commands reports the same text and needs its own scripted error.
    const std::string message = "Unable to open user EDI database:  " + working_ + "uqdv.";
    run({}, [&] {
        headless::expect_error(message);
        headless::menu(task_window(), TASK_DELETE);
        EXPECT_TRUE(gui_window_alive(task_window()));
        headless::expect_error(message);
        headless::menu(task_window(), TASK_EXPORT);
        EXPECT_TRUE(gui_window_alive(task_window()));
        EXPECT_EQ(title(), "Single Lattiko - EDIFACT (D96A)");
        headless::expect_error(message);
        headless::menu(task_window(), TASK_OPEN);
        // The window is already gone, so no TASK_EXIT follows. The end is still an orderly one:
        // the lock file is removed and the ini file written.
        EXPECT_FALSE(gui_window_alive(task_window()));
    });
    EXPECT_FALSE(exists(lock_file()));
    EXPECT_TRUE(exists(ini_file()));
}

TEST_F(Started, ExportStartsInTheExportDirectoryAndRestoresTheTitle) {
    ::mkdir((home_ + "export").c_str(), 0755);
    // Three ways out of an export are tried: cancelling the file dialog, a refused name, and
    // leaving the export dialog with Escape. The plain title must be back after each of them.
    run({}, [&] {
        // Cancelled: the title comes back.
        headless::expect_open_file("Specify The Export File Name. . .", std::nullopt);
        headless::menu(task_window(), TASK_EXPORT);
        EXPECT_EQ(title(), "Single Lattiko - EDIFACT (D96A)");
        ASSERT_FALSE(headless::boxes().empty());
        // A reserved name is refused in lower case too, and in the export directory as well.
        headless::expect_open_file("Specify The Export File Name. . .", home_ + "export/seghead.dat");
        headless::expect_error("EDI System File names cannot be used. Choose another name.");
        headless::menu(task_window(), TASK_EXPORT);
        EXPECT_EQ(title(), "Single Lattiko - EDIFACT (D96A)");
        headless::expect_open_file("Specify The Export File Name. . .", home_ + "export/OUT.DAT");
        headless::menu(task_window(), TASK_EXPORT);
        headless::key(headless::find_window("Export Hierarchy"), K_ESC);
        EXPECT_EQ(title(), "Single Lattiko - EDIFACT (D96A)");   // restored by the export dialog
        headless::menu(task_window(), TASK_EXIT);
    });
}

}  // namespace
