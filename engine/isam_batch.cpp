// Batches: many records selected with one call (all keys with a prefix, all
// keys from a target onward, a list of record positions or a list of keys)
// and handed back in the caller's buffer as records, positions or keys, or
// deleted.  What does not fit stays in the batch's list for further calls;
// a batch from a key onward instead remembers the key where it stopped.
//
// Request block (the caller's memory, little-endian):
//
//   offset  size  prefix and from-key requests     position and key lists
//   0       4     btotal   out: keys found          in: items; out: keys found
//   4       4     bavail   out: entries accepted    out: entries accepted
//   8       4     breturn  out: entries handed out  (after a delete: records deleted)
//   12      2     siglen   in: significant length   from 12: the items, 4-byte
//   14      255   target   in: the key target       positions or keys of key length
//
// Items in the caller's buffer, one after the other:
//   records (0x20): position (4), record length (4, variable-length files
//                   only), the record
//   positions (0x40): position (4)
//   keys (0x80):    position (4), the key turned back from key form
#include <cstring>

#include "engine/errors.h"
#include "engine/filectl.h"
#include "engine/init.h"
#include "engine/isam.h"
#include "engine/isam_records.h"
#include "engine/keyassembly.h"
#include "engine/le_codec.h"
#include "engine/memory.h"
#include "engine/varlen.h"

