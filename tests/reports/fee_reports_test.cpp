// The fee-payment report (all hunters and debtors) and the fee statement: their files byte for
// byte, the sums of the statement, a year without fee rows on a large register, tables held on
// another workstation, and the three buttons of the hunters sub-window.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <random>
#include <thread>

#include "platform/base/files.h"
#include "platform/base/numbers.h"
#include "reports/fees.h"
#include "reports/reports.h"
#include "shell/podmeni.h"
#include "support/workstation.h"
#include "testing/base/scripted_services.h"
#include "testing/gui/driver.h"
#include "tests/reports/fixture.h"

namespace fs = std::filesystem;
using namespace vivuz;
using vivuz::gui::test::Driver;
using vivuz::gui::test::Window;

namespace {

struct FeeRow {
  std::string karton, godina;
  double irata = 0, iirata = 0, akcije = 0, poeni = 0, ostalo = 0;
  std::string lovnak;
  bool deleted = false;
};

// Section 01/01: a hunter who paid instalment I in one row and II in another row of the year,
// one who paid only II, one without a row in the year; section 01/02: one who paid all;
// section 02/03: one whose full row is marked deleted and who has paid I in another row, one
// who paid all, and a hunter marked deleted. Rows of other years besides (FINANS_CR's sample
// row of card 0001 among them).
const std::vector<Member> kSociety = {
    {"0001", "ANTIĆ ANA", "01", "01", "1", Date::fromYmd(2001, 3, 1), "", "", "Kneza Miloša 5"},
    {"0002", "ŠARIĆ MILAN", "01", "01", "1", Date::fromYmd(2001, 3, 1), "", "", "Takovska 1"},
    {"0003", "ČOLIĆ MARKO", "01", "01", "1", Date::fromYmd(2001, 3, 1), "", "", ""},
    {"0004", "ĐURIĆ ĐORĐE", "01", "02", "1", Date::fromYmd(2001, 3, 1), "", "", "Vojvode Stepe 200"},
    {"0005", "ŽIVKOVIĆ PETAR", "02", "03", "1", Date::fromYmd(2001, 3, 1), "", "", "Bulevar kralja Aleksandra 73A"},
    {"0006", "ZEC ŽARKO", "02", "03", "1", Date::fromYmd(2001, 3, 1), "", "", "Sokobanjska 3"},
    {"0007", "OBRISANI LOVAC", "02", "03", "1", Date::fromYmd(2001, 3, 1), "", "", "", true},
};
const std::vector<FeeRow> kFees = {
    {"0001", "2025", 1500.10, 0, 0, 0, 0, "LK-0001-A"},
    {"0002", "2025", 0, 2000, 0, 0, 0, "LK-0002"},
    {"0005", "2025", 1000, 1000, 0, 0, 0, "STARI", true},
    {"0001", "2025", 0, 1500.20, 300, 0, 0, "LK-0001-B"},
    {"0003", "2024", 999, 999, 0, 0, 0, "LK-0003"},
    {"0004", "2025", 1000, 1000, 0, 50.5, 0.3, "123456"},
    {"0005", "2025", 1000, 0, 0, 0, 0, "LK-0005"},
    {"0006", "2025", 1200, 1200, 0.1, 0.2, 0, "LK-0006"},
    {"0007", "2025", 5000, 5000, 0, 0, 0, "LK-0007"},
    {"0006", "2026", 7, 0, 0, 0, 0, "LK-0006"},
};

const fs::path kGoldenDir = fs::path(VIVUZ_SOURCE_DIR) / "tests/reports/golden";

// A ScriptedServices that lets a test look around at the moment the in-use notice shows.
class WatchedServices : public ScriptedServices {
 public:
  std::function<void()> atNotice;
  void tableInUse(const std::string& table) override {
    if (atNotice) atNotice();
    ScriptedServices::tableInUse(table);
  }
};

// The amounts of a statement line: the numbers in the 12-character columns from column 36 on
// (after the two-blank margin).
std::vector<long long> amountsOf(const std::string& line, int count) {
  std::vector<long long> out;
  for (int i = 0; i < count; ++i) {
    const std::string field = subStr(line, 2 + 35 + 1 + i * 13, 12);
    out.push_back(std::llround(val(field) * 100));
  }
  return out;
}

}  // namespace

