// The report run as the user meets it: the output question, the prompt, the worker, and again;
// the output to the viewer or the printer; what a run does when it cannot write its file.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/base/codepage.h"
#include "reports/reports.h"
#include "shell/podmeni.h"
#include "testing/gui/driver.h"
#include "tests/reports/fixture.h"

namespace fs = std::filesystem;
using namespace vivuz;
using vivuz::gui::test::Driver;
using vivuz::gui::test::Window;

namespace {

const std::vector<Member> kFew = {
    {"0001", "PETROVIĆ PETAR", "01", "01"},
    {"0002", "JOVANOVIĆ JOVAN", "00", "02"},
};

void answerPrompt(Driver& d, const std::string& typed) {
  d.onWindow("Podružnica + Sekcija", [typed](Window& w) {
    if (typed.empty()) {
      w.pressId("CANCEL");
    } else {
      w.type(0, typed);
      w.key(gui::key::Enter);
    }
  });
}

}  // namespace

class ReportRunTest : public ReportsTest {
 protected:
  // With the test driver the viewer is a window like the others: it is answered in turn.
  void viewerThroughDriver(Driver& d) {
    setViewerHook({});
    d.onWindow("VIVUZ_lista_podruznica.txt", [this](Window& w) {
      viewed.push_back(w.title());
      w.close();
    });
  }
};

TEST_F(ReportRunTest, OutputQuestionPromptAndWorkerRoundUntilCancelled) {
  struct Case {
    std::string what;
    std::vector<int> alerts;           // answers to the output question: 1 screen, 2 printer, 0 cancel
    std::vector<std::string> prompts;  // typed codes, "" cancels
    int views, prints, questions;
  };
  const Case cases[] = {
      {"cancel at once", {0}, {}, 0, 0, 1},
      {"screen, then cancel", {1, 0}, {"0000"}, 1, 0, 2},
      {"printer, then cancel", {2, 0}, {"0101"}, 0, 1, 2},
      {"the prompt cancelled ends the report", {1}, {""}, 0, 0, 1},
      {"printer, screen, then the close box", {2, 1, 0}, {"00", "01"}, 1, 1, 3},
  };
  tables(kFew);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    boxes->calls.clear();
    boxes->answers = c.alerts;
    printed->jobs.clear();
    viewed.clear();
    fs::remove_all(program / "TXT");
    Driver driver;
    for (std::size_t i = 0; i < c.prompts.size(); ++i) {
      answerPrompt(driver, c.prompts[i]);
      if (!c.prompts[i].empty() && c.alerts[i] == 1) viewerThroughDriver(driver);
    }
    VIVUZ_LISTA_PODRUZNICA();
    EXPECT_TRUE(driver.finished()) << driver.report();
    EXPECT_EQ(static_cast<int>(viewed.size()), c.views);
    EXPECT_EQ(static_cast<int>(printed->jobs.size()), c.prints);
    ASSERT_EQ(boxes->count("alert"), c.questions);
    for (const auto& q : boxes->of("alert")) EXPECT_EQ(q.title, "Evidencija po podružnicama:");
    EXPECT_EQ(fs::exists(report()), c.views + c.prints > 0);
    EXPECT_EQ(boxes->count("error"), 0);
  }
  EXPECT_EQ(hheellpp, "");
}

