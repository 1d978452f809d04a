// Pop-up pick lists.
#include "editor/pick_list.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "editor/editor_state.h"
#include "hierarchy/model.h"

namespace {

// What one open list knows about itself. create_pick_list allocates it and attaches it to the
// interface as application data; the XIE_CLEANUP event releases it, so a pointer to it is invalid
// once the list has been closed.
struct pick_list_state {
    COUNT count = 0;
    // Owned by this state unless the list was opened with PICK_REFER; then it is the caller's
    // array.
    char** texts = nullptr;
    COUNT current = 0;
    // Differs from the current entry when that lies near the end, so that the list opens full and
    // not with empty rows.
    COUNT first_shown = 0;
    // True until the list has asked for its first record. That one request is answered with
    // first_shown, later ones by the usual rules.
    bool first_request = true;
    COUNT single_click = 0;
    COUNT write_back = 0;
    XI_EVENT_HANDLER owner_callback = nullptr;
    COUNT event_code = 0;
    XI_OBJ owner;        // the owner field (its interface is xi_get_itf of it)
    XI_OBJ owner_itf;
    XI_OBJ list;
};

// One entry for each list created, newest first. An entry stays until close_pick_lists removes it,
// even if its interface has died in another way, so readers must test that the interface is alive.
struct registry_entry {
    registry_entry* next;
    XI_OBJ pick_list;
    XI_OBJ owner_itf;
};
registry_entry* pick_list_registry = nullptr;

GUI_FONT pick_list_font;

// The areas interfaces keep their pick lists to (keep_pick_lists_within).
struct list_area {
    XI_OBJ itf;
    GUI_RECT area;
};
std::vector<list_area>& list_areas() {
    static std::vector<list_area> areas;
    return areas;
}

// The result points into the vector and is valid only until the areas next change. Null means that
// the interface has set no area. Areas of dead interfaces are dropped on the way.
const GUI_RECT* pick_list_area(XI_OBJ itf) {
    std::vector<list_area>& areas = list_areas();
    std::erase_if(areas, [](const list_area& e) { return !xi_itf_alive(e.itf); });
    for (const list_area& e : areas)
        if (e.itf == itf) return &e.area;
    return nullptr;
}

// Null once XIE_CLEANUP has cleared the application data, so callers test the result.
pick_list_state* state_of(XI_OBJ itf) { return reinterpret_cast<pick_list_state*>(xi_get_app_data(itf)); }

const char* text_at(const pick_list_state* st, int32_t index) {
    if (st == nullptr || index < 0 || index >= st->count || st->texts == nullptr) return nullptr;
    return st->texts[index];
}

void show_row_selected(XI_OBJ list, int row, bool selected) {
    // A negative row means that the record is scrolled out of view, so there is no row to mark.
    if (row < 0) return;
    uint32_t a = xi_list_get_row_attrib(list, row);
    xi_list_set_row_attrib(list, row, selected ? (a | XI_ATR_SELECTED) : (a & ~XI_ATR_SELECTED));
}

// Answers one of the kit's record requests over the entries 0 .. n - 1; the
// list's first request shows the entry selected at opening.
void answer_request(pick_list_state* st, XI_EVENT* ev) {
    XI_LIST_REQUEST& q = ev->list;
    const int32_t n = st->count;
    if (ev->type == XIE_GET_PERCENT) {
        // With 11 entries, record 5 gives 500 / 10 = 50 percent. Fewer than two entries would make
        // the divisor zero or negative.
        q.percent = n < 2 ? 0 : static_cast<int>(q.record * 100 / (n - 1));
        return;
    }
    if (ev->type == XIE_GET_FIRST && st->first_request) {
        st->first_request = false;
        if (n == 0) {
            ev->refused = true;
            return;
        }
        q.record = st->first_shown;
    } else if (!answer_record_request(ev, n) || ev->refused) {
        return;
    }
    // The mark is derived from the current entry for each record delivered, so it reappears when
    // the entry is scrolled out of view and back.
    q.row_attrib = q.record == st->current ? static_cast<uint32_t>(XI_ATR_SELECTED) : 0u;
}

// Up (-1) or Down (+1): the selection moves one entry, scrolling the list
// when the current entry is at its edge.
void move_selection(pick_list_state* st, int direction) {
    XI_OBJ list = st->list;
    int row = pick_list_row_of_record(list, st->current);
    // A current entry that is scrolled out of view is not moved.
    if (row < 0) return;
    const int rows = xi_list_row_count(list);
    // Scrolling shifts the records under the rows, so the row is looked up again. With 5 rows and
    // entry 4 in the last row, Down scrolls by one, entry 4 moves to row 3, and the target is row
    // 4 with entry 5.
    if (direction < 0 && row == 0 && st->current > 0) {
        xi_list_scroll(list, -1);
        row = pick_list_row_of_record(list, st->current);
    } else if (direction > 0 && row == rows - 1 && st->current + 1 < st->count) {
        xi_list_scroll(list, 1);
        row = pick_list_row_of_record(list, st->current);
    }
    if (row < 0) return;
    const int target = row + direction;
    // At the first or last entry no scrolling took place and the target lies outside the list, so
    // the selection stays.
    if (target < 0 || target >= xi_list_row_count(list)) return;
    show_row_selected(list, row, false);
    show_row_selected(list, target, true);
    st->current = pick_list_record(list, target);
}

}  // namespace

