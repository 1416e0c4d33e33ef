// The work copy of a hunter's weapon and fee rows: the round trip through the card's routines,
// other workstations holding or packing the master, a refused write-back, a process killed at
// every row of the write-back, and the date-time key.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>

#include "hunters/detail_rows.h"
#include "hunters/fixture.h"
#include "hunters/work_copy.h"
#include "platform/base/numbers.h"
#include "support/workstation.h"
#include "testing/base/scripted_services.h"

using namespace vivuz;

namespace {

// One kind of card: its routines, the field the tests tell rows apart by, and a cell they change.
struct Kind {
  const char* name;
  const hunters::WorkCopy& (*copy)();
  const std::vector<db::FieldDef>& (*fields)();
  bool (*load)(const std::string&);
  int (*add)(const std::string&);
  int (*del)(const std::string&);
  int (*save)();
  std::string label;
  std::string edited;
  db::Value value;
  std::string editedText;
  // What a row added at the fixed clock (15.12.2026 10:00:00) holds besides KARTON and STATUS.
  std::map<std::string, std::string> added;
};

const Kind kWeapons{"Weapons", hunters::weaponsCopy, oruzjeFields, EVIDENCIJA_ORUZJA_LOVCA, EVIDENCIJA_ORUZJA_DODAJ,
                    EVIDENCIJA_ORUZJA_BRISI, EVIDENCIJA_ORUZJA_SACUVAJ, "VRSTA", "FABRBR", std::string("A-77"), "A-77",
                    {{"VRSTA", "* DODATO 0012"}, {"MARKA", "1215100000"}}};
const Kind kFees{"Fees", hunters::feesCopy, finansFields, EVIDENCIJA_CLANARINE_LOVCA, EVIDENCIJA_CLANARINE_DODAJ,
                 EVIDENCIJA_CLANARINE_BRISI, EVIDENCIJA_CLANARINE_SACUVAJ, "LOVNAK", "IRATA", 750.5, "750.50",
                 {{"GODINA", "2026"}, {"LOVNAK", "1215100000"}}};

// The master every test starts from: hunter 0012 owns records 2, 4 and 6; record 5 is his but
// marked deleted, record 1 another hunter's marked row (so a pack moves every row after it).
const std::vector<Row> kMaster = {
    {"0007", "PUŠKA A", true}, {"0012", "KARABIN X"}, {"0013", "PUŠKA B"}, {"0012", "SAČMARA Y"},
    {"0012", "STARA", true},   {"0012", "PIŠTOLJ Z"}, {"0007", "PUŠKA C"},
};

void PrintTo(const Kind& k, std::ostream* os) { *os << k.name; }

class WorkCopyFixture : public RegisterTest {
 protected:
  void SetUp() override {
    RegisterTest::SetUp();
    tables({{.karton = "0007", .ime = "ANTIĆ JOVAN"},
            {.karton = "0012", .ime = "ILIĆ ANA"},
            {.karton = "0013", .ime = "PETROVIĆ MARKO"}});
    master(kWeapons, kMaster);
    master(kFees, kMaster);
  }
  void TearDown() override {
    hunters::detail::setMasterRowHook({});
    RegisterTest::TearDown();
  }

  // The master of a kind with these rows, its index and an empty work copy, in the data folder.
  static void master(const Kind& k, const std::vector<Row>& rows) { detailTables(k.copy(), k.fields(), k.label, rows); }

  static long rowsOf(const std::string& table) { return static_cast<long>(records(table).size()); }

  // The card's edits of hunter 0012 after the load: the first row's cell changed, the second
  // deleted, two rows added and the second of them deleted again. The work copy then holds
  // five rows. Needs a yes for each delete (answerYes).
  static void edit(const Kind& k) {
    db::WorkArea* c = db::area(k.copy().copyAlias);
    ASSERT_TRUE(c);
    ASSERT_TRUE(c->goTo(1));
    ASSERT_TRUE(hunters::writeCell(k.copy(), k.edited, k.value));
    ASSERT_TRUE(c->goTo(2));
    k.del("0012");
    k.add("0012");
    k.add("0012");
    k.del("0012");
  }
  void answerYes() { boxes->answers = {1, 1}; }

