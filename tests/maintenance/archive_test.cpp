// The archive transfer: send and receive of the database to and from DIREDUDO_PRENOS on the
// archive drive (a temporary folder the drive letter stands for), whole or not at all, never
// while another workstation holds a table; the file-list box and the instructions.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>

#include "data/tables.h"
#include "maintenance/arhiva.h"
#include "maintenance/maintenance.h"
#include "maintenance/kept.h"
#include "maintenance/archive_fixture.h"
#include "platform/base/files.h"
#include "platform/base/numbers.h"
#include "platform/base/staged_copy.h"
#include "platform/base/text.h"
#include "platform/db/db.h"
#include "platform/maker/maker.h"
#include "startup/startup.h"
#include "support/unchangeable.h"
#include "support/unprivileged.h"
#include "support/workstation.h"
#include "testing/gui/driver.h"
#include "ui/viewer.h"

using namespace vivuz;
using gui::test::Driver;
using gui::test::Window;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> names(const Snapshot& s) {
  std::vector<std::string> out;
  for (const auto& [n, b] : s) out.push_back(n);
  return out;
}

class ArchiveTest : public ArchiveDriveTest {
 protected:
  void TearDown() override {
    setViewerHook({});
    ArchiveDriveTest::TearDown();
  }

  // The data folder of a working program: every table with its indexes, the firm's file, and
  // a hunter whose name needs code page 1250.
  void workingData() {
    VIVUZ_BAZA_PODATAKA();
    ASSERT_TRUE(loadFirmData().isOk());
    addHunter("0002", "Đorđe Šćepanović");
    db::closeAll();
    boxes->calls.clear();
    ASSERT_EQ(snapshot(data).size(), 12u);
  }
  void addHunter(const std::string& karton, const std::string& ime) {
    db::OpenOptions o;
    o.mode = db::OpenMode::Exclusive;
    ASSERT_TRUE(db::use(data / "VIVUZ.DBF", o).isOk());
    ASSERT_TRUE(db::current()->appendBlank().isOk());
    ASSERT_TRUE(db::current()->put("KARTON", karton).isOk());
    ASSERT_TRUE(db::current()->put("IME", ime).isOk());
    db::closeAll();
  }
  void addFee(const std::string& karton) {
    db::OpenOptions o;
    ASSERT_TRUE(db::use(data / "FINANS.DBF", o).isOk());
    ASSERT_TRUE(db::current()->appendBlank().isOk());
    ASSERT_TRUE(db::current()->put("KARTON", karton).isOk());
    ASSERT_TRUE(db::current()->commit().isOk());
    db::closeAll();
  }
  std::vector<std::string> tones() {
    std::vector<std::string> out;
    for (const auto& t : boxes->of("tone")) out.push_back(t.text);
    return out;
  }
  std::string lastBox() {
    for (auto it = boxes->calls.rbegin(); it != boxes->calls.rend(); ++it)
      if (it->kind == "error" || it->kind == "message") return it->kind + " " + it->title + ": " + it->text;
    return {};
  }
};

}  // namespace

