// Definition blocks, alternate collating sequences and the key pad byte.
//
// Definition resource: type 0, number = kind (1 data file, 3 index file).
// Body (integers little-endian):
//
//   offset        size   field    meaning
//   0             4      restyp   resource type 0
//   4             4      resnum   kind (1 or 3)
//   8             8      resnam   "FC!DEF" and two zero bytes
//   16            4      reslen   bytes of the body in use: 280 plus the areas
//   20            4      restim   time of the last change, calendar seconds
//   24 + 8 x k    4      blkoff   block k (0..31): offset of its area in the body
//   28 + 8 x k    2      blklen   bytes reserved for it (a multiple of 8)
//   30 + 8 x k    2      blkutl   bytes in use, 0 = no block
//   280           ...    areas    each block's bytes at its blkoff
//
// A block that outgrows its area gets a new one at the end of the used part
// (the old area is abandoned).  A new resource gets a body of at least 2026
// bytes so that later blocks usually fit without moving the resource; the
// resource's body length may therefore exceed reslen.
//
// Alternate collating sequence of an index: block k (its member number) of
// kind 3 in the index file, 256 COUNT (512 bytes).

#include "engine/definitions.h"

#include "engine/filectl.h"
#include "engine/fileio.h"
#include "engine/le_codec.h"
#include "engine/memory.h"
#include "engine/resources.h"
#include "engine/schema.h"
#include "engine/seams.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr char kResourceName[8] = {'F', 'C', '!', 'D', 'E', 'F', 0, 0};
constexpr VRLEN kNameOffset = 8;
constexpr VRLEN kEntriesOffset = 24;
constexpr VRLEN kEntryBytes = 8;

// Stored description: index count at offset 12; the earlier layout's index
// records are 12 bytes shorter than today's.
constexpr VRLEN kIfilIndexCountOffset = 12;
constexpr VRLEN kIndexRecordGrowth = 12;
constexpr COUNT kMaxIndexes = 32;

SchemaStoredListener schema_listener = nullptr;

COUNT fail(COUNT code) { return uerr_cod = code; }

COUNT kind_of(const CTFILE* f) { return f->clstyp == CLASS_INDEX ? DEF_KIND_INDEX : DEF_KIND_DATA; }

// The definition resource of a kind as found in the file.
struct DefResource {
    LONG pos = 0;
    RESHDR hdr{};
    DefDirectory dir;
};

// Finds the definition resource: 0 (found), 408 (none) or another error;
// a directory that does not fit its body is damage (438).
COUNT find_def_resource(COUNT filno, COUNT kind, DefResource& res) {
    UTEXT key[RESOURCE_KEY_BYTES] = {};
    le::put_u32(key + 4, static_cast<uint32_t>(kind));
    UTEXT head[DEF_DIRECTORY_BYTES] = {};
    ResourcePlace place;
    const COUNT rc = ctfndres(filno, RES_TYPNUM, key, head, DEF_DIRECTORY_BYTES, place, false);
    if (rc && rc != RBUF_ERR) return rc;  // a body longer than the directory is the normal case
    if (!place.found) return fail(RNOT_ERR);
    res.pos = place.found;
    res.hdr = place.found_hdr;
    if (res.hdr.relen < DEF_DIRECTORY_BYTES) return fail(DNON_ERR);
    decode_def_directory(head, res.dir);
    if (check_def_directory(res.dir, res.hdr.relen)) return fail(DNON_ERR);
    return uerr_cod = 0;
}

// Reads block `number` of `kind` of file `filno` into `out` (resized to the
// block's length, which must not exceed `limit`).
COUNT read_block(COUNT filno, COUNT kind, COUNT number, VRLEN limit, std::vector<UTEXT>& out) {
    if (number < 0 || number >= DEF_BLOCKS) return fail(DNUM_ERR);
    DefResource res;
    if (COUNT rc = find_def_resource(filno, kind, res)) return rc;
    const DefBlockEntry& e = res.dir.blocks[number];
    if (e.blkutl > limit) return fail(DLEN_ERR);
    if (e.blkutl == 0) return fail(DNON_ERR);
    try {
        out.assign(e.blkutl, 0);
    } catch (const std::bad_alloc&) {
        return fail(DMEM_ERR);
    }
    return ctio(CTREAD, ctfcbhdr[filno], res.pos + RESOURCE_HEADER_BYTES + e.blkoff, out.data(), e.blkutl);
}