  // What one whole write-back of edit() gives the master.
  static std::vector<Record> expectedAfterEdit(const Kind& k, std::vector<Record> master) {
    master[1][k.edited] = k.editedText;
    master[3]["*"] = "*";
    Record added = blankRecord(k.fields());
    added["KARTON"] = "0012";
    added["STATUS"] = "4";
    for (const auto& [f, v] : k.added) added[f] = v;
    master.push_back(added);
    Record gone = blankRecord(k.fields());
    gone["*"] = "*";
    master.push_back(gone);
    return master;
  }

  // A card of the kind opened on 0012 and edited in a child process, which is killed (kill -9)
  // after `row` rows of its write-back, or before the write-back with 0.
  void cardKilledAt(const Kind& k, long row) {
    db::closeAll();
    answerYes();
    const pid_t pid = ::fork();
    if (pid == 0) {
      hunters::detail::setMasterRowHook([row](long done) {
        if (done == row) ::kill(::getpid(), SIGKILL);
      });
      if (!k.load("0012")) ::_exit(2);
      edit(k);
      if (row == 0) ::kill(::getpid(), SIGKILL);
      k.save();
      ::_exit(3);
    }
    expectKilled(pid);
  }
  static void expectKilled(pid_t pid) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  }
};

class WorkCopyTest : public WorkCopyFixture, public testing::WithParamInterface<Kind> {
 protected:
  const Kind& kind() const { return GetParam(); }
  const hunters::WorkCopy& copy() const { return kind().copy(); }
  db::WorkArea* work() const { return db::area(copy().copyAlias); }
};

std::string kindName(const testing::TestParamInfo<Kind>& info) { return info.param.name; }

// Another workstation, started before this one opens anything (so it shares none of its
// open tables), that runs `action` when told.
class LaterWorkstation {
 public:
  explicit LaterWorkstation(const std::function<bool()>& action) {
    if (::pipe(go_) != 0 || ::pipe(done_) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      char c;
      if (::read(go_[0], &c, 1) != 1) ::_exit(1);
      const char ok = action() ? 'Y' : 'N';
      (void)!::write(done_[1], &ok, 1);
      ::_exit(0);
    }
  }
  // Runs the action there and waits until that workstation has ended; true when it succeeded.
  bool run() {
    if (pid_ <= 0) return false;
    const char c = 'g';
    char ok = 'N';
    if (::write(go_[1], &c, 1) != 1 || ::read(done_[0], &ok, 1) != 1) ok = 'N';
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
    return ok == 'Y';
  }
  ~LaterWorkstation() {
    for (int fd : {go_[0], go_[1], done_[0], done_[1]})
      if (fd >= 0) ::close(fd);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }

 private:
  pid_t pid_ = -1;
  int go_[2] = {-1, -1}, done_[2] = {-1, -1};
};

// Answers the retry question only after `beforeAnswer` (the other workstation lets go).
class Answering : public ScriptedServices {
 public:
  std::function<void()> beforeAnswer;
  bool yesNo(const std::string& l1, const std::string& l2, const std::string& mark, const std::string& title) override {
    if (beforeAnswer && title == "UPIS KARTICE") beforeAnswer();
    return ScriptedServices::yesNo(l1, l2, mark, title);
  }
};

}  // namespace

TEST_P(WorkCopyTest, TheRoundTripChangesOnlyTheHuntersRowsAndKeepsTheIndexCurrent) {
  const Kind& k = kind();
  const std::vector<Record> before = records(copy().master);
  openRegister();
  ASSERT_TRUE(k.load("0012"));
  EXPECT_TRUE(db::hideDeleted());
  ASSERT_EQ(db::current(), work());
  EXPECT_EQ(work()->recNo(), 1);
  std::vector<std::string> loaded;
  for (const Record& r : rowsIn(*work())) loaded.push_back(r.at(k.label) + "@" + r.at("REC"));
  EXPECT_EQ(loaded, (std::vector<std::string>{"KARABIN X@2", "SAČMARA Y@4", "PIŠTOLJ Z@6"}));

  answerYes();
  edit(k);
  EXPECT_EQ(db::current(), work());  // adds and deletes leave the selected area
  EXPECT_EQ(k.save(), 0);

  EXPECT_EQ(records(copy().master), expectedAfterEdit(k, before));
  EXPECT_EQ(rowsOf(copy().copy), 0);
  EXPECT_EQ(work(), nullptr);
  ASSERT_NE(db::current(), nullptr);
  EXPECT_EQ(db::current()->alias(), "VIVUZ");
  EXPECT_FALSE(db::hideDeleted());
  EXPECT_EQ(boxes->count("error") + boxes->count("net") + boxes->count("message"), 0);
  expectWholeIndex(copy());
}

