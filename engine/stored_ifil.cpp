// Stored file-set description codec.
//
// Stored image (integers little-endian; "slot" = 4 bytes that are 0 when the
// description's pointer is null and 1 otherwise):
//
//   offset  size          content
//   0       4             pfilnam slot
//   4       2             dfilno
//   6       2             dreclen
//   8       2             dxtdsiz
//   10      2             dfilmod
//   12      2             dnumidx
//   14      2             ixtdsiz
//   16      2             ifilmod
//   18      4             ix slot
//   22      4             rfstfld slot
//   26      4             rlstfld slot
//   30      2             tfilno
//   32      4             zero
//   36      32 x dnumidx  index records:
//                           0 ikeylen, 2 ikeytyp, 4 ikeydup, 6 inulkey,
//                           8 iempchr, 10 inumseg (2 each),
//                           12 seg, 16 ridxnam, 20 aidxnam, 24 altseq,
//                           28 pvbyte (slots)
//                         (earlier layout, defrel bit 0 clear: 20-byte records
//                          ending after the ridxnam slot)
//   then    6 x sum(inumseg)  segments of index 0, 1, ...:
//                           0 soffset, 2 slength, 4 segmode
//   then    n + 1         pfilnam and its zero
//   then    64            rfstfld (at most 63 characters, zero-filled; all zero when null)
//   then    64            rlstfld (likewise)
//   then    per index     ridxnam + zero   if its slot is set
//                         aidxnam + zero   if its slot is set
//                         512              altseq, 256 COUNT, if its slot is set
//                         4                pvbyte and three zeros, if its slot is set
//   then    8             data file extension used (at most 7 characters, zero-filled)
//   then    8             index file extension used (likewise)

#include "engine/stored_ifil.h"

#include "engine/definitions.h"
#include "engine/filectl.h"
#include "engine/isam.h"
#include "engine/le_codec.h"
#include "engine/memory.h"
#include "engine/resources.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// The fixed part's size is also the offset of the first index record: the encoder starts its
// running offset here, and the decoder starts its reader here.
constexpr VRLEN kFixedPart = 36;
constexpr VRLEN kIndexRecord = 32;
// An earlier record has the same first 20 bytes as a wide one: six 2-byte numbers, the seg slot
// and the ridxnam slot (12 + 4 + 4). That is why both layouts can be read with the same offsets up
// to there.
constexpr VRLEN kOldIndexRecord = 20;
constexpr VRLEN kSegmentRecord = 6;
constexpr VRLEN kFieldNameArea = 64;
constexpr VRLEN kExtensionArea = 8;
constexpr VRLEN kAltseqBytes = 512;
constexpr VRLEN kPadByteArea = 4;
// Both limits bound counts read from an image before they size an allocation: at most 32 x 12 =
// 384 segments, or 2304 bytes of them.
constexpr COUNT kMaxIndexes = 32;
constexpr COUNT kMaxSegments = 12;

// The pointer's value never reaches the image, only whether it was null; the decoder tests its
// slots for nonzero.
uint32_t slot(const void* p) { return p ? 1u : 0u; }

// The count includes the terminating zero, so "abc" takes 4 bytes. The text must not be null.
VRLEN text_bytes(const TEXT* t) { return static_cast<VRLEN>(std::strlen(t)) + 1; }

// Copies at most `area` - 1 characters of `text` and zero-fills the area.
void put_text_area(UTEXT* dst, const TEXT* text, size_t area) {
    // Clearing first and copying at most area - 1 characters keeps the last byte zero, which
    // take_text_area needs to find an end. A 9-character extension in an 8-byte area is cut to 7
    // characters and its zero.
    std::memset(dst, 0, area);
    if (text) std::memcpy(dst, text, std::min(std::strlen(text), area - 1));
}

}  // namespace

