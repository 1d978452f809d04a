// The PDF print device (cairo).
#include "toolkit/print_pdf.h"

#include "toolkit/latin1.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace toolkit {
namespace {

// Cairo takes each channel as a fraction from 0 to 1, so the packed value is split into bytes:
// 0xFF8000 becomes 1.0, 0.502, 0.0.
void set_colour(cairo_t* cr, gui_color c) {
  uint32_t rgb = gui_color_rgb(c);
  cairo_set_source_rgb(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0);
}

// The file a job writes until it has succeeded: a temporary created
// exclusively in the chosen file's folder (so that the rename that puts it
// in place stays on one file system), removed unless it is published.  The
// chosen file, when there is one, stays whole until then.
class PendingFile {
 public:
  // nullptr when the folder does not allow the temporary.
  static std::unique_ptr<PendingFile> create(const std::string& path) {
    std::string target = path;
    // A link stays a link: its file is the one replaced.
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      char resolved[PATH_MAX];
      if (::realpath(path.c_str(), resolved)) target = resolved;
    }
    const size_t slash = target.rfind('/');
    // The slash stays with the folder, so "out/report.pdf" gives "out/.report.pdf.XXXXXX"; a bare
    // name has an empty folder and its temporary lands in the current directory.
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    // The temporary's name is as long as the folder allows: a chosen name
    // near the limit gives it only a part of its name.
    constexpr size_t kNameMost = NAME_MAX - 8;   // "." + base + ".XXXXXX"
    if (base.size() > kNameMost) base.resize(kNameMost);
    std::string temp = folder + "." + base + ".XXXXXX";
    // mkostemp writes the final name over the X's in place, so from here on temp holds the real
    // name that the unlink and the rename need.
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return nullptr;
    // The new file gets the mode of the one it replaces, or that of a file
    // made afresh (mkostemp makes it private).
    mode_t mode;
    if (::stat(target.c_str(), &st) == 0) {
      mode = st.st_mode & 07777;
    } else {
      const mode_t mask = ::umask(0);
      ::umask(mask);
      // The mask can only be read by setting it, hence the two calls above. A mask of 022 gives
      // 0666 & ~022 = 0644.
      mode = 0666 & ~mask;
    }
    if (::fchmod(fd, mode) != 0) {
      ::close(fd);
      ::unlink(temp.c_str());
      return nullptr;
    }
    return std::unique_ptr<PendingFile>(new PendingFile(std::move(target), std::move(temp), fd));
  }
  // Dropping the object at any point before publish abandons the output: the descriptor is closed
  // if still open and the temporary is deleted. After publish the temporary's name has been
  // renamed away, so there is nothing to remove.
  ~PendingFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!published_) ::unlink(temp_.c_str());
  }

  // Cairo's stream callback; closure is the PendingFile given to
  // cairo_pdf_surface_create_for_stream. One write may take only part of the data, so it loops
  // until all is gone. A failure is kept in failed_ as well as reported to cairo, so close and
  // publish refuse later even if the status is lost on the way.
  static cairo_status_t write(void* closure, const unsigned char* data, unsigned int length) {
    auto* file = static_cast<PendingFile*>(closure);
    while (length > 0) {
      const ssize_t n = file->fd_ < 0 ? -1 : ::write(file->fd_, data, length);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        file->failed_ = true;
        return CAIRO_STATUS_WRITE_ERROR;
      }
      data += n;
      length -= static_cast<unsigned int>(n);
    }
    return CAIRO_STATUS_SUCCESS;
  }

  // Everything written is on disk and the file is closed; false on any failure.
  bool close() {
    // A repeated call touches nothing and gives the earlier result again.
    if (fd_ < 0) return !failed_;
    if (::fsync(fd_) != 0) failed_ = true;
    if (::close(fd_) != 0) failed_ = true;
    // Cleared even when close failed, so the destructor does not close the same number a second
    // time.
    fd_ = -1;
    return !failed_;
  }
  // The closed file takes the chosen file's place.
  bool publish() {
    // Needs a successful close first: an open descriptor means the data has not been synced yet.
    // The rename swaps the whole file in one step, so a reader of the target sees the old contents
    // or the new ones, not a mixture.
    if (failed_ || fd_ >= 0 || ::rename(temp_.c_str(), target_.c_str()) != 0) return false;
    published_ = true;
    return true;
  }

 private:
  PendingFile(std::string target, std::string temp, int fd)
      : target_(std::move(target)), temp_(std::move(temp)), fd_(fd) {}
  std::string target_, temp_;
  int fd_;
  bool failed_ = false;
  bool published_ = false;
};

