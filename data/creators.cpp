// Table creators: every table of the registers is made through a structure table
// (pomocna.dbf), then filled with its seed rows.
#include <cstdio>

#include "data/tables.h"
#include "platform/date.h"
#include "platform/files.h"
#include "platform/services.h"

namespace vivuz {
namespace {

// Tells the user why a table could not be made: a table in use elsewhere gets the network
// notice, anything else an error box with the engine's message.
void report(const db::Result& r, const std::string& table) {
  if (r.status == db::Status::InUse) S_NET(table);
  else C_GRESKA(r.message, "Greška: " + table);
}

// True when no other workstation has the table open (or it does not exist yet).
bool freeForReplacement(const std::string& table) {
  if (!fileExistsNoCase(db::resolveTable(table))) return true;
  db::OpenOptions opt;
  opt.alias = "XPROVERA";
  opt.mode = db::OpenMode::Exclusive;
  db::Result r = db::use(table, opt);
  if (!r) {
    if (r.status == db::Status::InUse) {
      report(r, table);
      return false;
    }
    // A damaged file is replaced: that is what re-creation is for.
    return true;
  }
  db::closeArea("XPROVERA");
  return true;
}

// Creates `table` from a structure table holding `fields`, replacing a file of that name.
// Leaves no table open and no pomocna.dbf behind.
bool createThroughStructure(const std::string& table, const std::vector<db::FieldDef>& fields) {
  db::closeAll();
  if (!freeForReplacement(table)) return false;

  const std::string structTable = "pomocna.dbf";
  db::Result r = db::createStructTable(structTable);
  if (r) {
    db::OpenOptions opt;
    opt.newArea = false;
    r = db::use(structTable, opt);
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
    db::closeArea(a->number());
  }
  if (r) r = db::createFromStructTable(table, structTable);
  eraseFile(db::resolveTable(structTable));
  db::closeAll();
  if (!r) {
    report(r, table);
    return false;
  }
  return true;
}

// Opens a freshly made table for exclusive use in a new work area.
db::WorkArea* openForSeeding(const std::string& table) {
  db::OpenOptions opt;
  opt.mode = db::OpenMode::Exclusive;
  db::Result r = db::use(table, opt);
  if (!r) {
    report(r, table);
    return nullptr;
  }
  return db::current();
}

// Appends a row and fills the named fields; false (reported) on the first failure.
bool appendRow(db::WorkArea* a, const std::vector<std::pair<std::string, db::Value>>& values,
               const std::string& table) {
  db::Result r = a->appendBlank();
  for (const auto& [name, v] : values) {
    if (!r) break;
    r = a->put(name, v);
  }
  if (!r) report(r, table);
  return r.isOk();
}

std::string two(int n) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d", n);
  return buf;
}

}  // namespace

bool VIVUZ_CR(int n) {
  if (!createThroughStructure("VIVUZ.DBF", vivuzFields())) return false;
  if (n != 1) return true;
  db::WorkArea* a = openForSeeding("VIVUZ.DBF");
  if (!a) return false;
  Date d = today();
  bool ok = appendRow(a,
                      {{"KARTON", std::string("0001")},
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
                       {"DIPLOMA", std::string("001/2006")}},
                      "VIVUZ.DBF");
  if (ok) a->commit();
  db::closeAll();
  return ok;
}

bool FINANS_CR() {
  if (!createThroughStructure("FINANS.DBF", finansFields())) return false;
  db::WorkArea* a = openForSeeding("FINANS.DBF");
  if (!a) return false;
  bool ok = appendRow(a,
                      {{"KARTON", std::string("0001")},
                       {"GODINA", std::string("2006")},
                       {"IRATA", 500.0},
                       {"IIRATA", 600.0},
                       {"AKCIJE", 300.0}},
                      "FINANS.DBF");
  if (ok) a->commit();
  db::closeArea(a->number());
  return ok;
}

bool ORUZJE_CR() {
  if (!createThroughStructure("ORUZJE.DBF", oruzjeFields())) return false;
  db::WorkArea* a = openForSeeding("ORUZJE.DBF");
  if (!a) return false;
  bool ok = appendRow(a,
                      {{"KARTON", std::string("0001")},
                       {"VRSTA", std::string("LOVAČKI KARABIN")},
                       {"MARKA", std::string("LOVKOM")},
                       {"FABRBR", std::string("1234")},
                       {"ORLIST", std::string("OL-001")}},
                      "ORUZJE.DBF") &&
            appendRow(a,
                      {{"KARTON", std::string("0001")},
                       {"VRSTA", std::string("SAČMARICA")},
                       {"MARKA", std::string("LOVKOM")},
                       {"FABRBR", std::string("5678")},
                       {"ORLIST", std::string("OL-002")}},
                      "ORUZJE.DBF");
  if (ok) a->commit();
  db::closeArea(a->number());
  return ok;
}

bool C_PODSEK(int n) {
  if (!createThroughStructure("PODSEK.DBF", podsekFields())) return false;
  if (n != 1) return true;
  return PUNI_POD() && PUNI_POD1();
}

bool PUNI_POD() {
  db::WorkArea* a = openForSeeding("PODSEK.DBF");
  if (!a) return false;
  bool ok = true;
  for (int i = 1; i <= 30 && ok; ++i) {
    std::vector<std::pair<std::string, db::Value>> values = {{"PODB_", two(i)}, {"PODN_", two(i)}};
    for (int s = 1; s <= 10; ++s) values.push_back({"SE" + two(s) + "_", two(i) + two(s)});
    ok = appendRow(a, values, "PODSEK.DBF");
  }
  a->commit();
  db::closeAll();
  return ok;
}

bool PUNI_POD1() {
  db::WorkArea* a = openForSeeding("PODSEK.DBF");
  if (!a) return false;
  db::Result r;
  const auto& names = builtInBranchNames();
  for (std::size_t i = 0; i < names.size() && r; ++i) {
    r = a->goTo(static_cast<long>(i + 1));
    if (r) r = a->put("PODN_", names[i][0]);
    for (std::size_t s = 1; s < names[i].size() && r; ++s)
      r = a->put("SE" + two(static_cast<int>(s)) + "_", names[i][s]);
  }
  if (!r) report(r, "PODSEK.DBF");
  a->commit();
  db::closeAll();
  return r.isOk();
}

void VIVUZ_DBF_PODRUZNICA() {
  if (!fileExistsNoCase(db::resolveTable("PODSEK.DBF"))) C_PODSEK(1);
}

}  // namespace vivuz
