// The PDF device: a two-page job read back with pdftotext.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/stat.h>

#include "testsupport/temp_dir.h"
#include "toolkit/print_pdf.h"
#include "toolkit/tests/headless_fixture.h"

// The font libraries keep caches for the life of the process.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libcairo.so\nleak:libfreetype.so\nleak:libpixman\n";
}

namespace {

std::string pdf_text(const std::string& path) {
  std::string cmd = "pdftotext -layout '" + path + "' - 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return "";
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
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

}  // namespace
