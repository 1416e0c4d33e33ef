// The built-in user table: its twenty accounts, their hashed passwords, the administration
// dialog, the user list and the information box.
#include <QPlainTextEdit>

#include "builtin_fixture.h"
#include "platform/base/codepage.h"
#include "platform/base/files.h"
#include "support/workstation.h"
#include "testing/gui/driver.h"

using namespace builtin;
using gui::test::Driver;
using gui::test::Window;

namespace {

// Every password that must never stand in a file in the clear.
const std::vector<std::string> kSecrets = {kPassword1, kPassword2, kPassword3};

// Looks for the secrets as code page bytes, since that is how text stands in the table. A UTF-8
// search could miss one with letters outside ASCII.
void expectNoSecretIn(const fs::path& file, const std::vector<std::string>& secrets) {
  const std::string bytes = readBytes(file);
  for (const auto& s : secrets)
    EXPECT_EQ(bytes.find(toCp1250(s)), std::string::npos) << s << " stands in " << file;
}

// The window titled "Administracija prava pristupa podacima": its gets in order are BROJ,
// User ID, Password, Opis, Naziv, Ovlašćenje.
enum { kBroj, kId, kPw, kOpis, kNaziv, kStatus };

}  // namespace

TEST_F(BuiltInUsers, CreatesTwentyAccountsWithHashedSeedPasswords) {
  // A table of the caller's stays open: the creation closes nothing of his.
  ASSERT_TRUE(db::createTable("PROBA.DBF", {{"X", 'C', 2, 0}}));
  ASSERT_TRUE(db::use("PROBA.DBF"));
  // Remembers the caller's selected work area, because USER_CREATE must return with the same one
  // selected as well as leave the table open.
  const int callers = db::selected();

  EXPECT_EQ(USER_CREATE(), cfg().string());
  ASSERT_TRUE(fs::exists(cfg()));
  EXPECT_NE(db::area("PROBA"), nullptr);
  EXPECT_EQ(db::selected(), callers);

  std::vector<db::FieldDef> fields;
  ASSERT_TRUE(db::readStructure(cfg(), fields));
  // The names below are read by the index of the fields found, so the count has to be right first.
  ASSERT_EQ(fields.size(), 10u);
  const std::vector<std::string> names = {"USERID_", "PASSWORD_", "NAZIV1_", "NAZIV2_", "POSTBR_",
                                          "DATUML_", "VREME1_",  "VREME2_", "STATUS_", "OZNAKA_"};
  for (size_t i = 0; i < fields.size(); ++i) EXPECT_EQ(fields[i].name, names[i]);

  db::OpenOptions opt;
  opt.alias = "PROVERA";
  ASSERT_TRUE(db::use(cfg(), opt));
  db::WorkArea* a = db::current();
  EXPECT_EQ(a->lastRec(), 20);
  const auto h = hashes();
  for (long rec = 1; rec <= 20; ++rec) {
    SCOPED_TRACE("account " + std::to_string(rec));
    a->goTo(rec);
    // The first account is "01", the second has a name of its own and the others carry their
    // record number in two digits, so record 7 is "07". The three seed passwords are shared out in
    // the same way: one each for accounts 1 and 2, the third for all the rest.
    const std::string id = rec == 1 ? "01" : rec == 2 ? "Kvirt" : strZero(rec, 2);
    const std::string password = rec == 1 ? kPassword1 : rec == 2 ? kPassword2 : kPassword3;
    EXPECT_EQ(trim(a->getC("UserID_")), id);
    // The table holds only a star in place of a password. The hash is kept in USER.PWH under the
    // record number, so the two files belong together and the order of the rows matters.
    EXPECT_EQ(trim(a->getC("PassWord_")), "*");
    EXPECT_EQ(a->getN("POSTBR_"), rec);
    EXPECT_EQ(a->getC("STATUS_"), rec == 1 ? "1" : rec == 2 ? "2" : "3");
    EXPECT_EQ(a->getD("DATUML_"), Date::fromYmd(2026, 3, 14));
    EXPECT_EQ(a->getC("VREME1_"), "08:00:00    ");
    EXPECT_EQ(a->getC("VREME2_"), "08:00:00    ");
    EXPECT_EQ(a->getC("OZNAKA_"), " ");
    // Must hold before h.at(rec), which throws for an account without a hash.
    ASSERT_EQ(h.count(rec), 1u);
    EXPECT_TRUE(verifyPassword(h.at(rec), password));
  }
  a->goTo(1);
  EXPECT_EQ(trim(a->getC("NAZIV1_")), "Testiranje");
  EXPECT_EQ(trim(a->getC("NAZIV2_")), "Programer");
  a->goTo(2);
  EXPECT_EQ(trim(a->getC("NAZIV1_")), "Vlasnik Firme");
  EXPECT_EQ(trim(a->getC("NAZIV2_")), "Vlasnik Programa");
  db::closeArea("PROVERA");
  // Eighteen accounts share a setting, never a hash: each has its own salt.
  EXPECT_NE(h.at(3), h.at(4));

  expectNoSecretIn(cfg(), kSecrets);
  expectNoSecretIn(pwh(), kSecrets);
  // Nothing else is left behind in the program folder or the data folder.
  std::vector<std::string> left;
  // Folders are passed over because the data folder lies inside the program folder. What remains
  // would show any working file the creation forgot.
  for (const auto& e : fs::directory_iterator(dir.path()))
    if (e.is_regular_file()) left.push_back(e.path().filename().string());
  // A directory iterator gives no fixed order, so the names are sorted before they are compared.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"USER.CFG", "USER.PWH", "ZERI.INI"}));
  EXPECT_FALSE(fileExistsNoCase(data / "pomocna.dbf"));

  // A second call finds the table and changes nothing.
  const std::string before = readBytes(cfg()), hashesBefore = readBytes(pwh());
  // With the clock moved a day on, a table written again would carry other dates and could not
  // pass as the same bytes.
  setFixedClock(DateTime{Date::fromYmd(2026, 3, 15), 9, 0, 0});
  EXPECT_EQ(USER_CREATE(), cfg().string());
  EXPECT_EQ(readBytes(cfg()), before);
  EXPECT_EQ(readBytes(pwh()), hashesBefore);
  EXPECT_EQ(boxes->calls.size(), 0u);
}

