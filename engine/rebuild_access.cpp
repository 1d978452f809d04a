// The engine's interface for the rebuild, its sort and the sorted-key loader
// (see rebuild_access.h).
#include "engine/rebuild_access.h"

#include "engine/create.h"
#include "engine/datacache.h"
#include "engine/errors.h"
#include "engine/filectl.h"
#include "engine/fileio.h"
#include "engine/init.h"
#include "engine/isam.h"
#include "engine/keyassembly.h"
#include "engine/memory.h"
#include "engine/stored_ifil.h"
#include "engine/varlen.h"

// ---------------------------------------------------------------------------
// The examination open
// ---------------------------------------------------------------------------

COUNT open_for_examination(COUNT datno, const char* name, CTFILE** opened) {
    *opened = nullptr;
    // The range check comes first because datno indexes ctfcbhdr directly. Only a FILE_FREE slot
    // is taken, so the control block of a file in use is never overwritten. Every refusal leaves
    // *opened null and hands its code back as the return value.
    if (datno < 0 || datno >= ct_mxfil) return FNUM_ERR;
    CTFILE* c = ctfcbhdr[datno];
    if (c->chnacs != FILE_FREE) return FUSE_ERR;
    // The open itself: nothing in the header refuses the file here.
    if (!store_file_name(c, name)) return FNOP_ERR;
    // Starting values for the open: a plain permanent data file outside any superfile. The mode is
    // looked at again once redhdr has succeeded.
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
    // The descriptor is open from here on, so a failure has to go through drop_examination_open.
    // Success does not mark the slot FILE_OPEN; admit_examined_file does that later.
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

// Undoes open_for_examination, also after a failed header read. The flush precedes the close
// because it may still need the descriptor, and chnacs is left as it is.
void drop_examination_open(CTFILE* c) {
    ctflush(c, 0);
    if (c->fd >= 0) mbclos(c, PERMANENT);
    c->fd = -1;
    // A superfile host is linked to a second control block through psuper. That block is detached
    // first, since the only pointer to it used here is cleared just below.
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

// Turns an examined file into an ordinarily open one, so that lookups by file number and CLSFIL
// can work on it. Only a variable-length file can fail here, with the result of ctgetkbf;
// close_examined_untouched gives those buffers back.
COUNT admit_examined_file(CTFILE* c, bool variable) {
    c->chnacs = FILE_OPEN;
    // Placed already here, not only when corrected values are put back: a
    // close after a failure below writes the header where the file keeps it.
    place_header(c, c->clstyp);
    c->ablist = nullptr;
    c->srlpos = 0;
    c->retelm = 0;
    c->retnod = 0;
    // The key buffers of the space index.
    return variable ? ctgetkbf(c, FREE_KEY_LENGTH) : 0;
}

COUNT close_examined_flagged(CTFILE* c) {
    // Set before CLSFIL so that the close already sees the flag. The file is closed with the mode
    // its control block holds, which put_header_values may have changed since the open.
    c->updflg = UPDFLG_FOUND_SET;
    return CLSFIL(c->filnum, c->flmode);
}

// ---------------------------------------------------------------------------
// The header as a value
// ---------------------------------------------------------------------------

HeaderValues header_values(const CTFILE* c) {
    // A copy, so the caller can correct values without touching the open file until
    // put_header_values. Both functions list the same fields: one added to only one of them would
    // be lost when the values are put back.
    HeaderValues h;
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
    h.length = c->length;
    h.autodup = c->autodup;
    h.hdrpos = c->hdrpos;
    h.nument = c->nument;
    h.reshdr = c->reshdr;
    h.numrec = c->numrec;
    h.sernum = c->sernum;
    return h;
}

COUNT put_header_values(CTFILE* c, const HeaderValues& h, bool write) {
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
    c->length = h.length;
    c->autodup = h.autodup;
    c->hdrpos = h.hdrpos;
    c->nument = h.nument;
    c->reshdr = h.reshdr;
    c->numrec = h.numrec;
    c->sernum = h.sernum;
    // Follows the assignments because it is given the class just stored. With write false the new
    // values stay in memory and the result is 0.
    place_header(c, c->clstyp);
    return write ? wrthdr(c) : 0;
}

// Closes without CLSFIL and without setting updflg, in contrast to close_examined_flagged. The
// slot is freed by hand at the end, so its number can be opened again.
void close_examined_untouched(CTFILE* c) {
    ctflush(c, 0);
    if (c->clstyp == CLASS_VARLEN) ctfrekbf(c);
    if (c->fd >= 0) mbclos(c, PERMANENT);
    c->fd = -1;
    c->chnacs = FILE_FREE;
}

COUNT file_header(COUNT filno, HeaderValues* header) {
    const CTFILE* c = tstfnm(filno);
    if (c == nullptr) return uerr_cod;
    *header = header_values(c);
    return 0;
}

COUNT put_file_header(COUNT filno, const HeaderValues& header, bool write) {
    CTFILE* c = tstfnm(filno);
    if (c == nullptr) return uerr_cod;
    return put_header_values(c, header, write);
}

// A superfile member lies inside its host, so the host's numrec is the one that counts: a member
// with numrec 4096 in a host with 65536 gives 65536. A refused file number gives -1.
LONG holding_file_end(COUNT filno) {
    const CTFILE* c = tstfnm(filno);
    if (c == nullptr) return -1;
    const bool member = c->suptyp == SUP_MEMBER && c->psuper != nullptr;
    return member ? c->psuper->numrec : c->numrec;
}

// Checks the number itself instead of calling tstfnm, so asking about an unopened file leaves
// uerr_cod alone. Index members above 0 are refused because member 0 stands for the whole index
// file. *mode is written only when the result is true.
bool open_file_mode(COUNT filno, COUNT* mode) {
    if (filno < 0 || filno >= ct_mxfil) return false;
    const CTFILE* c = ctfcbhdr[filno];
    if (c->chnacs != FILE_OPEN && c->chnacs != FILE_VIRTUAL) return false;
    if (c->kmem > 0) return false;
    *mode = c->flmode;
    return true;
}

// ---------------------------------------------------------------------------
// Files, memory and time
// ---------------------------------------------------------------------------

COUNT read_file_direct(COUNT filno, LONG position, void* buffer, VRLEN size, LONG* done) {
    *done = 0;
    CTFILE* c = tstfnm(filno);
    if (c == nullptr) return uerr_cod;
    return ictio(CTREAD_DIRECT, c, position, buffer, size, done);
}

COUNT write_file_direct(COUNT filno, LONG position, const void* buffer, VRLEN size, LONG* done) {
    *done = 0;
    CTFILE* c = tstfnm(filno);
    if (c == nullptr) return uerr_cod;
    // ictio takes one non-const pointer for both directions, hence the cast; this call asks for a
    // write.
    return ictio(CTWRITE_DIRECT, c, position, const_cast<void*>(buffer), size, done);
}

bool drop_cached_blocks(COUNT filno) {
    CTFILE* c = tstfnm(filno);
    if (c == nullptr) return false;
    // The bounds run from 0 to one past phyrec: with phyrec 8191 the upper one is 8192.
    clrbuf(c, 0, c->phyrec + 1);
    return true;
}

COUNT delete_file_named(const char* name) { return dltfil(name); }
COUNT rename_file_named(const char* oldname, const char* newname) { return renfil(oldname, newname); }
COUNT delete_before_creation(const char* name) { return cnvdltfil(name); }
LONG engine_clock() { return cttime(); }
void* engine_memory(VRLEN size) { return ctgetmem(size); }
void engine_memory_free(void* block) { ctputmem(block); }
LONG sort_memory() { return cts_sort_m; }
void set_sort_memory(LONG bytes) { cts_sort_m = bytes; }
LONG bytes_written() { return ct_wrbyt; }

// ---------------------------------------------------------------------------
// The file-set level
// ---------------------------------------------------------------------------

void describe_file_set(IFIL* ip, IFILBLK* block, const char* dataextn, const char* indxextn,
                       const char* fileword, LONG permmask, const char* groupid) {
    setifil(ip, block, dataextn, indxextn, fileword, permmask, groupid);
}

void file_set_name(const IFILBLK* block, char* name, int mode, char* ext) { ctiflnam(block, name, mode, ext); }
void index_file_name(const IFILBLK* block, int k, char* name) { isam_index_file_name(block, k, name, nullptr); }
void plan_indexes(const IFIL* ip, IndexPlan* plan) {
    isam_plan_indexes(ip, plan->state, plan->members, plan->host_of);
}
COUNT reserve_file_numbers(COUNT first, COUNT members, COUNT mode) { return filrng(first, members, mode); }
bool in_key_map(COUNT n) { return isam_in_map(n); }
COUNT enter_index(COUNT k, const IFIL* ip) { return setimap(k, ip, -1, 0); }
void end_key_map_row(COUNT datno, int count) {
    // The -1 goes right behind the row's entries: count 3 fills column 3, after columns 0 to 2. A
    // count that leaves no column for it, or a number outside the map, changes nothing.
    if (isam_in_map(datno) && count >= 0 && count < ISAM_MAX_INDEXES) ctskymap[datno][count] = -1;
}
void release_key_name(COUNT keyno) { isam_release_key_name(keyno); }
COUNT store_description(COUNT datno, const IFIL* ip, const char* data_ext, const char* index_ext) {
    return ctrstdef(datno, ip, data_ext, index_ext);
}
COUNT set_isam_error(COUNT code, COUNT filno) { return ierr(code, filno); }

COUNT align_index_header(COUNT keyno, const IIDX* ix, COUNT ifilmod) {
    // 1. The index's header as it stands.
    CTFILE* knum = tstifnm(keyno);
    if (knum == nullptr) return uerr_cod;
    bool changed = false;
    // 2. Key length, type and duplicates flag; the pad byte stays for now.
    if (knum->length != ix->ikeylen || knum->ktype != static_cast<TEXT>(ix->ikeytyp) ||
        knum->autodup != static_cast<TEXT>(ix->ikeydup)) {
        // The pad byte is saved around ctidxcap and restored before rc is tested, so it survives a
        // failure too. Step 3 can then compare the index's own pad byte with the wanted one.
        const UTEXT pad = knum->keypad;
        const COUNT rc = ctidxcap(knum, ix->ikeylen, ix->ikeydup, ix->ikeytyp, ifilmod & PREIMG);
        knum->keypad = pad;
        if (rc != 0) return rc;
        changed = true;
    }
    // 3. The pad byte.
    const UTEXT pad = ix->pvbyte != nullptr ? *ix->pvbyte : static_cast<UTEXT>(' ');
    if (knum->keypad != pad) {
        knum->keypad = pad;
        changed = true;
    }
    // 4. The alternate collating sequence, given or removed.
    if (ix->altseq != nullptr || knum->altseq != nullptr) {
        // Skipped when neither side has a sequence. A null ix->altseq is passed on when the index
        // still has one, which asks for its removal.
        const COUNT rc = SETALTSEQ(keyno, ix->altseq);
        if (rc != 0) return rc;
    }
    // 5. Written only when something changed.
    if (changed) return wrthdr(knum);
    return 0;
}

bool rebuild_running() { return ctrbflg != 0; }
void set_rebuild_running(bool running) { ctrbflg = running ? 1 : 0; }

COUNT record_key(COUNT keyno, const void* record, TEXT* key, LONG position, VRLEN datlen) {
    return frmkey(keyno, record, key, position, datlen);
}
