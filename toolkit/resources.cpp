// The program's resources as the toolkit serves them: menubars 1200 (the
// task window) and 1250 (the hierarchy windows), accelerator table 9001 and
// the about box 1050; the toolkit's own help box.
#include <cstring>
#include <string>

#include "toolkit/core.h"
#include "toolkit/gui.h"

namespace toolkit::core {
namespace {

struct ItemSpec {
  int level;  // 0 top-level menu, 1 item of the menu above
  int16_t tag;
  const char* text;  // NULL: separator
  uint8_t flags;
};

constexpr uint8_t ON = MENU_ENABLED;
constexpr uint8_t OFF = 0;

// Separators get their own tags (never delivered) so that every item of a
// menu has a distinct tag.
const ItemSpec kTaskMenubar[] = {
    {0, 1210, "&File", ON},
    {1, 1211, "&New", ON},
    {1, 1212, "&Open", ON},
    {1, 1213, "&Close", OFF},
    {1, 1214, "&Save", OFF},
    {1, 1215, "S&ave As", OFF},
    {1, 1201, nullptr, MENU_SEPARATOR},
    {1, 1216, "&Import Hierarchy", ON},
    {1, 1217, "Ex&port Hierarchy", ON},
    {1, 1202, nullptr, MENU_SEPARATOR},
    {1, 1218, "E&xit", ON},
    {0, 1220, "&Edit", ON},
    {1, 1221, "Cu&t", OFF},
    {1, 1222, "&Copy", OFF},
    {1, 1223, "&Paste", OFF},
    {1, 1224, "&Delete", ON},
    {0, 1230, "EDI &Standard", ON},
    {1, 1231, "<dummy>", ON},
    {0, 32700, "&Help", ON},
    {1, 32701, "&Contents", ON},
    {1, 1203, nullptr, MENU_SEPARATOR},
    {1, 32702, "&About...", ON},
};

const ItemSpec kHierarchyMenubar[] = {
    {0, 1260, "&File", ON},
    {1, 1261, "&New", OFF},
    {1, 1262, "&Open", ON},
    {1, 1263, "&Close", ON},
    {1, 1264, "&Save", ON},
    {1, 1265, "Save &As", ON},
    {1, 1268, "&Print", ON},
    {1, 1251, nullptr, MENU_SEPARATOR},
    {1, 1266, "E&xit", ON},
    {0, 1270, "&Edit", ON},
    {1, 1271, "Cu&t\tCtrl+X", OFF},
    {1, 1272, "&Copy\tCtrl+C", OFF},
    {1, 1273, "&Paste\tCtrl+V", OFF},
    {1, 1274, "&Delete", OFF},
    {1, 1252, nullptr, MENU_SEPARATOR},
    {1, 1275, "&Qualify Loop", OFF},
    {1, 1276, "&Invert Selection", OFF},
    {0, 32700, "&Help", ON},
    {1, 32701, "&Contents\tF1", ON},
    {1, 1253, nullptr, MENU_SEPARATOR},
    {1, 32702, "&About...", ON},
};

template <size_t N>
gui_menu_item* build_menubar(const ItemSpec (&spec)[N]) {
  size_t tops = 0;
  for (const auto& s : spec) tops += s.level == 0;
  auto* bar = static_cast<gui_menu_item*>(mem_alloc_retry(sizeof(gui_menu_item) * (tops + 1)));
  size_t t = 0;
  for (size_t i = 0; i < N;) {
    gui_menu_item& top = bar[t++];
    top.tag = spec[i].tag;
    top.text = mem_strdup(spec[i].text);
    top.flags = spec[i].flags;
    size_t first = ++i;
    while (i < N && spec[i].level == 1) ++i;
    size_t n = i - first;
    top.child = static_cast<gui_menu_item*>(mem_alloc_retry(sizeof(gui_menu_item) * (n + 1)));
    for (size_t k = 0; k < n; ++k) {
      const ItemSpec& s = spec[first + k];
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

// Accelerator table 9001 belongs to the windows with menubar 1250: Ctrl+X,
// Ctrl+C and Ctrl+V give 1271, 1272 and 1273.  F1 (Help Contents) works in
// every window.
bool accelerator_for(const Window& w, int code, Modifiers mods, int* tag) {
  if (code == K_F1 && !mods.control && !mods.alt) {
    *tag = MENU_HELP_CONTENTS;
    return true;
  }
  if (w.menubar_rid != MENUBAR_HIERARCHY || !mods.control || mods.alt) return false;
  switch (code) {
    case 'x': case 'X': case K_CTRL('X'): *tag = 1271; return true;
    case 'c': case 'C': case K_CTRL('C'): *tag = 1272; return true;
    case 'v': case 'V': case K_CTRL('V'): *tag = 1273; return true;
    default: return false;
  }
}

std::string about_text(int rid) {
  if (rid == ABOUT_BOX_RID) return "EDI Lattiko Application\nVersion W04.02.08";
  return "";
}

std::string help_text() {
  std::string text = "Help Contents\n\nOpen windows:\n";
  for (WINDOW w : S().z) {
    Window* win = find_window(w);
    if (!win || !win->visible || win->is_print || win->type == W_CHILD) continue;
    text += "  " + (win->title.empty() ? std::string("(untitled)") : win->title) + "\n";
  }
  text +=
      "\nKeys:\n"
      "  Tab / Shift+Tab   next / previous field\n"
      "  Enter             the default button; chooses in a list\n"
      "  Escape            closes a dialog or a pick list\n"
      "  Up / Down         move in a list\n"
      "  Ctrl+X, Ctrl+C, Ctrl+V   cut, copy, paste\n"
      "  F1                this help";
  return text;
}

}  // namespace toolkit::core

gui_menu_item* gui_load_menubar(int rid) {
  using namespace toolkit::core;
  if (rid == MENUBAR_TASK) return build_menubar(kTaskMenubar);
  if (rid == MENUBAR_HIERARCHY) return build_menubar(kHierarchyMenubar);
  return nullptr;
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
