// The user log and the working time at logout.
#include <sys/resource.h>

#include <QPlainTextEdit>

#include <csignal>
#include <sstream>

#include "builtin_fixture.h"
#include "platform/base/codepage.h"
#include "platform/base/files.h"
#include "support/workstation.h"
#include "ui/help.h"
#include "users/dnevnik.h"
#include "users/prijava.h"

using namespace builtin;

namespace {

// Builds the expected head of a log, including the log's own path, in the code page of the file.
// The tests use its size as the offset where the event lines begin.
std::string header(const fs::path& log) {
  const std::string rule = "  " + std::string(57, '-') + "\r\n";
  return toCp1250("\r\n" + rule + "  IZVEŠTAJ O RADU PROGRAMA\r\n  " + log.string() + "\r\n" + rule);
}

}  // namespace

// Names are padded to 15 characters and followed by one more space. The second name has letters
// outside ASCII, so it lines up only if the padding counts code page characters and not UTF-8
// bytes.
TEST_F(BuiltInUsers, LogGetsItsHeaderOnceThenOneLinePerEvent) {
  KORISNIKIME = "Kvirt          ";
  ASSERT_TRUE(USERLOGFAJL("<"));
  setFixedClock(DateTime{Date::fromYmd(2026, 3, 15), 17, 5, 0});
  KORISNIKIME = "Đorđe          ";
  ASSERT_TRUE(USERLOGFAJL());  // no mark: a logout
  const std::string program = AppName();
  EXPECT_EQ(readBytes(log()), header(log()) +
                                  toCp1250("  14.03.2026 - 08:00:00 - Kvirt           " + program + " <\r\n"
                                           "  15.03.2026 - 17:05:00 - Đorđe           " + program + " >\r\n"));
  // An empty log (left by a failed first write) gets the header with its line.
  fs::remove(log());
  // Whether the header is written depends on the log being empty, not on its being absent.
  std::ofstream(log()).close();
  ASSERT_TRUE(USERLOGFAJL(">"));
  EXPECT_EQ(readBytes(log()).substr(0, header(log()).size()), header(log()));
}

TEST_F(BuiltInUsers, TwoWorkstationsAppendingAtOnceLoseNoLine) {
  constexpr int kLines = 200;
  // Each child writes under its own 15-letter name, so every line can be traced to its writer. The
  // fixed clock is inherited through the fork, which makes the start of all lines the same.
  auto codes = inChildren(2, [](int i) {
    KORISNIKIME = i == 0 ? "AAAAAAAAAAAAAAA" : "BBBBBBBBBBBBBBB";
    for (int n = 0; n < kLines; ++n)
      if (!USERLOGFAJL(n % 2 ? ">" : "<")) return 1;
    return 0;
  });
  ASSERT_EQ(codes, (std::vector<int>{0, 0}));
  const std::string bytes = readBytes(log());
  // One header must stand at the front although both children may find the log missing. A second
  // header further down would not pass the loop below.
  ASSERT_EQ(bytes.substr(0, header(log()).size()), header(log()));
  std::istringstream in(bytes.substr(header(log()).size()));
  std::string line;
  int a = 0, b = 0, bad = 0;
  const std::string tail = " " + AppName() + " ";
  while (std::getline(in, line)) {
    ASSERT_FALSE(line.empty());
    ASSERT_EQ(line.back(), '\r') << line;
    line.pop_back();
    const std::string start = "  14.03.2026 - 08:00:00 - ";
    const std::string who = line.substr(start.size(), 15);
    // A whole line has the known start, 15 characters of name, the program name between spaces and
    // a single mark. Two lines mixed into each other would differ in length or in one of these
    // parts.
    const bool whole = line.rfind(start, 0) == 0 && line.size() == start.size() + 15 + tail.size() + 1 &&
                       line.substr(start.size() + 15, tail.size()) == tail;
    if (!whole) ++bad;
    else if (who == "AAAAAAAAAAAAAAA") ++a;
    else if (who == "BBBBBBBBBBBBBBB") ++b;
    else ++bad;
  }
  EXPECT_EQ(bad, 0);
  EXPECT_EQ(a, kLines);
  EXPECT_EQ(b, kLines);
}

