// The copy an upgrade leaves (XDAVRO.DBF) goes only when every row of it is in the hunters
// table in place; a full disk at any write of a start never costs a hunter, makes no sample
// member over a copy, and no box names a temporary file.
#include <functional>
#include <set>

#include "data/fixture.h"
#include "data/tables.h"
#include "platform/base/files.h"
#include "platform/base/text.h"
#include "platform/db/os_file.h"
#include "support/bytes.h"
#include "support/rows.h"

using namespace vivuz;
namespace fs = std::filesystem;
namespace detail = vivuz::db::detail;

namespace {

std::string card(int n) {
  char b[8];
  std::snprintf(b, sizeof b, "%04d", n);
  return b;
}

// What no box may show: the names our temporary files have.
std::string temporaryNameIn(const std::string& text) {
  for (const char* mark : {"pomocna", ".nov", ".jrn", ".pre", ".tmp", ".prenos-"})
    if (text.find(mark) != std::string::npos) return mark;
  return {};
}

class RebuildCopy : public DataFolderTest {
 protected:
  // An upgrade's copy of an older hunters table (no EMAIL) with hunters 1001.. on.
  void oldCopy(int hunters) {
    ASSERT_TRUE(db::createTable(file("XDAVRO.DBF"), {{"KARTON", 'C', 4, 0}, {"POD", 'C', 2, 0},
                                                     {"SEK", 'C', 2, 0}, {"IME", 'C', 30, 0},
                                                     {"POSTA", 'N', 5, 0}}).isOk());
    addHunters("XDAVRO.DBF", hunters);
  }
  // Hunters 1001 to 1000 + `hunters` in a table, as an upgrade carries them over (the postal
  // code a number in the old structure, a text in the current one).
  void addHunters(const std::string& table, int hunters) {
    db::OpenOptions o;
    o.mode = db::OpenMode::Exclusive;
    ASSERT_TRUE(db::use(file(table), o).isOk());
    db::WorkArea* a = db::current();
    const bool number = a->fields()[static_cast<size_t>(a->fieldPos("POSTA") - 1)].type == 'N';
    for (int i = 1; i <= hunters; ++i) {
      const db::Value posta = number ? db::Value(21000.0 + i) : db::Value(std::to_string(21000 + i));
      appendRow(*a, {{{"KARTON", card(1000 + i)}, {"IME", "LOVAC " + card(1000 + i)}, {"POSTA", posta}}});
    }
    db::closeAll();
  }
  // The cards of the hunters table (none when it is missing).
  std::vector<std::string> cards() {
    std::vector<std::string> out;
    if (!fileExistsNoCase(file("VIVUZ.DBF"))) return out;
    db::OpenOptions o;
    o.alias = "PROVERA";
    EXPECT_TRUE(db::use(file("VIVUZ.DBF"), o).isOk());
    db::WorkArea* a = db::current();
    for (long r = 1; r <= a->lastRec(); ++r) {
      a->goTo(r);
      out.push_back(a->getC("KARTON"));
      EXPECT_EQ(trim(a->getC("IME")), "LOVAC " + a->getC("KARTON"));
    }
    db::closeArea("PROVERA");
    return out;
  }
  std::vector<std::string> expectedCards(int hunters) {
    std::vector<std::string> out;
    for (int i = 1; i <= hunters; ++i) out.push_back(card(1000 + i));
    return out;
  }
  // The error boxes that name the copy; every box is checked for temporary names.
  int boxesNamingTheCopy() {
    int n = 0;
    for (const auto& b : boxes->calls) {
      EXPECT_EQ(temporaryNameIn(b.text + b.title), "") << b.title << ": " << b.text;
      if (b.kind == "error" && b.text.find("XDAVRO.DBF") != std::string::npos) ++n;
    }
    return n;
  }
  // Runs a start on the folder as `before` holds it with its n-th write refused as a full disk
  // would, for n = 1, 2, ... until a start has fewer writes; `check` looks at what each left
  // (told whether the start met the full disk). The number of starts.
  int startsWithFullDiskAtEveryWrite(const Snapshot& before,
                                     const std::function<void(bool full)>& check) {
    int n = 1;
    for (; n < 2000; ++n) {
      SCOPED_TRACE("full disk at write " + std::to_string(n));
      restore(before);
      boxes->calls.clear();
      const long start = detail::writeSteps();
      detail::setWriteFault(detail::WriteFault::Fail, n);
      VIVUZ_BAZA_PODATAKA();
      detail::setWriteFault(detail::WriteFault::None);
      db::closeAll();
      const bool reached = detail::writeSteps() - start >= n;
      check(reached);
      if (!reached || HasFailure()) break;
    }
    return n;
  }
};

}  // namespace

