// A large change (written in place before its commit, known to the journal by the check sums of
// its cells) killed at any write, then another xBase program at work on the table before the
// next open: python3-dbf or Perl XBase appends two rows, or python3-dbf changes a row. Whatever
// the kill left, after the next open every row the header counts is read by dbfread and
// python3-dbf, the engine's check passes, the other program's rows and its change are there,
// and the user is told exactly of the rows in conflict: the rows of the cut change that stay
// because the other program counted or changed them, and the row it changed among them; of
// nothing when the cut change was committed or its rows were never counted.
#include "power_cut_fixture.h"
#include "support/peers.h"

namespace dbtest {
namespace {

constexpr long kStart = 218;   // rows of startRows()
constexpr long kChanged = 600;  // the row the other program changes when it sees the new rows

// The rows UVOZ holds, appended from in shared use: as many as appendManyNewRows adds, the same
// cards and names, so that both changes leave the same rows.
Row importedRow(int i) { return {std::to_string(3000 + i), pad("Novi " + std::to_string(i), 30), "  ", "  ", false}; }

// What the other program does, in a shell command run in the data folder.
struct Peer {
  const char* what;
  std::string command;
  int added;     // rows it appends (cards 7001, 7002)
  bool changes;  // it changes IZNOS of row kChanged when the header counts it, else of row 10
};

std::string python(const std::string& body) {
  return "/usr/bin/python3 -c \"\nimport dbf, struct\n"
         "t = dbf.Table('VIVUZ.DBF', codepage='cp1250')\nt.open(dbf.READ_WRITE)\n" +
         body + "t.close()\n\" 2>&1";
}

std::vector<Peer> peers() {
  return {
      {"python3-dbf appends two rows",
       python("t.append({'karton': '7001', 'ime': 'Treci program'})\nt.append({'karton': '7002', 'ime': 'Treci program'})\n"),
       2, false},
      {"Perl XBase appends two rows",
       "/usr/bin/perl -MXBase -e '$t = XBase->new(\"VIVUZ.DBF\") or die XBase->errstr; "
       "for $k (7001, 7002) { $t->set_record_hash($t->last_record + 1, KARTON => $k, IME => \"Treci program\") "
       "or die $t->errstr } $t->close' 2>&1",
       2, false},
      {"python3-dbf changes a row",
       python("n = " + std::to_string(kChanged) + " if len(t) >= " + std::to_string(kChanged) +
              " else 10\nwith t[n - 1] as r: r.iznos = 12.5\n"),
       0, true},
  };
}

// What the readers of other programs see of VIVUZ.DBF: the header's count, the rows dbfread
// reads, the rows python3-dbf reads (or why it stops), each row's card and deleted mark, and
// IZNOS of two rows.
struct Seen {
  long count = -1, dbfread = -1, dbf = -1;
  std::string fault, cards;
  double changed = 0, tenth = 0;
};
Seen readers(const fs::path& folder) {
  const std::string script =
      "import sys, struct, dbf, dbfread\n"
      "raw = open(sys.argv[1] + '/VIVUZ.DBF', 'rb').read(8)\n"
      "print('count', struct.unpack('<I', raw[4:8])[0])\n"
      "d = dbfread.DBF(sys.argv[1] + '/VIVUZ.DBF', encoding='cp1250')\n"
      "print('dbfread', len(d.records) + len(d.deleted))\n"
      "t = dbf.Table(sys.argv[1] + '/VIVUZ.DBF', codepage='cp1250')\n"
      "t.open(dbf.READ_ONLY)\n"
      "n, cards, money = 0, [], {}\n"
      "try:\n"
      "    for r in t:\n"
      "        n += 1\n"
      "        cards.append(r.karton.strip() + ('*' if dbf.is_deleted(r) else ''))\n"
      "        money[n] = r.iznos or 0\n"
      "except Exception as e:\n"
      "    print('fault', type(e).__name__, str(e).replace(chr(10), ' '))\n"
      "print('dbf', n)\n"
      "print('cards', ','.join(cards))\n"
      "print('money', money.get(" + std::to_string(kChanged) + ", 0), money.get(10, 0))\n";
  const fs::path file = folder.parent_path() / (folder.filename().string() + "-citaj.py");
  writeFile(file, script);
  std::istringstream out(runTool("/usr/bin/python3 '" + file.string() + "' '" + folder.string() + "' 2>&1"));
  fs::remove(file);
  Seen s;
  for (std::string word; out >> word;) {
    if (word == "count") out >> s.count;
    else if (word == "dbfread") out >> s.dbfread;
    else if (word == "dbf") out >> s.dbf;
    else if (word == "cards") out >> s.cards;
    else if (word == "money") out >> s.changed >> s.tenth;
    else if (word == "fault") std::getline(out, s.fault);
    else s.fault += " " + word;
  }
  return s;
}

std::string cardsOf(const State& rows) {
  std::string out;
  for (const Row& r : rows) out += (out.empty() ? "" : ",") + r.karton + (r.deleted ? "*" : "");
  return out;
}

class LargeChangePeer : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    ASSERT_TRUE(makeHunters(startRows()));
    ASSERT_TRUE(makeRowsTable("UVOZ", 1300, importedRow));
    pristine_ = filesOf(dir.path());
  }

