#pragma once
// Two sets of the registers: the archive's, sent from the data folder first, and the data
// folder's own, which then got one hunter more (card 0003, with a fee and a weapon). An
// independent reader (python3-dbfread) tells which set a folder holds, or that it holds files of
// both. Members of the office group type into a folder's fee table with its index kept.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "data/tables.h"
#include "maintenance/archive_fixture.h"
#include "maintenance/arhiva.h"
#include "platform/db/db.h"
#include "platform/maker/maker.h"
#include "support/members.h"
#include "support/peers.h"

class TwoSetsTest : public ArchiveDriveTest {
 protected:
  void SetUp() override {
    ArchiveDriveTest::SetUp();
    vivuz::APLIKACIJA = "LOC";
    vivuz::VIVUZ_BAZA_PODATAKA();
    ASSERT_TRUE(vivuz::loadFirmData().isOk());
    vivuz::db::closeAll();
    ASSERT_TRUE(vivuz::POSALJI_PODATKE_U_ARHIVU());
    for (const char* table : {"VIVUZ.DBF", "FINANS.DBF", "ORUZJE.DBF"}) ASSERT_EQ(append(data / table, "0003"), "");
    vivuz::INDEKSI();
    vivuz::db::closeAll();
    local = snapshot(data);
    sent = snapshot(archive);
    localSet = cards(data);
    archiveSet = cards(archive);
    ASSERT_NE(localSet, archiveSet);
    ASSERT_EQ(archiveSet.find("!"), std::string::npos) << archiveSet;
    boxes->calls.clear();
  }

  // A row for card `karton` appended to `table`, with its indexes kept when `index` names one:
  // empty when it is written, else why not.
  static std::string append(const std::filesystem::path& table, const std::string& karton,
                            const std::filesystem::path& index = {}) {
    vivuz::db::OpenOptions o;
    o.alias = "UNOS";
    vivuz::db::Result r = vivuz::db::use(table, o);
    if (r && !index.empty()) r = vivuz::db::current()->orderListAdd(index);
    if (r) r = vivuz::db::current()->appendBlank();
    if (r) r = vivuz::db::current()->put("KARTON", karton);
    if (r) r = vivuz::db::current()->commit();
    vivuz::db::closeArea("UNOS");
    return r ? std::string() : r.message;
  }
  // Member `m` types a fee for card `karton` into the fee table of `folder`, its index kept.
  static std::string typeAs(const Member& m, const std::filesystem::path& folder, const std::string& karton) {
    return asMember(m, [&] { return append(folder / "FINANS.DBF", karton, folder / "F_KARTON.NTX"); });
  }
  // The cards of the hunters, fees and weapons of `folder`, as the independent reader sees them.
  static std::string cards(const std::filesystem::path& folder) {
    return cardsByTable(folder.string(), "VIVUZ.DBF FINANS.DBF ORUZJE.DBF");
  }
  // Which set `folder` holds: "archive", "local", or what it holds of both.
  std::string whichSet(const std::filesystem::path& folder) const {
    const std::string c = cards(folder);
    return c == archiveSet ? "archive" : c == localSet ? "local" : "two sets:\n" + c;
  }
  // The receive from the archive, its question answered yes.
  void receive() {
    boxes->answers = {1};
    vivuz::PREUZMI_PODATKE_IZ_ARHIVE2();
  }
  // Both folders hold their sets again; with `setgid` given, the whole tree is the office's.
  void restoreSets(std::optional<bool> setgid = std::nullopt) {
    vivuz::db::closeAll();
    restore(data, local);
    restore(archive, sent);
    if (setgid) shareWithOffice(dir.path(), *setgid);
  }
  // Runs `work` as member `m` in a child killed at its `at`-th rename of a transfer; true when
  // it was.
  static bool memberKilledAtRename(const Member& m, int at, const std::function<void()>& work) {
    return killedIn(
        [&m, at] {
          if (!becomeMember(m)) ::_exit(99);
          vivuz::detail::setRenameHook([at](int n) {
            if (n == at) ::raise(SIGKILL);
          });
        },
        work);
  }
  // The records of sets of renames left in `folder` (".prenos-….skup").
  static std::vector<std::filesystem::path> recordsIn(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> out;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
      const std::string name = e.path().filename().string();
      if (name.starts_with(".prenos-") && name.ends_with(".skup")) out.push_back(e.path());
    }
    return out;
  }
  std::string errors() {
    std::string out;
    for (const auto& b : boxes->of("error")) out += b.text + "\n";
    return out;
  }

  Snapshot local, sent;
  std::string localSet, archiveSet;
};
