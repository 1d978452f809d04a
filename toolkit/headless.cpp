// The headless backend: fixed metrics, scripted answers to every box, a
// virtual clock for the timers, and the recorder the tests read.
#include "toolkit/headless.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <set>

#include "toolkit/core.h"

namespace toolkit {

// Runs the toolkit without a display, so a test can inject input, answer boxes and read back what
// happened. A test queues the boxes it expects, then calls an input function; the core handles
// that input and calls back into HeadlessBackend, whose box methods take the front expectation and
// log the box with its outcome. Windows invalidated on the way collect in a set that is repainted
// after the input. The script, log, virtual clock, timers and console text live in one shared
// Recorder. install() replaces that Recorder, so handlers, sessions and expectations have to be
// set after it.
const char* box_kind_name(BoxKind kind) {
  switch (kind) {
    case BoxKind::Error: return "error";
    case BoxKind::Note: return "note";
    case BoxKind::Ask: return "ask";
    case BoxKind::AskString: return "ask_string";
    case BoxKind::OpenFile: return "open_file";
    case BoxKind::PageSetup: return "page_setup";
    case BoxKind::PrintDialog: return "print_dialog";
    case BoxKind::Help: return "help";
    case BoxKind::About: return "about";
  }
  return "?";
}

}  // namespace toolkit

namespace headless {
namespace {

using toolkit::BoxKind;
using toolkit::DrawOp;

// One scripted box and its outcome. An empty text matches whatever the box shows, and a string
// left at nullopt means the box is cancelled.
struct Expectation {
  Expectation(BoxKind k, std::string t) : kind(k), text(std::move(t)) {}
  BoxKind kind;
  std::string text;
  int answer = 0;                     // Ask
  std::optional<std::string> string;  // AskString, OpenFile, PrintDialog
  bool ok = true;                     // PageSetup
};

// Times are virtual milliseconds: due is an absolute point on the Recorder's clock, not a
// remaining delay.
struct ScheduledTimer {
  int32_t interval = 0;
  int64_t due = 0;
};

struct Recorder {
  std::function<void(const std::string&)> failure;
  std::function<void()> session;
  std::deque<Expectation> script;
  std::vector<Box> boxes;
  int beeps = 0;
  int64_t now = 0;
  std::map<int32_t, ScheduledTimer> timers;
  // Being a set, it turns repeated invalidations of a window into one repaint; the lowest handle
  // is painted first.
  std::set<WINDOW> invalid;
  std::deque<std::string> console_in;
  std::string console_out;
  bool quit = false;
};

// Built on first use and never moved. install() assigns new contents into the same object, so a
// reference to it stays valid but then sees the reset state.
Recorder& R() {
  static Recorder r;
  return r;
}

// Returns when a failure handler is set and returns, so callers need a fallback result after it;
// without a handler the program aborts.
void fail(const std::string& what) {
  if (R().failure) {
    R().failure(what);
  } else {
    std::fprintf(stderr, "headless toolkit: %s\n", what.c_str());
    std::abort();
  }
}

// Takes the next expectation if it matches the box; reports a failure
// otherwise.
std::optional<Expectation> take(BoxKind kind, const std::string& text) {
  Recorder& r = R();
  if (r.script.empty()) {
    fail(std::string("unexpected ") + toolkit::box_kind_name(kind) + " box: \"" + text + "\"");
    return std::nullopt;
  }
  // A copy, because the entry is destroyed by pop_front before it is returned.
  Expectation e = r.script.front();
  // A mismatch leaves the expectation at the front, so a later matching box can still take it and
  // verify_script_done reports it otherwise.
  if (e.kind != kind || (!e.text.empty() && e.text != text)) {
    fail(std::string("expected ") + toolkit::box_kind_name(e.kind) + " box \"" + e.text +
         "\", got " + toolkit::box_kind_name(kind) + " box \"" + text + "\"");
    return std::nullopt;
  }
  r.script.pop_front();
  return e;
}

// Stops after 100 repaints, so a handler that invalidates its window on every repaint cannot hang
// the test. What is left stays in the set for the next flush.
void flush_paints() {
  // Invalidated windows are repainted once the injected input has been
  // handled, as an event loop would.
  for (int guard = 0; guard < 100 && !R().invalid.empty(); ++guard) {
    WINDOW win = *R().invalid.begin();
    // Removed before painting, so that an invalidation made during the repaint is kept for another
    // round instead of being erased with this one.
    R().invalid.erase(R().invalid.begin());
    toolkit::input::repaint(win);
  }
}

class HeadlessBackend : public toolkit::Backend {
 public:
  const char* name() const override { return "headless"; }
  void default_char_size(int* width, int* height) override {
    *width = 8;
    *height = 16;
  }
  // The order is top, left, bottom, right: the screen is 1024 pixels wide and 768 high.
  GUI_RECT screen_rect() override { return GUI_RECT{0, 0, 768, 1024}; }
  // The title height is 20 pixels, plus 20 more when the window has a menubar; other frame metrics
  // are 0. These numbers have to agree with outer_for_client.
  int frame_value(WINDOW win, int id) override {
    if (id != GUI_VAL_TITLE_HEIGHT) return 0;
    toolkit::view::WindowView v;
    bool has_menu = toolkit::view::window(win, &v) && v.menubar;
    return has_menu ? 40 : 20;
  }
  // Only the top edge moves, since the other frame sides are 0 wide. A client area {100, 50, 300,
  // 400} with a menubar gives the outer rectangle {60, 50, 300, 400}.
  GUI_RECT outer_for_client(const GUI_RECT& client, int, bool has_menubar) override {
    GUI_RECT outer = client;
    outer.top -= has_menubar ? 40 : 20;
    return outer;
  }
  GUI_FONT_METRICS font_metrics(const GUI_FONT&) override { return GUI_FONT_METRICS{0, 12, 4}; }
  // Each byte counts as 8 pixels, so "abc" is 24 wide, in step with the default character width.
  int text_width(const GUI_FONT&, const std::string& text) override {
    return 8 * static_cast<int>(text.size());
  }
  void window_created(WINDOW) override {}
  void window_changed(WINDOW, unsigned) override {}
  // Drops a pending repaint, so flush_paints does not go on to paint a window that is gone.
  void window_destroyed(WINDOW win) override { R().invalid.erase(win); }
  void draw(WINDOW, const DrawOp&) override {}
  // The rectangle is ignored: an invalid part means a repaint of the whole window.
  void invalidate(WINDOW win, const GUI_RECT*) override { R().invalid.insert(win); }

