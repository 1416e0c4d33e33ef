// The archive window "Arhiva i prenos podataka" and its list of the database files; the sets
// it sends and receives are in arhiva_prenos.cpp, its instructions in arhiva_uputstvo.cpp.
#include "maintenance/arhiva.h"

#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <system_error>

#include "maintenance/maintenance.h"
#include "platform/base/date.h"
#include "platform/base/numbers.h"
#include "platform/base/services.h"
#include "platform/base/text.h"
#include "platform/gui/kit.h"
#include "platform/maker/maker.h"
#include "startup/startup.h"

namespace vivuz {

namespace fs = std::filesystem;

namespace {

// The file's date as the program shows dates.
Date fileDate(const fs::path& p) {
  struct stat st {};
  // A file that cannot be examined, for instance one deleted since the folder was read, gets a
  // default Date instead of an error.
  if (::stat(p.c_str(), &st) != 0) return {};
  std::tm tm{};
  ::localtime_r(&st.st_mtime, &tm);
  // The tm structure counts years from 1900 and months from 0: 5 March 2024 arrives as 124, 2, 5
  // and leaves as 2024, 3, 5.
  return Date::fromYmd(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

}  // namespace

// Reads the data folder once into memory, then looks up each name of ADBSPISAK there, so the box
// follows the list's order and leaves out files that are not on it.
void SPISAK_FAJLOVA_DBF() {
  const std::string cPath = GDE_SAM();
  struct Entry {
    std::string name;
    fs::path path;
    std::uintmax_t size = 0;
  };
  std::vector<Entry> dir;
  std::error_code ec;
  // The error_code forms keep a folder that cannot be read from throwing: the loop ends and the
  // files not yet gathered show as not found.
  for (fs::directory_iterator it(cPath, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code st;
    // Only a regular file is asked for its size; a folder bearing a listed name counts as 0 bytes.
    dir.push_back({it->path().filename().string(), it->path(), it->is_regular_file(st) ? it->file_size(st) : 0});
  }
  std::vector<std::string> lines = {"REFERAT: " + REFERAT, naziv_dokumenta, " "};
  double total = 0;
  const auto list = ADBSPISAK();
  for (std::size_t i = 0; i < list.size(); ++i) {
    const std::string head = strZero(static_cast<double>(i + 1), 2) + " --- " + padR(list[i], 19) + " ";
    // The name as the directory spells it: another letter case is another name here.
    auto hit = std::find_if(dir.begin(), dir.end(), [&](const Entry& e) { return allTrim(e.name) == list[i]; });
    if (hit == dir.end()) {
      lines.push_back(head + "--- Fajl nije nadjen");
      continue;
    }
    // The sum stays in bytes and is divided only for display, so the rounding of the single lines
    // does not add up in it. A file of 1536 bytes shows as 1.50 KB.
    total += static_cast<double>(hit->size);
    lines.push_back(head + "--- " + str(static_cast<double>(hit->size) / 1024, 15, 2) + " KB -- " +
                    fileDate(hit->path).str());
  }
  lines.push_back("");
  lines.push_back("UKUPNO: " + allTrim(str(total / 1024, 30, 2)) + " KB, ili " + allTrim(str(total / 1024 / 1024, 30, 2)) +
                  " MB");
  lines.push_back("Lokacija baze podataka:");
  lines.push_back(cPath);
  std::string text;
  for (const auto& l : lines) text += l + ";";
  ALERTBOX(text, {"   OK   "}, "SPISAK FAJLOVA BAZE PODATAKA");
}

void ARHIVA_PRENOS() {
  CFG_PROCITAJ_PARAMETRE();
  // The window's row 3.4 and column 41 are its top left corner.
  constexpr double c = 41 - 1;
  // Positions below are written in the original screen coordinates less these offsets: with c = 40
  // and r = 2.4 the first button, at 5.4 and 41, lands on row 3 and column 1.
  constexpr double r = 3.4 - 1;
  gui::Dialog dlg("Arhiva i prenos podataka");
  dlg.icon(1041);
  auto& oOkvir = dlg.groupBox(3.4 - r, 41 - c, "Arhiva").size(30, 1.8);
  dlg.picture(0, 90, 1051).parent(oOkvir).pixels().size(32, 32);
  auto& o1 = dlg.button(5.4 - r, 41 - c, "&Baza podataka programa").size(30, 1.3).pointer(51).action(SPISAK_FAJLOVA_DBF);
  // The parameters read when the window opened may be outdated after this dialog, so they are read
  // again before another button is used.
  dlg.button(6.9 - r, 41 - c, "&Postavi Lokaciju Arhive").size(30, 1.3).pointer(51).action([] {
    CFG_ZIPDRAJV_CHECKBOX();
    CFG_PROCITAJ_PARAMETRE();
  });
  dlg.button(8.4 - r, 41 - c, "Pošalji Referat u &Arhivu").size(30, 1.3).pointer(51).action([] {
    POSALJI_PODATKE_U_ARHIVU("CEODBF");
  });
  dlg.button(9.9 - r, 41 - c, "Preuzmi Referat iz Arhive").size(30, 1.3).pointer(51).action([] {
    PREUZMI_PODATKE_IZ_ARHIVE2("CEODBF");
  });
  dlg.button(11.4 - r, 41 - c, "Pošalji ostalo u Arhivu").size(30, 1.3).pointer(51).action([] {
    // Any mode other than "CEODBF" selects ADFSPISAK, so this button sends XZeri.SYS alone.
    POSALJI_PODATKE_U_ARHIVU("DEODBF");
  });
  dlg.button(12.9 - r, 41 - c, "Preuzmi ostalo iz Arhive").size(30, 1.3).pointer(51).action([] {
    PREUZMI_PODATKE_IZ_ARHIVE2("DEODBF");
  });
  dlg.button(14.4 - r, 41 - c, "&Help").size(10, 1.3).pointer(51).hotKey(gui::key::F1).action(TXT_UPUTSTVO_ZA_RAD);
  dlg.button(14.4 - r, 51 - c, " ").size(10, 1.3).pointer(51).visible([] { return false; });
  dlg.button(14.4 - r, 61 - c, "&Kraj").size(10, 1.3).pointer(51).hotKey(gui::key::Esc).action([&dlg] {
    dlg.closeKeepingChanges();
  });
  // "." anywhere in the window: back to the first button, with a low tone.
  dlg.keyHandler([&](int code) {
    if (code != '.') return false;
    dlg.focus(o1);
    TONE(100, 1);
    return true;
  });
  dlg.firstFocus(o1).onCreate([](gui::Dialog& d) { gui::setAppWindow(&d); });
  // The handlers hold dlg and o1 by reference, so they must not run once this function has
  // returned.
  dlg.read();
}

void ARHIVIRANJE() { ARHIVA_PRENOS(); }

}  // namespace vivuz