TEST_F(ArchiveTest, SendAndReceiveRoundTripByteForByte) {
  workingData();
  const Snapshot sent = snapshot(data);

  // The first send makes the archive folder, one level in the drive's folder.
  EXPECT_TRUE(POSALJI_PODATKE_U_ARHIVU("CEODBF"));
  EXPECT_EQ(lastBox(), "message OK: POSLATO U ARHIVU U FOLDER:\r\n" + archive.string());
  EXPECT_EQ(snapshot(archive), sent);
  EXPECT_EQ(snapshot(data), sent);
  EXPECT_EQ(tones(), std::vector<std::string>(12, "100"));

  // The local data change: a hunter added, a work copy gone, the hunters table under another
  // letter case. The receive asks about the 11 files there and puts the sent ones back.
  addHunter("0003", "Žika Čarapić");
  fs::remove(data / "ORUZJE0.DBF");
  fs::rename(data / "VIVUZ.DBF", data / "vivuz.dbf");
  boxes->calls.clear();
  boxes->answers = {1};
  EXPECT_TRUE(PREUZMI_PODATKE_IZ_ARHIVE2("CEODBF"));
  ASSERT_EQ(boxes->count("yesno"), 1);
  const auto q = boxes->of("yesno")[0];
  EXPECT_EQ(q.text,
            "Postojeći fajlovi Baze podataka programa\rbiće uništeni odnosno zamenjeni fajlovima,\r(11) fajlova, "
            "preuzetim iz arhive podataka\n");
  EXPECT_EQ(q.title, "PREUZIMANJE PODATAKA IZ ARHIVE");
  EXPECT_EQ(q.extra, std::vector<std::string>{"X"});
  EXPECT_EQ(lastBox(), "message OK: PREUZETO IZ ARHIVE IZ FOLDERA:\r\n" + archive.string());
  Snapshot back = snapshot(data);
  // The hunters table kept its own name: replaced, not doubled.
  ASSERT_TRUE(back.count("vivuz.dbf"));
  EXPECT_FALSE(back.count("VIVUZ.DBF"));
  back["VIVUZ.DBF"] = back["vivuz.dbf"];
  back.erase("vivuz.dbf");
  EXPECT_EQ(back, sent);
  EXPECT_EQ(snapshot(archive), sent);

  // The received tables are read as the program reads them.
  db::OpenOptions o;
  ASSERT_TRUE(db::use("VIVUZ.DBF", o).isOk());
  ASSERT_TRUE(db::current()->goBottom().isOk());
  EXPECT_EQ(trim(db::current()->getC("IME")), "Đorđe Šćepanović");
}

TEST_F(ArchiveTest, ACopyThatFailsHalfWayLeavesBothFoldersAsTheyWere) {
  workingData();
  ASSERT_TRUE(POSALJI_PODATKE_U_ARHIVU());
  addHunter("0003", "Žika Čarapić");  // the data now differ from the archive
  const Snapshot local = snapshot(data), archived = snapshot(archive);
  ASSERT_NE(local, archived);

  struct Case {
    const char* what;
    bool sending;
    int error;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"send, the data folder's disk fails on a read", true, EIO, "greška uređaja pri čitanju ili pisanju"},
      {"send, the archive drive is full", true, ENOSPC, "disk je pun"},
      {"receive, the archive's medium fails on a read", false, EIO, "greška uređaja pri čitanju ili pisanju"},
      {"receive, the data folder's disk is full", false, ENOSPC, "disk je pun"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    boxes->calls.clear();
    boxes->answers = {1};
    int files = 0;
    // The fifth file of the run fails at its first piece.
    detail::setCopyFaultHook([&](const fs::path&, long piece) { return piece == 1 && ++files == 5 ? c.error : 0; });
    EXPECT_TRUE(c.sending ? POSALJI_PODATKE_U_ARHIVU("CEODBF") : PREUZMI_PODATKE_IZ_ARHIVE2("CEODBF"));
    detail::setCopyFaultHook({});
    EXPECT_EQ(snapshot(data), local);
    EXPECT_EQ(snapshot(archive), archived);
    ASSERT_EQ(boxes->count("error"), 1);
    const std::string text = boxes->of("error")[0].text;
    EXPECT_EQ(text.substr(0, text.find('\r')),
              std::string(c.sending ? "Nije poslato u arhivu fajlova " : "Nije preuzeto iz arhive fajlova ") + "12");
    EXPECT_NE(text.find(c.reason), std::string::npos) << text;
    EXPECT_EQ(boxes->of("error")[0].title, "");
    EXPECT_EQ(tones(), (std::vector<std::string>{"100", "100", "100", "100", "1000"}));
  }

  // A table of the archive that is not whole is refused by its check.
  {
    std::string bytes;
    ASSERT_TRUE(readFileWhole(archive / "FINANS.DBF", bytes));
    std::ofstream(archive / "FINANS.DBF", std::ios::binary) << bytes.substr(0, bytes.size() - 7);
  }
  const Snapshot damaged = snapshot(archive);
  boxes->calls.clear();
  boxes->answers = {1};
  EXPECT_TRUE(PREUZMI_PODATKE_IZ_ARHIVE2());
  EXPECT_EQ(snapshot(data), local);
  EXPECT_EQ(snapshot(archive), damaged);
  ASSERT_EQ(boxes->count("error"), 1);
  EXPECT_NE(boxes->of("error")[0].text.find((archive / "FINANS.DBF").string()), std::string::npos)
      << boxes->of("error")[0].text;
  EXPECT_EQ(boxes->of("error")[0].text.find(".prenos-"), std::string::npos) << boxes->of("error")[0].text;
}

