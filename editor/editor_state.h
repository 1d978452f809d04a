// State of the editor's application shared by its windows and dialogs: the
// start-up results, the update timer, the display colours, the editor
// windows and their remembered geometry, the caches that belong to the
// current standard and version, and the display nouns.
//
// The hierarchy itself and the selection (current_hierarchy,
// current_segment, ...) are declared in hierarchy/model.h.
#pragma once

#include <cstdint>

#include "engine/engine.h"
#include "hierarchy/suite_paths.h"
#include "toolkit/gui.h"
#include "toolkit/xi.h"

// ---- Start-up --------------------------------------------------------------
extern COUNT debug_mode;     // 1 when started with the argument "debugger"
extern COUNT config_error;   // 1 when the suite's directories could not be derived
extern char config_error_message[kSuiteMessageSize];

// The task window (the program's frame window); NULL_WIN before start-up.
WINDOW task_window();

// The update timer of the task window: 0 when none runs, -1 after a refused start.
extern int32_t update_timer;

// ---- Colours ---------------------------------------------------------------
extern gui_color field_colour;       // blue
extern gui_color mandatory_colour;   // red
extern gui_color composite_colour;   // blue
extern gui_color black_colour;
constexpr gui_color kLightGrey = 0x0AC0C0C0u;

// ---- Editor windows ----------------------------------------------------------
// One slot per kind of editor window; the slot numbers index
// window_geometry_table and the two arrays below.
enum editor_window_slot : int {
    SLOT_SEGMENT_WINDOW = 0,
    SLOT_SEGMENT_ATTRIBUTES = 1,
    SLOT_SEGMENT_CONTROLS = 2,
    SLOT_DATA_WINDOW = 3,
    SLOT_DATA_ATTRIBUTES = 4,
    SLOT_DATA_CONTROLS = 5,
    SLOT_COMPOSITE_WINDOW = 6,
    SLOT_HEADER_DIALOG = 7,   // never remembered: the header dialog is centred each time
    kEditorWindowSlots = 8,
};

// The rectangle a window is built with again (outer pixels less the frame).
struct window_rect {
    int16_t top;
    int16_t left;
    int16_t bottom;
    int16_t right;
};

// A tree-memory root of kEditorWindowSlots references; a slot is NULL until
// that window has first been built, then points to a window_rect allocated
// under the table.  Lives from start-up to shut-down.
extern window_rect** window_geometry_table;

// The interface and window of each editor window; none while it is not built.
// The windows set their slot when they are built and clear it when they go.
extern XI_OBJ editor_window_itf[kEditorWindowSlots];
extern WINDOW editor_window_win[kEditorWindowSlots];

// Loop creation and loop control modes of the segment window.
extern COUNT creating_loop;
extern COUNT controlling_loop;

// ---- Caches of the current standard and version ------------------------------
// Each is a tree-memory root (NULL when empty) released by drop_standard_caches.
extern void* segment_clipboard;
extern void* data_clipboard;
extern char** segment_pick_cache;
extern char** element_pick_cache;
// Names of the master hierarchies of the current pair (a list kept by
// append_string_to_list, a root of its own).
extern char** master_hierarchy_names;
extern COUNT master_hierarchy_name_count;
extern COUNT master_hierarchy_name_capacity;
// Names of the stored user hierarchies (the Open and Export dialogs).
extern char** user_hierarchy_names;
extern COUNT user_hierarchy_name_count;
extern COUNT user_hierarchy_name_capacity;

// Releases a list kept by append_string_to_list and empties its counts.
void drop_name_list(char*** list, COUNT* count, COUNT* capacity);

// ---- Display nouns -----------------------------------------------------------
// Set from the open hierarchy's format type ('E': segment/element, else
// record/field) by set_display_nouns.
extern const char* segment_noun;
extern const char* segment_noun_lower;
extern const char* element_noun;
extern const char* element_noun_lower;
void set_display_nouns(char format_type);

// ---- Names of the editor's own files ----------------------------------------------
constexpr const char* kIniFileName = "lattiko.ini";
constexpr const char* kCheckpointFileName = "lattiko.bkp";
