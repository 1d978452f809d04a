/*
 * Creates data files, index files and further index members, each in the control block of ctfcbhdr
 * that belongs to the caller's file number. CREDATX and CREIDXX send a name with a host part to
 * cresmem, and any other name to icredat or icreidx and then to ctsetres. Both workers check the
 * arguments and the free number first, fill in the control block, make the file, write 0xFF up to
 * its logical end and put the header over that. An index reserves the numbers of its further
 * members at once; CREMEM defines them one by one afterwards, while the index is open. Failures
 * come back as error codes and stay in uerr_cod.
 */
#include "engine/create.h"

#include "engine/errors.h"
#include "engine/filectl.h"
#include "engine/fileio.h"
#include "engine/init.h"
#include "engine/memory.h"
#include "engine/seams.h"

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <unistd.h>

namespace {

constexpr UCOUNT MEMBER_EXTENSION = 0xFFFF;
constexpr UCOUNT TRNLOG_DATA_EXTENSION = 0x4000;
constexpr UCOUNT HOST_MIN_EXTENSION = 0x8000;
constexpr int MAX_MEMBERS = 31;

// Error of an exclusive create that failed: the editor's build tells an
// existing file apart.
COUNT create_failure(COUNT cannot_create, COUNT exists) {
#if defined(ENGINE_EDITOR_BUILD)
    // sysiocod still holds the system error of the failed mbcrat, so this must run before another
    // file call can change it.
    if (sysiocod == EEXIST) return uerr(exists);
#else
    (void)exists;
#endif
    return uerr(cannot_create);
}

// Splits "host!member" into the host's name; false when there is no member.
bool host_name_of(const char* name, char* host, size_t room) {
    const char* separator = std::strchr(name, SUPERFILE_SEPARATOR);
    if (separator == nullptr) return false;
    size_t length = static_cast<size_t>(separator - name);
    // A host name longer than the buffer is cut to room - 1 characters, which leaves space for the
    // terminating zero.
    if (length >= room) length = room - 1;
    std::memcpy(host, name, length);
    host[length] = '\0';
    return true;
}

}  // namespace

// Gives a control block the header values of a new, empty file. The callers set the fields that
// depend on the kind of file themselves, partly after this call, since it resets links, counts and
// the root to 0.
void setver(CTFILE* c, NINT superfile_name_length) {
    c->verson = ct_ver;
    c->flflvr = ct_uflvr;
    c->flalgn = ct_ualgn;
    c->namlen = static_cast<UCOUNT>(superfile_name_length ? ctfnz : 255);
    c->updflg = UPDFLG_CLOSED;
    c->delstk = 0;
    c->nument = 0;
    c->sernum = 0;
    c->root = 0;
    c->reshdr = 0;
    c->lstmbr = 0;
    c->fileid = 0;
    c->servid = 0;
    c->timeid = 0;
    c->lanchr = 0;
    c->sihdr = 0;
    c->rs1 = 0;
    c->rs2 = 0;
    for (LONG& reserved : c->rs3) reserved = 0;
    // Inside a superfile, supid was set before this call and identifies the member, so it is kept;
    // an ordinary file has none.
    if (!superfile_name_length) c->supid = 0;
}

