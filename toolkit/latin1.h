// The toolkit's texts are 8-bit: every byte is one character, 128..255 as
// in ISO 8859-1 (the key codes of toolkit/gui.h follow the same rule).  The
// display and PDF libraries take UTF-8; these turn a text into that form.
#pragma once

#include <string>

namespace toolkit {

inline std::string latin1_to_utf8(const char* text, size_t length) {
  std::string out;
  out.reserve(length);
  for (size_t i = 0; i < length; ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

inline std::string latin1_to_utf8(const std::string& text) { return latin1_to_utf8(text.data(), text.size()); }

}  // namespace toolkit
