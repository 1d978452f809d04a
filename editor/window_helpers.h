// The editor's lock file, the task window's title, and the small helpers
// that the windows and dialogs share: placing windows, remembering their
// geometry, progress texts in dialogs, the list-row buttons, and tests on
// the open hierarchy's elements and loop segments.
#pragma once

#include <map>
#include <string>

#include "engine/engine.h"
#include "hierarchy/model.h"
#include "toolkit/gui.h"
#include "toolkit/xi.h"

// ---- Lock file QDV.LCK ------------------------------------------------------------
// Line 1: the editor's start time; line 2 (while a hierarchy is open): its name.
// Lines end in CR LF.
int take_lock_file();                 // 1: go on; 0: the program has been ended
void write_lock_file_time_only();
void write_lock_file_with_name();
void delete_lock_file();

// The calendar-time text of the lock file's first line ("Mon Jan 02 09:05:07 1995").
std::string calendar_time_text(time_t when);

// ---- Task title --------------------------------------------------------------------
constexpr int kTitleMax = 99;
void set_task_title(const char* standard, const char* version, char format_type);
// The title set_task_title shows (at most kTitleMax characters).
std::string task_title_text(const char* standard, const char* version, char format_type);

// ---- Placement and geometry --------------------------------------------------------
void center_window(WINDOW win);
void center_form_def(XI_OBJ_DEF* def);
// The task window's client area in screen pixels.  Editor windows are
// top-level windows on this platform, so placements that the task window's
// client area anchors start from its position on the screen.
GUI_RECT task_client_on_screen();
// The first client top of a controls window, from its designed top
// (24 pixels below the task window's client area): moved down, under a
// window manager's frame, just enough for the frame to start below the task
// window's menubar.
int controls_first_top(int designed_top);
void store_window_geometry(int slot, WINDOW win);
void draw_status_text(WINDOW win, const GUI_RECT* rect, int h, int v, const char* text);
// The same drawing without asking for a repaint: for the window's own
// repaint, which has just wiped what was drawn before.
void paint_status_text(WINDOW win, const GUI_RECT* rect, int h, int v, const char* text);

// ---- Selection clicks -----------------------------------------------------------------
// A mouse-down in a window of item buttons starts a click that selects, with
// Shift one that adds to the selection.  After a shift-click nothing is
// committed, so the one item selected takes its pending edits first
// (commit_pending); a refusal drops the click: false, the event refused.
// Otherwise multi_select follows the Shift key.
bool begin_selection_click(XI_EVENT* ev, int (*commit_pending)());

// ---- List-row buttons ----------------------------------------------------------------
// Row i of the segment, data and composite windows: a check button of cid
// 1500 + i at top 4 + 8 x i, 6 high, from 16 to 160 (segment window) or 480.
constexpr int16_t kListButtonBaseCid = 1500;
XI_OBJ rebuild_list_button(XI_OBJ list_itf, const char* label, int16_t cid, gui_color colour);
XI_OBJ rebuild_item_button(COUNT element_index, COUNT component_index);

// ---- Attribute fields ---------------------------------------------------------------
// What an attribute window itself last wrote into each field, as the field
// shows it (a field may show a stored value cut to its length).  A field
// that still shows it holds no edit of the user's, also when that is a
// stored value the checks would refuse (a damaged or imported hierarchy):
// such a value is neither checked nor written back, so it cannot lock the
// window.
class written_field_texts {
public:
    void note(int16_t cid, std::string shown) { texts_[cid] = std::move(shown); }
    bool edited(int16_t cid, const std::string& shown) const {
        const auto written = texts_.find(cid);
        return written == texts_.end() || shown != written->second;
    }
    void clear() { texts_.clear(); }

private:
    std::map<int16_t, std::string> texts_;
};

// ---- Small helpers ---------------------------------------------------------------------
// "> 1" for -1, else the decimal count.
void format_repeat_max(LONG count, char* text_out, size_t size);
int edi_position_gap_before(COUNT segment_index, COUNT element_index, COUNT component_index);
int is_ls_segment(const char* name);
int is_le_segment(const char* name);
COUNT find_matching_ls(COUNT segment_index);
// The engine's pause routine in the editor: returns at once.
void defer_hook(LONG milliseconds);
