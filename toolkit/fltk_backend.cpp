// The FLTK 1.3 backend (see fltk_backend.h): the Backend the core calls,
// the event loop, the end of the session and the display's X errors.  Every
// core window is a CoreWindow whose Canvas paints it and turns FLTK's events
// into toolkit::input calls (fltk_internal.h names the files of the parts).
#include "toolkit/fltk_backend.h"

#include <FL/Enumerations.H>
#include <FL/Fl.H>
#include <FL/fl_ask.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include "toolkit/backend.h"
#include "toolkit/fltk_internal.h"
#include "toolkit/latin1.h"

namespace toolkit {
namespace {

using namespace fltk;

volatile std::sig_atomic_t session_ends = 0;

void on_session_end(int signal_number) {
  if (!session_ends) {
    session_ends = 1;
    return;
  }
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal_number, &fallback, nullptr);
  raise(signal_number);
}

class FltkBackend : public Backend {
 public:
  FltkBackend() {
    fl_font(FL_HELVETICA, kDefaultFontPx);
    const char* sample = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    char_w_ = std::max(1, static_cast<int>(std::lround(fl_width(sample) / 52.0)));
    char_h_ = std::max(1, fl_height());
  }
  // The core destroys every window before its backend goes; at the
  // program's exit the display may be gone already, so nothing is touched.
  ~FltkBackend() override = default;
  const char* name() const override { return "fltk"; }
  void default_char_size(int* width, int* height) override {
    *width = char_w_;
    *height = char_h_;
  }
  GUI_RECT screen_rect() override {
    int X, Y, W, H;
    Fl::screen_xywh(X, Y, W, H);
    return GUI_RECT{Y, X, Y + H, X + W};
  }
  int frame_value(WINDOW win, int id) override {
    view::WindowView v;
    bool has_menu = view::window(win, &v) && v.menubar;
    switch (id) {
      case GUI_VAL_TITLE_HEIGHT: return decoration.top + (has_menu ? kMenubarHeight : 0);
      case GUI_VAL_FIXED_FRAME_HEIGHT: return decoration.bottom;
      case GUI_VAL_FRAME_RIGHT: return decoration.right;
      default: return decoration.left;
    }
  }
  GUI_RECT outer_for_client(const GUI_RECT& client, int, bool has_menubar) override {
    return GUI_RECT{client.top - decoration.top - (has_menubar ? kMenubarHeight : 0), client.left - decoration.left,
                    client.bottom + decoration.bottom, client.right + decoration.right};
  }
  GUI_FONT_METRICS font_metrics(const GUI_FONT& font) override {
    fl_font(face_of(font), px_of(font));
    return GUI_FONT_METRICS{0, fl_height() - fl_descent(), fl_descent()};
  }
  int text_width(const GUI_FONT& font, const std::string& text) override {
    fl_font(face_of(font), px_of(font));
    return static_cast<int>(std::lround(text_w(text.c_str(), static_cast<int>(text.size()))));
  }

  void window_created(WINDOW win) override {
    view::WindowView v;
    if (!view::window(win, &v)) return;
    CoreWindow* parent = v.type == W_CHILD ? fl_window_of(v.parent) : nullptr;
    if (parent) parent->begin();
    auto* cw = new CoreWindow(win, 0, 0, std::max(1, v.client.right), std::max(1, v.client.bottom), false);
    cw->begin();
    cw->canvas = new Canvas(win, 0, 0, cw->w(), cw->h());
    cw->end();
    if (parent) {
      parent->end();
    } else {
      Fl_Group::current(nullptr);
    }
    windows()[win] = cw;
    cw->title = v.title;
    cw->label(cw->title.c_str());
    cw->callback(window_callback);
    if (!parent) {
      if (v.resizable) cw->resizable(cw->canvas);
      if (v.type == W_MODAL) cw->set_modal();
    } else {
      cw->clear_border();
    }
    apply_menu(cw);
    apply_scroll(cw);
    bool child = false;
    place(cw, v, &child);
    if (v.visible && (!parent || parent->shown())) cw->show();
    schedule_repaint(win);
  }