class PdfPrintDevice : public PrintDevice {
 public:
  PdfPrintDevice(std::unique_ptr<PendingFile> file, cairo_surface_t* surface, cairo_t* cr, double page_w_pt,
                 double page_h_pt, const gui_print_record& rec)
      : file_(std::move(file)), surface_(surface), cr_(cr), rec_(rec) {
    // A dpi of zero or less falls back to 300, which keeps the divisions in set_transform valid.
    // It must be set before the sizes and the transform are worked out.
    dpi_ = rec.dpi > 0 ? rec.dpi : 300;
    double printable_w_pt = page_w_pt - 2.0 * rec.margin_points;
    double printable_h_pt = page_h_pt - 2.0 * rec.margin_points;
    // Points to pixels, rounded down so the area does not pass the margin: Letter with a 36 point
    // margin leaves 540 points, and 540 * 300 / 72 = 2250 pixels.
    width_px_ = static_cast<int>(printable_w_pt * dpi_ / 72.0);
    height_px_ = static_cast<int>(printable_h_pt * dpi_ / 72.0);
    set_transform();
  }
  ~PdfPrintDevice() override {
    if (cr_) cairo_destroy(cr_);
    if (surface_) cairo_surface_destroy(surface_);
  }

  int printable_width() override { return width_px_; }
  int printable_height() override { return height_px_; }

  // Measured under the page transform, so the results are in device pixels, the same unit the
  // drawing coordinates use.
  GUI_FONT_METRICS font_metrics(const GUI_FONT& font) override {
    select(font);
    cairo_font_extents_t fe;
    cairo_font_extents(cr_, &fe);
    GUI_FONT_METRICS m;
    m.ascent = static_cast<int>(std::lround(fe.ascent));
    m.descent = static_cast<int>(std::lround(fe.descent));
    // Clamped because a font's line height may be smaller than its ascent plus descent.
    m.leading = std::max(0, static_cast<int>(std::lround(fe.height - fe.ascent - fe.descent)));
    return m;
  }

  int text_width(const GUI_FONT& font, const std::string& text) override {
    select(font);
    cairo_text_extents_t te;
    cairo_text_extents(cr_, latin1_to_utf8(text).c_str(), &te);
    return static_cast<int>(std::lround(te.x_advance));
  }

  bool begin_page() override {
    set_transform();
    page_open_ = true;
    return ok();
  }

  bool end_page() override {
    // Without an open page nothing is emitted, so a stray or repeated call adds no blank page.
    if (page_open_) cairo_show_page(cr_);
    page_open_ = false;
    return ok();
  }

  void draw(const DrawOp& op) override {
    const GUI_DRAW_TOOLS& t = op.tools;
    switch (op.kind) {
      case DrawKind::Line: {
        if (t.pen.pattern == PAT_HOLLOW) return;
        set_colour(cr_, t.pen.color);
        // A width of 0 still gives a visible line of one device pixel.
        cairo_set_line_width(cr_, std::max(1, t.pen.width));
        cairo_move_to(cr_, op.from.h, op.from.v);
        cairo_line_to(cr_, op.to.h, op.to.v);
        cairo_stroke(cr_);
        if (op.arrow) arrowhead(op);
        return;
      }
      case DrawKind::Rect: {
        double x = op.rect.left, y = op.rect.top;
        double w = op.rect.right - op.rect.left, h = op.rect.bottom - op.rect.top;
        // Fill before outline: the stroke is centred on the edge, and a later fill would cover its
        // inner half.
        if (t.brush.pattern != PAT_HOLLOW) {
          set_colour(cr_, t.brush.color);
          cairo_rectangle(cr_, x, y, w, h);
          cairo_fill(cr_);
        }
        if (t.pen.pattern != PAT_HOLLOW) {
          set_colour(cr_, t.pen.color);
          cairo_set_line_width(cr_, std::max(1, t.pen.width));
          cairo_rectangle(cr_, x, y, w, h);
          cairo_stroke(cr_);
        }
        return;
      }
      case DrawKind::Text: {
        select(op.font);
        std::string text = latin1_to_utf8(op.text);
        if (t.opaque_text) {
          cairo_font_extents_t fe;
          cairo_font_extents(cr_, &fe);
          cairo_text_extents_t te;
          cairo_text_extents(cr_, text.c_str(), &te);
          set_colour(cr_, t.back_color);
          // The text position is on the baseline, so the background starts one ascent above it and
          // reaches down to the descent.
          cairo_rectangle(cr_, op.from.h, op.from.v - fe.ascent, te.x_advance, fe.ascent + fe.descent);
          cairo_fill(cr_);
        }
        set_colour(cr_, t.fore_color);
        cairo_move_to(cr_, op.from.h, op.from.v);
        cairo_show_text(cr_, text.c_str());
        return;
      }
      case DrawKind::Icon:
      case DrawKind::ClearAll:
        return;
    }
  }

