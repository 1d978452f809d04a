// Record schemas.
//
// Stored schema, definition block 1 of kind 1 (integers little-endian):
//
//   offset  size     field
//   0       1        flavor    byte order and number format (2)
//   1       1        align     field alignment: 1, 2, 4 or 8 (1)
//   2       1        flddelm   delimiter byte of delimited fields (0x00)
//   3       1        padding   pad byte of key segments from delimited or counted fields (0x20)
//   4       4        maplen    length of this definition: 16 + 4 x blocks
//   8       4        nbrflds   number of fields
//   12      4        nbrblks   number of field blocks that follow
//   16      4 each   field block: 0 len (2), 2 kind (1), 3 repcnt (1);
//                    a block describes repcnt + 1 consecutive fields
//
// Stored field names, definition block 2 of kind 1: per field an entry of a
// length byte n followed by n - 1 bytes, the name and its zero (n = name
// length + 2); a field without a name is the single byte 1.  When no field
// has a name the block is empty.

#include "engine/schema.h"

#include "engine/definitions.h"
#include "engine/le_codec.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Longest field name whose entry length still fits its length byte.
constexpr size_t kMaxFieldName = 253;

// Fixed length of kinds 0..108, indexed by kind / 8.
constexpr LONG kKindLength[15] = {0, 1, 1, 1, 2, 2, 4, 4, 4, 4, 4, 4, 8, 10, 0};
// Bytes reversed on byte-order conversion, indexed by kind / 8.
constexpr UTEXT kKindFlavor[22] = {0, 0, 0, 0, 2, 2, 4, 4, 4, 4, 4, 4, 8, 0, 0, 8, 0, 0, 0, 0, 2, 4};

}  // namespace

COUNT decode_schema(const UTEXT* bytes, size_t len, SchemaMap& out) {
    if (!bytes || len < SCHEMA_HEADER_BYTES) return DNON_ERR;
    out.flavor = bytes[0];
    out.align = bytes[1];
    out.flddelm = bytes[2];
    out.padding = bytes[3];
    out.maplen = le::get_long(bytes + 4);
    out.nbrflds = le::get_long(bytes + 8);
    const LONG nbrblks = le::get_long(bytes + 12);
    if (out.nbrflds < 0 || nbrblks < 0) return DNON_ERR;
    if (static_cast<size_t>(nbrblks) > (len - SCHEMA_HEADER_BYTES) / SCHEMA_BLOCK_BYTES) return DNON_ERR;
    out.blocks.clear();
    out.blocks.reserve(static_cast<size_t>(nbrblks));
    for (LONG i = 0; i < nbrblks; ++i) {
        const UTEXT* b = bytes + SCHEMA_HEADER_BYTES + SCHEMA_BLOCK_BYTES * static_cast<size_t>(i);
        out.blocks.push_back(SchemaFieldBlock{le::get_u16(b), b[2], b[3]});
    }
    return 0;
}

std::vector<UTEXT> encode_schema(const SchemaMap& map) {
    std::vector<UTEXT> out(SCHEMA_HEADER_BYTES + SCHEMA_BLOCK_BYTES * map.blocks.size(), 0);
    out[0] = map.flavor;
    out[1] = map.align;
    out[2] = map.flddelm;
    out[3] = map.padding;
    le::put_long(&out[4], static_cast<LONG>(out.size()));
    le::put_long(&out[8], map.nbrflds);
    le::put_long(&out[12], static_cast<LONG>(map.blocks.size()));
    for (size_t i = 0; i < map.blocks.size(); ++i) {
        UTEXT* b = &out[SCHEMA_HEADER_BYTES + SCHEMA_BLOCK_BYTES * i];
        le::put_u16(b, map.blocks[i].len);
        b[2] = map.blocks[i].kind;
        b[3] = map.blocks[i].repcnt;
    }
    return out;
}

COUNT decode_field_names(const UTEXT* bytes, size_t len, std::vector<std::string>& names) {
    names.clear();
    size_t p = 0;
    while (p < len) {
        const size_t n = bytes[p];
        if (n == 0 || n > len - p) return DNON_ERR;
        if (n == 1) {
            names.emplace_back();
        } else {
            const UTEXT* text = bytes + p + 1;
            if (text[n - 2] != 0 || std::memchr(text, 0, n - 2)) return DNON_ERR;
            names.emplace_back(reinterpret_cast<const char*>(text), n - 2);
        }
        p += n;
    }
    return 0;
}

