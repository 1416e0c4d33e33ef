// The compiled help file and the two user guides written to t.txt.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/base/codepage.h"
#include "platform/base/text.h"
#include "platform/maker/maker.h"
#include "support/bytes.h"
#include "support/tempdir.h"
#include "testing/base/scripted_services.h"
#include "ui/help.h"
#include "ui/viewer.h"

namespace fs = std::filesystem;
using namespace vivuz;

namespace {

// Runs each test with a temporary folder as the program folder. A hook stands in for the user at
// the text viewer: it records the window's title, size and text, then rejects it, so a guide can
// be requested without anybody there to close it.
class HelpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setProgramFolder(dir_.path());
    // The lambda holds a pointer to the fixture, so it must be taken out again before the fixture
    // dies. TearDown does that by setting an empty hook.
    setViewerHook([this](TextViewer& v) {
      shown_.push_back(v.windowTitle().toStdString());
      sizes_.push_back(v.size());
      texts_.push_back(v.editor()->toPlainText().toStdString());
      v.reject();
    });
  }
  // Hook, program folder and HtmlFajl are global and outlive a test. HELPMAKE leaves a path into
  // this test's folder in HtmlFajl, which the next test must not find.
  void TearDown() override {
    setViewerHook({});
    setProgramFolder({});
    HtmlFajl.clear();
  }
  fs::path guide() const { return dir_.path() / "t.txt"; }

  TempDir dir_;
  ScopedScriptedServices s_;
  std::vector<std::string> shown_, texts_;
  // Filled together with shown_ and texts_ by the hook: the same index in all three means the same
  // viewer, in order of appearance.
  std::vector<QSize> sizes_;
};

// The expected layout of one guide. Lines listed in fixed are compared word for word; the others
// are checked only for indentation and width, so their prose can change without touching the
// table.
struct GuideShape {
  std::string name;
  std::vector<std::string> (*lines)(const std::string&, const std::string&);
  std::size_t count;
  std::map<int, std::string> fixed;  // line number (from 1) -> the line
  std::vector<int> items;            // line numbers of the "-" item headings
};

const std::vector<GuideShape>& shapes() {
  static const std::vector<GuideShape> s = {
      {"hunters register guide",
       vivuzGuideLines,
       67,
       {{1, " P"},
        {2, " V"},
        {3, ""},
        {4, " U P U T S T V O  Z A  R A D  S A  P R O G R A M O M"},
        {5, " L O V A Č K O  D R U Š T V O"},
        {6, ""},
        {7, " LOVAČKO DRUŠTVO VODI OVIM PROGRAMOM REGISTAR LOVACA"},
        {8, ""},
        {9, " REGISTAR LOVACA"},
        {10, " ---------------"},
        {11, ""},
        {16, ""},
        {21, ""},
        {23, ""},
        {24, " REGISTAR KARTICA LOVCA"},
        {25, " ----------------------"},
        {26, ""},
        {29, " Kartica se sastoji iz više delova:"},
        {30, ""},
        {31, " - Adresa lovca:"},
        {33, ""},
        {34, " - Status lovca:"},
        {38, ""},
        {39, " - Oprema:"},
        {41, ""},
        {42, " - Private:"},
        {46, ""},
        {47, " - Evidencija clanarine:"},
        {52, ""},
        {53, " - Evidencija oruzja:"},
        {56, ""},
        {57, " IZVEŠTAJI IZ EVIDENCIJA:"},
        {58, ""},
        {59, " Spiskovi po podružnicama:"},
        {61, " Spiskovi za Centralu:"},
        {64, " Evidencija članarine:"},
        {67, ""}},
       {31, 34, 39, 42, 47, 53}},
      {"culling register guide",
       odstrelGuideLines,
       55,
       {{1, " P"},
        {2, " V"},
        {3, ""},
        {4, " U P U T S T V O  Z A  R A D  S A  P R O G R A M O M"},
        {5, " L O V A Č K O  D R U Š T V O"},
        {6, ""},
        {7, " LOVAČKO DRUŠTVO VODI OVIM PROGRAMOM EVIDENCIJU ODSTRELA"},
        {8, ""},
        {9, " EVIDENCIJA ODSTRELA"},
        {10, " -------------------"},
        {11, ""},
        {16, ""},
        {17, " - Divljač i plan odstrela:"},
        {18, ""},
        {24, ""},
        {25, " - Šteta od divljači:"},
        {26, ""},
        {30, ""},
        {31, " - Evidencija odstrela:"},
        {32, ""},
        {43, ""},
        {44, " - Broj odstreljene divljači:"},
        {45, ""},
        {49, ""},
        {50, " - Spiskovi trofeja:"},
        {51, ""},
        {55, ""}},
       {17, 25, 31, 44, 50}},
  };
  return s;
}

