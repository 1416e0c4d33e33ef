/*
 * Runs the start of a data folder, the table creators, the index rebuild and the reading of branch
 * names on real files, then checks what they leave on disk and what they tell the user. A test
 * typically puts the folder into some state, such as an older structure, a damaged file or a table
 * held elsewhere, calls the routine, and reopens the tables to compare rows, structures, raw bytes
 * and box texts. Recorded boxes add up over a test, so they are cleared before a later call whose
 * boxes are counted. Seeds that carry today's date follow the fixture's fixed clock.
 */
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "data/fixture.h"
#include "data/tables.h"
#include "platform/base/files.h"
#include "platform/base/text.h"
#include "support/bytes.h"
#include "support/peers.h"
#include "support/rows.h"
#include "support/workstation.h"

using namespace vivuz;
namespace fs = std::filesystem;

namespace {

// Opens a table in a new work area, runs `fn` on it and closes it again.
template <class Fn>
void withTable(const std::string& name, Fn fn, db::OpenMode mode = db::OpenMode::Shared) {
  db::OpenOptions opt;
  // The alias comes from the number of the area selected before the open: with area 1 selected it
  // is T_1001. A table opened while another area is selected thus gets a different alias from one
  // opened under that other area.
  opt.alias = "T_" + std::to_string(db::selected() + 1000);
  opt.mode = mode;
  db::Result r = db::use(name, opt);
  // ASSERT returns from this helper alone, so after a failed open `fn` does not run, the failure
  // is recorded, and the calling test goes on to its next statement.
  ASSERT_TRUE(r.isOk()) << r.message;
  db::WorkArea* a = db::current();
  fn(*a);
  // Closed by the number of the area opened above, so it does not matter which area `fn` left
  // selected. An ASSERT that fails inside `fn` leaves only the lambda, so the table is closed then
  // too.
  db::closeArea(a->number());
}

// Names come back in the order of the structure, so comparing two of these lists checks the order
// of the fields as well as their presence. A structure that cannot be read is recorded as a
// failure, but the caller still gets a list.
std::vector<std::string> fieldNames(const std::string& table) {
  std::vector<db::FieldDef> f;
  EXPECT_TRUE(db::readStructure(db::resolveTable(table), f).isOk());
  std::vector<std::string> names;
  for (const auto& d : f) names.push_back(d.name);
  return names;
}

// Gives the value of `field` for each row in the order of the index, which need not be an index on
// that field: the ordering tests walk L_IME.NTX and L_SEK.NTX but collect KARTON, because card
// numbers tell rows with equal keys apart.
std::vector<std::string> ntxKeysInOrder(const std::string& table, const std::string& ntx,
                                        const std::string& field) {
  std::vector<std::string> out;
  withTable(table, [&](db::WorkArea& a) {
    // With the index attached, goTop and skip follow its keys instead of record numbers. If it
    // cannot be attached, the lambda ends here and the caller gets an empty list.
    ASSERT_TRUE(a.orderListAdd(db::dataFolder() / ntx).isOk());
    for (a.goTop(); !a.eof(); a.skip(1)) out.push_back(a.getC(field));
  });
  return out;
}

}  // namespace

using TableSetup = DataFolderTest;

