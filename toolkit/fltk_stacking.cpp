// The stacking order and the keyboard focus of the program's windows, and
// the frame a window manager puts around them.
//
// The task window covers the whole screen: it is the backdrop of every other
// window of the program and stays below them, whatever raised it (a click on
// it, FLTK raising the window that takes the focus, the window manager).  A
// window the program opens, or brings to the front, comes to the top and
// takes the keyboard focus, with or without a window manager.  The work is
// done just before the event loop waits (Fl::add_check), once the event that
// opened the windows has been handled.
#include <FL/Fl.H>
#include <FL/x.H>
#include <X11/Xatom.h>

#include <unistd.h>

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "toolkit/fltk_internal.h"

namespace toolkit::fltk {

Decoration decoration;

namespace {

struct Stacking {
  bool check = false;                 // the stacking order may have changed
  std::vector<::Window> known;        // top-level windows already shown
  WINDOW active = NULL_WIN;           // the core's active window at the last pass
  ::Window focus = 0;                 // to take the focus once it is viewable
  ::Window presented = 0;             // the window last opened or raised
  bool installed = false;
};

Stacking& stacking() {
  static auto* s = new Stacking();
  return *s;
}

// The child of the root that holds `xid`: the window itself on a bare
// display, its frame under a window manager.  0 when it is gone.
::Window root_child_of(::Window xid) {
  ::Window root = RootWindow(fl_display, fl_screen);
  for (int depth = 0; xid && depth < 16; ++depth) {
    ::Window r = 0, parent = 0, *kids = nullptr;
    unsigned n = 0;
    if (!XQueryTree(fl_display, xid, &r, &parent, &kids, &n)) return 0;
    if (kids) XFree(kids);
    if (parent == root || parent == 0) return xid;
    xid = parent;
  }
  return 0;
}

// The program's shown top-level windows (menus and tooltips left out).
std::vector<Fl_Window*> shown_top_levels() {
  std::vector<Fl_Window*> all;
  for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w)) {
    if (!w->parent() && w->shown() && w->visible() && !w->override()) all.push_back(w);
  }
  return all;
}

// The stacking level of each child of the root, from 0 at the bottom.
std::map<::Window, unsigned> root_levels() {
  ::Window root = RootWindow(fl_display, fl_screen), r = 0, parent = 0, *kids = nullptr;
  unsigned n = 0;
  std::map<::Window, unsigned> level;
  if (!XQueryTree(fl_display, root, &r, &parent, &kids, &n)) return level;
  for (unsigned i = 0; i < n; ++i) level[kids[i]] = i;
  if (kids) XFree(kids);
  return level;
}

// The level of a window (of its frame under a window manager); -1 when it
// is not on the screen.
int level_of(const std::map<::Window, unsigned>& level, Fl_Window* w) {
  auto it = level.find(root_child_of(fl_xid(w)));
  return it == level.end() ? -1 : static_cast<int>(it->second);
}

// Raises every other window above the task window when one lies below it,
// keeping their order among themselves.
void keep_task_window_below(Fl_Window* task, const std::vector<Fl_Window*>& shown) {
  std::map<::Window, unsigned> level = root_levels();
  int task_level = level_of(level, task);
  if (task_level < 0) return;
  std::vector<std::pair<int, Fl_Window*>> others;
  bool one_below = false;
  for (Fl_Window* w : shown) {
    if (w == task) continue;
    int l = level_of(level, w);
    if (l < 0) continue;
    others.emplace_back(l, w);
    one_below = one_below || l < task_level;
  }
  if (!one_below) return;
  std::sort(others.begin(), others.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [l, w] : others) XRaiseWindow(fl_display, fl_xid(w));
}

// A property of a window as the server holds it: at most `length` 32-bit
// items of the type asked for (AnyPropertyType: of any type).
struct WindowProperty {
  WindowProperty(::Window xid, const char* name, long length, Atom requested) {
    Atom property = XInternAtom(fl_display, name, False);
    unsigned long after = 0;
    read = XGetWindowProperty(fl_display, xid, property, 0, length, False, requested, &type, &format, &count, &after,
                              &data) == Success;
  }
  ~WindowProperty() {
    if (data) XFree(data);
  }
  WindowProperty(const WindowProperty&) = delete;
  WindowProperty& operator=(const WindowProperty&) = delete;

