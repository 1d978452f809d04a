// End to end through the FLTK backend on a virtual display: a task window
// with menubar 1200 and an interface with a button, a field and a list;
// xdotool clicks, types and chooses a menu item; the test checks the events
// the program received and saves a screenshot (build-*/artifacts/).
#include <cairo.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>
#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "toolkit/backend.h"
#include "toolkit/fltk_backend.h"
#include "toolkit/gui.h"
#include "toolkit/xi.h"

// The display libraries keep caches for the life of the process.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libX11.so\nleak:libxcb.so\nleak:libXft.so\nleak:libfltk.so\n"
         "leak:libcairo.so\nleak:libfreetype.so\nleak:libpixman\n";
}

namespace {

// A private virtual display for the test; stopped when the test ends.
class VirtualDisplay {
 public:
  VirtualDisplay() {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      // The server dies with the test, and keeps none of the test's output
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
      execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    char buf[32] = {};
    ssize_t n = 0;
    pollfd pfd{fds[0], POLLIN, 0};
    if (poll(&pfd, 1, 20000) == 1) n = read(fds[0], buf, sizeof buf - 1);
    close(fds[0]);
    if (n > 0) {
      display_ = ":" + std::string(buf, static_cast<size_t>(n));
      while (!display_.empty() && (display_.back() == '\n' || display_.back() == ' ')) display_.pop_back();
      setenv("DISPLAY", display_.c_str(), 1);
    }
    // Wait until the server takes connections (it may still be starting
    // on a loaded machine).
    for (int attempt = 0; attempt < 100 && !display_.empty(); ++attempt) {
      if (Display* d = XOpenDisplay(display_.c_str())) {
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
  bool ok() const { return ready_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
  bool ready_ = false;
};

std::vector<std::string> events;
XI_OBJ itf;
std::atomic<bool> actions_done{false};
std::thread worker;
int32_t watch_timer = 0;
std::chrono::steady_clock::time_point started;

struct Point {
  int x, y;
};

void run(const std::string& command) {
  std::string full = "xdotool " + command + " >/dev/null 2>&1";
  // A failed command shows as missing events.
  [[maybe_unused]] int status = std::system(full.c_str());
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
}

void interface_callback(XI_OBJ, XI_EVENT* ev) {
  switch (ev->type) {
    case XIE_INIT: events.push_back("init"); break;
    case XIE_BUTTON: events.push_back("button " + std::to_string(xi_get_cid(ev->obj))); break;
    case XIE_CHAR_FIELD: events.push_back("char " + std::to_string(ev->chr)); break;
    case XIE_ON_FIELD: events.push_back("on " + std::to_string(xi_get_cid(ev->obj))); break;
    case XIE_SELECT: events.push_back("select " + std::to_string(ev->list.record)); break;
    case XIE_GET_FIRST: ev->list.record = 0; return;
    case XIE_GET_NEXT:
      if (ev->list.record >= 4) ev->refused = true;
      else ev->list.record += 1;
      return;
    case XIE_GET_PREV:
      if (ev->list.record <= 0) ev->refused = true;
      else ev->list.record -= 1;
      return;
    case XIE_GET_LAST: ev->list.record = 4; return;
    case XIE_GET_PERCENT: ev->list.percent = ev->list.record * 25; return;
    case XIE_CELL_REQUEST: ev->list.text = "item " + std::to_string(ev->list.record); return;
    default: break;
  }
}

Point screen_centre(XI_OBJ obj, int row = -1) {
  // No window manager: the client area sits exactly where it was asked for.
  GUI_RECT outer;
  gui_get_outer_rect(xi_get_window(obj), &outer);
  int origin_y = outer.top + gui_get_value(xi_get_window(obj), GUI_VAL_TITLE_HEIGHT);
  toolkit::view::ObjectView v;
  toolkit::view::object(obj, &v);
  if (row >= 0) {
    return Point{outer.left + v.rect_px.left + 20, origin_y + v.rows_top_px + row * v.row_height_px + v.row_height_px / 2};
  }
  return Point{outer.left + (v.rect_px.left + v.rect_px.right) / 2,
               origin_y + (v.rect_px.top + v.rect_px.bottom) / 2};
}

void save_screenshot(const std::string& path) {
  Fl_Window* shot = nullptr;
  for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w)) {
    if (w->label() && std::string(w->label()) == "E2E") shot = w;
  }
  if (!shot) return;
  shot->make_current();
  int W = shot->w(), H = shot->h();
  uchar* rgb = fl_read_image(nullptr, 0, 0, W, H);
  if (!rgb) return;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, W, H);
  unsigned char* data = cairo_image_surface_get_data(surface);
  int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < H; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
    for (int x = 0; x < W; ++x) {
      const uchar* p = rgb + 3 * (y * W + x);
      row[x] = (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
    }
  }
  cairo_surface_mark_dirty(surface);
  cairo_surface_write_to_png(surface, path.c_str());
  cairo_surface_destroy(surface);
  delete[] rgb;
}

int32_t task_handler(WINDOW win, GUI_EVENT* ev) {
  switch (ev->type) {
    case E_WINDOW_CREATED: {
      GUI_RECT r{150, 300, 450, 800};
      XI_OBJ_DEF* def = xi_create_itf_def(100, interface_callback, &r, "E2E", 0);
      GUI_RECT br{4, 16, 16, 112};
      xi_add_button_def(def, 10, &br, 0x41, "Press", XI_BTN_PUSH);
      XI_OBJ_DEF* form = xi_add_form_def(def, 11);
      xi_add_field_def(form, 20, 24, 16, 200, 21, 0x41);
      XI_OBJ_DEF* list = xi_add_list_def(def, 30, 40, 16, 40, 0x641);
      xi_add_column_def(list, 31, 0x4141, 120, 11, "");
      itf = xi_build_from_def(def, XI_NULL_OBJ);
      xi_tree_release(def);
      xi_run_pending();
      xi_focus_to_quiet(itf);
      Point button = screen_centre(xi_get_obj(itf, 10));
      Point field = screen_centre(xi_get_obj(itf, 20));
      Point row2 = screen_centre(xi_get_obj(itf, 30), 2);
      watch_timer = gui_set_timer(win, 100);
      started = std::chrono::steady_clock::now();
      worker = std::thread([=] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        run("mousemove " + std::to_string(button.x) + " " + std::to_string(button.y) + " click 1");
        run("mousemove " + std::to_string(field.x) + " " + std::to_string(field.y) + " click 1");
        run("type --delay 60 abc");
        run("mousemove " + std::to_string(row2.x) + " " + std::to_string(row2.y) + " click 1");
        run("mousemove 20 12 click 1");  // the task window's File menu
        run("key Down");
        run("key Return");
        actions_done = true;
      });
      break;
    }
    case E_COMMAND:
      events.push_back("command " + std::to_string(ev->tag));
      break;
    case E_TICK:
      if (ev->timer_id != watch_timer) break;
      if (actions_done || std::chrono::steady_clock::now() - started > std::chrono::seconds(30)) {
        gui_kill_timer(watch_timer);
        const char* bin = std::getenv("SUITE_BINARY_DIR");
        std::string dir = std::string(bin ? bin : ".") + "/artifacts";
        mkdir(dir.c_str(), 0755);
        save_screenshot(dir + "/fltk_e2e.png");
        events.push_back("field " + xi_get_text(xi_get_obj(itf, 20)));
        gui_destroy_window(win);
      }
      break;
    default:
      break;
  }
  return 0;
}

TEST(FltkEndToEnd, ClicksTypingAndAMenuChoiceArriveAsTheKitsEvents) {
  VirtualDisplay display;
  ASSERT_TRUE(display.ok()) << "Xvfb did not start";
  ASSERT_TRUE(toolkit::fltk_backend_install());
  gui_app_config config;
  config.menu_bar_rid = MENUBAR_TASK;
  toolkit_app_start(0, nullptr, 0, task_handler, &config);
  if (worker.joinable()) worker.join();
  auto has = [](const std::string& e) { return std::find(events.begin(), events.end(), e) != events.end(); };
  std::string all;
  for (const auto& e : events) all += e + "; ";
  EXPECT_TRUE(has("init")) << all;
  EXPECT_TRUE(has("button 10")) << all;
  EXPECT_TRUE(has("on 20")) << all;
  EXPECT_TRUE(has("char 97")) << all;
  EXPECT_TRUE(has("field abc")) << all;
  EXPECT_TRUE(has("select 2")) << all;
  EXPECT_TRUE(has("command 1211") || has("command 1212")) << all;
  struct stat st;
  const char* bin = std::getenv("SUITE_BINARY_DIR");
  std::string shot = std::string(bin ? bin : ".") + "/artifacts/fltk_e2e.png";
  EXPECT_EQ(stat(shot.c_str(), &st), 0) << shot;
  toolkit::reset_core();
}

}  // namespace
