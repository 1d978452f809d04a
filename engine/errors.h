// Error reporting of the engine: the error cell helper, the fatal exits and
// the status log "CTSTATUS.FCS".
#pragma once

#include "engine/engine.h"

// Internal error numbers passed to terr: each marks an inconsistency of the
// engine's own structures that normal input cannot produce.  The process ends
// with the number as its exit status (the platform keeps its low 8 bits).
inline constexpr COUNT TERR_NODE_CHANGED_CLEAN = 206;  // changed node buffer of a file whose update flag is clear
inline constexpr COUNT TERR_NODE_EMPTY_RANGE = 207;
inline constexpr COUNT TERR_NODE_NO_CHILD = 209;
inline constexpr COUNT TERR_FIRST_NO_LEAF = 212;
inline constexpr COUNT TERR_LAST_NO_LEAF = 213;
inline constexpr COUNT TERR_SEARCH_NO_ENTRY = 214;
inline constexpr COUNT TERR_SEARCH_NO_LEAF = 215;
inline constexpr COUNT TERR_NODE_NEGATIVE_COUNT = 216;
inline constexpr COUNT TERR_INSERT_NO_ENTRY = 218;
inline constexpr COUNT TERR_INSERT_NO_LEAF = 219;
inline constexpr COUNT TERR_DELETE_NO_ENTRY = 220;
inline constexpr COUNT TERR_DELETE_NO_LEAF = 221;
inline constexpr COUNT TERR_FILE_STATE = 222;  // file slot in an unknown state
inline constexpr COUNT TERR_REBUILD_MERGE = 228;  // the rebuild's repair: a free area to merge with is not marked free
inline constexpr COUNT TERR_NODE_OTHER_MEMBER = 230;
inline constexpr COUNT TERR_EXPAND_RANGE = 232;
inline constexpr COUNT TERR_EXPAND_LENGTH = 233;
inline constexpr COUNT TERR_COMPARE_STATE = 235;
inline constexpr COUNT TERR_SUCCESSOR_DROP = 236;
inline constexpr COUNT TERR_NODE_POSITION_ZERO = 237;
inline constexpr COUNT TERR_SUCCESSOR_GROW = 238;
inline constexpr COUNT TERR_INSERT_LEVELS = 240;
inline constexpr COUNT TERR_RELEASE_NO_PARENT = 241;
inline constexpr COUNT TERR_DELETE_NO_PARENT = 242;
inline constexpr COUNT TERR_ROOT_NOT_FIRST = 243;
inline constexpr COUNT TERR_ROOT_NO_NEIGHBOUR = 244;
inline constexpr COUNT TERR_SEPARATOR_NO_PARENT = 245;
inline constexpr COUNT TERR_PARENT_OVERFLOW = 246;
inline constexpr COUNT TERR_LIST_NO_ITEMS = 7479;  // chunk without items where items were counted
inline constexpr COUNT TERR_LIST_LAST_CHUNK = 7480;  // last chunk of a list released
inline constexpr COUNT TERR_MEM_REQUEST_SIZE = 7490;  // memory request of a bad size
inline constexpr COUNT TERR_MEM_FREE_SIZE = 7491;  // freed block with a bad size prefix
inline constexpr COUNT TERR_LIST_AVAILABLE = 7492;  // available count below zero
inline constexpr COUNT TERR_LIST_TOTAL = 7493;  // available count below zero at chunk release
inline constexpr COUNT TERR_LIST_NO_CHUNK = 7494;  // counted items but no chunk with room
inline constexpr COUNT TERR_LIST_OWNER = 7495;  // item returned to a list that does not own it
inline constexpr COUNT TERR_LIST_NEW_CHUNK = 7496;  // new chunk neither allocated nor reported
inline constexpr COUNT TERR_BATCH_COUNT = 8601;
inline constexpr COUNT TERR_IFIL_MEMORY = 8795;
inline constexpr COUNT TERR_RELEASE_BUFFER = 9090;
inline constexpr COUNT TERR_VIRTUAL_SIZE = 9455;  // size of a virtually closed file that cannot be reopened
inline constexpr COUNT TERR_SPLIT_LEAF_PARENT = 9495;
inline constexpr COUNT TERR_DATA_BUFFER_POSITION = 9773;  // data buffer requested for position -1

// Name of the status log in the current directory.
inline constexpr const char* STATUS_LOG_NAME = "CTSTATUS.FCS";
// Attempts to open the status log before the process gives up (exit 10).
inline constexpr int STATUS_LOG_ATTEMPTS = 12;
inline constexpr int STATUS_LOG_FAILURE_EXIT = 10;
inline constexpr int CTCATEND_EXIT = 100;

// Stores code in uerr_cod and returns it.
COUNT uerr(COUNT code);
// Ends the process after "Unexpected internal engine error #<n>" on standard
// output and in the status log; exit status n.
[[noreturn]] void terr(COUNT number);
// Ends the process after the "ctcatend:" line on standard output; exit 100.
[[noreturn]] void ctcatend(NINT mode, NINT location, COUNT filno, LONG position);
// Appends one entry (two lines) to the status log; returns code.
COUNT ctrcvlog(const char* message, COUNT code);