  bool read = false;
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned char* data = nullptr;
};

// A window manager names its check window on the root.
bool window_manager_runs() {
  WindowProperty check(RootWindow(fl_display, fl_screen), "_NET_SUPPORTING_WM_CHECK", 1, AnyPropertyType);
  return check.read && check.count == 1;
}

// The frame extents the window manager reports for the window.
bool read_frame_extents(::Window xid, Decoration* out) {
  WindowProperty extents(xid, "_NET_FRAME_EXTENTS", 4, XA_CARDINAL);
  bool found = extents.read && extents.type == XA_CARDINAL && extents.format == 32 && extents.count == 4;
  if (found) {
    const long* v = reinterpret_cast<const long*>(extents.data);
    auto size = [](long value) { return static_cast<int>(std::clamp(value, 0L, 200L)); };
    *out = Decoration{size(v[0]), size(v[1]), size(v[2]), size(v[3])};
  }
  return found;
}

// Asks the window manager, when one runs, to make the window its active one.
void ask_window_manager_to_activate(::Window xid) {
  ::Window root = RootWindow(fl_display, fl_screen);
  if (!window_manager_runs()) return;
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = xid;
  e.xclient.message_type = XInternAtom(fl_display, "_NET_ACTIVE_WINDOW", False);
  e.xclient.format = 32;
  // As a direct request of the user's: the window opened for the input
  // just taken (an application's own request may be refused as a theft of
  // the focus).
  e.xclient.data.l[0] = 2;
  e.xclient.data.l[1] = static_cast<long>(fl_event_time);
  XSendEvent(fl_display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
}

void stacking_pass(void*) {
  Stacking& s = stacking();
  if (!fl_display) return;
  WINDOW active = view::active_window();
  std::vector<Fl_Window*> shown = shown_top_levels();
  // Windows shown since the last pass: the newest of the program's own
  // boxes (message boxes, file choosers, the console) takes the focus, else
  // the core's active window when it changed or a window of it appeared.
  Fl_Window* newest_box = nullptr;
  CoreWindow* newest_core = nullptr;  // of the highest id
  bool active_is_new = false;
  std::vector<::Window> now;
  for (Fl_Window* w : shown) {
    ::Window xid = fl_xid(w);
    now.push_back(xid);
    if (std::find(s.known.begin(), s.known.end(), xid) != s.known.end()) continue;
    if (auto* cw = dynamic_cast<CoreWindow*>(w)) {
      if (!newest_core || cw->id() > newest_core->id()) newest_core = cw;
      active_is_new = active_is_new || w == top_level_of(active);
    } else {
      newest_box = w;
    }
  }
  bool opened = newest_box || newest_core;
  // A window went (a box answered, a dialog closed): the focus returns to
  // the active window rather than to whatever lies below the pointer.
  bool closed = std::any_of(s.known.begin(), s.known.end(), [&](::Window xid) {
    return std::find(now.begin(), now.end(), xid) == now.end();
  });
  s.known = now;
  Fl_Window* take_focus = newest_box;
  if (!take_focus && newest_core) take_focus = active_is_new ? top_level_of(active) : newest_core;
  // (While a window just opened waits to be viewable, a window manager
  // focusing each window it maps moves the active window: that is no
  // choice of the user's and does not take the focus from it.)
  bool opened_pending = s.focus && s.focus == s.presented && fl_find(s.focus);
  if (!take_focus && !opened_pending && (closed || active != s.active)) take_focus = top_level_of(active);
  s.active = active;
  if (!s.check && !opened && !take_focus && !s.focus) return;
  s.check = false;
  if (Fl_Window* task = fl_window_of(view::task_window()); task && task->shown()) keep_task_window_below(task, shown);
  if (take_focus && take_focus->shown()) {
    if (take_focus != fl_window_of(view::task_window())) XRaiseWindow(fl_display, fl_xid(take_focus));
    s.focus = fl_xid(take_focus);
    if (opened) s.presented = s.focus;
  }
  // The focus goes to a window once it is on the screen (a window manager
  // maps a new window a little later); it is asked again at the next pass.
  if (s.focus) {
    if (!fl_find(s.focus)) {
      s.focus = 0;
    } else if (viewable(s.focus)) {
      // A window manager is asked, so that its own idea of the active
      // window agrees (it would otherwise hand the focus to the window it
      // mapped last).
      ask_window_manager_to_activate(s.focus);
      XSetInputFocus(fl_display, s.focus, RevertToPointerRoot, CurrentTime);
      s.focus = 0;
    }
  }
}

// Root events tell of stacking changes made by others (a window manager
// raising the task window when it takes the focus).
int watch_root(void* event, void*) {
  auto* e = static_cast<XEvent*>(event);
  ::Window root = RootWindow(fl_display, fl_screen);
  if ((e->type == ConfigureNotify && e->xconfigure.event == root) || (e->type == MapNotify && e->xmap.event == root))
    stacking_changed();
  return 0;
}

}  // namespace

