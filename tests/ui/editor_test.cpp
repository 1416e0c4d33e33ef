// The text editor and the small utilities of the main window's module.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QPlainTextEdit>

#include <unistd.h>

#include <fstream>

#include "platform/base/codepage.h"
#include "platform/base/text.h"
#include "platform/maker/maker.h"
#include "support/bytes.h"
#include "support/tempdir.h"
#include "testing/base/scripted_services.h"
#include "testing/gui/driver.h"
#include "ui/editor.h"

using namespace vivuz;
using gui::test::Driver;
using gui::test::Window;
namespace fs = std::filesystem;

namespace {

// The program folder is the test's own fresh folder, so what the editor looks up there by a fixed
// name, such as USER.LOG or __ALAT__.TXT, is only what the test wrote.
class EditorTest : public testing::Test {
 protected:
  void SetUp() override { setProgramFolder(dir.path()); }
  // Runs before the members are destroyed, so the program folder is unset while the temporary
  // folder still exists.
  void TearDown() override { setProgramFolder({}); }

  // Binary mode keeps each CR LF and 0xA0 as given. The stream is a temporary that closes at the
  // end of the statement, so the bytes are in the file when this returns; an existing file is
  // replaced.
  static void writeBytes(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
  }
  // Chooses an item of the edit control's context menu ("~Save", "C~lear" ...).
  static bool menuItem(Window& w, const std::string& caption) {
    auto* menu = w.widget()->findChild<QMenu*>();
    if (!menu) return false;
    // The caption goes through the same conversion as the menu's own texts: "~Save" is compared as
    // "&Save". True means the item was found and triggered, not that its work succeeded; a failed
    // save shows only in `boxes` and in the file.
    for (QAction* a : menu->actions())
      if (a->text() == gui::qtCaption(caption)) {
        a->trigger();
        return true;
      }
    return false;
  }
  static QPlainTextEdit* text(Window& w) { return w.widget()->findChild<QPlainTextEdit*>(); }

  TempDir dir;
  ScopedScriptedServices boxes;
};

// Code page 1250 text with CR LF line ends, as USER.LOG is written: a blank first line, letters
// of the code page, a tab, a no-break space (0xA0) and no line end after the last line.
const std::string kLog = toCp1250("\r\nPrijava: Đorđe Čolić Šćepanović Žarko\r\n\t1.\x20\xC2\xA0kraj\r\n\r\nposlednji red");

}  // namespace

TEST_F(EditorTest, NoFileNamedOrNoSuchFileShowsTheBoxAndNoWindow) {
  Driver d;  // any window would be reported
  EDITOR1();  // USER.LOG of the program folder is missing
  EDITOR1(std::string());
  EDITOR1((dir.path() / "nema.txt").string());
  EXPECT_TRUE(d.finished()) << d.report();
  auto said = boxes->of("message");
  ASSERT_EQ(said.size(), 3u);
  for (const auto& m : said) {
    EXPECT_EQ(m.text, "Naziv fajla mora biti zadat");
    EXPECT_EQ(m.title, "EDITOR");
  }
}

TEST_F(EditorTest, SavedUnchangedTheFileStaysByteForByte) {
  const fs::path log = dir.path() / "USER.LOG";
  writeBytes(log, kLog);
  Driver d;
  // The script is registered before EDITOR1 runs, because it plays while the editor's window is
  // open; finished() is asked after the call returns.
  d.onWindow("ZERI: " + log.string(), [&](Window& w) {
    ASSERT_NE(text(w), nullptr);
    // The leading CR LF reads as a single line feed, so 1 + 9 characters of "Prijava: " make 10
    // bytes. The cut falls just before "Đ", which takes two bytes in UTF-8.
    EXPECT_EQ(text(w)->toPlainText().toStdString().substr(0, 10), "\nPrijava: ");
    auto* menu = w.widget()->findChild<QMenu*>();
    ASSERT_NE(menu, nullptr);
    std::vector<std::string> items;
    for (QAction* a : menu->actions()) items.push_back(a->isSeparator() ? "" : a->text().toStdString());
    EXPECT_EQ(items, (std::vector<std::string>{"&Delete", "&Cut", "C&opy", "&Paste", "&Undo", "&Save", "",
                                               "C&lear"}));
    EXPECT_EQ(w.buttons(), (std::vector<std::string>{"OK", "WIN printer", "DOS printer", "Uputstvo"}));
    fs::remove(log);  // "~Save" writes the file anew
    EXPECT_TRUE(menuItem(w, "~Save"));
    EXPECT_TRUE(w.press("OK"));
  });
  EDITOR1();  // no name: USER.LOG of the program folder
  EXPECT_TRUE(d.finished()) << d.report();
  // The first copy was removed in the window, so these bytes come from the save: CR LF, the tab,
  // 0xA0 and the missing last line end all have to survive the way to the screen and back.
  EXPECT_EQ(readBytes(log), kLog);
  EXPECT_EQ(boxes->count("error"), 0);
}

