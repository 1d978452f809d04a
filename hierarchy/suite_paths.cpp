#include "hierarchy/suite_paths.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "hierarchy/platform_files.h"
#include "hierarchy/text_fields.h"

char config_dir[kSuitePathSize];
char home_path[kSuitePathSize];
char standards_path[kSuitePathSize];
char working_path[kSuitePathSize];
char transout_path[kSuitePathSize];
char bin_path[kSuitePathSize];
char export_path[kSuitePathSize];
char user_hierarchy_path[kSuitePathSize];

namespace {

constexpr const char* kSuiteVariable = "VESPARIN";
constexpr const char* kConfigFileName = "vesparin.cfg";

// Writes a + b (+ c ...) into a path buffer, cut to fit.
void compose(char* destination, std::initializer_list<const char*> parts) {
    std::string s;
    for (const char* p : parts) s += p;
    hierarchy_text::copy_text(destination, kSuitePathSize, s.c_str());
}

std::string config_file_path() { return std::string(config_dir) + "/" + kConfigFileName; }

}  // namespace

void config_dir_of(const char* value, char* directory_out) {
    std::memset(directory_out, 0, kSuitePathSize);
    const size_t n = std::strlen(value);
    const size_t name_len = std::strlen(kConfigFileName);
    size_t keep = n;
    if (n > 0 && value[n - 1] == '/') {
        keep = n - 1;
    } else if (n >= name_len && std::strcmp(value + n - name_len, kConfigFileName) == 0) {
        // The name and the separator before it (when the value is only the
        // name, nothing remains).
        keep = n > name_len ? n - name_len - 1 : 0;
    }
    if (keep > static_cast<size_t>(kSuitePathSize - 1)) keep = kSuitePathSize - 1;
    std::memcpy(directory_out, value, keep);
}

int set_up_suite_paths(char* message_out) {
    message_out[0] = '\0';
    // 1. The variable must be set.
    const char* value = std::getenv(kSuiteVariable);
    if (!value) {
        std::snprintf(message_out, kSuiteMessageSize, "Error - system variable \"%s\" not set", kSuiteVariable);
        return -1;
    }
    // 2. A copy without trailing white space.  Values too long for the
    //    directory set, or too short to hold a home directory, are refused.
    std::string copy = value;
    hierarchy_text::trim_trailing_space(copy);
    if (copy.size() > static_cast<size_t>(kMaxSuiteVariableLength)) {
        std::snprintf(message_out, kSuiteMessageSize, "Error - system variable \"%s\" is not a valid directory",
                      kSuiteVariable);
        return -1;
    }
    // 3. The configuration file's directory.
    config_dir_of(copy.c_str(), config_dir);
    if (std::strlen(config_dir) < static_cast<size_t>(kMinConfigDirLength)) {
        std::snprintf(message_out, kSuiteMessageSize, "Error - system variable \"%s\" is not a valid directory",
                      kSuiteVariable);
        return -1;
    }
    // 4. The configuration file must exist (it is only opened to prove it).
    std::FILE* config = platform_files::open_for_reading(config_file_path());
    if (!config) {
        std::snprintf(message_out, kSuiteMessageSize, "Error - unable to open configuration file: %s",
                      config_file_path().c_str());
        return -1;
    }
    // 5. The home directory: config_dir without its last seven characters.
    const size_t home_len = std::strlen(config_dir) - 7;
    std::memset(home_path, 0, sizeof home_path);
    std::memcpy(home_path, config_dir, home_len);
    // 6. The derived directories.
    compose(user_hierarchy_path, {home_path, "working", "/", "uqdv"});
    compose(standards_path, {home_path, "dbms", "/"});
    compose(working_path, {home_path, "working", "/"});
    compose(transout_path, {home_path, "transout", "/"});
    compose(bin_path, {home_path, "bin", "/"});
    compose(export_path, {home_path, "export", "/"});
    // 7. The configuration file closes.
    std::fclose(config);
    return 0;
}

void build_master_file_path(char* destination, const char* standard, const char* version,
                            const char* base_name) {
    compose(destination, {standards_path, standard, "/", version, "/", base_name});
}

void build_editor_lock_path(char* destination) {
    compose(destination, {home_path, "working", "/", "lock", "/", "QDV.LCK"});
}

void build_mapper_lock_path(char* destination) {
    compose(destination, {home_path, "working", "/", "lock", "/", "MAPPER.LCK"});
}

