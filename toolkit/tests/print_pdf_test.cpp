// The PDF device: a two-page job read back with pdftotext.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <memory>
#include <cstdio>
#include <string>
#include <vector>

#include "testsupport/temp_dir.h"
#include "toolkit/print_pdf.h"
#include "toolkit/tests/headless_fixture.h"

// The font libraries keep caches for the life of the process.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libcairo.so\nleak:libfreetype.so\nleak:libpixman\n";
}

namespace {

std::string command_output(const std::string& cmd) {
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return "";
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

std::string pdf_text(const std::string& path) { return command_output("pdftotext -layout '" + path + "' - 2>&1"); }

// The value of a "Name:   value" line of pdfinfo's report.
std::string info_field(const std::string& info, const std::string& name) {
  size_t at = info.find("\n" + name + ":");
  if (at == std::string::npos) return "";
  size_t start = info.find_first_not_of(' ', at + name.size() + 2);
  size_t end = info.find('\n', start);
  return start == std::string::npos ? "" : info.substr(start, end - start);
}

// Page 1 of a PDF rendered at 72 pixels per inch (one pixel per point) in
// grey levels, from pdftoppm's PGM output.
struct GreyPage {
  int width = 0, height = 0;
  std::string pixels;
  int at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 255;
    return static_cast<unsigned char>(pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]);
  }
};
GreyPage render_first_page(const std::string& path) {
  GreyPage page;
  std::string pgm = command_output("pdftoppm -f 1 -l 1 -r 72 -gray '" + path + "' 2>/dev/null");
  int maxval = 0, consumed = 0;
  if (std::sscanf(pgm.c_str(), "P5 %d %d %d%n", &page.width, &page.height, &maxval, &consumed) != 3) return page;
  size_t start = static_cast<size_t>(consumed) + 1;  // one blank after the header
  size_t size = static_cast<size_t>(page.width) * static_cast<size_t>(page.height);
  if (pgm.size() < start + size) return GreyPage{};
  page.pixels = pgm.substr(start, size);
  return page;
}

// The darkest grey level within `slop` pixels of (x, y).
int darkest_near(const GreyPage& page, int x, int y, int slop = 1) {
  int dark = 255;
  for (int dy = -slop; dy <= slop; ++dy)
    for (int dx = -slop; dx <= slop; ++dx) dark = std::min(dark, page.at(x + dx, y + dy));
  return dark;
}

class PdfPrinting : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    toolkit::print_pdf_install();
  }
};

int two_pages() {
  gui_print_record* rec = gui_new_print_record();
  WINDOW win = gui_open_print_window(rec, "Lattiko Report");
  if (!win) {
    gui_free_print_record(rec);
    return 0;
  }
  GUI_DRAW_TOOLS tools;
  gui_default_draw_tools(&tools);
  gui_set_draw_tools(win, &tools);
  GUI_FONT font = gui_make_font(1, 1, 10);
  gui_select_font(win, &font);
  GUI_FONT_METRICS m;
  gui_get_font_metrics(win, &m);
  int lh = m.leading + m.ascent + m.descent;
  int cw = gui_get_text_width(win, "h");
  int columns = gui_get_value(win, GUI_VAL_PRINT_WIDTH) / cw;
  int lines = gui_get_value(win, GUI_VAL_PRINT_HEIGHT) / lh;
  EXPECT_GE(columns, 80) << "a 10-point fixed face on A4";
  EXPECT_GE(lines, 50);
  EXPECT_EQ(gui_get_text_width(win, "hhhh"), 4 * cw) << "fixed pitch";
  for (int page = 1; page <= 2; ++page) {
    if (!gui_begin_page(win) || !gui_print_continues()) break;
    gui_draw_text(win, cw, lh, "Lattiko Report");
    std::string label = "Page " + std::to_string(page);
    gui_draw_text(win, cw * (columns - 10), 2 * lh, label.c_str());
    gui_move_to(win, GUI_POINT{3 * lh, cw});
    gui_draw_line_to_ex(win, GUI_POINT{3 * lh, 30 * cw}, 1);
    gui_draw_line_to(win, GUI_POINT{10 * lh, 30 * cw});
    gui_end_page(win);
  }
  gui_close_print_window(win);
  gui_free_print_record(rec);
  return 1;
}