TEST_F(TableSetup, EmptyFolderGetsEveryTableWithItsSeeds) {
  VIVUZ_BAZA_PODATAKA();

  for (const char* f : {"PODSEK.DBF", "VIVUZ.DBF", "FINANS.DBF", "ORUZJE.DBF", "FINANS0.DBF",
                        "ORUZJE0.DBF", "L_KARTON.NTX", "L_IME.NTX", "L_SEK.NTX", "F_KARTON.NTX",
                        "O_KARTON.NTX"})
    EXPECT_TRUE(fileExistsNoCase(file(f))) << f;
  for (const char* f : {"pomocna.dbf", "XDAVRO.DBF", "XPODSEK.DBF"})
    EXPECT_FALSE(fileExistsNoCase(file(f))) << f;
  EXPECT_EQ(boxes->calls.size(), 2u);  // only the wait indicator on and off
  // The start must leave no work area selected, so that the code after it begins with no table of
  // the start's still in use.
  EXPECT_EQ(db::current(), nullptr);

  EXPECT_EQ(fieldNames("VIVUZ.DBF").size(), 35u);
  // The work copies have the same fields in the same order as their masters, but no rows: the
  // counts below expect 0 for both, against 1 and 2 in the masters.
  EXPECT_EQ(fieldNames("FINANS0.DBF"), fieldNames("FINANS.DBF"));
  EXPECT_EQ(fieldNames("ORUZJE0.DBF"), fieldNames("ORUZJE.DBF"));

  struct Count { const char* table; long rows; };
  for (Count c : {Count{"PODSEK.DBF", 30}, Count{"VIVUZ.DBF", 1}, Count{"FINANS.DBF", 1},
                  Count{"ORUZJE.DBF", 2}, Count{"FINANS0.DBF", 0}, Count{"ORUZJE0.DBF", 0}})
    withTable(c.table, [&](db::WorkArea& a) { EXPECT_EQ(a.lastRec(), c.rows) << c.table; });

  withTable("VIVUZ.DBF", [](db::WorkArea& a) {
    a.goTop();
    EXPECT_EQ(a.getC("KARTON"), "0001");
    EXPECT_EQ(a.getC("POD"), "01");
    EXPECT_EQ(a.getC("SEK"), "01");
    // CLAN and LISPIT are the day of the start, here the fixture's clock at 15 December 2026.
    // RODJENJE is a constant of the sample member and does not move with the clock.
    EXPECT_EQ(a.getD("CLAN").str(), "15.12.2026");
    EXPECT_EQ(a.getD("LISPIT").str(), "15.12.2026");
    EXPECT_EQ(a.getD("RODJENJE").str(), "05.10.1971");
    EXPECT_TRUE(a.getD("RCLAN").empty());
    EXPECT_EQ(allTrim(a.getC("JMBG")), "");
  });
  withTable("FINANS.DBF", [](db::WorkArea& a) {
    a.goTop();
    EXPECT_EQ(a.getC("GODINA"), "2006");
    EXPECT_EQ(a.getN("IRATA"), 500);
    EXPECT_EQ(a.getN("IIRATA"), 600);
    EXPECT_EQ(a.getN("AKCIJE"), 300);
    EXPECT_EQ(a.getN("POENI"), 0);
  });
  withTable("PODSEK.DBF", [](db::WorkArea& a) {
    // Row 30 has no built-in names, so its own number stands in for them: the branch is "30", and
    // a section is the two digits of the branch followed by the two of the section, "3001" for the
    // first and "3010" for the tenth.
    a.goTo(30);
    EXPECT_EQ(a.getC("PODB_"), "30");
    EXPECT_EQ(trim(a.getC("PODN_")), "30");
    EXPECT_EQ(trim(a.getC("SE01_")), "3001");
    EXPECT_EQ(trim(a.getC("SE10_")), "3010");
    a.goTo(3);  // one built-in section name, then the numbers
    EXPECT_EQ(trim(a.getC("PODN_")), builtInBranchNames()[2][0]);
    EXPECT_EQ(trim(a.getC("SE01_")), builtInBranchNames()[2][1]);
    EXPECT_EQ(trim(a.getC("SE02_")), "0302");
    a.goTo(1);
    // In a built-in entry the branch name is at 0 and its sections follow from 1, so [0][5] is the
    // fifth section of branch 1. That branch has five, so SE06_ is the first to fall back on a
    // number, "0106".
    EXPECT_EQ(trim(a.getC("SE05_")), builtInBranchNames()[0][5]);
    EXPECT_EQ(trim(a.getC("SE06_")), "0106");
    EXPECT_EQ(a.getN("RBR"), 0);
  });
}

TEST_F(TableSetup, BuiltInBranchNamesFitTheirFields) {
  // How many section names each built-in branch has, in row order. The fallback to numbers begins
  // right after them: the third value is 1, which is why SE02_ of row 3 holds "0302" in the test
  // above.
  const int sections[] = {5, 2, 1, 3, 4, 4, 3, 3, 1, 5, 2, 2, 2, 1};
  ASSERT_EQ(builtInBranchNames().size(), 14u);
  for (std::size_t i = 0; i < 14; ++i) {
    // One is taken off because the first string of an entry is the name of the branch itself, not
    // of a section.
    EXPECT_EQ(static_cast<int>(builtInBranchNames()[i].size()) - 1, sections[i]) << i;
    for (const auto& n : builtInBranchNames()[i]) {
      // Lengths are counted in characters, not in bytes, since letters such as Č take two bytes in
      // UTF-8 and one in the table.
      EXPECT_GE(charLen(n), 5u) << n;
      EXPECT_LE(charLen(n), 13u) << n;
      EXPECT_EQ(upper(n), n);
    }
  }
}

TEST_F(TableSetup, BranchFillersOnAnEmptyTableGiveWhatTheCreatorGives) {
  // Joins the fields of each row into one string, so that two states of the table can be compared
  // whole. RBR is the numeric field and has to be read with getN; the others are read as text.
  auto rows = [] {
    std::vector<std::string> out;
    withTable("PODSEK.DBF", [&](db::WorkArea& a) {
      for (a.goTop(); !a.eof(); a.skip(1)) {
        std::string row;
        for (const auto& f : fieldNames("PODSEK.DBF")) row += f == "RBR" ? std::to_string(a.getN(f)) : a.getC(f);
        out.push_back(row);
      }
    });
    return out;
  };
  ASSERT_TRUE(C_PODSEK(1));
  const std::vector<std::string> made = rows();
  ASSERT_EQ(made.size(), 30u);
  // With 0 the creator makes the table without rows, with 1 it fills in the thirty branches.
  // Emptying it first means that the rows compared at the end can come only from the two fillers,
  // run one after the other.
  ASSERT_TRUE(C_PODSEK(0));
  EXPECT_TRUE(rows().empty());
  ASSERT_TRUE(PUNI_POD());
  EXPECT_EQ(db::area("PODSEK"), nullptr);  // left closed
  ASSERT_TRUE(PUNI_POD1());
  EXPECT_EQ(rows(), made);
  // Making and filling the branch table on its own shows no box at all, not even the wait
  // indicator that a whole start turns on and off.
  EXPECT_TRUE(boxes->calls.empty());
}

