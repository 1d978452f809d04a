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

COUNT admit_examined_file(CTFILE* c, bool variable) {
    c->chnacs = FILE_OPEN;
    c->hdroff = 0;
    c->ablist = nullptr;
    c->srlpos = 0;
    c->retelm = 0;
    c->retnod = 0;
    // The key buffers of the space index.
    return variable ? ctgetkbf(c, FREE_KEY_LENGTH) : 0;
}

COUNT close_examined_flagged(CTFILE* c) {
    c->updflg = UPDFLG_FOUND_SET;
    return CLSFIL(c->filnum, c->flmode);
}

ExaminedHeader examined_header(const CTFILE* c) {
    ExaminedHeader h;
    h.verson = c->verson;
    h.updflg = c->updflg;
    h.clstyp = c->clstyp;
    h.suptyp = c->suptyp;
    h.flmode = c->flmode;
    h.logtyp = c->logtyp;
    h.reclen = c->reclen;
    h.extsiz = c->extsiz;
    h.nmem = c->nmem;
    h.kmem = c->kmem;
    h.hdrpos = c->hdrpos;
    h.nument = c->nument;
    h.reshdr = c->reshdr;
    h.numrec = c->numrec;
    return h;
}

COUNT put_examined_header(CTFILE* c, const ExaminedHeader& h, bool write) {
    c->verson = h.verson;
    c->updflg = h.updflg;
    c->clstyp = h.clstyp;
    c->suptyp = h.suptyp;
    c->flmode = h.flmode;
    c->logtyp = h.logtyp;
    c->reclen = h.reclen;
    c->extsiz = h.extsiz;
    c->nmem = h.nmem;
    c->kmem = h.kmem;
    c->hdrpos = h.hdrpos;
    c->nument = h.nument;
    c->reshdr = h.reshdr;
    c->numrec = h.numrec;
    // As the open sets them: the 116 bytes after the first 12 of an index or
    // a variable-length file are written apart, and a space index starts
    // with no search under way.
    if (c->clstyp == CLASS_INDEX || c->clstyp == CLASS_VARLEN) {
        c->hdroff = c->hdrpos + HEADER_LEAD_SIZE;
        c->nodstk = 0;
        c->botstk = 0;
    } else {
        c->hdroff = c->hdrpos;
    }
    return write ? wrthdr(c) : 0;
}

void close_examined_untouched(CTFILE* c) {
    ctflush(c, 0);
    if (c->clstyp == CLASS_VARLEN) ctfrekbf(c);
    if (c->fd >= 0) mbclos(c, PERMANENT);
    c->fd = -1;
    c->chnacs = FILE_FREE;
}