TEST_F(BuiltInUsers, AnAccountWithoutItsSettingIsLocked) {
  // No value for account 2, a blank one for 3 to 20, one longer than the login takes for 1.
  writeSettings({{"CFG_LOZINKA_1", "abcdefghijklmnop"}, {"CFG_LOZINKA_3", "   "}});
  USER_CREATE();
  ASSERT_TRUE(fs::exists(cfg()));
  // None of the three kinds of unusable setting gives a hash: absent, blank or too long. The star
  // still stands in each row, so the table alone does not tell a locked account from an open one.
  EXPECT_TRUE(hashes().empty());
  for (long rec : {1L, 2L, 3L, 20L}) EXPECT_EQ(trim(text(rec, "PassWord_")), "*");
}

// An existing table counts as finished whatever it holds. Its passwords are neither replaced by a
// star nor hashed, so no USER.PWH appears.
TEST_F(BuiltInUsers, KeepsAnEarlierTableAsItIs) {
  // A table written by an earlier program, passwords in the clear: read unchanged.
  ASSERT_TRUE(db::createTable(cfg(), userFields()));
  db::OpenOptions opt;
  opt.alias = "STARA";
  ASSERT_TRUE(db::use(cfg(), opt));
  ASSERT_TRUE(db::current()->appendBlank());
  ASSERT_TRUE(db::current()->put("PassWord_", std::string("tajna")));
  db::closeArea("STARA");
  const std::string before = readBytes(cfg());
  USER_CREATE();
  EXPECT_EQ(readBytes(cfg()), before);
  EXPECT_FALSE(fs::exists(pwh()));
}

