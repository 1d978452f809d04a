// The editor's nine database file sets, the one function through which the
// editor opens any of them, the switch of the master databases to a standard
// and version, the layout check of import/export files, and the reports of
// failed engine calls.
#pragma once

#include <cstddef>

#include "engine/engine.h"
#include "hierarchy/suite_paths.h"

extern IFIL master_hierarchy_file_set;     // standards/<std>/<ver>/qdv
extern IFIL user_hierarchy_file_set;       // working/uqdv
extern IFIL port_file_set;                 // the chosen import/export file
extern IFIL segment_header_file_set;       // seghead
extern IFIL segment_detail_file_set;       // segdetl
extern IFIL element_header_file_set;       // elehead
extern IFIL element_detail_file_set;       // eledetl
extern IFIL composite_header_file_set;     // comhead
extern IFIL composite_detail_file_set;     // comdetl

// Paths (without extension) the master file sets and the port set use.
extern char master_hierarchy_path[kSuitePathSize];
extern char segment_header_path[kSuitePathSize];
extern char segment_detail_path[kSuitePathSize];
extern char element_header_path[kSuitePathSize];
extern char element_detail_path[kSuitePathSize];
extern char composite_header_path[kSuitePathSize];
extern char composite_detail_path[kSuitePathSize];
extern char port_path[kSuitePathSize];

// Set while the engine still has to be initialised by the next open.
extern COUNT engine_first_use;

// Source module names shown in the database error box.
namespace db_module {
constexpr const char* kDelete = "H:QDVDEL";
constexpr const char* kDialog = "H:QDVDLG";
constexpr const char* kFetch = "H:QDVFTCH";
constexpr const char* kMenu = "H:QDVMENU";
constexpr const char* kNew = "H:QDVNEW";
constexpr const char* kOpen = "H:QDVOPN";
constexpr const char* kSegment = "H:QDVSEG";
constexpr const char* kPort = "H:HIERPORT";
}  // namespace db_module

// Opens a file set (initialising the engine on first use: 12 buffers, 40
// files, 512-byte nodes).  0 when the data file and all its indexes are
// open; a missing set is created empty; a set whose files need rebuilding
// (13, 14, 15), or whose data file opens beside an index file that is
// missing, cut short or has a damaged header, goes to the rebuild facility
// through rebuild_file_set_hook;
// a set whose data file holds records of another length than the
// description's is closed again and refused with DREC_ERR (21).
// The caller closes the set with CLIFIL when its operation ends.
COUNT open_file_set(IFIL* file_set);

// The rebuild facility: repairs a file set whose files need rebuilding and
// returns 0 when it can be opened again.  Installed by the editor when the
// rebuild facility is part of the build; while it is unset, such a set is
// reported as unopenable with the engine's error code.
extern COUNT (*rebuild_file_set_hook)(IFIL* file_set);

// Format 'E': the seven master paths of the standard and version, which
// become current_standard and current_version; any other format: the seven
// paths become empty and the current pair stays.
void set_master_file_names(const char* standard, const char* version, char format_type);

// 0 when the open files of the set match its description; 1 record length,
// 2 key length, 3 key type, 4 data file mode, 5 index file mode, 6
// duplicates flag for the first difference; -1 when a query failed.
int check_port_file_layout(const IFIL* file_set);

// Error box "<text> return code = <rc>, file # = <n>, file <module>, line <l>."
void report_db_error(const char* text, COUNT file_number, COUNT return_code, const char* module, int line);

// Explanation of the engine's last ISAM error (isam_err, isam_fil).
void isam_error_text(char* text_out, size_t size);
