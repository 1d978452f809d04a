// Save and Save As through their dialogs.
#include <csignal>
#include <cstring>

#include <sys/resource.h>
#include <sys/stat.h>

#include "editor/checkpoint.h"
#include "editor/hierarchy_files.h"
#include "editor/pick_list.h"
#include "editor/tests/editor_fixture.h"
#include "hierarchy/file_sets.h"
#include "hierarchy/hierarchy_record.h"
#include "hierarchy/model.h"
#include "hierarchy/suite_paths.h"

namespace {

// These tests follow the save step by step: one step per tick of the
// dialog's timer.
class Save : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        save_tick_budget_ms = 0;
    }
    void TearDown() override {
        save_tick_budget_ms = 40;
        EditorTest::TearDown();
    }
};


// Every stored record of the hierarchy, in key-1 order.
std::vector<std::string> stored_records(const std::string& name) {
    std::vector<std::string> out;
    char message[kSuiteMessageSize];
    EXPECT_EQ(set_up_suite_paths(message), 0) << message;
    user_hierarchy_file_set.tfilno = -1;
    const COUNT rc = open_file_set(&user_hierarchy_file_set);
    EXPECT_EQ(rc, 0);
    if (rc != 0) return out;
    unsigned char prefix[36] = {};
    std::memcpy(prefix, name.data(), name.size());
    hierarchy_record r;
    const COUNT key1 = static_cast<COUNT>(user_hierarchy_file_set.tfilno + 1);
    for (COUNT rc = FRSSET(key1, prefix, r.bytes, 36); rc == 0; rc = NXTSET(key1, r.bytes))
        out.emplace_back(reinterpret_cast<const char*>(r.bytes), sizeof r.bytes);
    CLIFIL(&user_hierarchy_file_set);
    return out;
}

// Lets the save dialog's timer run until the dialog has gone.
void run_save() {
    for (int i = 0; i < 200 && headless::find_window("Save") != NULL_WIN; ++i) headless::advance(50);
}

TEST_F(Save, SavingTheLoadedHierarchyWritesTheSameRecordsAndExits) {
    const std::vector<std::string> before = stored_records("PO850");
    ASSERT_GT(before.size(), 20u);
    run({}, [&] {
        open_stored("PO850");
        hierarchy_modified = 1;
        headless::expect_ask("Hierarchy PO850 has been modified.", 0);   // Save
        headless::menu(task_window(), TASK_EXIT);
        XI_OBJ dialog = xi_win_to_itf(headless::find_window("Save"));
        ASSERT_TRUE(xi_itf_alive(dialog));
        headless::advance(50);
        EXPECT_EQ(xi_get_text(xi_get_obj(dialog, 443)), "Preparing To Save PO850");
        headless::advance(50);
        EXPECT_EQ(xi_get_text(xi_get_obj(dialog, 443)), "Saving Header Record");
        headless::advance(50);
        headless::advance(50);
        EXPECT_EQ(xi_get_text(xi_get_obj(dialog, 443)), "Saving ST");
        run_save();
    });
    EXPECT_FALSE(gui_window_alive(task_window()));   // the after-action ended the program
    EXPECT_FALSE(exists(lock_file()));
    EXPECT_FALSE(exists(checkpoint_file()));
    EXPECT_EQ(hierarchy_modified, 0);
    const std::vector<std::string> after = stored_records("PO850");
    ASSERT_EQ(after.size(), before.size());
    // The same records in the same order.  A segment that starts a loop is
    // loaded with repeats of 1 (the loop carries the repeat), so segment
    // records are compared up to their repeats.
    for (size_t i = 0; i < before.size(); ++i) {
        const bool segment = before[i].substr(124, 2) == "01" && before[i][143] == 'C';
        if (segment)
            EXPECT_EQ(after[i].substr(0, 144), before[i].substr(0, 144)) << "record " << i;
        else
            EXPECT_EQ(after[i], before[i]) << "record " << i;
    }
}

// The last percentage drawn into the Save dialog's window.
std::string shown_percent(WINDOW win) {
    std::string last;
    for (const toolkit::DrawOp& op : headless::drawing(win))
        if (op.kind == toolkit::DrawKind::Text) last = op.text;
    return last;
}