UCOUNT kind_fixed_length(UCOUNT kind) {
    if (kind > 108) return 0;
    return static_cast<UCOUNT>(kKindLength[kind / 8] & 0xFFFF);
}

UINT ctadjadr(UINT alignment, UINT fkind, UINT fadr) {
    const UINT m = fkind & 7;
    if (m == 0 || m == 2 || m == 4) return 0;
    const UINT s = m & (alignment - 1);
    if (s == 0) return 0;
    const UINT o = fadr & 15;
    return ((o + s) & ~s) - o;
}

COUNT ctadjfld(UINT fkind, UTEXT* tp) {
    const UINT idx = fkind / 8;
    if (idx >= sizeof kKindFlavor || kKindFlavor[idx] == 0 || !tp) return 0;
    std::reverse(tp, tp + kKindFlavor[idx]);
    return 1;
}

// ---------------------------------------------------------------------------
// Storing
// ---------------------------------------------------------------------------

COUNT schema_from_fields(const DATOBJ* doda, UCOUNT numfld, SchemaMap& map) {
    map = SchemaMap{};
    try {
        map.blocks.reserve(numfld);
    } catch (const std::bad_alloc&) {
        return DMEM_ERR;
    }
    map.nbrflds = numfld;
    for (UCOUNT i = 0; i < numfld; ++i) {
        const DATOBJ& d = doda[i];
        SchemaFieldBlock b{d.flen, static_cast<UTEXT>(d.ftype == 0 ? KIND_DELIMITED : d.ftype), 0};
        if (d.flen == 0) {
            if (d.ftype <= 108)
                b.len = kind_fixed_length(d.ftype);
            else if (d.ftype <= 145)
                return SLEN_ERR;
        }
        map.blocks.push_back(b);
    }
    return 0;
}

COUNT names_from_fields(const DATOBJ* doda, UCOUNT numfld, std::vector<UTEXT>& bytes) {
    bytes.clear();
    bool any_name = false;
    size_t total = 0;
    for (UCOUNT i = 0; i < numfld; ++i) {
        if (doda[i].fsymb) {
            const size_t n = std::strlen(doda[i].fsymb);
            // A longer name would not fit its one-byte entry length.
            if (n > kMaxFieldName) return SLEN_ERR;
            total += n + 2;
            any_name = true;
        } else {
            total += 1;
        }
    }
    if (!any_name) return 0;
    try {
        bytes.reserve(total);
    } catch (const std::bad_alloc&) {
        return DMEM_ERR;
    }
    for (UCOUNT i = 0; i < numfld; ++i) {
        if (!doda[i].fsymb) {
            bytes.push_back(1);
            continue;
        }
        const size_t n = std::strlen(doda[i].fsymb);
        bytes.push_back(static_cast<UTEXT>(n + 2));
        bytes.insert(bytes.end(), doda[i].fsymb, doda[i].fsymb + n);
        bytes.push_back(0);
    }
    return 0;
}

COUNT putdodas(COUNT datno, const DATOBJ* doda, UCOUNT numfld) {
    uerr_cod = 0;
    SchemaMap map;
    if (COUNT rc = schema_from_fields(doda, numfld, map)) return uerr_cod = rc;
    std::vector<UTEXT> bytes = encode_schema(map);
    DEFDEF req{bytes.data(), static_cast<VRLEN>(bytes.size()), static_cast<VRLEN>(bytes.size()), DEF_SCHEMA,
               DEF_KIND_DATA};
    return SETDEFBLK(datno, &req);
}

COUNT putdodan(COUNT datno, const DATOBJ* doda, UCOUNT numfld) {
    uerr_cod = 0;
    std::vector<UTEXT> bytes;
    if (COUNT rc = names_from_fields(doda, numfld, bytes)) return uerr_cod = rc;
    DEFDEF req{bytes.empty() ? nullptr : bytes.data(), static_cast<VRLEN>(bytes.size()),
               static_cast<VRLEN>(bytes.size()), DEF_NAMES, DEF_KIND_DATA};
    return SETDEFBLK(datno, &req);
}

