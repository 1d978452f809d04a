/*
 * Runs the modal dialog that edits the header of current_hierarchy. open_header_dialog builds it,
 * and its XIE_INIT event enters it in the shared window slot, through which the helpers here find
 * the fields, before filling them. Choosing a format writes to the header at once and decides
 * which fields can be edited; the other texts reach the header through store_header_fields, on the
 * Hierarchy button or on Close and Exit. header_dialog_mode keeps where the dialog was opened
 * from, and so decides which windows appear afterwards and whether leaving asks about saving.
 */
#include "editor/header_dialog.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "editor/app.h"
#include "editor/composite_window.h"
#include "editor/pick_list.h"
#include "editor/data_window.h"
#include "editor/editor_state.h"
#include "editor/message_dialog.h"
#include "editor/modal_dialog.h"
#include "editor/segment_side.h"
#include "editor/window_helpers.h"
#include "hierarchy/model.h"
#include "hierarchy/text_fields.h"
#include "toolkit/gui.h"

// 0 until the first opening, then one of the HEADER_ values. It is read when the dialog is left,
// so it has to keep its value while the dialog is open.
COUNT header_dialog_mode = 0;

namespace {

// Ends with a null pointer in place of a count. The texts are also compared: format_type_chosen
// looks for "Flat File", store_header_fields and header_dialog_button for "EDI", so a change of
// spelling has to be made in all of them.
const char* const kFormatChoices[] = {"Flat File", "EDI", nullptr};

XI_OBJ dialog_itf() { return editor_window_itf[SLOT_HEADER_DIALOG]; }
// Gives the null object while the slot is empty, that is before XIE_INIT and after the Hierarchy
// button has cleared it.
XI_OBJ field(int16_t cid) { return dialog_itf() ? xi_get_obj(dialog_itf(), cid) : XI_NULL_OBJ; }

std::string field_text(int16_t cid) {
    std::string text = xi_get_text(field(cid));
    hierarchy_text::trim_trailing_space(text);
    return text;
}

void set_field(int16_t cid, const char* text) { xi_set_text(field(cid), text ? text : ""); }

// Sets the attributes as a whole, not bit by bit: the object stays visible, and anything besides
// visible and enabled is dropped. Used for labels, fields and the button alike.
void enable(int16_t cid, bool on) {
    XI_OBJ obj = field(cid);
    if (obj) xi_set_attrib(obj, XI_ATR_VISIBLE | (on ? XI_ATR_ENABLED : 0u));
}

// The rows of the dialog: label cid, label, field cid, width, characters.
struct header_row {
    int16_t label_cid;
    const char* label;
    int16_t field_cid;
    int width;
    int chars;
};
// The order here is the order on the screen. The character count leaves out the NUL, which
// open_header_dialog adds: "Flat File" is 9 characters and its field gets 10.
const header_row kRows[] = {
    {HD_FORMAT_LABEL, "Format Type : ", HD_FORMAT, 112, 9},
    {HD_DELIMITER_LABEL, "Format Delimiter : ", HD_DELIMITER, 16, 1},
    {HD_TSID_LABEL, "Transaction Set ID : ", HD_TSID, 128, 10},
    {HD_VERSION_LABEL, "Version : ", HD_VERSION, 160, 13},
    {HD_FGID_LABEL, "Functional Group ID : ", HD_FGID, 136, 11},
    {HD_ENVELOPE_LABEL, "Envelope Designator : ", HD_ENVELOPE, 16, 1},
    {HD_QUEUE_LABEL, "Queue File : ", HD_QUEUE, 248, 20},
    {HD_DESTINATION_LABEL, "Destination : ", HD_DESTINATION, 408, 30},
};

// The dialog's pick list is the format's.  The dialog's events go to the
// open list first, as the keys reach the dialog's window: Enter chooses,
// Escape closes the list, the arrows move in it.  Its interface stands also
// in the header dialog's window slot, where the other windows look for it.
pick_list_dialog header;

// The icons are painted on the window and are no objects of the form, so each XIE_UPDATE draws
// them again. Only the starting point is converted to pixels; the step of 32 is in pixels already,
// which puts the third icon 64 to the right of the first.
void draw_icons(XI_OBJ itf) {
    WINDOW win = xi_get_window(itf);
    GUI_POINT p = xi_fu_to_pu(GUI_POINT{8, 248});
    for (int i = 0; i < 3; ++i) gui_draw_icon(win, GUI_POINT{p.v, p.h + 32 * i}, 1020 + i);
}

// Shows the hidden windows of the side that opened the dialog.
void show_windows(const int* slots, int n) {
    for (int i = 0; i < n; ++i) {
        WINDOW win = editor_window_win[slots[i]];
        // A window that is not built has no handle and is passed over, so callers can list every
        // slot of their side.
        if (win == NULL_WIN) continue;
        gui_show_window(win, true);
        gui_enable_window(win, true);
    }
}

// Trims once more after the copy, since a text shortened to fit dst could end in a blank.
void copy_field_into(char* dst, size_t size, int16_t cid) {
    hierarchy_text::copy_text(dst, size, field_text(cid).c_str());
    hierarchy_text::trim_trailing_space(dst);
}

}  // namespace

