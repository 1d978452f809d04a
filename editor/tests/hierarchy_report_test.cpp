// The printed hierarchy report: page layout on the headless print device
// (exact positions: 25 x 50 pixels per character, 96 columns, 66 lines) and
// the PDF read back with pdftotext.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "editor/hierarchy_report.h"
#include "editor/tests/data_side_fixture.h"
#include "hierarchy/model.h"
#include "testsupport/temp_dir.h"
#include "toolkit/backend.h"
#include "toolkit/headless.h"
#include "toolkit/print_pdf.h"

// The font libraries keep caches for the life of the process.
extern "C" const char* __lsan_default_suppressions() {
    // The LeakSanitizer runtime looks this hook up by its C name, so it stands outside the unnamed
    // namespace with C linkage. Each "leak:" line is a pattern matched as a substring against the
    // module and function names in a leak's stack, so "libpixman" also matches a file name with a
    // version in it.
    return "leak:libfontconfig.so\nleak:libcairo.so\nleak:libfreetype.so\nleak:libpixman\n";
}

namespace {

constexpr int kCw = 25;   // headless printer: character width
constexpr int kLh = 50;   // and line height
// One column is held back from the 96: 96 * 25 - 25 = 2375 pixels. The middle then truncates to
// 1187, and the expected positions below must be computed with the same integer division to match
// exactly.
constexpr int kUw = 96 * kCw - kCw;   // usable width of 96 columns
constexpr int kMiddle = kUw / 2;

class HierarchyReport : public ::testing::Test {
protected:
    // The model lives in globals shared by the tests, so each test starts from a fresh hierarchy
    // and zeroed segment counters. The failure handler turns a complaint of the headless toolkit
    // into a failure of the running test.
    void SetUp() override {
        headless::install();
        headless::set_failure_handler([](const std::string& what) { ADD_FAILURE() << what; });
        current_hierarchy = new_hierarchy_header();
        segment_count = 0;
        segment_capacity = 0;
    }
    // The hierarchy is released before the pointer and the counters are cleared, so no count is
    // left that refers to released segments. The script check comes before reset_core, while the
    // expectations queued by the test can still be examined.
    void TearDown() override {
        release_hierarchy(current_hierarchy);
        current_hierarchy = nullptr;
        segment_count = 0;
        segment_capacity = 0;
        headless::verify_script_done();
        toolkit::reset_core();
    }

    // Fills the fields the header page prints. The format picks the wording and the columns: 'E'
    // gives segments and elements, 'F' records and fields. The standard letter 'X' comes out as
    // "X12" on the page.
    void header(const char* name, char format) {
        std::snprintf(current_hierarchy->name, sizeof current_hierarchy->name, "%s", name);
        std::snprintf(current_hierarchy->description, sizeof current_hierarchy->description, "Purchase orders");
        current_hierarchy->format_type = format;
        current_hierarchy->standard_letter = 'X';
        std::snprintf(current_hierarchy->transaction_set_id, sizeof current_hierarchy->transaction_set_id, "850");
        std::snprintf(current_hierarchy->functional_group_id, sizeof current_hierarchy->functional_group_id, "PO");
        current_hierarchy->envelope_designator[0] = 'X';
    }
    // Returns the index of the new segment, not its pointer, because element() and loop() address
    // segments by index. The index is the count after appending less one, so the first segment of
    // a test is 0.
    COUNT segment(const char* name, const char* description) {
        hierarchy_segment* s = new_hierarchy_segment(current_hierarchy);
        std::snprintf(s->name, sizeof s->name, "%s", name);
        std::snprintf(s->description, sizeof s->description, "%s", description);
        s->requirement = 'M';
        s->repeat_min = 1;
        s->repeat_max = 1;
        s->depth = 1;
        append_segment_node(s);
        return static_cast<COUNT>(segment_count - 1);
    }
    // Position 0 is used for the tag element and real elements count from 1. The order of the
    // calls matters as well, since tests reach elements by their index in the segment.
    hierarchy_element* element(COUNT seg, const char* name, const char* description, COUNT position,
                               const char* type = "AN") {
        hierarchy_element* e = new_hierarchy_element(current_hierarchy);
        fill(e, name, description, position, type);
        append_element_node(seg, e);
        return e;
    }
    hierarchy_element* component(hierarchy_element* composite, const char* name, COUNT position) {
        hierarchy_element* e = new_hierarchy_element(current_hierarchy);
        fill(e, name, "Component", position, "ID");
        append_component_node(composite, e);
        return e;
    }
    // Shared by elements and components. The name is set through copy_hierarchy_text with the
    // hierarchy as its argument, while the other texts are fixed arrays cut to their size by
    // snprintf. The columns follow from the position, ten to a field: position 0 covers 1 to 10,
    // position 1 covers 11 to 20.
    void fill(hierarchy_element* e, const char* name, const char* description, COUNT position, const char* type) {
        e->name = copy_hierarchy_text(current_hierarchy, name);
        std::snprintf(e->description, sizeof e->description, "%s", description);
        e->element_class = 'D';
        e->requirement = 'O';
        std::snprintf(e->min_length, sizeof e->min_length, "1");
        std::snprintf(e->max_length, sizeof e->max_length, "35");
        std::snprintf(e->data_type, sizeof e->data_type, "%s", type);
        e->edi_position = position;
        e->start_column = static_cast<COUNT>(position * 10 + 1);
        e->end_column = static_cast<COUNT>(position * 10 + 10);
    }
    // A loop from segment a to segment e at the level (loops held as segment indexes).
    void loop(COUNT a, COUNT e, int level, LONG repeat) {
        // The repeat count is kept on the start segment, while the extent of the loop is kept on
        // the end segment, in the slot of its level. Both segments must have been appended before
        // this is called.
        hierarchy_segment* start = current_hierarchy->segments[a];
        hierarchy_segment* end = current_hierarchy->segments[e];
        start->loop_start = 1;
        start->loop_repeat = repeat;
        end->loop_end = 1;
        end->loop_first[level] = a;
        end->loop_last[level] = e;
    }