TEST_P(WorkCopyTest, WithoutItsIndexTheLoadReadsTheWholeMasterAndTheWriteBackBuildsTheIndexAgain) {
  const Kind& k = kind();
  std::filesystem::remove(file(copy().index));
  ASSERT_TRUE(k.load("0012"));
  std::vector<std::string> recs;
  for (const Record& r : rowsIn(*work())) recs.push_back(r.at("REC"));
  EXPECT_EQ(recs, (std::vector<std::string>{"2", "4", "6"}));
  k.add("0012");
  k.save();
  EXPECT_EQ(rowsOf(copy().master), 8);
  expectWholeIndex(copy());
}

TEST_P(WorkCopyTest, ACardThatChangedNothingDoesNotNeedTheMaster) {
  const Kind& k = kind();
  const auto before = records(copy().master);
  ASSERT_TRUE(k.load("0012"));
  // Another workstation takes the master while the card is open.
  OtherWorkstation again(dir.path(), copy().master, true);
  ASSERT_TRUE(again.ready());
  k.save();
  EXPECT_EQ(boxes->calls.size(), 0u);
  EXPECT_EQ(rowsOf(copy().copy), 0);
  again.leave();
  EXPECT_EQ(records(copy().master), before);
}

TEST_P(WorkCopyTest, ARefusedWriteBackAsksAgainAndKeepsTheRowsUntilTheNextLoad) {
  const Kind& k = kind();
  const auto before = records(copy().master);
  Answering answers;
  installServices(&answers);
  struct Restore {
    ScriptedServices* boxes;
    ~Restore() { installServices(boxes); }
  } restore{&*boxes};
  {
    // Yes, once the other workstation has let the master go: written.
    OtherWorkstation other(dir.path(), copy().master, false);
    ASSERT_TRUE(other.ready());
    ASSERT_TRUE(k.load("0012"));
    answers.answers = {1, 1, 1};
    edit(k);
    answers.beforeAnswer = [&] { other.leave(); };
    k.save();
    EXPECT_EQ(answers.count("net"), 1);
    ASSERT_EQ(answers.count("yesno"), 3);
    const auto q = answers.of("yesno").back();
    EXPECT_EQ(q.title + "|" + q.text + "|" + q.extra.at(0),
              std::string("UPIS KARTICE|Izmene nisu upisane u ") + copy().master + ".\nPokušati ponovo?|?");
    EXPECT_EQ(records(copy().master), expectedAfterEdit(k, before));
    EXPECT_EQ(rowsOf(copy().copy), 0);
  }
  master(k, kMaster);
  answers.calls.clear();
  answers.beforeAnswer = {};
  {
    // No: the master is untouched, the rows wait in the work copy and the user is told so.
    OtherWorkstation other(dir.path(), copy().master, false);
    ASSERT_TRUE(other.ready());
    ASSERT_TRUE(k.load("0012"));
    answers.answers = {1, 1, 0};
    edit(k);
    k.save();
    EXPECT_EQ(answers.count("net"), 1);
    ASSERT_EQ(answers.count("message"), 1);
    EXPECT_EQ(answers.of("message")[0].title, "UPIS KARTICE");
    EXPECT_EQ(answers.of("message")[0].text, std::string("Izmene su sačuvane i biće upisane u ") + copy().master +
                                                 "\rpri sledećem otvaranju " + copy().card + ".");
    EXPECT_EQ(work(), nullptr);
    EXPECT_EQ(records(copy().master), before);
    EXPECT_EQ(rowsOf(copy().copy), 5);
    // While the master is still held, the next load says so and keeps the rows too.
    answers.calls.clear();
    EXPECT_FALSE(k.load("0013"));
    EXPECT_EQ(answers.count("net"), 1);
    EXPECT_EQ(rowsOf(copy().copy), 5);
  }
  // The next load, of any hunter, writes them back first.
  ASSERT_TRUE(k.load("0013"));
  EXPECT_EQ(rowsIn(*work()).at(0).at("KARTON"), "0013");
  k.save();
  EXPECT_EQ(records(copy().master), expectedAfterEdit(k, before));
  expectWholeIndex(copy());
}

