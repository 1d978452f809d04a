#include "engine/filectl.h"

#include "engine/create.h"
#include "engine/datacache.h"
#include "engine/errors.h"
#include "engine/fileio.h"
#include "engine/filenames.h"
#include "engine/init.h"
#include "engine/memory.h"
#include "engine/seams.h"
#include "engine/varlen.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <type_traits>

COUNT ctrbflg = 0;

// ---------------------------------------------------------------------------
// Header codec (layout: the table in filectl.h)
// ---------------------------------------------------------------------------
void encode_header(const CTFILE* c, UTEXT out[HEADER_SIZE]) {
    auto u32 = [&](int offset, LONG v) { le::put_u32(out + offset, static_cast<uint32_t>(v)); };
    auto u16 = [&](int offset, int v) { le::put_u16(out + offset, static_cast<uint16_t>(v)); };
    auto u8 = [&](int offset, int v) { out[offset] = static_cast<UTEXT>(v); };
    u32(0, c->phyrec);
    u32(4, c->delstk);
    u32(8, c->numrec);
    u32(12, c->reshdr);
    u32(16, c->lstmbr);
    u32(20, c->sernum);
    u32(24, c->nument);
    u32(28, c->root);
    u32(32, c->fileid);
    u32(36, c->servid);
    u16(40, c->verson);
    u16(42, c->recsiz);
    u16(44, c->reclen);
    u16(46, c->extsiz);
    u16(48, c->flmode);
    u16(50, c->logtyp);
    u16(52, c->maxkbl);
    u16(54, c->maxkbn);
    u8(56, c->updflg);
    u8(57, c->ktype);
    u8(58, c->autodup);
    u8(59, c->deltyp);
    u8(60, c->keypad);
    u8(61, c->flflvr);
    u8(62, c->flalgn);
    u8(63, c->rs1);
    u16(64, c->clstyp);
    u16(66, c->length);
    u16(68, c->nmem);
    u16(70, c->kmem);
    u32(72, c->lanchr);
    u32(76, c->supid);
    u32(80, c->hdrpos);
    u32(84, c->sihdr);
    u32(88, c->timeid);
    u16(92, c->suptyp);
    u16(94, c->maxmrk);
    u16(96, c->namlen);
    u16(98, c->rs2);
    u32(100, c->defrel);
    for (int i = 0; i < 6; ++i) u32(104 + 4 * i, c->rs3[i]);
}

bool is_engine_file(const char* name) {
    const int fd = ::open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    UTEXT image[HEADER_SIZE];
    const bool whole = ::pread(fd, image, sizeof image, 0) == static_cast<ssize_t>(sizeof image);
    ::close(fd);
    if (!whole) return false;
    CTFILE header{};
    decode_header(&header, image);
    return header.verson == HEADER_VERSION && header.clstyp <= CLASS_VARLEN;
}

void decode_header(CTFILE* c, const UTEXT in[HEADER_SIZE]) {
    auto l32 = [&](int offset) { return static_cast<LONG>(le::get_u32(in + offset)); };
    auto s16 = [&](int offset) { return static_cast<COUNT>(le::get_u16(in + offset)); };
    auto u16 = [&](int offset) { return static_cast<UCOUNT>(le::get_u16(in + offset)); };
    auto t8 = [&](int offset) { return static_cast<TEXT>(in[offset]); };
    c->phyrec = l32(0);
    c->delstk = l32(4);
    c->numrec = l32(8);
    c->reshdr = l32(12);
    c->lstmbr = l32(16);
    c->sernum = l32(20);
    c->nument = l32(24);
    c->root = l32(28);
    c->fileid = l32(32);
    c->servid = l32(36);
    c->verson = s16(40);
    c->recsiz = u16(42);
    c->reclen = u16(44);
    c->extsiz = u16(46);
    c->flmode = s16(48);
    c->logtyp = u16(50);
    c->maxkbl = u16(52);
    c->maxkbn = u16(54);
    c->updflg = t8(56);
    c->ktype = t8(57);
    c->autodup = t8(58);
    c->deltyp = t8(59);
    c->keypad = in[60];
    c->flflvr = in[61];
    c->flalgn = in[62];
    c->rs1 = t8(63);
    c->clstyp = u16(64);
    c->length = s16(66);
    c->nmem = s16(68);
    c->kmem = s16(70);
    c->lanchr = l32(72);
    c->supid = l32(76);
    c->hdrpos = l32(80);
    c->sihdr = l32(84);
    c->timeid = l32(88);
    c->suptyp = u16(92);
    c->maxmrk = u16(94);
    c->namlen = u16(96);
    c->rs2 = u16(98);
    c->defrel = l32(100);
    for (int i = 0; i < 6; ++i) c->rs3[i] = l32(104 + 4 * i);
}