  // Kills `op` at each of its writes; then each peer in turn works on what the kill left, and
  // the next open is checked as the top of the file says.
  void everyKillThenPeers(const std::function<bool()>& op) {
    const long writes = writesOf(dir.path(), op);
    ASSERT_GT(writes, 5);
    const State bulk = withManyNewRows();
    std::vector<std::string> faults;
    int kept = 0, told = 0, trials = 0;
    for (const Peer& peer : peers()) {
      for (long k = 1; k <= writes; ++k) {
        db::closeAll();
        putFiles(dir.path(), pristine_);
        ASSERT_TRUE(cutAt(dir.path(), k, op)) << "not cut at write " << k;
        // What the kill left: the count the other program finds, and whether the change was
        // committed (its rows then are the table's rows, whoever comes after).
        const long found = u32(readFile(file("VIVUZ.DBF")), 4);
        bool committed = true;
        if (fs::exists(file(".VIVUZ.DBF.jrn"))) {
          detail::OsFile j;
          detail::JournalChain chain;
          ASSERT_TRUE(j.open(file(".VIVUZ.DBF.jrn"), false).isOk());
          ASSERT_TRUE(detail::readChain(j, chain).isOk());
          committed = chain.changes.empty() || chain.changes.back().committed;
        }
        int rc = 0;
        const std::string said = runTool("cd '" + dir.path().string() + "' && " + peer.command, &rc);
        ASSERT_EQ(rc, 0) << peer.what << ": " << said;
        // The rows the table must hold after the next open, and what the user must be told.
        State want(bulk.begin(), bulk.begin() + std::max(kStart, found));
        for (int i = 0; i < peer.added; ++i) want.push_back({std::to_string(7001 + i), "", "", "", false});
        const bool keeps = !committed && found > kStart;
        // The rows of the cut change that stay, and the one the other program changed among them.
        const std::string keptRows = "u međuvremenu koristio: " + std::to_string(kStart + 1) + "–" + std::to_string(found) + ". ";
        const std::string changedRow = "promenio ostali su kako ih je on ostavio: " +
                                       (peer.changes ? std::to_string(kChanged) + " (karton " + bulk[kChanged - 1].karton + "). " : "");
        std::string fault, shown;
        {
          vivuz::ScopedScriptedServices boxes;
          db::OpenOptions o;
          o.mode = db::OpenMode::Shared;
          const db::Result r = db::use("VIVUZ", o);
          if (!r) fault += " the next open failed: " + r.message + ";";
          db::closeAll();
          shown = errorBoxes(*boxes);
        }
        const Seen seen = readers(dir.path());
        if (!seen.fault.empty()) fault += " python3-dbf:" + seen.fault + ";";
        if (seen.dbfread != seen.count || seen.dbf != seen.count)
          fault += " the header counts " + std::to_string(seen.count) + " rows, dbfread reads " +
                   std::to_string(seen.dbfread) + ", python3-dbf " + std::to_string(seen.dbf) + ";";
        if (const db::Result c = db::checkTable(file("VIVUZ.DBF")); !c) fault += " " + c.message + ";";
        if (seen.cards != cardsOf(want)) fault += " " + briefly("rows of neither state: " + seen.cards) + ";";
        if (peer.changes && (found >= kChanged ? seen.changed : seen.tenth) != 12.5)
          fault += " the other program's change is lost;";
        const bool aside = fs::exists(file("VIVUZ.DBF.jrn.ne-odgovara"));
        int marked = 0;
        for (const Index& x : indexes()) marked += readFile(file(std::string(x.file) + ".NTX"))[detail::kNtxBusy] != 0;
        if (keeps) {
          ++told;
          if (shown.find(keptRows) == std::string::npos || (shown.find(changedRow) == std::string::npos) == peer.changes)
            fault += " the user is not told of exactly the rows in conflict: " + shown + ";";
          if (!aside || marked != 3) fault += " the change is not kept aside with every index marked;";
        } else {
          if (!shown.empty()) fault += " box: " + shown + ";";
          if (aside) fault += " kept aside;";
          if (marked) fault += " " + std::to_string(marked) + " indexes marked;";
          if (fault.empty()) {
            // Without the other program's new rows (a copy), the indexes list exactly the others.
            const fs::path copy = dir.path().parent_path() / (dir.path().filename().string() + "-nase");
            putFiles(copy, filesOf(dir.path()));
            std::string t = readFile(copy / "VIVUZ.DBF");
            const uint32_t n = static_cast<uint32_t>(want.size() - static_cast<size_t>(peer.added));
            for (size_t i = 0; i < 4; ++i) t[4 + i] = static_cast<char>(n >> (8 * i));
            t.resize(u16(t, 8) + size_t{n} * u16(t, 10));
            writeFile(copy / "VIVUZ.DBF", t + '\x1A');
            fault = briefly(checkWhole(copy, {State(bulk.begin(), bulk.begin() + n)}));
            fs::remove_all(copy);
          }
        }
        kept += keeps;
        ++trials;
        if (!fault.empty())
          faults.push_back(std::string(peer.what) + ", killed at write " + std::to_string(k) + " of " +
                           std::to_string(writes) + (committed ? " (committed)" : "") + ", the header counting " +
                           std::to_string(found) + ":" + fault);
      }
    }
    std::string some;
    for (size_t i = 0; i < faults.size() && i < 6; ++i) some += "\n  " + faults[i].substr(0, 900);
    EXPECT_TRUE(faults.empty()) << faults.size() << " of " << trials << " trials:" << some;
    EXPECT_GT(told, 0) << "no kill left the new rows counted before their commit";
    EXPECT_LT(kept, writes * 3) << "every kill left the new rows uncommitted";
  }

