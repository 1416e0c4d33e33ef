#include "maintenance/godine.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <system_error>
#include <variant>

#include "maintenance/maintenance.h"
#include "platform/base/files.h"
#include "platform/base/numbers.h"
#include "platform/base/services.h"
#include "platform/base/text.h"
#include "platform/db/db.h"
#include "platform/gui/array_browse.h"
#include "platform/gui/kit.h"
#include "platform/maker/location.h"
#include "platform/maker/maker.h"

namespace vivuz {

namespace fs = std::filesystem;

namespace {

constexpr const char* kAddressField = "DB_ADRESA_";
constexpr const char* kServerAlias = "XSERVERGOD";
constexpr const char* kLocationTitle = "Lokacija baze podataka";

bool beginsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

bool hidden(const fs::path& p) {
  const std::string name = p.filename().string();
  return name.empty() || name[0] == '.';
}

bool sameFolder(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  if (fs::equivalent(a, b, ec)) return true;
  return a.lexically_normal() == b.lexically_normal();
}

// The switch file's content with blanks trimmed; empty when it is missing or cannot be read.
std::string readSwitch() {
  std::string content;
  if (!readFileWhole(switchFile(), content)) return {};
  return allTrim(content);
}

// Writes the switch file whole, making its folder when it is missing. False, after a box
// saying why, when it could not be written.
bool writeSwitch(const std::string& state) {
  const fs::path file = switchFile();
  std::error_code ec;
  if (!fs::is_directory(file.parent_path(), ec)) {
    fs::create_directory(file.parent_path(), ec);
    if (!fs::is_directory(file.parent_path())) {
      TON_GRESKE();
      C_GRESKA("Folder " + file.parent_path().string() + " nije napravljen: " +
                   (ec ? systemReason(ec) : std::string("nepoznat razlog")),
               "STOP");
      return false;
    }
  }
  std::string error;
  if (!writeFileWhole(file, state, &error)) {
    TON_GRESKE();
    C_GRESKA(error, "STOP");
    return false;
  }
  return true;
}

// Writes `address` into DB_ADRESA_ of the user's SERVER.DBF, on the record it opens on, and
// gives the address that stood there before. The table is held exclusively only for the write.
// False, after a box saying why, when nothing was written: the table is in use elsewhere,
// missing, damaged or without a record, or the address does not fit the field (it is never
// cut, which would record another folder).
bool recordAddress(const std::string& address, std::string* previous) {
  const fs::path file = resolveNoCase(serverDbfPath());
  const int before = db::selected();
  auto fail = [&](const std::string& why) {
    db::closeArea(kServerAlias);
    db::select(before);
    TON_GRESKE();
    C_GRESKA("Lokacija baze podataka ne može da se upiše u " + file.string() + ":\r" + why, kLocationTitle);
    return false;
  };
  db::OpenOptions opt;
  opt.alias = kServerAlias;
  opt.mode = db::OpenMode::Exclusive;
  db::Result r = db::use(file, opt);
  if (r.status == db::Status::InUse) {
    db::select(before);
    TON_GRESKE();
    C_GRESKA("Zauzeto u mreži, ponovi pokušaj", "Mreža");
    return false;
  }
  if (!r) return fail(r.message);
  db::WorkArea* a = db::current();
  const int pos = a->fieldPos(kAddressField);
  if (pos == 0) return fail("tabela nema polje " + std::string(kAddressField));
  const db::FieldDef& f = a->fields()[static_cast<std::size_t>(pos - 1)];
  if (f.type != 'C') return fail("polje " + std::string(kAddressField) + " nije znakovno");
  if (static_cast<long>(charLen(address)) > f.len)
    return fail("putanja " + address + " je duža od " + std::to_string(f.len) + " znakova, koliko prima polje " +
                kAddressField);
  if (!(r = a->goTop())) return fail(r.message);
  if (a->eof()) return fail("tabela nema nijedan zapis");
  db::Value old;
  if (!(r = a->read(kAddressField, old))) return fail(r.message);
  if (previous) *previous = allTrim(std::get<std::string>(old));
  if (!(r = a->put(kAddressField, address))) return fail(r.message);
  if (!(r = a->commit())) return fail(r.message);
  db::closeArea(kServerAlias);
  db::select(before);
  return true;
}

}  // namespace

fs::path firmFolder() { return fs::path(GDE_SAM()).parent_path(); }

fs::path yearFolder(const std::string& name) { return firmFolder() / name; }

fs::path switchFile() { return resolveNoCase(resolveNoCase(fs::path(GDE_EXE()) / "DBF") / "GODINE.ZAF"); }

std::string PROVERI_SADRZAJ(const std::string& name, const std::string& firm) {
  long n = 0;
  double total = 0;
  std::error_code ec;
  for (fs::directory_iterator it(fs::path(firm) / name, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code st;
    if (hidden(it->path()) || !it->is_regular_file(st)) continue;
    ++n;
    total += static_cast<double>(it->file_size(st));
  }
  if (n == 0) return "slobodno";
  const double m = roundHalfAway(total / 1024 / 1024 + 0.04, 1);
  return "(" + std::to_string(n) + ") " + allTrim(str(m, 20, 1)) + " MB";
}

YearList LISTA_GODINA_ARRAY() {
  const fs::path firm = firmFolder();
  YearList ax;
  std::error_code ec;
  fs::directory_iterator it(firm, ec), end;
  if (ec) {
    C_GRESKA("Folder firme " + firm.string() + " ne može da se pročita: " + systemReason(ec, false), "Promena Godine");
    return ax;
  }
  // "." and ".." never come from the listing; hidden entries are left out like them.
  for (; !ec && it != end; it.increment(ec))
    if (!hidden(it->path())) ax.push_back({it->path().filename().string(), ""});
  std::sort(ax.begin(), ax.end(), [](const auto& a, const auto& b) { return compareCp1250(a[0], b[0]) > 0; });
  for (auto& row : ax) row[1] = PROVERI_SADRZAJ(row[0], firm.string());
  return ax;
}

void OSVEZI_ARRAY(gui::ArrayBrowse* oBrowse, YearList& ax) {
  ax = LISTA_GODINA_ARRAY();
  if (oBrowse) {
    oBrowse->rows(ax);
    oBrowse->refresh();
  }
}

bool GDODAJUKLONI_() { return beginsWith(readSwitch(), "ON"); }

bool GDODAJUKLONI() {
  // The switch code is shown as the box's title: a word to confirm with, not a secret.
  const std::string code = setting(cfg::kSwitchCode);
  const std::string sifra = allTrim(EUPIS0(space(10), code));
  const bool accepted = (!sifra.empty() && sifra == allTrim(code)) || isMasterCode(sifra);
  if (!accepted) {
    C_GRESKA("Šifra nije u redu", "STOP");
    return false;
  }
  std::error_code ec;
  if (!fs::exists(switchFile(), ec) && !writeSwitch("ON")) return false;
  const std::string state = readSwitch();
  if (beginsWith(state, "ON")) {
    if (!writeSwitch("OFF")) return false;
    C_PROCITAJ("+ Dodavanje i - Brisanje", "ISKLJUČENO");
    return false;
  }
  if (beginsWith(state, "OFF")) {
    if (!writeSwitch("ON")) return false;
    C_PROCITAJ("+ Dodavanje i - Brisanje", "UKLJUČENO");
    return true;
  }
  return false;
}

bool GDODAJ(gui::ArrayBrowse* oBrowse, YearList& ax) {
  if (!F_ND("Dodavanje nove poslovne godine\rna listu u bazu podataka firme.", "", "?", "Dodavanje Godine"))
    return false;
  const double nNova_Godina = EUPIS(0, 4, "DODAJ GODINU");
  if (nNova_Godina == 0) return false;
  if (nNova_Godina < 1 || nNova_Godina > 9999 || nNova_Godina != std::floor(nNova_Godina)) {
    TON_GRESKE();
    C_GRESKA(kNotAYear, "STOP");
    return false;
  }
  const std::string cNova_Godina = strZero(nNova_Godina, 4);
  const fs::path nova_adresa_poslovne_godine = yearFolder(cNova_Godina);
  std::error_code ec;
  if (fs::is_directory(nova_adresa_poslovne_godine, ec)) return false;
  // One folder, in the firm folder that is there: nothing above it is made. It serves whoever
  // the firm folder serves.
  if (!makeSharedFolder(nova_adresa_poslovne_godine, ec)) {
    TON_GRESKE();
    C_GRESKA("Nemoguće otvaranje Godine " + cNova_Godina + "\r" + systemReason(ec ? ec.value() : EEXIST), "STOP");
    return false;
  }
  TON_PORUKE();
  C_PORUKA("Otvorena poslovna godina " + cNova_Godina, "STOP");
  OSVEZI_ARRAY(oBrowse, ax);
  return true;
}

bool GUKLONI(gui::ArrayBrowse* oBrowse, YearList& ax, int nPointer) {
  if (nPointer < 1 || nPointer > static_cast<int>(ax.size())) return false;
  const std::string y = ax[static_cast<std::size_t>(nPointer - 1)][0];
  if (!F_ND("BRISANJE poslovne godine " + y + "\rsa liste iz baze podataka firme.", "", "X", "Brisanje Godine"))
    return false;
  const fs::path Stara_adresa_poslovne_godine = yearFolder(y);
  std::error_code ec;
  if (!fs::is_directory(fs::symlink_status(Stara_adresa_poslovne_godine, ec))) return false;
  // The year in use is never removed, even while its folder is empty.
  const bool inUse = sameFolder(Stara_adresa_poslovne_godine, GDE_SAM());
  if (inUse || ::rmdir(Stara_adresa_poslovne_godine.c_str()) != 0) {
    TON_GRESKE();
    C_GRESKA("Nemoguće brisanje Godine " + y + "\rzbog postojanja baze podataka godine", "STOP");
    return false;
  }
  TON_PORUKE();
  C_PORUKA("Obrisana poslovna godina " + y, "STOP");
  OSVEZI_ARRAY(oBrowse, ax);
  return true;
}

std::string LISTA_GODINA() {
  YearList ax = LISTA_GODINA_ARRAY();
  bool izlaz = false;
  int nPointer = 1;
  int start = 1;
  const std::string godina = allTrim(godina_rada);
  for (std::size_t i = 0; i < ax.size(); ++i) {
    std::string name = ax[i][0];
    name.erase(std::remove(name.begin(), name.end(), '"'), name.end());
    if (godina == name) {
      start = static_cast<int>(i) + 1;
      break;
    }
  }

  gui::Dialog dlg("Promena Godine");
  // As wide as the row of buttons under it, so both columns show their headings.
  auto& oBrowse = gui::arrayBrowse(dlg, 0, 0).size(21, 8).rows(ax).start(start).track(nPointer);
  oBrowse.column("Godina", 0).width(5).font("10.Courier Bold");
  oBrowse.column("Baza podataka", 1).width(8).font("8.Helv").color(gui::ColorPair{8, -3});
  auto confirm = [&] {
    if (ax.empty()) return;
    izlaz = true;
    dlg.closeKeepingChanges();
  };
  auto backToList = [&] { gui::setAppFocus(oBrowse); };
  oBrowse.onSelect(confirm);
  dlg.button(9, 0, "&DA").size(6, 1.5).tooltip("Potvrda promene na izabranu poslovnu godinu").hotKey(gui::key::Enter)
      .action(confirm);
  dlg.button(9, 6, "*").size(3, 1.5).font("14.Verdana Bold")
      .tooltip("Dodavanje nove poslovne godine na listu;ili uklanjanje poslovne godine sa liste").hotKey('(')
      .action([&] {
        GDODAJUKLONI();
        dlg.refresh();
        backToList();
      });
  dlg.button(9, 9, "+").size(3, 1.5).font("14.Verdana Bold").tooltip("Dodavanje nove poslovne godine na listu")
      .hotKey('+').enabled(gui::Condition(GDODAJUKLONI_))
      .action([&] {
        if (GDODAJ(&oBrowse, ax)) dlg.closeKeepingChanges();
        else backToList();
      });
  dlg.button(9, 12, "-").size(3, 1.5).font("14.Verdana Bold").tooltip("uklanjanje poslovne godine sa liste")
      .hotKey('-').enabled(gui::Condition(GDODAJUKLONI_))
      .action([&] {
        if (GUKLONI(&oBrowse, ax, nPointer)) dlg.closeKeepingChanges();
        else backToList();
      });
  dlg.button(9, 15, "&NE").size(6, 1.5).tooltip("Prekid i odustajanje od bilo kakve akcije").hotKey(gui::key::Esc)
      .action([&] {
        izlaz = false;
        dlg.closeKeepingChanges();
      });
  dlg.firstFocus(oBrowse);
  dlg.read();
  if (!izlaz || nPointer < 1 || nPointer > static_cast<int>(ax.size())) return "*";
  return ax[static_cast<std::size_t>(nPointer - 1)][0];
}

bool PROMENI_GODINU() {
  const int nArea = db::selected();
  const std::string y = LISTA_GODINA();
  if (y == "*") return false;
  const fs::path path = yearFolder(y);
  std::error_code ec;
  if (!fs::is_directory(path, ec)) {
    TON_GRESKE();
    C_GRESKA("Ne postoji poslovna godina " + y, "STOP");
    return false;
  }
  std::string previous;
  if (!recordAddress(path.string(), &previous)) return false;
  db::select(nArea);
  P_SERVER();
  DB_PUT();
  const bool switched = BAZA() && sameFolder(GDE_SAM(), path);
  db::select(nArea);
  if (!switched) {
    // The folder could not be taken into use (the user has been told why): the address that
    // worked goes back, so the next start opens the year it was in.
    recordAddress(previous, nullptr);
    db::select(nArea);
    return false;
  }
  TON_PORUKE();
  return true;
}

}  // namespace vivuz
