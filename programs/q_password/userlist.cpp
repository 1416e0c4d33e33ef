/*
 * Keeps the users of the program in memory as a checked copy of the list file and saves each
 * change to that file at once. load() has to come before any change: a new object counts as
 * Missing with no users, so addFirstUser() would otherwise write over a list that exists. Each
 * change builds a new vector, saves it and only then takes it over, so a failed save leaves the
 * users in memory as they were. Callers who act on others are looked up by number in the list
 * itself. The login answer for the main program goes through the last two functions.
 */
#include "programs/q_password/userlist.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "platform/base/codepage.h"
#include "platform/base/files.h"
#include "platform/base/text.h"

namespace qpassword {

namespace {

// Empty fields are kept, so the number of fields is always one more than the number of bars:
// "1|Ana|1|" gives four, the last one empty, and a further bar at the end gives five, which load()
// refuses.
std::vector<std::string> splitBars(const std::string& line) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : line) {
    if (c == '|') {
      out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  out.push_back(cur);
  return out;
}

// A user number: at most the nine digits of kMaxUserNumber.
bool allDigits(const std::string& s) {
  // Nine digits reach 999999999 at most, which fits an int, so the atoi() in load() cannot
  // overflow. Signs and spaces are refused too.
  return !s.empty() && s.size() <= 9 &&
         std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isAuthority(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// load() applies these rules to every stored name as well, so making them stricter would turn an
// existing list that breaks the new rule into a damaged one.
std::string checkName(const std::string& name) {
  if (vivuz::isBlank(name)) return "Upišite ime korisnika.";
  if (vivuz::allTrim(name) != name) return "Ime ne sme počinjati ni završavati se razmakom.";
  // Characters count here, not bytes: "Đorđe" is 5 long although it takes 7 bytes in UTF-8.
  if (static_cast<int>(vivuz::charLen(name)) > kMaxNameLength)
    return "Ime može imati najviše " + std::to_string(kMaxNameLength) + " znakova.";
  // The login answer uses "*" as the name when nobody logged in.
  if (name == "*") return "Ime \"*\" nije dozvoljeno.";
  // A bar would add a field to the user's line and a line feed would split it in two; either would
  // make the saved list unreadable. Bytes of UTF-8 letters are 0x80 or more and pass.
  for (unsigned char c : name)
    if (c == '|' || c < 0x20 || c == 0x7F) return "Ime ne sme sadržati znak \"|\" ni kontrolne znakove.";
  std::string bytes;
  if (!vivuz::tryToCp1250(name, bytes)) return "Ime sadrži znak koji program ne može da zapiše.";
  return {};
}

std::string checkPasswordPair(const std::string& password, const std::string& repeat) {
  if (password.empty()) return "Upišite lozinku.";
  // Unlike the name, the password is measured in bytes, so letters such as "š" count as two.
  if (static_cast<int>(password.size()) > kMaxPasswordLength)
    return "Lozinka može imati najviše " + std::to_string(kMaxPasswordLength) + " bajtova.";
  if (password != repeat) return "Ponovljena lozinka se ne slaže sa prvom.";
  return {};
}

bool canManage(const User& u) { return u.authority == '0' || u.authority == '1'; }

UserList::UserList(fs::path folder, HashCost cost) : folder_(std::move(folder)), cost_(cost) {}

// An existing file is used under whatever letter case it has; the standard name serves only when
// there is none.
fs::path UserList::file() const {
  if (auto f = vivuz::findFileNoCase(folder_, kListFile)) return *f;
  return folder_ / kListFile;
}

UserList::State UserList::load() {
  users_.clear();
  error_.clear();
  std::error_code ec;
  fs::path f = file();
  if (!fs::exists(f, ec)) return state_ = State::Missing;

  // One bad line empties the whole list, including users already read from the lines above it. The
  // Damaged state then makes add() refuse, so the file is not replaced by a partial list.
  auto damaged = [&](const std::string& why) {
    users_.clear();
    error_ = "Spisak korisnika " + f.string() + " je oštećen: " + why;
    return state_ = State::Damaged;
  };
  std::string bytes;
  if (!vivuz::readFileWhole(f, bytes)) return damaged("ne može da se pročita");
  std::string text = vivuz::fromCp1250(bytes);

  std::istringstream in(text);
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (vivuz::isBlank(line) || line[0] == '#') continue;
    std::string where = "red " + std::to_string(lineNo);
    std::vector<std::string> fields = splitBars(line);
    // A file with only comments and empty lines never gets this far and loads as Ok with no users,
    // which addFirstUser() accepts just like a missing file.
    if (fields.size() != 4) return damaged(where + " nema četiri polja");
    User u;
    if (!allDigits(fields[0]) || (u.number = std::atoi(fields[0].c_str())) <= 0)
      return damaged(where + ": broj korisnika nije ispravan");
    u.name = fields[1];
    if (!checkName(u.name).empty()) return damaged(where + ": ime nije ispravno");
    if (fields[2].size() != 1 || !isAuthority(fields[2][0]))
      return damaged(where + ": ovlašćenje nije cifra");
    u.authority = fields[2][0];
    u.hash = fields[3];
    if (!vivuz::looksLikeHash(u.hash)) return damaged(where + ": lozinka nije zapisana heš-kodom");
    // Both lookups search the users read so far, so they must run before push_back(), or each user
    // would be found as its own duplicate. Names that differ only in letter case count as the
    // same.
    if (byNumber(u.number)) return damaged(where + ": broj korisnika se ponavlja");
    if (find(u.name)) return damaged(where + ": ime korisnika se ponavlja");
    users_.push_back(u);
  }
  return state_ = State::Ok;
}

// The pointer leads into users_ and is no longer valid once the list is loaded again or changed;
// copy the User to keep it longer.
const User* UserList::find(const std::string& name) const {
  const std::string want = vivuz::upper(name);
  for (const auto& u : users_)
    if (vivuz::upper(u.name) == want) return &u;
  return nullptr;
}

const User* UserList::byNumber(int number) const {
  for (const auto& u : users_)
    if (u.number == number) return &u;
  return nullptr;
}

const User* UserList::authenticate(const std::string& name, const std::string& password) const {
  const User* u = find(vivuz::allTrim(name));
  if (!u || !verifyPassword(u->hash, password)) return nullptr;
  return u;
}

// Writes the list it is given and leaves users_ alone; the callers take the new list over only
// after this succeeds.
bool UserList::save(const std::vector<User>& users, std::string* error) {
  std::string text = "# Q_PASSWORD: broj|ime|ovlašćenje|heš lozinke\n";
  for (const auto& u : users)
    text += std::to_string(u.number) + "|" + u.name + "|" + std::string(1, u.authority) + "|" +
            u.hash + "\n";
  std::string bytes, convErr;
  if (!vivuz::tryToCp1250(text, bytes, &convErr)) {
    if (error) *error = convErr;
    return false;
  }
  // The hashes are the owner's alone, also in a program folder that others may read.
  std::string notice;
  if (!vivuz::writeFileWhole(file(), bytes, error, vivuz::NewFileMode::Private, &notice)) return false;
  // An empty notice does not wipe an earlier one, which waits until takeNotice() fetches it.
  if (!notice.empty()) notice_ = notice;
  return true;
}

bool UserList::add(const std::string& rawName, char authority, const std::string& password,
                   std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (state_ == State::Damaged) return fail(error_);
  std::string name = vivuz::allTrim(rawName);
  if (std::string why = checkName(name); !why.empty()) return fail(why);
  if (find(name)) return fail("Korisnik " + name + " već postoji.");
  // Checked here because load() would refuse the whole list over a single authority that is not a
  // digit.
  if (!isAuthority(authority)) return fail("Ovlašćenje mora biti cifra od 0 do 9.");
  if (std::string why = checkPasswordPair(password, password); !why.empty()) return fail(why);
  User u;
  u.number = 1;
  // One above the highest number in use: users 1, 2 and 7 are followed by 8, so gaps are not
  // filled. Only past the limit does the search start from 1, where users 1, 2 and kMaxUserNumber
  // give 3.
  for (const auto& o : users_) u.number = std::max(u.number, o.number + 1);
  // A number longer than the list and the login answer carry would leave the list unreadable:
  // the lowest free number then.
  if (u.number > vivuz::kMaxUserNumber)
    for (u.number = 1; byNumber(u.number);) ++u.number;
  u.name = name;
  u.authority = authority;
  u.hash = hashPassword(password, cost_);
  // An empty hash is the sign that hashing failed; it must not be stored.
  if (u.hash.empty()) return fail("Lozinka ne može da se zaštiti (nema dovoljno memorije).");
  std::vector<User> next = users_;
  next.push_back(u);
  if (!save(next, error)) return false;
  users_ = std::move(next);
  // After the first user of a missing file is saved, the list exists and the state has to say so.
  state_ = State::Ok;
  return true;
}

bool UserList::addFirstUser(const std::string& name, const std::string& password,
                            std::string* error) {
  if (state_ == State::Damaged) {
    if (error) *error = error_;
    return false;
  }
  // This way in asks for no acting user, so it is open only while the list has none.
  if (!users_.empty()) {
    if (error) *error = "Spisak korisnika već ima korisnike.";
    return false;
  }
  return add(name, '1', password, error);
}

bool UserList::addUser(const User& actor, const std::string& name, char authority,
                       const std::string& password, std::string* error) {
  // The authority is taken from the list, not from the caller's copy, which may be out of date or
  // name a user removed since.
  const User* a = byNumber(actor.number);
  if (!a || !canManage(*a)) {
    if (error) *error = "Korisnike dodaje samo korisnik ovlašćenja 1.";
    return false;
  }
  return add(name, authority, password, error);
}

bool UserList::removeUser(const User& actor, int number, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  const User* a = byNumber(actor.number);
  if (!a || !canManage(*a)) return fail("Korisnike uklanja samo korisnik ovlašćenja 1.");
  const User* target = byNumber(number);
  if (!target) return fail("Nema korisnika broj " + std::to_string(number) + ".");
  // The acting user stays, so a user of authority 1 always remains.
  if (target->number == a->number) return fail("Ne možete ukloniti sami sebe.");
  std::vector<User> next;
  for (const auto& u : users_)
    if (u.number != number) next.push_back(u);
  if (!save(next, error)) return false;
  users_ = std::move(next);
  return true;
}

bool UserList::setPassword(const User& actor, int number, const std::string& password,
                           std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  const User* a = byNumber(actor.number);
  if (!a) return fail("Nepoznat korisnik.");
  // Everyone may change their own password; the right to manage is needed only for someone else's.
  if (a->number != number && !canManage(*a))
    return fail("Tuđu lozinku menja samo korisnik ovlašćenja 1.");
  if (!byNumber(number)) return fail("Nema korisnika broj " + std::to_string(number) + ".");
  if (std::string why = checkPasswordPair(password, password); !why.empty()) return fail(why);
  std::string hash = hashPassword(password, cost_);
  if (hash.empty()) return fail("Lozinka ne može da se zaštiti (nema dovoljno memorije).");
  // Changed in a copy, so that the old hash stays in force if the save fails.
  std::vector<User> next = users_;
  for (auto& u : next)
    if (u.number == number) u.hash = hash;
  if (!save(next, error)) return false;
  users_ = std::move(next);
  return true;
}

bool writeAnswer(const fs::path& folder, const User* u, std::string* error) {
  vivuz::LoginAnswer a;
  // For a null user the answer keeps its default values, which stand for nobody logged in.
  if (u) a = {u->number, u->name, std::string(1, u->authority)};
  return vivuz::writeLoginAnswer(folder, a, error);
}

std::optional<std::string> answeredName(const fs::path& folder) {
  const vivuz::LoginAnswer a = vivuz::readLoginAnswer(folder);
  // User number 0 means nobody, so the name beside it is not offered.
  if (a.user == 0) return std::nullopt;
  return a.name;
}

}  // namespace qpassword
