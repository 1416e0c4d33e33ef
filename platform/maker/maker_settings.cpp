// The maker's configuration (ZERI.INI in the program folder), the drive-letter map and the
// firm's data (XZeri.SYS in the data folder).
#include <QLockFile>
#include <QSettings>
#include <QStringList>
#include <QVariant>

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <system_error>

#include "platform/base/files.h"
#include "platform/base/ini_text.h"
#include "platform/base/text.h"
#include "platform/maker/maker.h"
#include "platform/maker/own_files.h"

namespace vivuz {

std::string f_i = "ZERI";

namespace {

const std::map<std::string, std::string>& defaults() {
  static const std::map<std::string, std::string> d = {
      {cfg::kArchiveDrive, "A"},
      {cfg::kViewer, cfg::kViewerOwn},
      {cfg::kPdfReaderPage, "https://www.foxit.com/products/pdf-reader/"},
      {cfg::kSwitchCode, "Žuvel"},
      {cfg::kClosingLine, "ZERI"},
  };
  return d;
}

QString qstr(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

// One letter A-Z (either case) as its capital, or 0.
char driveLetter(std::string_view text) {
  std::string t = allTrim(text);
  if (t.size() != 1 || !std::isalpha(static_cast<unsigned char>(t[0]))) return 0;
  return static_cast<char>(std::toupper(static_cast<unsigned char>(t[0])));
}

std::string driveKey(char letter) { return std::string(cfg::kDriveFolders) + "/" + letter; }

// ---- XZeri.SYS ----

constexpr const char* kFirmFile = "XZeri.SYS";
constexpr const char* kFirmAlias = "XZERISYS";

const std::vector<db::FieldDef>& firmFields() {
  static const std::vector<db::FieldDef> f = {
      {"NAZIV", 'C', 50, 0}, {"MESTO", 'C', 30, 0}, {"ADRESA", 'C', 50, 0}};
  return f;
}

db::Result putFirm(db::WorkArea& a, const std::string& naziv, const std::string& mesto,
                   const std::string& adresa) {
  db::Result r = a.put("NAZIV", naziv);
  if (r) r = a.put("MESTO", mesto);
  if (r) r = a.put("ADRESA", adresa);
  if (r) r = a.commit();
  return r;
}

// Opens XZeri.SYS in a work area of its own, runs `work` on it and closes it again; the
// selected area stays as it was.
db::Result withFirmFile(const std::filesystem::path& file, bool readOnly,
                        const std::function<db::Result(db::WorkArea&)>& work) {
  int before = db::selected();
  db::OpenOptions opt;
  opt.alias = kFirmAlias;
  opt.mode = db::OpenMode::Shared;
  opt.readOnly = readOnly;
  db::Result r = db::use(file, opt);
  if (r) {
    r = work(*db::current());
    db::closeArea(kFirmAlias);
  }
  db::select(before);
  return r;
}

// Makes XZeri.SYS with one row. The table is built whole under a name of its own and put in
// place only when no other workstation made the file meanwhile (then `made` is false and
// theirs stays).
db::Result makeFirmFile(const std::filesystem::path& target, const std::string& naziv,
                        const std::string& mesto, const std::string& adresa, bool& made) {
  return makeOneRowTable(target, firmFields(), kFirmAlias,
                         [&](db::WorkArea& a) { return putFirm(a, naziv, mesto, adresa); }, &made);
}

}  // namespace

// ---- ZERI.INI ----

std::filesystem::path settingsFile() { return resolveNoCase(std::filesystem::path(GDE_EXE()) / "ZERI.INI"); }

std::string setting(const std::string& key) {
  QSettings s(QString::fromStdString(settingsFile().string()), QSettings::IniFormat);
  QVariant v = s.value(qstr(key));
  if (!v.isValid()) {
    auto d = defaults().find(key);
    return d == defaults().end() ? std::string() : d->second;
  }
  // A value written by hand with commas reads as a list: it is one text all the same.
  if (v.typeId() == QMetaType::QStringList) return v.toStringList().join(',').toStdString();
  return v.toString().toStdString();
}

bool isMasterCode(std::string_view typed) {
  const std::string master = setting(cfg::kMasterCode);
  return !master.empty() && typed == master;
}

bool setSetting(const std::string& key, const std::string& value, std::string* error) {
  const std::filesystem::path file = settingsFile();
  // The file holds the initial passwords and the master code: made for its owner alone. A
  // rewrite keeps what its owner gave it (permissions, group).
  if (!makeFileIfMissing(file, NewFileMode::Private, error)) return false;
  // One change at a time, on every workstation: the others' settings written meanwhile stay.
  QLockFile lock(QString::fromStdString(file.string() + ".lock"));
  if (!lock.lock()) {
    if (error) *error = "Fajl " + file.string() + " nije upisan: " + systemReason(EACCES);
    return false;
  }
  std::string text;
  if (!readFileWhole(file, text)) {
    if (error) *error = "Fajl " + file.string() + " ne može da se pročita";
    return false;
  }
  return writeFileWhole(file, iniWithValue(text, key, value), error, NewFileMode::Private);
}

std::optional<std::filesystem::path> driveFolder(std::string_view letter) {
  char l = driveLetter(letter);
  if (!l) return std::nullopt;
  std::string var = std::string("VIVUZ_DRIVE_") + l;
  if (const char* root = std::getenv(var.c_str()); root && *root) return std::filesystem::path(root);
  std::string stored = allTrim(setting(driveKey(l)));
  if (stored.empty()) return std::nullopt;
  return std::filesystem::path(stored);
}

std::string storedDriveFolder(std::string_view letter) {
  char l = driveLetter(letter);
  return l ? allTrim(setting(driveKey(l))) : std::string();
}

bool isDriveLetter(std::string_view text) { return driveLetter(text) != 0; }

bool setDriveFolder(std::string_view letter, const std::string& folder, std::string* error) {
  char l = driveLetter(letter);
  if (!l) {
    if (error) *error = "Oznaka drajva mora biti jedno slovo od A do Z";
    return false;
  }
  return setSetting(driveKey(l), folder, error);
}

void CFG_PROCITAJ_PARAMETRE() {
  CFG_ZIPDRAJV = allTrim(setting(cfg::kArchiveDrive));
  f_i = setting(cfg::kClosingLine);
}

std::optional<std::filesystem::path> archiveFolder(std::string* shown) {
  constexpr const char* kArchiveName = "DIREDUDO_PRENOS";
  CFG_PROCITAJ_PARAMETRE();
  const std::string letter = allTrim(CFG_ZIPDRAJV);
  auto root = driveFolder(letter);
  std::optional<std::filesystem::path> folder;
  if (root) folder = resolveNoCase(*root / kArchiveName);
  if (shown) *shown = folder ? folder->string() : letter + ":\\" + kArchiveName;
  return folder;
}

void sweepSettingsLeftovers() {
  QLockFile lock(QString::fromStdString(settingsFile().string() + ".lock"));
  if (lock.tryLock(0)) lock.unlock();
}

bool desktopViewerChosen() { return allTrim(setting(cfg::kViewer)) == cfg::kViewerDesktop; }

// ---- XZeri.SYS ----

std::filesystem::path firmDataFile() { return resolveNoCase(std::filesystem::path(GDE_SAM()) / kFirmFile); }

db::Result loadFirmData() {
  const std::filesystem::path file = firmDataFile();
  if (!fileExistsNoCase(file)) {
    bool made = false;
    db::Result r = makeFirmFile(file, P_NAZIV, P_MESTO, P_ADR, made);
    if (!r || made) return r;
  }
  std::string naziv, mesto, adresa;
  db::Result r = withFirmFile(firmDataFile(), true, [&](db::WorkArea& a) {
    db::Result m = a.goTop();
    if (!m) return m;
    if (a.eof()) return db::Result{db::Status::Damaged, "Fajl " + a.path().string() + " nema podatke firme"};
    const std::pair<const char*, std::string*> fields[] = {
        {"NAZIV", &naziv}, {"MESTO", &mesto}, {"ADRESA", &adresa}};
    for (const auto& [field, out] : fields) {
      *out = trim(a.getC(field));
      if (!a.lastResult()) return a.lastResult();
    }
    return db::Result::ok();
  });
  if (r) {
    P_NAZIV = naziv;
    P_MESTO = mesto;
    P_ADR = adresa;
  }
  return r;
}

db::Result saveFirmData(const std::string& naziv, const std::string& mesto, const std::string& adresa) {
  const std::filesystem::path file = firmDataFile();
  db::Result r;
  bool made = false;
  if (!fileExistsNoCase(file)) r = makeFirmFile(file, naziv, mesto, adresa, made);
  if (r && !made) {
    r = withFirmFile(firmDataFile(), false, [&](db::WorkArea& a) {
      db::Result m = a.goTop();
      if (m) m = a.eof() ? a.appendBlank() : a.rlock();
      if (m) m = putFirm(a, naziv, mesto, adresa);
      a.unlock();
      return m;
    });
  }
  if (r) {
    P_NAZIV = trim(naziv);
    P_MESTO = trim(mesto);
    P_ADR = trim(adresa);
  }
  return r;
}

}  // namespace vivuz
