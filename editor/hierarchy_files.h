// The dialogs that read and write whole hierarchies in the user hierarchy
// database: Open, Save and Save As, New (empty or from a master hierarchy)
// and Delete.
#pragma once

#include "engine/engine.h"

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

// ---- New --------------------------------------------------------------------------------
void new_hierarchy();
int name_in_user_database(const char* name);

// ---- Delete ---------------------------------------------------------------------------
// The Delete Hierarchy dialog on the open user database, which it closes when it ends.
void open_delete_dialog();
// Deletes every record of the named hierarchy from the open user database.
void delete_hierarchy_records(const char* name);
