#pragma once
// The way into the program and out of it: run mode, engines, program-wide variables, the
// table check at the start and the exit procedure. The main procedure that runs them around
// the main window is the shell's (shell/start.h).
#include <string>
#include <vector>

namespace vivuz {

// Program-wide variables.
extern std::string APLIKACIJA;  // "LOC" or "ADS"
extern bool lads;               // APLIKACIJA == "ADS", for the menu
extern std::string cUser;
extern int KORISNIK;            // logged-in user's number, 0 = nobody
extern std::string KORISNIKIME;
extern std::string KORISNIKSTATUS;
extern std::string REFERAT;
extern std::string EXEnaziv;
extern std::string naziv_dokumenta;

// The seven client files of the server, in the order they are checked.
const std::vector<std::string>& adsClientFiles();

// Sweeps what work cut short left in the program's folders, and prepares a program folder that
// has never been used (before the run mode is read). A folder that cannot be prepared is
// reported, naming it; false: the program must end.
bool programFolderReady();
// Application set-up: run mode, client-file check. False: the program must end.
bool APPSYS();
// Database set-up: loads and builds the engines, sets the default. False: the program must end.
bool DBESYS();
// Called by the main window while it is built: program-wide variables and the table check.
// False when the data folder cannot be worked on (the user has been told why): the program ends.
bool ZERI_START();
// The runtime's exit procedure: closes every open table.
void APPEXIT();

// The GUI kit's interactive command window is not provided: the key is accepted and ignored.
void DC_DotHotKey(int key);

}  // namespace vivuz