  void window_changed(WINDOW win, unsigned what) override {
    CoreWindow* cw = fl_window_of(win);
    view::WindowView v;
    if (!cw || !view::window(win, &v)) return;
    if (what & WIN_CHANGED_TITLE) {
      cw->title = v.title;
      cw->label(cw->title.c_str());
    }
    if (what & WIN_CHANGED_MENU) apply_menu(cw);
    if (what & (WIN_CHANGED_RECT | WIN_CHANGED_MENU)) {
      bool child = false;
      place(cw, v, &child);
      schedule_repaint(win);
    }
    if (what & WIN_CHANGED_SCROLL) apply_scroll(cw);
    if (what & WIN_CHANGED_VISIBLE) {
      if (v.visible) {
        cw->show();
        schedule_repaint(win);
      } else {
        cw->hide();
      }
    }
    if ((what & WIN_CHANGED_FRONT) && v.visible && cw->shown()) {
      cw->show();
      // The task window is the backdrop of the application's other windows:
      // raising it raises them again above it, in their order.
      if (v.is_task) raise_above_task(win);
    }
    if (what & (WIN_CHANGED_OBJECTS | WIN_CHANGED_ENABLED | WIN_CHANGED_SCROLL)) {
      if (cw->canvas) cw->canvas->redraw();
    }
  }

  void window_destroyed(WINDOW win) override {
    CoreWindow* cw = fl_window_of(win);
    windows().erase(win);
    cancel_repaint(win);
    if (!cw) return;
    cw->hide();
    if (Fl_Group* parent = cw->parent()) parent->remove(cw);
    Fl::delete_widget(cw);
  }

  void draw(WINDOW win, const DrawOp&) override {
    CoreWindow* cw = fl_window_of(win);
    if (cw && cw->canvas) cw->canvas->redraw();
    if (view::drawing(win).size() > kCompactDrawing) schedule_repaint(win);
  }

  void invalidate(WINDOW win, const GUI_RECT*) override { schedule_repaint(win); }

  int message_box(BoxKind kind, const std::string& text, const std::vector<std::string>& buttons) override {
    return run_dialog(title_of(kind), text, buttons);
  }

  std::optional<std::string> ask_string(const std::string& prompt, const std::string& initial, int max_len) override {
    // FLTK speaks UTF-8; the toolkit's texts are 8-bit.
    std::string shown_initial = latin1_to_utf8(initial);
    fl_message_title("Input");
    const char* answer = fl_input("%s", shown_initial.c_str(), latin1_to_utf8(prompt).c_str());
    if (!answer) return std::nullopt;
    std::string a = utf8_to_latin1(answer);
    if (max_len >= 0 && static_cast<int>(a.size()) > max_len) a.resize(static_cast<size_t>(max_len));
    return a;
  }

  int ask_open_file(gui_file_spec* spec, const std::string& prompt) override {
    std::string pattern = spec->type[0] ? std::string("*.") + spec->type : std::string("*");
    std::string dir = spec->dir.path[0] ? std::string(spec->dir.path) : std::string(".");
    std::optional<std::string> chosen = run_file_dialog(prompt.empty() ? "Choose a File" : prompt, dir, pattern, spec->name);
    if (!chosen) return FILE_RESULT_CANCEL;
    const std::string& path = *chosen;
    size_t slash = path.rfind('/');
    std::string d = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    gui_dir record;
    if (name.empty() || name.size() >= sizeof spec->name || !gui_path_to_dir(d.c_str(), &record))
      return FILE_RESULT_BAD;
    spec->dir = record;
    std::memcpy(spec->name, name.c_str(), name.size() + 1);
    return FILE_RESULT_OK;
  }

  bool page_setup(gui_print_record* rec) override {
    int answer = run_dialog("Page Setup", "Paper and orientation of the printed report:",
                            {"A4 Portrait", "A4 Landscape", "Letter Portrait", "Letter Landscape", "Cancel"});
    if (answer < 0 || answer > 3) return false;
    std::strcpy(rec->paper, answer < 2 ? "A4" : "Letter");
    rec->landscape = answer % 2 == 1;
    return true;
  }

