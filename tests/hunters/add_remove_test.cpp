// Adding a hunter under a new card number and removing one, through the register's buttons,
// and two workstations adding at once.
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <set>

#include "hunters/fixture.h"
#include "platform/base/numbers.h"
#include "platform/base/services.h"
#include "support/workstation.h"

using namespace vivuz;
using gui::test::Driver;
using gui::test::Window;

namespace {

const std::vector<Hunter> kThree = {
    {.karton = "0001", .ime = "PETROVIĆ MARKO"},
    {.karton = "0003", .ime = "ANTIĆ JOVAN"},
    {.karton = "0005", .ime = "ČOLIĆ PERA"},
};

// Another workstation that holds a record lock on the first hunter (as an open card does).
class CardOpenElsewhere : public OtherWorkstation {
 public:
  explicit CardOpenElsewhere(const std::filesystem::path& folder)
      : OtherWorkstation(folder, [] {
          db::OpenOptions o;
          o.mode = db::OpenMode::Shared;
          return db::use("VIVUZ.DBF", o).isOk() && db::current()->rlock(1).isOk();
        }) {}
};

}  // namespace

TEST(CardNumber, TypedTextBecomesFourDigitsOrIsRefused) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"12", "0012"}, {" 7", "0007"},  {"12AB", "0012"},      {"AB", "0000"},         {"0", "0000"},
      {"", "0000"},   {"-0", "0000"},  {"1.", "0001"},        {"9999", "9999"},       {"+5", "0005"},
      {"-5", {}},     {"1.5", {}},     {"0.5", {}},           {"12345", {}},          {"10000", {}},
  };
  for (const auto& [typed, card] : cases) EXPECT_EQ(hunters::cardNumber(typed), card) << typed;
}

