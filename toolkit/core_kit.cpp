// The core's kit half: definitions, building, lookup, removal, object
// state, focus, scrolling, units and the virtual lists.  The handling of raw
// input inside interfaces is in core_input.cpp.
#include <algorithm>
#include <climits>
#include <cstring>

#include "toolkit/core.h"

namespace toolkit::core {

namespace {

// Sizes here are in form units: 8 units make one character cell in either direction. With an 8 by
// 16 pixel cell, a field line of 8 units is 16 pixels high and a pick button of 16 units is 16
// pixels wide.
constexpr int kFieldHeightFu = 8;   // one line of the default font
constexpr int kPickButtonFu = 16;   // width of a field's pick button
constexpr int kRowHeightFu = 8;     // one list row

// The cell size is read from the backend on every call, so conversions follow a change of font.
// The 8 by 16 start values stand if the backend leaves the outputs unwritten.
int char_w() {
  int w = 8, h = 16;
  B().default_char_size(&w, &h);
  return w;
}
int char_h() {
  int w = 8, h = 16;
  B().default_char_size(&w, &h);
  return h;
}

}  // namespace

// Dying objects are still returned here; just Dead ones are hidden. Cleanup code and plain getters
// rely on this to read an object after its removal was requested.
Object* find_object(uint32_t id) {
  auto it = S().objects.find(id);
  if (it == S().objects.end() || it->second.life == Life::Dead) return nullptr;
  return &it->second;
}

// The stricter lookup, for calls that change something: an object marked Dying is refused even
// though its entry is still in the map.
Object* live_object(XI_OBJ obj) {
  Object* o = find_object(obj.id);
  return (o && o->life == Life::Alive) ? o : nullptr;
}

Object* itf_of_window(WINDOW win) {
  Window* w = find_window(win);
  if (!w || !w->itf) return nullptr;
  return find_object(w->itf);
}

// An object shows when it and its ancestors carry the visible bit and the window is visible. The
// interface's own bit is skipped in the walk because the window's flag is the real state for it.
// Without a window the answer is false.
bool effective_visible(const Object& o) {
  for (const Object* p = &o; p; p = p->parent ? find_object(p->parent) : nullptr) {
    if (p->type != XIT_ITF && !(p->attrib & XI_ATR_VISIBLE)) return false;
  }
  Object* itf = find_object(o.itf);
  Window* w = itf ? find_window(itf->win) : nullptr;
  return w && w->visible;
}

// The same walk as effective_visible, with the enabled bit: one disabled form disables everything
// below it, and a disabled window disables the whole interface.
bool effective_enabled(const Object& o) {
  for (const Object* p = &o; p; p = p->parent ? find_object(p->parent) : nullptr) {
    if (p->type != XIT_ITF && !(p->attrib & XI_ATR_ENABLED)) return false;
  }
  Object* itf = find_object(o.itf);
  Window* w = itf ? find_window(itf->win) : nullptr;
  return w && w->enabled;
}

// The scroll offset is converted to pixels on its own and then subtracted from both edges, so
// rounding cannot change the object's size as it scrolls. With 16-pixel characters, a top of 16
// units and a scroll of 8 give 32 - 16 = 16 pixels.
GUI_RECT object_rect_px(const Object& o) {
  Object* itf = find_object(o.itf);
  GUI_RECT r = xi_fu_to_pu(o.rect_fu);
  if (itf) {
    int dv = xi_fu_to_pu_v(itf->scroll_v), dh = xi_fu_to_pu_h(itf->scroll_h);
    r.top -= dv;
    r.bottom -= dv;
    r.left -= dh;
    r.right -= dh;
  }
  return r;
}

// The button sits directly right of the field, outside the field's own rectangle. This relies on
// build_object having taken the button's width back out of rect_fu.
GUI_RECT pick_button_rect_px(const Object& o) {
  GUI_RECT f = object_rect_px(o);
  return GUI_RECT{f.top, f.right, f.bottom, f.right + xi_fu_to_pu_h(kPickButtonFu)};
}

// The window takes the keyboard; the backend is told when that changes.
void make_active(WINDOW win) {
  State& s = S();
  if (s.active == win) return;
  s.active = win;
  notify(win, WIN_CHANGED_FOCUS);
}

// The largest scroll is the part of the virtual extent that does not fit the client area. An
// extent of 100 units in a client 160 pixels high, with 16-pixel characters (80 units), allows 0
// to 20. If everything fits, the range is 0 to 0 and the position snaps back to the origin.
void clamp_scroll(Object& itf) {
  Window* w = find_window(itf.win);
  if (!w) return;
  int max_v = std::max(0, itf.extent_v - xi_pu_to_fu_v(w->client_h));
  int max_h = std::max(0, itf.extent_h - xi_pu_to_fu_h(w->client_w));
  itf.scroll_v = std::clamp(itf.scroll_v, 0, max_v);
  itf.scroll_h = std::clamp(itf.scroll_h, 0, max_h);
}

// The handler may remove objects or the interface itself, so callers keep ids across this call and
// look their objects up again afterwards. The callback pointer and the handle are copied out first
// for the same reason.
void send_kit_event(Object* itf, XI_EVENT& ev) {
  State& s = S();
  if (!itf || !itf->callback) return;
  // An interface that is going away hears nothing but its cleanup event.
  if (itf->life != Life::Alive && ev.type != XIE_CLEANUP) return;
  XI_EVENT_HANDLER callback = itf->callback;
  XI_OBJ handle{itf->id};
  // Events that name no object are about the interface as a whole.
  if (!ev.obj) ev.obj = handle;
  // The depth counts handlers in progress. It is lowered before settle(), so settle() sees the
  // level of the caller and not that of the handler which just returned.
  s.dispatch_depth++;
  callback(handle, &ev);
  s.dispatch_depth--;
  settle();
}

namespace {

void notify_objects(uint32_t itf_id) {
  if (Object* itf = find_object(itf_id)) notify(itf->win, WIN_CHANGED_OBJECTS);
}

// Marks an object and everything under it as removed (not alive any more).
void mark_dying(Object& o) {
  // Marking is separate from erasing: live_object refuses the whole subtree at once, while the
  // entries stay in the map until kit_finish_removals reaches them.
  if (o.life == Life::Alive) o.life = Life::Dying;
  for (uint32_t c : o.children) {
    if (Object* child = find_object(c)) mark_dying(*child);
  }
}

// Marks the interface and the interfaces of its window's child windows.
void mark_itf_dying(Object& itf) {
  State& s = S();
  // A flat scan by owner reaches nested objects too, since build_object stores the interface id in
  // each object it makes.
  for (auto& [id, o] : s.objects) {
    if (o.itf == itf.id && o.life == Life::Alive) o.life = Life::Dying;
  }
  itf.life = Life::Dying;
  if (Window* w = find_window(itf.win)) {
    for (WINDOW c : w->children) {
      // The Alive test stops the recursion at interfaces that were marked earlier.
      if (Object* child = itf_of_window(c); child && child->life == Life::Alive) mark_itf_dying(*child);
    }
  }
}

void erase_object_tree(uint32_t id) {
  State& s = S();
  auto it = s.objects.find(id);
  if (it == s.objects.end()) return;
  // The list is copied because each recursive call removes its own id from this object's children,
  // which would disturb a loop over the original.
  std::vector<uint32_t> children = it->second.children;
  for (uint32_t c : children) erase_object_tree(c);
  it = s.objects.find(id);
  // The parent's child list and the interface's focus and pressed ids are cleared before the entry
  // goes, so none of them is left naming an erased object.
  if (Object* parent = find_object(it->second.parent)) std::erase(parent->children, id);
  if (Object* itf = find_object(it->second.itf); itf && itf->id != id) {
    if (itf->focus == id) itf->focus = 0;
    if (itf->pressed == id) itf->pressed = 0;
  }
  s.objects.erase(it);
}

struct Cleaned {
  bool done = false;
};
// Remembers by interface id whether the cleanup event went out. kit_window_destroyed drops the
// entry once the objects are gone.
std::map<uint32_t, Cleaned>& cleaned() {
  static std::map<uint32_t, Cleaned> m;
  return m;
}

void deliver_cleanup(Object* itf) {
  if (!itf || cleaned()[itf->id].done) return;
  // The flag is set before the event is sent, so a handler that destroys its own window during
  // cleanup does not get a second XIE_CLEANUP.
  cleaned()[itf->id].done = true;
  if (itf->life == Life::Alive) itf->life = Life::Dying;
  XI_EVENT ev;
  ev.type = XIE_CLEANUP;
  send_kit_event(itf, ev);
}

}  // namespace

// The window of an interface is being destroyed: the interface gets its
// XIE_CLEANUP (once) and its objects go.
void kit_window_destroyed(WINDOW win) {
  Object* itf = itf_of_window(win);
  if (!itf) return;
  // The id is kept because the cleanup handler runs in between and the pointer is not relied on
  // after it. During that handler the objects and the window's link to the interface are still in
  // place, so getters keep working; both go afterwards.
  uint32_t id = itf->id;
  mark_itf_dying(*itf);
  deliver_cleanup(find_object(id));
  State& s = S();
  for (auto it = s.objects.begin(); it != s.objects.end();) {
    // The interface is erased by this test as well, because its itf member holds its own id.
    if (it->second.itf == id) {
      it = s.objects.erase(it);
    } else {
      ++it;
    }
  }
  cleaned().erase(id);
  // If the window goes before the first event was delivered, the interface must also leave the
  // init queue.
  std::erase(s.pending_init, id);
  if (Window* w = find_window(win)) w->itf = 0;
}

void kit_finish_removals() {
  State& s = S();
  std::vector<uint32_t> pending;
  // Taking the list by swap lets handlers that run during the removals queue new ones without
  // disturbing this loop. Those wait for the next call.
  pending.swap(s.pending_removal);
  for (uint32_t id : pending) {
    Object* o = find_object(id);
    // An id can be gone already, for example when its parent or its interface came earlier in the
    // list.
    if (!o) continue;
    if (o->type == XIT_ITF) {
      WINDOW win = o->win;
      if (find_window(win)) {
        destroy_window_now(win);  // children windows first, then this interface
      } else {
        kit_window_destroyed(win);
      }
    } else {
      // The owner's id is read before the erase, as the object is not there to ask afterwards.
      uint32_t itf = o->itf;
      erase_object_tree(id);
      notify_objects(itf);
    }
  }
}

void deliver_pending_inits() {
  State& s = S();
  while (!s.pending_init.empty()) {
    uint32_t id = s.pending_init.front();
    // The id leaves the queue before its event is sent, so XIE_INIT goes out once. Interfaces
    // built by the handler join the end of the queue and are served by this same loop.
    s.pending_init.erase(s.pending_init.begin());
    Object* itf = find_object(id);
    // An interface removed before its turn gets no XIE_INIT.
    if (!itf || itf->life != Life::Alive) continue;
    XI_EVENT ev;
    ev.type = XIE_INIT;
    // The extra depth spans the init event and the list filling, so the settle() calls nested
    // inside them run at a non-zero depth and the one at the end runs at the caller's level.
    s.dispatch_depth++;
    send_kit_event(itf, ev);
    // The kit draws the interface for the first time: its lists ask for
    // their rows.
    std::vector<uint32_t> lists;
    // The ids are collected first because filling a list calls the handler, which can add or
    // remove objects while the map is being walked. Lists that the init handler has filled itself
    // have first_request_done set and are left alone.
    for (auto& [oid, o] : s.objects) {
      if (o.itf == id && o.type == XIT_LIST && o.life == Life::Alive && !o.first_request_done)
        lists.push_back(oid);
    }
    for (uint32_t l : lists) {
      if (find_object(l) && find_object(l)->life == Life::Alive) xi_list_show_first(XI_OBJ{l});
    }
    s.dispatch_depth--;
    settle();
  }
}

// ---------------------------------------------------------------------------
// Virtual lists
// ---------------------------------------------------------------------------
namespace {

// The order of the children is the column number used in cell requests and in xi_list_cell_text,
// so it must be kept.
std::vector<Object*> columns_of(Object& list) {
  std::vector<Object*> cols;
  for (uint32_t c : list.children) {
    Object* col = find_object(c);
    if (col && col->type == XIT_COLUMN) cols.push_back(col);
  }
  return cols;
}

}  // namespace

// One column with a heading is enough to take up a heading line for the whole list.
bool list_has_heading(Object& list) {
  for (Object* c : columns_of(list)) {
    if (!c->text.empty()) return true;
  }
  return false;
}

// A height of 80 units gives 10 rows, or 9 with a heading: (80 - 8) / 8. A partial row is not
// counted, and the result is at least 1 even for a list too low to hold one.
int list_visible_rows(Object& list) {
  int height = gui_rect_height(list.rect_fu) - (list_has_heading(list) ? kRowHeightFu : 0);
  return std::max(1, height / kRowHeightFu);
}

namespace {

// Asks the list's callback; false when refused (or the list went away).
bool ask_list(uint32_t list_id, int16_t type, XI_LIST_REQUEST* req) {
  // The request travels inside the event by copy and is copied back afterwards, also on refusal.
  // Callers must therefore use its contents only when the result is true.
  Object* list = find_object(list_id);
  if (!list || list->life != Life::Alive) return false;
  Object* itf = find_object(list->itf);
  XI_EVENT ev;
  ev.type = type;
  ev.obj = XI_OBJ{list_id};
  ev.list = *req;
  send_kit_event(itf, ev);
  *req = ev.list;
  // The list is looked up again because the handler may have removed it; an accepted answer for a
  // list that is no longer alive counts as refused.
  return !ev.refused && find_object(list_id) && find_object(list_id)->life == Life::Alive;
}

bool fetch_cells(uint32_t list_id, Row* row) {
  Object* list = find_object(list_id);
  if (!list) return false;
  std::vector<Object*> cols = columns_of(*list);
  // Cells are created empty up front, so a refused request leaves a blank cell and the later
  // columns keep their positions.
  row->cells.assign(cols.size(), std::string());
  std::vector<int> sizes;
  // The sizes are copied out because the column pointers may not outlast the handler calls in the
  // next loop.
  for (Object* c : cols) sizes.push_back(c->text_size);
  for (size_t i = 0; i < sizes.size(); ++i) {
    XI_LIST_REQUEST req;
    req.record = row->record;
    req.column = static_cast<int>(i);
    req.text_size = sizes[i];
    if (!ask_list(list_id, XIE_CELL_REQUEST, &req)) continue;
    std::string text = req.text;
    // The text size counts the terminator: 20 leaves room for 19 characters. A size of 0 or less
    // means no limit.
    if (sizes[i] > 0 && static_cast<int>(text.size()) > sizes[i] - 1)
      text.resize(static_cast<size_t>(sizes[i] - 1));
    row->cells[i] = text;
  }
  return true;
}

void update_percent(uint32_t list_id) {
  Object* list = find_object(list_id);
  if (!list || list->rows.empty()) return;
  XI_LIST_REQUEST req;
  // The scroll position is that of the top row. When the handler refuses, the previous percentage
  // stays.
  req.record = list->rows.front().record;
  if (ask_list(list_id, XIE_GET_PERCENT, &req)) {
    if (Object* l = find_object(list_id)) l->percent = std::clamp(req.percent, 0, 100);
  }
}

// Fills the list downwards from a first row.
void fill_from(uint32_t list_id, Row first) {
  // The new rows are gathered in a local vector, so the list still shows its old rows to handlers
  // that look at it during the requests.
  std::vector<Row> rows;
  rows.push_back(first);
  Object* list = find_object(list_id);
  int want = list ? list_visible_rows(*list) : 0;
  // Each step asks for the record after the last one found. A refusal marks the end of the data,
  // and the list then holds fewer rows than fit.
  while (static_cast<int>(rows.size()) < want) {
    XI_LIST_REQUEST req;
    req.record = rows.back().record;
    if (!ask_list(list_id, XIE_GET_NEXT, &req)) break;
    rows.push_back(Row{req.record, req.row_attrib, {}});
  }
  for (Row& r : rows) fetch_cells(list_id, &r);
  if ((list = find_object(list_id))) {
    // The rows have to be stored before update_percent, which reads the first of them.
    list->rows = rows;
    update_percent(list_id);
    notify_objects(list->itf);
  }
}

}  // namespace

}  // namespace toolkit::core