TEST_P(WorkCopyTest, OneCardOfAKindIsOpenInTheWholeNetwork) {
  const Kind& k = kind();
  {
    OtherWorkstation other(dir.path(), [&k] { return k.load("0007"); });
    ASSERT_TRUE(other.ready());
    openRegister();
    EXPECT_FALSE(k.load("0012"));
    EXPECT_EQ(shown("net"), std::vector<std::string>{"|"});
    EXPECT_EQ(work(), nullptr);
    EXPECT_EQ(db::current()->alias(), "VIVUZ");
  }
  // The other card ended without its write-back: its rows go back (unchanged) and this one opens.
  const auto before = records(copy().master);
  ASSERT_TRUE(k.load("0012"));
  EXPECT_EQ(work()->lastRec(), 3);
  k.save();
  EXPECT_EQ(records(copy().master), before);
}

TEST_P(WorkCopyTest, APurgeElsewhereLeavesTheMasterOfAnOpenCardAlone) {
  const Kind& k = kind();
  const auto before = records(copy().master);
  auto inode = [this] {
    struct stat st {};
    ::stat(file(copy().master).c_str(), &st);
    return st.st_ino;
  };
  const ino_t node = inode();
  // The other workstation closes its register while the card is open here.
  LaterWorkstation other([] {
    hunters::purge();
    return true;
  });
  ASSERT_TRUE(k.load("0012"));
  answerYes();
  edit(k);
  ASSERT_TRUE(other.run());
  EXPECT_EQ(inode(), node);
  EXPECT_EQ(records(copy().master), before);
  k.save();
  EXPECT_EQ(records(copy().master), expectedAfterEdit(k, before));
  // Once no card is open the purge packs it: the two marked rows and this card's two deletions.
  hunters::purge();
  EXPECT_EQ(rowsOf(copy().master), 5);
  expectWholeIndex(copy());
}

TEST_P(WorkCopyTest, APurgeWritesBackWhatACrashLeftInTheWorkCopyBeforeItPacks) {
  const Kind& k = kind();
  std::vector<Record> expected;
  for (const Record& r : expectedAfterEdit(k, records(copy().master)))
    if (r.at("*").empty()) expected.push_back(r);
  cardKilledAt(k, 0);
  hunters::purge();
  EXPECT_EQ(records(copy().master), expected);
  EXPECT_EQ(rowsOf(copy().copy), 0);
  expectWholeIndex(copy());
}

TEST_P(WorkCopyTest, AMasterPackedByAToolIgnoringTheWorkCopyLosesNoEditAndNoOtherHuntersRow) {
  const Kind& k = kind();
  LaterWorkstation tool([&k] {
    db::OpenOptions ex;
    ex.mode = db::OpenMode::Exclusive;
    return db::use(k.copy().master, ex).isOk() && db::current()->orderListAdd(k.copy().index).isOk() &&
           db::current()->pack().isOk();
  });
  ASSERT_TRUE(k.load("0012"));
  answerYes();
  edit(k);
  ASSERT_TRUE(tool.run());
  // Now 0012 X, 0013 B, 0012 Y, 0012 Z, 0007 C: the loaded REC 2, 4, 6 point at other rows or
  // past the end.
  const auto packed = records(copy().master);
  ASSERT_EQ(packed.size(), 5u);
  k.save();
  const auto after = records(copy().master);
  ASSERT_GE(after.size(), packed.size());
  for (size_t i = 0; i < packed.size(); ++i)
    if (packed[i].at("KARTON") != "0012") {
      EXPECT_EQ(after[i], packed[i]) << i;
    }
  std::vector<std::string> mine;
  for (const Record& r : after)
    if (r.at("KARTON") == "0012" && r.at("*").empty()) mine.push_back(r.at(k.label) + "/" + r.at(k.edited));
  // The changed row and the new one are there; the stale rows stay beside them.
  const std::string blank = blankRecord(k.fields()).at(k.edited);
  EXPECT_NE(std::find(mine.begin(), mine.end(), "KARABIN X/" + k.editedText), mine.end()) << testing::PrintToString(mine);
  EXPECT_NE(std::find(mine.begin(), mine.end(), k.added.at(k.label) + "/" + blank), mine.end());
  expectWholeIndex(copy());
}

