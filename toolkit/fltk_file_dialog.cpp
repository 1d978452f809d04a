// The file dialog: the files of a folder in a list and the file's name in a
// plain field.  What is typed there stays exactly as typed (no completion
// from the folder), and a relative name is taken in the folder shown.  Enter
// or OK gives the path; a folder's name (or a double click on one) opens
// that folder instead.
#include <FL/Enumerations.H>
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_File_Browser.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Return_Button.H>
#include <FL/filename.H>

#include <cstring>
#include <optional>
#include <string>

#include "toolkit/fltk_internal.h"

namespace toolkit::fltk {
namespace {

struct FileDialog {
  Fl_Double_Window* window = nullptr;
  Fl_Box* folder_label = nullptr;
  Fl_File_Browser* files = nullptr;
  Fl_Input* name = nullptr;
  std::string folder;
  std::string pattern;
  std::string folder_text;
  std::optional<std::string> answer;
  bool done = false;
};

std::string joined_path(const std::string& folder, const std::string& name) {
  if (!name.empty() && name[0] == '/') return name;
  if (folder.empty() || folder == ".") return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

bool is_folder(const std::string& path) { return !path.empty() && fl_filename_isdir(path.c_str()); }

void show_folder(FileDialog& d, const std::string& folder) {
  char absolute[FL_PATH_MAX];
  fl_filename_absolute(absolute, sizeof absolute, folder.c_str());
  d.folder = absolute;
  while (d.folder.size() > 1 && d.folder.back() == '/') d.folder.pop_back();
  d.folder_text = "Folder: " + d.folder;
  d.folder_label->label(d.folder_text.c_str());
  d.files->filter(d.pattern.c_str());
  d.files->load(d.folder.c_str());
  // The entry for the folder itself is left out; "../" goes up.
  for (int line = d.files->size(); line >= 1; --line) {
    const char* t = d.files->text(line);
    if (t && std::strcmp(t, "./") == 0) d.files->remove(line);
  }
}

void accept_file_name(FileDialog& d) {
  std::string typed = d.name->value();
  if (typed.empty()) return;
  std::string path = joined_path(d.folder, typed);
  if (is_folder(path)) {
    show_folder(d, path);
    d.name->value("");
    return;
  }
  d.answer = path;
  d.done = true;
}

}  // namespace

std::optional<std::string> run_file_dialog(const std::string& title, const std::string& folder,
                                           const std::string& pattern, const std::string& proposed) {
  FileDialog d;
  d.pattern = pattern.empty() ? "*" : pattern;
  Fl_Double_Window window(520, 400, title.c_str());
  window.box(FL_UP_BOX);  // its edge shows also where no window manager frames it
  d.window = &window;
  d.folder_label = new Fl_Box(10, 8, 500, 22);
  d.folder_label->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
  d.files = new Fl_File_Browser(10, 32, 500, 270);
  d.files->type(FL_HOLD_BROWSER);
  d.files->iconsize(0);
  d.files->callback(
      [](Fl_Widget*, void* data) {
        auto* dlg = static_cast<FileDialog*>(data);
        int line = dlg->files->value();
        const char* t = line > 0 ? dlg->files->text(line) : nullptr;
        if (!t) return;
        std::string entry = t;
        bool folder_entry = !entry.empty() && entry.back() == '/';
        if (folder_entry) {
          if (Fl::event_clicks() > 0 || Fl::event_key() == FL_Enter) {
            Fl::event_clicks(0);
            show_folder(*dlg, joined_path(dlg->folder, entry));
          }
          return;
        }
        dlg->name->value(entry.c_str());
        if (Fl::event_clicks() > 0) {
          Fl::event_clicks(0);
          accept_file_name(*dlg);
        }
      },
      &d);
  auto* label = new Fl_Box(10, 312, 80, 25, "File name:");
  label->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
  d.name = new Fl_Input(90, 312, 420, 25);
  auto* ok = new Fl_Return_Button(300, 360, 100, 28, "OK");
  ok->callback([](Fl_Widget*, void* data) { accept_file_name(*static_cast<FileDialog*>(data)); }, &d);
  auto* cancel = new Fl_Button(410, 360, 100, 28, "Cancel");
  cancel->callback([](Fl_Widget*, void* data) { static_cast<FileDialog*>(data)->done = true; }, &d);
  window.end();
  window.set_modal();
  window.callback([](Fl_Widget*, void* data) { static_cast<FileDialog*>(data)->done = true; }, &d);
  show_folder(d, folder.empty() ? "." : folder);
  d.name->value(proposed.c_str());
  place_above_centre(window);
  own_next_box_by_topmost_window();
  window.show();
  // The proposed name is selected: what is typed replaces it.
  Fl::focus(d.name);
  d.name->position(d.name->size(), 0);
  while (!d.done && window.shown()) Fl::wait();
  window.hide();
  Fl::flush();
  return d.answer;
}

}  // namespace toolkit::fltk