// Replaces the file's schema copy after block 1 of kind 1 was stored.  Only
// a block that is a schema is kept: the key assembly and the file queries
// walk the copy by its counts.
COUNT keep_schema_copy(CTFILE* f, const UTEXT* bytes, VRLEN length) {
    UTEXT* copy = nullptr;
    SchemaMap map;
    if (length > 0 && decode_schema(bytes, static_cast<size_t>(length), map) == 0) {
        copy = static_cast<UTEXT*>(ctgetmem(length));
        if (!copy) return fail(DMEM_ERR);
        std::memcpy(copy, bytes, static_cast<size_t>(length));
    }
    if (f->schema) ctputmem(f->schema);
    f->schema = copy;
    f->schlen = copy ? static_cast<UCOUNT>(length) : 0;
    return 0;
}

}  // namespace

void set_schema_stored_listener(SchemaStoredListener listener) { schema_listener = listener; }

void encode_def_directory(const DefDirectory& dir, UTEXT out[DEF_DIRECTORY_BYTES]) {
    std::memset(out, 0, DEF_DIRECTORY_BYTES);
    le::put_u32(out + 0, dir.restyp);
    le::put_u32(out + 4, dir.resnum);
    std::memcpy(out + kNameOffset, kResourceName, sizeof kResourceName);
    le::put_long(out + 16, dir.reslen);
    le::put_long(out + 20, dir.restim);
    for (COUNT k = 0; k < DEF_BLOCKS; ++k) {
        UTEXT* e = out + kEntriesOffset + kEntryBytes * k;
        le::put_long(e + 0, dir.blocks[k].blkoff);
        le::put_u16(e + 4, dir.blocks[k].blklen);
        le::put_u16(e + 6, dir.blocks[k].blkutl);
    }
}

void decode_def_directory(const UTEXT in[DEF_DIRECTORY_BYTES], DefDirectory& dir) {
    dir.restyp = le::get_u32(in + 0);
    dir.resnum = le::get_u32(in + 4);
    dir.reslen = le::get_long(in + 16);
    dir.restim = le::get_long(in + 20);
    for (COUNT k = 0; k < DEF_BLOCKS; ++k) {
        const UTEXT* e = in + kEntriesOffset + kEntryBytes * k;
        dir.blocks[k].blkoff = le::get_long(e + 0);
        dir.blocks[k].blklen = le::get_u16(e + 4);
        dir.blocks[k].blkutl = le::get_u16(e + 6);
    }
}

