#include "users/login.h"

#include <QApplication>
#include <QWidget>

#include "platform/base/family.h"
#include "platform/base/files.h"
#include "platform/base/numbers.h"
#include "platform/base/services.h"
#include "platform/base/text.h"
#include "platform/maker/maker.h"
#include "startup/startup.h"
#include "ui/help.h"

namespace vivuz {

namespace {

constexpr const char* kTitle = "Password sistem";

std::filesystem::path answerFile() { return std::filesystem::path(GDE_EXE()) / kLoginAnswerFile; }

// The marker lies in the data folder, which is the current folder from start-up on; the
// folder the program was started from never counts, also when no data folder was set.
bool passwordSystemOff() {
  std::string folder = GDE_SAM();
  return !folder.empty() && fileExistsNoCase(std::filesystem::path(folder) / "zeri");
}

void programMissing() { C_GRESKA("Nema programa Q_PASSWORD.EXE", kTitle); }

bool isDigit(char c) { return c >= '0' && c <= '9'; }


// Runs the password program in the given mode and waits for it. Its exit code is not used;
// only a program that could not be started or did not end normally is reported.
void runPasswordProgram(const std::filesystem::path& program, const char* mode) {
  if (services().runProgram(program, {mode, AppName()}, true) == -1)
    C_GRESKA("Program " + program.string() + " nije pokrenut ili nije normalno završio rad.",
             kTitle);
}

}  // namespace

std::optional<std::filesystem::path> passwordProgram() { return familyProgram({"Q_PASSWORD.EXE", "q_password"}); }

bool XLOGIN_DIREDUDO(QWidget* appWindow) {
  if (!appWindow) appWindow = QApplication::activeWindow();
  KORISNIK = 0;
  KORISNIKIME = "*";
  KORISNIKSTATUS = "1";

  if (passwordSystemOff()) {
    KORISNIK = 1;
    return true;
  }
  auto program = passwordProgram();
  if (!program) {
    programMissing();
    return false;
  }
  // The answer of an earlier run must never count for this one.
  std::string error;
  if (!eraseFile(answerFile(), &error)) {
    C_GRESKA(error, kTitle);
    APPEXIT();
    return false;
  }

  if (appWindow) appWindow->setEnabled(false);
  runPasswordProgram(*program, "1");
  if (appWindow) appWindow->setEnabled(true);

  if (!fileExistsNoCase(answerFile())) writeLoginAnswer(GDE_EXE(), LoginAnswer{}, nullptr);
  LoginAnswer a = readLoginAnswer(GDE_EXE());
  KORISNIK = a.user;
  KORISNIKIME = a.name;
  KORISNIKSTATUS = a.status;
  if (KORISNIK == 0) {
    APPEXIT();
    return false;
  }
  return true;
}

bool XPASSWORD_MANAGER() {
  auto program = passwordProgram();
  if (!program) {
    programMissing();
    return false;
  }
  runPasswordProgram(*program, "2");
  return true;
}

bool XLOGOUT_DIREDUDO() {
  if (passwordSystemOff()) return true;
  auto program = passwordProgram();
  if (!program) {
    programMissing();
    return false;
  }
  runPasswordProgram(*program, "0");
  APPEXIT();
  return false;
}

bool OVLASCENJA(int level) {
  if (KORISNIK == 0) {
    services().errorBox("NIJE PRIJAVLJEN KORISNIK PROGRAMA - USER", "STOP");
    return false;
  }
  if (level == 0) return true;
  // The smaller the digit, the more the user may do; a status that is no digit has the
  // least authority there is.
  int status = (KORISNIKSTATUS.size() == 1 && isDigit(KORISNIKSTATUS[0])) ? KORISNIKSTATUS[0] - '0' : 9;
  if (status <= level) return true;
  services().errorBox("NEMATE OVLASCENJE " + strZero(level, 2),
                      "STOP " + strZero(status, 2) + " " + allTrim(KORISNIKIME));
  return false;
}

}  // namespace vivuz