using namespace toolkit;
using namespace toolkit::core;

// ---------------------------------------------------------------------------
// Definitions
// ---------------------------------------------------------------------------
namespace {

// A new definition goes to the end of its parent's chain. That order decides the order of building
// and, for columns, their numbers. A null parent makes a root, as used for interfaces.
XI_OBJ_DEF* new_def(XI_OBJ_DEF* parent, XI_OBJ_TYPE type, int16_t cid) {
  XI_OBJ_DEF* def = xi_tree_new<XI_OBJ_DEF>(parent);
  def->type = type;
  def->cid = cid;
  def->parent = parent;
  if (parent) {
    XI_OBJ_DEF** link = &parent->first_child;
    while (*link) link = &(*link)->next_sibling;
    *link = def;
  }
  return def;
}

// A definition's rectangle in form units as the kit places the object.
GUI_RECT def_rect_fu(const XI_OBJ_DEF& d) {
  // A field at h 4 with width 40 ends at 44, or at 60 with a pick button. A list's width comes
  // from its columns, so it is known only after the columns have been added.
  GUI_RECT r = d.rect;
  switch (d.type) {
    case XIT_FIELD:
      if (!d.multi_line) r.bottom = r.top + kFieldHeightFu;
      if (d.has_button) r.right += kPickButtonFu;
      break;
    case XIT_LINE:
      r.bottom = r.top + 1;
      break;
    case XIT_LIST: {
      int width = 0;
      for (const XI_OBJ_DEF* c = d.first_child; c; c = c->next_sibling) width += c->column_width;
      r.right = r.left + width + XI_LIST_EXTRA_WIDTH_FU;
      break;
    }
    default:
      break;
  }
  return r;
}

void extent_walk(const XI_OBJ_DEF* d, GUI_RECT* box, bool* any) {
  for (const XI_OBJ_DEF* c = d->first_child; c; c = c->next_sibling) {
    // Columns are skipped because the list's rectangle already includes their widths. A form adds
    // no rectangle of its own, but the walk still goes through its children.
    if (c->type == XIT_COLUMN) continue;
    if (c->type != XIT_FORM) {
      GUI_RECT r = def_rect_fu(*c);
      // The first rectangle seeds the box; starting from zeros would pin top and left to 0 and
      // lose the margin that xi_def_extent needs.
      if (!*any) {
        *box = r;
        *any = true;
      } else {
        box->top = std::min(box->top, r.top);
        box->left = std::min(box->left, r.left);
        box->bottom = std::max(box->bottom, r.bottom);
        box->right = std::max(box->right, r.right);
      }
    }
    extent_walk(c, box, any);
  }
}

}  // namespace

