// The data window: buttons, labels, selection, double clicks, the enabling
// of the data side, the menu and the commit before commands.
#include "editor/tests/data_side_fixture.h"

namespace {

// Checks that what the data side shows and what the editor's globals say stay in step while
// elements are selected, edited and left. A test builds a hierarchy in memory, opens the data side
// on it, sends clicks, typed text or menu commands, and then reads both the window objects and
// current_element, current_component and multi_select. The hierarchy has to be complete before
// open_data_side, because the buttons are made from it. Most tests start from open_edi, so their
// row numbers, ids and positions depend on the order and values of its add calls.
class DataWindow : public DataSideTest {
protected:
    // BEG with its tag, a mandatory element, an optional one with a
    // description and a composite of two components.
    void open_edi(COUNT origin = HIERARCHY_ORIGIN_LOADED) {
        make_hierarchy('E', origin);
        tag();
        add("373", 'M', "DT", 1);
        add("324", 'O', "AN", 3, "Purchase Order Number");
        // The composite's pointer is passed to the next two add calls, which puts 355 and 1018
        // under C001 instead of in the segment. The segment therefore has four rows: BEG at 0, 373
        // at 1, 324 at 2 and C001 at 3.
        hierarchy_element* c = add("C001", 'O', "C", 6);
        add("355", 'M', "ID", 1, "", c);
        add("1018", 'O', "R", 2, "", c);
        open_data_side();
    }
};

TEST_F(DataWindow, OpeningShowsOneButtonPerElementWithItsLabelAndColour) {
    open_edi();
    EXPECT_EQ(title(editor_window_win[SLOT_DATA_WINDOW]), "Beginning Segment");
    ASSERT_TRUE(row(3));
    // Four rows, not six: the two components of C001 get no button in this window.
    EXPECT_FALSE(row(4));
    EXPECT_EQ(text(row(0)), "\"BEG\"");
    EXPECT_EQ(text(row(2)), "(324) Purchase Order Number");
    EXPECT_EQ(xi_get_fore_color(row(1)), 0x01FF0000u);  // mandatory red
    EXPECT_EQ(xi_get_fore_color(row(3)), 0x030000FFu);  // composite blue
    GUI_RECT r{};
    xi_get_def_rect(row(2), &r);
    // The geometry depends on the four elements of open_edi. Row 2 spans 20 to 26 inside a virtual
    // height of 4 + 9 * 4 = 40, so adding an element there means working out the height below
    // again.
    EXPECT_EQ(r.top, 20);
    EXPECT_EQ(r.bottom, 26);
    EXPECT_EQ(r.right, 480);
    EXPECT_EQ(segment()->elements[2]->button_key, 23);
    int height = 0, width = 0;
    xi_get_virtual_extent(data_window(), &height, &width);
    EXPECT_EQ(height, 4 + 9 * 4);
    EXPECT_EQ(title(editor_window_win[SLOT_DATA_CONTROLS]), "Element Controls");
    EXPECT_EQ(controls_state(), "A+ D- I- B+");
}

TEST_F(DataWindow, AFlatFileLabelIsTheNameAlone) {
    make_hierarchy('F');
    add("AMOUNT", 'O', "N2", 0, "Total amount");
    open_data_side();
    // The element has a description, yet the label leaves it out; an EDI element shows its id in
    // parentheses followed by the description.
    EXPECT_EQ(text(row(0)), "AMOUNT");
    EXPECT_EQ(title(editor_window_win[SLOT_DATA_CONTROLS]), "Field Controls");
    EXPECT_EQ(text(control(DC_BACK)), "Records");
}

TEST_F(DataWindow, SelectingAndDeselectingOneElement) {
    open_edi();
    headless::click(row(2));
    EXPECT_TRUE(xi_is_checked(row(2)));
    // With a single selection current_element is the zero-based row, and -1 stands for no
    // selection.
    EXPECT_EQ(current_element, 2);
    EXPECT_EQ(controls_state(), "A+ D+ I+ B+");
    EXPECT_EQ(title(editor_window_win[SLOT_DATA_ATTRIBUTES]), "324 Attributes");
    EXPECT_TRUE(gui_window_enabled(editor_window_win[SLOT_DATA_ATTRIBUTES]));
    // The data window and its controls must offer the same commands, so one expected list serves
    // for both.
    for (WINDOW w : {editor_window_win[SLOT_DATA_WINDOW], editor_window_win[SLOT_DATA_CONTROLS]})
        EXPECT_EQ(menu_state(w), "1262 1263 1264 1265 1266 1268 1271 1272 1273 1274");

    // Another element replaces the selection.
    headless::click(row(1));
    EXPECT_FALSE(xi_is_checked(row(2)));
    EXPECT_EQ(current_element, 1);

    // The only selected element again: nothing selected.
    headless::click(row(1));
    EXPECT_FALSE(xi_is_checked(row(1)));
    EXPECT_EQ(current_element, -1);
    EXPECT_EQ(title(editor_window_win[SLOT_DATA_ATTRIBUTES]), "Attributes");
    EXPECT_FALSE(gui_window_enabled(editor_window_win[SLOT_DATA_ATTRIBUTES]));
    EXPECT_EQ(controls_state(), "A+ D- I- B+");
    EXPECT_EQ(menu_state(editor_window_win[SLOT_DATA_WINDOW]), "1262 1263 1264 1265 1266 1268");
}

TEST_F(DataWindow, ShiftSelectionDownToNoneLeavesNothingSelected) {
    open_edi();
    headless::click(row(1));
    headless::click(row(2), true);
    // In a multiple selection current_element holds a count, not a row. Code that indexes elements
    // with it has to look at multi_select first.
    EXPECT_EQ(current_element, 2);  // the number selected
    EXPECT_EQ(multi_select, 1);
    EXPECT_EQ(controls_state(), "A- D+ I- B-");
    EXPECT_EQ(menu_state(editor_window_win[SLOT_DATA_WINDOW]), "1262 1263 1264 1265 1266 1268 1276");
    EXPECT_FALSE(gui_window_enabled(editor_window_win[SLOT_DATA_ATTRIBUTES]));
    headless::click(row(1), true);
    // Row 2 is the one still selected, so this 1 is the count; as a row number it would be 2.
    EXPECT_EQ(current_element, 1);
    headless::click(row(2), true);
    // Taking away the last selected element gives -1 and not a count of 0, the same value a plain
    // deselection leaves. The controls and the menu must then match that state too.
    EXPECT_EQ(current_element, -1);
    EXPECT_EQ(controls_state(), "A+ D- I- B+");
    EXPECT_EQ(menu_state(editor_window_win[SLOT_DATA_WINDOW]), "1262 1263 1264 1265 1266 1268");
}

TEST_F(DataWindow, InvertWithEveryElementSelectedLeavesNoneAndClearsTheAttributes) {
    open_edi();
    // Shift clicks also work from an empty selection, counting up from 0 to 4 here.
    for (int i = 0; i < 4; ++i) headless::click(row(i), true);
    EXPECT_EQ(current_element, 4);
    EXPECT_TRUE(headless::menu(editor_window_win[SLOT_DATA_WINDOW], MENU_INVERT_SELECTION));
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(xi_is_checked(row(i)));
    EXPECT_EQ(current_element, -1);
    EXPECT_EQ(text(field(DA_NAME)), "");
    // The title gets its noun back here, while deselecting a single element by a click leaves
    // plain "Attributes".
    EXPECT_EQ(title(editor_window_win[SLOT_DATA_ATTRIBUTES]), "Element Attributes");
    // Inverting a partial selection selects the others and shows the first.
    headless::click(row(1), true);
    EXPECT_TRUE(headless::menu(editor_window_win[SLOT_DATA_WINDOW], MENU_INVERT_SELECTION));
    // One of four was selected, so inverting leaves 4 - 1 = 3. This is again the count, not row 3.
    EXPECT_EQ(current_element, 3);
    EXPECT_FALSE(xi_is_checked(row(1)));
    EXPECT_EQ(text(field(DA_NAME)), "\"BEG\"");
}

TEST_F(DataWindow, ADoubleClickOnAButtonSelectsOnceAndOnTheBackgroundReturns) {
    open_edi();
    // A second plain click on the only selected element would clear it, so the second half of a
    // double click must not count as another click.
    headless::double_click(row(2));
    EXPECT_TRUE(xi_is_checked(row(2)));
    EXPECT_EQ(current_element, 2);
    EXPECT_TRUE(gui_window_visible(editor_window_win[SLOT_DATA_WINDOW]));

    // The point has to miss all buttons, since a double click on a button selects it and keeps the
    // window open.
    headless::double_click_at(editor_window_win[SLOT_DATA_WINDOW], GUI_POINT{300, 600});
    EXPECT_FALSE(gui_window_visible(editor_window_win[SLOT_DATA_WINDOW]));
    EXPECT_FALSE(gui_window_visible(editor_window_win[SLOT_DATA_CONTROLS]));
    EXPECT_FALSE(gui_window_visible(editor_window_win[SLOT_DATA_ATTRIBUTES]));
    EXPECT_FALSE(row(0));
    EXPECT_EQ(current_element, -1);
    EXPECT_EQ(current_component, -1);
    EXPECT_EQ(multi_select, 0);
    EXPECT_FALSE(composite_window());

    // Opening again reuses the windows with fresh buttons and cleared attributes.
    const XI_OBJ itf = data_window();
    open_data_side();
    EXPECT_EQ(data_window(), itf);
    EXPECT_TRUE(gui_window_visible(editor_window_win[SLOT_DATA_WINDOW]));
    EXPECT_TRUE(row(3));
    // Row 2 was selected when the windows were hidden; that selection must not come back with the
    // new buttons.
    EXPECT_FALSE(xi_is_checked(row(2)));
    EXPECT_EQ(text(field(DA_NAME)), "");
}

TEST_F(DataWindow, TheBackButtonGivesTheSameStateAsTheBackgroundDoubleClick) {
    open_edi();
    headless::click(row(3));
    // The composite window has to be open at this point, or the check at the end that it is gone
    // would prove nothing.
    ASSERT_TRUE(composite_window());
    headless::click(control(DC_BACK));
    EXPECT_FALSE(gui_window_visible(editor_window_win[SLOT_DATA_WINDOW]));
    EXPECT_FALSE(row(0));
    EXPECT_EQ(current_element, -1);
    EXPECT_EQ(current_component, -1);
    EXPECT_FALSE(composite_window());
}

TEST_F(DataWindow, SaveIsOffInEveryDataSideWindowOnlyForAnEdiHierarchyNewFromAMaster) {
    open_edi(HIERARCHY_ORIGIN_MASTER);
    headless::click(row(3));  // a composite: its window opens
    for (int slot : {SLOT_DATA_WINDOW, SLOT_DATA_CONTROLS, SLOT_DATA_ATTRIBUTES, SLOT_COMPOSITE_WINDOW}) {
        EXPECT_FALSE(gui_menu_item_enabled(editor_window_win[slot], MENU_SAVE)) << slot;
        EXPECT_TRUE(gui_menu_item_enabled(editor_window_win[slot], MENU_SAVE_AS)) << slot;
    }
    // Two clicks on one component go through further selection changes, after which Save must
    // still be off in the same four windows.
    headless::click(component_row(0));
    headless::click(component_row(0));
    for (int slot : {SLOT_DATA_WINDOW, SLOT_DATA_CONTROLS, SLOT_DATA_ATTRIBUTES, SLOT_COMPOSITE_WINDOW})
        EXPECT_FALSE(gui_menu_item_enabled(editor_window_win[slot], MENU_SAVE)) << slot;
}

TEST_F(DataWindow, SaveStaysOnForAFlatFileNewFromAMaster) {
    // Same origin as in the test before but another format, which shows that the origin alone does
    // not switch Save off.
    make_hierarchy('F', HIERARCHY_ORIGIN_MASTER);
    add("AMOUNT", 'O', "N2", 0);
    open_data_side();
    headless::click(row(0));
    for (int slot : {SLOT_DATA_WINDOW, SLOT_DATA_CONTROLS, SLOT_DATA_ATTRIBUTES})
        EXPECT_TRUE(gui_menu_item_enabled(editor_window_win[slot], MENU_SAVE)) << slot;
}

TEST_F(DataWindow, ARefusedPositionDropsTheMenuCommandAndTheClick) {
    open_edi();
    headless::click(row(2));
    // Between positions 1 and 6, 7 is refused; the command does nothing else.
    retype(field(DA_POSITION), "7");
    EXPECT_TRUE(headless::menu(editor_window_win[SLOT_DATA_WINDOW], MENU_CLOSE));
    EXPECT_EQ(take_message(), "Attribute Error: Invalid EDI position attribute.");
    // Close would have released the hierarchy. The menu call still returns true, so this pointer
    // is what shows that the command was dropped.
    EXPECT_NE(current_hierarchy, nullptr);
    // The field falls back to the stored position, 3, which open_edi gave to element 324.
    EXPECT_EQ(text(field(DA_POSITION)), "3");
    EXPECT_EQ(segment()->elements[2]->edi_position, 3);
    // A typed position that fits is stored by the commit of a click.
    retype(field(DA_POSITION), "4");
    headless::click(row(1));
    EXPECT_EQ(take_message(), "");
    // The limits are the neighbours' positions, 1 for element 373 and 6 for C001, so 4 fits. The
    // commit goes to row 2, the element being left, before row 1 becomes current.
    EXPECT_EQ(segment()->elements[2]->edi_position, 4);
    EXPECT_EQ(current_element, 1);
}

TEST_F(DataWindow, ARefusedCommitKeepsTheSelection) {
    open_edi();
    headless::click(row(2));
    // The maximum is checked when the element is left, not while typing, so the error appears at
    // the click on the next line.
    retype(field(DA_MAX), "0");
    headless::click(row(1));
    EXPECT_EQ(take_message(), "Attribute Error: Maximum length must be greater than or equal to the minimum length.");
    EXPECT_EQ(current_element, 2);
    EXPECT_TRUE(xi_is_checked(row(2)));
    EXPECT_FALSE(xi_is_checked(row(1)));
}

TEST_F(DataWindow, AnEditedDescriptionRelabelsTheButtonAtTheCommit) {
    open_edi();
    headless::click(row(1));
    headless::type(field(DA_DESCRIPTION), "Date");
    // Typing alone marks the hierarchy as modified; the description and the label follow when the
    // click on another row commits the field.
    EXPECT_EQ(hierarchy_modified, 1);
    headless::click(row(2));
    EXPECT_STREQ(segment()->elements[1]->description, "Date");
    EXPECT_EQ(text(row(1)), "(373) Date");
    // Relabelling must leave the colour of a mandatory element as it was.
    EXPECT_EQ(xi_get_fore_color(row(1)), 0x01FF0000u);
}

}  // namespace
