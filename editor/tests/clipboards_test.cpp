// The segment clipboard: copies of segments and loops, cuts, and pastes that
// rebuild the loops and lift the loops around the paste point.
#include <string>
#include <vector>

#include "editor/clipboards.h"
#include "editor/loop_qualifiers.h"
#include "editor/tests/data_side_fixture.h"
#include "editor/tests/segment_side_fixture.h"

namespace {

using Clipboards = SegmentSideTest;

// Joins the segment names in hierarchy order, so one comparison checks the count, the order and
// the place of a paste. The space goes before each name but the first, so an empty hierarchy gives
// an empty string.
std::string names() {
    std::string out;
    for (COUNT i = 0; i < segment_count; ++i) out += std::string(i ? " " : "") + current_hierarchy->segments[i]->name;
    return out;
}

// A failed ASSERT returns only from this helper, so the calling test still runs on to its own
// checks. Boxes open while the command runs, so a test must set its expectations for them before
// calling this.
void command(int tag) { ASSERT_TRUE(headless::menu(segment_window_win(), tag)); }

// A click on the start of a loop copies the whole loop, but N2 only ends one, so a single segment
// is taken. Its end mark must not come along, or the pasted N2 would close a loop that nothing
// opens.
TEST_F(Clipboards, TheEndOfALoopIsCopiedAsAPlainSegment) {
    with_segment_window([] { make_hierarchy({"ST", "N1", "N2", "SE"}); add_loop(1, 2, 1); }, [] {
        headless::click(button(2));
        command(MENU_COPY);
        ASSERT_EQ(segment_clipboard_count, 1);
        headless::click(button(3));
        command(MENU_PASTE);
        // A paste goes in before the selected segment. SE was selected at index 3, so the copy of
        // N2 takes index 3 and SE moves to 4.
        EXPECT_EQ(names(), "ST N1 N2 N2 SE");
        EXPECT_EQ(loops(), "N1-N2@1");
        EXPECT_EQ(seg(3)->loop_end, 0);
        // The selected index is the same as before the paste, but it now means the pasted segment,
        // so the check mark has to be on the new button and not on that of SE.
        EXPECT_EQ(current_segment, 3);
        EXPECT_TRUE(xi_is_checked(button(3)));
        expect_rows_consistent();
        EXPECT_EQ(hierarchy_modified, 1);
    });
}

TEST_F(Clipboards, ACopiedLoopIsReproducedWithItsNestedLoopsButNotItsEnclosingOnes) {
    with_segment_window(
        [] {
            // A1..A3 loop at 2 with A2-A3 at 1, enclosed by ST-A3 at 3 (sharing the end).
            make_hierarchy({"ST", "A1", "A2", "A3", "B", "SE"});
            // The arguments are the start index, the end index, the level and the repeat count.
            // Levels count from the inside out, so A2-A3 is 1, A1-A3 is 2 and ST-A3 is 3.
            add_loop(1, 3, 2, 7);
            add_loop(2, 3, 1, -1);
            add_loop(0, 3, 3);
        },
        [] {
            headless::click(button(1));
            command(MENU_COPY);
            // The copy runs from the selected A1 to the end of its loop, A3. ST-A3 starts before
            // A1, so it could not be whole in the copy and is left out.
            ASSERT_EQ(segment_clipboard_count, 3);
            headless::click(button(5));
            command(MENU_PASTE);
            EXPECT_EQ(names(), "ST A1 A2 A3 B A1 A2 A3 SE");
            // Loops that share an end are listed innermost first. The last two entries are the
            // copy, with its levels unchanged because SE, where it was pasted, lies outside the
            // loops.
            EXPECT_EQ(loops(), "A2-A3@1 A1-A3@2 ST-A3@3 A2-A3@1 A1-A3@2");
            EXPECT_EQ(seg(5)->loop_repeat, 7);
            EXPECT_EQ(seg(6)->loop_repeat, -1);
            // The copy starts at index 5, so this is the second A3. It lies in two loops, while
            // the A3 it was copied from lies in three, so the depth has to be worked out anew.
            EXPECT_EQ(seg(7)->depth, 2);
            expect_rows_consistent();
        });
}

TEST_F(Clipboards, PastingInsideALoopLiftsItAndAtItsStartPutsThePasteBeforeIt) {
    with_segment_window(
        [] {
            make_hierarchy({"ST", "P1", "P2", "L1", "L2", "L3", "SE"});
            add_loop(1, 2, 1);
            add_loop(3, 5, 1);
        },
        [] {
            headless::click(button(1));
            command(MENU_COPY);
            headless::click(button(4));  // inside the L loop
            // L2 starts no loop, so there is nothing to qualify while it is selected.
            EXPECT_FALSE(gui_menu_item_enabled(seg_win(), MENU_QUALIFY_LOOP));
            command(MENU_PASTE);
            EXPECT_EQ(names(), "ST P1 P2 L1 P1 P2 L2 L3 SE");
            // The paste at index 4 pushes L3 from 5 to 7 while L1 stays at 3. The L loop now
            // encloses a loop of level 1, so its own level must rise from 1 to 2.
            EXPECT_EQ(loops(), "P1-P2@1 P1-P2@1 L1-L3@2");
            EXPECT_EQ(seg(4)->depth, 2);
            // The pasted loop start is the selection, and can be qualified.
            EXPECT_EQ(current_segment, 4);
            EXPECT_TRUE(gui_menu_item_enabled(seg_win(), MENU_QUALIFY_LOOP));

            headless::click(button(3));  // at the start of the L loop
            command(MENU_PASTE);
            EXPECT_EQ(names(), "ST P1 P2 P1 P2 L1 P1 P2 L2 L3 SE");
            // The same clipboard is pasted again, this time before L1, so this copy stays outside
            // the L loop. That loop keeps level 2 because of the copy already inside it; lifting
            // it once more would give 3.
            EXPECT_EQ(loops(), "P1-P2@1 P1-P2@1 P1-P2@1 L1-L3@2");
            EXPECT_EQ(seg(3)->depth, 1);
            expect_rows_consistent();
        });
}

TEST_F(Clipboards, PastingInsideTwoLoopsSharingAnEndLiftsBoth) {
    with_segment_window(
        [] {
            make_hierarchy({"ST", "P1", "P2", "O", "I", "X", "SE"});
            add_loop(1, 2, 1);
            add_loop(3, 5, 2);  // O..X encloses I..X, both end at X
            add_loop(4, 5, 1);
        },
        [] {
            headless::click(button(1));
            command(MENU_COPY);
            headless::click(button(5));  // X: inside both
            command(MENU_PASTE);
            EXPECT_EQ(names(), "ST P1 P2 O I P1 P2 X SE");
            // X moves from index 5 to 7 and still ends both loops. The pasted loop has level 1, so
            // I-X rises from 1 to 2, and O-X, which encloses it, from 2 to 3.
            EXPECT_EQ(loops(), "P1-P2@1 P1-P2@1 I-X@2 O-X@3");
        });
}

TEST_F(Clipboards, APastedQualifiedLoopInsideAQualifiedLoopLosesItsQualifiers) {
    with_segment_window(
        [] {
            make_hierarchy({"ST", "Q1", "Q2", "O1", "O2", "O3", "SE"});
            add_loop(1, 2, 1);
            add_loop(3, 5, 1);
            // The arguments are the segment index, the index of the element tested and the values
            // that qualify the loop.
            qualify(1, 1, {"AA", "BB"});
            qualify(3, 1, {"CC"});
        },
        [] {
            headless::click(button(1));
            command(MENU_COPY);
            headless::click(button(4));
            // The target O2 lies inside the qualified O loop, so the paste goes through but drops
            // the qualifiers of the copy. The original Q1 loop must keep its own, which shows that
            // the clearing does not reach back through a shared list.
            headless::expect_error(
                "Conditional loops cannot be nested. The qualifiers on the Q1 loop will be ignored.");
            command(MENU_PASTE);
            EXPECT_EQ(seg(4)->qualifier_element, -1);
            EXPECT_EQ(seg(4)->qualifier_values, nullptr);
            EXPECT_EQ(seg(1)->qualifier_element, 1);
            EXPECT_EQ(seg(1)->qualifier_count, 2);
        });
}

TEST_F(Clipboards, TwoPastesAreIndependentCopies) {
    with_segment_window(
        [] {
            make_hierarchy({"ST", "Q1", "Q2", "SE"});
            add_loop(1, 2, 1);
            qualify(1, 0, {"AA"});
            hierarchy_element* e = new_hierarchy_element(current_hierarchy);
            e->name = copy_hierarchy_text(current_hierarchy, "98");
            append_element_node(1, e);
        },
        [] {
            headless::click(button(1));
            command(MENU_COPY);
            headless::click(button(3));
            command(MENU_PASTE);
            // The second paste goes in before the first, so indexes 3 and 4 hold the later copy
            // and 5 and 6 the earlier one.
            command(MENU_PASTE);  // the first pasted segment stays selected
            ASSERT_EQ(names(), "ST Q1 Q2 Q1 Q2 Q1 Q2 SE");
            EXPECT_EQ(loops(), "Q1-Q2@1 Q1-Q2@1 Q1-Q2@1");
            ASSERT_NE(seg(3)->elements, seg(5)->elements);
            // Changing a character in place, rather than the pointer, would show in the other
            // copies if they shared the text. The qualifier list is tested the same way below by
            // appending to it.
            seg(3)->elements[0]->name[0] = 'X';
            append_string_to_list(&seg(3)->qualifier_values, "ZZ", &seg(3)->qualifier_capacity,
                                  &seg(3)->qualifier_count, seg(3));
            EXPECT_STREQ(seg(5)->elements[0]->name, "98");
            EXPECT_STREQ(seg(1)->elements[0]->name, "98");
            EXPECT_EQ(seg(5)->qualifier_count, 1);
            EXPECT_EQ(seg(1)->qualifier_count, 1);
        });
}

TEST_F(Clipboards, CutsOfASegmentAndOfALoop) {
    with_segment_window([] { make_hierarchy({"ST", "N1", "N2", "N3", "B", "SE"}); add_loop(1, 3, 1, 4); }, [] {
        headless::click(button(4));
        // The second argument is the answer given to the question: 1 refuses the cut and leaves
        // both the segments and the clipboard alone, 0 goes ahead.
        headless::expect_ask("Cut segment B ?", 1);
        command(MENU_CUT);
        EXPECT_EQ(segment_count, 6);
        EXPECT_EQ(segment_clipboard, nullptr);
        headless::expect_ask("Cut segment B ?", 0);
        command(MENU_CUT);
        EXPECT_EQ(names(), "ST N1 N2 N3 SE");
        // A cut leaves nothing selected, so each later command needs a click first.
        EXPECT_EQ(current_segment, -1);

        headless::click(button(1));
        headless::expect_ask("Cut segments from N1 to N3 ?", 0);
        command(MENU_CUT);
        EXPECT_EQ(names(), "ST SE");
        EXPECT_EQ(loops(), "");
        // Cutting at the start of a loop takes all of it, N1 to N3, and the three segments replace
        // B on the clipboard.
        EXPECT_EQ(segment_clipboard_count, 3);
        expect_rows_consistent();

        headless::click(button(1));
        command(MENU_PASTE);
        EXPECT_EQ(names(), "ST N1 N2 N3 SE");
        EXPECT_EQ(loops(), "N1-N3@1");
        // The repeat count has gone through the cut and the paste, so the loop comes back complete
        // and not just as its three names.
        EXPECT_EQ(seg(1)->loop_repeat, 4);
    });
}

TEST_F(Clipboards, NotesWithoutASelectionOrAnEmptyClipboard) {
    with_segment_window([] { make_hierarchy({"ST", "SE"}); }, [] {
        headless::expect_note("A segment must be selected prior to a <Copy>.");
        // The functions are called directly, so the notes are reached whatever the state of the
        // menu items.
        copy_segments();
        headless::expect_note("A segment must be selected prior to a <Cut>.");
        cut_segments();
        headless::expect_note("A segment must be selected prior to a <Paste>.");
        paste_segments();
        // With a segment selected, the first check passes and the empty clipboard becomes the
        // reason for the refusal.
        headless::click(button(0));
        headless::expect_note("Segment clipboard is empty.");
        command(MENU_PASTE);
    });
}

}  // namespace

