// LATTIKO: the windowed hierarchy editor.  It needs a display; without one
// it says so and ends.
#include <cstdio>

#include "editor/app.h"

#if LATTIKO_HAS_FLTK
#include "toolkit/fltk_backend.h"
#endif
#if LATTIKO_HAS_PDF
#include "toolkit/print_pdf.h"
#endif

int main(int argc, char** argv) {
#if LATTIKO_HAS_FLTK
    // One connection, kept: a probe that connected and hung up first could
    // make a display without other clients reset under the real connect.
    if (!toolkit::fltk_backend_install()) {
        std::fprintf(stderr, "lattiko: no display is available, so the editor cannot open its windows.\n");
        return 1;
    }
#if LATTIKO_HAS_PDF
    toolkit::print_pdf_install();
#endif
    return app_main(argc, argv);
#else
    (void)argc;
    (void)argv;
    std::fprintf(stderr,
                 "lattiko: this build has no on-screen toolkit backend, so the editor cannot open its windows.\n");
    return 1;
#endif
}
