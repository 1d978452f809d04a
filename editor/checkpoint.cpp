// The checkpoint file: writing the open hierarchy as text and rebuilding it
// at start-up.
//
// Layout of "lattiko.bkp" (text, every line ends in CR LF; every field, the
// record letter included, is followed by '|'; an empty text is "<0>"):
//
//   H|name|description|format|envelope|delimiter|              then
//        EDI:       letter|version|transaction set|functional group|
//        flat file: queue file|destination|
//   S|name|description|depth|requirement|repeat min|repeat max|
//   Q|qualifying element|n|value 1|...|value n|include default|
//   D|name|description|requirement|class|data type|justification|   then
//        EDI:       EDI position|min length|max length|
//        flat file: start column|end column|
//     default|edit string|
//   C|... as D (a component of the composite of the preceding D line)
//   L|first segment index|last segment index|level|loop repeat max|
//
// Order: H; per segment its S, its Q when its loop is qualified, per element
// D and, for a composite, one C per component; then the L lines, per
// segment that ends loops one per level in level order.  Numbers are
// decimal, -1 meaning unbounded.  A text field never holds '|', CR or LF:
// they are written as "<124>", "<13>" and "<10>".  A '<' that would begin
// one of these codes, "<60>" or a whole "<0>" is written as "<60>", so that
// every text reads back as it was; any other '<' stands as itself (as in
// files written before '<' had a code of its own).
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "editor/app.h"
#include "editor/checkpoint.h"
#include "editor/editor_state.h"
#include "editor/loop_qualifiers.h"
#include "editor/segment_side.h"
#include "editor/window_helpers.h"
#include "hierarchy/file_sets.h"
#include "hierarchy/model.h"
#include "hierarchy/platform_files.h"
#include "hierarchy/standards_list.h"
#include "hierarchy/text_fields.h"
#include "toolkit/gui.h"

