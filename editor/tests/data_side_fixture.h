// A hierarchy built in memory and the data side of the editor opened on one
// of its segments, on the headless toolkit; the tests drive the windows as
// a user would.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "editor/app.h"
#include "editor/composite_window.h"
#include "editor/data_attributes.h"
#include "editor/data_controls.h"
#include "editor/data_window.h"
#include "editor/editor_state.h"
#include "editor/message_dialog.h"
#include "editor/tests/editor_reset.h"
#include "hierarchy/model.h"
#include "testsupport/temp_dir.h"
#include "toolkit/backend.h"
#include "toolkit/headless.h"

class DataSideTest : public ::testing::Test {
protected:
    void SetUp() override {
        headless::install();
        // A failed expectation of the headless toolkit becomes a non-fatal test failure, so the
        // test goes on and can report more.
        headless::set_failure_handler([](const std::string& what) { ADD_FAILURE() << what; });
        init_editor_state();
    }
    void TearDown() override {
        // The script is checked before anything is torn down. A test may have closed its hierarchy
        // itself, hence the null test below. The geometry table is a global that outlives the
        // test, so its pointer is cleared after the release, and the toolkit core is reset last,
        // once the calls above are done with it.
        headless::verify_script_done();
        if (current_hierarchy) close_hierarchy();
        if (window_geometry_table) xi_tree_release(window_geometry_table);
        window_geometry_table = nullptr;
        toolkit::reset_core();
    }

    // A hierarchy of one format with one segment (more with add_segment).
    void make_hierarchy(char format, COUNT origin = HIERARCHY_ORIGIN_LOADED) {
        current_hierarchy = new_hierarchy_header();
        std::strcpy(current_hierarchy->name, "TEST");
        current_hierarchy->format_type = format;
        current_hierarchy->standard_letter = 'X';
        hierarchy_origin = origin;
        set_display_nouns(format);
        add_segment(format == 'E' ? "BEG" : "HDR", "Beginning Segment");
    }
    hierarchy_segment* add_segment(const char* name, const char* description) {
        hierarchy_segment* s = new_hierarchy_segment(current_hierarchy);
        std::strcpy(s->name, name);
        std::strcpy(s->description, description);
        s->repeat_max = 1;
        append_segment_node(s);
        return s;
    }
    hierarchy_segment* segment() { return current_hierarchy->segments[0]; }

    // An element of segment 0 (or, with a composite, a component of it).
    hierarchy_element* add(const char* name, char req, const char* type, int position, const char* description = "",
                           hierarchy_element* composite = nullptr, char cls = 'D') {
        hierarchy_element* e = new_hierarchy_element(current_hierarchy);
        e->name = copy_hierarchy_text(current_hierarchy, name);
        std::snprintf(e->description, sizeof e->description, "%s", description);
        e->element_class = cls;
        e->requirement = req;
        std::snprintf(e->data_type, sizeof e->data_type, "%s", type);
        std::strcpy(e->min_length, "1");
        std::strcpy(e->max_length, "9");
        e->justification = 'L';
        e->edi_position = static_cast<COUNT>(position);
        if (composite)
            append_component_node(composite, e);
        else
            append_element_node(0, e);
        return e;
    }
    // Call this before the other add() calls, because the tests expect the tag at index 0. The
    // quotes are part of the name.
    hierarchy_element* tag() { return add("\"BEG\"", 'I', "AN", 0, "", nullptr, 'L'); }

    void open_data_side() {
        // show_data_side takes no argument and works on current_segment, so the segment has to be
        // chosen first.
        current_segment = 0;
        show_data_side();
    }

    XI_OBJ data_window() { return editor_window_itf[SLOT_DATA_WINDOW]; }
    XI_OBJ attributes() { return editor_window_itf[SLOT_DATA_ATTRIBUTES]; }
    XI_OBJ controls() { return editor_window_itf[SLOT_DATA_CONTROLS]; }
    // The slot is read anew on each call, since this window opens and closes during a test. The
    // tests rely on a false value once it is closed.
    XI_OBJ composite_window() { return editor_window_itf[SLOT_COMPOSITE_WINDOW]; }
    XI_OBJ row(int i) { return xi_get_obj(data_window(), static_cast<int16_t>(1500 + i)); }
    XI_OBJ component_row(int i) { return xi_get_obj(composite_window(), static_cast<int16_t>(1500 + i)); }
    XI_OBJ field(int16_t cid) { return xi_get_obj(attributes(), cid); }
    XI_OBJ control(int16_t cid) { return xi_get_obj(controls(), cid); }
    static bool enabled(XI_OBJ obj) { return (xi_get_attrib(obj) & XI_ATR_ENABLED) != 0; }
    static std::string text(XI_OBJ obj) { return xi_get_text(obj); }
    static std::string title(WINDOW win) {
        char t[200];
        gui_get_title(win, t, sizeof t);
        return t;
    }

    // Replaces a field's text by typing (the field gets the focus first).
    void retype(XI_OBJ f, const std::string& value) {
        headless::click(f);
        // The old text is cleared directly, but the new one is typed, as a user would enter it. It
        // still has to be committed afterwards, for example by leave().
        xi_set_text(f, "");
        headless::type(f, value);
    }
    void leave(XI_OBJ f) { headless::tab(xi_get_window(f)); }

    // The titled message shown (title ": " text), dismissed with OK; "" when none.
    std::string take_message() {
        if (!xi_itf_alive(message_dialog)) return "";
        // The text is read before the click on OK, because the click dismisses the dialog that
        // holds it.
        std::string shown = xi_get_text(message_dialog) + ": " + xi_get_text(xi_get_obj(message_dialog, 433));
        headless::click(xi_get_obj(message_dialog, 434));
        return shown;
    }

    // "A+ D- I- B+" for the data controls' Append, Delete, Insert and back buttons.
    std::string controls_state() {
        std::string s;
        const struct {
            int16_t cid;
            const char* name;
        } buttons[] = {{DC_APPEND, "A"}, {DC_DELETE, "D"}, {DC_INSERT, "I"}, {DC_BACK, "B"}};
        for (const auto& b : buttons) {
            if (!s.empty()) s += ' ';
            s += b.name;
            s += enabled(control(b.cid)) ? '+' : '-';
        }
        return s;
    }
    // The enabled menu items among 1262..1276 of a window, e.g. "1262 1263 ...".
    static std::string menu_state(WINDOW win) {
        std::string s;
        for (int tag = 1262; tag <= 1276; ++tag) {
            if (tag == 1267 || tag == 1269 || tag == 1270) continue;
            // A tag missing from the window's menu is left out just like a disabled one. Existence
            // is tested first, so the state is asked only of items that are there.
            if (!gui_menu_item_exists(win, tag) || !gui_menu_item_enabled(win, tag)) continue;
            if (!s.empty()) s += ' ';
            s += std::to_string(tag);
        }
        return s;
    }

    testsupport::ScopedTempDir dir_;
};
