/*
 * Builds the bytes of a synthetic transaction record from nothing but a table number, a record
 * index and a seed. Each table has a list of fields, and make_record walks it in order, drawing
 * values from one Random stream: numbers are stored in binary by put_i32 and put_u16, while texts
 * come from text_of and are then emptied, filled or cut to fit. Because the fields share that
 * stream, adding, removing or reordering an entry or a draw changes the values after it. Nothing
 * is kept between calls, so records can be made in any order.
 */
#include "tools/trans_generator.h"

#include <cstdio>
#include <cstring>

#include "report/report_layouts.h"
#include "report/transaction_files.h"
#include "report/transaction_files.h"

namespace trans_gen {
namespace {

// What a field of a record holds.  The fields' meaning is the translator's;
// these kinds only make the contents look like what it writes.
enum class Kind {
    unique_id,  // control number made of the record's index (leads a unique key)
    date,       // YYYYMMDD
    time,       // HHMMSS
    int32,      // 32-bit signed, now and then at its limits
    uint16,     // 16-bit unsigned, now and then 0 or 65535
    partner_id,
    partner_name,
    control,    // 9-digit control number
    set_id,     // "850", "810", ...
    version,    // "004010", ...
    flag,       // one character
    file_name,
    reference,
    status,
    note,       // free text
};

// One entry of a table's list. A text of room 21 holds at most 20 characters, and room must be at
// least 1 because make_record subtracts one from it in unsigned arithmetic. For the two number
// kinds room is not consulted: the kind alone fixes the 4 or 2 bytes written.
struct Field {
    UCOUNT offset;
    UCOUNT room;  // bytes up to the next field (the text's zero byte included)
    Kind kind;
};

// Fields of each table (offset / room), in record order.
const Field trans_fields[] = {
    {1, 15, Kind::unique_id},     {16, 4, Kind::int32},       {20, 2, Kind::uint16},
    {22, 21, Kind::partner_id},   {43, 21, Kind::partner_id}, {64, 21, Kind::control},
    {85, 36, Kind::partner_name}, {121, 36, Kind::partner_name}, {157, 36, Kind::reference},
    {193, 36, Kind::reference},   {229, 13, Kind::control},   {242, 21, Kind::partner_id},
    {263, 31, Kind::file_name},   {294, 12, Kind::status},    {306, 31, Kind::file_name},
    {337, 9, Kind::date},         {346, 7, Kind::time},       {353, 11, Kind::control},
    {364, 2, Kind::flag},         {366, 2, Kind::flag},       {368, 2, Kind::uint16},
    {370, 2, Kind::flag},         {372, 2, Kind::flag},       {374, 2, Kind::flag},
    {376, 7, Kind::version},      {383, 73, Kind::note},
};
const Field ifgs_fields[] = {
    {1, 36, Kind::unique_id},     {37, 36, Kind::partner_name}, {73, 36, Kind::partner_name},
    {109, 36, Kind::reference},   {145, 5, Kind::set_id},       {150, 5, Kind::set_id},
    {155, 21, Kind::partner_id},  {176, 21, Kind::partner_id},  {197, 2, Kind::flag},
    {199, 2, Kind::flag},         {201, 9, Kind::date},         {210, 7, Kind::time},
    {217, 7, Kind::control},      {224, 7, Kind::control},      {231, 13, Kind::control},
    {244, 13, Kind::control},     {257, 21, Kind::partner_id},  {278, 31, Kind::file_name},
    {309, 7, Kind::version},      {316, 2, Kind::uint16},       {318, 2, Kind::flag},
    {320, 13, Kind::status},      {333, 5, Kind::set_id},       {338, 56, Kind::note},
};
// The unique number sits at offset 208 here, not at the start of the record as in the two lists
// above.
const Field fack_fields[] = {
    {1, 36, Kind::partner_name},  {37, 36, Kind::partner_name}, {73, 36, Kind::reference},
    {109, 36, Kind::reference},   {145, 21, Kind::partner_id},  {166, 21, Kind::partner_id},
    {187, 21, Kind::control},     {208, 16, Kind::unique_id},   {224, 4, Kind::int32},
    {228, 2, Kind::uint16},       {230, 9, Kind::date},         {239, 7, Kind::time},
    {246, 2, Kind::flag},         {248, 13, Kind::status},      {261, 21, Kind::partner_id},
    {282, 21, Kind::partner_id},  {303, 2, Kind::flag},         {305, 7, Kind::control},
    {312, 7, Kind::control},      {319, 7, Kind::control},      {326, 54, Kind::note},
};
const Field tack_fields[] = {
    {1, 36, Kind::partner_name},  {37, 36, Kind::partner_name}, {73, 36, Kind::reference},
    {109, 36, Kind::reference},   {145, 21, Kind::partner_id},  {166, 21, Kind::partner_id},
    {187, 21, Kind::control},     {208, 16, Kind::control},     {224, 4, Kind::int32},
    {228, 2, Kind::uint16},       {230, 9, Kind::date},         {239, 7, Kind::time},
    {246, 2, Kind::flag},         {248, 13, Kind::status},      {261, 21, Kind::partner_id},
    {282, 21, Kind::partner_id},  {303, 21, Kind::reference},   {324, 2, Kind::flag},
    {326, 4, Kind::set_id},       {330, 4, Kind::set_id},       {334, 7, Kind::version},
    {341, 5, Kind::control},      {346, 4, Kind::set_id},       {350, 3, Kind::flag},
    {353, 5, Kind::control},      {358, 4, Kind::set_id},       {362, 154, Kind::note},
};

struct TableFields {
    const Field* fields;
    std::size_t count;
};
// N is deduced from the array, so the count follows by itself when a list gains or loses an entry.
template <std::size_t N>
constexpr TableFields fields_of(const Field (&f)[N]) {
    return {f, N};
}
// Indexed by table number, so the order must agree with the numbering report_layout uses.
const TableFields table_fields[4] = {fields_of(trans_fields), fields_of(ifgs_fields),
                                     fields_of(fack_fields), fields_of(tack_fields)};

const char* const partner_names[] = {
    "ACME SUPPLY COMPANY",   "NORTHWIND TRADERS",  "GLOBAL FOODS INC",
    "BLUE RIVER LOGISTICS",  "MIDWEST STEEL CORP", "PACIFIC AUTO PARTS",
    "HARBOR FREIGHT LINES",  "SUMMIT RETAIL GROUP", "CONTOSO PHARMACEUTICALS",
    "EVERGREEN PAPER MILLS", "O'NEILL & SONS",     "ZENITH ELECTRONICS DISTRIBUTION",
};
const char* const partner_ids[] = {"ZZ:ACMESUPPLY", "01:0123456789", "08:9254110000",
                                   "ZZ:NORTHWIND",  "12:8005551212", "ZZ:GLOBALFOODS",
                                   "14:0073268795", "ZZ:SUMMIT-RTL", "01:987654321"};
const char* const set_ids[] = {"850", "810", "856", "997", "855", "820", "204", "214", "860"};
const char* const versions[] = {"004010", "003050", "005010", "003040", "D96A"};
const char* const statuses[] = {"ACCEPTED", "REJECTED", "PARTIAL", "PENDING", "SENT", "RECEIVED",
                                "ERROR"};
// The empty entry makes blank notes more frequent than the emptying in make_record alone would,
// and it is why the filling step there needs a substitute text.
const char* const notes[] = {
    "Purchase order acknowledged",
    "Syntax error in segment N1 element 04",
    "Duplicate interchange control number",
    "Functional group accepted with errors",
    "Re-sent after line failure",
    "",
};
// N is listed twice and so comes up twice as often as the other characters.
const char flags[] = "ARENPX01YN";

// Deterministic stream of pseudo-random numbers for one record.
struct Random {
    uint64_t state;
    // index * 4 + table is distinct for tables 0 to 3: index 5 gives 22 for table 2 and 23 for
    // table 3. The seed occupies the upper 32 bits, so different seeds start from different states
    // as long as that number fits in the lower 32.
    Random(int table, LONG index, uint32_t seed)
        : state((static_cast<uint64_t>(seed) << 32) ^ (static_cast<uint64_t>(index) * 4 + table) ^
                0x9E3779B97F4A7C15ull) {}
    // A SplitMix64 step: the state advances by a fixed odd constant and a mixed copy of it is
    // returned, cut to bits 16 to 47.
    uint32_t next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return static_cast<uint32_t>((z ^ (z >> 31)) >> 16);
    }
    // The result lies in 0 to n - 1; n must not be zero.
    uint32_t below(uint32_t n) { return next() % n; }
};

template <std::size_t N>
const char* pick(Random& r, const char* const (&list)[N]) {
    return list[r.below(N)];
}

// Low byte first whatever the host's byte order: 1000 is stored as E8 03.
void put_u16(unsigned char* at, uint16_t v) {
    at[0] = static_cast<unsigned char>(v);
    at[1] = static_cast<unsigned char>(v >> 8);
}
// Low byte first as well. The shifts work on the unsigned value, so negative numbers keep their
// two's complement bytes: -1 becomes four FF bytes.
void put_i32(unsigned char* at, int32_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(u >> (8 * i));
}

// The text of a field (before it is fitted to its room).
std::string text_of(Kind kind, Random& r, LONG index) {
    char buf[64];
    switch (kind) {
        case Kind::unique_id:
            // Zero padding makes byte order equal numeric order up to nine digits: index 42 gives
            // 000000042.
            std::snprintf(buf, sizeof buf, "%09d", static_cast<int>(index));
            return buf;
        case Kind::date:
            // Days stop at 28 so that the date exists in every month.
            std::snprintf(buf, sizeof buf, "%04u%02u%02u", 1992 + r.below(35), 1 + r.below(12),
                          1 + r.below(28));
            return buf;
        case Kind::time:
            std::snprintf(buf, sizeof buf, "%02u%02u%02u", r.below(24), r.below(60), r.below(60));
            return buf;
        case Kind::partner_id: return pick(r, partner_ids);
        case Kind::partner_name: return pick(r, partner_names);
        case Kind::control:
            std::snprintf(buf, sizeof buf, "%09u", r.below(1000000000u));
            return buf;
        case Kind::set_id: return pick(r, set_ids);
        case Kind::version: return pick(r, versions);
        // The array's terminating zero is left out of the draw.
        case Kind::flag: return std::string(1, flags[r.below(sizeof flags - 1)]);
        case Kind::file_name:
            std::snprintf(buf, sizeof buf, "/edi/%s/x%06u.edi", r.below(2) ? "in" : "out", r.below(1000000));
            return buf;
        case Kind::reference:
            std::snprintf(buf, sizeof buf, "PO-%04u-%06u", 1992 + r.below(35), r.below(1000000));
            return buf;
        case Kind::status: return pick(r, statuses);
        case Kind::note: return pick(r, notes);
        // make_record stores numbers itself before it would call this function; the cases are here
        // so that the switch names every kind.
        case Kind::int32:
        case Kind::uint16: break;
    }
    return {};
}

}  // namespace