class FeeReportsTest : public ReportsTest {
 protected:
  // The hunters, then these fee rows appended to FINANS.DBF, and the indexes built anew.
  void tables(const std::vector<Member>& members, const std::vector<FeeRow>& rows) {
    ReportsTest::tables(members);
    std::vector<TableRow> fees;
    for (const FeeRow& r : rows)
      fees.push_back({{{"KARTON", r.karton}, {"GODINA", r.godina}, {"IRATA", r.irata},
                       {"IIRATA", r.iirata}, {"AKCIJE", r.akcije}, {"POENI", r.poeni},
                       {"OSTALO", r.ostalo}, {"LOVNAK", r.lovnak}},
                      r.deleted});
    ASSERT_NO_FATAL_FAILURE(appendRows("FINANS.DBF", fees));
    db::closeAll();
    INDEKSI();
    boxes->calls.clear();
  }

  fs::path paymentFile() const { return program / "TXT" / "VIVUZ_lista_podruznica_finansijski_izvestaj.txt"; }
  fs::path statementFile() const { return program / "TXT" / "VIVUZ_finansijski_izvestaj.txt"; }

  void expectGolden(const fs::path& got, const std::string& golden) {
    const fs::path want = kGoldenDir / golden;
    const std::string bytes = readBytes(got), expected = readBytes(want);
    ASSERT_FALSE(expected.empty()) << want;
    if (bytes != expected) {
      std::ofstream(dir.path() / golden, std::ios::binary) << bytes;
      ADD_FAILURE() << "differs from " << want << "; diff " << want << " " << dir.path() / golden;
    }
  }
};

TEST_F(FeeReportsTest, BothModesAndTheStatementAreTheGoldenFilesWhateverTheHidingOfDeletedRows) {
  for (bool hide : {false, true}) {
    SCOPED_TRACE(hide ? "deleted rows hidden" : "deleted rows shown");
    tables(kSociety, kFees);
    db::setHideDeleted(hide);
    ASSERT_TRUE(reports::writeFeePayment({"00", "00"}, "2025", true));
    expectGolden(paymentFile(), "fee_payment_all_2025.txt");
    ASSERT_TRUE(reports::writeFeePayment({"00", "00"}, "2025", false));
    expectGolden(paymentFile(), "fee_payment_debtors_2025.txt");
    ASSERT_TRUE(reports::writeFeeStatement({"00", "00"}, "2025"));
    expectGolden(statementFile(), "fee_statement_2025.txt");
    EXPECT_TRUE(boxes->calls.empty());
    EXPECT_EQ(db::current(), nullptr);  // nothing left open
    // The card-number order of the fee table was built anew from every row.
    EXPECT_TRUE(db::checkIndex(file("F_KARTON.NTX"), file("FINANS.DBF")));
  }
}

TEST_F(FeeReportsTest, YearAndCodesChooseTheHeadingAndTheRows) {
  struct Case {
    std::string typedYear, year;
    reports::Codes codes;
    bool svi;
    std::vector<std::string> heading;  // lines 11 to 13 of the fee-payment report
    std::vector<std::string> marks;    // the marks of the rows, in order
  };
  const Case cases[] = {
      {"2025", "2025", {"00", "00"}, true,
       {"Podružnica: SVE PODRUŽNICE", "Sekcija:    SVE SEKCIJE", "Godina:     2025"},
       {"1+2", "=+2", "=+=", "1+2", "1+2", "1+="}},
      {"25", "0025", {"00", "00"}, false,
       {"Podružnica: SVE PODRUŽNICE", "Sekcija:    SVE SEKCIJE", "Godina:     0025"},
       {"=+=", "=+=", "=+=", "=+=", "=+=", "=+="}},
      {"AB", "0000", {"02", "00"}, true,
       {"Podružnica: MLADENOVAC     ", "Sekcija:    SVE SEKCIJE", "Godina:     0000"}, {"=+=", "=+="}},
      {"2025", "2025", {"01", "01"}, false,
       {"Podružnica: CENTAR         ", "Sekcija:    CENTAR         ", "Godina:     2025"}, {"=+2", "=+="}},
  };
  tables(kSociety, kFees);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typedYear);
    EXPECT_EQ(reports::yearFromAnswer(c.typedYear), c.year);
    ASSERT_TRUE(reports::writeFeePayment(c.codes, c.year, c.svi));
    const auto lines = linesAfterBreaks(fromCp1250(readBytes(paymentFile())));
    ASSERT_GT(lines.size(), 14u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(lines[10 + i], "  " + c.heading[i]);
    std::vector<std::string> marks;
    for (const auto& l : lines)
      if (charLen(l) == 86 && l[2] != '=' && l[2] != '-' && l.substr(2, 3) != "Rbr") marks.push_back(right(l, 3));
    EXPECT_EQ(marks, c.marks);
  }
}

