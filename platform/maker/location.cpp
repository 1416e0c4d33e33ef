#include "platform/maker/location.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <variant>
#include <vector>

#include "platform/base/date.h"
#include "platform/base/files.h"
#include "platform/base/services.h"
#include "platform/base/text.h"
#include "platform/db/db.h"
#include "platform/maker/maker.h"
#include "platform/maker/own_files.h"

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
const char* kLocationTitle = "Lokacija baze podataka";

// The data folder that the first start of a program folder recorded: made without asking.
std::filesystem::path& firstStartFolder() {
  static std::filesystem::path p;
  return p;
}

// Opens SERVER.DBF by full path in a new work area and restores the selected area after.
bool readAddressFrom(const std::filesystem::path& file, std::string& out, std::string& why) {
  out.clear();
  int before = db::selected();
  db::OpenOptions opt;
  opt.alias = "XSERVERDBF";
  opt.mode = db::OpenMode::Shared;
  opt.readOnly = true;
  db::Result r = db::use(resolveNoCase(file), opt);
  if (r) {
    db::WorkArea* a = db::current();
    int pos = a->fieldPos(kServerFields);
    if (pos == 0) {
      r = {db::Status::Damaged, "Tabela " + file.string() + " nema polje " + kServerFields};
    } else if (a->fields()[static_cast<std::size_t>(pos - 1)].type != 'C') {
      r = {db::Status::Damaged, "Polje " + std::string(kServerFields) + " tabele " + file.string() + " nije znakovno"};
    } else if ((r = a->goTop()) && a->eof()) {
      // No row is no address: read as an empty one, another folder would take the user's place.
      r = {db::Status::Damaged, "Tabela " + file.string() + " nema nijedan red sa lokacijom baze podataka"};
    } else if (r) {
      db::Value v;
      r = a->read(kServerFields, v);
      if (r) out = allTrim(std::get<std::string>(v));
    }
    db::closeArea("XSERVERDBF");
  }
  db::select(before);
  if (!r) why = r.message;
  return r.isOk();
}

// True when `p` is there, or cannot even be looked at: only a name that is plainly not there
// counts as missing.
bool folderExists(const std::filesystem::path& p) {
  std::error_code ec;
  std::filesystem::file_status st = std::filesystem::symlink_status(p, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) return true;
  return std::filesystem::exists(st);
}

// Why the program cannot work in `folder` (empty when it can): it must be a folder that can be
// entered, listed and written.
std::string cannotEnter(const std::filesystem::path& folder) {
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) return ec ? systemReason(ec, false) : "to nije folder";
  if (::access(folder.c_str(), X_OK | R_OK) != 0) return systemReason(errno, false);
  if (::access(folder.c_str(), W_OK) != 0) return systemReason(errno, true);
  return {};
}

// A folder recorded in the Windows form ("C:\\DIREDUDO\\FIRME\\FIRMA-01\\2001") lies under the
// folder its drive letter stands for ($VIVUZ_DRIVE_C, else ZERI.INI), else under the program
// folder.
std::filesystem::path mapStoredPath(const std::string& text) {
  std::filesystem::path p = pathFromText(allTrim(text));
  std::string s = p.string();
  if (s.size() >= 2 && s[1] == ':' && std::isalpha(static_cast<unsigned char>(s[0]))) {
    std::filesystem::path base = driveFolder(s.substr(0, 1)).value_or(std::filesystem::path(GDE_EXE()));
    std::string rest = s.substr(2);
    while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
    return base / rest;
  }
  if (p.is_relative() && !p.empty()) return std::filesystem::path(GDE_EXE()) / p;
  return p;
}

DataFolderCheck& folderCheck() {
  static DataFolderCheck check;
  return check;
}

}  // namespace

DataLocation& dataLocation() { return *currentLocation(); }
void installDataLocation(DataLocation* l) { currentLocation() = l ? l : &standard(); }
void setDataFolderCheck(DataFolderCheck check) { folderCheck() = std::move(check); }

std::filesystem::path serverDbfPath() {
  return std::filesystem::path(GDE_EXE()) / USER_NAME() / "SERVER.DBF";
}

std::filesystem::path defaultDataFolder() {
  return std::filesystem::path(GDE_EXE()) / "FIRME" / "FIRMA-01" / std::to_string(today().year());
}

namespace {

// Makes the user's SERVER.DBF pointing at the default data folder: made whole under a name of
// its own and put in place only while there is none, so a start killed half-way leaves no
// SERVER.DBF without its row, and one that another start made meanwhile stays. It says which
// data folder the user's program opens: it is the user's alone, whatever the mask.
db::Result makeServerTable(const std::filesystem::path& server) {
  return makeOneRowTable(
      server, {{"DB_ADRESA_", 'C', 250, 0}, {"KORISNIK_", 'C', 30, 0}}, "XSERVERDBF",
      [](db::WorkArea& a) {
        db::Result r = a.put("DB_ADRESA_", defaultDataFolder().string());
        if (r) r = a.put("KORISNIK_", USER_NAME());
        return r;
      },
      nullptr, NewFileMode::Private);
}

// Makes the folders of `folder` that are missing, each serving whoever the folder above it
// serves.
void makeSharedFolders(const std::filesystem::path& folder, std::error_code& ec) {
  std::vector<std::filesystem::path> missing;
  for (std::filesystem::path p = folder; !p.empty() && !std::filesystem::exists(p, ec); p = p.parent_path()) {
    missing.push_back(p);
    if (p == p.parent_path()) break;
  }
  ec.clear();
  for (auto p = missing.rbegin(); p != missing.rend() && !ec; ++p) makeSharedFolder(*p, ec);
}

}  // namespace