TEST_F(BuiltInUsers, TwoWorkstationsMakingTheTableAtOnceKeepOne) {
  // Both build their table before either puts it in place; the first one then puts its own in
  // place and marks account 1 in it before the second one goes on.
  int ready[2], first[2], second[2], marked[2];
  // Four pipes set the order. Each child reports on ready once its table is built, then waits on
  // first or second. Child 0 reports on marked when its table is in place and changed, and only
  // then is child 1 let go.
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(first), 0);
  ASSERT_EQ(::pipe(second), 0);
  ASSERT_EQ(::pipe(marked), 0);
  auto codes = inChildren(
      2,
      [&](int i) {
        ::close(first[1]);  // only the parent lets them go
        ::close(second[1]);
        const int go = i == 0 ? first[0] : second[0];
        // The hook runs inside USER_CREATE after the table is built and before it is put in place,
        // which is the moment where the two workstations can collide.
        setUserCreateHook([&] {
          (void)!::write(ready[1], "x", 1);
          char c;
          (void)!::read(go, &c, 1);
        });
        const std::string path = USER_CREATE();
        if (i == 0) {
          db::OpenOptions opt;
          opt.mode = db::OpenMode::Exclusive;
          // The mark distinguishes this table from the one child 1 has built, which is otherwise
          // filled from the same settings.
          if (!db::use(path, opt) || !db::current()->put("OZNAKA_", std::string("A"))) return 1;
          db::closeAll();
          (void)!::write(marked[1], "x", 1);
        }
        // The one that comes second also gets the common path back: finding a table already in
        // place is no failure.
        return path == cfg().string() ? 0 : 2;
      },
      [&] {
        char c;
        // Waits for both bytes, so neither child has put its table in place before both have built
        // one.
        for (int i = 0; i < 2; ++i) EXPECT_EQ(::read(ready[0], &c, 1), 1);
        ::close(first[1]);
        EXPECT_EQ(::read(marked[0], &c, 1), 1);
        ::close(second[1]);
      });
  for (int fd : {ready[0], ready[1], first[0], second[0], second[1], marked[0], marked[1]}) ::close(fd);
  ASSERT_EQ(codes, (std::vector<int>{0, 0}));
  // The first table stands, with its hashes.
  EXPECT_EQ(text(1, "OZNAKA_"), "A");
  ASSERT_TRUE(db::checkTable(cfg()));
  const auto h = hashes();
  ASSERT_EQ(h.size(), 20u);
  // The hashes have to be a usable set for the table that stayed; verifying the first and the last
  // account covers two different seed passwords.
  EXPECT_TRUE(verifyPassword(h.at(1), kPassword1));
  EXPECT_TRUE(verifyPassword(h.at(20), kPassword3));
  // The working files of the child that came too late must be gone as well.
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir.path()))
    if (e.is_regular_file()) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"USER.CFG", "USER.PWH", "ZERI.INI"}));
}

TEST_F(BuiltInUsers, AdministrationEditsTheAccountsOneByOne) {
  KORISNIK = 1;
  ASSERT_TRUE(db::createTable("PROBA.DBF", {{"X", 'C', 2, 0}}));
  ASSERT_TRUE(db::use("PROBA.DBF"));
  // The comma makes the table first and reads the hashes only then. The old hash of account 2 is
  // kept to compare with at the end.
  const std::string oldHash2 = (USER_CREATE(), hashes().at(2));
  const std::string newId = "Administrator-01234";  // 19 characters: the first 15 are kept
  Driver d;
  // The steps run when USER_NEW opens its window. They walk from row 1 to row 2 and back, so what
  // was typed has to survive the moves and not only the final OK.
  d.onWindow("Administracija prava pristupa podacima", [&](Window& w) {
    EXPECT_EQ(w.getText(kBroj), "01");
    EXPECT_EQ(w.getText(kId), "01");
    EXPECT_EQ(w.getText(kPw), "");  // never shows a password
    EXPECT_EQ(w.getText(kNaziv), "Programer");
    EXPECT_TRUE(w.type(kId, newId));
    // The blanks around the password are dropped before hashing, since the plain "Nova-Lozinka" is
    // what verifies afterwards.
    EXPECT_TRUE(w.type(kPw, "  Nova-Lozinka  "));
    EXPECT_TRUE(w.type(kStatus, "4"));
    EXPECT_TRUE(w.press("Sledeći"));
    EXPECT_EQ(w.getText(kBroj), "02");
    EXPECT_EQ(w.getText(kId), "Kvirt");
    EXPECT_EQ(w.getText(kPw), "");
    EXPECT_TRUE(w.type(kOpis, "Vlasnik"));  // an empty password box keeps the password
    // Moving back stores the row being left, so the new Opis of account 2 is kept although OK is
    // pressed on account 1.
    EXPECT_TRUE(w.press("Prethodni"));
    EXPECT_EQ(w.getText(kId), "Administrator-0");
    EXPECT_EQ(w.getText(kStatus), "4");
    EXPECT_TRUE(w.press("Prethodni"));  // on the first row it stays there
    EXPECT_EQ(w.getText(kBroj), "01");
    EXPECT_TRUE(w.press("OK"));
  });
  USER_NEW(1);
  EXPECT_TRUE(d.finished()) << d.report();
  ASSERT_EQ(boxes->count("message"), 1);
  EXPECT_EQ(boxes->of("message")[0].text, "Korisnici ažurirani");
  EXPECT_EQ(boxes->of("message")[0].title, "Administracija");
  EXPECT_NE(db::area("PROBA"), nullptr);  // the caller's table stays open

  EXPECT_EQ(text(1, "UserID_"), "Administrator-0");
  EXPECT_EQ(text(1, "STATUS_"), "4");
  EXPECT_EQ(trim(text(1, "PassWord_")), "*");
  EXPECT_TRUE(verifyPassword(hashes().at(1), "Nova-Lozinka"));
  // The new hash takes the place of the old one, so the seed password no longer opens account 1.
  EXPECT_FALSE(verifyPassword(hashes().at(1), kPassword1));
  EXPECT_EQ(trim(text(2, "NAZIV1_")), "Vlasnik");
  // The same hash text shows that the empty box caused no new hashing; even the same password
  // would have got another salt.
  EXPECT_EQ(hashes().at(2), oldHash2);
  expectNoSecretIn(cfg(), {"Nova-Lozinka"});
}