namespace {

// Lines are read whole: a qualified loop with fifty values makes a Q line
// longer than the 499 characters the suite used to read.  The bound only
// keeps a damaged file from filling the memory.
constexpr size_t kMaxLine = 65535;
constexpr const char* kEmptyField = "<0>";

// ---------------------------------------------------------------------------
// Writing
// ---------------------------------------------------------------------------

// The codes of the characters a text field cannot hold as themselves.
struct field_code {
    const char* code;
    char c;
};
constexpr field_code kFieldCodes[] = {{"<124>", '|'}, {"<13>", '\r'}, {"<10>", '\n'}, {"<60>", '<'}};

// The code that begins at `p`, or nullptr.
const field_code* code_at(const char* p) {
    for (const field_code& fc : kFieldCodes)
        if (std::strncmp(p, fc.code, std::strlen(fc.code)) == 0) return &fc;
    return nullptr;
}

class LineWriter {
public:
    explicit LineWriter(char letter) { line_ = std::string(1, letter) + "|"; }
    void text(const char* t) {
        std::string field;
        for (const char* p = t ? t : ""; *p; ++p) {
            if (*p == '|')
                field += "<124>";
            else if (*p == '\r')
                field += "<13>";
            else if (*p == '\n')
                field += "<10>";
            else if (*p == '<' && (code_at(p) != nullptr || (p == t && std::strcmp(p, kEmptyField) == 0)))
                field += "<60>";
            else
                field += *p;
        }
        line_ += field.empty() ? kEmptyField : field;
        line_ += '|';
    }
    void character(char c) {
        const char t[2] = {c, '\0'};
        text(t);
    }
    void number(long value) {
        line_ += std::to_string(value);
        line_ += '|';
    }
    bool write_to(std::FILE* f) const {
        return std::fputs(line_.c_str(), f) >= 0 && std::fputs("\r\n", f) >= 0;
    }

private:
    std::string line_;
};

void trim(char* text) {
    if (text[0] != '\0') hierarchy_text::trim_trailing_space(text);
}

bool is_flat_file() { return current_hierarchy->format_type == 'F'; }
bool has_format(char format_type) { return format_type == 'E' || format_type == 'F'; }

bool write_header_line(std::FILE* f) {
    hierarchy_header* h = current_hierarchy;
    trim(h->description);
    trim(h->version);
    trim(h->transaction_set_id);
    trim(h->functional_group_id);
    trim(h->queue_file);
    trim(h->destination);
    LineWriter w('H');
    w.text(h->name);
    w.text(h->description);
    w.character(h->format_type);
    w.text(h->envelope_designator);
    w.text(h->format_delimiter);
    if (!is_flat_file()) {
        w.character(static_cast<char>(std::toupper(static_cast<unsigned char>(current_standard[0]))));
        w.text(h->version);
        w.text(h->transaction_set_id);
        w.text(h->functional_group_id);
    } else {
        w.text(h->queue_file);
        w.text(h->destination);
    }
    return w.write_to(f);
}

bool write_item_line(std::FILE* f, char letter, hierarchy_element* e) {
    trim(e->description);
    LineWriter w(letter);
    w.text(e->name);
    w.text(e->description);
    w.character(e->requirement);
    w.character(e->element_class);
    w.text(e->data_type);
    w.character(e->justification);
    if (!is_flat_file()) {
        w.number(e->edi_position);
        w.text(e->min_length);
        w.text(e->max_length);
    } else {
        w.number(e->start_column);
        w.number(e->end_column);
    }
    w.text(e->default_value);
    w.text(e->edit_string);
    return w.write_to(f);
}

bool write_component_line(std::FILE* f, hierarchy_element* c) { return write_item_line(f, 'C', c); }

bool write_element_line(std::FILE* f, hierarchy_element* e) {
    if (!write_item_line(f, 'D', e)) return false;
    if (is_composite(e))
        for (COUNT i = 0; i < e->component_count; ++i)
            if (!write_component_line(f, e->components[i])) return false;
    return true;
}

bool write_segment_lines(std::FILE* f, hierarchy_segment* s) {
    trim(s->description);
    LineWriter w('S');
    w.text(s->name);
    w.text(s->description);
    w.number(s->depth);
    w.character(s->requirement);
    w.number(s->repeat_min);
    w.number(s->repeat_max);
    if (!w.write_to(f)) return false;
    if (s->qualifier_element != -1) {
        LineWriter q('Q');
        q.number(s->qualifier_element);
        q.number(s->qualifier_count);
        for (COUNT i = 0; i < s->qualifier_count; ++i) q.text(s->qualifier_values ? s->qualifier_values[i] : "");
        q.number(s->include_default);
        if (!q.write_to(f)) return false;
    }
    for (COUNT i = 0; i < s->element_count; ++i)
        if (!write_element_line(f, s->elements[i])) return false;
    return true;
}

bool write_loop_lines(std::FILE* f) {
    for (COUNT i = 0; i < segment_count; ++i) {
        const hierarchy_segment* s = current_hierarchy->segments[i];
        if (!s->loop_end) continue;
        for (int level = 1; level <= 20; ++level) {
            if (s->loop_last[level] <= 0) continue;
            const COUNT first = loop_segment_index(s->loop_first[level]);
            const COUNT last = loop_segment_index(s->loop_last[level]);
            if (first < 0 || first >= segment_count) continue;
            LineWriter w('L');
            w.number(first);
            w.number(last);
            w.number(level);
            w.number(current_hierarchy->segments[first]->loop_repeat);
            if (!w.write_to(f)) return false;
        }
    }
    return true;
}

}  // namespace

namespace {

// The checkpoint is written to a new file of a unique name beside it and
// renamed over it when complete, so that a crash while writing never
// leaves a cut checkpoint, and a link in its place is replaced, not
// written through.
std::FILE* open_checkpoint_temp(std::string* temp_path) {
    std::string pattern = std::string(working_path) + kCheckpointFileName + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data());
    if (fd < 0) return nullptr;
    ::fchmod(fd, 0644);
    std::FILE* f = ::fdopen(fd, "wb");
    if (f == nullptr) {
        ::close(fd);
        ::unlink(name.data());
        return nullptr;
    }
    *temp_path = name.data();
    return f;
}

// The name part mkstemp puts in place of "XXXXXX".
bool is_temp_suffix(const char* suffix) {
    if (std::strlen(suffix) != 6) return false;
    for (const char* p = suffix; *p; ++p)
        if (!std::isalnum(static_cast<unsigned char>(*p))) return false;
    return true;
}