void open_header_dialog(COUNT mode) {
    if (current_hierarchy == nullptr) return;
    // Set before the test for an open dialog: a second call builds nothing but still changes the
    // mode that the open dialog will act on when it is left.
    header_dialog_mode = mode;
    if (dialog_itf()) return;  // one header dialog at a time
    char title[80];
    std::snprintf(title, sizeof title, "%s Header Information", current_hierarchy->name);
    XI_OBJ_DEF* def = xi_create_itf_def(kHeaderDialogCid, header_dialog_event, nullptr, title, 0);
    def->resizable = false;
    def->close_box = false;
    def->three_d = true;
    def->modal = true;
    def->menubar_rid = MENUBAR_HIERARCHY;
    GUI_RECT frame{4, 8, 128, 680};
    xi_add_rect_def(def, HD_RECT, &frame, XI_ATR_VISIBLE | XI_ATR_ENABLED, 0, 0);
    XI_OBJ_DEF* form = xi_add_form_def(def, HD_FORM);
    // The eight rows are 8 units apart: the first starts at 32, the last at 32 + 7 * 8 = 88 and
    // ends at 96, above the Hierarchy button at 114. A further row moves towards that button,
    // whose place is fixed.
    int v = 32;
    for (const header_row& row : kRows) {
        GUI_RECT r{v, 16, v + 8, 216};
        xi_add_text_def(form, row.label_cid, &r, XI_ATR_VISIBLE | XI_ATR_ENABLED, row.label);
        XI_OBJ_DEF* f = xi_add_field_def(form, row.field_cid, v, 216, row.width, row.chars + 1,
                                         XI_ATR_VISIBLE | XI_ATR_ENABLED);
        f->fore_color = field_colour;
        f->third_color = COLOR_DARK_GRAY;
        if (row.field_cid == HD_FORMAT) {
            f->has_button = true;
            f->button_icon_rid = 1026;
        }
        v += 8;
    }
    GUI_RECT button{114, 32, 126, 192};
    xi_add_button_def(form, HD_HIERARCHY, &button, XI_ATR_VISIBLE | XI_ATR_ENABLED, "Hierarchy", XI_BTN_PUSH);
    // No place for the interface is passed, as XIE_INIT enters it in the window slot.
    build_centred_dialog(def, nullptr);
}

