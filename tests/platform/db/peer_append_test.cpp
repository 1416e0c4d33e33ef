// Another program appends a row on the same day, after a station's append was cut short. The
// other program is as simple as they come: it reads the row count from the header, writes its
// row after the last counted one with the end mark after it, and writes the header's date
// (today, by the same clock as ours) and the count one higher. Whatever the cut left, the next
// open must keep that row, once, with the rows before it as they were, and the header must
// count it.
#include <fcntl.h>
#include <unistd.h>

#include "cut_ops.h"
#include "platform/db/journal.h"
#include "platform/base/text.h"
#include "support/peers.h"
#include "testing/base/scripted_services.h"

namespace dbtest {
namespace {

class PeerAppend : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    ASSERT_TRUE(makeHunters(startRows()));
    pristine_ = filesOf(dir.path());
  }

  // The other program's row, written as described at the top.
  void bytePeerAppends() {
    const fs::path table = file("VIVUZ.DBF");
    const std::string t = readFile(table);
    const uint32_t count = u32(t, 4);
    const uint16_t headerLen = u16(t, 8), recordLen = u16(t, 10);
    std::string row = " 7001" + std::string("0102") + pad(kName, 30);
    row.resize(recordLen, ' ');
    row += '\x1A';
    const int fd = ::open(table.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, row.data(), row.size(), static_cast<off_t>(headerLen + uint64_t{count} * recordLen)),
              static_cast<ssize_t>(row.size()));
    unsigned char head[7] = {125, 3, 15};  // 2025-03-15, the engine's clock in these tests
    const uint32_t n = count + 1;
    for (int i = 0; i < 4; ++i) head[3 + i] = static_cast<unsigned char>(n >> (8 * i));
    ASSERT_EQ(::pwrite(fd, head, 7, 1), 7);
    ::close(fd);
  }

  // What the next station finds (shared open): "" when the peer's row is there once, rows
  // 1..218 as at the start, and the header counts the peer's row; else what is wrong.
  std::string peerRowKept() {
    std::string fault;
    {
      vivuz::ScopedScriptedServices boxes;
      db::OpenOptions o;
      o.mode = db::OpenMode::Shared;
      o.alias = "SLEDECI";
      const db::Result opened = db::use("VIVUZ", o);
      if (!opened) return "the next open failed: " + opened.message;
      db::WorkArea* w = db::current();
      const State start = startRows();
      long peerAt = 0, peers = 0;
      std::string seen;
      for (long n = 1; n <= w->lastRec(); ++n) {
        if (!w->goTo(n)) return "row " + std::to_string(n) + " could not be read";
        const Row r{w->getC("KARTON"), w->getC("IME"), w->getC("POD"), w->getC("SEK"), w->deleted()};
        if (n <= 218 && !(r == start[static_cast<size_t>(n - 1)]) && fault.empty())
          fault = "row " + std::to_string(n) + " changed: " + show({r});
        if (n > 218) seen += " " + std::to_string(n) + ":" + r.karton + "|" + vivuz::trim(r.ime) + (r.deleted ? "*" : "");
        if (r.karton == "7001") {
          ++peers;
          peerAt = n;
          if (vivuz::trim(r.ime) != kName) fault = "the peer's row has the name " + r.ime;
        }
      }
      if (w->lastRec() < 218) fault = "only " + std::to_string(w->lastRec()) + " rows";
      db::closeAll();
      const uint32_t counted = u32(readFile(file("VIVUZ.DBF")), 4);
      if (fault.empty() && peers != 1) fault = "the peer's row is there " + std::to_string(peers) + " times";
      if (fault.empty() && counted < static_cast<uint32_t>(peerAt))
        fault = "the header counts " + std::to_string(counted) + " rows, the peer's row is row " + std::to_string(peerAt);
      if (!fault.empty()) fault += " (rows past 218:" + (seen.empty() ? std::string(" none") : seen) + ")";
    }
    return fault;
  }

  // Cuts a station's one-row append at each of its writes in turn, has `peer` append its row
  // after each cut, and checks what the next station finds (see peerRowKept).
  void everyCutThen(const std::function<void()>& peer) {
    const long writes = writesOf(dir.path(), appendOne);
    ASSERT_GT(writes, 3);
    std::vector<std::string> faults;
    for (long k = 1; k <= writes; ++k) {
      db::closeAll();
      putFiles(dir.path(), pristine_);
      ASSERT_TRUE(cutAt(dir.path(), k, appendOne)) << "not cut at write " << k << " of " << writes;
      peer();
      if (HasFatalFailure()) return;
      const std::string fault = peerRowKept();
      if (!fault.empty()) faults.push_back("append cut at write " + std::to_string(k) + " of " + std::to_string(writes) + ": " + fault);
    }
    std::string all;
    for (const std::string& f : faults) all += "\n  " + f;
    EXPECT_TRUE(faults.empty()) << faults.size() << " of " << writes << " cuts lost the peer's row:" << all;
  }

  static constexpr const char* kName = "Treci program";
  std::map<std::string, std::string> pristine_;
};

