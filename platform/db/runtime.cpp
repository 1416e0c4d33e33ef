// The work-area runtime (numbered areas, aliases, selection, settings) and the structure
// operations (create a table, structure-extended tables).
#include <fcntl.h>
#include <sys/stat.h>

#include <map>

#include "platform/db/db.h"
#include "platform/db/dbf.h"
#include "platform/db/journal.h"
#include "platform/db/workarea.h"
#include "platform/base/files.h"
#include "platform/base/text.h"

namespace vivuz::db {

using namespace detail;

namespace {

// Keeps the process's open tables in numbered areas and finds them by number or alias, with one
// area selected at a time. Opening resolves a name to a path, checks the alias and the file, and
// only then registers an area and selects it. The same path resolution serves the structure
// operations, which build a new table beside the target and put it in place while holding
// replacement locks. A table hold uses a lock on the table's journal file to show other programs
// that the table is being made.
struct Runtime {
  std::map<int, std::unique_ptr<Area>> areas;
  int selected = 1;
  fs::path dataFolder;
  bool defaultExclusive = false;
  bool hideDeleted = false;
};

// Built on the first call, so it is ready even if another file's static initialiser gets here
// first.
Runtime& rt() {
  static Runtime r;
  return r;
}

// Strips spaces only, not tabs. For "  AB " b is 2 and e is 3, so two characters are kept; a blank
// string gives an empty one.
std::string trimmed(std::string_view s) {
  size_t b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  size_t e = s.find_last_not_of(' ');
  return std::string(s.substr(b, e - b + 1));
}

// Fills gaps: with areas 1, 2 and 4 open it returns 3.
int lowestFree() {
  int n = 1;
  while (rt().areas.count(n)) ++n;
  return n;
}

}  // namespace

void setDataFolder(const fs::path& folder) { rt().dataFolder = folder; }
fs::path dataFolder() { return rt().dataFolder; }

fs::path resolveTable(const fs::path& nameOrPath, const char* ext) {
  fs::path p = nameOrPath;
  // Only a bare name is placed in the data folder; a path with any folder part stays as given.
  if (!p.has_parent_path() && !rt().dataFolder.empty()) p = rt().dataFolder / p;
  if (!p.has_extension() && ext && *ext) {
    // A name written in small letters gets a small extension.
    std::string stem = p.filename().string();
    // With ".DBF", "kupci" becomes "kupci.dbf", while "Kupci" and "123" keep the capitals, since a
    // small letter and no capital are both required.
    bool lower = false, upperSeen = false;
    for (char c : stem) {
      if (c >= 'a' && c <= 'z') lower = true;
      if (c >= 'A' && c <= 'Z') upperSeen = true;
    }
    std::string e = ext;
    if (lower && !upperSeen)
      for (char& c : e)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    p += e;
  }
  return resolveNoCase(p);
}

void setDefaultExclusive(bool exclusive) { rt().defaultExclusive = exclusive; }
void setHideDeleted(bool hide) { rt().hideDeleted = hide; }
bool hideDeleted() { return rt().hideDeleted; }

void setIndexesRebuiltNext(bool on) { detail::setIndexesRebuiltNextFlag(on); }

Result use(const fs::path& file, const OpenOptions& opt) {
  EngineCall call;
  Runtime& R = rt();
  fs::path p = resolveTable(file, ".DBF");
  int n = opt.newArea ? lowestFree() : R.selected;
  // Closing the selected area first frees its alias for reuse. It also means that a failure
  // further down leaves this area with no table.
  if (!opt.newArea) R.areas.erase(n);
  std::string alias = upperAscii(trimmed(opt.alias.empty() ? p.stem().string() : opt.alias));
  for (auto& [k, a] : R.areas)
    if (k != n && a->alias() == alias)
      return invalid("Alias " + alias + " je već u upotrebi (radno područje " + std::to_string(k) + ")");
  std::error_code ec;
  if (!fs::exists(p, ec)) return missing(p);
  bool excl = opt.mode == OpenMode::Exclusive || (opt.mode == OpenMode::Default && R.defaultExclusive);
  std::unique_ptr<Table> t;
  // On failure nothing is registered and the selection stays where it was.
  Result r = Table::open(p, excl, opt.readOnly, t);
  if (!r) return r;
  R.areas[n] = std::make_unique<Area>(n, alias, std::move(t), opt.readOnly);
  R.selected = n;
  return Result::ok();
}

// Null when the selected number has no open table, which is a normal state after a close or a
// select of an unused number.
WorkArea* current() { return area(rt().selected); }

WorkArea* area(const std::string& alias) {
  // Aliases are stored trimmed and in capitals by use(), so the name looked for is brought to the
  // same form.
  std::string a = upperAscii(trimmed(alias));
  for (auto& [k, w] : rt().areas)
    if (w->alias() == a) return w.get();
  return nullptr;
}

WorkArea* area(int number) {
  auto it = rt().areas.find(number);
  return it == rt().areas.end() ? nullptr : it->second.get();
}

int selected() { return rt().selected; }

bool select(const std::string& alias) {
  WorkArea* w = area(alias);
  if (!w) return false;
  rt().selected = w->number();
  return true;
}

// Zero or less picks the lowest unused number. A positive number is taken without checking that a
// table is open there.
void select(int number) { rt().selected = number <= 0 ? lowestFree() : number; }

void closeArea(const std::string& alias) {
  if (WorkArea* w = area(alias)) closeArea(w->number());
}

void closeArea(int number) {
  EngineCall call;
  // The selected number does not move, so closing the selected area leaves current() null until
  // something is opened or selected.
  rt().areas.erase(number);
}

void closeAll() {
  EngineCall call;
  rt().areas.clear();
  rt().selected = 1;
}

Result commitAll() {
  EngineCall call;
  Result first = Result::ok();
  for (auto& [k, a] : rt().areas) {
    Result r = a->commit();
    // A failure does not stop the loop: the remaining areas are still committed, and the first
    // error is the one returned.
    if (!r && first) first = r;
  }
  return first;
}

// Works in three passes: start each job, place the files of those that started, then end each job.
// Ending also runs for a job that failed to start and is given that result. The cast needs each
// pointer to be a non-null Area.
Result createIndexes(const std::vector<std::pair<WorkArea*, IndexList>>& jobs,
                     std::vector<std::vector<Result>>* each, bool anew) {
  EngineCall call;
  // Sized once and not grown afterwards, because `all` keeps pointers to its elements.
  std::vector<Area::IndexBuild> builds(jobs.size());
  for (Area::IndexBuild& b : builds) b.build.anew = anew;
  std::vector<Result> started(jobs.size());
  std::vector<NtxIndex::Build*> all;
  // One table after another (their keys in memory one table at a time), the files kept.
  for (size_t i = 0; i < jobs.size(); ++i) {
    started[i] = static_cast<Area*>(jobs[i].first)->startIndexes(jobs[i].second, builds[i]);
    if (started[i]) all.push_back(&builds[i].build);
  }
  NtxIndex::placeFiles(all);
  Result first = Result::ok();
  // Sized before the last pass so that entry i belongs to job i and its address stays valid.
  if (each) each->assign(jobs.size(), {});
  for (size_t i = 0; i < jobs.size(); ++i) {
    Result r = static_cast<Area*>(jobs[i].first)->endIndexes(builds[i], started[i], each ? &(*each)[i] : nullptr);
    if (!r && first) first = r;
  }
  return first;
}

// ---- Structures ----

Result readStructure(const fs::path& table, std::vector<FieldDef>& out) {
  // Cleared first, so a failed read leaves an empty list rather than the caller's old fields.
  out.clear();
  fs::path p = resolveTable(table, ".DBF");
  DbfLayout L;
  Result r = Table::peek(p, L);
  if (!r) return r;
  out = L.fields;
  return r;
}

// Fields are checked before anything is locked or written. New contents go to separate files, so
// an error while writing them returns before the target is replaced.
Result createTable(const fs::path& target, const std::vector<FieldDef>& fields0) {
  EngineCall call;
  std::vector<FieldDef> fields;
  Result r = normaliseFields(fields0, fields);
  if (!r) return r;
  fs::path t = resolveTable(target, ".DBF");
  // Declared at function level so that both stay open until the replacement has returned.
  OsFile hold, holdMemo;
  r = lockForReplace(hold, t);
  if (!r) return r;
  bool memo = false;
  for (const auto& f : fields) memo = memo || f.type == 'M';
  fs::path tm;
  if (memo) {
    tm = memoPathFor(t);
    r = lockForReplace(holdMemo, tm);
    if (!r) return r;
  }
  // A table made again keeps the code-page mark it had.
  uint8_t ldid = keptCodePageMark(hold);
  std::string head = makeDbfHeader(fields, memo ? 0x83 : 0x03, ldid, 0);
  head.push_back('\x1A');
  // Without a memo field, nm merely borrows the table's path and is never created.
  NewFile nf(t), nm(memo ? tm : t);
  r = nf.create();
  if (r) r = nf.append(head.data(), head.size());
  if (!r) return r;
  if (memo) {
    std::string empty = Memo::emptyFile();
    r = nm.create();
    if (r) r = nm.append(empty.data(), empty.size());
    if (!r) return r;
    return replaceTogether(t, {&nm, &nf});
  }
  return replaceTogether(t, {&nf});
}

bool eraseTable(const fs::path& target) {
  const fs::path t = resolveTable(target, ".DBF"), memo = memoPathFor(t);
  // The table last: while it is there, so is the reason to come back for the rest.
  removeStaleTemps(t);
  removeStaleTemps(memo);
  removeFile(Journal::pathFor(t));
  removeFile(memo);
  return removeFile(t);
}

TableHold::TableHold() = default;

TableHold::~TableHold() { release(); }

Result TableHold::hold(const fs::path& table) {
  release();
  const fs::path j = Journal::pathFor(table);
  for (int attempt = 0; attempt < 20; ++attempt) {
    auto f = std::make_unique<OsFile>();
    Result r = openJournalFile(*f, j, true);
    if (!r) return r;
    bool busy = false;
    // `busy` separates a lock held by someone else from a system error, which is reported with
    // errno.
    if (!f->lock(F_WRLCK, kMakerLock, 1, false, &busy)) return busy ? inUse(table) : ioError(j, errno, "zaključavanju");
    // A sweep that took the journal away between the open and the lock: make it again.
    if (!f->sameFileAs(j)) continue;
    // Keeping the file object keeps the lock after this call returns.
    journal_ = std::move(f);
    table_ = table;
    return Result::ok();
  }
  return inUse(table);
}

void TableHold::release() {
  if (!journal_) return;
  std::error_code ec;
  const fs::path j = Journal::pathFor(table_);
  // The table went (put in place under its real name, or erased): its journal goes too, when
  // nobody is in a change of it (what it names lies under a name no file has any more).
  if (!fs::exists(table_, ec) && journal_->lock(F_WRLCK, 0, 1, false)) {
    // The path may by now name a journal made by someone else, so it is removed only if it is
    // still the file held here.
    if (journal_->sameFileAs(j)) removeFile(j);
    journal_->unlock(0, 1);
  }
  journal_.reset();
  table_.clear();
}

// Tests by trying to take the maker's lock: only a refusal because it is busy counts as held. A
// journal that cannot be opened, or another lock error, gives false.
bool tableHeld(const fs::path& table) {
  OsFile f;
  if (!f.open(Journal::pathFor(table), true, false)) return false;
  bool busy = false;
  if (f.lock(F_WRLCK, kMakerLock, 1, false, &busy)) return false;
  return busy;
}

void removeLeftovers(const fs::path& folder) { removeStaleTempsIn(folder); }

Result createStructTable(const fs::path& target) {
  return createTable(target, {{"FIELD_NAME", 'C', 10, 0},
                              {"FIELD_TYPE", 'C', 1, 0},
                              {"FIELD_LEN", 'N', 3, 0},
                              {"FIELD_DEC", 'N', 3, 0}});
}

// Reads one field definition from each undeleted row, in record order, and hands the list to
// createTable, which does the checking of the fields.
Result createFromStructTable(const fs::path& target, const fs::path& structTable) {
  EngineCall call;
  fs::path s = resolveTable(structTable, ".DBF");
  std::error_code ec;
  if (!fs::exists(s, ec)) return missing(s);
  std::unique_ptr<Table> src;
  Result r = Table::open(s, false, true, src);
  if (!r) return r;
  const DbfLayout& L = src->layout();
  int fn = L.find("FIELD_NAME"), ft = L.find("FIELD_TYPE"), fl = L.find("FIELD_LEN"),
      fd = L.find("FIELD_DEC");
  if (fn < 0 || ft < 0 || fl < 0 || fd < 0)
    return invalid("Tabela " + fileName(s) + " nije tabela strukture (FIELD_NAME, FIELD_TYPE, FIELD_LEN, FIELD_DEC)");
  long n = 0;
  r = src->count(n);
  if (!r) return r;
  std::vector<FieldDef> fields;
  std::string rec(L.recordLen, ' ');
  // The view points into `rec`, so it is valid only until the next record is read; what must last
  // is copied by trimmed().
  auto text = [&](int f) {
    return std::string_view(rec.data() + L.offsets[static_cast<size_t>(f)],
                            static_cast<size_t>(L.fields[static_cast<size_t>(f)].len));
  };
  for (long i = 1; i <= n; ++i) {
    r = src->readRecord(i, rec.data());
    if (!r) return r;
    if (rec[0] == '*') continue;
    FieldDef d;
    d.name = upperAscii(trimmed(text(fn)));
    std::string type = trimmed(text(ft));
    // A blank type is passed on as a space, for normaliseFields to judge.
    d.type = type.empty() ? ' ' : type[0];
    double len = 0, dec = 0;
    // The type of FIELD_LEN decides how both numbers are read: numeric columns go to the parser as
    // stored, others are trimmed first.
    if (L.fields[static_cast<size_t>(fl)].type == 'N') {
      if (!parseNumber(text(fl), len) || !parseNumber(text(fd), dec))
        return damaged(s, "zapis " + std::to_string(i) + ": dužina ili decimale nisu broj");
    } else {
      if (!parseNumber(trimmed(text(fl)), len) || !parseNumber(trimmed(text(fd)), dec))
        return damaged(s, "zapis " + std::to_string(i) + ": dužina ili decimale nisu broj");
    }
    d.len = static_cast<int>(len);
    d.dec = static_cast<int>(dec);
    fields.push_back(std::move(d));
  }
  // Closes the structure table before the target is locked for replacement. `L` refers into it and
  // must not be used after this.
  src.reset();
  return createTable(target, fields);
}

}  // namespace vivuz::db