TEST_F(EditorTest, OkEscAndTheCloseBoxEndWithoutSavingAndClearThenSaveEmptiesTheFile) {
  const fs::path file = dir.path() / "a.txt";
  const std::function<void(Window&)> endings[] = {
      [](Window& w) { EXPECT_TRUE(w.press("OK")); },
      [](Window& w) { w.key(gui::key::Esc); },
      [](Window& w) { w.close(); },
  };
  for (const auto& end : endings) {
    // Written again for each ending, so every round starts from the same bytes whatever the one
    // before did.
    writeBytes(file, kLog);
    Driver d;
    d.onWindow("ZERI: " + file.string(), [&](Window& w) {
      // The text has to differ from the file, or an ending that saved would go unnoticed.
      text(w)->setPlainText("izmenjeno");
      end(w);
    });
    EDITOR1(file.string());
    EXPECT_TRUE(d.finished()) << d.report();
    EXPECT_EQ(readBytes(file), kLog);
  }
  Driver d;
  d.onWindow("ZERI: " + file.string(), [&](Window& w) {
    EXPECT_TRUE(menuItem(w, "C~lear"));
    EXPECT_EQ(readBytes(file), kLog);  // clearing touches only the text on screen
    EXPECT_TRUE(menuItem(w, "~Save"));
    w.key(gui::key::Esc);
  });
  EDITOR1(file.string());
  EXPECT_TRUE(d.finished()) << d.report();
  EXPECT_TRUE(fs::exists(file));
  // An empty text is saved as a file of zero bytes; the file is not removed.
  EXPECT_EQ(fs::file_size(file), 0u);
}

TEST_F(EditorTest, ASaveThatCannotBeWrittenIsReportedAndTheFileKept) {
  // A folder no one may write in (root ignores permission bits, so it gets /proc).
  fs::path file;
  fs::path ro = dir.path() / "ro";
  if (::geteuid() == 0) {
    file = "/proc/version";
  } else {
    fs::create_directory(ro);
    file = ro / "b.txt";
    writeBytes(file, kLog);
    // Set after b.txt is written, since nothing can be created here afterwards. The file keeps its
    // own permissions, so it can still be read; what is forbidden is creating, renaming or
    // removing an entry of the folder.
    fs::permissions(ro, fs::perms::owner_read | fs::perms::owner_exec);
  }
  // Read back rather than compared with kLog, because /proc/version has contents of its own.
  const std::string before = readBytes(file);
  {
    Driver d;
    d.onWindow("ZERI: " + file.string(), [&](Window& w) {
      EXPECT_TRUE(menuItem(w, "~Save"));
      w.press("OK");
    });
    EDITOR1(file.string());
    EXPECT_TRUE(d.finished()) << d.report();
  }
  auto errors = boxes->of("error");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].title, "EDITOR");
  EXPECT_NE(errors[0].text.find(file.string()), std::string::npos);
  EXPECT_EQ(readBytes(file), before);
  // Without write permission on the folder TempDir could not remove b.txt, and it ignores the
  // errors of its removal.
  if (::geteuid() != 0) fs::permissions(ro, fs::perms::owner_all);

  // A character code page 1250 cannot hold: refused, the file as it was.
  const fs::path other = dir.path() / "c.txt";
  writeBytes(other, kLog);
  // Drops the first part's error, so that the count below is of this save alone.
  boxes->calls.clear();
  Driver d;
  d.onWindow("ZERI: " + other.string(), [&](Window& w) {
    text(w)->setPlainText("Жуков");
    EXPECT_TRUE(menuItem(w, "~Save"));
    w.press("OK");
  });
  EDITOR1(other.string());
  EXPECT_TRUE(d.finished()) << d.report();
  EXPECT_EQ(boxes->count("error"), 1);
  EXPECT_EQ(readBytes(other), kLog);
}

