// A change cut short and found later somewhere else: the journal it left belongs to its own
// folder (a copy, a renamed folder, a second path, a relative data folder are each put right
// in themselves), is applied only to the files it was written for (not after another program
// wrote to them, nor over a backup put back), can be looked past in a folder that may only be
// read, and the new files of a cut pack or index build go with the next open.
#include <fcntl.h>

#include "cut_ops.h"
#include "platform/base/text.h"
#include "platform/db/journal.h"
#include "platform/db/os_file.h"
#include "support/held_child.h"
#include "support/peers.h"
#include "support/unprivileged.h"
#include "testing/base/scripted_services.h"

namespace dbtest {
namespace {

using db::Status;

class CutChange : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    ASSERT_TRUE(makeHunters(startRows()));
  }
  // Leaves row 5's edit cut after its journal is on the disk (committed) and some of its
  // writes in place (at its last write, -1, all of them: only the note that they are done is
  // not written).
  void leaveCutEdit(const fs::path& folder, int step = 4) {
    ASSERT_TRUE(cutAt(folder, step, replaceFifth));
    ASSERT_GT(fs::file_size(folder / ".VIVUZ.DBF.jrn"), 0u);
  }
  // The text of the one error box shown, or "" when none or several were.
  static std::string theBox(vivuz::ScriptedServices& s) {
    std::string text;
    int boxes = 0;
    for (const auto& c : s.calls)
      if (c.kind == "error") {
        text = c.title + " | " + c.text;
        ++boxes;
      }
    return boxes == 1 ? text : "";
  }
};

TEST_F(CutChange, ACopyARenameAndASecondPathEachPutRightOnlyTheirOwnFolder) {
  leaveCutEdit(dir.path());
  const auto cut = filesOf(dir.path());
  const fs::path root = dir.path() / "mesta";
  fs::create_directories(root);
  // Committed: each place finishes it.
  State after = startRows();
  after[4].karton = "1001";
  after[4].ime = pad("Promenjen", 30);
  after[4].pod = "08";
  const std::vector<State> before{after};

  // A copy of the folder: put right in the copy; the original is left as it was.
  putFiles(root / "kopija", cut);
  EXPECT_EQ(checkWhole(root / "kopija", before), "");
  EXPECT_EQ(filesOf(dir.path()), cut);

  // A folder renamed after the cut.
  putFiles(root / "staro", cut);
  fs::rename(root / "staro", root / "novo");
  EXPECT_EQ(checkWhole(root / "novo", before), "");

  // Reached through a second path (a link, as another workstation maps the share).
  putFiles(root / "deljeno", cut);
  fs::create_directory_symlink(root / "deljeno", root / "veza");
  EXPECT_EQ(checkWhole(root / "veza", before), "");
  EXPECT_FALSE(fs::exists(root / "deljeno" / ".VIVUZ.DBF.jrn"));  // put right where it lies
  EXPECT_EQ(checkWhole(root / "deljeno", before), "");

  // A data folder given by a relative path.
  putFiles(root / "relativno", cut);
  const fs::path was = fs::current_path();
  fs::current_path(root);
  EXPECT_EQ(checkWhole("relativno", before), "");
  fs::current_path(was);
}