// Adds up exactly what cptifil writes, and cptifil relies on the sum for its bounds. An item added
// to the image must be added here, in cptifil and in makifil, at the same place in the order.
// Example: one index with one segment, the file name "cust" and no optional items take 36 + 32 + 5
// + 128 + 16 + 6 = 223 bytes.
VRLEN stored_ifil_size(const IFIL* ifilp) {
    if (!ifilp || !ifilp->pfilnam || ifilp->dnumidx < 0) return -1;
    if (ifilp->dnumidx > 0 && !ifilp->ix) return -1;
    // The sum is kept in 64 bits so that it can be compared with the 31-bit limit below before it
    // is narrowed to the result type.
    int64_t size = kFixedPart + int64_t{kIndexRecord} * ifilp->dnumidx + text_bytes(ifilp->pfilnam) +
                   2 * kFieldNameArea + 2 * kExtensionArea;
    for (COUNT i = 0; i < ifilp->dnumidx; ++i) {
        const IIDX& x = ifilp->ix[i];
        // An index with no segments still needs a non-null seg pointer; a count of 0 is accepted,
        // a null pointer is not.
        if (!x.seg || x.inumseg < 0 || x.inumseg > kMaxSegments) return -1;
        if (x.ridxnam) size += text_bytes(x.ridxnam);
        if (x.aidxnam) size += text_bytes(x.aidxnam);
        if (x.altseq) size += kAltseqBytes;
        if (x.pvbyte) size += kPadByteArea;
        size += int64_t{kSegmentRecord} * x.inumseg;
    }
    if (size > 0x7FFFFFFF) return -1;
    return static_cast<VRLEN>(size);
}

// Writes the image front to back in one buffer of precomputed size. The fixed part uses constant
// offsets; everything after it goes through the running offset p, so the order of the blocks below
// is the format itself.
COUNT cptifil(const IFIL* ifilp, std::vector<UTEXT>& image, const TEXT* dext, const TEXT* iext) {
    const VRLEN size = stored_ifil_size(ifilp);
    if (size < 0) return isam_err = IDSC_ERR;
    try {
        // The zero fill is part of the encoding: the reserved bytes 32 to 35 and the three bytes
        // after each padding byte are never written later.
        image.assign(static_cast<size_t>(size), 0);
    } catch (const std::bad_alloc&) {
        return isam_err = IMEM_ERR;
    }
    UTEXT* b = image.data();
    const IFIL& f = *ifilp;
    le::put_u32(b + 0, slot(f.pfilnam));
    le::put_count(b + 4, f.dfilno);
    le::put_u16(b + 6, f.dreclen);
    le::put_u16(b + 8, f.dxtdsiz);
    le::put_count(b + 10, f.dfilmod);
    le::put_count(b + 12, f.dnumidx);
    le::put_u16(b + 14, f.ixtdsiz);
    le::put_count(b + 16, f.ifilmod);
    le::put_u32(b + 18, slot(f.ix));
    le::put_u32(b + 22, slot(f.rfstfld));
    le::put_u32(b + 26, slot(f.rlstfld));
    le::put_count(b + 30, f.tfilno);
    // 32..35 stay zero.

    size_t p = kFixedPart;
    // p is advanced in the loop header and is not reset, so it ends at 36 + 32 x dnumidx, where
    // the segments begin. With two indexes the records lie at 36 and 68 and the segments start at
    // 100.
    for (COUNT i = 0; i < f.dnumidx; ++i, p += kIndexRecord) {
        const IIDX& x = f.ix[i];
        le::put_count(b + p + 0, x.ikeylen);
        le::put_count(b + p + 2, x.ikeytyp);
        le::put_count(b + p + 4, x.ikeydup);
        le::put_count(b + p + 6, x.inulkey);
        le::put_count(b + p + 8, x.iempchr);
        le::put_count(b + p + 10, x.inumseg);
        le::put_u32(b + p + 12, slot(x.seg));
        le::put_u32(b + p + 16, slot(x.ridxnam));
        le::put_u32(b + p + 20, slot(x.aidxnam));
        le::put_u32(b + p + 24, slot(x.altseq));
        le::put_u32(b + p + 28, slot(x.pvbyte));
    }
    // Segments need a pass of their own because the image holds all index records together before
    // the first segment; their owner is known only from the inumseg counts, in index order.
    for (COUNT i = 0; i < f.dnumidx; ++i) {
        const IIDX& x = f.ix[i];
        for (COUNT s = 0; s < x.inumseg; ++s, p += kSegmentRecord) {
            le::put_count(b + p + 0, x.seg[s].soffset);
            le::put_count(b + p + 2, x.seg[s].slength);
            le::put_count(b + p + 4, x.seg[s].segmode);
        }
    }
    const VRLEN name = text_bytes(f.pfilnam);
    std::memcpy(b + p, f.pfilnam, static_cast<size_t>(name));
    p += static_cast<size_t>(name);
    put_text_area(b + p, f.rfstfld, kFieldNameArea);
    p += kFieldNameArea;
    put_text_area(b + p, f.rlstfld, kFieldNameArea);
    p += kFieldNameArea;
    for (COUNT i = 0; i < f.dnumidx; ++i) {
        const IIDX& x = f.ix[i];
        // The order of this list is the order on disk: ridxnam, then aidxnam. A null name writes
        // nothing, and its zero slot tells the decoder to skip it.
        for (const TEXT* t : {x.ridxnam, x.aidxnam}) {
            if (!t) continue;
            const VRLEN n = text_bytes(t);
            std::memcpy(b + p, t, static_cast<size_t>(n));
            p += static_cast<size_t>(n);
        }
        if (x.altseq) {
            // Entries are written one by one through the codec, which fixes their byte order; 256
            // entries of 2 bytes fill the 512 bytes skipped next.
            for (int e = 0; e < 256; ++e) le::put_count(b + p + 2 * e, x.altseq[e]);
            p += kAltseqBytes;
        }
        if (x.pvbyte) {
            b[p] = *x.pvbyte;  // three zero bytes follow
            p += kPadByteArea;
        }
    }
    // Both extension areas are present even when dext or iext is null; they are then all zero and
    // decode as empty texts.
    put_text_area(b + p, dext, kExtensionArea);
    p += kExtensionArea;
    put_text_area(b + p, iext, kExtensionArea);
    return 0;
}

