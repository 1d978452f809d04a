// Opening the report's output file without harming the suite's own files.
//
// The output file is opened before the transaction database, and opening it
// replaces its contents.  A name that leads to one of the database's files
// or to the lock file (by another spelling, a link, or a case variant the
// engine's open would resolve to) must not truncate it: the file is opened
// without truncation, identified by device and inode, compared with those
// files, and only then emptied.
#pragma once

#include <cstdio>

enum class OutputOpen {
    opened,     // *stream is the emptied output file
    failed,     // the file cannot be opened for writing
    protected_, // the name leads to a database file or the lock file; untouched
    suite_file  // the configuration file, or another file in the engine's
                // format (the editor's hierarchy databases, a master or an
                // import/export database); untouched
};

// Opens `name` for the report.  The protected files are the data and index
// files of the four tables in the transout directory and the lock file of
// `lock_subject`; the directory set must be derived.
OutputOpen open_report_output(const char* name, const char* lock_subject, std::FILE** stream);