  std::map<std::string, std::string> pristine_;
};

TEST_F(LargeChangePeer, AnExclusiveBulkKilledAtEachWriteThenAnotherProgramLeavesEveryRowReadable) {
  if (!havePythonDbfread()) GTEST_SKIP() << "python3-dbf not installed";
  everyKillThenPeers([] {
    const bool ok = appendManyNewRows([] {});
    db::closeAll();
    return ok;
  });
}

TEST_F(LargeChangePeer, ASharedAppendFromKilledAtEachWriteThenAnotherProgramLeavesEveryRowReadable) {
  if (!havePythonDbfread()) GTEST_SKIP() << "python3-dbf not installed";
  everyKillThenPeers([] {
    db::WorkArea* w = openHunters(db::OpenMode::Shared);
    const bool ok = w && w->appendFrom("UVOZ").isOk();
    db::closeAll();
    return ok;
  });
}

// Another program packs the table after a change was killed (rows move up over the deleted
// ones). Whatever the next open tells, it tells what it did: the rows it says it put back or
// wrote are the rows it changed, and every row the header counts is read by the other readers.
TEST_F(LargeChangePeer, AfterAnotherProgramsPackTheNoticeCountsTheRowsItWrote) {
  if (!havePythonDbfread()) GTEST_SKIP() << "python3-dbf not installed";
  const std::vector<std::pair<const char*, std::function<bool()>>> ops = {
      {"row 5 changed", replaceFifth},
      {"one row appended", appendOne},
      {"1,300 rows in exclusive use", [] { return appendManyNewRows([] {}); }},
  };
  auto number = [](const std::string& text, const std::string& lead) {
    const size_t at = text.find(lead);
    return at == std::string::npos ? 0L : std::stol(text.substr(at + lead.size()));
  };
  for (const auto& [what, change] : ops) {
    const auto op = [&] {
      const bool ok = change();
      db::closeAll();
      return ok;
    };
    putFiles(dir.path(), pristine_);
    const long writes = writesOf(dir.path(), op);
    ASSERT_GT(writes, 3);
    for (long k = 1; k <= writes; ++k) {
      putFiles(dir.path(), pristine_);
      ASSERT_TRUE(cutAt(dir.path(), k, op)) << "not cut at write " << k;
      int rc = 0;
      const std::string said = runTool("cd '" + dir.path().string() + "' && " + python("t.pack()\n"), &rc);
      ASSERT_EQ(rc, 0) << said;
      const std::string packed = readFile(file("VIVUZ.DBF"));
      std::string shown;
      {
        vivuz::ScopedScriptedServices boxes;
        db::OpenOptions o;
        o.mode = db::OpenMode::Shared;
        ASSERT_TRUE(db::use("VIVUZ", o).isOk());
        db::closeAll();
        shown = errorBoxes(*boxes);
      }
      const std::string now = readFile(file("VIVUZ.DBF"));
      const size_t head = u16(now, 8), len = u16(now, 10);
      long changed = 0;
      for (size_t at = head; at < std::max(now.size(), packed.size()); at += len)
        changed += now.compare(at, len, packed, at, len) != 0 && at + 1 < std::max(now.size(), packed.size());
      const long told = number(shown, "Vraćeno je zapisa: ") + number(shown, "Upisano je zapisa sačuvane izmene: ");
      const Seen seen = readers(dir.path());
      std::string fault;
      if (!shown.empty() && told != changed)
        fault += " the notice counts " + std::to_string(told) + " rows written, the open changed " + std::to_string(changed) + ";";
      if (!seen.fault.empty() || seen.dbfread != seen.count || seen.dbf != seen.count)
        fault += " the other readers do not read the rows counted:" + seen.fault + ";";
      if (const db::Result c = db::checkTable(file("VIVUZ.DBF")); !c) fault += " " + c.message + ";";
      EXPECT_EQ(fault, "") << what << ", killed at write " << k << " of " << writes << "; told: " << shown;
    }
  }
}

