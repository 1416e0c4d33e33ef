// The maintenance window "Održavanje podataka", its help, the index rebuild and the two
// separate programs it starts: the compression of the data folder and the data-location set-up.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "data/tables.h"
#include "data/transfer_sets.h"
#include "maintenance/brisanje.h"
#include "maintenance/maintenance.h"
#include "maintenance/module.h"
#include "platform/base/files.h"
#include "platform/base/services.h"
#include "platform/base/text.h"
#include "platform/base/textfile.h"
#include "platform/gui/kit.h"
#include "platform/maker/location.h"
#include "platform/maker/maker.h"
#include "ui/viewer.h"

namespace vivuz {

namespace {

namespace fs = std::filesystem;

constexpr const char* kRebuildTitle = "Rekonstrukcija podataka ®";

// A separate program of the family with the name its missing-program box shows.
struct FamilyProgram {
  const char* shown;  // "Q_ZIP.EXE"
  const char* built;  // "q_zip"
};
constexpr FamilyProgram kZip{"Q_ZIP.EXE", "q_zip"};
constexpr FamilyProgram kFileServer{"Q_FILESERVER.EXE", "q_fileserver"};

// The box for a separate program that is in neither place: the path it is expected at.
void programMissing(const FamilyProgram& p) {
  C_GRESKA((fs::path(GDE_EXE()) / p.shown).string(), "NEMA FAJLA:");
}

std::optional<fs::path> find(const FamilyProgram& p) { return familyProgram({p.shown, p.built}); }

#ifdef VIVUZ_TEST_HOOKS
std::function<bool(const std::string&)>& routineHook() {
  static std::function<bool(const std::string&)> hook;
  return hook;
}
#endif

// A button's action: the routine of that name, unless a test's hook takes it.
std::function<void()> reach(std::string name, std::function<void()> routine) {
  return [name = std::move(name), routine = std::move(routine)] {
#ifdef VIVUZ_TEST_HOOKS
    if (routineHook() && routineHook()(name)) return;
#endif
    routine();
  };
}

}  // namespace

namespace odrzavanje {

#ifdef VIVUZ_TEST_HOOKS
void setRoutineHook(std::function<bool(const std::string&)> hook) { routineHook() = std::move(hook); }
#endif

void appWindowEnabled(bool on) {
  if (gui::Dialog* w = gui::appWindow()) w->setEnabled(on);
}

fs::path inTxtFolder(const fs::path& file) {
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  return file;
}

void showTxtHelp(const std::vector<std::string>& lines, const char* errorTitle) {
  const fs::path file = inTxtFolder(resolveNoCase(fs::path(GDE_EXE()) / "TXT") / "t.txt");
  std::vector<std::string> all = {" Program: " + AppName() + " " + left(GDE_VER(), 4), " Verzija: " + GDE_VER(),
                                  "", ""};
  all.insert(all.end(), lines.begin(), lines.end());
  std::string error;
  if (!writeTextFile(file, all, &error)) {
    C_GRESKA(error, errorTitle);
    return;
  }
  NOTEPAD2(file.string(), std::string("HELP"), 84);
}

std::vector<std::string> maintenanceHelpLines() {
  std::vector<std::string> l = {
      "  REDOVNO ODRZAVANJE PODATAKA",
      "  ---------------------------",
      "",
      "",
      "   Operacija: Rekonstrukcija podataka ®",
      "",
      "",
      "      Rekonstrukcija dovodi u red dokumente registra: uklanja stornirane",
      "      (obrisane) stavke i ponovo formira indekse koji su izgubljeni ili",
      "      oštećeni zbog nasilnog prekida rada programa ili zbog oštećenja",
      "      diska.",
      "",
      "      Operacija obuhvata i redovne provere baze podataka.",
      "",
      "      * Rekonstrukciju treba vrsiti uvek posle svakog nasilnog prekida programa",
      "        (nestanak struje - gašenje rašunara u momentu rada sa referatom i slično),",
      "        a i kao redovno održavanje podataka najmanje jednom nedeljno.",
      "",
      "   Operacija: Brisanje svih dokumenata",
      "",
      "      Ova operacija nepovratno briše sve dokumente izabranog registra.",
      "      Obrisani podaci mogu se vratiti samo iz arhive.",
      "      Pre ove operacije obavezno arhivirati podatke koji će se brisati.",
      "",
      "   Operacija: Brisanje dokumenata za period",
      "",
      "      Ova operacija nepovratno briše dokumente zadatog perioda,",
      "      od datuma1 do datuma2 uključujući i oba ova datuma. Dokument pripada skupu",
      "      iz perioda ako je njegov datum (datum dokumenta) jedan od datuma perioda.",
      "      Obrisani podaci mogu se vratiti samo iz arhive.",
      "      Pre ove operacije obavezno arhivirati podatke koji će se brisati.",
      "",
      "   Operacija: Arhiva i prenos podataka",
      "",
      "   Arhiva služi za sigurnosne kopije podataka na eksternom medijumu i za",
      "   prenos podataka sa računara na računar, iz područja u područje, iz",
      "   poslovne godine u poslovnu godinu i iz firme u firmu.",
      "   Podaci se prenose preko foldera DIREDUDO_PRENOS na izabranom drajvu.",
      "   Podaci se na eksterni medijum snimaju-arhiviraju NEKOMPRIMOVANI i to fajl",
      "   po fajl, odnosno svi fajlovi baze podataka pojedinačno.",
      "",
      "   Operacija: ZIP Arhiva podataka",
      "",
      "   Svi fajlovi baze podataka tekuće poslovne godine komprimuju se i",
      "   pakuju u jedan fajl, takozvani",
      "   ZIP KONTEJNER koji je 6 do 10 puta manji od nekomprimovane baze podataka.",
      "   Na eksterni medijum kopira se samo taj jedan fajl, pa je arhiviranje",
      "   brže i zauzima mnogo manje prostora.",
      "   Podaci se iz ZIP arhive vraćaju raspakivanjem u folder poslovne",
      "   godine.",
      "",
      "   Operacija: Podešavanje pristupa podacima (Ppp)",
      "",
      "   Poseban program zadaje lokaciju, odnosno adresu baze podataka, na",
      "   lokalnom ili na mrežnom računaru. Sa te adrese aplikacija zna gde se",
      "   nalaze njeni podaci.",
      "   Adresa se pamti posebno za svakog korisnika.",
      "",
      "",
      "",
      "   " + f_i,
      "",
  };
  return l;
}

const std::vector<std::string>& folderLayoutLines() {
  static const std::vector<std::string> lines = {
      " PROMENA POSLOVNE GODINE - ADRESE BAZE PODATAKA",
      " (Konekcija na postojeću lokalnu ili mrežnu bazu podataka) ",
      std::string(48, ' '),
      " U prvoj instalaciji program radi sa poslovnom godinom 2001",
      " formiranom na lokaciji C:\\DIREDUDO\\FIRME\\FIRMA-01\\2001 ",
      " U ovoj poslovnoj godini nalazi se i DEMO BAZA PODATAKA.",
      " Otvaranje nove poslovne godine vrši korisnik tako što na toj",
      " istoj lokaciji otvori folder poslovne godine na primer 2007 ",
      " čime dobije adresu nove baze podataka \\FIRME\\FIRMA-01\\2007 ",
      std::string(48, ' '),
      " U folder 2007 kopira bazu podataka iz foldera 2001 ili iz",
      " 2006, pa je pripremi za rad u 2007 godini tako što obriše",
      " sve podatke koji mu ne trebaju za rad u 2007 godini ",
      "  ",
      " Da bi program mogao da pristupi toj novoj poslovnoj godini",
      " mora mu se zadati njena adresa ili SERVER ADRESA DBASE.",
      " To se vrši iz ovog programa iz operacija:    ",
      " PROMENI DBASE ADRESU ",
      " (na C:\\DIREDUDO\\FIRME\\FIRMA-01\\2007) ili drugu, ili   ",
      " ZADAJ ADRESU U MREŽI i KONEKTUJ SE NA MREŽU  ",
      " (na X:\\DIREDUDO\\FIRME\\FIRMA-01\\2007) ili drugu.      ",
      std::string(48, ' '),
  };
  return lines;
}

void TXT_UPUTSTVO_ZA_RAD() { showTxtHelp(maintenanceHelpLines(), "Održavanje podataka"); }

}  // namespace odrzavanje

using odrzavanje::appWindowEnabled;

bool REKONSTRUKCIJA() {
  if (!F_ND("Rekonstrukcija oštećenih podataka\rzbog nasilnog prekida rada programa,",
            "nestanka struje ili drugog razloga.\r(popravka oštećene baze podataka)", "?", kRebuildTitle))
    return false;
  EC_P("Rekonstrukcija podataka ® u toku");
  appWindowEnabled(false);
  TON_GRESKE();
  const bool rebuilt = INDEKSI();
  TON_PORUKE();
  appWindowEnabled(true);
  EC_K();
  // A table another workstation holds has been named; its indexes wait for the next rebuild.
  if (!rebuilt) return false;
  C_PORUKA("PODACI REKONSTRUISANI", kRebuildTitle);
  return true;
}

void ZIPOVANJE() {
  appWindowEnabled(false);
  const auto program = find(kZip);
  if (!program) {
    programMissing(kZip);
    appWindowEnabled(true);
    return;
  }
  // A transfer into the folder that another workstation left cut short is finished first, as
  // before a send: an archive never holds files of two sets (the user has been told why not).
  if (!finishCutTransfers(GDE_SAM(), true)) {
    appWindowEnabled(true);
    return;
  }
  // The data folder is the program's one argument, whatever characters its name holds. The
  // program leaves the archive's path for the message; an answer of an earlier run goes first.
  eraseFile(zipAnswerFile());
  const int code = services().runProgram(*program, {GDE_SAM()}, true);
  std::string archive;
  if (code == family::kDone && readFileWhole(zipAnswerFile(), archive) && !allTrim(archive).empty())
    C_PORUKA("ARHIVIRANJE IZVRŠENO\r" + allTrim(archive), "ARHIVIRANO");
  else if (code == family::kDone)
    C_PORUKA("ARHIVIRANJE IZVRŠENO", "ARHIVIRANO");
  else if (code == family::kCancelled)
    ;  // the user chose not to: nothing to report
  else if (code < 0)
    C_GRESKA("Program " + program->string() + " nije pokrenut ili nije normalno završio rad.\rArhiva nije napravljena.",
             "ARHIVIRANJE NIJE IZVRŠENO");
  else
    C_GRESKA("Program " + program->string() + " je završio rad sa greškom (kod " + std::to_string(code) +
                 ").\rArhiva nije napravljena.",
             "ARHIVIRANJE NIJE IZVRŠENO");
  appWindowEnabled(true);
}

void FILESERVER() {
  std::string text;
  for (const std::string& line : odrzavanje::folderLayoutLines()) text += (text.empty() ? "" : ";") + line;
  C__PROCITAJ(text, "PROMENA POSLOVNE GODINE");
  appWindowEnabled(false);
  TON_GRESKE();
  const auto program = find(kFileServer);
  if (!program) {
    TON_GRESKE();
    programMissing(kFileServer);
    appWindowEnabled(true);
    return;
  }
  services().runProgram(*program, {}, true);
  DB_PUT();
  BAZA();
  appWindowEnabled(true);
}

void ODRZAVANJE() {
  gui::Dialog* previous = gui::appWindow();
  gui::Dialog dlg("Održavanje podataka");
  // The column of wide buttons: column 41, 30 wide, 1.3 high, each 1.5 rows below the last.
  constexpr double kColumn = 41, kWidth = 30, kHeight = 1.3, kFirst = 5.4, kStep = 1.5;
  auto& box = dlg.groupBox(kFirst - 2, kColumn, "Održavanje").size(kWidth, 1.8);
  dlg.picture(0, 90, 1041).parent(box).pixels().size(32, 32);
  double row = kFirst;
  auto wide = [&](const std::string& caption, std::function<void()> action) -> gui::PushButton& {
    auto& b = dlg.button(row, kColumn, caption).size(kWidth, kHeight).pointer(51).action(std::move(action));
    row += kStep;
    return b;
  };
  auto& oFokus = wide("&Rekonstrukcija ® podataka", reach("REKONSTRUKCIJA", [] { REKONSTRUKCIJA(); }));
  wide("Arhiva i Prenos podataka", reach("ARHIVIRANJE", ARHIVIRANJE));
  wide("ZIP Arhiva podataka", reach("ZIPOVANJE", ZIPOVANJE));
  wide("Podešavanje pristupa podacima", reach("FILESERVER", FILESERVER));
  // A year folder that could not be taken into use ends the work: the window closes and the
  // main window after it.
  wide("Promena Poslovne Godine", reach("PROMENI_GODINU", [&dlg] {
         PROMENI_GODINU();
         if (!dataLocation().usable()) dlg.closeKeepingChanges();
       }));
  wide("Brisanje registra lovaca", reach("BRISANJE_REGISTRA", [] { BRISANJE_REGISTRA(); }));
  wide("Brisanje članarina lovaca", reach("BRISANJE_RACUNA", [] { BRISANJE_RACUNA(); }));
  wide("Brisanje računa za period", reach("BRISANJE_PERIODA", [] { BRISANJE_PERIODA(); }));
  wide("Brisanje spiska podružnica", reach("BRISANJE_ULICA", [] { BRISANJE_ULICA(); }));
  wide("Demo DBF", reach("DEMO_DBF", DEMO_DBF));
  // The bottom row: three buttons a third as wide, the middle one never shown.
  const double third = kWidth / 3;
  dlg.button(row, kColumn, "&Help").size(third, kHeight).pointer(51).hotKey(gui::key::F1)
      .action(reach("TXT_UPUTSTVO_ZA_RAD", odrzavanje::TXT_UPUTSTVO_ZA_RAD));
  dlg.button(row, kColumn + third, " ").size(third, kHeight).pointer(51).visible([] { return false; });
  dlg.button(row, kColumn + 2 * third, "&Kraj")
      .size(third, kHeight)
      .pointer(51)
      .hotKey(gui::key::Esc)
      .action([&dlg] { dlg.closeKeepingChanges(); });
  // "." anywhere in the window brings the focus back to the first button, with a low tone.
  dlg.keyHandler([&dlg, &oFokus](int code) {
    if (code != '.') return false;
    dlg.focus(oFokus);
    TONE(100, 1);
    return true;
  });
  dlg.firstFocus(oFokus).onCreate([](gui::Dialog& d) { gui::setAppWindow(&d); });
  dlg.read();
  gui::setAppWindow(previous);
}

}  // namespace vivuz