TEST_F(PdfPrinting, ATwoPageJobWithTextAndLinesReadsBack) {
  testsupport::ScopedTempDir tmp;
  headless::expect_print_dialog(std::string(""));  // take the proposed file
  ASSERT_TRUE(gui_print_job(two_pages, "ORDERS"));
  struct stat st;
  ASSERT_EQ(stat("ORDERS.pdf", &st), 0);
  std::string text = pdf_text("ORDERS.pdf");
  EXPECT_NE(text.find("Lattiko Report"), std::string::npos) << text;
  EXPECT_NE(text.find("Page 1"), std::string::npos) << text;
  EXPECT_NE(text.find("Page 2"), std::string::npos) << text;
  EXPECT_NE(text.find('\f'), std::string::npos) << "two pages";
  EXPECT_EQ(headless::printed_pages().size(), 2u);
}

TEST_F(PdfPrinting, AFileThatCannotBeWrittenFailsTheJob) {
  testsupport::ScopedTempDir tmp;
  headless::expect_print_dialog(std::string("no/such/dir/out.pdf"));
  EXPECT_FALSE(gui_print_job(two_pages, "ORDERS"));
}

// Texts are 8-bit (ISO 8859-1 above 127): they print as those characters,
// and such a text neither spoils the page nor fails the job.
int latin1_page() {
  WINDOW win = gui_open_print_window(nullptr, "Report");
  if (!win || !gui_begin_page(win)) return 0;
  GUI_FONT font = gui_make_font(1, 1, 10);
  gui_select_font(win, &font);
  EXPECT_EQ(gui_get_text_width(win, "Caf\xE9"), gui_get_text_width(win, "Cafe")) << "one character per byte";
  gui_draw_text(win, 0, 100, "Caf\xE9 \xC4nderung \xA7 12");
  gui_draw_text(win, 0, 200, "after the accents");
  gui_end_page(win);
  gui_close_print_window(win);
  return 1;
}

TEST_F(PdfPrinting, EightBitTextsPrintAsTheirCharacters) {
  testsupport::ScopedTempDir tmp;
  headless::expect_print_dialog(std::string("accents.pdf"));
  ASSERT_TRUE(gui_print_job(latin1_page, "accents"));
  std::string text = pdf_text("accents.pdf");
  EXPECT_NE(text.find("Caf\u00e9 \u00c4nderung \u00a7 12"), std::string::npos) << text;
  EXPECT_NE(text.find("after the accents"), std::string::npos) << text;
}

// Paper and orientation of the record give the page size; the printable
// area is the page less the margins, in the record's printer pixels.
struct PageCase {
  const char* paper;
  bool landscape;
  int margin_points;
  int dpi;
  const char* page_size;  // as pdfinfo reports it
  int width_pt, height_pt;
};
const PageCase kPages[] = {
    {"A4", false, 36, 300, "595 x 842 pts", 595, 842},
    {"A4", true, 36, 300, "842 x 595 pts", 842, 595},
    {"Letter", false, 72, 600, "612 x 792 pts", 612, 792},
    {"Letter", true, 0, 72, "792 x 612 pts", 792, 612},
};
const PageCase* current_case = nullptr;

int one_page_of_case() {
  gui_print_record* rec = gui_new_print_record();
  std::snprintf(rec->paper, sizeof rec->paper, "%s", current_case->paper);
  rec->landscape = current_case->landscape;
  rec->margin_points = current_case->margin_points;
  rec->dpi = current_case->dpi;
  WINDOW win = gui_open_print_window(rec, "Report");
  gui_free_print_record(rec);
  if (!win) return 0;
  const PageCase& c = *current_case;
  EXPECT_EQ(gui_get_value(win, GUI_VAL_PRINT_WIDTH), (c.width_pt - 2 * c.margin_points) * c.dpi / 72) << c.paper;
  EXPECT_EQ(gui_get_value(win, GUI_VAL_PRINT_HEIGHT), (c.height_pt - 2 * c.margin_points) * c.dpi / 72) << c.paper;
  gui_begin_page(win);
  gui_draw_text(win, 0, 50, "page");
  gui_end_page(win);
  gui_close_print_window(win);
  return 1;
}

