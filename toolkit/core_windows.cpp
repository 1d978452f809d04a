// The core's toolkit half: state, backend, windows, values, menus, timers,
// message boxes, the busy cursor, drawing and the console.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "toolkit/core.h"

namespace toolkit {

namespace core {

// The one shared state is built on the first call, so code that runs before main can already use
// it.
State& S() {
  static State state;
  return state;
}

// Windows hold their menubars as raw pointers, so the bars still attached at exit are freed here.
State::~State() {
  for (auto& [id, w] : windows) gui_free_menubar(w.menubar);
}

Backend& B() {
  State& s = S();
  // Without an installed backend the headless one serves; installing it
  // here must not reset the state a caller may be holding.
  if (!s.backend) s.backend = make_headless_backend();
  return *s.backend;
}

// Returns null for an unknown id. The pointer leads into the windows map and dies when the entry
// is erased, so look the window up again after running a handler that could remove it.
Window* find_window(WINDOW win) {
  auto it = S().windows.find(win);
  return it == S().windows.end() ? nullptr : &it->second;
}

void notify(WINDOW win, unsigned what) {
  if (find_window(win) && !find_window(win)->is_print) B().window_changed(win, what);
}

// The client area sits below the title bar (and menubar); frames are the
// backend's.
GUI_RECT outer_from_client(const GUI_RECT& client, int type, int menu_bar_rid) {
  // A child's rectangle already is its client area; it has no title bar or frame to add.
  if (type == W_CHILD) return client;
  return B().outer_for_client(client, type, menu_bar_rid != 0);
}

// The side frame counts twice, left and right, and the results stop at 0 for tiny windows. With an
// outer size of 300 by 200, frame 2, title 20 and bottom 3, the client area is 296 by 177.
// create_window calls this before window_created, so the backend is asked about an id it has not
// been told of yet.
void set_client_from_outer(Window& w) {
  int title = B().frame_value(w.id, GUI_VAL_TITLE_HEIGHT);
  int frame = B().frame_value(w.id, GUI_VAL_FIXED_FRAME_WIDTH);
  int bottom = B().frame_value(w.id, GUI_VAL_FIXED_FRAME_HEIGHT);
  if (w.type == W_CHILD) title = frame = bottom = 0;
  w.client_w = std::max(0, gui_rect_width(w.outer) - 2 * frame);
  w.client_h = std::max(0, gui_rect_height(w.outer) - title - bottom);
}

WINDOW create_window(int type, const GUI_RECT& outer, const std::string& title, int menu_bar_rid,
                     WINDOW parent, uint32_t style, GUI_EVENT_HANDLER handler, bool send_created) {
  State& s = S();
  // A parent that no longer exists is dropped, and the window is created without one.
  if (parent && !find_window(parent)) parent = NULL_WIN;
  // Ids count upwards and reset_core does not rewind them, so an id kept from a destroyed window
  // does not come to mean a new one.
  WINDOW id = s.next_window++;
  Window& w = s.windows[id];
  w.id = id;
  w.type = type;
  w.style = style;
  w.parent = parent;
  w.title = title.substr(0, 99);
  w.visible = !(style & WSF_INVISIBLE);
  w.enabled = !(style & WSF_DISABLED);
  w.outer = outer;
  w.handler = handler;
  w.menubar_rid = menu_bar_rid;
  // The window owns this menubar until gui_set_menubar replaces it or the window is destroyed.
  w.menubar = menu_bar_rid ? gui_load_menubar(menu_bar_rid) : nullptr;
  gui_default_draw_tools(&w.tools);
  w.font = s.default_font;
  w.modal = type == W_MODAL;
  if (type == W_PRINT) {
    w.is_print = true;
    w.visible = false;
  }
  set_client_from_outer(w);
  if (parent) find_window(parent)->children.push_back(id);
  // Print windows stay out of the z-order and the backend is not told of them, so code that walks
  // z or notifies the backend never meets one.
  if (!w.is_print) {
    s.z.push_back(id);
    B().window_created(id);
  }
  // The created event comes last, when the handler can already look up the window, its parent link
  // and its client size.
  if (send_created && handler) {
    GUI_EVENT ev;
    ev.type = E_WINDOW_CREATED;
    ev.window = id;
    deliver_raw(id, ev);
  }
  return id;
}

// Destroys a window now: children first, each gets E_DESTROY, the interface
// inside goes with it (XIE_CLEANUP), its timers stop.
void destroy_window_now(WINDOW win) {
  State& s = S();
  Window* w = find_window(win);
  if (!w) return;
  // Each child erases itself from its parent's list while it is destroyed, so the loop needs a
  // copy.
  std::vector<WINDOW> children = w->children;
  for (WINDOW c : children) destroy_window_now(c);
  // The children's handlers ran in between; the window is looked up again in case it went with
  // them.
  w = find_window(win);
  if (!w) return;
  kit_window_destroyed(win);
  w = find_window(win);
  if (!w) return;
  // Windows run by xi_window_handler get no E_DESTROY here; their side of the teardown is the
  // kit_window_destroyed call above.
  if (w->handler && w->handler != xi_window_handler) {
    GUI_EVENT ev;
    ev.type = E_DESTROY;
    ev.window = win;
    // The raised depth makes settle return at once, so a gui_destroy_window call from this handler
    // is queued instead of destroying windows under it.
    s.dispatch_depth++;
    w->handler(win, &ev);
    s.dispatch_depth--;
  }
  for (auto it = s.timers.begin(); it != s.timers.end();) {
    // Stopped and erased together, so the backend has no running timer whose window is gone.
    if (it->second.win == win) {
      B().timer_stopped(it->first);
      it = s.timers.erase(it);
    } else {
      ++it;
    }
  }
  w = find_window(win);
  if (Window* p = find_window(w->parent)) std::erase(p->children, win);
  std::erase(s.z, win);
  // The window must already be out of z here, or it could be picked as its own successor. The
  // topmost remaining window becomes active.
  if (s.active == win) s.active = s.z.empty() ? NULL_WIN : s.z.back();
  // Copied out because the erase below ends the life of w.
  bool was_task = w->is_task;
  bool was_print = w->is_print;
  gui_free_menubar(w->menubar);
  s.windows.erase(win);
  // Told after the erase, so anything the backend calls back finds the window gone.
  if (!was_print) B().window_destroyed(win);
  // The task window's end is the program's end: the backend is asked to leave its event loop.
  if (was_task) {
    s.task = NULL_WIN;
    B().quit();
  }
}

void settle() {
  State& s = S();
  static bool settling = false;
  // Nothing is removed while a handler is on the stack, since that handler may still use its
  // window. For example, a destroy requested at depth 1 is queued, and the settle call in
  // deliver_raw carries it out once the depth is back to 0. The settling flag stops handlers run
  // from the loop below from starting a second loop.
  if (s.dispatch_depth > 0 || settling) return;
  settling = true;
  // Removals can cause more removals (cleanup handlers); run until quiet.
  for (int guard = 0; guard < 1000; ++guard) {
    // Pending interface removals go before window destruction, and are checked again after each
    // destroyed window. The guard ends a chain that keeps feeding itself; what is left waits for
    // the next settle.
    if (!s.pending_removal.empty()) {
      kit_finish_removals();
      continue;
    }
    if (!s.pending_destroy.empty()) {
      WINDOW win = s.pending_destroy.front();
      // Taken off the queue first, because the handlers run by the destruction may add to it.
      s.pending_destroy.erase(s.pending_destroy.begin());
      destroy_window_now(win);
      continue;
    }
    break;
  }
  settling = false;
}

void begin_input() {
  // Must be paired with end_input. The raised dispatch depth postpones removals until the whole
  // event is done. Pending inits are delivered for the outermost event alone, before its own
  // handling starts.
  State& s = S();
  s.input_depth++;
  s.dispatch_depth++;
  if (s.input_depth == 1) deliver_pending_inits();
}

void end_input() {
  State& s = S();
  // The dispatch depth drops first so that settle can work, while input_depth still counts the
  // event. A busy cursor shown by a destroy handler is therefore still taken back below, and owed
  // ticks cannot fire between removals.
  s.dispatch_depth--;
  settle();
  if (--s.input_depth == 0 && s.busy) {
    s.busy = false;
    B().busy_cursor(false);
  }
  // Last of all, because each owed tick may run handlers of its own and needs the finished event
  // out of the way.
  if (s.input_depth == 0) fire_owed_ticks();
}

void deliver_raw(WINDOW win, GUI_EVENT& ev) {
  State& s = S();
  Window* w = find_window(win);
  // With no window or no handler the event is dropped without a trace, and settle is not called
  // either.
  if (!w || !w->handler) return;
  ev.window = win;
  GUI_EVENT_HANDLER handler = w->handler;
  s.dispatch_depth++;
  handler(win, &ev);
  s.dispatch_depth--;
  settle();
}

// Moves the window to the top of the z-order; its children stay above it.
void raise_in_z(WINDOW win) {
  State& s = S();
  // A parent is appended to z before its children are taken from the stack, so they land above it:
  // P with child A, which has child C, ends as P, A, C.
  std::vector<WINDOW> stack{win};
  while (!stack.empty()) {
    WINDOW p = stack.back();
    stack.pop_back();
    std::erase(s.z, p);
    s.z.push_back(p);
    if (Window* w = find_window(p)) {
      for (WINDOW c : w->children) stack.push_back(c);
    }
  }
}

bool is_ancestor(WINDOW ancestor, WINDOW win) {
  // A window counts as its own ancestor; input_blocked relies on this to let a modal window take
  // input itself.
  for (Window* w = find_window(win); w; w = find_window(w->parent)) {
    if (w->id == ancestor) return true;
  }
  return false;
}

bool input_blocked(WINDOW win) {
  State& s = S();
  // While a box is up no window takes input, whatever its own state.
  if (s.box_depth > 0) return true;
  Window* w = find_window(win);
  if (!w || w->is_print) return true;
  // A hidden or disabled window also blocks everything inside it, so the whole parent chain is
  // checked.
  for (Window* a = w; a; a = find_window(a->parent)) {
    if (!a->visible || !a->enabled) return true;
  }
  // The newest visible modal window takes all input (its children too).
  for (auto it = s.z.rbegin(); it != s.z.rend(); ++it) {
    Window* m = find_window(*it);
    if (!m || !m->modal || !m->visible) continue;
    // A modal window whose interface is already being removed no longer blocks the others, even
    // though it stays in z until it is destroyed.
    if (Object* itf = itf_of_window(m->id); itf && itf->life != Life::Alive) continue;
    // The walk starts at the top of z, so the first modal window that qualifies decides and those
    // below it are not consulted.
    return !is_ancestor(m->id, win);
  }
  return false;
}

int run_box(BoxKind kind, const std::string& text, const std::vector<std::string>& buttons) {
  // The depth stays raised while the backend shows the box, which blocks window input and holds
  // back owed ticks. The answer is passed on unchecked; gui_ask does its own range check.
  S().box_depth++;
  int answer = B().message_box(kind, text, buttons);
  box_closed();
  return answer;
}

// Ticks held back while a box was up fire once each, when the event that
// showed the box has been handled (never in the middle of the code that
// asked the question).
void fire_owed_ticks() {
  State& s = S();
  if (s.box_depth > 0 || s.input_depth > 0 || s.dispatch_depth > 0) return;
  // Ids are collected before anything fires, because a tick's handler may start or kill timers and
  // upset the loop over the map. Each flag is cleared first, so a tick that becomes owed again
  // during the firing is kept for later.
  std::vector<int32_t> owed;
  for (auto& [id, t] : s.timers) {
    if (t.owed) {
      t.owed = false;
      owed.push_back(id);
    }
  }
  for (int32_t id : owed) input::timer_fired(id);
}

void box_closed() {
  State& s = S();
  // With nested boxes, closing an inner one releases nothing. If the box was shown from inside an
  // event, fire_owed_ticks also returns at once and end_input fires the ticks later.
  if (--s.box_depth > 0) return;
  fire_owed_ticks();
}

}  // namespace core

void install_backend(std::unique_ptr<Backend> b) {
  // The old windows and timers are dropped before the new backend takes over, so none of them
  // outlives the backend it was made with. Ids held by the caller are dead afterwards.
  reset_core();
  core::S().backend = std::move(b);
}

Backend& backend() { return core::B(); }

void reset_core() {
  using namespace core;
  // The installed backend and the window and timer id counters are kept.
  State& s = S();
  // Drop every window without events (tests start fresh).
  for (auto& [id, w] : s.windows) gui_free_menubar(w.menubar);
  s.windows.clear();
  s.objects.clear();
  s.timers.clear();
  s.z.clear();
  s.task = s.active = NULL_WIN;
  s.pending_init.clear();
  s.pending_removal.clear();
  s.pending_destroy.clear();
  s.dispatch_depth = s.input_depth = s.box_depth = 0;
  s.busy = false;
  s.busy_calls = 0;
  s.refuse_next_timer = false;
  s.prefs.clear();
  s.default_font = GUI_FONT{};
  s.kit_started = false;
  s.app_print_record = gui_print_record{};
  s.job.device.reset();
  s.job = PrintJob{};
  s.saved_dirs.clear();
  s.raised.clear();
}

}  // namespace toolkit