// Works out how many bytes of entries a node may hold. It reads c->recsiz, so the callers set that
// first, already reduced for a record header inside a superfile. They also take bit 0x10 out of
// keytyp, because it belongs in deltyp and not in ktype.
COUNT ctidxcap(CTFILE* c, COUNT keylen, COUNT keydup, COUNT keytyp, COUNT logging) {
    const int node = c->recsiz;
    // 1. The fields that follow from the key alone.
    c->length = keylen;
    c->ktype = static_cast<TEXT>(keytyp);
    c->autodup = static_cast<TEXT>(keydup);
    c->keypad = ' ';
    c->maxkbn = static_cast<UCOUNT>(node - 18);

    // 2. Entry length: the key and one control byte per compression.
    int entry = keylen + ((keytyp & 0x4) ? 1 : 0) + ((keytyp & 0x8) ? 1 : 0);

    // 3. Checks in this order.
    if (keylen < 0 || node < 18 || c->maxkbn / (entry + 4) < 3) return uerr(KMIN_ERR);
    if (keylen > 255) return uerr(KLEN_ERR);
    if (keytyp & 0x3) return uerr(KTYP_ERR);
    if (logging != 0 && !ctrbflg) return uerr(TRNM_ERR);

    // 4. Leaf limit and mark limit; with logging bits the leaf gives up
    // bytes until the exception area fits.
    for (int room_for_entries = c->maxkbn;; --room_for_entries) {
        int count;
        int leaf_limit;
        // With a node of 512 bytes maxkbn is 494. For 10-byte keys without compression, keydup 1
        // gives 494 / 10 = 49 entries and a leaf limit of 10 x 48 = 480. Otherwise an entry takes
        // 14 bytes, which gives 35 entries and 35 x 14 - 10 = 480.
        if (keydup == 1) {
            // A key of length 0 without compression passes the earlier checks, and would divide by
            // zero here.
            if (entry == 0) return uerr(KMIN_ERR);
            count = room_for_entries / entry;
            leaf_limit = entry * (count - 1);
        } else {
            count = room_for_entries / (entry + 4);
            leaf_limit = count * (entry + 4) - entry;
        }
        if (count < 3) return uerr(KMIN_ERR);
        c->maxkbl = static_cast<UCOUNT>(leaf_limit);
        if (logging == 0) {
            c->maxmrk = static_cast<UCOUNT>(node / 4);
            return NO_ERROR;
        }
        // The same 512-byte node with 14-byte entries leaves 512 - 10 - 480 - 18 = 4 bytes, but 35
        // entries need 140. The loop goes down until 27 entries remain: the leaf limit is then
        // 368, the room 116 and the need 108, so maxmrk becomes 29. Compressed keys need half as
        // much again. If the count falls below 3 first, the create fails with KMIN_ERR.
        int room = node - entry - leaf_limit - 18;
        int needed = (keytyp & 0xC) ? 4 * count * 3 / 2 : 4 * count;
        if (room >= needed) {
            c->maxmrk = static_cast<UCOUNT>(room / 4);
            return NO_ERROR;
        }
    }
}

// Writes 0xFF from offset 0 up to and including numrec, which is the offset of the last byte and
// not a length. It must run before the header is written, since it covers the header's space too.
COUNT ctclnhdr(CTFILE* c) {
    // Files inside a superfile have no image of their own in the host.
    if (c->numrec == 0 || c->suptyp == SUP_MEMBER || c->suptyp == SUP_DIRECTORY) return NO_ERROR;
    // The 64-bit position cannot wrap when numrec lies near the top of a LONG.
    for (int64_t at = 0; at <= c->numrec;) {
        VRLEN piece = static_cast<VRLEN>(std::min<int64_t>(ct_delsiz, c->numrec - at + 1));
        COUNT result = ctio(CTWRITE, c, static_cast<LONG>(at), ct_del, piece);
        if (result != 0) return result;
        at += piece;
    }
    return NO_ERROR;
}

// Turns on resources for a file just created, unless NORES is set. KOPN_ERR and DOPN_ERR count as
// success here, and uerr(NO_ERROR) clears the code they left. After any other error the file is
// deleted, so a caller never keeps a file that is only half set up.
COUNT ctsetres(COUNT filno, COUNT mode) {
    if (mode & NORES) return NO_ERROR;
    COUNT result = enable_new_file_resources(filno);
    if (result == 0 || result == KOPN_ERR || result == DOPN_ERR) return uerr(NO_ERROR);
    // The new file goes again; the caller sees why.
    DELFIL(filno);
    return uerr(result);
}