TEST_F(CutChange, AJournalIsNotAppliedAfterAnotherProgramWroteToTheTable) {
  if (!havePythonDbfread()) GTEST_SKIP() << "python3-dbf not installed";
  // A station with the table open; another one's append cut while it wrote the card index;
  // then another program adds two hunters and renames one.
  db::WorkArea* station = openHunters(db::OpenMode::Shared);
  ASSERT_NE(station, nullptr);
  ASSERT_TRUE(cutAt(dir.path(), 4, appendOne));
  int rc = 0;
  std::string out = runTool("cd '" + dir.path().string() + "' && /usr/bin/python3 -c \"\n"
                            "import dbf\n"
                            "t = dbf.Table('VIVUZ.DBF', codepage='cp1250')\n"
                            "t.open(dbf.READ_WRITE)\n"
                            "with t[1] as r: r.ime = 'Drugi program'\n"
                            "t.append({'karton': '7001', 'ime': 'Prvi novi'})\n"
                            "t.append({'karton': '7002', 'ime': 'Drugi novi'})\n"
                            "t.close()\n\" 2>&1", &rc);
  ASSERT_EQ(rc, 0) << out;
  const std::string peer = readFile(file("VIVUZ.DBF"));
  vivuz::ScopedScriptedServices boxes;
  db::WorkArea* w = open("VIVUZ", db::OpenMode::Shared, "DRUGI");
  ASSERT_NE(w, nullptr);
  // Nothing of theirs is put back or cut off.
  EXPECT_EQ(w->lastRec(), 220);
  ASSERT_TRUE(w->goTo(2).isOk());
  EXPECT_EQ(vivuz::trim(w->getC("IME")), "Drugi program");
  ASSERT_TRUE(w->goTo(220).isOk());
  EXPECT_EQ(w->getC("KARTON"), "7002");
  // The station that had the index open meets the half-written index and is told to have it
  // built again.
  ASSERT_TRUE(station->goTo(3).isOk());
  ASSERT_TRUE(station->rlock().isOk());
  ASSERT_TRUE(station->put("KARTON", std::string("7003")).isOk());
  station->unlock();
  EXPECT_EQ(station->lastResult().status, Status::Damaged) << station->lastResult().message;
  EXPECT_NE(station->lastResult().message.find("L_KARTON.NTX"), std::string::npos) << station->lastResult().message;
  db::closeAll();
  EXPECT_EQ(readFile(file("VIVUZ.DBF")), peer);
  const std::string box = theBox(*boxes);
  EXPECT_NE(box.find("Greška: VIVUZ.DBF | "), std::string::npos) << box;
  EXPECT_NE(box.find("prekinuta izmena ne odgovara datotekama VIVUZ.DBF"), std::string::npos) << box;
  // Named: the row that took the place of the cut append's. Its second row lies past every row
  // of the journal, and its count past the journal's: nothing the journal would put back.
  EXPECT_NE(box.find("ostavio: 219 (karton 7001). "), std::string::npos) << box;
  EXPECT_NE(box.find("Ponovo izgradite indekse"), std::string::npos) << box;
  // Kept aside under a name the user sees; the next open says nothing more.
  EXPECT_GT(fs::file_size(file("VIVUZ.DBF.jrn.ne-odgovara")), 0u);
  boxes->calls.clear();
  ASSERT_NE(open("VIVUZ", db::OpenMode::Shared), nullptr);
  EXPECT_EQ(theBox(*boxes), "");
}

TEST_F(CutChange, ABackupPutBackOverTheTableGetsNothingOfTheCutChange) {
  const std::string backup = readFile(file("VIVUZ.DBF"));
  // Work of today after the backup, then an edit cut half-way.
  db::WorkArea* w = openHunters(db::OpenMode::Shared);
  ASSERT_NE(w, nullptr);
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(w->appendBlank().isOk());
    ASSERT_TRUE(w->put("KARTON", std::to_string(6000 + i)).isOk());
    w->unlock();
    ASSERT_TRUE(w->lastResult().isOk());
  }
  db::closeAll();
  leaveCutEdit(dir.path());
  // The backup copied over the table with a file manager.
  writeFile(file("VIVUZ.DBF"), backup);
  vivuz::ScopedScriptedServices boxes;
  w = open("VIVUZ", db::OpenMode::Shared);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->lastRec(), 218);
  db::closeAll();
  EXPECT_EQ(readFile(file("VIVUZ.DBF")), backup);
  EXPECT_NE(theBox(*boxes).find("ne odgovara datotekama VIVUZ.DBF"), std::string::npos) << theBox(*boxes);
  EXPECT_TRUE(fs::exists(file("VIVUZ.DBF.jrn.ne-odgovara")));
}

