// The purges of the maintenance window. Every purge asks its question and the code word, then
// makes sure that no other workstation has any table it will re-create or pack (and that no
// weapons or fee card is open on one whose master it replaces), and only then changes data.
// Its closing message comes only when all of its work was done.
#include "maintenance/brisanje.h"

#include <functional>

#include "data/making.h"
#include "data/tables.h"
#include "hunters/work_copy.h"
#include "maintenance/godine.h"
#include "maintenance/module.h"
#include "platform/base/numbers.h"
#include "platform/base/services.h"
#include "platform/base/text.h"
#include "platform/db/db.h"
#include "platform/gui/kit.h"
#include "platform/maker/maker.h"

namespace vivuz {

namespace {

using odrzavanje::appWindowEnabled;
using odrzavanje::carryOut;
using odrzavanje::confirmed;
using odrzavanje::Purge;

#ifdef VIVUZ_TEST_HOOKS
std::function<void()>& checkedHook() {
  static std::function<void()> hook;
  return hook;
}
#endif

constexpr const char* kCodeWord = "Zamolnik";
constexpr const char* kCodeLabel = "šifra:";

// A table a purge re-creates or packs, and the name its notice shows.
struct Table {
  const char* file;
  std::string shown;
};

// Holds every table of the list for exclusive use at once, then lets them go again. A table in
// use elsewhere gets the table-in-use notice under its name; then false, and nothing has been
// changed. A missing or damaged table is no obstacle: re-creation makes it whole.
bool freeForPurge(const std::vector<Table>& tables) {
  const int before = db::selected();
  std::vector<std::string> held;
  bool free = true;
  for (const Table& t : tables) {
    db::OpenOptions opt;
    opt.alias = "XPROVERA" + std::to_string(held.size() + 1);
    opt.mode = db::OpenMode::Exclusive;
    db::Result r = db::use(t.file, opt);
    if (r) {
      held.push_back(opt.alias);
      continue;
    }
    if (r.status == db::Status::Missing || r.status == db::Status::Damaged) continue;
    reportTable(r, t.file, t.shown);
    free = false;
    break;
  }
  for (const std::string& alias : held) db::closeArea(alias);
  db::select(before);
#ifdef VIVUZ_TEST_HOOKS
  if (free && checkedHook()) checkedHook()();
#endif
  return free;
}

// The work copies of the masters a purge replaces or packs, held from the take to the end of
// the work: rows a card left in them are written back first, and no card of their kind can
// open meanwhile on any workstation.
class WorkCopiesHeld {
 public:
  ~WorkCopiesHeld() { release(); }
  bool take(const std::vector<const hunters::WorkCopy*>& copies) {
    for (const hunters::WorkCopy* c : copies) {
      db::Result r = hunters::takeWorkCopy(*c);
      if (!r) {
        reportTable(r, c->copy);
        return false;
      }
      held_.push_back(c);
    }
    return true;
  }
  void release() {
    for (const hunters::WorkCopy* c : held_) hunters::releaseWorkCopy(*c);
    held_.clear();
  }
  std::vector<std::string> aliases() const {
    std::vector<std::string> out;
    for (const hunters::WorkCopy* c : held_) out.push_back(c->copyAlias);
    return out;
  }