using namespace toolkit;
using namespace toolkit::core;

// ---------------------------------------------------------------------------
// Start-up and values
// ---------------------------------------------------------------------------

int toolkit_app_start(int /*argc*/, char** /*argv*/, int /*flags*/, GUI_EVENT_HANDLER task_handler,
                      const gui_app_config* config) {
  State& s = S();
  GUI_RECT screen = B().screen_rect();
  GUI_RECT outer{screen.top, screen.left, screen.bottom, screen.right};
  std::string title = config ? config->task_win_title : "";
  int menubar = config ? config->menu_bar_rid : 0;
  // Created without its event: is_task, the early values and s.task must be in place before the
  // handler sees E_WINDOW_CREATED, as it may read values or ask for the task window.
  WINDOW task = create_window(W_DOC, outer, title, menubar, NULL_WIN, WSF_SIZE | WSF_CLOSE,
                              task_handler, false);
  Window* w = find_window(task);
  w->is_task = true;
  w->values = s.early_task_values;  // values set on the task window before it existed
  s.task = task;
  s.active = task;
  begin_input();
  GUI_EVENT ev;
  ev.type = E_WINDOW_CREATED;
  deliver_raw(task, ev);
  end_input();
  // The handler may have asked to destroy the task window, which end_input then did; there is
  // nothing left to run a loop for.
  if (!find_window(task)) return 0;
  return B().run_event_loop();
}

