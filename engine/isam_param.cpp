// ISAM parameter files (record layouts in isam_param.h).
#include "engine/isam_param.h"

#include <cctype>
#include <cstring>

#include "engine/errors.h"
#include "engine/filectl.h"
#include "engine/init.h"
#include "engine/isam.h"
#include "engine/keyassembly.h"
#include "engine/memory.h"

namespace {

// Reads one whitespace-separated token of at most limit characters into
// out (terminated).  False at the end of the input, and for a token longer
// than limit, which is consumed whole.
bool read_token(FILE* ifd, char* out, int limit) {
    int c = std::fgetc(ifd);
    while (c != EOF && std::isspace(static_cast<unsigned char>(c))) c = std::fgetc(ifd);
    if (c == EOF) return false;
    int n = 0;
    bool fits = true;
    while (c != EOF && !std::isspace(static_cast<unsigned char>(c))) {
        // Characters past the limit are dropped but still consumed. If the loop stopped here, the
        // tail would be read as the record's next item and shift every later field.
        if (n < limit) out[n++] = static_cast<char>(c);
        else fits = false;
        c = std::fgetc(ifd);
    }
    out[n] = '\0';
    return fits;
}

// A decimal number within [low, high]; false for a missing, malformed or
// out-of-range one.
bool read_number(FILE* ifd, LONG low, LONG high, LONG& value) {
    // Fifteen characters and the terminator, so a number padded with zeros beyond that length is
    // refused like any malformed one.
    char text[16];
    if (!read_token(ifd, text, 15)) return false;
    const char* p = text;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    // Catches a sign with no digits behind it, which would otherwise pass as 0.
    if (*p == '\0') return false;
    LONG v = 0;
    for (; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return false;
        v = v * 10 + (*p - '0');
        // Stopping here keeps v from overflowing on long digit strings: the largest value formed
        // is 1000009. Both ranges in use end below 100000, so no valid number is lost.
        if (v > 100000) return false;
    }
    if (negative) v = -v;
    if (v < low || v > high) return false;
    value = v;
    return true;
}

// The result passes through v, so out keeps its earlier value when the read fails.
bool read_count(FILE* ifd, COUNT& out) {
    LONG v = 0;
    if (!read_number(ifd, -32768, 32767, v)) return false;
    out = static_cast<COUNT>(v);
    return true;
}

bool read_ucount(FILE* ifd, UCOUNT& out) {
    LONG v = 0;
    if (!read_number(ifd, 0, 65535, v)) return false;
    out = static_cast<UCOUNT>(v);
    return true;
}

bool read_word(FILE* ifd, char* out) { return read_token(ifd, out, PARAM_WORD_MAX); }

}  // namespace

COUNT tstinm(COUNT filno, COUNT nmem) {
    // The sum is formed as int: filno 32767 with nmem 1 gives 32768 and fails the test instead of
    // wrapping to a negative number.
    if (filno < 0 || nmem < 0 || int{filno} + nmem >= ct_mxfil || !isam_in_map(COUNT(filno + nmem)))
        return ierr(isam_code::file_number, filno);
    for (COUNT n = filno; n <= filno + nmem; ++n) {
        if (ctis1[n].s1ct_dtmap != ISAM_MARK_FREE) {
            // Only the marks set by this call are undone; row n belongs to another file and keeps
            // its mark. With filno 5, nmem 2 and number 7 in use, 5 and 6 are freed again.
            for (COUNT m = filno; m < n; ++m) ctis1[m].s1ct_dtmap = ISAM_MARK_FREE;
            return ierr(FUSE_ERR, COUNT(filno - 1));
        }
        ctis1[n].s1ct_dtmap = ISAM_MARK_ADOPTED;
    }
    return 0;
}

COUNT getintr(FILE* ifd, COUNT* pbufs, COUNT* pkeys, COUNT* psecs, COUNT* pdats, COUNT userprof) {
    isam_err = 0;
    if (ifd == nullptr || !read_count(ifd, *pbufs) || !read_count(ifd, *pkeys) ||
        !read_count(ifd, *psecs) || !read_count(ifd, *pdats))
        return ierr(PINIT_ERR, 0);
    const int files = int{*pkeys} + *pdats;
    // Clamped because two 16-bit counts can exceed a COUNT: 32767 + 32767 is 65534, which would
    // narrow to -2.
    const COUNT fils = static_cast<COUNT>(files > 32767 ? 32767 : files < -32768 ? -32768 : files);
    // The record holds a single buffer count, so it is passed both as the first and as the fourth
    // argument.
    const COUNT result = INTISAMX(*pbufs, fils, *psecs, *pbufs, userprof, nullptr, nullptr, nullptr);
    if (result != 0) return ierr(result, 0);
    return 0;
}