TEST_F(RegisterTest, AddingPutsTheNewCardNumberInCardOrderOrSaysWhyNot) {
  struct Case {
    std::string typed;
    std::vector<std::string> rows;  // on screen afterwards
    std::string current;
    std::vector<std::string> errors;
  };
  const std::vector<std::string> byName = {"0003", "0001", "0005"};
  const Case cases[] = {
      {"12", {"0001", "0003", "0005", "0012"}, "0012", {}},
      {" 7", {"0001", "0003", "0005", "0007"}, "0007", {}},
      {"12AB", {"0001", "0003", "0005", "0012"}, "0012", {}},
      {"AB", {"0000", "0001", "0003", "0005"}, "0000", {}},
      // A duplicate: the previous hunter stays current, now in card order.
      {"5", {"0001", "0003", "0005"}, "0003", {"Nedozvoljen broj|Postoji karton broj: 0005"}},
      // Numbers no card can have are refused as typed; nothing else changes.
      {"-5", byName, "0003", {"Nedozvoljen broj|-5"}},
      {"1.5", byName, "0003", {"Nedozvoljen broj|1.5"}},
      {"", byName, "0003", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("typed '" + c.typed + "'");
    tables(kThree);
    Driver driver;
    driver.onWindow("SPISAK LOVACA", [&](Window& w) {
      EXPECT_TRUE(w.press("~Dodaj u spisak"));
      EXPECT_EQ(column(w, 0), c.rows);
      EXPECT_EQ(currentCard(w), c.current);
      EXPECT_EQ(shown("error"), c.errors);
      const bool added = c.rows.size() == 4;
      EXPECT_EQ(boxes->count("tone"), added ? 1 : 0);
      if (added) {
        // The name carries the card number until the card is filled in.
        EXPECT_EQ(trim(w.cell(w.currentRow(), 1)), c.current);
        EXPECT_EQ(w.buttons()[2], "Ukupno Lovaca\n4");
        EXPECT_EQ(shown("tone"), std::vector<std::string>{"1|300"});
      }
      EXPECT_EQ(boxes->calls.size(), c.errors.size() + (added ? 1 : 0));
      w.key(gui::key::Esc);
    });
    answer(driver, "NOVI KARTON:", c.typed);
    EXPECT_TRUE(VIVUZ_SPISAK_LOVACA());
    EXPECT_TRUE(driver.finished()) << driver.report();
    EXPECT_EQ(cardsOnDisk().size(), c.rows.size());
  }
}

TEST_F(RegisterTest, ACardNumberMarkedDeletedIsTakenOnlyWhileDeletedRowsAreHidden) {
  for (bool hide : {false, true}) {
    SCOPED_TRACE(hide);
    tables({{.karton = "0001", .ime = "A"}, {.karton = "0012", .ime = "B", .deleted = true}});
    db::setHideDeleted(hide);
    openRegister();
    hunters::addHunter("12");
    const std::vector<std::string> refused = {"Nedozvoljen broj|Postoji karton broj: 0012"};
    const std::vector<std::string> afterHidden = {"0001", "*0012", "0012"}, afterShown = {"0001", "*0012"};
    EXPECT_EQ(shown("error"), hide ? std::vector<std::string>{} : refused);
    EXPECT_EQ(cardsOnDisk(), hide ? afterHidden : afterShown);
    db::closeAll();
  }
}

TEST_F(RegisterTest, RemovingMarksTheCurrentHunterAfterTheQuestion) {
  for (bool yes : {true, false}) {
    SCOPED_TRACE(yes);
    tables(kThree);
    boxes->answers = {yes ? 1 : 0};
    Driver driver;
    driver.onWindow("SPISAK LOVACA", [&](Window& w) {
      EXPECT_TRUE(w.press("~Briši sa spiska"));
      ASSERT_EQ(boxes->count("yesno"), 1);
      const auto q = boxes->of("yesno")[0];
      EXPECT_EQ(q.title, "BRISANJE IZ REGISTRA");
      EXPECT_EQ(q.text, "Neopozivo se brise sa spiska:\n" + padR("ANTIĆ JOVAN", 30));  // the name as stored
      EXPECT_EQ(q.extra, std::vector<std::string>{"X"});
      EXPECT_EQ(db::hideDeleted(), yes);
      if (yes) {
        EXPECT_EQ(boxes->calls[1].kind + boxes->calls[1].text, "tone300");
        EXPECT_EQ(shown("error"), std::vector<std::string>{"OBRISAN IZ REGISTRA:|ANTIĆ JOVAN"});
        EXPECT_EQ(cardsOnDisk(), (std::vector<std::string>{"0001", "*0003", "0005"}));
        // Gone from the browse, still in the count until the purge.
        EXPECT_EQ(column(w, 0), (std::vector<std::string>{"0001", "0005"}));
        EXPECT_EQ(w.buttons()[2], "Ukupno Lovaca\n3");
      } else {
        EXPECT_EQ(boxes->calls.size(), 1u);
        EXPECT_EQ(cardsOnDisk(), (std::vector<std::string>{"0001", "0003", "0005"}));
        EXPECT_EQ(column(w, 0), (std::vector<std::string>{"0003", "0001", "0005"}));
      }
      w.key(gui::key::Esc);
    });
    EXPECT_TRUE(VIVUZ_SPISAK_LOVACA());
    EXPECT_TRUE(driver.finished()) << driver.report();
    EXPECT_FALSE(db::hideDeleted());
  }
}

TEST_F(RegisterTest, WithoutACurrentRowNothingIsRemoved) {
  // An empty register, through its button.
  tables({});
  Driver driver;
  driver.onWindow("SPISAK LOVACA", [&](Window& w) {
    EXPECT_TRUE(w.press("~Briši sa spiska"));
    EXPECT_TRUE(boxes->calls.empty());
    w.key(gui::key::Esc);
  });
  EXPECT_TRUE(VIVUZ_SPISAK_LOVACA());
  EXPECT_TRUE(driver.finished()) << driver.report();
  // Past the last row.
  tables(kThree);
  db::WorkArea& a = openRegister();
  a.goBottom();
  a.skip(1);
  ASSERT_TRUE(a.eof());
  boxes->answers = {1};
  BRISI_SA_SPISKA(SIFARNIK, nullptr);
  EXPECT_TRUE(boxes->calls.empty());
  EXPECT_FALSE(db::hideDeleted());
  EXPECT_EQ(cardsOnDisk(), (std::vector<std::string>{"0001", "0003", "0005"}));
}

TEST_F(RegisterTest, ALockHeldElsewhereRefusesAddingAndRemoving) {
  tables(kThree);
  CardOpenElsewhere card(dir.path());
  ASSERT_TRUE(card.ready());
  db::WorkArea& a = openRegister();
  hunters::addHunter("12");
  EXPECT_EQ(shown("net"), std::vector<std::string>{"|"});
  EXPECT_EQ(a.getC("KARTON"), "0003");  // back on the hunter it stood on
  boxes->calls.clear();
  boxes->answers = {1};
  BRISI_SA_SPISKA(SIFARNIK, nullptr);
  EXPECT_EQ(boxes->count("yesno"), 1);
  EXPECT_EQ(shown("net"), std::vector<std::string>{"|"});
  EXPECT_EQ(boxes->calls.size(), 2u);
  EXPECT_FALSE(db::hideDeleted());
  EXPECT_EQ(cardsOnDisk(), (std::vector<std::string>{"0001", "0003", "0005"}));
}

TEST_F(RegisterTest, TheNumberIsTestedAgainOnceTheLockIsHeld) {
  tables(kThree);
  db::WorkArea& mine = openRegister();
  // The register of another workstation.
  db::OpenOptions o;
  o.alias = "DRUGA";
  o.mode = db::OpenMode::Shared;
  ASSERT_TRUE(db::use("VIVUZ.DBF", o));
  db::WorkArea& other = *db::current();
  for (const char* x : {"L_IME", "L_SEK", "L_KARTON"}) ASSERT_TRUE(other.orderListAdd(x));
  // Both find no 0042 ...
  ASSERT_TRUE(mine.setOrder("L_KARTON"));
  ASSERT_TRUE(other.setOrder("L_KARTON"));
  EXPECT_FALSE(mine.seek("0042"));
  EXPECT_FALSE(other.seek("0042"));
  // ... the other one gets the lock first and adds it; this one, locking next, sees it.
  EXPECT_TRUE(hunters::appendHunter(other, "0042"));
  EXPECT_FALSE(hunters::appendHunter(mine, "0042"));
  EXPECT_EQ(shown("error"), std::vector<std::string>{"Nedozvoljen broj|Postoji karton broj: 0042"});
  const auto cards = cardsOnDisk();
  EXPECT_EQ(std::count(cards.begin(), cards.end(), "0042"), 1);
  // A row added here is in the other's table and index as soon as the lock is free.
  EXPECT_TRUE(hunters::appendHunter(mine, "0043"));
  EXPECT_EQ(other.lastRec(), 5);
  EXPECT_TRUE(other.seek("0043"));
  EXPECT_EQ(other.getC("IME"), padR("0043", 30));
}

// Each workstation adds the numbers 0001 to 0150 in turn, trying a number again while its lock
// is refused and going on once the number is on the list (added here or there).
static void addEveryNumber(int count) {
  db::WorkArea* a = db::area("VIVUZ");
  for (int i = 1; i <= count; ++i) {
    const std::string card = strZero(i, 4);
    for (int tries = 0; tries < 10000; ++tries) {
      hunters::addHunter(card);
      a->setOrder("L_KARTON");
      if (a->seek(card)) break;
    }
  }
}

TEST_F(RegisterTest, TwoWorkstationsAddingAtOnceNeverMakeTwoRowsOfOneCard) {
  tables({});
  db::closeAll();
  constexpr int kNumbers = 150;
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(go[1]);
    char c;
    (void)!::read(go[0], &c, 1);
    if (!hunters::openTable()) ::_exit(1);
    addEveryNumber(kNumbers);
    ::_exit(0);
  }
  ::close(go[0]);
  openRegister();
  (void)!::write(go[1], "x", 1);
  ::close(go[1]);
  addEveryNumber(kNumbers);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  db::closeAll();
  std::vector<std::string> cards = cardsOnDisk();
  std::sort(cards.begin(), cards.end());
  std::vector<std::string> expected;
  for (int i = 1; i <= kNumbers; ++i) expected.push_back(strZero(i, 4));
  EXPECT_EQ(cards, expected);
  // The card index holds every row, whichever workstation added it.
  db::WorkArea& a = openRegister();
  a.setOrder("L_KARTON");
  std::vector<std::string> indexed;
  for (a.goTop(); !a.eof(); a.skip(1)) indexed.push_back(a.getC("KARTON"));
  EXPECT_EQ(indexed, expected);
}