int32_t gui_get_value(WINDOW win, int id) {
  State& s = S();
  // NULL_WIN asks about the toolkit itself, not about a window.
  if (win == NULL_WIN) {
    if (id == GUI_VAL_SCREEN_WINDOW) return static_cast<int32_t>(SCREEN_WIN);
    if (id == GUI_VAL_TASK_WINDOW) return static_cast<int32_t>(s.task ? s.task : NULL_WIN);
    return 0;
  }
  Window* w = find_window(win);
  if (!w) {
    // The screen "window" answers its frame values as 0.
    return 0;
  }
  if (w->is_print) return print_value(*w, id);
  switch (id) {
    case GUI_VAL_TITLE_HEIGHT:
    case GUI_VAL_FRAME_WIDTH:
    case GUI_VAL_FIXED_FRAME_WIDTH:
    case GUI_VAL_FIXED_FRAME_HEIGHT:
    case GUI_VAL_FRAME_LEFT:
    case GUI_VAL_FRAME_RIGHT:
      if (w->type == W_CHILD) return 0;
      return B().frame_value(win, id);
    default: {
      // Other ids are free for the application and read as 0 until set.
      auto it = w->values.find(id);
      return it == w->values.end() ? 0 : it->second;
    }
  }
}

void gui_set_value(WINDOW win, int id, int32_t value) {
  // Values set before the task window exists are kept for it (window 0).
  if (win == NULL_WIN) {
    // Once the task window exists, a value set on NULL_WIN is ignored.
    if (S().task == NULL_WIN) S().early_task_values[id] = value;
    return;
  }
  if (!find_window(win)) return;
  // Frame ids are stored too, but for an ordinary window gui_get_value answers those from the
  // backend, so such a value is not read back.
  find_window(win)->values[id] = value;
}