void header_dialog_event(XI_OBJ itf, XI_EVENT* ev) {
    if (pick_list_dialog_event(header, itf, ev)) return;
    switch (ev->type) {
        // In the format field, codes below 256 are refused except Tab; Tab and the codes from 256
        // up pass.
        case XIE_CHAR_FIELD:
            // The format is chosen from its pick list only.
            if (xi_get_cid(ev->obj) == HD_FORMAT && ev->chr < 256 && ev->chr != K_TAB) ev->refused = true;
            hierarchy_modified = 1;
            break;
        case XIE_CHG_FIELD:
            hierarchy_modified = 1;
            break;
        case XIE_INIT: {
            // The slot first: the fields are filled through it.
            editor_window_itf[SLOT_HEADER_DIALOG] = itf;
            editor_window_win[SLOT_HEADER_DIALOG] = xi_get_window(itf);
            WINDOW win = xi_get_window(itf);
            // Of the hierarchy menu, the commands switched off below are ones that
            // do_header_dialog_command has no case for.
            gui_enable_menu_item(win, MENU_CLOSE, true);
            gui_enable_menu_item(win, MENU_EXIT, true);
            for (int tag : {MENU_NEW, MENU_OPEN, MENU_SAVE, MENU_SAVE_AS, MENU_PRINT, MENU_CUT, MENU_COPY, MENU_PASTE,
                            MENU_DELETE, MENU_QUALIFY_LOOP, MENU_INVERT_SELECTION})
                gui_enable_menu_item(win, tag, false);
            fill_header_fields();
            // Without a hierarchy the 0 counts as no format, which leaves only the format field
            // and its label enabled.
            enable_header_fields(current_hierarchy ? current_hierarchy->format_type : 0);
            set_envelope_designator();
            break;
        }
        case XIE_BUTTON:
            header_dialog_button(ev->obj);
            break;
        case XIE_COMMAND:
            do_header_dialog_command(ev->tag);
            break;
        // After the Hierarchy button the slot is already empty when this event comes; after other
        // ways of closing it is given up here.
        case XIE_CLEANUP:
            header.itf = XI_NULL_OBJ;
            header.pick = XI_NULL_OBJ;
            forget_editor_window(SLOT_HEADER_DIALOG, itf);
            break;
        case XIE_UPDATE:
            draw_icons(itf);
            break;
        default:
            break;
    }
}

// Fills only the fields that belong to the format. With neither 'E' nor 'F' the format field stays
// blank and just the delimiter is shown.
void fill_header_fields() {
    hierarchy_header* h = current_hierarchy;
    if (h == nullptr) return;
    if (h->format_type == 'E') {
        set_field(HD_FORMAT, "EDI");
        set_field(HD_VERSION, h->version);
        set_field(HD_TSID, h->transaction_set_id);
        set_field(HD_FGID, h->functional_group_id);
    } else if (h->format_type == 'F') {
        set_field(HD_FORMAT, "Flat File");
        set_field(HD_QUEUE, h->queue_file);
        set_field(HD_DESTINATION, h->destination);
    }
    // The default goes into the header itself and not only into the field, so a header without a
    // delimiter has "*" from the first showing on.
    if (h->format_delimiter[0] == '\0') std::strcpy(h->format_delimiter, "*");
    set_field(HD_DELIMITER, h->format_delimiter);
}

// A format can be chosen once: as soon as it is 'E' or 'F' the format field is locked. 'E' opens
// delimiter, transaction set and functional group, 'F' opens delimiter, queue file and
// destination. Version and envelope designator are never open to typing, as their values come from
// the header and from set_envelope_designator.
void enable_header_fields(char format) {
    const bool edi = format == 'E';
    const bool flat = format == 'F';
    const bool chosen = edi || flat;
    struct {
        int16_t cid;
        bool on;
    } const states[] = {
        {HD_FORMAT, !chosen},          {HD_FORMAT_LABEL, !chosen},   {HD_DELIMITER, chosen},
        {HD_DELIMITER_LABEL, chosen},  {HD_TSID, edi},               {HD_TSID_LABEL, edi},
        {HD_VERSION, false},           {HD_VERSION_LABEL, edi},      {HD_FGID, edi},
        {HD_FGID_LABEL, edi},          {HD_ENVELOPE, false},         {HD_ENVELOPE_LABEL, false},
        {HD_QUEUE, flat},              {HD_QUEUE_LABEL, flat},       {HD_DESTINATION, flat},
        {HD_DESTINATION_LABEL, flat},  {HD_HIERARCHY, chosen},
    };
    for (const auto& s : states) enable(s.cid, s.on);
}

