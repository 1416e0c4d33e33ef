#include "maintenance/arhiva.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>
#include <memory>
#include <system_error>

#include "data/transfer_sets.h"
#include "maintenance/maintenance.h"
#include "platform/base/files.h"
#include "platform/base/numbers.h"
#include "platform/base/services.h"
#include "platform/base/staged_copy.h"
#include "platform/base/text.h"
#include "platform/base/textfile.h"
#include "platform/db/db.h"
#include "platform/gui/kit.h"
#include "platform/maker/maker.h"
#include "startup/startup.h"
#include "ui/help.h"
#include "ui/viewer.h"

namespace vivuz {

namespace fs = std::filesystem;

namespace {

// A table of the lists with the files that belong to it: a table and its indexes are copied
// while the table is held, and go or stay together.
struct TableFiles {
  const char* table;
  std::vector<const char*> files;  // the table first
};

const std::vector<TableFiles>& tableFiles() {
  static const std::vector<TableFiles> t = {
      {"PODSEK.DBF", {"PODSEK.DBF"}},
      {"VIVUZ.DBF", {"VIVUZ.DBF", "L_KARTON.NTX", "L_IME.NTX", "L_SEK.NTX"}},
      {"FINANS.DBF", {"FINANS.DBF", "F_KARTON.NTX"}},
      {"ORUZJE.DBF", {"ORUZJE.DBF", "O_KARTON.NTX"}},
      {"FINANS0.DBF", {"FINANS0.DBF"}},
      {"ORUZJE0.DBF", {"ORUZJE0.DBF"}},
      {"XZeri.SYS", {"XZeri.SYS"}},
  };
  return t;
}

bool isTable(const std::string& name) {
  const std::string u = upper(name);
  return (u.size() > 4 && u.compare(u.size() - 4, 4, ".DBF") == 0) || u == "XZERI.SYS";
}

std::vector<std::string> listFor(const std::optional<std::string>& mode) {
  return !mode || *mode == "CEODBF" ? ADBSPISAK() : ADFSPISAK();
}

// What happens to one name of the list.
enum class Choice {
  Copy,      // copied
  Counted,   // not copied, and counted as such
  PassOver,  // not copied, not counted
};

// The tables a transfer holds, closed when it ends.
class Held {
 public:
  ~Held() {
    for (const auto& a : aliases_) db::closeArea(a);
    db::select(before_);
  }
  // Sending: the source table open shared with the file lock (readers stay, writers wait).
  // Receiving: the local table open exclusively.
  db::Result take(const fs::path& table, bool sending) {
    const std::string alias = "XARHIVA" + std::to_string(aliases_.size() + 1);
    db::OpenOptions opt;
    opt.alias = alias;
    opt.mode = sending ? db::OpenMode::Shared : db::OpenMode::Exclusive;
    opt.readOnly = true;
    db::Result r = db::use(table, opt);
    if (!r) return r;
    aliases_.push_back(alias);
    if (sending) r = db::current()->flock();
    return r;
  }

