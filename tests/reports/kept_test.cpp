// The routines the fee reports keep though nothing calls them: the copies of the member list's
// remark, the older member list and the older list of fee debtors, line by line as written.
#include <gtest/gtest.h>

#include <functional>

#include "reports/kept.h"
#include "tests/reports/fixture.h"

using namespace vivuz;
using vivuz::reports::Hunter;
using vivuz::reports::ReportFile;

namespace {

// The lines `write` puts into a report file of its own, without their two-blank margin.
std::vector<std::string> written(const std::function<void(ReportFile&)>& write) {
  // The file is written through a real ReportFile and read back from disk, so the expectations
  // cover the bytes that reach the file and not only the strings handed over.
  ReportFile f("t.txt");
  write(f);
  // Closing comes before the reading below, so that everything written is on disk by then.
  EXPECT_TRUE(f.close());
  std::vector<std::string> out;
  // The report is stored in code page 1250, while the expected texts are UTF-8 literals. Without
  // the conversion, names such as PETROVIĆ would not compare equal.
  for (const std::string& l : linesAfterBreaks(fromCp1250(readBytes(f.path())))) {
    // The margin is checked before it is cut off, so the expected lists can leave it out and a
    // line that lacks it still fails. Each line needs at least these two bytes, because substr(2)
    // throws on a shorter one.
    EXPECT_EQ(l.substr(0, 2), "  ") << l;
    out.push_back(l.substr(2));
  }
  return out;
}

// The older member list's rule, one group of "=" under each column of the row.
const std::string kColumnRule =
    "=== ==== ============================== ============= ====== ============================== "
    "================ ========== ";

// Pads the texts to the widths of the columns they print in: 30 for name and address, 13 and 6 for
// the two fixed numbers. The card number and the status are taken as given, so a caller can pass
// an empty one.
Hunter hunter(std::string karton, std::string ime, std::string adresa, std::string rcstatus = "1",
              Date rclan = Date::fromYmd(2001, 3, 1)) {
  Hunter h;
  h.karton = std::move(karton);
  h.ime = padR(ime, 30);
  h.adresa = padR(adresa, 30);
  h.jmbg = padR("0101970710011", 13);
  h.lovnak = padR("000123", 6);
  h.rcstatus = std::move(rcstatus);
  h.rclan = rclan;
  return h;
}

}  // namespace

// Adds nothing to the shared fixture. It gives these tests a suite name of their own, which TEST_F
// takes from the class.
class KeptRoutinesTest : public ReportsTest {};

TEST(FeeReportsRemark, BothCopiesGiveTheMemberListsSixteenCharacters) {
  // Each remark is 16 characters wide, the third one through its two leading blanks. A blank,
  // unknown or empty status gives 16 blanks, so the date after the remark stays in its column.
  const std::pair<const char*, const char*> cases[] = {
      {"1", "Redovan clan od:"}, {"2", "Pocasni clan od:"}, {"3", "  Pripravnik od:"},
      {" ", "                "}, {"9", "                "}, {"", "                "},
  };
  for (const auto& [status, remark] : cases) {
    Hunter h;
    h.rcstatus = status;
    EXPECT_EQ(reports::fee_payment::LOVAC_STATUS(h), remark) << "'" << status << "'";
    EXPECT_EQ(reports::fee_statement::LOVAC_STATUS(h), remark) << "'" << status << "'";
  }
}

// The firm and the town are centred in the 120 characters of the column rule, and an odd blank
// goes to the right: 15 characters leave 105, which become 52 before and 53 after.
TEST_F(KeptRoutinesTest, OlderMemberListHeadingBeginsWithTheDateAndCentresTheFirm) {
  EXPECT_EQ(written([](ReportFile& f) { reports::fee_statement::STAMP_NASLOV(f, "SVE PODRUŽNICE", "SVE SEKCIJE"); }),
            (std::vector<std::string>{
                "15.12.2026",
                space(52) + "LOVAČKO DRUŠTVO" + space(53),
                space(56) + "BEOGRAD" + space(57),
                " ",
                space(27) + "MATIČNA EVIDENCIJA ČLANOVA LOVAČKOG UDRUŽENJA",
                space(36) + "R E G I S T A R  L O V A C A",
                space(32) + "SPISKOVI PO PODRUŽNICAMA I SEKCIJAMA",
                " ",
                "Podruznica: SVE PODRUŽNICE",
                "Sekcija:    SVE SEKCIJE",
                " ",
                kColumnRule,
                "Rb. E.k." + space(9) + "Prezime i ime" + space(13) + "J.M.B.G." + space(3) + "L.karta" + space(12) +
                    "Adresa" + space(22) + "Primedba" + space(11),
                kColumnRule,
                " ",
            }));
}

