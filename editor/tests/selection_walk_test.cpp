// Long seeded sequences of selections on the segment, data and composite
// windows: clicks, shift-clicks, clicks on a list's background, typed
// descriptions and defaults committed by the next click (shift-click or
// not), Invert Selection and deletes.  After every step each segment,
// element and component holds exactly the text the walk gave it (no commit
// wrote into another item or lost what was typed, no delete took an item
// that was not checked), and a single selection is the one the attribute
// window shows.
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "editor/composite_window.h"
#include "editor/data_attributes.h"
#include "editor/data_controls.h"
#include "editor/data_window.h"
#include "editor/tests/segment_side_fixture.h"

namespace {

// Joins the segment window fixture with a seed as the test parameter, so that a failing seed is
// reported, and can be run again, as a test of its own.
class SelectionWalk : public SegmentSideTest, public ::testing::WithParamInterface<unsigned> {};

constexpr GUI_POINT kBackground{2, 2};   // left of and above every row button

// Makes an element with the given fields and attaches it: as a component when composite is given,
// otherwise as the next element of s. A null default_value leaves the field as the new element has
// it. The class is D unless the caller passes another, as it does for the tags.
hierarchy_element* add_item(hierarchy_segment* s, hierarchy_element* composite, const std::string& name, char req,
                            const char* type, int position, const char* default_value, char cls = 'D') {
    hierarchy_element* e = new_hierarchy_element(current_hierarchy);
    e->name = copy_hierarchy_text(current_hierarchy, name.c_str());
    e->element_class = cls;
    e->requirement = req;
    std::snprintf(e->data_type, sizeof e->data_type, "%s", type);
    std::strcpy(e->min_length, "1");
    std::strcpy(e->max_length, "9");
    e->justification = 'L';
    e->edi_position = static_cast<COUNT>(position);
    if (default_value != nullptr) e->default_value = copy_hierarchy_text(current_hierarchy, default_value);
    if (composite != nullptr) {
        append_component_node(composite, e);
    } else {
        // append_element_node takes a segment's index and not its pointer, so the index is looked
        // up. s must belong to current_hierarchy, or the element is attached nowhere.
        for (COUNT i = 0; i < segment_count; ++i)
            if (current_hierarchy->segments[i] == s) append_element_node(i, e);
    }
    return e;
}

// Every segment: its tag, four elements (every other one mandatory, every
// other one with a default) and a composite of three components.  Names
// are unique in the hierarchy.
void build_hierarchy() {
    // For segment 1 this gives the tag "BEG", then E1_1 and E1_3, optional with defaults e1_1 and
    // e1_3, then E1_2 and E1_4, mandatory without one, in the order of their numbers. Composite C1
    // comes last with K1_1, K1_2 and K1_3, of which K1_2 is mandatory and has no default. Unique
    // names matter because the walk finds items by name.
    SegmentSideTest::make_hierarchy({"ST!", "BEG", "N1", "N2!", "PO1", "CTT", "SE!"});
    for (COUNT i = 0; i < segment_count; ++i) {
        hierarchy_segment* s = SegmentSideTest::seg(i);
        const std::string n = std::to_string(i);
        // The tag is element 0 of its segment, and delete_data_items relies on that to recognise
        // it.
        add_item(s, nullptr, std::string("\"") + s->name + "\"", 'M', "AN", 0, nullptr, 'L');
        for (int k = 1; k <= 4; ++k) {
            const std::string value = "e" + n + "_" + std::to_string(k);
            add_item(s, nullptr, "E" + n + "_" + std::to_string(k), k % 2 ? 'O' : 'M', "AN", k,
                     k % 2 ? value.c_str() : nullptr);
        }
        hierarchy_element* c = add_item(s, nullptr, "C" + n, 'O', "C", 5, nullptr);
        for (int k = 1; k <= 3; ++k) {
            const std::string value = "k" + n + "_" + std::to_string(k);
            add_item(s, c, "K" + n + "_" + std::to_string(k), k == 2 ? 'M' : 'O', "AN", k,
                     k == 2 ? nullptr : value.c_str());
        }
    }
}

// A null text and an empty one compare equal, so an item without a default passes whichever of the
// two it holds.
std::string text_of(const char* t) { return t ? t : ""; }

// Every item's text: a segment's description, an element's or component's
// default, keyed by kind and name.
std::map<std::string, std::string> hierarchy_texts() {
    // The prefixes S, E and K keep the kinds apart. Within a kind, two items of the same name
    // would share one entry and hide each other's changes.
    std::map<std::string, std::string> texts;
    for (COUNT i = 0; i < segment_count; ++i) {
        const hierarchy_segment* s = SegmentSideTest::seg(i);
        texts[std::string("S ") + s->name] = s->description;
        for (COUNT e = 0; e < s->element_count; ++e) {
            const hierarchy_element* el = s->elements[e];
            texts[std::string("E ") + el->name] = text_of(el->default_value);
            for (COUNT c = 0; c < el->component_count; ++c)
                texts[std::string("K ") + el->components[c]->name] = text_of(el->components[c]->default_value);
        }
    }
    return texts;
}

// Drives the windows at random and keeps a model beside them. expected_ starts as a copy of the
// hierarchy's texts and changes only when the walk types a text or confirms a delete; broken_rule
// then compares it with the real hierarchy. A hierarchy must therefore be loaded when a Walk is
// made, and broken_rule is meant to be called after each step.
class Walk {
public:
    explicit Walk(unsigned seed) : random_(seed), expected_(hierarchy_texts()) {}

