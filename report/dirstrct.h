// The report program's directory set.
//
// The suite's directories come from three sources: the current directory,
// the environment variable VESPARIN (the working directory, or the path of
// the configuration file "vesparin.cfg" in it) and the first line of that
// configuration file.  The set is derived once at start (set_up_paths),
// file paths are composed from a directory kind and a name
// (build_file_path), and the set is forgotten at the end (clean_up_paths).
//
// Paths use '/'.  Every directory of the set ends in '/', and every path
// buffer holds at most DIRSTRCT_PATH_MAX characters and a terminator.
//
// Example: VESPARIN=/suite/working gives
//   working   /suite/working/        (holds vesparin.cfg)
//   lock      /suite/working/lock/
//   transout  /suite/transout/       (the transaction database)
//   bin       /suite/bin/
#pragma once

#include <cstddef>

// Longest path a directory buffer holds (without its terminator).
constexpr std::size_t DIRSTRCT_PATH_MAX = 99;

// Directory kinds of build_file_path.
enum : int {
    DIR_WORKING = 1,      // the working directory
    DIR_LOCK = 2,         // working/lock/
    DIR_TRANSOUT = 3,     // the transaction database's directory
    DIR_BIN = 4,
    DIR_CURRENT = 5,      // the process's current directory
    DIR_USER_OUTPUT = 6,  // the first line of vesparin.cfg
};

// Derives the directory set.  Returns 1 on success; 0 with a message (ending
// in "\n") in `msg` (which holds at least 200 characters) on failure, or 0
// without a message when `msg` is null.
int set_up_paths(char* msg);

// Composes the path of `name` in the directory of `kind` into `result`.
// Returns 0 when the name is null or empty, the result buffer is null, or
// the kind lies outside 1-6.  Before the set is derived, and for an absolute
// name (one that begins with '/'), the name is copied unchanged.  `result`
// must hold a directory of DIRSTRCT_PATH_MAX characters, the name and a
// terminator.
int build_file_path(const char* name, int kind, char* result);

// Forgets the set (build_file_path then copies names unchanged); returns 1.
int clean_up_paths();

// The text after the path's last '/' (all of it when there is none) into
// `result`; nothing happens when either is null.
void get_file_name_from_path(const char* path, char* result);
