// Advisory lock files shared by the suite's programs.
//
// A lock is asked for by the path of a subject file.  Its lock file lies in
// the subdirectory "lock" of the subject's directory and bears the subject's
// name: the subject /suite/working/k_dummy.dat has the lock file
// /suite/working/lock/k_dummy.dat (a subject without '/' gives lock/<name>,
// relative to the current directory).
//
// Lock file content: the owner's identity as text, no line end (read back as
// the file's first line of at most VUM_IDENT_READ characters).  An empty lock
// file counts as free.  A lock lives as long as its file.
//
// All calls return 1 for success and 0 for failure; the module writes no
// messages.  Lock files are created exclusively and never opened through a
// symbolic link.  An existing lock file whose exact name is missing is found
// without regard to case when exactly one entry of the lock directory matches.
#pragma once

constexpr int VUM_IDENT_MAX = 50;   // identity: at most 50 characters
constexpr int VUM_IDENT_READ = 49;  // characters read back from a lock file
constexpr int VUM_PATH_SIZE = 200;  // lock file paths have at most 199 characters

// Threaded mode (on at start): any content of an existing lock file refuses,
// the caller's own identity included.  With it off, the owner may take its own
// lock again.
void vum_set_threaded(int on);
// The owner identity ("vumoo" at start); at most its first 50 characters.
void vum_set_ident(const char* ident);

// Takes the lock of `subject`: 1 when taken, 0 when another holds it or a
// file operation fails (a missing lock directory among them).
int vum_set_lock(const char* subject);
// Releases the lock of `subject`: 1 when released or there is no lock file,
// 0 when it belongs to another identity (the file stays) or a file operation
// fails.
int vum_rel_lock(const char* subject);
// Deletes the lock file of every subject of the list (ended by a null entry),
// whoever holds it; 1 when every existing one was deleted.
int vum_clear_locks(const char* const* subjects);

// Composes the lock file path of `subject` into `result` (VUM_PATH_SIZE
// characters); 0 when it would not fit.
int vum_lock_file_path(const char* subject, char* result);
