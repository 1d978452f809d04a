// The editor's modal dialogs: their definition on a light grey background,
// built centred on the screen, and the events that every dialog whose fields
// open pick lists answers alike.
#pragma once

#include "engine/engine.h"
#include "toolkit/gui.h"
#include "toolkit/xi.h"

// ---- Definition and building ---------------------------------------------------------
// A modal dialog's definition with its light grey background rectangle as its
// first object; the caller adds the rest.
XI_OBJ_DEF* modal_dialog_def(int16_t itf_cid, XI_EVENT_HANDLER handler, const char* title, int16_t background_cid,
                             const GUI_RECT& background);
// Centres the definition on the screen, marks its fields, builds it into
// *built_out (when given) and runs the dialog's INIT; the definition is
// released.  With pick_list_area (form units of the dialog) its pick lists
// keep to that part of it from the start, INIT's own lists too.
void build_centred_dialog(XI_OBJ_DEF* def, XI_OBJ* built_out, const GUI_RECT* pick_list_area = nullptr);

// ---- Dialogs with pick lists ----------------------------------------------------------
// A modal dialog whose fields open pick lists, and what it does alike with them.
struct pick_list_dialog {
    XI_OBJ itf = XI_NULL_OBJ;
    XI_OBJ pick = XI_NULL_OBJ;         // the pick list open under one of its fields
    XI_OBJ other_pick = XI_NULL_OBJ;   // a second list, where another choice opens one
    // What Escape does; without it the dialog leaves Escape to the kit.
    void (*on_escape)() = nullptr;
    // Whether the dialog's events go to its open pick lists first (their
    // keys: Enter chooses, Escape closes the list, the arrows move in it);
    // otherwise a list answers the events of its own window only.
    bool events_to_pick_lists = true;

    bool pick_list_open() const { return xi_itf_alive(pick) || xi_itf_alive(other_pick); }
};

// Answers the events every such dialog answers alike: hands the event to the
// open pick lists, Escape, a mouse-down in the dialog closing its pick lists,
// and INIT's bookkeeping (the dialog's interface, no list open).  true when the
// event is done with (a pick list refused it, or Escape was answered); the
// dialog then answers nothing more of it.
bool pick_list_dialog_event(pick_list_dialog& dialog, XI_OBJ itf, XI_EVENT* ev);
// Closes the dialog's pick lists.
void close_dialog_pick_lists(pick_list_dialog& dialog);
// Closes the dialog's pick lists and removes the dialog.
void remove_pick_list_dialog(pick_list_dialog& dialog);
