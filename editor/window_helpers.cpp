// The lock file, the task title and the shared window helpers.
#include "editor/window_helpers.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "editor/app.h"
#include "editor/editor_state.h"
#include "editor/message_dialog.h"
#include "editor/segment_side.h"
#include "hierarchy/platform_files.h"
#include "hierarchy/suite_paths.h"
#include "hierarchy/text_fields.h"

// ---------------------------------------------------------------------------
// Lock file
// ---------------------------------------------------------------------------
// QDV.LCK, a text file with CR LF line ends:
//   line 1  the editor's start time, "Www Mmm dd hh:mm:ss yyyy" (24 characters)
//   line 2  the open hierarchy's name (only while one is open)
// The suite's mapper reads it; line 1 is written once at start-up and kept
// by every rewrite.

std::string calendar_time_text(time_t when) {
    // The names of the C locale, whatever the process's locale is.
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    struct tm t {};
    localtime_r(&when, &t);
    char text[64];
    std::snprintf(text, sizeof text, "%s %s %02d %02d:%02d:%02d %d", kDays[t.tm_wday % 7], kMonths[t.tm_mon % 12],
                  t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, t.tm_year + 1900);
    return text;
}

namespace {

std::string lock_path() {
    char path[kSuitePathSize];
    build_editor_lock_path(path);
    return path;
}

// The existing lock file (its name resolved without regard to case).
std::string existing_lock_path() { return platform_files::resolve_existing(lock_path()); }

// The first line of the lock file without its line end; false when the file
// cannot be read.  Lines are read whole but kept to 25 characters, the
// room of the time text and its line end.
bool read_lock_line(std::string* line) {
    std::string path = existing_lock_path();
    if (path.empty()) return false;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    std::string first;
    platform_files::read_line(f, first);
    std::fclose(f);
    if (first.size() > 25) first.resize(25);
    *line = first;
    return true;
}

bool write_all(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Creates the lock file exclusively (never through a symbolic link) with
// the content; false when it exists or cannot be written.
bool create_lock_file(const std::string& content) {
    std::string path = lock_path();
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = write_all(fd, content);
    ok = (::close(fd) == 0) && ok;
    if (!ok) ::unlink(path.c_str());
    return ok;
}

// Replaces the lock file with the content: written to a new file of a
// unique name in the lock directory and renamed over it, so that the
// mapper never reads a half-written file.  Failures are silent.
void replace_lock_file(const std::string& content) {
    std::string path = lock_path();
    std::string temp = path + ".XXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data());
    if (fd < 0) return;
    bool ok = write_all(fd, content);
    ok = (::close(fd) == 0) && ok;
    ::chmod(name.data(), 0644);
    std::string target = existing_lock_path();
    if (target.empty()) target = path;
    if (!ok || ::rename(name.data(), target.c_str()) != 0) ::unlink(name.data());
}

void rewrite_lock_file(bool with_name) {
    std::string line1;
    if (!read_lock_line(&line1)) {
        // Deleted while the editor runs: the current time becomes line 1.
        line1 = calendar_time_text(std::time(nullptr));
        if (!create_lock_file(line1 + "\r\n")) return;
    }
    std::string content = line1 + "\r\n";
    if (with_name && current_hierarchy != nullptr) content += std::string(current_hierarchy->name) + "\r\n";
    replace_lock_file(content);
}

// While an editor runs it holds an exclusive lock on the lock directory, so
// that a lock file left behind by an editor that did not end (killed, or the
// machine went down) can be told from one of an editor that runs.
int instance_lock_fd = -1;

void release_instance_lock() {
    if (instance_lock_fd >= 0) ::close(instance_lock_fd);
    instance_lock_fd = -1;
}

// True when this editor now holds it; false when another editor does or it
// cannot be had (then only the lock file itself decides, as it always did).
bool take_instance_lock() {
    release_instance_lock();   // from an earlier start in this process
    std::string dir = lock_path();
    dir.erase(dir.rfind('/') + 1);
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    instance_lock_fd = fd;
    return true;
}

void refuse_second_instance(std::string line1) {
    line1 += "\n";
    gui_error("Process lockfile QDV.LCK created %s exists. Terminating...", line1.c_str());
    release_instance_lock();
    shut_down(0);
}

}  // namespace

int take_lock_file() {
    std::string now = calendar_time_text(std::time(nullptr));
    std::string held;
    const bool no_other_editor = take_instance_lock();
    if (read_lock_line(&held)) {
        if (!no_other_editor) {
            refuse_second_instance(held);
            return 0;
        }
        // Left by an editor that did not end: this one takes it over with its
        // own start time (its checkpoint is offered next).
        replace_lock_file(now + "\r\n");
        if (read_lock_line(&held) && held == now) return 1;
        gui_note("Error opening lockfile QDV.LCK. Terminating. . .");
        release_instance_lock();
        shut_down(0);
        return 0;
    }
    if (!create_lock_file(now + "\r\n")) {
        if (errno == EEXIST) {
            // Another instance created it in the meantime.
            std::string line;
            if (!read_lock_line(&line)) line.clear();
            refuse_second_instance(line);
            return 0;
        }
        gui_note("Error opening lockfile QDV.LCK. Terminating. . .");
        release_instance_lock();
        shut_down(0);
        return 0;
    }
    return 1;
}

void write_lock_file_time_only() { rewrite_lock_file(false); }
void write_lock_file_with_name() { rewrite_lock_file(true); }

void delete_lock_file() {
    std::string path = existing_lock_path();
    if (!path.empty()) ::unlink(path.c_str());
    release_instance_lock();
}

// ---------------------------------------------------------------------------
// Task title
// ---------------------------------------------------------------------------

namespace {
std::string upper(const char* text) {
    std::string s = text ? text : "";
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}
}  // namespace

std::string task_title_text(const char* standard, const char* version, char format_type) {
    std::string name, description;
    if (current_hierarchy != nullptr) {
        name.assign(current_hierarchy->name,
                    hierarchy_text::field_length(current_hierarchy->name, sizeof current_hierarchy->name));
        description.assign(current_hierarchy->description,
                           hierarchy_text::field_length(current_hierarchy->description,
                                                        sizeof current_hierarchy->description));
    }
    std::string tail;  // the part that always stays whole
    if (format_type == 'E') tail = upper(standard) + " (" + upper(version) + ")";
    if (current_hierarchy == nullptr)
        return (format_type == 'E' ? "Single Lattiko - " + tail : std::string("Single Lattiko")).substr(0, kTitleMax);
    // "<name>, <description>[ - <tail>]": the description is shortened
    // first, then the name, so that the title fits.
    std::string after = format_type == 'E' ? " - " + tail : std::string();
    size_t fixed = 2 + after.size();
    size_t room = kTitleMax > static_cast<int>(fixed) ? kTitleMax - fixed : 0;
    if (name.size() + description.size() > room) {
        size_t keep_description = room > name.size() ? room - name.size() : 0;
        description.resize(std::min(description.size(), keep_description));
        if (name.size() > room) name.resize(room);
    }
    return (name + ", " + description + after).substr(0, kTitleMax);
}

void set_task_title(const char* standard, const char* version, char format_type) {
    std::string title = task_title_text(standard, version, format_type);
    gui_set_title(task_window(), title.c_str());
}

// ---------------------------------------------------------------------------
// Placement and geometry
// ---------------------------------------------------------------------------

void center_window(WINDOW win) {
    GUI_RECT task{}, own{};
    gui_get_outer_rect(task_window(), &task);
    gui_get_outer_rect(win, &own);
    const int W = gui_rect_width(task), H = gui_rect_height(task);
    const int w = gui_rect_width(own), h = gui_rect_height(own);
    // The window keeps its whole outer size: gui_move_window takes the outer
    // rectangle, so taking the title bar's height off it would cut that much
    // off the bottom of the client area under a frame.
    GUI_RECT r;
    r.top = (H - h) / 2;
    r.bottom = r.top + h;
    r.left = (W - w) / 2;
    r.right = r.left + w;
    gui_move_window(win, &r);
}

GUI_RECT task_client_on_screen() {
    GUI_RECT outer{}, client{};
    gui_get_outer_rect(task_window(), &outer);
    gui_get_client_rect(task_window(), &client);
    GUI_RECT r;
    r.top = outer.bottom - gui_rect_height(client);
    r.left = outer.left + (gui_rect_width(outer) - gui_rect_width(client)) / 2;
    r.bottom = outer.bottom;
    r.right = r.left + gui_rect_width(client);
    return r;
}

int controls_first_top(int designed_top) {
    const WINDOW task = task_window();
    // Without a frame the title height is the menubar's alone and the
    // designed place holds.
    if (gui_get_value(task, GUI_VAL_FIXED_FRAME_WIDTH) == 0 && gui_get_value(task, GUI_VAL_FIXED_FRAME_HEIGHT) == 0)
        return designed_top;
    GUI_RECT outer{};
    gui_get_outer_rect(task, &outer);
    // The task window's menubar ends one title height below its outer top;
    // the controls window (frame and menubar alike) needs one more.
    const int title = gui_get_value(task, GUI_VAL_TITLE_HEIGHT);
    return std::max(designed_top, outer.top + 2 * title);
}

void center_form_def(XI_OBJ_DEF* def) {
    if (def == nullptr) return;
    GUI_RECT screen{}, extent{};
    gui_get_outer_rect(static_cast<WINDOW>(gui_get_value(0, GUI_VAL_SCREEN_WINDOW)), &screen);
    xi_def_extent(def, &extent);
    const int width = gui_rect_width(extent), height = gui_rect_height(extent);
    def->rect.top = (gui_rect_height(screen) - height) / 2;
    def->rect.bottom = def->rect.top + height;
    def->rect.left = (gui_rect_width(screen) - width) / 2;
    def->rect.right = def->rect.left + width;
    def->has_rect = true;
}

namespace {
// The resizable windows (segment, data and composite windows) have a
// resizable frame; the other editor windows a fixed one.
bool editor_window_frame(WINDOW win) {
    for (int slot : {SLOT_SEGMENT_WINDOW, SLOT_DATA_WINDOW, SLOT_COMPOSITE_WINDOW})
        if (win != NULL_WIN && editor_window_win[slot] == win) return true;
    return false;
}
}  // namespace

bool begin_selection_click(XI_EVENT* ev, int (*commit_pending)()) {
    if (ev->gui.shift && !multi_select && !commit_pending()) {
        ev->refused = true;
        return false;
    }
    multi_select = ev->gui.shift ? 1 : 0;
    return true;
}

void store_window_geometry(int slot, WINDOW win) {
    if (window_geometry_table == nullptr || slot < 0 || slot >= kEditorWindowSlots) return;
    window_rect* stored = window_geometry_table[slot];
    if (stored == nullptr || !xi_window_known(win)) return;
    GUI_RECT o{};
    gui_get_outer_rect(win, &o);
    const int t = gui_get_value(win, GUI_VAL_TITLE_HEIGHT);
    int top, left, bottom, right;
    if (editor_window_frame(win)) {
        // The toolkit's frame values measure the whole frame, so no pixel
        // is added for a border: a window built again from the rectangle
        // comes back where it was, however often it is closed.
        top = o.top + t;
        left = o.left + gui_get_value(win, GUI_VAL_FRAME_WIDTH);
        bottom = o.bottom - gui_get_value(win, GUI_VAL_FRAME_LEFT);
        right = o.right - gui_get_value(win, GUI_VAL_FRAME_RIGHT);
    } else {
        top = o.top + t;
        left = o.left + gui_get_value(win, GUI_VAL_FIXED_FRAME_WIDTH);
        bottom = o.bottom - gui_get_value(win, GUI_VAL_FIXED_FRAME_HEIGHT);
        right = o.right - gui_get_value(win, GUI_VAL_FIXED_FRAME_WIDTH);
    }
    stored->top = static_cast<int16_t>(top);
    stored->left = static_cast<int16_t>(left);
    stored->bottom = static_cast<int16_t>(bottom);
    stored->right = static_cast<int16_t>(right);
}

namespace {
void status_text(WINDOW win, const GUI_RECT* rect, int h, int v, const char* text, bool invalidate) {
    GUI_DRAW_TOOLS tools;
    gui_get_draw_tools(win, &tools);
    tools.pen.width = 1;
    tools.pen.pattern = PAT_SOLID;
    tools.pen.color = kLightGrey;
    tools.brush.pattern = PAT_SOLID;
    tools.brush.color = kLightGrey;
    tools.fore_color = field_colour;
    tools.back_color = kLightGrey;
    tools.opaque_text = true;
    gui_set_draw_tools(win, &tools);
    gui_draw_rect(win, rect);
    if (invalidate) gui_invalidate_rect(win, rect);
    gui_draw_text(win, h, v, text);
}
}  // namespace

void draw_status_text(WINDOW win, const GUI_RECT* rect, int h, int v, const char* text) {
    status_text(win, rect, h, v, text, true);
}

void paint_status_text(WINDOW win, const GUI_RECT* rect, int h, int v, const char* text) {
    status_text(win, rect, h, v, text, false);
}

// ---------------------------------------------------------------------------
// List-row buttons
// ---------------------------------------------------------------------------

XI_OBJ rebuild_list_button(XI_OBJ list_itf, const char* label, int16_t cid, gui_color colour) {
    XI_OBJ old = xi_get_obj(list_itf, cid);
    const bool checked = old ? xi_is_checked(old) : false;
    XI_OBJ parent = old ? xi_get_parent(old) : list_itf;
    if (!parent) parent = list_itf;
    const int row = cid - kListButtonBaseCid;
    const bool segment_window = list_itf == editor_window_itf[SLOT_SEGMENT_WINDOW];
    GUI_RECT r;
    r.top = 4 + 8 * row;
    r.bottom = r.top + 6;
    r.left = 16;
    r.right = segment_window ? 160 : 480;
    XI_OBJ_DEF* def = xi_add_button_def(nullptr, cid, &r, XI_ATR_VISIBLE | XI_ATR_ENABLED, label, XI_BTN_CHECK);
    def->checked = checked;
    def->fore_color = colour;
    if (old) xi_remove(old);
    mark_field_defs(def);
    xi_build_from_def(def, parent);
    XI_OBJ made = xi_get_obj(list_itf, cid);
    xi_tree_release(def);
    return made;
}

XI_OBJ rebuild_item_button(COUNT element_index, COUNT component_index) {
    if (current_hierarchy == nullptr || current_segment < 0 || current_segment >= segment_count) return XI_NULL_OBJ;
    hierarchy_segment* segment = current_hierarchy->segments[current_segment];
    if (element_index < 0 || element_index >= segment->element_count) return XI_NULL_OBJ;
    hierarchy_element* node = segment->elements[element_index];
    XI_OBJ list = editor_window_itf[SLOT_DATA_WINDOW];
    if (component_index >= 0) {
        if (component_index >= node->component_count) return XI_NULL_OBJ;
        node = node->components[component_index];
        list = editor_window_itf[SLOT_COMPOSITE_WINDOW];
    }
    gui_color colour = black_colour;
    if (node->requirement == 'M')
        colour = mandatory_colour;
    else if (node->requirement == 'O' && is_composite(node))
        colour = composite_colour;
    char label[128];
    format_item_label(element_index, component_index, label, sizeof label);
    node->button = rebuild_list_button(list, label, node->button_cid, colour);
    return node->button;
}

// ---------------------------------------------------------------------------
// Small helpers
// ---------------------------------------------------------------------------

void format_repeat_max(LONG count, char* text_out, size_t size) {
    if (count == -1)
        std::snprintf(text_out, size, "> 1");
    else
        std::snprintf(text_out, size, "%d", static_cast<int>(count));
}

int edi_position_gap_before(COUNT segment_index, COUNT element_index, COUNT component_index) {
    if (current_hierarchy == nullptr || current_hierarchy->format_type != 'E') return 1;
    if (segment_index < 0 || segment_index >= segment_count) return 1;
    const hierarchy_segment* segment = current_hierarchy->segments[segment_index];
    if (element_index < 0 || element_index >= segment->element_count) return 1;
    hierarchy_element* const* items = segment->elements;
    COUNT index = element_index;
    if (component_index >= 0) {
        const hierarchy_element* composite = segment->elements[element_index];
        if (component_index >= composite->component_count) return 1;
        items = composite->components;
        index = component_index;
    }
    const COUNT position = items[index]->edi_position;
    if (index == 0) return position == 0 ? 0 : 1;
    return position == items[index - 1]->edi_position + 1 ? 0 : 1;
}

namespace {
int is_loop_tag(const char* name, const char* tag) {
    if (current_hierarchy == nullptr || name == nullptr) return 0;
    const char letter = current_hierarchy->standard_letter;
    return (letter == 'U' || letter == 'X') && std::strcmp(name, tag) == 0 ? 1 : 0;
}
}  // namespace

int is_ls_segment(const char* name) { return is_loop_tag(name, "LS"); }
int is_le_segment(const char* name) { return is_loop_tag(name, "LE"); }

COUNT find_matching_ls(COUNT segment_index) {
    if (current_hierarchy == nullptr) return -1;
    int depth = 0;
    if (segment_index > segment_count) segment_index = segment_count;
    for (COUNT i = static_cast<COUNT>(segment_index - 1); i >= 0; --i) {
        const char* name = current_hierarchy->segments[i]->name;
        if (is_le_segment(name)) {
            ++depth;
        } else if (is_ls_segment(name)) {
            if (depth == 0) return i;
            --depth;
        }
    }
    return -1;
}

void defer_hook(LONG) {}
