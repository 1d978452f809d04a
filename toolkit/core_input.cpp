// Raw input: the entry points a backend feeds, the kit's handling of raw
// events inside interfaces (pre and post events, buttons, fields, focus,
// lists), menu commands and accelerators, and the view for painting.
#include <algorithm>
#include <cctype>
#include <climits>

#include "toolkit/core.h"

namespace toolkit::core {

// Turns raw backend input into application events and reports the core's state back for painting.
// Input entry points bracket their work with begin_input and end_input, test input_blocked where
// input may be refused, and hand a GUI_EVENT to deliver_raw. For a window with an interface,
// xi_window_handler passes the event to kit_handle_raw, which updates focus, text and the pressed
// button and sends XI events. Callbacks can remove objects, so ids are carried across a send and
// looked up again before further use.
int about_box_rid() { return S().about_rid; }

namespace {

// Selects the word of a field's text around position at (nothing between blanks).
void select_word(Object& f, int at) {
  // The cast matters: isspace is undefined for negative values, which a plain char above 127 can
  // give.
  const auto blank = [&](int i) { return std::isspace(static_cast<unsigned char>(f.text[static_cast<size_t>(i)])) != 0; };
  const int n = static_cast<int>(f.text.size());
  // In "ab cd" with at = 4, a walks back to 3 and b forward to 5, selecting "cd". A position just
  // behind a word still selects that word.
  int a = at, b = at;
  while (a > 0 && !blank(a - 1)) --a;
  while (b < n && !blank(b)) ++b;
  f.sel_start = a;
  f.sel_end = b;
}

// ---------------------------------------------------------------------------
// Hit testing
// ---------------------------------------------------------------------------

// The topmost enabled, visible button, field (or its pick button) or list
// under the point.
Object* hit_test(Object& itf, GUI_POINT p, bool* on_pick) {
  *on_pick = false;
  // The map runs in rising id order and a later match overwrites an earlier one, so the highest id
  // wins where objects overlap.
  Object* hit = nullptr;
  for (auto& [id, o] : S().objects) {
    if (o.itf != itf.id || o.life != Life::Alive) continue;
    if (o.type != XIT_BTN && o.type != XIT_FIELD && o.type != XIT_LIST) continue;
    if (!effective_visible(o) || !effective_enabled(o)) continue;
    // Tested before the field's own rectangle, and the loop moves on at once, because the test
    // below would clear on_pick for a point inside both.
    if (o.type == XIT_FIELD && o.has_button && gui_rect_contains(pick_button_rect_px(o), p)) {
      hit = &o;
      *on_pick = true;
      continue;
    }
    if (gui_rect_contains(object_rect_px(o), p)) {
      hit = &o;
      *on_pick = false;
    }
  }
  return hit;
}

// Offers the event to the application before the kit acts on it. The callback may alter the event,
// and the altered copy is what the kit then handles. Returns false when the callback refused it or
// when the interface is no longer alive, and the caller must then stop.
bool send_pre(Object* itf, GUI_EVENT& ev) {
  uint32_t id = itf->id;
  XI_EVENT pre;
  pre.type = XIE_GUI_EVENT;
  pre.gui = ev;
  send_kit_event(itf, pre);
  ev = pre.gui;
  Object* still = find_object(id);
  return !pre.refused && still && still->life == Life::Alive;
}

// Takes an id because the handling since send_pre may have removed the interface; nothing is sent
// in that case.
void send_post(uint32_t itf_id, const GUI_EVENT& ev) {
  Object* itf = find_object(itf_id);
  if (!itf || itf->life != Life::Alive) return;
  XI_EVENT post;
  post.type = XIE_GUI_POST_EVENT;
  post.gui = ev;
  send_kit_event(itf, post);
}

// ---------------------------------------------------------------------------
// Mouse
// ---------------------------------------------------------------------------

void kit_mouse_down(uint32_t itf_id, const GUI_EVENT& ev) {
  Object* itf = find_object(itf_id);
  if (!itf) return;
  bool on_pick = false;
  Object* hit = hit_test(*itf, ev.where, &on_pick);
  if (!hit) return;
  uint32_t hit_id = hit->id;
  bool dbl = ev.type == E_MOUSE_DBL;
  switch (hit->type) {
    case XIT_BTN:
      // A press only arms the button; kit_mouse_up sends XIE_BUTTON. The double-click and shift
      // states are stored here because the event reports those of the press, not of the release.
      itf->pressed = hit_id;
      itf->pressed_pick = false;
      itf->pressed_dbl = dbl;
      itf->pressed_shift = ev.shift;
      notify(itf->win, WIN_CHANGED_OBJECTS);
      break;
    case XIT_FIELD:
      // The pick button is armed like a push button and leaves the focus where it is.
      if (on_pick) {
        itf->pressed = hit_id;
        itf->pressed_pick = true;
        itf->pressed_dbl = dbl;
        itf->pressed_shift = ev.shift;
        break;
      }
      // The application can refuse the focus change, and then the caret stays put. Its callbacks
      // may also remove the field, hence the new lookup.
      if (move_focus(itf_id, hit_id)) {
        Object* f = find_object(hit_id);
        if (f && !f->multi_line) {
          GUI_RECT r = object_rect_px(*f);
          int cw = std::max(1, xi_fu_to_pu_h(8));
          // Half a cell is added so that the caret goes to the nearest gap between characters.
          // With 8-pixel cells, a click 11 pixels in gives 15 / 8 = 1 and one 12 pixels in gives
          // 16 / 8 = 2. The clamp sends clicks past the text to its end.
          int at = (ev.where.h - r.left + cw / 2) / cw;
          at = std::clamp(at, 0, static_cast<int>(f->text.size()));
          f->sel_start = f->sel_end = at;
          // A double click selects the word under the pointer, so that what
          // is typed next replaces it.
          if (dbl) select_word(*f, at);
        } else if (f) {
          // In a multi-line field the click position is not mapped to a character; the caret goes
          // to the end of the text.
          f->sel_start = f->sel_end = static_cast<int>(f->text.size());
        }
      }
      break;
    case XIT_LIST: {
      // A refused focus change also drops the selection.
      if (!move_focus(itf_id, hit_id)) break;
      Object* list = find_object(hit_id);
      if (!list) break;
      GUI_RECT r = object_rect_px(*list);
      int row_h = std::max(1, xi_fu_to_pu_v(8));
      int top = r.top + (list_has_heading(*list) ? row_h : 0);
      // This check must precede the division, which truncates towards zero: a click 5 pixels above
      // the first row would otherwise count as row 0. It also makes clicks on the heading do
      // nothing.
      if (ev.where.v < top) break;
      // With top = 20 and 16-pixel rows, a click at v = 53 gives 33 / 16 = row 2. Clicks below the
      // last filled row are dropped by the next test.
      int row = (ev.where.v - top) / row_h;
      if (row < 0 || row >= static_cast<int>(list->rows.size())) break;
      XI_EVENT sel;
      sel.type = XIE_SELECT;
      sel.obj = XI_OBJ{hit_id};
      sel.list.row = row;
      sel.list.record = list->rows[static_cast<size_t>(row)].record;
      bool was_selected = list->rows[static_cast<size_t>(row)].attrib & XI_ATR_SELECTED;
      // Only a control click on a selected row asks for deselection; a plain click on it, or a
      // control click on an unselected one, asks for selection. The row's attribute is not changed
      // here, the event just carries the request.
      sel.list.selected = !(ev.control && was_selected);
      sel.list.dbl_click = dbl;
      send_kit_event(find_object(itf_id), sel);
      break;
    }
    default:
      break;
  }
}

void kit_mouse_up(uint32_t itf_id, const GUI_EVENT& ev) {
  Object* itf = find_object(itf_id);
  if (!itf || !itf->pressed) return;
  uint32_t id = itf->pressed;
  bool pick = itf->pressed_pick, dbl = itf->pressed_dbl, shift = itf->pressed_shift;
  // Cleared before the checks below, so that no early return leaves the button shown as held.
  itf->pressed = 0;
  notify(itf->win, WIN_CHANGED_OBJECTS);
  Object* o = find_object(id);
  // The object may have been removed, hidden or disabled between press and release.
  if (!o || o->life != Life::Alive || !effective_visible(*o) || !effective_enabled(*o)) return;
  GUI_RECT r = pick ? pick_button_rect_px(*o) : object_rect_px(*o);
  // Releasing outside the rectangle cancels the press. For a pick button only its own rectangle
  // counts, not the rest of the field.
  if (!gui_rect_contains(r, ev.where)) return;
  XI_EVENT b;
  b.type = XIE_BUTTON;
  b.obj = XI_OBJ{id};
  b.shift = shift;
  b.dbl_click = dbl;
  send_kit_event(itf, b);
}

// ---------------------------------------------------------------------------
// Keys
// ---------------------------------------------------------------------------

std::vector<Object*> fields_of(uint32_t itf_id) {
  // The pointers lead into map nodes, so they survive changes to other objects but not the removal
  // of their own. Use them before any callback runs. Rising id order is the default Tab order.
  std::vector<Object*> fields;
  for (auto& [id, o] : S().objects) {
    if (o.itf == itf_id && o.type == XIT_FIELD && o.life == Life::Alive) fields.push_back(&o);
  }
  return fields;
}

// The field Tab moves to from f (its next-by-Tab, else the next field in
// order), skipping fields that cannot take the focus.
Object* tab_successor(uint32_t itf_id, Object* f) {
  std::vector<Object*> fields = fields_of(itf_id);
  if (fields.empty()) return nullptr;
  // One Tab step: the field named by next_cid if there is one, else the next field by id, wrapping
  // from the last to the first. A null start gives the first field.
  auto next_raw = [&](Object* from) -> Object* {
    if (!from) return fields.front();
    if (from->next_cid) {
      Object* n = find_object(xi_get_obj(XI_OBJ{itf_id}, from->next_cid).id);
      if (n && n->type == XIT_FIELD) return n;
    }
    auto it = std::find(fields.begin(), fields.end(), from);
    if (it == fields.end() || ++it == fields.end()) return fields.front();
    return *it;
  };
  Object* n = next_raw(f);
  // next_cid links can form a loop of fields that cannot take the focus, so the walk is bounded.
  // With three fields it tries at most four steps and then gives up. The result can be f itself
  // when no other field on the way is focusable.
  for (size_t guard = 0; n && guard <= fields.size(); ++guard) {
    if (focusable(*n)) return n;
    n = next_raw(n);
  }
  return nullptr;
}

void tab_move(uint32_t itf_id, bool backwards) {
  Object* itf = find_object(itf_id);
  if (!itf) return;
  Object* f = find_object(itf->focus);
  if (f && f->type != XIT_FIELD) f = nullptr;
  Object* target = nullptr;
  if (!backwards) {
    target = tab_successor(itf_id, f);
  } else if (f) {
    // There are no backward links, so this looks for a field whose forward Tab lands on f. With
    // fields 1, 2 and 3 in default order, going back from 1 finds 3. If none leads to f, the focus
    // stays.
    for (Object* g : fields_of(itf_id)) {
      if (g != f && focusable(*g) && tab_successor(itf_id, g) == f) {
        target = g;
        break;
      }
    }
  } else {
    // With no field focused, backward Tab starts at the first field just as forward Tab does.
    target = tab_successor(itf_id, nullptr);
  }
  if (!target || target == f) return;
  // move_focus runs callbacks, after which the pointer may be stale.
  uint32_t tid = target->id;
  if (move_focus(itf_id, tid)) {
    if (Object* t = find_object(tid)) {
      // The whole text is selected, so the next typed character replaces it.
      t->sel_start = 0;
      t->sel_end = static_cast<int>(t->text.size());
    }
  }
}

// Applies a key to a field's text; true when the text changed.
bool apply_key(Object& f, int code) {
  int n = static_cast<int>(f.text.size());
  // sel_start may lie after sel_end, where the caret is, so a and b put the ends in order and keep
  // them inside the text.
  int a = std::clamp(std::min(f.sel_start, f.sel_end), 0, n);
  int b = std::clamp(std::max(f.sel_start, f.sel_end), 0, n);
  // The text may hold one character less than buf_len: a buf_len of 11 allows 10. A buf_len of 0
  // sets no limit.
  int limit = f.buf_len > 0 ? f.buf_len - 1 : INT_MAX;
  auto erase_selection = [&]() {
    f.text.erase(static_cast<size_t>(a), static_cast<size_t>(b - a));
    f.sel_start = f.sel_end = a;
    b = a;
  };
  bool printable = (code >= 32 && code < 127) || (code >= 128 && code < 255);
  if (code == K_ENTER && f.multi_line) {
    printable = true;
    code = '\n';
  }
  if (printable) {
    if (f.read_only) return false;
    // Selected characters are about to be replaced and do not count. With a limit of 10 and a full
    // text, typing over 3 selected characters passes (7 < 10), while typing with no selection
    // beeps.
    if (static_cast<int>(f.text.size()) - (b - a) >= limit) {
      B().beep();
      return false;
    }
    erase_selection();
    f.text.insert(static_cast<size_t>(a), 1, static_cast<char>(code));
    f.sel_start = f.sel_end = a + 1;
    return true;
  }
  switch (code) {
    case K_BACKSPACE:
      if (f.read_only) return false;
      if (a != b) {
        erase_selection();
        return true;
      }
      if (a == 0) return false;
      f.text.erase(static_cast<size_t>(a - 1), 1);
      f.sel_start = f.sel_end = a - 1;
      return true;
    case K_DEL:
      if (f.read_only) return false;
      if (a != b) {
        erase_selection();
        return true;
      }
      if (a >= n) return false;
      f.text.erase(static_cast<size_t>(a), 1);
      return true;
    case K_LEFT:
      // An arrow key with a selection collapses it to that side without a further step. Caret
      // movement returns false because the text is unchanged, so no XIE_CHG_FIELD follows.
      f.sel_start = f.sel_end = a != b ? a : std::max(0, a - 1);
      return false;
    case K_RIGHT:
      f.sel_start = f.sel_end = a != b ? b : std::min(n, b + 1);
      return false;
    case K_HOME:
      f.sel_start = f.sel_end = 0;
      return false;
    case K_END:
      f.sel_start = f.sel_end = n;
      return false;
    default:
      return false;
  }
}

void kit_key(uint32_t itf_id, const GUI_EVENT& ev) {
  Object* itf = find_object(itf_id);
  if (!itf) return;
  int code = ev.chr;
  Object* f = find_object(itf->focus);
  // A focus object that was hidden, disabled or removed gets no keys.
  if (f && (f->life != Life::Alive || !focusable(*f))) f = nullptr;
  if (code == K_TAB || code == K_BTAB) {
    // Tab is used up here and never reaches XIE_CHAR_FIELD. Shift turns either Tab code into a
    // backward move.
    tab_move(itf_id, code == K_BTAB || ev.shift);
    return;
  }
  // Enter breaks the line of a multi-line field that can be edited; anywhere
  // else, a read-only text included, it presses the default button.
  if (code == K_ENTER && !(f && f->type == XIT_FIELD && f->multi_line && !f->read_only)) {
    // The first usable default button by id is pressed, with no change of focus. If there is none,
    // Enter goes on to the field like another key.
    for (auto& [id, o] : S().objects) {
      if (o.itf == itf_id && o.type == XIT_BTN && o.default_button && o.life == Life::Alive &&
          effective_visible(o) && effective_enabled(o)) {
        XI_EVENT b;
        b.type = XIE_BUTTON;
        b.obj = XI_OBJ{id};
        send_kit_event(itf, b);
        return;
      }
    }
  }
  if (!f || f->type != XIT_FIELD) return;
  uint32_t fid = f->id;
  // The application may refuse the key or substitute another through ce.chr. Read-only fields skip
  // this question but still go through apply_key, so the caret can move in them.
  if (!f->read_only) {
    XI_EVENT ce;
    ce.type = XIE_CHAR_FIELD;
    ce.obj = XI_OBJ{fid};
    ce.chr = code;
    send_kit_event(itf, ce);
    if (ce.refused) return;
    code = ce.chr;
  }
  f = find_object(fid);
  if (!f || f->life != Life::Alive) return;
  bool changed = apply_key(*f, code);
  // Sent even when the text is unchanged, since the caret or selection may have moved.
  notify(find_object(itf_id) ? find_object(itf_id)->win : NULL_WIN, WIN_CHANGED_OBJECTS);
  // The new text is already stored, so the callback can read it from the field.
  if (changed) {
    XI_EVENT chg;
    chg.type = XIE_CHG_FIELD;
    chg.obj = XI_OBJ{fid};
    send_kit_event(find_object(itf_id), chg);
  }
}

// ---------------------------------------------------------------------------
// Menu commands
// ---------------------------------------------------------------------------

bool do_menu(WINDOW win, int tag) {
  Window* w = find_window(win);
  if (!w) return false;
  gui_menu_item* item = find_menu_item(w->menubar, tag);
  // The two help commands are answered here and send no command event. They work even if the
  // menubar lacks the item; only an item that is present and disabled stops them.
  if (tag == MENU_HELP_CONTENTS || tag == MENU_HELP_ABOUT) {
    if (item && !(item->flags & MENU_ENABLED)) return false;
    if (tag == MENU_HELP_CONTENTS) {
      run_box(BoxKind::Help, help_text(), {"OK"});
    } else {
      run_box(BoxKind::About, about_text(about_box_rid()), {"OK"});
    }
    return true;
  }
  if (!item || !(item->flags & MENU_ENABLED)) return false;
  // The command goes straight to the interface when the window has one, and as a raw E_COMMAND
  // otherwise. An interface that is being removed gets nothing.
  if (Object* itf = itf_of_window(win)) {
    if (itf->life != Life::Alive) return false;
    XI_EVENT ev;
    ev.type = XIE_COMMAND;
    ev.tag = tag;
    send_kit_event(itf, ev);
  } else {
    GUI_EVENT ev;
    ev.type = E_COMMAND;
    ev.tag = tag;
    deliver_raw(win, ev);
  }
  return true;
}

void raise_on_click(WINDOW win) {
  State& s = S();
  Window* w = find_window(win);
  if (!w) return;
  // The clicked top-level window comes to the front with its children.
  WINDOW top = win;
  // The climb stops at the first window that is not a W_CHILD, even if that window has a parent of
  // its own.
  while (Window* p = find_window(find_window(top)->parent)) {
    if (find_window(top)->type != W_CHILD) break;
    top = p->id;
  }
  // The clicked window itself becomes active, although its top-level ancestor is the one raised.
  s.active = win;
  raise_in_z(top);
}

}  // namespace

// Raw events in a window that holds an interface.
void kit_handle_raw(Object* itf, GUI_EVENT& ev) {
  if (!itf || itf->life != Life::Alive) return;
  uint32_t id = itf->id;
  switch (ev.type) {
    case E_MOUSE_DOWN:
    case E_MOUSE_DBL:
      // A refused press ends here: no focus change, no armed button and no post event. The same
      // holds for refused keys and size changes below.
      if (!send_pre(itf, ev)) return;
      kit_mouse_down(id, ev);
      send_post(id, ev);
      break;
    case E_MOUSE_UP:
      // Releases have no pre or post event, so the application cannot refuse one and leave a
      // button held.
      kit_mouse_up(id, ev);
      break;
    case E_MOUSE_MOVE:
      break;
    case E_CHAR:
      if (!send_pre(itf, ev)) return;
      kit_key(id, ev);
      send_post(id, ev);
      break;
    case E_SIZE:
      if (!send_pre(itf, ev)) return;
      // A larger client area shortens the scrolling range, so the old offset may now be out of
      // bounds.
      if (Object* i = find_object(id)) clamp_scroll(*i);
      send_post(id, ev);
      break;
    case E_UPDATE: {
      XI_EVENT up;
      up.type = XIE_UPDATE;
      send_kit_event(itf, up);
      break;
    }
    case E_COMMAND: {
      XI_EVENT cmd;
      cmd.type = XIE_COMMAND;
      cmd.tag = ev.tag;
      send_kit_event(itf, cmd);
      break;
    }
    default:
      // Other events are only offered to the application. The answer is ignored because the kit
      // has no handling of its own to hold back.
      send_pre(itf, ev);
      break;
  }
}

}  // namespace toolkit::core

