// Key assembly, segment modes and key transformation.
//
// A key is built in two passes: ctasskey copies each segment's bytes out of
// the record (plain bytes, a delimited field after the fixed part, or a field
// found through the data file's schema), and the transformation (cttseg per
// segment) turns them into bytes that sort by meaning under the B-tree's
// unsigned comparison.  Keys of an index with duplicates end in the record
// position, most significant byte first.

#include "engine/keyassembly.h"

#include <cstring>

#include "engine/errors.h"
#include "engine/filectl.h"
#include "engine/init.h"
#include "engine/isam.h"
#include "engine/memory.h"
#include "engine/schema.h"

TEXT ct_fndval[255];

namespace {

// Schema field kinds with a meaning of their own in key assembly (the
// counted kinds are schema.h's KIND_COUNT*).
constexpr int KIND_STRING_PLAIN = KIND_DELIMITED_ASCII;  // plain bytes under modes 12/13
constexpr int KIND_STRING_RAW = 145;    // plain bytes under 12/13, nothing under 14/15
constexpr int KIND_STRING = KIND_DELIMITED;
constexpr int KIND_AS_STRING_FROM = 171;  // kinds from here on transform as 146

// Segment mode used for a schema field of kind k, at index k / 8.
constexpr COUNT kindkey[27] = {0, 0, 0, 0, 8, 1, 8, 1, 8, 1, 1, 9, 9, 10, 9, 1,
                               0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

constexpr UTEXT DEFAULT_DELIMITER = 0x00;
constexpr UTEXT DEFAULT_PAD = 0x20;

// The data file's schema as key assembly reads it: decoded from the
// control block's copy (a schema that does not decode counts as none).
struct SchemaView {
    bool valid = false;
    SchemaMap map;

    SchemaView() = default;
    SchemaView(const UTEXT* bytes, UCOUNT length) {
        valid = bytes != nullptr && decode_schema(bytes, length, map) == 0;
    }
    bool present() const { return valid; }
    UTEXT align() const { return map.align; }
    UTEXT delimiter() const { return map.flddelm; }
    UTEXT pad() const { return map.padding; }
    LONG field_count() const { return map.nbrflds; }

    struct Field {
        int len;
        int kind;
    };
    // Field number f (from 0) through the blocks (a block describes its
    // repeat count + 1 fields); false when the blocks end before it.
    bool field(LONG f, Field& out) const {
        if (f < 0) return false;
        for (const SchemaFieldBlock& blk : map.blocks) {
            LONG fields = static_cast<LONG>(blk.repcnt) + 1;
            if (f < fields) {
                out.len = blk.len;
                out.kind = blk.kind;
                return true;
            }
            f -= fields;
        }
        return false;
    }
};

SchemaView schema_of(const CTFILE* dnum) {
    if (dnum == nullptr || dnum->schema == nullptr) return SchemaView{};
    return SchemaView{dnum->schema, dnum->schlen};
}

// The record as key assembly sees it: its last byte reads as the delimiter,
// so that delimited fields always end inside the record.  The caller's
// record is never changed.
struct RecordView {
    const UTEXT* bytes;
    VRLEN length;
    UTEXT delimiter;

    UTEXT at(VRLEN i) const { return i == length - 1 ? delimiter : bytes[i]; }
    // Position of the first delimiter at or after start (at most length - 1).
    VRLEN delimiter_from(VRLEN start) const {
        VRLEN i = start;
        while (i < length - 1 && bytes[i] != delimiter) ++i;
        return i;
    }
};

// Pad rule: up to the delimiter within slen bytes, then the pad byte.
void pad_field(const RecordView& rec, VRLEN start, int slen, UTEXT pad, UTEXT* out) {
    int n = 0;
    while (n < slen && start + n < rec.length && rec.at(start + n) != rec.delimiter) {
        out[n] = rec.bytes[start + n];
        ++n;
    }
    std::memset(out + n, pad, static_cast<size_t>(slen - n));
}

// Length rule: the smaller of slen and the stored count, never past the
// record's end, then the pad byte.
void counted_field(const RecordView& rec, VRLEN data, ULONG count, int slen, UTEXT pad,
                   UTEXT* out) {
    VRLEN room = rec.length - data;
    if (room < 0) room = 0;
    ULONG n = count;
    if (n > static_cast<ULONG>(slen)) n = static_cast<ULONG>(slen);
    if (n > static_cast<ULONG>(room)) n = static_cast<ULONG>(room);
    std::memcpy(out, rec.bytes + data, n);
    std::memset(out + n, pad, static_cast<size_t>(slen) - n);
}

ULONG get_le(const UTEXT* p, int width) {
    ULONG v = 0;
    for (int i = width - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

int count_width(int kind) {
    switch (kind) {
    case KIND_COUNT1_A: case KIND_COUNT1: return 1;
    case KIND_COUNT2_A: case KIND_COUNT2: return 2;
    case KIND_COUNT4_A: case KIND_COUNT4: return 4;
    default: return 0;
    }
}

// Plain bytes of a segment with the record bound check.
bool plain_bytes(const RecordView& rec, VRLEN off, int slen, UTEXT* out) {
    if (off < 0 || slen < 0 || off + slen > rec.length) return false;
    std::memcpy(out, rec.bytes + off, static_cast<size_t>(slen));
    return true;
}

// Segment of modes 4/5: delimited field number `field` after the fixed part.
COUNT delimited_segment(const RecordView& rec, VRLEN fixed, int field, int slen, UTEXT pad,
                        UTEXT* out) {
    VRLEN pos = fixed;
    for (int f = 0; f < field; ++f) {
        if (pos >= rec.length) return isam_code::short_record;
        pos = rec.delimiter_from(pos) + 1;
    }
    if (pos < 0 || pos >= rec.length) return isam_code::short_record;
    pad_field(rec, pos, slen, pad, out);
    return 0;
}

// Segment of modes 12-15: schema field number `field`, taken by its kind.
COUNT schema_segment(const RecordView& rec, const SchemaView& sch, int field, int slen,
                     int mode, UTEXT pad, UTEXT* out, COUNT& errfile, COUNT keyno,
                     COUNT datno) {
    if (!sch.present()) {
        errfile = datno;
        return isam_code::no_schema;
    }
    if (field < 0 || field >= sch.field_count()) {
        errfile = keyno;
        return isam_code::schema_field;
    }
    SchemaView::Field fd{};
    VRLEN pos = 0;
    for (int f = 0; f < field; ++f) {
        if (!sch.field(f, fd)) {
            errfile = keyno;
            return isam_code::schema_field;
        }
        if (pos >= rec.length) return isam_code::short_record;
        int width = (fd.kind == KIND_COUNT1 || fd.kind == KIND_COUNT2 || fd.kind == KIND_COUNT4)
                        ? count_width(fd.kind) : 0;
        if (fd.kind == KIND_STRING) {
            pos = rec.delimiter_from(pos) + 1;
        } else if (width > 0) {
            if (pos + width > rec.length) return isam_code::short_record;
            pos += width + static_cast<VRLEN>(get_le(rec.bytes + pos, width));
        } else {
            pos += static_cast<VRLEN>(ctadjadr(sch.align(), static_cast<UCOUNT>(fd.kind),
                                               static_cast<UINT>(pos)));
            pos += fd.len;
        }
    }
    if (!sch.field(field, fd)) {
        errfile = keyno;
        return isam_code::schema_field;
    }
    int width = count_width(fd.kind);
    // The target is aligned exactly as the walk aligns a field of its kind.
    bool walked_unaligned = fd.kind == KIND_STRING || fd.kind == KIND_COUNT1 ||
                            fd.kind == KIND_COUNT2 || fd.kind == KIND_COUNT4;
    if (!walked_unaligned)
        pos += static_cast<VRLEN>(
            ctadjadr(sch.align(), static_cast<UCOUNT>(fd.kind), static_cast<UINT>(pos)));
    if (pos < 0 || pos >= rec.length) return isam_code::short_record;

    bool padded = mode == SEGMODE_SCHEMA_PAD || mode == SEGMODE_SCHEMA_PAD_UPPER;
    if (fd.kind == KIND_STRING || (fd.kind == KIND_STRING_PLAIN && padded)) {
        pad_field(rec, pos, slen, pad, out);
    } else if (fd.kind == KIND_STRING_PLAIN || fd.kind < KIND_STRING_PLAIN ||
               (fd.kind == KIND_STRING_RAW && !padded)) {
        // Plain bytes, bound-checked for every kind (also 144/145).
        if (!plain_bytes(rec, pos, slen, out)) return isam_code::short_record;
    } else if (width > 0) {
        if (pos + width > rec.length) return isam_code::short_record;
        counted_field(rec, pos + width, get_le(rec.bytes + pos, width), slen, pad, out);
    } else {
        // A kind that gives no key bytes: the segment keeps its place in the
        // key and holds pad bytes (never undefined memory).
        std::memset(out, pad, static_cast<size_t>(slen));
    }
    return 0;
}

// Effective base mode of a schema segment: the mode its field's kind asks for.
COUNT schema_mode(COUNT spos, COUNT mode, const SchemaView& sch, COUNT& err) {
    if (!sch.present()) {
        err = isam_code::no_schema;
        return -1;
    }
    SchemaView::Field fd{};
    if (spos < 0 || spos >= sch.field_count() || !sch.field(spos, fd)) {
        err = isam_code::schema_field;
        return -1;
    }
    int kind = fd.kind >= KIND_AS_STRING_FROM ? KIND_STRING : fd.kind;
    COUNT m = kindkey[kind / 8];
    if (m == 0 && (mode == SEGMODE_SCHEMA_UPPER || mode == SEGMODE_SCHEMA_PAD_UPPER))
        m = SEGMODE_UPPER;
    return m;
}

void reverse(UTEXT* p, int n) {
    for (int i = 0, j = n - 1; i < j; ++i, --j) {
        UTEXT t = p[i];
        p[i] = p[j];
        p[j] = t;
    }
}

void upper(UTEXT* p, int n) {
    for (int i = 0; i < n; ++i)
        if (p[i] >= 'a' && p[i] <= 'z') p[i] = static_cast<UTEXT>(p[i] - 'a' + 'A');
}

void invert(UTEXT* p, int n) {
    for (int i = 0; i < n; ++i) p[i] = static_cast<UTEXT>(~p[i]);
}

// Decimal normalisation of a 10-byte value: sign byte, scale byte and 16
// packed digits in bytes 2-9 (digit n in byte 2 + n/2, high half when n is
// odd).  Leading zero digits are shifted out (the scale drops by their
// count), the sign byte becomes 1 for 0 and 0 otherwise, bit 7 of the scale
// flips, and the digit bytes are stored from byte 9 down to byte 2.
void decimal_normalise(UTEXT* p, int slen) {
    if (slen < 10) return;
    auto digit = [&](int n) -> int {
        UTEXT b = p[2 + n / 2];
        return (n & 1) ? (b >> 4) : (b & 0x0F);
    };
    int digits[16];
    for (int n = 0; n < 16; ++n) digits[n] = digit(n);
    int zeros = 0;
    while (zeros < 16 && digits[15 - zeros] == 0) ++zeros;
    int shifted[16];
    for (int n = 0; n < 16; ++n) shifted[n] = n - zeros >= 0 ? digits[n - zeros] : 0;
    UTEXT sign = p[0] == 0 ? 1 : 0;
    UTEXT scale = static_cast<UTEXT>((p[1] - zeros) ^ 0x80);
    UTEXT packed[8];
    for (int b = 0; b < 8; ++b)
        packed[b] = static_cast<UTEXT>(shifted[2 * b] | (shifted[2 * b + 1] << 4));
    p[0] = sign;
    p[1] = scale;
    for (int b = 0; b < 8; ++b) p[2 + b] = packed[7 - b];
}

bool unsupported_mode(COUNT m) {
    return m == 6 || m == 7 || m == 11 || (m >= 64 && m <= 79);
}

// The mode's own transformation into key form; toggles `descending` for a
// negative floating-point value.
void forward_base(COUNT m, UTEXT* p, int n, bool& descending) {
    switch (m) {
    case SEGMODE_UNSIGNED:
    case SEGMODE_SERIAL:
        reverse(p, n);
        break;
    case SEGMODE_UPPER:
    case SEGMODE_FIELD_UPPER:
        upper(p, n);
        break;
    case SEGMODE_SIGNED:
        reverse(p, n);
        if (n > 0) p[0] ^= 0x80;
        break;
    case SEGMODE_FLOAT:
        reverse(p, n);
        if (n > 0) {
            if (p[0] & 0x80) descending = !descending;
            else p[0] |= 0x80;
        }
        break;
    case SEGMODE_DECIMAL:
        decimal_normalise(p, n);
        break;
    default:
        break;
    }
}

void backward_base(COUNT m, UTEXT* p, int n, bool& descending) {
    switch (m) {
    case SEGMODE_UNSIGNED:
    case SEGMODE_SERIAL:
        reverse(p, n);
        break;
    case SEGMODE_SIGNED:
        if (n > 0) p[0] ^= 0x80;
        reverse(p, n);
        break;
    case SEGMODE_FLOAT:
        if (n > 0) {
            if (p[0] & 0x80) p[0] &= 0x7F;
            else descending = !descending;
        }
        reverse(p, n);
        break;
    case SEGMODE_DECIMAL:
        decimal_normalise(p, n);
        break;
    default:
        break;
    }
}

// The base mode of a segment (a schema segment takes its field's), or -1
// with the error in uerr_cod.
COUNT segment_base_mode(COUNT spos, COUNT mod, const UTEXT* schema, UCOUNT schlen) {
    COUNT m = mod & SEGMODE_MASK;
    if (unsupported_mode(m)) {
        uerr(isam_code::bad_segment_mode);
        return -1;
    }
    if (m >= SEGMODE_SCHEMA && m <= SEGMODE_SCHEMA_PAD_UPPER) {
        COUNT err = 0;
        m = schema_mode(spos, m, SchemaView(schema, schlen), err);
        if (m < 0) uerr(err);
    }
    return m;
}

}  // namespace

COUNT cttseg(COUNT spos, COUNT mod, COUNT slen, UTEXT* tarptr, const COUNT* aq,
             const UTEXT* schema, UCOUNT schlen) {
    COUNT m = segment_base_mode(spos, mod, schema, schlen);
    if (m < 0) return uerr_cod;
    if (slen <= 0) return 0;
    bool descending = (mod & SEGMODE_DESCENDING) != 0;
    forward_base(m, tarptr, slen, descending);
    if ((mod & SEGMODE_ALTSEQ) && aq != nullptr)
        for (int i = 0; i < slen; ++i) tarptr[i] = static_cast<UTEXT>(aq[tarptr[i]] & 0xFF);
    if (descending) invert(tarptr, slen);
    return 0;
}

// The inverse as far as the modes allow.  The descending inversion that the
// segment's flag asked for is undone first, so that the sign bit of modes 8
// and 9 is read as it was stored before the inversion; the alternate
// sequence cannot be undone.
COUNT ctuseg(COUNT spos, COUNT mod, COUNT slen, UTEXT* tarptr, const COUNT* /*aq*/,
             const UTEXT* schema, UCOUNT schlen) {
    COUNT m = segment_base_mode(spos, mod, schema, schlen);
    if (m < 0) return uerr_cod;
    if (slen <= 0) return 0;
    if (mod & SEGMODE_DESCENDING) invert(tarptr, slen);
    bool negative = false;
    backward_base(m, tarptr, slen, negative);
    if (negative) invert(tarptr, slen);
    return 0;
}

COUNT ctasskey(COUNT keyno, const void* recptr, TEXT* txt, VRLEN datlen) {
    if (txt == nullptr || recptr == nullptr || keyno < 0 || keyno >= ct_mxfil ||
        !isam_in_map(keyno)) {
        ierr(isam_code::bad_key_number, keyno);
        return 0;
    }
    COUNT datno = ctis1[keyno].s1ct_rvmap;
    CTFILE* dnum = tstfnm(datno);
    if (dnum == nullptr) {
        ierr(uerr_cod, datno);
        return 0;
    }
    SchemaView sch = schema_of(dnum);
    UTEXT delimiter = sch.present() ? sch.delimiter() : DEFAULT_DELIMITER;
    UTEXT pad = sch.present() ? sch.pad() : DEFAULT_PAD;
    if (datlen <= 0) {
        ierr(isam_code::short_record, keyno);
        return 0;
    }
    RecordView rec{static_cast<const UTEXT*>(recptr), datlen, delimiter};
    UTEXT* out = reinterpret_cast<UTEXT*>(txt);

    int keylen = 0;
    for (int i = 0; i < ISAM_MAX_SEGMENTS; ++i) {
        const CTIS2& sg = ctis2[keyno][i];
        if (sg.s2ct_sgpos == -1) break;
        int slen = sg.s2ct_sglen;
        if (slen < 0 || keylen + slen > ISAM_KEY_BUFFER) {
            ierr(isam_code::short_record, keyno);
            return 0;
        }
        COUNT m = sg.s2ct_sgmod & SEGMODE_MASK;
        COUNT err = 0;
        COUNT errfile = keyno;
        if (m == SEGMODE_FIELD || m == SEGMODE_FIELD_UPPER) {
            err = delimited_segment(rec, dnum->reclen, sg.s2ct_sgpos, slen, pad, out + keylen);
        } else if (m >= SEGMODE_SCHEMA && m <= SEGMODE_SCHEMA_PAD_UPPER) {
            err = schema_segment(rec, sch, sg.s2ct_sgpos, slen, m, pad, out + keylen, errfile,
                                 keyno, datno);
        } else if (!plain_bytes(rec, sg.s2ct_sgpos, slen, out + keylen)) {
            err = isam_code::short_record;
        }
        if (err != 0) {
            ierr(err, errfile);
            return 0;
        }
        keylen += slen;
    }

    if (ctis1[keyno].s1ct_nlkey == 1) {
        UTEXT empty = static_cast<UTEXT>(ctis1[keyno].s1ct_nlchr);
        bool all_empty = true;
        for (int i = 0; i < keylen && all_empty; ++i) all_empty = out[i] == empty;
        if (all_empty) return 0;
    }
    return static_cast<COUNT>(keylen);
}

namespace {

// Transforms the segments of keyno in place (forward or back); 0 or the
// segment's error.
COUNT transform_segments(COUNT keyno, UTEXT* key, const CTFILE* knum, const CTFILE* dnum,
                         bool forward, int& keylen) {
    const COUNT* aq = knum->altseq;
    keylen = 0;
    for (int i = 0; i < ISAM_MAX_SEGMENTS; ++i) {
        const CTIS2& sg = ctis2[keyno][i];
        if (sg.s2ct_sgpos == -1) break;
        if (sg.s2ct_sglen < 0 || keylen + sg.s2ct_sglen > ISAM_KEY_BUFFER)
            return uerr(isam_code::short_record);
        COUNT err = forward ? cttseg(sg.s2ct_sgpos, sg.s2ct_sgmod, sg.s2ct_sglen, key + keylen,
                                     aq, dnum->schema, dnum->schlen)
                            : ctuseg(sg.s2ct_sgpos, sg.s2ct_sgmod, sg.s2ct_sglen, key + keylen,
                                     aq, dnum->schema, dnum->schlen);
        if (err != 0) return err;
        keylen += sg.s2ct_sglen;
    }
    return 0;
}

void put_position_msb(UTEXT* p, LONG pntr) {
    ULONG v = static_cast<ULONG>(pntr);
    p[0] = static_cast<UTEXT>(v >> 24);
    p[1] = static_cast<UTEXT>(v >> 16);
    p[2] = static_cast<UTEXT>(v >> 8);
    p[3] = static_cast<UTEXT>(v);
}

// The index and data file of a key number for transformation, or null with
// isam_err 80.
bool transform_files(COUNT keyno, const void* tarptr, CTFILE*& knum, CTFILE*& dnum) {
    if (tarptr == nullptr || keyno < 0 || keyno >= ct_mxfil || !isam_in_map(keyno)) {
        ierr(isam_code::bad_key_number, keyno);
        return false;
    }
    COUNT datno = ctis1[keyno].s1ct_rvmap;
    dnum = datno >= 0 ? tstfnm(datno) : nullptr;
    knum = dnum != nullptr ? tstfnm(keyno) : nullptr;
    if (dnum == nullptr || knum == nullptr) {
        ierr(isam_code::bad_key_number, keyno);
        return false;
    }
    return true;
}

}  // namespace

// The key is built in a local buffer and exactly the index's key length is
// handed to txt, so a description whose segments are longer than the index
// file's key (a file set opened with another layout) never writes past the
// caller's key buffer.
COUNT frmkey(COUNT keyno, const void* recptr, TEXT* txt, LONG pntr, VRLEN datlen) {
    UTEXT key[ISAM_KEY_BUFFER + 4];
    std::memset(key, 0, sizeof key);
    COUNT len = ctasskey(keyno, recptr, reinterpret_cast<TEXT*>(key), datlen);
    if (txt == nullptr) return 0;
    CTFILE* knum = isam_in_map(keyno) && keyno < ct_mxfil ? tstfnm(keyno) : nullptr;
    int out_len = knum != nullptr ? knum->length : len;
    if (out_len > ISAM_KEY_BUFFER) out_len = ISAM_KEY_BUFFER;
    if (len != 0) {
        CTFILE* dnum = knum != nullptr ? tstfnm(ctis1[keyno].s1ct_rvmap) : nullptr;
        if (knum == nullptr || dnum == nullptr) {
            ierr(uerr_cod, keyno);
        } else {
            int keylen = 0;
            COUNT err = transform_segments(keyno, key, knum, dnum, true, keylen);
            if (err != 0) ierr(err, keyno);
            else if (knum->autodup) put_position_msb(key + len, pntr);
        }
    }
    if (out_len > 0) std::memcpy(txt, key, static_cast<size_t>(out_len));
    return len;
}

TEXT* ctputk(COUNT keyno, const void* recptr, LONG pntr, NINT mode, VRLEN datlen) {
    CTFILE* knum = tstfnm(keyno);
    if (knum == nullptr || knum->keyp == nullptr) return nullptr;
    TEXT* buf = mode == 0 ? knum->keyp : knum->keyt;
    UCOUNT& flag = mode == 0 ? knum->plen : knum->tlen;
    COUNT before = isam_err;
    isam_err = 0;
    COUNT len = frmkey(keyno, recptr, buf, pntr, datlen);
    bool failed = isam_err != 0;
    flag = len != 0 && !failed ? 1 : 0;
    if (!failed) isam_err = before;
    return flag ? buf : nullptr;
}

void* i2TFRMKEY(COUNT keyno, void* tarptr, LONG pntr, NINT usepntr) {
    CTFILE* knum = nullptr;
    CTFILE* dnum = nullptr;
    if (!transform_files(keyno, tarptr, knum, dnum)) return nullptr;
    UTEXT* key = static_cast<UTEXT*>(tarptr);
    int keylen = 0;
    COUNT err = transform_segments(keyno, key, knum, dnum, true, keylen);
    if (err != 0) {
        ierr(err, keyno);
        return nullptr;
    }
    if (usepntr != 0 && knum->autodup && keylen + 4 <= ISAM_KEY_BUFFER)
        put_position_msb(key + keylen, pntr);
    uerr_cod = 0;
    isam_err = 0;
    return tarptr;
}

void* TFRMKEY(COUNT keyno, void* tarptr) { return i2TFRMKEY(keyno, tarptr, 0, 1); }

void* uTFRMKEY(COUNT keyno, void* tarptr) {
    CTFILE* knum = nullptr;
    CTFILE* dnum = nullptr;
    if (!transform_files(keyno, tarptr, knum, dnum)) return nullptr;
    int keylen = 0;
    COUNT err = transform_segments(keyno, static_cast<UTEXT*>(tarptr), knum, dnum, false, keylen);
    if (err != 0) {
        ierr(err, keyno);
        return nullptr;
    }
    uerr_cod = 0;
    isam_err = 0;
    return tarptr;
}

COUNT chkvfin(COUNT datno, COUNT k, COUNT slen) {
    CTFILE* dnum = tstfnm(datno);
    SchemaView sch = schema_of(dnum);
    if (!sch.present()) {
        ierr(isam_code::no_schema, datno);
        return -isam_code::no_schema;
    }
    if (k < 0 || k >= sch.field_count()) {
        ierr(isam_code::schema_field, datno);
        return -isam_code::schema_field;
    }
    LONG sum = 0;
    SchemaView::Field fd{};
    for (COUNT f = 0; f < k; ++f) {
        if (!sch.field(f, fd)) {
            ierr(isam_code::schema_field, datno);
            return -isam_code::schema_field;
        }
        if (fd.kind == KIND_STRING || fd.kind == KIND_COUNT1 || fd.kind == KIND_COUNT2 ||
            fd.kind == KIND_COUNT4)
            return 1;
        sum += fd.len;
    }
    return sum + slen > dnum->reclen ? 1 : 0;
}

COUNT ctgetseginfo(COUNT keyno, COUNT segno, COUNT mode) {
    if (!isam_in_map(keyno) || segno < 0 || segno >= ISAM_MAX_SEGMENTS) return -1;
    const CTIS2& sg = ctis2[keyno][segno];
    switch (mode) {
    case 1: return sg.s2ct_sglen;
    case 2: return sg.s2ct_sgmod;
    case 3: return sg.s2ct_sgpos;
    default: return -1;
    }
}

void ctlfsegput(COUNT keyno, COUNT segno, COUNT pos, COUNT len, COUNT mod) {
    if (!isam_in_map(keyno) || segno >= ISAM_MAX_SEGMENTS) return;
    if (segno < 0) {
        ctis1[keyno].s1ct_nlkey = pos;
        ctis1[keyno].s1ct_nlchr = static_cast<TEXT>(len);
        ctis1[keyno].s1ct_rvmap = mod;
        return;
    }
    ctis2[keyno][segno] = CTIS2{pos, len, mod};
}

const COUNT* ctlfsegget(COUNT keyno, COUNT numseg, const COUNT* /*paltseq*/) {
    if (isam_in_map(keyno) && numseg > 0 && numseg < ISAM_MAX_SEGMENTS)
        ctis2[keyno][numseg].s2ct_sgpos = -1;
    return nullptr;
}

COUNT setfndval(const void* bufptr, VRLEN bufsiz) {
    if (bufptr != nullptr && bufsiz > 0) {
        VRLEN n = bufsiz < static_cast<VRLEN>(sizeof ct_fndval) ? bufsiz
                                                                : static_cast<VRLEN>(sizeof ct_fndval);
        std::memcpy(ct_fndval, bufptr, static_cast<size_t>(n));
    }
    return 0;
}
