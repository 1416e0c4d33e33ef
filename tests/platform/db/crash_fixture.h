#pragma once
// What the tests of changes cut short share: a hunters table of 218 rows with three indexes
// (the leaves of the card index full, so that the next key splits one), its rows as the tests
// expect them, and the order each index gives them.
#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "db_fixture.h"
#include "platform/db/ntx.h"

namespace dbtest {

struct Row {
  std::string karton, ime, pod, sek;
  bool deleted = false;
  bool operator==(const Row&) const = default;
};
using State = std::vector<Row>;

inline std::string show(const State& s) {
  std::ostringstream o;
  for (size_t i = 0; i < s.size(); ++i)
    o << i + 1 << ":" << s[i].karton << "|" << s[i].ime << "|" << s[i].pod << s[i].sek
      << (s[i].deleted ? "*" : "") << " ";
  return o.str();
}

struct Index {
  const char* file;
  const char* key;
  std::string (*of)(const Row&);
};
inline const std::vector<Index>& indexes() {
  static const std::vector<Index> v = {
      {"L_KARTON", "KARTON", [](const Row& r) { return r.karton; }},
      {"L_IME", "IME", [](const Row& r) { return r.ime; }},
      {"L_SEK", "POD+SEK", [](const Row& r) { return r.pod + r.sek; }},
  };
  return v;
}

inline std::string pad(std::string s, size_t n) {
  s.resize(n, ' ');
  return s;
}

// The rows of the table at the start of every trial: 218 rows, so that the leaves of the
// card index are full and the next key splits one; every seventh row deleted.
inline State startRows() {
  State s;
  for (int i = 0; i < 218; ++i) {
    char k[8], p[4], q[4];
    std::snprintf(k, sizeof k, "%04d", (i * 37) % 1000 + 1000);
    std::snprintf(p, sizeof p, "%02d", i % 9);
    std::snprintf(q, sizeof q, "%02d", i % 4);
    s.push_back({k, pad("Lovac " + std::to_string((i * 13) % 97), 30), p, q, i % 7 == 3});
  }
  return s;
}

// Makes VIVUZ.DBF in the data folder with `rows` and the three indexes (exclusive use, closed
// after). False when a step failed.
inline bool makeHunters(const State& rows) {
  if (!db::createTable("VIVUZ", hunterFields())) return false;
  db::OpenOptions o;
  o.mode = db::OpenMode::Exclusive;
  if (!db::use("VIVUZ", o)) return false;
  db::WorkArea* w = db::current();
  for (const Row& r : rows) {
    if (!w->appendBlank() || !w->put("KARTON", r.karton) || !w->put("IME", r.ime) ||
        !w->put("POD", r.pod) || !w->put("SEK", r.sek))
      return false;
    if (r.deleted && !w->deleteRec()) return false;
  }
  // Leaves built whole, as a tree grown to its limit: the next key splits one.
  vivuz::db::detail::setBuildLeavesFull(true);
  bool built = true;
  for (const Index& x : indexes())
    if (built && !w->createIndex(x.file, x.key)) built = false;
  vivuz::db::detail::setBuildLeavesFull(false);
  db::closeAll();
  return built;
}

// Opens VIVUZ of the data folder in a new area, with the three indexes (or none); null when
// something failed.
inline db::WorkArea* openHunters(db::OpenMode mode, bool withIndexes = true, const std::string& alias = {}) {
  db::OpenOptions o;
  o.mode = mode;
  o.alias = alias;
  if (!db::use("VIVUZ", o)) return nullptr;
  db::WorkArea* w = db::current();
  for (const Index& x : indexes())
    if (withIndexes && !w->orderListAdd(x.file)) return nullptr;
  return w;
}

// The record numbers of `s` in the order of index `x` (key, then record).
inline std::vector<long> orderOf(const State& s, const Index& x) {
  std::vector<long> want(s.size());
  for (size_t i = 0; i < s.size(); ++i) want[i] = static_cast<long>(i + 1);
  std::stable_sort(want.begin(), want.end(), [&](long a, long b) {
    return x.of(s[static_cast<size_t>(a - 1)]) < x.of(s[static_cast<size_t>(b - 1)]);
  });
  return want;
}

// The rows of NOVI, a table appended in bulk to VIVUZ: `kNewRows` hunters whose cards fall
// among the cards there, whose names all follow the last name there (so a chunk's keys crowd
// into the last leaf of the name index and split it into several pages), all of one branch and
// section (one place in that index), some deleted.
constexpr int kNewRows = 100;
inline Row newRow(int i) {
  char k[8];
  std::snprintf(k, sizeof k, "%04d", (i * 53) % 100 + 1500);
  return {k, pad("Uvezen " + std::to_string(kNewRows - i), 30), "07", "02", i % 11 == 5};
}
// A table of `n` hunters, the i-th `row(i)`, to be appended from.
inline bool makeRowsTable(const std::string& name, int n, Row (*row)(int)) {
  if (!db::createTable(name, hunterFields())) return false;
  db::OpenOptions o;
  o.mode = db::OpenMode::Exclusive;
  if (!db::use(name, o)) return false;
  db::WorkArea* w = db::current();
  for (int i = 0; i < n; ++i) {
    const Row r = row(i);
    if (!w->appendBlank() || !w->put("KARTON", r.karton) || !w->put("IME", r.ime) || !w->put("POD", r.pod) ||
        !w->put("SEK", r.sek) || (r.deleted && !w->deleteRec()))
      return false;
  }
  db::closeAll();
  return true;
}
inline bool makeNewRows() { return makeRowsTable("NOVI", kNewRows, newRow); }
// VIVUZ as it is before the bulk append, and after each chunk of `chunk` rows.
inline std::vector<State> chunkStates(int chunk) {
  std::vector<State> out{startRows()};
  for (int end = chunk;; end += chunk) {
    State s = startRows();
    for (int i = 0; i < std::min(end, kNewRows); ++i) s.push_back(newRow(i));
    out.push_back(s);
    if (end >= kNewRows) return out;
  }
}

// Opens VIVUZ in `folder` as the next workstation would (shared): "" when its rows are one of
// `allowed` and every index (L_POD too, with `pod`, when it is there) lists exactly them in key
// order; else the first fault found.
inline std::string checkWhole(const fs::path& folder, const std::vector<State>& allowed, bool pod = false) {
  db::closeAll();
  const fs::path was = db::dataFolder();
  db::setDataFolder(folder);
  std::string fault;
  db::OpenOptions o;
  o.mode = db::OpenMode::Shared;
  db::Result r = db::use("VIVUZ", o);
  if (!r) fault = "open: " + r.message;
  State now;
  db::WorkArea* w = r ? db::current() : nullptr;
  for (long n = 1; w && fault.empty() && n <= w->lastRec(); ++n) {
    if (!(r = w->goTo(n))) fault = "row: " + r.message;
    now.push_back({w->getC("KARTON"), w->getC("IME"), w->getC("POD"), w->getC("SEK"), w->deleted()});
  }
  if (fault.empty() && std::find(allowed.begin(), allowed.end(), now) == allowed.end())
    fault = "rows of neither state: " + show(now);
  std::vector<Index> all = indexes();
  if (pod && fs::exists(folder / "L_POD.NTX")) all.push_back({"L_POD", "POD", [](const Row& x) { return x.pod; }});
  for (const Index& x : all) {
    if (!fault.empty()) break;
    if (!(r = w->orderListAdd(x.file)) || !(r = w->setOrder(x.file))) {
      fault = std::string(x.file) + ": " + r.message;
      break;
    }
    std::vector<long> seen;
    for (r = w->goTop(); r && !w->eof(); r = w->skip(1)) seen.push_back(w->recNo());
    if (!r) fault = std::string(x.file) + ": " + r.message;
    else if (seen != orderOf(now, x)) fault = std::string(x.file) + " lists other rows";
    else if (!(r = db::checkIndexRows(x.file, "VIVUZ"))) fault = r.message;
  }
  db::closeAll();
  db::setDataFolder(was);
  return fault;
}

}  // namespace dbtest
