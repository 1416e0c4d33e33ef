// The login through the password program, played by a scripted program runner.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <QWidget>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "platform/base/codepage.h"
#include "platform/db/db.h"
#include "platform/gui/qt_services.h"
#include "platform/maker/maker.h"
#include "startup/startup.h"
#include "support/tempdir.h"
#include "testing/base/scripted_services.h"
#include "ui/help.h"
#include "users/login.h"

namespace fs = std::filesystem;
using namespace vivuz;

namespace {

void writeBytes(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string readBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A program folder (with or without the password program) that is also the current folder,
// as the data folder is while the program runs.
class LoginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = fs::current_path();
    setProgramFolder(dir_.path());
    fs::current_path(dir_.path());
    db::setDataFolder(dir_.path());
    KORISNIK = 7;
    KORISNIKIME = "old";
    KORISNIKSTATUS = "5";
  }
  void TearDown() override {
    fs::current_path(old_);
    setProgramFolder({});
    db::setDataFolder({});
  }
  fs::path folder() const { return dir_.path(); }
  fs::path answer() const { return folder() / "USER.TMP"; }
  void installProgram(const std::string& name = "q_password") { writeBytes(folder() / name, ""); }
  // The password program writes `text` (UTF-8; nullopt: writes nothing) as its answer.
  void answerWith(std::optional<std::string> text) {
    s_->runner = [this, text](const fs::path&, const std::vector<std::string>& args, bool) {
      EXPECT_EQ(args.at(0), "1");
      EXPECT_FALSE(fs::exists(answer())) << "the answer of an earlier run is still there";
      if (text) writeBytes(answer(), toCp1250(*text));
      return 0;
    };
  }

  TempDir dir_;
  fs::path old_;
  ScopedScriptedServices s_;
};

TEST(LoginAnswerTest, ReadsNumberNameAndAuthority) {
  struct Case {
    std::string text;
    int user;
    std::string name, status;
  };
  const Case cases[] = {
      {"12|Ana|2", 12, "Ana", "2"},
      {"  3|  x  |21  ", 3, "  x  ", "2"},      // blanks of the name stay, one digit is taken
      {"\r\n4|Đorđe Šćepanović|1\r\n", 4, "Đorđe Šćepanović", "1"},
      {"5|Ana|x", 5, "Ana", "x"},               // a letter is kept; the authority rule judges it
      {"5|a|b|1", 5, "a", "b"},                 // only the first two bars count
      // Nobody logged in: user 0, or an answer not of the form number|name|character.
      {"0|*|1", 0, "*", "1"},
      {"0|Ana|1", 0, "*", "1"},
      {"", 0, "*", "1"},
      {"   ", 0, "*", "1"},
      {"garbage", 0, "*", "1"},
      {"12|Ana", 0, "*", "1"},
      {"12|Ana|", 0, "*", "1"},                 // no authority character
      {"x12|Ana|1", 0, "*", "1"},
      {"12x|Ana|1", 0, "*", "1"},
      {"-3|Ana|1", 0, "*", "1"},
      {"|Ana|1", 0, "*", "1"},
      {"99999999999|Ana|1", 0, "*", "1"},       // too long to be a user number
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("answer \"" + c.text + "\"");
    LoginAnswer a = parseLoginAnswer(c.text);
    EXPECT_EQ(a.user, c.user);
    EXPECT_EQ(a.name, c.name);
    EXPECT_EQ(a.status, c.status);
  }
}

TEST_F(LoginTest, AnswersOfThePasswordProgram) {
  struct Case {
    std::optional<std::string> written;  // nullopt: the program wrote no answer
    bool goesOn;
    int user;
    std::string name, status;
    std::string fileAfter;  // what USER.TMP holds afterwards (UTF-8)
  };
  const Case cases[] = {
      {"0|*|1", false, 0, "*", "1", "0|*|1"},
      {"12|Ana|2", true, 12, "Ana", "2", "12|Ana|2"},
      {"  3|  x  |21  ", true, 3, "  x  ", "2", "  3|  x  |21  "},
      {"7|Šćepan|1", true, 7, "Šćepan", "1", "7|Šćepan|1"},
      {"", false, 0, "*", "1", ""},
      {"garbage", false, 0, "*", "1", "garbage"},
      {std::nullopt, false, 0, "*", "1", "0|*|1"},
  };
  installProgram();
  for (const auto& c : cases) {
    SCOPED_TRACE("answer " + (c.written ? "\"" + *c.written + "\"" : std::string("missing")));
    s_->calls.clear();
    // The answer of the run before: a logged-in user that must not count again.
    writeBytes(answer(), "9|Stari|1");
    answerWith(c.written);
    EXPECT_EQ(XLOGIN_DIREDUDO(), c.goesOn);
    EXPECT_EQ(KORISNIK, c.user);
    EXPECT_EQ(KORISNIKIME, c.name);
    EXPECT_EQ(KORISNIKSTATUS, c.status);
    EXPECT_EQ(fromCp1250(readBytes(answer())), c.fileAfter);
    EXPECT_EQ(s_->count("error"), 0);
    ASSERT_EQ(s_->count("run"), 1);
  }
}