TEST_F(Save, TheProgressStaysShownWhenTheDialogIsRepainted) {
    run({}, [&] {
        open_stored("PO850");   // 12 segments
        hierarchy_modified = 1;
        save_hierarchy(0);
        const WINDOW win = headless::find_window("Save");
        ASSERT_NE(win, NULL_WIN);
        headless::advance(50);   // open
        headless::repaint(win);
        EXPECT_EQ(shown_percent(win), "");   // nothing drawn yet
        headless::advance(50);   // the stored copy deleted
        EXPECT_EQ(shown_percent(win), "  0 %");
        headless::advance(50);   // header
        headless::advance(50);   // the first segment
        EXPECT_EQ(shown_percent(win), "  8 %");
        headless::repaint(win);
        EXPECT_EQ(shown_percent(win), "  8 %");
        run_save();
        EXPECT_EQ(hierarchy_modified, 0);
        headless::menu(task_window(), TASK_EXIT);
    });
}

// With its real-time budget a tick saves as many segments as fit in it: a
// small hierarchy is written by the first tick and ended by the second,
// and what it stores is what the step-by-step save stores.
using SaveInFewTicks = EditorTest;

TEST_F(SaveInFewTicks, OneTickWritesEverySegmentThatFitsAndTheNextEndsTheSave) {
    const std::vector<std::string> before = stored_records("PO850");
    run({}, [&] {
        open_stored("PO850");
        hierarchy_modified = 1;
        save_hierarchy(0);
        XI_OBJ dialog = xi_win_to_itf(headless::find_window("Save"));
        ASSERT_TRUE(xi_itf_alive(dialog));
        save_tick_budget_ms = 60000;
        headless::advance(50);
        save_tick_budget_ms = 40;
        const hierarchy_segment& last = *current_hierarchy->segments[segment_count - 1];
        EXPECT_EQ(xi_get_text(xi_get_obj(dialog, 443)), std::string("Saving ") + last.name);
        EXPECT_EQ(shown_percent(xi_get_window(dialog)), "100 %");
        EXPECT_EQ(hierarchy_modified, 1);   // not ended yet
        headless::advance(50);
        EXPECT_FALSE(xi_itf_alive(dialog));
        EXPECT_EQ(hierarchy_modified, 0);
        headless::menu(task_window(), TASK_EXIT);
    });
    EXPECT_EQ(stored_records("PO850").size(), before.size());
}

TEST_F(Save, SaveWithCloseLeavesNoHierarchyAndTheTimeLine) {
    run({}, [&] {
        open_stored("ORDERS-FLAT");
        hierarchy_modified = 1;
        save_hierarchy(PROMPT_CLOSE);
        run_save();
        EXPECT_EQ(current_hierarchy, nullptr);
        EXPECT_EQ(hierarchy_modified, 0);
        EXPECT_EQ(testsupport::read_file(lock_file()).size(), 26u);
        EXPECT_FALSE(exists(checkpoint_file()));
        headless::menu(task_window(), TASK_EXIT);
    });
}

TEST_F(Save, AHierarchyTooLargeToStoreIsRefusedAndTheStoredCopyKept) {
    const std::vector<std::string> before = stored_records("PO850");
    run({}, [&] {
        open_stored("PO850");
        // 10,000 more data records than the sequence numbers can hold.
        hierarchy_segment* s = current_hierarchy->segments[0];
        for (int i = 0; i < 10000; ++i) {
            hierarchy_element* e = new_hierarchy_element(current_hierarchy);
            e->name = copy_hierarchy_text(current_hierarchy, "X");
            e->element_class = 'D';
            append_element_node(0, e);
            if (s->element_count >= kMaxModelEntries) s = current_hierarchy->segments[s == current_hierarchy->segments[0] ? 1 : 2];
        }
        hierarchy_modified = 1;
        headless::expect_ask("Hierarchy PO850 has been modified.", 0);
        headless::menu(task_window(), TASK_EXIT);
        // Why first, with the limit; then the save's own error box.
        headless::expect_note("Hierarchy PO850 needs " + std::to_string(before.size() + 10000) +
                              " records; a stored hierarchy can hold at most 10000.");
        headless::expect_error("Error in save of hierarchy PO850.");
        run_save();
        EXPECT_TRUE(gui_window_alive(task_window()));   // a failed save does not end the program
        EXPECT_EQ(hierarchy_modified, 1);
        EXPECT_TRUE(exists(checkpoint_file()));
        headless::expect_ask("Hierarchy PO850 has been modified.", 2);
        headless::menu(task_window(), TASK_EXIT);
    });
    EXPECT_EQ(stored_records("PO850"), before);
}

