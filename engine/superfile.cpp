// Superfile members (layouts in superfile.h).
#include "engine/superfile.h"

#include "engine/create.h"
#include "engine/errors.h"
#include "engine/filectl.h"
#include "engine/init.h"
#include "engine/memory.h"
#include "engine/seams.h"
#include "engine/varlen.h"

#include <cstring>
#include <string>

namespace {

constexpr VRLEN kMemberNameMax = 255;
constexpr COUNT kMaxIndexMembers = 31;  // further members of one index file

// Key of a member name in the directory: the name blank-padded to length.
bool padded_key(const char* name, int length, UTEXT* key) {
    const size_t n = name != nullptr ? std::strlen(name) : 0;
    if (length < 0 || length > kMemberNameMax || n > size_t(length)) return false;
    std::memset(key, ' ', size_t(length));
    if (n) std::memcpy(key, name, n);
    return true;
}

// The open member directory of an open host, or null.
CTFILE* directory_of(CTFILE* host) {
    if (host == nullptr || host->suptyp != SUP_HOST) return nullptr;
    CTFILE* dir = host->psuper;
    if (dir == nullptr || dir->suptyp != SUP_DIRECTORY || dir->chnacs != FILE_OPEN) return nullptr;
    return dir;
}

COUNT write_through_host(CTFILE* host) {
    if (!(host->flmode & WRITETHRU)) return 0;
    COUNT err = filhdr(host);
    if (err == 0) err = wrthdr(host);
    return err;
}

}  // namespace

COUNT ctsname(const char* name, char* member) {
    if (name == nullptr) return 0;
    const char* sep = std::strchr(name, SUPERFILE_SEPARATOR);
    if (sep == nullptr || sep == name) return 0;
    if (member != nullptr) {
        std::memset(member, ' ', size_t(kMemberNameMax));
        size_t n = std::strlen(sep + 1);
        if (n > size_t(kMemberNameMax)) n = size_t(kMemberNameMax);
        std::memcpy(member, sep + 1, n);
    }
    return COUNT(sep - name);
}

LONG member_record_of(const CTFILE* host, LONG hdrpos) {
    return hdrpos - LONG(host->namlen) - VHDR_SUPER;
}

// ---------------------------------------------------------------------------
// Seams of the file level
// ---------------------------------------------------------------------------
COUNT superfile_member_header(CTFILE* host, const char* member, LONG* hdrpos) {
    CTFILE* dir = directory_of(host);
    if (dir == nullptr) return FNOP_ERR;  // no directory yet: nothing is listed
    UTEXT key[kMemberNameMax];
    if (!padded_key(member, dir->length, key)) return FNOP_ERR;
    const COUNT saved = uerr_cod;
    const LONG pos = EQLKEY(dir->filnum, key);
    if (pos == 0) {
        const COUNT err = uerr_cod;
        uerr_cod = saved;
        return err != 0 ? err : FNOP_ERR;
    }
    uerr_cod = saved;
    *hdrpos = pos;
    return 0;
}

COUNT superfile_open_directory(CTFILE* host) {
    CTFILE* dir = host->psuper;
    if (dir == nullptr) return uerr(SOPN_ERR);
    // Its header lies in the host at sihdr (redhdr prepared the block).
    dir->kmem = 0;
    dir->clstyp = CLASS_INDEX;
    dir->hdrpos = host->sihdr;
    dir->psuper = host;
    dir->fd = -1;
    COUNT err = host->sihdr != 0 ? redhdr(dir) : SOPN_ERR;
    if (err == 0 && (dir->clstyp != CLASS_INDEX || dir->suptyp != SUP_DIRECTORY || dir->nmem != 0))
        err = FUNK_ERR;
    // Every member lookup pads a name to the directory's key length and
    // reads the directory's nodes into node buffers: a damaged header whose
    // key length, node size or limits do not fit them is refused as the
    // open refuses such a file.
    if (err == 0 && dir->recsiz > ct_ndsec * 128) err = KSIZ_ERR;
    // The header of a member of another index, as a directly opened one.
    if (err == 0 && dir->kmem != 0) err = KMEM_ERR;
    if (err == 0 && (!header_consistent(dir, host->sihdr, CLASS_INDEX, dir->logtyp) || dir->verson != HEADER_VERSION ||
                     dir->length < 1 || dir->length > kMemberNameMax || (dir->ktype & 0x3)))
        err = FUNK_ERR;
    if (err == 0) {
        dir->psuper = host;
        dir->hdrpos = host->sihdr;
        dir->hdroff = dir->hdrpos + HEADER_LEAD_SIZE;
        dir->nodstk = dir->botstk = 0;
        dir->curp = dir->curt = 0;
        dir->retnod = 0;
        dir->retelm = 0;
        dir->altseq = nullptr;
        dir->schema = nullptr;
        dir->schlen = 0;
        dir->flname[0] = '\0';
        dir->flmode = static_cast<COUNT>(host->flmode & ~(VLENGTH | SUPERFILE));
        err = ctgetkbf(dir, dir->length);
    }
    if (err != 0) {
        dir->suptyp = SUP_NONE;
        dir->psuper = nullptr;
        dir->hdrpos = 0;
        host->psuper = nullptr;
        return uerr(err);
    }
    dir->chnacs = FILE_OPEN;
    return 0;
}