// ---------------------------------------------------------------------------
// Windows
// ---------------------------------------------------------------------------

WINDOW gui_create_window(int type, const GUI_RECT* rect, const char* title, int menu_bar_rid,
                         WINDOW parent, uint32_t style, GUI_EVENT_HANDLER handler) {
  // Rectangles are given as top, left, bottom, right, so the default is 300 wide and 200 high.
  GUI_RECT r = rect ? *rect : GUI_RECT{0, 0, 200, 300};
  if (type == W_CHILD) {
    // A child window's rectangle is in its parent's client pixels.
  }
  // The bracket postpones a destroy requested by the creation handler until create_window has
  // finished with the window. The returned id can therefore already be dead; gui_window_alive
  // tells.
  begin_input();
  WINDOW win = create_window(type, r, title ? title : "", menu_bar_rid, parent, style, handler, true);
  end_input();
  return win;
}

void gui_destroy_window(WINDOW win) {
  State& s = S();
  Window* w = find_window(win);
  // The flag makes a second request harmless and turns gui_window_alive false at once, even while
  // the window still waits in the queue.
  if (!w || w->destroying) return;
  w->destroying = true;
  // Its interface (and those of its child windows) stop being alive now.
  if (Object* itf = itf_of_window(win); itf && itf->life == Life::Alive) xi_remove(XI_OBJ{itf->id});
  s.pending_destroy.push_back(win);
  // Outside any handler the window is gone when this returns; inside one it lives until the
  // handlers have finished.
  settle();
}

