// The editor's application state as a fresh process has it, before every
// test of the editor's binaries (testsupport/process_state.h): its start-up
// results, colours, window slots, loop modes, caches of the current pair and
// display nouns as at start, their tree memory released.  The hierarchy,
// the selection and the file sets are put back by hierarchy_reset.h, the
// engine by engine_state.h, the rebuild's console by rebuild_reset.h.
#pragma once

#include "editor/clipboards.h"
#include "editor/composite_window.h"
#include "editor/data_attributes.h"
#include "editor/data_window.h"
#include "editor/editor_state.h"
#include "editor/header_dialog.h"
#include "editor/hierarchy_files.h"
#include "editor/loops.h"
#include "editor/message_dialog.h"
#include "editor/segment_side.h"
#include "editor/segment_window.h"
#include "hierarchy/tests/hierarchy_reset.h"
#include "rebuild/tests/rebuild_reset.h"
#include "testsupport/engine_state.h"
#include "testsupport/process_state.h"
#include "toolkit/tests/toolkit_reset.h"
#include "toolkit/xi.h"

namespace editortest {

// The tree-memory roots the editor keeps between events; the toolkit's
// objects go with the toolkit's reset after this (toolkit_reset.h).
inline void release_editor_memory() {
    for (void** root : {reinterpret_cast<void**>(&window_geometry_table), &segment_clipboard, &data_clipboard,
                        reinterpret_cast<void**>(&segment_pick_cache),
                        reinterpret_cast<void**>(&element_pick_cache),
                        reinterpret_cast<void**>(&master_hierarchy_names),
                        reinterpret_cast<void**>(&user_hierarchy_names)}) {
        if (*root != nullptr) xi_tree_release(*root);
        *root = nullptr;
    }
}

inline bool restore_editor_values() {
    using testsupport::restore_before_each_test;
    restore_before_each_test(debug_mode);
    restore_before_each_test(config_error);
    restore_before_each_test(config_error_message);
    restore_before_each_test(update_timer);
    restore_before_each_test(field_colour);
    restore_before_each_test(mandatory_colour);
    restore_before_each_test(composite_colour);
    restore_before_each_test(black_colour);
    restore_before_each_test(editor_window_itf);
    restore_before_each_test(editor_window_win);
    restore_before_each_test(creating_loop);
    restore_before_each_test(controlling_loop);
    restore_before_each_test(master_hierarchy_name_count);
    restore_before_each_test(master_hierarchy_name_capacity);
    restore_before_each_test(user_hierarchy_name_count);
    restore_before_each_test(user_hierarchy_name_capacity);
    restore_before_each_test(segment_noun);
    restore_before_each_test(segment_noun_lower);
    restore_before_each_test(element_noun);
    restore_before_each_test(element_noun_lower);
    restore_before_each_test(message_dialog);
    // Marks, timers and modes of the windows and dialogs.
    restore_before_each_test(segment_clipboard_count);
    restore_before_each_test(composite_element);
    restore_before_each_test(description_mark);
    restore_before_each_test(name_mark);
    restore_before_each_test(requirement_pick_mark);
    restore_before_each_test(type_pick_mark);
    restore_before_each_test(justification_pick_mark);
    restore_before_each_test(button_seen);
    restore_before_each_test(double_click_seen);
    restore_before_each_test(header_dialog_mode);
    restore_before_each_test(save_tick_budget_ms);
    restore_before_each_test(loop_start_button);
    restore_before_each_test(creation_timer);
    restore_before_each_test(control_timer);
    restore_before_each_test(controlled_start);
    restore_before_each_test(controlled_end);
    restore_before_each_test(controlled_level);
    restore_before_each_test(controlled_colour);
    restore_before_each_test(controlled_bracket);
    restore_before_each_test(blink_phase);
    restore_before_each_test(loops_in_key_form);
    restore_before_each_test(segment_double_click);
    restore_before_each_test(background_colour);
    return true;
}

inline const bool editor_reset_registered =
    testsupport::reset_before_each_test(testsupport::RESET_EDITOR, &release_editor_memory) && restore_editor_values();

}  // namespace editortest
