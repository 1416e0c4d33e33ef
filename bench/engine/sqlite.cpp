// SQLite's works in the engine benchmark: the same work on the same rows in a database file
// beside the tables. Where it reads it runs twice: with its default cache (2 MB) and with a
// cache and a mapping that hold the whole database; the better is the figure to beat. Where
// it writes it has the durability ours has against a power cut: synchronous=FULL, with its
// rollback journal (journal_mode=DELETE) or its write-ahead log (journal_mode=WAL).
#include "engine/parts.h"

namespace bench::engine {

namespace {

const char* variant(bool big) { return big ? "sqlite_big" : "sqlite"; }

sqlite3* gDb = nullptr;
sqlite3_stmt* gStmt = nullptr;

std::function<void(Size&)> connected(bool big, const char* sql) {
  return [=](Size& s) {
    warm(s.data->sqlite);
    gDb = sqlRead(s.data->sqlite, big);
    gStmt = sqlPrepare(gDb, sql);
  };
}

// A fresh copy of the database written with our durability: `work` is timed.
template <class Fn>
double onFreshCopy(Size& s, bool big, bool wal, const char* sql, Fn work) {
  const fs::path copy = s.work / "copy.sqlite";
  copyDurably(s.data->sqlite, copy);
  sqlite3* q = sqlWrite(copy, big, wal);
  sqlite3_stmt* st = sqlPrepare(q, sql);
  Clock clock;
  work(q, st);
  const double t = clock.stop();
  sqlite3_finalize(st);
  sqlite3_close(q);
  fs::remove(copy);
  fs::remove(copy.string() + "-wal");
  fs::remove(copy.string() + "-shm");
  return t;
}

void step(sqlite3* q, sqlite3_stmt* st, const char* what) {
  if (sqlite3_step(st) != SQLITE_DONE) fail(std::string("sqlite ") + what + ": " + sqlite3_errmsg(q));
  sqlite3_reset(st);
}

std::string insertAll() {
  std::string sql = "INSERT INTO hunters VALUES(";
  for (size_t f = 0; f < fields().size(); ++f) sql += f ? ",?" : "?";
  return sql + ")";
}

void bindRow(sqlite3_stmt* st, const std::vector<std::string>& row) {
  for (size_t f = 0; f < fields().size(); ++f) {
    const int col = static_cast<int>(f) + 1;
    if (row[f].empty()) sqlite3_bind_null(st, col);
    else if (fields()[f].type == 'N') sqlite3_bind_int64(st, col, std::atoll(row[f].c_str()));
    else sqlite3_bind_text(st, col, row[f].data(), static_cast<int>(row[f].size()), SQLITE_STATIC);
  }
}

}  // namespace

void addSqliteWorks(std::vector<Work>& out) {
  for (bool big : {false, true}) {
    const std::string v = variant(big);
    out.push_back({v + "/create_index_ime",
                   [big](Size& s) {
                     const fs::path copy = s.work / "index.sqlite";
                     copyDurably(s.data->sqlite, copy);
                     gDb = sqlRead(copy, big);
                   },
                   [](Size&) {
                     sqlExec(gDb, "DROP INDEX IF EXISTS ix_bench");
                     Clock clock;
                     sqlExec(gDb, "CREATE INDEX ix_bench ON hunters(ime)");
                     return clock.stop();
                   }});
    // The whole row, as a seek of ours loads it.
    out.push_back({v + "/seek_karton", connected(big, "SELECT * FROM hunters WHERE karton = ?"), [](Size& s) {
                     Clock clock;
                     long hits = 0;
                     for (const auto& c : s.cards()) {
                       sqlite3_bind_text(gStmt, 1, c.data(), static_cast<int>(c.size()), SQLITE_STATIC);
                       if (sqlite3_step(gStmt) == SQLITE_ROW) ++hits;
                       sqlite3_reset(gStmt);
                     }
                     if (hits != kSeeks) fail("sqlite seek found " + std::to_string(hits));
                     return clock.stop();
                   }});
    // Through the index and into the rows, as ours goes from the index to each record; one
    // SELECT (one read transaction).
    for (auto [name, sql] : {std::pair{"/ordered_scan_ime", "SELECT karton FROM hunters INDEXED BY ix_ime ORDER BY ime"},
                             std::pair{"/record_order_scan", "SELECT karton FROM hunters"}})
      out.push_back({v + name, connected(big, sql), [](Size& s) {
                       // The card of every row read, as a report reads its fields.
                       Clock clock;
                       long n = 0;
                       size_t chars = 0;
                       while (sqlite3_step(gStmt) == SQLITE_ROW) {
                         ++n;
                         if (sqlite3_column_text(gStmt, 0)) chars += static_cast<size_t>(sqlite3_column_bytes(gStmt, 0));
                       }
                       sqlite3_reset(gStmt);
                       if (n != s.rows) fail("sqlite scan saw " + std::to_string(n) + " rows");
                       if (chars == 0) fail("sqlite scan read no card");
                       return clock.stop();
                     }});
    // The same screens by a keyset query: the rows after the last one shown, by name and row.
    out.push_back({v + "/page_down_ime",
                   connected(big, "SELECT rowid, karton, ime, mesto FROM hunters WHERE (ime, rowid) > (?, ?) "
                                  "ORDER BY ime, rowid LIMIT ?"),
                   [](Size&) {
                     std::string ime;
                     long long row = -1;
                     Clock clock;
                     for (int k = 0; k < screens(); ++k) {
                       sqlite3_bind_text(gStmt, 1, ime.data(), static_cast<int>(ime.size()), SQLITE_TRANSIENT);
                       sqlite3_bind_int64(gStmt, 2, row);
                       sqlite3_bind_int(gStmt, 3, kScreen);
                       while (sqlite3_step(gStmt) == SQLITE_ROW) {
                         row = sqlite3_column_int64(gStmt, 0);
                         if (!sqlite3_column_text(gStmt, 1)) fail("a blank row");
                         ime = reinterpret_cast<const char*>(sqlite3_column_text(gStmt, 2));
                         sqlite3_column_text(gStmt, 3);
                       }
                       sqlite3_reset(gStmt);
                     }
                     return clock.stop() / screens();
                   }});
    // Bulk inserts: one transaction for all, and one per chunk of as many rows as ours put in
    // a chunk.
    for (bool chunked : {false, true})
      out.push_back({v + (chunked ? "/bulk_insert_per_chunk" : "/bulk_insert"), nullptr,
                     [big, chunked](Size& s) {
                       const long per = chunked && param("chunk_rows") > 0 ? param("chunk_rows") : appendCount(s.rows);
                       return onFreshCopy(s, big, false, insertAll().c_str(), [&](sqlite3* q, sqlite3_stmt* st) {
                         long n = 0;
                         for (const auto& row : s.fresh()) {
                           if (n % per == 0) sqlExec(q, "BEGIN");
                           bindRow(st, row);
                           step(q, st, "insert");
                           if (++n % per == 0) sqlExec(q, "COMMIT");
                         }
                         if (n % per != 0) sqlExec(q, "COMMIT");
                       });
                     },
                     {}, true});
    for (Work* w : {&out.end()[-2], &out.end()[-1]}) {  // the two just added: counted per row
      w->changes = appendCount;
      w->perRow = true;
    }
  }
  // One transaction per change (a hunter added, a name changed), with its rollback journal and
  // with its write-ahead log.
  for (bool wal : {false, true}) {
    const std::string j = wal ? "_wal" : "";
    out.push_back({"sqlite/insert_per_change" + j, nullptr, [wal](Size& s) {
                     static const char* names[] = {"KARTON", "IME", "POD", "SEK", "MESTO", "TELMOB", "RODJENJE"};
                     return onFreshCopy(
                         s, false, wal,
                         "INSERT INTO hunters(karton, ime, pod, sek, mesto, telmob, rodjenje) VALUES(?,?,?,?,?,?,?)",
                         [&](sqlite3* q, sqlite3_stmt* st) {
                           for (long k = 0; k < durableCount(s.rows); ++k) {
                             int col = 1;
                             for (const char* n : names) {
                               const std::string& val = s.fresh()[static_cast<size_t>(k)][fieldIndex(n)];
                               sqlite3_bind_text(st, col++, val.data(), static_cast<int>(val.size()), SQLITE_STATIC);
                             }
                             step(q, st, "insert");
                           }
                         });
                   }, {}, true});
    out.back().changes = durableCount;
    out.push_back({"sqlite/update_per_change" + j, nullptr, [wal](Size& s) {
                     return onFreshCopy(s, false, wal, "UPDATE hunters SET ime = ? WHERE rowid = ?",
                                        [&](sqlite3* q, sqlite3_stmt* st) {
                                          for (long k = 0; k < durableCount(s.rows); ++k) {
                                            const auto& [r, ime] = s.changes()[static_cast<size_t>(k)];
                                            sqlite3_bind_text(st, 1, ime.data(), static_cast<int>(ime.size()), SQLITE_STATIC);
                                            sqlite3_bind_int64(st, 2, r);
                                            step(q, st, "update");
                                          }
                                        });
                   }, {}, true});
    out.back().changes = durableCount;
  }
  out.push_back({"sqlite/vacuum_10pct", nullptr, [](Size& s) {
                   const fs::path copy = s.work / "vacuum.sqlite";
                   copyDurably(s.data->sqlite, copy);
                   sqlite3* q = sqlOpen(copy);
                   sqlExec(q, "DELETE FROM hunters WHERE rowid % 10 = 0");
                   Clock clock;
                   sqlExec(q, "VACUUM");
                   const double t = clock.stop();
                   sqlite3_close(q);
                   fs::remove(copy);
                   return t;
                 }, {}, true});
  // The five indexes of the start-up check on the same rows, in a database beside the tables.
  for (bool big : {false, true})
    out.push_back({std::string(variant(big)) + "/startup_five_indexes",
                   [big](Size& s) {
                     warm(s.startupSqlite());
                     gDb = sqlRead(s.startupSqlite(), big);
                   },
                   [](Size&) {
                     sqlExec(gDb, "DROP INDEX IF EXISTS l_karton; DROP INDEX IF EXISTS l_ime; DROP INDEX IF EXISTS l_sek;"
                                  "DROP INDEX IF EXISTS f_karton; DROP INDEX IF EXISTS o_karton;");
                     Clock clock;
                     sqlExec(gDb, "CREATE INDEX l_karton ON vivuz(karton); CREATE INDEX l_ime ON vivuz(ime);"
                                  "CREATE INDEX l_sek ON vivuz(pod || sek); CREATE INDEX f_karton ON finans(karton);"
                                  "CREATE INDEX o_karton ON oruzje(karton);");
                     return clock.stop();
                   }, {}, true});
}

}  // namespace bench::engine