// ---------------------------------------------------------------------------
// Helpers
// ---------------------------------------------------------------------------
namespace {

// The block whose handle and logical end a member of an index file uses:
// the index file's first member.
CTFILE* index_file_of(CTFILE* c) {
    if (c->kmem > 0 && c->filnum - c->kmem >= 0) return ctfcbhdr[c->filnum - c->kmem];
    return c;
}

bool open_state(TEXT state) { return state == FILE_OPEN || state == FILE_VIRTUAL; }

// Returns a member block of a failed open to the state of a free number.
void reset_member_block(CTFILE* m) {
    ctfrekbf(m);
    m->kmem = 0;
    m->nmem = 0;
    m->fd = -1;
    m->psuper = nullptr;
    m->flname[0] = '\0';
}

}  // namespace

bool store_file_name(CTFILE* ctnum, const char* name) {
    size_t length = std::strlen(name);
    if (length > static_cast<size_t>(CT_NAME_MAX)) return false;
    std::memcpy(ctnum->flname, name, length + 1);
    return true;
}

COUNT ctgetkbf(CTFILE* ctnum, COUNT keylen) {
    ctfrekbf(ctnum);
    if (keylen <= 0) return NO_ERROR;
    auto* block = static_cast<TEXT*>(ctgetmem(3 * static_cast<VRLEN>(keylen)));
    if (block == nullptr) return uerr(KBUF_ERR);
    ctnum->keyp = block;
    ctnum->keyt = block + keylen;
    ctnum->keyl = block + 2 * keylen;
    return NO_ERROR;
}

void ctfrekbf(CTFILE* ctnum) {
    ctputmem(ctnum->keyp);
    ctnum->keyp = ctnum->keyt = ctnum->keyl = nullptr;
    ctnum->plen = ctnum->tlen = 0;
}

// ---------------------------------------------------------------------------
// Number checks
// ---------------------------------------------------------------------------
CTFILE* tstfnm_other(COUNT filno) {
    uerr_cod = 0;
    if (!engine_initialised()) {
        uerr(FINT_ERR);
        return nullptr;
    }
    if (filno < 0 || filno >= ct_mxfil) {
        uerr(FNUM_ERR);
        return nullptr;
    }
    CTFILE* ctnum = ctfcbhdr[filno];
    if (open_state(ctnum->chnacs)) return ctnum;
    // A member waiting for its definition is not open either.
    if (ctnum->chnacs == FILE_FREE || ctnum->chnacs == FILE_MEMBER_NEW) {
        uerr(FACS_ERR);
        return nullptr;
    }
    terr(TERR_FILE_STATE);
}

CTFILE* tstifnm(COUNT filno) { return tstfnm(filno); }

COUNT chkredf(COUNT, CTFILE* ctnum) {
    if (ctnum->flmode & READFIL) return uerr(REDF_ERR);
    if ((ctnum->flmode & PREIMG) && !ctrbflg) return uerr(TRNA_ERR);
    return NO_ERROR;
}

COUNT chkopn(const char* name, NINT) {
    if (!engine_initialised()) return -1;
    for (COUNT n = 0; n < ct_mxfil; ++n) {
        CTFILE* c = ctfcbhdr[n];
        if (!open_state(c->chnacs) || c->kmem > 0) continue;
        if (c->chnacs == FILE_OPEN && c->fd < 0) continue;
        if (compare_file_names(c->flname, name) == 0) return n;
    }
    return -1;
}

