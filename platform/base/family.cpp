/*
 * Finds the folder the cooperating programs share and carries the login answer between them
 * through a file there. An answer is checked and turned into text, converted to code page 1250 and
 * written; reading takes the same steps backwards, and whatever fails on the way comes out as
 * nobody logged in.
 */
#include "platform/base/family.h"

#include <cstdlib>
#include <system_error>

#include "platform/base/codepage.h"
#include "platform/base/files.h"
#include "platform/base/text.h"

namespace vivuz {

namespace fs = std::filesystem;

namespace {

std::string withoutFinalSlash(std::string s) {
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view trimAround(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  std::size_t b = 0, e = s.size();
  while (b < e && blank(s[b])) ++b;
  while (e > b && blank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

}  // namespace

std::string executableFolder() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return withoutFinalSlash(fs::current_path(ec).string());
  return withoutFinalSlash(exe.parent_path().string());
}

fs::path programFolder() {
  if (const char* home = std::getenv("VIVUZ_HOME"); home && *home) {
    std::error_code ec;
    fs::path p = fs::absolute(home, ec);
    // Normalizing can itself leave a final slash ("/srv/x/." becomes "/srv/x/"), so the trim comes
    // last.
    return withoutFinalSlash((ec ? fs::path(home) : p).lexically_normal().string());
  }
  return executableFolder();
}

void pinProgramFolder() {
  // The relative value is resolved against the current folder at the time of the call, so a later
  // change of folder would pin the wrong place. An absolute value is left alone.
  if (const char* home = std::getenv("VIVUZ_HOME"); home && *home && home[0] != '/')
    ::setenv("VIVUZ_HOME", programFolder().c_str(), 1);
}

LoginAnswer parseLoginAnswer(std::string_view raw) {
  const LoginAnswer nobody;
  std::string_view text = trimAround(raw);
  std::size_t bar1 = text.find('|');
  if (bar1 == std::string_view::npos) return nobody;
  std::size_t bar2 = text.find('|', bar1 + 1);
  if (bar2 == std::string_view::npos) return nobody;
  std::string_view number = text.substr(0, bar1);
  // Nine digits at most keep the sum below within an int. "12|Ana|3" gives user 12, name "Ana" and
  // status "3".
  if (number.empty() || number.size() > 9) return nobody;
  int user = 0;
  for (char c : number) {
    if (!isDigit(c)) return nobody;
    user = user * 10 + (c - '0');
  }
  LoginAnswer a;
  a.user = user;
  a.name = std::string(text.substr(bar1 + 1, bar2 - bar1 - 1));
  a.status = subStr(text.substr(bar2 + 1), 1, 1);
  if (a.status.empty() || a.user == 0) return nobody;
  return a;
}

std::optional<std::string> loginAnswerText(const LoginAnswer& a) {
  // Nobody has one fixed text, whatever name and status the answer holds.
  if (a.user == 0) return std::string("0|*|1");
  if (a.user < 0 || a.user > kMaxUserNumber) return std::nullopt;
  if (a.name.find('|') != std::string::npos) return std::nullopt;
  if (a.status.size() != 1 || !isDigit(a.status[0])) return std::nullopt;
  return std::to_string(a.user) + "|" + a.name + "|" + a.status;
}

LoginAnswer readLoginAnswer(const fs::path& folder) {
  std::string bytes;
  if (!readFileWhole(folder / kLoginAnswerFile, bytes)) return {};
  return parseLoginAnswer(fromCp1250(bytes));
}

bool writeLoginAnswer(const fs::path& folder, const LoginAnswer& answer, std::string* error) {
  // An existing file whose name differs only in case is the one replaced, so no second answer
  // appears beside it.
  const fs::path target = resolveNoCase(folder / kLoginAnswerFile);
  std::optional<std::string> text = loginAnswerText(answer);
  if (!text) {
    if (error)
      *error = "Fajl " + target.string() + " nije upisan: prijava korisnika " + answer.name +
               " (broj " + std::to_string(answer.user) + ") ne može da se zapiše.";
    return false;
  }
  std::string bytes, convErr;
  // Both the form and the conversion are settled before the file is touched, so a refused answer
  // leaves the earlier one standing.
  if (!tryToCp1250(*text, bytes, &convErr)) {
    if (error) *error = convErr;
    return false;
  }
  // Who is logged in is the owner's to know: made for him alone.
  return writeFileWhole(target, bytes, error, NewFileMode::Private);
}

}  // namespace vivuz