// At every write of a station's one-row append (cut there), then the simple program's row.
TEST_F(PeerAppend, ARowAppendedByAnotherProgramAfterACutAppendIsKeptAndCounted) {
  everyCutThen([&] { bytePeerAppends(); });
}

// The same with python3-dbf as the other program, its day the day of the engine's clock.
TEST_F(PeerAppend, ARowAppendedWithPythonDbfAfterACutAppendIsKeptAndCounted) {
  if (!havePythonDbfread()) GTEST_SKIP() << "python3-dbf not installed";
  everyCutThen([&] {
    int rc = 0;
    const std::string out = runTool("cd '" + dir.path().string() + "' && /usr/bin/python3 -c \"\n"
                                    "import dbf\n"
                                    "dbf.Date.today = classmethod(lambda cls: cls(2025, 3, 15))\n"
                                    "t = dbf.Table('VIVUZ.DBF', codepage='cp1250')\n"
                                    "t.open(dbf.READ_WRITE)\n"
                                    "t.append({'karton': '7001', 'ime': '" + std::string(kName) + "'})\n"
                                    "t.close()\n\" 2>&1", &rc);
    ASSERT_EQ(rc, 0) << out;
  });
}

// A station killed at any write of an edit and an append (shared use), then python3-dbf writes
// rows, on a day of its own: values of rows the station did not touch, or two new rows. The
// station's change is in the table whole or not at all, and every row the other program wrote
// is kept. Where the other program changed nothing the journal would put back, the next open
// tells nobody anything, keeps nothing aside and marks no index, and each index walks exactly
// the rows it was given (the other program's new rows, which it never saw, it reports as not
// in it). Only where the station's committed row was not yet counted on the disk, so that the
// other program's first row took its place, is the user told, of that row alone.
TEST_F(PeerAppend, AKillThenRowsWrittenWithPythonDbfRaiseNoAlarmUnlessTheyTookACommittedRowsPlace) {
  if (!havePythonDbfread()) GTEST_SKIP() << "python3-dbf not installed";
  auto editThenAppend = [] {
    db::WorkArea* w = openHunters(db::OpenMode::Shared);
    if (!w || !w->goTo(5) || !w->rlock() || !w->put("IME", std::string("Promenjen"))) return false;
    w->unlock();
    if (!w->lastResult() || !w->appendBlank() || !w->put("KARTON", std::string("1777")) ||
        !w->put("IME", std::string("Novi lovac")))
      return false;
    w->unlock();
    return w->lastResult().isOk();
  };
  State edited = startRows();
  edited[4].ime = pad("Promenjen", 30);
  State both = edited;
  both.push_back({"1777", pad("Novi lovac", 30), "  ", "  ", false});
  const std::vector<State> ours{startRows(), edited, both};
  struct Case {
    const char* what;
    const char* script;  // python3-dbf's work on VIVUZ.DBF, opened as `t`
    int added;           // rows it adds
  };
  const Case cases[] = {
      {"values of two rows", "with t[9] as r: r.iznos = 12.5\nwith t[99] as r: r.aktivan = True\n", 0},
      {"two new rows",
       "t.append({'karton': '7001', 'ime': 'Treci program'})\nt.append({'karton': '7002', 'ime': 'Treci program'})\n",
       2}};
  const long writes = writesOf(dir.path(), editThenAppend);
  ASSERT_GT(writes, 6);
  const fs::path copy = dir.path().parent_path() / (dir.path().filename().string() + "-nase");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> faults;
    int told = 0;
    for (long k = 1; k <= writes; ++k) {
      db::closeAll();
      putFiles(dir.path(), pristine_);
      ASSERT_TRUE(cutAt(dir.path(), k, editThenAppend)) << "not cut at write " << k << " of " << writes;
      // The station's append committed in the journal, its row not counted in the table: the
      // other program's first new row takes its place.
      detail::JournalChain chain;
      detail::OsFile j;
      ASSERT_TRUE(j.open(file(".VIVUZ.DBF.jrn"), false).isOk());
      ASSERT_TRUE(detail::readChain(j, chain).isOk());
      j.close();
      const bool taken = c.added > 0 && chain.changes.size() == 2 && chain.changes[1].committed &&
                         u32(readFile(file("VIVUZ.DBF")), 4) == 218;
      int rc = 0;
      const std::string out = runTool("cd '" + dir.path().string() + "' && /usr/bin/python3 -c \"\n"
                                      "import dbf\n"
                                      "t = dbf.Table('VIVUZ.DBF', codepage='cp1250')\n"
                                      "t.open(dbf.READ_WRITE)\n" + std::string(c.script) + "t.close()\n\" 2>&1", &rc);
      ASSERT_EQ(rc, 0) << out;
      std::string fault, shown;
      State now;
      {
        vivuz::ScopedScriptedServices boxes;
        db::OpenOptions o;
        o.mode = db::OpenMode::Shared;
        const db::Result r = db::use("VIVUZ", o);
        db::WorkArea* w = r ? db::current() : nullptr;
        if (!w) fault = "the open failed: " + r.message;
        for (long n = 1; w && n <= w->lastRec(); ++n) {
          if (!w->goTo(n)) fault = "row " + std::to_string(n) + " could not be read";
          now.push_back({w->getC("KARTON"), w->getC("IME"), w->getC("POD"), w->getC("SEK"), w->deleted()});
        }
        if (w && c.added == 0 && (!w->goTo(10) || w->getN("IZNOS") != 12.5 || !w->goTo(100) || !w->getL("AKTIVAN")))
          fault += " the other program's values are lost;";
        for (const Index& x : indexes()) {
          if (!w || taken || c.added == 0) break;
          // It reports the other program's first row as not in it.
          const db::Result added = w->orderListAdd(x.file);
          if (added || added.message.find("zapis " + std::to_string(now.size() - 1) + " ") == std::string::npos)
            fault += std::string(" ") + x.file + ": " + (added ? "takes rows it lacks" : added.message) + ";";
        }
        db::closeAll();
        shown = errorBoxes(*boxes);
      }
      const State mine(now.begin(), now.end() - std::min<size_t>(now.size(), static_cast<size_t>(c.added)));
      bool peers = true;
      for (int i = 0; i < c.added; ++i)
        peers = peers && now.size() > static_cast<size_t>(i) && now[now.size() - static_cast<size_t>(c.added - i)].karton == std::to_string(7001 + i);
      if (!peers || std::find(ours.begin(), ours.end(), mine) == ours.end() || (taken && !(mine == edited)))
        fault += " " + briefly("rows of neither state: " + show(now));
      const bool aside = fs::exists(file("VIVUZ.DBF.jrn.ne-odgovara"));
      if (taken) {
        ++told;
        if (aside == false || shown.find("ostavio: 219 (karton 7001). ") == std::string::npos)
          fault += " the user is not told of row 219 alone: " + shown;
      } else {
        if (!shown.empty()) fault += " box: " + shown;
        if (aside) fault += " kept aside;";
        for (const Index& x : indexes())
          if (readFile(file(std::string(x.file) + ".NTX"))[detail::kNtxBusy] != 0)
            fault += std::string(" ") + x.file + " marked as being changed;";
        if (fault.empty()) {
          // Without the other program's new rows (a copy), the indexes list exactly the others.
          putFiles(copy, filesOf(dir.path()));
          std::string t = readFile(copy / "VIVUZ.DBF");
          const uint32_t n = static_cast<uint32_t>(mine.size());
          for (size_t i = 0; i < 4; ++i) t[4 + i] = static_cast<char>(n >> (8 * i));
          t.resize(u16(t, 8) + size_t{n} * u16(t, 10));
          writeFile(copy / "VIVUZ.DBF", t + '\x1A');
          fault = briefly(checkWhole(copy, {mine}));
        }
      }
      if (!fault.empty()) faults.push_back("killed at write " + std::to_string(k) + " of " + std::to_string(writes) + ":" + fault);
    }
    fs::remove_all(copy);
    std::string all;
    for (const std::string& f : faults) all += "\n  " + f;
    EXPECT_TRUE(faults.empty()) << faults.size() << " of " << writes << " kills:" << all;
    if (c.added) EXPECT_GT(told, 0) << "no kill left a committed row uncounted";
  }
}

}  // namespace
}  // namespace dbtest