// The rectangle is the client area in pixels, unlike the form units of the objects inside. Without
// one, xi_build_from_def sizes the window to its contents and centers it.
XI_OBJ_DEF* xi_create_itf_def(int16_t cid, XI_EVENT_HANDLER callback, const GUI_RECT* rect_px,
                              const char* title, intptr_t app_data) {
  XI_OBJ_DEF* def = new_def(nullptr, XIT_ITF, cid);
  def->callback = callback;
  if (rect_px) {
    def->rect = *rect_px;
    def->has_rect = true;
  }
  def->text = title ? title : "";
  def->app_data = app_data;
  return def;
}

XI_OBJ_DEF* xi_add_form_def(XI_OBJ_DEF* parent, int16_t cid) {
  return new_def(parent, XIT_FORM, cid);
}

XI_OBJ_DEF* xi_add_field_def(XI_OBJ_DEF* parent, int16_t cid, int v, int h, int width, int buf_len,
                             uint32_t attrib) {
  XI_OBJ_DEF* def = new_def(parent, XIT_FIELD, cid);
  // The height starts as one line. A larger bottom set later on the definition counts only when
  // multi_line is set, since def_rect_fu resets it otherwise.
  def->rect = GUI_RECT{v, h, v + kFieldHeightFu, h + width};
  def->buf_len = buf_len;
  def->attrib = attrib;
  return def;
}

XI_OBJ_DEF* xi_add_button_def(XI_OBJ_DEF* parent, int16_t cid, const GUI_RECT* rect_fu,
                              uint32_t attrib, const char* label, XI_BTN_TYPE type) {
  XI_OBJ_DEF* def = new_def(parent, XIT_BTN, cid);
  if (rect_fu) def->rect = *rect_fu;
  def->attrib = attrib;
  def->text = label ? label : "";
  def->btn_type = type;
  return def;
}

XI_OBJ_DEF* xi_add_text_def(XI_OBJ_DEF* parent, int16_t cid, const GUI_RECT* rect_fu,
                            uint32_t attrib, const char* text) {
  XI_OBJ_DEF* def = new_def(parent, XIT_TEXT, cid);
  if (rect_fu) def->rect = *rect_fu;
  def->attrib = attrib;
  def->text = text ? text : "";
  return def;
}