// ---------------------------------------------------------------------------
// Data files
// ---------------------------------------------------------------------------
COUNT icredat(COUNT datno, const char* name, const char* member_name, UCOUNT reclen,
              UCOUNT xtdsiz, COUNT mode, CTFILE* host, LONG hdrpos) {
    // 1. Creation drops the sharing bits; a host is variable-length.
    mode = static_cast<COUNT>(mode & ~(SHARED | READFIL));
    if (mode & SUPERFILE) mode = static_cast<COUNT>(mode | VLENGTH);

    // 2. The number.
    if (datno < 0 || datno >= ct_mxfil) return uerr(FNUM_ERR);
    CTFILE* c = ctfcbhdr[datno];
    // chnacs turns to FILE_OPEN only after the file exists, so a failure before that point leaves
    // the number free for another try.
    if (c->chnacs != FILE_FREE) return uerr(FUSE_ERR);

    // 3. Node of a variable-length file, or the record length.
    bool variable = (mode & VLENGTH) != 0;
    if (variable) {
        // A variable-length file is also managed as a tree with 12-byte keys. A 128-byte node
        // gives maxkbn 110, maxkbl (110 / 12 - 1) x 12 = 96 and maxmrk 32, the same as ctidxcap
        // reckons for keylen 12 with keydup 1 and no logging. A member's node is 18 bytes smaller
        // than the host's buffer size.
        if (mode & SUPERFILE) c->recsiz = ct_bfsiz;
        else if (host != nullptr) c->recsiz = static_cast<UCOUNT>(ct_bfsiz - 18);
        else c->recsiz = static_cast<UCOUNT>(ct_ndsec < 2 ? 128 : 256);
        c->maxkbn = static_cast<UCOUNT>(c->recsiz - 18);
        if (c->maxkbn / 16 < 3) return uerr(KMIN_ERR);
        c->maxkbl = static_cast<UCOUNT>((c->maxkbn / 12 - 1) * 12);
        c->maxmrk = static_cast<UCOUNT>(c->recsiz / 4);
        c->deltyp = 1;
    } else {
        if (reclen < 5) return uerr(DREC_ERR);
        c->recsiz = 0;
        c->maxkbn = c->maxkbl = c->maxmrk = 0;
        c->deltyp = 0;
    }

    // 4. What the new header says about the file.
    c->curp = c->curt = 0;
    c->defrel = 7;
    c->reclen = reclen;
    c->flmode = mode;
    c->logtyp = static_cast<UCOUNT>(mode & LOGTYP_MASK);
    c->suptyp = (mode & SUPERFILE) ? SUP_HOST : (host != nullptr ? SUP_MEMBER : SUP_NONE);
    c->psuper = host;
    inrfil(c, 0, 0);
    if (!store_file_name(c, name)) {
        sysiocod = ENAMETOOLONG;
        return uerr(DCRAT_ERR);
    }

    // 5. The file itself, never over an existing one.
    if (host != nullptr) {
        LONG existing = 0;
        // A result of 0 means that the host already has a member of this name. A new member gets
        // no descriptor of its own; psuper leads to the host's file.
        if (superfile_member_header(host, member_name, &existing) == 0) return uerr(DOPN_ERR);
        c->fd = -1;
    } else {
        c->fd = mbcrat(c, mode);
        if (c->fd < 0) return create_failure(DCRAT_ERR, DOPN_ERR);
    }

    // 6. Open under its number.
    c->hdrpos = c->hdroff = hdrpos;
    c->chnacs = FILE_OPEN;
    c->schema = nullptr;
    c->schlen = 0;
    c->altseq = nullptr;
    c->kmem = c->nmem = 0;
    setver(c, host != nullptr || (mode & SUPERFILE));

    // 7. The creation image.
    if (variable) {
        COUNT keys = ctgetkbf(c, 12);
        if (keys != 0) return keys;
        // Variable-length files carry a header lead in front, which filhdr writes below; a
        // fixed-length file has its header directly at hdrpos.
        c->hdroff += HEADER_LEAD_SIZE;
        c->numrec = c->recsiz - 1;
        c->clstyp = CLASS_VARLEN;
        c->length = 12;
    } else {
        // Rounds the header up to whole records, so that the first data record starts on a
        // multiple of reclen. If the header took 128 bytes and reclen were 50, three records would
        // be set aside and numrec would be 149.
        c->numrec = reclen * ((HEADER_SIZE + reclen - 1) / reclen) - 1;
        c->clstyp = CLASS_DATA;
        c->length = 0;
        c->recsiz = 0;
    }
    c->phyrec = c->numrec;

    // 8. Extension, keys.
    c->extsiz = xtdsiz;
    // The two minimums apply in this order: a logged host asked for with 0 first gets 0x4000 and
    // is then raised to 0x8000.
    if ((mode & TRNLOG) && xtdsiz == 0) c->extsiz = TRNLOG_DATA_EXTENSION;
    if ((mode & SUPERFILE) && c->extsiz < HOST_MIN_EXTENSION) c->extsiz = HOST_MIN_EXTENSION;
    c->keypad = 0;
    c->ktype = 0;
    c->autodup = 1;

    // 9. 0xFF up to the logical end, then the header.
    COUNT result = ctclnhdr(c);
    if (result == 0 && variable) result = filhdr(c);
    if (result == 0) result = wrthdr(c);
    if (result != 0) return uerr(result);

    // 10. Most recently used.
    c->srlpos = 0;
    c->retelm = 0;
    c->retnod = 0;
    inrfil(c, 1, 0);
    return uerr(NO_ERROR);
}