TEST_F(ReportRunTest, PrinterOnlyWhenStampaIsExactlyDA) {
  struct Case {
    std::string stampa;
    bool printer;
  };
  const Case cases[] = {{"DA", true}, {"da", false}, {"DA ", false}, {"NE", false}, {"", false}};
  tables(kFew);
  auto file = reports::writeMemberList({"00", "00"});
  ASSERT_TRUE(file);
  for (const auto& c : cases) {
    SCOPED_TRACE("\"" + c.stampa + "\"");
    printed->jobs.clear();
    viewed.clear();
    STAMPA = c.stampa;
    reports::printOrShow(*file, {30, 2, 6, 125});
    if (c.printer) {
      ASSERT_EQ(printed->jobs.size(), 1u);
      const PrintJob& j = printed->jobs[0];
      EXPECT_EQ(j.file, report().string());
      EXPECT_EQ((std::vector<int>{j.first, j.second, j.third, j.fourth, j.fifth}), (std::vector<int>{30, 2, 6, 2, 10}));
      EXPECT_EQ(j.text1 + j.text2, "");
      EXPECT_TRUE(j.landscape());
      EXPECT_TRUE(viewed.empty());
    } else {
      EXPECT_TRUE(printed->jobs.empty());
      EXPECT_EQ(viewed, std::vector<std::string>{"VIVUZ_lista_podruznica.txt"});
      // The viewer's window was sized for 125 columns (LIST.INI rests on the full size after).
    }
  }
  // A printer that fails says so, naming the printer and the file.
  STAMPA = "DA";
  printed->outcome = {PrintOutcome::Failed, "Štampač X nije odštampao fajl " + report().string() + "."};
  reports::printOrShow(*file, {30, 2, 6, 125});
  ASSERT_EQ(boxes->count("error"), 1);
  EXPECT_EQ(boxes->of("error")[0].text, printed->outcome.message);
  // A print dialog cancelled prints nothing and says nothing.
  printed->outcome = {PrintOutcome::Cancelled, {}};
  reports::printOrShow(*file, {30, 2, 6, 125});
  EXPECT_EQ(boxes->count("error"), 1);
}

TEST_F(ReportRunTest, FileThatCannotBeWrittenIsNamedAndNothingOldIsShown) {
  tables(kFew);
  fs::create_directories(program / "TXT");
  std::ofstream(report(), std::ios::binary) << "\r\n  OLD REPORT";
  P_NAZIV = "LOVAČKO DRUŠTVO ☃";  // a character code page 1250 cannot hold
  boxes->answers = {1, 0};
  Driver driver;
  answerPrompt(driver, "0000");
  VIVUZ_LISTA_PODRUZNICA();
  EXPECT_TRUE(driver.finished()) << driver.report();
  ASSERT_EQ(boxes->count("error"), 1);
  EXPECT_NE(boxes->of("error")[0].text.find(report().string()), std::string::npos) << boxes->of("error")[0].text;
  EXPECT_TRUE(viewed.empty());
  EXPECT_TRUE(printed->jobs.empty());
}

TEST_F(ReportRunTest, DamagedValueStopsTheRunNamingTheFileAndRecord) {
  tables({{"0001", "PETROVIĆ PETAR"}, {"0002", "JOVANOVIĆ JOVAN"}, {"0003", "ILIĆ ILIJA"}});
  // Letters in the date the status was obtained of the third hunter.
  overwriteField("VIVUZ.DBF", "RCLAN", 3, "20AB0101");

  EXPECT_FALSE(reports::writeMemberList({"00", "00"}));
  ASSERT_EQ(boxes->count("error"), 1);
  const std::string text = boxes->of("error")[0].text;
  EXPECT_NE(text.find("VIVUZ.DBF"), std::string::npos) << text;
  EXPECT_NE(text.find("zapis 3"), std::string::npos) << text;
  EXPECT_FALSE(fs::exists(report()));
  EXPECT_EQ(db::current(), nullptr);
}

TEST_F(ReportRunTest, HuntersSubWindowRunsTheListToTheScreenAndThePrinter) {
  tables(kFew);
  boxes->answers = {1, 2, 0};
  Driver driver;
  driver.onWindow("Vivuz Registar", [&](Window& w) {
    w.press("REGISTAR LOVACA;ON-OFF");
    answerPrompt(driver, "0000");
    viewerThroughDriver(driver);
    answerPrompt(driver, "01");
    EXPECT_TRUE(w.press("Spiskovi po podružnicama"));
    w.press("Izlaz");
  });
  VIVUZ_MENI();
  EXPECT_TRUE(driver.finished()) << driver.report();
  EXPECT_EQ(viewed, std::vector<std::string>{"VIVUZ_lista_podruznica.txt"});
  ASSERT_EQ(printed->jobs.size(), 1u);
  EXPECT_EQ(printed->jobs[0].file, report().string());
}
