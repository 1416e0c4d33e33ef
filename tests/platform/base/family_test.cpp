// What the main program and the password program agree on: the program folder and the login
// answer in USER.TMP, written by one and read by the other through the same routines.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/base/codepage.h"
#include "platform/base/family.h"
#include "support/bytes.h"
#include "support/tempdir.h"

using namespace vivuz;
namespace fs = std::filesystem;

TEST(LoginAnswerRoundTrip, EveryAnswerWrittenReadsBackTheSame) {
  struct Case {
    LoginAnswer answer;
    std::optional<std::string> text;  // nothing: the answer cannot be written
  };
  const Case cases[] = {
      {{12, "Ana", "2"}, "12|Ana|2"},
      {{}, "0|*|1"},                                                  // nobody
      {{7, "Šćepan Đurić", "1"}, "7|Šćepan Đurić|1"},
      {{kMaxUserNumber, "Ana", "0"}, "999999999|Ana|0"},             // the longest number
      {{1, "  x  ", "9"}, "1|  x  |9"},                              // blanks of a name stay
      {{kMaxUserNumber + 1, "Ana", "1"}, std::nullopt},              // ten digits read as nobody
      {{-3, "Ana", "1"}, std::nullopt},
      {{5, "A|B", "1"}, std::nullopt},                               // the reader ends a name at a bar
      {{5, "Ana", "x"}, std::nullopt},                               // an authority is a digit
      {{5, "Ana", "12"}, std::nullopt},
      {{5, "Ana", ""}, std::nullopt},
  };
  TempDir dir;
  std::string e;
  ASSERT_TRUE(writeLoginAnswer(dir.path(), {3, "Pre", "1"}, &e)) << e;
  for (const Case& c : cases) {
    SCOPED_TRACE("user " + std::to_string(c.answer.user) + " \"" + c.answer.name + "\"");
    EXPECT_EQ(loginAnswerText(c.answer), c.text);
    const std::string before = readBytes(dir.path() / "USER.TMP");
    const bool written = writeLoginAnswer(dir.path(), c.answer, &e);
    EXPECT_EQ(written, c.text.has_value()) << e;
    if (!written) {
      EXPECT_EQ(readBytes(dir.path() / "USER.TMP"), before);  // the earlier answer stands
      continue;
    }
    EXPECT_EQ(readBytes(dir.path() / "USER.TMP"), toCp1250(*c.text));
    EXPECT_EQ(readLoginAnswer(dir.path()), c.answer);
    EXPECT_EQ(parseLoginAnswer(*c.text), c.answer);
  }
}

TEST(LoginAnswerRoundTrip, MissingOrUnwritableAnswerIsNobody) {
  TempDir dir;
  EXPECT_EQ(readLoginAnswer(dir.path()), LoginAnswer{});
  std::string e;
  // A name code page 1250 cannot hold is refused, not written in part.
  EXPECT_FALSE(writeLoginAnswer(dir.path(), {4, "漢字", "1"}, &e));
  EXPECT_FALSE(e.empty());
  EXPECT_FALSE(fs::exists(dir.path() / "USER.TMP"));
}

TEST(ProgramFolder, RelativeHomeStaysTheFolderItNamedWhenStarted) {
  TempDir dir;
  fs::create_directories(dir.path() / "prog");
  const fs::path start = fs::current_path();
  const char* old = std::getenv("VIVUZ_HOME");
  const std::optional<std::string> kept = old ? std::optional<std::string>(old) : std::nullopt;

  fs::current_path(dir.path());
  setenv("VIVUZ_HOME", "prog/", 1);
  EXPECT_EQ(programFolder(), dir.path() / "prog");
  pinProgramFolder();
  EXPECT_EQ(std::string(std::getenv("VIVUZ_HOME")), (dir.path() / "prog").string());
  fs::current_path(start);  // the program moves into its data folder
  EXPECT_EQ(programFolder(), dir.path() / "prog");

  unsetenv("VIVUZ_HOME");
  EXPECT_EQ(programFolder(), fs::path(executableFolder()));
  EXPECT_EQ(executableFolder(), fs::read_symlink("/proc/self/exe").parent_path().string());
  if (kept) setenv("VIVUZ_HOME", kept->c_str(), 1);
}
