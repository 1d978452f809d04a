// The demo suite: a complete suite tree the programs run on.
//
//   DIR/working/vesparin.cfg   the suite configuration (first line: the user
//                              output directory DIR/output/)
//   DIR/working/lock/          the lock directory
//   DIR/transout/              the transaction database (all four tables)
//   DIR/output/                the user output directory
//   ... the hierarchy and standards databases (build_demo_hierarchies)
#pragma once

#include <string>

// Builds the whole demo suite under `dir`; returns 0, or 1 after a message on
// standard error.
int build_demo_suite(const std::string& dir);

// The directories and the configuration file; 0 or 1 (with a message).
int build_demo_directories(const std::string& dir);

// The transaction database under dir/transout/; 0 or 1 (with a message).
// Initialises the engine for the report program (8-sector nodes) and shuts
// it down again.
int build_demo_transactions(const std::string& dir);

// The editor's databases: the standards tree with the master standards and
// master hierarchy databases and the user hierarchy database.  Called with
// the engine not initialised.  Defined in demo_hierarchies.cpp.
int build_demo_hierarchies(const std::string& dir);
