// The printed hierarchy report: the open hierarchy in four parts, each on
// pages of its own (header information, segment overview with the loop
// brackets, segment detail with elements and components, legend), every
// page under the same page header.  It runs as the procedure of a print job
// from the hierarchy windows' Print command:
//
//     if (!gui_print_job(print_hierarchy_report, name)) gui_error("Printing failed.");
#pragma once

#include "engine/engine.h"
#include "toolkit/gui.h"

// Measures of the page for the report font, in printer pixels.
struct page_metrics {
    int usable_width;    // columns x character width - character width
    int usable_height;   // lines x line height - line height
    int columns;         // printable width / character width
    int lines;           // printable height / line height
    int line_height;     // leading + ascent + descent
    int char_width;      // width of "h"
    int leading;
    int ascent;
    int descent;
};

// The print-job procedure: 1 when the report was printed, 0 when it could
// not be (no print window, a page too small for the report, or the job
// ended during the header or overview pages).
int print_hierarchy_report();

int measure_page(WINDOW win, page_metrics* metrics);
// Begins a page and draws its header; 0 when the print job has ended.
int print_page_header(WINDOW win, gui_print_record* rec, const char* title, const char* hierarchy_name,
                      int page_number, const page_metrics* metrics);
void print_centred_title(WINDOW win, const char* text, int line, const page_metrics* metrics, int underline);
void print_underlined_text(WINDOW win, const char* text, GUI_POINT at, const page_metrics* metrics);

// "%1.7ld"-style counts shown with their leading zeros blanked (all but the
// last character); a negative count keeps its zeros ("-0000001").
void blank_leading_zeros(char* text);

// ---- Line-by-line printing ------------------------------------------------
// A print job written line by line from the top of each page (line 3, below
// the page header) down to the usable height, where a new page starts by
// itself.  A job runs inside a print-job procedure:
//
//     report_job job;
//     job.title = "Orders";
//     if (open_report_job(&job.window, &job.record, &job.page, &job.metrics, job.title, 10) != 0) return 0;
//     GUI_POINT at{};
//     int ended = next_report_page(job, &at);               // page 1
//     if (!ended) ended = print_text_line("first line", job, &at);
//     ...
//     if (!ended) end_report_page(job.window, job.record, &job.page);
//     close_report_job(job.window, job.record);
//
// The functions that may start a page return 0 to go on and nonzero once
// the job has ended (the page could not be printed).
struct report_job {
    WINDOW window = NULL_WIN;
    gui_print_record* record = nullptr;
    int page = 1;
    page_metrics metrics{};
    const char* title = "";            // centred in every page header
    const char* hierarchy_name = "";   // right-aligned in every page header
    bool first_page = true;            // the first next_report_page ends no page
};

// Page 1, the print record and window, the drawing tools and the fixed-pitch
// font of `font_size` points, and the page's measures: 0; 3 when no print
// record can be had, 1 when no print window can be opened (the record is
// freed again).
int open_report_job(WINDOW* window, gui_print_record** record, int* page, page_metrics* metrics,
                    const char* title, int font_size);
// Closes the window and frees the record, each when given.
void close_report_job(WINDOW window, gui_print_record* record);
// The page header, then the position at the start of line 3: 0, or 1 when
// the header found the job ended.
int start_report_page(report_job& job, GUI_POINT* position);
// Ends the page and counts it: 0; 1 when the page could not be printed,
// after closing the window.
int end_report_page(WINDOW window, gui_print_record* record, int* page);
// The first call starts the first page; every later one ends the page
// before it starts the next.
int next_report_page(report_job& job, GUI_POINT* position);
// Past the usable height a new page, else `lines` lines further down.
int report_line_feed(GUI_POINT* position, int lines, report_job& job);
// The text at the position; x moves on by its characters.
void print_text_run(WINDOW window, const char* text, const page_metrics& metrics, GUI_POINT* position);
// The text at the position, a line feed, and x back to the left edge.
int print_text_line(const char* text, report_job& job, GUI_POINT* position);
int print_empty_line(report_job& job, GUI_POINT* position);
// The text underlined, then an empty line: 0, or 2 when a new page failed.
int print_underlined_line(const char* text, report_job& job, GUI_POINT* position);
// The text underlined at the position; x moves on by its characters (and
// two more for the spaced form).
void print_underlined_run(WINDOW window, const char* text, GUI_POINT* position, const page_metrics& metrics);
void print_underlined_run_spaced(WINDOW window, const char* text, GUI_POINT* position, const page_metrics& metrics);
