#include "startup/startup.h"

#include <system_error>

#include "data/tables.h"
#include "platform/base/engines.h"
#include "platform/base/files.h"
#include "platform/base/services.h"
#include "platform/base/text.h"
#include "platform/db/db.h"
#include "platform/maker/location.h"
#include "platform/maker/maker.h"
#include "platform/maker/own_files.h"

namespace vivuz {

std::string APLIKACIJA = "LOC";
bool lads = false;
std::string cUser;
int KORISNIK = 0;
std::string KORISNIKIME;
std::string KORISNIKSTATUS;
std::string REFERAT;
std::string EXEnaziv;
std::string naziv_dokumenta;

namespace {

std::filesystem::path inProgramFolder(const std::string& name) {
  return std::filesystem::path(GDE_EXE()) / name;
}

// What work cut short left in the folders the program writes in besides the data folder (the
// data location sees to that one as it takes it into use): the program folder, its texts, the
// switch file's folder, the user's own folder and the archive folder.
void sweepProgramFolders() {
  const std::filesystem::path prog(GDE_EXE());
  std::vector<std::filesystem::path> folders = {prog, prog / "TXT", prog / "DBF", prog / USER_NAME()};
  if (auto archive = archiveFolder()) folders.push_back(*archive);
  for (const auto& folder : folders) {
    std::error_code ec;
    const std::filesystem::path found = resolveNoCase(folder);
    if (std::filesystem::is_directory(found, ec)) sweepTemporaries(found);
  }
  sweepSettingsLeftovers();
}

}  // namespace

const std::vector<std::string>& adsClientFiles() {
  static const std::vector<std::string> files = {"adsloc32.dll", "adslocal.cfg", "ace32.dll",
                                                 "axcws32.dll",  "ansi.chr",     "extend.chr",
                                                 "ads.ini"};
  return files;
}

bool programFolderReady() {
  sweepProgramFolders();
  std::string error;
  if (prepareProgramFolder(&error)) return true;
  services().errorBox(error + "\r\rProgram završava rad.", "STOP");
  return false;
}

void DC_DotHotKey(int) {}

bool APPSYS() {
  std::filesystem::path ADS_file = inProgramFolder("ADS");
  APLIKACIJA = "LOC";
  if (fileExistsNoCase(ADS_file)) APLIKACIJA = "ADS";
  lads = APLIKACIJA == "ADS";

  std::string missing;
  for (const auto& f : adsClientFiles()) {
    std::filesystem::path p = inProgramFolder(f);
    if (!fileExistsNoCase(p)) missing += p.string() + "\r";
  }
  if (!fileExistsNoCase(inProgramFolder("ADSNO")) && !missing.empty()) {
    std::string text = padR("* Error:", 25) + "\r" + "Database Engine ADSDBE not loaded!" + "\r" +
                       "Nepotpun Client Engine i ALS Engine" + "\r" + "nedostaju fajlovi:" + "\r" +
                       " " + "\r" + missing + "\r" + " ";
    services().errorBox(text, "ADS SERVER: Nedostaju programi za rad ");
    return false;
  }
  // User break is off and dates are "dd.mm.yyyy" with code-order collation: the runtime
  // services of this program work that way throughout.
  return true;
}

bool DBESYS() {
  auto load = [](const std::string& component) {
    if (DbeLoad(component)) return true;
    services().errorBox("Database Engine " + component + " not loaded", "STOP");
    return false;
  };
  if (!load("FOXDBE") || !load("CDXDBE")) return false;
  DbeBuild("FOXCDX", "FOXDBE", "CDXDBE");
  if (!load("DBFDBE") || !load("NTXDBE")) return false;
  DbeBuild("DBFNTX", "DBFDBE", "NTXDBE");
  if (APLIKACIJA == "ADS") {
    if (!load("ADSDBE")) return false;
    DbeSetDefault("ADSDBE");
  } else if (APLIKACIJA == "LOC") {
    DbeSetDefault("DBFNTX");
  }
  return true;
}

bool ZERI_START() {
  DC_DotHotKey(180);
  KORISNIK = 0;
  REFERAT = "VIVUZ";
  EXEnaziv = "VIVUZ";
  naziv_dokumenta = "LOVAČKO DRUŠTVO";
  return VIVUZ_BAZA_PODATAKA();
}

void APPEXIT() { db::closeAll(); }

}  // namespace vivuz