TEST_F(TableSetup, PeerReadsTheSeedsInCodePage1250) {
  if (!havePythonDbfread()) GTEST_SKIP() << "python3-dbfread is not installed";
  VIVUZ_BAZA_PODATAKA();
  // dbfread chooses its decoding from the code page mark in the table's header, so the Ć in the
  // expected name comes out right only when that mark and the stored bytes agree. The date is
  // printed by Python in ISO form, and the 35 fields match the count in the first test.
  std::string out = runTool(
      "/usr/bin/python3 -c \"import dbfread,sys; "
      "t=dbfread.DBF(sys.argv[1]); r=list(t); print(len(r)); print(r[0]['IME']); "
      "print(r[0]['RODJENJE']); print(len(t.field_names)); "
      "p=list(dbfread.DBF(sys.argv[2])); print(p[0]['PODN_'].strip(), p[29]['SE10_'].strip())\" '" +
      file("VIVUZ.DBF").string() + "' '" + file("PODSEK.DBF").string() + "'");
  EXPECT_EQ(out, "1\nPETROVIĆ JOVAN MILAN\n1971-10-05\n35\n" + builtInBranchNames()[0][0] + " 3010\n");
}

TEST_F(TableSetup, SecondRunChangesNothingButTheIndexes) {
  VIVUZ_BAZA_PODATAKA();
  std::map<std::string, std::string> before;
  for (const auto& e : fs::directory_iterator(dir.path()))
    before[e.path().filename().string()] = readBytes(e.path());
  VIVUZ_BAZA_PODATAKA();
  std::map<std::string, std::string> after;
  for (const auto& e : fs::directory_iterator(dir.path()))
    after[e.path().filename().string()] = readBytes(e.path());
  ASSERT_EQ(before.size(), after.size());
  for (const auto& [name, content] : before) {
    // Index files are left out of the byte comparison because a start may build them anew. They
    // still count in the sizes compared above.
    if (name.ends_with(".NTX")) continue;
    // A file that vanished and was replaced by one of another name would keep the sizes equal, but
    // the lookup then gives an empty string, which differs from the content kept before.
    EXPECT_EQ(after[name], content) << name;
  }
}

TEST_F(TableSetup, OldHuntersTableIsUpgradedWithEveryRowAndItsMemo) {
  // An older structure: no EMAIL, a memo field, and a field the new one lacks.
  std::vector<db::FieldDef> old = {{"KARTON", 'C', 4, 0}, {"IME", 'C', 30, 0}, {"POD", 'C', 2, 0},
                                   {"SEK", 'C', 2, 0},    {"RODJENJE", 'D', 8, 0},
                                   {"NAPOMENA", 'M', 10, 0}, {"STARO", 'C', 5, 0}};
  ASSERT_TRUE(db::createTable(file("VIVUZ.DBF"), old).isOk());
  withTable("VIVUZ.DBF", [](db::WorkArea& a) {
    const char* names[] = {"ĐURIĆ ŽARKO", "ŠEVIĆ ČEDA", "ANTIĆ ANA"};
    for (int i = 0; i < 3; ++i)
      appendRow(a, {{{"KARTON", std::string("000") + std::to_string(i + 1)},
                     {"IME", std::string(names[i])},
                     {"POD", std::string("02")},
                     {"RODJENJE", Date::fromYmd(1960 + i, 1, 2)},
                     {"NAPOMENA", std::string("beleška ") + std::to_string(i)},
                     {"STARO", std::string("xx")}}});
    // A row marked deleted is still a row to carry over. The check after the upgrade expects three
    // records and reads this one's name at record 2, so an upgrade that dropped deleted rows would
    // fail there.
    a.goTo(2);
    a.deleteRec();
  }, db::OpenMode::Exclusive);
  ASSERT_TRUE(fileExistsNoCase(file("VIVUZ.DBT")));
  // Kept from before the start, because afterwards the same bytes are looked for under another
  // name, XDAVRO.DBT.
  std::string memoBytes = readBytes(resolveNoCase(file("VIVUZ.DBT")));

  VIVUZ_BAZA_PODATAKA();

  EXPECT_EQ(fieldNames("VIVUZ.DBF"), [] {
    std::vector<std::string> n;
    for (const auto& f : vivuzFields()) n.push_back(f.name);
    return n;
  }());
  withTable("VIVUZ.DBF", [](db::WorkArea& a) {
    ASSERT_EQ(a.lastRec(), 3);
    const char* names[] = {"ĐURIĆ ŽARKO", "ŠEVIĆ ČEDA", "ANTIĆ ANA"};
    for (long r = 1; r <= 3; ++r) {
      a.goTo(r);
      EXPECT_EQ(trim(a.getC("IME")), names[r - 1]);
      EXPECT_EQ(a.getC("KARTON"), "000" + std::to_string(r));
      // Record r was written with i = r - 1 and the year 1960 + i, so record 3 must give 1962.
      EXPECT_EQ(a.getD("RODJENJE").year(), 1959 + r);
      EXPECT_EQ(trim(a.getC("EMAIL")), "");
    }
  });
  // The copy of the table goes once its rows are carried over, but its memo file stays, byte for
  // byte, so the text of the notes is not lost with the old structure.
  EXPECT_FALSE(fileExistsNoCase(file("XDAVRO.DBF")));
  ASSERT_TRUE(fileExistsNoCase(file("XDAVRO.DBT")));
  EXPECT_EQ(readBytes(resolveNoCase(file("XDAVRO.DBT"))), memoBytes);
  // ANTIĆ ANA was added last and must come first by name, which shows that the index was built on
  // the upgraded rows. Four bytes are compared, so the cut falls before the Ć and not inside it.
  EXPECT_EQ(ntxKeysInOrder("VIVUZ.DBF", "L_IME.NTX", "IME").front().substr(0, 4), "ANTI");
  EXPECT_TRUE(boxes->of("error").empty());
}