TEST_P(WorkCopyTest, AProcessKilledAtAnyRowOfTheWriteBackLosesNothingAtTheNextLoad) {
  const Kind& k = kind();
  const auto whole = expectedAfterEdit(k, records(copy().master));
  // Killed before the write-back (0) or after each of its five rows; then the recovery at the
  // next load killed too after some of its rows, or not (0).
  for (long first = 0; first <= 5; ++first) {
    for (long second : {0L, 1L, 4L}) {
      SCOPED_TRACE("killed after row " + std::to_string(first) + ", then " + std::to_string(second));
      master(k, kMaster);
      cardKilledAt(k, first);
      if (second > 0) {
        const pid_t again = ::fork();
        if (again == 0) {
          hunters::detail::setMasterRowHook([second](long row) {
            if (row == second) ::kill(::getpid(), SIGKILL);
          });
          k.load("0013");
          ::_exit(3);
        }
        expectKilled(again);
      }
      ASSERT_TRUE(k.load("0013"));
      EXPECT_EQ(records(copy().master), whole);
      k.save();
      EXPECT_EQ(records(copy().master), whole);
      expectWholeIndex(copy());
    }
  }
}

TEST_P(WorkCopyTest, ACrashWhileTheCardIsOpenKeepsEveryEditMadeBeforeIt) {
  const Kind& k = kind();
  struct Case {
    const char* edit;
    std::function<void()> act;
    std::function<void(std::vector<Record>&)> expect;  // on the master as it was
  };
  const std::vector<Case> cases = {
      {"cell", [&k] { hunters::writeCell(k.copy(), k.edited, k.value); },
       [&k](std::vector<Record>& m) { m[1][k.edited] = k.editedText; }},
      {"delete", [&k] { k.del("0012"); }, [](std::vector<Record>& m) { m[1]["*"] = "*"; }},
      {"add", [&k] { k.add("0012"); },
       [&k](std::vector<Record>& m) {
         Record added = blankRecord(k.fields());
         added["KARTON"] = "0012";
         added["STATUS"] = "4";
         for (const auto& [f, v] : k.added) added[f] = v;
         m.push_back(added);
       }},
      // The add's blank row is on disk before its values: a crash then adds nothing.
      {"add cut short", [&k] { db::area(k.copy().copyAlias)->appendBlank(); }, [](std::vector<Record>&) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edit);
    master(k, kMaster);
    std::vector<Record> expected = records(copy().master);
    c.expect(expected);
    boxes->answers = {1};
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (!k.load("0012")) ::_exit(2);
      c.act();
      ::kill(::getpid(), SIGKILL);
    }
    expectKilled(pid);
    ASSERT_TRUE(k.load("0013"));
    k.save();
    EXPECT_EQ(records(copy().master), expected);
  }
}

TEST_P(WorkCopyTest, TheNewRowsStatusCountsEveryRowOfTheWorkCopy) {
  const Kind& k = kind();
  struct Case {
    std::string card;
    int deletes, adds;  // loaded rows deleted first, then rows added
    std::string status;
  };
  for (const Case& c : {Case{"0099", 0, 1, "1"}, Case{"0099", 0, 9, "9"}, Case{"0099", 0, 10, "*"},
                        Case{"0012", 1, 1, "4"}}) {
    SCOPED_TRACE(c.card + " +" + std::to_string(c.adds));
    ASSERT_TRUE(k.load(c.card));
    boxes->answers = std::vector<int>(static_cast<size_t>(c.deletes), 1);
    for (int d = 0; d < c.deletes; ++d) k.del(c.card);
    for (int a = 0; a < c.adds; ++a) k.add(c.card);
    EXPECT_EQ(trim(work()->getC("STATUS")), c.status);
    EXPECT_EQ(work()->getC("KARTON"), c.card);
    k.save();
    master(k, kMaster);
  }
}

INSTANTIATE_TEST_SUITE_P(BothKinds, WorkCopyTest, testing::Values(kWeapons, kFees), kindName);