TEST_F(BuiltInUsers, LineThatDoesNotFitOnTheDiskLeavesNothingOfItself) {
  KORISNIKIME = "Kvirt          ";
  ASSERT_TRUE(USERLOGFAJL("<"));
  const std::string before = readBytes(log());
  // A child whose files may not grow by a whole line: as a full disk would refuse it.
  auto codes = inChildren(1, [&](int) {
    // By default this signal ends the process. Ignored, it lets the write beyond the limit fail
    // with an error that USERLOGFAJL can report.
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim {};
    // Ten bytes of room let the beginning of the line reach the file, so the log stays unchanged
    // only if that part is taken back. The limit is set in a child because an ordinary process
    // cannot raise its hard limit again.
    lim.rlim_cur = lim.rlim_max = before.size() + 10;
    if (::setrlimit(RLIMIT_FSIZE, &lim) != 0) return 2;
    // Exit code 0 stands for the expected refusal, and 1 means the line was reported as written.
    return USERLOGFAJL(">") ? 1 : 0;
  });
  ASSERT_EQ(codes, std::vector<int>{0});
  EXPECT_EQ(readBytes(log()), before);
}

TEST_F(BuiltInUsers, LogoutShowsTheWorkingTime) {
  USER_CREATE();
  struct Case {
    DateTime login, logout;
    std::string minutes;
  };
  // The minutes come from dates and times together. 08:00:00 to 09:30:30 is 5430 seconds, or 90.50
  // minutes; 23:50 to 00:10 the next day is 20.00; two full days are 2 * 1440 = 2880.00.
  const Case cases[] = {
      {{Date::fromYmd(2026, 3, 14), 8, 0, 0}, {Date::fromYmd(2026, 3, 14), 9, 30, 30}, "90.50"},
      {{Date::fromYmd(2026, 3, 14), 23, 50, 0}, {Date::fromYmd(2026, 3, 15), 0, 10, 0}, "20.00"},
      {{Date::fromYmd(2026, 3, 14), 12, 0, 0}, {Date::fromYmd(2026, 3, 16), 12, 0, 0}, "2880.00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.minutes);
    boxes->calls.clear();
    setFixedClock(c.login);
    // The login sets KORISNIK, which the logout below is given, and records the starting time that
    // the box shows.
    ASSERT_TRUE(PROVERI_PASSWORD("Kvirt", kPassword2));
    setFixedClock(c.logout);
    USER_ISPIS(KORISNIK);
    ASSERT_EQ(boxes->count("message"), 1);
    const auto box = boxes->of("message")[0];
    EXPECT_EQ(box.title, "Vlasnik Programa              ");
    char expected[200];
    std::snprintf(expected, sizeof expected,
                  "Na datum %s\nradili ste od: %02d:%02d:%02d    \nradili ste do: %02d:%02d:%02d    \n"
                  "Ukupno minuta: %s",
                  c.login.date.str().c_str(), c.login.hour, c.login.minute, c.login.second, c.logout.hour,
                  c.logout.minute, c.logout.second, c.minutes.c_str());
    EXPECT_EQ(box.text, expected);
  }
  // The logout wrote only its time into the row, and a ">" line into the log.
  EXPECT_EQ(text(2, "VREME2_"), "12:00:00    ");
  // The last case logged in on the 14th and out on the 16th, so the 14th here shows that the
  // logout left the login date alone.
  EXPECT_EQ(std::get<Date>(field(2, "DATUML_")), Date::fromYmd(2026, 3, 14));
  const std::string logText = fromCp1250(readBytes(log()));
  EXPECT_NE(logText.find("  16.03.2026 - 12:00:00 - Kvirt           " + AppName() + " >\r\n"), std::string::npos);
}

TEST_F(BuiltInUsers, LogoutWithoutAUserOrWithTheTableBusyWritesNothing) {
  USER_CREATE();
  const std::string table = readBytes(cfg());
  USER_ISPIS(0);
  ASSERT_EQ(boxes->count("error"), 1);
  EXPECT_EQ(boxes->of("error")[0].text, "Administracija iskljucena");
  EXPECT_EQ(boxes->of("error")[0].title, "STOP");

  // The other workstation holds the user table, so the logout cannot store its time. It asks for
  // another try and gives up without a log line.
  OtherWorkstation other(dir.path(), cfg().string());
  ASSERT_TRUE(other.ready());
  boxes->calls.clear();
  USER_ISPIS(2);
  ASSERT_EQ(boxes->calls.size(), 1u);
  EXPECT_EQ(boxes->calls[0].text, "PONOVI POKUŠAJ ISPISA");
  EXPECT_EQ(boxes->calls[0].title, "MREŽA");
  other.leave();
  EXPECT_EQ(readBytes(cfg()), table);
  EXPECT_FALSE(fs::exists(log()));
}

TEST_F(BuiltInUsers, LogoutEndsTheProgramAfterTheBookkeeping) {
  ASSERT_TRUE(writeMarker(data / "zeri"));
  ASSERT_TRUE(LOGIN_DIREDUDO());  // account 1 through the marker: no login line
  // An open table of the program's own makes the closing of the tables at exit visible.
  ASSERT_TRUE(db::createTable("PROBA.DBF", {{"X", 'C', 2, 0}}));
  ASSERT_TRUE(db::use("PROBA.DBF"));
  EXPECT_FALSE(LOGOUT_DIREDUDO());
  EXPECT_EQ(db::current(), nullptr);  // the exit procedure closed the tables
  const std::string logText = fromCp1250(readBytes(log()));
  EXPECT_EQ(logText.find(" <\r\n"), std::string::npos);
  // Account 1 appears in the log as "Full", not under the User ID from its row.
  EXPECT_NE(logText.find(" - Full " + AppName() + " >\r\n"), std::string::npos);
  ASSERT_EQ(boxes->count("message"), 1);
  EXPECT_EQ(boxes->of("message")[0].title, "Programer                     ");
}

TEST_F(BuiltInUsers, ShowingAndErasingTheLogNeedAuthorityTwo) {
  KORISNIKIME = "Kvirt          ";
  ASSERT_TRUE(USERLOGFAJL("<"));
  std::string shown;
  setViewerHook([&](TextViewer& v) {
    shown = v.editor()->toPlainText().toStdString();
    v.reject();
  });
  KORISNIK = 3;
  KORISNIKSTATUS = "3";
  USERLOGFAJL_PROCITAJ();
  EXPECT_EQ(shown, "");
  ASSERT_EQ(boxes->count("error"), 1);
  EXPECT_EQ(boxes->of("error")[0].text, "NEMATE OVLASCENJE 02");
  // Only the status changes and KORISNIK stays 3, so the right comes from the status and not from
  // the account number.
  KORISNIKSTATUS = "2";
  USERLOGFAJL_PROCITAJ();
  EXPECT_NE(shown.find("IZVEŠTAJ O RADU PROGRAMA"), std::string::npos);

  // Answered No: nothing is erased and no authority is asked.
  boxes->calls.clear();
  // The scripted answers are 0 for No and 1 for Yes. The question comes before the check of
  // authority, so a No from a user without the right raises no error.
  boxes->answers = {0};
  KORISNIKSTATUS = "3";
  USERLOGFAJL_OBRISI();
  ASSERT_EQ(boxes->calls.size(), 1u);
  EXPECT_EQ(boxes->calls[0].kind, "question");
  EXPECT_EQ(boxes->calls[0].text, "Brisanje liste prijava za rad sa programom");
  EXPECT_EQ(boxes->calls[0].title, "BRISANJE");
  // Yes without the authority: refused, the log stays.
  boxes->answers = {1};
  USERLOGFAJL_OBRISI();
  EXPECT_TRUE(fs::exists(log()));
  EXPECT_EQ(boxes->of("error").back().text, "NEMATE OVLASCENJE 02");
  // Yes with it: erased; the next line makes it again with its header.
  boxes->calls.clear();
  boxes->answers = {1};
  // Status 1 passes as well as 2, so a lower number means more authority.
  KORISNIKSTATUS = "1";
  USERLOGFAJL_OBRISI();
  EXPECT_FALSE(fs::exists(log()));
  ASSERT_EQ(boxes->count("message"), 1);
  EXPECT_EQ(boxes->of("message")[0].text, "Lista prijava za rad sa programom je obrisana");
  EXPECT_EQ(boxes->of("message")[0].title, "OBRISANO");
  ASSERT_TRUE(USERLOGFAJL("<"));
  EXPECT_EQ(readBytes(log()).substr(0, header(log()).size()), header(log()));
}

// Blanks around the time are ignored, missing seconds count as zero and an empty text gives 0. The
// last second of a day is 23 * 3600 + 59 * 60 + 59 = 86399.
TEST(TimeToSec, SecondsSinceMidnight) {
  EXPECT_EQ(TIMETOSEC("00:00:00"), 0);
  EXPECT_EQ(TIMETOSEC("09:30:30    "), 9 * 3600 + 30 * 60 + 30);
  EXPECT_EQ(TIMETOSEC(" 23:59:59"), 86399);
  EXPECT_EQ(TIMETOSEC("10:15"), 10 * 3600 + 15 * 60);
  EXPECT_EQ(TIMETOSEC(""), 0);
}
