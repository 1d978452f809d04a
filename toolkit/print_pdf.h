// The PDF print device: print jobs render their pages into a PDF file with
// cairo.  print_pdf_install makes it the device of every later print job.
//
// Geometry: the page (A4 595 x 842 points, Letter 612 x 792; turned for
// landscape) less the record's margin on every side is the printable area;
// device pixels are the record's dpi (300 by default), so a printable area
// of 523 x 770 points is 2179 x 3208 pixels.  Font family 1 is a fixed-pitch
// face ("DejaVu Sans Mono"), every other family the sans face; sizes are
// points.
//
// The pages go to a temporary file beside the chosen one; only the commit
// of a job that succeeded renames it over the chosen file, so a failed or
// abandoned job leaves that file as it was (or absent) and no temporary.
#pragma once

#include <memory>
#include <string>

#include "toolkit/backend.h"

namespace toolkit {

void print_pdf_install();
// A device for `path` (for tests and for callers that print without a
// job: they call finish, then commit); nullptr when its temporary file
// cannot be made beside `path`.
std::unique_ptr<PrintDevice> make_pdf_print_device(const std::string& path, const gui_print_record& rec);

}  // namespace toolkit