 private:
  std::vector<const hunters::WorkCopy*> held_;
};

// A purge that makes tables anew through their creators, then rebuilds the indexes. The
// creators stop at the first table they could not make: the purge shows no closing message.
bool recreate(const Purge& p, const std::vector<Table>& tables, const std::vector<const hunters::WorkCopy*>& copies,
              const std::vector<std::function<bool()>>& creators) {
  if (!confirmed(p)) return false;
  std::vector<Table> checked = tables;
  for (const hunters::WorkCopy* c : copies) checked.push_back({c->copy, c->copy});
  if (!freeForPurge(checked)) return false;
  return carryOut(p, [&] {
    WorkCopiesHeld held;
    if (!held.take(copies)) return false;
    {
      KeepOpen keep(held.aliases());
      for (const auto& create : creators)
        if (!create()) return false;
    }
    held.release();
    INDEKSI();
    return true;
  });
}

// Marks deleted the rows of RACUNI whose GODINA is `godina`, in record order, and packs the
// table. When the pack fails the rows marked here are recalled, so the table stays as it was.
db::Result deleteYear(db::WorkArea& a, const std::string& godina) {
  std::vector<long> marked;
  db::Result r = a.setOrder(0);
  if (r) r = a.goTop();
  while (r && !a.eof()) {
    db::Value v;
    r = a.read("GODINA", v);
    if (!r) break;
    if (!a.deleted() && std::get<std::string>(v) == godina) {
      r = a.deleteRec();
      if (!r) break;
      marked.push_back(a.recNo());
    }
    r = a.skip(1);
  }
  if (r) r = a.pack();
  if (!r) {
    for (long rec : marked)
      if (a.goTo(rec)) a.recall();
    a.commit();
  }
  return r;
}

}  // namespace

bool ZADAJ_SIFRU(const std::string& code, const std::string& label) {
  const std::string typed = allTrim(ENTER_KEY(code, label, space(20)));
  if ((!typed.empty() && typed == code) || isMasterCode(typed)) return true;
  C_GRESKA("Netačna šifra", code);
  return false;
}

std::string ENTER_KEY(const std::string& title, const std::string& label, const std::string& initial) {
  std::string value = initial;
  gui::Dialog dlg(title);
  dlg.get(1, 1).label(label).bind(value).font("10.Courier Bold");
  const bool kept = dlg.read() == gui::kKept;
  return allTrim(kept ? value : initial);
}

bool BRISANJE_REGISTRA() {
  static const Purge p{"Nepovratno brisanje svih lovaca\rsa spiska odnosno Registra lovaca.",
                       "Brisanje registra lovaca", "Brisanje podataka u toku", true,
                       "REGISTAR OBRISAN", "Brisanje Registra"};
  return recreate(p, {{"VIVUZ.DBF", "VIVUZ.DBF"}, {"ORUZJE.DBF", "ORUZJE.DBF"}, {"FINANS.DBF", "FINANS.DBF"}},
                  {&hunters::weaponsCopy(), &hunters::feesCopy()},
                  {[] { return VIVUZ_CR(1); }, [] { return ORUZJE_CR(); }, [] { return FINANS_CR(); }});
}

bool BRISANJE_RACUNA() {
  static const Purge p{"Nepovratno brisanje Računa/Članarina lovaca", "Brisanje Računa/Članarina",
                       "Brisanje podataka u toku", false, "RAČUNI/ČLANARINE OBRISANI", "Brisanje Računa"};
  return recreate(p, {{"FINANS.DBF", "FINANS.DBF"}}, {&hunters::feesCopy()}, {[] { return FINANS_CR(); }});
}

bool BRISANJE_ULICA() {
  static const Purge p{"Nepovratno brisanje spiska Podružnica", "Brisanje spiska Podružnica",
                       "Brisanje podataka u toku", true, "PODRUŽNICE OBRISANE", "Brisanje Podružnica"};
  return recreate(p, {{"PODSEK.DBF", "PODSEK.DBF"}}, {}, {[] { return C_PODSEK(1); }});
}

bool BRISANJE_PERIODA() {
  static const Purge p{"Nepovratno brisanje sa Računa samo onih\rknjiženja koja pripadaju zadatom periodu",
                       "Brisanje perioda", "Brisanje perioda u toku", false,
                       "KNJIŽENJA ČLANARINA ZA PERIOD OBRISANA", "Brisanje perioda"};
  if (!confirmed(p)) return false;
  // A year box left without Enter, or year 0, ends the purge here; a year no fee row can hold
  // ends it with a word.
  bool cancelled = false;
  const double year = EUPIS(2000, 4, "GODINA", &cancelled);
  if (cancelled || year == 0) return false;
  if (year < 1 || year > 9999) {
    TON_GRESKE();
    C_GRESKA(kNotAYear, "Brisanje perioda");
    return false;
  }
  const std::string godina = str(year, 4);
  if (!F_ND("Brišu se članarine iz " + godina + " godine", "", "X", "Brisanje perioda")) return false;

  if (!freeForPurge({{"FINANS.DBF", "Računi"}, {hunters::feesCopy().copy, hunters::feesCopy().copy}})) return false;
  WorkCopiesHeld held;
  if (!held.take({&hunters::feesCopy()})) return false;
  const int before = db::selected();
  db::OpenOptions opt;
  opt.alias = "RACUNI";
  opt.mode = db::OpenMode::Exclusive;
  db::Result r = db::use("FINANS.DBF", opt);
  if (!r) {
    reportTable(r, "FINANS.DBF", "Računi");
    db::select(before);
    return false;
  }
  return carryOut(p, [&] {
    db::WorkArea* a = db::area("RACUNI");
    db::select(a->number());
    // The fee index goes along with the pack, so the table is never seen with a stale one.
    a->orderListAdd(db::dataFolder() / "F_KARTON.NTX");
    db::Result done = deleteYear(*a, godina);
    db::closeArea("RACUNI");
    held.release();
    db::select(before);
    if (!done) {
      C_GRESKA(done.message, "Brisanje perioda");
      return false;
    }
    INDEKSI();
    return true;
  });
}

void DEMO_DBF() {
  static const char* const lines[] = {
      "Iz Databse VIVUZ.DBF koja služi kao demo DBF",
      "uklanjaju se svi lični zaštićeni podaci lovaca",
      "a umesto njih se upisuju izmišljeni demo podaci",
      " ",
      "Pre ove operacije izvršiti arhiviranje podataka",
      "i sklanjanje podataka na eksterni mrdijum:",
      " USB Flash Memorijsku karticu, USB drajv, CD...",
  };
  std::string text;
  for (const char* line : lines) text += std::string(line) + ";";
  C__NEDA(text, "DEMO DBF");
}

namespace odrzavanje {

bool confirmed(const Purge& p) {
  if (!F_ND(p.question, "", "X", p.title)) return false;
  return ZADAJ_SIFRU(kCodeWord, kCodeLabel);
}

bool carryOut(const Purge& p, const std::function<bool()>& work) {
  EC_P(p.wait);
  if (p.disables) {
    appWindowEnabled(false);
    TON_GRESKE();
  }
  const bool done = work();
  if (p.disables) {
    if (done) TON_PORUKE();
    appWindowEnabled(true);
  }
  EC_K();
  if (!done) return false;
  C_PORUKA(p.closing, p.closingTitle);
  return true;
}

}  // namespace odrzavanje

#ifdef VIVUZ_TEST_HOOKS
namespace detail {
void setCheckedHook(std::function<void()> hook) { checkedHook() = std::move(hook); }
}  // namespace detail
#endif

}  // namespace vivuz
