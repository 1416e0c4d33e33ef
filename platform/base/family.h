#pragma once
// What the main program and the separate programs it starts must agree on, each in one place:
// the program folder they share, and the login answer the password program leaves there for
// the main program.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vivuz {

// ---- The program folder ----

// The folder of the running executable, where the programs of the family lie side by side
// (no final "/"; the current folder when the system does not tell).
std::string executableFolder();
// The program folder: $VIVUZ_HOME, a relative one taken from the folder the program was
// started in, else the folder of the running executable. Normal, without a final "/".
std::filesystem::path programFolder();
// Writes a relative $VIVUZ_HOME back into this process's environment as the absolute folder it
// names now, so that it stays that folder after the program moves into its data folder, for
// the program and for the programs it starts. main() calls it before the program moves.
void pinProgramFolder();

// ---- The login answer ----
//
// After a login the password program leaves its answer in USER.TMP of the program folder, in
// code page 1250: "number|name|authority digit" of the user who logged in, "0|*|1" when
// nobody did. The main program reads it with the one rule below.

inline constexpr const char* kLoginAnswerFile = "USER.TMP";
// The largest user number an answer carries (nine digits; a longer number reads as nobody).
inline constexpr int kMaxUserNumber = 999999999;

struct LoginAnswer {
  int user = 0;              // 0 = nobody logged in
  std::string name = "*";
  std::string status = "1";  // one character, the authority digit
  bool operator==(const LoginAnswer&) const = default;
};

// Reads the text of an answer (UTF-8). Surrounding blanks and line breaks are ignored; the
// user number is the text before the first "|" and must be made of at most nine digits, the
// name is the text between the first and second "|" exactly as it stands, the authority the
// one character after the second "|" (anything behind it is ignored). A text not of that form,
// with no authority character, or with user 0 reads as nobody.
LoginAnswer parseLoginAnswer(std::string_view text);
// The text of an answer, which parseLoginAnswer reads back as the same answer; nobody (user 0)
// is "0|*|1". Nothing when the answer cannot be written so: a user number past
// kMaxUserNumber or below 0, a name holding a "|" (the reader ends the name at the second bar;
// no user name holds one), an authority that is not one digit.
std::optional<std::string> loginAnswerText(const LoginAnswer& answer);
// The answer in USER.TMP of `folder` (found without regard to case); nobody when the file is
// missing or cannot be read.
LoginAnswer readLoginAnswer(const std::filesystem::path& folder);
// Replaces USER.TMP of `folder` with the answer, for its owner alone. False, with `error` set,
// when the answer cannot be written (loginAnswerText, or a name code page 1250 cannot hold) or
// the file cannot; the file is then as it was.
bool writeLoginAnswer(const std::filesystem::path& folder, const LoginAnswer& answer, std::string* error);

}  // namespace vivuz