// ---------------------------------------------------------------------------
// Header reads and writes
// ---------------------------------------------------------------------------
COUNT redhdr(CTFILE* ctnum) {
    UTEXT image[HEADER_SIZE];
    COUNT result = ictio(CTREAD, index_file_of(ctnum), ctnum->hdrpos, image, HEADER_SIZE, nullptr);
    if (result != 0) return uerr(result);
    decode_header(ctnum, image);
    if (ctnum->suptyp != SUP_HOST) return NO_ERROR;

    // A superfile host claims the next number for its member directory.
    COUNT dirno = static_cast<COUNT>(ctnum->filnum + 1);
    if (dirno >= ct_mxfil) return uerr(FNUM_ERR);
    CTFILE* directory = ctfcbhdr[dirno];
    if (directory->chnacs != FILE_FREE) return uerr(FUSE_ERR);
    directory->psuper = ctnum;
    ctnum->psuper = directory;
    directory->hdrpos = ctnum->sihdr;
    directory->suptyp = SUP_DIRECTORY;
    directory->flmode = static_cast<COUNT>(ctnum->flmode & ~(VLENGTH | SUPERFILE));
    directory->flname[0] = '\0';
    return NO_ERROR;
}

void place_header(CTFILE* ctnum, UCOUNT file_class) {
    if (file_class == CLASS_INDEX || file_class == CLASS_VARLEN) {
        ctnum->hdroff = ctnum->hdrpos + HEADER_LEAD_SIZE;
        ctnum->nodstk = ctnum->botstk = 0;
    } else {
        ctnum->hdroff = ctnum->hdrpos;
    }
}

COUNT wrthdr(CTFILE* ctnum) {
    CTFILE* file = index_file_of(ctnum);
    UTEXT image[HEADER_SIZE];
    encode_header(ctnum, image);
    COUNT result;
    if (file->clstyp == CLASS_DATA)
        result = ictio(CTWRITE_AT_ONCE, file, ctnum->hdrpos, image, HEADER_SIZE, nullptr);
    else
        result = ictio(CTWRITE_AT_ONCE, file, ctnum->hdroff, image + HEADER_LEAD_SIZE,
                       HEADER_SIZE - HEADER_LEAD_SIZE, nullptr);
    return result != 0 ? uerr(result) : NO_ERROR;
}

COUNT filhdr(CTFILE* ctnum) {
    CTFILE* file = index_file_of(ctnum);
    UTEXT image[HEADER_SIZE];
    encode_header(ctnum, image);
    COUNT result = ictio(CTWRITE_AT_ONCE, file, ctnum->hdrpos, image, HEADER_LEAD_SIZE, nullptr);
    return result != 0 ? uerr(result) : NO_ERROR;
}

COUNT tstupd(CTFILE* ctnum) {
    CTFILE* file = index_file_of(ctnum);
    if (file->flmode & WRITETHRU) return NO_ERROR;
    if (file->updflg != UPDFLG_CLOSED) return NO_ERROR;
    file->updflg = UPDFLG_CHANGING;
    COUNT result = wrthdr(file);
    if (result != 0) return result;
    // The flag must be on the disk before the first change reaches it.
    mbsave(file);
    uerr_cod = 0;
    return NO_ERROR;
}

// ---------------------------------------------------------------------------
// Extension
// ---------------------------------------------------------------------------
namespace {

// Free variable-length record header written over an alignment pad:
//   0 u16 mark 0xFDFD | 2 i32 total length | 6 i32 used length 0
//  10 i32 member 0    | 14 i32 link 0
constexpr int FREE_PAD_HEADER = 18;
constexpr uint16_t FREE_MARK = 0xFDFD;

}  // namespace

bool advance_physical_end(CTFILE* f, int64_t size) {
    if (f->extsiz <= size) {
        f->phyrec = f->numrec;
        if (f->extsiz == 0) return false;
    }
    int64_t physical = static_cast<LONG>(f->extsiz) - 1 > f->phyrec ? static_cast<int64_t>(f->extsiz) - 1
                                                                     : static_cast<int64_t>(f->phyrec) + f->extsiz;
    if (physical > INT32_MAX) physical = f->numrec;
    f->phyrec = static_cast<LONG>(physical);
    if (f->phyrec < f->numrec) {
        f->phyrec = f->numrec;
        return false;
    }
    return true;
}

