#pragma once
// Rows a test writes into a table with the engine, and values it puts into a row, every value
// checked: a value the engine refuses (a number that does not fit its field, a character outside
// code page 1250, a value of the wrong type) fails the test and names the table, row and field,
// so that no fixture stands on a value that never reached the disk.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/db/db.h"

struct TableRow {
  std::vector<std::pair<std::string, vivuz::db::Value>> values;  // field name, value
  bool deleted = false;                                          // marked deleted once written
};

// Puts the values into the current row of `a`, each checked.
inline void putValues(vivuz::db::WorkArea& a, const std::vector<std::pair<std::string, vivuz::db::Value>>& values) {
  for (const auto& [field, value] : values) {
    const vivuz::db::Result r = a.put(field, value);
    ASSERT_TRUE(r.isOk()) << a.path().filename().string() << " row " << a.recNo() << ", " << field << ": " << r.message;
  }
}

// Appends one row to the table of `a` and puts its values, each checked.
inline void appendRow(vivuz::db::WorkArea& a, const TableRow& row) {
  vivuz::db::Result r = a.appendBlank();
  ASSERT_TRUE(r.isOk()) << a.path().filename().string() << ": " << r.message;
  putValues(a, row.values);
  if (testing::Test::HasFatalFailure()) return;
  if (row.deleted) {
    r = a.deleteRec();
    ASSERT_TRUE(r.isOk()) << a.path().filename().string() << " row " << a.recNo() << ": " << r.message;
  }
}

// Opens `table` of the data folder exclusively, appends the rows in order and closes it.
inline void appendRows(const std::string& table, const std::vector<TableRow>& rows) {
  namespace db = vivuz::db;
  const int before = db::selected();
  db::OpenOptions ex;
  ex.alias = "ROWS";
  ex.mode = db::OpenMode::Exclusive;
  const db::Result r = db::use(table, ex);
  ASSERT_TRUE(r.isOk()) << table << ": " << r.message;
  for (const TableRow& row : rows) {
    appendRow(*db::area("ROWS"), row);
    if (testing::Test::HasFatalFailure()) break;
  }
  db::closeArea("ROWS");
  db::select(before);
}