bool gui_window_alive(WINDOW win) {
  Window* w = find_window(win);
  return w && !w->destroying;
}

void gui_set_title(WINDOW win, const char* title) {
  Window* w = find_window(win);
  if (!w) return;
  w->title = std::string(title ? title : "").substr(0, 99);
  notify(win, WIN_CHANGED_TITLE);
}

char* gui_get_title(WINDOW win, char* buf, int size) {
  if (!buf || size <= 0) return buf;
  Window* w = find_window(win);
  std::string t = w ? w->title : "";
  // The size includes the closing zero: a size of 10 takes at most 9 bytes of the title. An
  // unknown window gives an empty string.
  size_t n = std::min(t.size(), static_cast<size_t>(size - 1));
  std::memcpy(buf, t.data(), n);
  buf[n] = '\0';
  return buf;
}

void gui_show_window(WINDOW win, bool show) {
  Window* w = find_window(win);
  // The backend hears of real changes only, so repeated calls cost nothing.
  if (!w || w->is_print || w->visible == show) return;
  w->visible = show;
  notify(win, WIN_CHANGED_VISIBLE);
}

bool gui_window_visible(WINDOW win) {
  Window* w = find_window(win);
  // This is the window's own flag; it stays true inside a hidden parent.
  return w && w->visible;
}

void gui_enable_window(WINDOW win, bool enable) {
  Window* w = find_window(win);
  if (!w || w->enabled == enable) return;
  w->enabled = enable;
  notify(win, WIN_CHANGED_ENABLED);
}

bool gui_window_enabled(WINDOW win) {
  Window* w = find_window(win);
  return w && w->enabled;
}

void gui_bring_to_front(WINDOW win) {
  State& s = S();
  Window* w = find_window(win);
  if (!w || w->is_print) return;
  s.raised.push_back(win);
  raise_in_z(win);
  // A hidden window still moves up in z, but does not become the active one.
  if (w->visible) s.active = win;
  notify(win, WIN_CHANGED_FRONT);
}

GUI_RECT* gui_get_outer_rect(WINDOW win, GUI_RECT* rect) {
  if (!rect) return rect;
  if (win == NULL_WIN || win == SCREEN_WIN) {
    *rect = B().screen_rect();
    return rect;
  }
  Window* w = find_window(win);
  *rect = w ? w->outer : GUI_RECT{};
  return rect;
}

GUI_RECT* gui_get_client_rect(WINDOW win, GUI_RECT* rect) {
  if (!rect) return rect;
  if (win == NULL_WIN || win == SCREEN_WIN) {
    GUI_RECT screen = B().screen_rect();
    *rect = GUI_RECT{0, 0, gui_rect_height(screen), gui_rect_width(screen)};
    return rect;
  }
  Window* w = find_window(win);
  *rect = w ? GUI_RECT{0, 0, w->client_h, w->client_w} : GUI_RECT{};
  return rect;
}

void gui_move_window(WINDOW win, const GUI_RECT* outer) {
  Window* w = find_window(win);
  if (!w || !outer) return;
  w->outer = *outer;
  // The client size is brought up to date before the scroll clamp and the backend's notice, so
  // both find the new size.
  set_client_from_outer(*w);
  if (Object* itf = itf_of_window(win)) clamp_scroll(*itf);
  notify(win, WIN_CHANGED_RECT);
}

WINDOW gui_get_parent(WINDOW win) {
  Window* w = find_window(win);
  return w ? w->parent : NULL_WIN;
}

void gui_invalidate_rect(WINDOW win, const GUI_RECT* rect) {
  Window* w = find_window(win);
  if (!w || w->is_print) return;
  B().invalidate(win, rect);
}