LONG extfil(CTFILE* ctnum, VRLEN size, VRLEN alignment) {
    CTFILE* f = index_file_of(ctnum);
    // 1. The new area starts after the logical end.
    int64_t position = static_cast<int64_t>(f->numrec) + 1;
    int64_t pad = 0;

    // 2. Alignment: a free record header covers the pad.
    if (alignment != 0 && position % alignment != 0) {
        pad = alignment - position % alignment;
        if (pad < FREE_PAD_HEADER) pad += alignment;
        UTEXT header[FREE_PAD_HEADER] = {};
        le::put_u16(header, FREE_MARK);
        le::put_u32(header + 2, static_cast<uint32_t>(pad));
        if (ctio(CTWRITE, f, static_cast<LONG>(position), header, FREE_PAD_HEADER) != 0) return 0;
        position += pad;
    }

    // 3. The logical end grows; a wrap past the largest position is refused.
    int64_t grown = static_cast<int64_t>(f->numrec) + size + pad;
    f->numrec = static_cast<LONG>(static_cast<uint32_t>(grown));
    if (grown > INT32_MAX) {
        uerr(FULL_ERR);
        return 0;
    }

    // 4. The physical end follows in steps of the extension size.
    if (f->numrec > f->phyrec) {
        LONG old_physical = f->phyrec;
        if (!advance_physical_end(f, size)) return static_cast<LONG>(position);
        // The new space is filled with 0xFF; a failed fill leaves the
        // physical end at the logical end.
        for (int64_t at = static_cast<int64_t>(old_physical) + 1; at <= f->phyrec;) {
            VRLEN piece = static_cast<VRLEN>(std::min<int64_t>(ct_delsiz, f->phyrec - at + 1));
            if (ctio(CTWRITE, f, static_cast<LONG>(at), ct_del, piece) != 0) {
                uerr_cod = 0;
                f->phyrec = f->numrec;
                return static_cast<LONG>(position);
            }
            at += piece;
        }
        if (!(f->flmode & TRNLOG) && mbsave(f) != 0) {
            uerr(FSAV_ERR);
            return 0;
        }
    }
    return static_cast<LONG>(position);
}

// ---------------------------------------------------------------------------
// Open
// ---------------------------------------------------------------------------
namespace {

// Closes a handle this open took and returns code.
COUNT fail_open(CTFILE* c, bool opened, COUNT mode, COUNT code) {
    // No cached block of the number outlives a failed open.
    if (c->suptyp != SUP_MEMBER) {
        ctflush(c, 0);
        uerr_cod = 0;
    }
    if (opened && c->fd >= 0) {
        mbclos(c, mode);
        c->fd = -1;
    }
    return uerr(code);
}

}  // namespace

// A header read at position is this file's own only when it says so, and an
// index's byte limits must lie inside its node: a damaged header would
// otherwise send the open's header write and every node search outside the
// places and buffers they belong to.  A variable-length file's free-space
// index has the key length its format fixes; every key of it is built in
// buffers of that size.
bool header_consistent(const CTFILE* c, LONG position, UCOUNT file_class, UCOUNT logtyp) {
    if (c->hdrpos != position) return false;
    if (file_class == CLASS_DATA) return true;
    if (file_class == CLASS_VARLEN && c->length != FREE_KEY_LENGTH) return false;
    if (c->recsiz < 18 || c->maxkbn > c->recsiz - 18 || c->maxkbl > c->maxkbn) return false;
    // A refused key type has its own check and code in the member loop.
    if (file_class != CLASS_INDEX || (c->ktype & 0x3)) return true;
    // An index's leaf limit places the leaf's high key, so it must be the
    // one its creation derived from the key's description; a changed limit
    // would make searches step past keys that are there.
    static_assert(std::is_trivially_copyable_v<CTFILE>);
    CTFILE derived = *c;
    // The derivation is asked as the rebuild would ask it: an index with
    // logging bits may still be opened for reading outside the rebuild.
    const COUNT saved_uerr = uerr_cod;
    const COUNT saved_rebuild = ctrbflg;
    ctrbflg = 1;
    const bool derivable = ctidxcap(&derived, c->length, c->autodup, c->ktype,
                                    static_cast<COUNT>(logtyp & (PREIMG | TRNLOG))) == NO_ERROR;
    ctrbflg = saved_rebuild;
    uerr_cod = saved_uerr;
    return derivable && derived.maxkbl == c->maxkbl && derived.maxkbn == c->maxkbn;
}