  int message_box(BoxKind kind, const std::string& text,
                  const std::vector<std::string>& buttons) override {
    // With three buttons last is 2: a scripted 1 presses the second button, while 5 or -1 becomes
    // -1 and is logged as "closed". If the box was not expected and the failure handler returned,
    // the last button is used.
    int last = static_cast<int>(buttons.size()) - 1;
    auto e = take(kind, text);
    int answer = e ? e->answer : last;
    // Only a question takes its answer from the script; other kinds count as answered with their
    // first button.
    if (kind != BoxKind::Ask) answer = 0;
    // An answer that names no button closes the box without one.
    if (answer < 0 || answer > last) answer = -1;
    std::string pressed = answer < 0 ? "closed" : buttons.empty() ? "" : buttons[static_cast<size_t>(answer)];
    R().boxes.push_back(Box{kind, text, buttons, pressed});
    return answer;
  }

  // A scripted nullopt and an unexpected box both cancel; a scripted "" is a real, empty answer.
  // The initial text and length limit play no part here.
  std::optional<std::string> ask_string(const std::string& prompt, const std::string&,
                                        int) override {
    auto e = take(BoxKind::AskString, prompt);
    std::optional<std::string> answer = e ? e->string : std::nullopt;
    R().boxes.push_back(Box{BoxKind::AskString, prompt, {}, answer ? *answer : "cancel"});
    return answer;
  }