TEST_F(LoginTest, RunsTheProgramOfTheProgramFolderWithModeAndName) {
  for (const std::string name : {"Q_PASSWORD.EXE", "q_password.exe", "q_password", "Q_PASSWORD"}) {
    SCOPED_TRACE(name);
    for (const auto& e : fs::directory_iterator(folder())) fs::remove(e.path());
    s_->calls.clear();
    installProgram(name);
    answerWith("1|Ana|1");
    ASSERT_TRUE(XLOGIN_DIREDUDO());
    auto runs = s_->of("run");
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(fs::path(runs[0].text), folder() / name);
    EXPECT_EQ(runs[0].extra, (std::vector<std::string>{"1", AppName()}));
  }
}

TEST_F(LoginTest, ProgramInstalledBesideTheExecutableServesAnotherProgramFolder) {
  // The program folder (as $VIVUZ_HOME would name it) holds no password program; the one
  // installed beside the running executable is used.
  fs::path beside = fs::path(executableFolder()) / "q_password";
  if (fs::exists(beside)) GTEST_SKIP() << "a password program already lies beside the tests";
  writeBytes(beside, "");
  answerWith("2|Ana|1");
  bool ok = XLOGIN_DIREDUDO();
  fs::remove(beside);
  ASSERT_TRUE(ok);
  auto runs = s_->of("run");
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(fs::path(runs[0].text), beside);
  EXPECT_EQ(KORISNIK, 2);
}

TEST_F(LoginTest, WindowIsDisabledOnlyWhileTheProgramRuns) {
  installProgram();
  QWidget window;
  window.show();
  bool enabledDuringRun = true;
  s_->runner = [&](const fs::path&, const std::vector<std::string>&, bool wait) {
    EXPECT_TRUE(wait);
    enabledDuringRun = window.isEnabled();
    writeBytes(answer(), "1|Ana|1");
    return 0;
  };
  ASSERT_TRUE(XLOGIN_DIREDUDO(&window));
  EXPECT_FALSE(enabledDuringRun);
  EXPECT_TRUE(window.isEnabled());
}

TEST_F(LoginTest, TheDisabledWindowGoesOnPaintingWhileTheProgramRuns) {
  // A password program that takes its time, run by the windowed program runner.
  const fs::path program = folder() / "q_password";
  writeBytes(program, "#!/bin/sh\nsleep 0.4\nprintf '5|Ana|1' > \"$(dirname \"$0\")/USER.TMP\"\n");
  fs::permissions(program, fs::perms::owner_all);
  struct Window : QWidget {
    int paintedDisabled = 0;
    void paintEvent(QPaintEvent*) override {
      if (!isEnabled()) ++paintedDisabled;
    }
  } window;
  window.resize(200, 100);
  window.show();
  QCoreApplication::processEvents();
  QTimer repaint;
  QObject::connect(&repaint, &QTimer::timeout, &window, [&] { window.update(); });
  repaint.start(20);
  gui::QtServices qt;
  installServices(&qt);
  const bool goesOn = XLOGIN_DIREDUDO(&window);
  installServices(&*s_);
  repaint.stop();
  EXPECT_TRUE(goesOn);
  EXPECT_EQ(KORISNIK, 5);
  EXPECT_GT(window.paintedDisabled, 0);
  EXPECT_TRUE(window.isEnabled());
}

TEST_F(LoginTest, ProgramThatDiesOrCannotStartLeavesNobodyLoggedIn) {
  struct Case {
    std::string what;
    int exitCode;
    int errors;
  };
  const Case cases[] = {{"exit code of a kill", 137, 0}, {"error exit", 1, 0},
                        {"not started or crashed", -1, 1}};
  installProgram();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    s_->calls.clear();
    writeBytes(answer(), "4|Ana|1");
    s_->runner = [&](const fs::path&, const std::vector<std::string>&, bool) { return c.exitCode; };
    EXPECT_FALSE(XLOGIN_DIREDUDO());
    EXPECT_EQ(KORISNIK, 0);
    EXPECT_EQ(readBytes(answer()), "0|*|1");
    EXPECT_EQ(s_->count("error"), c.errors);
  }
}

TEST_F(LoginTest, MarkerFileSwitchesThePasswordSystemOff) {
  // No password program at all: the marker alone lets the start go on.
  writeBytes(folder() / "zeri", "");
  writeBytes(answer(), "0|*|1");
  EXPECT_TRUE(XLOGIN_DIREDUDO());
  EXPECT_EQ(KORISNIK, 1);
  EXPECT_EQ(KORISNIKIME, "*");
  EXPECT_EQ(KORISNIKSTATUS, "1");
  EXPECT_TRUE(s_->calls.empty());
  EXPECT_EQ(readBytes(answer()), "0|*|1");

  EXPECT_TRUE(XLOGOUT_DIREDUDO());
  EXPECT_TRUE(s_->calls.empty());
}

