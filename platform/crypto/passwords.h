#pragma once
// Password hashes: salted, slow Argon2id hashes in libsodium's text form ("$argon2id$..."),
// so that no password is ever kept or compared in the clear. Used by the password program's
// user list and by the built-in user table.
#include <cstddef>
#include <string>

namespace vivuz {

// How slow the hash is. The programs use interactive(); tests may use minimal().
struct HashCost {
  unsigned long long ops = 0;
  std::size_t mem = 0;
  static HashCost interactive();
  static HashCost minimal();
};

// False when libsodium could not be initialised.
bool initCrypto();

// A salted, slow hash of the password (empty on failure: out of memory).
std::string hashPassword(const std::string& password, const HashCost& cost);
// True when the password is the one the hash was made from. An empty or malformed hash
// matches nothing.
bool verifyPassword(const std::string& hash, const std::string& password);
// True when the text has the form of a hash made by hashPassword.
bool looksLikeHash(const std::string& text);

}  // namespace vivuz