// A bulk append cut after its writes (committed, not yet noted as done) is finished by the next
// open. It wrote its pages of the name index anew past the old end (the old ones untouched),
// only the header over; but a page it wrote that another program changed since (a byte neither
// the original nor the append's) keeps the journal aside, naming the index, and nothing is
// written over it.
TEST_F(CutChange, AnIndexPageAnotherProgramChangedAfterACutBulkAppendIsNotWrittenOver) {
  ASSERT_TRUE(makeNewRows());
  const std::string pristine = readFile(file("L_IME.NTX"));
  ASSERT_TRUE(cutAt(dir.path(), -1, [] {
    db::WorkArea* w = openHunters(db::OpenMode::Shared);
    return w && w->appendFrom("NOVI").isOk();
  }));
  std::string now = readFile(file("L_IME.NTX"));
  for (size_t at = 1024; at + 1024 <= pristine.size(); at += 1024)
    EXPECT_EQ(now.compare(at, 1024, pristine, at, 1024), 0) << "the page at " << at << " was written over";
  const size_t page = pristine.size();
  ASSERT_GE(now.size(), page + 1024) << "the append wrote no page of the name index";
  // As the append left it: whole (in a copy of the folder).
  putFiles(dir.path() / "kopija", filesOf(dir.path()));
  EXPECT_EQ(checkWhole(dir.path() / "kopija", {chunkStates(kNewRows).back()}), "");
  // One byte of that page another program's.
  now[page + 700] = static_cast<char>(now[page + 700] ^ 0x5A);
  writeFile(file("L_IME.NTX"), now);
  vivuz::ScopedScriptedServices boxes;
  ASSERT_NE(open("VIVUZ", db::OpenMode::Shared), nullptr);
  db::closeAll();
  EXPECT_TRUE(readFile(file("L_IME.NTX")) == now);
  EXPECT_NE(theBox(*boxes).find("ne odgovara datotekama L_IME.NTX"), std::string::npos) << theBox(*boxes);
  EXPECT_TRUE(fs::exists(file("VIVUZ.DBF.jrn.ne-odgovara")));
}

// Exclusive work of many rows, written in place piece by piece and cut before its commit;
// then another program changes two of those rows. The next open puts back every row that still
// holds what the cut work wrote, keeps the two as the other program left them, and says how
// many rows went back and which did not (by card number); the journal is kept under a name the
// user sees. The start, which builds the indexes next, is not told to build them.
TEST_F(CutChange, ACutChangeAnotherProgramTouchedIsPutBackWhereverItsBytesStillAre) {
  auto work = [] {
    db::WorkArea* w = openHunters(db::OpenMode::Exclusive);
    if (!w) return false;
    for (long r = 1; r <= 200; ++r)
      if (!w->goTo(r) || !w->put("IME", "Nedovrseno " + std::to_string(r))) return false;
    return w->commit().isOk();
  };
  const auto pristine = filesOf(dir.path());
  // Where its rows are in place and its commit not yet made.
  detail::setJournalQueueLimit(3000);
  const long writes = writesOf(dir.path(), work);
  ASSERT_TRUE(cutAt(dir.path(), static_cast<int>(writes * 2 / 3), work));
  detail::setJournalQueueLimit(0);
  std::string t = readFile(file("VIVUZ.DBF"));
  const size_t head = u16(t, 8), len = u16(t, 10);
  std::vector<long> inPlace;
  for (long r = 1; r <= 218; ++r)
    if (t.compare(head + (r - 1) * len + 9, 10, "Nedovrseno") == 0) inPlace.push_back(r);
  ASSERT_GT(inPlace.size(), 20u) << "too few rows written in place before the cut";
  // The other program writes its own card and name into two of those rows.
  const long mine[2] = {inPlace[3], inPlace[10]};
  for (int i = 0; i < 2; ++i) {
    std::string row = " 700" + std::to_string(i + 1) + "0000" + pad("Drugi program", 30);
    t.replace(head + (mine[i] - 1) * len, row.size(), row);
  }
  writeFile(file("VIVUZ.DBF"), t);

  vivuz::ScopedScriptedServices boxes;
  db::WorkArea* w = open("VIVUZ", db::OpenMode::Shared);
  ASSERT_NE(w, nullptr);
  const State start = startRows();
  for (long r = 1; r <= 218; ++r) {
    ASSERT_TRUE(w->goTo(r).isOk());
    const bool theirs = r == mine[0] || r == mine[1];
    EXPECT_EQ(w->getC("IME"), theirs ? pad("Drugi program", 30) : start[static_cast<size_t>(r - 1)].ime) << "row " << r;
  }
  // Its indexes no longer match the table: nobody follows them until they are built again.
  EXPECT_EQ(w->orderListAdd("L_IME").isOk() && w->setOrder("L_IME").isOk() ? w->goTop().status : db::Status::Damaged,
            db::Status::Damaged);
  db::closeAll();
  const std::string box = theBox(*boxes);
  EXPECT_NE(box.find("prekinuta izmena ne odgovara datotekama VIVUZ.DBF"), std::string::npos) << box;
  EXPECT_NE(box.find("Vraćeno je zapisa: " + std::to_string(inPlace.size() - 2) + "."), std::string::npos) << box;
  EXPECT_NE(box.find(": " + std::to_string(mine[0]) + " (karton 7001), " + std::to_string(mine[1]) + " (karton 7002)."),
            std::string::npos)
      << box;
  EXPECT_NE(box.find("Ponovo izgradite indekse."), std::string::npos) << box;
  EXPECT_NE(box.find("Izmena je sačuvana u VIVUZ.DBF.jrn.ne-odgovara."), std::string::npos) << box;
  EXPECT_TRUE(fs::exists(file("VIVUZ.DBF.jrn.ne-odgovara")));

  // The same at the start, which builds every index next: no advice to build them.
  for (const auto& [name, bytes] : pristine) writeFile(file(name), bytes);
  detail::setJournalQueueLimit(3000);
  ASSERT_TRUE(cutAt(dir.path(), static_cast<int>(writes * 2 / 3), work));
  detail::setJournalQueueLimit(0);
  boxes->calls.clear();
  db::setIndexesRebuiltNext(true);
  t = readFile(file("VIVUZ.DBF"));
  t.replace(head + (inPlace[3] - 1) * len + 1, 4, "7003");
  writeFile(file("VIVUZ.DBF"), t);
  ASSERT_NE(open("VIVUZ", db::OpenMode::Shared), nullptr);
  db::setIndexesRebuiltNext(false);
  db::closeAll();
  EXPECT_NE(theBox(*boxes).find("(karton 7003)"), std::string::npos) << theBox(*boxes);
  EXPECT_EQ(theBox(*boxes).find("izgradite"), std::string::npos) << theBox(*boxes);
  EXPECT_TRUE(fs::exists(file("VIVUZ.DBF.jrn.ne-odgovara-2")));
}

