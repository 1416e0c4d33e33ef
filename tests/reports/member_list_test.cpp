// The member list: its file byte for byte, the codes it lists, the repair of invalid codes in
// the hunters table, and a table held on another workstation.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "platform/base/codepage.h"
#include "platform/base/files.h"
#include "reports/reports.h"
#include "support/workstation.h"
#include "tests/reports/fixture.h"

namespace fs = std::filesystem;
using namespace vivuz;
using vivuz::reports::Codes;

namespace {

// Branch 01 ends with section 03 and branch 02 begins with section 03; invalid codes; a hunter
// marked deleted; an empty date; names that code page 1250 orders unlike UTF-8 (Š Ž Ć Č Đ);
// two hunters of one name whose card numbers run against their record order.
std::vector<Member> society() {
  using D = Date;
  return {
      {"0001", "ŠARIĆ MILAN", "01", "01", "1", D::fromYmd(2001, 3, 1), "0101970710011", "000123", "Kneza Miloša 5"},
      {"0002", "ŽIVKOVIĆ PETAR", "01", "01", "2", D::fromYmd(1999, 6, 15), "1203965710022", "000124", "Takovska 1"},
      {"0003", "ĆIRIĆ JOVAN", "01", "03", "3", D::fromYmd(2020, 2, 2), "", "000125", "Vojvode Stepe 200"},
      {"0004", "ČOLIĆ MARKO", "01", "01", "1", D(), "2302980710033", "", "Bulevar kralja Aleksandra 73"},
      {"0005", "ĐURIĆ ĐORĐE", "02", "03", " ", D::fromYmd(2010, 10, 10), "", "000127", ""},
      {"0006", "ANTIĆ STEVAN", "00", "02", "1", D::fromYmd(2005, 5, 5)},
      {"0007", "ZEC ŽARKO", "31", "00", "2", D::fromYmd(2006, 6, 6)},
      {"0008", "BABIĆ IVAN", "  ", "11", "3", D::fromYmd(2007, 7, 7)},
      {"0009", "OBRISANI LOVAC", "45", "01", "1", D::fromYmd(2008, 8, 8), "", "", "", true},
      {"0010", "NIKOLIĆ NIKOLA", "06", "08", "9", D::fromYmd(2011, 11, 11), "", "000130", "Sokobanjska 3"},
      {"0011", "ĆOSIĆ ANA", "02", "03", "1", D::fromYmd(2012, 12, 12)},
      {"0020", "MARKOVIĆ MARKO", "02", "05", "1", D::fromYmd(2013, 1, 13)},
      {"0019", "MARKOVIĆ MARKO", "02", "05", "1", D::fromYmd(2014, 1, 14)},
      {"0012", "GAVRIĆ GAVRA", "-1", "-3", "1", D::fromYmd(2015, 1, 15)},
  };
}

const fs::path kGolden = fs::path(VIVUZ_SOURCE_DIR) / "tests/reports/golden/member_list_0000.txt";

// The card numbers of the hunters' rows, in the order written.
std::vector<std::string> cardsListed(const std::vector<std::string>& lines) {
  static const std::regex row(R"(^  [ 0-9*]{3} (\d{4}) .*)");
  std::vector<std::string> out;
  std::smatch m;
  for (const auto& l : lines)
    if (charLen(l) == 122 && std::regex_match(l, m, row)) out.push_back(m[1]);
  return out;
}

}  // namespace

class MemberListTest : public ReportsTest {};

TEST_F(MemberListTest, ListOfAllBranchesIsTheGoldenFileWhateverTheHidingOfDeletedRows) {
  const std::string golden = readBytes(kGolden);
  ASSERT_FALSE(golden.empty()) << kGolden;
  for (bool hide : {false, true}) {
    SCOPED_TRACE(hide ? "deleted rows hidden" : "deleted rows shown");
    tables(society());
    db::setHideDeleted(hide);
    auto file = reports::writeMemberList({"00", "00"});
    ASSERT_TRUE(file);
    EXPECT_EQ(*file, report());
    const std::string got = readBytes(report());
    if (got != golden) {
      std::ofstream(dir.path() / "got.txt", std::ios::binary) << got;
      ADD_FAILURE() << "differs from " << kGolden << "; diff " << kGolden << " " << dir.path() / "got.txt";
    }
    EXPECT_TRUE(boxes->calls.empty());
    // The invalid codes are "01" in the table now; the deleted row is left as it was.
    EXPECT_EQ(codesOnDisk(), (std::vector<std::string>{"0101", "0101", "0103", "0101", "0203", "0102", "0101",
                                                       "0101", "*4501", "0608", "0203", "0205", "0205", "0101"}));
  }
}

