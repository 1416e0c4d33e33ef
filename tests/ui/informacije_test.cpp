// The two information windows of the main menu: their texts, the PDF box's buttons and the
// keys typed ahead that they drop.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include "platform/base/text.h"
#include "platform/maker/maker.h"
#include "support/tempdir.h"
#include "testing/base/scripted_services.h"
#include "ui/informacije.h"

using namespace vivuz;

namespace {

// Gives each test its own program folder and scripted boxes, whose answers are set beforehand and
// whose calls can be read back afterwards.
class InformacijeTest : public testing::Test {
 protected:
  void SetUp() override { setProgramFolder(dir.path()); }
  void TearDown() override { setProgramFolder({}); }

  // A key typed ahead into a field: it reaches the field at the next turn of the event loop
  // unless something drops it first.
  void typeAhead(QLineEdit& field) {
    // The field is reused from case to case, so an "x" that got through earlier must not be taken
    // for a new one.
    field.clear();
    // The queue takes ownership of a posted event and deletes it, so it has to be allocated with
    // new.
    QCoreApplication::postEvent(&field, new QKeyEvent(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x"));
  }

  TempDir dir;
  ScopedScriptedServices boxes;
};

// Gives the numbers, counted from 1, of the lines that hold exactly one blank. An entirely empty
// line is not counted, so the tests notice if a spacer loses its blank.
std::vector<int> spacers(const std::vector<std::string>& lines) {
  std::vector<int> out;
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i] == " ") out.push_back(static_cast<int>(i) + 1);
  return out;
}

}  // namespace

// Puts a key in the queue before the window opens, then checks that it is gone and that the text
// arrived complete.
TEST_F(InformacijeTest, YearTransitionTextIsShownWholeAndDropsTheKeysTypedAhead) {
  QLineEdit field;
  typeAhead(field);
  PRELAZ_IZ_GODINE_U_GODINU();
  // Delivers whatever is still queued. Without this turn the field would be empty in any case and
  // the check below would prove nothing.
  QCoreApplication::processEvents();
  EXPECT_EQ(field.text(), "");

  auto shown = boxes->of("text");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, "Prelaz iz godine u godinu");
  const auto& lines = shown[0].extra;  // the ";" lines as the box splits them
  // The box cuts its text at each ";", so this equality also shows that no line contains one of
  // its own.
  EXPECT_EQ(lines, prelazLines());
  ASSERT_EQ(lines.size(), 29u);
  EXPECT_EQ(spacers(lines), (std::vector<int>{7, 15, 17, 21, 25, 29}));
  const std::pair<int, std::string> fixed[] = {
      {9, "u jednoj poslovnoj godini, na primer 2001, i sve će biti u redu."},
      {14, "se desiti u toj poslovnoj godini. Ovo se radi na sledeći način:"},
      {16, "Na primer:"},
      {18, "1. U godini 2015 aktiviraju se operacije:"},
      {19, "   Baza podataka -> Arhiviranje baze  podataka"},
      {20, "   Postavi lokaciju arhive -> Pošalji referat u arhivu"},
      {22, "2. U godini 2015 aktiviraju se operacije:"},
      {23, "   Opcije -> Promena poslovne godine"},
      {24, "   iz kojih se poslovna godina postavi na 2016"},
      {26, "3. U godini 2016 aktiviraju se operacije:"},
      {27, "   Baza podataka -> Arhiviranje baze  podataka"},
      {28, "   Postavi lokaciju arhive -> Preuzmi referat iz arhive"},
  };
  for (const auto& [n, text] : fixed) EXPECT_EQ(lines[n - 1], text) << "line " << n;
  for (const auto& l : lines) EXPECT_LE(charLen(l), 67u) << l;
}

// Goes through each way of leaving the box, then checks its text. The maker's address is set
// first, so that button 2 has a page to open.
TEST_F(InformacijeTest, PdfBoxOpensTheChosenPageOnly) {
  ASSERT_TRUE(setSetting(cfg::kMakerSite, "https://zeri.example/"));
  // Read from the settings, not written out here, so the test expects the same address that the
  // button uses.
  const std::string vendor = setting(cfg::kPdfReaderPage);
  EXPECT_NE(vendor.find("products/pdf-reader"), std::string::npos);
  struct Case {
    int answer;                  // 0 = closed, 1 "FoxitSoftware", 2 "Zeri", 3 "Izlaz"
    std::vector<std::string> opened;
    bool keysDropped;
  };
  const Case cases[] = {
      {0, {}, false},
      {1, {vendor}, true},
      {2, {"https://zeri.example/"}, true},
      {3, {}, false},
  };
  QLineEdit field;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    boxes->calls.clear();
    boxes->answers = {c.answer};
    typeAhead(field);
    PDF_DOKUMENTA();
    QCoreApplication::processEvents();
    // The waiting key is dropped only when a page is opened. After closing the box or choosing
    // "Izlaz" it must still arrive in the field as "x".
    EXPECT_EQ(field.text(), c.keysDropped ? "" : "x");
    std::vector<std::string> opened;
    for (const auto& o : boxes->of("open")) opened.push_back(o.text);
    // Compares the full list of opened pages, so a second page or the wrong one fails, and answers
    // 0 and 3 must open none.
    EXPECT_EQ(opened, c.opened);

    auto box = boxes->of("alert");
    ASSERT_EQ(box.size(), 1u);
    EXPECT_EQ(box[0].title, "Preuzimanje Foxit PDF readera i printera");
    // The captions stand in the order of the answers, 1 to 3; the last entry is not a button.
    EXPECT_EQ(box[0].extra, (std::vector<std::string>{"FoxitSoftware", "Zeri", "Izlaz", "1023"}));
  }

  // The text: 15 lines, the maker's site on line 13 behind sixteen blanks, nothing after the last.
  const auto lines = pdfLines("https://zeri.example/");
  ASSERT_EQ(lines.size(), 15u);
  EXPECT_EQ(spacers(lines), (std::vector<int>{4, 8, 15}));
  EXPECT_EQ(lines[11], "Adresa sa koje se može preuzeti Foxit PDF reader-printer je: ");
  EXPECT_EQ(lines[12], space(16) + "https://zeri.example/");
  EXPECT_EQ(lines[13], "Isti program u 32/64 bitnoj verziji nalazi se ovde u folderu HLP");
  for (const auto& l : lines) EXPECT_LE(charLen(l), 67u) << l;
  std::string joined;
  for (std::size_t i = 0; i < lines.size(); ++i) joined += (i ? ";" : "") + lines[i];
  boxes->calls.clear();
  PDF_DOKUMENTA();
  EXPECT_EQ(boxes->of("alert")[0].text, joined);
}

// Chooses the maker's page with no address set: nothing may be opened, and one error must name the
// file where the setting belongs.
TEST_F(InformacijeTest, AnUnsetMakerSiteIsSaidNotSilentlySkipped) {
  boxes->answers = {2};
  PDF_DOKUMENTA();
  EXPECT_EQ(boxes->count("open"), 0);
  ASSERT_EQ(boxes->count("error"), 1);
  EXPECT_NE(boxes->of("error")[0].text.find("ZERI.INI"), std::string::npos);
  EXPECT_EQ(pdfLines("")[12], space(16));
}