// A folder that became read-only with a committed change cut half-way through its writes in
// place: the table opens for reading as the next writer will leave it (the change done), and
// nothing is written; once writable, the change is finished.
TEST_F(CutChange, AReadOnlyFolderShowsTheTableAsTheNextWriterWillLeaveIt) {
  leaveCutEdit(dir.path(), 3);
  const auto cut = filesOf(dir.path());
  State after = startRows();
  after[4].karton = "1001";
  after[4].ime = pad("Promenjen", 30);
  after[4].pod = "08";
  const fs::perms ro = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  for (const auto& [name, bytes] : cut) fs::permissions(file(name), ro);
  fs::permissions(dir.path(), ro | fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec);
  const std::string seen = asOrdinaryUser([&] { return checkWhole(dir.path(), {after}); });
  fs::permissions(dir.path(), fs::perms::all);
  for (const auto& [name, bytes] : cut) fs::permissions(file(name), fs::perms::owner_all);
  EXPECT_EQ(seen, "");
  EXPECT_EQ(filesOf(dir.path()), cut);
  EXPECT_EQ(checkWhole(dir.path(), {after}), "");
}

// The new files of a pack or an index build cut short go with the next open of a table of the
// folder, shared or not; one whose writer still lives stays.
TEST_F(CutChange, NewFilesOfACutPackOrBuildGoWithTheNextOpen) {
  auto leftovers = [&] {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir.path())) {
      const std::string n = e.path().filename().string();
      if (n.find(".new") != std::string::npos) out.push_back(n);
    }
    return out;
  };
  ASSERT_TRUE(cutAt(dir.path(), 4, [] {
    db::WorkArea* w = openHunters(db::OpenMode::Exclusive);
    return w && w->pack().isOk();
  }));
  ASSERT_GE(leftovers().size(), 2u);  // the table's and an index's
  // The shared open of the next build takes them away; that build is cut too.
  ASSERT_TRUE(cutAt(dir.path(), 2, [] {
    db::OpenOptions o;
    o.mode = db::OpenMode::Shared;
    return db::use("VIVUZ", o).isOk() && db::current()->createIndex("L_POD", "POD").isOk();
  }));
  ASSERT_EQ(leftovers().size(), 1u);
  EXPECT_EQ(leftovers()[0].rfind(".L_POD.NTX.new", 0), 0u) << leftovers()[0];
  // A living writer's new file.
  HeldChild writer([&] {
    auto* nf = new detail::NewFile(dir.path() / "VIVUZ.DBF");  // held while the child lives
    return nf->create().isOk();
  });
  ASSERT_TRUE(writer.ready());
  const size_t living = leftovers().size();
  db::WorkArea* w = openHunters(db::OpenMode::Shared);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(leftovers().size(), 1u) << "of " << living;
  writer.release();
  EXPECT_EQ(checkWhole(dir.path(), {startRows()}), "");
}

}  // namespace
}  // namespace dbtest

