#pragma once
// Internal: small helpers the files of an index (ntx*.cpp) share. Not for other files.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/text.h"

namespace vivuz::db::detail {

inline std::string hexOff(uint32_t v) { return std::to_string(v); }

}  // namespace vivuz::db::detail
