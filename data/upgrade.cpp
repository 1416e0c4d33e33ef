// The upgrades of old table structures to the current ones: the old table held, its byte copy
// made, the rows carried into a new table that takes the old one's place whole, and the copy
// seen to afterwards (tables.h, REKONSTRUISI_LOVCE).
#include "data/upgrade.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <unordered_map>

#include "data/making.h"
#include "data/tables.h"
#include "platform/base/files.h"
#include "platform/base/numbers.h"
#include "platform/base/services.h"
#include "platform/base/text.h"
#include "platform/maker/maker.h"

namespace vivuz {
namespace {

#ifdef VIVUZ_TEST_HOOKS
std::function<void(const char*)>& upgradeHook() {
  static std::function<void(const char*)> hook;
  return hook;
}
#endif

void step(const char* what) {
#ifdef VIVUZ_TEST_HOOKS
  if (upgradeHook()) upgradeHook()(what);
#else
  (void)what;
#endif
}

// ---- Carrying the rows of an old structure over to the current one ----

// A text that VAL reads whole: an optional sign, digits and at most one decimal point.
bool wholeNumber(const std::string& t) {
  std::size_t i = t[0] == '-' || t[0] == '+' ? 1 : 0;
  bool digit = false, point = false;
  for (; i < t.size(); ++i) {
    if (t[i] >= '0' && t[i] <= '9') digit = true;
    else if (t[i] == '.' && !point) point = true;
    else return false;
  }
  return digit;
}

// The value of an old field for the new field of the same name, the way a user expects it: a
// number becomes its digits, a text becomes a number as VAL reads it, a date is written as it
// is shown, and a text is cut only when it is longer than the new field. No value: the new
// field stays blank. False when the value could not be carried over whole; `out` then holds
// what could be kept.
bool carryValue(db::WorkArea& src, const db::FieldDef& from, const db::FieldDef& to,
                std::optional<db::Value>& out) {
  out.reset();
  if (src.blank(from.name)) return true;
  db::Value v;
  if (!src.read(from.name, v)) return false;
  const auto* text = std::get_if<std::string>(&v);
  const auto* number = std::get_if<double>(&v);
  const auto* date = std::get_if<Date>(&v);
  switch (to.type) {
    case 'C':
    case 'M': {
      std::string t;
      if (text) t = *text;
      else if (number) t = allTrim(str(*number, from.len, from.dec));
      else if (date) t = to.len >= 10 || to.type == 'M' ? date->str() : date->dtos();
      else return false;
      if (to.type == 'M') {
        out = t;
        return true;
      }
      t = trim(t);  // trailing blanks go before any character is cut
      if (static_cast<long>(charLen(t)) <= to.len) {
        out = t;
        return true;
      }
      out = left(t, to.len);
      return false;
    }
    case 'N': {
      double n = 0;
      bool whole = true;
      if (number) {
        n = *number;
      } else if (text) {
        std::string t = allTrim(*text);
        if (t.empty()) return true;
        n = val(t);
        whole = wholeNumber(t);
      } else {
        return false;
      }
      double kept = roundHalfAway(n, to.dec);
      if (str(kept, to.len, to.dec).find('*') != std::string::npos) return false;  // too big
      out = kept;
      return whole && std::fabs(kept - n) <= 1e-9 * std::max(1.0, std::fabs(n));  // not rounded away
    }
    case 'D': {
      if (date) {
        out = *date;
        return true;
      }
      if (!text) return false;
      std::string t = allTrim(*text);
      if (t.empty()) return true;
      bool ok = false;
      Date d = Date::parse(t, &ok);
      if (!ok || d.empty()) d = Date::fromDtos(t, &ok);
      if (!ok || d.empty()) return false;
      out = d;
      return true;
    }
    case 'L':
      if (const auto* b = std::get_if<bool>(&v)) {
        out = *b;
        return true;
      }
      return false;
  }
  return false;
}

// The values of an old table that did not come over: per field, how many rows and the first.
struct Lost {
  long rows = 0;
  long first = 0;
};
using Losses = std::map<std::string, Lost>;

// Goes through every row of `src` (deleted ones too) and gives `sink` the row's values for
// `fields`, with the row's delete mark. Values that could not be carried over whole are
// counted in `losses`.
using Sink = std::function<db::Result(const std::vector<std::optional<db::Value>>&, bool deleted)>;
db::Result carryRows(db::WorkArea& src, const std::vector<db::FieldDef>& fields, const Sink& sink,
                     Losses& losses) {
  std::vector<const db::FieldDef*> from;
  for (const auto& f : fields) {
    int pos = src.fieldPos(f.name);
    from.push_back(pos > 0 ? &src.fields()[static_cast<std::size_t>(pos - 1)] : nullptr);
  }
  const long n = src.lastRec();
  std::vector<std::optional<db::Value>> values(fields.size());
  for (long rec = 1; rec <= n; ++rec) {
    db::Result r = src.goTo(rec);
    if (!r) return r;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      values[i].reset();
      if (from[i] && !carryValue(src, *from[i], fields[i], values[i])) {
        Lost& l = losses[fields[i].name];
        if (l.rows++ == 0) l.first = rec;
      }
    }
    if (sink && !(r = sink(values, src.deleted()))) return r;
  }
  return db::Result::ok();
}

struct Upgrade {
  const char* table;
  const char* copy;
  const char* field;  // its presence marks the current structure
  bool withMemo;
  const std::vector<db::FieldDef>& (*fields)();
};
const Upgrade kHunters{"VIVUZ.DBF", "XDAVRO.DBF", "EMAIL", true, vivuzFields};
const Upgrade kBranches{"PODSEK.DBF", "XPODSEK.DBF", "RBR", false, podsekFields};

fs::path copyPath(const Upgrade& u) { return resolveNoCase(db::dataFolder() / u.copy); }

fs::path memoOf(const fs::path& table) {
  fs::path m = table;
  m.replace_extension(".DBT");
  return resolveNoCase(m);
}

// A whole byte copy: written under another name and renamed into place, so a copy that exists
// is always complete. It holds the table's rows: it serves whoever the table serves, so any
// member's start finishes what another's upgrade left.
bool copyWhole(const fs::path& from, const fs::path& to, std::string* error) {
  std::string bytes;
  if (!readFileWhole(from, bytes)) {
    if (error) *error = "Datoteka " + from.string() + " ne može da se pročita";
    return false;
  }
  return writeFileWholeAs(to, bytes, ownershipToServe(from), error);
}

db::Result openArea(const fs::path& file, const std::string& alias, db::OpenMode mode, bool readOnly = false) {
  db::OpenOptions opt;
  opt.alias = alias;
  opt.mode = mode;
  opt.readOnly = readOnly;
  return db::use(file, opt);
}

// Tells which values of the upgraded table stayed in the copy.
void reportLosses(const Upgrade& u, const Losses& losses) {
  std::string text = "Tabela " + std::string(u.table) + " je prevedena u novu strukturu, ali neke vrednosti nisu prenete:";
  for (const auto& [field, l] : losses)
    text += "\rpolje " + field + ": " + countOf(l.rows, "red", "reda", "redova") +
            " (prvi je zapis " + std::to_string(l.first) + ")";
  text += "\rStari podaci su sačuvani u " + std::string(u.copy) + ".";
  C_GRESKA(text, "Greška: " + std::string(u.table));
}

// What an upgrade killed before its end left behind: its new table (named after the table,
// marked "pre", with what the engine kept beside it, such as its change journal), and a
// half-written copy as the program's earlier versions named it (the copy's name, "TMP" and
// its writer's number; a copy is now written as every whole file is, and swept with them).
// Only an upgrade that holds the table makes such files, so the holder may erase them.
void eraseLeftovers(const Upgrade& u) {
  auto digits = [](std::string_view s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
  };
  const std::string table = upper(u.table) + ".", copy = upper(u.copy), memo = upper(memoOf(copyPath(u)).filename().string());
  std::error_code ec;
  for (fs::directory_iterator it(db::dataFolder(), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = upper(it->path().filename().string());
    std::string_view n(name);
    if (n.starts_with(table) && n.ends_with(".PRE") && isTempClaim(n.substr(table.size(), n.size() - table.size() - 4)))
      db::eraseTable(it->path());
    else if ((n.starts_with(copy + ".TMP") && digits(n.substr(copy.size() + 4))) ||
             (n.starts_with(memo + ".TMP") && digits(n.substr(memo.size() + 4))))
      eraseFile(it->path());
  }
}

void finishUpgrade(const Upgrade& u);

bool rebuild(const Upgrade& u) {
  db::closeAll();
  const fs::path table = db::resolveTable(u.table);
  const fs::path copy = copyPath(u);
  const bool fromCopy = !fileExistsNoCase(table) && fileExistsNoCase(copy);
  auto fail = [&](const std::string& why, bool copyMade) {
    db::closeAll();
    if (copyMade) eraseFile(copy);  // a byte copy of the untouched table
    // Made from the copy, the table stays missing (nothing is made in its place while the copy
    // holds its rows), so the next start makes it from the copy again.
    reportTable({db::Status::IoError,
                 "Tabela " + std::string(u.table) + " nije prevedena u novu strukturu: " + why + ".\r" +
                     (fromCopy ? "Podaci su sačuvani u " + std::string(u.copy) +
                                     "; prenose se u novu tabelu pri sledećem pokretanju programa."
                               : "Stara tabela je ostala kakva je bila.")},
                u.table);
    return false;
  };

  // The old table is ours alone until the new one has taken its place.
  if (!fromCopy) {
    db::Result r = openArea(table, "XSTARA", db::OpenMode::Exclusive);
    if (!r) {
      reportTable(r, u.table);
      return false;
    }
    eraseLeftovers(u);
    std::string err;
    if (u.withMemo && fileExistsNoCase(memoOf(table)) && !copyWhole(memoOf(table), memoOf(copy), &err))
      return fail(err, false);
    if (!copyWhole(table, copy, &err)) return fail(err, false);
    step("kopija");
  }

  OwnFile made(table, "pre");
  db::Result r = made.result();
  if (r) r = createThroughStructure(made.path(), u.fields());
  if (r) step("nova");
  if (r) r = openArea(copy, "XKOPIJA", db::OpenMode::Shared, true);
  if (r) r = openArea(made.path(), "XNOVA", db::OpenMode::Exclusive);
  Losses losses;
  long rows = 0;
  if (r) {
    db::WorkArea* src = db::area("XKOPIJA");
    db::WorkArea* dst = db::area("XNOVA");
    const auto& fields = u.fields();
    rows = src->lastRec();
    r = carryRows(*src, fields, [&](const std::vector<std::optional<db::Value>>& values, bool deleted) {
      db::Result w = dst->appendBlank();
      for (std::size_t i = 0; i < fields.size() && w; ++i)
        if (values[i]) w = dst->put(fields[i].name, *values[i]);
      if (w && deleted) w = dst->deleteRec();
      if (w) step("red");
      return w;
    }, losses);
    if (r) r = dst->commit();
    if (r && dst->lastRec() != rows)
      r = {db::Status::IoError, "prenetih redova " + std::to_string(dst->lastRec()) + ", a stara tabela ih ima " + std::to_string(rows)};
  }
  db::closeArea("XKOPIJA");
  db::closeArea("XNOVA");
  if (r) step("upis");
  // Made from the copy, the table goes in only while still missing: another start that made
  // it from the same copy meanwhile keeps its own.
  bool placed = false;
  const fs::path temp = made.path();
  if (r) r = made.putInPlace(table, !fromCopy, &placed);
  if (!r) return fail(underRealName(r, temp, table).message, !fromCopy);
  if (!placed) {
    db::closeAll();
    return true;
  }
  step("zamena");
  db::closeAll();

  if (!losses.empty()) {
    reportLosses(u, losses);
    return true;
  }
  finishUpgrade(u);
  return true;
}

// A row as a text of its values for `fields` (none: blank), so rows of two tables compare.
std::string rowKey(const std::vector<db::FieldDef>& fields, const std::vector<std::optional<db::Value>>& values) {
  std::string key;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    key += '\x1f';
    if (!values[i]) continue;
    const db::Value& v = *values[i];
    if (const auto* t = std::get_if<std::string>(&v)) key += trim(*t);
    else if (const auto* n = std::get_if<double>(&v)) key += allTrim(str(*n, 40, fields[i].dec));
    else if (const auto* d = std::get_if<Date>(&v)) key += d->dtos();
    else if (const auto* b = std::get_if<bool>(&v)) key += *b ? "T" : "F";
  }
  return key;
}

// How many undeleted rows of the copy (`src`, values carried as an upgrade carries them) are
// not in the table `dst`: each row of the table stands for one row of the copy at most.
long rowsMissing(db::WorkArea& src, db::WorkArea& dst, const std::vector<db::FieldDef>& fields) {
  std::unordered_map<std::string, long> inTable;
  std::vector<std::optional<db::Value>> values(fields.size());
  for (long rec = 1, n = dst.lastRec(); rec <= n; ++rec) {
    if (!dst.goTo(rec)) return -1;
    if (dst.deleted()) continue;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      values[i].reset();
      db::Value v;
      if (dst.fieldPos(fields[i].name) > 0 && !dst.blank(fields[i].name) && dst.read(fields[i].name, v)) values[i] = v;
    }
    ++inTable[rowKey(fields, values)];
  }
  long missing = 0;
  Losses losses;
  db::Result r = carryRows(src, fields, [&](const std::vector<std::optional<db::Value>>& row, bool deleted) {
    if (deleted) return db::Result::ok();
    auto it = inTable.find(rowKey(fields, row));
    if (it == inTable.end() || it->second == 0) ++missing;
    else --it->second;
    return db::Result::ok();
  }, losses);
  return r ? missing : -1;
}