bool install_checkpoint(const std::string& temp_path) {
    std::string target = platform_files::resolve_existing(std::string(working_path) + kCheckpointFileName);
    if (target.empty()) target = std::string(working_path) + kCheckpointFileName;
    if (::rename(temp_path.c_str(), target.c_str()) == 0) return true;
    ::unlink(temp_path.c_str());
    return false;
}

}  // namespace

void remove_checkpoint_leftovers() {
    DIR* dir = ::opendir(working_path[0] != '\0' ? working_path : ".");
    if (dir == nullptr) return;
    const std::string prefix = std::string(kCheckpointFileName) + ".";
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) != 0) continue;
        if (!is_temp_suffix(entry->d_name + prefix.size())) continue;
        const std::string path = std::string(working_path) + entry->d_name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(path.c_str());
    }
    ::closedir(dir);
}

namespace {

// The lines of the open hierarchy into the opened temporary file, which then
// takes the checkpoint's name; false (and no temporary left) when any of it
// failed.  Shows nothing.
bool finish_checkpoint(std::FILE* f, const std::string& temp_path) {
    bool ok = write_header_line(f);
    for (COUNT i = 0; ok && i < segment_count; ++i) ok = write_segment_lines(f, current_hierarchy->segments[i]);
    if (ok) ok = write_loop_lines(f);
    ok = (std::fflush(f) == 0) && ok;
    ok = (::fsync(::fileno(f)) == 0) && ok;
    ok = (std::fclose(f) == 0) && ok;
    if (ok) return install_checkpoint(temp_path);
    ::unlink(temp_path.c_str());
    return false;
}

}  // namespace

void keep_checkpoint_without_display() {
    if (current_hierarchy == nullptr || !has_format(current_hierarchy->format_type)) return;
    std::string temp_path;
    if (std::FILE* f = open_checkpoint_temp(&temp_path)) finish_checkpoint(f, temp_path);
}

void write_checkpoint() {
    // A new hierarchy whose header has not been confirmed has no format yet:
    // there is nothing to bring back that the header dialog would not ask
    // for again, and a reload could only open it without one.
    if (current_hierarchy == nullptr || !has_format(current_hierarchy->format_type)) return;
    std::string temp_path;
    std::FILE* f = open_checkpoint_temp(&temp_path);
    if (f == nullptr) {
        gui_error("Error - unable to open backup file.");
        stop_timer(&update_timer);
        return;
    }
    char kept_title[200];
    gui_get_title(task_window(), kept_title, sizeof kept_title);
    gui_set_title(task_window(), "Checkpoint...");
    gui_show_busy_cursor();

    const bool ok = finish_checkpoint(f, temp_path);
    if (!ok) {
        gui_error("Error - unable to open backup file.");
        stop_timer(&update_timer);
    }
    gui_set_title(task_window(), kept_title);
}

// ---------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------