void stacking_changed() { stacking().check = true; }

bool viewable(::Window xid) {
  XWindowAttributes a;
  return xid && XGetWindowAttributes(fl_display, xid, &a) && a.map_state == IsViewable;
}

// The top-level FLTK window that shows a core window.
Fl_Window* top_level_of(WINDOW win) {
  CoreWindow* cw = fl_window_of(win);
  if (!cw) return nullptr;
  Fl_Window* w = cw;
  while (w->window()) w = w->window();
  return w;
}

// Asks the window manager for the frame it will put around a window, before
// any window is placed (_NET_REQUEST_FRAME_EXTENTS on a window never shown).
// A manager that does not answer within two seconds leaves no frame assumed.
void learn_frame_extents() {
  if (!window_manager_runs()) return;
  ::Window root = RootWindow(fl_display, fl_screen);
  ::Window probe = XCreateSimpleWindow(fl_display, root, 0, 0, 200, 100, 0, 0, 0);
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = probe;
  e.xclient.message_type = XInternAtom(fl_display, "_NET_REQUEST_FRAME_EXTENTS", False);
  e.xclient.format = 32;
  XSendEvent(fl_display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  XFlush(fl_display);
  for (int attempt = 0; attempt < 200 && !read_frame_extents(probe, &decoration); ++attempt) usleep(10000);
  XDestroyWindow(fl_display, probe);
  XFlush(fl_display);
}

// FLTK makes a modal box transient for the program's window that had the
// last event: the task window when the box was chosen from its menu.  A
// window manager keeps a transient above its owner by raising the owner
// with it, and the full-screen task window then covers every other window
// while the box is up.  The next box is owned instead by the topmost of the
// other windows, which lie above the task window anyway.  (Without a window
// manager the owner changes nothing.)
void own_next_box_by_topmost_window() {
  if (!fl_display) return;
  Fl_Window* task = fl_window_of(view::task_window());
  std::map<::Window, unsigned> level = root_levels();
  Fl_Window* topmost = nullptr;
  int topmost_level = -1;
  for (Fl_Window* w : shown_top_levels()) {
    // (A window iconified, or not yet mapped, would hide its box with it.)
    if (w == task || !viewable(fl_xid(w))) continue;
    int l = level_of(level, w);
    if (l > topmost_level) {
      topmost = w;
      topmost_level = l;
    }
  }
  if (topmost) Fl::first_window(topmost);
}

// A click gives its window the focus also where no window manager does.
void focus_on_click(Fl_Window* w) {
  while (w && w->window()) w = w->window();
  if (!w || !w->shown()) return;
  stacking().focus = fl_xid(w);
  stacking_changed();
}

// The press of a window was dropped (see second_press_of_closed_window):
// the focus goes back to the window just presented, or else to the active
// one.  (A window manager may have given this window the focus for the
// press.)
void refocus_after_dropped_press() {
  Stacking& s = stacking();
  if (s.presented && fl_find(s.presented)) {
    s.focus = s.presented;
  } else if (Fl_Window* active = top_level_of(view::active_window()); active && active->shown()) {
    s.focus = fl_xid(active);
  }
  stacking_changed();
}

void install_stacking() {
  Stacking& s = stacking();
  if (s.installed) return;
  s.installed = true;
  ::Window root = RootWindow(fl_display, fl_screen);
  XWindowAttributes a;
  if (XGetWindowAttributes(fl_display, root, &a))
    XSelectInput(fl_display, root, a.your_event_mask | SubstructureNotifyMask);
  Fl::add_system_handler(watch_root, nullptr);
  Fl::add_check(stacking_pass, nullptr);
}

}  // namespace toolkit::fltk