  bool finish() override {
    // Closing the print window finishes the device and commit calls finish again, so the first
    // result is kept and returned.
    if (finished_) return finished_ok_;
    if (page_open_) end_page();
    // This makes cairo write out the rest of the PDF through PendingFile::write, so it has to come
    // before the file is closed and before the status is judged.
    cairo_surface_finish(surface_);
    finished_ = true;
    finished_ok_ = ok() && file_->close();
    return finished_ok_;
  }

  bool commit() override { return finish() && file_->publish(); }

 private:
  bool ok() const {
    return cairo_status(cr_) == CAIRO_STATUS_SUCCESS &&
           cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS;
  }

  void set_transform() {
    // Starting from identity keeps the margin and scale from piling up when begin_page calls this
    // for each page.
    cairo_identity_matrix(cr_);
    cairo_translate(cr_, rec_.margin_points, rec_.margin_points);
    cairo_scale(cr_, 72.0 / dpi_, 72.0 / dpi_);
  }

  void select(const GUI_FONT& font) {
    const char* face = font.family == 1 ? "DejaVu Sans Mono" : "DejaVu Sans";
    cairo_select_font_face(cr_, face, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    // The size is in pixels, which the transform scales back: 12 points at 300 dpi is 50 pixels,
    // and 50 * 0.24 = 12 points on paper.
    cairo_set_font_size(cr_, std::max(1, font.size) * dpi_ / 72.0);
  }

  // An open arrowhead at the line's start, pointing away from its end.
  void arrowhead(const DrawOp& op) {
    double dx = op.from.h - op.to.h, dy = op.from.v - op.to.v;
    double len = std::sqrt(dx * dx + dy * dy);
    // A line of no length has no direction, and dividing by its length would fail.
    if (len <= 0) return;
    dx /= len;
    dy /= len;
    double size = dpi_ / 24.0;  // 3 points
    double back_x = op.from.h - dx * size, back_y = op.from.v - dy * size;
    // The two barbs sit half of size to either side of the line. At 300 dpi size is 12.5, so a
    // line from (100, 50) to (0, 50) gets barbs at (87.5, 56.25) and (87.5, 43.75) with the tip at
    // (100, 50). Colour and width are those the line has just set.
    cairo_move_to(cr_, back_x - dy * size / 2, back_y + dx * size / 2);
    cairo_line_to(cr_, op.from.h, op.from.v);
    cairo_line_to(cr_, back_x + dy * size / 2, back_y - dx * size / 2);
    cairo_stroke(cr_);
  }

  // Destroyed after the surface, which may still write into it.
  std::unique_ptr<PendingFile> file_;
  cairo_surface_t* surface_;
  cairo_t* cr_;
  gui_print_record rec_;
  int dpi_ = 300;
  int width_px_ = 0;
  int height_px_ = 0;
  bool page_open_ = false;
  bool finished_ = false;
  bool finished_ok_ = false;
};

}  // namespace

std::unique_ptr<PrintDevice> make_pdf_print_device(const std::string& path, const gui_print_record& rec) {
  // A4 unless the paper is "Letter" in any case; other names also get A4.
  double w = 595, h = 842;
  if (strcasecmp(rec.paper, "Letter") == 0) {
    w = 612;
    h = 792;
  }
  if (rec.landscape) std::swap(w, h);
  std::unique_ptr<PendingFile> file = PendingFile::create(path);
  if (!file) return nullptr;
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(PendingFile::write, file.get(), w, h);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  cairo_t* cr = cairo_create(surface);
  // Moving the unique_ptr leaves the PendingFile at the same address, so the closure pointer cairo
  // holds stays valid.
  return std::make_unique<PdfPrintDevice>(std::move(file), surface, cr, w, h, rec);
}

// gui_open_print_window calls this factory with the job's path; a null device marks the job as
// failed.
void print_pdf_install() {
  set_print_device_factory([](const std::string& path, const gui_print_record& rec) {
    return make_pdf_print_device(path, rec);
  });
}

}  // namespace toolkit
