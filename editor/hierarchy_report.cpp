// The printed hierarchy report.
//
// Positions are (x, baseline y) in printer pixels: column c is x = c x the
// character width, line n is y = n x the line height.  The report font is
// the fixed-pitch family, so character columns line up.
//
// Page layout (lines):
//   1, 2   page header: date and time left, "Lattiko Report" centred, the
//          hierarchy's name and "Page n" right-aligned
//   6      the part's title, centred and underlined
//   10     column headings (overview), or the first segment (detail)
//   12...  the part's lines, while they stay above the usable height
#include "editor/hierarchy_report.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "editor/attribute_tables.h"
#include "editor/segment_side.h"
#include "hierarchy/loaders.h"
#include "hierarchy/model.h"
#include "hierarchy/suite_paths.h"


namespace {

constexpr const char* kReportTitle = "Lattiko Report";
constexpr int kMaxLevel = 20;
// The detail pages need their title, a segment's heading and values, an
// element heading and one element line above the usable height.
constexpr int kFewestLines = 18;

struct report {
    WINDOW win;
    gui_print_record* rec;
    page_metrics m;
    int page;
    bool edi;
    const char* name;
};

int column_x(const report& r, int column) { return column * r.m.char_width; }
int line_y(const report& r, int line) { return line * r.m.line_height; }

void text_at(const report& r, int column, int y, const char* text, size_t most = std::string::npos) {
    const size_t n = std::min(std::strlen(text), most);
    gui_draw_text(r.win, column_x(r, column), y, text, static_cast<int>(n));
}

void line(const report& r, int x0, int y0, int x1, int y1) {
    gui_move_to(r.win, GUI_POINT{y0, x0});
    gui_draw_line_to(r.win, GUI_POINT{y1, x1});
}

void underlined_at(const report& r, int column, int y, const char* text) {
    print_underlined_text(r.win, text, GUI_POINT{y, column_x(r, column)}, &r.m);
}

int page_header(report& r) { return print_page_header(r.win, r.rec, kReportTitle, r.name, r.page, &r.m); }

void end_page(report& r) {
    gui_end_page(r.win);
    ++r.page;
}

// Page header and centred, underlined title at line 6; 0 when the job has ended.
int start_page(report& r, const char* title) {
    if (!page_header(r)) return 0;
    print_centred_title(r.win, title, 6, &r.m, 1);
    return 1;
}

std::string count_text(const char* format, LONG value) {
    char text[32];
    std::snprintf(text, sizeof text, format, static_cast<int>(value));
    blank_leading_zeros(text);
    return text;
}

hierarchy_segment* segment_at(COUNT i) { return current_hierarchy->segments[i]; }

void set_default_tools(WINDOW win) {
    GUI_DRAW_TOOLS tools;
    gui_default_draw_tools(&tools);
    gui_set_draw_tools(win, &tools);
}

// Black brush and text, and the fixed-pitch font of `size` points.
void set_report_tools(WINDOW win, int size) {
    GUI_DRAW_TOOLS tools;
    gui_get_draw_tools(win, &tools);
    tools.brush.pattern = PAT_SPECIAL;
    tools.brush.color = 0x07000000u;
    tools.fore_color = COLOR_BLACK;
    gui_set_draw_tools(win, &tools);
    const GUI_FONT font = gui_make_font(1, 1, size);
    gui_select_font(win, &font);
}

// ---------------------------------------------------------------------------
// Header page
// ---------------------------------------------------------------------------

int print_header_page(report& r) {
    if (!start_page(r, "Hierarchy Header Information")) return 0;
    const hierarchy_header& h = *current_hierarchy;
    struct entry {
        std::string text;
        int colon;   // characters before the colon
    };
    std::vector<entry> entries;
    entries.push_back({std::string("Hierarchy Name : ") + h.name, 15});
    std::string description = std::string("Hierarchy Description : ") + h.description;
    description.resize(std::min<size_t>(description.size(), static_cast<size_t>(r.m.columns / 2)));
    entries.push_back({description, 22});
    const std::string envelope = std::string("Envelope Designator : ") + std::string(1, h.envelope_designator[0]);
    if (r.edi) {
        const char* standard = "?";
        switch (h.standard_letter) {
            case 'X': standard = "X12"; break;
            case 'E': standard = "EDIFACT"; break;
            case 'U': standard = "UCS"; break;
            default: break;
        }
        entries.push_back({std::string("EDI Standard : ") + standard, 13});
        entries.push_back({std::string("Message/Transaction Set ID : ") + h.transaction_set_id, 27});
        entries.push_back({std::string("Functional Group ID : ") + h.functional_group_id, 20});
        entries.push_back({envelope, 20});
    } else {
        entries.push_back({std::string("Queue File Name : ") + h.queue_file, 16});
        entries.push_back({std::string("Destination : ") + h.destination, 12});
        entries.push_back({envelope, 20});
    }
    int n = 12;
    for (const entry& e : entries) {
        const int x = r.m.usable_width / 2 - r.m.char_width * e.colon;
        gui_draw_text(r.win, x, line_y(r, n), e.text.c_str(), static_cast<int>(std::strlen(e.text.c_str())));
        n += 2;
    }
    print_centred_title(r.win, "Report Legend On Last Page", r.m.lines - 2, &r.m, 1);
    end_page(r);
    return 1;
}

// ---------------------------------------------------------------------------
// Overview pages
// ---------------------------------------------------------------------------

// The level of the loop that starts at segment i: the first level at which
// the loop's end segment (the first later segment that closes a loop
// started at i) names i; false when no segment closes it.
bool loop_of_start(COUNT i, COUNT* level_out) {
    for (COUNT c = static_cast<COUNT>(i + 1); c < segment_count; ++c) {
        const hierarchy_segment* s = segment_at(c);
        for (int lv = 1; lv <= kMaxLevel; ++lv) {
            if (s->loop_last[lv] > 0 && loop_segment_index(s->loop_first[lv]) == i) {
                *level_out = static_cast<COUNT>(lv);
                return true;
            }
        }
    }
    return false;
}

struct overview_columns {
    int repeat, name, bracket;   // character columns; the bracket of level L is at bracket + 2L
    size_t description_width;
};

// One segment line with its part of the loop brackets; open[] holds the
// levels whose loops are open.
void print_overview_line(const report& r, const overview_columns& c, COUNT i, int y, bool open[kMaxLevel + 1]) {
    const hierarchy_segment* s = segment_at(i);
    const int m = y - r.m.line_height / 2;
    const int b = column_x(r, c.bracket);
    auto level_x = [&](int level) { return b + column_x(r, 2 * level); };
    int verticals_from = 1;
    if (s->loop_start) {
        text_at(r, c.repeat, y, count_text("%1.7d", s->loop_repeat).c_str(), 8);
        COUNT level = 0;
        if (loop_of_start(i, &level)) {
            open[level] = true;
            gui_move_to(r.win, GUI_POINT{m, b});
            gui_draw_line_to_ex(r.win, GUI_POINT{m, level_x(level)}, 1);
            gui_draw_line_to(r.win, GUI_POINT{y, level_x(level)});
            verticals_from = level + 1;
        }
    } else if (s->loop_end) {
        int highest = 0;
        for (int lv = 1; lv <= kMaxLevel; ++lv) {
            if (s->loop_last[lv] <= 0) continue;
            open[lv] = false;
            line(r, level_x(lv), m, level_x(lv), y - r.m.line_height);
            highest = lv;
        }
        if (highest > 0) line(r, b, m, level_x(highest), m);
        verticals_from = highest + 1;
    }
    for (int j = verticals_from; j <= kMaxLevel; ++j)
        if (open[j]) line(r, level_x(j), y, level_x(j), y - r.m.line_height);
    text_at(r, 1, y, s->description, c.description_width);
    text_at(r, c.name, y, s->name, 10);
}

int print_overview_pages(report& r) {
    const int t = r.m.columns / 3;
    const overview_columns c{t + 6, t + 19, t + 34, static_cast<size_t>(t)};
    bool open[kMaxLevel + 1] = {};
    COUNT i = 0;
    while (i < segment_count) {
        if (!start_page(r, r.edi ? "Hierarchy Segment Overview" : "Hierarchy Record Overview")) return 0;
        const int headings = line_y(r, 10);
        underlined_at(r, 1, headings, r.edi ? "Segment Description" : "Record Description");
        underlined_at(r, c.name, headings, r.edi ? "Segment" : "Record");
        underlined_at(r, c.repeat, headings, "Max Rep");
        for (int y = line_y(r, 12); y < r.m.usable_height && i < segment_count; y += r.m.line_height, ++i)
            print_overview_line(r, c, i, y, open);
        end_page(r);
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Detail pages
// ---------------------------------------------------------------------------

// Column a of the requirement; the other columns follow it.
int requirement_column(const report& r) { return (r.m.usable_width / 2 + 2 * r.m.char_width) / r.m.char_width; }

const char* detail_title(const report& r) { return r.edi ? "Hierarchy Segment Detail" : "Hierarchy Record Detail"; }

// A new detail page: its header and title, y at line 10; 0 when the job has ended.
int next_detail_page(report& r, int* y) {
    end_page(r);
    if (!start_page(r, detail_title(r))) return 0;
    *y = line_y(r, 10);
    return 1;
}

// Element and component lines share their columns from a on; they differ in
// the indent of the number and the description.
struct item_columns {
    int number;             // column of "%02d %.8s"
    int description;
    size_t description_width;
    const char* number_heading;
    const char* description_heading;
};

void print_item_headings(const report& r, const item_columns& c, int y) {
    const int a = requirement_column(r);
    underlined_at(r, c.number, y, c.number_heading);
    underlined_at(r, c.description, y, c.description_heading);
    underlined_at(r, a, y, "Req");
    underlined_at(r, a + 5, y, r.edi ? "Len Min" : "Str Col");
    underlined_at(r, a + 14, y, r.edi ? "Len Max" : "End Col");
    underlined_at(r, a + 23, y, "Type");
    underlined_at(r, a + 29, y, "Default");
    underlined_at(r, a + 38, y, "Edits");
}

void print_item_line(const report& r, const item_columns& c, const hierarchy_element& e, int number, int y) {
    const int a = requirement_column(r);
    char text[64];
    std::snprintf(text, sizeof text, "%02d %.8s", number, e.name ? e.name : "");
    text_at(r, c.number, y, text);
    text_at(r, c.description, y, e.description, c.description_width);
    const char requirement[2] = {e.requirement, '\0'};
    text_at(r, a + 1, y, requirement);
    if (r.edi) {
        std::snprintf(text, sizeof text, "%7s", e.min_length);
        text_at(r, a + 5, y, text);
        std::snprintf(text, sizeof text, "%7s", e.max_length);
        text_at(r, a + 14, y, text);
    } else {
        text_at(r, a + 5, y, count_text("%.6d", e.start_column).c_str());
        text_at(r, a + 14, y, count_text("%.6d", e.end_column).c_str());
    }
    text_at(r, a + 24, y, e.data_type);
    if (e.default_value) text_at(r, a + 29, y, e.default_value, 8);
    if (e.edit_string) text_at(r, a + 38, y, e.edit_string, 8);
}

int print_sub_element_lines(report& r, COUNT i, COUNT k, int* y);

// Lines of items[first..count-1] under their headings, the headings again
// at the top of every page they continue on; composites' components follow
// their line (when `segment` >= 0).  0 when the job has ended.
int print_item_block(report& r, const item_columns& c, hierarchy_element* const* items, COUNT first, COUNT count,
                     COUNT segment, int* y) {
    COUNT k = first;
    do {
        *y += 2 * r.m.line_height;
        if (*y >= r.m.usable_height && !next_detail_page(r, y)) return 0;
        print_item_headings(r, c, *y);
        *y += 2 * r.m.line_height;
        for (; k < count && *y < r.m.usable_height; ++k) {
            const hierarchy_element& e = *items[k];
            const int number = (segment >= 0 && r.edi) ? e.edi_position : k + 1;
            print_item_line(r, c, e, number, *y);
            *y += r.m.line_height;
            if (segment >= 0 && is_composite(&e) && !print_sub_element_lines(r, segment, k, y)) return 0;
        }
    } while (k < count);
    return 1;
}

int print_element_lines(report& r, COUNT i, int* y) {
    const int a = requirement_column(r);
    const item_columns c{4, 16, static_cast<size_t>(std::max(0, a - 17)), r.edi ? "Element" : "Field",
                         r.edi ? "Element Description" : "Field Description"};
    const hierarchy_segment* s = segment_at(i);
    return print_item_block(r, c, s->elements, r.edi ? 1 : 0, s->element_count, i, y);
}

int print_sub_element_lines(report& r, COUNT i, COUNT k, int* y) {
    const int a = requirement_column(r);
    const item_columns c{7, 19, static_cast<size_t>(std::max(0, a - 20)), r.edi ? "Sub Ele" : "Sub Fld",
                         r.edi ? "Sub Ele Description" : "Sub Fld Description"};
    const hierarchy_element* composite = segment_at(i)->elements[k];
    return print_item_block(r, c, composite->components, 0, composite->component_count, -1, y);
}

void print_segment_values(const report& r, COUNT i, int y) {
    const int a = requirement_column(r);
    const hierarchy_segment* s = segment_at(i);
    underlined_at(r, 1, y, r.edi ? "Seg ID" : "Rec ID");
    underlined_at(r, 13, y, r.edi ? "Seg Description" : "Rec Description");
    underlined_at(r, a, y, "Req");
    underlined_at(r, a + 5, y, "Rep Max");
    underlined_at(r, a + 14, y, "Rep Min");
    underlined_at(r, a + 23, y, "Depth");
    y += 2 * r.m.line_height;
    char text[32];
    std::snprintf(text, sizeof text, "%02d %.8s", i + 1, s->name);
    text_at(r, 1, y, text);
    text_at(r, 13, y, s->description, static_cast<size_t>(std::max(0, a - 14)));
    const char requirement[2] = {s->requirement, '\0'};
    text_at(r, a + 1, y, requirement);
    text_at(r, a + 5, y, count_text("%1.7d", s->repeat_max).c_str());
    text_at(r, a + 14, y, count_text("%1.7d", s->repeat_min).c_str());
    text_at(r, a + 21, y, count_text("%1.6d", s->depth).c_str());
}

int print_detail_pages(report& r) {
    COUNT i = 0;
    while (i < segment_count) {
        if (!start_page(r, detail_title(r))) return 0;
        int y = line_y(r, 10);
        for (; i < segment_count && y < r.m.usable_height; ++i) {
            if (segment_at(i)->elements == nullptr) build_segment_elements(i);
            print_segment_values(r, i, y);
            y += 2 * r.m.line_height;
            if (!print_element_lines(r, i, &y)) return 0;
            y += 2 * r.m.line_height;
        }
        end_page(r);
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Legend page
// ---------------------------------------------------------------------------

int print_legend_page(report& r) {
    if (!start_page(r, "Hierarchy Report Legend")) return 0;
    const int x = r.m.usable_width / 4;
    const int indented = x + 4 * r.m.char_width;
    int n = 12;
    print_underlined_text(r.win, r.edi ? "Segment/Element Requirement Field" : "Record/Field Requirement Field",
                          GUI_POINT{line_y(r, n), x}, &r.m);
    for (const char* text : {"O - Optional", "M - Mandatory", "I - Translator Identifier"}) {
        n += 2;
        gui_draw_text(r.win, indented, line_y(r, n), text, static_cast<int>(std::strlen(text)));
    }
    n += 4;
    print_underlined_text(r.win, "Data Type Field", GUI_POINT{line_y(r, n), x}, &r.m);
    n += 1;
    for (const data_type_row& row : data_type_table) {
        ++n;
        const std::string text = std::string(row.code) + " - " + row.name;
        gui_draw_text(r.win, indented, line_y(r, n), text.c_str(), static_cast<int>(text.size()));
    }
    const char* truncation = "Truncation of names and descriptions may occur.";
    gui_draw_text(r.win, x, line_y(r, n + 5), truncation, static_cast<int>(std::strlen(truncation)));
    print_centred_title(r.win, "End Report", r.m.lines - 2, &r.m, 1);
    end_page(r);
    return 1;
}

}  // namespace

void blank_leading_zeros(char* text) {
    const size_t n = std::strlen(text);
    for (size_t i = 0; i + 1 < n && text[i] == '0'; ++i) text[i] = ' ';
}

int measure_page(WINDOW win, page_metrics* m) {
    GUI_FONT_METRICS fm;
    gui_get_font_metrics(win, &fm);
    m->leading = fm.leading;
    m->ascent = fm.ascent;
    m->descent = fm.descent;
    m->line_height = std::max(1, fm.leading + fm.ascent + fm.descent);
    m->char_width = std::max(1, gui_get_text_width(win, "h"));
    m->columns = gui_get_value(win, GUI_VAL_PRINT_WIDTH) / m->char_width;
    m->lines = gui_get_value(win, GUI_VAL_PRINT_HEIGHT) / m->line_height;
    m->usable_width = m->columns * m->char_width - m->char_width;
    m->usable_height = m->lines * m->line_height - m->line_height;
    return 1;
}

void print_underlined_text(WINDOW win, const char* text, GUI_POINT at, const page_metrics* m) {
    const int length = static_cast<int>(std::strlen(text));
    gui_draw_text(win, at.h, at.v, text, length);
    const int width = gui_get_text_width(win, text, length);
    gui_move_to(win, GUI_POINT{at.v + m->descent, at.h});
    gui_draw_line_to(win, GUI_POINT{at.v + m->descent, at.h + width});
}

void print_centred_title(WINDOW win, const char* text, int line_number, const page_metrics* m, int underline) {
    const int width = gui_get_text_width(win, text, static_cast<int>(std::strlen(text)));
    const GUI_POINT at{line_number * m->line_height, (m->usable_width - width) / 2};
    if (underline)
        print_underlined_text(win, text, at, m);
    else
        gui_draw_text(win, at.h, at.v, text, static_cast<int>(std::strlen(text)));
}

int print_page_header(WINDOW win, gui_print_record*, const char* title, const char* hierarchy_name, int page_number,
                      const page_metrics* m) {
    const bool begun = gui_begin_page(win);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    if (!begun || !gui_print_continues()) return 0;
    char text[64];
    std::strftime(text, sizeof text, "%x", &local);
    gui_draw_text(win, m->char_width, m->line_height, text, static_cast<int>(std::strlen(text)));
    std::strftime(text, sizeof text, "%H:%M:%S", &local);
    gui_draw_text(win, m->char_width, 2 * m->line_height, text, static_cast<int>(std::strlen(text)));
    print_centred_title(win, title, 1, m, 0);
    auto right_aligned = [&](const char* t, int line_number) {
        const int length = static_cast<int>(std::strlen(t));
        const int x = m->usable_width - m->char_width - gui_get_text_width(win, t, length);
        gui_draw_text(win, x, line_number * m->line_height, t, length);
    };
    right_aligned(hierarchy_name ? hierarchy_name : "", 1);
    std::snprintf(text, sizeof text, "Page %d", page_number);
    right_aligned(text, 2);
    return 1;
}

int print_hierarchy_report() {
    if (current_hierarchy == nullptr) return 0;
    // 0. A report never takes the place of one of the suite's own files (the
    //    user database, a master database, the checkpoint): the name is
    //    refused as Import and Export refuse it, and nothing is written.
    if (is_reserved_file_name(gui_print_path())) {
        gui_error("EDI System File names cannot be used. Choose another name.");
        return 1;
    }
    // 1. The print record and window.
    report r{};
    r.rec = gui_new_print_record();
    r.win = gui_open_print_window(r.rec, kReportTitle);
    if (r.win == NULL_WIN) {
        gui_free_print_record(r.rec);
        return 0;
    }
    // 2. Tools and the fixed-pitch report font.
    set_default_tools(r.win);
    gui_print_window_prepare(r.win, 1);
    set_report_tools(r.win, 10);
    measure_page(r.win, &r.m);
    r.page = 1;
    r.edi = current_hierarchy->format_type == 'E';
    r.name = current_hierarchy->name;

    // 3. The four parts, each only when the one before went on.
    int result = 0;
    if (r.m.lines >= kFewestLines && r.m.columns > 0 && print_header_page(r) && print_overview_pages(r)) {
        result = 1;
        if (print_detail_pages(r)) print_legend_page(r);
    }
    // 4. The print job ends.
    gui_close_print_window(r.win);
    gui_free_print_record(r.rec);
    return result;
}

// ---------------------------------------------------------------------------
// Line-by-line printing
// ---------------------------------------------------------------------------

int open_report_job(WINDOW* window, gui_print_record** record, int* page, page_metrics* metrics,
                    const char* title, int font_size) {
    *page = 1;
    *window = NULL_WIN;
    *record = gui_new_print_record();
    if (*record == nullptr) return 3;
    *window = gui_open_print_window(*record, title);
    if (*window == NULL_WIN) {
        gui_free_print_record(*record);
        *record = nullptr;
        return 1;
    }
    set_default_tools(*window);
    set_report_tools(*window, font_size);
    measure_page(*window, metrics);
    return 0;
}

void close_report_job(WINDOW window, gui_print_record* record) {
    if (window != NULL_WIN) gui_close_print_window(window);
    if (record != nullptr) gui_free_print_record(record);
}

int start_report_page(report_job& job, GUI_POINT* position) {
    if (!print_page_header(job.window, job.record, job.title, job.hierarchy_name, job.page, &job.metrics)) return 1;
    *position = GUI_POINT{3 * job.metrics.line_height, 0};
    return 0;
}

int end_report_page(WINDOW window, gui_print_record*, int* page) {
    if (!gui_end_page(window)) {
        gui_close_print_window(window);
        return 1;
    }
    ++*page;
    return 0;
}

int next_report_page(report_job& job, GUI_POINT* position) {
    if (job.first_page) {
        job.first_page = false;
    } else if (end_report_page(job.window, job.record, &job.page) != 0) {
        job.window = NULL_WIN;   // closed with the page that failed
        return 1;
    }
    return start_report_page(job, position);
}

int report_line_feed(GUI_POINT* position, int lines, report_job& job) {
    if (position->v >= job.metrics.usable_height) return next_report_page(job, position);
    position->v += lines * job.metrics.line_height;
    return 0;
}

void print_text_run(WINDOW window, const char* text, const page_metrics& metrics, GUI_POINT* position) {
    const int length = static_cast<int>(std::strlen(text));
    gui_draw_text(window, position->h, position->v, text, length);
    position->h += length * metrics.char_width;
}

int print_text_line(const char* text, report_job& job, GUI_POINT* position) {
    print_text_run(job.window, text, job.metrics, position);
    const int ended = report_line_feed(position, 1, job);
    position->h = 0;
    return ended;
}

int print_empty_line(report_job& job, GUI_POINT* position) { return print_text_line("", job, position); }

int print_underlined_line(const char* text, report_job& job, GUI_POINT* position) {
    print_underlined_text(job.window, text, *position, &job.metrics);
    return print_empty_line(job, position) != 0 ? 2 : 0;
}

void print_underlined_run(WINDOW window, const char* text, GUI_POINT* position, const page_metrics& metrics) {
    print_underlined_text(window, text, *position, &metrics);
    position->h += static_cast<int>(std::strlen(text)) * metrics.char_width;
}

void print_underlined_run_spaced(WINDOW window, const char* text, GUI_POINT* position, const page_metrics& metrics) {
    print_underlined_run(window, text, position, metrics);
    position->h += 2 * metrics.char_width;
}
