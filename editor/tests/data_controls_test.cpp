// Appending, inserting and deleting elements and components: EDI positions,
// columns, list rows, the loop qualifier, the questions and the refusals.
#include "editor/tests/data_side_fixture.h"

namespace {

class DataControls : public DataSideTest {
protected:
    // Builds an EDI segment with its tag at index 0 and position 0, then elements named 101, 102
    // and so on at the given positions. {3, 6, 7} gives row 1 = 101 at 3, row 2 = 102 at 6 and row
    // 3 = 103 at 7, so a row index is one higher than the index in the list.
    void open_edi(std::initializer_list<int> positions) {
        make_hierarchy('E');
        tag();
        int n = 1;
        for (int p : positions) add(std::to_string(100 + n++).c_str(), 'O', "AN", p);
        open_data_side();
    }
    // Every row i has cid 1500 + i, top 4 + 8i and key 7 + 8i, and shows element i.
    void expect_rows_consistent() {
        hierarchy_segment* s = segment();
        for (COUNT i = 0; i < s->element_count; ++i) {
            hierarchy_element* e = s->elements[i];
            EXPECT_EQ(e->button_cid, 1500 + i);
            EXPECT_EQ(e->button, row(i));
            EXPECT_EQ(e->button_key, 7 + 8 * i);
            GUI_RECT r{};
            xi_get_def_rect(row(i), &r);
            EXPECT_EQ(r.top, 4 + 8 * i);
        }
        // The first cid past the end must find nothing, which catches a row left behind by a
        // delete.
        EXPECT_FALSE(row(s->element_count));
        int height = 0, width = 0;
        xi_get_virtual_extent(data_window(), &height, &width);
        // The scrollable height grows by 9 for each element although the rows lie 8 apart: five
        // elements give 4 + 45 = 49, while the last row starts at 36.
        EXPECT_EQ(height, 4 + 9 * s->element_count);
    }
    std::string positions() {
        std::string s;
        for (COUNT i = 0; i < segment()->element_count; ++i) s += std::to_string(segment()->elements[i]->edi_position) + " ";
        return s;
    }
};

TEST_F(DataControls, EdiPositionsOfNewElements) {
    open_edi({3, 6, 7});
    append_element("\"X\"", "");
    EXPECT_EQ(positions(), "0 3 6 7 8 ");
    EXPECT_EQ(current_element, 4);
    EXPECT_TRUE(xi_is_checked(row(4)));
    EXPECT_EQ(hierarchy_modified, 1);
    // Between 3 and 6 the new element takes 5.
    headless::click(row(2));
    headless::click(control(DC_INSERT));  // room before 6: the element dialog would open
    // The last two arguments are the index and the top of the row there, 4 + 8 * 2 = 20. The
    // position is counted back from the element pushed down, 6 - 1 = 5; counting on from the one
    // before would give 4.
    insert_element("\"Y\"", "", 2, 20);
    EXPECT_EQ(positions(), "0 3 5 6 7 8 ");
    EXPECT_EQ(current_element, 2);
    EXPECT_TRUE(xi_is_checked(row(2)));
    EXPECT_FALSE(xi_is_checked(row(3)));
    expect_rows_consistent();
    EXPECT_EQ(text(row(2)), "\"Y\"");
    EXPECT_EQ(text(row(3)), "102");
}

TEST_F(DataControls, NoInsertWhereTheNeighboursLeaveNoPosition) {
    open_edi({3, 4});
    headless::click(row(2));
    // The error is announced before the click, since it comes up while the click is handled.
    // Positions 3 and 4 are adjacent, so nothing fits before row 2.
    headless::expect_error("Unable to Insert at this position.\nThere is no empty EDI position here.");
    const int beeps = headless::beeps();
    headless::click(control(DC_INSERT));
    EXPECT_EQ(headless::beeps(), beeps + 1);
    headless::expect_error("Unable to insert at this position.\nThere is no empty EDI position here.");
    insert_element("\"Y\"", "", 2, 20);
    EXPECT_EQ(positions(), "0 3 4 ");
    expect_rows_consistent();
}

TEST_F(DataControls, TheSegmentTagIsNeitherDeletedNorPrecededInEdi) {
    open_edi({1, 2});
    headless::click(row(0));
    headless::expect_error("Unable to Insert at this position.\nThere is no empty EDI position here.");
    headless::click(control(DC_INSERT));
    headless::click(control(DC_DELETE));
    EXPECT_EQ(take_message(), "Delete Element: An EDI segment tag cannot be deleted.");
    // Nor through the menu, nor within a shift selection.
    EXPECT_TRUE(headless::menu(editor_window_win[SLOT_DATA_WINDOW], MENU_DELETE));
    EXPECT_EQ(take_message(), "Delete Element: An EDI segment tag cannot be deleted.");
    // The selection is now the tag and 101. Delete refuses it as a whole instead of removing 101
    // alone, hence the count of 3 below.
    headless::click(row(1), true);
    headless::click(control(DC_DELETE));
    EXPECT_EQ(take_message(), "Delete Element: An EDI segment tag cannot be deleted.");
    EXPECT_EQ(segment()->element_count, 3);
}

TEST_F(DataControls, FlatFileColumnsOfNewFields) {
    make_hierarchy('F');
    open_data_side();
    // A new field starts one past the end of the field before, or at column 1 when it is the
    // first. A quoted literal is as wide as the text inside its quotes, so "ABC" covers columns 1
    // to 3.
    append_element("\"ABC\"", "");
    hierarchy_element* const* e = segment()->elements;
    EXPECT_EQ(e[0]->start_column, 1);
    EXPECT_EQ(e[0]->end_column, 3);
    append_element("%DATE", "");
    EXPECT_EQ(segment()->elements[1]->start_column, 4);
    EXPECT_EQ(segment()->elements[1]->end_column, 4 + std::atoi(segment()->elements[1]->max_length) - 1);
    append_element("AMOUNT", "Amount");
    EXPECT_EQ(segment()->elements[2]->start_column, segment()->elements[1]->end_column + 1);
    EXPECT_EQ(segment()->elements[2]->end_column, segment()->elements[2]->start_column);
    EXPECT_STREQ(segment()->elements[2]->description, "Amount");
    EXPECT_EQ(text(row(2)), "AMOUNT");
    // Inserting at 0 starts at column 1; in the middle after the field before.
    insert_element("\"QQ\"", "", 0, 4);
    EXPECT_EQ(segment()->elements[0]->start_column, 1);
    EXPECT_EQ(segment()->elements[0]->end_column, 2);
    insert_element("NEW", "", 2, 20);
    // "ABC" is now at index 1 and still ends at column 3, so NEW starts at 4. Inserting "QQ" in
    // front did not move the columns of the fields behind it.
    EXPECT_EQ(segment()->elements[2]->start_column, 4);
    expect_rows_consistent();
}

TEST_F(DataControls, TheLoopQualifierStaysOnItsElement) {
    open_edi({2, 4, 6});
    hierarchy_segment* s = segment();
    // This is an index into the elements, here that of 102, so an insert or delete in front of it
    // has to shift it.
    s->qualifier_element = 2;
    append_string_to_list(&s->qualifier_values, "ZZ", &s->qualifier_capacity, &s->qualifier_count, s);
    insert_element("\"A\"", "", 1, 12);
    // "A" went in at index 1, ahead of 102, so the index goes from 2 to 3. Deleting "A" takes it
    // back to 2 and keeps the qualifier values.
    EXPECT_EQ(s->qualifier_element, 3);
    // The second argument picks the answer: 0 confirms the deletion, 1 declines it. The insert
    // left "A" selected, so its row needs no click.
    headless::expect_ask("Delete element \"A\" ?", 0);
    headless::click(control(DC_DELETE));
    EXPECT_EQ(s->qualifier_element, 2);
    EXPECT_EQ(s->qualifier_count, 1);
    expect_rows_consistent();
    // Deleting the qualifying element drops the qualifiers.
    headless::click(row(2));
    headless::expect_ask("Delete element 102 ?", 0);
    headless::click(control(DC_DELETE));
    EXPECT_EQ(s->qualifier_element, -1);
    EXPECT_EQ(s->qualifier_count, 0);
    EXPECT_EQ(s->qualifier_values, nullptr);
}

TEST_F(DataControls, DeleteQuestionsAndCancel) {
    open_edi({1, 2, 3, 4});
    segment()->elements[2]->requirement = 'M';
    headless::click(row(2));
    headless::expect_ask("Delete Mandatory element 102 ?", 1);
    headless::click(control(DC_DELETE));
    EXPECT_EQ(segment()->element_count, 5);
    EXPECT_EQ(current_element, 2);

    // One element under the shift key.
    headless::click(row(2));  // deselect
    headless::click(row(1), true);
    headless::expect_ask("Delete the selected element ?", 1);
    headless::click(control(DC_DELETE));

    // Three with the shift key, deleted one after the other.
    headless::click(row(2), true);
    headless::click(row(4), true);
    // The rows are 101, 102 and 104; the general question is asked although 102 is mandatory. A
    // delete shifts the rows behind it, so indexes 1, 2 and 4 cannot be used unchanged from front
    // to back. That 103 survives, moved from index 3 to 1, shows the right ones went.
    headless::expect_ask("Delete the 3 elements selected ?", 0);
    headless::click(control(DC_DELETE));
    EXPECT_EQ(segment()->element_count, 2);
    EXPECT_STREQ(segment()->elements[1]->name, "103");
    EXPECT_EQ(current_element, -1);
    EXPECT_EQ(controls_state(), "A+ D- I- B+");
    expect_rows_consistent();
}

TEST_F(DataControls, AppendAfterAShiftDeselectMakesASingleSelection) {
    open_edi({1});
    headless::click(row(1));
    headless::click(row(1), true);  // nothing selected, shift remembered
    append_element("\"X\"", "");
    // Append has to clear the remembered shift mode, or Delete would treat the new row as a shift
    // selection. The question below names "X", which is the wording for a single selection; a
    // shift selection of one is asked about without a name.
    EXPECT_EQ(multi_select, 0);
    EXPECT_EQ(controls_state(), "A+ D+ I+ B+");
    headless::expect_ask("Delete element \"X\" ?", 0);
    headless::click(control(DC_DELETE));
    EXPECT_EQ(segment()->element_count, 2);
}

TEST_F(DataControls, TheHeaderButtonHidesTheDataSide) {
    open_edi({1});
    headless::click(control(DC_HEADER));
    EXPECT_FALSE(gui_window_visible(editor_window_win[SLOT_DATA_WINDOW]));
    EXPECT_FALSE(gui_window_visible(editor_window_win[SLOT_DATA_CONTROLS]));
    EXPECT_FALSE(gui_window_visible(editor_window_win[SLOT_DATA_ATTRIBUTES]));
    ASSERT_TRUE(editor_window_itf[SLOT_HEADER_DIALOG]);
    EXPECT_EQ(title(editor_window_win[SLOT_HEADER_DIALOG]), "TEST Header Information");
}

class Components : public DataSideTest {
protected:
    hierarchy_element* composite = nullptr;
    // The components get positions 1 and 3, which leaves 2 free for an insert, while 99 holds
    // position 2 in the segment itself. The composite is at row 1 in EDI, behind the tag, and at
    // row 0 otherwise; clicking it opens the composite window.
    void open(char format) {
        make_hierarchy(format);
        if (format == 'E') tag();
        composite = add("C040", 'O', "C", 1);
        composite->start_column = 5;
        composite->end_column = 5;
        add("128", 'M', "ID", 1, "Reference", composite);
        add("127", 'O', "AN", 3, "", composite);
        add("99", 'O', "AN", 2);
        open_data_side();
        headless::click(row(format == 'E' ? 1 : 0));
    }
};

TEST_F(Components, SelectingComponentsMovesTheSelectionMark) {
    open('E');
    ASSERT_TRUE(composite_window());
    EXPECT_EQ(title(editor_window_win[SLOT_COMPOSITE_WINDOW]), "C040");
    EXPECT_EQ(text(component_row(0)), "(128) Reference");
    EXPECT_EQ(xi_get_fore_color(component_row(0)), 0x01FF0000u);
    EXPECT_EQ(menu_state(editor_window_win[SLOT_COMPOSITE_WINDOW]), "1263 1264 1265 1266 1268 1271 1272 1273 1274");
    headless::click(component_row(1));
    EXPECT_FALSE(xi_is_checked(row(1)));
    EXPECT_TRUE(xi_is_checked(component_row(1)));
    EXPECT_EQ(current_component, 1);
    EXPECT_EQ(title(editor_window_win[SLOT_DATA_ATTRIBUTES]), "127 Attributes");
    EXPECT_EQ(controls_state(), "A+ D+ I+ B+");
    EXPECT_FALSE(enabled(field(DA_SIMPLE)));
    EXPECT_FALSE(enabled(field(DA_COMPOSITE)));
    // The component's position is checked among the components.
    retype(field(DA_POSITION), "1");
    leave(field(DA_POSITION));
    EXPECT_EQ(take_message(), "Attribute Error: Invalid EDI position attribute.");
    // Position 2 is accepted although element 99 of the segment has it too; 1 was refused because
    // component 128 holds it.
    retype(field(DA_POSITION), "2");
    leave(field(DA_POSITION));
    EXPECT_EQ(composite->components[1]->edi_position, 2);
    // Shift: several components.
    headless::click(component_row(0), true);
    // Both components are selected and their indexes are 0 and 1, so the 2 here is not the index
    // of a component. Do not use it as one while several are selected.
    EXPECT_EQ(current_component, 2);
    EXPECT_EQ(controls_state(), "A- D+ I- B-");
    EXPECT_EQ(menu_state(editor_window_win[SLOT_COMPOSITE_WINDOW]), "1263 1264 1265 1266 1268 1276");
    // Invert with every component selected leaves none and shows the composite.
    EXPECT_TRUE(headless::menu(editor_window_win[SLOT_COMPOSITE_WINDOW], MENU_INVERT_SELECTION));
    EXPECT_EQ(current_component, -1);
    EXPECT_EQ(text(field(DA_NAME)), "C040");
}

TEST_F(Components, LengthsOfAComponentUpdateTheComposite) {
    open('E');
    headless::click(component_row(0));
    // Both components start with lengths 1 to 9, and the edits give 128 lengths 2 to 4. The
    // composite's minimum counts 128 alone, as 127 is optional, and its maximum is 4 + 9 = 13.
    retype(field(DA_MAX), "4");
    leave(field(DA_MAX));
    retype(field(DA_MIN), "2");
    leave(field(DA_MIN));
    EXPECT_STREQ(composite->min_length, "2");   // the mandatory components' minimums
    EXPECT_STREQ(composite->max_length, "13");  // every component's maximum
}

TEST_F(Components, AShiftClickOnAnotherElementClosesTheCompositeWindow) {
    open('E');
    headless::click(row(2), true);
    EXPECT_FALSE(composite_window());
    EXPECT_EQ(current_component, -1);
    EXPECT_EQ(current_element, 2);
}

TEST_F(Components, AppendInsertAndDeleteComponents) {
    open('E');
    headless::click(component_row(1));
    append_component("\"Z\"", "");
    ASSERT_EQ(composite->component_count, 3);
    EXPECT_EQ(composite->components[2]->edi_position, 4);
    EXPECT_EQ(current_component, 2);
    EXPECT_TRUE(xi_is_checked(component_row(2)));
    EXPECT_FALSE(xi_is_checked(component_row(1)));
    EXPECT_FALSE(xi_is_checked(row(1)));
    // The maximum lengths add up: 9 + 9 for the two old components and 1 for the single character
    // of "Z".
    EXPECT_STREQ(composite->max_length, "19");
    insert_component("%TIME", "", 1, 12);
    EXPECT_EQ(composite->components[1]->edi_position, 2);
    // "Z" moved from index 2 to 3, so its button must now be found under cid 1503.
    EXPECT_EQ(component_row(3), composite->components[3]->button);
    EXPECT_EQ(text(component_row(1)), "%TIME");
    headless::expect_ask("Delete element %TIME ?", 0);
    headless::click(control(DC_DELETE));
    EXPECT_EQ(composite->component_count, 3);
    EXPECT_EQ(current_component, -1);
    EXPECT_TRUE(xi_is_checked(row(1)));
    EXPECT_EQ(text(component_row(1)), "127");
    EXPECT_FALSE(component_row(3));
    EXPECT_EQ(controls_state(), "A+ D- I- B+");
}

TEST_F(Components, FlatFileComponentsFollowTheCompositeColumns) {
    open('F');
    composite->components[0]->start_column = 5;
    composite->components[0]->end_column = 6;
    composite->components[1]->start_column = 7;
    composite->components[1]->end_column = 9;
    headless::click(component_row(1));
    append_component("\"AB\"", "");
    EXPECT_EQ(composite->components[2]->start_column, 10);
    EXPECT_EQ(composite->components[2]->end_column, 11);
    // The two characters of "AB" occupy columns 10 and 11, and the composite's end moves with them
    // from 5 to 11.
    EXPECT_EQ(composite->end_column, 11);
    insert_component("X", "", 0, 4);
    // The first component starts at the composite's own start column, not at column 1 as the first
    // field of a segment does.
    EXPECT_EQ(composite->components[0]->start_column, 5);
}

TEST_F(Components, RemovingTheCompositeClosesItsWindow) {
    open('E');
    headless::expect_ask("Delete element C040 ?", 0);
    headless::click(control(DC_DELETE));
    EXPECT_FALSE(composite_window());
    EXPECT_EQ(segment()->element_count, 2);
    // The index has to be reset along with the window, since index 1 now belongs to element 99.
    EXPECT_EQ(composite_element, -1);
}

}  // namespace
