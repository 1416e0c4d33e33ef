// The works of our engine in the engine benchmark (see bench/engine.cpp).
#include <algorithm>
#include <optional>

#include "data/tables.h"
#include "engine/parts.h"
#include "platform/db/workarea.h"
#include "testing/base/scripted_services.h"

namespace bench::engine {

namespace {

// Walks the whole table from the top in the area's controlling order (in a read view, as a
// report does, when `view`), reading the card of every row as a report reads its fields.
double scanAll(db::WorkArea* a, long rows, bool view) {
  Clock clock;
  std::optional<db::ReadView> v;
  if (view) v.emplace(*a);
  long n = 0;
  size_t chars = 0;
  check(a->goTop(), "goTop");
  while (!a->eof()) {
    ++n;
    chars += a->getC("KARTON").size();
    check(a->skip(1), "skip");
  }
  const double t = clock.stop();
  if (n != rows) fail("a scan saw " + std::to_string(n) + " rows");
  if (chars == 0) fail("a scan read no card");
  return t;
}

db::WorkArea* gArea = nullptr;

// Opens the table (and the index `ntx` when given) once for the works that read.
std::function<void(Size&)> opened(bool exclusive, const char* ntx) {
  return [=](Size& s) {
    warm(s.data->table);
    gArea = open(s.data->table, exclusive);
    if (ntx) {
      warm(s.data->folder / ntx);
      check(gArea->orderListAdd(s.data->folder / ntx), "orderListAdd");
    }
  };
}

// A fresh copy of the table and its three indexes, opened as asked: `work` is timed.
template <class Fn>
double onFreshCopy(Size& s, bool exclusive, long wantRows, Fn work) {
  db::WorkArea* a = open(copyTable(s, true), exclusive);
  for (const char* x : kIndexFiles) check(a->orderListAdd(s.work / x), "orderListAdd");
  Clock clock;
  work(a);
  const double t = clock.stop();
  if (wantRows > 0 && a->lastRec() != wantRows) fail("the table has " + std::to_string(a->lastRec()) + " rows");
  closeCounted();
  return t;
}

size_t gChunks = 0;
long gChunkRows = 0;

}  // namespace

void addOurWorks(std::vector<Work>& out) {
  out.push_back({"ours/create_index_IME", opened(true, nullptr), [](Size& s) {
                   Clock clock;
                   check(gArea->createIndex(s.work / "X_IME.NTX", "IME"), "createIndex");
                   return clock.stop();
                 }});
  for (bool exclusive : {false, true})
    out.push_back({exclusive ? "ours/seek_KARTON_exclusive" : "ours/seek_KARTON_shared",
                   opened(exclusive, "B_KARTON.NTX"), [](Size& s) {
                     Clock clock;
                     long hits = 0;
                     for (const auto& c : s.cards()) hits += gArea->seek(c) ? 1 : 0;
                     if (hits != kSeeks) fail("seek found " + std::to_string(hits));
                     return clock.stop();
                   }});
  out.push_back({"ours/ordered_scan_IME_shared_view", opened(false, "B_IME.NTX"),
                 [](Size& s) { return scanAll(gArea, s.rows, true); }});
  out.push_back({"ours/ordered_scan_IME_shared", opened(false, "B_IME.NTX"),
                 [](Size& s) { return scanAll(gArea, s.rows, false); }});
  out.push_back({"ours/ordered_scan_IME_exclusive", opened(true, "B_IME.NTX"),
                 [](Size& s) { return scanAll(gArea, s.rows, false); }});
  out.push_back({"ours/record_order_scan_view", opened(false, nullptr),
                 [](Size& s) { return scanAll(gArea, s.rows, true); }});
  // A browse's page down, the engine's moves alone: from the top, each screen read forward
  // from the row after the last one shown (three fields of each row), in a read view.
  out.push_back({"ours/page_down_IME", opened(false, "B_IME.NTX"), [](Size&) {
                   check(gArea->goTop(), "goTop");
                   long last = gArea->recNo();
                   Clock clock;
                   for (int k = 0; k < screens(); ++k) {
                     db::ReadView view(*gArea, kScreen);  // as a browse's screen
                     check(gArea->goTo(last), "goTo");
                     check(gArea->skip(1), "skip");
                     for (int got = 0; got < kScreen && !gArea->eof(); ++got) {
                       if (gArea->getC("KARTON").empty() || gArea->getC("IME").empty()) fail("a blank row");
                       gArea->getC("MESTO");
                       last = gArea->recNo();
                       check(gArea->skip(1), "skip");
                     }
                     check(gArea->goTo(last), "goTo");  // the screen's last row, as the browse leaves it
                   }
                   return clock.stop() / screens();
                 }});
  // Every row of another table (all 35 fields), as an import brings them.
  for (bool exclusive : {false, true})
    out.push_back({exclusive ? "ours/bulk_append_exclusive" : "ours/bulk_append_shared", nullptr,
                   [exclusive](Size& s) {
                     return onFreshCopy(s, exclusive, s.rows + appendCount(s.rows), [&](db::WorkArea* a) {
                       check(a->appendFrom(s.newRows()), "appendFrom");
                       check(a->commit(), "commit");
                       gChunks = db::detail::lastBulkChunks();
                       gChunkRows = appendCount(s.rows) / static_cast<long>(std::max<size_t>(1, gChunks));
                     });
                   },
                   [exclusive]() -> std::string {
                     if (exclusive || gChunks == 0) return {};
                     return "chunk_rows " + std::to_string(gChunkRows);
                   },
                   true});
  for (Work* w : {&out.end()[-2], &out.end()[-1]}) {  // the two just added: counted per row
    w->changes = appendCount;
    w->perRow = true;
  }
  // One by one in shared use, as a card adds a hunter (seven values) or changes a name: each
  // row one change, synced.
  out.push_back({"ours/append_shared", nullptr, [](Size& s) {
                   static const char* names[] = {"KARTON", "IME", "POD", "SEK", "MESTO", "TELMOB", "RODJENJE"};
                   const long count = durableCount(s.rows);
                   return onFreshCopy(s, false, s.rows + count, [&](db::WorkArea* a) {
                     for (long k = 0; k < count; ++k) {
                       const auto& row = s.fresh()[static_cast<size_t>(k)];
                       check(a->appendBlank(), "appendBlank");
                       for (const char* n : names) {
                         const size_t f = fieldIndex(n);
                         check(a->put(n, valueOf(fields()[f], row[f])), "put");
                       }
                       a->unlock();
                       check(a->lastResult(), "commit");
                     }
                   });
                 }, {}, true});
  out.back().changes = durableCount;
  out.push_back({"ours/change_IME_shared", nullptr, [](Size& s) {
                   const long count = durableCount(s.rows);
                   return onFreshCopy(s, false, 0, [&](db::WorkArea* a) {
                     check(a->setOrder(0), "setOrder");
                     for (long k = 0; k < count; ++k) {
                       const auto& [r, ime] = s.changes()[static_cast<size_t>(k)];
                       check(a->goTo(r), "goTo");
                       check(a->rlock(), "rlock");
                       check(a->put("IME", ime), "put");
                       a->unlock();
                       check(a->lastResult(), "commit");
                     }
                   });
                 }, {}, true});
  out.back().changes = durableCount;
  // Pack of the table with every tenth row deleted, its three indexes built again.
  out.push_back({"ours/pack_10pct", nullptr, [](Size& s) {
                   db::WorkArea* a = open(copyTable(s, true), true);
                   for (const char* x : kIndexFiles) check(a->orderListAdd(s.work / x), "orderListAdd");
                   check(a->setOrder(0), "setOrder");
                   for (long r = 10; r <= s.rows; r += 10) {
                     check(a->goTo(r), "goTo");
                     check(a->deleteRec(), "deleteRec");
                   }
                   check(a->commit(), "commit");
                   Clock clock;
                   check(a->pack(), "pack");
                   const double t = clock.stop();
                   if (a->lastRec() != s.rows - s.rows / 10) fail("pack kept " + std::to_string(a->lastRec()));
                   db::closeAll();
                   return t;
                 }, {}, true});
  // The check of a data folder at every start: every index of its three tables built anew.
  out.push_back({"ours/startup_check",
                 [](Size& s) {
                   static vivuz::ScopedScriptedServices quiet;
                   for (const auto& t : s.startupTables()) warm(t);
                   db::setDataFolder(s.startup());
                 },
                 [](Size&) {
                   Clock clock;
                   vivuz::VIVUZ_BAZA_PODATAKA();
                   const double t = clock.stop();
                   db::closeAll();
                   return t;
                 }, {}, true});
}

}  // namespace bench::engine
