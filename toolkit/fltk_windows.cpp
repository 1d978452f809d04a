// A core window's FLTK window: an Fl_Double_Window (a sub-window for pop-up
// child windows) holding an optional Fl_Menu_Bar, a Canvas that paints the
// kit's objects and replays the application's drawing, and scroll bars for
// interfaces that have them; its geometry, its menubar and scroll bars as
// the core's view gives them, its repaints and the core's timers.
#include <FL/Fl.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Scrollbar.H>
#include <FL/x.H>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>

#include "toolkit/fltk_internal.h"

namespace toolkit::fltk {
namespace {

void menu_callback(Fl_Widget* w, void* data) {
  auto* cw = static_cast<CoreWindow*>(w->window());
  int tag = static_cast<int>(reinterpret_cast<intptr_t>(data));
  if (cw) input::menu_command(cw->id(), tag);
}

void scroll_callback(Fl_Widget* w, void*) {
  auto* cw = static_cast<CoreWindow*>(w->window());
  if (!cw) return;
  int v = cw->vbar ? static_cast<int>(cw->vbar->value()) : 0;
  int h = cw->hbar ? static_cast<int>(cw->hbar->value()) : 0;
  input::scroll(cw->id(), v, h);
}

void build_menu(CoreWindow* cw, const gui_menu_item* tree) {
  cw->texts.clear();
  cw->items.clear();
  if (!tree) return;
  auto label_of = [&](const char* text) -> const char* {
    std::string t = text ? text : "";
    size_t tab = t.find('\t');
    if (tab != std::string::npos) t = t.substr(0, tab) + "    " + t.substr(tab + 1);
    cw->texts.push_back(t);
    return cw->texts.back().c_str();
  };
  auto add = [&](const char* text, int tag, int flags) {
    Fl_Menu_Item item{};
    item.text = text;
    item.callback_ = menu_callback;
    item.user_data_ = reinterpret_cast<void*>(static_cast<intptr_t>(tag));
    item.flags = flags;
    cw->items.push_back(item);
  };
  for (size_t i = 0; tree[i].tag; ++i) {
    int flags = FL_SUBMENU | ((tree[i].flags & MENU_ENABLED) ? 0 : FL_MENU_INACTIVE);
    add(label_of(tree[i].text), tree[i].tag, flags);
    cw->items.back().callback_ = nullptr;
    for (const gui_menu_item* c = tree[i].child; c && c->tag; ++c) {
      if (c->flags & MENU_SEPARATOR) {
        if (!cw->items.empty() && !(cw->items.back().flags & FL_SUBMENU))
          cw->items.back().flags |= FL_MENU_DIVIDER;
        continue;
      }
      int f = 0;
      if (!(c->flags & MENU_ENABLED)) f |= FL_MENU_INACTIVE;
      if (c->flags & MENU_CHECKABLE) f |= FL_MENU_TOGGLE;
      if (c->flags & MENU_CHECKED) f |= FL_MENU_VALUE | FL_MENU_TOGGLE;
      add(label_of(c->text), c->tag, f);
    }
    cw->items.push_back(Fl_Menu_Item{});  // end of the submenu
  }
  cw->items.push_back(Fl_Menu_Item{});  // end of the menubar
}

std::map<WINDOW, bool>& repaint_pending() {
  static auto* p = new std::map<WINDOW, bool>();
  return *p;
}

void repaint_timeout(void* data) {
  WINDOW win = static_cast<WINDOW>(reinterpret_cast<uintptr_t>(data));
  if (view::box_up()) {
    Fl::repeat_timeout(0.05, repaint_timeout, data);
    return;
  }
  repaint_pending().erase(win);
  if (!fl_window_of(win)) return;
  input::repaint(win);
  if (CoreWindow* cw = fl_window_of(win); cw && cw->canvas) cw->canvas->redraw();
}

}  // namespace

// (Never destroyed: the backend itself may go during the program's exit.)
std::map<WINDOW, CoreWindow*>& windows() {
  static auto* w = new std::map<WINDOW, CoreWindow*>();
  return *w;
}

CoreWindow* fl_window_of(WINDOW win) {
  auto it = windows().find(win);
  return it == windows().end() ? nullptr : it->second;
}

void CoreWindow::layout() {
  int top = has_menu_ && bar ? kMenubarHeight : 0;
  if (bar) bar->resize(0, 0, w(), kMenubarHeight);
  // The canvas leaves the scroll bars their strips: a canvas redrawn on its
  // own would otherwise paint over them.
  if (canvas)
    canvas->resize(0, top, w() - (vbar ? kScrollbarWidth : 0), h() - top - (hbar ? kScrollbarWidth : 0));
  if (vbar) vbar->resize(w() - kScrollbarWidth, top, kScrollbarWidth, h() - top - (hbar ? kScrollbarWidth : 0));
  if (hbar) hbar->resize(0, h() - kScrollbarWidth, w() - (vbar ? kScrollbarWidth : 0), kScrollbarWidth);
}

void CoreWindow::resize(int X, int Y, int W, int H) {
  Fl_Double_Window::resize(X, Y, W, H);
  layout();
  if (applying || parent()) return;
  // (The menubar is part of the FLTK window.)
  GUI_RECT outer{Y - decoration.top, X - decoration.left, Y + H + decoration.bottom, X + W + decoration.right};
  input::moved(id_, outer);
  schedule_repaint(id_);
}

// FLTK shows a window again to raise it when it takes the focus: the task
// window, once on the screen, stays the backdrop.
void CoreWindow::show() {
  view::WindowView v;
  if (shown() && visible() && !parent() && view::window(id_, &v) && v.is_task && viewable(fl_xid(this))) return;
  if (!shown() && modal()) own_next_box_by_topmost_window();
  Fl_Double_Window::show();
  stacking_changed();
}

int CoreWindow::handle(int event) {
  static bool dropping_release = false;
  if (event == FL_PUSH && !parent() && second_press_of_closed_window()) {
    dropping_release = true;
    refocus_after_dropped_press();
    return 1;
  }
  if (event == FL_RELEASE && dropping_release) {
    dropping_release = false;
    return 1;
  }
  if (event == FL_PUSH && !parent()) focus_on_click(this);
  if (event == FL_FOCUS) input::activate(id_);
  int used = Fl_Double_Window::handle(event);
  // The window's keys go to its canvas (never to a scroll bar or the menubar).
  if (event == FL_FOCUS && canvas && Fl::focus() != canvas) {
    Fl::focus(canvas);
    used = 1;
  }
  return used;
}

void window_callback(Fl_Widget* w, void*) {
  auto* cw = static_cast<CoreWindow*>(w);
  // Escape is the application's key, not a close request.
  if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) return;
  input::close_request(cw->id());
}

