// Bodies of the calls into layers that are not part of this library yet
// (see seams.h).  Each says what it does until its layer arrives.
#include "engine/seams.h"

#include "engine/filectl.h"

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