XI_OBJ_DEF* xi_add_rect_def(XI_OBJ_DEF* parent, int16_t cid, const GUI_RECT* rect_fu,
                            uint32_t attrib, gui_color fore, gui_color back) {
  XI_OBJ_DEF* def = new_def(parent, XIT_RECT, cid);
  if (rect_fu) def->rect = *rect_fu;
  def->attrib = attrib;
  def->fore_color = fore;
  def->back_color = back;
  return def;
}

XI_OBJ_DEF* xi_add_line_def(XI_OBJ_DEF* parent, int16_t cid, int v, int h1, int h2,
                            uint32_t attrib) {
  XI_OBJ_DEF* def = new_def(parent, XIT_LINE, cid);
  // The two ends may be given in either order.
  def->rect = GUI_RECT{v, std::min(h1, h2), v + 1, std::max(h1, h2)};
  def->attrib = attrib;
  return def;
}

XI_OBJ_DEF* xi_add_list_def(XI_OBJ_DEF* parent, int16_t cid, int v, int h, int height,
                            uint32_t attrib) {
  XI_OBJ_DEF* def = new_def(parent, XIT_LIST, cid);
  // The right edge equals the left here as a placeholder: def_rect_fu works out the width from the
  // columns.
  def->rect = GUI_RECT{v, h, v + height, h};
  def->attrib = attrib;
  return def;
}

XI_OBJ_DEF* xi_add_column_def(XI_OBJ_DEF* list, int16_t cid, uint32_t attrib, int width,
                              int text_size, const char* heading) {
  XI_OBJ_DEF* def = new_def(list, XIT_COLUMN, cid);
  def->attrib = attrib;
  def->column_width = width;
  def->text_size = text_size;
  def->text = heading ? heading : "";
  return def;
}

GUI_RECT* xi_def_extent(const XI_OBJ_DEF* def, GUI_RECT* rect_px) {
  if (!rect_px) return rect_px;
  *rect_px = GUI_RECT{};
  if (!def) return rect_px;
  GUI_RECT box;
  bool any = false;
  if (def->type == XIT_ITF || def->type == XIT_FORM) {
    extent_walk(def, &box, &any);
  } else {
    box = def_rect_fu(*def);
    any = true;
  }
  // A definition without measurable content gives an empty rectangle, as does a null one.
  if (!any) return rect_px;
  // The top and left margins are repeated at the bottom and right. Contents from 8 to 88 units
  // give a height of 96, or 192 pixels with 16-pixel characters. A negative margin adds nothing.
  int height = box.bottom + std::max(0, box.top);
  int width = box.right + std::max(0, box.left);
  *rect_px = GUI_RECT{0, 0, xi_fu_to_pu_v(height), xi_fu_to_pu_h(width)};
  return rect_px;
}

// ---------------------------------------------------------------------------
// Building
// ---------------------------------------------------------------------------
namespace {

uint32_t build_object(const XI_OBJ_DEF& d, uint32_t itf_id, uint32_t parent_id) {
  State& s = S();
  // Ids are taken from one counter shared by interfaces and objects, so a handle needs no type to
  // be looked up.
  uint32_t id = s.next_object++;
  Object& o = s.objects[id];
  o.id = id;
  o.type = d.type;
  o.cid = d.cid;
  o.itf = itf_id;
  o.parent = parent_id;
  o.attrib = d.attrib;
  o.rect_fu = def_rect_fu(d);
  // def_rect_fu includes the pick button so that the extent leaves room for it. The object itself
  // keeps just the text part, and pick_button_rect_px adds the button back beside it.
  if (d.type == XIT_FIELD && d.has_button) o.rect_fu.right -= kPickButtonFu;
  o.text = d.text;
  o.fore_color = d.fore_color;
  o.back_color = d.back_color;
  o.third_color = d.third_color;
  o.buf_len = d.buf_len;
  o.multi_line = d.multi_line;
  o.read_only = d.read_only;
  o.has_button = d.has_button;
  o.button_icon_rid = d.button_icon_rid;
  o.next_cid = d.next_cid;
  o.btn_type = d.btn_type;
  o.checked = d.checked;
  o.default_button = d.default_button;
  o.icon_rid = d.icon_rid;
  o.options = d.options;
  o.text_size = d.text_size;
  o.column_width = d.column_width;
  if (o.type == XIT_FIELD) {
    // The buffer length counts the terminator, so 11 keeps 10 characters. The text is cut before
    // the selection is set, which puts the caret at the end of what remains.
    if (o.buf_len > 0 && static_cast<int>(o.text.size()) > o.buf_len - 1)
      o.text.resize(static_cast<size_t>(o.buf_len - 1));
    o.sel_start = o.sel_end = static_cast<int>(o.text.size());
  }
  // The object joins its parent before its own children are built, so sibling order follows the
  // definition at each level.
  if (Object* parent = find_object(parent_id)) parent->children.push_back(id);
  for (const XI_OBJ_DEF* c = d.first_child; c; c = c->next_sibling) build_object(*c, itf_id, id);
  return id;
}

}  // namespace

// Buttons and other types are excluded whatever their state. Visibility and enabling are judged
// through the ancestors and the window, so a field on a hidden form does not qualify.
bool toolkit::core::focusable(const Object& o) {
  return o.life == Life::Alive && (o.type == XIT_FIELD || o.type == XIT_LIST) &&
         effective_visible(o) && effective_enabled(o);
}