    // Runs the report on the headless device.
    int print() {
        // The answer to the print dialog has to be queued before the job starts, because the
        // dialog comes up inside gui_print_job. The result starts at -1, a value the report does
        // not return in these tests, so a job body that never ran shows up as a wrong result.
        headless::expect_print_dialog(std::string(""));
        int result = -1;
        EXPECT_TRUE(gui_print_job([&] { return result = print_hierarchy_report(); }, "report"));
        return result;
    }
    static const std::vector<toolkit::PrintedPage>& pages() { return headless::printed_pages(); }
    // The texts of a page drawn at the baseline of the line.
    static std::vector<std::pair<int, std::string>> line_texts(const toolkit::PrintedPage& page, int line) {
        std::vector<std::pair<int, std::string>> out;
        for (const toolkit::DrawOp& op : page.ops)
            if (op.kind == toolkit::DrawKind::Text && op.from.v == line * kLh) out.push_back({op.from.h, op.text});
        return out;
    }
    static bool has_text(const toolkit::PrintedPage& page, int x, int line, const std::string& text) {
        for (const auto& [h, t] : line_texts(page, line))
            if (h == x && t == text) return true;
        return false;
    }
    // Ignores the position and compares the whole text of one draw operation, so a longer text
    // that merely contains the wanted one does not match.
    static bool page_has(const toolkit::PrintedPage& page, const std::string& text) {
        for (const toolkit::DrawOp& op : page.ops)
            if (op.kind == toolkit::DrawKind::Text && op.text == text) return true;
        return false;
    }
};

TEST_F(HierarchyReport, HierarchyWithoutSegmentsPrintsHeaderAndLegendPages) {
    header("EMPTY", 'E');
    EXPECT_EQ(print(), 1);
    ASSERT_EQ(pages().size(), 2u);
    // The name and the page number end a character before it.
    EXPECT_TRUE(has_text(pages()[0], kUw - kCw - 5 * kCw, 1, "EMPTY"));
    // Worked out for the first line: 2375 - 25 - 5 * 25 = 2225 for the five characters of "EMPTY".
    // "Page 1" has six characters and so starts one column further left. The centred title takes
    // half of what its 14 characters leave: (2375 - 350) / 2 = 1012.
    EXPECT_TRUE(has_text(pages()[0], kUw - kCw - 6 * kCw, 2, "Page 1"));
    EXPECT_TRUE(has_text(pages()[1], kUw - kCw - 6 * kCw, 2, "Page 2"));
    EXPECT_TRUE(has_text(pages()[0], (kUw - 14 * kCw) / 2, 1, "Lattiko Report"));
    // Header lines with their colons in the middle of the page.
    EXPECT_TRUE(has_text(pages()[0], kMiddle - 15 * kCw, 12, "Hierarchy Name : EMPTY"));
    // The factor is the number of characters before the colon, blank included: "EDI Standard " has
    // 13, so the text starts at 1187 - 325 = 862 and its colon at 1187. Changing a label in the
    // report means changing the factor here too.
    EXPECT_TRUE(has_text(pages()[0], kMiddle - 13 * kCw, 16, "EDI Standard : X12"));
    EXPECT_TRUE(has_text(pages()[0], kMiddle - 27 * kCw, 18, "Message/Transaction Set ID : 850"));
    EXPECT_TRUE(has_text(pages()[0], kMiddle - 20 * kCw, 22, "Envelope Designator : X"));
    EXPECT_TRUE(page_has(pages()[0], "Report Legend On Last Page"));
    EXPECT_EQ(line_texts(pages()[0], 64).size(), 1u);   // on line (lines - 2)
    EXPECT_TRUE(page_has(pages()[1], "Hierarchy Report Legend"));
    EXPECT_TRUE(has_text(pages()[1], kUw / 4, 12, "Segment/Element Requirement Field"));
    EXPECT_TRUE(has_text(pages()[1], kUw / 4 + 4 * kCw, 18, "I - Translator Identifier"));
    EXPECT_TRUE(has_text(pages()[1], kUw / 4 + 4 * kCw, 24, "AN - Alphanumeric String"));
    EXPECT_TRUE(has_text(pages()[1], kUw / 4 + 4 * kCw, 30, "N0 - Fixed Point (0)"));
    EXPECT_TRUE(has_text(pages()[1], kUw / 4 + 4 * kCw, 37, "TM - Time"));
    EXPECT_TRUE(has_text(pages()[1], kUw / 4, 42, "Truncation of names and descriptions may occur."));
    EXPECT_TRUE(has_text(pages()[1], (kUw - 10 * kCw) / 2, 64, "End Report"));
}

// Overview: repeat counts blanked, loop brackets by level; detail: the EDI
// tag element is never printed, components follow their composite indented.
TEST_F(HierarchyReport, EdiOverviewAndDetailColumns) {
    header("PO850", 'E');
    const char* long_description = "A description far longer than the column that holds it on the page";
    // Five segments, each with its tag at position 0 and one real element at position 1. N1 alone
    // gets the long description, to show where the overview column cuts it. The segment indexes
    // used below follow this order: ST 0, N1 1, N3 2, LX 3, SE 4.
    for (const char* name : {"ST", "N1", "N3", "LX", "SE"}) {
        const COUNT s = segment(name, name == std::string("N1") ? long_description : "Segment");
        element(s, name, "Segment tag", 0);
        element(s, "98", "Entity Identifier Code", 1);
    }
    hierarchy_element* composite = element(1, "C040", "Reference Identifier", 2, "C");
    component(composite, "128", 1);
    component(composite, "127", 2);
    // Index 1 in N1 is element "98", since index 0 is the tag and the composite follows as index
    // 2. Its default value is therefore expected on the line just above the composite, cut to
    // eight characters.
    current_hierarchy->segments[1]->elements[1]->default_value = copy_hierarchy_text(current_hierarchy, "DEFAULTVALUE");
    // One loop runs from N1 to N3 at level 1 with 25 repeats, the other from LX to SE at level 20
    // with a repeat of -1. They cover a low and a high bracket level as well as a positive and a
    // negative count.
    loop(1, 2, 1, 25);
    loop(3, 4, 20, -1);
    EXPECT_EQ(print(), 1);
    ASSERT_GE(pages().size(), 4u);

    // Overview page: t = 32; repeat at column 38, name at 51, brackets from 66.
    const toolkit::PrintedPage& overview = pages()[1];
    EXPECT_TRUE(page_has(overview, "Hierarchy Segment Overview"));
    EXPECT_TRUE(has_text(overview, kCw, 10, "Segment Description"));
    EXPECT_TRUE(has_text(overview, 51 * kCw, 10, "Segment"));
    EXPECT_TRUE(has_text(overview, 38 * kCw, 10, "Max Rep"));
    EXPECT_TRUE(has_text(overview, 38 * kCw, 13, "     25"));
    EXPECT_TRUE(has_text(overview, 38 * kCw, 15, "-0000001"));
    EXPECT_TRUE(has_text(overview, kCw, 13, std::string(long_description, 32)));
    EXPECT_TRUE(has_text(overview, 51 * kCw, 13, "N1"));
    // The bracket of each loop start: from the base column to its level, with an arrowhead.
    int arrows = 0;
    for (const toolkit::DrawOp& op : overview.ops) {
        if (op.kind != toolkit::DrawKind::Line || !op.arrow) continue;
        ++arrows;
        EXPECT_EQ(op.from.h, 66 * kCw);
        if (op.from.v == 13 * kLh - kLh / 2) EXPECT_EQ(op.to.h, (66 + 2) * kCw);
        else EXPECT_EQ(op.to.h, (66 + 40) * kCw) << "level 20";
    }
    // The checks in the loop above run only for lines with an arrowhead, so without this count an
    // overview that drew no brackets would pass.
    EXPECT_EQ(arrows, 2);

    // Detail page: a = (1187 + 50) / 25 = 49.
    const toolkit::PrintedPage& detail = pages()[2];
    EXPECT_TRUE(page_has(detail, "Hierarchy Segment Detail"));
    EXPECT_TRUE(has_text(detail, kCw, 10, "Seg ID"));
    // The number before a segment name is its index plus one. An element of an EDI hierarchy is
    // numbered by its own position instead, so "98" at position 1 is "01 98" and the tag at
    // position 0 would have been "00 ST".
    EXPECT_TRUE(has_text(detail, kCw, 12, "01 ST"));
    EXPECT_TRUE(has_text(detail, 50 * kCw, 12, "M"));
    EXPECT_TRUE(has_text(detail, 54 * kCw, 12, "      1"));
    EXPECT_TRUE(has_text(detail, 70 * kCw, 12, "     1"));
    EXPECT_TRUE(has_text(detail, 4 * kCw, 14, "Element"));
    EXPECT_TRUE(has_text(detail, 4 * kCw, 16, "01 98"));
    EXPECT_FALSE(page_has(detail, "00 ST"));
    EXPECT_TRUE(has_text(detail, 54 * kCw, 16, "      1"));
    EXPECT_TRUE(has_text(detail, 63 * kCw, 16, "     35"));
    EXPECT_TRUE(has_text(detail, 73 * kCw, 16, "AN"));
    bool component_lines = false;
    // The line of the composite depends on how much the segments before it take up, so it is
    // searched for and the rest is checked relative to it. The component headings come three lines
    // lower and the components from the fifth on, indented three columns further than the
    // composite.
    for (int line = 0; line < 66; ++line) {
        if (!has_text(detail, 4 * kCw, line, "02 C040")) continue;
        EXPECT_TRUE(has_text(detail, 78 * kCw, line - 1, "DEFAULTV"));
        EXPECT_TRUE(has_text(detail, 7 * kCw, line + 3, "Sub Ele"));
        EXPECT_TRUE(has_text(detail, 19 * kCw, line + 3, "Sub Ele Description"));
        EXPECT_TRUE(has_text(detail, 7 * kCw, line + 5, "01 128"));
        EXPECT_TRUE(has_text(detail, 7 * kCw, line + 6, "02 127"));
        component_lines = true;
    }
    // Fails when the composite was found on no line of the page, in which case none of the checks
    // in the loop has run.
    EXPECT_TRUE(component_lines);
    EXPECT_TRUE(page_has(pages().back(), "End Report"));
}

TEST_F(HierarchyReport, FlatFileRecordsPrintTheirTagAsFirstField) {
    header("ORDERS-FLAT", 'F');
    std::snprintf(current_hierarchy->queue_file, sizeof current_hierarchy->queue_file, "ORDQ");
    const COUNT r = segment("HDR", "Order header");
    element(r, "RECTAG", "Record tag", 0);
    element(r, "ORDNO", "Order number", 1);
    EXPECT_EQ(print(), 1);
    // Header, overview, one detail page and the legend.
    ASSERT_EQ(pages().size(), 4u);
    EXPECT_TRUE(has_text(pages()[0], kMiddle - 16 * kCw, 16, "Queue File Name : ORDQ"));
    EXPECT_TRUE(page_has(pages()[1], "Hierarchy Record Overview"));
    EXPECT_TRUE(has_text(pages()[1], kCw, 10, "Record Description"));
    const toolkit::PrintedPage& detail = pages()[2];
    EXPECT_TRUE(has_text(detail, kCw, 10, "Rec ID"));
    EXPECT_TRUE(has_text(detail, 4 * kCw, 14, "Field"));
    EXPECT_TRUE(has_text(detail, 54 * kCw, 14, "Str Col"));
    // The number printed is one more than the position here: the tag at position 0 is "01" and
    // ORDNO at position 1 is "02". The columns that hold the lengths in an EDI report hold the
    // start and end columns, 1 and 10 for the tag.
    EXPECT_TRUE(has_text(detail, 4 * kCw, 16, "01 RECTAG"));
    EXPECT_TRUE(has_text(detail, 54 * kCw, 16, "     1"));
    EXPECT_TRUE(has_text(detail, 63 * kCw, 16, "    10"));
    EXPECT_TRUE(has_text(detail, 4 * kCw, 17, "02 ORDNO"));
    EXPECT_TRUE(page_has(pages()[3], "Record/Field Requirement Field"));
}

TEST(BlankLeadingZeros, KeepsTheLastDigitAndNegativeZeros) {
    // Blanking keeps the width of the text, so columns stay aligned. It stops at the first
    // character that is not a zero, which leaves "-0000001" as it is, and it spares the last
    // digit, so that "0000000" still shows a zero.
    const struct { const char* in; const char* out; } cases[] = {
        {"0000025", "     25"}, {"0000000", "      0"}, {"-0000001", "-0000001"}, {"000123", "   123"}, {"7", "7"},
    };
    for (const auto& c : cases) {
        // The function edits its argument in place, so each case is first copied from its literal
        // into a writable buffer.
        char text[16];
        std::snprintf(text, sizeof text, "%s", c.in);
        blank_leading_zeros(text);
        EXPECT_STREQ(text, c.out) << c.in;
    }
}

// A device of 25 x 50 pixel characters whose printable area is given and
// whose page `failing_page` cannot be begun (the job fails there).
class TestDevice : public toolkit::PrintDevice {
public:
    TestDevice(int lines, int failing_page) : lines_(lines), failing_page_(failing_page) {}
    int printable_width() override { return 96 * kCw; }
    int printable_height() override { return lines_ * kLh; }
    // The 40 and the 10 add up to the 50 pixels of a line, the same kLh that printable_height
    // multiplies by the number of lines.
    GUI_FONT_METRICS font_metrics(const GUI_FONT&) override { return GUI_FONT_METRICS{0, 40, 10}; }
    int text_width(const GUI_FONT&, const std::string& text) override { return kCw * static_cast<int>(text.size()); }
    // Pages count from 1, since the counter is raised before the comparison. A failing page of 0
    // therefore never matches and lets the whole job through.
    bool begin_page() override { return ++page_ != failing_page_; }
    bool end_page() override { return true; }
    void draw(const toolkit::DrawOp&) override {}
    bool finish() override { return true; }

private:
    int lines_, failing_page_, page_ = 0;
};

// The procedure's result: 0 when nothing could be printed or the job ended
// in the header or overview pages, 1 when it ended later.
TEST_F(HierarchyReport, ResultWhenTheJobCannotRunOrEnds) {
    header("PO850", 'E');
    const COUNT s = segment("ST", "Segment");
    element(s, "ST", "Segment tag", 0);
    // The hierarchy prints as four pages: header, overview, detail and legend. A page that cannot
    // be begun still counts as begun, so failing at page 3 gives 3. With 17 lines the report gives
    // up before the first page, and 18 is the least with which it runs to its end.
    const struct {
        const char* what;
        bool device;
        int lines, failing_page;
        int result;
        size_t pages_begun;
    } cases[] = {
        {"no print window", false, 66, 0, 0, 0},
        {"ends at the header page", true, 66, 1, 0, 1},
        {"ends in the overview", true, 66, 2, 0, 2},
        {"ends in the detail pages", true, 66, 3, 1, 3},
        {"complete", true, 66, 0, 1, 4},
        {"a page too small for the detail lines", true, 17, 0, 0, 0},
        {"the smallest page", true, 18, 0, 1, 4},
    };
    for (const auto& c : cases) {
        // Each case needs a clean toolkit because the previous one ended with reset_core. The
        // device factory is set after install and before the job, which asks it for the device.
        headless::install();
        headless::set_failure_handler([](const std::string& what) { ADD_FAILURE() << what; });
        toolkit::set_print_device_factory([&](const std::string&, const gui_print_record&) {
            // Capturing the case by reference is sound because the job runs within the same turn
            // of the loop. The conditional needs both branches to convert to one type, hence the
            // empty pointer spelled out with the base class.
            return c.device ? std::make_unique<TestDevice>(c.lines, c.failing_page)
                            : std::unique_ptr<toolkit::PrintDevice>();
        });
        headless::expect_print_dialog(std::string(""));
        int result = -1;
        const bool printed = gui_print_job([&] { return result = print_hierarchy_report(); }, "report");
        EXPECT_EQ(result, c.result) << c.what;
        // The two results differ in one case: when the job ends in the detail pages the report
        // returns 1, but gui_print_job still returns false because a page failed. Without a device
        // the body runs all the same, which is why 0 and not -1 is expected there.
        EXPECT_EQ(printed, c.result == 1 && c.failing_page == 0) << c.what;
        EXPECT_EQ(pages().size(), c.pages_begun) << c.what;
        headless::verify_script_done();
        toolkit::reset_core();
    }
}

std::string pdf_text(const std::string& path) {
    // The dash sends the text to standard output, and -layout keeps the columns in their places.
    // Error output is merged in, so a message from pdftotext appears in the text that a failing
    // assertion prints.
    const std::string command = "pdftotext -layout '" + path + "' - 2>&1";
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) return "";
    std::string out;
    char buf[4096];
    // fread may return less than a full buffer and does not terminate it, so exactly the bytes
    // read are appended. A return of 0 ends the loop at the end of the output.
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
    return out;
}