void set_envelope_designator() {
    hierarchy_header* h = current_hierarchy;
    if (h == nullptr) return;
    // Stays NUL when no format is chosen, which makes the designator an empty text.
    char designator = '\0';
    if (h->format_type == 'E') {
        // For EDI the designator is the standard's letter in upper case: 'X' is taken as it is,
        // 'x' becomes 'X'. The cast to unsigned char is needed because toupper is undefined for
        // negative values other than EOF.
        const char letter = h->standard_letter;
        designator = (letter == 'X' || letter == 'E' || letter == 'U')
                         ? letter
                         : static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    } else if (h->format_type == 'F') {
        designator = 'F';
    }
    h->envelope_designator[0] = designator;
    h->envelope_designator[1] = '\0';
    set_field(HD_ENVELOPE, h->envelope_designator);
}

// Called for the format's pick list. It ignores the event and reads the field, so the chosen text
// must already stand there; any text but "Flat File" counts as EDI.
void format_type_chosen(XI_OBJ /*itf*/, XI_EVENT* /*ev*/) {
    hierarchy_header* h = current_hierarchy;
    if (h == nullptr) return;
    if (field_text(HD_FORMAT) != "Flat File") {
        h->format_type = 'E';
        set_field(HD_QUEUE, "");
        set_field(HD_DESTINATION, "");
        set_field(HD_VERSION, h->version);
    } else {
        h->format_type = 'F';
        set_field(HD_QUEUE, h->queue_file);
        // Choosing the flat format replaces any destination the header had with "SYSTEM"; the user
        // can then edit it.
        std::strcpy(h->destination, "SYSTEM");
        set_field(HD_DESTINATION, h->destination);
        set_task_title(current_standard, current_version, 'F');
    }
    // These three steps work from the new format_type and have to follow its assignment.
    set_display_nouns(h->format_type);
    enable_header_fields(h->format_type);
    set_envelope_designator();
    hierarchy_modified = 1;
    header.pick = XI_NULL_OBJ;
    // The format field has just been disabled, so the focus moves on to the delimiter, which
    // enable_header_fields has opened.
    xi_focus_to_quiet(field(HD_DELIMITER));
    enable(HD_HIERARCHY, true);
}

// Reads through the window slot, so it has to run before the slot is cleared; without an open
// dialog it changes nothing.
void store_header_fields() {
    hierarchy_header* h = current_hierarchy;
    if (h == nullptr || !dialog_itf()) return;
    // Read without field_text, because trimming would lose a blank typed as the delimiter. Only an
    // empty field becomes "*".
    const std::string delimiter = xi_get_text(field(HD_DELIMITER));
    hierarchy_text::copy_text(h->format_delimiter, sizeof h->format_delimiter,
                              delimiter.empty() ? "*" : delimiter.c_str());
    copy_field_into(h->transaction_set_id, sizeof h->transaction_set_id, HD_TSID);
    copy_field_into(h->version, sizeof h->version, HD_VERSION);
    copy_field_into(h->functional_group_id, sizeof h->functional_group_id, HD_FGID);
    copy_field_into(h->envelope_designator, sizeof h->envelope_designator, HD_ENVELOPE);
    const bool edi = field_text(HD_FORMAT) == "EDI";
    // For EDI the header keeps the queue file and destination it already had, although their
    // fields are empty.
    if (!edi) {
        copy_field_into(h->queue_file, sizeof h->queue_file, HD_QUEUE);
        copy_field_into(h->destination, sizeof h->destination, HD_DESTINATION);
    }
    h->format_type = edi ? 'E' : 'F';
}

