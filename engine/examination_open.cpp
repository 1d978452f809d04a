// The examination open of a data file (see rebuild_access.h).
#include "engine/rebuild_access.h"

COUNT open_for_examination(COUNT datno, const char* name, CTFILE** opened) {
    *opened = nullptr;
    if (datno < 0 || datno >= ct_mxfil) return FNUM_ERR;
    CTFILE* c = ctfcbhdr[datno];
    if (c->chnacs != FILE_FREE) return FUSE_ERR;
    // The open itself: nothing in the header refuses the file here.
    if (!store_file_name(c, name)) return FNOP_ERR;
    c->psuper = nullptr;
    c->suptyp = SUP_NONE;
    c->kmem = 0;
    c->hdrpos = 0;
    c->clstyp = CLASS_DATA;
    c->flmode = PERMANENT;
    c->fd = mbopen(c, PERMANENT);
    if (c->fd < 0) {
        c->fd = -1;
        return FNOP_ERR;
    }
    const COUNT rc = redhdr(c);
    if (rc != 0) {
        drop_examination_open(c);
        return rc;
    }
    // The header's mode, opened exclusive and permanent.
    c->flmode = static_cast<COUNT>((c->flmode & ~(SHARED | READFIL)) | PERMANENT);
    *opened = c;
    return 0;
}

void drop_examination_open(CTFILE* c) {
    ctflush(c, 0);
    if (c->fd >= 0) mbclos(c, PERMANENT);
    c->fd = -1;
    if (c->suptyp == SUP_HOST && c->psuper != nullptr) {
        CTFILE* directory = c->psuper;
        directory->psuper = nullptr;
        directory->suptyp = SUP_NONE;
        directory->hdrpos = 0;
    }
    c->psuper = nullptr;
    c->suptyp = SUP_NONE;
    c->hdrpos = 0;
}

void admit_examined_file(CTFILE* c) {
    c->chnacs = FILE_OPEN;
    c->hdroff = 0;
    c->ablist = nullptr;
    c->srlpos = 0;
    c->retelm = 0;
    c->retnod = 0;
}

void close_examined_untouched(CTFILE* c) {
    ctflush(c, 0);
    if (c->clstyp == CLASS_VARLEN) ctfrekbf(c);
    if (c->fd >= 0) mbclos(c, PERMANENT);
    c->fd = -1;
    c->chnacs = FILE_FREE;
}
