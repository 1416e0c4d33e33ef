#pragma once
// The passwords of the built-in user table. No password is kept in USER.CFG: a salted Argon2id
// hash of each record's password lies in the companion file USER.PWH beside it, one line per
// record ("record number|hash"), always written whole under a temporary name. The field
// `PassWord_` then holds "*".
//
// How a record's password is checked:
// - `PassWord_` "*": the record's hash decides; a record without a hash is locked.
// - any other text: a password written in the clear by an earlier program; it is compared
//   (both sides trimmed) and, at its first successful login, replaced by a hash.
// USER.PWH is changed only by the holder of USER.CFG's exclusive use.
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "platform/db/db.h"
#include "platform/crypto/passwords.h"

namespace vivuz {

// The mark that `PassWord_` holds when the password is kept as a hash.
inline constexpr const char* kHashedPassword = "*";
// The most characters of a password the user table keeps (the width of `PassWord_`).
inline constexpr int kPasswordWidth = 15;

// USER.PWH beside the user table.
std::filesystem::path passwordFile(const std::filesystem::path& userTable);

// Reads the hashes by record number. A missing file gives none; a file that cannot be read or
// holds a line of another form is refused (false, `error` naming the file).
bool readPasswordHashes(const std::filesystem::path& file, std::map<long, std::string>& out,
                        std::string* error = nullptr);
// Writes the whole file anew.
bool writePasswordHashes(const std::filesystem::path& file, const std::map<long, std::string>& hashes,
                         std::string* error = nullptr);

// The hash cost of new passwords (the program's is HashCost::interactive()).
HashCost userHashCost();
#ifdef VIVUZ_TEST_HOOKS
// For tests: a cheaper cost; nothing restores the program's.
void setUserHashCost(std::optional<HashCost> cost);
#endif

// The password as the table keeps it: the first 15 characters, without surrounding blanks.
std::string keptPassword(const std::string& typed);

// Does `typed` open the current record of the user table (by its `PassWord_` and hash)?
// `error` is set when USER.PWH could not be read (the record then counts as locked).
bool passwordOpens(db::WorkArea& users, const std::string& typed, std::string* error = nullptr);
// Gives the current record of the user table a new password: its hash into USER.PWH, then "*"
// into `PassWord_`. On failure nothing is changed and `error` says why.
bool setPassword(db::WorkArea& users, const std::string& typed, std::string* error = nullptr);

}  // namespace vivuz