// ---------------------------------------------------------------------------
// Decoding
// ---------------------------------------------------------------------------

namespace {

// A bounded reader over the stored image: every take fails rather than
// stepping outside the image.
class ImageReader {
public:
    // pos must not exceed len, since the methods compute len_ - pos_ without a sign. makifil
    // ensures this by refusing images shorter than the fixed part before it builds the reader.
    ImageReader(const UTEXT* buf, size_t len, size_t pos) : buf_(buf), len_(len), pos_(pos) {}

    const UTEXT* take(size_t n) {
        // Comparing with the bytes left, rather than adding n to the position, cannot overflow. On
        // failure the position does not move.
        if (n > len_ - pos_) return nullptr;
        // The result points into the caller's image, so it is usable only while that buffer lives.
        const UTEXT* p = buf_ + pos_;
        pos_ += n;
        return p;
    }
    // A zero-terminated text; false when no zero lies inside the image.
    bool take_text(std::string& out) {
        // The search stops at the end of the image, so a text without its zero fails. On success
        // the position passes the zero too: "ab" advances it by 3.
        const void* z = std::memchr(buf_ + pos_, 0, len_ - pos_);
        if (!z) return false;
        const size_t n = static_cast<const UTEXT*>(z) - (buf_ + pos_);
        out.assign(reinterpret_cast<const char*>(buf_ + pos_), n);
        pos_ += n + 1;
        return true;
    }
    // A fixed area holding a zero-terminated text.
    bool take_text_area(size_t area, std::string& out) {
        // The whole area is consumed whatever the text's length, so the next item starts at a
        // fixed distance. An area without a zero is refused, which limits the text to area - 1
        // characters.
        const UTEXT* p = take(area);
        if (!p) return false;
        const void* z = std::memchr(p, 0, area);
        if (!z) return false;
        out.assign(reinterpret_cast<const char*>(p), static_cast<const UTEXT*>(z) - p);
        return true;
    }

private:
    const UTEXT* buf_;
    size_t len_;
    size_t pos_;
};

// Sets and returns the error in one step, so each failed check in makifil can leave with a single
// return.
COUNT damaged() { return uerr_cod = DNON_ERR; }

}  // namespace

