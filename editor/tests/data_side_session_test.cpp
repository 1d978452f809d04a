// The data side on a stored hierarchy of the demo suite: the attributes as
// loaded, edits stored by the commit, an element appended through the
// element dialog from the standard, and the hierarchy saved and opened again.
#include <cstring>

#include "editor/data_attributes.h"
#include "editor/data_controls.h"
#include "editor/data_window.h"
#include "editor/hierarchy_files.h"
#include "editor/pick_list.h"
#include "editor/tests/editor_fixture.h"
#include "hierarchy/model.h"

namespace {

using DataSideSession = EditorTest;


XI_OBJ row(int i) { return xi_get_obj(editor_window_itf[SLOT_DATA_WINDOW], static_cast<int16_t>(1500 + i)); }
XI_OBJ field(int16_t cid) { return xi_get_obj(editor_window_itf[SLOT_DATA_ATTRIBUTES], cid); }
std::string text(XI_OBJ obj) { return xi_get_text(obj); }

TEST_F(DataSideSession, EditsOfTheDataSideAreSavedAndComeBack) {
    // The session runs inside this lambda and ends by choosing Exit from the task menu. A failed
    // ASSERT returns from the lambda only, not from the test around it.
    run({}, [&] {
        open_stored("PO850");
        ASSERT_NE(current_hierarchy, nullptr);
        ASSERT_STREQ(current_hierarchy->segments[1]->name, "BEG");
        current_segment = 1;
        show_data_side();
        EXPECT_EQ(text(row(1)), "(353) Transaction Set Purpose Code");
        headless::click(row(5));
        EXPECT_EQ(text(field(DA_NAME)), "373");
        EXPECT_EQ(text(field(DA_REQ)), "Mandatory");
        EXPECT_EQ(text(field(DA_TYPE)), "Date");
        EXPECT_EQ(text(field(DA_POSITION)), "5");
        EXPECT_EQ(text(field(DA_DEFAULT)), "DEFAULT-ORDER-DATE");
        EXPECT_EQ(text(field(DA_EDIT)), "D:YYMMDD");
        // The composite files of X12 003040 are installed: a data element may become one.
        EXPECT_TRUE(xi_get_attrib(field(DA_COMPOSITE)) & XI_ATR_ENABLED);

        // A default typed for 92 is stored by the commit of the Append button.
        headless::click(row(2));
        headless::click(field(DA_DEFAULT));
        xi_set_text(field(DA_DEFAULT), "");
        headless::type(field(DA_DEFAULT), "NE");
        // The default has been typed but its field never left, so this click has to store it
        // before the dialog opens. The check for "NE" further down depends on that.
        headless::click(xi_get_obj(editor_window_itf[SLOT_DATA_CONTROLS], DC_APPEND));
        XI_OBJ dialog = xi_win_to_itf(headless::find_window("Append Element"));
        ASSERT_TRUE(xi_itf_alive(dialog));
        headless::type(xi_get_obj(dialog, 353), "324");
        headless::click(xi_get_obj(dialog, 361));
        EXPECT_FALSE(xi_itf_alive(dialog));
        hierarchy_segment* beg = current_hierarchy->segments[1];
        ASSERT_EQ(beg->element_count, 7);
        EXPECT_STREQ(beg->elements[2]->default_value, "NE");
        EXPECT_EQ(current_element, 6);
        EXPECT_TRUE(xi_is_checked(row(6)));
        EXPECT_EQ(text(row(6)), "(324) Purchase Order Number");
        // The element before it, at index 5, holds position 5, so the appended one gets 6.
        EXPECT_EQ(beg->elements[6]->edi_position, 6);
        // Only the number 324 was typed; the description and the maximum length come from the
        // standard.
        EXPECT_STREQ(beg->elements[6]->max_length, "22");
        EXPECT_EQ(beg->elements[6]->requirement, 'O');

        // Saved, closed and opened again.
        headless::menu(editor_window_win[SLOT_DATA_WINDOW], MENU_SAVE);
        // Saving goes on while time advances, so the loop steps until the "Save" window is gone.
        // It gives up after 200 steps of 50; an unfinished save then shows in the check of
        // hierarchy_modified. With the flag at 0, Close needs no scripted answer.
        for (int i = 0; i < 200 && headless::find_window("Save") != NULL_WIN; ++i) headless::advance(50);
        EXPECT_EQ(hierarchy_modified, 0);
        headless::menu(editor_window_win[SLOT_DATA_WINDOW], MENU_CLOSE);
        EXPECT_EQ(current_hierarchy, nullptr);
        open_stored("PO850");
        ASSERT_NE(current_hierarchy, nullptr);
        // The old pointer belonged to the hierarchy that was closed, so the segment must be
        // fetched again before it is used.
        beg = current_hierarchy->segments[1];
        ASSERT_EQ(beg->element_count, 7);
        EXPECT_STREQ(beg->elements[2]->default_value, "NE");
        EXPECT_STREQ(beg->elements[6]->name, "324");
        EXPECT_EQ(beg->elements[6]->edi_position, 6);
        headless::menu(task_window(), TASK_EXIT);
    });
}

// Composite on an element named like a composite of the standard brings the
// standard's components; Simple gives them up again.
TEST_F(DataSideSession, CompositeTakesTheComponentsOfTheStandardAndSimpleReleasesThem) {
    run({}, [&] {
        open_stored("PO850");
        ASSERT_NE(current_hierarchy, nullptr);
        ASSERT_STREQ(current_hierarchy->segments[6]->name, "PO1");
        current_segment = 6;
        show_data_side();
        // This pointer is kept through both conversions: the element is changed in place, not
        // replaced by a new one.
        hierarchy_element* e = current_hierarchy->segments[6]->elements[2];
        ASSERT_STREQ(e->name, "212");
        headless::click(row(2));
        headless::click(field(DA_NAME));
        xi_set_text(field(DA_NAME), "");
        headless::type(field(DA_NAME), "C001");
        // The field still has the focus, so the click must first commit the name C001; the
        // components are looked up under that name. With 212 still in place they would not be
        // those of C001.
        headless::click(field(DA_COMPOSITE));
        EXPECT_STREQ(e->name, "C001");
        EXPECT_STREQ(e->data_type, "C");
        ASSERT_EQ(e->component_count, 3);
        EXPECT_STREQ(e->components[0]->name, "355");
        EXPECT_EQ(e->components[0]->requirement, 'M');
        // The composite's own lengths are emptied here, in contrast to the sums that appear when a
        // component's lengths are edited by hand.
        EXPECT_STREQ(e->min_length, "");
        EXPECT_STREQ(e->max_length, "");
        XI_OBJ composite = editor_window_itf[SLOT_COMPOSITE_WINDOW];
        ASSERT_TRUE(xi_itf_alive(composite));
        EXPECT_EQ(text(xi_get_obj(composite, 1502)), "(649) Multiplier");
        EXPECT_EQ(text(row(2)), "(C001) Composite Unit of Measure");

        headless::click(field(DA_SIMPLE));
        EXPECT_EQ(e->component_count, 0);
        EXPECT_STREQ(e->data_type, "");
        // Simple does not bring the former lengths back: the emptied fields are set to 1 and the
        // type stays blank.
        EXPECT_STREQ(e->min_length, "1");
        EXPECT_STREQ(e->max_length, "1");
        EXPECT_FALSE(xi_itf_alive(editor_window_itf[SLOT_COMPOSITE_WINDOW]));
        EXPECT_EQ(text(field(DA_MAX)), "1");
        // Both conversions left the hierarchy modified, so Close asks. Answer 2 discards the
        // changes and the stored PO850 stays as it was.
        headless::expect_ask("Hierarchy PO850 has been modified.", 2);  // close without saving
        headless::menu(editor_window_win[SLOT_DATA_WINDOW], MENU_CLOSE);
        EXPECT_EQ(current_hierarchy, nullptr);
        headless::menu(task_window(), TASK_EXIT);
    });
}

// Without the composite files of its standard and version a data element
// cannot become a composite.
TEST_F(DataSideSession, CompositeIsOffWithoutTheCompositeFiles) {
    for (const char* file : {"comhead.dat", "comhead.idx"})
        ASSERT_EQ(std::remove((dir_.path() + "/dbms/X12/003040/" + file).c_str()), 0) << file;
    run({}, [&] {
        open_stored("PO850");
        ASSERT_NE(current_hierarchy, nullptr);
        current_segment = 1;
        show_data_side();
        headless::click(row(2));
        EXPECT_EQ(text(field(DA_NAME)), "92");
        // Simple stays enabled, which shows that the missing files switch off Composite alone and
        // not the whole choice.
        EXPECT_TRUE(xi_get_attrib(field(DA_SIMPLE)) & XI_ATR_ENABLED);
        EXPECT_FALSE(xi_get_attrib(field(DA_COMPOSITE)) & XI_ATR_ENABLED);
        headless::menu(task_window(), TASK_EXIT);
    });
}

}  // namespace