TEST_F(ArchiveTest, AReceiveKilledAtAnyCopyLeavesTheDataAsTheyWereAndItsLeftoversGoNextTime) {
  workingData();
  ASSERT_TRUE(POSALJI_PODATKE_U_ARHIVU());
  const Snapshot sent = snapshot(archive);
  addHunter("0003", "Žika Čarapić");
  const Snapshot local = snapshot(data);
  auto visible = [](const Snapshot& s) {
    Snapshot out;
    for (const auto& [n, b] : s)
      if (n[0] != '.') out[n] = b;
    return out;
  };
  for (int at = 1; at <= 12; ++at) {
    SCOPED_TRACE(at);
    ASSERT_TRUE(killedAtCopy(at, [this] {
      boxes->answers = {1};
      PREUZMI_PODATKE_IZ_ARHIVE2();
    }));
    EXPECT_EQ(visible(snapshot(data)), local);
  }
  // The next receive clears what the killed ones left and takes the archive whole.
  ASSERT_GT(snapshot(data).size(), visible(snapshot(data)).size());
  boxes->answers = {1};
  EXPECT_TRUE(PREUZMI_PODATKE_IZ_ARHIVE2());
  EXPECT_EQ(snapshot(data), sent);
}

namespace {

// Which of two sets of files a folder holds: "A", "B", or what is wrong (mixed files, a file
// of neither, files left over). `tablesOnly` compares the tables and the firm's file alone
// (a start builds the indexes anew).
std::string whichSet(const Snapshot& now, const Snapshot& a, const Snapshot& b, bool tablesOnly = false) {
  auto part = [tablesOnly](const Snapshot& s) {
    Snapshot out;
    for (const auto& [n, bytes] : s)
      if (!tablesOnly || upper(n).ends_with(".DBF") || upper(n) == "XZERI.SYS") out[n] = bytes;
    return out;
  };
  for (const auto& [n, bytes] : now)
    if (n[0] == '.') return "left over: " + n;
  if (part(now) == part(a)) return "A";
  if (part(now) == part(b)) return "B";
  std::string diff = "mixed:";
  for (const auto& [n, bytes] : part(now))
    diff += " " + n + (part(a)[n] == bytes ? "=A" : part(b)[n] == bytes ? "=B" : "=?");
  return diff;
}

}  // namespace

TEST_F(ArchiveTest, AReceiveKilledAtAnyRenameLeavesOneWholeSetAfterTheNextStart) {
  workingData();
  ASSERT_TRUE(POSALJI_PODATKE_U_ARHIVU());
  const Snapshot archived = snapshot(archive);  // set A
  addHunter("0003", "Žika Čarapić");
  INDEKSI();
  const Snapshot local = snapshot(data);  // set B
  int at = 1;
  for (; at < 60; ++at) {
    SCOPED_TRACE("killed at rename " + std::to_string(at));
    restore(data, local);
    if (!killedAtRename(at, [this] {
          boxes->answers = {1};
          PREUZMI_PODATKE_IZ_ARHIVE2();
        }))
      break;
    // Every other start finds the copies gone (swept by hand): the old set comes back whole.
    if (at % 2 == 0)
      for (const auto& [n, bytes] : snapshot(data))
        if (n.starts_with(".prenos-") && !n.ends_with(".skup") && !n.ends_with(".staro")) fs::remove(data / n);
    boxes->calls.clear();
    VIVUZ_BAZA_PODATAKA();
    const std::string set = whichSet(snapshot(data), archived, local, true);
    EXPECT_TRUE(set == "A" || set == "B") << set;
    if (at % 2 == 0) {
      EXPECT_EQ(set, "B");
      ASSERT_EQ(boxes->count("error"), 1);
      EXPECT_NE(boxes->of("error")[0].text.find("Fajlovi foldera ostali su kakvi su bili pre prenosa."),
                std::string::npos);
    } else {
      EXPECT_EQ(set, "A");
      ASSERT_EQ(boxes->count("message"), 1);
      EXPECT_NE(boxes->of("message")[0].text.find("sada je završen"), std::string::npos);
      EXPECT_EQ(boxes->count("error"), 0);
    }
    if (HasFailure()) break;
  }
  EXPECT_EQ(at, 25);  // twelve local files set aside and twelve copies put in their place
}