TEST_F(BuiltInUsers, AdministrationEndPositionStoresNothing) {
  KORISNIK = 2;
  USER_CREATE();
  const std::string before = readBytes(cfg());
  Driver d;
  d.onWindow("Administracija prava pristupa podacima", [&](Window& w) {
    // From row 1, nineteen presses reach row 20 and the twentieth goes past the end, to an empty
    // position numbered 00.
    for (int i = 0; i < 20; ++i) EXPECT_TRUE(w.press("Sledeći"));
    EXPECT_EQ(w.getText(kBroj), "00");
    EXPECT_EQ(w.getText(kId), "");
    EXPECT_TRUE(w.type(kId, "Novi"));
    EXPECT_TRUE(w.type(kPw, "lozinka"));
    // Moving off the end position drops what was typed there: no row is added and no account gets
    // the password.
    EXPECT_TRUE(w.press("Prethodni"));
    EXPECT_EQ(w.getText(kBroj), "20");
    EXPECT_EQ(w.getText(kId), "20");
    w.key(gui::key::Esc);  // leaves without storing the boxes
  });
  USER_NEW(2);
  EXPECT_TRUE(d.finished()) << d.report();
  // The walk through all twenty rows must leave every byte as it was, although moving on stores
  // the row being left.
  EXPECT_EQ(readBytes(cfg()), before);
  EXPECT_EQ(hashes().size(), 20u);
}

TEST_F(BuiltInUsers, AdministrationAndListOnlyForTheLoggedInAdministrator) {
  struct Case {
    int logged, asking;
  };
  // The number given must be that of the logged-in user and also belong to an administrator. So
  // {1, 2} fails for the mismatch, and {3, 3} fails although the numbers agree.
  const Case refused[] = {{1, 2}, {2, 1}, {0, 1}, {3, 3}, {1, 0}};
  for (const auto& c : refused) {
    SCOPED_TRACE(std::to_string(c.logged) + " asks as " + std::to_string(c.asking));
    KORISNIK = c.logged;
    boxes->calls.clear();
    USER_NEW(c.asking);
    USER_VIDI(c.asking);
    // Each case gives two refusals, one from the administration and one from the list.
    ASSERT_EQ(boxes->count("error"), 2);
    for (const auto& b : boxes->of("error")) {
      EXPECT_EQ(b.text, "Pristup dozvoljen Administratoru");
      EXPECT_EQ(b.title, "STOP");
    }
  }
  // Account 2 is an administrator without the highest authority: no list.
  KORISNIK = 2;
  boxes->calls.clear();
  USER_VIDI(2);
  ASSERT_EQ(boxes->count("error"), 1);
  EXPECT_EQ(boxes->of("error")[0].text, "Pristup odbijen");
  EXPECT_FALSE(fs::exists(dir.path() / "X.TXT"));
}