COUNT iopnfil(COUNT filno, const char* name, COUNT mode) {
    CTFILE* c = ctfcbhdr[filno];

    // 2. A name with the separator names a superfile member.
    const char* separator = std::strchr(name, SUPERFILE_SEPARATOR);
    c->suptyp = separator != nullptr ? SUP_MEMBER : SUP_NONE;

    // 3. Mode adjustments; the name is kept whole or refused.
    if ((mode & SHARED) && (mode & READFIL)) mode = static_cast<COUNT>(mode & ~SHARED);
    if (mode & OPENPERM) mode = static_cast<COUNT>(mode | PERMANENT);
    if (!store_file_name(c, name)) {
        sysiocod = ENAMETOOLONG;
        return uerr(FNOP_ERR);
    }
    inrfil(c, 0, 0);

    // 4. The handle: the host's for a member, else the file's own.
    bool opened = false;
    c->flmode = mode;
    if (c->suptyp == SUP_MEMBER) {
        mode = static_cast<COUNT>(mode | PERMANENT);
        c->flmode = mode;
        char host_name[CT_NAME_MAX_BUFFER];
        size_t length = static_cast<size_t>(separator - name);
        std::memcpy(host_name, name, length);
        host_name[length] = '\0';
        COUNT hostno = chkopn(host_name, 0);
        CTFILE* host = hostno >= 0 ? ctfcbhdr[hostno] : nullptr;
        if (host == nullptr || host->suptyp != SUP_HOST || host->psuper == nullptr)
            return uerr(SOPN_ERR);
        LONG position = 0;
        if (superfile_member_header(host, separator + 1, &position) != 0) return uerr(FNOP_ERR);
        c->psuper = host;
        c->fd = -1;
        c->hdrpos = position;
    } else {
        c->hdrpos = 0;
        c->psuper = nullptr;
        c->fd = mbopen(c, mode);
        if (c->fd < 0) return uerr(FNOP_ERR);
        opened = true;
    }

    // 5. The header and its checks, in this order.  Until the header is read
    // the file's class is unknown; the block may still carry the class of the
    // number's last file, so the header is read directly and leaves nothing
    // in the data cache.
    c->kmem = 0;
    c->clstyp = CLASS_INDEX;
    const LONG header_position = c->hdrpos;
    COUNT result = redhdr(c);
    if (result != 0) return fail_open(c, opened, mode, result);
    if (c->clstyp > CLASS_VARLEN || c->suptyp > SUP_DIRECTORY) return fail_open(c, opened, mode, FUNK_ERR);
    if (c->clstyp != CLASS_INDEX && c->nmem > 0) return fail_open(c, opened, mode, FUNK_ERR);
    if (c->recsiz > ct_ndsec * 128) return fail_open(c, opened, mode, KSIZ_ERR);
    if ((mode & VLENGTH) && c->clstyp != CLASS_VARLEN) return fail_open(c, opened, mode, FMOD_ERR);
    if (c->suptyp == SUP_HOST && c->recsiz != ct_bfsiz) return fail_open(c, opened, mode, SBLK_ERR);
    if (c->suptyp != SUP_NONE && c->namlen > ctfnz) return fail_open(c, opened, mode, SNAM_ERR);
    if (c->verson != HEADER_VERSION) return fail_open(c, opened, mode, FVER_ERR);
    if (c->length > 255) return fail_open(c, opened, mode, KLEN_ERR);
    if (c->updflg == UPDFLG_COMPACTED) return fail_open(c, opened, mode, FCMP_ERR);
    if (c->nmem > 31 || c->nmem < 0 || c->kmem > 0) return fail_open(c, opened, mode, KMEM_ERR);
    if ((c->logtyp & (PREIMG | TRNLOG)) && !(mode & READFIL) && !ctrbflg)
        return fail_open(c, opened, mode, TRNM_ERR);
    if (!header_consistent(c, header_position, c->clstyp, c->logtyp)) {
        c->hdrpos = header_position;
        return fail_open(c, opened, mode, FUNK_ERR);
    }

    // The numbers of the members must all exist and be free (or waiting for
    // their definition) before any of their blocks is touched: a failed
    // open leaves every other file as it was.
    if (filno + c->nmem >= ct_mxfil) return fail_open(c, opened, mode, MEMB_ERR);
    for (COUNT i = 1; i <= c->nmem; ++i) {
        TEXT state = ctfcbhdr[filno + i]->chnacs;
        if (state != FILE_FREE && state != FILE_MEMBER_NEW) return fail_open(c, opened, mode, FUSE_ERR);
    }

    // 6. The member loop.
    for (COUNT i = 0; i <= c->nmem && result == 0; ++i) {
        CTFILE* m = ctfcbhdr[filno + i];
        m->kmem = i;
        m->curp = m->curt = 0;
        if (i > 0) {
            m->hdrpos = c->hdrpos + HEADER_SIZE * i;
            m->fd = -1;
            m->psuper = c->psuper;
            result = redhdr(m);
            if (result != 0) break;
            // Members share the file's nodes, so they share its node size;
            // their limits were derived with the file's logging bits.
            const bool consistent =
                header_consistent(m, c->hdrpos + HEADER_SIZE * i, c->clstyp, c->logtyp) &&
                m->recsiz == c->recsiz && m->verson == HEADER_VERSION && m->length <= 255;
            m->kmem = i;
            m->hdrpos = c->hdrpos + HEADER_SIZE * i;
            if (!consistent) {
                result = uerr(FUNK_ERR);
                break;
            }
        }
        place_header(m, c->clstyp);
        m->ablist = nullptr;
        if (m->ktype & 0x3) {
            result = uerr(KTYP_ERR);
            break;
        }
        if (c->clstyp == CLASS_INDEX) result = ctgetkbf(m, m->length);
        else if (c->clstyp == CLASS_VARLEN) result = ctgetkbf(m, 12);
    }

    // 7. Any error so far: give back what this open took.
    if (result != 0) {
        for (COUNT i = 0; i <= c->nmem; ++i) {
            CTFILE* m = ctfcbhdr[filno + i];
            if (i == 0) ctfrekbf(m);
            else if (m->chnacs == FILE_FREE) reset_member_block(m);
            else ctfrekbf(m);
        }
        return fail_open(c, opened, mode, result);
    }

    // 8. The update flag: a file not closed properly is refused (unless the
    // repair asks for it) and takes 'R' when it is closed again.
    if (c->updflg != UPDFLG_CLOSED) {
        if (!(mode & OPENCRPT)) result = FCRP_ERR;
        c->updflg = UPDFLG_FOUND_SET;
    }

    // 9. The open's mode from the persistent bits.
    mode = static_cast<COUNT>((mode & ~(PREIMG | TRNLOG)) | c->logtyp);
    if (c->logtyp & PREIMG) mode = static_cast<COUNT>(mode & ~WRITETHRU);
    if (c->suptyp == SUP_HOST) mode = static_cast<COUNT>(mode | PERMANENT);
    if (c->flmode != mode) {
        c->flmode = mode;
        if (!(mode & (READFIL | PERMANENT))) {
            COUNT written = wrthdr(c);
            if (written != 0) {
                for (COUNT i = 0; i <= c->nmem; ++i) ctfrekbf(ctfcbhdr[filno + i]);
                return fail_open(c, opened, mode, written);
            }
        }
    }

    // 10. Most recently used; no serial-number segment yet.
    inrfil(c, 1, 0);
    c->srlpos = 0;

    // 11. The numbers become open; tables stored in the file are loaded.
    for (COUNT i = 0; i <= c->nmem; ++i) {
        CTFILE* m = ctfcbhdr[filno + i];
        if (i > 0) {
            m->fd = -1;
            m->psuper = c->psuper;
            m->flname[0] = '\0';
            m->flmode = mode;
        }
        m->chnacs = FILE_OPEN;
        m->retelm = 0;
        m->retnod = 0;
        if (result != 0) continue;
        COUNT loaded = c->clstyp == CLASS_INDEX ? load_alternate_sequence(m)
                                                : load_record_schema(m);
        if (loaded == 401 || loaded == 408 || loaded == 438) {
            loaded = 0;
            uerr_cod = 0;
        }
        result = loaded;
    }

    // 12. A refused or failed open closes the file again.
    if (result != 0) {
        iclsfil(c, mode);
        return uerr(result);
    }
    return NO_ERROR;
}