TEST_F(PdfPrinting, PaperAndOrientationGiveThePageAndThePrintableArea) {
  testsupport::ScopedTempDir tmp;
  for (const PageCase& c : kPages) {
    current_case = &c;
    headless::expect_print_dialog(std::string("page.pdf"));
    ASSERT_TRUE(gui_print_job(one_page_of_case, "page")) << c.paper;
    std::string info = command_output("pdfinfo page.pdf 2>&1");
    EXPECT_EQ(info_field(info, "Page size").rfind(c.page_size, 0), 0u)
        << c.paper << (c.landscape ? " landscape" : "") << "\n" << info;
    EXPECT_EQ(info_field(info, "Pages"), "1") << info;
  }
}

// Lines and rectangles land where the report puts them: printer pixels from
// the top-left corner of the printable area (margin 36 points, 300 dpi).
int lines_page() {
  WINDOW win = gui_open_print_window(nullptr, "Report");
  if (!win || !gui_begin_page(win)) return 0;
  GUI_DRAW_TOOLS tools;
  gui_default_draw_tools(&tools);
  tools.pen.width = 6;
  gui_set_draw_tools(win, &tools);
  // A horizontal line 1 inch down from 1 to 3 inches across, and a vertical
  // one at 4 inches across from 1 to 2 inches down.
  gui_move_to(win, GUI_POINT{300, 300});
  gui_draw_line_to(win, GUI_POINT{300, 900});
  gui_move_to(win, GUI_POINT{300, 1200});
  gui_draw_line_to(win, GUI_POINT{600, 1200});
  gui_end_page(win);
  gui_close_print_window(win);
  return 1;
}

TEST_F(PdfPrinting, LinesAreDrawnAtTheirPrinterPixels) {
  if (command_output("command -v pdftoppm").empty()) GTEST_SKIP() << "pdftoppm is not installed";
  testsupport::ScopedTempDir tmp;
  headless::expect_print_dialog(std::string("lines.pdf"));
  ASSERT_TRUE(gui_print_job(lines_page, "lines"));
  GreyPage page = render_first_page("lines.pdf");
  ASSERT_EQ(page.width, 595);
  ASSERT_EQ(page.height, 842);
  // In points: margin 36 + pixels * 72 / 300.
  const int top = 36 + 72, left = 36 + 72;
  for (int x : {left + 5, left + 72, left + 2 * 72 - 5}) EXPECT_LT(darkest_near(page, x, top), 128) << "x " << x;
  EXPECT_GT(darkest_near(page, left + 72, top + 36, 3), 200) << "nothing below the line";
  for (int y : {top + 5, top + 36, top + 72 - 5}) EXPECT_LT(darkest_near(page, 36 + 4 * 72, y), 128) << "y " << y;
  EXPECT_GT(darkest_near(page, 36 + 2 * 72 + 36, top + 36, 3), 200) << "nothing between the lines";
}

// The names in a directory, "." and ".." left out.
std::vector<std::string> directory_names(const std::string& path) {
  std::vector<std::string> names;
  if (DIR* d = opendir(path.c_str())) {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// While it lives no file of the process grows past `bytes`: writes beyond
// fail as on a full disk.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &old_);
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, old_handler_);
  }

 private:
  rlimit old_{};
  void (*old_handler_)(int) = SIG_DFL;
};

