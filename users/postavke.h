#pragma once
// The installation settings of the built-in user table: the initial passwords of its seed
// accounts. They live in the program's settings (ZERI.INI in the program folder), group
// [Lozinke]:
//
//   CFG_LOZINKA_1   initial password of account 1 (user ID "01")
//   CFG_LOZINKA_2   initial password of account 2 ("Kvirt")
//   CFG_LOZINKA_3   initial password of accounts 3 to 20 ("03" to "20")
//
// None has a default: an account whose setting is missing or blank is created locked.
#include <optional>
#include <string>

namespace vivuz {

// The value of a setting of the [Lozinke] group, without surrounding blanks; nothing when
// it is missing or blank.
std::optional<std::string> userSetting(const std::string& key);

}  // namespace vivuz
