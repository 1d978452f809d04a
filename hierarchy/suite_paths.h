// The suite's directory set, derived once from the environment variable
// VESPARIN (the working directory, or the path of "vesparin.cfg" in it), the
// update interval of the checkpoint timer, and the file names the suite
// reserves for itself.
//
// Paths use '/'.  Every directory path but config_dir ends in '/'.
#pragma once

#include <cstdint>

// Size of every path buffer of the directory set.  VESPARIN may hold at most
// kMaxSuiteVariableLength characters, so that every path composed from the
// set (the longest: a master database of a standard and version) fits.
constexpr int kSuitePathSize = 256;
constexpr int kMaxSuiteVariableLength = 199;
// The shortest usable config_dir: the seven characters of "working" are cut
// from it to give the suite's home directory, and something must remain.
constexpr int kMinConfigDirLength = 8;

extern char config_dir[kSuitePathSize];
extern char home_path[kSuitePathSize];
extern char standards_path[kSuitePathSize];
extern char working_path[kSuitePathSize];
extern char transout_path[kSuitePathSize];
extern char bin_path[kSuitePathSize];
extern char export_path[kSuitePathSize];
extern char user_hierarchy_path[kSuitePathSize];

// Room for a message that names a path of the directory set.
constexpr int kSuiteMessageSize = 320;

// Derives the directory set.  0 on success; -1 with a message (at most
// kSuiteMessageSize bytes with its NUL) otherwise.
int set_up_suite_paths(char* message_out);

// The directory part of a VESPARIN value: without one trailing '/', or
// without a trailing "/vesparin.cfg" (case counts); else the whole value.
void config_dir_of(const char* value, char* directory_out);

// standards_path + standard + "/" + version + "/" + base name (no extension).
void build_master_file_path(char* destination, const char* standard, const char* version,
                            const char* base_name);
void build_editor_lock_path(char* destination);   // home + working/lock/QDV.LCK
void build_mapper_lock_path(char* destination);   // home + working/lock/MAPPER.LCK

// 1 when the last component of the path (after the last '/', '\' or ':') is
// one of the suite's reserved file names, compared without regard to case.
int is_reserved_file_name(const char* path);
// The reserved names, in ascending order of their upper-case forms.
extern const char* const reserved_file_names[];
extern const int reserved_file_name_count;

// Interval of the update timer in milliseconds from the "UPDATE-INTERVAL:"
// line of vesparin.cfg; 900000 when there is none.
int32_t read_update_interval();

// Further builders of the suite's file names (each writes into a buffer of
// kSuitePathSize bytes).
void build_password_path(char* destination);
void build_access_path(char* destination);
void build_partner_path(char* destination);
void build_temp_path(char* destination, const char* extension);
void build_control_num_path(char* destination);
void build_partners_list_path(char* destination);
void build_control_num_path_in(char* destination, const char* directory);
void build_partners_list_path_in(char* destination, const char* directory);
void build_delims_path(char* destination);
void build_bin_file_path(char* destination, const char* name);
void working_dir_text(char* destination);
void transout_dir_text(char* destination);
void build_lock_dir_path(char* destination);
void build_working_dir_path(char* destination);
void build_transout_path(char* destination);
