#pragma once
// A data folder of its own, scripted boxes and a fixed clock for each test of the tables; the
// folder's files can be taken and put back.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "platform/base/date.h"
#include "platform/base/files.h"
#include "platform/db/db.h"
#include "support/folder_snapshot.h"
#include "support/peers.h"
#include "support/tempdir.h"
#include "testing/base/scripted_services.h"

class DataFolderTest : public testing::Test {
 protected:
  void SetUp() override {
    vivuz::db::closeAll();
    vivuz::db::setHideDeleted(false);
    vivuz::db::setDataFolder(dir.path());
    vivuz::setFixedClock(vivuz::DateTime{vivuz::Date::fromYmd(2026, 12, 15), 10, 0, 0});
  }
  void TearDown() override {
    vivuz::db::closeAll();
    vivuz::setFixedClock(std::nullopt);
  }
  std::filesystem::path file(const std::string& name) const { return dir.path() / name; }
  // Every file of the data folder, and the folder given exactly those files again (its tables
  // closed first).
  Snapshot snapshot() const { return ::snapshot(dir.path()); }
  void restore(const Snapshot& files) {
    vivuz::db::closeAll();
    ::restore(dir.path(), files);
  }

  TempDir dir;
  vivuz::ScopedScriptedServices boxes;
};

// What is wrong with a data folder after the check at start (empty: nothing): it holds the six
// tables and five indexes and nothing else (`extra` names files allowed besides), each table
// has the rows given in `rows` and is whole by our check and readable by python3-dbfread, and
// each index is whole and lists every row of its table by index_dump (where installed).
inline std::string wholeDataFolder(const std::filesystem::path& folder,
                                   const std::map<std::string, long>& rows,
                                   const std::set<std::string>& extra = {}) {
  namespace db = vivuz::db;
  std::ostringstream wrong;
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.insert(e.path().filename().string());
  names.erase(vivuz::kNameLock);  // where the file system makes the program keep its makers apart by it
  std::set<std::string> expected = {"PODSEK.DBF", "VIVUZ.DBF",    "FINANS.DBF",   "ORUZJE.DBF",
                                    "FINANS0.DBF", "ORUZJE0.DBF", "L_KARTON.NTX", "L_IME.NTX",
                                    "L_SEK.NTX",   "F_KARTON.NTX", "O_KARTON.NTX"};
  expected.insert(extra.begin(), extra.end());
  for (const auto& n : names)
    if (!expected.count(n)) wrong << "extra file " << n << "\n";
  for (const auto& n : expected)
    if (!names.count(n)) wrong << "missing " << n << "\n";
  if (!wrong.str().empty()) return wrong.str();

  const std::map<std::string, std::string> tableOf = {{"L_KARTON.NTX", "VIVUZ.DBF"}, {"L_IME.NTX", "VIVUZ.DBF"},
                                                      {"L_SEK.NTX", "VIVUZ.DBF"},    {"F_KARTON.NTX", "FINANS.DBF"},
                                                      {"O_KARTON.NTX", "ORUZJE.DBF"}};
  for (const auto& [table, n] : rows)
    if (db::Result r = db::checkTable(folder / table); !r) wrong << r.message << "\n";
  for (const auto& [ntx, table] : tableOf)
    if (db::Result r = db::checkIndex(folder / ntx, folder / table); !r) wrong << r.message << "\n";
  if (havePythonDbfread()) {
    std::string script = "import dbfread,sys\nfor f in sys.argv[1:]: print(f, len(list(dbfread.DBF(f))))";
    std::string cmd = "/usr/bin/python3 -c '" + script + "'";
    std::string want;
    for (const auto& [table, n] : rows) {
      cmd += " '" + (folder / table).string() + "'";
      want += (folder / table).string() + " " + std::to_string(n) + "\n";
    }
    int rc = 0;
    std::string got = runTool(cmd + " 2>&1", &rc);
    if (rc != 0 || got != want) wrong << "python3-dbfread read:\n" << got;
  }
  if (std::string tool = indexDumpTool(); !tool.empty()) {
    for (const auto& [ntx, table] : tableOf) {
      int rc = 0;
      std::string out = runTool(tool + " --type=char '" + (folder / ntx).string() + "' t 2>&1", &rc);
      long lines = 0;
      for (char c : out) lines += c == '\n';
      auto it = rows.find(table);
      if (rc != 0 || (it != rows.end() && lines != it->second))
        wrong << "index_dump " << ntx << " (" << lines << " keys):\n" << out;
    }
  }
  return wrong.str();
}
