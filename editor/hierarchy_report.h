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
