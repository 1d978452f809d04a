// The editor's resource script: menubar 1200 of the task window, menubar
// 1250 of the hierarchy windows with its accelerator table 9001, and the
// about box 1050.  Separators carry tags of their own (never delivered) so
// that every item of a menu has a distinct tag.
#include "editor/app.h"
#include "toolkit/gui.h"

namespace {

// The tables below are constant data, and the one function at the end hands them to the toolkit,
// each with its resource id and entry count. Nothing here handles a menu choice; the tags are the
// link to the code that does.
constexpr uint8_t ON = MENU_ENABLED;
constexpr uint8_t OFF = 0;

// The first number is the nesting depth: 0 starts a menu and the 1 rows after it are its items, so
// row order is menu order. Within one menu each & letter is distinct, hence "S&ave As" beside
// "&Save".
const gui_menu_resource kTaskMenubar[] = {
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
    {1, MENU_HELP_CONTENTS, "&Contents", ON},
    {1, 1203, nullptr, MENU_SEPARATOR},
    {1, MENU_HELP_ABOUT, "&About...", ON},
};

// Text after \t is only a label; the Ctrl keys take their effect from the accelerator table.
const gui_menu_resource kHierarchyMenubar[] = {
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
    {1, MENU_HELP_CONTENTS, "&Contents\tF1", ON},
    {1, 1253, nullptr, MENU_SEPARATOR},
    {1, MENU_HELP_ABOUT, "&About...", ON},
};

// Each number must equal a tag in the menubar above: 'X' gives 1271, the Cut item.
const gui_accelerator kHierarchyAccelerators[] = {{'X', 1271}, {'C', 1272}, {'V', 1273}};

// Taking the array by reference lets the compiler deduce N, here 3 for the accelerators; a plain
// pointer would not compile.
template <typename T, size_t N>
constexpr size_t count_of(const T (&)[N]) {
    return N;
}

}  // namespace

void add_editor_resources() {
    gui_add_menubar_resource(MENUBAR_TASK, kTaskMenubar, count_of(kTaskMenubar));
    gui_add_menubar_resource(MENUBAR_HIERARCHY, kHierarchyMenubar, count_of(kHierarchyMenubar));
    gui_add_accelerator_resource(ACCEL_TABLE_HIERARCHY, MENUBAR_HIERARCHY, kHierarchyAccelerators,
                                 count_of(kHierarchyAccelerators));
    gui_add_about_resource(ABOUT_BOX_RID, "EDI Lattiko Application\nVersion W04.02.08");
}
