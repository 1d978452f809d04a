// A private virtual X display for the on-screen tests, and what they do on
// it: xdotool commands and screenshots of the whole screen.
//
// The server (Xvfb) runs on a free display number and dies with the test
// process; without Xvfb on the machine the tests skip, except under CI
// (CI=true), where a missing server fails them.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>
#include <thread>

namespace testsupport {

class VirtualDisplay {
 public:
  // Display numbers are chosen here rather than by Xvfb: on this machine the
  // server takes no lock files, so two servers started at once could be
  // handed the same number.  A number is taken when no server answers on it
  // and this process holds its lock (flock, released when a test dies).
  VirtualDisplay() {
    if (!program_found("Xvfb")) return;
    int first = 200 + static_cast<int>(getpid() % 500);
    for (int n = first; n < first + 60 && !ready_; ++n) {
      if (server_answers(n) || !take_lock(n)) continue;
      if (start_server(n)) break;
      release_lock();
    }
  }
  ~VirtualDisplay() {
    stop_server();
    release_lock();
  }
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  bool ready() const { return ready_; }
  const std::string& name() const { return name_; }
  // Ends the server now, as a display that goes away under its clients.
  void stop() { stop_server(); }

  static bool program_found(const char* program) {
    std::string cmd = std::string("command -v ") + program + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
  }

 private:
  // A server of that number answers on its abstract or its file socket.
  static bool server_answers(int n) {
    std::string path = "/tmp/.X11-unix/X" + std::to_string(n);
    for (bool abstract : {true, false}) {
      int fd = socket(AF_UNIX, SOCK_STREAM, 0);
      if (fd < 0) return true;
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      size_t offset = abstract ? 1 : 0;  // abstract names start with a NUL
      std::memcpy(address.sun_path + offset, path.data(), path.size());
      auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size());
      bool answered = connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0;
      close(fd);
      if (answered) return true;
    }
    return false;
  }

  bool take_lock(int n) {
    std::string path = "/tmp/.suite-test-display-" + std::to_string(n) + ".lock";
    lock_fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (lock_fd_ < 0) return false;
    if (flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) {
      release_lock();
      return false;
    }
    return true;
  }
  void release_lock() {
    if (lock_fd_ >= 0) close(lock_fd_);
    lock_fd_ = -1;
  }