    void step(int number) {
        // The number becomes part of the typed text, as in "typed 17" or "v17", so a text found in
        // the wrong item tells which step typed it.
        step_ = number;
        if (data_side_shown())
            data_step();
        else
            segment_step();
    }

    // The first broken rule, or "" when all hold.
    std::string broken_rule() const {
        const std::map<std::string, std::string> texts = hierarchy_texts();
        // This pass finds items that were lost or hold another text; the one after it finds items
        // that are in the hierarchy although the walk deleted them. Neither pass alone would see
        // both kinds of error.
        for (const auto& [item, text] : expected_) {
            const auto found = texts.find(item);
            if (found == texts.end()) return item + " is gone";
            if (found->second != text) return item + " holds \"" + found->second + "\", not \"" + text + "\"";
        }
        for (const auto& [item, text] : texts)
            if (expected_.count(item) == 0) return item + " is still there";
        if (xi_itf_alive(message_dialog)) return "a message is left open";
        // A question announced with expect_ask must have been asked within the same step,
        // otherwise it could answer a later and different one.
        if (headless::pending_expectations() != 0) return "a question the walk expected was not asked";
        // Rows must be numbered without gaps after deletes. When row 2 is deleted, the old row 3
        // has to take over id 1502 and key 7 + 8 * 2 = 23.
        for (COUNT i = 0; i < segment_count; ++i)
            if (SegmentSideTest::seg(i)->button_cid != 1500 + i || SegmentSideTest::seg(i)->position_key != 7 + 8 * i)
                return "segment row " + std::to_string(i) + " is out of place";
        // An attribute window that can be edited shows the one item selected.
        if (!data_side_shown()) {
            // The title is compared when exactly one row is checked outside a shift selection and
            // the window is enabled. A disabled window may show a segment that is not the
            // selection.
            const COUNT one = only_checked(segments());
            if (one >= 0 && gui_window_enabled(editor_window_win[SLOT_SEGMENT_ATTRIBUTES]) &&
                SegmentSideTest::attributes_title() != std::string(SegmentSideTest::seg(one)->name) + " Attributes")
                return "the segment attributes show another segment than the one selected";
            // The checks further down use current_segment as the index of the shown segment. On
            // the segment side it may be -1 or a count, so they must not be reached from here.
            return "";
        }
        // Elements and components share the one attribute window, so with both checked it would be
        // unclear into which item a commit goes.
        if (checked_count(components()) > 0 && checked_count(elements()) > 0)
            return "an element and a component are selected at once";
        const std::vector<hierarchy_element*> items = selected_level();
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i]->button_cid != 1500 + static_cast<int>(i)) return "a list row is out of place";
        // The same rule as for segments, applied to the level that holds the checked buttons.
        const COUNT one = only_checked(items);
        if (one >= 0 && gui_window_enabled(editor_window_win[SLOT_DATA_ATTRIBUTES]) &&
            xi_get_text(editor_window_itf[SLOT_DATA_ATTRIBUTES]) !=
                std::string(items[static_cast<size_t>(one)]->name) + " Attributes")
            return "the data attributes show another item than the one selected";
        return "";
    }