TEST_F(FeeReportsTest, StatementSumsAgreeToTheCentWithTheStoredRows) {
  // Many hunters over a few branches and sections, with amounts in odd cents spread over
  // several rows of a card, deleted rows and other years.
  std::vector<Member> members;
  std::vector<FeeRow> rows;
  std::mt19937 rng(7);
  long long stored = 0;  // the year's money, in cents, of the listed hunters
  for (int i = 1; i <= 300; ++i) {
    const std::string card = strZero(i, 4);
    members.push_back({card, "LOVAC " + card, strZero(1 + i % 3, 2), strZero(1 + i % 4, 2)});
    const int n = static_cast<int>(rng() % 4);
    for (int k = 0; k < n; ++k) {
      FeeRow r;
      r.karton = card;
      r.godina = rng() % 5 ? "2025" : "2024";
      long long c[5];
      for (long long& x : c) x = rng() % 3 ? static_cast<long long>(rng() % 100000) : 0;
      r.irata = static_cast<double>(c[0]) / 100;
      r.iirata = static_cast<double>(c[1]) / 100;
      r.akcije = static_cast<double>(c[2]) / 100;
      r.poeni = static_cast<double>(c[3]) / 100;
      r.ostalo = static_cast<double>(c[4]) / 100;
      r.deleted = rng() % 7 == 0;
      if (r.godina == "2025" && !r.deleted) stored += c[0] + c[1] + c[2] + c[3] + c[4];
      rows.push_back(r);
    }
  }
  tables(members, rows);
  ASSERT_TRUE(reports::writeFeeStatement({"00", "00"}, "2025"));
  const auto lines = linesAfterBreaks(fromCp1250(readBytes(statementFile())));

  using Six = std::vector<long long>;
  auto add = [](Six& to, const Six& what) {
    for (std::size_t i = 0; i < 6; ++i) to[i] += what[i];
  };
  Six section(6), branch(6), sectionsOfBranch(6), branches(6), saldo;
  int rowsSeen = 0, sectionLines = 0, branchLines = 0;
  for (const auto& l : lines) {
    if (charLen(l) == 131 && l[2] != '=' && l[2] != '-' && l.substr(2, 3) != "Rb.") {  // a hunter's row
      Six a = amountsOf(l, 6);
      EXPECT_EQ(a[5], a[0] + a[1] + a[2] + a[3] + a[4]) << l;
      add(section, a);
      ++rowsSeen;
    } else if (l.rfind("        Z B I R  Z A  S E K C I J U:", 0) == 0) {
      EXPECT_EQ(amountsOf(l, 6), section) << l;
      add(sectionsOfBranch, section);
      section = Six(6);
      ++sectionLines;
    } else if (l.rfind("  Z B I R  Z A  P O D R U Ž N I C U:", 0) == 0) {
      EXPECT_EQ(amountsOf(l, 6), sectionsOfBranch) << l;
      add(branches, sectionsOfBranch);
      sectionsOfBranch = Six(6);
      ++branchLines;
    } else if (l.rfind("                          S A L D O:", 0) == 0) {
      saldo = amountsOf(l, 6);
    }
  }
  EXPECT_EQ(rowsSeen, 300);
  EXPECT_EQ(sectionLines, 12);
  EXPECT_EQ(branchLines, 3);
  ASSERT_EQ(saldo.size(), 6u);
  EXPECT_EQ(saldo, branches);
  EXPECT_EQ(saldo[5], saldo[0] + saldo[1] + saldo[2] + saldo[3] + saldo[4]);
  EXPECT_EQ(saldo[5], stored);
}