  bool start_server(int n) {
    std::string name = ":" + std::to_string(n);
    pid_ = fork();
    if (pid_ == 0) {
      // The server dies with the test and keeps none of the test's output
      // open (ctest waits for those to close).
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      int devnull = open("/dev/null", O_WRONLY);
      dup2(devnull, 1);
      dup2(devnull, 2);
      // -noreset: the server would otherwise reset when its last client
      // goes, and the next connection would fail.
      execlp("Xvfb", "Xvfb", name.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    if (pid_ < 0) return false;
    // Ours once it takes connections and is still running (a server that
    // found the number busy ends at once).  A loaded machine is slow: up to
    // a minute.
    for (int attempt = 0; attempt < 600; ++attempt) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
      }
      if (Display* d = XOpenDisplay(name.c_str())) {
        XCloseDisplay(d);
        name_ = name;
        setenv("DISPLAY", name_.c_str(), 1);
        ready_ = true;
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    stop_server();
    return false;
  }
  void stop_server() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }

  pid_t pid_ = -1;
  int lock_fd_ = -1;
  std::string name_;
  bool ready_ = false;
};

// Under CI a test that cannot reach its display fails rather than skips.
inline bool under_ci() {
  const char* ci = std::getenv("CI");
  return ci && std::string(ci) == "true";
}

// In a test body: the test is skipped when Xvfb or xdotool is missing (and
// fails under CI).
#define SKIP_WITHOUT_VIRTUAL_DISPLAY() SKIP_WITHOUT_PROGRAMS({"Xvfb", "xdotool"})

// The same for any programs the test runs (openbox, ...).
#define SKIP_WITHOUT_PROGRAMS(...)                                                       \
  do {                                                                                   \
    for (const char* program_ : std::initializer_list<const char*> __VA_ARGS__) {       \
      if (testsupport::VirtualDisplay::program_found(program_)) continue;                \
      if (testsupport::under_ci()) FAIL() << program_ << " is not installed (CI=true)";  \
      GTEST_SKIP() << program_ << " is not installed";                                   \
    }                                                                                    \
  } while (false)

// Waits until `condition` holds, looking every 50 ms; false when it still
// does not after `timeout`.  The on-screen tests wait on what the program
// shows or reports, never on a fixed time: a loaded machine can take seconds.
constexpr std::chrono::seconds kScreenTimeout{60};

template <typename Condition>
bool wait_until(Condition condition, std::chrono::milliseconds timeout = kScreenTimeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// Runs "xdotool <arguments>" on the current display; true when xdotool
// succeeded.  `settle_ms` is a pause afterwards for input that has no event
// of its own to wait for (the pointer reaching a window, say).
inline bool xdotool(const std::string& arguments, int settle_ms = 0) {
  std::string full = "xdotool " + arguments + " >/dev/null 2>&1";
  bool ok = std::system(full.c_str()) == 0;
  if (settle_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(settle_ms));
  return ok;
}

// What a shell command writes on its standard output.
inline std::string command_output(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

// Gives the keysym (an X keysym name, "adiaeresis") a key of its own on the
// current display, so that xdotool types it with that key.  (Otherwise
// xdotool maps a spare key for the moment of the press and takes it back at
// once, and a program that reads the press later finds no character.)
inline bool give_keysym_a_key(const char* name) {
  KeySym sym = XStringToKeysym(name);
  Display* d = XOpenDisplay(nullptr);
  if (!d || sym == NoSymbol) {
    if (d) XCloseDisplay(d);
    return false;
  }
  bool done = XKeysymToKeycode(d, sym) != 0;
  int min_code = 0, max_code = 0, per_code = 0;
  XDisplayKeycodes(d, &min_code, &max_code);
  KeySym* map = XGetKeyboardMapping(d, static_cast<KeyCode>(min_code), max_code - min_code + 1, &per_code);
  for (int code = max_code; !done && map && code >= min_code; --code) {
    KeySym* syms = map + (code - min_code) * per_code;
    bool spare = true;
    for (int i = 0; i < per_code; ++i) spare = spare && syms[i] == NoSymbol;
    if (!spare) continue;
    KeySym both[2] = {sym, sym};
    XChangeKeyboardMapping(d, code, 2, both, 1);
    XSync(d, False);
    done = true;
  }
  if (map) XFree(map);
  XCloseDisplay(d);
  return done;
}

// The ids xdotool's search finds (its arguments after "search"), one a line.
// xdotool keeps Xlib's own error handler, so a window that goes while it is
// read ends the search with an X error; the search is then made again.
inline std::string xdotool_search(const std::string& arguments) {
  std::string out;
  for (int attempt = 0; attempt < 100; ++attempt) {
    out = command_output("xdotool search " + arguments + " 2>&1");
    if (out.find("X Error") == std::string::npos) break;
    out.clear();
  }
  return out;
}

// The id of a mapped window of exactly that title on the current display,
// or "" when there is none.
inline std::string shown_window_id(const std::string& title) {
  std::string ids = xdotool_search("--onlyvisible --name '^" + title + "$'");
  std::string first = ids.substr(0, ids.find('\n'));
  if (first.empty() || first.find_first_not_of("0123456789") != std::string::npos) return "";
  return first;
}
inline bool window_shown(const std::string& title) { return !shown_window_id(title).empty(); }
inline bool wait_for_window(const std::string& title, std::chrono::milliseconds timeout = kScreenTimeout) {
  return wait_until([&] { return window_shown(title); }, timeout);
}

// Puts the pointer at (x, y) of the window of that title: without a window
// manager the keys go to the window below the pointer.  A window of that
// title that goes between the search and the move is looked for again.
inline bool point_into_window(const std::string& title, int x, int y) {
  return wait_until([&] {
    std::string id = shown_window_id(title);
    return !id.empty() && xdotool("mousemove --window " + id + " " + std::to_string(x) + " " + std::to_string(y));
  });
}

// The folder for test artifacts: <build>/artifacts (made when missing).
inline std::string artifact_dir() {
  const char* bin = std::getenv("SUITE_BINARY_DIR");
  std::string dir = std::string(bin && *bin ? bin : ".") + "/artifacts";
  mkdir(dir.c_str(), 0755);
  return dir;
}

// A screenshot of the whole screen of the current display as a PNG file.
// The pixel at (x, y) of the shot is handed to `probe` for checks.
struct Screenshot {
  int width = 0, height = 0;
  std::basic_string<uint32_t> pixels;  // 0xRRGGBB, row by row
  uint32_t at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
  }
};

inline bool capture_screen(const std::string& png_path, Screenshot* shot = nullptr) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return false;
  Window root = DefaultRootWindow(d);
  XWindowAttributes a;
  XGetWindowAttributes(d, root, &a);
  XImage* image = XGetImage(d, root, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height),
                            AllPlanes, ZPixmap);
  if (!image) {
    XCloseDisplay(d);
    return false;
  }
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, a.width, a.height);
  unsigned char* data = cairo_image_surface_get_data(surface);
  int stride = cairo_image_surface_get_stride(surface);
  Screenshot local;
  Screenshot& s = shot ? *shot : local;
  s.width = a.width;
  s.height = a.height;
  s.pixels.assign(static_cast<size_t>(a.width) * static_cast<size_t>(a.height), 0);
  for (int y = 0; y < a.height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
    for (int x = 0; x < a.width; ++x) {
      uint32_t rgb = static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFFu;
      row[x] = rgb;
      s.pixels[static_cast<size_t>(y) * static_cast<size_t>(a.width) + static_cast<size_t>(x)] = rgb;
    }
  }
  XDestroyImage(image);
  XCloseDisplay(d);
  cairo_surface_mark_dirty(surface);
  bool ok = cairo_surface_write_to_png(surface, png_path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return ok;
}