  // The print dialog: a file chooser for the PDF file to write, opened on
  // the proposed file (the document's name + ".pdf" in the current
  // directory), so Enter prints there.
  std::optional<std::string> print_dialog(const std::string& default_path) override {
    size_t slash = default_path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : default_path.substr(0, slash + 1);
    std::string proposed = slash == std::string::npos ? default_path : default_path.substr(slash + 1);
    std::optional<std::string> chosen = run_file_dialog("Print to PDF File", dir, "*.pdf", proposed);
    if (!chosen) return std::nullopt;
    const std::string path = *chosen;
    // An existing file is replaced only when the user says so.
    if (access(path.c_str(), F_OK) == 0 &&
        run_dialog("Question", path + " already exists.\nReplace it?", {"Replace", "Cancel"}) != 0)
      return std::nullopt;
    return path;
  }

  void timer_started(int32_t id, int32_t ms) override {
    Fl::add_timeout(ms / 1000.0, timer_timeout, reinterpret_cast<void*>(static_cast<intptr_t>(id)));
  }
  void timer_stopped(int32_t id) override {
    Fl::remove_timeout(timer_timeout, reinterpret_cast<void*>(static_cast<intptr_t>(id)));
  }

  void beep() override { fl_beep(); }
  void busy_cursor(bool on) override {
    for (auto& [id, w] : windows()) {
      if (w->shown() && !w->parent()) w->cursor(on ? FL_CURSOR_WAIT : FL_CURSOR_DEFAULT);
    }
    if (on) Fl::flush();
  }

  // While the event loop runs, the end of the session (SIGTERM, SIGHUP: a
  // logout, a shutdown) comes to the task window as E_QUIT, so that the
  // program can save and end in order; the loop looks for it at least four
  // times a second.  A second signal before the first was taken ends the
  // program at once.
  int run_event_loop() override {
    struct sigaction action {}, old_term {}, old_hup {};
    action.sa_handler = on_session_end;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, &old_term);
    sigaction(SIGHUP, &action, &old_hup);
    while (!quit_) {
      Fl::wait(0.25);
      if (session_ends) {
        session_ends = 0;
        input::quit_request();
      }
    }
    sigaction(SIGTERM, &old_term, nullptr);
    sigaction(SIGHUP, &old_hup, nullptr);
    return 0;
  }
  void quit() override { quit_ = true; }

  void console_write(const std::string& text) override { fltk::console_write(text); }
  bool console_read_line(std::string* line) override { return fltk::console_read_line(line); }

 private:
  int char_w_ = 7;
  int char_h_ = 14;
  bool quit_ = false;
};

}  // namespace

bool fltk_display_available() {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return false;
  Display* d = XOpenDisplay(display);
  if (!d) return false;
  XCloseDisplay(d);
  return true;
}

// An X error caused outside the program (a window manager's property that
// names a window already gone, a window destroyed by another client) is
// written to the standard error and survived.  (Xlib's own handler ends the
// program; FLTK installs its handler only on a connection it opens itself.)
// A lost connection ends the program: nothing can be shown any more, so the
// program's handler keeps what it can of the user's work first.
int log_x_error(Display* display, XErrorEvent* error) {
  char text[256] = "";
  XGetErrorText(display, error->error_code, text, sizeof text);
  std::fprintf(stderr, "X error survived: %s (request %d.%d, resource 0x%lx)\n", text, error->request_code,
               error->minor_code, static_cast<unsigned long>(error->resourceid));
  return 0;
}

// Xlib calls this when the connection is gone and ends the program when it
// returns; it must make no further request of the display.
int on_display_lost(Display*) {
  std::fprintf(stderr, "The connection to the display was lost; the program ends.\n");
  display_lost();
  std::fflush(stderr);
  _exit(1);
}

bool fltk_backend_install() {
  // The connection is opened here and handed to FLTK (which would end the
  // program when it cannot open one itself); it is never closed in between,
  // so a server does not reset for want of clients.
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) return false;
  Display* display = XOpenDisplay(name);
  if (!display) return false;
  XSetErrorHandler(log_x_error);
  XSetIOErrorHandler(on_display_lost);
  fl_open_display(display);
  Fl::visual(FL_DOUBLE | FL_INDEX);
  learn_frame_extents();
  install_backend(std::make_unique<FltkBackend>());
  install_stacking();
  return true;
}

}  // namespace toolkit