XI_OBJ xi_build_from_def(const XI_OBJ_DEF* def, XI_OBJ parent) {
  State& s = S();
  if (!def) return XI_NULL_OBJ;
  if (def->type != XIT_ITF) {
    Object* p = live_object(parent);
    if (!p) return XI_NULL_OBJ;
    uint32_t itf = p->itf;
    uint32_t parent_id = p->id;
    // A column makes sense only directly under a list, whose children are counted as columns.
    if (def->type == XIT_COLUMN && p->type != XIT_LIST) return XI_NULL_OBJ;
    uint32_t id = build_object(*def, itf, parent_id);
    if (def->type == XIT_LIST) {
      Object* itf_obj = find_object(itf);
      // While the interface still waits for XIE_INIT, deliver_pending_inits will ask for the rows,
      // and asking here would come before the handler was initialized. A list added later has no
      // such step and is filled at once.
      bool pending = std::find(s.pending_init.begin(), s.pending_init.end(), itf) != s.pending_init.end();
      if (itf_obj && !pending) xi_list_show_first(XI_OBJ{id});
    }
    notify_objects(itf);
    return XI_OBJ{id};
  }

  // An interface: its window (new, or the one given), then its objects.
  uint32_t id = s.next_object++;
  Object& itf = s.objects[id];
  itf.id = id;
  itf.type = XIT_ITF;
  itf.cid = def->cid;
  itf.itf = id;
  itf.attrib = def->attrib;
  itf.text = def->text;
  itf.callback = def->callback;
  itf.app_data = def->app_data;
  itf.resizable = def->resizable;
  itf.hscroll = def->hscroll;
  itf.vscroll = def->vscroll;
  itf.frame = def->frame;
  itf.modal = def->modal;
  itf.back_color = def->back_color ? def->back_color : COLOR_LIGHT_GRAY;
  WINDOW win = def->window;
  // A supplied window is used only if it exists and has no interface yet; otherwise a new one is
  // created. An empty title in the definition leaves the supplied window's title alone.
  if (win && find_window(win) && !find_window(win)->itf) {
    itf.owns_window = false;
    if (!def->text.empty()) find_window(win)->title = def->text;
  } else {
    GUI_RECT client;
    // A rectangle written into the definition counts even without has_rect.
    bool has_rect = def->has_rect || (def->rect.right > def->rect.left && def->rect.bottom > def->rect.top);
    if (has_rect) {
      client = def->rect;
    } else {
      GUI_RECT extent;
      xi_def_extent(def, &extent);
      GUI_RECT screen = B().screen_rect();
      int w = gui_rect_width(extent), h = gui_rect_height(extent);
      // The client area is centered, without regard to frame or menu bar: on a screen 1024 wide,
      // contents 400 wide start at (1024 - 400) / 2 = 312.
      client.top = (gui_rect_height(screen) - h) / 2;
      client.left = (gui_rect_width(screen) - w) / 2;
      client.bottom = client.top + h;
      client.right = client.left + w;
    }
    int type = def->modal ? W_MODAL : W_DOC;
    uint32_t style = 0;
    if (def->resizable) style |= WSF_SIZE;
    if (def->hscroll) style |= WSF_HSCROLL;
    if (def->vscroll) style |= WSF_VSCROLL;
    if (def->close_box) style |= WSF_CLOSE;
    if (!(def->attrib & XI_ATR_VISIBLE)) style |= WSF_INVISIBLE;
    if (!(def->attrib & XI_ATR_ENABLED)) style |= WSF_DISABLED;
    // create_window is given the outer rectangle, so the client rectangle is enlarged for this
    // window type and menu bar first.
    GUI_RECT outer = outer_from_client(client, type, def->menubar_rid);
    win = create_window(type, outer, def->text, def->menubar_rid, def->parent_window, style,
                        xi_window_handler, false);
    itf.owns_window = true;
  }
  Object& it = s.objects[id];  // (the map does not move elements; re-read for clarity)
  // The link has to exist in both directions before the focus search below. focusable() checks the
  // window through the interface, and without it no field would qualify.
  it.win = win;
  find_window(win)->itf = id;
  for (const XI_OBJ_DEF* c = def->first_child; c; c = c->next_sibling) build_object(*c, id, id);
  // The focus starts on the first field that can take it, without events.
  for (auto& [oid, o] : s.objects) {
    if (o.itf == id && o.type == XIT_FIELD && focusable(o)) {
      s.objects[id].focus = oid;
      break;
    }
  }
  // XIE_INIT is queued here and sent by deliver_pending_inits, not from within the build.
  s.pending_init.push_back(id);
  notify(win, WIN_CHANGED_OBJECTS);
  return XI_OBJ{id};
}

void xi_run_pending() {
  State& s = S();
  s.dispatch_depth++;
  deliver_pending_inits();
  s.dispatch_depth--;
  settle();
}

void xi_remove(XI_OBJ obj) {
  State& s = S();
  Object* o = live_object(obj);
  if (!o) return;
  // Removal has two steps: the objects are marked now and erased by kit_finish_removals, so a
  // handler can remove the object it is being called for. A second call for the same object does
  // nothing because live_object refuses it.
  if (o->type == XIT_ITF) {
    mark_itf_dying(*o);
  } else {
    mark_dying(*o);
    if (Object* itf = find_object(o->itf)) {
      // Focus is dropped at once and without an XIE_OFF_FIELD event.
      if (itf->focus == o->id) itf->focus = 0;
      if (itf->pressed == o->id) itf->pressed = 0;
    }
  }
  s.pending_removal.push_back(obj.id);
  settle();
}

// ---------------------------------------------------------------------------
// Kit start-up
// ---------------------------------------------------------------------------

void xi_pref_write(int id, int32_t value) { S().prefs[id] = value; }

// A preference that was not written reads as 0, which a caller cannot tell from a stored 0.
int32_t xi_pref_read(int id) {
  auto it = S().prefs.find(id);
  return it == S().prefs.end() ? 0 : it->second;
}

void xi_default_font(const GUI_FONT* font) {
  if (font) S().default_font = *font;
}

void xi_startup() { S().kit_started = true; }

// ---------------------------------------------------------------------------
// Handles and lookup
// ---------------------------------------------------------------------------

bool xi_itf_alive(XI_OBJ itf) {
  Object* o = live_object(itf);
  return o && o->type == XIT_ITF;
}

bool xi_obj_alive(XI_OBJ obj) { return live_object(obj) != nullptr; }

// Stays true for an interface that is being removed, until its window link is cleared;
// xi_itf_alive turns false as soon as it is marked.
bool xi_window_known(WINDOW win) {
  Object* itf = itf_of_window(win);
  return itf != nullptr;
}

XI_OBJ xi_get_obj(XI_OBJ itf, int16_t cid) {
  Object* i = find_object(itf.id);
  if (!i || i->type != XIT_ITF) return XI_NULL_OBJ;
  uint32_t found = 0;
  for (auto& [id, o] : S().objects) {
    // The loop does not stop at a match, so among objects sharing a cid the last one met wins. The
    // interface's own cid is tried only when no object matched.
    if (o.itf == itf.id && o.id != itf.id && o.cid == cid && o.life == Life::Alive) found = id;
  }
  if (!found && i->cid == cid && i->life == Life::Alive) found = i->id;
  return XI_OBJ{found};
}

XI_OBJ xi_get_itf(XI_OBJ obj) {
  Object* o = find_object(obj.id);
  return o ? XI_OBJ{o->itf} : XI_NULL_OBJ;
}

XI_OBJ xi_win_to_itf(WINDOW win) {
  Object* itf = itf_of_window(win);
  return itf ? XI_OBJ{itf->id} : XI_NULL_OBJ;
}

WINDOW xi_get_window(XI_OBJ obj) {
  Object* o = find_object(obj.id);
  Object* itf = o ? find_object(o->itf) : nullptr;
  return itf ? itf->win : NULL_WIN;
}

XI_OBJ_TYPE xi_get_type(XI_OBJ obj) {
  Object* o = find_object(obj.id);
  return o ? o->type : XIT_NONE;
}

int16_t xi_get_cid(XI_OBJ obj) {
  Object* o = find_object(obj.id);
  return o ? o->cid : 0;
}

XI_OBJ xi_get_parent(XI_OBJ obj) {
  Object* o = find_object(obj.id);
  return o ? XI_OBJ{o->parent} : XI_NULL_OBJ;
}

// The value is read from the object named by the handle itself. The handle of a field does not
// lead to its interface's value.
intptr_t xi_get_app_data(XI_OBJ itf) {
  Object* o = find_object(itf.id);
  return o ? o->app_data : 0;
}

bool xi_itf_frame(XI_OBJ itf) {
  Object* o = find_object(itf.id);
  return o && o->type == XIT_ITF && o->frame;
}

// Works on an interface that is being removed too, so a cleanup handler can reset the value after
// freeing what it refers to.
void xi_set_app_data(XI_OBJ itf, intptr_t value) {
  if (Object* o = find_object(itf.id)) o->app_data = value;
}

// ---------------------------------------------------------------------------
// Object state
// ---------------------------------------------------------------------------

