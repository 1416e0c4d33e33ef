#pragma once
// A program folder with a data folder of a business year filled by the engine: hunters with
// their weapons and fees, the default branches, the work copies and the five indexes; scripted
// boxes and a fixed clock. Helpers read the tables back and take a picture of every file.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "data/fixture.h"
#include "data/tables.h"
#include "platform/base/date.h"
#include "platform/base/files.h"
#include "platform/base/text.h"
#include "platform/db/db.h"
#include "platform/maker/maker.h"
#include "support/bytes.h"
#include "support/rows.h"
#include "support/tempdir.h"
#include "testing/base/scripted_services.h"
#include "testing/gui/driver.h"

struct FeeRow {
  std::string karton, godina;
  double irata = 0;
  bool deleted = false;
};

class MaintenanceTest : public testing::Test {
 protected:
  void SetUp() override {
    namespace db = vivuz::db;
    db::closeAll();
    db::setHideDeleted(false);
    std::filesystem::create_directories(data);
    std::filesystem::create_directories(program);
    db::setDataFolder(data);
    vivuz::setProgramFolder(program);
    vivuz::setFixedClock(vivuz::DateTime{vivuz::Date::fromYmd(2026, 12, 15), 10, 0, 0});
  }
  void TearDown() override {
    vivuz::db::closeAll();
    vivuz::db::setHideDeleted(false);
    vivuz::setFixedClock(std::nullopt);
    vivuz::setProgramFolder({});
  }

  // Every table of the data folder with the given hunters (card numbers; branch "02",
  // section "03"), two weapons each, the fee rows given, and the five indexes.
  void fill(const std::vector<std::string>& hunters, const std::vector<FeeRow>& fees) {
    namespace db = vivuz::db;
    using namespace vivuz;
    ASSERT_TRUE(C_PODSEK(1));
    ASSERT_TRUE(VIVUZ_CR(0));
    ASSERT_TRUE(ORUZJE_CR());
    ASSERT_TRUE(FINANS_CR());
    for (const char* copy : {"FINANS0.DBF", "ORUZJE0.DBF"}) {
      std::vector<db::FieldDef> fields;
      ASSERT_TRUE(db::readStructure(data / (std::string(copy).substr(0, 6) + ".DBF"), fields));
      ASSERT_TRUE(db::createTable(data / copy, fields));
    }
    std::vector<TableRow> hunterRows, weaponRows, feeRows;
    for (const auto& k : hunters) {
      hunterRows.push_back({{{"KARTON", k}, {"IME", "LOVAC " + k}, {"POD", std::string("02")},
                             {"SEK", std::string("03")}}});
      for (int i = 0; i < 2; ++i) weaponRows.push_back({{{"KARTON", k}, {"VRSTA", std::string("PUŠKA")}}});
    }
    for (const auto& f : fees)
      feeRows.push_back({{{"KARTON", f.karton}, {"GODINA", f.godina}, {"IRATA", f.irata}}, f.deleted});
    ASSERT_NO_FATAL_FAILURE(appendRows("VIVUZ.DBF", hunterRows));
    ASSERT_NO_FATAL_FAILURE(appendRows("ORUZJE.DBF", weaponRows));
    ASSERT_NO_FATAL_FAILURE(appendRows("FINANS.DBF", feeRows));
    db::closeAll();
    ASSERT_TRUE(INDEKSI());
    boxes->calls.clear();
  }

  // The rows of a table in record order: the named fields joined by "|", "*" before a row
  // marked deleted.
  std::vector<std::string> rows(const std::string& table, const std::vector<std::string>& fields) {
    namespace db = vivuz::db;
    std::vector<std::string> out;
    const int before = db::selected();
    db::OpenOptions o;
    o.alias = "PROBA";
    o.mode = db::OpenMode::Shared;
    o.readOnly = true;
    db::Result r = db::use(table, o);
    EXPECT_TRUE(r.isOk()) << r.message;
    if (!r) return out;
    db::WorkArea* a = db::current();
    for (a->goTop(); !a->eof(); a->skip(1)) {
      std::string row = a->deleted() ? "*" : "";
      for (std::size_t i = 0; i < fields.size(); ++i) {
        db::Value v = a->get(fields[i]);
        if (auto* s = std::get_if<std::string>(&v)) row += (i ? "|" : "") + vivuz::trim(*s);
        else if (auto* d = std::get_if<double>(&v)) row += (i ? "|" : "") + std::to_string(static_cast<long>(*d));
      }
      out.push_back(row);
    }
    db::closeArea("PROBA");
    db::select(before);
    return out;
  }

  // Every file of the data folder with its bytes.
  std::map<std::string, std::string> picture() const {
    std::map<std::string, std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(data))
      if (e.is_regular_file()) out[e.path().filename().string()] = readBytes(e.path());
    return out;
  }

  // The calls of one kind as "title|text".
  std::vector<std::string> shown(const std::string& kind) {
    std::vector<std::string> out;
    for (const auto& c : boxes->of(kind)) out.push_back(c.title + "|" + c.text);
    return out;
  }

  // Answers the typed confirmation with `typed` and Enter.
  static void typeCode(vivuz::gui::test::Driver& driver, const std::string& typed) {
    driver.onWindow("Zamolnik", [typed](vivuz::gui::test::Window& w) {
      EXPECT_TRUE(w.type(0, typed));
      w.key(vivuz::gui::key::Enter);
    });
  }

  TempDir dir;
  std::filesystem::path program = dir.path() / "program";
  std::filesystem::path data = dir.path() / "FIRME" / "FIRMA-01" / "2026";
  vivuz::ScopedScriptedServices boxes;
};