TEST_F(TableSetup, OldBranchTableKeepsItsNamesAndGetsNoDefaults) {
  std::vector<db::FieldDef> old(podsekFields().begin(), podsekFields().end() - 1);  // no RBR
  ASSERT_TRUE(db::createTable(file("PODSEK.DBF"), old).isOk());
  withTable("PODSEK.DBF", [](db::WorkArea& a) {
    for (int i = 1; i <= 3; ++i)
      appendRow(a, {{{"PODB_", std::string("0") + std::to_string(i)},
                     {"PODN_", std::string("OGRANAK ") + std::to_string(i)},
                     {"SE01_", std::string("LUG ") + std::to_string(i)}}});
  }, db::OpenMode::Exclusive);

  VIVUZ_BAZA_PODATAKA();

  withTable("PODSEK.DBF", [](db::WorkArea& a) {
    ASSERT_TRUE(a.hasField("RBR"));
    // Three rows, not thirty: an upgraded branch table keeps the rows it had and is not filled up
    // with the built-in branches. The new RBR reads 0 in them.
    ASSERT_EQ(a.lastRec(), 3);
    a.goTo(2);
    EXPECT_EQ(trim(a.getC("PODN_")), "OGRANAK 2");
    EXPECT_EQ(trim(a.getC("SE01_")), "LUG 2");
    EXPECT_EQ(a.getN("RBR"), 0);
  });
  EXPECT_FALSE(fileExistsNoCase(file("XPODSEK.DBF")));
}

TEST_F(TableSetup, ChangedFieldsAreCarriedOverAsAUserExpects) {
  // An old structure whose postal code is a number, whose town is longer, whose card number
  // is a number and whose RBR is wider than the current one.
  std::vector<db::FieldDef> old = {{"KARTON", 'N', 4, 0}, {"IME", 'C', 30, 0}, {"POSTA", 'N', 5, 0},
                                   {"MESTO", 'C', 40, 0}, {"RBR", 'C', 6, 0},  {"CLAN", 'C', 10, 0}};
  ASSERT_TRUE(db::createTable(file("VIVUZ.DBF"), old).isOk());
  struct Row {
    double karton;
    const char* ime;
    std::optional<double> posta;  // none: never filled in
    const char* mesto;
    const char* rbr;
    const char* clan;
  };
  const std::vector<Row> rows = {
      {1, "ANTIĆ ANA", 11000, "BEOGRAD", " 12", "15.03.1990"},
      {2, "BABIĆ BOŽA", 21000, "NOVI SAD                      ", "7", ""},
      {3, "CVETIĆ CANE", std::nullopt, "SREMSKA MITROVICA", "", "19800102"},
      {4, "DUDIĆ DUŠAN", 1000, "ČAČAK", "-3", ""},
  };
  withTable("VIVUZ.DBF", [&](db::WorkArea& a) {
    for (const Row& r : rows) {
      TableRow row{{{"KARTON", r.karton}, {"IME", std::string(r.ime)}}};
      // A missing postal code is left out of the row rather than written as 0, so the old numeric
      // field stays blank. It must arrive as an empty text, not as "0".
      if (r.posta) row.values.emplace_back("POSTA", *r.posta);
      row.values.insert(row.values.end(), {{"MESTO", std::string(r.mesto)},
                                           {"RBR", std::string(r.rbr)},
                                           {"CLAN", std::string(r.clan)}});
      appendRow(a, row);
    }
  }, db::OpenMode::Exclusive);

  VIVUZ_BAZA_PODATAKA();

  EXPECT_TRUE(boxes->of("error").empty()) << boxes->of("error")[0].text;
  EXPECT_FALSE(fileExistsNoCase(file("XDAVRO.DBF")));
  // Numbers become plain text with no leading zeros: postal code 1000 gives "1000" and card 1
  // gives "1". In the other direction, " 12" gives 12 and "-3" gives -3. A date held as text is
  // accepted both as 15.03.1990 and as 19800102, which gives 02.01.1980.
  const char* posta[] = {"11000", "21000", "", "1000"};
  const char* karton[] = {"1", "2", "3", "4"};
  const double rbr[] = {12, 7, 0, -3};
  const char* clan[] = {"15.03.1990", "", "02.01.1980", ""};
  withTable("VIVUZ.DBF", [&](db::WorkArea& a) {
    ASSERT_EQ(a.lastRec(), 4);
    for (long r = 1; r <= 4; ++r) {
      a.goTo(r);
      EXPECT_EQ(trim(a.getC("POSTA")), posta[r - 1]) << r;
      EXPECT_EQ(trim(a.getC("KARTON")), karton[r - 1]) << r;
      // Both sides are trimmed because the padding differs: the old field has 40 places and the
      // new one 30. Cutting off trailing spaces is no loss, so it neither raises an error nor
      // keeps the copy.
      EXPECT_EQ(trim(a.getC("MESTO")), trim(rows[static_cast<size_t>(r - 1)].mesto)) << r;
      EXPECT_EQ(a.getN("RBR"), rbr[r - 1]) << r;
      // getN gives 0 for an empty field as well, so blank() is what shows that row 3, whose old
      // text was empty, was not turned into a real zero.
      EXPECT_EQ(a.blank("RBR"), r == 3) << r;
      EXPECT_EQ(a.getD("CLAN").empty() ? "" : a.getD("CLAN").str(), clan[r - 1]) << r;
    }
  });
}

