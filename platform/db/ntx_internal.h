#pragma once
// Internal: small helpers the files of an index (ntx*.cpp) share. Not for other files.
#include <cstdint>
#include <string>
#include <string_view>

namespace vivuz::db::detail {

inline std::string upperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

inline std::string hexOff(uint32_t v) { return std::to_string(v); }

}  // namespace vivuz::db::detail