// Points the public IFIL at the storage this object owns. It must run after all strings and
// vectors have their final contents, because a later assignment or growth could move them and
// leave these pointers dangling. The per-index vectors must all be as long as indexes_.
void StoredIfil::link() {
    ifil.pfilnam = file_name_.c_str();
    ifil.rfstfld = first_field_.present ? first_field_.text.c_str() : nullptr;
    ifil.rlstfld = last_field_.present ? last_field_.text.c_str() : nullptr;
    ifil.ix = indexes_.empty() ? nullptr : indexes_.data();
    size_t seg = 0;
    for (size_t i = 0; i < indexes_.size(); ++i) {
        IIDX& x = indexes_[i];
        // All segments share one vector, and each index gets the start of its own run. With counts
        // 2 and 3, index 0 points at element 0 and index 1 at element 2.
        x.seg = segments_.data() + seg;
        seg += static_cast<size_t>(x.inumseg);
        x.ridxnam = index_names_[i].present ? index_names_[i].text.c_str() : nullptr;
        x.aidxnam = index_files_[i].present ? index_files_[i].text.c_str() : nullptr;
        x.altseq = has_altseq_[i] ? altseqs_[i].data() : nullptr;
        x.pvbyte = has_pad_byte_[i] ? &pad_bytes_[i] : nullptr;
    }
}