// Checks both guides against their tables, then compares the four lines of prose they have in
// common.
TEST(GuideTest, LinesFollowTheGuidesFrame) {
  for (const auto& g : shapes()) {
    SCOPED_TRACE(g.name);
    const auto l = g.lines("P", "V");
    // Has to stop the test on a mismatch, because the line numbers in the table index into l right
    // below.
    ASSERT_EQ(l.size(), g.count);
    for (const auto& [n, text] : g.fixed) EXPECT_EQ(l[n - 1], text) << "line " << n;
    // Prose: every line of text starts with a blank, inside an item with three, and fits the
    // viewer's width.
    int item = 0;
    for (std::size_t i = 0; i < l.size(); ++i) {
      const int n = static_cast<int>(i) + 1;
      const std::string& line = l[i];
      // The latest heading passed stays in force until the next one; 0 means that none has come
      // yet.
      if (std::find(g.items.begin(), g.items.end(), n) != g.items.end()) item = n;
      if (line.empty()) continue;
      EXPECT_LE(charLen(line), 65u) << "line " << n;
      const bool inItemParagraph = item && n > item && !g.fixed.count(n) && n < 57;
      // The index of the first character that is not a blank equals the number of leading blanks.
      // A line made up of blanks alone gives npos and fails.
      EXPECT_EQ(line.find_first_not_of(' '), inItemParagraph ? 3u : 1u) << "line " << n;
    }
  }
  // The culling guide says what its register is in the hunters guide's words.
  const auto v = vivuzGuideLines("P", "V");
  const auto o = odstrelGuideLines("P", "V");
  EXPECT_EQ(std::vector<std::string>(o.begin() + 11, o.begin() + 15),
            std::vector<std::string>(v.begin() + 16, v.begin() + 20));
}

// Rebuilds the whole file from the line function and compares it byte for byte, then checks the
// one viewer that was shown.
TEST_F(HelpTest, GuideIsWrittenToTxtAndShownSeventyColumnsWide) {
  VIVUZ_HLP();
  const std::string bytes = readBytes(guide());
  const std::string program = "Program: " + AppName() + " " + left(GDE_VER(), 4);
  const std::string verzija = "Verzija: " + GDE_VER();
  std::string expected;
  for (const auto& line : vivuzGuideLines(program, verzija)) expected += "\r\n" + line;
  EXPECT_EQ(bytes, toCp1250(expected));  // CR LF before each line, the last one empty
  EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
  // The letter has to be this single byte; in UTF-8 it would be the two bytes C4 8C.
  EXPECT_NE(bytes.find('\xC8'), std::string::npos);  // "Č" in code page 1250
  // Position 2 is right behind the CR LF that opens the file, so the program and version lines
  // come first.
  EXPECT_TRUE(fromCp1250(bytes).find(" " + program + "\r\n " + verzija + "\r\n") == 2);

  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0], "t.txt");
  EXPECT_EQ(sizes_[0], QSize(588, 500));
  // Showing a guide goes through the viewer alone: no message box and no call to the desktop's
  // opener.
  EXPECT_TRUE(s_->calls.empty());
}

// Both guides go to the same t.txt. The second request has to replace the first text, not append
// to it, and the viewer has to show the new one.
TEST_F(HelpTest, EachRequestWritesItsGuideAfresh) {
  VIVUZ_HLP();
  ODSTREL_HLP();
  const std::string text = fromCp1250(readBytes(guide()));
  EXPECT_NE(text.find("EVIDENCIJU ODSTRELA"), std::string::npos);
  EXPECT_EQ(text.find("REGISTAR KARTICA LOVCA"), std::string::npos);
  ASSERT_EQ(texts_.size(), 2u);
  EXPECT_NE(texts_[1].find("EVIDENCIJU ODSTRELA"), std::string::npos);
}

TEST_F(HelpTest, CompiledHelpFileIsOpenedOrNamedInABox) {
  struct Case {
    std::string what;
    std::string file;  // relative to the program folder; empty: none
    bool opens;        // the desktop's opener succeeds
    bool box;
  };
  // The missing file is paired with an opener that would succeed, so the box in that case can come
  // only from the absence of the file. In the last case the file exists and the opener's failure
  // brings the box.
  const Case cases[] = {
      {"file present", "HLP/VIVUZ.CHM", true, false},
      {"present in other letter case", "hlp/vivuz.chm", true, false},
      {"file missing", "", true, true},
      {"no viewer for it", "HLP/VIVUZ.CHM", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Where letter case counts these are two folders, and one left from an earlier case would be
    // found in the next. Removing a folder that does not exist is no error.
    fs::remove_all(dir_.path() / "HLP");
    fs::remove_all(dir_.path() / "hlp");
    if (!c.file.empty()) {
      fs::create_directories((dir_.path() / c.file).parent_path());
      // The unnamed stream is closed at the end of the statement, so the file is complete before
      // HELPMAKE runs.
      std::ofstream(dir_.path() / c.file) << "chm";
    }
    // The record of calls grows over the whole test; without this, the box of one case would be
    // counted again in the next.
    s_->calls.clear();
    s_->openResult = c.opens;
    HELPMAKE();
    // The path is kept in capitals under the program folder whether or not the file exists, and it
    // is also the text of the box.
    EXPECT_EQ(HtmlFajl, (dir_.path() / "HLP" / "VIVUZ.CHM").string());
    EXPECT_EQ(oXbpHelp.title(), "Help");
    HELPSHOW("VIVUZ.HTML");
    auto boxes = s_->of("message");
    if (c.box) {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].text, HtmlFajl);
      EXPECT_EQ(boxes[0].title, "Nema CHM fajla:");
    } else {
      EXPECT_TRUE(boxes.empty());
      auto opened = s_->of("open");
      ASSERT_EQ(opened.size(), 1u);
      // The opener must get the name as it is on disk: for "hlp/vivuz.chm" that is the lower-case
      // path, although HtmlFajl holds capitals.
      EXPECT_EQ(fs::path(opened[0].text), dir_.path() / c.file);
    }
  }
}

}  // namespace