// Ascending order of the upper-case forms: the search below stops at the
// first entry that sorts after the name.
const char* const reserved_file_names[] = {
    "access", "audit.log", "comdetl.dat", "comdetl.idx", "comhead.dat", "comhead.idx",
    "comms.exe", "comms.hlp", "comms.log", "control.num", "ctstatus.fcs", "delims",
    "eledetl.dat", "eledetl.idx", "elehead.dat", "elehead.idx", "errors.log", "inbound.bat",
    "k_dummy.dat", "k_dummy.idx", "k_qzdumy.dat", "k_qzdumy.idx", "k_qzfack.dat", "k_qzfack.idx",
    "k_qzifgs.dat", "k_qzifgs.idx", "k_qztack.dat", "k_qztack.idx", "k_qztran.dat", "k_qztran.idx",
    "lattiko.bkp", "lattiko.exe", "lattiko.hlp", "lattiko.ini", "mapper.exe", "mapper.hlp",
    "mapper.ini", "mapper.lck", "mapper.log", "outbound.bat", "partner", "partners.lst",
    "password", "qdv.dat", "qdv.idx", "qdv.lck", "rumbelo.exe", "sched.exe",
    "sched.log", "segdetl.dat", "segdetl.idx", "seghead.dat", "seghead.idx", "setup.exe",
    "shutdown.bat", "startup.bat", "trxin.bat", "trxout.bat", "umap.dat", "umap.idx",
    "upart.dat", "upart.idx", "uqdv.dat", "uqdv.idx", "vesparin.cfg",
};
const int reserved_file_name_count = sizeof reserved_file_names / sizeof reserved_file_names[0];

int is_reserved_file_name(const char* path) {
    // 1. The last component: after the last '/', '\' or ':'.
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\' || *p == ':') name = p + 1;
    // 2. Upper case.
    std::string upper(name);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // 3. Walk the table in order.
    for (int i = 0; i < reserved_file_name_count; ++i) {
        std::string entry(reserved_file_names[i]);
        for (char& c : entry) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        const int cmp = std::strcmp(upper.c_str(), entry.c_str());
        if (cmp == 0) return 1;
        if (cmp < 0) return 0;
    }
    return 0;
}

int32_t read_update_interval() {
    // 1. Fifteen minutes unless the configuration says otherwise.
    int32_t result = 900000;
    // 2. The configuration file; without one the default holds.
    std::FILE* config = platform_files::open_for_reading(config_file_path());
    if (!config) return result;
    // 3. The first line that begins with "UPDATE-INTERVAL" (case counts) and
    //    holds a ':'.  A line without ':' has no value and counts as no line.
    std::string line;
    while (platform_files::read_line(config, line)) {
        if (line.compare(0, 15, "UPDATE-INTERVAL") != 0 || line.size() < 15) continue;
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        // A decimal number: leading white space, a sign, digits.
        const char* p = line.c_str() + colon + 1;
        while (hierarchy_text::is_space(*p)) ++p;
        bool negative = false;
        if (*p == '+' || *p == '-') negative = *p++ == '-';
        int64_t value = 0;
        while (*p >= '0' && *p <= '9') {
            value = value * 10 + (*p++ - '0');
            if (value > INT32_MAX) value = INT32_MAX;
        }
        result = static_cast<int32_t>(negative ? -value : value);
        break;
    }
    // 4. The configuration file closes.
    std::fclose(config);
    return result;
}

void build_password_path(char* d) { compose(d, {working_path, "password"}); }
void build_access_path(char* d) { compose(d, {working_path, "access"}); }
void build_partner_path(char* d) { compose(d, {working_path, "partner"}); }
void build_temp_path(char* d, const char* extension) { compose(d, {working_path, "TEMP.", extension}); }
void build_control_num_path(char* d) { compose(d, {working_path, "control.num"}); }
void build_partners_list_path(char* d) { compose(d, {working_path, "partners.lst"}); }
void build_control_num_path_in(char* d, const char* directory) { compose(d, {directory, "control.num"}); }
void build_partners_list_path_in(char* d, const char* directory) { compose(d, {directory, "partners.lst"}); }
void build_delims_path(char* d) { compose(d, {bin_path, "delims"}); }
void build_bin_file_path(char* d, const char* name) { compose(d, {bin_path, name}); }

static void directory_without_final_separator(char* d, const char* path) {
    hierarchy_text::copy_text(d, kSuitePathSize, path);
    const size_t n = std::strlen(d);
    if (n > 0) d[n - 1] = '\0';
}

void working_dir_text(char* d) { directory_without_final_separator(d, working_path); }
void transout_dir_text(char* d) { directory_without_final_separator(d, transout_path); }
void build_lock_dir_path(char* d) { compose(d, {home_path, "working", "/", "lock", "/"}); }
void build_working_dir_path(char* d) { compose(d, {home_path, "working"}); }
void build_transout_path(char* d) { compose(d, {home_path, "transout/"}); }
