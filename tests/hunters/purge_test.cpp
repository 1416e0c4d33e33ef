// The purge after the register closes: what it removes and reports, the indexes afterwards,
// and a table another workstation holds.
#include <sys/stat.h>

#include <set>

#include "hunters/fixture.h"
#include "platform/base/services.h"
#include "support/workstation.h"

using namespace vivuz;

namespace {

// Runs hunters::purge() against small tables on disk and judges it by what the disk holds
// afterwards. A test lays out the data with tables(), may mark detail rows through markDeleted(),
// opens the register and then purges. Inode numbers taken beforehand show whether a table or index
// file was replaced or left in place, while rows() and cardsOnDisk() read back the surviving rows.
// What the user would see or hear is read from the calls recorded in boxes.
const std::vector<Hunter> kFour = {
    {.karton = "0004", .ime = "PETROVIĆ MARKO", .pod = "03", .sek = "02"},
    {.karton = "0002", .ime = "ANTIĆ JOVAN", .deleted = true},
    {.karton = "0003", .ime = "ILIĆ ANA", .pod = "02", .sek = "07"},
    {.karton = "0001", .ime = "ČOLIĆ PERA", .deleted = true},
};

// Returns 0 when stat fails. Writing into an existing file keeps its inode, whereas a new file
// renamed over the path brings its own.
ino_t inode(const std::filesystem::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Must run before the register opens, since it takes the table exclusively, and it closes the area
// again for later opens. A failing ASSERT leaves just this helper; the calling test goes on.
void markDeleted(const std::string& table, long recno) {
  db::OpenOptions o;
  o.mode = db::OpenMode::Exclusive;
  ASSERT_TRUE(db::use(table, o));
  ASSERT_TRUE(db::current()->goTo(recno));
  ASSERT_TRUE(db::current()->deleteRec());
  db::closeArea(db::current()->number());
}

// Gives -1 when the table cannot be opened, so a failed open is not mistaken for an empty table.
long rows(const std::string& table, bool deletedOnly = false) {
  db::OpenOptions o;
  o.alias = "ROWS";
  o.readOnly = true;
  if (!db::use(table, o)) return -1;
  long n = 0;
  db::area("ROWS")->eval([&](db::WorkArea&) { ++n; }, [&](db::WorkArea& w) { return !deletedOnly || w.deleted(); });
  db::closeArea("ROWS");
  return n;
}

}  // namespace

TEST_F(RegisterTest, ThePurgeRemovesMarkedRowsReportsThemAndRebuildsTheirIndexes) {
  tables(kFour);
  markDeleted("ORUZJE.DBF", 2);
  const ino_t hunters = inode(file("VIVUZ.DBF")), fees = inode(file("FINANS.DBF"));
  // Starts from true so that the EXPECT_FALSE after the purge shows the setting was switched off
  // on the way.
  db::setHideDeleted(true);
  openRegister();
  hunters::purge();

  // No fee message is expected, because no fee row was marked.
  EXPECT_EQ(shown("message"), (std::vector<std::string>{"UREDJENJE LOVACA:|UKLONJENO SA SPISKA OBRISANIH KARTICA: 2  ",
                                                        "UREDJENJE ORUZJA:|UKLONJENO SA SPISKA OBRISANIH KARTICA: 1  "}));
  EXPECT_EQ(boxes->count("error"), 0);
  // The box's text is 300 and its title 1, hence "tone300/1"; shown("tone") puts the title first,
  // as "1|300".
  EXPECT_EQ(boxes->calls.back().kind + boxes->calls.back().text + "/" + boxes->calls.back().title, "tone300/1");
  EXPECT_EQ(db::current(), nullptr);
  EXPECT_FALSE(db::hideDeleted());

  EXPECT_EQ(cardsOnDisk(), (std::vector<std::string>{"0004", "0003"}));
  EXPECT_EQ(rows("ORUZJE.DBF"), 1);
  EXPECT_EQ(rows("FINANS.DBF"), 1);
  // Packed tables are new files renamed into place; the fee table was not touched.
  EXPECT_NE(inode(file("VIVUZ.DBF")), hunters);
  EXPECT_EQ(inode(file("FINANS.DBF")), fees);
  std::set<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    if (e.is_regular_file()) files.insert(e.path().filename().string());
  // Comparing the whole set also catches any temporary file left behind in the data folder.
  EXPECT_EQ(files, (std::set<std::string>{"VIVUZ.DBF", "FINANS.DBF", "ORUZJE.DBF", "L_KARTON.NTX", "L_IME.NTX",
                                          "L_SEK.NTX", "F_KARTON.NTX", "O_KARTON.NTX"}));
  for (const auto& [ntx, table] : {std::pair{"L_KARTON.NTX", "VIVUZ.DBF"}, {"L_IME.NTX", "VIVUZ.DBF"},
                                   {"L_SEK.NTX", "VIVUZ.DBF"}, {"O_KARTON.NTX", "ORUZJE.DBF"},
                                   {"F_KARTON.NTX", "FINANS.DBF"}}) {
    db::Result r = db::checkIndex(file(ntx), file(table));
    EXPECT_TRUE(r.isOk()) << ntx << ": " << r.message;
  }
  // The register, opened again, finds every hunter through its three orders.
  db::WorkArea& a = openRegister();
  struct Seek {
    std::string order, key, card;
  };
  // Names are sought by their beginning, and an L_SEK key is pod followed by sek: "03" and "02"
  // give "0302".
  for (const Seek& s : {Seek{"L_IME", "PETROVIĆ", "0004"}, Seek{"L_IME", "ILIĆ", "0003"}, Seek{"L_KARTON", "0003", "0003"},
                        Seek{"L_KARTON", "0004", "0004"}, Seek{"L_SEK", "0302", "0004"}, Seek{"L_SEK", "0207", "0003"}}) {
    ASSERT_TRUE(a.setOrder(s.order));
    EXPECT_TRUE(a.seek(s.key)) << s.order << " " << s.key;
    EXPECT_EQ(a.getC("KARTON"), s.card);
  }
  ASSERT_TRUE(a.setOrder("L_KARTON"));
  // A purged hunter's key must be gone from the index too.
  EXPECT_FALSE(a.seek("0002"));
}

TEST_F(RegisterTest, WithNothingMarkedThePurgeOnlySoundsItsTone) {
  tables({{.karton = "0001", .ime = "A"}});
  const ino_t hunters = inode(file("VIVUZ.DBF")), index = inode(file("L_IME.NTX"));
  openRegister();
  hunters::purge();
  EXPECT_EQ(shown("tone"), std::vector<std::string>{"1|300"});
  EXPECT_EQ(boxes->calls.size(), 1u);
  EXPECT_EQ(inode(file("VIVUZ.DBF")), hunters);
  EXPECT_EQ(inode(file("L_IME.NTX")), index);
}

TEST_F(RegisterTest, ATableHeldElsewhereIsReportedAndLeftAloneTheOthersArePurged) {
  tables(kFour);
  markDeleted("ORUZJE.DBF", 1);
  markDeleted("FINANS.DBF", 1);
  const ino_t weapons = inode(file("ORUZJE.DBF")), weaponIndex = inode(file("O_KARTON.NTX"));
  {
    OtherWorkstation other(dir.path(), "ORUZJE.DBF", false);
    ASSERT_TRUE(other.ready());
    openRegister();
    hunters::purge();
    EXPECT_EQ(shown("error"), std::vector<std::string>{"SPISAK ORUZJA|IZVRSI REKONSTRUKCIJU PODATAKA"});
    EXPECT_EQ(shown("message"), (std::vector<std::string>{"UREDJENJE LOVACA:|UKLONJENO SA SPISKA OBRISANIH KARTICA: 2  ",
                                                          "UREDJENJE CLANARINE:|UKLONJENO SA SPISKA OBRISANIH KARTICA: 1  "}));
    EXPECT_EQ(boxes->calls.back().kind, "tone");
    EXPECT_EQ(cardsOnDisk(), (std::vector<std::string>{"0004", "0003"}));
    // The fee table held one row, the marked one, so packing leaves it empty.
    EXPECT_EQ(rows("FINANS.DBF"), 0);
  }
  // The weapons table and its index were not touched; its row waits for the next close.
  EXPECT_EQ(inode(file("ORUZJE.DBF")), weapons);
  EXPECT_EQ(inode(file("O_KARTON.NTX")), weaponIndex);
  EXPECT_EQ(rows("ORUZJE.DBF", true), 1);
  // Without this the first purge's messages would be counted again. Hunters and fees are already
  // packed, so the second purge reports weapons alone.
  boxes->calls.clear();
  openRegister();
  hunters::purge();
  EXPECT_EQ(shown("message"), std::vector<std::string>{"UREDJENJE ORUZJA:|UKLONJENO SA SPISKA OBRISANIH KARTICA: 1  "});
  EXPECT_EQ(rows("ORUZJE.DBF"), 1);
  EXPECT_TRUE(db::checkIndex(file("O_KARTON.NTX"), file("ORUZJE.DBF")).isOk());
}