namespace {

// Operations (mode & 7) and mode bits.
constexpr COUNT OP_CANCEL = 1, OP_NEXT = 2, OP_GET = 3, OP_DELETE = 4;
constexpr COUNT VERIFY = 0x10;
constexpr COUNT RETURN_MASK = 0xE0, RET_RECORDS = 0x20, RET_POSITIONS = 0x40, RET_KEYS = 0x80;
constexpr COUNT REQUEST_MASK = 0x4700, REQ_PREFIX = 0, REQ_FROM_KEY = 0x100, REQ_POSITIONS = 0x200,
                REQ_KEYS = 0x400, REQ_UNSUPPORTED = 0x4000;
constexpr COUNT COMMIT_BIT = 0x2000;

// Codes.
constexpr COUNT NO_MEMORY = 424, ACTIVE = 425, NOT_ACTIVE = 426, NO_RETURN = 427, NOTHING_LEFT = 428,
                FIRST_TOO_BIG = 429, NO_REQUEST = 430, UNSUPPORTED = 421, CANNOT_START = 422;

// Request block offsets.
constexpr int RQ_TOTAL = 0, RQ_AVAIL = 4, RQ_RETURN = 8, RQ_SIGLEN = 12, RQ_TARGET = 14, RQ_ITEMS = 12;

// One entry of a batch list: a record position, or a block of the position
// (4 bytes) and the key in key form.
struct BatchEntry {
    BatchEntry* next;
    LONG pos;
    UTEXT* keyblk;
};

struct BatchHeader {
    BatchEntry* sbathed = nullptr;
    BatchEntry* sbatail = nullptr;
    BatchEntry* sbatlsp = nullptr;  // first entry not yet handed out
    BatchEntry* sbatmrk = nullptr;  // first entry with a key block
    UTEXT* sbatrqp = nullptr;
    UTEXT* sbatcnu = nullptr;       // restart key of a from-key batch
    UTEXT* sbatbfp = nullptr;
    UTEXT* sbatcrp = nullptr;
    VRLEN sbatbfz = 0;
    UTEXT* sbatrbp = nullptr;       // record buffer
    VRLEN sbatrbz = 0;
    LONG sbattot = 0, sbatlkd = 0, sbatrem = 0;
    COUNT sbatfil = 0, sbatopc = 0, sbatvry = 0, sbatret = 0, sbatlok = 0, sbatcom = 0,
          sbatreq = 0;
};

BatchHeader ctbatch;
BatchHeader* ct_savbat = nullptr;
COUNT ctbatmax = 0;
COUNT ctbatnum = 0;

LONG get32(const UTEXT* p) { return le::get_long(p); }
void put32(UTEXT* p, LONG v) { le::put_long(p, v); }

// The data file of the batch's records.
COUNT batch_data_file() {
    if (ctbatch.sbatreq == REQ_POSITIONS) return ctbatch.sbatfil;
    return isam_in_map(ctbatch.sbatfil) ? ctis1[ctbatch.sbatfil].s1ct_rvmap : -1;
}

int key_length_of(COUNT keyno) {
    CTFILE* knum = tstfnm(keyno);
    return knum != nullptr ? isam_key_length(knum) : 0;
}

// Frees every list entry and its key block.
void free_list() {
    for (BatchEntry* e = ctbatch.sbathed; e != nullptr;) {
        BatchEntry* next = e->next;
        if (e->keyblk != nullptr) ctputmem(e->keyblk);
        ctputmem(e);
        e = next;
    }
    ctbatch.sbathed = ctbatch.sbatail = ctbatch.sbatlsp = nullptr;
    ctbatch.sbatmrk = nullptr;
}

// Releases the current batch.
COUNT ifrebat() {
    if (ctbatch.sbatrbp != nullptr) ctputmem(ctbatch.sbatrbp);
    if (ctbatch.sbatcnu != nullptr) ctputmem(ctbatch.sbatcnu);
    ctbatch.sbatrbp = nullptr;
    ctbatch.sbatrbz = 0;
    ctbatch.sbatcnu = nullptr;
    free_list();
    ctbatch.sbatopc = 0;
    return 0;
}

// A record buffer of at least rz bytes; false without memory.
bool getrb(VRLEN rz) {
    if (ctbatch.sbatrbp != nullptr && ctbatch.sbatrbz >= rz) return true;
    if (ctbatch.sbatrbp != nullptr) ctputmem(ctbatch.sbatrbp);
    ctbatch.sbatrbz = 0;
    ctbatch.sbatrbp = static_cast<UTEXT*>(ctgetmem(rz > 0 ? rz : 1));
    if (ctbatch.sbatrbp == nullptr) return false;
    ctbatch.sbatrbz = rz;
    return true;
}

// Reads the record at pntr into the record buffer; its length, or 0 with
// uerr_cod.
VRLEN read_record(COUNT datno, LONG pntr) {
    CTFILE* dnum = tstfnm(datno);
    if (dnum == nullptr) return 0;
    VRLEN len = dnum->reclen;
    if (dnum->clstyp == CLASS_VARLEN) {
        len = GTVLEN(datno, pntr);
        if (len == 0) return 0;
    }
    if (!getrb(len)) return uerr(NO_MEMORY), 0;
    const COUNT err = dnum->clstyp == CLASS_VARLEN ? RDVREC(datno, pntr, ctbatch.sbatrbp, len)
                                                   : REDREC(datno, pntr, ctbatch.sbatrbp);
    if (err != 0) return 0;
    return len;
}

VRLEN room() { return ctbatch.sbatbfz - VRLEN(ctbatch.sbatcrp - ctbatch.sbatbfp); }

// Bytes an item of the batch's return kind needs.
VRLEN item_size(COUNT datno, VRLEN reclen, int keylen) {
    switch (ctbatch.sbatret) {
    case RET_RECORDS: {
        CTFILE* dnum = tstfnm(datno);
        const bool variable = dnum != nullptr && dnum->clstyp == CLASS_VARLEN;
        return reclen + 4 + (variable ? 4 : 0);
    }
    case RET_KEYS: return keylen + 4;
    default: return 4;
    }
}

// Writes an item into the caller's buffer (the record in the record buffer,
// or the key already turned back).
void write_item(COUNT datno, LONG pntr, VRLEN reclen, const UTEXT* key, int keylen) {
    UTEXT* at = ctbatch.sbatcrp;
    put32(at, pntr);
    at += 4;
    if (ctbatch.sbatret == RET_RECORDS) {
        CTFILE* dnum = tstfnm(datno);
        if (dnum != nullptr && dnum->clstyp == CLASS_VARLEN) {
            put32(at, reclen);
            at += 4;
        }
        std::memcpy(at, ctbatch.sbatrbp, size_t(reclen));
        at += reclen;
    } else if (ctbatch.sbatret == RET_KEYS) {
        std::memcpy(at, key, size_t(keylen));
        at += keylen;
    }
    ctbatch.sbatcrp = at;
}

// Appends a list entry (with a key block of kl bytes for kp); false without
// memory.  setlsp makes it the first pending entry.
bool addrecno(LONG pntr, bool setlsp, int kl, const UTEXT* kp) {
    auto* e = static_cast<BatchEntry*>(ctgetmem(VRLEN(sizeof(BatchEntry))));
    if (e == nullptr) return false;
    e->next = nullptr;
    e->pos = pntr;
    e->keyblk = nullptr;
    if (kp != nullptr) {
        e->keyblk = static_cast<UTEXT*>(ctgetmem(VRLEN(4 + kl)));
        if (e->keyblk == nullptr) {
            ctputmem(e);
            return false;
        }
        put32(e->keyblk, pntr);
        std::memcpy(e->keyblk + 4, kp, size_t(kl));
        if (ctbatch.sbatmrk == nullptr) ctbatch.sbatmrk = e;
    }
    if (ctbatch.sbatail != nullptr) ctbatch.sbatail->next = e;
    else ctbatch.sbathed = e;
    ctbatch.sbatail = e;
    if (setlsp && ctbatch.sbatlsp == nullptr) ctbatch.sbatlsp = e;
    return true;
}

// Whether a key found still belongs to the request.
bool chkbtrq(const UTEXT* found, COUNT siglen) {
    if (ctbatch.sbatcnu != nullptr) return false;
    if (ctbatch.sbatreq == REQ_PREFIX)
        return std::memcmp(found, ctbatch.sbatrqp + RQ_TARGET, size_t(siglen)) == 0;
    return true;
}

// Verifies an entry and places it: 0 rejected, 1 or 2 (keep the key) to be
// listed, negative the negated error.  pending tells the caller that the
// entry becomes the first one pending.
int chkbtvf(COUNT keyno, LONG pntr, const UTEXT* found, bool& pending) {
    pending = false;
    const COUNT datno = batch_data_file();
    const bool direct = ctbatch.sbatlsp == nullptr;
    const int keylen = ctbatch.sbatreq == REQ_POSITIONS ? 0 : key_length_of(keyno);
    VRLEN reclen = 0;
    if (ctbatch.sbatvry || ctbatch.sbatret == RET_RECORDS) {
        reclen = read_record(datno, pntr);
        if (reclen == 0) return -(uerr_cod != 0 ? uerr_cod : READ_ERR);
        if (ctbatch.sbatvry) {
            TEXT key[ISAM_KEY_BUFFER + 4];
            isam_err = 0;
            const COUNT len = frmkey(keyno, ctbatch.sbatrbp, key, pntr, reclen);
            if (len == 0 || isam_err != 0) return -(isam_err != 0 ? isam_err : BKEY_ERR);
            if (std::memcmp(key, found, size_t(keylen)) != 0) return 0;
        }
    }
    const int keep = ctbatch.sbatopc == OP_GET && ctbatch.sbatret == RET_KEYS ? 2 : 1;
    if (ctbatch.sbatret == 0 || ctbatch.sbatopc == OP_DELETE || !direct) {
        pending = true;  // listed, not handed out
        return keep;
    }

    const VRLEN need = item_size(datno, reclen, keylen);
    if (need <= room()) {
        UTEXT key[ISAM_KEY_BUFFER + 4];
        if (ctbatch.sbatret == RET_KEYS) {
            std::memcpy(key, found, size_t(keylen));
            if (uTFRMKEY(keyno, key) == nullptr) return -isam_err;
        }
        write_item(datno, pntr, reclen, key, keylen);
        --ctbatch.sbatrem;
        return 1;
    }
    // It does not fit: a from-key batch remembers where to restart.
    if (ctbatch.sbatreq == REQ_FROM_KEY) {
        ctbatch.sbatcnu = static_cast<UTEXT*>(ctgetmem(VRLEN(keylen > 0 ? keylen : 1)));
        if (ctbatch.sbatcnu == nullptr) return -NO_MEMORY;
        std::memcpy(ctbatch.sbatcnu, found, size_t(keylen));
    }
    pending = true;
    return keep;
}

// Deletes the records of the batch's list; releases the batch when all went.
COUNT delbat() {
    const COUNT datno = batch_data_file();
    CTFILE* dnum = tstfnm(datno);
    if (dnum == nullptr) return uerr_cod;
    const bool variable = dnum->clstyp == CLASS_VARLEN;
    LONG deleted = 0;
    for (BatchEntry* e = ctbatch.sbathed; e != nullptr; e = e->next) {
        COUNT err = SETCURI(datno, e->pos, nullptr, 0);
        if (err == 0) {
            if (variable) {
                const VRLEN len = GTVLEN(datno, e->pos);
                if (len == 0) err = ierr(isam_code::inactive_record, datno);
                else if (!getrb(len)) err = NO_MEMORY;
                else err = REDVREC(datno, ctbatch.sbatrbp, len);
            } else {
                err = getrb(dnum->reclen) ? RRDREC(datno, ctbatch.sbatrbp) : COUNT(NO_MEMORY);
            }
        }
        if (err == 0) err = variable ? DELVREC(datno) : DELREC(datno);
        if (err != 0) return err;
        ++deleted;
    }
    put32(ctbatch.sbatrqp + RQ_RETURN, deleted);
    ifrebat();
    return 0;
}

// Hands out more of the pending entries.
COUNT nxtbat(COUNT mode) {
    // 1. What is handed out: the start's choice, else this call's.
    if (ctbatch.sbatret == 0) ctbatch.sbatret = COUNT(mode & RETURN_MASK);
    if (ctbatch.sbatret == 0) return NO_RETURN;
    // 2. The count left and the list must agree.
    if ((ctbatch.sbatrem == 0) != (ctbatch.sbatlsp == nullptr)) terr(TERR_BATCH_COUNT);
    // 3. Nothing left: the batch ends.
    if (ctbatch.sbatlsp == nullptr) {
        ifrebat();
        return NOTHING_LEFT;
    }
    // 4. As many entries as the buffer takes.
    const COUNT datno = batch_data_file();
    const COUNT keyno = ctbatch.sbatfil;
    const int keylen = ctbatch.sbatreq == REQ_POSITIONS ? 0 : key_length_of(keyno);
    LONG placed = 0;
    BatchEntry* e = ctbatch.sbatlsp;
    for (; e != nullptr; e = e->next) {
        VRLEN reclen = 0;
        if (ctbatch.sbatret == RET_RECORDS) {
            reclen = read_record(datno, e->pos);
            if (reclen == 0) return uerr_cod != 0 ? uerr_cod : READ_ERR;
        }
        if (item_size(datno, reclen, keylen) > room()) {
            if (placed == 0 && ctbatch.sbatret == RET_RECORDS) return FIRST_TOO_BIG;
            break;
        }
        const UTEXT* key = nullptr;
        if (ctbatch.sbatret == RET_KEYS && e->keyblk != nullptr) {
            if (uTFRMKEY(keyno, e->keyblk + 4) == nullptr) return isam_err;
            key = e->keyblk + 4;
        }
        UTEXT none[ISAM_KEY_BUFFER] = {};
        write_item(datno, e->pos, reclen, key != nullptr ? key : none, keylen);
        ++placed;
    }
    put32(ctbatch.sbatrqp + RQ_RETURN, placed);
    ctbatch.sbatlsp = e;
    ctbatch.sbatrem -= placed;
    return uerr_cod;
}

COUNT start_batch(COUNT op);

// Starts a batch (a restart for operation 2 on a from-key batch); a batch
// that fails to start is not left active.
COUNT frsbat(COUNT op) {
    const COUNT result = start_batch(op);
    if (result != 0) {
        if (ctbatch.sbatopc != 0) ifrebat();
        return result;
    }
    // A delete batch deletes what it selected (a failure keeps the batch).
    if (ctbatch.sbatopc == OP_DELETE) return delbat();
    return 0;
}

COUNT start_batch(COUNT op) {
    // 1. Which operation may start: a get, a delete, or the restart of a from-key batch.
    if (ctbatch.sbatreq == REQ_UNSUPPORTED) return UNSUPPORTED;
    const bool restart = op == OP_NEXT && ctbatch.sbatreq == REQ_FROM_KEY;
    if (op != OP_GET && op != OP_DELETE) {
        if (restart && ctbatch.sbatcnu == nullptr) {
            ifrebat();
            return NOTHING_LEFT;
        }
        if (!restart) return CANNOT_START;
    }
    // 2. The batch's operation and index.
    ctbatch.sbatmrk = nullptr;
    if (!restart) ctbatch.sbatopc = op;
    const COUNT filno = ctbatch.sbatfil;
    CTFILE* f = tstfnm(filno);
    if (f == nullptr) return uerr_cod;

    UTEXT* rq = ctbatch.sbatrqp;
    LONG count = 0;
    LONG item = 0;
    COUNT siglen = 0;
    int keylen = 0;
    UTEXT found[ISAM_KEY_BUFFER + 4] = {};
    LONG pntr = 0;
    // 3. The first entry.
    if (ctbatch.sbatreq == REQ_POSITIONS) {
        if (f->clstyp == CLASS_INDEX) return FMOD_ERR;
        count = get32(rq + RQ_TOTAL);
        pntr = count > 0 ? get32(rq + RQ_ITEMS) : 0;
    } else {
        if (isam_index(filno) == nullptr) return isam_err;
        keylen = isam_key_length(f);
        if (ctbatch.sbatreq == REQ_KEYS) {
            count = get32(rq + RQ_TOTAL);
            if (count > 0) {
                UTEXT* key = rq + RQ_ITEMS;
                if (!(ctusrprf & 1) && i2TFRMKEY(filno, key, 0, 0) == nullptr) return isam_err;
                std::memcpy(found, key, size_t(keylen));
                pntr = EQLKEY(filno, found);
            }
        } else {
            UTEXT* target = rq + RQ_TARGET;
            if (restart) {
                std::memcpy(target, ctbatch.sbatcnu, size_t(keylen));
                ctputmem(ctbatch.sbatcnu);
                ctbatch.sbatcnu = nullptr;
                le::put_u16(rq + RQ_SIGLEN, uint16_t(keylen));
            }
            siglen = le::get_count(rq + RQ_SIGLEN);
            // A negative significant length would copy and fill with a
            // negative length: refused (and never clamped, which would turn
            // the request into a scan of the whole index).
            if (siglen < 0) return IUNK_ERR;
            if (siglen > keylen) siglen = COUNT(keylen);
            std::memset(target + siglen, 0, size_t(keylen - siglen));
            if (!(ctusrprf & 1) && !restart && TFRMKEY(filno, target) == nullptr) return isam_err;
            pntr = GTEKEY(filno, target, found);
        }
    }
    if (pntr == 0 && uerr_cod != 0) return uerr_cod;

    // 4. Every entry that belongs to the request.
    while (pntr != 0 && chkbtrq(found, siglen)) {
        ++ctbatch.sbattot;
        ++ctbatch.sbatlkd;
        ++ctbatch.sbatrem;
        bool pending = false;
        const int answer = chkbtvf(filno, pntr, found, pending);
        if (answer == 0) {
            --ctbatch.sbattot;
            --ctbatch.sbatlkd;
            --ctbatch.sbatrem;
        } else if (answer < 0) {
            ifrebat();
            return COUNT(-answer);
        } else if (!addrecno(pntr, pending, keylen, answer == 2 ? found : nullptr)) {
            ifrebat();
            return NO_MEMORY;
        }
        // The next entry.
        if (ctbatch.sbatreq == REQ_POSITIONS) {
            pntr = ++item < count ? get32(rq + RQ_ITEMS + 4 * item) : 0;
        } else if (ctbatch.sbatreq == REQ_KEYS) {
            pntr = 0;
            if (++item < count) {
                UTEXT* key = rq + RQ_ITEMS + keylen * item;
                if (!(ctusrprf & 1) && i2TFRMKEY(filno, key, 0, 0) == nullptr) {
                    ifrebat();
                    return isam_err;
                }
                std::memcpy(found, key, size_t(keylen));
                pntr = EQLKEY(filno, found);
            }
        } else {
            pntr = NXTKEY(filno, found);
        }
        if (pntr == 0 && uerr_cod != 0) {
            const COUNT err = uerr_cod;
            ifrebat();
            return err;
        }
    }
    // 5. The counts into the request block.
    put32(rq + RQ_TOTAL, ctbatch.sbattot);
    put32(rq + RQ_AVAIL, ctbatch.sbatlkd);
    put32(rq + RQ_RETURN, ctbatch.sbatlkd - ctbatch.sbatrem);
    if (ctbatch.sbattot == 0) {
        // Nothing matched: no batch stays active.
        ifrebat();
        return INOT_ERR;
    }
    return 0;
}

COUNT batset(COUNT filno, void* request, COUNT mode) {
    const COUNT op = COUNT(mode & 7);
    // 2. A request block, but for a cancel.
    if (request == nullptr && op != OP_CANCEL) return NO_REQUEST;
    // 3. Cancel and next need an active batch; a get or delete needs none.
    if (op == OP_CANCEL || op == OP_NEXT) {
        if (ctbatch.sbatopc == 0) return NOT_ACTIVE;
        if (op == OP_CANCEL) return ifrebat();
        if (ctbatch.sbatreq != REQ_FROM_KEY) return nxtbat(mode);
    } else if (ctbatch.sbatopc != 0) {
        // 4. A delete right after a get whose entries were all handed out, or
        // none was, deletes the get's records.
        const bool delete_after_get = op == OP_DELETE && ctbatch.sbatopc == OP_GET &&
                                      (ctbatch.sbatrem == 0 || ctbatch.sbatrem == ctbatch.sbatlkd);
        if (!delete_after_get) return ACTIVE;
        ctbatch.sbatrqp = static_cast<UTEXT*>(request);
        return delbat();
    }
    // 5. A new batch takes its file and its mode.
    if (op != OP_NEXT) {
        ctbatch.sbatfil = filno;
        ctbatch.sbatret = COUNT(mode & RETURN_MASK);
        ctbatch.sbatreq = COUNT(mode & REQUEST_MASK);
        ctbatch.sbatvry = COUNT(mode & VERIFY);
        ctbatch.sbatcom = COUNT(mode & COMMIT_BIT);
        ctbatch.sbatlok = 0;
    }
    // 6. Empty counts and list.
    ctbatch.sbattot = ctbatch.sbatlkd = ctbatch.sbatrem = 0;
    ctbatch.sbatlsp = nullptr;
    if (ctbatch.sbatreq == REQ_POSITIONS) {
        if (ctbatch.sbatret != RET_RECORDS && op != OP_DELETE) return NO_REQUEST;
        ctbatch.sbatvry = 0;
    }
    // A from-key batch restarts from its saved key with a fresh list.
    if (op == OP_NEXT) free_list();
    return frsbat(op);
}

}  // namespace