TEST_F(TableSetup, AValueThatCannotBeCarriedKeepsTheCopyAndIsNamed) {
  // RBR holds a number the new N(4) field cannot take, and a town longer than its field.
  std::vector<db::FieldDef> old = {{"KARTON", 'C', 4, 0}, {"IME", 'C', 30, 0}, {"MESTO", 'C', 40, 0},
                                   {"RBR", 'N', 8, 0}};
  ASSERT_TRUE(db::createTable(file("VIVUZ.DBF"), old).isOk());
  withTable("VIVUZ.DBF", [](db::WorkArea& a) {
    for (int i = 1; i <= 3; ++i)
      appendRow(a, {{{"KARTON", "000" + std::to_string(i)},
                     {"IME", std::string("MARKOVIĆ MARKO")},
                     {"MESTO", std::string(i == 3 ? "BAČKA PALANKA, ULICA PALIH BORACA" : "SOMBOR")},
                     {"RBR", i == 1 ? 1234567.0 : 5.0}}});
  }, db::OpenMode::Exclusive);
  // Taken before the start so that the copy left behind can be shown to be the old table byte for
  // byte, with the two values that did not fit still in it.
  std::string before = readBytes(file("VIVUZ.DBF"));

  VIVUZ_BAZA_PODATAKA();

  ASSERT_EQ(boxes->count("error"), 1);
  const std::string text = boxes->of("error")[0].text;
  EXPECT_NE(text.find("VIVUZ.DBF"), std::string::npos) << text;
  // The box counts the rows per field and names the first record: the long town is in record 3
  // alone, and 1234567, seven digits for a field of four, in record 1 alone.
  EXPECT_NE(text.find("polje MESTO: 1 red (prvi je zapis 3)"), std::string::npos) << text;
  EXPECT_NE(text.find("polje RBR: 1 red (prvi je zapis 1)"), std::string::npos) << text;
  EXPECT_NE(text.find("XDAVRO.DBF"), std::string::npos) << text;
  EXPECT_EQ(readBytes(file("XDAVRO.DBF")), before);
  withTable("VIVUZ.DBF", [](db::WorkArea& a) {
    ASSERT_TRUE(a.hasField("EMAIL"));
    ASSERT_EQ(a.lastRec(), 3);
    a.goTo(1);
    // A number that does not fit is left blank, not shortened to a wrong number, while a text that
    // is too long keeps its beginning: 33 characters become the first 30.
    EXPECT_TRUE(a.blank("RBR"));
    a.goTo(3);
    EXPECT_EQ(a.getC("MESTO"), "BAČKA PALANKA, ULICA PALIH BOR");  // cut to its 30 characters
  });

  // The copy stays at the next starts, with nothing more to say about it.
  boxes->calls.clear();
  VIVUZ_BAZA_PODATAKA();
  EXPECT_EQ(readBytes(file("XDAVRO.DBF")), before);
  EXPECT_EQ(boxes->count("error"), 0);
}