using namespace toolkit;
using namespace toolkit::core;

int32_t xi_window_handler(WINDOW win, GUI_EVENT* ev) {
  if (!ev) return 0;
  Object* itf = itf_of_window(win);
  if (itf) kit_handle_raw(itf, *ev);
  return 0;
}

namespace toolkit::input {

namespace {

// A pointer event at p with the modifier keys held.
GUI_EVENT mouse_event(int16_t type, GUI_POINT p, Modifiers mods) {
  GUI_EVENT ev;
  ev.type = type;
  ev.where = p;
  ev.shift = mods.shift;
  ev.control = mods.control;
  ev.alt = mods.alt;
  return ev;
}

}  // namespace

void mouse_down(WINDOW win, GUI_POINT p, Modifiers mods, bool dbl) {
  begin_input();
  if (!input_blocked(win)) {
    // Done before delivery, so the handler already finds this window active and in front. A
    // blocked click does not raise the window.
    raise_on_click(win);
    GUI_EVENT ev = mouse_event(dbl ? E_MOUSE_DBL : E_MOUSE_DOWN, p, mods);
    deliver_raw(win, ev);
  }
  end_input();
}

void mouse_up(WINDOW win, GUI_POINT p, Modifiers mods) {
  begin_input();
  // A release is delivered even when input is blocked meanwhile, so a held
  // button is let go (it then fires nothing: see kit_mouse_up).
  if (find_window(win)) {
    GUI_EVENT ev = mouse_event(E_MOUSE_UP, p, mods);
    if (input_blocked(win)) {
      if (Object* itf = itf_of_window(win)) itf->pressed = 0;
    } else {
      deliver_raw(win, ev);
    }
  }
  end_input();
}

void mouse_move(WINDOW win, GUI_POINT p, Modifiers mods) {
  begin_input();
  if (!input_blocked(win)) {
    GUI_EVENT ev = mouse_event(E_MOUSE_MOVE, p, mods);
    deliver_raw(win, ev);
  }
  end_input();
}

void key(WINDOW win, int code, Modifiers mods) {
  begin_input();
  Window* w = find_window(win);
  if (w && !input_blocked(win)) {
    int tag = 0;
    // A matching key is used up by the menu, even when do_menu returns false; it is not passed on
    // as a character.
    if (accelerator_for(*w, code, mods, &tag)) {
      do_menu(win, tag);
    } else {
      GUI_EVENT ev;
      ev.type = E_CHAR;
      ev.chr = code;
      ev.shift = mods.shift;
      ev.control = mods.control;
      ev.alt = mods.alt;
      deliver_raw(win, ev);
    }
  }
  end_input();
}

bool menu_command(WINDOW win, int tag) {
  begin_input();
  bool done = false;
  if (!input_blocked(win)) done = do_menu(win, tag);
  end_input();
  return done;
}

void timer_fired(int32_t id) {
  State& s = S();
  auto it = s.timers.find(id);
  if (it == s.timers.end()) return;
  // However many ticks fall while a box is up, the single flag records one owed tick.
  if (s.box_depth > 0 && !it->second.runs_during_boxes) {
    it->second.owed = true;
    return;
  }
  WINDOW win = it->second.win;
  begin_input();
  GUI_EVENT ev;
  ev.type = E_TICK;
  ev.timer_id = id;
  // input_blocked is not consulted, so timers keep running for disabled windows and behind a modal
  // window.
  deliver_raw(win, ev);
  end_input();
}

void scroll(WINDOW win, int v_px, int h_px) {
  begin_input();
  if (!input_blocked(win)) {
    if (Object* itf = itf_of_window(win); itf && itf->life == Life::Alive) {
      int old_v = itf->scroll_v, old_h = itf->scroll_h;
      itf->scroll_v = xi_pu_to_fu_v(v_px);
      itf->scroll_h = xi_pu_to_fu_h(h_px);
      clamp_scroll(*itf);
      // Compared after clamping, so dragging past the end sends no XIE_VIR_PAN when the offset
      // stays the same.
      if (itf->scroll_v != old_v || itf->scroll_h != old_h) {
        notify(win, WIN_CHANGED_SCROLL | WIN_CHANGED_OBJECTS);
        XI_EVENT pan;
        pan.type = XIE_VIR_PAN;
        send_kit_event(itf, pan);
      }
    } else if (Window* w = find_window(win)) {
      (void)w;
      // Without a live interface the window gets both positions on each call, even if just one of
      // them changed.
      GUI_EVENT ev;
      ev.type = E_VSCROLL;
      ev.scroll_pos = v_px;
      deliver_raw(win, ev);
      GUI_EVENT hev;
      hev.type = E_HSCROLL;
      hev.scroll_pos = h_px;
      deliver_raw(win, hev);
    }
  }
  end_input();
}

void list_scroll(XI_OBJ list, int rows) {
  begin_input();
  Object* o = find_object(list.id);
  if (o && o->type == XIT_LIST && o->life == Life::Alive && effective_visible(*o) && effective_enabled(*o) &&
      !input_blocked(xi_get_window(list)) && rows != 0) {
    // The record in the top row tells whether the list moved: at either end it stays the same and
    // no event is sent.
    int32_t before = xi_list_row_record(list, 0);
    xi_list_scroll(list, rows);
    // Scrolling asks the application for records, and that callback may have removed the list.
    if (xi_obj_alive(list) && xi_list_row_record(list, 0) != before) {
      XI_EVENT chg;
      chg.type = XIE_CHG_LIST;
      chg.obj = list;
      send_kit_event(find_object(xi_get_itf(list).id), chg);
    }
  }
  end_input();
}

void moved(WINDOW win, const GUI_RECT& outer) {
  begin_input();
  if (Window* w = find_window(win)) {
    int old_w = w->client_w, old_h = w->client_h;
    // Recorded even while input is blocked, because the user has already moved the window and the
    // core must match the screen.
    w->outer = outer;
    set_client_from_outer(*w);
    if (Object* itf = itf_of_window(win)) clamp_scroll(*itf);
    // A move without a change of size sends nothing.
    if (w->client_w != old_w || w->client_h != old_h) {
      GUI_EVENT ev;
      ev.type = E_SIZE;
      ev.width = w->client_w;
      ev.height = w->client_h;
      deliver_raw(win, ev);
    }
  }
  end_input();
}

void close_request(WINDOW win) {
  begin_input();
  if (find_window(win) && !input_blocked(win)) {
    // This only passes on the wish to close; nothing here destroys the window.
    GUI_EVENT ev;
    ev.type = E_CLOSE;
    deliver_raw(win, ev);
  }
  end_input();
}

void quit_request() {
  begin_input();
  // Ending the session is not held back by input_blocked. Without a task window nothing is sent.
  if (WINDOW task = S().task) {
    GUI_EVENT ev;
    ev.type = E_QUIT;
    deliver_raw(task, ev);
  }
  end_input();
}

void repaint(WINDOW win) {
  begin_input();
  if (Window* w = find_window(win); w && !w->is_print) {
    // Must come before E_UPDATE, whose handler fills the list again; clearing later would lose the
    // new drawing.
    w->drawing.clear();
    notify(win, WIN_CHANGED_OBJECTS);
    GUI_EVENT ev;
    ev.type = E_UPDATE;
    deliver_raw(win, ev);
  }
  end_input();
}

void activate(WINDOW win) {
  // Only notes the active window: no event is sent and the stacking order stays. Unknown windows
  // are ignored.
  if (find_window(win)) S().active = win;
}

}  // namespace toolkit::input