// ---------------------------------------------------------------------------
// Opening and creating
// ---------------------------------------------------------------------------

XI_OBJ open_pick_list(XI_OBJ owner, char** texts, XI_EVENT_HANDLER owner_callback, COUNT event_code,
                      COUNT copy_mode, XI_OBJ* pick_list_out) {
    COUNT count = 0;
    size_t longest = 0;
    // The array must end with a null pointer. The limit keeps the counter within the range of a
    // 16-bit COUNT, and a null array gives an empty list.
    while (texts != nullptr && texts[count] != nullptr && count < 32767) {
        longest = std::max(longest, std::strlen(texts[count]));
        ++count;
    }
    // The request carries a copy of the pointer array, except for a pick
    // list that refers to the caller's array, which must outlive it.
    char** array = texts;
    if (copy_mode != PICK_REFER) {
        // This copies the pointers, not the strings; whether the strings are copied as well is
        // decided by the copy mode in create_pick_list.
        array = static_cast<char**>(xi_tree_alloc(sizeof(char*) * (static_cast<size_t>(count) + 1), nullptr));
        for (COUNT i = 0; i < count; ++i) array[i] = texts[i];
    }

    pick_list_request request{};
    request.owner = owner;
    request.column_width = 0;
    request.list_height = 40;
    request.align_right = 1;
    request.background = kLightGrey;
    request.column_option = 1;
    request.count = count;
    request.texts = array;
    request.selected = 0;
    request.text_size = static_cast<COUNT>(std::min<size_t>(longest + 1, 32767));
    request.copy_mode = copy_mode;
    request.single_click = 1;
    request.write_back = PICK_WRITE_TOKEN;
    request.owner_callback = owner_callback;
    request.event_code = event_code;
    XI_OBJ itf = create_pick_list(&request);
    // The list has built its own array by now, so the temporary one can go. With PICK_REFER the
    // two pointers are equal and the caller's array is left alone.
    if (array != texts) xi_tree_release(array);
    if (pick_list_out != nullptr) *pick_list_out = itf;
    return itf;
}

// Widens the owner's rectangle sideways to include its button, so the list lines up with both; top
// and bottom remain those of the owner.
void pick_list_anchor_rect(XI_OBJ owner, GUI_RECT* rect_out) {
    xi_get_rect(owner, rect_out);
    GUI_RECT button;
    if (xi_get_button_rect(owner, &button)) {
        rect_out->left = std::min(rect_out->left, button.left);
        rect_out->right = std::max(rect_out->right, button.right);
    }
}

// The area is in pixels of the owner's window and limits top and bottom only. A second call for
// the same interface replaces the first, and lists that are already open are not moved.
void keep_pick_lists_within(XI_OBJ itf, const GUI_RECT& area_px) {
    if (!xi_itf_alive(itf)) return;
    std::vector<list_area>& areas = list_areas();
    std::erase_if(areas, [&](const list_area& e) { return e.itf == itf || !xi_itf_alive(e.itf); });
    areas.push_back(list_area{itf, area_px});
}