TEST_F(KeptRoutinesTest, OlderMemberListRowIsTheMemberListsRow) {
  // The row routine takes the remark ready-made, so it is fetched first from a hunter of whom only
  // the status 3 matters.
  const std::string status = reports::fee_statement::LOVAC_STATUS(hunter("", "", "", "3"));
  // The row number has three places: 7 is set to the right, and 1000 does not fit and becomes
  // asterisks. The empty date of the second hunter keeps its two dots and its ten places, so both
  // rows are equally long.
  EXPECT_EQ(written([&](ReportFile& f) {
              reports::fee_statement::STAMP_LOVCA(f, 7, "Redovan clan od:",
                                                  hunter("0012", "PETROVIĆ JOVAN", "Kneza Miloša 5"));
              reports::fee_statement::STAMP_LOVCA(f, 1000, status, hunter("0013", "ŠARIĆ MILAN", "", "3", Date()));
            }),
            (std::vector<std::string>{
                "  7 0012 PETROVIĆ JOVAN" + space(16) + " 0101970710011 000123 Kneza Miloša 5" + space(16) +
                    " Redovan clan od: 01.03.2001 ",
                "*** 0013 ŠARIĆ MILAN" + space(19) + " 0101970710011 000123 " + space(30) +
                    "   Pripravnik od:   .  .     ",
            }));
}

TEST_F(KeptRoutinesTest, OlderMemberListEndsWithTheRuleOfColumnsAndTheSignature) {
  std::vector<std::string> expected = {" ",
                                       kColumnRule,
                                       space(53) + "PREDSEDNIK",
                                       space(49) + "LOVACKOG UDRUZENJA",
                                       space(31) + "M.P.",
                                       " ",
                                       space(45) + std::string(26, '_')};
  // Seven lines stand in the list already, so it grows to 7 + 82 = 89 lines. Each added line is a
  // single blank after the margin, not an empty string.
  expected.resize(expected.size() + 82, " ");
  EXPECT_EQ(written([](ReportFile& f) { reports::fee_statement::STAMP_KRAJ(f); }), expected);
}

TEST_F(KeptRoutinesTest, OlderDebtorsHeadingNamesBranchSectionAndYear) {
  // The names arrive padded to 15 and keep their trailing blanks in the file. The year is passed
  // as text and printed unchanged.
  EXPECT_EQ(written([](ReportFile& f) {
              reports::fee_statement::NS_NASLOV(f, padR("SREM", 15), padR("RUMA", 15), "0022");
            }),
            (std::vector<std::string>{
                space(17) + "S P I S A K  D U Ž N I K A  Č L A N A R I N E",
                " ",
                "Podružnica: SREM           ",
                "Sekcija:    RUMA           ",
                "Godina:     0022",
                " ",
                std::string(80, '='),
                "Rbr" + space(10) + "Prezime i ime" + space(22) + "Adresa" + space(21) + "Iznos",
                std::string(80, '='),
            }));
}

TEST_F(KeptRoutinesTest, OlderDebtorsLineHoldsNumberNameAddressAndAmount) {
  struct Case {
    long RB;
    const char* ime;
    const char* adresa;
    long long cents;
    std::string line;
  };
  // The columns are 4, 30, 28 and 15 wide with one blank between them, 80 in all. Amounts are in
  // cents, so 150010 prints as 1500.10. The last amount would need 17 characters with its point
  // and decimals, two more than its column has.
  const Case cases[] = {
      {3, "ANTIĆ ANA", "Kneza Miloša 5", 150010,
       "   3 ANTIĆ ANA" + space(21) + " Kneza Miloša 5" + space(14) + "         1500.10"},
      {4, "ŽIVKOVIĆ PETAR", "Bulevar kralja Aleksandra 73A", 0,  // the address cut to 28
       "   4 ŽIVKOVIĆ PETAR" + space(16) + " Bulevar kralja Aleksandra 73" + "            0.00"},
      {10000, "ZEC ŽARKO", "", 1'000'000'000'000'000LL,  // neither fits: asterisks
       "**** ZEC ŽARKO" + space(21) + " " + space(28) + " " + std::string(15, '*')},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> lines =
        written([&](ReportFile& f) { reports::fee_statement::NS_LOVCA(f, c.RB, hunter("0001", c.ime, c.adresa), c.cents); });
    EXPECT_EQ(lines, std::vector<std::string>{c.line}) << c.ime;
    // The count is asserted before lines[0] is used, since an empty list has no first line.
    ASSERT_EQ(lines.size(), 1u);
    // The width is counted in characters. A letter such as Ć takes two bytes in UTF-8, so size()
    // would give more than 80.
    EXPECT_EQ(charLen(lines[0]), 80u) << c.ime;
  }
}

TEST_F(KeptRoutinesTest, OlderDebtorsEndCountsAndTotals) {
  // Both endings go into one file, which shows that each call writes its own rule and total line.
  // With no debtors the line is still written, with 0 and 0.00. The widths 4 + 61 + 15 make up the
  // 80 of the rule.
  EXPECT_EQ(written([](ReportFile& f) {
              reports::fee_statement::NS_KRAJ(f, 12, 1234567);
              reports::fee_statement::NS_KRAJ(f, 0, 0);
            }),
            (std::vector<std::string>{
                std::string(80, '='),
                "  12" + space(61) + "       12345.67",
                std::string(80, '='),
                "   0" + space(61) + "           0.00",
            }));
}