COUNT CREDATX(COUNT datno, const char* name, UCOUNT reclen, UCOUNT xtdsiz, COUNT mode, LONG,
              const char*, const char*) {
    uerr_cod = 0;
    if (!engine_initialised()) return uerr(FINT_ERR);
    if (name == nullptr) return uerr(DCRAT_ERR);
    // 1. A host keeps no fixed part and grows in large steps.
    if (mode & SUPERFILE) {
        reclen = 0;
        if (xtdsiz < HOST_MIN_EXTENSION) xtdsiz = HOST_MIN_EXTENSION;
    }
    char host_name[CT_NAME_MAX_BUFFER];
    // The second pass happens only after a missing host was opened successfully; a host that still
    // cannot be found then ends the call with SOPN_ERR.
    for (int attempt = 0; attempt < 2; ++attempt) {
        COUNT result;
        if (host_name_of(name, host_name, sizeof host_name)) {
            // 2. A member is created inside its host.
            if (mode & SUPERFILE) return uerr(SNST_ERR);
            COUNT host = chkopn(host_name, 0);
            if (host < 0) {
                result = uerr(SOPN_ERR);
            } else {
                // cresmem serves data and index members alike. For a data member the record length
                // takes the place of the key length, and -1 stands where an index passes its key
                // type. The extension size is not passed on.
                result = cresmem(host, datno, name, std::strchr(name, SUPERFILE_SEPARATOR) + 1,
                                 static_cast<COUNT>(reclen), -1, 0, 0, mode);
            }
        } else {
            // 3. An ordinary file, with resources unless asked otherwise.
            result = icredat(datno, name, nullptr, reclen, xtdsiz, mode, nullptr, 0);
            if (result == 0) result = ctsetres(datno, mode);
            // 4. A host gets its member directory.
            if (result == 0 && (mode & SUPERFILE)) {
                result = ctcresi(datno, mode);
                if (result != 0) {
                    // A host without its member directory is of no use, so the file is deleted.
                    // The error is kept in result and set again after DELFIL.
                    DELFIL(datno);
                    uerr(result);
                }
            }
        }
        // 6. A missing host is opened once and the call repeated.
        if (result == SOPN_ERR && attempt == 0 && std::strchr(name, SUPERFILE_SEPARATOR) &&
            cthstopn(datno, name, mode) == 0)
            continue;
        return uerr(result);
    }
    return uerr_cod;
}

COUNT CREDAT(COUNT datno, const char* name, UCOUNT reclen, UCOUNT xtdsiz, COUNT mode) {
    return CREDATX(datno, name, reclen, xtdsiz, mode, 0, nullptr, nullptr);
}

