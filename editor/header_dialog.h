// The header information dialog: shows and edits the open hierarchy's
// format, delimiter, transaction set, version, functional group and
// envelope designator (EDI) or queue file and destination (flat file).
#pragma once

#include "engine/engine.h"
#include "toolkit/xi.h"

enum : int16_t {
    kHeaderDialogCid = 300,
    HD_RECT = 301,
    HD_FORM = 302,
    HD_FORMAT_LABEL = 305,
    HD_FORMAT = 306,
    HD_DELIMITER_LABEL = 307,
    HD_DELIMITER = 308,
    HD_TSID_LABEL = 309,
    HD_TSID = 310,
    HD_VERSION_LABEL = 311,
    HD_VERSION = 312,
    HD_FGID_LABEL = 313,
    HD_FGID = 314,
    HD_ENVELOPE_LABEL = 315,
    HD_ENVELOPE = 316,
    HD_QUEUE_LABEL = 317,
    HD_QUEUE = 318,
    HD_DESTINATION_LABEL = 319,
    HD_DESTINATION = 320,
    HD_HIERARCHY = 321,
};

// The pick-list event code of the Format Type list.
constexpr int16_t PICK_FORMAT_TYPE = 8;

enum : COUNT {
    HEADER_FROM_SEGMENT_SIDE = 1,
    HEADER_FROM_DATA_SIDE = 2,
    HEADER_FOR_NEW_HIERARCHY = 3,
};
extern COUNT header_dialog_mode;

void open_header_dialog(COUNT mode);
void header_dialog_event(XI_OBJ itf, XI_EVENT* ev);
void header_dialog_button(XI_OBJ button);
void format_type_chosen(XI_OBJ itf, XI_EVENT* ev);
void do_header_dialog_command(int tag);
void fill_header_fields();
void store_header_fields();
void set_envelope_designator();
void enable_header_fields(char format);