TEST_F(ArchiveTest, AReceiveWhoseRenameIsRefusedLeavesTheDataAsTheyWereAndSaysWhy) {
  workingData();
  ASSERT_TRUE(POSALJI_PODATKE_U_ARHIVU());
  addHunter("0003", "Žika Čarapić");
  INDEKSI();
  db::closeAll();
  const Snapshot local = snapshot(data);
  int at = 1, putBackLater = 0;
  for (bool refused = true; refused; at += refused) {
    // Refused once; or twice, the second time as the first replaced file is put back.
    for (const bool twice : {false, true}) {
      SCOPED_TRACE("rename " + std::to_string(at) + " refused" + (twice ? ", and the next one too" : ""));
      restore(data, local);
      boxes->calls.clear();
      boxes->answers = {1};
      int renames = 0;
      detail::setRenameFaultHook([&](int n) {
        renames = n;
        return n == at || (twice && n == at + 1) ? EIO : 0;
      });
      EXPECT_TRUE(PREUZMI_PODATKE_IZ_ARHIVE2());
      detail::setRenameFaultHook({});
      if (!(refused = renames >= at)) break;
      EXPECT_EQ(snapshot(data), local);
      const std::string told = lastBox();
      EXPECT_EQ(told.rfind("error : Nije preuzeto iz arhive fajlova 12\r", 0), 0u) << told;
      EXPECT_NE(told.find("nije zamenjen: greška uređaja"), std::string::npos) << told;
      if (boxes->count("error") == 2) {
        ++putBackLater;
        EXPECT_NE(boxes->of("error")[0].text.find("zamenjeni fajlovi tada nisu svi vraćeni"), std::string::npos)
            << boxes->of("error")[0].text;
      }
      if (HasFailure()) return;
    }
  }
  EXPECT_EQ(at, 25);
  EXPECT_GT(putBackLater, 10);
}

TEST_F(ArchiveTest, ASendKilledAtAnyRenameThenAReceiveFromThatArchiveBringsOneWholeSet) {
  workingData();
  ASSERT_TRUE(POSALJI_PODATKE_U_ARHIVU());
  const Snapshot older = snapshot(archive);  // set A: the archive before the send
  addHunter("0003", "Žika Čarapić");
  INDEKSI();
  const Snapshot local = snapshot(data);  // set B: what is sent
  int at = 1;
  for (; at < 60; ++at) {
    SCOPED_TRACE("killed at rename " + std::to_string(at));
    restore(archive, older);
    restore(data, local);
    if (!killedAtRename(at, [] { POSALJI_PODATKE_U_ARHIVU(); })) break;
    // The data change meanwhile: a receive must bring a set of the archive, not keep them.
    for (const auto& [n, bytes] : snapshot(data)) fs::remove(data / n);
    boxes->calls.clear();
    boxes->answers = {1};
    EXPECT_TRUE(PREUZMI_PODATKE_IZ_ARHIVE2());
    // The cut send is finished first (its copies are all there), then received whole.
    const std::string set = whichSet(snapshot(data), older, local);
    EXPECT_EQ(set, "B");
    EXPECT_EQ(whichSet(snapshot(archive), older, local), "B");
    ASSERT_EQ(boxes->count("message"), 2);
    EXPECT_EQ(boxes->of("message")[0].text,
              "Prenos podataka u folder " + archive.string() + " bio je prekinut, a sada je završen:\r"
              "svi preneti fajlovi su na mestu.");
    EXPECT_EQ(lastBox(), "message OK: PREUZETO IZ ARHIVE IZ FOLDERA:\r\n" + archive.string());
    if (HasFailure()) break;
  }
  EXPECT_EQ(at, 25);
}