COUNT setudat(FILE* ifd, COUNT datno) {
    if (!isam_in_map(datno)) return ierr(isam_code::file_number, datno);
    char first[PARAM_WORD_MAX + 1];
    char last[PARAM_WORD_MAX + 1];
    // Both words are read before the old names are released, so an incomplete record leaves the
    // row as it was.
    if (!read_word(ifd, first) || !read_word(ifd, last)) return ierr(PFNAM_ERR, datno);
    // References to the row's own slots, so that the releases and assignments below change the row
    // and not local copies.
    char*& f = ctis1[datno].s1usrdat.fldnam[1];
    char*& l = ctis1[datno].s1usrdat.fldnam[2];
    ctrtnam_free(f);
    ctrtnam_free(l);
    f = ctrtnam(first);
    l = ctrtnam(last);
    if (f == nullptr || l == nullptr) return ierr(isam_code::field_memory, datno);
    return 0;
}

COUNT getdatr(FILE* ifd, COUNT* pdatno, char* pname, UCOUNT* pdatln, COUNT* pdkeys,
              UCOUNT* pxtsiz, COUNT* pfilmd) {
    isam_err = 0;
    COUNT datno = 0;
    bool complete = read_count(ifd, datno);
    // Handed out even when the rest of the record is incomplete; the error below then carries this
    // number, or 0 if it was missing too.
    if (complete) *pdatno = datno;
    // The chain follows the order of the items in the file, where the index count comes last,
    // unlike in the parameter list. It stops at the first bad item and leaves the later outputs
    // untouched.
    complete = complete && read_word(ifd, pname) && read_ucount(ifd, *pdatln) &&
               read_ucount(ifd, *pxtsiz) && read_count(ifd, *pfilmd) && read_count(ifd, *pdkeys);
    if (!complete) return ierr(PDAT_ERR, datno);
    if (*pdkeys > ISAM_MAX_INDEXES) return ierr(isam_code::too_many_indexes, datno);
    // A superfile data file also reserves its member directory's number.
    COUNT result = tstinm(datno, (*pfilmd & SUPERFILE) ? 1 : 0);
    if (result != 0) return result;
    return setudat(ifd, datno);
}

COUNT setukey(FILE* ifd, COUNT keyno, COUNT keytyp) {
    if (!isam_in_map(keyno)) return ierr(isam_code::file_number, keyno);
    char name[PARAM_WORD_MAX + 1];
    if (!read_word(ifd, name)) return ierr(PKNAM_ERR, keyno);
    char*& copy = ctis1[keyno].s1usrkey.rsymb;
    ctrtnam_free(copy);
    copy = ctrtnam(name);
    if (copy == nullptr) return ierr(isam_code::name_memory, keyno);
    ctis1[keyno].s1usrkey.rtype = keytyp;
    return 0;
}