void gui_update_now(WINDOW win) {
  Window* w = find_window(win);
  if (!w || w->is_print) return;
  input::repaint(win);
}

// ---------------------------------------------------------------------------
// Menus
// ---------------------------------------------------------------------------

void gui_set_menubar(WINDOW win, gui_menu_item* tree) {
  Window* w = find_window(win);
  if (!w) {
    // The tree belongs to this function from the call on, so it is freed even when there is no
    // window to take it.
    gui_free_menubar(tree);
    return;
  }
  // The old bar goes first, so the new tree must not be the one already installed.
  gui_free_menubar(w->menubar);
  w->menubar = tree;
  notify(win, WIN_CHANGED_MENU);
}

void gui_enable_menu_item(WINDOW win, int tag, bool enable) {
  Window* w = find_window(win);
  gui_menu_item* item = w ? find_menu_item(w->menubar, tag) : nullptr;
  if (!item) return;
  uint8_t flags = enable ? (item->flags | MENU_ENABLED) : (item->flags & ~MENU_ENABLED);
  // An unchanged flag ends here, so programs can set their menu states again and again without the
  // backend redoing the menu.
  if (flags == item->flags) return;
  item->flags = flags;
  notify(win, WIN_CHANGED_MENU);
}

void gui_check_menu_item(WINDOW win, int tag, bool check) {
  Window* w = find_window(win);
  gui_menu_item* item = w ? find_menu_item(w->menubar, tag) : nullptr;
  if (!item) return;
  uint8_t flags = check ? (item->flags | MENU_CHECKED) : (item->flags & ~MENU_CHECKED);
  if (flags == item->flags) return;
  item->flags = flags;
  notify(win, WIN_CHANGED_MENU);
}

bool gui_menu_item_enabled(WINDOW win, int tag) {
  Window* w = find_window(win);
  gui_menu_item* item = w ? find_menu_item(w->menubar, tag) : nullptr;
  return item && (item->flags & MENU_ENABLED);
}

bool gui_menu_item_checked(WINDOW win, int tag) {
  Window* w = find_window(win);
  gui_menu_item* item = w ? find_menu_item(w->menubar, tag) : nullptr;
  return item && (item->flags & MENU_CHECKED);
}

bool gui_menu_item_exists(WINDOW win, int tag) {
  Window* w = find_window(win);
  return w && find_menu_item(w->menubar, tag);
}

// ---------------------------------------------------------------------------
// Timers
// ---------------------------------------------------------------------------

int32_t gui_set_timer(WINDOW win, int32_t milliseconds) {
  State& s = S();
  // A one-shot switch: the next call fails with -1, the same answer as for a bad window or
  // interval, and later calls work again.
  if (s.refuse_next_timer) {
    s.refuse_next_timer = false;
    return -1;
  }
  if (!find_window(win) || milliseconds <= 0) return -1;
  int32_t id = s.next_timer++;
  Timer& t = s.timers[id];
  t.id = id;
  t.win = win;
  t.interval = milliseconds;
  // The timer is recorded first, so it can be found as soon as the backend knows its id.
  B().timer_started(id, milliseconds);
  return id;
}

void gui_kill_timer(int32_t id) {
  State& s = S();
  auto it = s.timers.find(id);
  // Ids of timers that already went with their window end here. A tick still marked as owed is
  // lost with the entry.
  if (it == s.timers.end()) return;
  s.timers.erase(it);
  B().timer_stopped(id);
}

void gui_timer_runs_during_boxes(int32_t id, bool runs) {
  auto it = S().timers.find(id);
  if (it != S().timers.end()) it->second.runs_during_boxes = runs;
}

// ---------------------------------------------------------------------------
// Message boxes, beeps, busy cursor
// ---------------------------------------------------------------------------

namespace {
std::string vformat(const char* format, va_list args) {
  va_list copy;
  // Measuring uses up an argument list, so it works on a copy and leaves args for the real pass.
  // For "%d items" with 12, n is 8; the second call is given 9 bytes and writes its closing zero
  // over the string's own. Empty text and format errors both give an empty string.
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n <= 0) return {};
  std::string out(static_cast<size_t>(n), '\0');
  std::vsnprintf(out.data(), out.size() + 1, format, args);
  return out;
}
}  // namespace

void gui_error(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = vformat(format ? format : "", args);
  va_end(args);
  run_box(BoxKind::Error, text, {"OK"});
}