TEST_F(BuiltInUsers, UserTableInUseElsewhere) {
  USER_CREATE();
  // While the other workstation holds the table, the administration and the list each ask for
  // another try in a message box. The information box uses the "net" kind instead.
  OtherWorkstation other(dir.path(), cfg().string());
  ASSERT_TRUE(other.ready());
  KORISNIK = 1;
  USER_NEW(1);
  USER_VIDI(1);
  auto net = boxes->of("message");
  ASSERT_EQ(net.size(), 2u);
  for (const auto& b : net) {
    EXPECT_EQ(b.text, "PONOVI POKUSAJ");
    EXPECT_EQ(b.title, "MREŽA");
  }
  KORISNIK_INFO();
  EXPECT_EQ(boxes->count("net"), 1);
}

TEST_F(BuiltInUsers, ListShowsEveryAccountWithoutPasswordsAndIsErased) {
  KORISNIK = 1;
  USER_CREATE();
  std::string shown;
  setViewerHook([&](TextViewer& v) {
    shown = v.editor()->toPlainText().toStdString();
    // X.TXT exists only for as long as the list is on the screen. It has to be there while the
    // viewer is open and be gone when USER_VIDI returns.
    EXPECT_TRUE(fs::exists(dir.path() / "X.TXT"));
    v.reject();
  });
  USER_VIDI(1);
  EXPECT_FALSE(fs::exists(dir.path() / "X.TXT"));
  ASSERT_EQ(boxes->count("message"), 1);
  EXPECT_EQ(boxes->of("message")[0].text, "Izveštaj se briše");
  EXPECT_EQ(boxes->of("message")[0].title, "BRISANJE");

  // The list starts with an empty line, and account numbers are set right in two places, so 1 is
  // shown as " 1". Text fields keep the padding they have in the table.
  const std::string first =
      "\nLISTA KORISNIKA:\n \n 1\nUser ID:    01             \nPassword:   *\n"
      "Opis:       Testiranje                    \nNaziv:      Programer                     \n"
      "Ovlascenje: 1\n \nOznaka:      \nDatum:      14.03.2026\n-----------------------------\n 2\n";
  EXPECT_EQ(shown.substr(0, first.size()), first);
  EXPECT_NE(shown.find("\n20\nUser ID:    20             \n"), std::string::npos);
  // One star for each account and no other in the text, so this also counts the accounts.
  EXPECT_EQ(std::count(shown.begin(), shown.end(), '*'), 20);
  for (const auto& s : kSecrets) EXPECT_EQ(shown.find(s), std::string::npos);
}

TEST_F(BuiltInUsers, InformationBoxOfTheLoggedInUser) {
  KORISNIK_INFO();
  ASSERT_EQ(boxes->count("error"), 1);
  EXPECT_EQ(boxes->of("error")[0].text, "NIJE PRIJAVLJEN KORISNIK");

  boxes->calls.clear();
  KORISNIK = 2;
  // Nothing in this test has made the user table before, yet the box shows the row of account 2,
  // so the call itself leads to the table being created.
  KORISNIK_INFO();
  ASSERT_EQ(boxes->count("message"), 1);
  const auto box = boxes->of("message")[0];
  // The title joins the account number and the Naziv field, with the padding of the field left on.
  EXPECT_EQ(box.title, "2 Vlasnik Programa              ");
  EXPECT_EQ(box.text,
            "Ovlašćenje\t02\r\nUser name\tKvirt          \r\nPassword\t\t*\r\n"
            "Opis\t\tVlasnik Firme                 \r\nNaziv\t\tVlasnik Programa              \r\n"
            "Status\t\t2\r\nOznaka\t\t \r\n ");

  boxes->calls.clear();
  C_NET("");
  C_NET();
  for (const auto& b : boxes->of("message")) {
    EXPECT_EQ(b.text, "ZAUZETO U MREŽI - PRISTUP NIJE MOGUC");
    EXPECT_EQ(b.title, "MREŽA");
  }
}
