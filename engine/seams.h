// Calls of the file level into layers that are built on top of it.
//
// Each routine below is the one place where the file level hands work to a
// later layer (node cache, resources, collating sequences, schemas, superfile
// members, ISAM tables); its body lives in that layer's module.  Declaring
// them here keeps the file level free of the layers' own headers.
#pragma once

#include "engine/engine.h"

struct CTFILE;

// --- Index node cache ---------------------------------------------------
// Builds count node buffers of memory bytes each (node memory from list 20)
// in the recency ring ct_bavl[0] and its buckets ct_bhla[0]; 0 or 10.
COUNT node_buffers_create(COUNT count, VRLEN memory);
// Forgets the node buffers (their memory goes with the lists at shutdown).
void node_buffers_release();
// Close of an index: every node buffer holding a node of the index or of one
// of its members is written when changed (a changed buffer while updflg is 0
// and the mode lacks 0x10 is fatal 206) and dropped; 0 or the write error.
COUNT node_cache_flush_index(CTFILE* index);

// --- Resources, collating sequences and schemas --------------------------
// Enables resources in a newly created file (the resource layer's ENARES).
COUNT enable_new_file_resources(COUNT filno);
// Open of an index: reads its alternate collating sequence into altseq.
// 401, 408 and 438 mean there is none; any other code fails the open.
COUNT load_alternate_sequence(CTFILE* index);
// Open of a data file: reads its record schema into schema and schlen.
COUNT load_record_schema(CTFILE* datafile);
// Field delimiter and padding byte of a record schema (schema not NULL).
LONG schema_field_delimiter(const CTFILE* datafile);
LONG schema_padding_byte(const CTFILE* datafile);

// --- Superfiles ----------------------------------------------------------
// Header position of a member in its open host (its member directory holds
// the blank-padded member name); 0 or 12 when not found.
COUNT superfile_member_header(CTFILE* host, const char* member, LONG* hdrpos);
// Opens the member directory of a host just opened at host->filnum + 1.
COUNT superfile_open_directory(CTFILE* host);
// Removes a member from its host's directory and marks its header free.
COUNT superfile_delete_member(CTFILE* host, const char* member, LONG hdrpos);
// Creates a data file (keytyp -1) or an index as a member of an open host.
COUNT cresmem(COUNT host, COUNT member, const char* name, const char* member_name,
              COUNT length, COUNT keytyp, COUNT keydup, COUNT nomemb, COUNT mode);
// Creates the member directory of a just created host.
COUNT ctcresi(COUNT host, COUNT mode);
// Name of the n'th member (from 1) in key order from a host's directory.
COUNT superfile_member_name(CTFILE* host, COUNT n, char* buf, VRLEN size);

// --- ISAM tables ---------------------------------------------------------
// Data file number that a key number belongs to in the ISAM tables, or -1.
LONG isam_data_file_of(COUNT keyno);
// First (mode 1) or last (2) field name of a data file, or the symbolic key
// name (3), kept by the ISAM tables; NULL for none.
const char* isam_name_of(COUNT filno, COUNT mode);
// User stop: frees the set and batch slots of the ISAM layer.
void release_set_and_batch_slots();