void gui_note(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = vformat(format ? format : "", args);
  va_end(args);
  run_box(BoxKind::Note, text, {"OK"});
}

namespace {
// Overwritten by each gui_ask, so it must be read before the next question.
bool ask_closed = false;
}  // namespace

int gui_ask(const char* b1, const char* b2, const char* b3, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = vformat(format ? format : "", args);
  va_end(args);
  // There are always at least two buttons, and the answer is the index in this list: 0 for b1, 1
  // for b2, 2 for b3.
  std::vector<std::string> buttons{b1 ? b1 : "OK", b2 ? b2 : "Cancel"};
  if (b3) buttons.push_back(b3);
  int answer = run_box(BoxKind::Ask, text, buttons);
  // An index outside the list counts as closing the box, whatever the backend meant by it.
  ask_closed = answer < 0 || answer >= static_cast<int>(buttons.size());
  if (ask_closed) {
    // Closed without an answer: nothing is to happen, so never the button
    // that goes on (a "Close" that discards changes, say).
    auto cancel = std::find(buttons.begin(), buttons.end(), "Cancel");
    // Closing {"Save", "Cancel", "Discard"} gives 1, the place of "Cancel". Without a button of
    // exactly that text the last one is taken, so {"Yes", "No"} also gives 1.
    answer = static_cast<int>(cancel != buttons.end() ? cancel - buttons.begin() : buttons.size() - 1);
  }
  return answer;
}

bool gui_ask_closed() { return ask_closed; }

std::optional<std::string> gui_ask_string(const char* prompt, const char* initial, int max_len) {
  // The same bracket as in run_box, written out because the answer here is text.
  S().box_depth++;
  auto answer = B().ask_string(prompt ? prompt : "", initial ? initial : "", max_len);
  box_closed();
  // The limit is enforced here as well, in bytes, whatever the backend let through; a negative
  // max_len means no limit. An answer that was not given stays empty and is not cut.
  if (answer && max_len >= 0 && static_cast<int>(answer->size()) > max_len)
    answer->resize(static_cast<size_t>(max_len));
  return answer;
}

void gui_beep() { B().beep(); }

namespace {
void (*display_lost_handler)() = nullptr;
}  // namespace

void gui_set_display_lost_handler(void (*handler)()) { display_lost_handler = handler; }

namespace toolkit {
void display_lost() {
  if (void (*handler)() = display_lost_handler) {
    // Cleared before the call, so a second loss reported from inside the handler does not run it
    // again. A handler serves once and must be set anew for another loss.
    display_lost_handler = nullptr;
    handler();
  }
}
}  // namespace toolkit

void gui_show_busy_cursor() {
  State& s = S();
  // Counts every call, even when the cursor is already busy. The cursor shown during an event
  // stays until the outermost end_input takes it back.
  s.busy_calls++;
  if (!s.busy) {
    s.busy = true;
    B().busy_cursor(true);
  }
  // Outside any event (start-up code) the cursor goes back at once.
  if (s.input_depth == 0 && s.dispatch_depth == 0) {
    s.busy = false;
    B().busy_cursor(false);
  }
}

// ---------------------------------------------------------------------------
// Drawing
// ---------------------------------------------------------------------------

namespace {
void record_draw(Window& w, DrawOp op) {
  // The operation carries its own copy of tools and font, so later changes to the window do not
  // alter what was already drawn.
  op.tools = w.tools;
  op.font = w.font;
  if (w.is_print) {
    print_draw(w, op);
    return;
  }
  // Kept with the window as well as sent on; print windows return above and keep no such list
  // here.
  w.drawing.push_back(op);
  B().draw(w.id, op);
}
}  // namespace

GUI_FONT gui_make_font(int family, int style, int points) { return GUI_FONT{family, style, points}; }

GUI_DRAW_TOOLS* gui_default_draw_tools(GUI_DRAW_TOOLS* tools) {
  if (tools) *tools = GUI_DRAW_TOOLS{};
  return tools;
}

GUI_DRAW_TOOLS* gui_get_draw_tools(WINDOW win, GUI_DRAW_TOOLS* tools) {
  if (!tools) return tools;
  Window* w = find_window(win);
  *tools = w ? w->tools : GUI_DRAW_TOOLS{};
  return tools;
}