// The copy an upgrade left behind, seen to while the table is ours alone. With the table
// still in its old structure (its upgrade could not run) the copy is a copy of a whole table
// and goes. With the table in its current structure, the copy goes only when every undeleted
// row of it is counted in the table now in place; a copy with values that could not be
// carried over stays (the user was told at the upgrade), and a copy whose rows the table
// lacks stays and is told about.
void finishUpgrade(const Upgrade& u) {
  const fs::path copy = copyPath(u);
  if (!fileExistsNoCase(copy) || !tableExists(u.table)) return;
  db::closeAll();
  if (!openArea(db::resolveTable(u.table), "XSTARA", db::OpenMode::Exclusive)) return;
  eraseLeftovers(u);
  bool erase = !db::current()->hasField(u.field);
  long missing = 0;
  if (!erase && openArea(copy, "XKOPIJA", db::OpenMode::Shared, true)) {
    Losses losses;
    if (carryRows(*db::area("XKOPIJA"), u.fields(), {}, losses) && losses.empty()) {
      missing = rowsMissing(*db::area("XKOPIJA"), *db::area("XSTARA"), u.fields());
      erase = missing == 0;
    }
  }
  db::closeAll();
  if (erase) {
    eraseFile(copy);
    step("brisanje");
  } else if (missing > 0) {
    reportTable({db::Status::IoError,
                 "Tabela " + std::string(u.table) + " nema sve podatke kopije " + u.copy +
                     " koju je ostavila promena strukture tabele (nedostaje: " +
                     countOf(missing, "red", "reda", "redova") + ").\rKopija je sačuvana. Ako su to podaci koji "
                     "nedostaju, sklonite tabelu " + u.table + " iz foldera podataka: pri sledećem pokretanju "
                     "program pravi tabelu iz kopije."},
                u.table);
  }
}

// True while the copy of an upgrade lies in the data folder: its table is then made from it,
// never anew with sample rows.
bool copyLeft(const Upgrade& u) { return fileExistsNoCase(copyPath(u)); }

}  // namespace

#ifdef VIVUZ_TEST_HOOKS
void setUpgradeHook(std::function<void(const char*)> hook) { upgradeHook() = std::move(hook); }
#endif

bool REKONSTRUISI_LOVCE() { return rebuild(kHunters); }

bool REKONSTRUISI_PODRUZNICE() { return rebuild(kBranches); }

namespace upgrades {

void remakeFromCopies() {
  for (const Upgrade* u : {&kHunters, &kBranches})
    if (!tableExists(u->table) && fileExistsNoCase(copyPath(*u))) rebuild(*u);
}

bool huntersCopyLeft() { return copyLeft(kHunters); }

bool branchesCopyLeft() { return copyLeft(kBranches); }

void finishCopies() {
  finishUpgrade(kHunters);
  finishUpgrade(kBranches);
}

}  // namespace upgrades
}  // namespace vivuz