COUNT superfile_delete_member(CTFILE* host, const char* member, LONG hdrpos) {
    CTFILE* dir = directory_of(host);
    if (dir == nullptr) return uerr(SOPN_ERR);
    UTEXT key[kMemberNameMax];
    if (!padded_key(member, dir->length, key)) return uerr(FNOP_ERR);
    if (DELCHK(dir->filnum, key, hdrpos) != 0) return uerr_cod;
    // The header record is marked free; its other areas stay in the host.
    const LONG record = member_record_of(host, hdrpos);
    VHDR h;
    if (getvhdr(host, record, &h) != 0) return uerr_cod;
    h.recmrk = VMARK_FREE;
    if (putvhdr(host, record, &h) != 0) return uerr_cod;
    if (tstupd(host) != 0) return uerr_cod;
    return 0;
}

COUNT superfile_member_name(CTFILE* host, COUNT n, char* buf, VRLEN size) {
    uerr_cod = 0;
    CTFILE* dir = directory_of(host);
    if (dir == nullptr) return uerr(SHST_ERR);
    if (buf == nullptr || size <= 0) return uerr(BFSZ_ERR);
    UTEXT key[kMemberNameMax + 1];
    LONG pos = n >= 1 ? FRSKEY(dir->filnum, key) : 0;
    for (COUNT i = 1; pos != 0 && i < n; ++i) pos = NXTKEY(dir->filnum, key);
    if (pos == 0) return uerr(uerr_cod != 0 ? uerr_cod : INOT_ERR);
    int end = dir->length;
    while (end > 1 && key[end - 1] == ' ') --end;
    // At most min(size, 255) bytes with the terminator.
    const VRLEN limit = size < kMemberNameMax ? size : kMemberNameMax;
    if (end > limit - 1) end = limit - 1;
    std::memcpy(buf, key, size_t(end));
    buf[end] = '\0';
    return 0;
}

// ---------------------------------------------------------------------------
// Creating members
// ---------------------------------------------------------------------------
COUNT cresmem(COUNT hostno, COUNT member, const char* name, const char* member_name,
              COUNT length, COUNT keytyp, COUNT keydup, COUNT nomemb, COUNT mode) {
    // 1. Checks.
    uerr_cod = 0;
    mode = static_cast<COUNT>(mode | PERMANENT);
    if (hostno < 0 || hostno >= ct_mxfil) return uerr(SHST_ERR);
    CTFILE* host = ctfcbhdr[hostno];
    if (host->chnacs != FILE_OPEN || host->suptyp != SUP_HOST) return uerr(SHST_ERR);
    if (name == nullptr) name = "";
    if (member_name == nullptr) member_name = "";
    if (member < 0 || member >= ct_mxfil) return uerr(FNUM_ERR);
    if (ctfcbhdr[member]->chnacs != FILE_FREE) return uerr(FUSE_ERR);
    if (nomemb < 0 || nomemb > kMaxIndexMembers) return uerr(KMEM_ERR);
    // A name that would not fit the directory's key is refused, not cut.
    if (std::strlen(member_name) > size_t(ctfnz)) return uerr(SNAM_ERR);

    // 2. The header record's area.
    const VRLEN size = VRLEN(ctfnz) + HEADER_SIZE * (nomemb + 1);
    const LONG area = inewvrec(host, hostno, size, 1, 1);
    if (area == 0) return uerr_cod;
    COUNT err = 0;
    CTFILE* m = ctfcbhdr[member];
    const LONG previous_lstmbr = host->lstmbr;
    bool directory = false;

    // 2.-3. An active header (a reused area still carries its free mark),
    // then the blank-padded member name.
    VHDR h;
    err = getvhdr(host, area, &h);
    if (err == 0) {
        h.recmrk = VMARK_ACTIVE;
        h.urclen = size;
        h.supmbr = 0;
        err = putvhdr(host, area, &h);
    }
    UTEXT padded[kMemberNameMax];
    if (err == 0) {
        padded_key(member_name, ctfnz, padded);
        err = ctio(CTWRITE, host, area + VHDR_SUPER, padded, ctfnz);
    }
    const LONG hdrpos = area + VHDR_SUPER + ctfnz;

    // 4. The member number; number 1 is the directory.
    if (err == 0) {
        host->lstmbr = LONG(uint32_t(host->lstmbr) + 1u);
        m->supid = host->lstmbr;
        directory = m->supid == 1;
        if (directory) {
            host->sihdr = hdrpos;
            host->psuper = m;
        }
        m->psuper = host;

        // 5. The member itself, inside the host.
        if (keytyp == -1)
            err = icredat(member, name, member_name, UCOUNT(length), 0, mode, host, hdrpos);
        else
            err = icreidx(member, name, member_name, length, keytyp, keydup, nomemb, 0, mode, host,
                          hdrpos);
    }

    // 6. Every member but the directory enters the directory.
    if (err == 0 && !directory) {
        CTFILE* dir = directory_of(host);
        if (dir == nullptr) err = SOPN_ERR;
        else if (ADDKEY(dir->filnum, padded, hdrpos, ADDKEY_MEMBER_DIRECTORY) != 0) err = uerr_cod;
    }
    if (err == 0) err = write_through_host(host);

    // 7. A failure gives the area back and leaves the number free.
    if (err != 0) {
        if (m->chnacs == FILE_OPEN) {
            iclsfil(m, m->flmode);
            for (COUNT i = 1; i <= nomemb && member + i < ct_mxfil; ++i)
                if (ctfcbhdr[member + i]->chnacs == FILE_MEMBER_NEW) ctfcbhdr[member + i]->chnacs = FILE_FREE;
        }
        m->psuper = nullptr;
        m->suptyp = SUP_NONE;
        if (directory) {
            host->psuper = nullptr;
            host->sihdr = 0;
        }
        host->lstmbr = previous_lstmbr;
        iretvrec(hostno, -1, area);
        return uerr(err);
    }

    // 8. Resources, unless the mode keeps them out.
    m->usrcnt = 1;
    if (!(mode & NORES)) {
        err = ctsetres(member, mode);
        if (err != 0) {
            DELFIL(member);
            return uerr(err);
        }
    }
    return uerr(NO_ERROR);
}