// The table must be 0 to 3, as it indexes table_fields unchecked, and the layout's record length
// must cover the last field of the list: 383 + 73 = 456 bytes for table 0.
std::vector<unsigned char> make_record(int table, LONG index, uint32_t seed) {
    const ReportLayout& layout = report_layout(table);
    // Zeroing supplies the end of each text, the unused tail of its room, and byte 0, which no
    // field covers.
    std::vector<unsigned char> rec(layout.record_length, 0);
    Random r(table, index, seed);
    const TableFields& tf = table_fields[table];
    for (std::size_t i = 0; i < tf.count; ++i) {
        const Field& f = tf.fields[i];
        unsigned char* at = rec.data() + f.offset;
        if (f.kind == Kind::int32) {
            static const int32_t limits[] = {INT32_MIN, INT32_MAX, -1, 0};
            uint32_t roll = r.below(20);
            // Rolls 0 to 3 of 20 select a limit, so one number in five is an extreme; the others
            // are below 1000000.
            put_i32(at, roll < 4 ? limits[roll] : static_cast<int32_t>(r.below(1000000)));
            continue;
        }
        if (f.kind == Kind::uint16) {
            uint32_t roll = r.below(20);
            put_u16(at, roll == 0 ? 0 : roll == 1 ? 65535 : static_cast<uint16_t>(r.below(1000)));
            continue;
        }
        std::string text = text_of(f.kind, r, index);
        // These kinds skip the random emptying and filling, so dates and times stay well formed
        // and the unique number is kept.
        bool keyed = f.kind == Kind::unique_id || f.kind == Kind::date || f.kind == Kind::time;
        if (!keyed) {
            // One text in twelve is empty; one in twelve fills its room.
            uint32_t roll = r.below(12);
            if (roll == 0) text.clear();
            if (roll == 1) {
                // Doubling an empty text would never end, hence the X.
                std::string filled = text.empty() ? std::string("X") : text;
                while (filled.size() < f.room - 1u) filled += filled;
                text = filled;
            }
        } else if (f.kind == Kind::unique_id && r.below(8) == 0) {
            // The unique number leads; the rest of its room may be filled.
            text.append(f.room - 1u - std::min<std::size_t>(text.size(), f.room - 1u), 'Z');
        }
        // Cuts both overshoot from doubling and values longer than their field: 850 in room 5
        // doubles to 850850 and is stored as 8508, and a nine-digit control number in room 7 keeps
        // its first six digits.
        if (text.size() > f.room - 1u) text.resize(f.room - 1u);
        std::memcpy(at, text.data(), text.size());  // the zero byte follows (the record is zeroed)
    }
    return rec;
}

// The comparison is exact, including case.
int table_of_name(const std::string& name) {
    for (int t = 0; t < 4; ++t)
        if (name == report_layout(t).table) return t;
    return -1;
}

}  // namespace trans_gen