uint32_t xi_get_attrib(XI_OBJ obj) {
  Object* o = find_object(obj.id);
  if (!o) return 0;
  if (o->type == XIT_ITF) {
    Window* w = find_window(o->win);
    // For an interface the stored visible and enabled bits are replaced by the window's flags,
    // which can change without going through xi_set_attrib.
    uint32_t a = o->attrib & ~(XI_ATR_VISIBLE | XI_ATR_ENABLED);
    if (w && w->visible) a |= XI_ATR_VISIBLE;
    if (w && w->enabled) a |= XI_ATR_ENABLED;
    return a;
  }
  return o->attrib;
}

void xi_set_attrib(XI_OBJ obj, uint32_t attrib) {
  Object* o = live_object(obj);
  if (!o) return;
  // The new bits are stored before the focus check, because focusable() reads them from the
  // object.
  o->attrib = attrib;
  if (o->type == XIT_ITF) {
    gui_show_window(o->win, attrib & XI_ATR_VISIBLE);
    gui_enable_window(o->win, attrib & XI_ATR_ENABLED);
    return;
  }
  if (Object* itf = find_object(o->itf)) {
    // A field that can no longer take the focus loses it (quietly).
    if (itf->focus == o->id && !focusable(*o)) itf->focus = 0;
    if (itf->pressed == o->id && !(attrib & XI_ATR_ENABLED)) itf->pressed = 0;
  }
  notify_objects(o->itf);
}

bool xi_is_checked(XI_OBJ button) {
  Object* o = find_object(button.id);
  return o && o->checked;
}

void xi_check(XI_OBJ button, bool checked) {
  Object* o = live_object(button);
  // Setting the current state again is not reported as a change.
  if (!o || o->checked == checked) return;
  o->checked = checked;
  notify_objects(o->itf);
}

std::string xi_get_text(XI_OBJ obj) {
  Object* o = find_object(obj.id);
  if (!o) return {};
  if (o->type == XIT_ITF) {
    // The window's title is the current one; the stored text serves once the window is gone.
    Window* w = find_window(o->win);
    return w ? w->title : o->text;
  }
  return o->text;
}

char* xi_get_text(XI_OBJ obj, char* buf, int size) {
  if (!buf || size <= 0) return buf;
  std::string t = xi_get_text(obj);
  // The result is cut to fit and is terminated: a size of 8 gives at most 7 characters.
  size_t n = std::min(t.size(), static_cast<size_t>(size - 1));
  std::memcpy(buf, t.data(), n);
  buf[n] = '\0';
  return buf;
}

void xi_set_text(XI_OBJ obj, const char* text) {
  Object* o = live_object(obj);
  if (!o) return;
  std::string t = text ? text : "";
  if (o->type == XIT_ITF) {
    o->text = t;
    gui_set_title(o->win, t.c_str());
    return;
  }
  // For a field the text is cut to the buffer first and the selection then collapses to its end,
  // so the offsets cannot point past the text. No XI_EVENT is sent from here.
  if (o->type == XIT_FIELD) {
    if (o->buf_len > 0 && static_cast<int>(t.size()) > o->buf_len - 1)
      t.resize(static_cast<size_t>(o->buf_len - 1));
    o->sel_start = o->sel_end = static_cast<int>(t.size());
  }
  o->text = t;
  notify_objects(o->itf);
}

void xi_write_text(XI_OBJ field, const char* text) { xi_set_text(field, text); }

// The largest number of characters the field takes, one less than its buffer. INT_MAX stands for
// no limit, and 0 is also the answer for something that is not a field.
int xi_get_limit(XI_OBJ field) {
  Object* o = find_object(field.id);
  if (!o || o->type != XIT_FIELD) return 0;
  return o->buf_len > 0 ? o->buf_len - 1 : INT_MAX;
}

void xi_set_selection(XI_OBJ field, int start, int end) {
  Object* o = live_object(field);
  if (!o || o->type != XIT_FIELD) return;
  int n = static_cast<int>(o->text.size());
  // Both ends are clamped to the text on their own and are not put in order, so start may be
  // greater than end.
  o->sel_start = std::clamp(start, 0, n);
  o->sel_end = std::clamp(end, 0, n);
  notify_objects(o->itf);
}

void xi_get_selection(XI_OBJ field, int* start, int* end) {
  Object* o = find_object(field.id);
  if (start) *start = o ? o->sel_start : 0;
  if (end) *end = o ? o->sel_end : 0;
}

gui_color xi_get_fore_color(XI_OBJ obj) {
  Object* o = find_object(obj.id);
  return o ? o->fore_color : 0;
}

void xi_set_fore_color(XI_OBJ obj, gui_color color) {
  Object* o = live_object(obj);
  if (!o) return;
  o->fore_color = color;
  notify_objects(o->itf);
}

void xi_set_back_color(XI_OBJ obj, gui_color color) {
  Object* o = live_object(obj);
  if (!o) return;
  o->back_color = color;
  if (Window* w = find_window(o->type == XIT_ITF ? o->win : NULL_WIN)) (void)w;
  notify_objects(o->itf);
}

gui_color xi_get_back_color(XI_OBJ obj) {
  Object* o = find_object(obj.id);
  return o ? o->back_color : 0;
}

GUI_RECT* xi_get_rect(XI_OBJ obj, GUI_RECT* rect_px) {
  if (!rect_px) return rect_px;
  Object* o = find_object(obj.id);
  if (!o) {
    *rect_px = GUI_RECT{};
  } else if (o->type == XIT_ITF) {
    gui_get_client_rect(o->win, rect_px);
  } else {
    *rect_px = object_rect_px(*o);
  }
  return rect_px;
}

// A null rectangle is allowed, to ask just whether there is a button. On false the rectangle is
// left untouched.
bool xi_get_button_rect(XI_OBJ field, GUI_RECT* rect_px) {
  Object* o = find_object(field.id);
  if (!o || o->type != XIT_FIELD || !o->has_button) return false;
  if (rect_px) *rect_px = pick_button_rect_px(*o);
  return true;
}

// Unlike xi_get_rect this ignores scrolling and stays in form units. For a field with a pick
// button it covers the text part without the button.
GUI_RECT* xi_get_def_rect(XI_OBJ obj, GUI_RECT* rect_fu) {
  if (!rect_fu) return rect_fu;
  Object* o = find_object(obj.id);
  *rect_fu = o ? o->rect_fu : GUI_RECT{};
  return rect_fu;
}

// ---------------------------------------------------------------------------
// Focus
// ---------------------------------------------------------------------------

XI_OBJ xi_get_focus(XI_OBJ itf) {
  Object* i = find_object(itf.id);
  if (!i || i->type != XIT_ITF) return XI_NULL_OBJ;
  // Internally 0 means that no object has the focus; callers get the interface's own handle for
  // it.
  return XI_OBJ{i->focus ? i->focus : i->id};
}