COUNT BATSET(COUNT filno, void* request, void* bufptr, VRLEN bufsiz, COUNT mode) {
    // 1. Errors cleared; the caller's buffer and request block.
    uerr_cod = 0;
    isam_err = 0;
    ctbatch.sbatbfp = ctbatch.sbatcrp = static_cast<UTEXT*>(bufptr);
    ctbatch.sbatbfz = bufptr != nullptr ? bufsiz : 0;
    if (request != nullptr) ctbatch.sbatrqp = static_cast<UTEXT*>(request);
    const COUNT result = batset(filno, request, mode);
    return ierr(result, filno);
}

// ---------------------------------------------------------------------------
// Slots
// ---------------------------------------------------------------------------
COUNT ALCBAT(COUNT numbat) {
    isam_err = 0;
    if (ct_savbat != nullptr) return ierr(isam_code::slots_allocated, 0);
    if (numbat == 0) return 0;
    if (numbat < 0) return ierr(isam_code::slots_memory, 0);
    ct_savbat = static_cast<BatchHeader*>(ctgetmem(VRLEN(numbat) * VRLEN(sizeof(BatchHeader))));
    if (ct_savbat == nullptr) return ierr(isam_code::slots_memory, 0);
    for (COUNT i = 0; i < numbat; ++i) ct_savbat[i] = BatchHeader{};
    ct_savbat[0] = ctbatch;
    ctbatnum = 0;
    ctbatmax = numbat;
    return 0;
}

COUNT CHGBAT(COUNT batnum) {
    if (batnum < 0 || batnum >= ctbatmax || ct_savbat == nullptr) return ierr(isam_code::bad_slot, 0);
    isam_err = 0;
    if (batnum == ctbatnum) return 0;
    ct_savbat[ctbatnum] = ctbatch;
    ctbatch = ct_savbat[batnum];
    ctbatnum = batnum;
    return 0;
}

void isam_release_batches() {
    if (ct_savbat != nullptr) {
        ct_savbat[ctbatnum] = ctbatch;
        for (COUNT i = 0; i < ctbatmax; ++i) {
            ctbatch = ct_savbat[i];
            ifrebat();
        }
        ctputmem(ct_savbat);
        ct_savbat = nullptr;
    } else {
        ifrebat();
    }
    ctbatch = BatchHeader{};
    ctbatmax = 0;
    ctbatnum = 0;
}

COUNT FREBAT() {
    isam_release_batches();
    isam_err = 0;
    return 0;
}