// Decodes in the order cptifil writes: fixed part, index records, segments, file name, field
// names, the optional items of each index, extensions. Values go into the vectors and strings of
// `out` first; the pointers in its IFIL are set only by link() at the end, so a failed decode
// never reaches that step.
COUNT makifil(const UTEXT* buf, VRLEN rlen, LONG defwrd, StoredIfil& out) {
    uerr_cod = 0;
    if (!buf || rlen < kFixedPart) return damaged();
    const size_t len = static_cast<size_t>(rlen);
    const COUNT nidx = le::get_count(buf + 12);
    // The count is checked before anything is sized from it; a negative one would turn into a huge
    // size_t below.
    if (nidx < 0 || nidx > kMaxIndexes) return damaged();
    // ctrstdef sets this bit when it stores a description with 32-byte records, so the record
    // length comes from the file's header and not from the image.
    const bool wide = (defwrd & 1) != 0;
    const size_t record = wide ? kIndexRecord : kOldIndexRecord;

    try {
        IFIL& f = out.ifil;
        // Resetting the IFIL drops pointers from an earlier decode into the same object before the
        // storage behind them is replaced.
        f = IFIL{};
        f.dfilno = le::get_count(buf + 4);
        f.dreclen = le::get_u16(buf + 6);
        f.dxtdsiz = le::get_u16(buf + 8);
        f.dfilmod = le::get_count(buf + 10);
        f.dnumidx = nidx;
        f.ixtdsiz = le::get_u16(buf + 14);
        f.ifilmod = le::get_count(buf + 16);
        f.tfilno = le::get_count(buf + 30);

        ImageReader r(buf, len, kFixedPart);
        out.indexes_.assign(static_cast<size_t>(nidx), IIDX{});
        // Four entries per index, so index i starts at i * 4. The slots must be kept because the
        // items they announce come only after all segments and names. For 20-byte records the last
        // three stay 0, and those items are not looked for.
        std::vector<uint32_t> flags(static_cast<size_t>(nidx) * 4, 0);  // ridxnam, aidxnam, altseq, pvbyte
        size_t total_segments = 0;
        for (COUNT i = 0; i < nidx; ++i) {
            const UTEXT* p = r.take(record);
            if (!p) return damaged();
            IIDX& x = out.indexes_[static_cast<size_t>(i)];
            x.ikeylen = le::get_count(p + 0);
            x.ikeytyp = le::get_count(p + 2);
            x.ikeydup = le::get_count(p + 4);
            x.inulkey = le::get_count(p + 6);
            x.iempchr = le::get_count(p + 8);
            x.inumseg = le::get_count(p + 10);
            // Checked before it joins the total, which sizes the segment vector and counts the
            // reads that follow.
            if (x.inumseg < 0 || x.inumseg > kMaxSegments) return damaged();
            total_segments += static_cast<size_t>(x.inumseg);
            uint32_t* fl = &flags[static_cast<size_t>(i) * 4];
            fl[0] = le::get_u32(p + 16);
            if (wide) {
                fl[1] = le::get_u32(p + 20);
                fl[2] = le::get_u32(p + 24);
                fl[3] = le::get_u32(p + 28);
            }
        }
        // At least one element is allocated so that data() is not null even when no index has
        // segments; stored_ifil_size would refuse a null seg if the description were stored again.
        out.segments_.assign(std::max<size_t>(total_segments, 1), ISEG{});
        for (size_t s = 0; s < total_segments; ++s) {
            const UTEXT* p = r.take(kSegmentRecord);
            if (!p) return damaged();
            out.segments_[s] = ISEG{le::get_count(p), le::get_count(p + 2), le::get_count(p + 4)};
        }
        if (!r.take_text(out.file_name_)) return damaged();
        if (!r.take_text_area(kFieldNameArea, out.first_field_.text)) return damaged();
        if (!r.take_text_area(kFieldNameArea, out.last_field_.text)) return damaged();
        // Presence is taken from the text, not from the slots at 22 and 26, so an empty field name
        // comes back as a null pointer.
        out.first_field_.present = !out.first_field_.text.empty();
        out.last_field_.present = !out.last_field_.text.empty();

        // These vectors run parallel to indexes_ and are refilled on each decode, so no flag or
        // text from an earlier use of the object survives.
        out.index_names_.assign(static_cast<size_t>(nidx), {});
        out.index_files_.assign(static_cast<size_t>(nidx), {});
        out.altseqs_.assign(static_cast<size_t>(nidx), {});
        out.has_altseq_.assign(static_cast<size_t>(nidx), false);
        out.pad_bytes_.assign(static_cast<size_t>(nidx), 0);
        out.has_pad_byte_.assign(static_cast<size_t>(nidx), false);
        // The order of the four tests must match the order of writing: nothing in the image marks
        // where an item starts, so one skipped or misplaced item would shift all later reads.
        for (size_t i = 0; i < static_cast<size_t>(nidx); ++i) {
            const uint32_t* fl = &flags[i * 4];
            if (fl[0]) {
                out.index_names_[i].present = true;
                if (!r.take_text(out.index_names_[i].text)) return damaged();
            }
            if (fl[1]) {
                out.index_files_[i].present = true;
                if (!r.take_text(out.index_files_[i].text)) return damaged();
            }
            if (fl[2]) {
                const UTEXT* p = r.take(kAltseqBytes);
                if (!p) return damaged();
                for (int e = 0; e < 256; ++e) out.altseqs_[i][static_cast<size_t>(e)] = le::get_count(p + 2 * e);
                out.has_altseq_[i] = true;
            }
            if (fl[3]) {
                const UTEXT* p = r.take(kPadByteArea);
                if (!p) return damaged();
                out.pad_bytes_[i] = p[0];
                out.has_pad_byte_[i] = true;
            }
        }
        std::string ext;
        if (!r.take_text_area(kExtensionArea, ext)) return damaged();
        std::memset(out.data_extension, 0, sizeof out.data_extension);
        // take_text_area has limited the text to 7 characters, so the copy fits the 8-byte member
        // and leaves its last byte zero.
        std::memcpy(out.data_extension, ext.data(), ext.size());
        if (!r.take_text_area(kExtensionArea, ext)) return damaged();
        std::memset(out.index_extension, 0, sizeof out.index_extension);
        std::memcpy(out.index_extension, ext.data(), ext.size());
    } catch (const std::bad_alloc&) {
        return uerr_cod = IMEM_ERR;
    }
    // Reached only when every read succeeded and no storage will change any more.
    out.link();
    return 0;
}

// ---------------------------------------------------------------------------
// Native copy in one caller buffer
// ---------------------------------------------------------------------------