TEST_F(ArchiveTest, NoTableIsCopiedWhileAnotherWorkstationWritesOrHoldsIt) {
  workingData();
  ASSERT_TRUE(POSALJI_PODATKE_U_ARHIVU());
  addHunter("0003", "Žika Čarapić");
  const Snapshot local = snapshot(data), archived = snapshot(archive);

  auto shared = [](const std::string& table, bool lockRow) {
    return [table, lockRow] {
      db::OpenOptions o;
      o.mode = db::OpenMode::Shared;
      if (!db::use(table, o)) return false;
      return !lockRow || (db::current()->goTop().isOk() && db::current()->rlock().isOk());
    };
  };
  struct Case {
    const char* what;
    bool sending;
    std::function<bool()> other;
    std::string table;  // announced as in use; empty: the copy goes through
  };
  const std::vector<Case> cases = {
      {"send while a station has the hunters table for itself", true,
       [] {
         db::OpenOptions o;
         o.mode = db::OpenMode::Exclusive;
         return db::use("VIVUZ.DBF", o).isOk();
       },
       "VIVUZ.DBF"},
      {"send while a station writes a fee row", true, shared("FINANS.DBF", true), "FINANS.DBF"},
      {"send while a fee card holds its work copy", true,
       [] {
         db::OpenOptions o;
         o.mode = db::OpenMode::Exclusive;
         return db::use("FINANS0.DBF", o).isOk();
       },
       "FINANS0.DBF"},
      {"receive while a station reads the hunters register", false, shared("VIVUZ.DBF", false), "VIVUZ.DBF"},
      {"receive while a weapons card holds its work copy", false, shared("ORUZJE0.DBF", false), "ORUZJE0.DBF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    boxes->calls.clear();
    boxes->answers = {1};
    OtherWorkstation station(data, c.other);
    ASSERT_TRUE(station.ready());
    EXPECT_TRUE(c.sending ? POSALJI_PODATKE_U_ARHIVU() : PREUZMI_PODATKE_IZ_ARHIVE2());
    station.leave();
    EXPECT_EQ(snapshot(data), local);
    EXPECT_EQ(snapshot(archive), archived);
    ASSERT_EQ(boxes->count("net"), 1);
    EXPECT_EQ(boxes->of("net")[0].text, c.table);
    EXPECT_EQ(lastBox(), std::string("error : ") + (c.sending ? "Nije poslato u arhivu fajlova 12"
                                                                : "Nije preuzeto iz arhive fajlova 12"));
    EXPECT_EQ(boxes->count("tone"), 0);
  }

  // A station that only reads does not keep a send from reading the table too.
  boxes->calls.clear();
  OtherWorkstation reader(data, shared("VIVUZ.DBF", false));
  ASSERT_TRUE(reader.ready());
  EXPECT_TRUE(POSALJI_PODATKE_U_ARHIVU());
  EXPECT_EQ(boxes->count("net"), 0);
  EXPECT_EQ(snapshot(archive), local);
}

TEST_F(ArchiveTest, ATableTheUserMayOnlyReadIsSentAndNoReceiveReplacesIt) {
  workingData();
  // Every folder open to the ordinary user, who reads the settings as well.
  for (const fs::path& p : {dir.path(), prog, firm, data, drive}) fs::permissions(p, fs::perms::all);
  const fs::perms readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  const fs::perms readWrite = readOnly | fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
  for (const auto& e : fs::recursive_directory_iterator(prog))
    fs::permissions(e.path(), e.is_directory() ? fs::perms::all : readOnly | fs::perms::owner_write);
  auto lastBoxAsUser = [this](const std::function<void()>& work) {
    return asOrdinaryUser([&] {
      boxes->calls.clear();
      boxes->answers = {1};
      work();
      return lastBox();
    });
  };
  // A table kept for reading only, as a closed year may be: by its permissions (for a user who
  // is not its owner), or marked unchangeable (for everybody).
  for (const bool unchangeable : {false, true}) {
    SCOPED_TRACE(unchangeable ? "marked unchangeable" : "0444");
    fs::remove_all(archive);
    for (const auto& e : fs::directory_iterator(data)) fs::permissions(e.path(), readWrite);
    std::optional<Unchangeable> mark;
    if (unchangeable) {
      mark.emplace(data / "VIVUZ.DBF");
      if (!mark->marked()) continue;  // this user or file system cannot mark a file unchangeable
    } else {
      fs::permissions(data / "VIVUZ.DBF", readOnly);
    }
    // A send only reads it.
    EXPECT_EQ(lastBoxAsUser([] { POSALJI_PODATKE_U_ARHIVU(); }),
              "message OK: POSLATO U ARHIVU U FOLDER:\r\n" + archive.string());
    EXPECT_TRUE(snapshot(archive) == snapshot(data));
    // A fee typed since; a receive would put the hunters table the user may not write in the
    // place of the one there, so none of the files is taken.
    addFee("0002");
    const Snapshot local = snapshot(data);
    EXPECT_EQ(lastBoxAsUser([] { PREUZMI_PODATKE_IZ_ARHIVE2(); }),
              "error : Nije preuzeto iz arhive fajlova 12\rTabela VIVUZ.DBF ne može da se zameni: tabela je samo za "
              "čitanje (nema prava upisa)");
    EXPECT_TRUE(snapshot(data) == local) << "the receive replaced files of the data folder";
  }
}

TEST_F(ArchiveTest, MissingFilesMissingFoldersAndTheOverwriteQuestion) {
  // The other list without the firm's file: nothing to send, no tone, one file counted.
  EXPECT_TRUE(POSALJI_PODATKE_U_ARHIVU("DEODBF"));
  EXPECT_EQ(lastBox(), "error : Nije poslato u arhivu fajlova 1");
  EXPECT_EQ(boxes->count("tone"), 0);
  EXPECT_TRUE(fs::is_directory(archive));

  // A receive without an archive folder, and a drive letter that stands for no folder: the
  // folder is never made.
  fs::remove_all(archive);
  for (bool unmapped : {false, true}) {
    SCOPED_TRACE(unmapped);
    boxes->calls.clear();
    if (unmapped) unsetenv("VIVUZ_DRIVE_Q");
    EXPECT_FALSE(PREUZMI_PODATKE_IZ_ARHIVE2());
    EXPECT_EQ(lastBox(), "error STOP: Nemoguć pristup lokaciji arhive:\r" +
                             (unmapped ? std::string("Q:\\DIREDUDO_PRENOS") : archive.string()));
    EXPECT_FALSE(POSALJI_PODATKE_U_ARHIVU() && unmapped);
    EXPECT_EQ(fs::exists(archive), !unmapped);
    fs::remove_all(archive);
  }
  setenv("VIVUZ_DRIVE_Q", drive.c_str(), 1);
  // A drive folder that is not there (a medium not mounted) is not made either.
  fs::remove_all(drive);
  boxes->calls.clear();
  EXPECT_FALSE(POSALJI_PODATKE_U_ARHIVU());
  EXPECT_EQ(lastBox(), "error STOP: Nemoguć pristup lokaciji arhive:\r" + archive.string() +
                           "\rdatoteka ili folder ne postoji");
  EXPECT_FALSE(fs::exists(drive));

  // An archive of some files only: the question counts the local files, the files there are
  // taken and the missing ones counted.
  workingData();
  fs::create_directories(archive);
  for (const char* f : {"PODSEK.DBF", "XZeri.SYS"}) fs::copy_file(data / f, archive / f);
  const Snapshot before = snapshot(data);
  boxes->answers = {0};
  EXPECT_FALSE(PREUZMI_PODATKE_IZ_ARHIVE2());  // "no": nothing copied, nothing more shown
  EXPECT_EQ(boxes->count("yesno"), 1);
  EXPECT_EQ(lastBox(), "");
  boxes->calls.clear();
  boxes->answers = {1};
  fs::remove(data / "PODSEK.DBF");
  EXPECT_TRUE(PREUZMI_PODATKE_IZ_ARHIVE2());
  EXPECT_NE(boxes->of("yesno")[0].text.find("(11) fajlova"), std::string::npos);
  EXPECT_EQ(lastBox(), "error : Nije preuzeto iz arhive fajlova 10");
  EXPECT_EQ(snapshot(data), before);

  // Into an empty data folder: no question.
  for (const auto& e : fs::directory_iterator(data)) fs::remove(e.path());
  boxes->calls.clear();
  EXPECT_TRUE(PREUZMI_PODATKE_IZ_ARHIVE2("DEODBF"));
  EXPECT_EQ(boxes->count("yesno"), 0);
  EXPECT_EQ(lastBox(), "message OK: PREUZETO IZ ARHIVE IZ FOLDERA:\r\n" + archive.string());
  EXPECT_EQ(names(snapshot(data)), std::vector<std::string>{"XZeri.SYS"});
}

TEST_F(ArchiveTest, TheReceiveThatAsksAboutEachFile) {
  workingData();
  ASSERT_TRUE(POSALJI_PODATKE_U_ARHIVU());
  const Snapshot sent = snapshot(data);
  addHunter("0003", "Žika Čarapić");
  fs::remove(data / "ORUZJE0.DBF");  // passed over: not in the data folder
  fs::remove(archive / "L_IME.NTX");  // counted: not in the archive
  const Snapshot changed = snapshot(data);
  boxes->calls.clear();
  boxes->answers = {0, 1, 1, 1, 1, 1, 1, 1, 1, 1};  // keep the branches table, take the rest
  EXPECT_TRUE(PREUZMI_PODATKE_IZ_ARHIVE1("CEODBF"));
  const auto asked = boxes->of("yesno");
  ASSERT_EQ(asked.size(), 10u);
  EXPECT_EQ(asked[0].text, "fajl:\r" + (data / "PODSEK.DBF").string() + "\rbiće zamenjen fajlom:\r" +
                               (archive / "PODSEK.DBF").string() + "\r\n");
  EXPECT_EQ(asked[0].title, "ZAMENA FAJLA");
  EXPECT_EQ(lastBox(), "error : Nije preuzeto iz arhive fajlova 2");
  Snapshot now = snapshot(data);
  EXPECT_EQ(now["VIVUZ.DBF"], sent.at("VIVUZ.DBF"));
  EXPECT_EQ(now["L_IME.NTX"], changed.at("L_IME.NTX"));
  EXPECT_EQ(now["PODSEK.DBF"], changed.at("PODSEK.DBF"));
  EXPECT_FALSE(now.count("ORUZJE0.DBF"));
}

TEST_F(ArchiveTest, TheFileListBox) {
  // An empty data folder: twelve files not found, nothing in all.
  SPISAK_FAJLOVA_DBF();
  ASSERT_EQ(boxes->count("alert"), 1);
  auto box = boxes->of("alert")[0];
  EXPECT_EQ(box.title, "SPISAK FAJLOVA BAZE PODATAKA");
  EXPECT_EQ(box.extra, (std::vector<std::string>{"   OK   ", "0"}));
  std::string expected = "REFERAT: VIVUZ;LOVAČKO DRUŠTVO; ;";
  const auto list = ADBSPISAK();
  for (std::size_t i = 0; i < list.size(); ++i)
    expected += strZero(static_cast<double>(i + 1), 2) + " --- " + padR(list[i], 19) + " --- Fajl nije nadjen;";
  expected += ";UKUPNO: 0.00 KB, ili 0.00 MB;Lokacija baze podataka:;" + data.string() + ";";
  EXPECT_EQ(box.text, expected);

  // A file of 512 bytes shows 0.50 KB with its date; a name in another letter case is another
  // name here, and counts for nothing.
  fileOfSize(data / "PODSEK.DBF", 512);
  fileOfSize(data / "vivuz.dbf", 2 * 1024 * 1024);
  fileOfSize(data / "XZeri.SYS", 1024 * 1024);
  boxes->calls.clear();
  SPISAK_FAJLOVA_DBF();
  std::vector<std::string> lines;
  std::string text = boxes->of("alert").at(0).text;
  for (std::size_t at = 0, next; (next = text.find(';', at)) != std::string::npos; at = next + 1)
    lines.push_back(text.substr(at, next - at));
  ASSERT_EQ(lines.size(), 19u);
  EXPECT_EQ(lines[3], "01 --- PODSEK.DBF          ---            0.50 KB -- " + today().str());
  EXPECT_EQ(lines[4], "02 --- VIVUZ.DBF           --- Fajl nije nadjen");
  EXPECT_EQ(lines[14], "12 --- XZeri.SYS           ---         1024.00 KB -- " + today().str());
  EXPECT_EQ(lines[16], "UKUPNO: 1024.50 KB, ili 1.00 MB");
}

TEST_F(ArchiveTest, TheInstructionsAreWrittenAnewAndShown) {
  std::vector<std::string> shown;
  setViewerHook([&](TextViewer& v) {
    shown.push_back(v.windowTitle().toStdString());
    v.reject();
  });
  f_i = "ZERI";
  const fs::path file = prog / "TXT" / "t.txt";
  for (int run = 0; run < 2; ++run) {
    EXPECT_EQ(TXT_UPUTSTVO_ZA_RAD(), 0);
    std::string bytes;
    ASSERT_TRUE(readFileWhole(file, bytes));
    // CR LF before each of the 112 lines, in code page 1250.
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < bytes.size();) {
      ASSERT_EQ(bytes.compare(at, 2, "\r\n"), 0);
      std::size_t next = bytes.find("\r\n", at + 2);
      lines.push_back(bytes.substr(at + 2, (next == std::string::npos ? bytes.size() : next) - at - 2));
      at = next == std::string::npos ? bytes.size() : next;
    }
    ASSERT_EQ(lines.size(), 112u);
    EXPECT_EQ(lines[0].rfind(" Program: ", 0), 0u);
    EXPECT_EQ(lines[1], " Verzija: " + GDE_VER());
    const std::map<int, std::string> at = {{5, "    UPUTSTVO ZA ARHIVIRANJE I PRENOS"},
                                           {6, "    " + std::string(32, '=')},
                                           {8, "    Baza podataka programa"},
                                           {9, "    " + std::string(22, '-')},
                                           {18, "    Postavi lokaciju Arhive"},
                                           {36, "    Po\x9A" "alji podatke u Arhivu"},
                                           {41, "    Preuzmi podatke iz Arhive"},
                                           {49, "    Po\x9A" "alji Ostalo u Arhivu"},
                                           {75, "    " + std::string(26, '-')},
                                           {79, "    VA\x8E" "NO"},
                                           {90, "    \x8ATA JE FUNKCIJA OVIH OPERACIJA"},
                                           {111, "   ZERI"},
                                           {112, ""}};
    for (const auto& [n, l] : at) EXPECT_EQ(lines[static_cast<std::size_t>(n - 1)], l) << "line " << n;
    for (int n = 5; n <= 110; ++n) {
      if (!lines[static_cast<std::size_t>(n - 1)].empty()) {
        EXPECT_EQ(lines[static_cast<std::size_t>(n - 1)].rfind("    ", 0), 0u) << "line " << n;
      }
    }
  }
  EXPECT_EQ(shown.size(), 2u);
}