TEST_F(TableSetup, AFailedUpgradeLeavesTheOldTableWhole) {
  std::vector<db::FieldDef> old = {{"KARTON", 'C', 4, 0}, {"IME", 'C', 30, 0}, {"POD", 'C', 2, 0}, {"SEK", 'C', 2, 0}};
  ASSERT_TRUE(db::createTable(file("VIVUZ.DBF"), old).isOk());
  withTable("VIVUZ.DBF", [](db::WorkArea& a) { appendRow(a, {{{"KARTON", std::string("0007")}}}); },
            db::OpenMode::Exclusive);
  std::string before = readBytes(file("VIVUZ.DBF"));
  fs::create_directory(file("XDAVRO.DBF"));  // the copy cannot be written

  VIVUZ_BAZA_PODATAKA();

  EXPECT_EQ(readBytes(file("VIVUZ.DBF")), before);
  ASSERT_EQ(boxes->count("error"), 1);
  const std::string text = boxes->of("error")[0].text;
  EXPECT_NE(text.find("Tabela VIVUZ.DBF nije prevedena u novu strukturu"), std::string::npos) << text;
  EXPECT_NE(text.find("Stara tabela je ostala kakva je bila."), std::string::npos) << text;
  EXPECT_EQ(text.find(".tmp"), std::string::npos) << text;  // no temporary name is shown
  // fs::remove takes away a directory only when it is empty and throws otherwise, so this also
  // shows that the failed upgrade put nothing inside it.
  fs::remove(file("XDAVRO.DBF"));
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.path())) names.insert(e.path().filename().string());
  // The exact set of names shows two things: the failed upgrade left no file of its own behind,
  // and the start still made the other tables and all five indexes.
  EXPECT_EQ(names, (std::set<std::string>{"F_KARTON.NTX", "FINANS.DBF", "FINANS0.DBF", "L_IME.NTX",
                                          "L_KARTON.NTX", "L_SEK.NTX", "O_KARTON.NTX", "ORUZJE.DBF",
                                          "ORUZJE0.DBF", "PODSEK.DBF", "VIVUZ.DBF"}));
}

TEST_F(TableSetup, MissingMasterIsMadeAndItsWorkCopyLeftAlone) {
  VIVUZ_BAZA_PODATAKA();
  eraseFile(file("FINANS.DBF"));
  std::string copy = readBytes(file("FINANS0.DBF"));
  VIVUZ_BAZA_PODATAKA();
  // Only the missing master is made again, with its one seed row; a work copy that is already
  // there must not be rewritten along with it.
  EXPECT_EQ(readBytes(file("FINANS0.DBF")), copy);
  withTable("FINANS.DBF", [](db::WorkArea& a) { EXPECT_EQ(a.lastRec(), 1); });
}

TEST_F(TableSetup, CreatorsEmptyTheirTables) {
  VIVUZ_BAZA_PODATAKA();
  withTable("FINANS.DBF", [](db::WorkArea& a) {
    // A thousand extra rows make the table much larger than its seed, so a creator that wrote over
    // the beginning without dropping the rest would show in the row count.
    for (int i = 0; i < 1000; ++i) appendRow(a, {{{"KARTON", std::string("0002")}}});
  }, db::OpenMode::Exclusive);
  withTable("VIVUZ.DBF", [](db::WorkArea&) {});  // left open by "the caller" below
  db::OpenOptions opt;
  // An open table that FINANS_CR has no business with: the creator closes the caller's areas too,
  // so a caller must open its tables again after using one.
  opt.alias = "MOJ";
  ASSERT_TRUE(db::use("ORUZJE.DBF", opt).isOk());

  EXPECT_TRUE(FINANS_CR());
  EXPECT_EQ(db::area("MOJ"), nullptr);  // every table of the caller is closed
  withTable("FINANS.DBF", [](db::WorkArea& a) {
    ASSERT_EQ(a.lastRec(), 1);
    a.goTop();
    EXPECT_EQ(a.getC("KARTON"), "0001");
    EXPECT_EQ(a.getN("OSTALO"), 0);
  });
  EXPECT_TRUE(VIVUZ_CR(0));
  withTable("VIVUZ.DBF", [](db::WorkArea& a) { EXPECT_EQ(a.lastRec(), 0); });
  EXPECT_TRUE(ORUZJE_CR());
  withTable("ORUZJE.DBF", [](db::WorkArea& a) {
    ASSERT_EQ(a.lastRec(), 2);
    for (long r = 1; r <= 2; ++r) {
      a.goTo(r);
      EXPECT_EQ(a.getC("KARTON"), "0001");
      EXPECT_EQ(a.getN("REC"), 0);
    }
  });
  EXPECT_FALSE(fileExistsNoCase(file("pomocna.dbf")));
}

