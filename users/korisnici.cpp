// One file of the built-in user variant, a whole set of files nothing calls: the program logs users
// in through the password program (users/login.h) instead. Kept, with its tests (tests/users/),
// as the program has it; ARCHITECTURE.md section 6 lists it.
#include "users/korisnici.h"

#include <cerrno>
#include <map>
#include <optional>

#include "platform/base/date.h"
#include "platform/base/files.h"
#include "platform/base/numbers.h"
#include "platform/base/services.h"
#include "platform/base/text.h"
#include "platform/base/textfile.h"
#include "platform/gui/kit.h"
#include "platform/maker/maker.h"
#include "platform/maker/own_files.h"
#include "startup/startup.h"
#include "ui/viewer.h"
#include "users/lozinke.h"
#include "users/postavke.h"

namespace vivuz {

std::string UserFajl;

namespace {

namespace fs = std::filesystem;

constexpr int kAccounts = 20;

#ifdef VIVUZ_TEST_HOOKS
std::function<void()>& createHook() {
  static std::function<void()> h;
  return h;
}
#endif

struct Seed {
  std::string id, naziv1, naziv2, status;
  const char* setting;
};

Seed seedOf(long record) {
  if (record == 1) return {"01", "Testiranje", "Programer", "1", "CFG_LOZINKA_1"};
  if (record == 2) return {"Kvirt", "Vlasnik Firme", "Vlasnik Programa", "2", "CFG_LOZINKA_2"};
  return {strZero(static_cast<double>(record), 2), "", "", "3", "CFG_LOZINKA_3"};
}

// The hashes of the seed accounts whose initial password is set (an account without one, or
// with one longer than the login takes, stays locked).
std::map<long, std::string> seedHashes() {
  std::map<long, std::string> out;
  std::map<std::string, std::optional<std::string>> settings;
  for (long rec = 1; rec <= kAccounts; ++rec) {
    const Seed s = seedOf(rec);
    if (!settings.count(s.setting)) settings[s.setting] = userSetting(s.setting);
    const auto& password = settings[s.setting];
    if (!password || static_cast<int>(charLen(*password)) > kPasswordWidth) continue;
    std::string hash = hashPassword(*password, userHashCost());
    if (!hash.empty()) out[rec] = hash;
  }
  return out;
}

// Puts the built table in place under `target` unless a file of that name exists. False with
// `exists` set when another one was there first.
bool placeNoReplace(const fs::path& built, const fs::path& target, bool& exists, std::string& error) {
  const int e = placeNewFile(built, target);
  exists = e == EEXIST;
  if (e == 0) return true;
  if (!exists) error = "Fajl " + target.string() + " nije napravljen: " + systemReason(e);
  return false;
}

// Builds USER.CFG with its twenty accounts aside and puts it in place when none exists. The
// new table stays held exclusively until its password hashes are in place.
void buildUserTable(const fs::path& cfg) {
  const std::map<long, std::string> hashes = seedHashes();
  // Under a name of its own, held while it is built, so a start sweeps it only once its maker
  // is gone.
  OwnFile own(cfg, "nov");
  const fs::path built = own.path();
  const int before = db::selected();
  auto report = [&](const std::string& why) { C_GRESKA(withRealName(why, built, cfg), "USER.CFG"); };

  db::Result r = own.result();
  if (r) r = db::createTable(built, userFields());
  // The names and authority of the users are their owner's alone to read, as the passwords are.
  if (std::string why; r && !giveNewFileMode(built, NewFileMode::Private, &why)) r = {db::Status::IoError, why};
  db::WorkArea* a = nullptr;
  if (r) {
    db::OpenOptions opt;
    opt.alias = "XUSERCFG";
    opt.mode = db::OpenMode::Exclusive;
    r = db::use(built, opt);
    if (r) a = db::current();
  }
  const Date day = today();
  const std::string time = timeOfDay();
  for (long rec = 1; a && r && rec <= kAccounts; ++rec) {
    const Seed s = seedOf(rec);
    r = a->appendBlank();
    if (r) r = a->put("UserID_", s.id);
    if (r) r = a->put("PassWord_", std::string(kHashedPassword));
    if (r) r = a->put("NAZIV1_", s.naziv1);
    if (r) r = a->put("NAZIV2_", s.naziv2);
    if (r) r = a->put("POSTBR_", static_cast<double>(rec));
    if (r) r = a->put("DATUML_", day);
    if (r) r = a->put("VREME1_", time);
    if (r) r = a->put("VREME2_", time);
    if (r) r = a->put("STATUS_", s.status);
    if (r) r = a->put("OZNAKA_", std::string(" "));
  }
  if (a && r) r = a->commit();

  if (r) {
#ifdef VIVUZ_TEST_HOOKS
    if (createHook()) createHook()();
#endif
    bool exists = false;
    std::string error;
    if (placeNoReplace(built, cfg, exists, error)) {
      // Ours is in place: its hashes too (any older file of hashes is replaced whole).
      if (!writePasswordHashes(passwordFile(cfg), hashes, &error)) report(error);
    } else if (!exists) {
      report(error);
    }
  } else {
    report(r.message);
  }
  if (a) db::closeArea(a->number());
  db::select(before);
  // Our own name of it goes when `own` does (the table itself stays under USER.CFG).
}

// USER.CFG held exclusively for the administration, or nullptr when it is refused: only the
// logged-in user himself, when he is account 1 or 2, may ask.
db::WorkArea* openForAdministrator(int asking) {
  UserFajl = USER_CREATE();
  if ((asking != 1 && asking != 2) || asking != KORISNIK) {
    services().errorBox("Pristup dozvoljen Administratoru", "STOP");
    return nullptr;
  }
  return openUserTable(true, [] { C_NET("PONOVI POKUSAJ"); });
}

}  // namespace

const std::vector<db::FieldDef>& userFields() {
  static const std::vector<db::FieldDef> f = {
      {"UserID_", 'C', 15, 0},  {"PassWord_", 'C', 15, 0}, {"NAZIV1_", 'C', 30, 0},
      {"NAZIV2_", 'C', 30, 0},  {"POSTBR_", 'N', 7, 0},    {"DATUML_", 'D', 8, 0},
      {"VREME1_", 'C', 12, 0},  {"VREME2_", 'C', 12, 0},   {"STATUS_", 'C', 1, 0},
      {"OZNAKA_", 'C', 1, 0},
  };
  return f;
}

#ifdef VIVUZ_TEST_HOOKS
void setUserCreateHook(std::function<void()> hook) { createHook() = std::move(hook); }
#endif

std::string USER_CREATE() {
  const fs::path cfg = resolveNoCase(fs::path(GDE_EXE()) / "USER.CFG");
  if (!fileExistsNoCase(cfg)) buildUserTable(cfg);
  return cfg.string();
}

db::WorkArea* openUserTable(bool exclusive, const std::function<void()>& whenInUse) {
  const int before = db::selected();
  db::OpenOptions opt;
  opt.alias = "USER";
  opt.mode = exclusive ? db::OpenMode::Exclusive : db::OpenMode::Shared;
  db::Result r = db::use(UserFajl, opt);
  if (r) return db::current();
  db::select(before);
  if (r.status == db::Status::InUse) {
    if (whenInUse) whenInUse();
  } else {
    C_GRESKA(r.message, "USER.CFG");
  }
  return nullptr;
}

int C_NET(const std::string& text) {
  services().messageBox(isBlank(text) ? "ZAUZETO U MREŽI - PRISTUP NIJE MOGUC" : text, "MREŽA");
  return 0;
}

void XZ_USER() {}

int KORISNIK_INFO() {
  UserFajl = USER_CREATE();
  if (KORISNIK == 0) {
    services().errorBox("NIJE PRIJAVLJEN KORISNIK", "STOP");
    return 0;
  }
  const int before = db::selected();
  db::WorkArea* a = openUserTable(false, [] { S_NET(); });
  if (!a) return 0;
  a->goTo(KORISNIK);
  const std::string status = a->getC("STATUS_");
  const std::string id = a->getC("UserID_");
  const std::string opis = a->getC("NAZIV1_");
  const std::string naziv = a->getC("NAZIV2_");
  const std::string oznaka = a->getC("OZNAKA_");
  db::closeArea(a->number());
  db::select(before);

  const std::vector<std::string> lines = {
      "Ovlašćenje\t" + strZero(val(status), 2),
      "User name\t" + id,
      "Password\t\t*",  // never the password
      "Opis\t\t" + opis,
      "Naziv\t\t" + naziv,
      "Status\t\t" + status,
      "Oznaka\t\t" + oznaka,
  };
  std::string text;
  for (const auto& l : lines) text += l + "\r\n";
  text += " ";
  services().messageBox(text, allTrim(std::to_string(KORISNIK)) + " " + naziv);
  return 0;
}

int USER_VIDI(int asking) {
  const int before = db::selected();
  db::WorkArea* a = openForAdministrator(asking);
  if (!a) return 0;
  a->goTo(asking);
  if (allTrim(a->getC("STATUS_")) != "1") {
    db::closeArea(a->number());
    services().errorBox("Pristup odbijen", "STOP");
    db::select(before);
    return 0;
  }

  const fs::path list = fs::path(GDE_EXE()) / "X.TXT";
  TextFileWriter w(list);
  w.line("LISTA KORISNIKA:");
  w.line(" ");
  for (a->goTop(); !a->eof(); a->skip()) {
    w.line(str(a->getN("POSTBR_"), 2));
    w.line("User ID:    " + a->getC("UserID_"));
    w.line("Password:   *");  // never the password
    w.line("Opis:       " + a->getC("NAZIV1_"));
    w.line("Naziv:      " + a->getC("NAZIV2_"));
    w.line("Ovlascenje: " + a->getC("STATUS_"));
    w.line(" ");
    w.line("Oznaka:     " + a->getC("OZNAKA_"));
    w.line("Datum:      " + a->getD("DATUML_").str());
    w.line(std::string(29, '-'));
  }
  db::closeArea(a->number());
  std::string error;
  if (!w.close(&error)) {
    C_GRESKA(error);
    db::select(before);
    return 0;
  }
  // The list is read into the viewer before it is erased.
  LISTAJ(list.string());
  services().messageBox("Izveštaj se briše", "BRISANJE");
  eraseFile(list);
  db::select(before);
  return 0;
}

int USER_NEW(int asking) {
  const int before = db::selected();
  db::WorkArea* a = openForAdministrator(asking);
  if (!a) return 0;
  a->goTop();

  // The entry boxes take 20 characters; the fields keep as many as they are wide. The password
  // box always starts empty: a typed password replaces the old one, an empty box keeps it.
  std::string cBroj, cID, cPW, cOpis, cNaziv, cStatus;
  auto Scatter = [&] {
    cBroj = strZero(a->eof() ? 0.0 : a->getN("POSTBR_"), 2);
    cID = padR(a->eof() ? "" : trim(a->getC("UserID_")), 20);
    cPW = space(20);
    cOpis = padR(a->eof() ? "" : trim(a->getC("NAZIV1_")), 20);
    cNaziv = padR(a->eof() ? "" : trim(a->getC("NAZIV2_")), 20);
    cStatus = padR(a->eof() ? "" : trim(a->getC("STATUS_")), 1);
  };
  auto Gather = [&] {
    if (a->eof()) return;  // the end position: nothing to store into
    db::Result r = a->put("UserID_", cID);
    if (r) r = a->put("NAZIV1_", cOpis);
    if (r) r = a->put("NAZIV2_", cNaziv);
    if (r) r = a->put("STATUS_", cStatus);
    if (!r) C_GRESKA(r.message, "USER.CFG");
    if (!isBlank(cPW)) {
      std::string error;
      if (!setPassword(*a, cPW, &error)) C_GRESKA(error, "USER.CFG");
    }
    cPW = space(20);
  };
  Scatter();

  gui::Dialog dlg("Administracija prava pristupa podacima");
  dlg.sizePixels(334, 260).resizable(false).enterExits(false);
  // Positions in pixels from the top left (the window's own measures count from the bottom).
  const int H = 260, boxH = 160;
  std::vector<gui::Get*> aEditControls;
  auto storeAll = [&] {
    for (auto* g : aEditControls) g->store();
  };
  auto& ok = dlg.button(H - 12 - 24, 228, "OK").pixels().size(84, 24);
  auto& next = dlg.button(H - 12 - 24, 108, "Sledeći").pixels().size(72, 24);
  auto& prev = dlg.button(H - 12 - 24, 12, "Prethodni").pixels().size(72, 24);
  auto& box = dlg.groupBox(H - 48 - boxH, 12, "USER - KORISNIK ").pixels().size(300, boxH);
  struct Row {
    const char* label;
    int y, width;
    std::string* var;
  };
  const Row rows[] = {{"BROJ:", 102, 30, &cBroj},    {"User ID:", 78, 192, &cID},
                      {"Password:", 60, 192, &cPW},  {"Opis:", 42, 192, &cOpis},
                      {"Naziv:", 24, 192, &cNaziv},  {"Ovlašćenje:", 6, 20, &cStatus}};
  for (const Row& row : rows) {
    const int top = boxH - row.y - 18;
    dlg.say(top, 12, row.label).parent(box).pixels().size(72, 18);
    auto& g = dlg.get(top, 96).parent(box).pixels().size(row.width, 18).bind(*row.var);
    if (row.var == &cBroj) g.readOnly();
    else aEditControls.push_back(&g);
    if (row.var == &cPW) g.password();
  }
  auto move = [&](long step) {
    storeAll();
    Gather();
    a->skip(step);
    Scatter();
    dlg.refresh();
  };
  ok.action([&] {
    storeAll();
    Gather();
    dlg.closeKeepingChanges();
  });
  next.action([&] { move(1); });
  prev.action([&] { move(-1); });
  dlg.firstFocus(ok);
  dlg.read();  // Esc or the close box end it without storing the boxes

  a->commit();
  db::closeArea(a->number());
  db::select(before);
  services().messageBox("Korisnici ažurirani", "Administracija");
  return 0;
}

}  // namespace vivuz
