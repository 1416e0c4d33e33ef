// The work copy of a hunter's weapon and fee rows: load, add, delete, cell writes and the
// write-back into the master, one mechanism over the two table pairs (see work_copy.h).
#include "hunters/work_copy.h"

#include <algorithm>
#include <map>
#include <set>

#include "platform/base/numbers.h"
#include "platform/base/services.h"
#include "platform/base/text.h"

namespace vivuz {

std::string JB(std::optional<double> n) {
  // One reading of the clock: every piece of the key comes from the same instant.
  const DateTime t = now();
  const std::string date = t.date.dtos();
  const double form = n.value_or(10);
  const std::string key = form == 14 ? date : form == 12 ? date.substr(2) : date.substr(4);
  return key + strZero(t.hour, 2) + strZero(t.minute, 2) + strZero(t.second, 2);
}

namespace hunters {

namespace {

constexpr const char* kWriteTitle = "UPIS KARTICE";

#ifdef VIVUZ_TEST_HOOKS
std::function<void(long)>& masterRowHook() {
  static std::function<void(long)> hook;
  return hook;
}
#endif

// The values of one work row as they stood after the load: its deleted mark, the carried
// fields and REC. The write-back compares against them to see whether the card changed anything.
struct RowImage {
  bool deleted = false;
  std::vector<db::Value> values;
  bool operator==(const RowImage&) const = default;
};
std::map<const WorkCopy*, std::vector<RowImage>>& loadedImages() {
  static std::map<const WorkCopy*, std::vector<RowImage>> images;
  return images;
}

RowImage rowImage(const WorkCopy& w, db::WorkArea& c) {
  RowImage row;
  row.deleted = c.deleted();
  for (const std::string& f : w.carried) row.values.push_back(c.get(f));
  row.values.push_back(c.get("REC"));
  return row;
}

std::vector<RowImage> imageOf(const WorkCopy& w, db::WorkArea& c) {
  std::vector<RowImage> out;
  const long n = c.lastRec();
  for (long i = 1; i <= n; ++i) {
    if (!c.goTo(i)) break;
    out.push_back(rowImage(w, c));
  }
  return out;
}

// The rows as loaded when this process loaded the work copy; none after a crash.
const std::vector<RowImage>* loadedRows(const WorkCopy& w) {
  const auto it = loadedImages().find(&w);
  return it == loadedImages().end() ? nullptr : &it->second;
}

db::Result open(const char* table, const char* alias, db::OpenMode mode) {
  db::OpenOptions o;
  o.alias = alias;
  o.mode = mode;
  return db::use(table, o);
}

// A table in use elsewhere gets the table-in-use notice, anything else the engine's message.
void tell(const db::Result& r, const std::string& title) {
  if (r.status == db::Status::InUse) S_NET();
  else C_GRESKA(r.message, title);
}

void selectRegister() { db::select("VIVUZ"); }

// Closes the work copy, its rows written to disk as they stand.
void closeKeeping(const WorkCopy& w, db::WorkArea& c) {
  db::Result r = c.commit();
  db::closeArea(c.number());
  loadedImages().erase(&w);
  if (!r) C_GRESKA(r.message, kWriteTitle);
}

std::string keptText(const WorkCopy& w) {
  return std::string("Izmene su sačuvane i biće upisane u ") + w.master + "\rpri sledećem otvaranju " + w.card + ".";
}

db::Result copyFields(const std::vector<std::string>& fields, db::WorkArea& from, db::WorkArea& to) {
  for (const std::string& f : fields) {
    db::Value v;
    db::Result r = from.read(f, v);
    if (r) r = to.put(f, v);
    if (!r) return r;
  }
  return db::Result::ok();
}

// The master's index, opened so that the write-back keeps it current; built anew while the
// master is held alone when it is missing or damaged.
db::Result openIndex(const WorkCopy& w, db::WorkArea& m) {
  db::Result r = m.orderListAdd(db::resolveTable(w.index, ".NTX"));
  if (r && m.orderCount() > 0) return r;
  if (r.status == db::Status::InUse) return r;
  m.orderListClear();
  return m.createIndex(db::dataFolder() / w.index, "KARTON");
}

// One work row (the current one) into the master, held exclusively. `asLoaded` is the row as
// the load made it, when this process loaded it; `taken` the master rows this run has written.
db::Result writeRow(const WorkCopy& w, db::WorkArea& m, db::WorkArea& c, const RowImage* asLoaded,
                    std::set<long>& taken) {
  db::Value card, link;
  db::Result r = c.read("KARTON", card);
  if (r) r = c.read("REC", link);
  if (!r) return r;
  const std::string& karton = std::get<std::string>(card);
  const long target = static_cast<long>(std::get<double>(link));
  const bool gone = c.deleted();
  // Still as loaded: the master row holds it already.
  if (asLoaded && rowImage(w, c) == *asLoaded) return r;
  // A blank row without a master row is an append cut short: there is nothing to carry.
  if (target == 0 && isBlank(karton)) return r;
  // A row written earlier in this run is not written again for a later work row: that one's
  // number went stale (the master was packed behind the work copy's back).
  const bool exists = target >= 1 && target <= m.lastRec() && !taken.count(target);
  bool ours = false;
  if (exists) {
    db::Value owner;
    r = m.goTo(target);
    if (r) r = m.read("KARTON", owner);
    if (!r) return r;
    const std::string& o = std::get<std::string>(owner);
    ours = !m.deleted() && (o == karton || isBlank(o));
  }
  if (ours) {
    taken.insert(target);
    r = gone ? m.deleteRec() : copyFields(w.carried, c, m);
  } else if (exists && gone) {
    return r;  // marked already, or no longer this hunter's row
  } else {
    // A new row, or one whose master row is gone: its place is recorded before the append.
    const long n = m.lastRec() + 1;
    if (target != n) {
      r = c.put("REC", static_cast<double>(n));
      if (r) r = c.commit();
      if (!r) return r;
    }
    taken.insert(n);
    r = m.appendBlank();
    if (r) r = gone ? m.deleteRec() : copyFields(w.carried, c, m);
  }
  // The row on disk whole, with its index key, before the next one.
  if (r) r = m.commit();
  return r;
}

// Every row of the work copy into the master, by record number, rows marked deleted
// included. Can run again after it was cut short at any point and gives what one whole run
// gives: a row already written is found at its REC and written the same way again.
db::Result writeRows(const WorkCopy& w, db::WorkArea& m, db::WorkArea& c, const std::vector<RowImage>* loaded) {
  std::set<long> taken;
  const long rows = c.lastRec();
  for (long i = 1; i <= rows; ++i) {
    const RowImage* asLoaded = loaded && i <= static_cast<long>(loaded->size()) ? &(*loaded)[i - 1] : nullptr;
    db::Result r = c.goTo(i);
    if (r) r = writeRow(w, m, c, asLoaded, taken);
    if (!r) return r;
#ifdef VIVUZ_TEST_HOOKS
    if (masterRowHook()) masterRowHook()(i);
#endif
  }
  return db::Result::ok();
}

// Writes the rows of the open work copy into its master. Nothing is left open but the copy.
db::Result writeIntoMaster(const WorkCopy& w, db::WorkArea& c, const std::vector<RowImage>* loaded) {
  db::Result r = open(w.master, w.masterAlias, db::OpenMode::Exclusive);
  if (!r) return r;
  db::WorkArea* m = db::area(w.masterAlias);
  r = openIndex(w, *m);
  if (r) r = writeRows(w, *m, c, loaded);
  if (r) r = m->commit();
  db::closeArea(m->number());
  return r;
}

// The record numbers of the card's rows in the master (open shared): through the index when
// it can be used, else by reading the whole table.
db::Result findRows(const WorkCopy& w, db::WorkArea& m, const std::string& card, std::vector<long>& recs) {
  const long len = static_cast<long>(charLen(card));
  auto mine = [&](db::WorkArea& a) { return subStr(a.getC("KARTON"), 1, len) == card; };
  if (m.orderListAdd(db::resolveTable(w.index, ".NTX")) && m.orderCount() > 0) {
    db::Result r = db::Result::ok();
    m.seek(card);
    if (!m.lastResult()) r = m.lastResult();
    while (r && !m.eof() && mine(m)) {
      if (!m.deleted()) recs.push_back(m.recNo());
      r = m.skip(1);
    }
    if (r) {
      std::sort(recs.begin(), recs.end());
      return r;
    }
    recs.clear();
  }
  m.orderListClear();
  return m.eval([&](db::WorkArea& a) { recs.push_back(a.recNo()); }, mine);
}

// The carried fields and REC of the card's rows, from the master opened shared for the reading.
db::Result readCard(const WorkCopy& w, const std::string& card, std::vector<std::vector<db::Value>>& rows) {
  db::Result r = open(w.master, w.masterAlias, db::OpenMode::Shared);
  if (!r) return r;
  db::WorkArea* m = db::area(w.masterAlias);
  std::vector<long> recs;
  r = findRows(w, *m, card, recs);
  for (long rec : recs) {
    if (!r) break;
    r = m->goTo(rec);
    std::vector<db::Value> row;
    for (const std::string& f : w.carried) {
      db::Value v;
      if (r) r = m->read(f, v);
      row.push_back(v);
    }
    row.emplace_back(std::in_place_type<double>, static_cast<double>(rec));
    rows.push_back(std::move(row));
  }
  db::closeArea(m->number());
  return r;
}

db::Result fill(const WorkCopy& w, db::WorkArea& c, const std::vector<std::vector<db::Value>>& rows) {
  for (const auto& row : rows) {
    db::Result r = c.appendBlank();
    for (size_t f = 0; r && f < w.carried.size(); ++f) r = c.put(w.carried[f], row[f]);
    if (r) r = c.put("REC", row.back());
    if (!r) return r;
  }
  return c.commit();
}

db::Result weaponRow(db::WorkArea& c, const std::string& card) {
  db::Result r = c.put("VRSTA", "* DODATO " + card);
  if (r) r = c.put("MARKA", JB());
  return r;
}

db::Result feeRow(db::WorkArea& c, const std::string&) {
  db::Result r = c.put("GODINA", strZero(today().year(), 4));
  if (r) r = c.put("LOVNAK", JB());
  return r;
}

std::pair<std::string, std::string> weaponQuestion(db::WorkArea& c) { return {c.getC("VRSTA"), c.getC("MARKA")}; }

std::pair<std::string, std::string> feeQuestion(db::WorkArea& c) {
  return {c.getC("GODINA") + " | " + allTrim(c.getC("LOVNAK")),
          allTrim(str(c.getN("IRATA"), 20, 2)) + " | " + allTrim(str(c.getN("IIRATA"), 20, 2))};
}

}  // namespace

const WorkCopy& weaponsCopy() {
  static const WorkCopy w{"ORUZJE.DBF",  "ORUZJE",
                          "ORUZJE0.DBF", "ORUZJE0",
                          "O_KARTON.NTX", {"VRSTA", "MARKA", "FABRBR", "ORLIST", "KARTON", "STATUS"},
                          "EVIDENCIJA ORUZJA", "kartice oružja",
                          weaponRow,     weaponQuestion};
  return w;
}

const WorkCopy& feesCopy() {
  static const WorkCopy w{"FINANS.DBF",  "FINANS",
                          "FINANS0.DBF", "FINANS0",
                          "F_KARTON.NTX",
                          {"GODINA", "IRATA", "IIRATA", "AKCIJE", "POENI", "OSTALO", "LOVNAK", "KARTON", "STATUS"},
                          "EVIDENCIJA CLANARINE", "kartice članarine",
                          feeRow,        feeQuestion};
  return w;
}

bool loadWorkCopy(const WorkCopy& w, const std::string& card) {
  db::setHideDeleted(true);
  db::Result r = open(w.copy, w.copyAlias, db::OpenMode::Exclusive);
  if (!r) {
    tell(r, w.title);
    selectRegister();
    return false;
  }
  db::WorkArea* c = db::area(w.copyAlias);
  auto fail = [&](const db::Result& why) {
    tell(why, w.title);
    closeKeeping(w, *c);
    selectRegister();
    return false;
  };
  // Rows a card left behind (a crash, a refused write-back) reach their master first.
  if (c->lastRec() > 0) {
    r = writeIntoMaster(w, *c, nullptr);
    if (r) r = c->zap();
    if (!r) return fail(r);
  }
  std::vector<std::vector<db::Value>> rows;
  r = readCard(w, card, rows);
  if (r) r = fill(w, *c, rows);
  if (!r) {
    // What was copied so far is only the master's own rows.
    c->zap();
    return fail(r);
  }
  loadedImages()[&w] = imageOf(w, *c);
  db::select(c->number());
  c->goTop();
  return true;
}

int addWorkRow(const WorkCopy& w, const std::string& card) {
  db::WorkArea* c = db::area(w.copyAlias);
  if (!c) return 0;
  const int before = db::selected();
  db::select(c->number());
  db::Result r = c->appendBlank();
  if (r) r = c->put("KARTON", card);
  if (r) r = w.fillNew(*c, card);
  // The rows of the work copy with this one, those marked deleted included: "*" from ten on.
  if (r) r = c->put("STATUS", str(static_cast<double>(c->lastRec()), 1));
  if (r) r = c->commit();
  if (!r) C_GRESKA(r.message, w.title);
  db::select(before);
  return 0;
}

int deleteWorkRow(const WorkCopy& w) {
  db::WorkArea* c = db::area(w.copyAlias);
  if (!c) return 0;
  const auto [line1, line2] = w.question(*c);
  if (!F_ND(line1, line2, "X", "BRISE SE")) return 0;
  const int before = db::selected();
  db::select(c->number());
  db::Result r = c->eof() ? db::Result::ok() : c->deleteRec();
  if (r) r = c->commit();
  if (r) r = c->goTop();
  if (!r) C_GRESKA(r.message, w.title);
  db::select(before);
  return 0;
}

bool writeCell(const WorkCopy& w, const std::string& field, const db::Value& value) {
  db::WorkArea* c = db::area(w.copyAlias);
  if (!c) return false;
  db::Result r = c->get(field) == value ? db::Result::ok() : c->put(field, value);
  if (r) r = c->commit();
  if (!r) {
    C_GRESKA(r.message, w.title);
    return false;
  }
  return true;
}

bool commitWorkCopy(const WorkCopy& w) {
  db::WorkArea* c = db::area(w.copyAlias);
  if (!c) return false;
  db::Result r = c->commit();
  if (!r) {
    C_GRESKA(r.message, w.title);
    return false;
  }
  return true;
}

int writeBack(const WorkCopy& w) {
  db::setHideDeleted(false);
  db::WorkArea* c = db::area(w.copyAlias);
  if (!c) {
    selectRegister();
    return 0;
  }
  const std::vector<RowImage>* loaded = loadedRows(w);
  if (!loaded || imageOf(w, *c) != *loaded) {
    db::Result r;
    for (;;) {
      r = writeIntoMaster(w, *c, loaded);
      if (r.status != db::Status::InUse) break;
      S_NET();
      if (!F_ND(std::string("Izmene nisu upisane u ") + w.master + ".", "Pokušati ponovo?", "?", kWriteTitle)) {
        closeKeeping(w, *c);
        C_PORUKA(keptText(w), kWriteTitle);
        selectRegister();
        return 0;
      }
    }
    if (!r) {
      C_GRESKA(r.message + "\r" + keptText(w), kWriteTitle);
      closeKeeping(w, *c);
      selectRegister();
      return 0;
    }
  }
  // Everything is in the master: the rows, were they kept, would only be written again alike.
  db::Result r = c->zap();
  db::closeArea(c->number());
  loadedImages().erase(&w);
  if (!r) C_GRESKA(r.message, kWriteTitle);
  selectRegister();
  return 0;
}

db::Result takeWorkCopy(const WorkCopy& w) {
  db::Result r = open(w.copy, w.copyAlias, db::OpenMode::Exclusive);
  if (r.status == db::Status::Missing) return db::Result::ok();
  if (!r) return r;
  db::WorkArea* c = db::area(w.copyAlias);
  if (c->lastRec() > 0) {
    r = writeIntoMaster(w, *c, nullptr);
    if (r) r = c->zap();
    if (!r) {
      db::closeArea(c->number());
      return r;
    }
  }
  return r;
}

void releaseWorkCopy(const WorkCopy& w) {
  if (db::WorkArea* c = db::area(w.copyAlias)) db::closeArea(c->number());
}

namespace detail {
#ifdef VIVUZ_TEST_HOOKS
void setMasterRowHook(std::function<void(long)> hook) { masterRowHook() = std::move(hook); }
#endif
}  // namespace detail

}  // namespace hunters

bool EVIDENCIJA_ORUZJA_LOVCA(const std::string& karton) { return hunters::loadWorkCopy(hunters::weaponsCopy(), karton); }
int EVIDENCIJA_ORUZJA_DODAJ(const std::string& karton) { return hunters::addWorkRow(hunters::weaponsCopy(), karton); }
int EVIDENCIJA_ORUZJA_BRISI(const std::string&) { return hunters::deleteWorkRow(hunters::weaponsCopy()); }
int EVIDENCIJA_ORUZJA_SACUVAJ() { return hunters::writeBack(hunters::weaponsCopy()); }

bool EVIDENCIJA_CLANARINE_LOVCA(const std::string& karton) { return hunters::loadWorkCopy(hunters::feesCopy(), karton); }
int EVIDENCIJA_CLANARINE_DODAJ(const std::string& karton) { return hunters::addWorkRow(hunters::feesCopy(), karton); }
int EVIDENCIJA_CLANARINE_BRISI(const std::string&) { return hunters::deleteWorkRow(hunters::feesCopy()); }
int EVIDENCIJA_CLANARINE_SACUVAJ() { return hunters::writeBack(hunters::feesCopy()); }

}  // namespace vivuz