  // Splits the scripted path at its last slash: "/a/b.dat" gives directory "/a" and name "b.dat",
  // and a bare name is taken from the current directory. The box is logged before the path is
  // checked, so a bad path is recorded too.
  int ask_open_file(gui_file_spec* spec, const std::string& prompt) override {
    auto e = take(BoxKind::OpenFile, prompt);
    std::optional<std::string> path = e ? e->string : std::nullopt;
    R().boxes.push_back(Box{BoxKind::OpenFile, prompt, {}, path ? *path : "cancel"});
    if (!path) return FILE_RESULT_CANCEL;
    std::string dir, name = *path;
    size_t slash = path->rfind('/');
    if (slash != std::string::npos) {
      dir = path->substr(0, slash);
      // For "/b.dat" the part before the slash is empty, but the directory meant is the root.
      if (dir.empty()) dir = "/";
      name = path->substr(slash + 1);
    } else {
      char cwd[4096];
      dir = getcwd(cwd, sizeof cwd) ? cwd : ".";
    }
    gui_dir d;
    // The directory must exist, the file need not. The size check leaves room for the terminating
    // NUL copied below, and spec is still untouched when this returns.
    if (!gui_path_to_dir(dir.c_str(), &d) || name.empty() || name.size() >= sizeof spec->name)
      return FILE_RESULT_BAD;
    spec->dir = d;
    std::memcpy(spec->name, name.c_str(), name.size() + 1);
    return FILE_RESULT_OK;
  }

  bool page_setup(gui_print_record*) override {
    auto e = take(BoxKind::PageSetup, "");
    bool ok = e ? e->ok : false;
    R().boxes.push_back(Box{BoxKind::PageSetup, "", {}, ok ? "OK" : "cancel"});
    return ok;
  }

  std::optional<std::string> print_dialog(const std::string& default_path) override {
    auto e = take(BoxKind::PrintDialog, "");
    std::optional<std::string> path = e ? e->string : std::nullopt;
    // An empty scripted path accepts the path the dialog offers, while nullopt stays a cancel.
    if (path && path->empty()) path = default_path;
    R().boxes.push_back(Box{BoxKind::PrintDialog, default_path, {}, path ? *path : "cancel"});
    return path;
  }

  // The first firing is one full interval after the current virtual time; starting a known id
  // again replaces its schedule.
  void timer_started(int32_t id, int32_t ms) override {
    R().timers[id] = ScheduledTimer{ms, R().now + ms};
  }
  void timer_stopped(int32_t id) override { R().timers.erase(id); }
  void beep() override { R().beeps++; }
  void busy_cursor(bool) override {}

  int run_event_loop() override {
    if (R().session && !R().quit) {
      // Runs a copy, because the session may itself call install() or set_session() and so replace
      // the stored function while it is running.
      auto session = R().session;
      session();
    }
    return 0;
  }
  // Only sets a flag: a running session continues to its own end, and a loop entered afterwards
  // skips the session.
  void quit() override { R().quit = true; }

  void console_write(const std::string& text) override { R().console_out += text; }
  bool console_read_line(std::string* line) override {
    if (R().console_in.empty()) return false;
    *line = R().console_in.front();
    R().console_in.pop_front();
    return true;
  }
};

toolkit::Modifiers mods(bool shift, bool control = false) {
  toolkit::Modifiers m;
  m.shift = shift;
  m.control = control;
  return m;
}

// For {10, 20, 30, 60} this is v 20, h 40.
GUI_POINT centre(const GUI_RECT& r) {
  return GUI_POINT{(r.top + r.bottom) / 2, (r.left + r.right) / 2};
}

}  // namespace

}  // namespace headless

// Unlike install(), this leaves the Recorder as it is.
std::unique_ptr<toolkit::Backend> toolkit::core::make_headless_backend() {
  return std::make_unique<headless::HeadlessBackend>();
}