namespace {

enum : int {
    kLoadOk = 0,
    kNoFile = -1,
    kUnknownLine = -2,
    kRefusedLine = -3,
    kNotCheckpoint = -4,
};

// A field's text with its codes decoded in one pass from the left, so that
// a decoded character never forms a code with what follows it.
std::string decode_field(const std::string& field) {
    if (field == kEmptyField) return std::string();
    std::string text;
    for (size_t i = 0; i < field.size(); ++i) {
        const field_code* fc = field[i] == '<' ? code_at(field.c_str() + i) : nullptr;
        if (fc == nullptr) {
            text += field[i];
            continue;
        }
        text += fc->c;
        i += std::strlen(fc->code) - 1;
    }
    return text;
}

// The fields of a line: split at '|', empty pieces skipped (every field
// is non-empty, "<0>" standing for an empty text), codes decoded.
std::vector<std::string> split_fields(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    while (start < line.size()) {
        size_t end = line.find('|', start);
        if (end == std::string::npos) end = line.size();
        if (end > start) fields.push_back(decode_field(line.substr(start, end - start)));
        start = end + 1;
    }
    return fields;
}

// A line's fields read in order with the checks the model needs; the first
// refused field makes ok() false.
class FieldReader {
public:
    explicit FieldReader(const std::vector<std::string>& fields) : fields_(fields), next_(1) {}
    bool ok() const { return ok_; }
    bool at_end() const { return next_ == fields_.size(); }
    // A text into a fixed-width field: refused when it does not fit.
    void text(char* out, size_t size) {
        const std::string* f = take();
        if (f == nullptr) return;
        if (f->size() >= size) {
            ok_ = false;
            return;
        }
        std::memcpy(out, f->c_str(), f->size() + 1);
    }
    // A text allocated under the header; nullptr for an empty one when
    // `empty_is_none`.
    char* owned_text(bool empty_is_none) {
        const std::string* f = take();
        if (f == nullptr) return nullptr;
        if (f->empty() && empty_is_none) return nullptr;
        return copy_hierarchy_text(current_hierarchy, f->c_str());
    }
    std::string plain() {
        const std::string* f = take();
        return f ? *f : std::string();
    }
    // One character, or NUL for an empty field.
    char character() {
        const std::string* f = take();
        if (f == nullptr) return '\0';
        if (f->size() > 1) ok_ = false;
        return f->empty() ? '\0' : (*f)[0];
    }
    long number(long low, long high) {
        const std::string* f = take();
        if (f == nullptr) return 0;
        errno = 0;
        char* end = nullptr;
        long value = std::strtol(f->c_str(), &end, 10);
        if (f->empty() || errno != 0 || *end != '\0' || value < low || value > high) {
            ok_ = false;
            return 0;
        }
        return value;
    }

private:
    const std::string* take() {
        if (!ok_ || next_ >= fields_.size()) {
            ok_ = false;
            return nullptr;
        }
        return &fields_[next_++];
    }
    const std::vector<std::string>& fields_;
    size_t next_;
    bool ok_ = true;
};

bool safe_version(const char* version) {
    return std::strchr(version, '/') == nullptr && std::strchr(version, '\\') == nullptr &&
           std::strcmp(version, "..") != 0 && std::strcmp(version, ".") != 0;
}

int read_header_line(const std::vector<std::string>& fields) {
    if (fields.empty() || fields[0] != "H") return kNotCheckpoint;
    hierarchy_header* h = current_hierarchy;
    FieldReader r(fields);
    r.text(h->name, sizeof h->name);
    r.text(h->description, sizeof h->description);
    h->format_type = r.character();
    r.text(h->envelope_designator, sizeof h->envelope_designator);
    r.text(h->format_delimiter, sizeof h->format_delimiter);
    if (!has_format(h->format_type)) return kRefusedLine;
    const bool edi = h->format_type != 'F';
    if (edi) {
        h->standard_letter = r.character();
        r.text(h->version, sizeof h->version);
        r.text(h->transaction_set_id, sizeof h->transaction_set_id);
        r.text(h->functional_group_id, sizeof h->functional_group_id);
    } else {
        r.text(h->queue_file, sizeof h->queue_file);
        r.text(h->destination, sizeof h->destination);
    }
    if (!r.ok() || !r.at_end() || h->name[0] == '\0') return kRefusedLine;
    if (!edi) {
        set_display_nouns(h->format_type);
        set_task_title(current_standard, current_version, h->format_type);
        return kLoadOk;
    }
    // An EDI hierarchy names an installed standard by its letter.
    const char* standard = standard_of_letter(h->standard_letter);
    if (standard == nullptr || !safe_version(h->version) || h->version[0] == '\0' ||
        !master_files_present(standard, h->version))
        return kRefusedLine;
    const char current_letter = static_cast<char>(std::toupper(static_cast<unsigned char>(current_standard[0])));
    if (h->standard_letter != current_letter || std::strcmp(h->version, current_version) != 0) drop_standard_caches();
    std::string standard_name = standard;   // set_master_file_names makes it current
    std::string version = h->version;
    set_display_nouns(h->format_type);
    set_task_title(standard_name.c_str(), version.c_str(), h->format_type);
    set_master_file_names(standard_name.c_str(), version.c_str(), 'E');
    check_standard_item(standard_name.c_str(), version.c_str());
    return kLoadOk;
}

hierarchy_segment* last_segment() { return segment_count > 0 ? current_hierarchy->segments[segment_count - 1] : nullptr; }

int read_segment_line(const std::vector<std::string>& fields) {
    if (segment_count >= kMaxModelEntries) return kRefusedLine;
    hierarchy_segment* s = new_hierarchy_segment(current_hierarchy);
    FieldReader r(fields);
    r.text(s->name, sizeof s->name);
    r.text(s->description, sizeof s->description);
    s->depth = static_cast<COUNT>(r.number(0, 20));
    s->requirement = r.character();
    s->repeat_min = static_cast<COUNT>(r.number(-32768, 32767));
    s->repeat_max = static_cast<LONG>(r.number(-2147483647L - 1, 2147483647L));
    if (!r.ok() || !r.at_end()) {
        xi_tree_release(s);
        return kRefusedLine;
    }
    s->qualifier_element = -1;
    s->include_default = 0;
    append_segment_node(s);
    return kLoadOk;
}

// The values of a qualified loop are held as the qualifier dialog takes
// them and the stored records keep them: at most kMaxQualifierValues, each
// of 1 to kQualifierValueChars characters (an empty value would end the
// list when the saved hierarchy is read back).
int read_qualifier_line(const std::vector<std::string>& fields) {
    hierarchy_segment* s = last_segment();
    if (s == nullptr || s->qualifier_count > 0) return kRefusedLine;
    FieldReader r(fields);
    const long element = r.number(0, kMaxModelEntries - 1);
    const long n = r.number(0, kMaxQualifierValues);
    std::vector<std::string> values;
    for (long i = 0; r.ok() && i < n; ++i) values.push_back(r.plain());
    const long include = r.number(0, 1);
    if (!r.ok() || !r.at_end()) return kRefusedLine;
    for (const std::string& v : values)
        if (v.empty() || v.size() > static_cast<size_t>(kQualifierValueChars)) return kRefusedLine;
    s->qualifier_element = static_cast<COUNT>(element);
    for (const std::string& v : values)
        append_string_to_list(&s->qualifier_values, v.c_str(), &s->qualifier_capacity, &s->qualifier_count, s);
    s->include_default = static_cast<COUNT>(include);
    return kLoadOk;
}

hierarchy_element* read_item(const std::vector<std::string>& fields, void* parent) {
    hierarchy_element* e = new_hierarchy_element(parent);
    FieldReader r(fields);
    e->name = r.owned_text(false);
    r.text(e->description, sizeof e->description);
    e->requirement = r.character();
    e->element_class = r.character();
    r.text(e->data_type, sizeof e->data_type);
    e->justification = r.character();
    if (current_hierarchy->format_type != 'F') {
        e->edi_position = static_cast<COUNT>(r.number(0, 32767));
        r.text(e->min_length, sizeof e->min_length);
        r.text(e->max_length, sizeof e->max_length);
    } else {
        e->start_column = static_cast<COUNT>(r.number(0, 32767));
        e->end_column = static_cast<COUNT>(r.number(0, 32767));
    }
    e->default_value = r.owned_text(true);
    e->edit_string = r.owned_text(true);
    const bool known_class = e->element_class == 'D' || e->element_class == 'V' || e->element_class == 'L';
    if (!r.ok() || !r.at_end() || !known_class || e->name == nullptr || e->name[0] == '\0') {
        xi_tree_release(e);
        return nullptr;
    }
    return e;
}

int read_element_line(const std::vector<std::string>& fields) {
    hierarchy_segment* s = last_segment();
    if (s == nullptr || s->element_count >= kMaxModelEntries) return kRefusedLine;
    hierarchy_element* e = read_item(fields, current_hierarchy);
    if (e == nullptr) return kRefusedLine;
    append_element_node(static_cast<COUNT>(segment_count - 1), e);
    return kLoadOk;
}

int read_component_line(const std::vector<std::string>& fields) {
    hierarchy_segment* s = last_segment();
    if (s == nullptr || s->element_count == 0) return kRefusedLine;
    hierarchy_element* composite = s->elements[s->element_count - 1];
    if (!is_composite(composite) || composite->component_count >= kMaxModelEntries) return kRefusedLine;
    hierarchy_element* c = read_item(fields, current_hierarchy);
    if (c == nullptr) return kRefusedLine;
    append_component_node(composite, c);
    return kLoadOk;
}

// A loop ends on a segment after the one it starts on, as the stored loop
// records are read: a line that names one segment twice, or ends before it
// starts, would mark a loop start where no loop is and force that
// segment's repeats.
int read_loop_line(const std::vector<std::string>& fields) {
    FieldReader r(fields);
    const long first = r.number(0, segment_count - 1);
    const long last = r.number(0, segment_count - 1);
    const long level = r.number(1, 20);
    const long repeat = r.number(-2147483647L - 1, 2147483647L);
    if (!r.ok() || !r.at_end() || last <= first) return kRefusedLine;
    hierarchy_segment* start = current_hierarchy->segments[first];
    start->loop_start = 1;
    start->repeat_min = 1;
    start->repeat_max = 1;
    start->loop_repeat = static_cast<LONG>(repeat);
    hierarchy_segment* end = current_hierarchy->segments[last];
    end->loop_end = 1;
    end->loop_first[level] = static_cast<COUNT>(first);
    end->loop_last[level] = static_cast<COUNT>(last);
    return kLoadOk;
}

int read_body_line(const std::string& line) {
    std::vector<std::string> fields = split_fields(line);
    if (fields.empty() || fields[0].size() != 1) return kUnknownLine;
    switch (fields[0][0]) {
        case 'S': return read_segment_line(fields);
        case 'Q': return read_qualifier_line(fields);
        case 'D': return read_element_line(fields);
        case 'C': return read_component_line(fields);
        case 'L': return read_loop_line(fields);
        default: return kUnknownLine;
    }
}

bool read_checkpoint_line(std::FILE* f, std::string* line) {
    if (!platform_files::read_line(f, *line)) return false;
    if (line->size() > kMaxLine) line->resize(kMaxLine);
    return true;
}

}  // namespace