COUNT OPNFILX(COUNT filno, const char* name, COUNT mode, const char*) {
    uerr_cod = 0;
    if (name == nullptr || *name == '\0') return uerr(FNAM_ERR);
    if (!engine_initialised()) return uerr(FINT_ERR);
    if (filno < 0 || filno >= ct_mxfil) return uerr(FNUM_ERR);
    if (ctfcbhdr[filno]->chnacs != FILE_FREE) return uerr(FUSE_ERR);

    COUNT result = iopnfil(filno, name, mode);
    // 13. A member whose host is not open has the host opened once.
    if (result == SOPN_ERR && std::strchr(name, SUPERFILE_SEPARATOR) != nullptr &&
        cthstopn(filno, name, mode) == 0)
        result = iopnfil(filno, name, mode);
    if (result == FCRP_ERR) return uerr(FCRP_ERR);
    if (result != 0) return uerr(result);

    CTFILE* c = ctfcbhdr[filno];
    if (c->suptyp == SUP_HOST) {
        COUNT directory = superfile_open_directory(c);
        if (directory != 0) {
            iclsfil(c, c->flmode);
            return uerr(directory);
        }
    }
    return uerr(NO_ERROR);
}

COUNT OPNFIL(COUNT filno, const char* name, COUNT mode) {
    return OPNFILX(filno, name, mode, nullptr);
}

