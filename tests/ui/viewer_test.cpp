// LIST.INI for the three view modes and our text viewer that reads it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/base/codepage.h"
#include "platform/base/textfile.h"
#include "platform/maker/maker.h"
#include "support/bytes.h"
#include "support/font_setups.h"
#include "support/tempdir.h"
#include "testing/base/scripted_services.h"
#include "ui/viewer.h"

namespace fs = std::filesystem;
using namespace vivuz;

namespace {

// What one viewer window showed.
struct Seen {
  // listIni is the raw LIST.INI as it stood while the window was open. Comparing it with the file
  // after the call separates the settings a view used from those it leaves behind.
  std::string title, text, listIni;
  QRect geometry;
  int fontSize = 0;
  QFont font;
  bool readOnly = false, closedByEsc = false;
};

// Gives each test its own program folder, so LIST.INI is written to and read from a temporary
// place. A hook closes every viewer it sees, which lets a blocking view call return to the test.
class ViewerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setProgramFolder(dir_.path());
    setViewerHook([this](TextViewer& v) {
      Seen s;
      s.title = v.windowTitle().toStdString();
      s.text = v.editor()->toPlainText().toStdString();
      s.listIni = readBytes(dir_.path() / "LIST.INI");
      s.geometry = QRect(v.pos(), v.size());
      s.fontSize = v.editor()->font().pointSize();
      s.font = v.editor()->font();
      s.readOnly = v.editor()->isReadOnly();
      // Esc goes to the editor rather than to the window, so closedByEsc also proves that the
      // read-only text box does not swallow the key. sendEvent delivers at once, so the visibility
      // can be asked on the next line.
      QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
      QApplication::sendEvent(v.editor(), &esc);
      s.closedByEsc = !v.isVisible();
      if (v.isVisible()) v.reject();  // never leave the test waiting on the window
      seen_.push_back(s);
    });
  }
  void TearDown() override {
    // The hook holds a pointer to this fixture, so it must be gone before the fixture is.
    setViewerHook({});
    setProgramFolder({});
  }
  fs::path file(const std::string& name, const std::vector<std::string>& lines) {
    fs::path p = dir_.path() / name;
    EXPECT_TRUE(writeTextFile(p, lines));
    return p;
  }
  std::string desktop() const {
    auto [dw, dh] = desktopSize();
    return std::to_string(dw) + "x" + std::to_string(dh);
  }

  TempDir dir_;
  std::vector<Seen> seen_;
  ScopedScriptedServices s_;
};