TEST_F(MemberListTest, CodesChooseTheHeadingNamesAndTheHunters) {
  struct Case {
    std::string answer, branch, section;
    std::vector<std::string> cards;
  };
  const std::vector<std::string> all = {"0008", "0012", "0007", "0001", "0002", "0004", "0006", "0003",
                                        "0011", "0005", "0020", "0019", "0010"};
  const std::string sve = "SVE PODRUŽNICE", sveS = "SVE SEKCIJE";
  const Case cases[] = {
      {"0000", sve, sveS, all},
      {"00", sve, sveS, all},
      {"0012", sve, sveS, all},  // all branches take all sections
      {"AB", sve, sveS, all},    // no number: all
      {"06", "SOPOT          ", sveS, {"0010"}},
      {"6", "SOPOT          ", sveS, {"0010"}},
      {"0608", "SOPOT          ", "0608           ", {"0010"}},
      {"02", "MLADENOVAC     ", sveS, {"0011", "0005", "0020", "0019"}},
      {"0203", "MLADENOVAC     ", "0203           ", {"0011", "0005"}},
      {"4502", "CENTAR         ", "PALILULA       ", {"0006"}},  // branch out of range: 01
      {"0111", "CENTAR         ", "CENTAR         ", {"0008", "0012", "0007", "0001", "0002", "0004"}},
      {"-1", "CENTAR         ", sveS, {"0008", "0012", "0007", "0001", "0002", "0004", "0006", "0003"}},
      {"01-5", "CENTAR         ", "CENTAR         ", {"0008", "0012", "0007", "0001", "0002", "0004"}},
      {"0603", "SOPOT          ", "RALJA          ", {}},  // nobody there
  };
  tables(society());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    ASSERT_TRUE(reports::writeMemberList(reports::codesFromAnswer(c.answer)));
    const auto lines = linesAfterBreaks(reportText());
    ASSERT_GE(lines.size(), 16u + 89u);
    EXPECT_EQ(lines[9], "  Podruznica: " + c.branch);
    EXPECT_EQ(lines[10], "  Sekcija:    " + c.section);
    EXPECT_EQ(cardsListed(lines), c.cards);
    if (c.cards.empty()) {
      EXPECT_EQ(lines.size(), 16u + 89u);  // the heading and the closing block
    }
  }
}

TEST_F(MemberListTest, RepairLeavesTheBranchOrderTrueAndAChangeOfARepairedHuntersBranchWorks) {
  tables(society());
  ASSERT_TRUE(reports::writeMemberList({"06", "00"}));  // whatever is asked, every row is repaired
  EXPECT_TRUE(db::checkIndex(file("L_SEK.NTX"), file("VIVUZ.DBF")));

  // The hunter card's way: the register's area with its three orders, the row locked.
  db::OpenOptions shared;
  shared.mode = db::OpenMode::Shared;
  ASSERT_TRUE(db::use("VIVUZ.DBF", shared));
  db::WorkArea* a = db::current();
  for (const char* ntx : {"L_IME.NTX", "L_SEK.NTX", "L_KARTON.NTX"}) ASSERT_TRUE(a->orderListAdd(file(ntx)));
  ASSERT_TRUE(a->setOrder("L_SEK"));
  ASSERT_TRUE(a->seek("0102"));
  EXPECT_EQ(a->getC("KARTON"), "0006");  // was 00/02
  ASSERT_TRUE(a->rlock());
  db::Result r = a->put("POD", std::string("05"));
  EXPECT_TRUE(r) << r.message;
  a->unlock();
  EXPECT_TRUE(a->lastResult()) << a->lastResult().message;
  ASSERT_TRUE(a->seek("0502"));
  EXPECT_EQ(a->getC("KARTON"), "0006");
  db::closeAll();
  EXPECT_TRUE(db::checkIndex(file("L_SEK.NTX"), file("VIVUZ.DBF")));

  // A table without invalid codes is not written again, nor its order rebuilt.
  const std::string table = readBytes(file("VIVUZ.DBF")), order = readBytes(file("L_SEK.NTX"));
  ASSERT_TRUE(reports::writeMemberList({"00", "00"}));
  EXPECT_EQ(readBytes(file("VIVUZ.DBF")), table);
  EXPECT_EQ(readBytes(file("L_SEK.NTX")), order);
}

TEST_F(MemberListTest, HuntersTableHeldElsewhereTouchesNothing) {
  tables(society());
  const std::string table = readBytes(file("VIVUZ.DBF"));
  OtherWorkstation other(dir.path(), "VIVUZ.DBF", false);
  ASSERT_TRUE(other.ready());
  EXPECT_FALSE(reports::writeMemberList({"00", "00"}));
  ASSERT_EQ(boxes->count("net"), 1);
  EXPECT_EQ(boxes->of("net")[0].text, "");
  EXPECT_EQ(boxes->calls.size(), 1u);
  EXPECT_FALSE(fs::exists(report()));
  EXPECT_EQ(readBytes(file("VIVUZ.DBF")), table);  // nothing repaired
  EXPECT_EQ(db::current(), nullptr);               // nothing left open here
}

TEST_F(MemberListTest, NamesTheBranchesTableLacksPrintAsBlanks) {
  tables(society());
  ASSERT_TRUE(eraseFile(file("PODSEK.DBF")));
  ASSERT_TRUE(reports::writeMemberList({"06", "08"}));
  EXPECT_EQ(boxes->count("error"), 1);  // the names could not be read, and the user is told
  const auto lines = linesAfterBreaks(reportText());
  EXPECT_EQ(lines[9], "  Podruznica: " + space(15));
  EXPECT_EQ(lines[10], "  Sekcija:    " + space(15));
  EXPECT_EQ(lines[17], "  PODRUŽNICA 06 " + space(15));
  EXPECT_EQ(lines[19], "  SEKCIJA 08 " + space(15));
  EXPECT_EQ(cardsListed(lines), std::vector<std::string>{"0010"});
}