// ---------------------------------------------------------------------------
// Close
// ---------------------------------------------------------------------------
COUNT iclsfil(CTFILE* c, COUNT mode) {
    (void)mode;
    uerr_cod = 0;
    // 1. Only an open file itself can be closed.
    if (c->chnacs == FILE_FREE) return uerr(FACS_ERR);
    if (c->kmem > 0 || c->chnacs == FILE_MEMBER_NEW) return uerr(KMEM_ERR);
    if (c->chnacs == FILE_VIRTUAL && ctswitch(c) != 0) return uerr(VRTO_ERR);

    // 2. A superfile host closes its open members first, and its member
    // directory with them.
    if (c->suptyp == SUP_HOST) {
        for (COUNT n = 0; n < ct_mxfil; ++n) {
            CTFILE* member = ctfcbhdr[n];
            bool inside = member->suptyp == SUP_MEMBER || member->suptyp == SUP_DIRECTORY;
            if (member != c && member->psuper == c && inside && member->kmem == 0 &&
                open_state(member->chnacs)) {
                COUNT result = iclsfil(member, member->flmode);
                if (result != 0) return result;
            }
        }
    }

    // 3. An index writes and drops its cached nodes (so does a
    // variable-length file, whose free-space index has nodes too).
    if (c->clstyp == CLASS_INDEX || c->clstyp == CLASS_VARLEN) {
        COUNT result = node_cache_flush_index(c);
        if (result != 0) return uerr(result);
    }

    // 4. A file that was being changed is now closed properly; 'R' and 'c'
    // stay.
    TEXT found = c->updflg;
    if (c->updflg == UPDFLG_CHANGING) c->updflg = UPDFLG_CLOSED;

    // The data blocks reach the file before the header that declares the
    // file closed properly.
    if (c->clstyp != CLASS_INDEX) {
        COUNT result = c->suptyp == SUP_MEMBER ? ctflush(c, 1) : ctflush(c, 0);
        if (result != 0) return uerr(result);
    }

    // 5. The headers: the members' first and the file's own last, since the
    // file's header carries the update flag.  Until it is written the file
    // still reads as not closed properly, so a close that is cut short
    // anywhere leaves no member header behind a flag that says "closed".
    bool can_write = !(c->flmode & READFIL);
    if (found != UPDFLG_CLOSED && can_write) {
        for (COUNT i = c->nmem; i >= 0; --i) {
            CTFILE* m = ctfcbhdr[c->filnum + i];
            if (m->chnacs == FILE_MEMBER_NEW) continue;
            COUNT result = i == 0 ? filhdr(m) : NO_ERROR;
            if (result == 0) result = wrthdr(m);
            if (result != 0) return uerr(result);
        }
    }
    // The members, the file first, are released.
    for (COUNT i = 0; i <= c->nmem; ++i) {
        CTFILE* m = ctfcbhdr[c->filnum + i];
        if (c->clstyp == CLASS_INDEX || c->clstyp == CLASS_VARLEN) ctfrekbf(m);
        m->curt = m->curp = 0;
        if (m->chnacs != FILE_MEMBER_NEW) m->chnacs = FILE_FREE;
        if (i > 0) m->kmem = 0;
        ctputmemn(reinterpret_cast<void**>(&m->altseq));
        ctputmemn(reinterpret_cast<void**>(&m->schema));
        m->schlen = 0;
    }

    // 6. The header's own cached block goes with the file (for any class: no
    // block may outlive the file under its number).
    if (c->suptyp != SUP_MEMBER) {
        COUNT result = ctflush(c, 0);
        if (result != 0) return uerr(result);
    }

    // 7. The handle.
    inrfil(c, 0, 0);
    bool own_handle = c->suptyp != SUP_MEMBER && c->suptyp != SUP_DIRECTORY;
    if (own_handle && c->fd >= 0 && mbclos(c, c->flmode) != 0) {
        c->fd = -1;
        return uerr(CLOSE_ERR);
    }
    if (c->suptyp != SUP_NONE) {
        c->hdrpos = 0;
        c->suptyp = SUP_NONE;
        c->psuper = nullptr;
    }
    c->fd = -1;
    return NO_ERROR;
}