// ---------------------------------------------------------------------------
// Index files
// ---------------------------------------------------------------------------
COUNT icreidx(COUNT keyno, const char* name, const char* member_name, COUNT keylen,
              COUNT keytyp, COUNT keydup, COUNT nomemb, UCOUNT xtdsiz, COUNT mode,
              CTFILE* host, LONG hdrpos) {
    // 1. Members and numbers.
    if (nomemb < 0 || nomemb > MAX_MEMBERS) return uerr(KMEM_ERR);
    if (keyno < 0 || keyno + nomemb >= ct_mxfil) return uerr(FNUM_ERR);
    // The numbers of the index and of all its further members must be free before any control
    // block is changed.
    for (COUNT i = 0; i <= nomemb; ++i)
        if (ctfcbhdr[keyno + i]->chnacs != FILE_FREE) return uerr(FUSE_ERR);

    // 2. The first member's geometry.
    mode = static_cast<COUNT>(mode & ~(SHARED | READFIL));
    CTFILE* c = ctfcbhdr[keyno];
    c->kmem = 0;
    c->hdrpos = hdrpos;
    c->hdroff = hdrpos + HEADER_LEAD_SIZE;
    c->recsiz = static_cast<UCOUNT>(ct_ndsec * 128);
    // Bit 0x10 moves to deltyp and is taken out before ctidxcap stores keytyp in the control
    // block.
    c->deltyp = (keytyp & 0x10) ? 1 : 0;
    keytyp = static_cast<COUNT>(keytyp & ~0x10);
    c->psuper = host;
    c->reclen = 0;
    c->defrel = 0;
    if (host != nullptr) {
        // Inside a superfile the member number 1 is the host's directory;
        // each node carries a record header in front.
        c->suptyp = c->supid == 1 ? SUP_DIRECTORY : SUP_MEMBER;
        // This has to come before ctidxcap, or the node limits would count 18 bytes that the
        // record header takes.
        c->recsiz = static_cast<UCOUNT>(c->recsiz - 18);
    } else {
        c->suptyp = SUP_NONE;
    }

    // 3. Node capacity.
    COUNT result = ctidxcap(c, keylen, keydup, keytyp, static_cast<COUNT>(mode & (PREIMG | TRNLOG)));
    if (result != 0) return result;

    // 4. The file itself, never over an existing one.
    c->flmode = mode;
    c->logtyp = static_cast<UCOUNT>(mode & LOGTYP_MASK);
    inrfil(c, 0, 0);
    if (!store_file_name(c, name)) {
        sysiocod = ENAMETOOLONG;
        return uerr(KCRAT_ERR);
    }
    if (host != nullptr) {
        LONG existing = 0;
        if (superfile_member_header(host, member_name, &existing) == 0) return uerr(KOPN_ERR);
        c->fd = -1;
    } else {
        c->fd = mbcrat(c, mode);
        if (c->fd < 0) return create_failure(KCRAT_ERR, KOPN_ERR);
    }

    // 5. Key buffers and the header fields of a new file.
    result = ctgetkbf(c, keylen);
    if (result != 0) {
        // Without key buffers the new file cannot be used: it goes again.
        if (host == nullptr) {
            mbclos(c, mode);
            ::unlink(c->flname);
        }
        c->fd = -1;
        return uerr(result);
    }
    setver(c, host != nullptr);
    c->nmem = nomemb;
    c->chnacs = FILE_OPEN;
    c->altseq = nullptr;
    c->schema = nullptr;
    c->extsiz = xtdsiz;

    // 6. Header slots for every member; nodes start at the next node
    // boundary.
    LONG slots = HEADER_SIZE * (nomemb + 1);
    LONG node = c->recsiz;
    // Rounds the header slots up to whole nodes. If a slot took 128 bytes, an index with four
    // further members would need 640; with 512-byte nodes that becomes two nodes, numrec is 1023
    // and the first node starts right behind it.
    c->numrec = c->phyrec = ((slots + node - 1) / node) * node - 1;
    c->clstyp = CLASS_INDEX;
    if (mode & TRNLOG) {
        c->logtyp = static_cast<UCOUNT>(c->logtyp | PREIMG | TRNLOG);
        // icremem looks only at PREIMG in flmode when it reckons a member's capacity. Without this
        // bit, further members of a logged index would get nodes without room for the exception
        // area.
        c->flmode = static_cast<COUNT>(c->flmode | PREIMG);
    }
    // An extension no larger than one node is replaced by eight nodes, for example 4096 bytes for
    // nodes of 512.
    if ((c->logtyp & TRNLOG) && c->extsiz <= c->recsiz)
        c->extsiz = static_cast<UCOUNT>(8 * c->recsiz);

    // 7. 0xFF up to the logical end, then the header.
    result = ctclnhdr(c);
    if (result == 0) result = filhdr(c);
    if (result == 0) result = wrthdr(c);
    if (result != 0) return uerr(result);

    // 8. The further members wait for their definition.
    c->retelm = 0;
    c->retnod = 0;
    inrfil(c, 1, 0);
    // FILE_MEMBER_NEW keeps other creates off these numbers, as they are no longer FILE_FREE, and
    // it is the one state in which icremem accepts a member.
    for (COUNT i = 1; i <= nomemb; ++i) {
        CTFILE* m = ctfcbhdr[keyno + i];
        m->chnacs = FILE_MEMBER_NEW;
        m->altseq = nullptr;
    }
    return uerr(NO_ERROR);
}

