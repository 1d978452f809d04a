// Print jobs: the print record, page setup, the print dialog, print windows
// and their pages.  The pages go to the PrintDevice of the installed factory
// (the PDF device); without one they are only recorded.  Every job's pages
// are recorded for the tests (headless::printed_pages).
#include <unistd.h>

#include <cstring>

#include "toolkit/core.h"

namespace toolkit {

void set_print_device_factory(PrintDeviceFactory factory) {
  core::S().print_factory = std::move(factory);
}

namespace core {

namespace {

// Fixed metrics of the recording device: a 2400 x 3300 pixel printable area
// and a character of 25 x 50 pixels (ascent 40, descent 10).
class RecordingPrintDevice : public PrintDevice {
 public:
  int printable_width() override { return 2400; }
  int printable_height() override { return 3300; }
  GUI_FONT_METRICS font_metrics(const GUI_FONT&) override { return GUI_FONT_METRICS{0, 40, 10}; }
  int text_width(const GUI_FONT&, const std::string& text) override {
    return 25 * static_cast<int>(text.size());
  }
  bool begin_page() override { return true; }
  bool end_page() override { return true; }
  void draw(const DrawOp&) override {}
  bool finish() override { return true; }
};

std::vector<PrintedPage>& pages() {
  static std::vector<PrintedPage> p;
  return p;
}

}  // namespace

std::vector<PrintedPage>& recorded_pages() { return pages(); }

std::unique_ptr<PrintDevice> make_recording_print_device() {
  return std::make_unique<RecordingPrintDevice>();
}

bool is_print_window(WINDOW win) {
  Window* w = find_window(win);
  return w && w->is_print;
}

void print_draw(Window& w, const DrawOp& op) {
  PrintJob& job = S().job;
  if (!job.device || job.window != w.id) return;
  if (pages().empty()) pages().emplace_back();
  pages().back().ops.push_back(op);
  job.device->draw(op);
}

GUI_FONT_METRICS print_font_metrics(Window& w) {
  PrintJob& job = S().job;
  if (!job.device || job.window != w.id) return GUI_FONT_METRICS{};
  return job.device->font_metrics(w.font);
}

int print_text_width(Window& w, const std::string& text) {
  PrintJob& job = S().job;
  if (!job.device || job.window != w.id) return 0;
  return job.device->text_width(w.font, text);
}

int32_t print_value(Window& w, int id) {
  PrintJob& job = S().job;
  if (!job.device || job.window != w.id) return 0;
  if (id == GUI_VAL_PRINT_HEIGHT) return job.device->printable_height();
  if (id == GUI_VAL_PRINT_WIDTH) return job.device->printable_width();
  auto it = w.values.find(id);
  return it == w.values.end() ? 0 : it->second;
}

}  // namespace core
}  // namespace toolkit

using namespace toolkit;
using namespace toolkit::core;

gui_print_record* gui_new_print_record() {
  auto* rec = new gui_print_record(S().app_print_record);
  return rec;
}

void gui_free_print_record(gui_print_record* rec) { delete rec; }

bool gui_page_setup(gui_print_record* rec) {
  gui_print_record* target = rec ? rec : &S().app_print_record;
  S().box_depth++;
  bool ok = B().page_setup(target);
  box_closed();
  return ok;
}

bool gui_print_job(const GUI_PRINT_PROC& procedure, const char* document_name) {
  State& s = S();
  if (s.job.active || !procedure) return false;
  char cwd[4096];
  std::string dir = getcwd(cwd, sizeof cwd) ? cwd : ".";
  std::string base = document_name && *document_name ? document_name : "print";
  // The document's name is a file name in that directory, not a path: a
  // name with separators ("PO/850", "../x") keeps the file beside the others.
  for (char& c : base)
    if (c == '/' || static_cast<unsigned char>(c) < 32) c = '_';
  std::string default_path = dir + "/" + base + ".pdf";
  s.box_depth++;
  std::optional<std::string> path = B().print_dialog(default_path);
  box_closed();
  if (!path) return true;  // cancelled: nothing printed, nothing failed
  s.job = PrintJob{};
  s.job.active = true;
  s.job.path = path->empty() ? default_path : *path;
  int result = procedure();
  // A window the procedure left open is closed here.
  if (s.job.window) gui_close_print_window(s.job.window);
  bool ok = s.job.ok && result != 0;
  // Only a job that went through replaces the chosen file.
  if (ok && s.job.device && !s.job.device->commit()) ok = false;
  s.job.device.reset();
  s.job = PrintJob{};
  return ok;
}

WINDOW gui_open_print_window(const gui_print_record* rec, const char* title) {
  State& s = S();
  if (!s.job.active || s.job.window) return NULL_WIN;
  gui_print_record r = rec ? *rec : s.app_print_record;
  if (s.print_factory) {
    s.job.device = s.print_factory(s.job.path, r);
  } else {
    s.job.device = make_recording_print_device();
  }
  if (!s.job.device) {
    s.job.ok = false;
    return NULL_WIN;
  }
  WINDOW win = create_window(W_PRINT, GUI_RECT{}, title ? title : "", 0, NULL_WIN, WSF_INVISIBLE,
                             nullptr, false);
  s.job.window = win;
  return win;
}

void gui_close_print_window(WINDOW win) {
  State& s = S();
  if (!is_print_window(win) || s.job.window != win) return;
  if (s.job.device && !s.job.device->finish()) s.job.ok = false;
  s.job.window = NULL_WIN;
  destroy_window_now(win);
}

void gui_print_window_prepare(WINDOW win, int flag) {
  if (Window* w = find_window(win)) w->values[-1] = flag;
}

bool gui_begin_page(WINDOW win) {
  State& s = S();
  if (!is_print_window(win) || s.job.window != win || !s.job.ok) return false;
  core::recorded_pages().emplace_back();
  if (!s.job.device->begin_page()) s.job.ok = false;
  return s.job.ok;
}

bool gui_end_page(WINDOW win) {
  State& s = S();
  if (!is_print_window(win) || s.job.window != win || !s.job.ok) return false;
  if (!s.job.device->end_page()) s.job.ok = false;
  return s.job.ok;
}

bool gui_print_continues() {
  State& s = S();
  return s.job.active && s.job.ok;
}

const char* gui_print_path() {
  State& s = S();
  return s.job.active ? s.job.path.c_str() : "";
}
