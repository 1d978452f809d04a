// Record schemas: the fields of a data file's records with their kinds and
// lengths (definition block 1 of kind 1) and the fields' names (block 2).
#pragma once

#include "engine/engine.h"

#include <cstddef>
#include <string>
#include <vector>

// Field kinds the engine treats specially.
constexpr UTEXT KIND_DELIMITED_ASCII = 144;   // ends at the delimiter
constexpr UTEXT KIND_DELIMITED = 146;         // ends at the delimiter (also kinds 171 and above)
constexpr UTEXT KIND_COUNT1_A = 152, KIND_COUNT1 = 154;   // 1-byte count, then the bytes
constexpr UTEXT KIND_COUNT2_A = 160, KIND_COUNT2 = 162;   // 2-byte count
constexpr UTEXT KIND_COUNT4_A = 168, KIND_COUNT4 = 170;   // 4-byte count

constexpr UTEXT SCHEMA_FLAVOR = 2;      // byte order and number format of this engine
constexpr UTEXT SCHEMA_ALIGN = 1;       // field alignment of this engine
constexpr UTEXT SCHEMA_DEFAULT_DELIMITER = 0x00;
constexpr UTEXT SCHEMA_DEFAULT_PAD = 0x20;
constexpr size_t SCHEMA_HEADER_BYTES = 16;
constexpr size_t SCHEMA_BLOCK_BYTES = 4;

// One field block: `repcnt` + 1 consecutive fields of one kind and length.
struct SchemaFieldBlock {
    UCOUNT len;
    UTEXT kind;
    UTEXT repcnt;
};

// A decoded schema.
struct SchemaMap {
    UTEXT flavor = SCHEMA_FLAVOR;
    UTEXT align = SCHEMA_ALIGN;
    UTEXT flddelm = SCHEMA_DEFAULT_DELIMITER;
    UTEXT padding = SCHEMA_DEFAULT_PAD;
    LONG maplen = 0;
    LONG nbrflds = 0;
    std::vector<SchemaFieldBlock> blocks;
};

// Decodes a stored schema of `len` bytes; 0, or 438 when the header is
// short or the counts do not fit the bytes.
COUNT decode_schema(const UTEXT* bytes, size_t len, SchemaMap& out);
// Encodes a schema (maplen, nbrblks follow from the blocks).
std::vector<UTEXT> encode_schema(const SchemaMap& map);

// Decodes the names definition: one entry per field, a length byte n and
// n - 1 bytes (the name and its zero); n = 1 for a field without a name.
// 0, or 438 for an entry that does not fit or lacks its zero.
COUNT decode_field_names(const UTEXT* bytes, size_t len, std::vector<std::string>& names);

// Fixed length of a kind (kinds 0..108 through kind / 8), 0 for others.
UCOUNT kind_fixed_length(UCOUNT kind);

// The schema and the names definition of `numfld` field descriptions: 0,
// 432 (a kind that needs a length has none, or a name longer than 253
// characters) or 435.
COUNT schema_from_fields(const DATOBJ* doda, UCOUNT numfld, SchemaMap& map);
COUNT names_from_fields(const DATOBJ* doda, UCOUNT numfld, std::vector<UTEXT>& bytes);

COUNT putdodas(COUNT datno, const DATOBJ* doda, UCOUNT numfld);
COUNT putdodan(COUNT datno, const DATOBJ* doda, UCOUNT numfld);

// Bytes to add to offset `fadr` so that a field of kind `fkind` is aligned
// under the schema's `alignment`.
UINT ctadjadr(UINT alignment, UINT fkind, UINT fadr);
// Reverses the first bytes of a field of kind `fkind` at `tp` (byte-order
// conversion); 1 when it did, 0 when the kind needs nothing.
COUNT ctadjfld(UINT fkind, UTEXT* tp);
