// Where the dialogs' pick lists of names lie: inside the dialog's frame and
// above its buttons, so that no button is covered (read from the kit's own
// geometry of the dialog, the list's window and the list).
#include <string>
#include <vector>

#include "editor/pick_list.h"
#include "editor/tests/editor_fixture.h"

namespace {

using DialogGeometry = EditorTest;

struct NamesDialog {
    const char* title;
    int command;
    const char* file_prompt;      // the file chooser that comes first, if any
    int16_t frame_cid;
    std::vector<int16_t> button_cids;
    int16_t list_field_cid = 0;   // the field whose button opens the list, if the dialog does not
};

const NamesDialog kNamesDialogs[] = {
    {"Open User Defined Hierarchy", TASK_OPEN, nullptr, 401, {407}},
    {"Export Hierarchy", TASK_EXPORT, "Specify The Export File Name. . .", 401, {409, 410}},
    {"Delete Hierarchy", TASK_DELETE, nullptr, 451, {457, 458}, 456},
};

TEST_F(DialogGeometry, PickListsOfNamesKeepInsideTheFrameAndAboveTheButtons) {
    run({}, [&] {
        for (const NamesDialog& d : kNamesDialogs) {
            SCOPED_TRACE(d.title);
            if (d.file_prompt != nullptr) headless::expect_open_file(d.file_prompt, working_ + "OUT.DAT");
            headless::menu(task_window(), d.command);
            XI_OBJ dialog = xi_win_to_itf(headless::find_window(d.title));
            ASSERT_TRUE(xi_itf_alive(dialog));
            if (d.list_field_cid != 0) headless::click_pick_button(xi_get_obj(dialog, d.list_field_cid));
            XI_OBJ pick = newest_pick_list();
            ASSERT_TRUE(xi_itf_alive(pick));
            // The list in the dialog's client pixels: its window's place in
            // the dialog plus its own place in that window.
            GUI_RECT window{}, list{};
            gui_get_outer_rect(xi_get_window(pick), &window);
            xi_get_rect(xi_get_obj(pick, kPickListCid), &list);
            const GUI_RECT shown{window.top + list.top, window.left + list.left, window.top + list.bottom,
                                 window.left + list.right};
            GUI_RECT frame{};
            xi_get_rect(xi_get_obj(dialog, d.frame_cid), &frame);
            EXPECT_GE(shown.top, frame.top) << "the list spills over the top of the frame";
            EXPECT_LE(shown.bottom, window.bottom) << "the list leaves its window";
            for (int16_t cid : d.button_cids) {
                GUI_RECT button{};
                xi_get_rect(xi_get_obj(dialog, cid), &button);
                EXPECT_LE(shown.bottom, button.top) << "the list covers button " << cid;
            }
            EXPECT_GE(xi_list_row_count(xi_get_obj(pick, kPickListCid)), 3) << "every name still shows";
            headless::press(K_ESC);
            headless::press(K_ESC);
        }
        headless::menu(task_window(), TASK_EXIT);
    });
}

// The dialog's window shows the whole dialog: its client area holds the
// background rectangle (a window moved after it was built included).
TEST_F(DialogGeometry, TheWindowsClientAreaHoldsTheWholeDialog) {
    run({}, [&] {
        for (const NamesDialog& d : kNamesDialogs) {
            SCOPED_TRACE(d.title);
            if (d.file_prompt != nullptr) headless::expect_open_file(d.file_prompt, working_ + "OUT.DAT");
            headless::menu(task_window(), d.command);
            XI_OBJ dialog = xi_win_to_itf(headless::find_window(d.title));
            ASSERT_TRUE(xi_itf_alive(dialog));
            GUI_RECT client{}, frame{};
            gui_get_client_rect(xi_get_window(dialog), &client);
            xi_get_rect(xi_get_obj(dialog, d.frame_cid), &frame);
            EXPECT_LE(frame.bottom, client.bottom) << "the window's client area ends above the dialog's bottom";
            EXPECT_LE(frame.right, client.right);
            if (d.list_field_cid == 0) headless::press(K_ESC);   // its list opens with it
            headless::click(xi_get_obj(dialog, d.button_cids.back()));   // Cancel
            EXPECT_FALSE(xi_itf_alive(dialog));
        }
        headless::menu(task_window(), TASK_EXIT);
    });
}

}  // namespace