// A segment with more elements than a page holds continues on the next
// page under the headings again; every page is numbered.
TEST_F(HierarchyReport, PdfPagesBreakWithTheirHeadings) {
    testsupport::ScopedTempDir dir;
    // Installed over the headless toolkit from SetUp, so the dialogs are still scripted while the
    // output becomes a real PDF at the path given to the dialog.
    toolkit::print_pdf_install();
    header("LONG", 'E');
    const COUNT s = segment("REF", "Reference");
    element(s, "REF", "Segment tag", 0);
    // Eighty elements do not fit on one page of detail lines. Name, position and description share
    // the number, so the last one reads "80 80" with "Field number 80" and its page can be told
    // from the text alone.
    for (COUNT k = 1; k <= 80; ++k) element(s, std::to_string(k).c_str(), ("Field number " + std::to_string(k)).c_str(), k);
    headless::expect_print_dialog(dir.path() + "/long.pdf");
    int result = -1;
    ASSERT_TRUE(gui_print_job([&] { return result = print_hierarchy_report(); }, "LONG"));
    EXPECT_EQ(result, 1);

    const std::string text = pdf_text(dir.path() + "/long.pdf");
    std::vector<std::string> page_texts;
    // pdftotext ends each page with a form feed. The text after the last one is taken up to the
    // end, and from then passes the size, which ends the loop. Trailing pieces made only of blanks
    // and newlines are dropped afterwards, so they do not count as pages.
    for (size_t from = 0, to; from < text.size(); from = to + 1) {
        to = text.find('\f', from);
        if (to == std::string::npos) to = text.size();
        page_texts.push_back(text.substr(from, to - from));
    }
    while (!page_texts.empty() && page_texts.back().find_first_not_of(" \n") == std::string::npos) page_texts.pop_back();
    // Header, overview, two detail pages and the legend, at indexes 0 to 4.
    ASSERT_EQ(page_texts.size(), 5u) << text;
    for (size_t p = 0; p < page_texts.size(); ++p) {
        EXPECT_NE(page_texts[p].find("Lattiko Report"), std::string::npos);
        EXPECT_NE(page_texts[p].find("Page " + std::to_string(p + 1)), std::string::npos) << page_texts[p];
    }
    EXPECT_NE(page_texts[0].find("Hierarchy Header Information"), std::string::npos);
    EXPECT_NE(page_texts[0].find("Hierarchy Name : LONG"), std::string::npos);
    EXPECT_NE(page_texts[1].find("Hierarchy Segment Overview"), std::string::npos);
    EXPECT_NE(page_texts[1].find("Reference"), std::string::npos);
    for (size_t p : {2u, 3u}) {
        EXPECT_NE(page_texts[p].find("Hierarchy Segment Detail"), std::string::npos);
        EXPECT_NE(page_texts[p].find("Element Description"), std::string::npos) << "headings again";
    }
    EXPECT_NE(page_texts[2].find("01 1"), std::string::npos);
    // Together with the two checks around it, this shows that the elements really are split: the
    // first is on the earlier detail page and the last only on the later one.
    EXPECT_EQ(page_texts[2].find("80 80"), std::string::npos);
    EXPECT_NE(page_texts[3].find("80 80"), std::string::npos);
    EXPECT_NE(page_texts[3].find("Field number 80"), std::string::npos);
    EXPECT_NE(page_texts[4].find("Hierarchy Report Legend"), std::string::npos);
    EXPECT_NE(page_texts[4].find("End Report"), std::string::npos);
}