bool prepareProgramFolder(std::string* error) {
  std::error_code ec;
  std::filesystem::path prog(GDE_EXE());
  auto fail = [&](const std::string& detail) {
    if (error) *error = "Programski folder " + prog.string() + " ne može da se pripremi za rad.\r" + detail;
    return false;
  };
  firstStartFolder().clear();
  std::filesystem::create_directories(prog, ec);
  if (ec) return fail("Folder nije napravljen: " + systemReason(ec));

  bool anyServerDbf = false;
  for (std::filesystem::directory_iterator it(prog, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_directory() && findFileNoCase(it->path(), "SERVER.DBF")) {
      anyServerDbf = true;
      break;
    }
  }
  std::filesystem::path server = serverDbfPath();
  if (fileExistsNoCase(server)) return true;

  if (!anyServerDbf && !fileExistsNoCase(prog / "ADSNO") && !fileExistsNoCase(prog / "ADS")) {
    // A new installation works without the server's client files.
    std::string err;
    if (!writeMarker(prog / "ADSNO", &err)) return fail(err);
  }
  // The user's folder is the user's alone, as the SERVER.DBF in it is.
  bool madeFolder = !folderExists(server.parent_path());
  if (madeFolder && ::mkdir(server.parent_path().c_str(), 0700) != 0 && errno != EEXIST)
    return fail("Folder " + server.parent_path().string() + " nije napravljen: " + systemReason(errno));
  db::Result r = makeServerTable(server);
  if (!r) {
    if (madeFolder) std::filesystem::remove(server.parent_path(), ec);
    return fail(r.message);
  }
  if (!anyServerDbf) firstStartFolder() = defaultDataFolder();
  return true;
}

std::string readDataAddress() {
  std::string address, why;
  readDataAddress(address, why);
  return address;
}

bool readDataAddress(std::string& address, std::string& why) {
  return readAddressFrom(serverDbfPath(), address, why);
}

std::filesystem::path dataFolderFor(const std::string& address) {
  std::filesystem::path folder = mapStoredPath(address);
  return folder.empty() ? defaultDataFolder() : folder;
}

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
  // The program folder was prepared before the run mode was read (see main()). A SERVER.DBF
  // that cannot be read never stands for an empty address: another folder would be made and
  // used in place of the user's data.
  usable_ = true;
  std::string why;
  if (!readDataAddress(DB_adresa, why)) {
    DB_adresa.clear();
    usable_ = false;
    C_GRESKA("Lokacija baze podataka ne može da se pročita iz " + serverDbfPath().string() + ":\r" +
                 why + "\r\rProgram završava rad.",
             kLocationTitle);
    return false;
  }
  if (DB_adresa.empty()) DB_adresa = defaultDataFolder().string();
  return true;
}

bool DataLocation::__BAZA() {
  if (!usable_) return false;
  std::filesystem::path folder = dataFolderFor(DB_adresa.empty() ? readDataAddress() : DB_adresa);
  auto end = [&](const std::string& text) {
    usable_ = false;
    C_GRESKA(text + "\r\rProgram završava rad.", kLocationTitle);
    return false;
  };
  if (!folderExists(folder)) {
    // A recorded folder that is missing may be a share that is not mounted, a removed year or
    // a moved program folder: it is made only when the user says so. The first start of a
    // program folder makes its current-year folder without asking.
    if (folder != firstStartFolder() &&
        !F_ND("Folder podataka " + folder.string() + " ne postoji.",
              "Da li da se napravi kao nov, prazan folder podataka?", "X", kLocationTitle)) {
      usable_ = false;
      return false;
    }
    std::error_code ec;
    makeSharedFolders(folder, ec);
    if (ec) return end("Folder podataka " + folder.string() + " ne može da se napravi: " + systemReason(ec) + ".");
  }
  std::string why = cannotEnter(folder);
  if (!why.empty()) return end("Folder podataka " + folder.string() + " ne može da se otvori: " + why + ".");
  std::error_code ec;
  std::filesystem::current_path(folder, ec);
  if (ec) return end("Folder podataka " + folder.string() + " ne može da se otvori: " + systemReason(ec, false) + ".");
  db::setDataFolder(folder);
  godina_rada = folder.filename().string();
  if (folderCheck() && !folderCheck()(folder)) {
    usable_ = false;
    return false;
  }
  // The firm's data belongs to the data folder; a new one inherits the firm in use.
  if (db::Result firm = loadFirmData(); !firm) C_GRESKA(firm.message, "Podaci firme");
  return true;
}

int DataLocation::NAPRAVI_PRELAZ_SA_LOC_NA_ADS() { return 0; }
int DataLocation::NAPRAVI_PRELAZ_SA_ADS_NA_LOC() { return 0; }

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