COUNT ctcresi(COUNT hostno, COUNT mode) {
    uerr_cod = 0;
    CTFILE* host = ctfcbhdr[hostno];
    host->supid = 0;  // the host's own areas belong to member 0
    const COUNT dirmode =
        static_cast<COUNT>((mode & ~(SUPERFILE | NORES | HOSTOPEN)) | NORES | HOSTOPEN);
    COUNT err = cresmem(hostno, static_cast<COUNT>(hostno + 1), "", "", ctfnz, 28, 0, 0, dirmode);
    if (err == 0) err = wrthdr(host);
    if (err != 0) {
        DELFIL(hostno);
        return uerr(err);
    }
    return uerr(NO_ERROR);
}

// ---------------------------------------------------------------------------
// Renaming
// ---------------------------------------------------------------------------
COUNT rensup(COUNT filno, const char* old_name, const char* new_name) {
    uerr_cod = 0;
    CTFILE* m = tstfnm(filno);
    if (m == nullptr) return uerr_cod;
    if (m->suptyp != SUP_MEMBER) return uerr(FMOD_ERR);
    if (m->flmode & (SHARED | READFIL)) return uerr(SHRD_ERR);
    if (old_name == nullptr || new_name == nullptr) return uerr(RENF_ERR);
    const COUNT sep = ctsname(m->flname, nullptr);
    if (size_t(sep) + std::strlen(new_name) >= size_t(m->namlen)) return uerr(SNAM_ERR);
    CTFILE* host = m->psuper;
    CTFILE* dir = directory_of(host);
    if (dir == nullptr) return uerr(SOPN_ERR);

    // 1. The old entry.
    UTEXT old_key[kMemberNameMax];
    UTEXT new_key[kMemberNameMax];
    if (!padded_key(old_name, dir->length, old_key)) return uerr(RENF_ERR);
    if (!padded_key(new_name, dir->length, new_key)) return uerr(SNAM_ERR);
    const LONG pos = EQLKEY(dir->filnum, old_key);
    if (pos == 0) return uerr(RENF_ERR);

    // 2. Replace the entry, then the name in the header record.
    COUNT err = DELCHK(dir->filnum, old_key, pos);
    bool removed = err == 0;
    bool added = false;
    if (err == 0) {
        err = ADDKEY(dir->filnum, new_key, pos, ADDKEY_MEMBER_DIRECTORY);
        added = err == 0;
    }
    if (err == 0) err = ctio(CTWRITE, host, pos - LONG(host->namlen), new_key, host->namlen);

    // 3. A failure puts the directory back.
    if (err != 0) {
        if (!(host->flmode & PREIMG)) {
            const COUNT saved = err;
            if (added) DELCHK(dir->filnum, new_key, pos);
            if (removed) ADDKEY(dir->filnum, old_key, pos, ADDKEY_MEMBER_DIRECTORY);
            err = saved;
        }
        return uerr(err);
    }

    // 4. The member's name keeps the host part.
    std::string full(m->flname, size_t(sep) + 1);
    full += new_name;
    store_file_name(m, full.c_str());
    return uerr(NO_ERROR);
}