COUNT CLSFIL(COUNT filno, COUNT mode) {
    uerr_cod = 0;
    if (!engine_initialised()) return uerr(FINT_ERR);
    if (filno < 0 || filno >= ct_mxfil) return uerr(FNUM_ERR);
    return iclsfil(ctfcbhdr[filno], mode);
}

// ---------------------------------------------------------------------------
// Delete
// ---------------------------------------------------------------------------
COUNT DELFIL(COUNT filno) {
    CTFILE* c = tstfnm(filno);
    if (c == nullptr) return uerr_cod;
    if (c->flmode & (SHARED | READFIL)) return uerr(DLTP_ERR);
    if (c->suptyp == SUP_DIRECTORY) return uerr(DLTP_ERR);

    char name[CT_NAME_MAX_BUFFER];
    std::memcpy(name, c->flname, sizeof name);
    bool member = c->suptyp == SUP_MEMBER;
    CTFILE* host = c->psuper;
    LONG hdrpos = c->hdrpos;

    COUNT result = iclsfil(c, c->flmode);
    if (result != 0) return result;
    if (member) {
        const char* separator = std::strchr(name, SUPERFILE_SEPARATOR);
        result = superfile_delete_member(host, separator != nullptr ? separator + 1 : name, hdrpos);
        return result != 0 ? uerr(result) : NO_ERROR;
    }
    if (dltfil(name) != 0) return uerr_cod;
    return uerr(NO_ERROR);
}

// ---------------------------------------------------------------------------
// Serial number, transactions, user stop
// ---------------------------------------------------------------------------
LONG SERIALNUM(COUNT filno) {
    CTFILE* c = tstfnm(filno);
    if (c == nullptr) return 0;
    return c->sernum;
}

COUNT TRANSACTION(COUNT) {
    uerr_cod = 0;
    return NO_ERROR;
}

COUNT STPUSR() {
    uerr_cod = 0;
    if (!engine_initialised()) return uerr(SINT_ERR);
    release_set_and_batch_slots();
    // Every open file is closed, superfile hosts last.
    for (int pass = 0; pass < 2; ++pass) {
        for (COUNT n = 0; n < ct_mxfil; ++n) {
            CTFILE* c = ctfcbhdr[n];
            if (!open_state(c->chnacs) || c->kmem > 0 || c->suptyp == SUP_DIRECTORY) continue;
            if ((c->suptyp == SUP_HOST) != (pass == 1)) continue;
            iclsfil(c, c->flmode);
        }
    }
    ctfilok();
    ctfree(0);
    uerr_cod = 0;
    return NO_ERROR;
}
