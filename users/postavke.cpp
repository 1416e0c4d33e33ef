// One file of the built-in user variant, a whole set of files nothing calls: the program logs users
// in through the password program (users/login.h) instead. Kept, with its tests (tests/users/),
// as the program has it; ARCHITECTURE.md section 6 lists it.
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