TEST_F(WorkCopyFixture, AWriteBackRefusedByTheEngineStopsReportsAndKeepsTheRows) {
  const hunters::WorkCopy& w = hunters::feesCopy();
  // A fee work copy whose first instalment is wider than the master's: a value that fits
  // there is refused by the master.
  std::vector<db::FieldDef> wide = finansFields();
  for (auto& f : wide)
    if (f.name == "IRATA") f.len = 19;
  ASSERT_TRUE(db::createTable(file(w.copy), wide));
  const auto before = records(w.master);
  ASSERT_TRUE(EVIDENCIJA_CLANARINE_LOVCA("0012"));
  db::area(w.copyAlias)->goTo(2);
  ASSERT_TRUE(hunters::writeCell(w, "IRATA", 1e15));
  EVIDENCIJA_CLANARINE_SACUVAJ();
  ASSERT_EQ(boxes->count("error"), 1);
  const auto e = boxes->of("error")[0];
  EXPECT_EQ(e.title, "UPIS KARTICE");
  EXPECT_NE(e.text.find("ne staje u polje IRATA"), std::string::npos) << e.text;
  EXPECT_NE(e.text.find("biće upisane u FINANS.DBF"), std::string::npos) << e.text;
  EXPECT_EQ(db::area(w.copyAlias), nullptr);
  EXPECT_EQ(rowsOf(w.copy), 3);
  EXPECT_EQ(records(w.master), before);
  expectWholeIndex(w);
}

TEST_F(WorkCopyFixture, TheDeleteQuestionShowsTheRowAndANoChangesNothing) {
  struct Case {
    const Kind* kind;
    std::vector<std::pair<std::string, db::Value>> row;  // a loaded row of card 0001
    std::vector<std::string> asked;                      // for it, then for a row just added
  };
  const std::vector<Case> cases = {
      {&kWeapons,
       {{"VRSTA", std::string("LOVAČKI KARABIN")}, {"MARKA", std::string("ZASTAVA")}},
       {padR("LOVAČKI KARABIN", 30) + "\n" + padR("ZASTAVA", 15), padR("* DODATO 0001", 30) + "\n" + padR("1215100000", 15)}},
      {&kFees,
       {{"GODINA", std::string("2006")}, {"LOVNAK", std::string("  AB12")}, {"IRATA", 500.0}, {"IIRATA", 600.0}},
       {"2006 | AB12\n500.00 | 600.00", "2026 | 1215100000\n0.00 | 0.00"}},
  };
  for (const Case& c : cases) {
    const hunters::WorkCopy& w = c.kind->copy();
    master(*c.kind, {{"0001", ""}});
    db::OpenOptions ex;
    ex.mode = db::OpenMode::Exclusive;
    ASSERT_TRUE(db::use(w.master, ex));
    ASSERT_TRUE(db::current()->goTo(1));
    for (const auto& [f, v] : c.row) ASSERT_TRUE(db::current()->put(f, v));
    db::closeAll();
    const auto before = records(w.master);

    ASSERT_TRUE(c.kind->load("0001"));
    c.kind->add("0001");
    boxes->answers = {0, 0};
    db::area(w.copyAlias)->goTo(1);
    c.kind->del("0001");
    db::area(w.copyAlias)->goTo(2);
    c.kind->del("0001");
    EXPECT_EQ(db::area(w.copyAlias)->recNo(), 2);
    c.kind->save();
    std::vector<std::string> asked;
    for (const auto& q : boxes->of("yesno")) {
      EXPECT_EQ(q.title + q.extra.at(0), "BRISE SEX");
      asked.push_back(q.text);
    }
    EXPECT_EQ(asked, c.asked);
    // Nothing was deleted: the loaded row as it was, the new one appended unmarked.
    const auto after = records(w.master);
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0], before[0]);
    EXPECT_EQ(after[1].at("*"), "");
    boxes->calls.clear();
  }
}

TEST(DateTimeKey, FormsEveryPieceFromOneInstant) {
  struct Case {
    std::optional<double> n;
    std::string key;
  };
  setFixedClock(DateTime{Date::fromYmd(2026, 3, 5), 9, 7, 3});
  for (const Case& c : {Case{std::nullopt, "0305090703"}, Case{10, "0305090703"}, Case{13, "0305090703"},
                        Case{0, "0305090703"}, Case{-1, "0305090703"}, Case{14.5, "0305090703"},
                        Case{12, "260305090703"}, Case{14, "20260305090703"}})
    EXPECT_EQ(JB(c.n), c.key) << (c.n ? std::to_string(*c.n) : "none");
  setFixedClock(std::nullopt);
}
