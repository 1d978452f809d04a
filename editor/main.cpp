// LATTIKO: the windowed hierarchy editor.  It needs a display; without one
// it says so and ends.
#include <cstdio>

#include "editor/app.h"
#include "toolkit/fltk_backend.h"
#include "toolkit/print_pdf.h"

int main(int argc, char** argv) {
    // One connection, kept: a probe that connected and hung up first could
    // make a display without other clients reset under the real connect.
    if (!toolkit::fltk_backend_install()) {
        std::fprintf(stderr, "lattiko: no display is available, so the editor cannot open its windows.\n");
        return 1;
    }
    toolkit::print_pdf_install();
    return app_main(argc, argv);
}
