// The kit's dispatch rules, each through small interfaces driven headlessly.
#include <gtest/gtest.h>

#include "toolkit/backend.h"
#include "toolkit/tests/kit_test_support.h"

using namespace kit_test;
using Log = std::vector<std::string>;

namespace {

// Plain fill-in with the vertical edge first and no conversion: the kit doubles the vertical
// numbers and keeps the horizontal ones, so fu(4, 16, 10, 160) ends up as the pixel rectangle
// {8,16,20,160}. Rectangles for windows are given in pixels and are written as GUI_RECT directly.
GUI_RECT fu(int top, int left, int bottom, int right) { return GUI_RECT{top, left, bottom, right}; }

// The tests steer the kit through hook(), which runs inside the interface callbacks, and read the
// outcome from log(). A log line is written after the hook has run, so it shows the event as the
// hook left it (a changed code, "refused"). One hook serves the interfaces of a test together, so
// a test with several of them tells them apart by cid.
class Dispatch : public KitTest {
 protected:
  // An interface (form itf_cid + 1) with one field of the given room, built.
  static XI_OBJ one_field(int16_t itf_cid, int16_t field_cid, int16_t top, int16_t left, int16_t width,
                          int16_t chars) {
    // The room is one more than the number of characters that fit: 11 gives a limit of 10. The
    // interface is not returned; a test that needs it asks xi_get_itf for the field's.
    XI_OBJ_DEF* def = itf_def(itf_cid);
    // The sum is an int after promotion, hence the cast back to the width of a cid.
    XI_OBJ_DEF* form = xi_add_form_def(def, static_cast<int16_t>(itf_cid + 1));
    xi_add_field_def(form, field_cid, top, left, width, chars, 0x41);
    return xi_get_obj(build(def), field_cid);
  }
};

TEST_F(Dispatch, InitIsDeliveredInsideRunPendingAndObjectsAreFoundByCid) {
  // Built by hand in three steps, since the log has to be read between building and
  // xi_run_pending. The definition tree is released before INIT is delivered, and the button's
  // text is still right afterwards: built objects do not lean on their definitions.
  XI_OBJ_DEF* def = itf_def(100);
  GUI_RECT r = fu(4, 16, 10, 160);
  xi_add_button_def(def, 1500, &r, 0x41, "ST", XI_BTN_CHECK);
  XI_OBJ itf = xi_build_from_def(def, XI_NULL_OBJ);
  xi_tree_release(def);
  EXPECT_TRUE(log().empty()) << "INIT must wait for xi_run_pending";
  xi_run_pending();
  EXPECT_EQ(log(), (Log{"100:INIT"}));
  XI_OBJ button = xi_get_obj(itf, 1500);
  ASSERT_TRUE(button);
  // The dump gives pixels: top 4 * 2 = 8 and bottom 10 * 2 = 20, while 16 and 160 stay as they
  // are.
  EXPECT_NE(headless::dump(xi_get_window(itf)).find("button  1500 attr 0041 {8,16,20,160} \"ST\""),
            std::string::npos)
      << headless::dump(xi_get_window(itf));
  EXPECT_EQ(xi_get_type(button), XIT_BTN);
  EXPECT_EQ(xi_get_itf(button), itf);
  EXPECT_EQ(xi_get_text(button), "ST");
  EXPECT_TRUE(xi_window_known(xi_get_window(itf)));
  EXPECT_EQ(xi_win_to_itf(xi_get_window(itf)), itf);
  GUI_RECT px;
  xi_get_rect(button, &px);  // 1 fu across = 1 px, 1 fu down = 2 px
  EXPECT_EQ(px.top, 8);
  EXPECT_EQ(px.left, 16);
  EXPECT_EQ(px.bottom, 20);
  EXPECT_EQ(px.right, 160);
}

TEST_F(Dispatch, AButtonRebuiltInsideItsOwnCallbackReplacesTheOldOne) {
  XI_OBJ_DEF* def = itf_def(100);
  GUI_RECT r = fu(4, 16, 10, 160);
  xi_add_button_def(def, 1500, &r, 0x41, "OLD", XI_BTN_CHECK);
  XI_OBJ itf = build(def);
  XI_OBJ old = xi_get_obj(itf, 1500);
  hook() = [&](XI_OBJ i, XI_EVENT* ev) {
    if (ev->type != XIE_BUTTON) return;
    // Read before the removal, because the handle no longer answers for the button once xi_remove
    // has run.
    bool checked = xi_is_checked(ev->obj);
    xi_remove(ev->obj);
    GUI_RECT rr = fu(4, 16, 10, 160);
    // With no parent the definition stands alone; xi_build_from_def below then hangs the new
    // button into the running interface i, under the cid the old one has just given up.
    XI_OBJ_DEF* b = xi_add_button_def(nullptr, 1500, &rr, 0x41, "NEW", XI_BTN_CHECK);
    // The click itself does not toggle the button, so the callback does: the old one was
    // unchecked, and the new one must come out checked.
    b->checked = !checked;
    xi_build_from_def(b, i);
    xi_tree_release(b);
  };
  headless::click(old);
  XI_OBJ fresh = xi_get_obj(itf, 1500);
  ASSERT_TRUE(fresh);
  EXPECT_NE(fresh, old);
  EXPECT_FALSE(xi_obj_alive(old));
  EXPECT_EQ(xi_get_text(fresh), "NEW");
  EXPECT_TRUE(xi_is_checked(fresh));
  // The old handle is harmless now.
  xi_check(old, true);
  // A write through a dead handle is dropped and a read gives the empty string; it must not reach
  // the new button, although that has the same cid.
  xi_set_text(old, "x");
  EXPECT_EQ(xi_get_text(old), "");
}

TEST_F(Dispatch, AnInterfaceRemovedFromItsOwnCallbackGetsOneCleanupAfterTheCallback) {
  XI_OBJ_DEF* def = itf_def(430);
  GUI_RECT r = fu(48, 136, 60, 256);
  xi_add_button_def(def, 434, &r, 0x41, "OK", XI_BTN_PUSH);
  XI_OBJ itf = build(def);
  WINDOW win = xi_get_window(itf);
  // Starts as true so that the check below fails if the hook did not run.
  bool alive_after_remove = true;
  hook() = [&](XI_OBJ i, XI_EVENT* ev) {
    if (ev->type == XIE_BUTTON) {
      // The removal has two stages. The interface counts as dead at once, but CLEANUP and the
      // destruction of the window wait until this callback has returned, so code after xi_remove
      // still runs with its event intact.
      xi_remove(i);
      alive_after_remove = xi_itf_alive(i);
      log().push_back("after remove");
    }
    if (ev->type == XIE_CLEANUP) {
      // The window is still there to read its geometry.
      GUI_RECT outer;
      // CLEANUP comes before the window is destroyed, so its rectangle can still be read here, for
      // instance to remember a position. Destroying the window first would break this.
      gui_get_outer_rect(xi_get_window(i), &outer);
      log().push_back("cleanup sees width " + std::to_string(gui_rect_width(outer)));
    }
  };
  headless::click(xi_get_obj(itf, 434));
  EXPECT_FALSE(alive_after_remove);
  // The filter picks the lines with the interface's cid, which leaves out the hook's own "after
  // remove" and "cleanup sees" lines; their order is checked separately below.
  EXPECT_EQ(filtered("430:"), (Log{"430:INIT", "430:GUI MOUSE_DOWN", "430:POST MOUSE_DOWN",
                                   "430:BUTTON 434", "430:CLEANUP"}));
  EXPECT_EQ(filtered("cleanup sees"), (Log{"cleanup sees width 400"}));
  EXPECT_LT(std::find(log().begin(), log().end(), "after remove") - log().begin(),
            std::find(log().begin(), log().end(), "430:CLEANUP") - log().begin());
  EXPECT_FALSE(xi_itf_alive(itf));
  EXPECT_FALSE(gui_window_alive(win));
  EXPECT_FALSE(xi_window_known(win));
  xi_remove(itf);  // a second removal does nothing
  EXPECT_EQ(filtered("CLEANUP").size(), 1u);
}

TEST_F(Dispatch, ChildWindowInterfacesDieWithTheirParentAndAreCleanedFirst) {
  XI_OBJ_DEF* def = itf_def(350);
  GUI_RECT r = fu(76, 40, 88, 128);
  xi_add_button_def(def, 360, &r, 0x41, "Select", XI_BTN_PUSH);
  XI_OBJ owner = build(def);
  // A pop-up child window holding its own interface (a pick list).
  GUI_RECT pr{10, 10, 90, 200};
  // The owner's window is the parent, and that link alone ties the two interfaces together:
  // neither definition mentions the other.
  WINDOW popup = gui_create_window(W_CHILD, &pr, "", 0, xi_get_window(owner), 0x800, xi_window_handler);
  XI_OBJ_DEF* pdef = xi_create_itf_def(7000, logging_callback, nullptr, "", 0);
  // The interface moves into a window that already exists, which is why its definition was created
  // without a rectangle.
  pdef->window = popup;
  XI_OBJ pick = xi_build_from_def(pdef, XI_NULL_OBJ);
  xi_tree_release(pdef);
  xi_run_pending();
  ASSERT_TRUE(xi_itf_alive(pick));
  EXPECT_EQ(xi_get_window(pick), popup);
  bool pick_alive_inside = true;
  hook() = [&](XI_OBJ i, XI_EVENT* ev) {
    // The cid check keeps the hook to the owner's button.
    if (ev->type == XIE_BUTTON && xi_get_cid(i) == 350) {
      xi_remove(i);
      pick_alive_inside = xi_itf_alive(pick);
    }
  };
  headless::click(xi_get_obj(owner, 360));
  EXPECT_FALSE(pick_alive_inside);
  // Children go first, so a pick list's CLEANUP runs while its owner has not yet had its own.
  EXPECT_EQ(filtered("CLEANUP"), (Log{"7000:CLEANUP", "350:CLEANUP"}));
  EXPECT_FALSE(gui_window_alive(popup));
}

TEST_F(Dispatch, CheckAndRadioButtonsKeepTheirStateUntilTheApplicationSetsIt) {
  XI_OBJ_DEF* def = itf_def(100);
  GUI_RECT a = fu(4, 16, 10, 160), b = fu(12, 16, 18, 160);
  xi_add_button_def(def, 1500, &a, 0x41, "check", XI_BTN_CHECK);
  xi_add_button_def(def, 363, &b, 0x41, "radio", XI_BTN_RADIO);
  XI_OBJ itf = build(def);
  bool seen_state = true;
  // The kit reports a click and leaves the state alone for both kinds of button. An application
  // that wants a toggle must call xi_check itself, as the end of this test does.
  hook() = [&](XI_OBJ, XI_EVENT* ev) {
    if (ev->type == XIE_BUTTON) seen_state = xi_is_checked(ev->obj);
  };
  for (int16_t cid : {1500, 363}) {
    headless::click(xi_get_obj(itf, cid));
    EXPECT_FALSE(seen_state) << cid << ": the callback sees the state before the click";
    EXPECT_FALSE(xi_is_checked(xi_get_obj(itf, cid))) << cid;
  }
  xi_check(xi_get_obj(itf, 1500), true);
  EXPECT_TRUE(xi_is_checked(xi_get_obj(itf, 1500)));
}

TEST_F(Dispatch, DisabledOrHiddenObjectsAndDisabledWindowsSendNoButtonEvents) {
  XI_OBJ_DEF* def = itf_def(100);
  GUI_RECT r = fu(4, 16, 10, 160);
  xi_add_button_def(def, 1500, &r, 0x41, "ST", XI_BTN_CHECK);
  XI_OBJ itf = build(def);
  XI_OBJ button = xi_get_obj(itf, 1500);
  // A button fires with both attribute bits set (0x41) in an enabled window. The next three cases
  // take away one bit or both, and the last keeps 0x41 but disables the window.
  struct Case {
    uint32_t attrib;
    bool window_enabled;
    bool fires;
  } cases[] = {{0x41, true, true}, {0x40, true, false}, {0, true, false}, {0x01, true, false},
               {0x41, false, false}};
  for (const Case& c : cases) {
    // Both settings are made anew on each pass, so no case depends on what the one before it left
    // behind.
    xi_set_attrib(button, c.attrib);
    gui_enable_window(xi_get_window(itf), c.window_enabled);
    log().clear();
    headless::click(button);
    EXPECT_EQ(filtered("BUTTON").size(), c.fires ? 1u : 0u) << std::hex << c.attrib << " " << c.window_enabled;
    // Complete silence is asked for a disabled window, where even the raw mouse events are held
    // back. For a disabled or hidden button in an enabled window the test only rules out BUTTON.
    if (!c.window_enabled) {
      EXPECT_TRUE(log().empty()) << "a disabled window takes no input";
    }
  }
}

TEST_F(Dispatch, AButtonDisabledWhileHeldDownDoesNotFire) {
  XI_OBJ_DEF* def = itf_def(100);
  GUI_RECT r = fu(4, 16, 10, 160);
  xi_add_button_def(def, 1500, &r, 0x41, "ST", XI_BTN_CHECK);
  XI_OBJ itf = build(def);
  XI_OBJ button = xi_get_obj(itf, 1500);
  // Press and release are sent apart so that the attribute can change between them. The point is
  // in pixels, vertical first, and lies within the button's {8,16,20,160}. BUTTON belongs to the
  // release and depends on the button's state at that moment.
  headless::mouse_down(xi_get_window(itf), GUI_POINT{14, 50});
  xi_set_attrib(button, 0x40);
  headless::mouse_up(xi_get_window(itf), GUI_POINT{14, 50});
  EXPECT_TRUE(filtered("BUTTON").empty());
}

TEST_F(Dispatch, ProgrammaticTextWritesAreSilentAndCutToTheLimit) {
  XI_OBJ field = one_field(200, 220, 48, 140, 92, 11);
  // Drops what building the interface logged, so that an empty log below speaks for the two writes
  // alone.
  log().clear();
  xi_set_text(field, "ABCDEFGHIJKLMNOP");
  xi_write_text(field, "ABCDEFGHIJKLMNOP");
  EXPECT_TRUE(log().empty());
  EXPECT_EQ(xi_get_text(field), "ABCDEFGHIJ");
  EXPECT_EQ(xi_get_limit(field), 10);
  char small[4];
  // The copy is cut to the buffer: four bytes hold three characters and the terminating zero.
  EXPECT_STREQ(xi_get_text(field, small, sizeof small), "ABC");
}

TEST_F(Dispatch, CharFieldComesBeforeTheEditAndMayBeRefusedOrChanged) {
  XI_OBJ field = one_field(250, 275, 100, 16, 112, 6);  // 5 characters
  XI_OBJ itf = xi_get_itf(field);
  std::string text_at_char;
  hook() = [&](XI_OBJ, XI_EVENT* ev) {
    if (ev->type != XIE_CHAR_FIELD) return;
    text_at_char = xi_get_text(ev->obj);
    if (ev->chr == '1') ev->refused = true;                      // refuse digits 1
    // The kit inserts the code the callback leaves in the event: 'x' (120) becomes 'X' (88). The
    // '1' is refused and leaves the text alone, so at the last key, 'y', the text is still "X".
    if (ev->chr >= 'a' && ev->chr <= 'z') ev->chr -= 'a' - 'A';  // upper-case letters
  };
  headless::type(field, "x1y");
  EXPECT_EQ(xi_get_text(field), "XY");
  EXPECT_EQ(text_at_char, "X") << "CHAR is sent before the key edits the text";
  // (the log shows the code as the callback left it)
  EXPECT_EQ(filtered("275"), (Log{"250:CHAR 275 88", "250:CHG 275", "250:CHAR 275 49 refused",
                                  "250:CHAR 275 89", "250:CHG 275"}));
  // Control keys reach the callback too; Backspace edits, a full field beeps.
  log().clear();
  // Two characters are there and five fit, so A, B and C go in and D is turned away with the one
  // beep.
  headless::type(field, "ABCD");
  EXPECT_EQ(xi_get_text(field), "XYABC");
  EXPECT_EQ(headless::beeps(), 1);
  headless::key(xi_get_window(itf), K_BACKSPACE);
  EXPECT_EQ(xi_get_text(field), "XYAB");
  headless::key(xi_get_window(itf), K_LEFT);
  // The filter matches parts of lines. "CHAR 275 8" finds just the Backspace, since the letters
  // typed after the log was cleared have the codes 65 to 68.
  EXPECT_EQ(filtered("CHAR 275 8").size(), 1u);
  EXPECT_EQ(filtered("CHAR 275 303").size(), 1u) << "navigation keys reach the field as codes >= 256";
  // The four are A, B, C and the Backspace; the D that did not fit and the Left key changed
  // nothing.
  EXPECT_EQ(filtered("CHG").size(), 4u) << "no CHG without a change";
}

TEST_F(Dispatch, ADoubleClickSelectsTheWordThatTypingThenReplaces) {
  XI_OBJ field = one_field(250, 275, 100, 16, 112, 20);
  XI_OBJ itf = xi_get_itf(field);
  struct Case {
    const char* text;
    const char* typed;
    const char* result;
  };
  // The field's centre lies beyond the text: the last word is selected.
  const Case cases[] = {{"12", "30", "30"}, {"12 345", "9", "12 9"}, {"12 ", "4", "12 4"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    xi_set_text(field, c.text);
    headless::double_click(field);
    headless::keys(itf, c.typed);
    EXPECT_EQ(xi_get_text(field), c.result);
  }
  // A single click only places the caret.
  xi_set_text(field, "12");
  // This click also lands beyond the text, so the caret goes to the end and the 3 is appended. Had
  // the click selected the word, the result would be "3".
  headless::click(field);
  headless::keys(itf, "3");
  EXPECT_EQ(xi_get_text(field), "123");
}

TEST_F(Dispatch, CodeTwoFiftyFiveIsNeverInsertedAndEnterOnlyBreaksMultiLineFields) {
  XI_OBJ_DEF* def = itf_def(250);
  XI_OBJ_DEF* form = xi_add_form_def(def, 251);
  xi_add_field_def(form, 278, 36, 120, 176, 100, 0x41);
  XI_OBJ_DEF* ml = xi_add_field_def(form, 256, 12, 16, 112, 81, 0x41);
  ml->multi_line = true;
  // Replaces the place given by the arguments above, so that the field is 16 fu (32 px) high and
  // has room for several lines.
  ml->rect = fu(16, 16, 32, 332);
  XI_OBJ itf = build(def);
  hook() = [&](XI_OBJ, XI_EVENT* ev) {
    // The code is swapped in the raw event, before the kit passes the key to the field. The
    // field's own CHAR event then already carries 255, and nothing is inserted for it.
    if (ev->type == XIE_GUI_EVENT && ev->gui.type == E_CHAR && ev->gui.chr == K_ENTER) ev->gui.chr = 255;
  };
  headless::type(xi_get_obj(itf, 278), "a\n");
  EXPECT_EQ(xi_get_text(xi_get_obj(itf, 278)), "a");
  EXPECT_EQ(filtered("CHAR 278 255").size(), 1u) << "the changed code is what the field sees";
  // With the hook gone, Enter arrives unchanged and the multi-line field takes it as a line break.
  hook() = nullptr;
  headless::type(xi_get_obj(itf, 256), "a\nb");
  EXPECT_EQ(xi_get_text(xi_get_obj(itf, 256)), "a\nb");
}

// The application places the caret (after a prefix it wrote, say): keys
// edit there, and a selection is replaced by the key.
TEST_F(Dispatch, KeysEditAtTheCaretTheApplicationSet) {
  XI_OBJ_DEF* def = itf_def(250);
  XI_OBJ_DEF* form = xi_add_form_def(def, 251);
  xi_add_field_def(form, 277, 8, 16, 200, 41, 0x41);
  XI_OBJ itf = build(def);
  XI_OBJ field = xi_get_obj(itf, 277);
  xi_set_text(field, "X:abc");
  xi_focus_to_quiet(field);
  // Equal ends mean a bare caret, here behind the prefix "X:". The Q goes in at 2 and the caret
  // moves on to 3.
  xi_set_selection(field, 2, 2);
  headless::press('Q');
  EXPECT_EQ(xi_get_text(field), "X:Qabc");
  int start = -1, end = -1;
  xi_get_selection(field, &start, &end);
  EXPECT_EQ(end, 3) << "the caret follows the key";
  // The end is exclusive: 3 to 6 covers "abc" of "X:Qabc". The z takes its place, and the
  // Backspace then removes that z, not more.
  xi_set_selection(field, 3, 6);
  headless::press('z');
  EXPECT_EQ(xi_get_text(field), "X:Qz");
  headless::press(K_BACKSPACE);
  EXPECT_EQ(xi_get_text(field), "X:Q");
}

TEST_F(Dispatch, FocusMovesWithRefusableOffAndOnFieldEventsAndQuietMovesSendNone) {
  XI_OBJ_DEF* def = itf_def(200);
  XI_OBJ_DEF* form = xi_add_form_def(def, 201);
  // next_cid makes the Tab order a ring: 208, 220, 216 and back to 208. Field 210 points to itself
  // and no other field leads to it, so Tab does not come by there.
  xi_add_field_def(form, 208, 14, 16, 112, 81, 0x41)->next_cid = 220;
  xi_add_field_def(form, 220, 48, 140, 92, 11, 0x41)->next_cid = 216;
  xi_add_field_def(form, 216, 60, 140, 92, 36, 0x41)->next_cid = 208;
  xi_add_field_def(form, 210, 72, 140, 92, 3, 0x40)->next_cid = 210;  // never enabled
  XI_OBJ itf = build(def);
  WINDOW win = xi_get_window(itf);
  EXPECT_EQ(xi_get_focus(itf), xi_get_obj(itf, 208)) << "the first field starts with the focus";
  headless::tab(win);
  EXPECT_EQ(xi_get_focus(itf), xi_get_obj(itf, 220));
  EXPECT_EQ(filtered("FIELD"), Log{});
  EXPECT_EQ(filtered("OFF"), (Log{"200:OFF 208"}));
  EXPECT_EQ(filtered("ON "), (Log{"200:ON 220"}));
  // A refused OFF_FIELD keeps the focus (a check that failed).
  hook() = [](XI_OBJ, XI_EVENT* ev) {
    // Leaving is asked first. While OFF_FIELD is refused, neither Tab nor a click on another field
    // gets the focus away from 220.
    if (ev->type == XIE_OFF_FIELD) ev->refused = true;
  };
  headless::tab(win);
  EXPECT_EQ(xi_get_focus(itf), xi_get_obj(itf, 220));
  headless::click(xi_get_obj(itf, 216));
  EXPECT_EQ(xi_get_focus(itf), xi_get_obj(itf, 220));
  // A refused ON_FIELD keeps it too.
  hook() = [](XI_OBJ, XI_EVENT* ev) {
    // Here 220 may be left but the next field does not let the focus in; the move fails as a
    // whole, so the focus is not left hanging between two fields.
    if (ev->type == XIE_ON_FIELD) ev->refused = true;
  };
  headless::tab(win);
  EXPECT_EQ(xi_get_focus(itf), xi_get_obj(itf, 220));
  hook() = nullptr;
  // There is no backward link: the field before 220 is the one whose next_cid is 220, which is
  // 208.
  headless::tab(win, true);
  EXPECT_EQ(xi_get_focus(itf), xi_get_obj(itf, 208)) << "Shift+Tab goes back along the chain";
  // A click on a disabled field does not move the focus.
  headless::click(xi_get_obj(itf, 210));
  EXPECT_EQ(xi_get_focus(itf), xi_get_obj(itf, 208));
  log().clear();
  // The quiet calls change the focus without asking or telling the callback, so the log stays
  // empty through both moves. xi_set_focus, used at the end, does send ON_FIELD and reports
  // success.
  xi_focus_to_quiet(xi_get_obj(itf, 216));
  EXPECT_EQ(xi_get_focus(itf), xi_get_obj(itf, 216));
  xi_focus_to_quiet(itf);
  EXPECT_EQ(xi_get_focus(itf), itf) << "the interface itself takes the focus";
  EXPECT_TRUE(log().empty());
  EXPECT_TRUE(xi_set_focus(xi_get_obj(itf, 220)));
  EXPECT_EQ(filtered("ON "), (Log{"200:ON 220"}));
}

TEST_F(Dispatch, ARefusedPreEventStopsTheKit) {
  XI_OBJ_DEF* def = itf_def(350);
  XI_OBJ_DEF* form = xi_add_form_def(def, 352);
  xi_add_field_def(form, 353, 20, 40, 320, 11, 0x41);
  XI_OBJ itf = build(def);
  hook() = [](XI_OBJ, XI_EVENT* ev) {
    if (ev->type == XIE_GUI_EVENT && ev->gui.type == E_CHAR && ev->gui.chr == K_ESC) ev->refused = true;
  };
  // Typing first brings the focus into the field, so the Esc below would reach it as a CHAR_FIELD
  // if the pre-event were not refused.
  headless::type(xi_get_obj(itf, 353), "a");
  log().clear();
  headless::key(xi_get_window(itf), K_ESC);
  EXPECT_EQ(log(), (Log{"350:GUI CHAR refused"})) << "no CHAR_FIELD and no post event";
}

TEST_F(Dispatch, ClickAndDoubleClickComeInTheDocumentedOrder) {
  XI_OBJ_DEF* def = itf_def(100);
  GUI_RECT r = fu(4, 16, 10, 160);
  xi_add_button_def(def, 1500, &r, 0x41, "ST", XI_BTN_CHECK);
  XI_OBJ itf = build(def);
  log().clear();
  headless::double_click(xi_get_obj(itf, 1500), true);
  // The first click runs to its end with a BUTTON of its own before the second press arrives as
  // MOUSE_DBL. An application that acts on both kinds of BUTTON therefore acts twice on a double
  // click.
  EXPECT_EQ(log(), (Log{"100:GUI MOUSE_DOWN", "100:POST MOUSE_DOWN", "100:BUTTON 1500",
                        "100:GUI MOUSE_DBL", "100:POST MOUSE_DBL", "100:BUTTON 1500 dbl"}));
  // A press on the background gives the pre and post events only.
  log().clear();
  headless::double_click_at(xi_get_window(itf), GUI_POINT{200, 300});
  EXPECT_EQ(log(), (Log{"100:GUI MOUSE_DOWN", "100:POST MOUSE_DOWN", "100:GUI MOUSE_DBL",
                        "100:POST MOUSE_DBL"}));
}

TEST_F(Dispatch, TheShiftFlagOfAPressReachesTheCallback) {
  XI_OBJ itf = build(itf_def(100));
  bool shift = false;
  hook() = [&](XI_OBJ, XI_EVENT* ev) {
    if (ev->type == XIE_GUI_EVENT && ev->gui.type == E_MOUSE_DOWN) shift = ev->gui.shift;
  };
  headless::click_at(xi_get_window(itf), GUI_POINT{5, 5}, true);
  EXPECT_TRUE(shift);
}

// A window of its own handler sees every pointer event, a move with a
// button held included, with the modifier keys held at the time.
TEST_F(Dispatch, EveryPointerEventCarriesTheModifierKeys) {
  // Static, so that the handler can use it without a capture; it outlives the test body, so it is
  // cleared before use.
  static std::vector<std::string> seen;
  seen.clear();
  GUI_RECT r{100, 100, 300, 400};
  WINDOW win = gui_create_window(W_DOC, &r, "Pointer", 0, NULL_WIN, 0, [](WINDOW, GUI_EVENT* ev) -> int32_t {
    if (ev->type == E_MOUSE_DOWN || ev->type == E_MOUSE_MOVE || ev->type == E_MOUSE_UP)
      seen.push_back(std::to_string(ev->type) + (ev->shift ? " shift" : "") + (ev->control ? " control" : "") +
                     (ev->alt ? " alt" : ""));
    return 0;
  });
  const GUI_POINT p{20, 30};
  // The three flags are shift, control and alt. Each call sends a different set, so flags kept
  // over from the event before would show up in the next line.
  toolkit::input::mouse_down(win, p, toolkit::Modifiers{true, true, true}, false);
  toolkit::input::mouse_move(win, GUI_POINT{25, 40}, toolkit::Modifiers{false, true, true});
  toolkit::input::mouse_up(win, p, toolkit::Modifiers{true, false, true});
  EXPECT_EQ(seen, (Log{std::to_string(E_MOUSE_DOWN) + " shift control alt",
                       std::to_string(E_MOUSE_MOVE) + " control alt", std::to_string(E_MOUSE_UP) + " shift alt"}));
  // No interface owns this window, so the test destroys it itself.
  gui_destroy_window(win);
}

TEST_F(Dispatch, InterfaceCidsNeedNotBeUnique) {
  XI_OBJ a = build(itf_def(120, "Segment Controls"));
  XI_OBJ b = build(itf_def(120, "Element Controls"));
  EXPECT_NE(a, b);
  EXPECT_EQ(xi_get_cid(a), xi_get_cid(b));
  // Removal goes by handle, not by cid: the other interface with cid 120 stays, title and all.
  xi_remove(a);
  EXPECT_TRUE(xi_itf_alive(b));
  EXPECT_EQ(xi_get_text(b), "Element Controls");
}

TEST_F(Dispatch, HiddenWindowsKeepTheirObjectsAndBringToFrontDoesNotShow) {
  XI_OBJ_DEF* def = itf_def(100);
  GUI_RECT r = fu(4, 16, 10, 160);
  xi_add_button_def(def, 1500, &r, 0x41, "ST", XI_BTN_CHECK);
  XI_OBJ itf = build(def);
  WINDOW win = xi_get_window(itf);
  xi_check(xi_get_obj(itf, 1500), true);
  log().clear();
  gui_show_window(win, false);
  // Raising changes the order of the windows, not their visibility. The call is still recorded and
  // the window ends up at the back of z_order(), which is the front of the screen.
  gui_bring_to_front(win);
  EXPECT_FALSE(gui_window_visible(win));
  // A hidden window shows in the attributes of its interface, while the button's checked state is
  // left alone.
  EXPECT_EQ(xi_get_attrib(itf) & XI_ATR_VISIBLE, 0u);
  headless::click(xi_get_obj(itf, 1500));
  gui_show_window(win, true);
  EXPECT_TRUE(log().empty()) << "no events while hidden, no INIT or CLEANUP on hide and show";
  EXPECT_TRUE(xi_is_checked(xi_get_obj(itf, 1500)));
  EXPECT_EQ(headless::raised(), (std::vector<WINDOW>{win}));
  EXPECT_EQ(toolkit::view::z_order().back(), win);
}

TEST_F(Dispatch, EveryRepaintEndsWithUpdateAndUserScrollingSendsVirPan) {
  XI_OBJ_DEF* def = itf_def(100);
  def->vscroll = def->hscroll = def->resizable = true;
  XI_OBJ itf = build(def);
  WINDOW win = xi_get_window(itf);
  xi_set_virtual_extent(itf, 1000, 500);  // client area 300 x 400 px = 150 x 400 fu
  log().clear();
  gui_update_now(win);
  EXPECT_EQ(log(), (Log{"100:UPDATE"}));
  log().clear();
  // Invalidating just marks the window and the UPDATE waits for the next input; gui_update_now
  // above repaints on the spot.
  gui_invalidate_rect(win, nullptr);
  EXPECT_TRUE(log().empty());
  headless::tick(0);  // any injected input lets pending repaints happen
  EXPECT_EQ(log(), (Log{"100:UPDATE"}));
  // User scrolling: clamped to the extent, offsets in pixels, one VIR_PAN.
  log().clear();
  headless::scroll(itf, 5000, 30);
  int v, h;
  xi_get_scroll_pos(itf, &v, &h);
  // 1000 fu of rows less the 150 in view leave 850 as the furthest position, so the request for
  // 5000 stops there. In pixels that is 1700 down, while 30 across stays 30.
  EXPECT_EQ(v, 1000 - 150);
  EXPECT_EQ(h, 30);
  EXPECT_EQ(xi_get_scroll_offsets(itf).v, (1000 - 150) * 2);
  EXPECT_EQ(xi_get_scroll_offsets(itf).h, 30);
  EXPECT_EQ(log(), (Log{"100:PAN"}));
  // Application scrolling repaints without a VIR_PAN.
  log().clear();
  xi_scroll_by(itf, -8, 0);
  headless::tick(0);
  EXPECT_EQ(log(), (Log{"100:UPDATE"}));
  // An object follows the scroll position.
  GUI_RECT r = fu(900, 16, 906, 160);
  XI_OBJ_DEF* b = xi_add_button_def(nullptr, 1600, &r, 0x41, "low", XI_BTN_CHECK);
  XI_OBJ low = xi_build_from_def(b, itf);
  xi_tree_release(b);
  GUI_RECT px;
  xi_get_rect(low, &px);
  // The position is now 850 - 8 = 842, so the button's top lies at 1800 - 1684 = 116 px in the
  // window.
  EXPECT_EQ(px.top, 900 * 2 - (1000 - 150 - 8) * 2);
  // Shrinking the extent clamps the position.
  xi_set_virtual_extent(itf, 100, 0);
  xi_get_scroll_pos(itf, &v, &h);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(h, 0);
}

TEST_F(Dispatch, TheBusyCursorEndsWithTheEvent) {
  XI_OBJ_DEF* def = itf_def(100);
  GUI_RECT r = fu(4, 16, 10, 160);
  xi_add_button_def(def, 1500, &r, 0x41, "ST", XI_BTN_PUSH);
  XI_OBJ itf = build(def);
  bool busy_inside = false;
  hook() = [&](XI_OBJ, XI_EVENT* ev) {
    if (ev->type != XIE_BUTTON) return;
    // The callback turns the cursor on and does not turn it off; the toolkit does that once the
    // event has been handled.
    gui_show_busy_cursor();
    busy_inside = toolkit::view::busy_cursor_on();
  };
  headless::click(xi_get_obj(itf, 1500));
  EXPECT_TRUE(busy_inside);
  EXPECT_FALSE(toolkit::view::busy_cursor_on());
  EXPECT_EQ(headless::busy_cursor_calls(), 1);
}

TEST_F(Dispatch, AModalInterfaceTakesAllInputButItsOwnChildWindows) {
  XI_OBJ_DEF* d1 = itf_def(100, "Segments");
  GUI_RECT r = fu(4, 16, 10, 160);
  xi_add_button_def(d1, 1500, &r, 0x41, "ST", XI_BTN_PUSH);
  XI_OBJ main_itf = build(d1);
  XI_OBJ_DEF* d2 = itf_def(350, "Append Segment");
  d2->modal = true;
  xi_add_button_def(d2, 361, &r, 0x41, "Cancel", XI_BTN_PUSH);
  XI_OBJ dialog = build(d2);
  GUI_RECT pr{0, 0, 80, 200};
  // The pop-up belongs to the modal dialog's window. This parentage lets it take clicks while the
  // main interface is shut out.
  WINDOW popup = gui_create_window(W_CHILD, &pr, "", 0, xi_get_window(dialog), 0x800, xi_window_handler);
  XI_OBJ_DEF* pdef = xi_create_itf_def(7000, logging_callback, nullptr, "", 0);
  pdef->window = popup;
  xi_add_button_def(pdef, 7001, &r, 0x41, "row", XI_BTN_PUSH);
  XI_OBJ pick = build(pdef);
  log().clear();
  headless::click(xi_get_obj(main_itf, 1500));
  EXPECT_TRUE(log().empty());
  // A command from the menu is held back like a click, and the call reports that it was not
  // delivered.
  EXPECT_FALSE(headless::menu(xi_get_window(main_itf), 1262));
  headless::click(xi_get_obj(pick, 7001));
  headless::click(xi_get_obj(dialog, 361));
  EXPECT_EQ(filtered("BUTTON"), (Log{"7000:BUTTON 7001", "350:BUTTON 361"}));
  // Removing the dialog ends the modal state, and the main interface takes clicks again without
  // further calls.
  xi_remove(dialog);
  log().clear();
  headless::click(xi_get_obj(main_itf, 1500));
  EXPECT_EQ(filtered("BUTTON"), (Log{"100:BUTTON 1500"}));
}

TEST_F(Dispatch, EnterPressesTheDefaultButton) {
  XI_OBJ_DEF* def = itf_def(430);
  XI_OBJ_DEF* form = xi_add_form_def(def, 432);
  XI_OBJ_DEF* text = xi_add_field_def(form, 433, 8, 16, 288, 200, 0x41);
  text->read_only = true;
  text->multi_line = true;
  text->rect = fu(8, 16, 40, 392);
  GUI_RECT r = fu(48, 136, 60, 256);
  xi_add_button_def(def, 434, &r, 0x41, "OK", XI_BTN_PUSH)->default_button = true;
  XI_OBJ itf = build(def);
  // The focus is put on the interface itself, so that Enter does not pass through a field first.
  xi_focus_to_quiet(itf);
  log().clear();
  headless::key(xi_get_window(itf), K_ENTER);
  EXPECT_EQ(filtered("BUTTON"), (Log{"430:BUTTON 434"}));
  // A read-only field takes no edits and sends no CHAR_FIELD.
  xi_set_text(xi_get_obj(itf, 433), "message");
  xi_focus_to_quiet(xi_get_obj(itf, 433));
  headless::key(xi_get_window(itf), 'x');
  EXPECT_EQ(xi_get_text(xi_get_obj(itf, 433)), "message");
  EXPECT_TRUE(filtered("CHAR 433").empty());
  // Enter in it breaks no line there but presses the default button.
  log().clear();
  // The field is multi-line, where Enter would normally break the line; being read-only, it leaves
  // the key to the default button.
  headless::key(xi_get_window(itf), K_ENTER);
  EXPECT_EQ(xi_get_text(xi_get_obj(itf, 433)), "message");
  EXPECT_EQ(filtered("BUTTON"), (Log{"430:BUTTON 434"}));
}

TEST_F(Dispatch, APickButtonReportsTheFieldAsTheButton) {
  XI_OBJ_DEF* def = itf_def(400);
  XI_OBJ_DEF* form = xi_add_form_def(def, 402);
  XI_OBJ_DEF* f = xi_add_field_def(form, 406, 24, 16, 440, 36, 0x41);
  f->has_button = true;
  f->button_icon_rid = 1026;
  XI_OBJ itf = build(def);
  XI_OBJ field = xi_get_obj(itf, 406);
  GUI_RECT fr, br;
  xi_get_rect(field, &fr);
  ASSERT_TRUE(xi_get_button_rect(field, &br));
  // The pick button adjoins the field's right edge and is not part of the field's rectangle, so
  // code that needs room for both must add the two widths.
  EXPECT_EQ(br.left, fr.right);
  EXPECT_EQ(br.top, fr.top);
  log().clear();
  headless::click_pick_button(field);
  EXPECT_EQ(filtered("BUTTON"), (Log{"400:BUTTON 406"}));
  EXPECT_TRUE(filtered("OFF").empty()) << "the pick button does not move the focus";
}

TEST_F(Dispatch, ResizingSendsSizePreAndPostEventsAndKeepsTheScrollInRange) {
  XI_OBJ_DEF* def = itf_def(105);
  def->resizable = def->vscroll = def->frame = true;
  XI_OBJ itf = build(def);
  EXPECT_TRUE(xi_itf_frame(itf));
  xi_set_virtual_extent(itf, 400, 0);  // 800 px of rows in a 300 px window
  // The window shows 150 of the 400 fu, so 250 is the lowest position there is. At 600 px it shows
  // 300, and the position has to drop to 100.
  xi_scroll_to(itf, 250, 0);
  headless::flush();  // the repaint the scrolling asked for
  log().clear();
  headless::resize(xi_get_window(itf), 400, 600);
  // The position is corrected without a PAN, which is kept for scrolling by the user.
  EXPECT_EQ(log(), (Log{"105:GUI SIZE", "105:POST SIZE"}));
  int v, h;
  xi_get_scroll_pos(itf, &v, &h);
  EXPECT_EQ(v, 400 - 300) << "a taller window scrolls back into the extent";
  GUI_RECT client;
  gui_get_client_rect(xi_get_window(itf), &client);
  EXPECT_EQ(client.bottom, 600);
}

TEST_F(Dispatch, DestroyingAnInterfacesWindowCleansTheInterfaceUp) {
  XI_OBJ itf = build(itf_def(300));
  hook() = [](XI_OBJ i, XI_EVENT* ev) {
    // The window is destroyed directly, without xi_remove, and from within a callback of its own
    // interface; CLEANUP must still come, once. The hook acts on the interface that got the
    // command, so the other one stays.
    if (ev->type == XIE_COMMAND) gui_destroy_window(xi_get_window(i));
  };
  XI_OBJ_DEF* def = itf_def(110);
  def->menubar_rid = MENUBAR_HIERARCHY;
  XI_OBJ other = build(def);
  headless::menu(xi_get_window(other), 1263);
  EXPECT_FALSE(xi_itf_alive(other));
  EXPECT_TRUE(xi_itf_alive(itf));
  EXPECT_EQ(filtered("CLEANUP"), (Log{"110:CLEANUP"}));
}

TEST_F(Dispatch, KeysGoToTheWindowThatWasGivenTheFocus) {
  XI_OBJ owner = build(itf_def(200));
  GUI_RECT pr{10, 10, 90, 200};
  WINDOW popup = gui_create_window(W_CHILD, &pr, "", 0, xi_get_window(owner), 0x800, xi_window_handler);
  XI_OBJ_DEF* pdef = xi_create_itf_def(7000, logging_callback, nullptr, "", 0);
  pdef->window = popup;
  XI_OBJ pick = build(pdef);
  xi_focus_to_quiet(owner);
  // No window is named: the key goes to the one holding the focus, first the owner and then the
  // pop-up.
  headless::press(K_DOWN);
  xi_focus_to_quiet(pick);
  headless::press(K_UP);
  EXPECT_EQ(filtered("GUI CHAR"), (Log{"200:GUI CHAR", "7000:GUI CHAR"}));
}

TEST_F(Dispatch, AnOwnerRemovedFromInsideItsPickListsCallbackTakesThePickListAlong) {
  XI_OBJ_DEF* def = itf_def(350);
  XI_OBJ_DEF* form = xi_add_form_def(def, 352);
  xi_add_field_def(form, 353, 20, 40, 320, 11, 0x41);
  XI_OBJ owner = build(def);
  GUI_RECT pr{30, 40, 110, 360};
  WINDOW popup = gui_create_window(W_CHILD, &pr, "", 0, xi_get_window(owner), 0x800, xi_window_handler);
  XI_OBJ_DEF* pdef = xi_create_itf_def(7000, logging_callback, nullptr, "", 42);
  pdef->window = popup;
  XI_OBJ pick = build(pdef);
  xi_focus_to_quiet(pick);
  bool pick_alive_after = true;
  intptr_t state_in_cleanup = 0;
  hook() = [&](XI_OBJ i, XI_EVENT* ev) {
    if (xi_get_cid(i) == 7000 && ev->type == XIE_GUI_EVENT && ev->gui.type == E_CHAR && ev->gui.chr == K_ENTER) {
      // The choice: write back, tell the owner, whose callback removes the owner dialog.
      xi_write_text(xi_get_obj(owner, 353), "BEG  ");
      // Takes the pick list down with the owner while the pick list's own callback is still
      // running. Both are dead from here on, but their CLEANUP events wait for this callback to
      // return.
      xi_remove(owner);
      pick_alive_after = xi_itf_alive(i);
      // The pick list may have gone with its owner, as it has here, so it is removed only if it is
      // still alive.
      if (xi_itf_alive(i)) xi_remove(i);
      // Keeps the kit from handling the Enter further on an interface that has just been removed.
      ev->refused = true;
      log().push_back("choice done");
    }
    if (xi_get_cid(i) == 7000 && ev->type == XIE_CLEANUP) state_in_cleanup = xi_get_app_data(i);
  };
  headless::press(K_ENTER);
  EXPECT_FALSE(pick_alive_after);
  EXPECT_EQ(state_in_cleanup, 42) << "the application value is still there at CLEANUP";
  // The last four lines are enough: the hook's own line, the refused key logged on return, then
  // the clean-ups, child before owner.
  Log tail(log().end() - 4, log().end());
  EXPECT_EQ(tail, (Log{"choice done", "7000:GUI CHAR refused", "7000:CLEANUP", "350:CLEANUP"}))
      << "both clean-ups come after the callback has returned";
  EXPECT_FALSE(gui_window_alive(popup));
}

}  // namespace