XI_OBJ create_pick_list(const pick_list_request* request) {
    // 1. Font and state.
    pick_list_font = gui_make_font(1, 8, 9);
    auto* st = xi_tree_new<pick_list_state>(nullptr);
    st->count = request->count;
    size_t longest = 0;
    for (COUNT i = 0; i < request->count; ++i) longest = std::max(longest, std::strlen(request->texts[i]));
    if (request->copy_mode == PICK_REFER) {
        st->texts = request->texts;
    } else {
        // The array is a child of the state and the copied strings are children of the array, so
        // releasing the state in XIE_CLEANUP takes them along.
        st->texts = static_cast<char**>(xi_tree_alloc(sizeof(char*) * (static_cast<size_t>(request->count) + 1), st));
        for (COUNT i = 0; i < request->count; ++i) {
            if (request->copy_mode == PICK_COPY_TEXTS) {
                const size_t n = std::strlen(request->texts[i]);
                char* copy = static_cast<char*>(xi_tree_alloc(n + 1, st->texts));
                std::memcpy(copy, request->texts[i], n + 1);
                st->texts[i] = copy;
            } else {
                st->texts[i] = request->texts[i];
            }
        }
    }
    st->current = request->selected;
    st->single_click = request->single_click;
    st->write_back = request->write_back;
    st->owner_callback = request->owner_callback;
    st->event_code = request->event_code;
    st->owner = request->owner;
    st->owner_itf = xi_get_itf(request->owner);

    // 2. Interface.
    XI_OBJ_DEF* def = xi_create_itf_def(kPickListItfCid, pick_list_event, nullptr, "", reinterpret_cast<intptr_t>(st));

    // 3. Width: wide enough for the longest text when the window allows.
    const WINDOW owner_win = xi_get_window(request->owner);
    GUI_RECT a{}, c{};
    pick_list_anchor_rect(request->owner, &a);
    gui_get_client_rect(owner_win, &c);
    // A width of 8 pixels for each character at font size 9, scaled for other sizes: 20 characters
    // need 160 pixels.
    const int needed = 8 * (static_cast<int>(longest) * pick_list_font.size / 9);
    if (needed > gui_rect_width(a)) {
        if (needed < gui_rect_width(c)) {
            a.right = a.left + needed;
        } else {
            // A text too long for the window gets the window's width less a margin of 16 pixels on
            // either side.
            a.left = c.left + 16;
            a.right = c.right - 16;
        }
    }

    // 4. Position: below the anchor when it fits, else above; inside the
    // window, and inside the area the owner keeps its lists to (a list that
    // fits neither below nor above covers the anchor, shortened to the room).
    int width_fu = request->column_width != 0 ? request->column_width : xi_pu_to_fu_h(gui_rect_width(a));
    int column_fu = std::max(8, width_fu - XI_LIST_EXTRA_WIDTH_FU);
    const int list_width = xi_fu_to_pu_h(column_fu + XI_LIST_EXTRA_WIDTH_FU);
    int list_height = xi_fu_to_pu_v(request->list_height);
    GUI_RECT room = c;
    const GUI_RECT* area = pick_list_area(st->owner_itf);
    if (area != nullptr) {
        room.top = std::max(room.top, area->top);
        room.bottom = std::min(room.bottom, area->bottom);
    }
    GUI_RECT r;
    r.left = request->align_right == 1 ? a.right - list_width : a.left;
    // With a room of 0 to 300 and a height of 80, an anchor at 200 to 216 gets its list below,
    // ending at 296. An anchor at 240 to 256 would need 336, so its list goes above, from 160 to
    // 240.
    if (a.bottom + list_height <= room.bottom) {
        r.top = a.bottom;
    } else if (area == nullptr || a.top - list_height >= room.top) {
        r.top = std::max(room.top, a.top - list_height);
    } else {
        // In an area of 100 to 160, an anchor at 120 to 136 has no room for 80 on either side. The
        // top becomes max(100, min(120, 80)) = 100 and the height is cut to 60.
        r.top = std::max(room.top, std::min(a.top, room.bottom - list_height));
        list_height = std::min(list_height, room.bottom - r.top);
    }
    // An anchor reaching past the window's right edge would take the list with it, so the list is
    // moved left, but not beyond the left edge.
    if (a.right > c.right) r.left = std::max(c.left, c.right - list_width);
    r.right = r.left + list_width;
    r.bottom = r.top + list_height;
    const int list_height_fu = std::max(1, xi_pu_to_fu_v(list_height));

    // 5. The list and its one column, the whole list as wide as the width.
    XI_OBJ_DEF* list = xi_add_list_def(def, kPickListCid, 0, 0, static_cast<int16_t>(list_height_fu), 0x641);
    list->fore_color = COLOR_BLACK;
    list->back_color = request->background != 0 ? request->background : COLOR_WHITE;
    list->third_color = COLOR_WHITE;
    list->options = 1;
    xi_add_column_def(list, kPickListColumnCid, 0x4141, column_fu, request->text_size, "");

    // 6. Window and interface.
    WINDOW win = gui_create_window(W_CHILD, &r, "", 0, owner_win, 0x800, xi_window_handler);
    def->window = win;
    XI_OBJ itf = xi_build_from_def(def, XI_NULL_OBJ);

    // 7. Registry.
    auto* entry = static_cast<registry_entry*>(xi_tree_alloc(sizeof(registry_entry), nullptr));
    // The entry is allocated apart from the state because close_pick_lists still needs it after
    // removing the interface, which releases the state.
    entry->pick_list = itf;
    entry->owner_itf = st->owner_itf;
    entry->next = pick_list_registry;
    pick_list_registry = entry;

    // 8. The selected entry shown with as many entries after it as fit.
    const int visible = std::max(1, list_height / xi_fu_to_pu_v(8));
    // The first request starts here. With 20 entries, entry 18 selected and 5 visible rows, the
    // loop goes back to 15, so that entries 15 to 19 fill the list.
    st->first_shown = request->selected;
    while (st->first_shown > 0 && st->count - st->first_shown < visible) --st->first_shown;
    xi_run_pending();
    // Pending events may already have closed the list and released the state, so the test for a
    // live interface must come before the state is read.
    if (xi_itf_alive(itf)) xi_focus_to_quiet(st->list ? st->list : xi_get_obj(itf, kPickListCid));
    xi_tree_release(def);
    return itf;
}