// More than a megabyte of rows in exclusive use, alone: they reach the file a megabyte at a
// time, each batch with the end mark after it, and the next batch is written over that mark.
// Killed at any write up to and through the close, the next open raises no alarm, keeps
// nothing aside and marks no index, and every index walks exactly the table's rows.
TEST_F(LargeChangePeer, AnExclusiveBulkOfMoreThanAMegabyteKilledAtEachWriteRaisesNoAlarm) {
  constexpr int kRows = 20000;  // 58 bytes each
  auto row = [](int i) {
    return Row{std::to_string(3000 + i % 7000), pad("Novi " + std::to_string(i), 30), "  ", "  ", false};
  };
  const auto op = [&] {
    db::WorkArea* w = openHunters(db::OpenMode::Exclusive);
    bool ok = w != nullptr;
    for (int i = 0; ok && i < kRows; ++i)
      ok = w->appendBlank() && w->put("KARTON", row(i).karton) && w->put("IME", row(i).ime);
    ok = ok && w->commit();
    db::closeAll();
    return ok;
  };
  State bulk = startRows();
  for (int i = 0; i < kRows; ++i) bulk.push_back(row(i));
  ASSERT_GT(bulk.size() * 58, size_t{1} << 20);
  const long writes = writesOf(dir.path(), op);
  ASSERT_GT(writes, 5);
  std::vector<std::string> faults;
  for (long k = 1; k <= writes; ++k) {
    putFiles(dir.path(), pristine_);
    ASSERT_TRUE(cutAt(dir.path(), k, op)) << "not cut at write " << k;
    vivuz::ScopedScriptedServices shown;
    std::string fault = briefly(checkWhole(dir.path(), {startRows(), bulk}));
    fault += errorBoxes(*shown);
    if (fs::exists(file("VIVUZ.DBF.jrn.ne-odgovara"))) fault += " kept aside;";
    for (const Index& x : indexes())
      if (readFile(file(std::string(x.file) + ".NTX"))[detail::kNtxBusy] != 0) fault += std::string(" ") + x.file + " marked;";
    if (!fault.empty()) faults.push_back("killed at write " + std::to_string(k) + " of " + std::to_string(writes) + ": " + fault);
  }
  std::string all;
  for (const std::string& f : faults) all += "\n  " + f;
  EXPECT_TRUE(faults.empty()) << faults.size() << " of " << writes << " kills:" << all;
}

}  // namespace
}  // namespace dbtest
