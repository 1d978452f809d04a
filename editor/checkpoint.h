// The checkpoint file "lattiko.bkp" in the working directory, a text image
// of the open hierarchy written on the update timer, after the segment
// window opens and after every save; the update timer; and the editor's
// work files.
#pragma once

#include <cstdint>
#include <cstdio>

#include "engine/engine.h"

// ---- Checkpoint --------------------------------------------------------------------------
void write_checkpoint();
// The checkpoint of the open hierarchy written when the display is gone, as
// the update timer writes it: the same file, but nothing is shown and a
// failure is not reported (there is no one to tell).  The next start offers
// it back as after any other unfinished session.
void keep_checkpoint_without_display();
// Removes the temporary files of checkpoint writes that never reached
// their rename (the editor ended while writing one); called at start-up,
// when no other editor works in this directory.
void remove_checkpoint_leftovers();
// Rebuilds the hierarchy from the checkpoint (no hierarchy may be open):
// 0, or -1 (no file), -2 (unknown line), -3 (a line refused), -4 (not a
// checkpoint file) after the error box.
int load_checkpoint();

// ---- Update timer ------------------------------------------------------------------------------
constexpr int32_t kMinUpdateInterval = 30000;
// 0 below 30 s (no timer); the timer id; -1 after "Error - unable to set update timer".
int32_t start_update_timer(int32_t interval_ms);
void stop_timer(int32_t* timer_id);

// ---- Work files in working_path ---------------------------------------------------------------
// 1 when the file exists and the user chose Load; on Delete the file is removed.
int check_workfile(const char* name);
std::FILE* open_workfile_for_write(const char* name);
std::FILE* open_workfile_for_read(const char* name);
void delete_workfile(const char* name);