namespace toolkit::core {
// Moves an interface's focus to `target` (0 = the interface itself) with the
// focus events; false when refused.
bool move_focus(uint32_t itf_id, uint32_t target) {
  Object* itf = find_object(itf_id);
  if (!itf || itf->life != Life::Alive) return false;
  uint32_t old = itf->focus;
  // Moving to the object that already has the focus succeeds without events.
  if (old == target) return true;
  // Only fields get focus events; lists and the interface itself gain or lose the focus silently.
  // The old field is asked first, and its refusal stops the move before the new one hears of it.
  if (Object* o = find_object(old); o && o->life == Life::Alive && o->type == XIT_FIELD) {
    XI_EVENT ev;
    ev.type = XIE_OFF_FIELD;
    ev.obj = XI_OBJ{old};
    send_kit_event(itf, ev);
    if (ev.refused) return false;
  }
  itf = find_object(itf_id);
  if (!itf || itf->life != Life::Alive) return false;
  // The focus has not changed yet when XIE_ON_FIELD arrives, so xi_get_focus still reports the old
  // object. If this event is refused, the old field keeps the focus although it has already had
  // its XIE_OFF_FIELD.
  if (Object* t = find_object(target); t && t->life == Life::Alive && t->type == XIT_FIELD) {
    XI_EVENT ev;
    ev.type = XIE_ON_FIELD;
    ev.obj = XI_OBJ{target};
    send_kit_event(itf, ev);
    if (ev.refused) return false;
  }
  itf = find_object(itf_id);
  Object* t = find_object(target);
  if (!itf || itf->life != Life::Alive) return false;
  // Either handler may have removed the target. A target of 0 needs no object and passes.
  if (target && (!t || t->life != Life::Alive)) return false;
  itf->focus = target;
  notify_objects(itf_id);
  return true;
}
}  // namespace toolkit::core

bool xi_set_focus(XI_OBJ obj) {
  Object* o = live_object(obj);
  if (!o) return false;
  uint32_t itf = o->itf;
  uint32_t target = o->type == XIT_ITF ? 0 : o->id;
  if (target && !focusable(*o)) return false;
  bool ok = move_focus(itf, target);
  // The window becomes active only after the move was accepted, so a refusal leaves the keyboard
  // where it was.
  if (ok) {
    if (Object* i = find_object(itf)) make_active(i->win);
  }
  return ok;
}

// Sets the focus without asking: no events, no chance to refuse, and no check that the object is
// focusable.
void xi_focus_to_quiet(XI_OBJ obj) {
  Object* o = live_object(obj);
  if (!o) return;
  Object* itf = find_object(o->itf);
  if (!itf) return;
  itf->focus = o->type == XIT_ITF ? 0 : o->id;
  make_active(itf->win);
  notify_objects(itf->id);
}

// ---------------------------------------------------------------------------
// Scrolling and units
// ---------------------------------------------------------------------------

void xi_set_virtual_extent(XI_OBJ itf, int height_fu, int width_fu) {
  Object* o = live_object(itf);
  if (!o || o->type != XIT_ITF) return;
  // Negative sizes count as 0. A smaller extent can leave the old position out of range, hence the
  // clamp right after.
  o->extent_v = std::max(0, height_fu);
  o->extent_h = std::max(0, width_fu);
  clamp_scroll(*o);
  notify(o->win, WIN_CHANGED_SCROLL);
}

void xi_get_virtual_extent(XI_OBJ itf, int* height_fu, int* width_fu) {
  Object* o = find_object(itf.id);
  if (height_fu) *height_fu = o ? o->extent_v : 0;
  if (width_fu) *width_fu = o ? o->extent_h : 0;
}

void xi_scroll_to(XI_OBJ itf, int v_fu, int h_fu) {
  Object* o = live_object(itf);
  if (!o || o->type != XIT_ITF) return;
  int old_v = o->scroll_v, old_h = o->scroll_h;
  o->scroll_v = v_fu;
  o->scroll_h = h_fu;
  clamp_scroll(*o);
  // The comparison comes after the clamp, so scrolling further at the end of the range causes no
  // redraw.
  if (o->scroll_v == old_v && o->scroll_h == old_h) return;
  WINDOW win = o->win;
  notify(win, WIN_CHANGED_SCROLL | WIN_CHANGED_OBJECTS);
  gui_invalidate_rect(win, nullptr);
}

void xi_scroll_by(XI_OBJ itf, int dv_fu, int dh_fu) {
  Object* o = live_object(itf);
  if (!o) return;
  // The sum may lie outside the range; xi_scroll_to clamps it and also rejects objects that are
  // not interfaces.
  xi_scroll_to(itf, o->scroll_v + dv_fu, o->scroll_h + dh_fu);
}

void xi_get_scroll_pos(XI_OBJ itf, int* v_fu, int* h_fu) {
  Object* o = find_object(itf.id);
  if (v_fu) *v_fu = o ? o->scroll_v : 0;
  if (h_fu) *h_fu = o ? o->scroll_h : 0;
}

GUI_POINT xi_get_scroll_offsets(XI_OBJ itf) {
  Object* o = find_object(itf.id);
  if (!o) return GUI_POINT{};
  return GUI_POINT{xi_fu_to_pu_v(o->scroll_v), xi_fu_to_pu_h(o->scroll_h)};
}

// Integer division drops fractions, so a round trip can lose a unit. With characters 6 pixels
// wide, 3 units give 18 / 8 = 2 pixels, and those give 16 / 6 = 2 units.
int xi_fu_to_pu_h(int fu) { return fu * char_w() / 8; }
int xi_fu_to_pu_v(int fu) { return fu * char_h() / 8; }
int xi_pu_to_fu_h(int px) { return px * 8 / char_w(); }
int xi_pu_to_fu_v(int px) { return px * 8 / char_h(); }

GUI_POINT xi_fu_to_pu(GUI_POINT p) { return GUI_POINT{xi_fu_to_pu_v(p.v), xi_fu_to_pu_h(p.h)}; }
GUI_POINT xi_pu_to_fu(GUI_POINT p) { return GUI_POINT{xi_pu_to_fu_v(p.v), xi_pu_to_fu_h(p.h)}; }

// The edges are converted one by one, not as origin and size, so two rectangles that share an edge
// in form units still share it in pixels.
GUI_RECT xi_fu_to_pu(const GUI_RECT& r) {
  return GUI_RECT{xi_fu_to_pu_v(r.top), xi_fu_to_pu_h(r.left), xi_fu_to_pu_v(r.bottom),
                  xi_fu_to_pu_h(r.right)};
}

GUI_RECT xi_pu_to_fu(const GUI_RECT& r) {
  return GUI_RECT{xi_pu_to_fu_v(r.top), xi_pu_to_fu_h(r.left), xi_pu_to_fu_v(r.bottom),
                  xi_pu_to_fu_h(r.right)};
}

// ---------------------------------------------------------------------------
// Virtual lists
// ---------------------------------------------------------------------------

namespace {
Object* live_list(XI_OBJ list) {
  Object* o = live_object(list);
  return (o && o->type == XIT_LIST) ? o : nullptr;
}
}  // namespace

int xi_list_visible_rows(XI_OBJ list) {
  Object* o = live_list(list);
  return o ? list_visible_rows(*o) : 0;
}

// Counts the rows now loaded, not the records behind the list, whose number the kit does not know.
int xi_list_row_count(XI_OBJ list) {
  Object* o = live_list(list);
  return o ? static_cast<int>(o->rows.size()) : 0;
}

