// Pop-up pick lists: a one-column list in a small window of its own under
// (or above) a dialog field, chosen by keyboard or mouse; the chosen text's
// first ':'-separated token goes into the field and the owner dialog is told
// which entry was chosen.  Open pick lists are registered, so that a dialog
// can close its own.
#pragma once

#include "engine/engine.h"
#include "toolkit/gui.h"
#include "toolkit/xi.h"

// How the pick list holds the texts it is given.
enum : COUNT {
    PICK_COPY_TEXTS = 0,       // copies the texts into its own memory
    PICK_COPY_POINTERS = 1,    // copies the pointer array, refers to the caller's texts
    PICK_REFER = 2,            // refers to the caller's array and texts
};

// What a choice writes into the owner field.
enum : COUNT {
    PICK_WRITE_NOTHING = 0,
    PICK_WRITE_TOKEN = 1,        // the chosen text up to its first ':'
    PICK_WRITE_WHOLE_TEXT = 2,   // the whole chosen text
};

struct pick_list_request {
    XI_OBJ owner;                // the field under which the list opens
    COUNT column_width;          // form units; 0 = as wide as the owner field
    COUNT list_height;           // form units
    COUNT align_right;           // 1: right edges aligned, else left edges
    gui_color background;        // 0 keeps the kit's default
    COUNT column_option;
    COUNT count;
    char** texts;
    COUNT selected;              // entry selected at opening
    COUNT text_size;             // longest text + 1
    COUNT copy_mode;
    COUNT single_click;          // 1: a single click chooses
    COUNT write_back;            // a PICK_WRITE_* mode
    XI_EVENT_HANDLER owner_callback;
    COUNT event_code;            // event type the owner is told of a choice with
};

constexpr int16_t kPickListItfCid = 7000;
constexpr int16_t kPickListCid = 7001;
constexpr int16_t kPickListColumnCid = 7002;

XI_OBJ open_pick_list(XI_OBJ owner, char** texts, XI_EVENT_HANDLER owner_callback, COUNT event_code,
                      COUNT copy_mode, XI_OBJ* pick_list_out);
XI_OBJ create_pick_list(const pick_list_request* request);
void pick_list_event(XI_OBJ itf, XI_EVENT* ev);
// Closes every pick list owned by `owner` (when given) or being `pick_list`
// (when given); the number closed.
int close_pick_lists(XI_OBJ owner, XI_OBJ pick_list);
void pick_list_choose(XI_OBJ itf);
// For lists of hierarchy names: a name may itself hold ':', and the field
// must get the stored name exactly, so a choice writes the whole text.
void pick_list_write_whole_text(XI_OBJ pick_list);

// Helpers of the list's virtual rows.
// Answers the kit's record requests of a virtual list over the records
// 0 .. count - 1: the first at the asked percentage (100 names the last
// record), the last, the next and the previous one; what lies outside is
// refused.  false for any other event.
bool answer_record_request(XI_EVENT* ev, int32_t count);
COUNT pick_list_record(XI_OBJ list, int row);
int pick_list_row_of_record(XI_OBJ list, COUNT index);
void pick_list_anchor_rect(XI_OBJ owner, GUI_RECT* rect_out);
// The part of an interface's window (client pixels) that its pick lists keep
// to: a list that does not fit below or above its field there covers the
// field, and is shortened to the room, so that it never covers the dialog's
// buttons or spills over its frame.  Kept until the interface goes.
void keep_pick_lists_within(XI_OBJ itf, const GUI_RECT& area_px);

// The number of registered pick lists that are still open, and the newest one.
int open_pick_list_count();
XI_OBJ newest_pick_list();
