// Table creators: every table of the registers is made through a structure table, then filled
// with its seed rows, and put in place whole.
#include <cstdio>

#include <functional>

#include "data/making.h"
#include "data/tables.h"
#include "platform/base/date.h"
#include "platform/base/files.h"
#include "platform/base/services.h"
#include "platform/base/text.h"

namespace vivuz {
namespace {

using Seed = std::function<db::Result(db::WorkArea&)>;

std::vector<std::string>& keptOpen() {
  static std::vector<std::string> aliases;
  return aliases;
}

// Closes every table of the program but those a KeepOpen names.
void closeTables() {
  if (keptOpen().empty()) {
    db::closeAll();
    return;
  }
  // A new work area takes the lowest free number, so no number in use lies above the most
  // areas the program ever has open at once.
  constexpr int kAreas = 1024;
  for (int n = 1; n <= kAreas; ++n) {
    db::WorkArea* a = db::area(n);
    if (!a) continue;
    bool keep = false;
    for (const auto& alias : keptOpen()) keep = keep || upper(alias) == a->alias();
    if (!keep) db::closeArea(n);
  }
}

// Creates `target` from a structure table of this creator's own (no other process can touch
// it) holding `fields`. The structure table is erased whatever happens.
db::Result fromStructure(const fs::path& target, const std::vector<db::FieldDef>& fields) {
  OwnFile structure(db::dataFolder() / "pomocna.dbf", "dbf", "pomocna");
  db::Result r = structure.result();
  if (r) r = db::createStructTable(structure.path());
  if (r) {
    db::OpenOptions opt;
    opt.alias = "POMOCNA";
    opt.mode = db::OpenMode::Exclusive;
    r = db::use(structure.path(), opt);
  }
  if (r) {
    db::WorkArea* a = db::current();
    for (const auto& f : fields) {
      if (!(r = a->appendBlank())) break;
      if (!(r = a->put("FIELD_NAME", f.name))) break;
      if (!(r = a->put("FIELD_TYPE", std::string(1, f.type)))) break;
      if (!(r = a->put("FIELD_LEN", static_cast<double>(f.len)))) break;
      if (!(r = a->put("FIELD_DEC", static_cast<double>(f.dec)))) break;
    }
    // The rows reach the file here: a write refused now is the reason, not the empty table
    // that would be read back.
    db::Result c = a->commit();
    if (r) r = c;
    db::closeArea(a->number());
  }
  if (r) r = db::createFromStructTable(target, structure.path());
  // The structure table is a means of making `target`: a failure with it is the target's.
  return underRealName(r, structure.path(), target);
}

// The creation method of every table: the table is made from its structure table under a name
// of its own, given its seed rows there, and put in place only when it is whole. Replacing, it
// holds the old table for exclusive use meanwhile, so a table in use elsewhere is never
// replaced; otherwise a table that another workstation made meanwhile is left to it. Leaves
// no table open.
bool makeTable(const std::string& table, const std::vector<db::FieldDef>& fields, const Seed& seed,
               IfExists ifExists) {
  closeTables();
  const fs::path target = db::resolveTable(table);
  const bool replace = ifExists == IfExists::Replace;
  if (!replace && fileExistsNoCase(target)) return true;
  db::Result r = db::Result::ok();
  if (replace && fileExistsNoCase(target)) {
    db::OpenOptions hold;
    hold.alias = "XZAMENA";
    hold.mode = db::OpenMode::Exclusive;
    r = db::use(target, hold);
    // A damaged table is replaced: that is what re-creation is for.
    if (r.status == db::Status::Damaged) r = db::Result::ok();
  }
  OwnFile made(target, "nov");
  if (r) r = made.result();
  if (r) r = fromStructure(made.path(), fields);
  if (r && seed) {
    db::OpenOptions opt;
    opt.alias = target.stem().string();
    opt.mode = db::OpenMode::Exclusive;
    r = db::use(made.path(), opt);
    if (r) {
      db::WorkArea* a = db::current();
      r = seed(*a);
      db::Result c = a->commit();
      if (r) r = c;
      db::closeArea(a->number());
    }
  }
  const fs::path temp = made.path();
  if (r) r = made.putInPlace(target, replace);
  closeTables();
  if (!r) {
    reportTable(underRealName(r, temp, target), table);
    return false;
  }
  return true;
}

// Appends a row and fills the named fields.
db::Result appendRow(db::WorkArea& a, const std::vector<std::pair<std::string, db::Value>>& values) {
  db::Result r = a.appendBlank();
  for (const auto& [name, v] : values) {
    if (!r) break;
    r = a.put(name, v);
  }
  return r;
}

std::string two(int n) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d", n);
  return buf;
}

// Runs a seed on PODSEK.DBF opened for exclusive use, reports a failure and closes all tables.
bool onBranchTable(const Seed& seed) {
  db::OpenOptions opt;
  opt.mode = db::OpenMode::Exclusive;
  db::Result r = db::use("PODSEK.DBF", opt);
  if (r) {
    db::WorkArea* a = db::current();
    r = seed(*a);
    db::Result c = a->commit();
    if (r) r = c;
  }
  db::closeAll();
  if (!r) reportTable(r, "PODSEK.DBF");
  return r.isOk();
}

}  // namespace