// A window is centred by halving the free space and cutting towards zero: a width of 588 on 800
// gives PosX 106. One wider than the desktop goes negative, (800 - 1092) / 2 = -146. The odd case
// shows the cut in both directions, 239.5 to 239 and -25.5 to -25. Sizes are rounded instead, so
// 705.6 becomes 706.
TEST(ListIniTest, WindowKeysForModesAndDesktops) {
  struct Case {
    std::string what;
    double w, h;
    int dw, dh, font;
    std::string posX, posY, sizeX, sizeY;
  };
  const Case cases[] = {
      {"guide, 800x600", 70 * 1.2 * 7, 500, 800, 600, 8, "106", "50", "588", "500"},
      {"default width, 800x600", 100 * 7, 500, 800, 600, 8, "50", "50", "700", "500"},
      {"wider than the desktop", 130 * 1.2 * 7, 500, 800, 600, 8, "-146", "50", "1092", "500"},
      {"fractional width", 84 * 1.2 * 7, 500, 800, 600, 8, "47", "50", "706", "500"},
      {"BON, 800x600", 320, 650, 800, 600, 10, "240", "-25", "320", "650"},
      {"FULL, 800x600", 720, 440, 800, 600, 10, "40", "80", "720", "440"},
      {"guide, 1024x768", 588, 500, 1024, 768, 8, "218", "134", "588", "500"},
      {"BON, 1024x768", 320, 650, 1024, 768, 10, "352", "59", "320", "650"},
      {"FULL, 1024x768", 944, 608, 1024, 768, 10, "40", "80", "944", "608"},
      {"odd difference", 321, 651, 800, 600, 10, "239", "-25", "321", "651"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto l = listIniLines(c.w, c.h, c.dw, c.dh, c.font);
    ASSERT_EQ(l.size(), 21u);
    const std::string r = std::to_string(c.dw) + "x" + std::to_string(c.dh) + " ";
    EXPECT_EQ(l[2], r + "PosX=" + c.posX);
    EXPECT_EQ(l[3], r + "PosY=" + c.posY);
    EXPECT_EQ(l[4], r + "SizeX=" + c.sizeX);
    EXPECT_EQ(l[5], r + "SizeY=" + c.sizeY);
    EXPECT_EQ(l[6], r + "Maximized=0");
    EXPECT_EQ(l[20], "Default Style=font:Fixedsys; charset:238; size:" + std::to_string(c.font));
  }
}

// Calls the mode writers directly and reads the result back through readViewerSettings, so the
// writer and the reader must agree on the file.
TEST_F(ViewerTest, ModeWritersOnThisDesktop) {
  auto [dw, dh] = desktopSize();
  struct Case {
    std::string what;
    std::function<bool()> write;
    int w, h, font;
  };
  const Case cases[] = {
      {"HELP 70", [] { return LIST_HELP(70); }, 490, 500, 8},
      {"HELP 84", [] { return LIST_HELP(84 * 1.2); }, 706, 500, 8},
      {"BON ignores the width", [] { return LIST_BON(999); }, 320, 650, 10},
      {"FULL", [] { return LIST_FUL(); }, dw - 80, dh - 160, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(c.write());
    const std::string bytes = readBytes(dir_.path() / "LIST.INI");
    // A line break stands before each line and none after the last one. The twelve bytes are that
    // first CRLF and the ten characters of the section name.
    EXPECT_EQ(bytes.substr(0, 12), "\r\n[Notepad2]");
    EXPECT_NE(bytes.substr(bytes.size() - 2), "\r\n");
    EXPECT_EQ(linesAfterBreaks(bytes), listIniLines(c.w, c.h, dw, dh, c.font));
    ViewerSettings s = readViewerSettings(dir_.path() / "LIST.INI", dw, dh);
    EXPECT_TRUE(s.fromFile);
    EXPECT_EQ(s.width, c.w);
    EXPECT_EQ(s.height, c.h);
    EXPECT_EQ(s.fontSize, c.font);
    EXPECT_EQ(s.x, static_cast<int>(std::trunc((dw - c.w) / 2.0)));
  }
  // The same file read on a desktop of another size has no window for it.
  EXPECT_FALSE(readViewerSettings(dir_.path() / "LIST.INI", dw + 1, dh).fromFile);
  // A missing file is reported the same way as a file without keys for this desktop: fromFile is
  // false.
  EXPECT_FALSE(readViewerSettings(dir_.path() / "NEMA.INI", dw, dh).fromFile);
}

TEST_F(ViewerTest, ViewUsesItsSettingsThenListIniRestsOnFull) {
  auto [dw, dh] = desktopSize();
  const fs::path text = file("izvestaj.txt", {" Prvi red", " Šđčćž ŠĐČĆŽ"});
  struct Case {
    std::string what;
    std::function<void()> view;
    int w, h, font;
  };
  // NOTEPAD2 widens the given width by 1.2 before the 7 pixels per character: 70 gives 588 here,
  // while LIST_HELP(70) itself gives 490. Without a width, 100 characters make 700. BON takes no
  // notice of the 70.
  const Case cases[] = {
      {"no mode, no width", [&] { NOTEPAD2(text.string()); }, 700, 500, 8},
      {"HELP 70", [&] { NOTEPAD2(text.string(), std::string("HELP"), 70); }, 588, 500, 8},
      {"BON", [&] { NOTEPAD2(text.string(), std::string("BON"), 70); }, 320, 650, 10},
      {"FULL", [&] { NOTEPAD2(text.string(), std::string("FULL")); }, dw - 80, dh - 160, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    seen_.clear();
    c.view();
    ASSERT_EQ(seen_.size(), 1u);
    const Seen& s = seen_[0];
    // While the window is open, LIST.INI holds the settings of the mode asked for. The last check
    // of the loop finds the FULL settings there once the call has returned, whichever mode was
    // shown.
    EXPECT_EQ(linesAfterBreaks(s.listIni), listIniLines(c.w, c.h, dw, dh, c.font));
    EXPECT_EQ(s.geometry.size(), QSize(c.w, c.h));
    EXPECT_EQ(s.geometry.topLeft(), QPoint(static_cast<int>(std::trunc((dw - c.w) / 2.0)),
                                           static_cast<int>(std::trunc((dh - c.h) / 2.0))));
    EXPECT_EQ(s.fontSize, c.font);
    expectFixedFont(s.font);
    EXPECT_TRUE(s.readOnly);
    EXPECT_TRUE(s.closedByEsc);
    EXPECT_EQ(s.title, "izvestaj.txt");
    // The empty first line comes from the text file, which also has its line breaks before the
    // lines.
    EXPECT_EQ(s.text, "\n Prvi red\n Šđčćž ŠĐČĆŽ");
    EXPECT_EQ(linesAfterBreaks(readBytes(dir_.path() / "LIST.INI")),
              listIniLines(dw - 80, dh - 160, dw, dh, 10));
  }
  EXPECT_EQ(s_->calls.size(), 0u);
  expectPassesUnderOtherMonospaceFonts();
}

TEST_F(ViewerTest, OtherModesWriteAndShowNothing) {
  const fs::path text = file("t.txt", {"x"});
  // The mode is matched exactly, so other letter case or a trailing space makes it unknown. An
  // empty mode is unknown too, unlike a mode left out, which shows the default window.
  for (const std::string mode : {"help", "Full", "bon", "HELP ", ""}) {
    SCOPED_TRACE("\"" + mode + "\"");
    NOTEPAD2(text.string(), mode, 70);
    EXPECT_FALSE(fs::exists(dir_.path() / "LIST.INI"));
    EXPECT_TRUE(seen_.empty());
  }
  ASSERT_TRUE(LIST_BON());
  const std::string bon = readBytes(dir_.path() / "LIST.INI");
  // An unknown mode does not even put the FULL settings back: the BON file written just before
  // stays byte for byte.
  NOTEPAD2(text.string(), std::string("Help"));
  EXPECT_EQ(readBytes(dir_.path() / "LIST.INI"), bon);
}

// The box names the whole path that was asked for, and no viewer opens.
TEST_F(ViewerTest, MissingFileIsNamedInABox) {
  const fs::path missing = dir_.path() / "TXT" / "nema.txt";
  NOTEPAD2(missing.string(), std::string("HELP"), 70);
  EXPECT_TRUE(seen_.empty());
  auto errors = s_->of("error");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].text, missing.string());
  EXPECT_EQ(errors[0].title, "NEMA FAJLA:");
  // The settings are back at rest all the same.
  auto [dw, dh] = desktopSize();
  EXPECT_EQ(linesAfterBreaks(readBytes(dir_.path() / "LIST.INI")),
            listIniLines(dw - 80, dh - 160, dw, dh, 10));
}

TEST_F(ViewerTest, FileIsFoundWithoutRegardToCaseAndShownFromCodePage1250) {
  fs::create_directories(dir_.path() / "TXT");
  // The temporary stream closes at the end of this statement, so the bytes are on disk before
  // LISTAJ reads them.
  std::ofstream(dir_.path() / "TXT" / "T.TXT", std::ios::binary) << toCp1250("\r\nČ\r\n\r\nkraj");
  LISTAJ((dir_.path() / "txt" / "t.txt").string());
  ASSERT_EQ(seen_.size(), 1u);
  EXPECT_EQ(seen_[0].text, "\nČ\n\nkraj");
  // The title shows the name as it stands on disk, not as the caller spelled it.
  EXPECT_EQ(seen_[0].title, "T.TXT");
}

}  // namespace