TEST_F(FeeReportsTest, YearWithoutFeeRowsOnALargeRegisterFinishesWithinItsBound) {
  // 20,000 hunters and 60,000 fee rows, none of the year asked for. Reading the fees is one
  // pass over the fee table whatever the year; a seek per hunter under a year filter would walk
  // the rest of the table for each hunter and take many minutes. The run is made in a child
  // process, so a run that has not ended within the bound is stopped and the test fails
  // instead of hanging the suite.
  const long hunters = 20000;
  {
    ReportsTest::tables({});
    std::vector<TableRow> hunterRows, feeRows;
    for (long i = 1; i <= hunters; ++i) {
      const std::string card = strZero(static_cast<double>(i % 10000), 4);
      hunterRows.push_back({{{"KARTON", card},
                             {"IME", "LOVAC " + std::to_string(i)},
                             {"POD", strZero(static_cast<double>(1 + i % 30), 2)},
                             {"SEK", strZero(static_cast<double>(1 + i % 10), 2)}}});
      for (int y = 0; y < 3; ++y)
        feeRows.push_back({{{"KARTON", card}, {"GODINA", std::to_string(2023 + y)}, {"IRATA", 500.0}}});
    }
    ASSERT_NO_FATAL_FAILURE(appendRows("VIVUZ.DBF", hunterRows));
    ASSERT_NO_FATAL_FAILURE(appendRows("FINANS.DBF", feeRows));
    db::closeAll();
    INDEKSI();
  }
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const bool written = reports::writeFeePayment({"00", "00"}, "2022", false).has_value();
    ::_exit(written ? 0 : 1);
  }
  int status = 0;
  bool ended = false;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!(ended = ::waitpid(child, &status, WNOHANG) == child) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (!ended) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    FAIL() << "the report for a year without fee rows did not end within its bound";
  }
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // Every hunter is a debtor of that year, with nothing paid.
  long debtors = 0;
  const auto lines = linesAfterBreaks(fromCp1250(readBytes(paymentFile())));
  for (const auto& l : lines)
    if (charLen(l) == 86 && right(l, 19) == "           0.00 =+=") ++debtors;
  EXPECT_EQ(debtors, hunters);
}

TEST_F(FeeReportsTest, FeeTableHeldElsewhereTouchesNothing) {
  std::vector<Member> members = kSociety;
  members.push_back({"0008", "BABIĆ IVAN", "00", "11"});  // a run would repair these codes
  tables(members, kFees);
  const std::string hunters = readBytes(file("VIVUZ.DBF")), order = readBytes(file("F_KARTON.NTX"));
  OtherWorkstation other(dir.path(), "FINANS.DBF", false);
  ASSERT_TRUE(other.ready());
  for (bool statement : {false, true}) {
    SCOPED_TRACE(statement ? "statement" : "fee payment");
    boxes->calls.clear();
    EXPECT_FALSE(statement ? reports::writeFeeStatement({"00", "00"}, "2025")
                           : reports::writeFeePayment({"00", "00"}, "2025", true));
    ASSERT_EQ(boxes->count("net"), 1);
    EXPECT_EQ(boxes->of("net")[0].text, "");
    EXPECT_EQ(boxes->calls.size(), 1u);
    EXPECT_FALSE(fs::exists(paymentFile()));
    EXPECT_FALSE(fs::exists(statementFile()));
    EXPECT_EQ(readBytes(file("VIVUZ.DBF")), hunters);  // nothing repaired
    EXPECT_EQ(readBytes(file("F_KARTON.NTX")), order);
    EXPECT_EQ(db::current(), nullptr);
  }
}

