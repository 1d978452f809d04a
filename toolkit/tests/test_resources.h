// The resources the toolkit's tests give the toolkit, as a program's
// resource script would: a task menubar (1200), a window menubar (1250) with
// an accelerator table (9001) and an about box (1050).
#pragma once

#include "toolkit/gui.h"

namespace toolkit_test {

// Registers the tables that tests load by number afterwards: two menubars, one accelerator table
// tied to the window menubar, and one about text. A menu row gives its nesting level, tag, text
// and flags, so the level 1 rows after a level 0 row become that menu's items. It has to run
// before a window or task that names one of these numbers is built.
inline void add_test_resources() {
  constexpr uint8_t ON = MENU_ENABLED;
  // Flags of 0 make an item greyed: 1213 exists in the File menu but starts disabled.
  static const gui_menu_resource task[] = {
      {0, 1210, "&File", ON},      {1, 1211, "&New", ON},        {1, 1212, "&Open", ON},
      {1, 1213, "&Close", 0},      {1, 1201, nullptr, MENU_SEPARATOR}, {1, 1218, "E&xit", ON},
      {0, 1220, "&Edit", ON},      {1, 1224, "&Delete", ON},     {0, 1230, "&Third", ON},
      {1, 1231, "<dummy>", ON},    {0, 32700, "&Help", ON},      {1, MENU_HELP_CONTENTS, "&Contents", ON},
      {1, MENU_HELP_ABOUT, "&About...", ON},
  };
  static const gui_menu_resource window[] = {
      {0, 1260, "&File", ON},      {1, 1261, "&New", 0},         {1, 1262, "&Open", ON},
      {1, 1263, "&Close", ON},     {1, 1264, "&Save", ON},       {1, 1265, "Save &As", ON},
      {1, 1268, "&Print", ON},     {1, 1251, nullptr, MENU_SEPARATOR}, {1, 1266, "E&xit", ON},
      {0, 1270, "&Edit", ON},      {1, 1271, "Cu&t", 0},         {1, 1272, "&Copy", 0},
      {1, 1273, "&Paste", 0},      {1, 1274, "&Delete", 0},      {1, 1275, "&Fifth", 0},
      {1, 1276, "&Sixth", 0},      {0, 32700, "&Help", ON},      {1, MENU_HELP_CONTENTS, "&Contents", ON},
      {1, MENU_HELP_ABOUT, "&About...", ON},
  };
  // The keys name tags of the window menubar, and all three items start greyed there.
  static const gui_accelerator keys[] = {{'X', 1271}, {'C', 1272}, {'V', 1273}};
  gui_add_menubar_resource(MENUBAR_TASK, task, sizeof task / sizeof task[0]);
  gui_add_menubar_resource(MENUBAR_HIERARCHY, window, sizeof window / sizeof window[0]);
  gui_add_accelerator_resource(ACCEL_TABLE_HIERARCHY, MENUBAR_HIERARCHY, keys, sizeof keys / sizeof keys[0]);
  gui_add_about_resource(ABOUT_BOX_RID, "Test Application\nVersion 1");
}

}  // namespace toolkit_test