TEST_F(Save, AWriteThatFailsAfterTheDeletionPutsTheStoredCopyBack) {
    const std::vector<std::string> before = stored_records("PO850");
    run({}, [&] {
        open_stored("PO850");
        hierarchy_modified = 1;
        save_hierarchy(PROMPT_CLOSE);
        headless::advance(50);   // open
        headless::advance(50);   // the stored copy deleted
        // Something else takes the header record's key before it is written.
        hierarchy_record r;
        std::memcpy(r.bytes, before[0].data(), sizeof r.bytes);
        ASSERT_EQ(ADDREC(user_hierarchy_file_set.tfilno, r.bytes), 0);
        headless::expect_error();   // the failed header write
        headless::expect_error("Error in save of hierarchy PO850.");
        run_save();
        ASSERT_NE(current_hierarchy, nullptr);   // no close after a failed save
        EXPECT_EQ(hierarchy_modified, 1);
        headless::expect_ask("Hierarchy PO850 has been modified.", 2);
        headless::menu(task_window(), TASK_EXIT);
    });
    EXPECT_EQ(stored_records("PO850"), before);
}

TEST_F(Save, RecordsTheDiskRefusesWhenTheDatabaseClosesFailTheSave) {
    const std::vector<std::string> before = stored_records("PO850");
    run({}, [&] {
        open_stored("PO850");
        // Enough new records that the data file has to grow.
        for (int i = 0; i < 200; ++i) {
            hierarchy_element* e = new_hierarchy_element(current_hierarchy);
            e->name = copy_hierarchy_text(current_hierarchy, "X");
            e->element_class = 'D';
            append_element_node(static_cast<COUNT>(i % 4), e);
        }
        hierarchy_modified = 1;
        save_hierarchy(PROMPT_CLOSE);
        // Open, delete the stored copy, the header and the 12 segments: the
        // new records are in the engine's buffers, the file has not grown.
        for (int tick = 0; tick < 15; ++tick) headless::advance(50);
        {
            struct stat data {};
            ASSERT_EQ(::stat((working_ + "uqdv.dat").c_str(), &data), 0);
            // The disk is full now: the data file cannot grow.
            file_size_limit full(static_cast<rlim_t>(data.st_size));
            ASSERT_TRUE(full.ok());
            headless::expect_error();   // the close that could not write
            headless::expect_error("Error in save of hierarchy PO850.");
            run_save();
        }
        ASSERT_NE(current_hierarchy, nullptr);   // no close after a failed save
        EXPECT_EQ(hierarchy_modified, 1);
        // With room on the disk again the next Save stores it whole.
        save_hierarchy(0);
        run_save();
        EXPECT_EQ(hierarchy_modified, 0);
        headless::menu(task_window(), TASK_EXIT);
    });
    EXPECT_EQ(stored_records("PO850").size(), before.size() + 200);
}

TEST_F(Save, SaveAsRefusesEmptyAndStoredNamesThenSavesUnderTheNewName) {
    run({}, [&] {
        open_stored("PO850");
        hierarchy_origin = HIERARCHY_ORIGIN_MASTER;
        hierarchy_modified = 1;
        headless::expect_ask("Hierarchy PO850 has been modified.", 0);   // "Save As"
        do_task_command(TASK_CLOSE);
        XI_OBJ dialog = xi_win_to_itf(headless::find_window("Save Hierarchy As"));
        ASSERT_TRUE(xi_itf_alive(dialog));
        EXPECT_EQ(hierarchy_origin, HIERARCHY_ORIGIN_LOADED);
        XI_OBJ field = xi_get_obj(dialog, 426);
        XI_OBJ save_button = xi_get_obj(dialog, 427);

        headless::expect_note("A hierarchy name must be specified.");
        headless::click(save_button);
        headless::type(field, "OR:DERS96");   // ':' is refused with a beep
        EXPECT_EQ(xi_get_text(field), "ORDERS96");
        EXPECT_EQ(headless::beeps(), 1);
        headless::expect_note("Hierarchy ORDERS96 already defined. Select a unique name.");
        headless::click(save_button);
        EXPECT_EQ(xi_get_text(field), "");
        headless::type(field, "orders96");    // names compare exactly
        headless::click(save_button);
        EXPECT_FALSE(xi_itf_alive(dialog));
        EXPECT_STREQ(current_hierarchy->name, "orders96");
        EXPECT_EQ(testsupport::read_file(lock_file()).substr(26), "orders96\r\n");
        run_save();
        EXPECT_EQ(current_hierarchy, nullptr);   // the Close that asked
        headless::menu(task_window(), TASK_EXIT);
    });
    EXPECT_EQ(stored_records("orders96").size(), stored_records("PO850").size());
}

}  // namespace
