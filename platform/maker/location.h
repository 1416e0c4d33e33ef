#pragma once
// The data-location library of the product family: where the user's current business-year
// folder is recorded (field DB_ADRESA_ of SERVER.DBF in the program folder's sub-folder named
// after the user) and making that folder the data folder. On a program folder that has never
// been used it also makes what a fresh installation needs.
#include <filesystem>
#include <functional>
#include <string>

namespace vivuz {

// The session of the server run mode. Our server-engine layer serves the same files of the
// data folder, so a session only records that it is open and on which folder.
struct ServerSession {
  bool open = false;
  std::string folder;
};

// The calls MAIN makes, in the order it makes them. Tests may install their own.
class DataLocation {
 public:
  virtual ~DataLocation() = default;
  virtual std::string SERVER_DRIVE();
  virtual bool PROVERI_PRISTUP_SERVERU();
  virtual bool __DB_PUT();
  virtual bool __BAZA();
  // "Exactly true" means the location was switched; anything else (also no logical) is a
  // no. Our layer never switches: the same files serve both run modes.
  virtual int NAPRAVI_PRELAZ_SA_LOC_NA_ADS();  // 1 = true, 0 = false, -1 = no logical
  virtual int NAPRAVI_PRELAZ_SA_ADS_NA_LOC();
  virtual bool ADS__OPEN_DIREDUDO(const std::string& drive, int flag);
  virtual bool ADS__CLOSE_DIREDUDO(const std::string& drive, const ServerSession& session, int flag);

  // False once __DB_PUT or __BAZA found that the recorded data folder cannot be used: the user
  // has been told why (or chose not to make a missing folder), nothing was made, and the
  // program must end.
  bool usable() const { return usable_; }

 protected:
  bool usable_ = true;
};

DataLocation& dataLocation();
void installDataLocation(DataLocation* l);  // nullptr restores the standard one

// What is done with a data folder as soon as __BAZA has made it the data folder, before any
// file of it is read (the firm's data): the program's start has the sets of files cut short
// there finished and its leftovers swept. False: the folder cannot be used (the user has been
// told why) and the program must end. Empty: nothing is done.
using DataFolderCheck = std::function<bool(const std::filesystem::path& folder)>;
void setDataFolderCheck(DataFolderCheck check);

// Variables of the library.
extern std::string Server_DRIVE;
extern std::string klijent_DRIVE;
extern std::string DB_adresa;  // the folder __DB_PUT read
extern ServerSession oSession;

// The user's SERVER.DBF: <program folder>/<user>/SERVER.DBF.
std::filesystem::path serverDbfPath();
// The data folder a fresh installation works in: <program folder>/FIRME/FIRMA-01/<year>.
std::filesystem::path defaultDataFolder();
// Makes what a program folder that has never been used needs: the ADSNO marker (when no
// SERVER.DBF of any user exists yet) and the user's SERVER.DBF pointing at the default data
// folder. The first start of a program folder (no user has a SERVER.DBF yet) makes that data
// folder later without asking. Returns false with `error` set, naming the program folder and
// the reason, when something could not be made; nothing half-made is left then.
bool prepareProgramFolder(std::string* error = nullptr);
// Reads DB_ADRESA_ of the user's SERVER.DBF (empty when missing or unreadable).
std::string readDataAddress();
// The same, telling a file that cannot be read (missing, damaged, unreadable, in use, without
// the field) from an empty address: false with `why` set to the reason.
bool readDataAddress(std::string& address, std::string& why);
// The folder a recorded address names here.
std::filesystem::path dataFolderFor(const std::string& address);
// The maker's library calls that switch to the recorded folder (used after a year change).
bool P_SERVER();
bool DB_PUT();
bool BAZA();

}  // namespace vivuz