TEST_F(TableSetup, TablesInUseElsewhereAreReportedAndLeftAlone) {
  VIVUZ_BAZA_PODATAKA();
  boxes->calls.clear();
  std::string feeIndex = readBytes(file("F_KARTON.NTX"));
  {
    // The table is held until the end of this block. The check after the block opens it again,
    // which could not work while the other workstation still had it.
    OtherWorkstation other(dir.path(), "FINANS.DBF");
    ASSERT_TRUE(other.ready());
    db::OpenOptions mine;
    mine.alias = "MOJA";
    ASSERT_TRUE(db::use("ORUZJE0.DBF", mine).isOk());
    // Unlike the creators, INDEKSI must leave the caller's tables and selected area as they were,
    // even when one of the tables cannot be used.
    int selectedBefore = db::selected();

    INDEKSI();

    ASSERT_EQ(boxes->count("net"), 1);
    // The rebuild gives the fee table a name for the user instead of its file name. The notice of
    // a start that cannot copy the table says FINANS.DBF, as the cases of the next test expect.
    EXPECT_EQ(boxes->of("net")[0].text, "ČLANARINE.DBF");
    EXPECT_EQ(db::selected(), selectedBefore);
    EXPECT_EQ(readBytes(file("F_KARTON.NTX")), feeIndex);  // not erased while in use
    for (const char* f : {"L_KARTON.NTX", "L_IME.NTX", "L_SEK.NTX", "O_KARTON.NTX"})
      EXPECT_TRUE(fileExistsNoCase(file(f))) << f;

    // The creator refuses to replace it as well, and says so.
    boxes->calls.clear();
    EXPECT_FALSE(FINANS_CR());
    EXPECT_EQ(boxes->count("net"), 1);
    EXPECT_FALSE(fileExistsNoCase(file("pomocna.dbf")));
  }
  withTable("FINANS.DBF", [](db::WorkArea& a) { EXPECT_EQ(a.lastRec(), 1); });

  // The branch names read shared: an exclusive holder elsewhere gives one notice, no names.
  OtherWorkstation holder(dir.path(), "PODSEK.DBF");
  ASSERT_TRUE(holder.ready());
  boxes->calls.clear();
  BranchNames empty;
  // The result is 0 here and also when the names were read, so a caller cannot tell the two apart
  // by it; the names left without a value show that nothing was read.
  EXPECT_EQ(SEKCIJE1(empty), 0);
  EXPECT_EQ(boxes->count("net"), 1);
  EXPECT_EQ(boxes->of("net")[0].text, "");
  EXPECT_FALSE(empty.PODRUZ[0].has_value());
}

