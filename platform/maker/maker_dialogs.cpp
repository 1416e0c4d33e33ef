// The small dialogs and information boxes of the maker's libraries: firm data, archive drive,
// viewer choice, database location, program and maker, server mode, number and text input.
#include <QFileDialog>
#include <QStorageInfo>

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "platform/base/services.h"
#include "platform/base/text.h"
#include "platform/gui/kit.h"
#include "platform/maker/location.h"
#include "platform/maker/maker.h"

namespace vivuz {

namespace {

#ifdef VIVUZ_TEST_HOOKS
std::function<std::string(const std::string&)>& folderChooser() {
  static std::function<std::string(const std::string&)> chooser;
  return chooser;
}
#endif

// Returns an empty text when the user cancels; the caller then keeps the folder it had.
std::string chooseFolder(const std::string& start) {
#ifdef VIVUZ_TEST_HOOKS
  if (folderChooser()) return folderChooser()(start);
#endif
  return gui::us(QFileDialog::getExistingDirectory(gui::appWidget(), "Folder arhive", gui::qs(start)));
}

// Lines joined by CR for the base library's text box (paths may hold ";").
std::string crLines(const std::vector<std::string>& lines) {
  std::string out;
  // CR goes between lines only, so {"a", "b"} gives "a\rb" with none at the end.
  for (std::size_t i = 0; i < lines.size(); ++i) out += (i ? "\r" : "") + lines[i];
  return out;
}

// The mounted volumes a user may keep an archive on: writable, and not the system's own
// pseudo file systems.
std::vector<std::pair<std::string, std::string>> archiveVolumes() {
  static const char* skippedTypes[] = {"proc", "sysfs", "devtmpfs", "devpts", "tmpfs", "cgroup",
                                       "cgroup2", "overlay", "squashfs", "autofs", "mqueue",
                                       "securityfs", "debugfs", "tracefs", "fusectl", "pstore",
                                       "bpf", "configfs", "hugetlbfs", "binfmt_misc", "ramfs"};
  static const char* skippedRoots[] = {"/proc", "/sys", "/dev", "/boot", "/snap", "/var/lib", "/etc"};
  std::vector<std::pair<std::string, std::string>> out;
  // A volume must pass each test in turn: usable and writable, then its file system type, then the
  // place where it is mounted. The texts returned are the root path, which is what gets stored,
  // and the caption shown to the user.
  for (const QStorageInfo& v : QStorageInfo::mountedVolumes()) {
    if (!v.isValid() || !v.isReady() || v.isReadOnly()) continue;
    const std::string type = v.fileSystemType().toStdString();
    const std::string root = gui::us(v.rootPath());
    if (std::any_of(std::begin(skippedTypes), std::end(skippedTypes), [&](const char* t) { return type == t; }))
      continue;
    // The roots are compared as leading text, so "/boot" also leaves out "/boot/efi".
    if (std::any_of(std::begin(skippedRoots), std::end(skippedRoots),
                    [&](const char* r) { return root.rfind(r, 0) == 0; }))
      continue;
    // Removable disks are often mounted under /run/media, so that branch stays while the rest of
    // /run is left out.
    if (root.rfind("/run", 0) == 0 && root.rfind("/run/media", 0) != 0) continue;
    std::string name = gui::us(v.displayName());
    std::string caption = root;
    if (!name.empty() && name != root) caption += "  (" + name + ")";
    // Whole-number division drops the fraction: 5905580032 free bytes, which is 5.5 times 1024^3,
    // show as 5 GB.
    caption += "  " + std::to_string(v.bytesAvailable() / (1024 * 1024 * 1024)) + " GB slobodno";
    out.emplace_back(root, caption);
    // Each volume takes a row of the dialog, so the list stops at eight to keep its height
    // bounded. With eight, row goes from 4 to 14.4, the folder button stands at 16.4 and the OK
    // button at 18.4.
    if (out.size() == 8) break;
  }
  return out;
}

// The OK and cancel buttons every dialog here ends with, each on a letter of its own: Alt+K
// keeps, Alt+O (the letter "Odustani" starts with) and Esc cancel.
void okCancel(gui::Dialog& dlg, double row) {
  // The actions capture dlg by reference, so the dialog must outlive its buttons; each caller
  // keeps it as a local until read() has returned.
  dlg.button(row, 1, "O~K").size(12, 1.5).action([&dlg] { dlg.closeKeepingChanges(); });
  dlg.button(row, 14, "~Odustani").size(12, 1.5).hotKey(gui::key::Esc).action([&dlg] { dlg.abort(); });
}

}  // namespace

#ifdef VIVUZ_TEST_HOOKS
void setFolderChooser(std::function<std::string(const std::string& start)> chooser) {
  folderChooser() = std::move(chooser);
}
#endif

void XZ_KEDIT() {
  const char* title = "Oznake firme";
  // The dialog edits padded copies, so cancelling leaves the firm variables as they were. The
  // widths 50, 30 and 50 match the pictures below and must change together with them.
  std::string naziv = padR(P_NAZIV, 50), mesto = padR(P_MESTO, 30), adresa = padR(P_ADR, 50);
  gui::Dialog dlg(title);
  dlg.font("10.Courier").icon(1);
  dlg.get(1, 1).label("Naziv firme").bind(naziv).picture(replicate("X", 50));
  dlg.get(2.5, 1).label("Mesto      ").bind(mesto).picture(replicate("X", 30));
  dlg.get(4, 1).label("Adresa     ").bind(adresa).picture(replicate("X", 50));
  okCancel(dlg, 6);
  if (dlg.read() != gui::kKept) return;
  db::Result r = saveFirmData(naziv, mesto, adresa);
  // A file held by another workstation gets the network message with just the file name; other
  // failures show the reason saveFirmData returned.
  if (r.status == db::Status::InUse) S_NET(firmDataFile().filename().string());
  else if (!r) C_GRESKA(r.message, title);
}

void CFG_ZIPDRAJV_CHECKBOX() {
  const char* title = "Gde se arhiviraju podaci";
  // Reads ZERI.INI again first, so the dialog starts from the stored letter and not from an older
  // value in memory.
  CFG_PROCITAJ_PARAMETRE();
  std::string slovo = padR(CFG_ZIPDRAJV, 1);
  // Takes the folder from ZERI.INI without the environment, because this value may be written back
  // there; a folder from $VIVUZ_DRIVE_<letter> must not end up stored.
  std::string folder = storedDriveFolder(slovo);
  gui::Dialog dlg(title);
  dlg.icon(1);
  dlg.get(1, 1).label("Drajv arhive (A-Z):").bind(slovo).picture("!");
  // The caption is a function over slovo and folder, so dlg.refresh() after a choice shows the new
  // folder.
  dlg.say(2.5, 1).size(60, 1).caption([&] {
    std::string shown = "Folder drajva: " + (folder.empty() ? std::string("(nije zadat)") : folder);
    std::string var = "VIVUZ_DRIVE_" + allTrim(slovo);
    // The variable is shown beside the stored folder because driveFolder prefers it: while it is
    // set, the folder chosen here is saved but not the one used.
    if (const char* env = std::getenv(var.c_str()); env && *env) shown += "   (" + var + ": " + env + ")";
    return shown;
  });
  double row = 4;
  const auto volumes = archiveVolumes();
  if (!volumes.empty()) dlg.say(row, 1, "Diskovi:");
  for (const auto& [root, caption] : volumes) {
    row += 1.3;
    // The buttons share the variable folder, each with its own root as value, so choosing one
    // replaces the folder. A stored folder that is not a volume root matches none of them.
    dlg.radio(row, 2, caption).size(59, 1).bind(folder, root).changed([&dlg] { dlg.refresh(); });
  }
  row += 2;
  // Captures by reference: the action changes the same folder that the radio buttons and the
  // caption use.
  dlg.button(row, 1, "Drugi ~folder...").size(20, 1.5).action([&] {
    std::string chosen = chooseFolder(folder);
    if (!chosen.empty()) folder = chosen;
    dlg.refresh();
  });
  okCancel(dlg, row + 2);
  // Nothing has been written up to here, so cancelling needs no undoing.
  if (dlg.read() != gui::kKept) return;

  const std::string letter = upper(allTrim(slovo));
  std::string error;
  std::error_code ec;
  if (!isDriveLetter(letter)) {
    C_GRESKA("Oznaka drajva mora biti jedno slovo od A do Z", title);
    return;
  }
  // An empty folder is allowed: then only the archive letter is saved, and a folder stored for
  // that letter is not touched.
  if (!folder.empty() && !std::filesystem::is_directory(folder, ec)) {
    C_GRESKA("Folder " + folder + " ne postoji", title);
    return;
  }
  // The folder is written before the letter. If writing it fails, the || ends the test there, so
  // the archive letter does not move to a drive whose folder was not saved.
  if ((!folder.empty() && !setDriveFolder(letter, folder, &error)) ||
      !setSetting(cfg::kArchiveDrive, letter, &error)) {
    C_GRESKA(error, title);
    return;
  }
  // Brings CFG_ZIPDRAJV in line with what was just written, since setSetting is given only the key
  // and value.
  CFG_PROCITAJ_PARAMETRE();
}

void CFG_EDITOR_CHECKBOX() {
  const char* title = "Čime se pregledaju podaci";
  // izbor holds the very text the setting stores, so the kept choice is written without
  // translation.
  std::string izbor = desktopViewerChosen() ? cfg::kViewerDesktop : cfg::kViewerOwn;
  gui::Dialog dlg(title);
  dlg.icon(1);
  dlg.radio(1, 1, "Pregled u programu").bind(izbor, cfg::kViewerOwn);
  dlg.radio(2.5, 1, "Program radne površine za tekst").bind(izbor, cfg::kViewerDesktop);
  okCancel(dlg, 4.5);
  if (dlg.read() != gui::kKept) return;
  std::string error;
  if (!setSetting(cfg::kViewer, izbor, &error)) C_GRESKA(error, title);
}

void LOKACIJA_PROGRAMA_DATABASE(const std::string& runMode) {
  // The recorded address is read from SERVER.DBF again, while the last line gives the folder in
  // use, so the two can differ. An address that cannot be read shows as an empty text.
  C_PROCITAJ(crLines({"Režim rada: " + runMode,
                      "Server: " + Server_DRIVE,
                      "Folder programa: " + GDE_EXE(),
                      "Korisnik: " + USER_NAME(),
                      "Lokacija se čuva u: " + serverDbfPath().string(),
                      "Upisana lokacija: " + readDataAddress(),
                      "Baza podataka: " + GDE_SAM()}),
             "Lokacija baze podataka");
}

void XZ_PROGRAM1(const std::string& document) {
  C_PROCITAJ(crLines({"Program: " + AppName(),
                      "Verzija: " + GDE_VER(),
                      " ",
                      "Registar lovaca, oružja i članarine",
                      document.empty() ? std::string("LOVAČKO DRUŠTVO") : document,
                      " ",
                      "Folder programa: " + GDE_EXE()}),
             "Program");
}

void XZ_AUTOR1() {
  // The site comes from the settings; when it is blank its line is left out of the box.
  std::string site = allTrim(setting(cfg::kMakerSite));
  std::vector<std::string> lines = {"Autor programa: ZERI"};
  if (!site.empty()) lines.push_back("Web: " + site);
  C_PROCITAJ(crLines(lines), "Autor");
}

void BROWSER_COLOR() {}

void ADS_SERVER() {
  // Reports the state left by ADS__OPEN_DIREDUDO and ADS__CLOSE_DIREDUDO in oSession; no
  // connection is tried here.
  C_PROCITAJ(crLines({"Program radi sa ADS serverom.",
                      "Server: " + Server_DRIVE,
                      std::string("Sesija: ") + (oSession.open ? "otvorena" : "zatvorena"),
                      "Baza podataka: " + GDE_SAM()}),
             "Rad sa ADS serverom");
}

void LOC_SERVER() {
  C_PROCITAJ(crLines({"Program radi bez ADS servera:",
                      "tabele se otvaraju direktno iz foldera baze podataka.",
                      "Baza podataka: " + GDE_SAM()}),
             "Rad bez ADS servera");
}

double EUPIS(double initial, int width, const std::string& label, bool* cancelled) {
  double broj = initial;
  gui::Dialog dlg(label);
  dlg.font("14.Courier Bold").icon(201);
  // One "9" for each digit: width 5 gives "99999". A width of zero or less still gives a field of
  // one digit.
  dlg.get(1, 1).bind(broj).picture(replicate("9", std::max(1, width)));
  // Any ending other than kKept counts as cancelled, and a number typed before it is dropped.
  const bool kept = dlg.read() == gui::kKept;
  if (cancelled) *cancelled = !kept;
  return kept ? broj : initial;
}

std::string EUPIS0(const std::string& initial, const std::string& label, bool* cancelled) {
  // An empty initial text still needs a field to type in, so n is at least 1.
  const long n = std::max<long>(1, static_cast<long>(charLen(initial)));
  std::string tekst = padR(initial, n);
  gui::Dialog dlg(label);
  dlg.font("14.Courier Bold").icon(201);
  dlg.get(1, 1).bind(tekst).picture(replicate("X", n));
  const bool kept = dlg.read() == gui::kKept;
  if (cancelled) *cancelled = !kept;
  // A kept text is brought to n again, so callers get the length they passed in; for an empty
  // initial text that is 1. On cancel the initial text returns unpadded, so an empty one stays
  // empty.
  return kept ? padR(tekst, n) : initial;
}

}  // namespace vivuz