TEST_F(ArchiveTest, TheWindowAndItsKeys) {
  workingData();
  Driver d;
  d.onWindow("Arhiva i prenos podataka", [&](Window& w) {
    EXPECT_EQ(w.buttons(), (std::vector<std::string>{"Baza podataka programa", "Postavi Lokaciju Arhive",
                                                     "Pošalji Referat u Arhivu", "Preuzmi Referat iz Arhive",
                                                     "Pošalji ostalo u Arhivu", "Preuzmi ostalo iz Arhive", "Help",
                                                     " ", "Kraj"}));
    EXPECT_FALSE(w.isVisible(" "));
    EXPECT_EQ(w.visiblePictures(), std::vector<int>{1051});
    EXPECT_EQ(gui::appWindow(), w.dialog());
    EXPECT_TRUE(w.press("Pošalji Referat u &Arhivu"));
    EXPECT_EQ(snapshot(archive).size(), 12u);
    w.focusOn("&Kraj");
    boxes->calls.clear();
    w.key('.');
    EXPECT_EQ(w.dialog()->focusElement()->text(), "Baza podataka programa");
    EXPECT_EQ(tones(), std::vector<std::string>{"100"});
    w.key(gui::key::Esc);
  });
  ARHIVIRANJE();
  EXPECT_TRUE(d.finished()) << d.report();
}