// ---------------------------------------------------------------------------
// The view
// ---------------------------------------------------------------------------
namespace toolkit::view {

bool window(WINDOW win, WindowView* out) {
  Window* w = find_window(win);
  // Print windows are not part of the view. On false, *out is left untouched.
  if (!w || w->is_print || !out) return false;
  WindowView v;
  v.win = win;
  v.type = w->type;
  v.style = w->style;
  v.parent = w->parent;
  v.title = w->title;
  v.visible = w->visible;
  v.enabled = w->enabled;
  v.is_task = w->is_task;
  v.modal = w->modal;
  v.outer = w->outer;
  v.client = GUI_RECT{0, 0, w->client_h, w->client_w};
  // Still owned by the window, so the pointer must not be freed or kept beyond the window's or
  // menu's life.
  v.menubar = w->menubar;
  v.menubar_rid = w->menubar_rid;
  if (Object* itf = itf_of_window(win)) {
    v.itf = XI_OBJ{itf->id};
    v.back_color = itf->back_color;
    v.hscroll = itf->hscroll;
    v.vscroll = itf->vscroll;
    v.resizable = itf->resizable;
    v.frame = itf->frame;
    v.extent_v_fu = itf->extent_v;
    v.extent_h_fu = itf->extent_h;
    v.scroll_v_fu = itf->scroll_v;
    v.scroll_h_fu = itf->scroll_h;
  } else {
    // Without an interface the scroll bars and resizing follow from the style bits; the extents
    // and offsets stay 0.
    v.resizable = w->style & WSF_SIZE;
    v.hscroll = w->style & WSF_HSCROLL;
    v.vscroll = w->style & WSF_VSCROLL;
  }
  *out = v;
  return true;
}

std::vector<WINDOW> windows() {
  std::vector<WINDOW> out;
  for (auto& [id, w] : S().windows) {
    if (!w.is_print) out.push_back(id);
  }
  return out;
}

std::vector<WINDOW> z_order() { return S().z; }
WINDOW task_window() { return S().task; }
WINDOW active_window() { return S().active; }

bool object(XI_OBJ obj, ObjectView* out) {
  Object* o = find_object(obj.id);
  // An object marked Dying is still reported, since find_object rejects only dead ones.
  if (!o || !out) return false;
  ObjectView v;
  v.obj = obj;
  v.type = o->type;
  v.cid = o->cid;
  v.attrib = o->attrib;
  // An interface has no container to inherit from, so its window's state stands in.
  v.visible = o->type == XIT_ITF ? gui_window_visible(o->win) : effective_visible(*o);
  v.enabled = o->type == XIT_ITF ? gui_window_enabled(o->win) : effective_enabled(*o);
  if (o->type == XIT_ITF) {
    gui_get_client_rect(o->win, &v.rect_px);
  } else {
    v.rect_px = object_rect_px(*o);
  }
  v.has_button = o->has_button;
  if (o->has_button) v.button_px = pick_button_rect_px(*o);
  v.button_icon_rid = o->button_icon_rid;
  v.text = o->text;
  v.fore_color = o->fore_color;
  v.back_color = o->back_color;
  v.third_color = o->third_color;
  v.btn_type = o->btn_type;
  v.checked = o->checked;
  v.default_button = o->default_button;
  Object* itf = find_object(o->itf);
  // The held button is stored once per interface, so at most one object in it shows as pressed. A
  // field also counts as pressed while its pick button is held.
  v.pressed = itf && itf->pressed == o->id;
  v.focused = itf && o->type != XIT_ITF && itf->focus == o->id;
  v.multi_line = o->multi_line;
  v.read_only = o->read_only;
  // The same limit apply_key enforces, with 0 here meaning unlimited.
  v.limit = o->buf_len > 0 ? o->buf_len - 1 : 0;
  v.sel_start = o->sel_start;
  v.sel_end = o->sel_end;
  if (o->type == XIT_LIST) {
    for (const Row& r : o->rows) v.rows.push_back(ObjectView::Row{r.record, r.attrib, r.cells});
    v.visible_rows = list_visible_rows(*o);
    v.row_height_px = xi_fu_to_pu_v(8);
    v.rows_top_px = v.rect_px.top + (list_has_heading(*o) ? v.row_height_px : 0);
    v.percent = o->percent;
    for (uint32_t c : o->children) {
      if (Object* col = find_object(c); col && col->type == XIT_COLUMN)
        v.column_widths_px.push_back(xi_fu_to_pu_h(col->column_width));
    }
  }
  *out = v;
  return true;
}

std::vector<ObjectView> objects(WINDOW win) {
  std::vector<ObjectView> out;
  Object* itf = itf_of_window(win);
  if (!itf) return out;
  // Depth first from the interface: containers before their contents.
  std::vector<uint32_t> stack(itf->children.rbegin(), itf->children.rend());
  while (!stack.empty()) {
    uint32_t id = stack.back();
    stack.pop_back();
    Object* o = find_object(id);
    if (!o) continue;
    ObjectView v;
    if (object(XI_OBJ{id}, &v)) out.push_back(v);
    // Pushed in reverse so that the first child is popped first. For children A (holding A1) and B
    // the result is A, A1, B.
    for (auto it = o->children.rbegin(); it != o->children.rend(); ++it) stack.push_back(*it);
  }
  return out;
}

const std::vector<DrawOp>& drawing(WINDOW win) {
  // Static, so that the reference returned for an unknown window stays valid. For a known window
  // the reference is to the live list, which the next repaint empties.
  static const std::vector<DrawOp> none;
  Window* w = find_window(win);
  return w ? w->drawing : none;
}

bool busy_cursor_on() { return S().busy; }
bool box_up() { return S().box_depth > 0; }

int32_t timer_interval(int32_t id) {
  auto it = S().timers.find(id);
  return it == S().timers.end() ? 0 : it->second.interval;
}

}  // namespace toolkit::view