namespace dbtest {
namespace {

// The locks of VIVUZ another station could not take now: its journal's, its header's, its
// indexes'.
std::string locksHeld(const fs::path& folder) {
  std::string held;
  auto probe = [&](const std::string& name, off_t at) {
    detail::OsFile f;
    if (!f.open(folder / name, true)) return;
    if (f.lock(F_WRLCK, at, 1, false)) f.unlock(at, 1);
    else held += " " + name;
  };
  probe(".VIVUZ.DBF.jrn", 0);
  probe("VIVUZ.DBF", detail::kLockBase);
  for (const Index& x : indexes()) probe(std::string(x.file) + ".NTX", detail::kLockBase);
  return held;
}

// What the engine has to tell the user reaches the program's sink, which shows a box that
// waits for the user, only once the call it was met in has returned and let its locks go:
// meanwhile another station may open and change the table. Where it is met: an open that finds
// a journal it cannot apply, or a set of renames whose target another program replaced; and a
// station's new row whose commit first finds a cut change whose row another program changed
// since (its own change then goes on, under the journal's and the header's locks).
TEST_F(CutChange, ANoticeReachesTheSinkOnlyOnceEveryLockIsFree) {
  const auto pristine = filesOf(dir.path());
  const std::string table = readFile(file("VIVUZ.DBF"));
  const uint32_t salt = 0x5150u;
  auto piece = [&](uint8_t kind, const std::string& body) {
    return detail::makePiece(salt, 0, detail::kHeadPiece, {}) + detail::makePiece(salt, 1, kind, body);
  };
  struct Case {
    const char* what;
    std::function<void()> leave;  // leaves the journal that the call meets
    std::function<bool()> call;
    const char* told;             // a part of the notice
  };
  const Case cases[] = {
      {"an open that finds a journal it cannot apply",
       [&] {
         std::string body, floor(8, '\0');
         detail::journalEntry(body, detail::JournalEntry::Size, 0, "VIVUZ.DBF", 0, floor.data(), 8);
         writeFile(file(".VIVUZ.DBF.jrn"), piece(detail::kPartPiece, body));
       },
       [] { return openHunters(db::OpenMode::Shared) != nullptr; }, "ispod njenog zaglavlja"},
      {"an open that finds renames whose target another program replaced",
       [&] {
         writeFile(file(".VIVUZ.DBF.new1-1"), table);
         std::string data(4, '\0'), body;
         data[0] = 9;
         data += "VIVUZ.DBF";
         data += std::string(8, '\x7F');  // the size it expected: not the table's
         detail::journalEntry(body, detail::JournalEntry::Rename, 0, ".VIVUZ.DBF.new1-1", 0, data.data(), data.size());
         writeFile(file(".VIVUZ.DBF.jrn"), piece(detail::kPartPiece, body));
       },
       [] { return openHunters(db::OpenMode::Shared) != nullptr; }, "izmena nije primenjena"},
      {"a new row whose commit finds a cut change whose row another program changed",
       [&] {
         ASSERT_TRUE(db::area("STANICA")->appendBlank().isOk());
         leaveCutEdit(dir.path());
         std::string t = readFile(file("VIVUZ.DBF"));
         t.replace(u16(t, 8) + 4ull * u16(t, 10) + 9, 13, "Drugi program");
         writeFile(file("VIVUZ.DBF"), t);
       },
       [] {
         db::WorkArea* w = db::area("STANICA");
         if (!w || !w->put("KARTON", std::string("1777"))) return false;
         w->unlock();
         return w->lastResult().isOk();
       },
       "ne odgovara datotekama VIVUZ.DBF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    db::closeAll();
    putFiles(dir.path(), pristine);
    // A station with the table open before the journal is left.
    ASSERT_NE(openHunters(db::OpenMode::Shared, false, "STANICA"), nullptr);
    c.leave();
    std::vector<std::string> told;
    {
      db::ScopedNoticeSink sink([&](const db::Notice& n) { told.push_back(n.message + " | held:" + locksHeld(dir.path())); });
      EXPECT_TRUE(c.call());
    }
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find(c.told), std::string::npos) << told[0];
    EXPECT_EQ(told[0].substr(told[0].find(" | held:")), " | held:") << told[0];
  }
  db::closeAll();
}

}  // namespace
}  // namespace dbtest