KeepOpen::KeepOpen(std::vector<std::string> aliases) : before_(keptOpen()) {
  keptOpen().insert(keptOpen().end(), aliases.begin(), aliases.end());
}

KeepOpen::~KeepOpen() { keptOpen() = before_; }

db::Result createThroughStructure(const fs::path& target, const std::vector<db::FieldDef>& fields) {
  return fromStructure(target, fields);
}

bool VIVUZ_CR(int n, IfExists ifExists) {
  Seed seed;
  if (n == 1) {
    seed = [](db::WorkArea& a) {
      Date d = today();
      return appendRow(a, {{"KARTON", std::string("0001")},
                           {"IME", std::string("PETROVIĆ JOVAN MILAN")},
                           {"SEK", std::string("01")},
                           {"POD", std::string("01")},
                           {"ADRESA", std::string("KRALJA PETRA 12")},
                           {"POSTA", std::string("11000")},
                           {"MESTO", std::string("BEOGRAD")},
                           {"TELFIX", std::string("011/123-456")},
                           {"TELMOB", std::string("064/123-4567")},
                           {"EMAIL", std::string("clan@lovackodrustvo.rs")},
                           {"CLAN", d},
                           {"RODJENJE", d - 20160},
                           {"MESTORODJ", std::string("NOVI SAD")},
                           {"RO", std::string("POLJOPRIVREDNO DOBRO")},
                           {"ZAN", std::string("TEHNIČAR")},
                           {"KER1", std::string("LORD")},
                           {"LISPIT", d},
                           {"DIPLOMA", std::string("001/2006")}});
    };
  }
  return makeTable("VIVUZ.DBF", vivuzFields(), seed, ifExists);
}

bool FINANS_CR(IfExists ifExists) {
  return makeTable("FINANS.DBF", finansFields(), [](db::WorkArea& a) {
    return appendRow(a, {{"KARTON", std::string("0001")},
                         {"GODINA", std::string("2006")},
                         {"IRATA", 500.0},
                         {"IIRATA", 600.0},
                         {"AKCIJE", 300.0}});
  }, ifExists);
}

bool ORUZJE_CR(IfExists ifExists) {
  return makeTable("ORUZJE.DBF", oruzjeFields(), [](db::WorkArea& a) {
    db::Result r = appendRow(a, {{"KARTON", std::string("0001")},
                                 {"VRSTA", std::string("LOVAČKI KARABIN")},
                                 {"MARKA", std::string("LOVKOM")},
                                 {"FABRBR", std::string("1234")},
                                 {"ORLIST", std::string("OL-001")}});
    if (r) r = appendRow(a, {{"KARTON", std::string("0001")},
                             {"VRSTA", std::string("SAČMARICA")},
                             {"MARKA", std::string("LOVKOM")},
                             {"FABRBR", std::string("5678")},
                             {"ORLIST", std::string("OL-002")}});
    return r;
  }, ifExists);
}

bool C_PODSEK(int n, IfExists ifExists) {
  Seed seed;
  if (n == 1) {
    seed = [](db::WorkArea& a) {
      db::Result r = PUNI_POD(a);
      if (r) r = PUNI_POD1(a);
      return r;
    };
  }
  return makeTable("PODSEK.DBF", podsekFields(), seed, ifExists);
}

db::Result PUNI_POD(db::WorkArea& a) {
  db::Result r;
  for (int i = 1; i <= 30 && r; ++i) {
    std::vector<std::pair<std::string, db::Value>> values = {{"PODB_", two(i)}, {"PODN_", two(i)}};
    for (int s = 1; s <= 10; ++s) values.push_back({"SE" + two(s) + "_", two(i) + two(s)});
    r = appendRow(a, values);
  }
  return r;
}

db::Result PUNI_POD1(db::WorkArea& a) {
  db::Result r;
  const auto& names = builtInBranchNames();
  for (std::size_t i = 0; i < names.size() && r; ++i) {
    r = a.goTo(static_cast<long>(i + 1));
    if (r) r = a.put("PODN_", names[i][0]);
    for (std::size_t s = 1; s < names[i].size() && r; ++s)
      r = a.put("SE" + two(static_cast<int>(s)) + "_", names[i][s]);
  }
  return r;
}

bool PUNI_POD() { return onBranchTable([](db::WorkArea& a) { return PUNI_POD(a); }); }

bool PUNI_POD1() { return onBranchTable([](db::WorkArea& a) { return PUNI_POD1(a); }); }

}  // namespace vivuz