TEST_F(LoginTest, MarkerIsLookedForInTheDataFolderOnly) {
  // The marker lies in the program folder, which is also the folder the program was started
  // from, but the data folder is another one (or none was set): the password program runs.
  TempDir data;
  installProgram();
  writeBytes(folder() / "zeri", "");
  for (const fs::path& dataFolder : {data.path(), fs::path()}) {
    db::setDataFolder(dataFolder);
    answerWith("2|Ana|1");
    EXPECT_TRUE(XLOGIN_DIREDUDO());
    EXPECT_EQ(KORISNIK, 2);
  }
  EXPECT_EQ(s_->count("run"), 2);
}

TEST_F(LoginTest, MissingProgramEndsTheProgramAfterTheBox) {
  struct Case {
    const char* routine;
    bool (*call)();
  };
  const Case cases[] = {{"login", [] { return XLOGIN_DIREDUDO(); }},
                        {"manager", XPASSWORD_MANAGER},
                        {"logout", XLOGOUT_DIREDUDO}};
  writeBytes(folder() / "Q_PASSWORD.TXT", "");  // a similar name is not the program
  for (const auto& c : cases) {
    SCOPED_TRACE(c.routine);
    s_->calls.clear();
    EXPECT_FALSE(c.call());
    auto errors = s_->of("error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].text, "Nema programa Q_PASSWORD.EXE");
    EXPECT_EQ(errors[0].title, "Password sistem");
    EXPECT_EQ(s_->count("run"), 0);
  }
}

TEST_F(LoginTest, ManagerAndLogoutRunTheirModesAndReadNothingBack) {
  installProgram();
  KORISNIK = 3;
  KORISNIKIME = "Ana";
  KORISNIKSTATUS = "1";
  s_->runner = [&](const fs::path&, const std::vector<std::string>&, bool wait) {
    EXPECT_TRUE(wait);
    writeBytes(answer(), "0|*|1");
    return 0;
  };
  EXPECT_TRUE(XPASSWORD_MANAGER());
  EXPECT_EQ(KORISNIK, 3);
  EXPECT_EQ(KORISNIKIME, "Ana");
  EXPECT_FALSE(XLOGOUT_DIREDUDO());
  auto runs = s_->of("run");
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].extra, (std::vector<std::string>{"2", AppName()}));
  EXPECT_EQ(runs[1].extra, (std::vector<std::string>{"0", AppName()}));
  EXPECT_EQ(s_->count("error"), 0);
}

TEST_F(LoginTest, LogoutRunsTheBuiltPasswordProgram) {
  // The real program, copied into the program folder, through the real program runner.
  const fs::path built = fs::path(VIVUZ_BINARY_DIR) / "q_password";
  ASSERT_TRUE(fs::exists(built)) << built;
  fs::copy_file(built, folder() / "q_password");
  unsetenv("VIVUZ_HOME");  // the program takes its own folder as the program folder
  writeBytes(answer(), "3|Ana|1");
  gui::QtServices qt;
  installServices(&qt);
  const bool goesOn = XLOGOUT_DIREDUDO();
  installServices(&*s_);
  EXPECT_FALSE(goesOn);
  EXPECT_EQ(readBytes(answer()), "0|*|1");
}

TEST(AuthorityTest, LevelsAgainstTheUsersDigit) {
  struct Case {
    int user;
    std::string status;
    int level;
    bool allowed;
    std::string text, title;  // the refusal box, when refused
  };
  const Case cases[] = {
      {0, "1", 0, false, "NIJE PRIJAVLJEN KORISNIK PROGRAMA - USER", "STOP"},
      {0, "1", 3, false, "NIJE PRIJAVLJEN KORISNIK PROGRAMA - USER", "STOP"},
      {4, "2", 0, true, "", ""},
      {4, "x", 0, true, "", ""},
      {4, "2", 1, false, "NEMATE OVLASCENJE 01", "STOP 02 Ana"},
      {4, "2", 2, true, "", ""},
      {4, "2", 3, true, "", ""},
      {4, "1", 1, true, "", ""},
      {4, "0", 1, true, "", ""},
      {4, "9", 8, false, "NEMATE OVLASCENJE 08", "STOP 09 Ana"},
      // A character that is no digit has the least authority, never the most.
      {4, "x", 1, false, "NEMATE OVLASCENJE 01", "STOP 09 Ana"},
      {4, "", 1, false, "NEMATE OVLASCENJE 01", "STOP 09 Ana"},
  };
  ScopedScriptedServices s;
  for (const auto& c : cases) {
    SCOPED_TRACE("user " + std::to_string(c.user) + " digit \"" + c.status + "\" level " +
                 std::to_string(c.level));
    s->calls.clear();
    KORISNIK = c.user;
    KORISNIKSTATUS = c.status;
    KORISNIKIME = "  Ana ";
    EXPECT_EQ(OVLASCENJA(c.level), c.allowed);
    if (c.allowed) {
      EXPECT_TRUE(s->calls.empty());
    } else {
      ASSERT_EQ(s->calls.size(), 1u);
      EXPECT_EQ(s->calls[0].text, c.text);
      EXPECT_EQ(s->calls[0].title, c.title);
    }
  }
}

}  // namespace
