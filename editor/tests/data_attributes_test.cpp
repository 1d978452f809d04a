// The data attribute window: filling, the enabling by item, the keys of the
// Edit Line, the checks and their put-backs, renames, the pick lists and the
// Simple and Composite buttons.
#include "editor/pick_list.h"
#include "editor/tests/data_side_fixture.h"

namespace {

class DataAttributes : public DataSideTest {
protected:
    // Rows and element indexes agree: 0 is the segment tag, 1 a mandatory element at position 3, 2
    // an optional one at 6, 3 a system variable at 7 and 4 a literal at 8. The position and length
    // tests rely on these numbers.
    void open_edi() {
        make_hierarchy('E');
        tag();
        add("373", 'M', "DT", 3);
        add("324", 'O', "R2", 6, "Order");
        add("%DATE", 'O', "DT", 7, "", nullptr, 'V');
        add("\"ABC\"", 'I', "AN", 8, "", nullptr, 'L');
        open_data_side();
    }
    // A flat file has no tag here, so row 0 is already a data element. The fields take columns 1
    // to 10 and 11 to 20 in place of EDI positions.
    void open_flat() {
        make_hierarchy('F');
        hierarchy_element* a = add("NAME", 'O', "AN", 0);
        a->start_column = 1;
        a->end_column = 10;
        hierarchy_element* b = add("CITY", 'O', "AN", 0);
        b->start_column = 11;
        b->end_column = 20;
        open_data_side();
    }
    // Chooses entry `index` of the newest pick list.
    void choose(int index) {
        // The list is looked up at the time of the call, so a pick button must have been clicked
        // first. The index counts from 0.
        XI_OBJ list = xi_get_obj(newest_pick_list(), kPickListCid);
        ASSERT_TRUE(list);
        headless::select_row(list, index);
    }
    // The enabled inputs, as a string of cids.
    std::string enabled_inputs() {
        std::string s;
        // The result follows the order of this list, not the numbers, and each cid ends with a
        // space. The expected strings in the tests must match both.
        for (int16_t cid : {DA_DESCRIPTION, DA_NAME, DA_REQ, DA_TYPE, DA_JUSTIFICATION, DA_SIMPLE, DA_COMPOSITE,
                            DA_POSITION, DA_MIN, DA_MAX, DA_START, DA_END, DA_DEFAULT, DA_EDIT}) {
            XI_OBJ f = field(cid);
            // Some inputs exist in one format only, such as the position in EDI and the columns in
            // a flat file, so a missing field is skipped rather than asked for its state.
            if (f && enabled(f)) s += std::to_string(cid) + " ";
        }
        return s;
    }
};

TEST_F(DataAttributes, FillingShowsTheItem) {
    open_edi();
    // The values are put straight into the element before its row is clicked, because the window
    // reads them when it is filled.
    segment()->elements[2]->default_value = copy_hierarchy_text(current_hierarchy, "100");
    segment()->elements[2]->edit_string = copy_hierarchy_text(current_hierarchy, "N:9.99");
    segment()->elements[2]->justification = 'Z';
    headless::click(row(2));
    EXPECT_EQ(text(field(DA_NAME)), "324");
    EXPECT_EQ(text(field(DA_DESCRIPTION)), "Order");
    EXPECT_EQ(text(field(DA_REQ)), "Optional");
    EXPECT_EQ(text(field(DA_TYPE)), "Decimal Number");  // R2 counts as R
    EXPECT_EQ(text(field(DA_JUSTIFICATION)), "Zero Fill");
    EXPECT_EQ(text(field(DA_POSITION)), "6");
    EXPECT_EQ(text(field(DA_MIN)), "1");
    EXPECT_EQ(text(field(DA_MAX)), "9");
    EXPECT_EQ(text(field(DA_DEFAULT)), "100");
    EXPECT_EQ(text(field(DA_EDIT)), "N:9.99");
    EXPECT_TRUE(xi_is_checked(field(DA_SIMPLE)));
    EXPECT_FALSE(xi_is_checked(field(DA_COMPOSITE)));
    EXPECT_FALSE(field(DA_START));
    headless::click(row(1));
    EXPECT_EQ(text(field(DA_REQ)), "Mandatory");
    // This turns "DT" into "QT", a type without a description. Going to another row and back makes
    // the window fill again, as the change alone does not reach it.
    segment()->elements[1]->data_type[0] = 'Q';
    headless::click(row(2));
    headless::click(row(1));
    EXPECT_EQ(text(field(DA_TYPE)), "<unknown>");
}

TEST_F(DataAttributes, TheFieldsEnabledFollowTheItem) {
    open_edi();
    // Compared with this list, a system variable loses 280, the default, and a literal also loses
    // 261, 265 and 267, the type and the two lengths. 273, the Composite button, is in none of the
    // EDI cases.
    const std::string all_edi = "256 278 258 261 271 272 263 265 267 280 275 ";
    struct Case {
        int row;
        std::string inputs;
    } const cases[] = {
        {0, ""},                                         // the segment tag
        {1, all_edi},                                    // a data element (no composite files)
        {3, "256 278 258 261 271 272 263 265 267 275 "}, // a system variable: no default
        {4, "256 278 258 271 272 263 275 "},             // a literal: no type, lengths or default
    };
    for (const Case& c : cases) {
        headless::click(row(c.row));
        EXPECT_EQ(enabled_inputs(), c.inputs) << "row " << c.row;
    }
    // The tag again after something else: still all disabled.
    headless::click(row(0));
    // The row before this was a literal with most inputs enabled, so filling has to turn inputs
    // off as well as on.
    EXPECT_EQ(enabled_inputs(), "");
    EXPECT_EQ(text(field(DA_NAME)), "\"BEG\"");
}

TEST_F(DataAttributes, AFlatFileDataElementMayBecomeAComposite) {
    open_flat();
    headless::click(row(0));
    // Here 273, the Composite button, is enabled, and 268 and 269, the columns, stand in for the
    // position and the lengths.
    EXPECT_EQ(enabled_inputs(), "256 278 258 261 271 272 273 268 269 280 275 ");
    EXPECT_EQ(text(field(DA_START)), "1");
    EXPECT_EQ(text(field(DA_END)), "10");
    EXPECT_FALSE(field(DA_POSITION));
}

TEST_F(DataAttributes, TabGoesThroughTheTypedFields) {
    for (char format : {'E', 'F'}) {
        SCOPED_TRACE(format);
        if (format == 'E')
            open_edi();
        else {
            // The fixture still holds the EDI hierarchy from the first round, so it is closed
            // before the flat one is made.
            close_hierarchy();
            open_flat();
        }
        headless::click(row(1));
        headless::click(field(DA_DESCRIPTION));
        std::vector<int16_t> order;
        for (int i = 0; i < 7; ++i) {
            // The focus is noted before each Tab, so the first entry is the field that was
            // clicked.
            order.push_back(xi_get_cid(xi_get_focus(attributes())));
            headless::tab(editor_window_win[SLOT_DATA_ATTRIBUTES]);
        }
        // Pick fields and buttons are passed over. EDI has seven stops, with the maximum length,
        // 267, before the minimum, 265; a flat file has six, so its seventh entry shows the wrap
        // to the first.
        const std::vector<int16_t> expected =
            format == 'E' ? std::vector<int16_t>{256, 278, 263, 267, 265, 280, 275}
                          : std::vector<int16_t>{256, 278, 268, 269, 280, 275, 256};
        EXPECT_EQ(order, expected);
    }
}

TEST_F(DataAttributes, TheEditLineTakesAFormatLetterFirst) {
    open_edi();
    headless::click(row(1));
    XI_OBJ edit = field(DA_EDIT);
    headless::type(edit, "x");
    // The first letter is put in upper case and gets its colon at once. The caret must end up
    // behind the colon, at 2, or the next keys would land before it.
    EXPECT_EQ(text(edit), "X:");
    int start = 0, end = 0;
    xi_get_selection(edit, &start, &end);
    EXPECT_EQ(end, 2);
    EXPECT_EQ(hierarchy_modified, 1);
    headless::type(edit, "abc9");
    EXPECT_EQ(text(edit), "X:ABC9");

    xi_set_text(edit, "");
    // The beep count runs on through the test, so it is compared with its value from just before
    // the key.
    const int beeps = headless::beeps();
    headless::type(edit, "7");
    EXPECT_EQ(text(edit), "");
    EXPECT_EQ(headless::beeps(), beeps + 1);
    EXPECT_EQ(take_message(), "Edit Input: Character is not a valid edit format (T, L, D, H, X, P).");
    // Backspace in the empty field is no format letter either, but as an editing key it must bring
    // neither a beep nor the message.
    headless::key(editor_window_win[SLOT_DATA_ATTRIBUTES], K_BACKSPACE);
    EXPECT_EQ(take_message(), "");
    EXPECT_EQ(headless::beeps(), beeps + 1);
}

TEST_F(DataAttributes, ARepaintLeavesTheFieldBeingEditedItsFocus) {
    open_edi();
    headless::click(row(2));
    headless::type(field(DA_POSITION), "5");
    headless::repaint(editor_window_win[SLOT_DATA_ATTRIBUTES]);
    EXPECT_EQ(xi_get_focus(attributes()), field(DA_POSITION));
    // The second key has to continue the same edit after the repaint. The number that results is
    // not between the neighbours at 3 and 7, so the check on leaving shows that the edit was still
    // alive.
    headless::type(field(DA_POSITION), "0");
    leave(field(DA_POSITION));
    EXPECT_EQ(take_message(), "Attribute Error: Invalid EDI position attribute.");
}

TEST_F(DataAttributes, EnterNeverGoesIntoAField) {
    open_edi();
    headless::click(row(1));
    // Enter is dropped without ending the edit, so the B after it still arrives. In the Edit Line
    // below, only the D counts and the colon is added as usual.
    headless::type(field(DA_DESCRIPTION), "A\nB");
    EXPECT_EQ(text(field(DA_DESCRIPTION)), "AB");
    headless::type(field(DA_EDIT), "D\n");
    EXPECT_EQ(text(field(DA_EDIT)), "D:");
}

TEST_F(DataAttributes, PositionsMustLieBetweenTheNeighbours) {
    open_edi();
    headless::click(row(2));  // between 3 and 7
    struct Case {
        const char* typed;
        // The neighbours' own positions are excluded. The refused values come first, while the
        // element still has 6, and the last case brings it back to 6.
        bool accepted;
    } const cases[] = {{"3", false}, {"7", false}, {"4", true}, {"5", true}, {"6", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Read anew for each case, as an accepted one changes it: when "5" is typed the stored
        // position is 4.
        const COUNT before = segment()->elements[2]->edi_position;
        const int beeps = headless::beeps();
        retype(field(DA_POSITION), c.typed);
        leave(field(DA_POSITION));
        if (c.accepted) {
            EXPECT_EQ(take_message(), "");
            EXPECT_EQ(segment()->elements[2]->edi_position, std::atoi(c.typed));
            // An accepted value lets the focus go on to the next field in Tab order, the maximum
            // length, while a refused one brings it back to the position.
            EXPECT_EQ(xi_get_cid(xi_get_focus(attributes())), DA_MAX);
        } else {
            EXPECT_EQ(take_message(), "Attribute Error: Invalid EDI position attribute.");
            EXPECT_EQ(headless::beeps(), beeps + 1);
            EXPECT_EQ(segment()->elements[2]->edi_position, before);
            EXPECT_EQ(text(field(DA_POSITION)), std::to_string(before));
            EXPECT_EQ(xi_get_cid(xi_get_focus(attributes())), DA_POSITION);
        }
    }
}

// A stored value the field cannot show whole, or one the checks would refuse
// (an imported or damaged hierarchy), is neither checked nor changed until
// the user edits it: it must not lock the data side.
TEST_F(DataAttributes, StoredValuesTheChecksWouldRefuseDoNotLockTheWindow) {
    open_edi();
    hierarchy_element* e = segment()->elements[2];
    e->edi_position = 12345;                   // out of order, and wider than the field
    std::strcpy(e->max_length, "123456789");   // wider than the field
    headless::click(row(2));
    EXPECT_NE(text(field(DA_POSITION)), "12345");
    headless::click(field(DA_POSITION));
    // Four Tabs leave the position, the maximum, the minimum and the default in turn, so each
    // check has its chance to complain about the values set above.
    for (int i = 0; i < 4; ++i) headless::tab(editor_window_win[SLOT_DATA_ATTRIBUTES]);
    EXPECT_EQ(take_message(), "");
    headless::click(row(1));
    EXPECT_EQ(take_message(), "");
    EXPECT_EQ(current_element, 1);
    EXPECT_EQ(e->edi_position, 12345);
    EXPECT_STREQ(e->max_length, "123456789");
    // An edit is checked as ever.
    headless::click(row(2));
    // Now the field has been edited and 2 is not above the neighbour's 3. The row change is
    // refused, and the put-back must leave the stored 12345 and not the cut text the field could
    // show.
    retype(field(DA_POSITION), "2");
    headless::click(row(1));
    EXPECT_EQ(take_message(), "Attribute Error: Invalid EDI position attribute.");
    EXPECT_EQ(current_element, 2);
    EXPECT_EQ(e->edi_position, 12345);
}

TEST_F(DataAttributes, LengthsAreCheckedWhenEitherFieldIsLeft) {
    open_edi();
    headless::click(row(1));
    retype(field(DA_MAX), "3");
    leave(field(DA_MAX));
    EXPECT_EQ(take_message(), "");
    EXPECT_STREQ(segment()->elements[1]->max_length, "3");
    // 5 is above the stored maximum of 3, so only the minimum goes back, to 1. The message is
    // worded for the field that was left.
    retype(field(DA_MIN), "5");
    leave(field(DA_MIN));
    EXPECT_EQ(take_message(), "Attribute Error: Minimum length must be less than or equal to the maximum length.");
    EXPECT_EQ(text(field(DA_MIN)), "1");
    EXPECT_EQ(text(field(DA_MAX)), "3");
    EXPECT_STREQ(segment()->elements[1]->min_length, "1");

    headless::click(field(DA_MAX));
    retype(field(DA_MIN), "2");
    // Moving to this field leaves the minimum, and 2 is stored because it is still within 3. The 1
    // typed here then fails against that 2, so only the maximum is put back.
    retype(field(DA_MAX), "1");
    leave(field(DA_MAX));
    EXPECT_EQ(take_message(), "Attribute Error: Maximum length must be greater than or equal to the minimum length.");
    EXPECT_EQ(text(field(DA_MIN)), "2");  // stored when the Length Min field was left
    EXPECT_EQ(text(field(DA_MAX)), "3");
}

TEST_F(DataAttributes, ColumnsAreCheckedTogether) {
    open_flat();
    headless::click(row(1));
    // End column 5 lies before start column 11, so both fields return to the stored 11 and 20.
    // Then 30 is accepted and the start stays as it was.
    retype(field(DA_END), "5");
    leave(field(DA_END));
    EXPECT_EQ(take_message(), "Attribute Error: End column must be greater than or equal to start column.");
    EXPECT_EQ(text(field(DA_START)), "11");
    EXPECT_EQ(text(field(DA_END)), "20");
    retype(field(DA_END), "30");
    leave(field(DA_END));
    EXPECT_EQ(take_message(), "");
    EXPECT_EQ(segment()->elements[1]->end_column, 30);
    EXPECT_EQ(segment()->elements[1]->start_column, 11);
}

TEST_F(DataAttributes, TheEditStringIsCheckedByTheCommit) {
    open_edi();
    headless::click(row(1));
    XI_OBJ edit = field(DA_EDIT);
    headless::type(edit, "t");
    headless::type(edit, "HH");
    headless::click(row(2));
    // No check is made while typing; choosing another row commits the string and stores it.
    EXPECT_EQ(take_message(), "");
    EXPECT_STREQ(segment()->elements[1]->edit_string, "T:HH");

    headless::click(row(1));
    // Setting the text directly goes round the key handling, which would not accept such a first
    // letter, so it is left to the commit to refuse it and keep the row selected.
    xi_set_text(field(DA_EDIT), "Q:1");
    headless::click(row(2));
    EXPECT_EQ(take_message(), "Attribute Error: Invalid edit string.");
    EXPECT_EQ(current_element, 1);
    xi_set_text(field(DA_EDIT), "");
    headless::click(row(2));
    // An empty field is stored as a null pointer, not as an empty string, and it also frees the
    // way to the other row.
    EXPECT_EQ(segment()->elements[1]->edit_string, nullptr);
    EXPECT_EQ(current_element, 2);
}

TEST_F(DataAttributes, RenamingToALiteralOrASystemVariableAndBack) {
    for (char format : {'E', 'F'}) {
        SCOPED_TRACE(format);
        if (format == 'E')
            open_edi();
        else {
            close_hierarchy();
            open_flat();
        }
        hierarchy_element* e = segment()->elements[1];
        e->start_column = 11;
        headless::click(row(1));
        headless::expect_note("Warning - data is now a literal.");
        // The kind of data follows from the name: quotes make it a literal, a leading percent sign
        // a system variable and anything else a plain data element. The note appears when the
        // field is left, so it is expected first.
        retype(field(DA_NAME), "\"HELLO\"");
        leave(field(DA_NAME));
        EXPECT_EQ(e->element_class, 'L');
        // Becoming a literal also overwrites the requirement, the justification and the type,
        // whatever they were before.
        EXPECT_EQ(e->requirement, 'I');
        EXPECT_EQ(e->justification, 'L');
        EXPECT_STREQ(e->data_type, "AN");
        if (format == 'E') {
            // The quotes do not count, so HELLO gives a length of 5 for both limits. In a flat
            // file the end column follows from the start instead: 11 + 5 - 1 = 15.
            EXPECT_STREQ(e->min_length, "5");
            EXPECT_STREQ(e->max_length, "5");
        } else {
            EXPECT_EQ(e->end_column, 15);
        }
        EXPECT_EQ(text(row(1)), "\"HELLO\"");
        // Leaving the field again renames nothing and warns no more.
        headless::click(field(DA_NAME));
        leave(field(DA_NAME));
        headless::expect_note("Warning - data is now a system variable.");
        retype(field(DA_NAME), "%TIME");
        leave(field(DA_NAME));
        EXPECT_EQ(e->element_class, 'V');
        headless::expect_note("Warning - data is no longer a system variable.");
        retype(field(DA_NAME), "100");
        leave(field(DA_NAME));
        EXPECT_EQ(e->element_class, 'D');
        EXPECT_STREQ(e->name, "100");
        // Checked within the loop, so a note that never came is reported under the format that
        // missed it.
        headless::verify_script_done();
    }
}

TEST_F(DataAttributes, AnEmptyNameIsRefused) {
    open_edi();
    headless::click(row(1));
    // This refusal comes as an error box, unlike the attribute checks, whose text is read with
    // take_message. The old name returns to the field and the element is never left without one.
    headless::expect_error("A NULL element name is invalid.");
    retype(field(DA_NAME), "");
    headless::key(editor_window_win[SLOT_DATA_ATTRIBUTES], K_BACKSPACE);
    leave(field(DA_NAME));
    EXPECT_EQ(text(field(DA_NAME)), "373");
    EXPECT_STREQ(segment()->elements[1]->name, "373");
}

TEST_F(DataAttributes, IdentifierAsksFirstWhenThereIsADefault) {
    open_edi();
    hierarchy_element* e = segment()->elements[1];  // mandatory
    e->default_value = copy_hierarchy_text(current_hierarchy, "X1");
    headless::click(row(1));
    headless::click_pick_button(field(DA_REQ));
    headless::expect_ask("Data used as an Identifier cannot have a Default value.", 1);
    // Entry 2 is Identifier and 0 is Mandatory. Answering 1 cancels: the requirement and the
    // default stay, yet the pick list closes all the same, so the second attempt starts from the
    // same state.
    choose(2);
    EXPECT_EQ(text(field(DA_REQ)), "Mandatory");
    EXPECT_EQ(e->requirement, 'M');
    EXPECT_STREQ(e->default_value, "X1");
    EXPECT_EQ(open_pick_list_count(), 0);

    headless::click_pick_button(field(DA_REQ));
    headless::expect_ask("Data used as an Identifier cannot have a Default value.", 0);
    choose(2);
    EXPECT_EQ(e->requirement, 'I');
    // Going ahead removes the default from the element, empties its field and disables it, so that
    // no new one can be typed while the data is an Identifier.
    EXPECT_EQ(e->default_value, nullptr);
    EXPECT_EQ(text(field(DA_DEFAULT)), "");
    EXPECT_FALSE(enabled(field(DA_DEFAULT)));
    EXPECT_EQ(xi_get_fore_color(row(1)), 0x07000000u);
    EXPECT_TRUE(xi_is_checked(row(1)));

    headless::click_pick_button(field(DA_REQ));
    // Going back asks nothing, as no default is left. The field is enabled again but the old value
    // does not return, and the row colour follows the requirement.
    choose(0);
    EXPECT_EQ(e->requirement, 'M');
    EXPECT_TRUE(enabled(field(DA_DEFAULT)));
    EXPECT_EQ(xi_get_fore_color(row(1)), 0x01FF0000u);
}

TEST_F(DataAttributes, DataTypeAndJustificationComeFromTheirPickLists) {
    open_edi();
    hierarchy_element* e = segment()->elements[2];
    headless::click(row(2));
    headless::click_pick_button(field(DA_TYPE));
    choose(1);
    // The pick list shows the long description, while the element stores the short code.
    EXPECT_STREQ(e->data_type, "A");
    EXPECT_EQ(text(field(DA_TYPE)), "Alphabetic String");
    headless::click_pick_button(field(DA_JUSTIFICATION));
    choose(1);
    EXPECT_EQ(e->justification, 'R');
    // Typing into them is refused.
    headless::type(field(DA_JUSTIFICATION), "Q");
    EXPECT_EQ(text(field(DA_JUSTIFICATION)), "Right");
}

TEST_F(DataAttributes, SimpleAndCompositeInAFlatFile) {
    open_flat();
    hierarchy_element* e = segment()->elements[0];
    headless::click(row(0));
    // What was typed is applied before the button shows the element again.
    retype(field(DA_DESCRIPTION), "Customer name");
    headless::click(field(DA_COMPOSITE));
    EXPECT_STREQ(e->description, "Customer name");
    EXPECT_EQ(text(field(DA_DESCRIPTION)), "Customer name");
    EXPECT_STREQ(e->data_type, "C");
    EXPECT_TRUE(xi_is_checked(field(DA_COMPOSITE)));
    EXPECT_FALSE(xi_is_checked(field(DA_SIMPLE)));
    ASSERT_TRUE(composite_window());
    EXPECT_EQ(title(editor_window_win[SLOT_COMPOSITE_WINDOW]), "NAME");
    EXPECT_EQ(hierarchy_modified, 1);
    append_component("SUB", "");
    EXPECT_EQ(e->component_count, 1);
    // Simple does nothing while a component is shown.
    headless::click(field(DA_SIMPLE));
    EXPECT_EQ(e->component_count, 1);
    // Deselecting the only component leaves the window disabled.
    headless::click(component_row(0));
    // The second click on a selected component deselects it. The composite's row stays checked,
    // but the attribute window has no item to show and is disabled.
    EXPECT_EQ(current_component, -1);
    EXPECT_TRUE(xi_is_checked(row(0)));
    EXPECT_EQ(title(editor_window_win[SLOT_DATA_ATTRIBUTES]), "Attributes");
    EXPECT_FALSE(gui_window_enabled(editor_window_win[SLOT_DATA_ATTRIBUTES]));
    // On the composite itself Simple releases the components.
    headless::click(row(0));
    // The row is still checked at this point, and the two clicks end with the composite itself
    // shown, which Simple needs in order to act.
    headless::click(row(0));
    ASSERT_TRUE(composite_window());
    headless::click(field(DA_SIMPLE));
    EXPECT_EQ(e->component_count, 0);
    // Giving up the components also clears the type; the AN the field had before it became a
    // composite is not brought back.
    EXPECT_STREQ(e->data_type, "");
    EXPECT_FALSE(composite_window());
    EXPECT_TRUE(xi_is_checked(field(DA_SIMPLE)));
}

TEST_F(DataAttributes, TheDefaultIsStoredWhenLeftAndCleared) {
    open_edi();
    hierarchy_element* e = segment()->elements[2];
    headless::click(row(2));
    retype(field(DA_DEFAULT), "ABC  ");
    leave(field(DA_DEFAULT));
    // Trailing spaces are cut before the value is stored, so "ABC  " becomes "ABC".
    EXPECT_STREQ(e->default_value, "ABC");
    retype(field(DA_DEFAULT), "");
    // Choosing another row stores the pending text just as leaving the field does, and an empty
    // default becomes a null pointer.
    headless::click(row(1));
    EXPECT_EQ(e->default_value, nullptr);
}

}  // namespace