TEST_F(TableSetup, EachTableThatCannotBeUsedIsToldAboutOncePerStart) {
  struct Case {
    const char* what;
    std::function<void()> arrange;  // after a first start
    const char* holdElsewhere;      // a table another workstation holds exclusively, or none
    std::string net;                // the one notice of a table in use, or none
    std::string error;              // a part of the one error box, or none
  };
  const std::vector<Case> cases = {
      {"hunters table in use", [] {}, "VIVUZ.DBF", "VIVUZ.DBF", ""},
      {"hunters table damaged",
       [this] {
         std::ofstream out(file("VIVUZ.DBF"), std::ios::binary | std::ios::trunc);
         out << "not a table";
       },
       nullptr, "", "VIVUZ.DBF je oštećena"},
      {"fee table in use while its work copy is made", [this] { eraseFile(file("FINANS0.DBF")); },
       "FINANS.DBF", "FINANS.DBF", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case begins with an empty folder, so the damage or the deleted file of the case before
    // has no effect on this one.
    for (const auto& e : fs::directory_iterator(dir.path())) fs::remove_all(e.path());
    VIVUZ_BAZA_PODATAKA();
    // Arranged after a complete first start and before the table is held, because the file to be
    // damaged, erased or held must exist first.
    c.arrange();
    // Optional because one case holds no table. It is made anew in each round and let go at the
    // round's end, before the next one empties the folder.
    std::optional<OtherWorkstation> other;
    if (c.holdElsewhere) {
      other.emplace(dir.path(), c.holdElsewhere);
      ASSERT_TRUE(other->ready());
    }
    boxes->calls.clear();

    VIVUZ_BAZA_PODATAKA();

    // One notice is expected even though several steps of a start need the same table: VIVUZ.DBF
    // alone is behind three indexes.
    ASSERT_EQ(boxes->count("net"), c.net.empty() ? 0 : 1);
    if (!c.net.empty()) {
      EXPECT_EQ(boxes->of("net")[0].text, c.net);
    }
    ASSERT_EQ(boxes->count("error"), c.error.empty() ? 0 : 1);
    if (!c.error.empty()) {
      EXPECT_NE(boxes->of("error")[0].text.find(c.error), std::string::npos) << boxes->of("error")[0].text;
    }
  }
}

TEST_F(TableSetup, AMissingTableIsMadeAgainFromTheCopyOfItsUpgrade) {
  std::vector<db::FieldDef> old = {{"KARTON", 'C', 4, 0}, {"IME", 'C', 30, 0}, {"POD", 'C', 2, 0}, {"SEK", 'C', 2, 0}};
  ASSERT_TRUE(db::createTable(file("XDAVRO.DBF"), old).isOk());
  withTable("XDAVRO.DBF", [](db::WorkArea& a) {
    for (const char* k : {"0005", "0009"}) appendRow(a, {{{"KARTON", std::string(k)}}});
  }, db::OpenMode::Exclusive);

  VIVUZ_BAZA_PODATAKA();

  withTable("VIVUZ.DBF", [](db::WorkArea& a) {
    ASSERT_TRUE(a.hasField("EMAIL"));
    // The sample member belongs to a table made from nothing. Here the rows come from the copy, in
    // its order, so 0009 is record 2.
    ASSERT_EQ(a.lastRec(), 2);  // the copy's hunters, and no sample member
    a.goTo(2);
    EXPECT_EQ(a.getC("KARTON"), "0009");
  });
  EXPECT_FALSE(fileExistsNoCase(file("XDAVRO.DBF")));
  EXPECT_TRUE(boxes->of("error").empty());
}

TEST_F(TableSetup, IndexesFollowKeyOrderWithDuplicates) {
  VIVUZ_BAZA_PODATAKA();
  withTable("VIVUZ.DBF", [](db::WorkArea& a) {
    struct Row { const char* karton; const char* ime; const char* pod; const char* sek; };
    // Together with the seed 0001 (PETROVIĆ, branch 01, section 01) these give five rows, added in
    // neither card, name nor section order, two of them with the same name.
    for (Row r : {Row{"0005", "ČOLIĆ IVAN", "03", "07"}, Row{"0003", "ANTIĆ ANA", "02", "10"},
                  Row{"0004", "ANTIĆ ANA", "03", "08"}, Row{"0002", "ŠARIĆ PERA", "03", "06"}})
      appendRow(a, {{{"KARTON", std::string(r.karton)}, {"IME", std::string(r.ime)},
                     {"POD", std::string(r.pod)}, {"SEK", std::string(r.sek)}}});
  }, db::OpenMode::Exclusive);
  // The rows were added with no index attached, so the rebuild is what brings them into the
  // indexes.
  INDEKSI();
  auto names = ntxKeysInOrder("VIVUZ.DBF", "L_IME.NTX", "KARTON");
  // Equal names stay in record order, 0003 before 0004. The rest follow the byte values of code
  // page 1250, not the alphabet: P, then Š (8A), then Č (C8), which puts ČOLIĆ last.
  EXPECT_EQ(names, (std::vector<std::string>{"0003", "0004", "0001", "0002", "0005"}));
  auto sek = ntxKeysInOrder("VIVUZ.DBF", "L_SEK.NTX", "KARTON");
  // The key is the branch followed by the section: 0101, 0210, 0306, 0307, 0308. By section alone,
  // card 0003 with section 10 would come last instead of second.
  EXPECT_EQ(sek, (std::vector<std::string>{"0001", "0003", "0002", "0005", "0004"}));
}

TEST_F(TableSetup, BranchNameArrays) {
  VIVUZ_BAZA_PODATAKA();
  // Branch 7 comes from the seventh row whatever its number field says.
  withTable("PODSEK.DBF", [](db::WorkArea& a) {
    a.goTo(7);
    putValues(a, {{"PODB_", std::string("99")}, {"PODN_", std::string("KRATKO")}});
  }, db::OpenMode::Exclusive);
  BranchNames n;
  EXPECT_EQ(SEKCIJE1(n), 0);
  // The arrays count from 0, so row 7 is PODRUZ[6]. Names keep the padding of their field, 15
  // characters: 6 letters and 9 spaces here, 2 digits and 13 spaces for branch 30.
  EXPECT_EQ(n.PODRUZ[6], std::string("KRATKO") + std::string(9, ' '));
  EXPECT_EQ(n.PODRUZ[29], "30" + std::string(13, ' '));
  EXPECT_EQ(trim(*n.S[29][9]), "3010");
  EXPECT_EQ(trim(*n.S[0][0]), builtInBranchNames()[0][1]);
  for (const auto& branch : n.S)
    for (const auto& s : branch) EXPECT_TRUE(s.has_value());

  // A branch row marked deleted moves no names of the later branches, whatever the
  // hide-deleted setting says.
  withTable("PODSEK.DBF", [](db::WorkArea& a) {
    a.goTo(5);
    a.deleteRec();
  }, db::OpenMode::Exclusive);
  for (bool hide : {false, true}) {
    db::setHideDeleted(hide);
    BranchNames d;
    SEKCIJE1(d);
    // Row 5 is the deleted one and must still fill its own place. If it were skipped, PODRUZ[5]
    // would hold KRATKO from row 7 and PODRUZ[29] would have no value.
    EXPECT_EQ(trim(*d.PODRUZ[4]), builtInBranchNames()[4][0]) << hide;
    EXPECT_EQ(trim(*d.PODRUZ[5]), builtInBranchNames()[5][0]) << hide;
    EXPECT_EQ(trim(*d.PODRUZ[29]), "30") << hide;
  }
  db::setHideDeleted(false);

  // Fewer rows: the rest stay empty; more rows: only thirty are read.
  ASSERT_TRUE(C_PODSEK(0));
  withTable("PODSEK.DBF", [](db::WorkArea& a) {
    for (int i = 0; i < 2; ++i) a.appendBlank();
  }, db::OpenMode::Exclusive);
  BranchNames few;
  SEKCIJE1(few);
  // The two rows are blank, yet their names have a value: has_value tells that a row was read, not
  // that its name was filled in.
  EXPECT_TRUE(few.PODRUZ[1].has_value());
  EXPECT_FALSE(few.PODRUZ[2].has_value());
  ASSERT_TRUE(C_PODSEK(1));
  withTable("PODSEK.DBF", [](db::WorkArea& a) { a.appendBlank(); }, db::OpenMode::Exclusive);
  BranchNames many;
  SEKCIJE1(many);
  // The table now has 31 rows. The blank last one must neither push out the thirtieth name nor be
  // written past the end of the array.
  EXPECT_EQ(trim(*many.PODRUZ[29]), "30");
}