COUNT PUTDODA(COUNT datno, const DATOBJ* doda, UCOUNT numfld) {
    if (putdodas(datno, doda, numfld)) return uerr_cod;
    return putdodan(datno, doda, numfld);
}

// ---------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------

VRLEN GETDODA(COUNT datno, VRLEN bufsiz, void* bufptr, COUNT mode) {
    uerr_cod = 0;
    mode = static_cast<COUNT>(mode & ~0x100);
    if (mode < SCHEMA_MAP || mode > SCHEMA_DODA) {
        uerr_cod = IUNK_ERR;
        return 0;
    }
    if (bufsiz < 0) bufsiz = 0;
    std::vector<UTEXT> schema, names;
    if (mode != SCHEMA_NAMES && read_definition_block(datno, DEF_KIND_DATA, DEF_SCHEMA, schema)) return 0;
    if (mode != SCHEMA_MAP && read_definition_block(datno, DEF_KIND_DATA, DEF_NAMES, names)) return 0;

    auto* out = static_cast<UTEXT*>(bufptr);
    if (mode != SCHEMA_DODA) {
        const size_t needed = schema.size() + names.size();
        if (out && needed <= static_cast<size_t>(bufsiz)) {
            if (!schema.empty()) std::memcpy(out, schema.data(), schema.size());
            if (!names.empty()) std::memcpy(out + schema.size(), names.data(), names.size());
        }
        return static_cast<VRLEN>(needed);
    }

    SchemaMap map;
    std::vector<std::string> name_list;
    if (decode_schema(schema.data(), schema.size(), map) ||
        decode_field_names(names.data(), names.size(), name_list)) {
        uerr_cod = DNON_ERR;
        return 0;
    }
    const size_t nfields = static_cast<size_t>(map.nbrflds);
    if (nfields == 0) return 0;
    // The array and the names behind it must be addressable as a VRLEN.
    if (nfields > 0x7FFFFFFF / sizeof(DATOBJ) - 1 ||
        (nfields + 1) * sizeof(DATOBJ) > static_cast<size_t>(0x7FFFFFFF) - names.size()) {
        uerr_cod = DNON_ERR;
        return 0;
    }
    const size_t array_bytes = (nfields + 1) * sizeof(DATOBJ);
    const size_t needed = array_bytes + names.size();
    if (out && bufsiz > 0) std::memset(out, 0, static_cast<size_t>(bufsiz));
    if (!out || needed > static_cast<size_t>(bufsiz)) return static_cast<VRLEN>(needed);

    // Check the walk before writing anything beyond the cleared buffer: every
    // field needs a block and every block a name entry.
    {
        size_t fields = 0, blocks = 0;
        while (fields < nfields && blocks < map.blocks.size()) fields += map.blocks[blocks++].repcnt + 1u;
        if (fields < nfields || blocks > name_list.size()) {
            uerr_cod = DNON_ERR;
            return 0;
        }
    }
    UTEXT* name_area = out + array_bytes;
    std::memcpy(name_area, names.data(), names.size());
    DATOBJ end{};
    end.fwhat = -1;
    std::memcpy(out + nfields * sizeof(DATOBJ), &end, sizeof end);

    size_t field = 0, name_pos = 0;
    UINT offset = 0;
    for (size_t b = 0; field < nfields; ++b) {
        const SchemaFieldBlock& block = map.blocks[b];
        const size_t entry = name_area[name_pos];
        const TEXT* name = entry > 1 ? reinterpret_cast<const TEXT*>(name_area + name_pos + 1) : nullptr;
        name_pos += entry;
        for (unsigned r = 0; r <= block.repcnt && field < nfields; ++r, ++field) {
            DATOBJ d{};
            if (r == 0) d.fsymb = name;
            d.ftype = block.kind;
            d.flen = block.len;
            offset += ctadjadr(map.align, block.kind, offset);
            d.fadr = reinterpret_cast<void*>(static_cast<uintptr_t>(offset));
            offset += block.len;
            std::memcpy(out + field * sizeof(DATOBJ), &d, sizeof d);
        }
    }
    return static_cast<VRLEN>(needed);
}