// The pages of a job go beside the chosen file and take its place only when
// the job has succeeded: a job that fails leaves the chosen file as it was
// (or absent), and no job leaves anything else behind.
TEST_F(PdfPrinting, OnlyAJobThatSucceedsReplacesTheChosenFile) {
  const std::string kOld = "the report printed yesterday";
  const struct {
    const char* what;
    bool file_before;
    bool procedure_succeeds;
    bool disk_full;
    bool printed;
  } cases[] = {
      {"a new file", false, true, false, true},
      {"a file the user agreed to replace", true, true, false, true},
      {"the procedure fails over a file", true, false, false, false},
      {"the procedure fails, no file before", false, false, false, false},
      {"the disk fills over a file", true, true, true, false},
      {"the disk fills, no file before", false, true, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::ScopedTempDir tmp;
    const std::string chosen = tmp.file("out.pdf");
    if (c.file_before) {
      ASSERT_TRUE(testsupport::write_file(chosen, kOld));
      ASSERT_EQ(chmod(chosen.c_str(), 0640), 0);
    }
    headless::expect_print_dialog(chosen);
    bool printed;
    {
      std::unique_ptr<FileSizeLimit> limit;
      if (c.disk_full) limit = std::make_unique<FileSizeLimit>(600);
      printed = gui_print_job(
          [&] {
            WINDOW win = gui_open_print_window(nullptr, "Report");
            if (!win || !gui_begin_page(win)) return 0;
            GUI_FONT font = gui_make_font(1, 1, 10);
            gui_select_font(win, &font);
            for (int line = 1; line <= 40; ++line) gui_draw_text(win, 0, 50 * line, "a line of the new report");
            gui_end_page(win);
            // While the job runs the chosen file is untouched.
            EXPECT_EQ(testsupport::read_file(chosen), c.file_before ? kOld : "");
            gui_close_print_window(win);
            return c.procedure_succeeds ? 1 : 0;
          },
          "out");
    }
    EXPECT_EQ(printed, c.printed);
    const std::vector<std::string> left = directory_names(tmp.path());
    if (c.printed) {
      EXPECT_NE(pdf_text(chosen).find("a line of the new report"), std::string::npos);
      struct stat st;
      ASSERT_EQ(stat(chosen.c_str(), &st), 0);
      if (c.file_before) {
        EXPECT_EQ(st.st_mode & 0777, 0640u) << "the replaced file's mode";
      }
    } else if (c.file_before) {
      EXPECT_EQ(testsupport::read_file(chosen), kOld);
    }
    const bool file_after = c.printed || c.file_before;
    EXPECT_EQ(left, file_after ? std::vector<std::string>{"out.pdf"} : std::vector<std::string>{});
  }
}

// A name as long as a file name can be still prints: the temporary beside
// it takes a shorter one.
TEST_F(PdfPrinting, AFileNameOfTheLongestLengthPrints) {
  testsupport::ScopedTempDir tmp;
  const std::string name = std::string(NAME_MAX - 4, 'r') + ".pdf";
  headless::expect_print_dialog(tmp.file(name));
  ASSERT_TRUE(gui_print_job(two_pages, "ORDERS"));
  EXPECT_EQ(directory_names(tmp.path()), std::vector<std::string>{name});
}

// A link to a report is still a link afterwards: the file it names is the
// one replaced.
TEST_F(PdfPrinting, ALinkedFileIsReplacedThroughItsLink) {
  testsupport::ScopedTempDir tmp;
  ASSERT_EQ(mkdir("reports", 0755), 0);
  ASSERT_TRUE(testsupport::write_file("reports/orders.pdf", "old"));
  ASSERT_EQ(symlink("reports/orders.pdf", "latest.pdf"), 0);
  headless::expect_print_dialog(tmp.file("latest.pdf"));
  ASSERT_TRUE(gui_print_job(two_pages, "ORDERS"));
  struct stat st;
  ASSERT_EQ(lstat("latest.pdf", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_NE(pdf_text("reports/orders.pdf").find("Page 2"), std::string::npos);
  EXPECT_EQ(directory_names(tmp.file("reports")), std::vector<std::string>{"orders.pdf"});
}

}  // namespace
