// The hunters register as the program opens it, on the full data folder of a size: its table
// with the three orders, its window built (the browse reads its first screen), then page after
// page down; against SQLite reading the same screens of the same rows by a keyset query over
// an index on the name. The cold pass is the first pages after opening in a fresh process.
#include <QApplication>

#include "engine/parts.h"
#include "hunters/register.h"
#include "platform/gui/browse.h"
#include "testing/base/scripted_services.h"

namespace bench::engine {

namespace {

struct Register {
  vivuz::ScopedScriptedServices quiet;
  vivuz::hunters::Window w;
};
Register* gRegister = nullptr;
int gCapacity = 0;

sqlite3* gDb = nullptr;
sqlite3_stmt* gNext = nullptr;

fs::path registerSqlite(Size& s) { return s.startup() / "register.sqlite"; }

}  // namespace

// The database of the register's yardstick: the start-up folder's hunters with an index on
// the name (made once).
void prepareRegister(Size& s) {
  const fs::path file = registerSqlite(s);
  if (fs::exists(file)) return;
  const fs::path part = file.string() + ".part";
  fs::copy_file(s.startupSqlite(), part, fs::copy_options::overwrite_existing);
  sqlite3* q = sqlOpen(part);
  sqlExec(q, "CREATE INDEX r_ime ON vivuz(ime)");
  sqlite3_close(q);
  fs::rename(part, file);
}

void addRegisterWorks(std::vector<Work>& out) {
  out.push_back({"ours/register_page_down",
                 [](Size& s) {
                   static int argc = 1;
                   static char name[] = "bench_engine";
                   static char* argv[] = {name, nullptr};
                   if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
                   static QApplication app(argc, argv);
                   for (const auto& t : s.startupTables()) warm(t);
                   for (const char* x : {"L_IME.NTX", "L_SEK.NTX", "L_KARTON.NTX"}) warm(s.startup() / x);
                   db::setDataFolder(s.startup());
                   gRegister = new Register;
                   check(vivuz::hunters::openTable(), "VIVUZ.DBF");
                   gRegister->w = vivuz::hunters::makeWindow(*db::area("VIVUZ"));
                   gRegister->w.dialog->build();
                   gCapacity = gRegister->w.browse->capacity();
                 },
                 [](Size&) {
                   vivuz::gui::Browse& b = *gRegister->w.browse;
                   db::WorkArea& a = b.area();
                   Clock clock;
                   for (int k = 0; k < screens(); ++k) {
                     const long before = a.recNo();
                     b.pageDown();
                     if (a.recNo() == before) fail("the page down did not move");
                   }
                   const double t = clock.stop() / screens();
                   b.goTop();  // the same pages again next time
                   return t;
                 },
                 [] { return "screen " + std::to_string(gCapacity); }});
  for (bool big : {false, true})
    out.push_back({std::string(big ? "sqlite_big" : "sqlite") + "/register_page_down",
                   [big](Size& s) {
                     warm(registerSqlite(s));
                     gDb = sqlRead(registerSqlite(s), big);
                     gNext = sqlPrepare(gDb, "SELECT rowid, karton, ime, mesto FROM vivuz WHERE (ime, rowid) > (?, ?) "
                                             "ORDER BY ime, rowid LIMIT ?");
                   },
                   [](Size&) {
                     std::string ime;
                     long long row = -1;
                     const int screen = param("screen") > 0 ? static_cast<int>(param("screen")) : 11;
                     auto next = [&] {
                       sqlite3_bind_text(gNext, 1, ime.data(), static_cast<int>(ime.size()), SQLITE_TRANSIENT);
                       sqlite3_bind_int64(gNext, 2, row);
                       sqlite3_bind_int(gNext, 3, screen);
                       int got = 0;
                       while (sqlite3_step(gNext) == SQLITE_ROW) {
                         row = sqlite3_column_int64(gNext, 0);
                         ime = reinterpret_cast<const char*>(sqlite3_column_text(gNext, 2));
                         sqlite3_column_text(gNext, 1);
                         sqlite3_column_text(gNext, 3);
                         ++got;
                       }
                       sqlite3_reset(gNext);
                       if (got < screen) fail("short screen");
                     };
                     next();  // the first screen, as the window's (not timed)
                     Clock clock;
                     for (int k = 0; k < screens(); ++k) next();
                     return clock.stop() / screens();
                   }});
}

}  // namespace bench::engine