COUNT setmap(COUNT datno, COUNT dfilemd, COUNT j, COUNT keyno, COUNT klen, COUNT ksegs, COUNT dflg,
             COUNT nchar, COUNT nulflg, FILE* ifd) {
    if (!isam_in_map(datno)) return ierr(isam_code::file_number, datno);
    if (!isam_in_map(keyno) || j < 0 || j >= ISAM_MAX_INDEXES) return ierr(isam_code::file_number, keyno);
    if (ksegs < 0 || ksegs > ISAM_MAX_SEGMENTS) return ierr(isam_code::too_many_segments, keyno);
    ctskymap[datno][j] = keyno;
    CTIS1& row = ctis1[keyno];
    // The way back from index to data file, which the record calls follow to find the file a key
    // belongs to.
    row.s1ct_rvmap = datno;
    row.s1ct_nlchr = static_cast<TEXT>(nchar & 0xFF);
    row.s1ct_nlkey = nulflg;
    row.s1ct_vfin = 0;
    // Counts down the key bytes not yet covered by a segment.
    int remaining = klen;
    CTFILE* dnum = tstfnm(datno);
    // The data file need not be open yet; clearing the code keeps a failed lookup from being taken
    // for an error of this call.
    uerr_cod = 0;
    for (COUNT i = 0; i < ksegs; ++i) {
        COUNT offset = 0, length = 0, mode = 0;
        if (!read_count(ifd, offset) || !read_count(ifd, length) || !read_count(ifd, mode))
            return ierr(PSEG_ERR, keyno);
        ctis2[keyno][i] = CTIS2{offset, length, mode};
        remaining -= length;
        const COUNT m = static_cast<COUNT>(mode & SEGMODE_MASK);
        if (m == SEGMODE_SERIAL) {
            // Stored one higher than the offset so that 0 can mean no serial number; ADDREC
            // subtracts the 1 again. A segment at offset 8 gives 9.
            if (dnum != nullptr) dnum->srlpos = static_cast<UCOUNT>(offset + 1);
        } else if (m == SEGMODE_FIELD || m == SEGMODE_FIELD_UPPER) {
            // With this flag set, ismred does not rebuild and compare the key from the record it
            // has read.
            row.s1ct_vfin = 1;
        } else if (m >= SEGMODE_SCHEMA && m <= 15 && (dfilemd & VLENGTH)) {
            const COUNT check = chkvfin(datno, offset, length);
            // A data file without a schema is accepted here, so the error that chkvfin recorded is
            // cleared; its other errors end the call.
            if (check == -isam_code::no_schema) isam_err = 0;
            else if (check < 0) return isam_err;
            else if (check > 0) row.s1ct_vfin = 1;
        }
    }
    // With a duplicates flag of 1 the key length includes 4 bytes that no segment describes:
    // length 14 needs segments adding up to 10. Otherwise the segments must fill the key exactly.
    if (remaining != (dflg == 1 ? 4 : 0)) return ierr(isam_code::key_length, keyno);
    // Ends the segment list; a full row of 12 has no room for the end mark and needs none.
    if (ksegs < ISAM_MAX_SEGMENTS) ctis2[keyno][ksegs].s2ct_sgpos = -1;
    return 0;
}

COUNT getidxr(FILE* ifd, COUNT datno, COUNT dfilemd, COUNT j, COUNT* pkeyno, char* pname,
              COUNT* pklen, COUNT* pktyp, COUNT* pdflg, COUNT* pnmem, UCOUNT* pxtsiz,
              COUNT* pfilmd) {
    isam_err = 0;
    COUNT nulflg = 0, empchr = 0, nsegs = 0;
    const bool complete = read_count(ifd, *pkeyno) && read_word(ifd, pname) &&
                          read_count(ifd, *pklen) && read_count(ifd, *pktyp) &&
                          read_count(ifd, *pdflg) && read_count(ifd, *pnmem) &&
                          read_ucount(ifd, *pxtsiz) && read_count(ifd, *pfilmd) &&
                          read_count(ifd, nulflg) && read_count(ifd, empchr) && read_count(ifd, nsegs);
    // Reported under j, the index's place in the data file, since the key number itself may be
    // what is missing.
    if (!complete) return ierr(PIDX_ERR, j);
    if (nsegs > ISAM_MAX_SEGMENTS || nsegs < 0) return ierr(isam_code::too_many_segments, *pkeyno);
    // Reserves the numbers of the member indexes along with the host's, which is why getambr makes
    // no reservation.
    COUNT result = tstinm(*pkeyno, *pnmem);
    // The index name precedes the segments in the file, so setukey must read before setmap.
    if (result == 0) result = setukey(ifd, *pkeyno, *pktyp);
    if (result == 0)
        result = setmap(datno, dfilemd, j, *pkeyno, *pklen, nsegs, *pdflg, empchr, nulflg, ifd);
    return result;
}

COUNT getambr(FILE* ifd, COUNT datno, COUNT dfilemd, COUNT j, COUNT keyno, COUNT* pklen,
              COUNT* pktyp, COUNT* pdflg) {
    isam_err = 0;
    COUNT read_keyno = 0, nulflg = 0, empchr = 0, nsegs = 0;
    const bool complete = read_count(ifd, read_keyno) && read_count(ifd, *pklen) &&
                          read_count(ifd, *pktyp) && read_count(ifd, *pdflg) &&
                          read_count(ifd, nulflg) && read_count(ifd, empchr) && read_count(ifd, nsegs);
    if (!complete) return ierr(PAMB_ERR, keyno);
    // Members must appear in the order the caller counts them; a record for another key is refused
    // before the row of keyno changes.
    if (read_keyno != keyno) return ierr(PMEMB_ERR, keyno);
    if (nsegs > ISAM_MAX_SEGMENTS || nsegs < 0) return ierr(isam_code::too_many_segments, keyno);
    COUNT result = setukey(ifd, keyno, *pktyp);
    if (result == 0) result = setmap(datno, dfilemd, j, keyno, *pklen, nsegs, *pdflg, empchr, nulflg, ifd);
    return result;
}
