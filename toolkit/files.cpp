// Directory and file services: directory records, the current directory and
// its saved copies, directory listings and the file chooser.
#include <dirent.h>
#include <fnmatch.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "toolkit/core.h"
#include "toolkit/gui.h"

using namespace toolkit::core;

namespace {

// Copies at most size - 1 bytes and always terminates: "abcdef" into size 4 gives "abc". Without a
// buffer or room nothing is written.
void copy_text(char* dest, int size, const std::string& text) {
  if (!dest || size <= 0) return;
  size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
  std::memcpy(dest, text.data(), n);
  dest[n] = '\0';
}

// An empty result means that the directory could not be determined; callers test for it.
std::string current_dir() {
  char buf[4096];
  if (!getcwd(buf, sizeof buf)) return {};
  return buf;
}

// stat follows symbolic links, so a link to a directory counts as one; a path that cannot be
// examined does not.
bool is_directory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

// Trailing separators are dropped, though a lone "/" stays. realpath then makes the path absolute
// and fails if it does not exist. On failure dir is left untouched.
bool gui_path_to_dir(const char* path, gui_dir* dir) {
  if (!path || !dir) return false;
  std::string p = path;
  while (p.size() > 1 && (p.back() == '/' || p.back() == '\\')) p.pop_back();
  if (p.empty()) return false;
  char resolved[4096];
  if (!realpath(p.c_str(), resolved)) return false;
  if (!is_directory(resolved)) return false;
  // Too long a path is refused, because copy_text would cut it to a different one.
  if (std::strlen(resolved) >= sizeof dir->path) return false;
  copy_text(dir->path, sizeof dir->path, resolved);
  return true;
}

char* gui_dir_to_path(const gui_dir* dir, char* buf, int size) {
  copy_text(buf, size, dir ? dir->path : "");
  return buf;
}

bool gui_get_current_dir(gui_dir* dir) {
  if (!dir) return false;
  std::string cwd = current_dir();
  if (cwd.empty() || cwd.size() >= sizeof dir->path) return false;
  copy_text(dir->path, sizeof dir->path, cwd);
  return true;
}

bool gui_set_current_dir(const gui_dir* dir) {
  if (!dir || !dir->path[0]) return false;
  return chdir(dir->path) == 0;
}

// Pushes an entry even when the directory is unknown, so that saves and restores stay paired; the
// restore skips an empty one.
void gui_save_dir() { S().saved_dirs.push_back(current_dir()); }

void gui_restore_dir() {
  auto& saved = S().saved_dirs;
  if (saved.empty()) return;
  std::string dir = saved.back();
  saved.pop_back();
  if (!dir.empty() && chdir(dir.c_str()) != 0) {
    // The saved directory went away meanwhile; the current one stays.
  }
}

// The caller owns the list and frees it with gui_slist_free. It is never null, only empty when the
// directory cannot be read.
gui_slist* gui_list_dir(const char* file_type, const char* pattern, int /*flag*/) {
  auto* list = new gui_slist();
  bool directories = file_type && std::strcmp(file_type, GUI_LIST_DIRECTORIES) == 0;
  std::string type = (file_type && !directories) ? file_type : "";
  std::string pat = pattern ? pattern : "";
  DIR* d = opendir(".");
  if (!d) return list;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    bool is_dir = is_directory(name);
    // Keeps either directories or everything else, never both.
    if (directories != is_dir) continue;
    if (!directories && !type.empty()) {
      size_t dot = name.rfind('.');
      // Only the part after the last dot counts, in either case: "A.TAR.GZ" matches "gz" but not
      // "tar.gz".
      if (dot == std::string::npos || strcasecmp(name.c_str() + dot + 1, type.c_str()) != 0)
        continue;
    }
    if (!pat.empty() && fnmatch(pat.c_str(), name.c_str(), 0) != 0) continue;
    list->items.push_back(name);
  }
  closedir(d);
  // readdir gives no particular order; this one is by bytes, capitals before small letters.
  std::sort(list->items.begin(), list->items.end());
  return list;
}

void gui_slist_free(gui_slist* list) { delete list; }

int gui_slist_count(const gui_slist* list) {
  return list ? static_cast<int>(list->items.size()) : 0;
}

// The text belongs to the list and is valid only while the list is.
const char* gui_slist_text(const gui_slist* list, int index) {
  if (!list || index < 0 || index >= static_cast<int>(list->items.size())) return nullptr;
  return list->items[static_cast<size_t>(index)].c_str();
}

int gui_ask_open_file(gui_file_spec* spec, const char* prompt) {
  if (!spec) return FILE_RESULT_BAD;
  S().box_depth++;
  int result = B().ask_open_file(spec, prompt ? prompt : "");
  box_closed();
  return result;
}
