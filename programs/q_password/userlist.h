#pragma once
// The password program's user list and its answer to the main program.
//
// The list lives in the program folder as Q_PASSWORD.USR, a code page 1250 text file with one
// user a line: number|name|authority digit|password hash. The hash is libsodium's
// crypto_pwhash_str text (salted Argon2id); the password itself is never stored. Lines that
// start with "#" and empty lines are skipped.
//
// The answer goes to USER.TMP in the program folder: "number|name|digit" of the user who
// logged in, or "0|*|1" when nobody did, written and read by the rule the main program reads
// it with (platform/base/family.h).
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/family.h"
#include "platform/crypto/passwords.h"

namespace qpassword {

namespace fs = std::filesystem;

inline constexpr const char* kListFile = "Q_PASSWORD.USR";
inline constexpr int kMaxNameLength = 30;
inline constexpr int kMaxPasswordLength = 128;

struct User {
  int number = 0;
  std::string name;     // UTF-8
  char authority = '1'; // '0'..'9'; the smaller, the more the user may do
  std::string hash;     // crypto_pwhash_str text
};

// The hashes are made and checked by the program-wide password module.
using vivuz::HashCost;
using vivuz::hashPassword;
using vivuz::initCrypto;
using vivuz::verifyPassword;

// Empty when the name may be a user name, else why not (trimmed first by the caller).
std::string checkName(const std::string& name);
// Empty when the two typed passwords may become the password, else why not.
std::string checkPasswordPair(const std::string& password, const std::string& repeat);

// May this user add and remove users and change other users' passwords?
bool canManage(const User& u);

class UserList {
 public:
  enum class State { Missing, Ok, Damaged };

  explicit UserList(fs::path folder, HashCost cost = HashCost::interactive());

  // Reads the list. Missing: no file yet (no user); Damaged: the file exists but cannot be
  // read or holds a bad line (error() says which); the list is then left empty and must not
  // be saved over the damaged file.
  State load();
  State state() const { return state_; }
  const std::string& error() const { return error_; }
  fs::path file() const;
  // What the changes since the last call could not keep of the file they replaced (its
  // group), for the user; empty when they kept everything.
  std::string takeNotice() { return std::exchange(notice_, {}); }

  const std::vector<User>& users() const { return users_; }
  bool empty() const { return users_.empty(); }
  // The user of that name (without regard to letter case), or nullptr.
  const User* find(const std::string& name) const;
  const User* byNumber(int number) const;
  // The user when the name and password match, else nullptr.
  const User* authenticate(const std::string& name, const std::string& password) const;

  // The changes below are saved at once; on failure the list is as before and `error` says
  // why. The acting user must be in the list.
  // The first user of an empty list, of authority 1.
  bool addFirstUser(const std::string& name, const std::string& password, std::string* error);
  bool addUser(const User& actor, const std::string& name, char authority,
               const std::string& password, std::string* error);
  bool removeUser(const User& actor, int number, std::string* error);
  bool setPassword(const User& actor, int number, const std::string& password, std::string* error);

 private:
  bool save(const std::vector<User>& users, std::string* error);
  bool add(const std::string& name, char authority, const std::string& password,
           std::string* error);

  fs::path folder_;
  HashCost cost_;
  State state_ = State::Missing;
  std::string error_;
  std::string notice_;
  std::vector<User> users_;
};

// Writes the answer for a logged-in user, or nobody, to USER.TMP in the folder (code page
// 1250, replaced whole; see writeLoginAnswer).
bool writeAnswer(const fs::path& folder, const User* u, std::string* error);
// The name in USER.TMP when it holds a logged-in user's answer (to offer it again).
std::optional<std::string> answeredName(const fs::path& folder);

}  // namespace qpassword
