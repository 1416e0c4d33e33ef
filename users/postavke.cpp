#include "users/postavke.h"

#include "platform/base/text.h"
#include "platform/maker/maker.h"

namespace vivuz {

std::optional<std::string> userSetting(const std::string& key) {
  std::string value = allTrim(setting(std::string("Lozinke/") + key));
  if (value.empty()) return std::nullopt;
  return value;
}

}  // namespace vivuz