void header_dialog_button(XI_OBJ button) {
    const int16_t cid = xi_get_cid(button);
    if (cid == HD_FORMAT) {
        // Only the pointers are handed over, which is enough because the choices are constants
        // that last as long as the program. The cast only fits the parameter type.
        open_pick_list(button, const_cast<char**>(kFormatChoices), format_type_chosen, PICK_FORMAT_TYPE, PICK_COPY_POINTERS,
                       &header.pick);
        return;
    }
    if (cid != HD_HIERARCHY || current_hierarchy == nullptr) return;
    // 1., 2. The required field of the format.  A text of blanks is empty.
    const bool edi = field_text(HD_FORMAT) == "EDI";
    const std::string tsid = field_text(HD_TSID), queue = field_text(HD_QUEUE);
    if (edi && (tsid.empty() || tsid == " ")) {
        gui_error("The Transaction Set ID field for EDI hierarchies must have a value.");
        return;
    }
    if (!edi && (queue.empty() || queue == " ")) {
        gui_error("The Queue File field for Flat File hierarchies must have a value.");
        return;
    }
    // 3. The fields go into the header, and the dialog closes.
    store_header_fields();
    // Cleared after the fields are stored and before the dialog is removed, so from here on
    // dialog_itf and field treat it as gone.
    editor_window_itf[SLOT_HEADER_DIALOG] = XI_NULL_OBJ;
    editor_window_win[SLOT_HEADER_DIALOG] = NULL_WIN;
    remove_pick_list_dialog(header);
    // 4. The windows the dialog was opened from show again.
    if (header_dialog_mode == HEADER_FROM_SEGMENT_SIDE) {
        gui_set_title(editor_window_win[SLOT_SEGMENT_WINDOW], current_hierarchy->name);
        static const int kSegmentSide[] = {SLOT_SEGMENT_WINDOW, SLOT_SEGMENT_CONTROLS, SLOT_SEGMENT_ATTRIBUTES};
        show_windows(kSegmentSide, 3);
    } else if (header_dialog_mode == HEADER_FROM_DATA_SIDE) {
        static const int kDataSide[] = {SLOT_DATA_WINDOW, SLOT_DATA_CONTROLS, SLOT_DATA_ATTRIBUTES,
                                        SLOT_COMPOSITE_WINDOW};
        show_windows(kDataSide, 4);
    } else {
        // A new hierarchy has no windows to bring back: its segment window is opened, and it
        // counts as modified so that leaving it later asks about saving.
        open_segment_window();
        hierarchy_modified = 1;
    }
}

void do_header_dialog_command(int tag) {
    COUNT stop = 0;
    const bool new_hierarchy = header_dialog_mode == HEADER_FOR_NEW_HIERARCHY;
    switch (tag) {
        case MENU_CLOSE:
            // Stored before the question, so that a save made from it has the texts now in the
            // fields. If the user stops, the dialog stays open with the header already updated.
            store_header_fields();
            if (!new_hierarchy) ask_save_changes(&stop, CALLER_HEADER_DIALOG, PROMPT_CLOSE);
            if (stop) return;
            // A new hierarchy is discarded without asking; nothing is left to save.
            if (new_hierarchy) hierarchy_modified = 0;
            // The format list may still be open, and it goes before the hierarchy does.
            close_dialog_pick_lists(header);
            close_hierarchy();
            write_lock_file_time_only();
            break;
        case MENU_EXIT:
            store_header_fields();
            if (!new_hierarchy) ask_save_changes(&stop, CALLER_HEADER_DIALOG, PROMPT_EXIT);
            if (stop) return;
            // As for Close, a new hierarchy is dropped unasked, and the cleared flag leaves
            // exit_editor nothing to save.
            if (new_hierarchy) hierarchy_modified = 0;
            exit_editor();
            break;
        case MENU_PAGE_SETUP:
            gui_page_setup(nullptr);
            break;
        default:
            break;
    }
}