namespace {

// Rounds n up to a multiple of a, which must not be 0: 13 with 4 gives 16, and 16 stays 16.
constexpr size_t align_up(size_t n, size_t a) { return (n + a - 1) / a * a; }

// Walks the native layout once; with `base` null it only measures.
size_t lay_out_native(const IFIL& src, unsigned char* base) {
    // One walk serves both measuring and writing, so the two sizes cannot drift apart as long as p
    // advances outside the `if (base)` blocks. Aligned items come first: the IFIL, the index
    // array, then each index's segments and table. Texts and padding bytes need no alignment and
    // are packed at the end.
    size_t p = sizeof(IFIL);
    IFIL* f = nullptr;
    // A negative count or a missing index array is laid out as no indexes; the copied dnumidx
    // itself is left as it was.
    const size_t n = src.dnumidx > 0 && src.ix ? static_cast<size_t>(src.dnumidx) : 0;
    IIDX* ix = nullptr;
    p = align_up(p, alignof(IIDX));
    if (base) {
        // The structure copy brings over the source's pointers as well. Those to indexes,
        // segments, tables, padding bytes and texts are replaced below by addresses inside the
        // buffer, and null ones stay null.
        f = new (base) IFIL(src);
        ix = n ? reinterpret_cast<IIDX*>(base + p) : nullptr;
        f->ix = ix;
    }
    p += n * sizeof(IIDX);
    for (size_t i = 0; i < n; ++i) {
        const IIDX& x = src.ix[i];
        if (base) new (&ix[i]) IIDX(x);
        p = align_up(p, alignof(ISEG));
        const size_t segs = x.seg && x.inumseg > 0 ? static_cast<size_t>(x.inumseg) : 0;
        if (base) {
            auto* seg = reinterpret_cast<ISEG*>(base + p);
            if (segs) std::memcpy(seg, x.seg, segs * sizeof(ISEG));
            // An index with a seg pointer but no segments gets a non-null address with nothing
            // stored behind it, so null keeps its meaning of no array.
            ix[i].seg = x.seg ? seg : nullptr;
        }
        p += segs * sizeof(ISEG);
        if (x.altseq) {
            p = align_up(p, alignof(COUNT));
            if (base) {
                auto* table = reinterpret_cast<COUNT*>(base + p);
                std::memcpy(table, x.altseq, 256 * sizeof(COUNT));
                ix[i].altseq = table;
            }
            p += 256 * sizeof(COUNT);
        }
    }
    // Copies one text with its zero and redirects the pointer to the copy. When measuring, dst is
    // null and is not used; a null text takes no room.
    auto text = [&](const TEXT* t, const TEXT** dst) {
        if (!t) return;
        const size_t len = std::strlen(t) + 1;
        if (base) {
            std::memcpy(base + p, t, len);
            *dst = reinterpret_cast<const TEXT*>(base + p);
        }
        p += len;
    };
    text(src.pfilnam, base ? &f->pfilnam : nullptr);
    text(src.rfstfld, base ? &f->rfstfld : nullptr);
    text(src.rlstfld, base ? &f->rlstfld : nullptr);
    for (size_t i = 0; i < n; ++i) {
        const IIDX& x = src.ix[i];
        text(x.ridxnam, base ? &ix[i].ridxnam : nullptr);
        text(x.aidxnam, base ? &ix[i].aidxnam : nullptr);
        if (x.pvbyte) {
            if (base) {
                base[p] = *x.pvbyte;
                ix[i].pvbyte = base + p;
            }
            p += 1;
        }
    }
    return p;
}

}  // namespace

VRLEN native_ifil_size(const IFIL& source) {
    return static_cast<VRLEN>(lay_out_native(source, nullptr));
}

// Returns a copy whose indexes, segments, tables and texts all lie in the caller's buffer, so
// releasing the buffer releases them together. There is nothing to free separately.
IFIL* place_native_ifil(const IFIL& source, void* buffer, VRLEN bufsiz) {
    if (!buffer || bufsiz < 0) return nullptr;
    if (reinterpret_cast<uintptr_t>(buffer) % alignof(IFIL) != 0) return nullptr;
    // Measuring first means a buffer that is too small is left untouched.
    if (static_cast<size_t>(bufsiz) < lay_out_native(source, nullptr)) return nullptr;
    auto* base = static_cast<unsigned char*>(buffer);
    lay_out_native(source, base);
    return reinterpret_cast<IFIL*>(base);
}

