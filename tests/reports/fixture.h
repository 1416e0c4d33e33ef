#pragma once
// A data folder with the thirty default branches and a small hunters table made by the engine,
// a program folder without TXT, a fixed clock (15.12.2026), fixed firm data, scripted boxes
// and a scripted printer; the viewer's windows are recorded and closed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "data/fixture.h"
#include "data/tables.h"
#include "platform/base/codepage.h"
#include "platform/base/date.h"
#include "platform/base/text.h"
#include "platform/db/db.h"
#include "platform/maker/maker.h"
#include "support/bytes.h"
#include "support/rows.h"
#include "testing/base/scripted_printer.h"
#include "ui/viewer.h"

struct Member {
  std::string karton, ime, pod = "01", sek = "01";
  std::string rcstatus = "1";
  vivuz::Date rclan = vivuz::Date::fromYmd(2001, 3, 1);
  std::string jmbg = "", lovnak = "", adresa = "";
  bool deleted = false;
};

class ReportsTest : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    program = dir.path() / "program";
    std::filesystem::create_directories(program);
    vivuz::setProgramFolder(program);
    vivuz::P_NAZIV = "LOVAČKO DRUŠTVO";
    vivuz::P_MESTO = "BEOGRAD";
    vivuz::P_ADR = "Kneza Miloša 12";
    vivuz::STAMPA = "";
    vivuz::setViewerHook([this](vivuz::TextViewer& v) {
      viewed.push_back(v.windowTitle().toStdString());
      v.reject();
    });
  }
  void TearDown() override {
    vivuz::setViewerHook({});
    DataFolderTest::TearDown();
    vivuz::db::setHideDeleted(false);
    vivuz::setProgramFolder({});
    vivuz::P_NAZIV = "LOVAČKO DRUŠTVO";
    vivuz::P_MESTO.clear();
    vivuz::P_ADR.clear();
    vivuz::STAMPA.clear();
  }

  // PODSEK.DBF with the default branches, VIVUZ.DBF with these hunters in this record order,
  // and the five indexes; the boxes start empty.
  void tables(const std::vector<Member>& members) {
    using namespace vivuz;
    ASSERT_TRUE(C_PODSEK(1));
    ASSERT_TRUE(VIVUZ_CR(0));
    ASSERT_TRUE(FINANS_CR());
    ASSERT_TRUE(ORUZJE_CR());
    std::vector<TableRow> rows;
    for (const Member& m : members)
      rows.push_back({{{"KARTON", m.karton}, {"IME", m.ime}, {"POD", m.pod}, {"SEK", m.sek},
                       {"RCSTATUS", m.rcstatus}, {"RCLAN", m.rclan}, {"JMBG", m.jmbg},
                       {"LOVNAK", m.lovnak}, {"ADRESA", m.adresa}},
                      m.deleted});
    ASSERT_NO_FATAL_FAILURE(appendRows("VIVUZ.DBF", rows));
    db::closeAll();
    INDEKSI();
    boxes->calls.clear();
  }

  // Writes `bytes` over the stored value of `field` in record `recno` of a table of the data
  // folder, behind the engine's back (a value damaged on disk).
  void overwriteField(const std::string& table, const std::string& field, long recno, const std::string& bytes) {
    std::vector<vivuz::db::FieldDef> fields;
    ASSERT_TRUE(vivuz::db::readStructure(file(table), fields));
    long offset = 1, recordLen = 1;
    bool seen = false;
    for (const auto& f : fields) {
      if (f.name == field) seen = true;
      if (!seen) offset += f.len;
      recordLen += f.len;
    }
    ASSERT_TRUE(seen) << field;
    std::string content = readBytes(file(table));
    const long header = static_cast<unsigned char>(content[8]) | static_cast<unsigned char>(content[9]) << 8;
    content.replace(static_cast<std::size_t>(header + (recno - 1) * recordLen + offset), bytes.size(), bytes);
    std::ofstream(file(table), std::ios::binary | std::ios::trunc) << content;
  }

  std::filesystem::path report() const { return program / "TXT" / "VIVUZ_lista_podruznica.txt"; }
  std::string reportText() const { return vivuz::fromCp1250(readBytes(report())); }

  // POD + SEK of every row of VIVUZ.DBF in record order ("*" before a row marked deleted).
  std::vector<std::string> codesOnDisk() {
    using namespace vivuz;
    std::vector<std::string> out;
    db::OpenOptions o;
    o.alias = "CHECK";
    o.mode = db::OpenMode::Shared;
    o.readOnly = true;
    int before = db::selected();
    db::Result r = db::use("VIVUZ.DBF", o);
    EXPECT_TRUE(r.isOk()) << r.message;
    if (!r) return out;
    db::WorkArea* a = db::current();
    bool hide = db::hideDeleted();
    db::setHideDeleted(false);
    for (a->goTop(); !a->eof(); a->skip(1))
      out.push_back((a->deleted() ? "*" : "") + a->getC("POD") + a->getC("SEK"));
    db::setHideDeleted(hide);
    db::closeArea("CHECK");
    db::select(before);
    return out;
  }

  std::filesystem::path program;
  std::vector<std::string> viewed;  // titles of the viewer windows shown
  vivuz::ScopedScriptedPrinter printed;
};