COUNT CREIDXX(COUNT keyno, const char* name, COUNT keylen, COUNT keytyp, COUNT keydup,
              COUNT nomemb, UCOUNT xtdsiz, COUNT mode, LONG, const char*, const char*) {
    uerr_cod = 0;
    if (!engine_initialised()) return uerr(FINT_ERR);
    if (name == nullptr) return uerr(KCRAT_ERR);
    char host_name[CT_NAME_MAX_BUFFER];
    // As in CREDATX, the host is opened at most once and the create then repeated. The extension
    // size counts only for an ordinary file, since cresmem does not receive it.
    for (int attempt = 0; attempt < 2; ++attempt) {
        COUNT result;
        if (host_name_of(name, host_name, sizeof host_name)) {
            COUNT host = chkopn(host_name, 0);
            if (host < 0)
                result = uerr(SOPN_ERR);
            else
                result = cresmem(host, keyno, name, std::strchr(name, SUPERFILE_SEPARATOR) + 1,
                                 keylen, keytyp, keydup, nomemb, mode);
        } else {
            result = icreidx(keyno, name, nullptr, keylen, keytyp, keydup, nomemb, xtdsiz, mode,
                             nullptr, 0);
            if (result == 0) result = ctsetres(keyno, mode);
        }
        if (result == SOPN_ERR && attempt == 0 && std::strchr(name, SUPERFILE_SEPARATOR) &&
            cthstopn(keyno, name, mode) == 0)
            continue;
        return uerr(result);
    }
    return uerr_cod;
}

COUNT CREIDX(COUNT keyno, const char* name, COUNT keylen, COUNT keytyp, COUNT keydup,
             COUNT nomemb, UCOUNT xtdsiz, COUNT mode) {
    return CREIDXX(keyno, name, keylen, keytyp, keydup, nomemb, xtdsiz, mode, 0, nullptr, nullptr);
}

// ---------------------------------------------------------------------------
// Further members
// ---------------------------------------------------------------------------
CTFILE* icremem(COUNT keyno, COUNT keylen, COUNT keytyp, COUNT keydup, COUNT membno) {
    // 1. Checks that change nothing.
    CTFILE* c = tstfnm(keyno);
    if (c == nullptr) return nullptr;
    if (c->clstyp != CLASS_INDEX) {
        uerr(FMOD_ERR);
        return nullptr;
    }
    // Member 0 is the index that icreidx itself created, so further members count from 1 to the
    // nomemb given there.
    if (membno < 1 || membno > c->nmem) {
        uerr(KMEM_ERR);
        return nullptr;
    }
    CTFILE* m = ctfcbhdr[keyno + membno];
    if (m->chnacs != FILE_MEMBER_NEW) {
        uerr(FUSE_ERR);
        return nullptr;
    }

    // 2. The member's place in the index file.
    if (ctgetkbf(m, keylen) != 0) return nullptr;
    m->nmem = 0;
    m->kmem = membno;
    // Slot membno of the header area that icreidx set aside; the first member's own header is slot
    // 0.
    m->hdrpos = c->hdrpos + HEADER_SIZE * membno;
    m->hdroff = m->hdrpos + HEADER_LEAD_SIZE;
    m->supid = c->supid;
    m->suptyp = c->suptyp;
    m->psuper = c->psuper;
    m->recsiz = c->recsiz;
    m->fd = -1;
    m->deltyp = (keytyp & 0x10) ? 1 : 0;

    // 3. Capacity.
    if (ctidxcap(m, keylen, keydup, static_cast<COUNT>(keytyp & ~0x10),
                 static_cast<COUNT>(c->flmode & PREIMG)) != 0) {
        ctfrekbf(m);
        return nullptr;
    }

    // 4. The member's header in its slot.
    setver(m, c->suptyp != SUP_NONE);
    m->flmode = c->flmode;
    m->logtyp = 0;
    m->defrel = 0;
    m->reclen = 0;
    m->flname[0] = '\0';
    m->chnacs = FILE_OPEN;
    m->extsiz = MEMBER_EXTENSION;
    // A further member has no extent of its own; its nodes lie in the file whose ends the first
    // member's control block keeps.
    m->phyrec = m->numrec = -1;
    m->clstyp = CLASS_INDEX;
    m->altseq = nullptr;
    m->schema = nullptr;
    if (wrthdr(m) != 0) return nullptr;
    m->retelm = 0;
    m->retnod = 0;
    uerr_cod = 0;
    return m;
}

COUNT CREMEM(COUNT keyno, COUNT keylen, COUNT keytyp, COUNT keydup, COUNT membno) {
    uerr_cod = 0;
    // icremem reports failure by a null pointer, and the reason is then read from uerr_cod, which
    // is why that is cleared first.
    if (icremem(keyno, keylen, keytyp, keydup, membno) == nullptr) return uerr_cod;
    return NO_ERROR;
}
