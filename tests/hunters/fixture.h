#pragma once
// A data folder with a small hunters table made by the engine, a fixed clock (15.12.2026) and
// scripted boxes; helpers to run the register under the test driver and to read it back.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "data/fixture.h"
#include "data/tables.h"
#include "hunters/register.h"
#include "platform/base/date.h"
#include "platform/base/files.h"
#include "platform/base/text.h"
#include "platform/db/db.h"
#include "platform/gui/browse.h"
#include "platform/maker/maker.h"
#include "support/rows.h"
#include "support/workstation.h"
#include "testing/gui/driver.h"

struct Hunter {
  std::string karton, ime;
  std::string pod = "01", sek = "01";
  vivuz::Date rodjenje = {};
  std::string lovnak = "", jmbg = "", flag = "", znak = "";
  std::string adresa = "", adresakod = "";
  vivuz::Date clan = {};
  bool deleted = false;
};

class RegisterTest : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    std::filesystem::create_directories(dir.path() / "program");
    vivuz::setProgramFolder(dir.path() / "program");
  }
  void TearDown() override {
    DataFolderTest::TearDown();
    vivuz::db::setHideDeleted(false);
    vivuz::setProgramFolder({});
  }

  // VIVUZ.DBF with these hunters in this record order, the seed weapon and fee rows, and all
  // five indexes built; the boxes start empty.
  void tables(const std::vector<Hunter>& hunters) {
    using namespace vivuz;
    ASSERT_TRUE(VIVUZ_CR(0));
    ASSERT_TRUE(FINANS_CR());
    ASSERT_TRUE(ORUZJE_CR());
    std::vector<TableRow> rows;
    for (const Hunter& h : hunters)
      rows.push_back({{{"KARTON", h.karton}, {"IME", h.ime}, {"POD", h.pod}, {"SEK", h.sek},
                       {"RODJENJE", h.rodjenje}, {"LOVNAK", h.lovnak}, {"JMBG", h.jmbg},
                       {"FLAG_", h.flag}, {"ZNAK_", h.znak}, {"ADRESA", h.adresa},
                       {"ADRESAKOD", h.adresakod}, {"CLAN", h.clan}},
                      h.deleted});
    ASSERT_NO_FATAL_FAILURE(appendRows("VIVUZ.DBF", rows));
    db::closeAll();
    INDEKSI();
    boxes->calls.clear();
  }

  // The register's work area as its window opens it, for calling its actions directly.
  vivuz::db::WorkArea& openRegister() {
    vivuz::db::Result r = vivuz::hunters::openTable();
    EXPECT_TRUE(r.isOk()) << r.message;
    vivuz::db::select("VIVUZ");
    return *vivuz::db::area("VIVUZ");
  }

  // Answers the next input dialog with `typed` and Enter.
  static void answer(vivuz::gui::test::Driver& driver, const std::string& title, const std::string& typed) {
    driver.onWindow(title, [typed](vivuz::gui::test::Window& w) {
      w.type(0, typed);
      w.key(vivuz::gui::key::Enter);
    });
  }

  // A column of the rows on screen, without trailing blanks.
  static std::vector<std::string> column(vivuz::gui::test::Window& w, int col) {
    std::vector<std::string> out;
    for (int r = 0; r < w.rowCount(); ++r) out.push_back(vivuz::trim(w.cell(r, col)));
    return out;
  }
  static std::string currentCard(vivuz::gui::test::Window& w) { return w.cell(w.currentRow(), 0); }

  // KARTON of every row of VIVUZ.DBF in record order ("*" before a row marked deleted).
  std::vector<std::string> cardsOnDisk() {
    using namespace vivuz;
    std::vector<std::string> out;
    int before = db::selected();
    db::OpenOptions o;
    o.alias = "CHECK";
    o.mode = db::OpenMode::Shared;
    o.readOnly = true;
    db::Result r = db::use("VIVUZ.DBF", o);
    EXPECT_TRUE(r.isOk()) << r.message;
    if (!r) return out;
    db::WorkArea* a = db::current();
    bool hide = db::hideDeleted();
    db::setHideDeleted(false);
    for (a->goTop(); !a->eof(); a->skip(1)) out.push_back((a->deleted() ? "*" : "") + a->getC("KARTON"));
    db::setHideDeleted(hide);
    db::closeArea("CHECK");
    db::select(before);
    return out;
  }

  // Whether another workstation can lock row `recno` of VIVUZ.DBF (the lock goes with it).
  bool otherCanLock(long recno) const {
    OtherWorkstation other(dir.path(), [recno] {
      vivuz::db::OpenOptions o;
      o.alias = "DRUGA";  // the register's own area came along with the fork
      o.mode = vivuz::db::OpenMode::Shared;
      return vivuz::db::use("VIVUZ.DBF", o).isOk() && vivuz::db::current()->rlock(recno).isOk();
    });
    return other.ready();
  }

  // Files of the data folder with the pick lists' extension.
  std::vector<std::string> pickTables() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
      if (vivuz::upper(e.path().extension().string()) == ".XXX") out.push_back(e.path().filename().string());
    return out;
  }

  // The calls of one kind as "title|text".
  std::vector<std::string> shown(const std::string& kind) {
    std::vector<std::string> out;
    for (const auto& c : boxes->of(kind)) out.push_back(c.title + "|" + c.text);
    return out;
  }
};
