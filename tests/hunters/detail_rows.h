#pragma once
// The rows of the weapon and fee tables as the tests compare them, and the check of their index.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "hunters/work_copy.h"
#include "platform/base/numbers.h"
#include "platform/base/text.h"
#include "platform/db/db.h"

using Record = std::map<std::string, std::string>;  // field -> value as text; "*" -> deleted mark

// Every record of an open work area in record order; the area stays on its record.
inline std::vector<Record> rowsIn(vivuz::db::WorkArea& a) {
  using namespace vivuz;
  std::vector<Record> out;
  const long at = a.recNo();
  for (long n = 1; n <= a.lastRec(); ++n) {
    a.goTo(n);
    Record rec{{"*", a.deleted() ? "*" : ""}};
    for (const auto& f : a.fields())
      rec[f.name] = f.type == 'N' ? allTrim(str(a.getN(f.name), f.len, f.dec)) : trim(a.getC(f.name));
    out.push_back(std::move(rec));
  }
  a.goTo(at);
  return out;
}

inline Record blankRecord(const std::vector<vivuz::db::FieldDef>& fields) {
  Record r{{"*", ""}};
  for (const auto& f : fields) r[f.name] = f.type == 'N' ? vivuz::allTrim(vivuz::str(0, f.len, f.dec)) : "";
  return r;
}

// Every record of a closed table in record order, read through an area of its own.
inline std::vector<Record> records(const std::string& table) {
  using namespace vivuz;
  std::vector<Record> out;
  const int before = db::selected();
  db::OpenOptions o;
  o.alias = "DUMP";
  o.mode = db::OpenMode::Shared;
  o.readOnly = true;
  db::Result r = db::use(table, o);
  EXPECT_TRUE(r.isOk()) << r.message;
  if (!r) return out;
  out = rowsIn(*db::area("DUMP"));
  db::closeArea("DUMP");
  db::select(before);
  return out;
}

// The index is sound and holds every record once, in the order of the card numbers.
inline void expectWholeIndex(const vivuz::hunters::WorkCopy& w) {
  using namespace vivuz;
  const int before = db::selected();
  const std::filesystem::path ntx = db::dataFolder() / w.index;
  db::Result c = db::checkIndex(ntx, db::dataFolder() / w.master);
  ASSERT_TRUE(c.isOk()) << c.message;
  const bool hide = db::hideDeleted();
  db::setHideDeleted(false);
  db::OpenOptions o;
  o.alias = "IDX";
  o.readOnly = true;
  ASSERT_TRUE(db::use(w.master, o));
  db::WorkArea* a = db::area("IDX");
  ASSERT_TRUE(a->orderListAdd(ntx));
  std::vector<long> seen, all;
  std::string last;
  for (a->goTop(); !a->eof(); a->skip(1)) {
    seen.push_back(a->recNo());
    EXPECT_LE(last, a->getC("KARTON"));
    last = a->getC("KARTON");
  }
  for (long n = 1; n <= a->lastRec(); ++n) all.push_back(n);
  db::closeArea("IDX");
  db::select(before);
  db::setHideDeleted(hide);
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, all) << w.index;
}

struct Row {
  std::string card, label;
  bool deleted = false;
};

// The master of a pair with these rows (`label` the field that tells them apart), its index and
// an empty work copy, in the data folder. Closes every work area.
inline void detailTables(const vivuz::hunters::WorkCopy& w, const std::vector<vivuz::db::FieldDef>& fields,
                         const std::string& label, const std::vector<Row>& rows) {
  using namespace vivuz;
  db::closeAll();
  ASSERT_TRUE(db::createTable(db::dataFolder() / w.master, fields));
  ASSERT_TRUE(db::createTable(db::dataFolder() / w.copy, fields));
  db::OpenOptions ex;
  ex.mode = db::OpenMode::Exclusive;
  ASSERT_TRUE(db::use(w.master, ex));
  db::WorkArea* a = db::current();
  for (const Row& r : rows) {
    ASSERT_TRUE(a->appendBlank());
    ASSERT_TRUE(a->put("KARTON", r.card));
    ASSERT_TRUE(a->put(label, r.label));
    if (r.deleted) {
      ASSERT_TRUE(a->deleteRec());
    }
  }
  ASSERT_TRUE(a->createIndex(db::dataFolder() / w.index, "KARTON"));
  db::closeAll();
}