TEST_F(FeeReportsTest, HuntersTableHeldElsewhereLetsTheFeeTableGoBeforeTheNotice) {
  tables(kSociety, kFees);
  WatchedServices watched;
  installServices(&watched);
  bool feesFree = false;
  watched.atNotice = [&] {
    OtherWorkstation peer(dir.path(), "FINANS.DBF", true);
    feesFree = peer.ready();
  };
  {
    OtherWorkstation other(dir.path(), "VIVUZ.DBF", false);
    EXPECT_TRUE(other.ready());
    EXPECT_FALSE(reports::writeFeeStatement({"00", "00"}, "2025"));
  }
  installServices(&*boxes);
  EXPECT_EQ(watched.count("net"), 1);
  EXPECT_TRUE(feesFree);
  EXPECT_FALSE(fs::exists(statementFile()));
  EXPECT_EQ(db::current(), nullptr);
  EXPECT_EQ(db::area("FINANS"), nullptr);
}

TEST_F(FeeReportsTest, WhileAReportIsShownAnotherWorkstationCanHoldEitherTable) {
  tables(kSociety, kFees);
  std::vector<std::string> held;
  setViewerHook([&](TextViewer& v) {
    for (const char* table : {"FINANS.DBF", "VIVUZ.DBF"}) {
      OtherWorkstation peer(dir.path(), table, true);
      if (peer.ready()) held.push_back(table);
    }
    v.reject();
  });
  STAMPA = "NE";
  for (bool statement : {true, false}) {
    SCOPED_TRACE(statement ? "statement" : "fee payment");
    held.clear();
    auto f = statement ? reports::writeFeeStatement({"00", "00"}, "2025")
                       : reports::writeFeePayment({"00", "00"}, "2025", false);
    ASSERT_TRUE(f);
    reports::printOrShow(*f, {});
    EXPECT_EQ(held, (std::vector<std::string>{"FINANS.DBF", "VIVUZ.DBF"}));
  }
}

