// The password program: its user list, the hashes on disk, the management rules, its answer
// to the login and the run of each mode with its windows played by the test.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/base/codepage.h"
#include "programs/q_password/userlist.h"
#include "programs/q_password/windows.h"
#include "support/bytes.h"
#include "support/tempdir.h"
#include "support/title_room.h"
#include "users/login.h"

namespace fs = std::filesystem;
using namespace qpassword;
using vivuz::fromCp1250;
using vivuz::toCp1250;

namespace {

// Binary mode keeps bytes as given: the "\r\n" ending in the damaged-list test and text in code
// page 1250 reach the disk unchanged. Truncation drops whatever the file held before.
void writeBytes(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Adding a user, changing a password and logging in each cost a hash, and the tests do this many
// times over, so they use the cheapest setting. The salted-hash test alone asks for the
// interactive cost.
const HashCost kFast = HashCost::minimal();

// A list with Ana (authority 1), Bora (2) and Ceca (1), passwords "a-pass", "b-pass", "c-pass".
struct ThreeUsers {
  // Must stay above the list: members are built in the order they are declared, and the list's
  // initializer calls dir.path().
  TempDir dir;
  UserList list{dir.path(), kFast};
  // Loads first, as the program does, then adds. The numbers come out as Ana 1, Bora 2 and Ceca 3,
  // and later tests count on them, so a new user belongs at the end. EXPECT is used because ASSERT
  // contains a return that a constructor cannot hold.
  ThreeUsers() {
    std::string e;
    list.load();
    EXPECT_TRUE(list.addFirstUser("Ana", "a-pass", &e)) << e;
    // A copy, not the pointer find() gives: the two calls below change the list while they still
    // need Ana as the one who acts.
    const User ana = *list.find("Ana");
    EXPECT_TRUE(list.addUser(ana, "Bora", '2', "b-pass", &e)) << e;
    EXPECT_TRUE(list.addUser(ana, "Ceca", '1', "c-pass", &e)) << e;
  }
  User user(const std::string& name) const { return *list.find(name); }
  // The list as another run of the program reads it from disk.
  UserList reread() const {
    // A new object on the same folder, so what the tests see afterwards comes from the file and
    // not from the memory of the list that made the change.
    UserList l(dir.path(), kFast);
    EXPECT_EQ(l.load(), UserList::State::Ok) << l.error();
    return l;
  }
};

TEST(PasswordListTest, FirstUserGetsTheHighestAuthorityAndCanLogIn) {
  TempDir dir;
  UserList list(dir.path(), kFast);
  EXPECT_EQ(list.load(), UserList::State::Missing);
  EXPECT_TRUE(list.empty());
  std::string e;
  // The outer blanks are dropped before the name is stored, as the comparison with "Šćepan" below
  // shows. checkName, handed a name with a leading blank, refuses it.
  ASSERT_TRUE(list.addFirstUser("  Šćepan ", "lozinka čćž", &e)) << e;
  EXPECT_FALSE(list.addFirstUser("Drugi", "x", &e));

  UserList again(dir.path(), kFast);
  ASSERT_EQ(again.load(), UserList::State::Ok) << again.error();
  ASSERT_EQ(again.users().size(), 1u);
  EXPECT_EQ(again.users()[0].name, "Šćepan");
  EXPECT_EQ(again.users()[0].number, 1);
  EXPECT_EQ(again.users()[0].authority, '1');

  struct Case {
    std::string name, password;
    bool ok;
  };
  // A name matches in any letter case, Š and Ć included, and with blanks around it. A password
  // must match exactly: "ccz" for "čćž" or one blank too many fails. "Drugi" is the user refused
  // above, so he must not be able to log in.
  const Case cases[] = {{"Šćepan", "lozinka čćž", true},  {"ŠĆEPAN", "lozinka čćž", true},
                        {" Šćepan ", "lozinka čćž", true}, {"Šćepan", "lozinka ccz", false},
                        {"Šćepan", "", false},             {"Šćepan", "lozinka čćž ", false},
                        {"Drugi", "lozinka čćž", false},   {"", "", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + " / " + c.password);
    const User* u = again.authenticate(c.name, c.password);
    EXPECT_EQ(u != nullptr, c.ok);
  }
}

TEST(PasswordListTest, PasswordsAreKeptOnlyAsSaltedSlowHashes) {
  ThreeUsers t;
  std::string e;
  ASSERT_TRUE(t.list.addUser(t.user("Ana"), "Dara", '3', "a-pass", &e)) << e;  // Ana's password
  const std::string onDisk = fromCp1250(readBytes(t.list.file()));
  for (const char* pw : {"a-pass", "b-pass", "c-pass"}) EXPECT_EQ(onDisk.find(pw), std::string::npos);

  UserList l = t.reread();
  ASSERT_EQ(l.users().size(), 4u);
  // rfind with position 0 can match only at the very start, so it gives 0 when the text begins
  // with the prefix and npos otherwise.
  for (const auto& u : l.users()) EXPECT_EQ(u.hash.rfind("$argon2id$", 0), 0u) << u.hash;
  // The same password gives another hash for every user: each has its own salt.
  EXPECT_NE(l.find("Ana")->hash, l.find("Dara")->hash);
  EXPECT_NE(l.authenticate("Dara", "a-pass"), nullptr);

  // The program itself hashes with libsodium's interactive cost (64 MiB).
  const std::string h = hashPassword("x", HashCost::interactive());
  // The m value counts KiB: 65536 × 1024 bytes is 64 MiB. A change of the program's cost shows up
  // here, since the other tests run with the minimal one.
  EXPECT_EQ(h.rfind("$argon2id$v=19$m=65536,", 0), 0u) << h;
  EXPECT_TRUE(verifyPassword(h, "x"));
  EXPECT_FALSE(verifyPassword(h, "y"));
}

TEST(PasswordListTest, OnlyAuthorityOneManagesOthers) {
  struct Case {
    std::string what, actor;
    std::function<bool(UserList&, const User&, std::string*)> act;
    bool ok;
  };
  // These three helpers return a closure that copies its arguments. The copies are needed because
  // name, a and n are gone by the time the loop runs the case.
  auto add = [](const std::string& name, char a) {
    return [=](UserList& l, const User& u, std::string* e) { return l.addUser(u, name, a, "pw", e); };
  };
  auto remove = [](int n) {
    return [=](UserList& l, const User& u, std::string* e) { return l.removeUser(u, n, e); };
  };
  auto password = [](int n) {
    return [=](UserList& l, const User& u, std::string* e) { return l.setPassword(u, n, "novo", e); };
  };
  // Numbers are those ThreeUsers gives out: 1 is Ana, 2 Bora, 3 Ceca. So remove(3) by Ana takes
  // away the other authority 1, remove(1) is Ana removing herself, and 9 belongs to nobody.
  const Case cases[] = {
      {"admin adds", "Ana", add("Dara", '3'), true},
      {"user adds", "Bora", add("Dara", '3'), false},
      {"same name in other case", "Ana", add("bora", '3'), false},
      {"bad name", "Ana", add("A|B", '3'), false},
      {"no digit", "Ana", add("Dara", 'x'), false},
      {"admin removes a user", "Ana", remove(2), true},
      {"admin removes another admin", "Ana", remove(3), true},
      {"admin removes himself", "Ana", remove(1), false},
      {"user removes", "Bora", remove(3), false},
      {"no such user", "Ana", remove(9), false},
      {"admin changes another's password", "Ana", password(2), true},
      {"user changes his own", "Bora", password(2), true},
      {"user changes another's", "Bora", password(1), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh list for each case, since an allowed change would spoil the next ones: once
    // remove(2) has run, Bora is gone and t.user("Bora") would dereference a null pointer.
    ThreeUsers t;
    const std::string before = readBytes(t.list.file());
    std::string e;
    EXPECT_EQ(c.act(t.list, t.user(c.actor), &e), c.ok) << e;
    if (c.ok) {
      EXPECT_NE(readBytes(t.list.file()), before);
    } else {
      EXPECT_FALSE(e.empty());
      EXPECT_EQ(readBytes(t.list.file()), before);  // a refused change leaves the list as it was
    }
  }
}

TEST(PasswordListTest, ChangesAreSavedForTheNextRun) {
  ThreeUsers t;
  std::string e;
  // The three kinds of change follow each other on one list, each saving over the last. The checks
  // below also cover what was not touched: Ana's old password must survive all three rewrites.
  ASSERT_TRUE(t.list.setPassword(t.user("Ana"), 2, "novo", &e)) << e;
  ASSERT_TRUE(t.list.removeUser(t.user("Ana"), 3, &e)) << e;
  ASSERT_TRUE(t.list.addUser(t.user("Ana"), "Dara", '2', "d", &e)) << e;
  UserList l = t.reread();
  EXPECT_EQ(l.authenticate("Bora", "b-pass"), nullptr);
  EXPECT_NE(l.authenticate("Bora", "novo"), nullptr);
  EXPECT_EQ(l.find("Ceca"), nullptr);
  EXPECT_NE(l.authenticate("Dara", "d"), nullptr);
  EXPECT_NE(l.authenticate("Ana", "a-pass"), nullptr);
}

TEST(PasswordListTest, DamagedListIsNeitherUsedNorOverwritten) {
  // One genuine hash serves all the cases, so a row that carries it is refused for the fault it is
  // named after and not for a bad hash.
  const std::string hash = hashPassword("pw", kFast);
  struct Case {
    std::string what, text;
  };
  const Case cases[] = {
      {"three fields", "1|Ana|1\n"},
      {"password in the clear", "1|Ana|1|pw\n"},
      {"number not a number", "x|Ana|1|" + hash + "\n"},
      {"number zero", "0|Ana|1|" + hash + "\n"},
      {"authority no digit", "1|Ana|A|" + hash + "\n"},
      {"empty name", "1||1|" + hash + "\n"},
      {"same number twice", "1|Ana|1|" + hash + "\n1|Bora|2|" + hash + "\n"},
      {"same name twice", "1|Ana|1|" + hash + "\n2|ANA|2|" + hash + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    writeBytes(dir.path() / "Q_PASSWORD.USR", c.text);
    UserList l(dir.path(), kFast);
    EXPECT_EQ(l.load(), UserList::State::Damaged);
    EXPECT_NE(l.error().find("Q_PASSWORD.USR"), std::string::npos) << l.error();
    EXPECT_TRUE(l.empty());
    std::string e;
    // A damaged list reports itself empty, which is also how a missing one looks. Adding a first
    // user must still fail, or anybody could replace the damaged file with a list in which he has
    // the highest authority.
    EXPECT_FALSE(l.addFirstUser("Uljez", "x", &e));
    EXPECT_EQ(readBytes(dir.path() / "Q_PASSWORD.USR"), c.text);
  }
  // Comments, empty lines and a file named in other letter case are fine.
  TempDir dir;
  // The single row has number 3 and ends in "\r\n": numbers need not start at 1, and the carriage
  // return must not become part of the hash, or the login below would fail.
  writeBytes(dir.path() / "q_password.usr", "# korisnici\n\n3|Ana|1|" + hash + "\r\n");
  UserList l(dir.path(), kFast);
  ASSERT_EQ(l.load(), UserList::State::Ok) << l.error();
  EXPECT_NE(l.authenticate("ana", "pw"), nullptr);
}

TEST(PasswordListTest, NamesAndPasswordsThatAreRefused) {
  struct Case {
    std::string name;
    bool ok;
  };
  // The bar is refused because it separates the fields of the list and of the answer, "*" because
  // it fills the name's place when nobody is logged in. "漢字" has no form in code page 1250. The
  // limit is 30 letters: 30 pass, 31 do not.
  const Case names[] = {{"Ana", true},           {"Đurđa Šćekić", true}, {"", false},
                        {"   ", false},          {" Ana", false},        {"*", false},
                        {"A|B", false},          {"A\tB", false},        {"漢字", false},
                        {std::string(30, 'a'), true}, {std::string(31, 'a'), false}};
  for (const auto& c : names) EXPECT_EQ(checkName(c.name).empty(), c.ok) << c.name;
  EXPECT_TRUE(checkPasswordPair("x", "x").empty());
  EXPECT_FALSE(checkPasswordPair("", "").empty());
  EXPECT_FALSE(checkPasswordPair("abc", "abd").empty());
  // The two halves are equal and not empty, so the length alone can be the reason for the refusal.
  EXPECT_FALSE(checkPasswordPair(std::string(129, 'p'), std::string(129, 'p')).empty());
}

TEST(PasswordAnswerTest, LoginReadsWhatTheProgramWrites) {
  TempDir dir;
  // The hash stays unset: an answer carries just the number, the name and the authority.
  User u;
  u.number = 12;
  u.name = "Šćepan Đurić";
  u.authority = '2';
  std::string e;
  ASSERT_TRUE(writeAnswer(dir.path(), &u, &e)) << e;
  // Compared byte for byte, so the answer must be in code page 1250 and end right after the
  // authority, with no line end.
  EXPECT_EQ(readBytes(dir.path() / "USER.TMP"), toCp1250("12|Šćepan Đurić|2"));
  vivuz::LoginAnswer a = vivuz::parseLoginAnswer(fromCp1250(readBytes(dir.path() / "USER.TMP")));
  EXPECT_EQ(a.user, 12);
  EXPECT_EQ(a.name, "Šćepan Đurić");
  EXPECT_EQ(a.status, "2");
  EXPECT_EQ(answeredName(dir.path()), "Šćepan Đurić");

  // A null user writes the answer for nobody. Its "*" cannot be mistaken for a person, as
  // checkName refuses that name, and answeredName gives nothing for it.
  ASSERT_TRUE(writeAnswer(dir.path(), nullptr, &e)) << e;
  EXPECT_EQ(readBytes(dir.path() / "USER.TMP"), "0|*|1");
  EXPECT_EQ(answeredName(dir.path()), std::nullopt);
}

// Each answer the program writes reads back as the login reads it, or is not written at all.
TEST(PasswordAnswerTest, AnswersThatWouldNotReadBackAreNotWritten) {
  TempDir dir;
  User ana;
  ana.number = 999999999;  // the longest number an answer carries
  ana.name = "Ana";
  ana.authority = '0';
  std::string e;
  ASSERT_TRUE(writeAnswer(dir.path(), &ana, &e)) << e;
  vivuz::LoginAnswer a = vivuz::parseLoginAnswer(fromCp1250(readBytes(dir.path() / "USER.TMP")));
  EXPECT_EQ(a.user, 999999999);
  EXPECT_EQ(a.name, "Ana");
  EXPECT_EQ(a.status, "0");
  // A name with a bar would read back cut at the bar, with a wrong authority: refused, and the
  // answer before stands.
  User barred = ana;
  // A short, valid number, so the bar in the name is the one thing that can cause the refusal.
  barred.number = 5;
  barred.name = "A|B";
  EXPECT_FALSE(writeAnswer(dir.path(), &barred, &e));
  EXPECT_NE(e.find("USER.TMP"), std::string::npos) << e;
  EXPECT_EQ(readBytes(dir.path() / "USER.TMP"), "999999999|Ana|0");
}

// A list whose highest number is the longest one the list and the answer carry still takes a
// new user, under a number it can read again.
TEST(PasswordListTest, NewUserAfterTheLongestNumberGetsAFreeOne) {
  TempDir dir;
  // One more than the highest number would be 1000000000, ten digits where nine are the longest
  // allowed. The new user must get a free number instead, here 1.
  writeBytes(dir.path() / "Q_PASSWORD.USR", "999999999|Ana|1|" + hashPassword("a-pass", kFast) + "\n");
  UserList list(dir.path(), kFast);
  ASSERT_EQ(list.load(), UserList::State::Ok) << list.error();
  std::string e;
  ASSERT_TRUE(list.addUser(*list.find("Ana"), "Bora", '2', "b-pass", &e)) << e;
  UserList again(dir.path(), kFast);
  ASSERT_EQ(again.load(), UserList::State::Ok) << again.error();
  const User* bora = again.authenticate("Bora", "b-pass");
  ASSERT_NE(bora, nullptr);
  EXPECT_EQ(bora->number, 1);
  ASSERT_TRUE(writeAnswer(dir.path(), bora, &e)) << e;
  EXPECT_EQ(vivuz::parseLoginAnswer(fromCp1250(readBytes(dir.path() / "USER.TMP"))).user, 1);
}

// Plays the program's windows: each window that opens takes the next step from the queue.
struct PlayedUi {
  std::deque<std::function<void(QDialog&)>> steps;
  std::vector<std::string> errors, titles;
  int questions = 0;
  bool answerYes = true;

  // The callbacks keep a pointer to this object, so it must outlive the Ui it returns and stay
  // where it is.
  Ui ui() {
    Ui u;
    u.error = [this](const std::string&, const std::string& text) { errors.push_back(text); };
    u.question = [this](const std::string&, const std::string&) {
      ++questions;
      return answerYes;
    };
    u.run = [this](QDialog& d) {
      titles.push_back(d.windowTitle().toStdString());
      // A window no step was queued for fails the test and counts as cancelled, so the run goes on
      // to its end instead of waiting for a user.
      if (steps.empty()) {
        ADD_FAILURE() << "unexpected window " << titles.back();
        return false;
      }
      // The step is copied and taken off the queue before it runs. A step may itself open a
      // window, as the manager's does through addUser(), and that inner call must find the next
      // step at the front, not the same one again.
      auto step = steps.front();
      steps.pop_front();
      step(d);
      return d.result() == QDialog::Accepted;
    };
    return u;
  }
};

// A step that types the values into the form's fields and presses its OK button.
std::function<void(QDialog&)> type(std::vector<std::string> values, int presses = 1) {
  return [values, presses](QDialog& d) {
    // The cast to a reference throws if another kind of window opened, which fails the test at
    // that point.
    auto& f = dynamic_cast<FormDialog&>(d);
    // Types everything anew before each press and stops once the form is accepted. With presses =
    // 3 and a wrong password, the form gets three failed tries.
    for (int p = 0; p < presses && d.result() != QDialog::Accepted; ++p) {
      for (std::size_t i = 0; i < values.size(); ++i)
        f.field(static_cast<int>(i))->setText(QString::fromStdString(values[i]));
      f.press();
    }
  };
}

std::function<void(QDialog&)> cancel() {
  return [](QDialog& d) { d.reject(); };
}

TEST(PasswordProgramTest, FirstRunAsksForTheFirstUserTwice) {
  TempDir dir;
  PlayedUi p;
  p.steps.push_back([](QDialog& d) {
    auto& f = dynamic_cast<FormDialog&>(d);
    // Three tries in one window: passwords that differ, an empty name, then a good entry. The
    // first two must leave the window open with a message, and the single title checked below
    // proves that no second window was opened.
    for (auto [name, pw, again] : {std::tuple{"Ana", "tajna", "tanja"}, std::tuple{"", "x", "x"},
                                   std::tuple{"Ana", "tajna", "tajna"}}) {
      f.field(0)->setText(name);
      f.field(1)->setText(pw);
      f.field(2)->setText(again);
      f.press();
      if (d.result() != QDialog::Accepted) {
        EXPECT_FALSE(f.message().empty());
      }
    }
  });
  EXPECT_EQ(runPasswordProgram({"1", "vivuz"}, dir.path(), p.ui(), kFast), 0);
  EXPECT_EQ(p.titles, std::vector<std::string>{"Prvi korisnik"});
  EXPECT_EQ(readBytes(dir.path() / "USER.TMP"), "1|Ana|1");
  UserList l(dir.path(), kFast);
  ASSERT_EQ(l.load(), UserList::State::Ok);
  EXPECT_NE(l.authenticate("Ana", "tajna"), nullptr);
  EXPECT_TRUE(p.errors.empty());
}

TEST(PasswordProgramTest, LoginAnswers) {
  struct Case {
    std::string what;
    std::function<void(QDialog&)> step;
    int code;
    std::string answer;
  };
  // "bora" is answered as "Bora", the spelling in the list. The third bad password ends the run
  // with code 1, while one bad try followed by a good one still logs in.
  const Case cases[] = {
      {"good password", type({"bora", "b-pass"}), 0, "2|Bora|2"},
      {"bad password three times", type({"Bora", "a-pass"}, 3), 1, "0|*|1"},
      {"bad, then good", [](QDialog& d) { type({"Bora", "x"})(d); type({"Bora", "b-pass"})(d); }, 0,
       "2|Bora|2"},
      {"cancelled", cancel(), 1, "0|*|1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ThreeUsers t;
    // An earlier login of Ana is left in the answer. A failed or cancelled login must replace it
    // with the one for nobody, or Ana would still count as logged in.
    writeBytes(t.dir.path() / "USER.TMP", "1|Ana|1");
    PlayedUi p;
    p.steps.push_back(c.step);
    EXPECT_EQ(runPasswordProgram({"1", "vivuz"}, t.dir.path(), p.ui(), kFast), c.code);
    EXPECT_EQ(readBytes(t.dir.path() / "USER.TMP"), c.answer);
    EXPECT_EQ(p.titles, std::vector<std::string>{"Prijava korisnika"});
  }
}

TEST(PasswordProgramTest, LogoutDamagedListAndUnknownMode) {
  ThreeUsers t;
  const fs::path answer = t.dir.path() / "USER.TMP";
  // Shared by all three runs with no steps queued, so any window is a failure. The errors add up:
  // none from the logout, one from mode 7, a second from the damaged list.
  PlayedUi p;
  writeBytes(answer, "1|Ana|1");
  EXPECT_EQ(runPasswordProgram({"0", "vivuz"}, t.dir.path(), p.ui(), kFast), 0);
  EXPECT_EQ(readBytes(answer), "0|*|1");

  writeBytes(answer, "1|Ana|1");
  EXPECT_EQ(runPasswordProgram({"7", "vivuz"}, t.dir.path(), p.ui(), kFast), 1);
  EXPECT_EQ(readBytes(answer), "1|Ana|1");
  ASSERT_EQ(p.errors.size(), 1u);

  // A damaged list lets nobody in and never offers to make a first user.
  writeBytes(t.list.file(), "1|Ana|1|tajna\n");
  EXPECT_EQ(runPasswordProgram({"1", "vivuz"}, t.dir.path(), p.ui(), kFast), 1);
  EXPECT_EQ(readBytes(answer), "0|*|1");
  EXPECT_EQ(readBytes(t.list.file()), "1|Ana|1|tajna\n");
  EXPECT_EQ(p.errors.size(), 2u);
  EXPECT_TRUE(p.titles.empty());
}

TEST(PasswordProgramTest, ManagerAddsRemovesAndChangesPasswords) {
  ThreeUsers t;
  const fs::path answer = t.dir.path() / "USER.TMP";
  writeBytes(answer, "3|Ceca|1");
  PlayedUi p;
  p.steps.push_back([](QDialog& d) {
    auto& f = dynamic_cast<FormDialog&>(d);
    EXPECT_EQ(f.field(0)->text().toStdString(), "Ceca");  // the logged-in user is offered
    type({"Ceca", "c-pass"})(d);
  });
  // The manager's step uses up the two steps queued after it: addUser() opens the form filled in
  // for Dara, changePassword() the one with "novo". Removing Bora opens no form but asks a
  // question, which is answered yes and counted.
  p.steps.push_back([](QDialog& d) {
    auto& w = dynamic_cast<ManagerWindow&>(d);
    EXPECT_EQ(w.table()->rowCount(), 3);
    w.addUser();
    EXPECT_EQ(w.table()->rowCount(), 4);
    w.table()->selectRow(0);  // Ana
    w.changePassword();
    w.table()->selectRow(1);  // Bora
    w.removeUser();
    EXPECT_EQ(w.table()->rowCount(), 3);
    w.accept();
  });
  p.steps.push_back(type({"Dara", "5", "d-pass", "d-pass"}));
  p.steps.push_back(type({"novo", "novo"}));
  EXPECT_EQ(runPasswordProgram({"2", "vivuz"}, t.dir.path(), p.ui(), kFast), 0);
  EXPECT_EQ(p.questions, 1);
  EXPECT_TRUE(p.errors.empty());
  EXPECT_EQ(readBytes(answer), "3|Ceca|1");  // the manager does not change the answer

  UserList l = t.reread();
  EXPECT_EQ(l.find("Bora"), nullptr);
  ASSERT_NE(l.find("Dara"), nullptr);
  EXPECT_EQ(l.find("Dara")->authority, '5');
  EXPECT_NE(l.authenticate("Dara", "d-pass"), nullptr);
  EXPECT_NE(l.authenticate("Ana", "novo"), nullptr);
  EXPECT_EQ(l.authenticate("Ana", "a-pass"), nullptr);
}

TEST(PasswordProgramTest, ManagerOfAnOrdinaryUserShowsOnlyHimself) {
  ThreeUsers t;
  PlayedUi p;
  p.steps.push_back(type({"Bora", "b-pass"}));
  p.steps.push_back([](QDialog& d) {
    auto& w = dynamic_cast<ManagerWindow&>(d);
    // Stops this step if the row count is wrong, before item(0, 1) is dereferenced.
    ASSERT_EQ(w.table()->rowCount(), 1);
    EXPECT_EQ(w.table()->item(0, 1)->text().toStdString(), "Bora");
    for (auto* b : w.findChildren<QPushButton*>()) {
      const std::string caption = b->text().toStdString();
      if (caption == "Dodaj korisnika" || caption == "Ukloni korisnika") {
        EXPECT_FALSE(b->isEnabled());
      }
    }
    // No row is selected first, unlike in the test above: the change must reach the user's own
    // record, the one row shown.
    w.changePassword();
    w.accept();
  });
  p.steps.push_back(type({"moje", "moje"}));
  EXPECT_EQ(runPasswordProgram({"2", "vivuz"}, t.dir.path(), p.ui(), kFast), 0);
  EXPECT_NE(t.reread().authenticate("Bora", "moje"), nullptr);
}

TEST(PasswordProgramTest, ItsWindowsShowTheirWholeTitles) {
  ThreeUsers t;
  FormDialog login("Prijava korisnika", "", {{"Korisnik"}, {"Lozinka", true}}, "Prijava", {});
  ManagerWindow manager(t.list, t.user("Ana"), Ui::windowed());
  // The casts give both pointers one type, which a braced list in a range-for needs.
  for (QDialog* d : {static_cast<QDialog*>(&login), static_cast<QDialog*>(&manager)}) {
    SCOPED_TRACE(d->windowTitle().toStdString());
    // Shown without exec(), so nothing waits for a user; the window must be up before its width is
    // compared with what its title needs.
    d->show();
    EXPECT_TRUE(titleFits(*d)) << d->width() << " < " << titleRoomNeeded(d->windowTitle());
    d->hide();
  }
}

}  // namespace
