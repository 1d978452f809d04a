// File-set descriptions and records shared by the ISAM tests: the editor's
// user hierarchy set (227-byte records, three indexes in one index file) and
// the report program's TRANS set (456-byte records, three indexes, two of
// them with duplicates, one with null keys).
#pragma once

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/tests/engine_reset.h"

namespace isamtest {

// Copies text into a zero-terminated field of `width` bytes at `off`.
inline void put_text(std::vector<char>& r, size_t off, size_t width, const std::string& text) {
    size_t n = text.size() < width - 1 ? text.size() : width - 1;
    std::memcpy(&r[off], text.data(), n);
    r[off + n] = 0;
}

// Initialisations of the two programs.
inline COUNT editor_init() { return INTISAM(12, 40, 4); }
inline COUNT report_init() { return INTISAM(3, 16, 8); }

// --- User hierarchy set -----------------------------------------------------
// name (1, 36), sequence (37, 6), description (43, 81), record type (124, 3),
// name field (131, 11), class (143, 1).
inline constexpr UCOUNT HIER_RECLEN = 227;
inline const ISEG hier_key1[] = {{1, 36, 0}, {37, 6, 0}, {131, 11, 0}};
inline const ISEG hier_key2[] = {{37, 6, 0}, {1, 36, 0}, {131, 11, 0}};
inline const ISEG hier_key3[] = {{1, 36, 0}, {124, 3, 0}, {143, 1, 0}, {37, 6, 0}, {131, 11, 0}};
inline const IIDX hier_idx[] = {
    {53, 0, 0, 0, 32, 3, hier_key1, "Ulkey", nullptr, nullptr, nullptr},
    {53, 0, 0, 0, 32, 3, hier_key2, "Ulkeyrev", nullptr, nullptr, nullptr},
    {57, 0, 0, 0, 32, 5, hier_key3, "Ulkeyseg", nullptr, nullptr, nullptr},
};

inline IFIL hierarchy_set(const char* path) {
    return IFIL{path, -1, HIER_RECLEN, 4096, 1, 3, 4096, 1, hier_idx, "U1st", "Ulast", -1};
}

// A hierarchy record: name, sequence number, record type, class, name field.
inline std::vector<char> hier_record(const std::string& name, int sequence,
                                     const char* type = "01", char klass = 'C',
                                     const std::string& field = "SEG") {
    std::vector<char> r(HIER_RECLEN, 0);
    put_text(r, 1, 36, name);
    put_text(r, 37, 6, std::to_string(100000 + sequence % 100000).substr(1));
    put_text(r, 43, 81, "record " + std::to_string(sequence) + " of " + name);
    put_text(r, 124, 3, type);
    put_text(r, 131, 11, field);
    r[143] = klass;
    return r;
}

// Key 1 of a hierarchy record (name, sequence, name field).
inline std::vector<char> hier_key1_of(const std::vector<char>& r) {
    std::vector<char> k(53);
    std::memcpy(&k[0], &r[1], 36);
    std::memcpy(&k[36], &r[37], 6);
    std::memcpy(&k[42], &r[131], 11);
    return k;
}

// --- TRANS set ---------------------------------------------------------------
inline constexpr UCOUNT TRANS_RECLEN = 456;
inline constexpr int TRANS_DATE = 337;
inline const ISEG trans_seg[] = {{337, 9, 0}, {346, 7, 0}, {1, 13, 0}, {16, 4, 0}, {20, 2, 0}};
inline const ISEG trans_seg2[] = {{85, 36, 0},  {121, 36, 0}, {22, 21, 0}, {157, 36, 0},
                                  {193, 36, 0}, {43, 21, 0},  {64, 21, 0}, {364, 2, 0}};
inline const ISEG trans_seg3[] = {{242, 21, 0}, {263, 31, 0}, {366, 2, 0},  {85, 36, 0},
                                  {121, 36, 0}, {157, 36, 0}, {193, 36, 0}, {353, 11, 0}};
inline const IIDX trans_idx[] = {
    {35, 0, 0, 0, 32, 5, trans_seg, "k_qztk1", nullptr, nullptr, nullptr},
    {213, 0, 1, 0, 32, 8, trans_seg2, "k_qztk2", nullptr, nullptr, nullptr},
    {213, 0, 1, 1, 32, 8, trans_seg3, "k_qztk3", nullptr, nullptr, nullptr},
};

inline IFIL trans_set(const char* path) {
    return IFIL{path, -2, TRANS_RECLEN, 4096, 1, 3, 4096, 1, trans_idx, "", "", -1};
}

// A TRANS record with a date ("YYYYMMDD"), a time, a control number and
// partner names; `partner` empty leaves the null-key index's fields blank.
inline std::vector<char> trans_record(const std::string& date, int n,
                                      const std::string& partner = "PARTNER") {
    std::vector<char> r(TRANS_RECLEN, 0);
    put_text(r, 1, 13, "CTL" + std::to_string(1000000000 + n % 1000000000).substr(1));
    int32_t v = n;
    std::memcpy(&r[16], &v, 4);
    r[20] = static_cast<char>(n & 0x7F);
    put_text(r, 22, 21, "SENDER" + std::to_string(n % 7));
    put_text(r, 85, 36, "GROUP" + std::to_string(n % 5));
    put_text(r, 121, 36, "DOC" + std::to_string(n));
    put_text(r, TRANS_DATE, 9, date);
    put_text(r, 346, 7, std::to_string(1000000 + n % 1000000).substr(1));
    // The null-key index (242/21, 263/31, 366/2 first) is all blanks with an
    // empty partner name.
    if (partner.empty()) {
        std::memset(&r[242], ' ', 21);
        std::memset(&r[263], ' ', 31);
        std::memset(&r[366], ' ', 2);
        std::memset(&r[85], ' ', 36);
        std::memset(&r[121], ' ', 36);
        std::memset(&r[157], ' ', 36);
        std::memset(&r[193], ' ', 36);
        std::memset(&r[353], ' ', 11);
    } else {
        put_text(r, 242, 21, partner);
        put_text(r, 263, 31, "NAME" + std::to_string(n));
    }
    return r;
}

}  // namespace isamtest