TEST_F(FeeReportsTest, HuntersSubWindowButtonsRunTheReportsToTheScreenAndThePrinter) {
  tables(kSociety, kFees);
  struct Case {
    std::string button, codeTitle, viewer, defaultYear, yearHelp;
    PrintJob job;
  };
  const std::string hint = "Upisati podatak i kliknutu na OK ili na ENTER ili EXIT";
  const Case cases[] = {
      {"Uplaćena godišnja članarina", "Podružnica + Sekcija", "VIVUZ_lista_podruznica_finansijski_izvestaj.txt",
       "2022", reports::feeYearHelpText(), {paymentFile().string(), 90, 1, "", "", 4, 2, 10}},
      {"Dužnici godišnje članarine", "Podružnica + Sekcija", "VIVUZ_lista_podruznica_finansijski_izvestaj.txt",
       "2022", reports::feeYearHelpText(), {paymentFile().string(), 90, 1, "", "", 4, 2, 10}},
      {"Evidencija Članarina", "Podruznica + Sekcija", "VIVUZ_finansijski_izvestaj.txt", "2000", hint,
       {statementFile().string(), 45, 2, "", "", 4, 2, 10}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    boxes->calls.clear();
    boxes->answers = {1, 2, 0};  // the screen, the printer, then cancel
    printed->jobs.clear();
    setViewerHook({});
    std::vector<std::string> shownYears, viewers;
    Driver driver;
    auto oneRun = [&](const std::string& code, bool help) {
      driver.onWindow(c.codeTitle, [code](Window& w) {
        w.type(0, code);
        w.key(gui::key::Enter);
      });
      driver.onWindow("Kalendarska Godina", [&, help](Window& w) {
        shownYears.push_back(w.getText(0));
        if (help) w.press("HELP");
        w.type(0, "2025");
        w.key(gui::key::Enter);
      });
    };
    driver.onWindow("Vivuz Registar", [&](Window& w) {
      w.press("REGISTAR LOVACA;ON-OFF");
      oneRun("0000", true);
      driver.onWindow(c.viewer, [&](Window& v) {
        viewers.push_back(v.title());
        v.close();
      });
      oneRun("01", false);
      EXPECT_TRUE(w.press(c.button));
      w.press("Izlaz");
    });
    VIVUZ_MENI();
    EXPECT_TRUE(driver.finished()) << driver.report();
    EXPECT_EQ(viewers, std::vector<std::string>{c.viewer});
    EXPECT_EQ(shownYears, (std::vector<std::string>{c.defaultYear, c.defaultYear}));
    ASSERT_EQ(boxes->count("alert"), 3);
    ASSERT_EQ(boxes->count("message"), 1);
    EXPECT_EQ(boxes->of("message")[0].title, "HELP");
    EXPECT_EQ(boxes->of("message")[0].text, c.yearHelp);
    if (c.yearHelp != hint) {
      // Twelve lines joined by CR LF, the last a single blank with no break after it.
      const auto lines = linesAfterBreaks("\r\n" + c.yearHelp);
      ASSERT_EQ(lines.size(), 12u);
      EXPECT_EQ(lines[1], "Evidencija članarine može se dobiti za zadatu ");
      EXPECT_EQ(lines[3], "koja postoji, i u kojoj je lovcima upisivana");
      EXPECT_EQ(lines[11], " ");
    }
    ASSERT_EQ(printed->jobs.size(), 1u);
    const PrintJob& j = printed->jobs[0];
    EXPECT_EQ(j.file, c.job.file);
    EXPECT_EQ((std::vector<int>{j.first, j.second, j.third, j.fourth, j.fifth}),
              (std::vector<int>{c.job.first, c.job.second, c.job.third, c.job.fourth, c.job.fifth}));
    EXPECT_EQ(j.text1 + j.text2, "");
    // The printed run asked for branch 01 only.
    const auto lines = linesAfterBreaks(fromCp1250(readBytes(c.job.file)));
    EXPECT_EQ(lines[c.button == "Evidencija Članarina" ? 8 : 10], "  Podružnica: CENTAR         ");
  }
  EXPECT_EQ(hheellpp, "");
}

TEST_F(FeeReportsTest, FeeTableThatCannotBeReadIsNamedAndNothingIsWritten) {
  struct Case {
    std::string what;
    std::function<void()> spoil;
    std::vector<std::string> named;  // in the error box
  };
  const Case cases[] = {
      {"missing", [this] { ASSERT_TRUE(eraseFile(file("FINANS.DBF"))); }, {"FINANS.DBF"}},
      {"letters in an amount of a row of the year",
       // IRATA of record 3 (card 0002, 2025)
       [this] { overwriteField("FINANS.DBF", "IRATA", 3, "         12AB.0"); },
       {"FINANS.DBF", "zapis 3"}},
  };
  std::vector<Member> members = kSociety;
  members.push_back({"0008", "BABIĆ IVAN", "00", "11"});  // a run would repair these codes
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    tables(members, kFees);
    c.spoil();
    const std::string hunters = readBytes(file("VIVUZ.DBF"));
    fs::remove_all(program / "TXT");
    EXPECT_FALSE(reports::writeFeeStatement({"00", "00"}, "2025"));
    ASSERT_EQ(boxes->count("error"), 1);
    EXPECT_EQ(boxes->calls.size(), 1u);
    for (const auto& n : c.named) EXPECT_NE(boxes->of("error")[0].text.find(n), std::string::npos) << boxes->of("error")[0].text;
    EXPECT_FALSE(fs::exists(statementFile()));
    EXPECT_EQ(readBytes(file("VIVUZ.DBF")), hunters);
    EXPECT_EQ(db::current(), nullptr);
  }
}

TEST(FeeAmounts, PrintAsTheNumberFormatWouldPrintTheSameCents) {
  const long long cents[] = {0, 1, 5, 10, 99, 100, 150010, -1, -5, -150020, 99999999999, 100000000000,
                             999999999999999, -9999999999, -10000000000, 123456789012345678};
  for (long long c : cents)
    for (int width : {12, 15}) {
      SCOPED_TRACE(std::to_string(c) + " in " + std::to_string(width));
      EXPECT_EQ(reports::amount(c, width), str(static_cast<double>(c) / 100.0, width, 2));
    }
}
