// Little-endian field access for the engine's stored formats.
//
// Every stored layout is encoded and decoded field by field through these
// helpers, at explicit offsets, so that no structure is ever read or written
// as a memory image.
#pragma once

#include "engine/engine.h"

#include <cstddef>
#include <cstdint>

namespace le {

inline uint16_t get_u16(const UTEXT* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t get_u32(const UTEXT* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline COUNT get_count(const UTEXT* p) { return static_cast<COUNT>(get_u16(p)); }
inline LONG get_long(const UTEXT* p) { return static_cast<LONG>(get_u32(p)); }

inline void put_u16(UTEXT* p, uint16_t v) {
    p[0] = static_cast<UTEXT>(v & 0xFF);
    p[1] = static_cast<UTEXT>(v >> 8);
}
inline void put_u32(UTEXT* p, uint32_t v) {
    p[0] = static_cast<UTEXT>(v & 0xFF);
    p[1] = static_cast<UTEXT>((v >> 8) & 0xFF);
    p[2] = static_cast<UTEXT>((v >> 16) & 0xFF);
    p[3] = static_cast<UTEXT>(v >> 24);
}
inline void put_count(UTEXT* p, COUNT v) { put_u16(p, static_cast<uint16_t>(v)); }
inline void put_long(UTEXT* p, LONG v) { put_u32(p, static_cast<uint32_t>(v)); }

}  // namespace le
