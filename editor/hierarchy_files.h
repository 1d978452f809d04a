// The dialogs that read and write whole hierarchies in the user hierarchy
// database: Open, Save and Save As, New (empty or from a master hierarchy)
// and Delete.
#pragma once

#include <vector>

#include "engine/engine.h"
#include "hierarchy/hierarchy_record.h"

// ---- Shared by the dialogs ----------------------------------------------------------
// The key-1 target of a hierarchy's header record: the name in 36
// NUL-padded bytes, "00000" and a NUL; searched with the name's length + 6
// significant bytes.
constexpr int kHeaderTargetLength = hierarchy_field::name.width + hierarchy_field::sequence.width;
void make_header_target(const char* name, unsigned char* target);
COUNT header_target_significance(const char* name);
// The names of the header records (key 2, prefix "00000" and its NUL) of the
// open hierarchy database whose data file is given, in name order, into the
// list; 0 or the engine's error after the report (module and the lines of
// the first read and of a later one).
COUNT list_header_names(COUNT data_file, char*** list, COUNT* count, COUNT* capacity, const char* module,
                        int first_line, const char* later_error_text, int later_line);

// ---- The user database (user_hierarchy_file_set) -----------------------------------
// A close that fails (a full disk refusing the records the engine still
// holds) leaves the set open; the next open_user_database closes it first,
// writing those records, and opens nothing while that close fails.
// 0, the failure of that close, or open_file_set's error.
COUNT open_user_database();
// 0, or the close's failure: the set is then left open as described.
COUNT close_user_database();
bool user_database_left_open();
// Error box "Unable to close user EDI database:  <path> return code = ...".
void report_user_database_close_failure(COUNT rc, const char* module, int line);
// A copy into the user database that failed and could not be undone at
// once (or whose undo could not be written): at the next
// open_user_database every record of the name goes and `previous` comes
// back, and the database is closed on that before it is opened for its
// caller.  Kept until that close succeeds.
void undo_copy_at_next_open(const char* name, const std::vector<hierarchy_record>& previous);
// At shut-down: a set left open and copies to undo are settled now.
void settle_user_database();

// ---- Open ----------------------------------------------------------------------
void open_hierarchy();
// The names of the stored hierarchies (header records, key 2 prefix
// "00000" and its NUL, in name order) into the list; 0 or an engine error.
COUNT list_user_hierarchies(char*** list, COUNT* count, COUNT* capacity);
// 1 when the mapper's lock file names the hierarchy (from its third line on).
int mapper_has_hierarchy(const char* name);

// ---- Save and Save As --------------------------------------------------------------
// after_action: 0 none, PROMPT_CLOSE, PROMPT_EXIT or PROMPT_OPEN (editor/app.h).
void save_hierarchy(COUNT after_action);
void save_hierarchy_as(COUNT caller_kind, COUNT after_action);
// How long one tick of the Save dialog's timer goes on saving segments, in
// milliseconds of real time (40: a large hierarchy is saved in a few ticks,
// while the dialog still names each segment and shows the percentage).  At
// least one step runs per tick; 0 runs exactly one, a tick per step.
extern int32_t save_tick_budget_ms;

// ---- New --------------------------------------------------------------------------------
void new_hierarchy();
int name_in_user_database(const char* name);

// ---- Delete ---------------------------------------------------------------------------
// The Delete Hierarchy dialog on the open user database, which it closes when it ends.
void open_delete_dialog();
// Deletes every record of the named hierarchy from the open user database;
// 0, or the engine's error after the report.
COUNT delete_hierarchy_records(const char* name);