COUNT check_def_directory(const DefDirectory& dir, VRLEN body_length) {
    if (dir.reslen < DEF_DIRECTORY_BYTES || dir.reslen > body_length) return DNON_ERR;
    for (const DefBlockEntry& e : dir.blocks) {
        if (e.blklen == 0 && e.blkutl == 0) continue;
        if (e.blkutl > e.blklen || e.blkoff < DEF_DIRECTORY_BYTES || e.blkoff > dir.reslen ||
            e.blklen > dir.reslen - e.blkoff)
            return DNON_ERR;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Storing and reading blocks
// ---------------------------------------------------------------------------

COUNT SETDEFBLK(COUNT filno, const DEFDEF* request) {
    CTFILE* f = tstfnm(filno);
    if (!f) return uerr_cod;
    if (!request || request->ddeftyp != kind_of(f)) return fail(FMOD_ERR);
    if (request->ddefnum < 0 || request->ddefnum >= DEF_BLOCKS) return fail(DNUM_ERR);
    uerr_cod = 0;
    const COUNT kind = request->ddeftyp;
    const COUNT number = request->ddefnum;

    // 1. Length and reserve (at least the length, in multiples of 8).
    const VRLEN length = request->ddefptr ? request->ddeflen : 0;
    if (length < 0 || request->ddeftot > DEF_MAX_RESERVE || length > DEF_MAX_RESERVE) return fail(DLEN_ERR);
    const VRLEN reserve = (std::max(length, request->ddeftot) + 7) / 8 * 8;
    if (reserve > DEF_MAX_RESERVE) return fail(DLEN_ERR);

    // 2. The existing resource, if any.
    DefResource res;
    const COUNT found = find_def_resource(filno, kind, res);
    if (found && found != RNOT_ERR) return found;
    const bool exists = found == 0;

    // 3. Where the block goes and how long the body becomes.
    DefDirectory dir;
    VRLEN body_length;
    if (exists) {
        dir = res.dir;
        DefBlockEntry& e = dir.blocks[number];
        if (e.blklen < length) {
            e.blkoff = dir.reslen;
            e.blklen = static_cast<UCOUNT>(reserve);
            dir.reslen += reserve;
        }
        body_length = std::max(res.hdr.relen, dir.reslen);
    } else {
        dir.restyp = 0;
        dir.resnum = static_cast<ULONG>(kind);
        dir.reslen = DEF_DIRECTORY_BYTES + reserve;
        dir.blocks[number].blkoff = DEF_DIRECTORY_BYTES;
        dir.blocks[number].blklen = static_cast<UCOUNT>(reserve);
        body_length = std::max(dir.reslen, DEF_MIN_BODY);
    }
    dir.blocks[number].blkutl = static_cast<UCOUNT>(length);
    dir.restim = cttime();

    // 4. The new body: the old one (areas abandoned included), the block, the directory.
    std::vector<UTEXT> body;
    try {
        body.assign(static_cast<size_t>(body_length), 0);
    } catch (const std::bad_alloc&) {
        return fail(DMEM_ERR);
    }
    if (exists && ctio(CTREAD, f, res.pos + RESOURCE_HEADER_BYTES, body.data(), res.hdr.relen)) return uerr_cod;
    if (length > 0) std::memcpy(&body[static_cast<size_t>(dir.blocks[number].blkoff)], request->ddefptr,
                                static_cast<size_t>(length));
    encode_def_directory(dir, body.data());

    // 5. Store it.
    if (exists ? UPDRES(filno, body.data(), body_length) : ADDRES(filno, body.data(), body_length))
        return uerr_cod;

    // 6. A data file keeps a copy of its schema.
    if (kind == DEF_KIND_DATA && number == DEF_SCHEMA) {
        if (keep_schema_copy(f, static_cast<const UTEXT*>(request->ddefptr), length)) return uerr_cod;
        if (f->clstyp == CLASS_VARLEN && schema_listener) schema_listener(filno);
    }
    return uerr_cod = 0;
}

COUNT igetdefblk(COUNT filno, DEFDEF* request) {
    if (!request) return fail(DBUF_ERR);
    if (request->ddefnum < 0 || request->ddefnum >= DEF_BLOCKS) return fail(DNUM_ERR);
    if (!request->ddefptr) return fail(DBUF_ERR);
    if (!tstfnm(filno)) return uerr_cod;
    std::vector<UTEXT> bytes;
    if (read_block(filno, request->ddeftyp, request->ddefnum, std::max<VRLEN>(request->ddeflen, 0), bytes))
        return uerr_cod;
    std::memcpy(request->ddefptr, bytes.data(), bytes.size());
    return uerr_cod = 0;
}

COUNT GETDEFBLK(COUNT filno, DEFDEF* request) {
    uerr_cod = 0;
    return igetdefblk(filno, request);
}

COUNT read_definition_block(COUNT filno, COUNT kind, COUNT number, std::vector<UTEXT>& out) {
    uerr_cod = 0;
    if (!tstfnm(filno)) return uerr_cod;
    return read_block(filno, kind, number, DEF_MAX_RESERVE, out);
}

UTEXT* ctrdef(COUNT datno, UINT* length, COUNT number) {
    std::vector<UTEXT> bytes;
    if (read_definition_block(datno, DEF_KIND_DATA, number, bytes)) return nullptr;
    size_t size = bytes.size();
    if (number == DEF_IFIL && !(ctfcbhdr[datno]->defrel & 1)) {
        // Earlier layout: room to widen the 20-byte index records to 32.
        if (size < static_cast<size_t>(kIfilIndexCountOffset) + 2) return fail(DNON_ERR), nullptr;
        const COUNT indexes = le::get_count(bytes.data() + kIfilIndexCountOffset);
        if (indexes < 0 || indexes > kMaxIndexes) return fail(DNON_ERR), nullptr;
        size += static_cast<size_t>(kIndexRecordGrowth) * static_cast<size_t>(indexes);
    }
    auto* memory = static_cast<UTEXT*>(ctgetmem(static_cast<VRLEN>(size)));
    if (!memory) return fail(IMEM_ERR), nullptr;
    std::memcpy(memory, bytes.data(), bytes.size());
    if (length) *length = static_cast<UINT>(size);
    uerr_cod = 0;
    return memory;
}

// ---------------------------------------------------------------------------
// Alternate collating sequences
// ---------------------------------------------------------------------------

namespace {

// The index file's first member holds the definition blocks of all members.
COUNT altseq_host(const CTFILE* index) { return static_cast<COUNT>(index->filnum - index->kmem); }

COUNT read_altseq(const CTFILE* index, COUNT* table) {
    std::vector<UTEXT> bytes;
    if (read_block(altseq_host(index), DEF_KIND_INDEX, index->kmem, ALTSEQ_BYTES, bytes)) return uerr_cod;
    if (bytes.size() != static_cast<size_t>(ALTSEQ_BYTES)) return fail(DNON_ERR);
    for (int e = 0; e < 256; ++e) table[e] = le::get_count(&bytes[2 * static_cast<size_t>(e)]);
    return uerr_cod = 0;
}

}  // namespace

COUNT ctsetseq(CTFILE* index, const COUNT* table) {
    if (!index->altseq) {
        index->altseq = static_cast<COUNT*>(ctgetmem(ALTSEQ_BYTES));
        if (!index->altseq) return uerr_cod ? uerr_cod : fail(DMEM_ERR);
    }
    std::memcpy(index->altseq, table, ALTSEQ_BYTES);
    return 0;
}

COUNT SETALTSEQ(COUNT keyno, const COUNT* table) {
    uerr_cod = 0;
    CTFILE* f = tstfnm(keyno);
    if (!f) return uerr_cod;
    if (f->clstyp != CLASS_INDEX) return fail(FMOD_ERR);
    UTEXT bytes[ALTSEQ_BYTES];
    DEFDEF req{nullptr, 0, 0, f->kmem, DEF_KIND_INDEX};
    if (table) {
        for (int e = 0; e < 256; ++e) le::put_count(bytes + 2 * e, table[e]);
        req = DEFDEF{bytes, ALTSEQ_BYTES, ALTSEQ_BYTES, f->kmem, DEF_KIND_INDEX};
    }
    if (SETDEFBLK(altseq_host(f), &req)) return uerr_cod;
    if (table) return ctsetseq(f, table);
    ctputmemn(reinterpret_cast<void**>(&f->altseq));
    return uerr_cod = 0;
}

COUNT igetaltseq(COUNT keyno, COUNT* table) {
    CTFILE* f = tstfnm(keyno);
    if (!f) return uerr_cod;
    if (!table) return fail(DBUF_ERR);
    if (f->clstyp != CLASS_INDEX) return fail(FMOD_ERR);
    return read_altseq(f, table);
}

COUNT GETALTSEQ(COUNT keyno, COUNT* table) {
    uerr_cod = 0;
    return igetaltseq(keyno, table);
}

// ---------------------------------------------------------------------------
// Loading at open (called by the file level)
// ---------------------------------------------------------------------------

namespace {

bool means_none(COUNT rc) { return rc == RNON_ERR || rc == RNOT_ERR || rc == DNON_ERR; }

}  // namespace

COUNT load_alternate_sequence(CTFILE* index) {
    COUNT table[256];
    const COUNT rc = read_altseq(index, table);
    if (means_none(rc)) return uerr_cod = 0;
    if (rc) return rc;
    return ctsetseq(index, table);
}

COUNT load_record_schema(CTFILE* datafile) {
    std::vector<UTEXT> bytes;
    const COUNT rc = read_block(datafile->filnum, DEF_KIND_DATA, DEF_SCHEMA, DEF_MAX_RESERVE, bytes);
    // A damaged schema counts as a missing one: the file opens without it.
    if (means_none(rc)) return uerr_cod = 0;
    if (rc) return rc;
    return keep_schema_copy(datafile, bytes.data(), static_cast<VRLEN>(bytes.size()));
}

LONG schema_field_delimiter(const CTFILE* datafile) { return datafile->schema[2]; }
LONG schema_padding_byte(const CTFILE* datafile) { return datafile->schema[3]; }

// ---------------------------------------------------------------------------
// Pad byte and delimiter
// ---------------------------------------------------------------------------

COUNT SETVARBYTS(COUNT filno, const UTEXT* bytes) {
    uerr_cod = 0;
    CTFILE* f = tstfnm(filno);
    if (!f) return uerr_cod;
    if (!bytes) return fail(DBUF_ERR);
    if (f->clstyp == CLASS_INDEX) {
        f->keypad = bytes[0];
        if (wrthdr(f)) return uerr_cod;
        return mbsave(ctfcbhdr[altseq_host(f)]);
    }
    std::vector<UTEXT> schema;
    if (f->schema && f->schlen >= SCHEMA_HEADER_BYTES) {
        schema.assign(f->schema, f->schema + f->schlen);
    } else {
        // A schema of no fields that only carries the two bytes; its map
        // length is the 16 bytes it has.
        SchemaMap empty;
        schema = encode_schema(empty);
    }
    schema[2] = bytes[1];   // flddelm
    schema[3] = bytes[0];   // padding
    DEFDEF req{schema.data(), static_cast<VRLEN>(schema.size()), static_cast<VRLEN>(schema.size()), DEF_SCHEMA,
               DEF_KIND_DATA};
    return SETDEFBLK(filno, &req);
}