void apply_menu(CoreWindow* cw) {
  view::WindowView v;
  if (!view::window(cw->id(), &v)) return;
  build_menu(cw, v.menubar);
  bool has = v.menubar != nullptr;
  if (has && !cw->bar) {
    cw->begin();
    cw->bar = new Fl_Menu_Bar(0, 0, cw->w(), kMenubarHeight);
    cw->end();
  }
  if (cw->bar) {
    if (has) {
      cw->bar->menu(cw->items.data());
      cw->bar->show();
    } else {
      cw->bar->menu(nullptr);
      cw->bar->hide();
    }
  }
  if (has != cw->has_menu()) {
    cw->set_menu(has);
    cw->layout();
  }
}

// Shows again, back to front, every shown top-level window but the task
// window, so that none stays hidden behind the task window's full area.
void raise_above_task(WINDOW task) {
  for (WINDOW w : view::z_order()) {
    if (w == task) continue;
    CoreWindow* other = fl_window_of(w);
    view::WindowView ov;
    if (other && !other->parent() && other->shown() && view::window(w, &ov) && ov.visible) other->show();
  }
}

void apply_scroll(CoreWindow* cw) {
  view::WindowView v;
  if (!view::window(cw->id(), &v)) return;
  int top = cw->has_menu() ? kMenubarHeight : 0;
  if (v.vscroll && !cw->vbar) {
    cw->begin();
    cw->vbar = new Fl_Scrollbar(cw->w() - kScrollbarWidth, top, kScrollbarWidth, cw->h() - top);
    cw->vbar->type(FL_VERTICAL);
    cw->vbar->clear_visible_focus();
    cw->vbar->callback(scroll_callback);
    cw->end();
  }
  if (v.hscroll && !cw->hbar) {
    cw->begin();
    cw->hbar = new Fl_Scrollbar(0, cw->h() - kScrollbarWidth, cw->w(), kScrollbarWidth);
    cw->hbar->type(FL_HORIZONTAL);
    cw->hbar->clear_visible_focus();
    cw->hbar->callback(scroll_callback);
    cw->end();
  }
  cw->layout();
  int client_h = v.client.bottom, client_w = v.client.right;
  if (cw->vbar) {
    int total = xi_fu_to_pu_v(v.extent_v_fu);
    cw->vbar->value(xi_fu_to_pu_v(v.scroll_v_fu), std::max(1, client_h), 0, std::max(total, client_h));
  }
  if (cw->hbar) {
    int total = xi_fu_to_pu_h(v.extent_h_fu);
    cw->hbar->value(xi_fu_to_pu_h(v.scroll_h_fu), std::max(1, client_w), 0, std::max(total, client_w));
  }
}

// The FLTK geometry of a core window: top-level windows take the outer
// rectangle less the decoration; pop-up children sit in the parent's client
// area (below its menubar).
void place(CoreWindow* cw, const view::WindowView& v, bool* child) {
  *child = v.type == W_CHILD && fl_window_of(v.parent);
  int menu = v.menubar ? kMenubarHeight : 0;
  int X, Y;
  if (*child) {
    CoreWindow* parent = fl_window_of(v.parent);
    X = v.outer.left;
    Y = v.outer.top + (parent->has_menu() ? kMenubarHeight : 0);
  } else {
    X = v.outer.left + decoration.left;
    Y = v.outer.top + decoration.top;
  }
  cw->applying = true;
  cw->resize(X, Y, std::max(1, v.client.right), std::max(1, v.client.bottom + menu));
  cw->applying = false;
}

void schedule_repaint(WINDOW win) {
  if (repaint_pending()[win]) return;
  repaint_pending()[win] = true;
  Fl::add_timeout(0.0, repaint_timeout, reinterpret_cast<void*>(static_cast<uintptr_t>(win)));
}

void cancel_repaint(WINDOW win) {
  repaint_pending().erase(win);
  Fl::remove_timeout(repaint_timeout, reinterpret_cast<void*>(static_cast<uintptr_t>(win)));
}

void timer_timeout(void* data) {
  int32_t id = static_cast<int32_t>(reinterpret_cast<intptr_t>(data));
  int32_t interval = view::timer_interval(id);
  if (interval <= 0) return;
  Fl::repeat_timeout(interval / 1000.0, timer_timeout, data);
  input::timer_fired(id);
}

}  // namespace toolkit::fltk