// Lines of a text, each without its trailing blanks.
std::vector<std::string> text_lines(const std::string& text) {
    std::vector<std::string> lines;
    // The comparison is <= so that what follows the last newline counts as a line too: "a\n" gives
    // "a" and an empty line, and an empty text gives one empty line.
    for (size_t from = 0, to; from <= text.size(); from = to + 1) {
        to = text.find('\n', from);
        if (to == std::string::npos) to = text.size();
        std::string line = text.substr(from, to - from);
        while (!line.empty() && line.back() == ' ') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// True when a line of the page reads `line`, runs of blanks taken as one
// (pdftotext spaces the runs of one line by its own measure).
bool has_line(const std::string& page, const std::string& line) {
    for (std::string l : text_lines(page)) {
        l.erase(std::unique(l.begin(), l.end(), [](char a, char b) { return a == ' ' && b == ' '; }), l.end());
        if (l == line) return true;
    }
    return false;
}

// A short job written line by line: runs of plain and underlined text on one
// line, whole lines, and a page that fills and goes on on the next one under
// its own page header.
TEST_F(HierarchyReport, ALineByLineJobReadsBackFromItsPdf) {
    testsupport::ScopedTempDir dir;
    toolkit::print_pdf_install();
    constexpr int kLinesPrinted = 70;
    // The job and its metrics exist only inside the lambda, so what the later checks need is
    // copied out to variables of the test.
    page_metrics m{};
    int opened = -1, ended = -1, last_page = 0;
    headless::expect_print_dialog(dir.path() + "/lines.pdf");
    ASSERT_TRUE(gui_print_job(
        [&] {
            report_job job;
            job.title = "Order Lines";
            job.hierarchy_name = "PO850";
            // The calls have a fixed order: open the job, begin a page, print, end the page, close
            // the job. A failed open returns at once, without printing or closing anything.
            opened = open_report_job(&job.window, &job.record, &job.page, &job.metrics, job.title, 10);
            if (opened != 0) return 0;
            m = job.metrics;
            GUI_POINT at{};
            // The point carries the print position from call to call: the run functions move it
            // along the line and the line functions take it to the next line. Once a call returns
            // something other than 0, the guards skip the line and page calls after it and the job
            // goes straight to closing.
            ended = next_report_page(job, &at);
            if (ended == 0) ended = print_underlined_line("Ordered items", job, &at);
            print_text_run(job.window, "Item", job.metrics, &at);
            print_underlined_run_spaced(job.window, "Qty", &at, job.metrics);
            print_underlined_run(job.window, "Price", &at, job.metrics);
            if (ended == 0) ended = print_text_line(" each", job, &at);
            for (int k = 1; k <= kLinesPrinted && ended == 0; ++k)
                ended = print_text_line(("Line " + std::to_string(k)).c_str(), job, &at);
            if (ended == 0) ended = print_empty_line(job, &at);
            if (ended == 0) ended = end_report_page(job.window, job.record, &job.page);
            last_page = job.page;
            close_report_job(job.window, job.record);
            return ended == 0 ? 1 : 0;
        },
        "lines"));
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(ended, 0);
    // The counter holds the number of the next page, so it stands at 3 after two pages.
    EXPECT_EQ(last_page, 3) << "two pages printed and counted";

    const std::string text = pdf_text(dir.path() + "/lines.pdf");
    std::vector<std::string> page_texts;
    for (size_t from = 0, to; from < text.size(); from = to + 1) {
        to = text.find('\f', from);
        if (to == std::string::npos) to = text.size();
        page_texts.push_back(text.substr(from, to - from));
    }
    while (!page_texts.empty() && page_texts.back().find_first_not_of(" \n") == std::string::npos) page_texts.pop_back();
    ASSERT_EQ(page_texts.size(), 2u) << text;
    for (size_t p = 0; p < 2; ++p) {
        EXPECT_NE(page_texts[p].find("Order Lines"), std::string::npos) << page_texts[p];
        EXPECT_NE(page_texts[p].find("PO850"), std::string::npos);
        EXPECT_NE(page_texts[p].find("Page " + std::to_string(p + 1)), std::string::npos);
    }
    EXPECT_TRUE(has_line(page_texts[0], "Ordered items")) << page_texts[0];
    EXPECT_TRUE(has_line(page_texts[0], "ItemQty Price each")) << page_texts[0];
    // Lines 3 to lines - 1 of a page are written: "Ordered items" and the
    // item line take two of them.
    const int first_page_last = m.lines - 3 - 2;
    ASSERT_GT(first_page_last, 10);
    ASSERT_LT(first_page_last, kLinesPrinted);
    for (int k = 1; k <= kLinesPrinted; ++k) {
        const bool on_first = k <= first_page_last;
        const std::string line = "Line " + std::to_string(k);
        // Both pages are asked about every line, so a line that is lost at the page break or
        // printed twice fails as well as one on the wrong page.
        EXPECT_EQ(has_line(page_texts[0], line), on_first) << line;
        EXPECT_EQ(has_line(page_texts[1], line), !on_first) << line;
    }
    // The runs of the item line at their columns, and each underlined text
    // with its line below it, as long as the text (the face's widths are
    // fractional: a pixel per character either way).
    const std::vector<toolkit::PrintedPage>& pages = headless::printed_pages();
    ASSERT_EQ(pages.size(), 2u);
    const int heading = 3 * m.line_height, item_line = 4 * m.line_height;
    // The columns add up from the runs before: "Item" takes 0 to 3 and "Qty" 4 to 6. The spaced
    // run leaves two columns behind it, so "Price" starts at 9, and " each" follows directly at
    // 14.
    const struct { const char* text; int column, y; bool underlined; } runs[] = {
        {"Ordered items", 0, heading, true}, {"Item", 0, item_line, false}, {"Qty", 4, item_line, true},
        {"Price", 9, item_line, true},       {" each", 14, item_line, false},
    };
    for (const auto& r : runs) {
        const int x = r.column * m.char_width, length = static_cast<int>(std::strlen(r.text));
        bool drawn = false, underlined = false;
        for (const toolkit::DrawOp& op : pages[0].ops) {
            drawn = drawn || (op.kind == toolkit::DrawKind::Text && op.text == r.text && op.from.h == x && op.from.v == r.y);
            // The line lies one descent below the baseline and starts with the text. Its end may
            // be off by as many pixels as the text has characters: "Price" should end 5 character
            // widths after its start, give or take 5 pixels.
            underlined = underlined || (op.kind == toolkit::DrawKind::Line && op.from.h == x &&
                                        op.from.v == r.y + m.descent && op.to.v == r.y + m.descent &&
                                        std::abs(op.to.h - (x + length * m.char_width)) <= length);
        }
        EXPECT_TRUE(drawn) << r.text;
        // Compared with the expected flag in both directions, so a plain run that gets a line
        // below it fails too.
        EXPECT_EQ(underlined, r.underlined) << r.text;
    }
}

// The results of a line job that cannot run or whose next page cannot be
// had.
TEST_F(HierarchyReport, ALineJobThatEndsSaysSo) {
    // No print window: 1, and the record is freed again.
    toolkit::set_print_device_factory(
        [](const std::string&, const gui_print_record&) { return std::unique_ptr<toolkit::PrintDevice>(); });
    headless::expect_print_dialog(std::string(""));
    int opened = -1;
    EXPECT_FALSE(gui_print_job(
        [&] {
            report_job job;
            opened = open_report_job(&job.window, &job.record, &job.page, &job.metrics, "Lines", 10);
            EXPECT_EQ(job.record, nullptr);
            EXPECT_EQ(job.window, NULL_WIN);
            return 0;
        },
        "lines"));
    EXPECT_EQ(opened, 1);
    // Settles the script of the first job, so that anything left over is reported here and not
    // mixed up with the second job.
    headless::verify_script_done();

    // A page of 8 lines (lines 3 to 7 written) whose second page cannot be
    // begun: the line feed past the first page ends the job.
    toolkit::set_print_device_factory(
        [](const std::string&, const gui_print_record&) { return std::make_unique<TestDevice>(8, 2); });
    headless::expect_print_dialog(std::string(""));
    std::vector<int> results;
    EXPECT_FALSE(gui_print_job(
        [&] {
            report_job job;
            // The lambda returns 0 here, before anything is recorded, so a failed open would show
            // as an empty list of results.
            if (open_report_job(&job.window, &job.record, &job.page, &job.metrics, "Lines", 10) != 0) return 0;
            GUI_POINT at{};
            results.push_back(next_report_page(job, &at));
            for (int k = 0; k < 4; ++k) results.push_back(print_text_line("line", job, &at));
            results.push_back(print_underlined_line("the last that fits", job, &at));
            close_report_job(job.window, job.record);
            return 1;
        },
        "lines"));
    EXPECT_EQ(results, (std::vector<int>{0, 0, 0, 0, 0, 2}));
}

// The data window's Print command runs the report in a print job.
class PrintCommand : public DataSideTest {};

TEST_F(PrintCommand, TheDataWindowPrintsTheOpenHierarchy) {
    make_hierarchy('E');
    tag();
    add("373", 'M', "DT", 1, "Date");
    open_data_side();
    headless::expect_print_dialog(std::string(""));
    // The menu command is sent to the data window, so this covers the way from the command to the
    // printed pages and not just the report procedure.
    ASSERT_TRUE(headless::menu(editor_window_win[SLOT_DATA_WINDOW], 1268));
    const auto& pages = headless::printed_pages();
    ASSERT_EQ(pages.size(), 4u);
    bool element_line = false;
    // The detail page is the third. The element is found by its text at any position, since the
    // layout is checked by the tests of the report itself.
    for (const toolkit::DrawOp& op : pages[2].ops) element_line = element_line || op.text == "01 373";
    EXPECT_TRUE(element_line);
}

// A job whose output cannot be had says so; a cancelled print dialog prints
// nothing and says nothing.
TEST_F(PrintCommand, AFailedJobSaysSoAndACancelNothing) {
    make_hierarchy('E');
    tag();
    open_data_side();
    toolkit::set_print_device_factory(
        [](const std::string&, const gui_print_record&) { return std::unique_ptr<toolkit::PrintDevice>(); });
    headless::expect_print_dialog(std::string(""));
    // Queued after the dialog because the message comes only once the dialog has been answered and
    // the job has failed.
    headless::expect_error("Printing failed.");
    ASSERT_TRUE(headless::menu(editor_window_win[SLOT_DATA_WINDOW], 1268));
    headless::verify_script_done();
    // The factory still yields no device, so a cancelled dialog that ran the job anyway would
    // bring up the error message again, and none is expected this time.
    headless::expect_print_dialog(std::nullopt);
    ASSERT_TRUE(headless::menu(editor_window_win[SLOT_DATA_WINDOW], 1268));
    EXPECT_TRUE(headless::printed_pages().empty());
}

// The report never takes the place of one of the suite's own files (the
// print dialog's Replace would have put a PDF where the user database was):
// such a name, in any case, is refused as Import and Export refuse it and the
// file keeps its bytes; any other name prints.
TEST_F(PrintCommand, ASuiteFileNameIsRefusedAndTheFileKeepsItsBytes) {
    make_hierarchy('E');
    tag();
    open_data_side();
    testsupport::ScopedTempDir dir;
    toolkit::print_pdf_install();
    for (const char* name : {"uqdv.dat", "LATTIKO.BKP", "Qdv.Idx"}) {
        const std::string path = dir.path() + "/" + name;
        // The file has to exist beforehand, so that replacing it would be visible in its bytes.
        ASSERT_TRUE(testsupport::write_file(path, "the suite's own bytes"));
        headless::expect_print_dialog(path);
        headless::expect_error("EDI System File names cannot be used. Choose another name.");
        ASSERT_TRUE(headless::menu(editor_window_win[SLOT_DATA_WINDOW], 1268));
        headless::verify_script_done();
        EXPECT_TRUE(testsupport::read_file(path) == "the suite's own bytes") << name << " was replaced";
    }
    // Shares its stem with one of the refused names but not its extension, which shows that the
    // whole file name is compared.
    const std::string report = dir.path() + "/uqdv.pdf";
    headless::expect_print_dialog(report);
    ASSERT_TRUE(headless::menu(editor_window_win[SLOT_DATA_WINDOW], 1268));
    // rfind with a start of 0 can match only at the very beginning, so this asks whether the file
    // starts with the PDF signature.
    EXPECT_EQ(testsupport::read_file(report).rfind("%PDF", 0), 0u);
}

}  // namespace