void gui_set_draw_tools(WINDOW win, const GUI_DRAW_TOOLS* tools) {
  Window* w = find_window(win);
  if (w && tools) w->tools = *tools;
}

void gui_select_font(WINDOW win, const GUI_FONT* font) {
  Window* w = find_window(win);
  if (w && font) w->font = *font;
}

void gui_get_font_metrics(WINDOW win, GUI_FONT_METRICS* metrics) {
  if (!metrics) return;
  Window* w = find_window(win);
  if (!w) {
    *metrics = GUI_FONT_METRICS{};
    return;
  }
  *metrics = w->is_print ? print_font_metrics(*w) : B().font_metrics(w->font);
}

int gui_get_text_width(WINDOW win, const char* text, int len) {
  Window* w = find_window(win);
  if (!w || !text) return 0;
  // A negative len takes the text up to its closing zero; otherwise len is an upper limit. "Total"
  // with len 3 is measured as "Tot", and with len 20 still as "Total".
  std::string t = len < 0 ? std::string(text) : std::string(text, strnlen(text, static_cast<size_t>(len)));
  return w->is_print ? print_text_width(*w, t) : B().text_width(w->font, t);
}

void gui_move_to(WINDOW win, GUI_POINT p) {
  if (Window* w = find_window(win)) w->pen_pos = p;
}

void gui_draw_line_to_ex(WINDOW win, GUI_POINT p, int flag) {
  Window* w = find_window(win);
  if (!w) return;
  DrawOp op;
  op.kind = DrawKind::Line;
  op.from = w->pen_pos;
  op.to = p;
  op.arrow = flag == 1;
  // The pen moves to the end of the line, so successive calls draw a connected path and one
  // gui_move_to starts it.
  w->pen_pos = p;
  record_draw(*w, op);
}

void gui_draw_line_to(WINDOW win, GUI_POINT p) { gui_draw_line_to_ex(win, p, 0); }

void gui_draw_rect(WINDOW win, const GUI_RECT* rect) {
  Window* w = find_window(win);
  if (!w || !rect) return;
  DrawOp op;
  op.kind = DrawKind::Rect;
  op.rect = *rect;
  record_draw(*w, op);
}

void gui_draw_text(WINDOW win, int h, int v, const char* text, int len) {
  Window* w = find_window(win);
  if (!w || !text) return;
  DrawOp op;
  op.kind = DrawKind::Text;
  // The parameters come as h, v but a point is stored as v, h, so the order is swapped here.
  op.from = GUI_POINT{v, h};
  op.text = len < 0 ? std::string(text) : std::string(text, strnlen(text, static_cast<size_t>(len)));
  record_draw(*w, op);
}

void gui_draw_icon(WINDOW win, GUI_POINT p, int icon_rid) {
  Window* w = find_window(win);
  if (!w) return;
  DrawOp op;
  op.kind = DrawKind::Icon;
  op.from = p;
  op.icon_rid = icon_rid;
  record_draw(*w, op);
}

// ---------------------------------------------------------------------------
// Console
// ---------------------------------------------------------------------------

namespace {
bool console_stdio = false;
}

void gui_console_use_stdio(bool on) { console_stdio = on; }

void gui_console_write(const char* text) {
  if (!text) return;
  if (console_stdio) {
    std::fputs(text, stdout);
    // Flushed at once, so a prompt without a line end is visible before the program waits for
    // input.
    std::fflush(stdout);
    return;
  }
  B().console_write(text);
}

bool gui_console_read_line(std::string* line) {
  std::string tmp;
  bool ok = false;
  if (console_stdio) {
    std::fflush(stdout);
    int c;
    while ((c = std::fgetc(stdin)) != EOF && c != '\n') tmp.push_back(static_cast<char>(c));
    // A last line without a line end still counts, and so does an empty line; input that ends with
    // no characters at all is a failure.
    ok = c != EOF || !tmp.empty();
    // Lines ending in a carriage return and a newline lose the carriage return too.
    if (!tmp.empty() && tmp.back() == '\r') tmp.pop_back();
  } else {
    // Waiting for the answer is modal like a message box: no other window
    // takes input and the held-back timers wait.
    S().box_depth++;
    ok = B().console_read_line(&tmp);
    box_closed();
  }
  // The caller may pass null to wait for a line without keeping it. On failure the string is
  // emptied, so no old text is taken for an answer.
  if (line) *line = ok ? tmp : std::string();
  return ok;
}
