// The editor's resource script: the texts, tags and first states of the
// task menubar 1200 and the hierarchy menubar 1250, accelerator table 9001
// on the hierarchy windows only, and the about box 1050.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/app.h"
#include "toolkit/gui.h"
#include "toolkit/headless.h"
#include "toolkit/xi.h"

namespace {

// "text tag" per item ("-" for a separator), "*" after a greyed one; one
// string per menu.
std::vector<std::string> menus_of(int rid) {
    std::vector<std::string> menus;
    gui_menu_item* bar = gui_load_menubar(rid);
    for (int i = 0; bar && bar[i].tag; ++i) {
        std::string m = std::string(bar[i].text) + ":";
        for (gui_menu_item* it = bar[i].child; it && it->tag; ++it) {
            m += " ";
            m += (it->flags & MENU_SEPARATOR) ? std::string("-") : std::string(it->text) + " " + std::to_string(it->tag);
            if (!(it->flags & MENU_SEPARATOR) && !(it->flags & MENU_ENABLED)) m += "*";
        }
        menus.push_back(m);
    }
    gui_free_menubar(bar);
    return menus;
}

TEST(EditorResources, MenubarsAcceleratorsAndAboutBox) {
    headless::install();
    add_editor_resources();
    EXPECT_EQ(menus_of(MENUBAR_TASK),
              (std::vector<std::string>{
                  "&File: &New 1211 &Open 1212 &Close 1213* &Save 1214* S&ave As 1215* - &Import Hierarchy 1216 "
                  "Ex&port Hierarchy 1217 - E&xit 1218",
                  "&Edit: Cu&t 1221* &Copy 1222* &Paste 1223* &Delete 1224",
                  "EDI &Standard: <dummy> 1231",
                  "&Help: &Contents 32701 - &About... 32702",
              }));
    EXPECT_EQ(menus_of(MENUBAR_HIERARCHY),
              (std::vector<std::string>{
                  "&File: &New 1261* &Open 1262 &Close 1263 &Save 1264 Save &As 1265 &Print 1268 - E&xit 1266",
                  "&Edit: Cu&t\tCtrl+X 1271* &Copy\tCtrl+C 1272* &Paste\tCtrl+V 1273* &Delete 1274* - "
                  "&Qualify Loop 1275* &Invert Selection 1276*",
                  "&Help: &Contents\tF1 32701 - &About... 32702",
              }));

    // Ctrl+X, Ctrl+C and Ctrl+V reach a hierarchy window as its commands
    // (when enabled); the task window has no such keys.
    static std::vector<int> commands;
    GUI_RECT r{100, 100, 300, 400};
    XI_OBJ_DEF* def = xi_create_itf_def(100, [](XI_OBJ, XI_EVENT* ev) {
        if (ev->type == XIE_COMMAND) commands.push_back(ev->tag);
    }, &r, "Window", 0);
    def->menubar_rid = MENUBAR_HIERARCHY;
    XI_OBJ itf = xi_build_from_def(def, XI_NULL_OBJ);
    xi_tree_release(def);
    xi_run_pending();
    WINDOW win = xi_get_window(itf);
    for (int tag : {1271, 1272, 1273}) gui_enable_menu_item(win, tag, true);
    for (int key : {'x', 'c', 'v', 'z'}) headless::key(win, key, false, true);
    EXPECT_EQ(commands, (std::vector<int>{1271, 1272, 1273}));

    headless::expect_about();
    headless::menu(win, MENU_HELP_ABOUT);
    ASSERT_EQ(headless::boxes().size(), 1u);
    EXPECT_EQ(headless::boxes()[0].text, "EDI Lattiko Application\nVersion W04.02.08");
    toolkit::reset_core();
}

}  // namespace
