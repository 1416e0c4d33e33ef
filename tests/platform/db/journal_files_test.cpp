// Journal files that are not what they seem: a link that leads out of the data folder, a file
// of a size no journal has, and journals of the older forms an earlier build wrote whose
// originals no longer match the table or name places far outside it. None of them may make the
// engine write anywhere but where a change of its own belongs, nor end the program.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "cut_ops.h"
#include "platform/db/journal.h"
#include "testing/base/scripted_services.h"

namespace dbtest {
namespace {

class JournalFiles : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    ASSERT_TRUE(makeHunters(startRows()));
  }
  fs::path journal() const { return file(".VIVUZ.DBF.jrn"); }

  // Row 5 of the table file as it is now, and where it lies.
  std::pair<uint64_t, std::string> fifthRow() const {
    const std::string t = readFile(file("VIVUZ.DBF"));
    const uint64_t at = u16(t, 8) + 4ull * u16(t, 10);
    return {at, t.substr(at, u16(t, 10))};
  }

  TempDir outside;  // a folder beside the data folder
};

// ---- A link ----

TEST_F(JournalFiles, AJournalThatLinksOutOfTheFolderIsNeverWrittenThrough) {
  // Another folder's journal of a row edit cut short, of a table just like this one.
  const fs::path other = outside.path() / "drugi";
  putFiles(other, filesOf(dir.path()));
  ASSERT_TRUE(cutAt(other, 4, replaceFifth));
  const std::string otherJournal = readFile(other / ".VIVUZ.DBF.jrn");
  ASSERT_FALSE(otherJournal.empty());
  struct Case {
    const char* what;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"a text file", "Spisak lovaca za subotu: ne brisati.\r\n1. Petar\r\n2. Marko\r\n"},
      {"another folder's journal", otherJournal},
  };
  const std::string table = readFile(file("VIVUZ.DBF"));
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("the link leads to ") + c.what);
    db::closeAll();
    writeFile(file("VIVUZ.DBF"), table);
    fs::remove(journal());
    const fs::path target = outside.path() / "beleska.txt";
    writeFile(target, c.bytes);
    fs::create_symlink(target, journal());
    vivuz::ScopedScriptedServices boxes;
    std::vector<std::pair<std::string, db::Result>> steps;
    // The table opened, row 5 changed and committed, and opened once more.
    db::OpenOptions o;
    o.mode = db::OpenMode::Shared;
    db::Result r = db::use("VIVUZ", o);
    steps.emplace_back("the open", r);
    if (r) {
      db::WorkArea* w = db::current();
      r = w->goTo(5);
      if (r) r = w->rlock();
      if (r) r = w->put("IME", std::string("Izmenjen"));
      if (r) {
        w->unlock();
        r = w->lastResult();
      }
      steps.emplace_back("the change", r);
      db::closeAll();
      steps.emplace_back("the open after it", db::use("VIVUZ", o));
    }
    db::closeAll();
    const std::string now = readFile(target);
    EXPECT_EQ(now.size(), c.bytes.size()) << "the file the link leads to was emptied or grown";
    EXPECT_TRUE(now == c.bytes) << "the file the link leads to was written";
    for (const auto& [step, result] : steps)
      if (!result) {
        EXPECT_NE(result.message.find("nije obična datoteka"), std::string::npos) << step << ": " << result.message;
      }
    fs::remove(journal());
  }
}

