/*
 * Makes and checks password hashes with libsodium; hashing and verifying first initialise the
 * library themselves, so callers need no order of calls.
 */
#include "platform/crypto/passwords.h"

#include <sodium.h>

namespace vivuz {

HashCost HashCost::interactive() {
  return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
}

HashCost HashCost::minimal() { return {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN}; }

// sodium_init returns 1 when it has already run, so repeated calls succeed too.
bool initCrypto() { return sodium_init() >= 0; }

std::string hashPassword(const std::string& password, const HashCost& cost) {
  if (!initCrypto()) return {};
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(out, password.data(), password.size(), cost.ops, cost.mem) != 0) return {};
  std::string hash(out);
  sodium_memzero(out, sizeof out);
  return hash;
}

bool verifyPassword(const std::string& hash, const std::string& password) {
  if (!initCrypto() || !looksLikeHash(hash)) return false;
  // The salt and the cost are read from the hash itself, so hashes made at different costs all
  // verify.
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

bool looksLikeHash(const std::string& text) {
  return text.rfind("$argon2", 0) == 0 && text.size() < crypto_pwhash_STRBYTES &&
         text.find_first_of(" \t\r\n|") == std::string::npos;
}

}  // namespace vivuz