// ---------------------------------------------------------------------------
// Storing a description in its data file
// ---------------------------------------------------------------------------

COUNT ctrstdef(COUNT datno, const IFIL* ip, const TEXT* dext, const TEXT* iext) {
    std::vector<UTEXT> image;
    // cptifil has already set isam_err; only the file number has to be added.
    if (cptifil(ip, image, dext, iext)) {
        isam_fil = datno;
        return isam_err;
    }
    DEFDEF req{image.data(), static_cast<VRLEN>(image.size()), static_cast<VRLEN>(image.size()), DEF_IFIL,
               DEF_KIND_DATA};
    isam_err = SETDEFBLK(datno, &req);
    if (isam_err) {
        isam_fil = datno;
        return isam_err;
    }
    CTFILE* f = ctfcbhdr[datno];
    // makifil reads the index records as 32 or 20 bytes long according to this bit. A file that
    // already has it needs no header write.
    if (!(f->defrel & 1)) {
        // The layout flag must reach the disk with the description it
        // describes, also for a file whose header is not rewritten at close.
        f->defrel |= 1;
        if (wrthdr(f)) {
            isam_fil = datno;
            // wrthdr leaves its code in uerr_cod, so it is carried over to the ISAM error here.
            return isam_err = uerr_cod;
        }
    }
    return 0;
}


// Opens the data file under a temporary file number, stores the description in it and closes it
// again. Failures before the open return directly; after it, control always passes through the
// close.
COUNT PUTIFILz(IFILBLK* piblk) {
    uerr_cod = 0;
    isam_err = 0;
    IFIL* ip = piblk ? piblk->ptr_ifil : nullptr;
    if (!ip) return ierr(IDSC_ERR, 0);
    const COUNT datno = filrng(-1, 0, ip->dfilmod);
    // A negative result carries the error code with its sign turned, so it is negated before it is
    // reported.
    if (datno < 0) return ierr(static_cast<COUNT>(-datno), 0);
    // makifil refuses more than 32 indexes, so a larger description is turned down before the file
    // is opened.
    if (ip->dnumidx > kMaxIndexes) return ierr(isam_code::too_many_indexes, 0);

    char iext[kExtensionArea] = {};
    char dext[kExtensionArea] = {};
    char name[CT_NAME_MAX_BUFFER + 1] = {};
    ctiflnam(piblk, nullptr, 1, iext);
    ctiflnam(piblk, name, 0, dext);
    // The caller's mode is kept except for the sharing and read-only bits, which are removed
    // because the description and possibly the header are written.
    const COUNT mode = static_cast<COUNT>((ip->dfilmod & ~(SHARED | READFIL)) | HOSTOPEN);
    if (OPNFILX(datno, name, mode, piblk->fileword)) return ierr(uerr_cod, 0);

    COUNT rc = 0;
    CTFILE* f = ctfcbhdr[datno];
    // Resources are enabled first when the file has none yet, and the description is stored only
    // if that succeeded.
    if (f->reshdr == 0) rc = ENARES(datno);
    if (rc == 0) rc = ctrstdef(datno, ip, dext, iext);
    CLSFIL(datno, f->flmode);  // the description's result is what counts
    return ierr(rc, 0);
}

// Wraps the separate arguments in a block that lives only for the duration of the call.
COUNT PUTIFILX(IFIL* ifilptr, const TEXT* dataextn, const TEXT* indxextn, const TEXT* fileword) {
    IFILBLK blk{};
    setifil(ifilptr, &blk, dataextn, indxextn, fileword, 0, nullptr);
    return PUTIFILz(&blk);
}

COUNT PUTIFIL(IFIL* ifilptr) { return PUTIFILX(ifilptr, nullptr, nullptr, nullptr); }
