#include "startup/startup.h"

#include <cstdio>

#include "data/tables.h"
#include "platform/db/db.h"
#include "platform/engines.h"
#include "platform/files.h"
#include "platform/location.h"
#include "platform/maker.h"
#include "platform/services.h"
#include "platform/text.h"
#include "ui/glavni_meni.h"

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

MainWindowFn& mainWindow() {
  static MainWindowFn fn;
  return fn;
}

std::filesystem::path inProgramFolder(const std::string& name) {
  return std::filesystem::path(GDE_EXE()) / name;
}

}  // namespace

const std::vector<std::string>& adsClientFiles() {
  static const std::vector<std::string> files = {"adsloc32.dll", "adslocal.cfg", "ace32.dll",
                                                 "axcws32.dll",  "ansi.chr",     "extend.chr",
                                                 "ads.ini"};
  return files;
}

void setMainWindow(MainWindowFn fn) { mainWindow() = std::move(fn); }

bool programFolderReady() {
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

int MAIN(const std::vector<std::string>& args) {
  cUser = allTrim(USER_NAME());
  DataLocation& loc = dataLocation();
  MainWindowFn window = mainWindow() ? mainWindow() : MainWindowFn(GLAVNI_MENI);
  // A data location that cannot be used has been reported (or the user chose not to make a
  // missing folder): the program ends before any table is touched.
  auto located = [&loc] {
    loc.__DB_PUT();
    loc.__BAZA();
    return loc.usable();
  };
  if (APLIKACIJA == "ADS") {
    Server_DRIVE = loc.SERVER_DRIVE();
    loc.PROVERI_PRISTUP_SERVERU();
    if (!located()) return 1;
    if (loc.NAPRAVI_PRELAZ_SA_LOC_NA_ADS() == 1 && !located()) return 1;
    oSession = ServerSession{};
    loc.ADS__OPEN_DIREDUDO(Server_DRIVE, 0);
    window(args);
    APPEXIT();
    loc.ADS__CLOSE_DIREDUDO(Server_DRIVE, oSession, 0);
  } else if (APLIKACIJA == "LOC") {
    Server_DRIVE = loc.SERVER_DRIVE();
    if (!located()) return 1;
    if (loc.NAPRAVI_PRELAZ_SA_ADS_NA_LOC() == 1 && !located()) return 1;
    window(args);
    APPEXIT();
  }
  return 0;
}

void ZERI_START() {
  DC_DotHotKey(180);
  KORISNIK = 0;
  REFERAT = "VIVUZ";
  EXEnaziv = "VIVUZ";
  naziv_dokumenta = "LOVAČKO DRUŠTVO";
  VIVUZ_BAZA_PODATAKA();
}

void TEST1(const std::string& value) {
  std::string server;
  if (auto f = findFileNoCase(GDE_EXE(), "server.net")) {
    if (std::FILE* in = std::fopen(f->c_str(), "rb")) {
      char buf[512];
      std::size_t n = std::fread(buf, 1, sizeof buf, in);
      std::fclose(in);
      server = allTrim(std::string(buf, n));
    }
  }
  std::string text = "Iz fajla server.net upisani naziv je: ;" + server + ";" +
                     "formirana PUBLIC server_DRIVE  = " + Server_DRIVE + ";" +
                     "formirana PUBLIC klijent_DRIVE = " + klijent_DRIVE + ";" + " ;" +
                     "Iz __DB_PUT() adresa database je;" + DB_adresa;
  C__PROCITAJ(text, "TEST | " + value);
}

void APPEXIT() { db::closeAll(); }

}  // namespace vivuz
