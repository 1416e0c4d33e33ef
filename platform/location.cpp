/*
 * Finds, prepares and enters the folder the program's data lives in. The address is kept in a
 * one-record SERVER.DBF in the user's folder below the program folder; prepareProgramFolder()
 * creates it with a default address when it is missing. __DB_PUT() then reads the address into the
 * global DB_adresa, and __BAZA() maps it to a real folder, makes that the database and working
 * folder, and loads the firm's data from it. These steps are reached through dataLocation(), which
 * another DataLocation can replace.
 */
#include "platform/location.h"

#include <cctype>

#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "platform/date.h"
#include "platform/db/db.h"
#include "platform/files.h"
#include "platform/maker.h"
#include "platform/services.h"
#include "platform/text.h"

namespace vivuz {

std::string Server_DRIVE;
std::string klijent_DRIVE;
std::string DB_adresa;
ServerSession oSession;

namespace {

DataLocation& standard() {
  static DataLocation l;
  return l;
}

DataLocation*& currentLocation() {
  static DataLocation* l = &standard();
  return l;
}

const char* kServerFields = "DB_ADRESA_";

// Opens SERVER.DBF by full path in a new work area and restores the selected area after.
std::string readAddressFrom(const std::filesystem::path& file) {
  // A missing file, a failed open, a missing field and an empty table all give an empty string,
  // which callers take as "no address".
  if (!fileExistsNoCase(file)) return {};
  int before = db::selected();
  db::OpenOptions opt;
  opt.alias = "XSERVERDBF";
  opt.mode = db::OpenMode::Shared;
  opt.readOnly = true;
  std::string out;
  if (db::use(file, opt)) {
    db::WorkArea* a = db::current();
    if (a && a->hasField(kServerFields) && a->goTop() && !a->eof()) out = allTrim(a->getC(kServerFields));
    db::closeArea("XSERVERDBF");
  }
  db::select(before);
  return out;
}

// A folder recorded in the Windows form ("C:\\DIREDUDO\\FIRME\\FIRMA-01\\2001") lies under the
// folder its drive letter stands for ($VIVUZ_DRIVE_C, else ZERI.INI), else under the program
// folder.
std::filesystem::path mapStoredPath(const std::string& text) {
  // With drive C standing for /srv, "C:/FIRME/2001" becomes "/srv/FIRME/2001". The leading slashes
  // must go first: joining a path that starts with "/" would discard the base folder.
  std::filesystem::path p = pathFromText(allTrim(text));
  std::string s = p.string();
  if (s.size() >= 2 && s[1] == ':' && std::isalpha(static_cast<unsigned char>(s[0]))) {
    std::filesystem::path base = driveFolder(s.substr(0, 1)).value_or(std::filesystem::path(GDE_EXE()));
    std::string rest = s.substr(2);
    while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
    return base / rest;
  }
  // An empty path stays empty rather than becoming the program folder, so __BAZA() can fall back
  // to the default.
  if (p.is_relative() && !p.empty()) return std::filesystem::path(GDE_EXE()) / p;
  return p;
}

}  // namespace

DataLocation& dataLocation() { return *currentLocation(); }
// Null brings back the standard location. The pointer is not owned, so the object must live as
// long as it is installed.
void installDataLocation(DataLocation* l) { currentLocation() = l ? l : &standard(); }

std::filesystem::path serverDbfPath() {
  return std::filesystem::path(GDE_EXE()) / USER_NAME() / "SERVER.DBF";
}

std::filesystem::path defaultDataFolder() {
  return std::filesystem::path(GDE_EXE()) / "FIRME" / "FIRMA-01" / std::to_string(today().year());
}

bool prepareProgramFolder(std::string* error) {
  std::error_code ec;
  std::filesystem::path prog(GDE_EXE());
  std::filesystem::create_directories(prog, ec);

  // This search has to come before SERVER.DBF is created below; otherwise the new file would make
  // a fresh installation look like an existing one and no marker would be written.
  bool anyServerDbf = false;
  for (std::filesystem::directory_iterator it(prog, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_directory() && findFileNoCase(it->path(), "SERVER.DBF")) {
      anyServerDbf = true;
      break;
    }
  }
  if (!anyServerDbf && !fileExistsNoCase(prog / "ADSNO") && !fileExistsNoCase(prog / "ADS")) {
    // A new installation works without the server's client files.
    std::string err;
    if (!writeMarker(prog / "ADSNO", &err)) {
      if (error) *error = err;
      return false;
    }
  }

  std::filesystem::path server = serverDbfPath();
  if (fileExistsNoCase(server)) return true;
  std::filesystem::create_directories(server.parent_path(), ec);
  if (ec) {
    if (error) *error = "Folder " + server.parent_path().string() + " nije napravljen: " + ec.message();
    return false;
  }
  db::Result r = db::createTable(server, {{"DB_ADRESA_", 'C', 250, 0}, {"KORISNIK_", 'C', 30, 0}});
  if (!r) {
    if (error) *error = r.message;
    return false;
  }
  // The steps below run only while r holds success, so the first error is the one reported; the
  // area is closed and the earlier selection restored either way.
  int before = db::selected();
  db::OpenOptions opt;
  opt.alias = "XSERVERDBF";
  opt.mode = db::OpenMode::Exclusive;
  r = db::use(server, opt);
  if (r) {
    db::WorkArea* a = db::current();
    r = a->appendBlank();
    if (r) r = a->put("DB_ADRESA_", defaultDataFolder().string());
    if (r) r = a->put("KORISNIK_", USER_NAME());
    if (r) r = a->commit();
    db::closeArea("XSERVERDBF");
  }
  db::select(before);
  if (!r && error) *error = r.message;
  return r.isOk();
}

std::string readDataAddress() { return readAddressFrom(serverDbfPath()); }

std::string DataLocation::SERVER_DRIVE() {
  // The server's name, when the installation names one in server.net.
  auto f = findFileNoCase(GDE_EXE(), "server.net");
  std::string name = "LOCAL";
  if (f) {
    std::FILE* in = std::fopen(f->c_str(), "rb");
    if (in) {
      char buf[256] = {};
      size_t n = std::fread(buf, 1, sizeof buf - 1, in);
      std::fclose(in);
      // Trimmed again after the line ends are removed, since blanks may stand before them: "SRV1
      // \r\n" gives "SRV1". A blank file leaves "LOCAL".
      std::string t = allTrim(std::string(buf, n));
      while (!t.empty() && (t.back() == '\r' || t.back() == '\n')) t.pop_back();
      if (!t.empty()) name = allTrim(t);
    }
  }
  klijent_DRIVE = GDE_EXE();
  return name;
}

bool DataLocation::PROVERI_PRISTUP_SERVERU() {
  std::error_code ec;
  return std::filesystem::is_directory(GDE_EXE(), ec);
}

bool DataLocation::__DB_PUT() {
  // The program folder was prepared before the run mode was read (see main()).
  DB_adresa = readDataAddress();
  // Unlike DB_PUT() below, which reports an empty address as failure, this one puts the default
  // folder in its place.
  if (DB_adresa.empty()) DB_adresa = defaultDataFolder().string();
  return true;
}

bool DataLocation::__BAZA() {
  std::filesystem::path folder = mapStoredPath(DB_adresa.empty() ? readDataAddress() : DB_adresa);
  if (folder.empty()) folder = defaultDataFolder();
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  // The data folder must be set before loadFirmData() runs, as the firm's data is looked up there.
  db::setDataFolder(folder);
  // This call overwrites ec, so the result tells whether the folder could be entered; one that
  // could not be created fails here too. A firm data error is shown but does not change the
  // result.
  std::filesystem::current_path(folder, ec);
  // The working year is the last part of the path: ".../FIRMA-01/2001" gives "2001".
  godina_rada = folder.filename().string();
  // The firm's data belongs to the data folder; a new one inherits the firm in use.
  if (db::Result firm = loadFirmData(); !firm) C_GRESKA(firm.message, "Podaci firme");
  return !ec;
}

int DataLocation::NAPRAVI_PRELAZ_SA_LOC_NA_ADS() { return 0; }
int DataLocation::NAPRAVI_PRELAZ_SA_ADS_NA_LOC() { return 0; }

// No connection is made: the session is only marked open on the program's own folder, and the
// arguments are ignored.
bool DataLocation::ADS__OPEN_DIREDUDO(const std::string&, int) {
  oSession.open = true;
  oSession.folder = GDE_SAM();
  return true;
}

bool DataLocation::ADS__CLOSE_DIREDUDO(const std::string&, const ServerSession&, int) {
  oSession = ServerSession{};
  return true;
}

bool P_SERVER() { return true; }
bool DB_PUT() {
  DB_adresa = readDataAddress();
  return !DB_adresa.empty();
}
bool BAZA() { return dataLocation().__BAZA(); }

}  // namespace vivuz
