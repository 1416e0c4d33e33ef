// One file of the built-in user variant, a whole set of files nothing calls: the program logs users
// in through the password program (users/login.h) instead. Kept, with its tests (tests/users/),
// as the program has it; ARCHITECTURE.md section 6 lists it.
#include "users/lozinke.h"

#include <fstream>
#include <sstream>

#include "platform/base/files.h"
#include "platform/base/text.h"

namespace vivuz {

namespace {

#ifdef VIVUZ_TEST_HOOKS
// Keeps the user table's passwords as hashes in a companion text file and checks typed passwords
// against them. Checking and setting both pass the typed text through keptPassword first, so the
// same typing gives the same password in both. The hash file is read whole into a map by record
// number, changed there and written back whole. setPassword stores the hash before the mark, and
// passwordOpens reads the mark to choose between hash and plain text.
std::optional<HashCost>& costOverride() {
  static std::optional<HashCost> c;
  return c;
}
#endif

// The limit of nine digits keeps the value at 999999999 or less, which fits a 32-bit long, so
// std::stol cannot throw on text accepted here.
bool digitsOnly(const std::string& s) {
  if (s.empty() || s.size() > 9) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

std::filesystem::path passwordFile(const std::filesystem::path& userTable) {
  return resolveNoCase(userTable.parent_path() / "USER.PWH");
}

bool readPasswordHashes(const std::filesystem::path& file, std::map<long, std::string>& out,
                        std::string* error) {
  out.clear();
  std::filesystem::path f = resolveNoCase(file);
  std::error_code ec;
  // Absence is success with an empty map, which lets setPassword create the file with its first
  // hash.
  if (!std::filesystem::exists(f, ec)) return true;
  auto fail = [&](const std::string& why) {
    out.clear();
    if (error) *error = "Fajl lozinki " + f.string() + " je oštećen: " + why;
    return false;
  };
  std::ifstream in(f, std::ios::binary);
  if (!in) return fail("ne može da se pročita");
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    // The writer ends lines with CR LF and getline removes only the LF; a CR left behind would
    // become part of the hash.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    const std::string where = "red " + std::to_string(lineNo);
    auto bar = line.find('|');
    if (bar == std::string::npos) return fail(where + " nema znak \"|\"");
    std::string number = line.substr(0, bar), hash = line.substr(bar + 1);
    if (!digitsOnly(number) || std::stol(number) <= 0) return fail(where + ": broj sloga nije ispravan");
    if (!looksLikeHash(hash)) return fail(where + ": lozinka nije zapisana heš-kodom");
    out[std::stol(number)] = hash;
  }
  // The loop ends alike at the end of the file and on a read error. Without this test setPassword
  // could write back a shortened map and lose hashes.
  if (in.bad()) return fail("ne može da se pročita");
  return true;
}

bool writePasswordHashes(const std::filesystem::path& file, const std::map<long, std::string>& hashes,
                         std::string* error) {
  std::string text;
  for (const auto& [record, hash] : hashes) text += std::to_string(record) + "|" + hash + "\r\n";
  return writeFileWhole(resolveNoCase(file), text, error, NewFileMode::Private);
}

#ifdef VIVUZ_TEST_HOOKS
HashCost userHashCost() { return costOverride().value_or(HashCost::interactive()); }
void setUserHashCost(std::optional<HashCost> cost) { costOverride() = cost; }
#else
HashCost userHashCost() { return HashCost::interactive(); }
#endif

// The cut comes before the trim, so leading blanks use up places: two blanks and 15 letters keep
// 13 letters.
std::string keptPassword(const std::string& typed) { return allTrim(left(typed, kPasswordWidth)); }

bool passwordOpens(db::WorkArea& users, const std::string& typed, std::string* error) {
  const std::string password = keptPassword(typed);
  if (password.empty() || users.eof()) return false;
  const std::string stored = allTrim(users.getC("PASSWORD_"));
  if (stored != kHashedPassword) return stored == password;
  std::map<long, std::string> hashes;
  if (!readPasswordHashes(passwordFile(users.path()), hashes, error)) return false;
  auto it = hashes.find(users.recNo());
  return it != hashes.end() && verifyPassword(it->second, password);
}

bool setPassword(db::WorkArea& users, const std::string& typed, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  const std::string password = keptPassword(typed);
  if (password.empty()) return fail("Lozinka nije upisana.");
  if (users.eof()) return fail("Nema tekućeg korisnika.");
  const std::filesystem::path file = passwordFile(users.path());
  std::map<long, std::string> hashes;
  // A damaged file stops the change here, before it could be overwritten with a single hash.
  if (!readPasswordHashes(file, hashes, error)) return false;
  std::string hash = hashPassword(password, userHashCost());
  if (hash.empty()) return fail("Lozinka ne može da se zaštiti (nema dovoljno memorije).");
  hashes[users.recNo()] = hash;
  if (!writePasswordHashes(file, hashes, error)) return false;
  // The hash is in place: from now on only the hash opens the record.
  db::Result r = users.put("PASSWORD_", std::string(kHashedPassword));
  if (!r) return fail(r.message);
  return true;
}

}  // namespace vivuz
