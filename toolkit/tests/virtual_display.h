// A private virtual X display for the on-screen tests, and what they do on
// it: xdotool commands and screenshots of the whole screen.
//
// The server (Xvfb) is started with -displayfd on a free display number and
// dies with the test process; without Xvfb on the machine the tests skip.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace testsupport {

class VirtualDisplay {
 public:
  VirtualDisplay() {
    if (!program_found("Xvfb")) return;
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      // The server dies with the test and keeps none of the test's output
      // open (ctest waits for those to close).
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (fds[0] != 3) close(fds[0]);
      if (fds[1] != 3) {
        dup2(fds[1], 3);
        close(fds[1]);
      }
      int devnull = open("/dev/null", O_WRONLY);
      dup2(devnull, 1);
      dup2(devnull, 2);
      // -noreset: the server would otherwise reset when its last client
      // goes, and the next connection would fail.
      execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp",
             "-noreset", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    char buf[32] = {};
    ssize_t n = 0;
    pollfd pfd{fds[0], POLLIN, 0};
    if (poll(&pfd, 1, 20000) == 1) n = read(fds[0], buf, sizeof buf - 1);
    close(fds[0]);
    if (n <= 0) return;
    name_ = ":" + std::string(buf, static_cast<size_t>(n));
    while (!name_.empty() && (name_.back() == '\n' || name_.back() == ' ')) name_.pop_back();
    setenv("DISPLAY", name_.c_str(), 1);
    // Wait until the server takes connections (a loaded machine is slow).
    for (int attempt = 0; attempt < 100; ++attempt) {
      if (Display* d = XOpenDisplay(name_.c_str())) {
        XCloseDisplay(d);
        ready_ = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  ~VirtualDisplay() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  bool ready() const { return ready_; }
  const std::string& name() const { return name_; }

  static bool program_found(const char* program) {
    std::string cmd = std::string("command -v ") + program + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
  }

 private:
  pid_t pid_ = -1;
  std::string name_;
  bool ready_ = false;
};

// Runs "xdotool <arguments>" on the current display and waits a moment for
// the program under test to take the input.  True when xdotool succeeded.
inline bool xdotool(const std::string& arguments, int settle_ms = 150) {
  std::string full = "xdotool " + arguments + " >/dev/null 2>&1";
  bool ok = std::system(full.c_str()) == 0;
  std::this_thread::sleep_for(std::chrono::milliseconds(settle_ms));
  return ok;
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

}  // namespace testsupport
