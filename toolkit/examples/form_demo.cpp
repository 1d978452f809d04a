// A small program on the toolkit layer: one window with a menubar and a form
// (static texts, fields with a pick button, a multi-line field, a check box,
// radio buttons, a separator line, a virtual list with two columns, push
// buttons) and its own drawing (loop brackets with arrowheads).  It echoes
// the kit's events on standard output, one line each, so a person or a test
// can follow what the toolkit delivers.
//
//   form_demo            on the display (FLTK); says so and ends when none
//   File > Print         prints the form's contents through the print dialog
//   File > Exit, OK      end the program (OK echoes the name field first)
//   SIGTERM              ends it too (the toolkit's E_QUIT)
#include <cstdio>
#include <string>

#include "toolkit/fltk_backend.h"
#include "toolkit/gui.h"
#include "toolkit/print_pdf.h"
#include "toolkit/xi.h"

namespace {

// Control ids of the form.
enum : int16_t {
  // Each id must stay unique within the form: demo_callback gets only the object and tells the
  // controls apart by the number xi_get_cid returns, which is int16_t like this enum.
  ITF_DEMO = 100,
  RECT_BACK = 1,
  TEXT_NAME = 2,
  TEXT_CODE = 3,
  TEXT_NOTES = 4,
  TEXT_KIND = 5,
  FORM_MAIN = 9,
  FIELD_NAME = 10,
  FIELD_CODE = 11,
  FIELD_NOTES = 12,
  CHECK_MANDATORY = 20,
  RADIO_SEGMENT = 21,
  RADIO_COMPOSITE = 22,
  LINE_SEPARATOR = 30,
  LIST_ELEMENTS = 40,
  COLUMN_NAME = 41,
  COLUMN_TYPE = 42,
  BUTTON_OK = 50,
  BUTTON_CANCEL = 51,
};

// The window's menubar (the program's resource 1250).
enum : int { MENU_PRINT = 1268, MENU_EXIT = 1266 };
// The first number of a row is its depth: a 0 row opens a menu in the bar and the 1 rows after it
// are its items, so the order of the rows matters. The ids of Print and Exit come back as ev->tag
// in XIE_COMMAND.
const gui_menu_resource kMenubar[] = {
    {0, 1260, "&File", MENU_ENABLED},
    {1, MENU_PRINT, "&Print", MENU_ENABLED},
    {1, 1251, nullptr, MENU_SEPARATOR},
    {1, MENU_EXIT, "E&xit", MENU_ENABLED},
    {0, 32700, "&Help", MENU_ENABLED},
    {1, MENU_HELP_CONTENTS, "&Contents\tF1", MENU_ENABLED},
    {1, MENU_HELP_ABOUT, "&About...", MENU_ENABLED},
};

// One record of the list: name fills column 0 and type column 1.
struct Element {
  const char* name;
  const char* type;
};
const Element kElements[] = {
    {"BEG01 Purpose Code", "ID"},   {"BEG02 Order Type", "ID"},   {"BEG03 Order Number", "AN"},
    {"BEG04 Release", "AN"},        {"BEG05 Date", "DT"},         {"REF01 Qualifier", "ID"},
    {"REF02 Reference", "AN"},      {"DTM01 Qualifier", "ID"},    {"DTM02 Date", "DT"},
};
// Index of the last record, not the count: nine rows give 8. Loops over the table therefore
// include it. The table needs at least two rows, because XIE_GET_PERCENT divides by this value.
constexpr int32_t kLastElement = static_cast<int32_t>(sizeof kElements / sizeof kElements[0]) - 1;

// Set at the end of build_form. draw_brackets and print_form get no interface argument and find
// the controls through it.
XI_OBJ demo_itf;
// Record number of the selected row; -1 equals no record, so nothing is marked until the first
// XIE_SELECT.
int32_t selected_element = -1;

// The flush makes each line visible at once even when standard output is a pipe, where the C
// library would otherwise hold lines back in its buffer.
void echo(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// The loop brackets beside the list: a vertical line on the left of a group
// of rows with short arms pointing at the first and last row, an arrowhead at
// the top arm and a "?" for a loop without qualifiers.
void draw_brackets(WINDOW win) {
  // All positions derive from the list's rectangle, so the brackets follow the list. With top 100,
  // bottom 220 and right 300, row is 20: the blue bracket stands at x 314 from 120 to 200, the red
  // one at 336 from 130 to 160.
  GUI_RECT list_px;
  xi_get_rect(xi_get_obj(demo_itf, LIST_ELEMENTS), &list_px);
  GUI_DRAW_TOOLS tools;
  gui_default_draw_tools(&tools);
  tools.pen.width = 2;
  tools.pen.color = COLOR_BLUE;
  gui_set_draw_tools(win, &tools);
  int x = list_px.right + 14;
  int row = (list_px.bottom - list_px.top) / 6;
  int top = list_px.top + row, bottom = list_px.bottom - row;
  // GUI_POINT takes the vertical coordinate first. The stroke starts at the bottom arm so that it
  // ends at the top one, where the last call adds the arrowhead.
  gui_move_to(win, GUI_POINT{bottom, x + 10});
  gui_draw_line_to(win, GUI_POINT{bottom, x});
  gui_draw_line_to(win, GUI_POINT{top, x});
  gui_draw_line_to_ex(win, GUI_POINT{top, x + 10}, 1);
  tools.pen.color = COLOR_RED;
  // The changed colour is handed to the window again before the next stroke; the width of 2 stays
  // in the same struct.
  gui_set_draw_tools(win, &tools);
  int inner = x + 22;
  gui_move_to(win, GUI_POINT{top + 2 * row, inner + 10});
  gui_draw_line_to(win, GUI_POINT{top + 2 * row, inner});
  gui_draw_line_to(win, GUI_POINT{top + row / 2, inner});
  gui_draw_line_to_ex(win, GUI_POINT{top + row / 2, inner + 10}, 1);
  GUI_FONT font = gui_make_font(8, 0, 10);
  gui_select_font(win, &font);
  tools.fore_color = COLOR_RED;
  gui_set_draw_tools(win, &tools);
  gui_draw_text(win, inner + 14, top + row + 4, "?");
}

// Draws the single page and returns nonzero on success; demo_callback passes it to gui_print_job.
// The record is freed on both ways out, and after the print window is closed, since that window
// was opened on it.
int print_form() {
  gui_print_record* rec = gui_new_print_record();
  WINDOW win = gui_open_print_window(rec, "Form Demo");
  if (!win) {
    gui_free_print_record(rec);
    return 0;
  }
  GUI_FONT font = gui_make_font(1, 1, 10);
  gui_select_font(win, &font);
  GUI_FONT_METRICS m;
  gui_get_font_metrics(win, &m);
  int line = m.leading + m.ascent + m.descent;
  int ok = gui_begin_page(win);
  if (ok) {
    // v is the vertical position of the next text line; it starts one line down so that the title
    // has room above it.
    int v = line;
    auto put = [&](const std::string& text) {
      gui_draw_text(win, 0, v, text.c_str());
      v += line;
    };
    put("Form Demo");
    // put has already moved v on, so v - line is the title's own position. With ascent 8, descent
    // 2 and no leading, the title is at 10, v is 20 and the rule lands at 14, just under the
    // descenders.
    gui_move_to(win, GUI_POINT{v - line + m.descent + 2, 0});
    gui_draw_line_to(win, GUI_POINT{v - line + m.descent + 2, gui_get_value(win, GUI_VAL_PRINT_WIDTH)});
    put("");
    put("Name:  " + xi_get_text(xi_get_obj(demo_itf, FIELD_NAME)));
    put("Code:  " + xi_get_text(xi_get_obj(demo_itf, FIELD_CODE)));
    // The selected row is marked in text, and the others get two blanks so that the names stay
    // aligned in count of characters.
    for (int32_t i = 0; i <= kLastElement; ++i)
      put(std::string(i == selected_element ? "> " : "  ") + kElements[i].name);
    ok = gui_end_page(win);
  }
  gui_close_print_window(win);
  gui_free_print_record(rec);
  return ok;
}

void list_event(XI_EVENT* ev) {
  // The list holds no rows of its own but asks for them; the answers are written through this
  // reference into the event itself.
  XI_LIST_REQUEST& l = ev->list;
  switch (ev->type) {
    case XIE_GET_FIRST:
      // Maps a scroll position to a record with truncation: 50 percent gives 50 * 8 / 100 = 4, and
      // 100 percent gives the last record, 8.
      l.record = l.percent * kLastElement / 100;
      break;
    case XIE_GET_LAST:
      l.record = kLastElement;
      break;
    case XIE_GET_NEXT:
      // At either end of the table the request is refused and the record number stays as it was;
      // this is how the list learns that there are no more rows.
      if (l.record >= kLastElement) ev->refused = true;
      else l.record += 1;
      break;
    case XIE_GET_PREV:
      if (l.record <= 0) ev->refused = true;
      else l.record -= 1;
      break;
    case XIE_GET_PERCENT:
      // The reverse mapping, also truncated: record 4 gives 50, record 3 gives 37. It returns at
      // once because no row is being delivered.
      l.percent = l.record * 100 / kLastElement;
      return;
    case XIE_CELL_REQUEST:
      // The column is a position counted from 0, not an id such as COLUMN_NAME. The record is used
      // as an index unchecked, so it must be one handed out by the cases above.
      l.text = l.column == 0 ? kElements[l.record].name : kElements[l.record].type;
      return;
    default:
      return;
  }
  // Reached only by the four requests that deliver a row; the selection is computed afresh each
  // time rather than stored per row.
  if (!ev->refused) l.row_attrib = l.record == selected_element ? uint32_t{XI_ATR_SELECTED} : 0u;
}

void demo_callback(XI_OBJ itf, XI_EVENT* ev) {
  switch (ev->type) {
    case XIE_INIT:
      echo("init");
      break;
    case XIE_CLEANUP:
      echo("cleanup");
      break;
    case XIE_BUTTON: {
      int16_t cid = xi_get_cid(ev->obj);
      echo("button " + std::to_string(cid) + (ev->dbl_click ? " double" : ""));
      if (cid == CHECK_MANDATORY) {
        xi_check(ev->obj, !xi_is_checked(ev->obj));  // the kit never toggles it
      } else if (cid == RADIO_SEGMENT || cid == RADIO_COMPOSITE) {
        // Both buttons are set from the one id pressed, so exactly one ends up checked, and
        // pressing the checked one again changes nothing.
        xi_check(xi_get_obj(itf, RADIO_SEGMENT), cid == RADIO_SEGMENT);
        xi_check(xi_get_obj(itf, RADIO_COMPOSITE), cid == RADIO_COMPOSITE);
      } else if (cid == FIELD_CODE) {
        xi_set_text(ev->obj, "BEG");  // the pick button fills the field
      } else if (cid == BUTTON_OK) {
        // The field is read before the window and its form are destroyed.
        echo("name " + xi_get_text(xi_get_obj(itf, FIELD_NAME)));
        gui_destroy_window(xi_get_window(itf));
      } else if (cid == BUTTON_CANCEL) {
        gui_destroy_window(xi_get_window(itf));
      }
      break;
    }
    case XIE_CHAR_FIELD:
      echo("char " + std::to_string(xi_get_cid(ev->obj)) + " " + std::to_string(ev->chr));
      break;
    case XIE_ON_FIELD:
      echo("on " + std::to_string(xi_get_cid(ev->obj)));
      break;
    case XIE_OFF_FIELD:
      echo("off " + std::to_string(xi_get_cid(ev->obj)));
      break;
    case XIE_SELECT:
      echo("select " + std::to_string(ev->list.record));
      // Stored before the refresh, because list_event compares against it when the list asks for
      // its rows again.
      selected_element = ev->list.record;
      xi_list_refresh(ev->obj);
      break;
    case XIE_CHG_LIST:
      echo("scrolled to " + std::to_string(xi_list_row_record(ev->obj, 0)));
      break;
    case XIE_COMMAND:
      echo("command " + std::to_string(ev->tag));
      if (ev->tag == MENU_PRINT) {
        echo(gui_print_job(print_form, "form_demo") ? "printed" : "printing failed");
      } else if (ev->tag == MENU_EXIT) {
        gui_destroy_window(xi_get_window(itf));
      }
      break;
    case XIE_UPDATE:
      // The brackets belong to no control, so they have to be drawn again at each update.
      draw_brackets(xi_get_window(itf));
      break;
    case XIE_GET_FIRST:
    case XIE_GET_LAST:
    case XIE_GET_NEXT:
    case XIE_GET_PREV:
    case XIE_GET_PERCENT:
    case XIE_CELL_REQUEST:
      list_event(ev);
      break;
    default:
      break;
  }
}

void build_form(WINDOW win) {
  // Objects are first described in a tree of definitions, with fields hung under the form and
  // columns under the list, and then built in one go. Settings made on a returned definition must
  // come before xi_build_from_def.
  XI_OBJ_DEF* def = xi_create_itf_def(ITF_DEMO, demo_callback, nullptr, "Form Demo", 0);
  def->window = win;
  GUI_RECT back{4, 4, 196, 580};
  xi_add_rect_def(def, RECT_BACK, &back, XI_ATR_VISIBLE, COLOR_BLACK, COLOR_LIGHT_GRAY);
  GUI_RECT t1{12, 16, 22, 80}, t2{28, 16, 38, 80}, t3{12, 330, 22, 400}, t4{46, 16, 56, 80};
  xi_add_text_def(def, TEXT_NAME, &t1, XI_ATR_VISIBLE | XI_ATR_ENABLED, "Name:");
  xi_add_text_def(def, TEXT_CODE, &t2, XI_ATR_VISIBLE | XI_ATR_ENABLED, "Code:");
  xi_add_text_def(def, TEXT_NOTES, &t3, XI_ATR_VISIBLE | XI_ATR_ENABLED, "Notes:");
  xi_add_text_def(def, TEXT_KIND, &t4, XI_ATR_VISIBLE | XI_ATR_ENABLED, "Kind:");
  XI_OBJ_DEF* form = xi_add_form_def(def, FORM_MAIN);
  XI_OBJ_DEF* name = xi_add_field_def(form, FIELD_NAME, 12, 90, 220, 31, XI_ATR_VISIBLE | XI_ATR_ENABLED);
  name->text = "Purchase Order";
  XI_OBJ_DEF* code = xi_add_field_def(form, FIELD_CODE, 28, 90, 90, 7, XI_ATR_VISIBLE | XI_ATR_ENABLED);
  // A press on this button arrives as XIE_BUTTON carrying the field's own id, FIELD_CODE.
  code->has_button = true;
  code->button_icon_rid = 1026;
  XI_OBJ_DEF* notes = xi_add_field_def(form, FIELD_NOTES, 12, 400, 170, 200, XI_ATR_VISIBLE | XI_ATR_ENABLED);
  notes->multi_line = true;
  // Gives the field its height: 44 units from 12 to 56, with the left edge and the width of 170 as
  // above.
  notes->rect = GUI_RECT{12, 400, 56, 570};
  notes->text = "Beginning segment of an order, with its references and dates.";
  GUI_RECT check{62, 16, 74, 140};
  xi_add_button_def(def, CHECK_MANDATORY, &check, XI_ATR_VISIBLE | XI_ATR_ENABLED, "Mandatory", XI_BTN_CHECK);
  GUI_RECT r1{46, 90, 56, 180}, r2{46, 190, 56, 290};
  XI_OBJ_DEF* seg = xi_add_button_def(def, RADIO_SEGMENT, &r1, XI_ATR_VISIBLE | XI_ATR_ENABLED, "Segment", XI_BTN_RADIO);
  seg->checked = true;
  xi_add_button_def(def, RADIO_COMPOSITE, &r2, XI_ATR_VISIBLE | XI_ATR_ENABLED, "Composite", XI_BTN_RADIO);
  xi_add_line_def(def, LINE_SEPARATOR, 82, 8, 576, XI_ATR_VISIBLE | XI_ATR_ENABLED);
  XI_OBJ_DEF* list = xi_add_list_def(def, LIST_ELEMENTS, 90, 16, 70, XI_ATR_VISIBLE | XI_ATR_ENABLED);
  // The order of these two calls fixes the column positions that list_event answers for.
  xi_add_column_def(list, COLUMN_NAME, XI_ATR_VISIBLE | XI_ATR_ENABLED, 200, 31, "Element");
  xi_add_column_def(list, COLUMN_TYPE, XI_ATR_VISIBLE | XI_ATR_ENABLED, 50, 3, "Type");
  GUI_RECT ok{174, 380, 188, 470}, cancel{174, 480, 188, 570};
  XI_OBJ_DEF* okb = xi_add_button_def(def, BUTTON_OK, &ok, XI_ATR_VISIBLE | XI_ATR_ENABLED, "OK", XI_BTN_PUSH);
  okb->default_button = true;
  xi_add_button_def(def, BUTTON_CANCEL, &cancel, XI_ATR_VISIBLE | XI_ATR_ENABLED, "Cancel", XI_BTN_PUSH);
  demo_itf = xi_build_from_def(def, XI_NULL_OBJ);
  xi_tree_release(def);
  // Comes after demo_itf is set, since an update handled here would lead to draw_brackets.
  xi_run_pending();
}

int32_t task_handler(WINDOW win, GUI_EVENT* ev) {
  if (ev->type == E_WINDOW_CREATED) {
    // A window of the form's size (the extent of 200 x 590 form units).
    GUI_RECT client{80, 80, 80 + xi_fu_to_pu_v(200), 80 + xi_fu_to_pu_h(590)};
    // The window is moved by its outer rectangle, so the top is raised by the title height, which
    // in the FLTK backend includes the menubar. With a height of 40, the top goes from 80 to 40.
    GUI_RECT outer{client.top - gui_get_value(win, GUI_VAL_TITLE_HEIGHT), client.left,
                   client.bottom, client.right};
    gui_move_window(win, &outer);
    build_form(win);
    return 0;
  }
  if (ev->type == E_QUIT) {  // the session ends (SIGTERM)
    echo("quit");
    gui_destroy_window(win);
    return 0;
  }
  return xi_window_handler(win, ev);
}

}  // namespace

int main(int argc, char** argv) {
  // The backend comes first, as everything after it relies on a display. The message goes to
  // standard error, keeping standard output for the event lines.
  if (!toolkit::fltk_backend_install()) {
    std::fprintf(stderr, "form_demo: no display (DISPLAY is not set or cannot be opened)\n");
    return 2;
  }
  toolkit::print_pdf_install();
  // Registered under the same id that config.menu_bar_rid names below, and before the start of the
  // application that looks it up.
  gui_add_menubar_resource(MENUBAR_HIERARCHY, kMenubar, sizeof kMenubar / sizeof kMenubar[0]);
  gui_add_about_resource(ABOUT_BOX_RID, "Form Demo\nAn example program of the toolkit layer");
  gui_app_config config;
  config.menu_bar_rid = MENUBAR_HIERARCHY;
  std::snprintf(config.task_win_title, sizeof config.task_win_title, "%s", "Form Demo");
  return toolkit_app_start(argc, argv, 0, task_handler, &config);
}
