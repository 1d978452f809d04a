// The stages of a rebuild and the state they share (used inside rebuild/
// and by its tests).
#pragma once

#include "engine/engine.h"

#include <string>

struct CTFILE;
enum class ScanEnd;   // engine/rebuild_access.h

// ---------------------------------------------------------------------------
// Shared state (rebuild.cpp)
// ---------------------------------------------------------------------------
// The record buffer: only grows during a rebuild, released at its end.
extern UTEXT* rebuild_record_buffer;
extern LONG rebuild_record_buffer_size;
// Set at the start of every rebuild (the data file is always rebuilt).
extern bool rebuild_force;
// Result code and file number of the rebuild.
extern COUNT rebuild_result;
extern COUNT rebuild_result_file;

// The rebuild's code for a scan, a repair or an emptying of the engine that
// did not complete: its own codes for the ends the engine names, else the
// engine's or the visitor's code.
COUNT scan_end_code(ScanEnd end, COUNT code);
// Records code and file number (also in uerr_cod and isam_err); returns code.
COUNT set_rebuild_error(COUNT code, COUNT filno);
// The record buffer of at least size bytes, or null after
// "Could not allocate ..." (the size is then 0).
UTEXT* get_record_buffer(LONG size);
// Gives the record buffer back (the end of every rebuild).
void release_record_buffer();
// Update mode: brings the header of index keyno into line with its
// description ix (key length, type, duplicates, pad byte, collating
// sequence).  0 or the engine error.
COUNT fix_index_header(bool update, const IIDX* ix, COUNT keyno, COUNT ifilmod);

// True for the name of a superfile member ("host!member").
bool is_superfile_member_name(const char* name);

// The persistent mode bits (header logtyp) that a creation with the
// description's data file or index file mode gives the file.
UCOUNT rebuild_data_logtyp(COUNT dfilmod);
UCOUNT rebuild_index_logtyp(COUNT ifilmod);
// The mode of an open with `mode` of a file whose persistent bits are
// logtyp, derived as the open derives it.
COUNT mode_with_logtyp(COUNT mode, UCOUNT logtyp);

// The last step: the rebuilt set, all of it closed, is opened as its users
// open it (the rebuild flag clear) and every index is held against a
// physical scan of the data file: the keys of the active records (a unique
// index: one record of each key) are the keys a walk of the index finds,
// records looked up through the tree are found, and each header counts its
// keys (the data header its records).  0, or
// the open's error or REBUILD_DISAGREES with the file in failed_file; the
// set is closed again on every path.
COUNT check_rebuilt_set(IFILBLK* block, COUNT* failed_file);

// ---------------------------------------------------------------------------
// The data file (data_rebuild.cpp)
// ---------------------------------------------------------------------------
COUNT examine_data_file(COUNT datno, const char* name, UCOUNT reclen, UCOUNT xtdsiz,
                        COUNT filmod, const char* fileword);
COUNT rebuild_data_records(CTFILE* ctnum);
COUNT enter_resource(CTFILE* ctnum, COUNT tmpno, UTEXT type_and_number[8], LONG position,
                     VRLEN length);
COUNT rechain_resources(COUNT tmpno, CTFILE* ctnum, bool any_resource);
// The discrepancy dialogue.  Answers of ask_parameter_discrepancy: 1 yes,
// 0 no, -1 end of input.
inline constexpr int ANSWER_END_OF_INPUT = -1;
int ask_parameter_discrepancy(LONG header_value, LONG description_value, const char* label);
// 1 when the values agree or the header keeps its value, 0 when the field
// took the description's value; -1 at the end of the input with the value
// kept (the caller decides what that means).
int check_header_value(UCOUNT* header_field, UCOUNT description_value, const char* label);
int check_header_byte(UTEXT* header_field, UTEXT description_value, const char* label);

// Labels of the header checks.
inline constexpr const char* LABEL_RECORD_LENGTH = "data record length";
inline constexpr const char* LABEL_EXTENSION_SIZE = "file extension size";

// ---------------------------------------------------------------------------
// The indexes (index_rebuild.cpp)
// ---------------------------------------------------------------------------
COUNT rebuild_index_file(COUNT datno, const char* data_name, COUNT keyno, const char* fileword);
COUNT rebuild_index_member(COUNT datno, const char* data_name, COUNT keyno, COUNT member,
                           const char* fileword);
COUNT reload_index(COUNT keyno, COUNT datno, const char* data_name, LONG* rejected,
                   const char* fileword);
// -1: create the index file anew; 0: emptied in place (or a superfile
// member, left alone), still flagged on disk; -2: error (uerr_cod).
inline constexpr COUNT PREPARE_CREATE = -1;
inline constexpr COUNT PREPARE_EMPTIED = 0;
inline constexpr COUNT PREPARE_ERROR = -2;
COUNT prepare_index_file(COUNT keyno, const char* name, const char* fileword);

// Marks open file number filno as needing a rebuild: its header is written
// with the update flag 'R' now and again when the file is closed.
COUNT flag_for_rebuild(COUNT filno);