namespace {

hierarchy_element* field_of(COUNT segment, const char* name, COUNT position) {
    hierarchy_element* e = new_hierarchy_element(current_hierarchy);
    // The element gets its own copy of the name, so callers may pass text that lives only as long
    // as the call, as the std::to_string loop below does.
    e->name = copy_hierarchy_text(current_hierarchy, name);
    e->element_class = 'D';
    e->requirement = 'O';
    std::snprintf(e->data_type, sizeof e->data_type, "AN");
    std::snprintf(e->min_length, sizeof e->min_length, "1");
    std::snprintf(e->max_length, sizeof e->max_length, "5");
    e->edi_position = position;
    // Each field is five columns wide and they join without gaps: position 0 covers 1 to 5,
    // position 1 covers 6 to 10.
    e->start_column = static_cast<COUNT>(1 + 5 * position);
    e->end_column = static_cast<COUNT>(5 + 5 * position);
    append_element_node(segment, e);
    return e;
}

std::string element_names(COUNT segment) {
    std::string out;
    const hierarchy_segment* s = current_hierarchy->segments[segment];
    for (COUNT i = 0; i < s->element_count; ++i) out += std::string(i ? " " : "") + s->elements[i]->name;
    return out;
}

TEST_F(Clipboards, AnElementIsCopiedAndPastedBeforeTheSelectedOne) {
    with_segment_window(
        [] {
            make_hierarchy({"HEAD", "DETAIL"}, 'F');
            for (COUNT i = 0; i < 3; ++i) field_of(1, ("F" + std::to_string(i)).c_str(), i);
        },
        [] {
            // The double click opens the data window of the segment, whose own Copy, Paste and Cut
            // work on elements and use a clipboard separate from that of the segments.
            headless::double_click(button(1));
            const WINDOW data = editor_window_win[SLOT_DATA_WINDOW];
            ASSERT_NE(data, NULL_WIN);
            hierarchy_segment* s = seg(1);
            headless::click(s->elements[2]->button);
            ASSERT_EQ(current_element, 2);
            ASSERT_TRUE(headless::menu(data, MENU_COPY));
            ASSERT_NE(data_clipboard, nullptr);
            headless::click(s->elements[0]->button);
            ASSERT_TRUE(headless::menu(data, MENU_PASTE));
            EXPECT_EQ(element_names(1), "F2 F0 F1 F2");
            EXPECT_EQ(current_element, 0);
            // Inserting at index 0 shifts the other elements, so each button needs a new cid to go
            // on matching its index, both in the stored field and in the control. Only the pasted
            // element may be checked.
            for (COUNT i = 0; i < s->element_count; ++i) {
                EXPECT_EQ(s->elements[i]->button_cid, 1500 + i);
                EXPECT_EQ(xi_get_cid(s->elements[i]->button), 1500 + i);
                EXPECT_EQ(xi_is_checked(s->elements[i]->button), i == 0);
            }
            // Equal names at different addresses: the paste has text of its own and does not point
            // into the element it was copied from.
            EXPECT_NE(s->elements[0]->name, s->elements[3]->name);
            EXPECT_EQ(hierarchy_modified, 1);

            headless::expect_ask("Cut data element F2 ?", 0);
            ASSERT_TRUE(headless::menu(data, MENU_CUT));
            EXPECT_EQ(element_names(1), "F0 F1 F2");
        });
}

TEST_F(Clipboards, AnEdiElementNeedsAFreePositionBeforeIt) {
    with_segment_window(
        [] {
            make_hierarchy({"ST", "BEG"});
            field_of(1, "\"BEG\"", 0)->element_class = 'L';
            field_of(1, "353", 1);
            // Positions 0, 1 and 3 leave 2 as the only gap, so a paste before "353" must fail and
            // one before "92" can succeed.
            field_of(1, "92", 3);
        },
        [] {
            headless::double_click(button(1));
            const WINDOW data = editor_window_win[SLOT_DATA_WINDOW];
            hierarchy_segment* s = seg(1);
            headless::click(s->elements[2]->button);
            ASSERT_TRUE(headless::menu(data, MENU_COPY));
            headless::click(s->elements[1]->button);
            headless::expect_error("Unable to Paste at this position.\nThere is no empty EDI position here.");
            ASSERT_TRUE(headless::menu(data, MENU_PASTE));
            EXPECT_EQ(s->element_count, 3);
            headless::click(s->elements[2]->button);
            ASSERT_TRUE(headless::menu(data, MENU_PASTE));
            ASSERT_EQ(s->element_count, 4);
            EXPECT_STREQ(s->elements[2]->name, "92");
            // The copy gives up the position 3 it was copied with and takes the free one just
            // before the selected element, so positions still rise along the segment.
            EXPECT_EQ(s->elements[2]->edi_position, 2);
        });
}

using ComponentClipboard = DataSideTest;

TEST_F(ComponentClipboard, APastedComponentTakesAFreePositionAndTheCompositeSumsItsLengths) {
    make_hierarchy('E');
    tag();
    hierarchy_element* composite = add("C040", 'O', "C", 1);
    // The components stand at positions 0, 2 and 5, which leaves no room before the first and
    // exactly one place before the second.
    add("128", 'M', "ID", 0, "Reference", composite);
    add("127", 'O', "AN", 2, "", composite);
    add("130", 'O', "AN", 5, "", composite);
    add("99", 'O', "AN", 2);
    open_data_side();
    headless::click(row(1));
    ASSERT_TRUE(composite_window());
    const WINDOW win = editor_window_win[SLOT_COMPOSITE_WINDOW];
    headless::click(component_row(0));
    ASSERT_TRUE(headless::menu(win, MENU_COPY));
    ASSERT_NE(data_clipboard, nullptr);

    // Before the first component, at position 0, there is no room.
    headless::expect_error("Unable to Paste at this position.\nThere is no empty EDI position here.");
    ASSERT_TRUE(headless::menu(win, MENU_PASTE));
    ASSERT_EQ(composite->component_count, 3);

    headless::click(component_row(1));
    ASSERT_TRUE(headless::menu(win, MENU_PASTE));
    ASSERT_EQ(composite->component_count, 4);
    EXPECT_STREQ(composite->components[1]->name, "128");
    EXPECT_EQ(composite->components[1]->edi_position, 1);
    EXPECT_EQ(current_component, 1);
    // Adding fields sums the lengths anew. The minimum counts mandatory components only, here the
    // two named "128" at 1 each, while the maximum counts all four at 9 each, giving 36.
    EXPECT_STREQ(composite->min_length, "2");   // the two mandatory components
    EXPECT_STREQ(composite->max_length, "36");
    EXPECT_EQ(hierarchy_modified, 1);

    // A composite cannot go into a composite.
    headless::click(row(1));
    // Both windows share the one data clipboard, so this copy replaces the component and the
    // composite window has to check what it is given.
    ASSERT_TRUE(headless::menu(editor_window_win[SLOT_DATA_WINDOW], MENU_COPY));
    ASSERT_TRUE(composite_window());
    headless::click(component_row(3));
    ASSERT_EQ(current_component, 3);
    headless::expect_note("Cannot paste a composite element in this window.");
    ASSERT_TRUE(headless::menu(editor_window_win[SLOT_COMPOSITE_WINDOW], MENU_PASTE));
    EXPECT_EQ(composite->component_count, 4);

    // A component copied in one hierarchy pastes into the next one opened.
    headless::click(component_row(0));
    ASSERT_TRUE(headless::menu(editor_window_win[SLOT_COMPOSITE_WINDOW], MENU_COPY));
    close_hierarchy();
    // The clipboard must not depend on the hierarchy it was filled from, as closing that one ends
    // the life of its elements, the composite above among them.
    ASSERT_NE(data_clipboard, nullptr);
    make_hierarchy('E');
    tag();
    hierarchy_element* other = add("C041", 'O', "C", 1);
    add("1", 'O', "AN", 5, "", other);
    open_data_side();
    headless::click(row(1));
    headless::click(component_row(0));
    ASSERT_TRUE(headless::menu(editor_window_win[SLOT_COMPOSITE_WINDOW], MENU_PASTE));
    ASSERT_EQ(other->component_count, 2);
    EXPECT_STREQ(other->components[0]->name, "128");
    // With nothing before it, the paste takes the position directly below the selected component,
    // 5 - 1 = 4, and not the first free one, 0.
    EXPECT_EQ(other->components[0]->edi_position, 4);
}

TEST_F(ComponentClipboard, CopiesOfOneFormatDoNotPasteIntoTheOther) {
    // Copied from an EDI hierarchy: a segment and an element.
    make_hierarchy('E');
    tag();
    add("353", 'M', "ID", 1);
    add("92", 'O', "AN", 3);
    open_data_side();
    headless::click(row(1));
    ASSERT_TRUE(headless::menu(editor_window_win[SLOT_DATA_WINDOW], MENU_COPY));
    // The segment is selected by setting the index, without a window, to fill the second clipboard
    // from the same EDI hierarchy.
    current_segment = 0;
    copy_segments();
    ASSERT_EQ(segment_clipboard_count, 1);
    close_hierarchy();

    // A flat file refuses both and keeps its records and fields.
    make_hierarchy('F');
    add("F1", 'O', "AN", 0)->end_column = 9;
    add("F2", 'O', "AN", 0)->start_column = 10;
    add_segment("DTL", "Detail");
    open_data_side();
    headless::click(row(1));
    // Each clipboard is refused on its own, and the counts after each attempt show that nothing
    // was inserted before the check.
    headless::expect_note("The data clipboard holds an element of another hierarchy format.");
    ASSERT_TRUE(headless::menu(editor_window_win[SLOT_DATA_WINDOW], MENU_PASTE));
    EXPECT_EQ(segment()->element_count, 2);
    current_segment = 1;
    headless::expect_note("The segment clipboard holds segments of another hierarchy format.");
    paste_segments();
    EXPECT_EQ(segment_count, 2);
}

}  // namespace