int32_t xi_list_row_record(XI_OBJ list, int row) {
  Object* o = live_list(list);
  if (!o || row < 0 || row >= static_cast<int>(o->rows.size())) return -1;
  return o->rows[static_cast<size_t>(row)].record;
}

// Finds a record only among the loaded rows; -1 does not mean that the record does not exist.
int xi_list_record_row(XI_OBJ list, int32_t record) {
  Object* o = live_list(list);
  if (!o) return -1;
  for (size_t i = 0; i < o->rows.size(); ++i) {
    if (o->rows[i].record == record) return static_cast<int>(i);
  }
  return -1;
}

uint32_t xi_list_get_row_attrib(XI_OBJ list, int row) {
  Object* o = live_list(list);
  if (!o || row < 0 || row >= static_cast<int>(o->rows.size())) return 0;
  return o->rows[static_cast<size_t>(row)].attrib;
}

void xi_list_set_row_attrib(XI_OBJ list, int row, uint32_t attrib) {
  Object* o = live_list(list);
  if (!o || row < 0 || row >= static_cast<int>(o->rows.size())) return;
  // The attribute lives in the loaded row. Once the row scrolls away or the list is filled anew,
  // the value the handler supplies applies again.
  o->rows[static_cast<size_t>(row)].attrib = attrib;
  notify_objects(o->itf);
}

std::string xi_list_cell_text(XI_OBJ list, int row, int column) {
  Object* o = live_list(list);
  if (!o || row < 0 || row >= static_cast<int>(o->rows.size())) return {};
  const Row& r = o->rows[static_cast<size_t>(row)];
  if (column < 0 || column >= static_cast<int>(r.cells.size())) return {};
  return r.cells[static_cast<size_t>(column)];
}

void xi_list_scroll(XI_OBJ list, int rows) {
  Object* o = live_list(list);
  if (!o || o->rows.empty()) return;
  uint32_t id = o->id;
  State& s = S();
  s.dispatch_depth++;
  // Rows move one at a time so that a refusal stops at the edge of the data, keeping the steps
  // already made. With records 1 to 5 shown and room for 5, scrolling by 2 ends with 3 to 7.
  for (int step = 0; step < std::abs(rows); ++step) {
    o = find_object(id);
    if (!o || o->rows.empty()) break;
    XI_LIST_REQUEST req;
    if (rows > 0) {
      req.record = o->rows.back().record;
      if (!ask_list(id, XIE_GET_NEXT, &req)) break;
    } else {
      req.record = o->rows.front().record;
      if (!ask_list(id, XIE_GET_PREV, &req)) break;
    }
    Row row{req.record, req.row_attrib, {}};
    fetch_cells(id, &row);
    o = find_object(id);
    if (!o) break;
    if (rows > 0) {
      // Going down, the top row makes way only when the list is full; a partly filled list grows.
      // Going up, the new row is put in first and the bottom one is dropped if it no longer fits.
      if (static_cast<int>(o->rows.size()) >= list_visible_rows(*o)) o->rows.erase(o->rows.begin());
      o->rows.push_back(row);
    } else {
      o->rows.insert(o->rows.begin(), row);
      if (static_cast<int>(o->rows.size()) > list_visible_rows(*o)) o->rows.pop_back();
    }
  }
  update_percent(id);
  if ((o = find_object(id))) notify_objects(o->itf);
  s.dispatch_depth--;
  settle();
}

void xi_list_show_first(XI_OBJ list) {
  Object* o = live_list(list);
  if (!o) return;
  uint32_t id = o->id;
  State& s = S();
  s.dispatch_depth++;
  XI_LIST_REQUEST req;
  req.percent = 0;
  req.first_request = !o->first_request_done;
  // Set before the handler is asked, so a nested call from the handler is not taken for the first
  // request and the pass after XIE_INIT does not fill the list again.
  o->first_request_done = true;
  if (ask_list(id, XIE_GET_FIRST, &req)) {
    fill_from(id, Row{req.record, req.row_attrib, {}});
  } else if ((o = find_object(id))) {
    // A refused first request means there are no records, so old rows must not stay on display.
    o->rows.clear();
    notify_objects(o->itf);
  }
  s.dispatch_depth--;
  settle();
}

void xi_list_show_last(XI_OBJ list) {
  Object* o = live_list(list);
  if (!o) return;
  uint32_t id = o->id;
  State& s = S();
  s.dispatch_depth++;
  // Counts as the first fill as well, so a jump to the end made during XIE_INIT is not undone by
  // the pass that follows.
  o->first_request_done = true;
  XI_LIST_REQUEST req;
  if (!ask_list(id, XIE_GET_LAST, &req)) {
    if ((o = find_object(id))) {
      o->rows.clear();
      notify_objects(o->itf);
    }
  } else {
    std::vector<Row> rows{Row{req.record, req.row_attrib, {}}};
    int want = list_visible_rows(*find_object(id));
    // The rows are collected backwards from the last record and inserted at the front, which
    // leaves them in ascending order. With records 1 to 9 and room for 3, the vector grows from 9
    // to 8, 9 and then 7, 8, 9.
    while (static_cast<int>(rows.size()) < want) {
      XI_LIST_REQUEST prev;
      prev.record = rows.front().record;
      if (!ask_list(id, XIE_GET_PREV, &prev)) break;
      rows.insert(rows.begin(), Row{prev.record, prev.row_attrib, {}});
    }
    for (Row& r : rows) fetch_cells(id, &r);
    if ((o = find_object(id))) {
      o->rows = rows;
      update_percent(id);
      notify_objects(o->itf);
    }
  }
  s.dispatch_depth--;
  settle();
}

void xi_list_refresh(XI_OBJ list) {
  Object* o = live_list(list);
  if (!o) return;
  if (o->rows.empty()) {
    xi_list_show_first(list);
    return;
  }
  State& s = S();
  s.dispatch_depth++;
  // The top row keeps its record and attributes; the rows below are requested again, and the cell
  // texts of all rows are fetched anew. An empty list has no such anchor and starts from the first
  // record.
  Row first = o->rows.front();
  fill_from(o->id, Row{first.record, first.attrib, {}});
  s.dispatch_depth--;
  settle();
}

bool xi_list_delete_row(XI_OBJ list, int row) {
  Object* o = live_list(list);
  if (!o || row < 0 || row >= static_cast<int>(o->rows.size())) return false;
  uint32_t id = o->id;
  State& s = S();
  s.dispatch_depth++;
  // Only the displayed row goes; the handler is not told of a deletion.
  o->rows.erase(o->rows.begin() + row);
  if (!o->rows.empty()) {
    XI_LIST_REQUEST req;
    // The gap is filled from below the last row left. After deleting the bottom row, that request
    // can bring the same record back unless the application has already dropped it from its data.
    req.record = o->rows.back().record;
    if (ask_list(id, XIE_GET_NEXT, &req)) {
      Row r{req.record, req.row_attrib, {}};
      fetch_cells(id, &r);
      if ((o = find_object(id))) o->rows.push_back(r);
    }
  }
  update_percent(id);
  if ((o = find_object(id))) notify_objects(o->itf);
  s.dispatch_depth--;
  settle();
  // The result tells that the row was removed, whether or not another one was found to fill the
  // gap.
  return true;
}