TEST_F(RebuildCopy, AFullDiskAtAnyWriteOfARebuildFromTheCopyLosesNoHunterAndMakesNoSample) {
  constexpr int kHunters = 204;
  VIVUZ_BAZA_PODATAKA();
  eraseFile(file("VIVUZ.DBF"));
  oldCopy(kHunters);
  const std::string copy = readBytes(file("XDAVRO.DBF"));
  const auto before = snapshot();

  const int starts = startsWithFullDiskAtEveryWrite(before, [&](bool) {
    if (fileExistsNoCase(file("XDAVRO.DBF"))) {
      // The rebuild did not get through: the copy stays as it was, the table is not made
      // in its place (no sample member), and the box says where the hunters are.
      EXPECT_EQ(readBytes(file("XDAVRO.DBF")), copy);
      EXPECT_FALSE(fileExistsNoCase(file("VIVUZ.DBF")));
      EXPECT_EQ(boxesNamingTheCopy(), 1);
    } else {
      EXPECT_EQ(cards(), expectedCards(kHunters));
      EXPECT_EQ(boxesNamingTheCopy(), 0);
    }
    // The next start, with room on the disk, brings every hunter in and the copy goes.
    boxes->calls.clear();
    VIVUZ_BAZA_PODATAKA();
    EXPECT_TRUE(boxes->of("error").empty()) << boxes->of("error")[0].text;
    EXPECT_EQ(cards(), expectedCards(kHunters));
    EXPECT_EQ(wholeDataFolder(dir.path(), {{"VIVUZ.DBF", kHunters}}), "");
  });
  EXPECT_GT(starts, 20);  // the rebuild's writes were all tried
}

TEST_F(RebuildCopy, ACopyWhoseRowsTheTableLacksStaysAndIsToldAbout) {
  VIVUZ_BAZA_PODATAKA();
  ASSERT_TRUE(VIVUZ_CR(0));  // an empty hunters table of the current structure
  oldCopy(51);
  const std::string copy = readBytes(file("XDAVRO.DBF"));
  const auto before = snapshot();

  const int starts = startsWithFullDiskAtEveryWrite(before, [&](bool) {
    EXPECT_EQ(readBytes(file("XDAVRO.DBF")), copy);
    EXPECT_TRUE(cards().empty());  // no sample member beside the copy
    EXPECT_EQ(boxesNamingTheCopy(), 1);
  });
  EXPECT_GT(starts, 3);
  const std::string text = boxes->of("error").back().text;
  EXPECT_NE(text.find("nedostaje: 51 red)"), std::string::npos) << text;

  // A table that holds all but one of them: the copy still stays.
  restore(before);
  addHunters("VIVUZ.DBF", 50);
  boxes->calls.clear();
  VIVUZ_BAZA_PODATAKA();
  EXPECT_EQ(readBytes(file("XDAVRO.DBF")), copy);
  ASSERT_EQ(boxesNamingTheCopy(), 1);
  EXPECT_NE(boxes->of("error")[0].text.find("nedostaje: 1 red)"), std::string::npos) << boxes->of("error")[0].text;

  // Once the user takes the table away, the next start makes it from the copy, which then goes.
  eraseFile(file("VIVUZ.DBF"));
  boxes->calls.clear();
  VIVUZ_BAZA_PODATAKA();
  EXPECT_TRUE(boxes->of("error").empty());
  EXPECT_EQ(cards(), expectedCards(51));
  EXPECT_EQ(wholeDataFolder(dir.path(), {{"VIVUZ.DBF", 51}}), "");
}

TEST_F(RebuildCopy, AFullDiskAtTheFirstStartNamesTheTableNeverATemporaryFile) {
  const int starts = startsWithFullDiskAtEveryWrite({}, [&](bool full) {
    for (const auto& b : boxes->calls) {
      EXPECT_EQ(temporaryNameIn(b.text + b.title), "") << b.title << ": " << b.text;
      if (b.kind == "error") {
        EXPECT_TRUE(b.title.starts_with("Greška: ")) << b.title;
        // The reason is the refused write's own, never what was read back after it.
        EXPECT_NE(b.text.find("disk je pun"), std::string::npos) << b.text;
      }
    }
    // A refused write is told about once, unless it did not matter (the note that a change
    // is done) or the change was done again at once: then the start made everything whole.
    EXPECT_LE(boxes->count("error"), full ? 1 : 0);
    if (boxes->count("error") == 0) {
      EXPECT_EQ(wholeDataFolder(dir.path(), {{"VIVUZ.DBF", 1}, {"FINANS.DBF", 1}, {"ORUZJE.DBF", 2}, {"PODSEK.DBF", 30}}),
                "");
    }
    // Whatever was made is whole, and the next start makes the rest.
    boxes->calls.clear();
    VIVUZ_BAZA_PODATAKA();
    EXPECT_TRUE(boxes->of("error").empty()) << boxes->of("error")[0].text;
    EXPECT_EQ(wholeDataFolder(dir.path(), {{"VIVUZ.DBF", 1}, {"FINANS.DBF", 1}, {"ORUZJE.DBF", 2}, {"PODSEK.DBF", 30}}),
              "");
  });
  EXPECT_GT(starts, 20);
}
