// The header information dialog: the enabling by format, the format chosen
// for a new hierarchy, the derived values, storing and confirming per mode,
// and Close in the new-hierarchy mode.
#include "editor/header_dialog.h"
#include "editor/pick_list.h"
#include "editor/tests/data_side_fixture.h"

namespace {

// Opens the header dialog on a hierarchy held in memory and checks which fields it enables, which
// values it derives and what confirming or closing does to current_hierarchy. The dialog works
// directly on that global, so a test prepares the hierarchy first and then opens the dialog with a
// mode. The mode decides where a confirmation leads and whether Close asks before discarding.
// Tests that start without a format pick one from the list; the others get theirs from
// make_hierarchy.
class HeaderDialog : public DataSideTest {
protected:
    // Reads the window slot anew on every call, so it turns false once the dialog has closed; the
    // tests rely on that.
    XI_OBJ dialog() { return editor_window_itf[SLOT_HEADER_DIALOG]; }
    XI_OBJ item(int16_t cid) { return xi_get_obj(dialog(), cid); }
    // The cids of the enabled labels, fields and the Hierarchy button.
    std::string enabled_objects() {
        // Walks the cids in ascending order, passes over numbers that have no object and puts a
        // space after each hit. Expected strings therefore end in a space, as in "305 306 ".
        std::string s;
        for (int16_t cid = HD_FORMAT_LABEL; cid <= HD_HIERARCHY; ++cid)
            if (item(cid) && enabled(item(cid))) s += std::to_string(cid) + " ";
        return s;
    }
    // Leaves format_type at 0, which makes the dialog ask for the format first. The name, version
    // and standard letter must be set before the dialog opens, as its title and derived fields
    // come from them.
    void new_empty_hierarchy() {
        current_hierarchy = new_hierarchy_header();
        std::strcpy(current_hierarchy->name, "NEWONE");
        std::strcpy(current_hierarchy->version, "003040");
        current_hierarchy->standard_letter = 'X';
        hierarchy_origin = HIERARCHY_ORIGIN_NEW;
        set_display_nouns(0);
        open_header_dialog(HEADER_FOR_NEW_HIERARCHY);
    }
    // Index 0 is Flat File and 1 is EDI, which the two checks on the list pin down. If no list
    // opens, the fatal assertion leaves only this helper and the calling test goes on.
    void choose_format(int index) {
        headless::click_pick_button(item(HD_FORMAT));
        XI_OBJ list = xi_get_obj(newest_pick_list(), kPickListCid);
        ASSERT_TRUE(list);
        EXPECT_EQ(xi_list_cell_text(list, 0, 0), "Flat File");
        EXPECT_EQ(xi_list_cell_text(list, 1, 0), "EDI");
        headless::select_row(list, index);
    }
};

TEST_F(HeaderDialog, ANewHierarchyChoosesItsFormatFirst) {
    new_empty_hierarchy();
    ASSERT_TRUE(dialog());
    EXPECT_EQ(title(editor_window_win[SLOT_HEADER_DIALOG]), "NEWONE Header Information");
    // Before a format is chosen, just the format label and its field can be used.
    EXPECT_EQ(enabled_objects(), "305 306 ");
    EXPECT_EQ(text(item(HD_DELIMITER)), "*");
    EXPECT_EQ(text(item(HD_ENVELOPE)), "");
    const WINDOW win = editor_window_win[SLOT_HEADER_DIALOG];
    EXPECT_EQ(menu_state(win), "1263 1266");
    choose_format(1);
    EXPECT_EQ(current_hierarchy->format_type, 'E');
    EXPECT_EQ(text(item(HD_FORMAT)), "EDI");
    EXPECT_EQ(text(item(HD_VERSION)), "003040");
    // The envelope was empty until the format was chosen and now follows from the standard letter
    // 'X'.
    EXPECT_EQ(text(item(HD_ENVELOPE)), "X");
    // Version and envelope are shown only; the format cannot be changed any more.
    EXPECT_EQ(enabled_objects(), "307 308 309 310 311 313 314 321 ");
    EXPECT_EQ(xi_get_focus(dialog()), item(HD_DELIMITER));
    EXPECT_EQ(hierarchy_modified, 1);
}

// The keys reach the dialog's window, which hands them to its open list.
TEST_F(HeaderDialog, TheFormatIsChosenWithTheKeyboard) {
    new_empty_hierarchy();
    const WINDOW win = editor_window_win[SLOT_HEADER_DIALOG];
    headless::click_pick_button(item(HD_FORMAT));
    ASSERT_EQ(open_pick_list_count(), 1);
    // Escape goes to the dialog's window while a list is open. It must be used up by the list: the
    // dialog stays and the format is still unset.
    headless::key(win, K_ESC);  // closes the list only
    EXPECT_EQ(open_pick_list_count(), 0);
    ASSERT_TRUE(dialog());
    EXPECT_EQ(text(item(HD_FORMAT)), "");
    EXPECT_EQ(current_hierarchy->format_type, 0);
    headless::click_pick_button(item(HD_FORMAT));
    headless::key(win, K_DOWN);
    headless::key(win, K_DOWN);  // at the last entry nothing moves
    headless::key(win, K_ENTER);
    EXPECT_EQ(open_pick_list_count(), 0);
    EXPECT_EQ(text(item(HD_FORMAT)), "EDI");
    EXPECT_EQ(current_hierarchy->format_type, 'E');
    EXPECT_EQ(enabled_objects(), "307 308 309 310 311 313 314 321 ");
    EXPECT_EQ(xi_get_focus(dialog()), item(HD_DELIMITER));
    // Enter chose the entry and pressed nothing else: the dialog stays.
    EXPECT_TRUE(dialog());
}

TEST_F(HeaderDialog, FlatFileSetsTheDestinationAndTheEnvelope) {
    new_empty_hierarchy();
    // A different value is put in first, so that "SYSTEM" below can only come from choosing the
    // format.
    std::strcpy(current_hierarchy->destination, "ELSEWHERE");
    choose_format(0);
    EXPECT_EQ(current_hierarchy->format_type, 'F');
    EXPECT_STREQ(current_hierarchy->destination, "SYSTEM");
    EXPECT_EQ(text(item(HD_DESTINATION)), "SYSTEM");
    // The standard letter is 'X' here too, but for a flat file the format decides the designator.
    EXPECT_STREQ(current_hierarchy->envelope_designator, "F");
    EXPECT_EQ(enabled_objects(), "307 308 317 318 319 320 321 ");
    // The queue file is required.
    headless::expect_error("The Queue File field for Flat File hierarchies must have a value.");
    headless::click(item(HD_HIERARCHY));
    ASSERT_TRUE(dialog());
    // The trailing blanks are there on purpose; the stored queue file must come out as "OUTQ".
    retype(item(HD_QUEUE), "OUTQ  ");
    header_dialog_mode = HEADER_FROM_SEGMENT_SIDE;  // confirm without opening the segment window
    headless::click(item(HD_HIERARCHY));
    EXPECT_FALSE(dialog());
    EXPECT_STREQ(current_hierarchy->queue_file, "OUTQ");
}

TEST_F(HeaderDialog, TheEnvelopeDesignatorFollowsTheStandard) {
    struct Case {
        char letter;
        // The designator is the standard letter in upper case, so 'x' gives "X", and 'q' shows
        // that other letters are carried over in the same way.
        const char* designator;
    } const cases[] = {{'X', "X"}, {'E', "E"}, {'U', "U"}, {'x', "X"}, {'q', "Q"}};
    for (const Case& c : cases) {
        make_hierarchy('E');
        current_hierarchy->standard_letter = c.letter;
        open_header_dialog(HEADER_FROM_SEGMENT_SIDE);
        // Checked straight after opening, with nothing confirmed: the dialog writes the derived
        // value into the hierarchy as it opens.
        EXPECT_STREQ(current_hierarchy->envelope_designator, c.designator) << c.letter;
        EXPECT_EQ(text(item(HD_ENVELOPE)), c.designator);
        close_hierarchy();
    }
}

TEST_F(HeaderDialog, TheDelimiterIsNeverEmptyAndBlanksAreCut) {
    make_hierarchy('E');
    open_data_side();
    open_header_dialog(HEADER_FROM_DATA_SIDE);
    EXPECT_EQ(text(item(HD_DELIMITER)), "*");
    EXPECT_STREQ(current_hierarchy->format_delimiter, "*");
    // A Transaction Set ID is required for EDI.
    headless::expect_error("The Transaction Set ID field for EDI hierarchies must have a value.");
    headless::click(item(HD_HIERARCHY));
    retype(item(HD_TSID), "850   ");
    retype(item(HD_FGID), "PO");
    headless::click(item(HD_DELIMITER));
    // The text is emptied directly, so the Backspace that follows has nothing to delete and still
    // has to set the modified flag. The flag is cleared in between because the typing above may
    // have set it.
    xi_set_text(item(HD_DELIMITER), "");
    hierarchy_modified = 0;
    headless::key(editor_window_win[SLOT_HEADER_DIALOG], K_BACKSPACE);
    EXPECT_EQ(hierarchy_modified, 1);  // any key marks the hierarchy
    // Hidden by hand, so that finding the window visible at the end proves that confirming in this
    // mode shows it again.
    gui_show_window(editor_window_win[SLOT_DATA_WINDOW], false);
    headless::click(item(HD_HIERARCHY));
    EXPECT_FALSE(dialog());
    EXPECT_STREQ(current_hierarchy->transaction_set_id, "850");
    EXPECT_STREQ(current_hierarchy->functional_group_id, "PO");
    // The field was empty when confirmed, so the "*" was put back on storing.
    EXPECT_STREQ(current_hierarchy->format_delimiter, "*");
    EXPECT_EQ(current_hierarchy->format_type, 'E');
    // Mode 2 shows the data side again.
    EXPECT_TRUE(gui_window_visible(editor_window_win[SLOT_DATA_WINDOW]));
    EXPECT_TRUE(gui_window_enabled(editor_window_win[SLOT_DATA_CONTROLS]));
}

TEST_F(HeaderDialog, CloseOfANewHierarchyDiscardsItWithoutAsking) {
    new_empty_hierarchy();
    // The flag is set so that the missing question comes from the new-hierarchy mode and not from
    // an unmodified hierarchy.
    hierarchy_modified = 1;
    EXPECT_TRUE(headless::menu(editor_window_win[SLOT_HEADER_DIALOG], MENU_CLOSE));
    EXPECT_EQ(current_hierarchy, nullptr);
    EXPECT_EQ(hierarchy_modified, 0);
    EXPECT_FALSE(dialog());
}

TEST_F(HeaderDialog, CloseOfAnOpenHierarchyAsksToSave) {
    make_hierarchy('E');
    // EDI requires this id; filling it in keeps the required-field error out of the test.
    std::strcpy(current_hierarchy->transaction_set_id, "850");
    hierarchy_modified = 1;
    open_header_dialog(HEADER_FROM_SEGMENT_SIDE);
    // With Cancel as the answer the Close must change nothing: the hierarchy and the dialog are
    // both still there.
    headless::expect_ask("Hierarchy TEST has been modified.", 1);  // Cancel
    EXPECT_TRUE(headless::menu(editor_window_win[SLOT_HEADER_DIALOG], MENU_CLOSE));
    EXPECT_NE(current_hierarchy, nullptr);
    EXPECT_TRUE(dialog());
}

}  // namespace
