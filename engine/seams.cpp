// Bodies of the calls into layers that are not part of this library yet
// (see seams.h).  Each says what it does until its layer arrives.
#include "engine/seams.h"

#include "engine/filectl.h"

// Resources arrive with the resource layer; until then a new file is
// created as with mode 0x0800 (no resource anchor).
COUNT enable_new_file_resources(COUNT) { return NO_ERROR; }
// Without the resource layer no file can hold a stored sequence or schema:
// "not present" (401).
COUNT load_alternate_sequence(CTFILE*) { return 401; }
COUNT load_record_schema(CTFILE*) { return 401; }
LONG schema_field_delimiter(const CTFILE*) { return 0; }
LONG schema_padding_byte(const CTFILE*) { return 32; }

// Superfile members arrive with the superfile layer; until then no member
// can be found, created or removed.
COUNT superfile_member_header(CTFILE*, const char*, LONG*) { return FNOP_ERR; }
COUNT superfile_open_directory(CTFILE*) { return SOPN_ERR; }
COUNT superfile_delete_member(CTFILE*, const char*, LONG) { return SOPN_ERR; }
COUNT cresmem(COUNT, COUNT, const char*, const char*, COUNT, COUNT, COUNT, COUNT, COUNT) {
    return SOPN_ERR;
}
COUNT ctcresi(COUNT, COUNT) { return SOPN_ERR; }
COUNT superfile_member_name(CTFILE*, COUNT, char*, VRLEN) { return SOPN_ERR; }

// Without the ISAM layer no key number is mapped and no names are kept.
LONG isam_data_file_of(COUNT) { return -1; }
const char* isam_name_of(COUNT, COUNT) { return nullptr; }
void release_set_and_batch_slots() {}