TEST_F(EditorTest, KeyHelpAndTheMessageShortcut) {
  EXPECT_EQ(EDITOR1_HELP(), 0);
  // Called without a text, NILE shows "*" under the given title.
  EXPECT_EQ(NILE("NASLOV"), 0);
  EXPECT_EQ(NILE("T", std::string("tekst")), 0);
  auto said = boxes->of("message");
  ASSERT_EQ(said.size(), 3u);
  EXPECT_EQ(said[0].title, "KOMANDE ZA RAD SA EDITOROM");
  EXPECT_EQ(said[0].text,
            "Sa tasterom (Esc) izlaz iz editora\rSa dugmetom (OK) izlaz iz editora\r"
            "Sa dugmetom (Printer) štampa sadržaja\rSa DESNIM tasterom Miša izbor rada,\r"
            "odnosno MENI za rad sa tekstom editora.");
  EXPECT_EQ(said[1].text, "*");
  EXPECT_EQ(said[1].title, "NASLOV");
  EXPECT_EQ(said[2].text, "tekst");
}

TEST_F(EditorTest, TableFileCaptionIsAlwaysAHundredCharacters) {
  const std::string none = " ( Izbor DBF fajla nije izvršen ) ";
  struct Case {
    std::optional<std::string> content;  // nothing: no __ALAT__.TXT
    std::string name;                    // Naziv_Fajla afterwards
  };
  // Blanks and line ends around the name are dropped, and a file of nothing else counts as no
  // choice. The last name is too long for the caption but must still reach Naziv_Fajla whole.
  const Case cases[] = {
      {std::nullopt, ""},
      {"", ""},
      {"   \r\n", ""},
      {"ABC.DBF\r\n", "ABC.DBF"},
      {"  C:\\DATA\\VIVUZ.DBF  ", "C:\\DATA\\VIVUZ.DBF"},
      {"ŠIFRE.DBF", "ŠIFRE.DBF"},
      {std::string(120, 'X'), std::string(120, 'X')},
  };
  const fs::path alat = dir.path() / "__ALAT__.TXT";
  for (const auto& c : cases) {
    // Removed first, so the case without content does not find the file of an earlier round.
    fs::remove(alat);
    if (c.content) writeBytes(alat, toCp1250(*c.content));
    // The call also sets Naziv_Fajla, so it has to come before the checks of that name.
    const std::string caption = NAZIV_DBF_FAJLA();
    SCOPED_TRACE(c.name);
    EXPECT_EQ(charLen(caption), 100u);
    EXPECT_EQ(Naziv_Fajla, c.name);
    const std::string inner = c.name.empty() ? none : " ( Rad sa DBF fajlom " + c.name + " ) ";
    if (charLen(inner) >= 100) {
      // With 120 X the text is 21 + 120 + 3 = 144 characters; the caption keeps the first 100,
      // which are the opening words and 79 X, and loses the closing bracket.
      EXPECT_EQ(caption, left(inner, 100));
    } else {
      // Centred: the odd blank goes to the right.
      const long pad = 100 - static_cast<long>(charLen(inner));
      // For ABC.DBF the text has 31 characters, so pad is 69: 34 blanks on the left, 35 on the
      // right.
      EXPECT_EQ(caption, space(pad / 2) + inner + space(pad - pad / 2));
    }
  }
}