int load_checkpoint() {
    std::FILE* f = open_workfile_for_read(kCheckpointFileName);
    if (f == nullptr) {
        gui_error("Error - unable to load checkpoint file (rc = %d).", kNoFile);
        return kNoFile;
    }
    char kept_title[200];
    gui_get_title(task_window(), kept_title, sizeof kept_title);
    gui_set_title(task_window(), "Reloading Checkpoint...");
    gui_show_busy_cursor();

    current_hierarchy = new_hierarchy_header();
    segment_count = 0;
    segment_capacity = 0;
    loops_in_key_form = 0;
    std::string line;
    int result = read_checkpoint_line(f, &line) ? read_header_line(split_fields(line)) : kNotCheckpoint;
    while (result == kLoadOk && read_checkpoint_line(f, &line)) result = read_body_line(line);
    std::fclose(f);
    // A qualified loop names one of its segment's elements.
    for (COUNT i = 0; result == kLoadOk && i < segment_count; ++i) {
        const hierarchy_segment* s = current_hierarchy->segments[i];
        if (s->qualifier_element >= s->element_count) result = kRefusedLine;
    }

    if (result != kLoadOk) {
        if (result == kNotCheckpoint)
            gui_error("Error - invalid checkpoint file.");
        else
            gui_error("Error - unable to load checkpoint file (rc = %d).", result);
        release_hierarchy(current_hierarchy);
        current_hierarchy = nullptr;
        segment_count = 0;
        segment_capacity = 0;
        gui_set_title(task_window(), kept_title);
        return result;
    }

    hierarchy_modified = 1;
    hierarchy_origin = HIERARCHY_ORIGIN_LOADED;
    if (current_hierarchy->format_type != 'F') {
        current_hierarchy->standard_letter =
            static_cast<char>(std::toupper(static_cast<unsigned char>(current_standard[0])));
        hierarchy_text::copy_text(current_hierarchy->version, sizeof current_hierarchy->version, current_version);
    }
    open_segment_window();
    write_lock_file_with_name();
    update_timer = start_update_timer(read_update_interval());
    return kLoadOk;
}