namespace headless {

// Also clears the failure handler, the session and the clock. The console is switched back to the
// backend so that its text reaches the Recorder even if an earlier test chose standard input and
// output.
void install() {
  R() = Recorder{};
  toolkit::core::recorded_pages().clear();
  gui_console_use_stdio(false);
  toolkit::install_backend(std::make_unique<HeadlessBackend>());
}

void set_failure_handler(std::function<void(const std::string&)> handler) {
  R().failure = std::move(handler);
}

void set_session(std::function<void()> session) { R().session = std::move(session); }

void expect_error(const std::string& text) { R().script.push_back(Expectation(BoxKind::Error, text)); }
void expect_note(const std::string& text) { R().script.push_back(Expectation(BoxKind::Note, text)); }
// The answer is a button index from 0; a number that names no button closes the box without one.
void expect_ask(const std::string& text, int answer) {
  Expectation e{BoxKind::Ask, text};
  e.answer = answer;
  R().script.push_back(e);
}
void expect_ask_string(const std::string& prompt, std::optional<std::string> answer) {
  Expectation e{BoxKind::AskString, prompt};
  e.string = std::move(answer);
  R().script.push_back(e);
}
void expect_open_file(const std::string& prompt, std::optional<std::string> path) {
  Expectation e{BoxKind::OpenFile, prompt};
  e.string = std::move(path);
  R().script.push_back(e);
}
void expect_page_setup(bool ok) {
  Expectation e{BoxKind::PageSetup, ""};
  e.ok = ok;
  R().script.push_back(e);
}
void expect_print_dialog(std::optional<std::string> path) {
  Expectation e{BoxKind::PrintDialog, ""};
  e.string = std::move(path);
  R().script.push_back(e);
}
void expect_help() { R().script.push_back(Expectation(BoxKind::Help, "")); }
void expect_about() { R().script.push_back(Expectation(BoxKind::About, "")); }

void verify_script_done() {
  Recorder& r = R();
  if (r.script.empty()) return;
  std::string left;
  for (const auto& e : r.script) left += std::string(" ") + toolkit::box_kind_name(e.kind) + " \"" + e.text + "\"";
  // Cleared before reporting, so leftovers do not reach later checks even when the failure handler
  // throws.
  r.script.clear();
  fail("expected boxes never shown:" + left);
}

size_t pending_expectations() { return R().script.size(); }
const std::vector<Box>& boxes() { return R().boxes; }
void clear_boxes() { R().boxes.clear(); }

// ---------------------------------------------------------------------------
// Input
// ---------------------------------------------------------------------------

void click(XI_OBJ obj, bool shift) {
  toolkit::view::ObjectView v;
  if (!toolkit::view::object(obj, &v)) return;
  click_at(xi_get_window(obj), centre(v.rect_px), shift);
}

void double_click(XI_OBJ obj, bool shift) {
  toolkit::view::ObjectView v;
  if (!toolkit::view::object(obj, &v)) return;
  double_click_at(xi_get_window(obj), centre(v.rect_px), shift);
}

void click_pick_button(XI_OBJ field) {
  GUI_RECT r;
  if (!xi_get_button_rect(field, &r)) return;
  click_at(xi_get_window(field), centre(r));
}

void click_at(WINDOW win, GUI_POINT p, bool shift) {
  toolkit::input::mouse_down(win, p, mods(shift), false);
  toolkit::input::mouse_up(win, p, mods(shift));
  flush_paints();
}

// A full click comes first and only the second press is marked as double, the order in which the
// toolkit documents E_MOUSE_DBL.
void double_click_at(WINDOW win, GUI_POINT p, bool shift) {
  toolkit::input::mouse_down(win, p, mods(shift), false);
  toolkit::input::mouse_up(win, p, mods(shift));
  toolkit::input::mouse_down(win, p, mods(shift), true);
  toolkit::input::mouse_up(win, p, mods(shift));
  flush_paints();
}

void mouse_down(WINDOW win, GUI_POINT p, bool shift) {
  toolkit::input::mouse_down(win, p, mods(shift), false);
  flush_paints();
}

void mouse_up(WINDOW win, GUI_POINT p) {
  toolkit::input::mouse_up(win, p, mods(false));
  flush_paints();
}

void key(WINDOW win, int code, bool shift, bool control) {
  toolkit::input::key(win, code, mods(shift, control));
  flush_paints();
}

void press(int code, bool shift, bool control) {
  key(toolkit::view::active_window(), code, shift, control);
}

void type(XI_OBJ field, const std::string& text) {
  // Clicks only when the field lacks the focus, so typing in several calls does not click again
  // between them.
  if (xi_get_focus(xi_get_itf(field)) != field) click(field);
  WINDOW win = xi_get_window(field);
  // Reading bytes as unsigned keeps characters 128 to 255 positive, as the key codes require; a
  // line feed is sent as Enter. Each key is followed by its repaints.
  for (unsigned char c : text) key(win, c == '\n' ? static_cast<int>(K_ENTER) : static_cast<int>(c));
}

// Sends keys to the interface's window without clicking first, so the current focus is left alone.
void keys(XI_OBJ itf, const std::string& text) {
  WINDOW win = xi_get_window(itf);
  for (unsigned char c : text) key(win, c == '\n' ? static_cast<int>(K_ENTER) : static_cast<int>(c));
}

void tab(WINDOW win, bool backwards) { key(win, backwards ? K_BTAB : K_TAB); }

bool menu(WINDOW win, int tag) {
  bool done = toolkit::input::menu_command(win, tag);
  flush_paints();
  return done;
}

// Fires due timers in time order, moving the clock to each one. With intervals of 100 and 250
// started at 0, advance(300) fires at 100, 200, 250 and 300. On a tie the lower id goes first,
// because the comparison is strict and the map is ordered by id.
void advance(int32_t milliseconds) {
  Recorder& r = R();
  int64_t end = r.now + milliseconds;
  for (;;) {
    int32_t next_id = 0;
    int64_t next_due = end + 1;
    for (auto& [id, t] : r.timers) {
      if (t.due <= end && t.due < next_due) {
        next_due = t.due;
        next_id = id;
      }
    }
    // Timer ids are never 0, so 0 can mean that nothing is due.
    if (!next_id) break;
    // Set before firing, so a timer started by the handler counts from this moment rather than
    // from the end of the advance.
    r.now = next_due;
    // Rescheduled before firing, because the handler may kill the timer; indexing the map
    // afterwards would bring its entry back.
    r.timers[next_id].due += r.timers[next_id].interval;
    toolkit::input::timer_fired(next_id);
    flush_paints();
  }
  r.now = end;
}

// Fires the timer at once; neither the clock nor its next due time changes.
void tick(int32_t timer_id) {
  toolkit::input::timer_fired(timer_id);
  flush_paints();
}

void scroll(XI_OBJ itf, int v_fu, int h_fu) {
  toolkit::input::scroll(xi_get_window(itf), xi_fu_to_pu_v(v_fu), xi_fu_to_pu_h(h_fu));
  flush_paints();
}

void scroll_list(XI_OBJ list, int rows) {
  toolkit::input::list_scroll(list, rows);
  flush_paints();
}

void resize(WINDOW win, int width, int height) {
  GUI_RECT outer;
  gui_get_outer_rect(win, &outer);
  GUI_RECT client;
  gui_get_client_rect(win, &client);
  // The client rectangle starts at 0,0, so its right and bottom are its size. Going from 400 by
  // 300 to 500 by 250 moves the outer right edge by +100 and the bottom by -50, leaving the frame
  // as it was.
  outer.right += width - client.right;
  outer.bottom += height - client.bottom;
  toolkit::input::moved(win, outer);
  flush_paints();
}

void repaint(WINDOW win) {
  // Taken out of the set first, so the flush does not paint the same window a second time for an
  // earlier invalidation.
  R().invalid.erase(win);
  toolkit::input::repaint(win);
  flush_paints();
}

void close(WINDOW win) {
  toolkit::input::close_request(win);
  flush_paints();
}

void quit() {
  toolkit::input::quit_request();
  flush_paints();
}

void flush() { flush_paints(); }

void select_row(XI_OBJ list, int row, bool dbl, bool control) {
  toolkit::view::ObjectView v;
  if (!toolkit::view::object(list, &v)) return;
  // Aims at the middle of the row, just inside the list's left edge. With rows starting at 40 and
  // 16 pixels high, row 2 is hit at 40 + 32 + 8 = 80.
  GUI_POINT p{v.rows_top_px + row * v.row_height_px + v.row_height_px / 2, v.rect_px.left + 4};
  WINDOW win = xi_get_window(list);
  toolkit::input::mouse_down(win, p, mods(false, control), false);
  toolkit::input::mouse_up(win, p, mods(false, control));
  if (dbl) {
    toolkit::input::mouse_down(win, p, mods(false, control), true);
    toolkit::input::mouse_up(win, p, mods(false, control));
  }
  flush_paints();
}

// ---------------------------------------------------------------------------
// Recorder
// ---------------------------------------------------------------------------

int beeps() { return R().beeps; }
// The core keeps this count, as the backend's own busy_cursor does nothing.
int busy_cursor_calls() { return toolkit::core::S().busy_calls; }
int64_t now_ms() { return R().now; }
void refuse_next_timer() { toolkit::core::S().refuse_next_timer = true; }

// Reads the core's timers, not the Recorder's schedule, so it can tell the owning window but not
// the due time.
std::vector<TimerView> timers() {
  std::vector<TimerView> out;
  for (auto& [id, t] : toolkit::core::S().timers) out.push_back(TimerView{id, t.win, t.interval});
  return out;
}

const std::vector<WINDOW>& raised() { return toolkit::core::S().raised; }
const std::vector<DrawOp>& drawing(WINDOW win) { return toolkit::view::drawing(win); }
void clear_drawing(WINDOW win) {
  if (auto* w = toolkit::core::find_window(win)) w->drawing.clear();
}

const std::vector<PrintedPage>& printed_pages() { return toolkit::core::recorded_pages(); }

void console_input(const std::vector<std::string>& lines) {
  // Replaces lines not yet read instead of adding to them.
  R().console_in.assign(lines.begin(), lines.end());
}
const std::string& console_output() { return R().console_out; }

std::string dump(WINDOW win) {
  toolkit::view::WindowView w;
  if (!toolkit::view::window(win, &w)) return "no window " + std::to_string(win) + "\n";
  // Indexed by the object's type, so the order has to follow the XIT_ numbers; a type outside the
  // table prints as "none".
  static const char* kinds[] = {"none", "itf", "form", "field", "button", "text", "rect", "line", "list", "column"};
  char buf[256];
  std::snprintf(buf, sizeof buf, "window %u \"%s\"%s%s itf %d\n", win, w.title.c_str(),
                w.visible ? "" : " hidden", w.enabled ? "" : " disabled", xi_get_cid(w.itf));
  std::string out = buf;
  if (w.menubar) {
    out += "  menu:";
    // Lists the items directly under each menu of the bar, not the bar's own entries: "32701+" is
    // an enabled item, "32701-" a disabled one.
    for (const gui_menu_item* top = w.menubar; top->tag; ++top) {
      for (const gui_menu_item* c = top->child; c && c->tag; ++c) {
        if (c->flags & MENU_SEPARATOR) continue;
        out += ' ';
        out += std::to_string(c->tag);
        out += (c->flags & MENU_ENABLED) ? "+" : "-";
      }
    }
    out += "\n";
  }
  for (const auto& o : toolkit::view::objects(win)) {
    std::snprintf(buf, sizeof buf, "  %-6s %5d attr %04x%s%s {%d,%d,%d,%d} \"%s\"\n",
                  kinds[o.type >= 0 && o.type <= XIT_COLUMN ? o.type : 0], o.cid, o.attrib,
                  o.checked ? " checked" : "", o.focused ? " focus" : "", o.rect_px.top, o.rect_px.left,
                  o.rect_px.bottom, o.rect_px.right, o.text.c_str());
    out += buf;
  }
  return out;
}

// The title must match exactly. If several windows share it, the first one listed wins; NULL_WIN
// means none has it.
WINDOW find_window(const std::string& title) {
  for (WINDOW w : toolkit::view::windows()) {
    toolkit::view::WindowView v;
    if (toolkit::view::window(w, &v) && v.title == title) return w;
  }
  return NULL_WIN;
}

}  // namespace headless
