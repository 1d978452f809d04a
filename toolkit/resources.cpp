// The program's resources as the toolkit serves them (menubars,
// accelerator tables, about boxes: the program adds them), menu trees, and
// the toolkit's own help box.
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "toolkit/core.h"
#include "toolkit/gui.h"

namespace toolkit::core {
namespace {

struct AcceleratorTable {
  int menubar_rid = 0;
  std::vector<gui_accelerator> keys;
};

// The program's resources.  They outlive a reset of the core, as a
// program's resource script does.
struct Resources {
  std::map<int, std::vector<gui_menu_resource>> menubars;  // texts owned by `texts`
  std::map<int, AcceleratorTable> accelerators;
  std::map<int, std::string> about_boxes;
  std::deque<std::string> texts;
};
Resources& R() {
  static Resources r;
  return r;
}

gui_menu_item* build_menubar(const std::vector<gui_menu_resource>& rows) {
  size_t tops = 0;
  for (const auto& s : rows) tops += s.level == 0;
  auto* bar = static_cast<gui_menu_item*>(mem_alloc_retry(sizeof(gui_menu_item) * (tops + 1)));
  size_t t = 0;
  const size_t n_rows = rows.size();
  for (size_t i = 0; i < n_rows;) {
    if (rows[i].level != 0) {  // an item before the first menu has no menu to go into
      ++i;
      continue;
    }
    gui_menu_item& top = bar[t++];
    top.tag = rows[i].tag;
    top.text = rows[i].text ? mem_strdup(rows[i].text) : nullptr;
    top.flags = rows[i].flags;
    size_t first = ++i;
    while (i < n_rows && rows[i].level != 0) ++i;
    size_t n = i - first;
    top.child = static_cast<gui_menu_item*>(mem_alloc_retry(sizeof(gui_menu_item) * (n + 1)));
    for (size_t k = 0; k < n; ++k) {
      const gui_menu_resource& s = rows[first + k];
      top.child[k].tag = s.tag;
      top.child[k].text = s.text ? mem_strdup(s.text) : nullptr;
      top.child[k].flags = s.flags;
    }
  }
  return bar;
}

}  // namespace

gui_menu_item* copy_menu(const gui_menu_item* items) {
  if (!items) return nullptr;
  size_t n = 0;
  while (items[n].tag != 0) ++n;
  auto* copy = static_cast<gui_menu_item*>(mem_alloc_retry(sizeof(gui_menu_item) * (n + 1)));
  for (size_t i = 0; i < n; ++i) {
    copy[i].tag = items[i].tag;
    copy[i].text = items[i].text ? mem_strdup(items[i].text) : nullptr;
    copy[i].flags = items[i].flags;
    copy[i].child = copy_menu(items[i].child);
  }
  return copy;
}

gui_menu_item* find_menu_item(gui_menu_item* items, int tag) {
  if (!items) return nullptr;
  for (size_t i = 0; items[i].tag != 0; ++i) {
    if (items[i].tag == tag && !(items[i].flags & MENU_SEPARATOR)) return &items[i];
    if (gui_menu_item* found = find_menu_item(items[i].child, tag)) return found;
  }
  return nullptr;
}

// F1 is Help Contents in every window; the program's accelerator tables
// serve the windows of their menubar with Control and a letter.
bool accelerator_for(const Window& w, int code, Modifiers mods, int* tag) {
  if (code == K_F1 && !mods.control && !mods.alt) {
    *tag = MENU_HELP_CONTENTS;
    return true;
  }
  if (!mods.control || mods.alt || w.menubar_rid == 0) return false;
  // Control and a letter come as the letter or as its control code.
  int letter = code >= 1 && code <= 26 ? code + 'A' - 1 : (code >= 'a' && code <= 'z' ? code - 'a' + 'A' : code);
  for (const auto& [rid, table] : R().accelerators) {
    if (table.menubar_rid != w.menubar_rid) continue;
    for (const gui_accelerator& k : table.keys) {
      if (k.letter == letter) {
        *tag = k.tag;
        return true;
      }
    }
  }
  return false;
}

std::string about_text(int rid) {
  auto it = R().about_boxes.find(rid);
  return it == R().about_boxes.end() ? std::string() : it->second;
}

std::string help_text() {
  std::string text = "Help Contents\n\nOpen windows:\n";
  for (WINDOW w : S().z) {
    Window* win = find_window(w);
    if (!win || !win->visible || win->is_print || win->type == W_CHILD) continue;
    text += "  " + (win->title.empty() ? std::string("(untitled)") : win->title) + "\n";
  }
  text +=
      // One key a line, "key: what it does": the box's font is proportional,
      // so columns would not line up.
      "\nKeys:\n"
      "  Tab, Shift+Tab: the next, the previous field\n"
      "  Enter: the default button; the choice in a pick list\n"
      "  Escape: closes a dialog or a pick list\n"
      "  Up, Down: move in a pick list\n"
      "  Ctrl+X, Ctrl+C, Ctrl+V: cut, copy, paste\n"
      "  F1: this help";
  return text;
}

}  // namespace toolkit::core

void gui_add_menubar_resource(int rid, const gui_menu_resource* items, size_t count) {
  using namespace toolkit::core;
  std::vector<gui_menu_resource> rows(items, items + count);
  for (gui_menu_resource& item : rows) {
    if (item.text) item.text = R().texts.emplace_back(item.text).c_str();
  }
  R().menubars[rid] = std::move(rows);
}

void gui_add_accelerator_resource(int rid, int menubar_rid, const gui_accelerator* keys, size_t count) {
  using namespace toolkit::core;
  AcceleratorTable table;
  table.menubar_rid = menubar_rid;
  for (size_t i = 0; i < count; ++i) {
    gui_accelerator k = keys[i];
    if (k.letter >= 'a' && k.letter <= 'z') k.letter = k.letter - 'a' + 'A';
    table.keys.push_back(k);
  }
  R().accelerators[rid] = std::move(table);
}

void gui_add_about_resource(int rid, const char* text) { toolkit::core::R().about_boxes[rid] = text ? text : ""; }

gui_menu_item* gui_load_menubar(int rid) {
  using namespace toolkit::core;
  auto it = R().menubars.find(rid);
  return it == R().menubars.end() ? nullptr : build_menubar(it->second);
}

void gui_free_menu_item(gui_menu_item* item) {
  if (!item) return;
  mem_free(item->text);
  item->text = nullptr;
  if (item->child) {
    for (size_t i = 0; item->child[i].tag != 0; ++i) gui_free_menu_item(&item->child[i]);
    mem_free(item->child);
    item->child = nullptr;
  }
}

void gui_free_menubar(gui_menu_item* tree) {
  if (!tree) return;
  for (size_t i = 0; tree[i].tag != 0; ++i) gui_free_menu_item(&tree[i]);
  mem_free(tree);
}