// ---------------------------------------------------------------------------
// Events
// ---------------------------------------------------------------------------

bool answer_record_request(XI_EVENT* ev, int32_t count) {
    // True means that the event was a record request and has been answered, possibly by refusing
    // it, which tells the list that there is no such record. False leaves the event untouched.
    XI_LIST_REQUEST& q = ev->list;
    switch (ev->type) {
        case XIE_GET_FIRST:
            if (count == 0)
                ev->refused = true;
            else
                q.record = std::min<int32_t>(count - 1, count * q.percent / 100);
            return true;
        case XIE_GET_LAST:
            if (count == 0)
                ev->refused = true;
            else
                q.record = count - 1;
            return true;
        case XIE_GET_NEXT:
            if (q.record + 1 >= count)
                ev->refused = true;
            else
                q.record += 1;
            return true;
        case XIE_GET_PREV:
            if (q.record <= 0)
                ev->refused = true;
            else
                q.record -= 1;
            return true;
        default:
            return false;
    }
}

COUNT pick_list_record(XI_OBJ list, int row) { return static_cast<COUNT>(xi_list_row_record(list, row)); }

int pick_list_row_of_record(XI_OBJ list, COUNT index) { return xi_list_record_row(list, index); }

void pick_list_event(XI_OBJ itf, XI_EVENT* ev) {
    pick_list_state* st = state_of(itf);
    if (st == nullptr) return;
    switch (ev->type) {
        case XIE_INIT:
            st->list = xi_get_obj(itf, kPickListCid);
            gui_bring_to_front(xi_get_window(itf));
            break;
        case XIE_CLEANUP:
            // Cleared before the release, so that a later event finds no state and is ignored.
            xi_set_app_data(itf, 0);
            xi_tree_release(st);
            break;
        case XIE_GET_FIRST:
        case XIE_GET_LAST:
        case XIE_GET_NEXT:
        case XIE_GET_PREV:
        case XIE_GET_PERCENT:
            answer_request(st, ev);
            break;
        case XIE_CELL_REQUEST: {
            const char* text = text_at(st, ev->list.record);
            std::string t = text ? text : "";
            // The cell's text size includes the terminator, so one character less is kept.
            if (ev->list.text_size > 0 && static_cast<int>(t.size()) > ev->list.text_size - 1)
                t.resize(static_cast<size_t>(ev->list.text_size - 1));
            ev->list.text = t;
            ev->list.font = pick_list_font;
            ev->list.has_font = true;
            break;
        }
        case XIE_SELECT: {
            // In a list that needs a double click, deselecting is refused, so the current entry
            // keeps its mark.
            if (!st->single_click && !ev->list.selected) {
                ev->refused = true;
                break;
            }
            // The old mark has to be removed before the current entry changes, as its row is found
            // through it.
            show_row_selected(st->list, pick_list_row_of_record(st->list, st->current), false);
            st->current = static_cast<COUNT>(ev->list.record);
            show_row_selected(st->list, ev->list.row, true);
            if (ev->list.dbl_click || st->single_click) {
                // Choosing normally closes the list and releases the state, so nothing below may
                // use it; just the event is touched afterwards.
                pick_list_choose(itf);
                ev->refused = true;
            }
            break;
        }
        case XIE_GUI_EVENT:
            if (ev->gui.type != E_CHAR) break;
            switch (ev->gui.chr) {
                case K_ENTER:
                    pick_list_choose(itf);
                    ev->refused = true;
                    break;
                case K_ESC:
                    close_pick_lists(XI_NULL_OBJ, itf);
                    ev->refused = true;
                    break;
                case K_UP:
                    move_selection(st, -1);
                    break;
                case K_DOWN:
                    move_selection(st, 1);
                    break;
                default:
                    break;
            }
            break;
        default:
            break;
    }
}