// A window manager (openbox) on the current display for the life of the
// object; ready() once it has taken the screen.
class WindowManager {
 public:
  WindowManager() {
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      int devnull = open("/dev/null", O_WRONLY);
      dup2(devnull, 1);
      dup2(devnull, 2);
      execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
      _exit(127);
    }
    if (pid_ < 0) return;
    ready_ = wait_until([] { return running(); });
  }
  ~WindowManager() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;
  bool ready() const { return ready_; }

  // A window manager names its check window on the root.
  static bool running() {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return false;
    Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = None;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, AnyPropertyType, &type, &format, &n,
                                    &after, &data) == Success &&
                 n == 1;
    if (data) XFree(data);
    XCloseDisplay(d);
    return found;
  }

 private:
  pid_t pid_ = -1;
  bool ready_ = false;
};

// A mapped top-level window as the screen shows it: its title, its client
// area and its outer rectangle (the frame's, under a window manager), in
// root coordinates.
struct ShownWindow {
  std::string title;
  int x = 0, y = 0, width = 0, height = 0;                    // client area
  int outer_x = 0, outer_y = 0, outer_width = 0, outer_height = 0;  // frame
};

// Windows come and go while the screen is read: a request on one that has
// just gone fails, and is no reason to end the test.
inline int ignore_x_error(Display*, XErrorEvent*) { return 0; }
class IgnoredXErrors {
 public:
  explicit IgnoredXErrors(Display* d) : display_(d), previous_(XSetErrorHandler(ignore_x_error)) {}
  ~IgnoredXErrors() {
    XSync(display_, False);
    XSetErrorHandler(previous_);
  }
  IgnoredXErrors(const IgnoredXErrors&) = delete;
  IgnoredXErrors& operator=(const IgnoredXErrors&) = delete;

 private:
  Display* display_;
  int (*previous_)(Display*, XErrorEvent*);
};

// The program windows on the screen, bottom to top (the stacking order of
// their frames).  Windows without a title (FLTK's own) are left out.
inline std::vector<ShownWindow> stacked_windows() {
  std::vector<ShownWindow> out;
  Display* d = XOpenDisplay(nullptr);
  if (!d) return out;
  std::optional<IgnoredXErrors> ignored(d);
  Window root = DefaultRootWindow(d), r = 0, parent = 0, *kids = nullptr;
  unsigned n = 0;
  if (XQueryTree(d, root, &r, &parent, &kids, &n)) {
    for (unsigned i = 0; i < n; ++i) {
      // The client is the frame itself or a window inside it with a WM_STATE.
      std::vector<Window> todo{kids[i]};
      Window client = 0;
      Atom wm_state = XInternAtom(d, "WM_STATE", False);
      while (!todo.empty() && !client) {
        Window w = todo.back();
        todo.pop_back();
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        char* name = nullptr;
        bool has_state = XGetWindowProperty(d, w, wm_state, 0, 1, False, AnyPropertyType, &type, &format, &items,
                                            &after, &data) == Success && type != None;
        if (data) XFree(data);
        if (XFetchName(d, w, &name) && name) {
          if (has_state || w == kids[i]) client = w;
          XFree(name);
          if (client) break;
        }
        Window r2 = 0, p2 = 0, *sub = nullptr;
        unsigned m = 0;
        if (XQueryTree(d, w, &r2, &p2, &sub, &m)) {
          for (unsigned k = 0; k < m; ++k) todo.push_back(sub[k]);
          if (sub) XFree(sub);
        }
      }
      XWindowAttributes frame{}, a{};
      if (!client || !XGetWindowAttributes(d, kids[i], &frame) || frame.map_state != IsViewable ||
          !XGetWindowAttributes(d, client, &a))
        continue;
      char* name = nullptr;
      ShownWindow s;
      if (XFetchName(d, client, &name) && name) {
        s.title = name;
        XFree(name);
      }
      // A window that has gone meanwhile is left out, as if read a moment later.
      Window child = 0;
      if (!XTranslateCoordinates(d, client, root, 0, 0, &s.x, &s.y, &child)) continue;
      s.width = a.width;
      s.height = a.height;
      s.outer_x = frame.x;
      s.outer_y = frame.y;
      s.outer_width = frame.width + 2 * frame.border_width;
      s.outer_height = frame.height + 2 * frame.border_width;
      out.push_back(s);
    }
    if (kids) XFree(kids);
  }
  ignored.reset();
  XCloseDisplay(d);
  return out;
}

// The title of the window that has the keyboard focus ("" for none or the
// root).
inline std::string focused_window_title() {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return "";
  std::optional<IgnoredXErrors> ignored(d);
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(d, &focus, &revert);
  std::string title;
  for (Window w = focus; w > PointerRoot && title.empty();) {
    char* name = nullptr;
    if (XFetchName(d, w, &name) && name) {
      title = name;
      XFree(name);
      break;
    }
    Window r = 0, parent = 0, *kids = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, w, &r, &parent, &kids, &n)) break;
    if (kids) XFree(kids);
    if (parent == r) break;
    w = parent;
  }
  ignored.reset();
  XCloseDisplay(d);
  return title;
}

}  // namespace testsupport