private:
    // Gives 0 to n - 1, so n must be at least 1. The deletes leave enough items for this to hold
    // for the lists picked from. Each draw advances random_, so adding or moving one changes the
    // rest of the walk for that seed.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
    // chance(30) is true for the draws 0 to 29 out of 0 to 99.
    bool chance(int percent) { return pick(100) < percent; }

    static bool data_side_shown() {
        // The handle is tested first because the data window may not have been opened yet.
        return editor_window_itf[SLOT_DATA_WINDOW] && gui_window_visible(editor_window_win[SLOT_DATA_WINDOW]);
    }
    // Valid while the data side is shown, when current_segment is an index. In a shift selection
    // on the segment window it is a count.
    static hierarchy_segment* shown() { return SegmentSideTest::seg(current_segment); }
    // A copy of the pointers as they are now. A delete changes the segment's own list, so the copy
    // is to be taken anew in each step.
    static std::vector<hierarchy_element*> elements() {
        hierarchy_segment* s = shown();
        return {s->elements, s->elements + s->element_count};
    }
    static std::vector<hierarchy_element*> components() {
        hierarchy_element* c = shown_composite();
        // No composite shown gives an empty list, which callers read as nothing to click on the
        // component level.
        if (c == nullptr) return {};
        return {c->components, c->components + c->component_count};
    }
    static std::vector<XI_OBJ> segments() {
        std::vector<XI_OBJ> buttons;
        for (COUNT i = 0; i < segment_count; ++i) buttons.push_back(SegmentSideTest::button(i));
        return buttons;
    }
    // The level whose buttons are checked: the components when some are.
    static std::vector<hierarchy_element*> selected_level() {
        for (hierarchy_element* c : components())
            if (xi_is_checked(c->button)) return components();
        // Also the answer when nothing is checked at all, so a caller still has to test for a
        // checked item.
        return elements();
    }
    template <typename T>
    static XI_OBJ button_of(T item) {
        // With if constexpr the branch not taken is left out for that type, so item->button is not
        // compiled for an XI_OBJ, and the templates below serve button lists and element lists
        // alike.
        if constexpr (std::is_same_v<T, XI_OBJ>)
            return item;
        else
            return item->button;
    }
    // The only checked one outside a shift selection, -1 when none or several.
    template <typename T>
    static COUNT only_checked(const std::vector<T>& items) {
        // A shift selection reduced to one checked item still gives -1: the item counts as part of
        // a group, and the delete question then does not name it.
        if (multi_select) return -1;
        COUNT found = -1;
        for (size_t i = 0; i < items.size(); ++i) {
            if (!xi_is_checked(button_of(items[i]))) continue;
            // Several can be checked with multi_select at 0, after a click on the background ended
            // a shift selection.
            if (found >= 0) return -1;
            found = static_cast<COUNT>(i);
        }
        return found;
    }
    // Counts what the buttons show, within a shift selection or outside it, unlike only_checked.
    template <typename T>
    static int checked_count(const std::vector<T>& items) {
        int n = 0;
        for (const T& item : items) n += xi_is_checked(button_of(item)) ? 1 : 0;
        return n;
    }
    static void dismiss_any_message() {
        if (xi_itf_alive(message_dialog)) SegmentSideTest::dismiss_message();
    }

    // ---- The segment window --------------------------------------------------
    void segment_step() {
        // Drawn before the action is chosen, even for actions that need no row. delete_segments
        // keeps at least four segments, so the range is never empty.
        const COUNT row = static_cast<COUNT>(pick(segment_count));
        // Out of 12 draws, 2 are plain clicks, 3 shift-clicks, 2 background clicks, 2 typed
        // descriptions, and one each a delete, an inversion and a double click. Shift-clicks weigh
        // most, since they build up the selections of several rows.
        switch (pick(12)) {
            case 0:
            case 1:
                return headless::click(SegmentSideTest::button(row));
            case 2:
            case 3:
            case 4:
                return headless::click(SegmentSideTest::button(row), true);
            case 5:
            case 6:
                return SegmentSideTest::click_background();
            case 7:
            case 8:
                return type_description();
            case 9:
                return delete_segments();
            case 10:
                headless::menu(SegmentSideTest::seg_win(), MENU_INVERT_SELECTION);
                return;
            default:
                // Leads to the data side, so the steps that follow go through data_step until a
                // step there comes back.
                return headless::double_click(SegmentSideTest::button(row));
        }
    }

    // A description typed for the one selected segment and committed by a
    // click on any row, with shift or without.
    void type_description() {
        const COUNT one = only_checked(segments());
        XI_OBJ field = SegmentSideTest::field(SEG_ATTR_DESCRIPTION);
        // Without a single selected segment and an editable field the step does nothing, since
        // there would be no one item to expect the text in.
        if (one < 0 || !gui_window_enabled(editor_window_win[SLOT_SEGMENT_ATTRIBUTES]) ||
            !(xi_get_attrib(field) & XI_ATR_ENABLED))
            return;
        const std::string value = "typed " + std::to_string(step_);
        headless::click(field);
        // Emptied first, so that the typed text replaces the old description and is not added to
        // it.
        xi_set_text(field, "");
        headless::type(field, value);
        // Recorded before the click that commits, while one still refers to the segment edited.
        // The click may change the selection, but the text must reach this segment whichever row
        // is hit.
        expected_[std::string("S ") + SegmentSideTest::seg(one)->name] = value;
        headless::click(SegmentSideTest::button(static_cast<COUNT>(pick(segment_count))), chance(30));
    }

    void delete_segments() {
        // Clicking a disabled button would ask nothing, and the announced question would be left
        // pending.
        if (!(xi_get_attrib(segment_control(SEG_CTRL_DELETE)) & XI_ATR_ENABLED)) return;
        const int n = checked_count(segments());
        // At least four segments remain. Of seven, three checked may go, as 7 - 3 = 4; with four
        // checked the step is skipped.
        if (n == 0 || segment_count - n < 4) return;
        const COUNT one = only_checked(segments());
        std::string question;
        if (one >= 0) {
            const hierarchy_segment* s = SegmentSideTest::seg(one);
            question = std::string("Delete ") + (s->requirement == 'M' ? "MANDATORY " : "") + "segment " + s->name + " ?";
        } else {
            // Reached with n at 1 when a shift selection is down to one row: the question is then
            // in the singular but gives no name. With three rows checked it reads "Delete the 3
            // segments selected ?".
            question = n < 2 ? "Delete the selected segment ?" : "Delete the " + std::to_string(n) + " segments selected ?";
        }
        // One draw in three cancels with 1; the other two confirm with 0. After a cancel the model
        // is left alone, so a segment that went anyway is reported as gone.
        const int answer = pick(3) == 0 ? 1 : 0;
        headless::expect_ask(question, answer);
        // Done before the click, while the checked rows can still be read; after it the segments
        // are no longer in the hierarchy to give their names.
        if (answer == 0)
            for (COUNT i = 0; i < segment_count; ++i)
                if (xi_is_checked(SegmentSideTest::button(i))) forget_segment(SegmentSideTest::seg(i));
        headless::click(segment_control(SEG_CTRL_DELETE));
    }
    // A deleted segment takes its elements and components along, so their entries go too.
    void forget_segment(const hierarchy_segment* s) {
        expected_.erase(std::string("S ") + s->name);
        for (COUNT e = 0; e < s->element_count; ++e) forget_item(s->elements[e]);
    }
    // An element with its components, or a component.
    void forget_item(const hierarchy_element* e) {
        // The caller does not say which kind e is, so both keys are erased. Erasing a key that is
        // not there does nothing, and the names differ between elements and components.
        expected_.erase(std::string("E ") + e->name);
        expected_.erase(std::string("K ") + e->name);
        for (COUNT c = 0; c < e->component_count; ++c) expected_.erase(std::string("K ") + e->components[c]->name);
    }

    // ---- The data and composite windows --------------------------------------
    void data_step() {
        const std::vector<hierarchy_element*> parts = components();
        // With a composite shown, 60 steps in 100 act in its window and the rest on the elements,
        // so the selection keeps moving between the two levels.
        if (!parts.empty() && chance(60)) return component_step(parts);
        const std::vector<hierarchy_element*> items = elements();
        // The composite (the last element) is picked more often, so that its
        // window opens.
        hierarchy_element* composite = items.back();
        // With all six elements left the composite is picked in about 42 of 100 draws: 30
        // directly, and a sixth of the other 70. It stays the last element because
        // delete_data_items cancels whenever a composite is checked.
        XI_OBJ element = chance(30) ? composite->button : items[static_cast<size_t>(pick(static_cast<int>(items.size())))]->button;
        switch (pick(14)) {
            case 0:
            case 1:
            case 2:
                return headless::click(element);
            case 3:
            case 4:
            case 5:
                return headless::click(element, true);
            case 6:
            case 7:
                return headless::click_at(editor_window_win[SLOT_DATA_WINDOW], kBackground);
            case 8:
            case 9:
                return type_default();
            case 10:
            case 11:
                return delete_data_items();
            case 12:
                headless::menu(editor_window_win[SLOT_DATA_WINDOW], MENU_INVERT_SELECTION);
                return;
            default:
                // Back to the segments: a double click on the background or the button.
                if (chance(50))
                    headless::double_click_at(editor_window_win[SLOT_DATA_WINDOW], kBackground);
                else
                    headless::click(xi_get_obj(editor_window_itf[SLOT_DATA_CONTROLS], DC_BACK));
                return;
        }
    }

    // parts must not be empty, which data_step has checked. Typing and deleting look up the
    // checked level anew, so from here they may also act on an element when no component is
    // checked.
    void component_step(const std::vector<hierarchy_element*>& parts) {
        XI_OBJ component = parts[static_cast<size_t>(pick(static_cast<int>(parts.size())))]->button;
        switch (pick(9)) {
            case 0:
            case 1:
                return headless::click(component);
            case 2:
            case 3:
            case 4:
                return headless::click(component, true);
            case 5:
            case 6:
                return headless::click_at(editor_window_win[SLOT_COMPOSITE_WINDOW], kBackground);
            case 7:
                return type_default();
            default:
                return delete_data_items();
        }
    }

    // A default typed for the one selected item and committed by a click on
    // an element or a component, with shift or without.
    void type_default() {
        // The component or element edited is found from the checked buttons, not from
        // current_element, so the expectation does not depend on the number under test.
        const std::vector<hierarchy_element*> level = selected_level();
        const COUNT one = only_checked(level);
        XI_OBJ field = data_attribute_field(DA_DEFAULT);
        if (one < 0 || !gui_window_enabled(editor_window_win[SLOT_DATA_ATTRIBUTES]) ||
            !(xi_get_attrib(field) & XI_ATR_ENABLED))
            return;
        const hierarchy_element* item = level[static_cast<size_t>(one)];
        // The two lists hold different pointers, so a level that is not the element list must be
        // the component list. This picks the key's prefix.
        const bool is_component = level != elements();
        const std::string value = "v" + std::to_string(step_);
        headless::click(field);
        xi_set_text(field, "");
        headless::type(field, value);
        // Stored before the committing click, for the same reason as in type_description:
        // afterwards another item may be selected.
        expected_[std::string(is_component ? "K " : "E ") + item->name] = value;
        const std::vector<hierarchy_element*> parts = components();
        const bool shift = chance(30);
        // The click that commits may fall on either level, so a default typed for a component is
        // also committed by a click on an element, and the other way round.
        if (!parts.empty() && chance(50))
            headless::click(parts[static_cast<size_t>(pick(static_cast<int>(parts.size())))]->button, shift);
        else
            headless::click(elements()[static_cast<size_t>(pick(static_cast<int>(elements().size())))]->button, shift);
    }

    void delete_data_items() {
        if (!(xi_get_attrib(xi_get_obj(editor_window_itf[SLOT_DATA_CONTROLS], DC_DELETE)) & XI_ATR_ENABLED)) return;
        const std::vector<hierarchy_element*> level = selected_level();
        const bool of_components = level != elements();
        const int n = checked_count(level);
        // At least one component or three elements remain. Of three components two may go; of six
        // elements three may go, but with four checked the step is skipped. This also keeps the
        // lists that data_step picks from filled.
        if (n == 0 || static_cast<int>(level.size()) - n < (of_components ? 1 : 3)) return;
        // With the tag checked, alone or among others, the delete is refused with a message and no
        // question. Announcing a question here would leave it pending and break the rule checked
        // after the step.
        if (!of_components && xi_is_checked(level[0]->button)) {
            headless::click(xi_get_obj(editor_window_itf[SLOT_DATA_CONTROLS], DC_DELETE));
            if (SegmentSideTest::message() != "Delete Element|An EDI segment tag cannot be deleted.")
                ADD_FAILURE() << "the tag's refusal is not shown: " << SegmentSideTest::message();
            // Closed at once, because broken_rule reports a message that is still open.
            dismiss_any_message();
            return;
        }
        const COUNT one = only_checked(level);
        std::string question;
        if (one >= 0) {
            const hierarchy_element* e = level[static_cast<size_t>(one)];
            // Components are called elements in the question too. The word is "Mandatory" here but
            // "MANDATORY" for segments, and the question has to match the text shown.
            question = std::string("Delete ") + (e->requirement == 'M' ? "Mandatory " : "") + "element " + e->name + " ?";
        } else {
            question = n < 2 ? "Delete the selected element ?" : "Delete the " + std::to_string(n) + " elements selected ?";
        }
        // A composite is kept (the answer is Cancel), so that its window goes on
        // being walked.
        bool composite_checked = false;
        // One checked composite among several items is enough to make the answer Cancel for the
        // whole delete.
        for (hierarchy_element* e : level) composite_checked = composite_checked || (xi_is_checked(e->button) && is_composite(e));
        // The draw comes first in the condition, so it is made whether or not a composite is
        // checked.
        const int answer = pick(3) == 0 || composite_checked ? 1 : 0;
        headless::expect_ask(question, answer);
        // As with segments, the model is changed before the click, while the buttons still show
        // what is checked; a composite's components would be dropped along with it.
        if (answer == 0)
            for (hierarchy_element* e : level)
                if (xi_is_checked(e->button)) forget_item(e);
        // The menu command and the button must ask the same question and delete the same items, so
        // either may be used. Where the menu item is disabled the button serves.
        if (chance(50) && gui_menu_item_enabled(editor_window_win[SLOT_DATA_WINDOW], MENU_DELETE))
            headless::menu(editor_window_win[SLOT_DATA_WINDOW], MENU_DELETE);
        else
            headless::click(xi_get_obj(editor_window_itf[SLOT_DATA_CONTROLS], DC_DELETE));
    }

    std::mt19937 random_;
    // The texts the hierarchy should hold, by kind and name; an item whose delete was confirmed
    // has no entry.
    std::map<std::string, std::string> expected_;
    int step_ = 0;
};

TEST_P(SelectionWalk, EveryCommitAndDeleteActsOnTheItemsTheButtonsShowSelected) {
    const unsigned seed = GetParam();
    // The walk is made inside the body, after the hierarchy is built and its window opened, so its
    // first copy of the texts is the state the user would start from.
    with_segment_window(build_hierarchy, [seed] {
        Walk walk(seed);
        for (int step = 0; step < 400; ++step) {
            walk.step(step);
            // Checked after each step and not once at the end, so that the failure names the step
            // that broke the rule, before later steps can cover it up.
            ASSERT_EQ(walk.broken_rule(), "") << "after step " << step;
        }
        // The question is announced only for a modified hierarchy: if the walk changed nothing,
        // leaving would not ask, and the expectation would stay open.
        if (hierarchy_modified) headless::expect_ask("Hierarchy TEST850 has been modified.", 2);
        headless::menu(task_window(), TASK_EXIT);
    });
}

// The upper end of Range is not included, so the seeds are 1 to 6, which makes 6 * 400 = 2400
// steps in all.
INSTANTIATE_TEST_SUITE_P(Seeds, SelectionWalk, ::testing::Range(1u, 7u));

}  // namespace