// Writes the text into the owner field, then calls the owner's callback, then closes the list. The
// callbacks read the chosen name from the field, so the order must stay.
void pick_list_choose(XI_OBJ itf) {
    pick_list_state* st = state_of(itf);
    if (st == nullptr || st->count == 0) {
        // Nothing to choose: the empty list just closes.
        if (xi_itf_alive(itf)) close_pick_lists(XI_NULL_OBJ, itf);
        return;
    }
    const char* text = text_at(st, st->current);
    if (st->write_back != PICK_WRITE_NOTHING && text != nullptr) {
        std::string token = text;
        // Keeps what stands before the first colon, including padding blanks: "N1   : Name" gives
        // "N1" and its blanks. A text without a colon is written whole.
        if (st->write_back == PICK_WRITE_TOKEN) token = token.substr(0, token.find(':'));
        xi_write_text(st->owner, token.c_str());
    }
    if (st->owner_callback != nullptr) {
        XI_EVENT choice;
        choice.type = static_cast<int16_t>(st->event_code);
        choice.refused = false;
        choice.index = st->current;
        choice.obj = st->owner_itf;
        // Callback and owner are copied first because the callback may close the list, which
        // releases the state; nothing after the call reads it.
        XI_EVENT_HANDLER callback = st->owner_callback;
        XI_OBJ owner_itf = st->owner_itf;
        callback(owner_itf, &choice);
        // A callback that refuses the choice keeps the list open.
        if (choice.refused) return;
    }
    // The callback may have removed the list together with its dialog, so it is closed only if it
    // is still there.
    if (xi_itf_alive(itf)) close_pick_lists(XI_NULL_OBJ, itf);
}

// Takes effect at the next choice, so it can be called right after opening. A list that has
// already been closed is ignored.
void pick_list_write_whole_text(XI_OBJ pick_list) {
    pick_list_state* st = xi_itf_alive(pick_list) ? state_of(pick_list) : nullptr;
    if (st != nullptr) st->write_back = PICK_WRITE_WHOLE_TEXT;
}

// Closes the lists that belong to an owner interface, one given list, or both; a null handle
// matches nothing. Returns the number of entries removed.
int close_pick_lists(XI_OBJ owner, XI_OBJ pick_list) {
    int closed = 0;
    // Pointing at the link and not at the entry lets the first entry be removed in the same way as
    // a later one.
    registry_entry** link = &pick_list_registry;
    while (*link != nullptr) {
        registry_entry* entry = *link;
        const bool match = (owner && entry->owner_itf == owner) || (pick_list && entry->pick_list == pick_list);
        if (!match) {
            link = &entry->next;
            continue;
        }
        *link = entry->next;
        if (xi_itf_alive(entry->pick_list)) {
            // The window has to be fetched while the interface still exists, as it is destroyed
            // after the interface has been removed.
            WINDOW win = xi_get_window(entry->pick_list);
            xi_remove(entry->pick_list);
            gui_destroy_window(win);
        }
        // Entries whose interface had already died are released and counted as well.
        xi_tree_release(entry);
        ++closed;
    }
    return closed;
}

int open_pick_list_count() {
    int n = 0;
    // Entries of dead interfaces can still be in the registry and are not counted.
    for (registry_entry* e = pick_list_registry; e != nullptr; e = e->next) n += xi_itf_alive(e->pick_list) ? 1 : 0;
    return n;
}

XI_OBJ newest_pick_list() {
    // New entries are put at the head of the registry, so the first live one is the newest.
    for (registry_entry* e = pick_list_registry; e != nullptr; e = e->next)
        if (xi_itf_alive(e->pick_list)) return e->pick_list;
    return XI_NULL_OBJ;
}