 private:
  int before_ = db::selected();
  std::vector<std::string> aliases_;
};

struct Outcome {
  int greska = 0;
  std::string why;                   // what went wrong, when a copy failed
  std::vector<std::string> notices;  // what the files put in place could not keep (their group)
};

using Chooser = std::function<Choice(const std::string& name, const std::optional<fs::path>& source)>;

// Copies the files of `list` that `choose` takes from folder `from` into folder `to`, all of
// them or none.
Outcome transfer(const std::vector<std::string>& list, const fs::path& from, const fs::path& to, bool sending,
                 const Chooser& choose) {
  Outcome out;
  // A transfer cut short in either folder is seen to first: a send never copies, and a
  // receive never takes from, a folder that holds files of two sets.
  if (!finishCutTransfers(from, sending) || !finishCutTransfers(to, !sending)) {
    out.greska += static_cast<int>(list.size());
    return out;
  }
  std::vector<std::string> copies;
  for (const auto& name : list) {
    switch (choose(name, findFileNoCase(from, name))) {
      case Choice::Copy: copies.push_back(name); break;
      case Choice::Counted: ++out.greska; break;
      case Choice::PassOver: break;
    }
  }
  if (copies.empty()) return out;
  const int planned = static_cast<int>(copies.size());
  auto wanted = [&](const char* f) {
    return std::any_of(copies.begin(), copies.end(), [f](const std::string& c) { return upper(c) == upper(f); });
  };

  // No table is copied while another workstation writes it (send), and none is replaced while
  // another workstation has it open (receive).
  Held held;
  for (const auto& t : tableFiles()) {
    if (!std::any_of(t.files.begin(), t.files.end(), wanted)) continue;
    auto table = findFileNoCase(sending ? from : to, t.table);
    if (!table) continue;
    db::Result r = held.take(*table, sending);
    if (r.status == db::Status::InUse) {
      S_NET(t.table);
      out.greska += planned;
      return out;
    }
    // A damaged local table is no reason to keep it: the received one takes its place.
    if (!r && sending) {
      out.greska += planned;
      out.why = r.message;
      return out;
    }
  }

  gui::waitOn(sending ? "ARHIVIRANJE" : "REARHIVIRANJE");
  StagedCopy set;
  auto check = [](const fs::path& staged, std::string* error) {
    db::Result r = db::checkTable(staged);
    if (!r && error) *error = r.message;
    return r.isOk();
  };
  bool good = true;
  // A table's memo goes with it, staged first so that the check of the table finds it.
  auto stageMemo = [&](const std::string& name) {
    fs::path memo = fs::path(name).replace_extension(".DBT");
    auto src = findFileNoCase(from, memo.string());
    return !src || set.stage(*src, to / memo, {}, &out.why);
  };
  for (const auto& t : tableFiles()) {
    for (const char* f : t.files) {
      if (!good || !wanted(f)) continue;
      const std::string name = *std::find_if(copies.begin(), copies.end(),
                                             [f](const std::string& c) { return upper(c) == upper(f); });
      const bool table = isTable(name);
      good = (!table || upper(name) == "XZERI.SYS" || stageMemo(name)) &&
             set.stage(from / name, to / name, table ? StagedCopy::Check(check) : StagedCopy::Check(), &out.why);
      TONE(good ? 100 : 1000, 1);
    }
  }
  const bool committed = good && set.commit(&out.why);
  out.notices = set.notices();
  if (good && !committed) {
    // A check that refused a copy, or a copy that did not reach the disk: nothing is in place.
    // Renaming within one folder does not fail but for a broken disk: what is not in place is
    // counted.
    if (set.renamed().empty()) TONE(1000, 1);
    int inPlace = 0;
    for (const auto& p : set.renamed())
      if (std::any_of(copies.begin(), copies.end(),
                      [&p](const std::string& c) { return upper(c) == upper(p.filename().string()); }))
        ++inPlace;
    out.greska += planned - inPlace;
  } else if (!good) {
    set.discard();
    out.greska += planned;
  }
  gui::waitOff();
  return out;
}

void report(const Outcome& o, const std::string& failed, const std::string& done, const std::string& shown) {
  if (o.greska > 0) {
    C_GRESKA(failed + std::to_string(o.greska) + (o.why.empty() ? std::string() : "\r" + o.why));
  } else {
    C_PORUKA(done + "\r\n" + shown, "OK");
  }
  std::string notices;
  for (const auto& n : o.notices) notices += (notices.empty() ? "" : "\r") + n;
  if (!notices.empty()) C_PORUKA(notices, "Grupa fajla");
}

bool noAccess(const std::string& shown) {
  C_GRESKA("Nemoguć pristup lokaciji arhive:\r" + shown, "STOP");
  return false;
}

// Every file of the list is there to be copied; a file missing at the source is counted.
Choice whenPresent(const std::string&, const std::optional<fs::path>& source) {
  return source ? Choice::Copy : Choice::Counted;
}

// The file's date as the program shows dates.
Date fileDate(const fs::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return {};
  std::tm tm{};
  ::localtime_r(&st.st_mtime, &tm);
  return Date::fromYmd(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

std::string rule(char c, int n) { return "    " + std::string(static_cast<std::size_t>(n), c); }

// Lines 5 to 110 of the instructions.
const std::vector<std::string>& instructionLines() {
  static const std::vector<std::string> lines = {
      "    UPUTSTVO ZA ARHIVIRANJE I PRENOS",
      rule('=', 32),
      "",
      "    Baza podataka programa",
      rule('-', 22),
      "    Prvo dugme prikazuje spisak fajlova baze podataka programa.",
      "    Svi ti fajlovi zajedno čine bazu podataka koja se nalazi na",
      "    lokaciji baze podataka (folder poslovne godine firme).",
      "    Upravo ovi fajlovi se arhiviraju, prenose na druge lokacije,",
      "    vraćaju iz arhive i na tim lokacijama koriste za dalji rad.",
      "    Fajl koji nije nađen označen je tekstom: Fajl nije nadjen.",
      "    Na kraju spiska je ukupna veličina baze podataka.",
      "",
      "    Postavi lokaciju Arhive",
      rule('-', 23),
      "    Fajlovi sa spiska kopiraju se na izabrani drajv ili sa njega",
      "    (A, B, C, D, E ...) na kome se nalazi medijum za čuvanje",
      "    podataka: disketa, zip disketa, CD, USB flash memorija ili",
      "    hard disk. Drajv arhive se ovde zadaje i menja.",
      "    Izabrani drajv važi za sva sledeća slanja i preuzimanja,",
      "    sve dok se ne izabere drugi.",
      "",
      "    LOKACIJA ARHIVE je uvek folder",
      "",
      "    X:\\DIREDUDO_PRENOS",
      "",
      "    gde je X zadati drajv (može biti A,B,C,D,E,F...)",
      "",
      "    Folder se pravi sam pri prvom slanju podataka u arhivu.",
      "    Svako novo slanje zamenjuje fajlove istog imena u arhivi.",
      "",
      "    Pošalji podatke u Arhivu",
      rule('-', 24),
      "    SVI fajlovi baze podataka šalju se iz foldera podataka na",
      "    lokaciju arhive.",
      "",
      "    Preuzmi podatke iz Arhive",
      rule('-', 25),
      "    SVI fajlovi baze podataka preuzimaju se sa lokacije arhive",
      "    u folder podataka. Fajl koji u arhivi ne postoji ne preuzima",
      "    se, i program na kraju kaže koliko fajlova nije preuzeto.",
      "    Posle preuzimanja radi se sa preuzetim podacima, u istoj",
      "    poslovnoj godini.",
      "",
      "    Pošalji Ostalo u Arhivu",
      rule('-', 25),
      "    OSTALI fajlovi baze podataka šalju se u arhivu. Bez njih se",
      "    arhivirana dokumenta ne mogu menjati niti ispravljati.",
      "",
      "    OSTALO:",
      "     - šifarnik artikala firme",
      "     - šifarnik artikala objekta",
      "     - kupci",
      "     - dobavljači",
      "     - tekstovi uz fakture",
      "     - lična karta firme",
      "",
      "    Ostale fajlove treba poneti kada se rad sa istim podacima",
      "    nastavlja na drugom računaru, jer se tamo dokumenta mogu",
      "    dopunjavati i ispravljati samo uz njih, pa se šalju iz",
      "    jedne i preuzimaju u drugi računar zajedno sa bazom.",
      "",
      "    Kada drugi računar dokumenta samo prima i proknjižava u",
      "    svoje knjigovodstvo, ostali fajlovi mu nisu potrebni.",
      "",
      "    Slanje ostalih fajlova ne menja fajlove baze podataka u",
      "    arhivi, i obrnuto: svaka grupa fajlova šalje se i preuzima",
      "    svojim dugmetom, kad god je potrebno.",
      "",
      "    Preuzmi Ostalo iz Arhive",
      rule('-', 26),
      "    OSTALI fajlovi baze podataka preuzimaju se iz arhive u",
      "    folder podataka.",
      "",
      "    VAŽNO",
      "",
      "    Pri preuzimanju iz arhive, fajlovi sa spiska koji već postoje",
      "    u folderu podataka će",
      "    biti nepovratno uništeni i zamenjeni fajlovima sa LOKACIJE ARHIVE",
      "    Zato program pre preuzimanja pita da li se postojeći fajlovi",
      "    zamenjuju, i operacija se tada može napustiti.",
      "    Fajlovi se zamenjuju tek kada su svi ispravno preuzeti; ako",
      "    ijedan nije, ne menja se ništa, a fajl tabele koju druga",
      "    radna stanica upravo koristi ne kopira se ni u jednom smeru.",
      "",
      "    ŠTA JE FUNKCIJA OVIH OPERACIJA",
      "",
      "    1. ARHIVIRANJE podataka",
      "       Sigurnosna kopija podataka čuva se van računara, na",
      "       disketi, CD-u, USB memoriji ili drugom disku, da bi se",
      "       podaci mogli vratiti ako se na računaru oštete ili izgube.",
      "",
      "    2. RAZMENA podataka",
      "       Podaci se razmenjuju između firmi na istom računaru, ili",
      "       između računara preko spoljnog medijuma: jedan računar",
      "       pošalje podatke u arhivu, drugi ih iz nje preuzme.",
      "",
      "    3. PRENOS podataka",
      "       Podaci koji ostaju isti prenose se u sledeću poslovnu",
      "       godinu (popis, početna stanja, kupci i dobavljači,",
      "       osnovna sredstva, šifarnici): pošalju se u arhivu iz",
      "       stare godine, a preuzmu iz arhive u novoj godini.",
      "",
      "    Pre svakog preuzimanja dobro je poslati postojeće podatke",
      "    u arhivu na drugom drajvu, da bi ostali sačuvani.",
      "",
  };
  return lines;
}

}  // namespace

std::vector<std::string> ADBSPISAK() {
  return {"PODSEK.DBF",   "VIVUZ.DBF",  "L_KARTON.NTX", "L_IME.NTX",   "L_SEK.NTX",   "F_KARTON.NTX",
          "O_KARTON.NTX", "FINANS.DBF", "ORUZJE.DBF",   "FINANS0.DBF", "ORUZJE0.DBF", "XZeri.SYS"};
}

std::vector<std::string> ADFSPISAK() { return {"XZeri.SYS"}; }

bool NAPRAVI_FOLDER(const fs::path& folder) {
  // One level: a drive folder that is not there (a medium not mounted) is never made.
  std::error_code ec;
  return fs::create_directory(folder, ec) && !ec;
}

bool POSALJI_PODATKE_U_ARHIVU(const std::optional<std::string>& mode) {
  const auto list = listFor(mode);
  std::string shown;
  const auto folder = archiveFolder(&shown);
  std::error_code ec;
  if (!folder) return noAccess(shown);
  if (!fs::is_directory(*folder, ec) && !NAPRAVI_FOLDER(*folder)) return noAccess(shown);
  const Outcome o = transfer(list, db::dataFolder(), *folder, true, whenPresent);
  report(o, "Nije poslato u arhivu fajlova ", "POSLATO U ARHIVU U FOLDER:", shown);
  return true;
}

void ARHIVIRAJ() { POSALJI_PODATKE_U_ARHIVU("CEODBF"); }

namespace {

// The archive folder a receive takes from; nothing, after the box, when it is not there (a
// receive never makes it).
std::optional<fs::path> archiveToReceiveFrom(std::string& shown) {
  const auto folder = archiveFolder(&shown);
  std::error_code ec;
  if (folder && fs::is_directory(*folder, ec)) return folder;
  noAccess(shown);
  return std::nullopt;
}

}  // namespace

bool PREUZMI_PODATKE_IZ_ARHIVE2(const std::optional<std::string>& mode) {
  const auto list = listFor(mode);
  std::string shown;
  const auto folder = archiveToReceiveFrom(shown);
  if (!folder) return false;
  const fs::path data = db::dataFolder();
  const long present = std::count_if(list.begin(), list.end(),
                                     [&](const std::string& n) { return findFileNoCase(data, n).has_value(); });
  if (present > 0 &&
      !F_ND("Postojeći fajlovi Baze podataka programa\rbiće uništeni odnosno zamenjeni fajlovima,\r(" +
                std::to_string(present) + ") fajlova, preuzetim iz arhive podataka",
            "", "X", "PREUZIMANJE PODATAKA IZ ARHIVE"))
    return false;
  const Outcome o = transfer(list, *folder, data, false, whenPresent);
  report(o, "Nije preuzeto iz arhive fajlova ", "PREUZETO IZ ARHIVE IZ FOLDERA:", shown);
  return true;
}

bool PREUZMI_PODATKE_IZ_ARHIVE1(const std::string& mode) {
  const auto list = listFor(mode);
  std::string shown;
  const auto folder = archiveToReceiveFrom(shown);
  if (!folder) return false;
  const fs::path data = db::dataFolder();
  const Outcome o =
      transfer(list, *folder, data, false, [&](const std::string& name, const std::optional<fs::path>& source) {
        if (!source) return Choice::Counted;
        auto local = findFileNoCase(data, name);
        if (!local) return Choice::PassOver;
        return F_ND("fajl:\r" + local->string() + "\rbiće zamenjen fajlom:\r" + source->string() + "\r", "", "X",
                    "ZAMENA FAJLA")
                   ? Choice::Copy
                   : Choice::Counted;
      });
  report(o, "Nije preuzeto iz arhive fajlova ", "PREUZETO IZ ARHIVE IZ FOLDERA:", shown);
  return true;
}

void SPISAK_FAJLOVA_DBF() {
  const std::string cPath = GDE_SAM();
  struct Entry {
    std::string name;
    fs::path path;
    std::uintmax_t size = 0;
  };
  std::vector<Entry> dir;
  std::error_code ec;
  for (fs::directory_iterator it(cPath, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code st;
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

int TXT_UPUTSTVO_ZA_RAD() {
  const std::string program = "Program: " + AppName() + " " + left(GDE_VER(), 4);
  const std::string verzija = "Verzija: " + GDE_VER();
  const fs::path folder = resolveNoCase(fs::path(GDE_EXE()) / "TXT");
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) fs::create_directory(folder, ec);
  const fs::path TxtFajl = folder / "t.txt";
  std::vector<std::string> lines = {" " + program, " " + verzija, "", ""};
  const auto& body = instructionLines();
  lines.insert(lines.end(), body.begin(), body.end());
  lines.push_back("   " + f_i);
  lines.push_back("");
  std::string error;
  eraseFile(TxtFajl);
  if (!writeTextFile(TxtFajl, lines, &error)) {
    C_GRESKA(error, "Arhiva i prenos podataka");
    return 0;
  }
  NOTEPAD2(TxtFajl.string(), std::string("HELP"), 84);
  return 0;
}

void ARHIVA_PRENOS() {
  CFG_PROCITAJ_PARAMETRE();
  // The window's row 3.4 and column 41 are its top left corner.
  constexpr double c = 41 - 1;
  constexpr double r = 3.4 - 1;
  gui::Dialog dlg("Arhiva i prenos podataka");
  dlg.icon(1041);
  auto& oOkvir = dlg.groupBox(3.4 - r, 41 - c, "Arhiva").size(30, 1.8);
  dlg.picture(0, 90, 1051).parent(oOkvir).pixels().size(32, 32);
  auto& o1 = dlg.button(5.4 - r, 41 - c, "&Baza podataka programa").size(30, 1.3).pointer(51).action(SPISAK_FAJLOVA_DBF);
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
  dlg.read();
}

void ARHIVIRANJE() { ARHIVA_PRENOS(); }

}  // namespace vivuz