// A link, a named pipe or a folder under the journal's name keeps every writer out; a reader
// opens the table as it is, its rows all there, and is told why it cannot be changed.
TEST_F(JournalFiles, AJournalThatIsNoRegularFileStillLetsTheTableBeRead) {
  struct Case {
    const char* what;
    std::function<void()> make;
  };
  const fs::path target = outside.path() / "beleska.txt";
  writeFile(target, "ne brisati");
  const std::vector<Case> cases = {
      {"a link", [&] { fs::create_symlink(target, journal()); }},
      {"a named pipe", [&] { ASSERT_EQ(::mkfifo(journal().c_str(), 0600), 0); }},
      {"a folder", [&] { fs::create_directory(journal()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    db::closeAll();
    c.make();
    vivuz::ScopedScriptedServices boxes;
    db::OpenOptions o;
    o.mode = db::OpenMode::Shared;
    o.readOnly = true;
    db::Result r = db::use("VIVUZ", o);
    ASSERT_TRUE(r.isOk()) << r.message;
    EXPECT_EQ(db::current()->lastRec(), 218);
    EXPECT_TRUE(db::current()->goTo(5).isOk());
    EXPECT_EQ(db::current()->getC("KARTON"), startRows()[4].karton);
    EXPECT_NE(errorBoxes(*boxes).find("nije obična datoteka"), std::string::npos) << errorBoxes(*boxes);
    db::closeAll();
    o.readOnly = false;
    r = db::use("VIVUZ", o);
    EXPECT_FALSE(r.isOk());
    EXPECT_NE(r.message.find("nije obična datoteka"), std::string::npos) << r.message;
    db::closeAll();
    fs::remove(journal());
  }
}

// A journal whose check sums are right but which would give the table a size below its own
// header (as no change of the engine does): it is kept aside, the table left as it is.
TEST_F(JournalFiles, AJournalThatWouldCutTheTableBelowItsHeaderIsNotApplied) {
  const std::string table = readFile(file("VIVUZ.DBF"));
  const uint64_t size = table.size();
  auto entry = [](uint8_t type, uint64_t off, uint64_t floor) {
    std::string body, f(8, '\0');
    for (int i = 0; i < 8; ++i) f[static_cast<size_t>(i)] = static_cast<char>(floor >> (8 * i));
    detail::journalEntry(body, type, 0, "VIVUZ.DBF", off, type == detail::JournalEntry::Size ? f.data() : nullptr,
                         type == detail::JournalEntry::Size ? 8 : 0);
    return body;
  };
  struct Case {
    const char* what;
    std::string body;
    uint8_t kind;
  };
  const std::vector<Case> cases = {
      {"a committed change that cuts the table to nothing",
       entry(detail::JournalEntry::Size, size, size) + entry(detail::JournalEntry::CutTo, 0, 0), detail::kCommitPiece},
      {"a change begun on a table of no bytes, to be undone", entry(detail::JournalEntry::Size, 0, 0),
       detail::kPartPiece},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile(file("VIVUZ.DBF"), table);
    const uint32_t salt = 0x1234567u;
    writeFile(journal(), detail::makePiece(salt, 0, detail::kHeadPiece, {}) + detail::makePiece(salt, 1, c.kind, c.body));
    vivuz::ScopedScriptedServices boxes;
    db::WorkArea* w = openHunters(db::OpenMode::Shared);
    EXPECT_NE(w, nullptr);
    db::closeAll();
    EXPECT_TRUE(readFile(file("VIVUZ.DBF")) == table) << "the table was changed: " << fs::file_size(file("VIVUZ.DBF"));
    EXPECT_NE(errorBoxes(*boxes).find("ispod njenog zaglavlja"), std::string::npos) << errorBoxes(*boxes);
    EXPECT_TRUE(fs::exists(file("VIVUZ.DBF.jrn.ne-odgovara")));
    for (const auto& e : fs::directory_iterator(dir.path()))
      if (e.path().filename().string().find("ne-odgovara") != std::string::npos) fs::remove(e.path());
  }
}

// The journal holds bytes of its table: it is made with the table's permissions, whatever the
// mask (a table for its owner alone, or one a group of stations shares).
TEST_F(JournalFiles, AJournalIsMadeWithItsTablesPermissions) {
  const mode_t was = ::umask(0);
  for (const unsigned mode : {0600u, 0660u}) {
    SCOPED_TRACE(std::to_string(mode));
    db::closeAll();
    fs::permissions(file("VIVUZ.DBF"), static_cast<fs::perms>(mode), fs::perm_options::replace);
    db::WorkArea* w = openHunters(db::OpenMode::Shared);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->goTo(5) && w->rlock() && w->put("IME", "Izmenjen " + std::to_string(mode)));
    w->unlock();
    ASSERT_TRUE(w->lastResult().isOk());
    struct stat st {};
    ASSERT_EQ(::stat(journal().c_str(), &st), 0);  // held while the table is open
    EXPECT_EQ(st.st_mode & 0777, mode);
    db::closeAll();
  }
  ::umask(was);
}

// A journal is made under a name of its own and given its table's permissions before it takes
// its name: a station killed in between leaves that file alone, no journal, and the next
// station that opens the table to change it takes it away and makes the journal.
TEST_F(JournalFiles, AJournalWhoseMakerWasKilledBeforeItHadItsNameLeavesNothingBehind) {
  db::closeAll();
  const fs::path left = file("..VIVUZ.DBF.jrn.new999999-1");
  writeFile(left, "");
  db::WorkArea* w = openHunters(db::OpenMode::Shared);
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(w->goTo(5) && w->rlock() && w->put("IME", "Posle prekida"));
  w->unlock();
  ASSERT_TRUE(w->lastResult().isOk());
  EXPECT_FALSE(fs::exists(left));
  EXPECT_TRUE(fs::exists(journal()));
  db::closeAll();
}

// ---- A journal of 1 TiB ----

// A journal that claims a terabyte (all of it a hole): the open goes on without reading it
// into memory, the rows are there, and a change after it works.
TEST_F(JournalFiles, AJournalOfATerabyteNeitherEndsTheProgramNorStopsTheTable) {
  writeFile(journal(), "");
  if (::truncate(journal().c_str(), static_cast<off_t>(1) << 40) != 0)
    GTEST_SKIP() << "the file system refuses a file of 1 TiB: " << std::strerror(errno);
  // In a child, with room for 16 GiB at most and a minute: a try to read it all fails there.
  auto limited = [this](const std::function<int(std::string&)>& fn) {
    return inChild(dir.path(), [&](std::string& say) {
      const rlimit as{16ull << 30, 16ull << 30};
      ::setrlimit(RLIMIT_AS, &as);
      ::alarm(60);
      vivuz::ScopedScriptedServices boxes;
      return fn(say);
    });
  };
  ChildEnd opened = limited([](std::string& say) {
    db::WorkArea* w = openHunters(db::OpenMode::Shared);
    if (!w) {
      say = "the open failed";
      return 1;
    }
    const State start = startRows();
    if (w->lastRec() != 218) {
      say = "rows: " + std::to_string(w->lastRec());
      return 2;
    }
    for (long n = 1; n <= 218; ++n) {
      const Row& want = start[static_cast<size_t>(n - 1)];
      if (!w->goTo(n) || w->getC("KARTON") != want.karton || w->getC("IME") != want.ime) {
        say = "row " + std::to_string(n) + " differs";
        return 2;
      }
    }
    db::closeAll();
    if (!replaceFifth()) {
      say = "the change failed";
      if (db::current()) say += ": " + db::current()->lastResult().message;
      return 3;
    }
    db::closeAll();
    return 0;
  });
  EXPECT_EQ(opened.how(), "exited with 0") << "the open of the table, its rows and a change after it";
  ChildEnd checked = limited([this](std::string& say) {
    say = briefly(checkWhole(dir.path(), {replacedFifth()}));
    return 0;
  });
  EXPECT_EQ(checked.how(), "exited with 0") << "the table after the change";
}

// ---- Journals of the older forms ----

// A writer of the forms an earlier build left: "VZJ1" (entries checked byte by byte) and
// "VZJ2" (8 bytes at a time), each entry with a check of its own and files named by their
// full path; and "VZJ3", pieces with one check each, files named relative to the folder.
struct OlderJournal {
  struct Entry {
    uint8_t type;  // 1 size, 2 original bytes, ... (as the engine numbers them)
    std::string name;
    uint64_t off;
    std::string data;
  };
  static void put32(std::string& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b += static_cast<char>(v >> (8 * i));
  }
  static void put64(std::string& b, uint64_t v) {
    put32(b, static_cast<uint32_t>(v));
    put32(b, static_cast<uint32_t>(v >> 32));
  }
  static uint32_t checkBytewise(uint32_t salt, const std::string& s) {
    uint32_t h = 2166136261u ^ salt;
    for (char c : s) {
      h ^= static_cast<unsigned char>(c);
      h *= 16777619u;
    }
    return h;
  }
  static uint32_t checkWords(uint32_t salt, const std::string& s) {
    const size_t n = s.size();
    uint64_t h = 0x9E3779B97F4A7C15ull ^ salt ^ (static_cast<uint64_t>(n) * 0xFF51AFD7ED558CCDull);
    auto mixIn = [&](uint64_t w) {
      h = (h ^ w) * 0x100000001B3ull;
      h ^= h >> 29;
    };
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
      uint64_t w = 0;
      std::memcpy(&w, s.data() + i, 8);
      mixIn(w);
    }
    uint64_t last = 0;
    std::memcpy(&last, s.data() + i, n - i);
    mixIn(last);
    h *= 0xC4CEB9FE1A85EC53ull;
    return static_cast<uint32_t>(h ^ (h >> 32));
  }
  static std::string entry(const Entry& e) {
    std::string b;
    b += static_cast<char>(e.type);
    b.append(3, '\0');
    put32(b, static_cast<uint32_t>(e.name.size()));
    put64(b, e.off);
    put32(b, static_cast<uint32_t>(e.data.size()));
    return b + e.name + e.data;
  }
  // `form` is 1, 2 or 3; `folder` the folder the full paths of forms 1 and 2 name.
  static std::string make(int form, const fs::path& folder, const std::vector<Entry>& entries) {
    const uint32_t salt = 0x5EED0000u + static_cast<uint32_t>(form);
    std::string out;
    if (form == 3) {
      std::string piece = "VZJ3";
      put32(piece, salt);
      put32(piece, 0);
      std::string body;
      for (const Entry& e : entries) body += entry(e);
      put32(piece, static_cast<uint32_t>(body.size()));
      piece += body;
      put32(piece, checkWords(salt, piece));
      return piece;
    }
    out = form == 1 ? "VZJ1" : "VZJ2";
    put32(out, salt);
    for (Entry e : entries) {
      e.name = (folder / e.name).string();
      const std::string b = entry(e);
      out += b;
      put32(out, form == 1 ? checkBytewise(salt, b) : checkWords(salt, b));
    }
    return out;
  }
};

// Opens the table as the next workstation does (shared, with its indexes), boxes kept aside.
db::Result openAsNext() {
  vivuz::ScopedScriptedServices boxes;
  db::OpenOptions o;
  o.mode = db::OpenMode::Shared;
  db::Result r = db::use("VIVUZ", o);
  for (const Index& x : indexes())
    if (r) r = db::current()->orderListAdd(x.file);
  db::closeAll();
  return r;
}

// The originals of a change that another program's writes since no longer match (row 5 holds
// neither them nor anything the change wrote): the journal is not applied, whatever its form.
TEST_F(JournalFiles, AnOlderJournalWhoseOriginalsNoLongerMatchTheTableIsNotApplied) {
  const auto [at, row] = fifthRow();
  std::string other = row;
  other.replace(1, 4, "4444");
  other.replace(9, 13, "Drugi program");
  ASSERT_NE(other, row);
  const std::string table = readFile(file("VIVUZ.DBF"));
  const uint64_t size = table.size();
  for (int form : {1, 2, 3}) {
    SCOPED_TRACE("a journal of the form VZJ" + std::to_string(form));
    writeFile(file("VIVUZ.DBF"), table);
    std::string floor;
    OlderJournal::put64(floor, size);
    writeFile(journal(), OlderJournal::make(form, dir.path(), {{1, "VIVUZ.DBF", size, floor}, {2, "VIVUZ.DBF", at, other}}));
    const db::Result r = openAsNext();
    const std::string now = readFile(file("VIVUZ.DBF"));
    EXPECT_EQ(now.size(), table.size());
    EXPECT_TRUE(now == table) << "the table was written (the open " << (r ? "succeeded" : "failed: " + r.message)
                              << "); row 5 is now: " << now.substr(at, row.size());
    fs::remove(journal());
    for (const auto& e : fs::directory_iterator(dir.path()))
      if (e.path().filename().string().find("ne-odgovara") != std::string::npos) fs::remove(e.path());
  }
}

// Originals for a place far past the end of the table: the table neither grows nor changes.
TEST_F(JournalFiles, AnOlderJournalNamingAPlaceFarOutsideTheTableNeitherGrowsNorWritesIt) {
  const std::string table = readFile(file("VIVUZ.DBF"));
  const uint64_t size = table.size();
  std::string floor;
  OlderJournal::put64(floor, size);
  const std::string junk(64, 'X');
  struct Case {
    const char* what;
    std::vector<OlderJournal::Entry> entries;
  };
  const std::vector<Case> cases = {
      {"bytes at 10^12, no size recorded", {{2, "VIVUZ.DBF", 1000000000000ull, junk}}},
      {"bytes past the size recorded", {{1, "VIVUZ.DBF", size, floor}, {2, "VIVUZ.DBF", size + 4096, junk}}},
  };
  for (int form : {1, 2, 3}) {
    for (const Case& c : cases) {
      SCOPED_TRACE("a journal of the form VZJ" + std::to_string(form) + ": " + c.what);
      writeFile(file("VIVUZ.DBF"), table);
      writeFile(journal(), OlderJournal::make(form, dir.path(), c.entries));
      const db::Result r = openAsNext();
      const uint64_t now = fs::file_size(file("VIVUZ.DBF"));
      EXPECT_EQ(now, size) << "the table grew (the open " << (r ? "succeeded" : "failed: " + r.message) << ")";
      if (now == size) {
        EXPECT_TRUE(readFile(file("VIVUZ.DBF")) == table) << "the table was written";
      }
      fs::remove(journal());
      for (const auto& e : fs::directory_iterator(dir.path()))
        if (e.path().filename().string().find("ne-odgovara") != std::string::npos) fs::remove(e.path());
    }
  }
}

}  // namespace
}  // namespace dbtest
