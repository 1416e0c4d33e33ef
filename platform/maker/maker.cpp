/*
 * Finds where the program and its data live and which user runs it, for the libraries built on it.
 * Folders fixed with setProgramFolder and names fixed with setUserName win over what the system
 * reports, and both are looked up again at each call. GDE_EXE and USER_NAME together form the
 * user's own folder, where zipAnswerFile places its file. The firm and report settings are plain
 * globals shared with the other files.
 */
#include "platform/maker/maker.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "platform/base/files.h"
#include "platform/base/services.h"
#include "platform/db/db.h"

namespace vivuz {

std::string P_NAZIV = "LOVAČKO DRUŠTVO";
std::string P_MESTO;
std::string P_ADR;
std::string godina_rada;
std::string STAMPA;
std::string CFG_ZIPDRAJV = "A";

namespace {

// An empty path means that no folder was fixed, so GDE_EXE falls back to programFolder().
std::filesystem::path& programFolderOverride() {
  static std::filesystem::path p;
  return p;
}

std::string& userNameOverride() {
  static std::string u;
  return u;
}

// The root folder "/" keeps its slash: "/srv/vivuz//" becomes "/srv/vivuz", but "/" stays "/".
std::string withoutFinalSlash(std::string s) {
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

// Only letters, digits, '.', '-' and '_' go into a folder name.
std::string folderSafe(const std::string& name) {
  std::string out;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '.' || c == '-' || c == '_';
    out += ok ? c : '_';
  }
  // "." and ".." pass the character test, yet as a sub-folder they would name the program folder
  // itself or its parent.
  if (out.empty() || out == "." || out == "..") out = "KORISNIK";
  return out;
}

}  // namespace

void setProgramFolder(const std::filesystem::path& folder) { programFolderOverride() = folder; }
void setUserName(const std::string& name) { userNameOverride() = name; }

std::string AppName() {
  // Qt knows the path of the program file only while an application object exists; without one the
  // link in /proc is read instead.
  if (QCoreApplication::instance()) {
    QString name = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    if (!name.isEmpty()) return name.toStdString();
  }
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string("vivuz") : exe.filename().string();
}

std::string GDE_EXE() {
  if (!programFolderOverride().empty()) return withoutFinalSlash(programFolderOverride().string());
  return programFolder().string();
}

std::filesystem::path zipAnswerFile() { return std::filesystem::path(GDE_EXE()) / USER_NAME() / "Q_ZIP.TMP"; }

std::optional<std::filesystem::path> familyProgram(std::initializer_list<const char*> names) {
  // The folder order comes before the name order: any of the names found in the program folder
  // wins over a copy beside the executable.
  for (const std::string& folder : {GDE_EXE(), executableFolder()}) {
    for (const char* name : names) {
      auto found = findFileNoCase(folder, name);
      std::error_code ec;
      if (found && std::filesystem::is_regular_file(*found, ec)) return found;
    }
  }
  return std::nullopt;
}

std::string GDE_SAM() { return withoutFinalSlash(db::dataFolder().string()); }

std::string GDE_VER() { return "1.0"; }

std::string USER_NAME() {
  if (!userNameOverride().empty()) return folderSafe(userNameOverride());
  // The account of the effective user id comes before $USER, which the environment can set to
  // anything.
  if (struct passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_name) return folderSafe(pw->pw_name);
  if (const char* u = std::getenv("USER"); u && *u) return folderSafe(u);
  return "KORISNIK";
}

bool POSTOJI_POLJE(const std::string& field) {
  db::WorkArea* a = db::current();
  // With no table open in the current area the answer is false.
  return a && a->hasField(field);
}

bool STAMPA_1(const std::string& title) {
  switch (ALERTBOX("Izveštaj na ekran ili na štampač?", {"Ekran", "Štampač", "Odustani"}, title)) {
    case 1: STAMPA = "NE"; return true;
    case 2: STAMPA = "DA"; return true;
    default: return false;
  }
}

}  // namespace vivuz
