// Printing a report file: the lines that print, the pages they take, and a print into a PDF
// file through the windowed printer.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QPrinter>
#include <QProcess>

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>

#include "platform/gui/qt_printer.h"
#include "reports/reports.h"
#include "testing/gui/driver.h"
#include "tests/reports/fixture.h"

namespace fs = std::filesystem;
using namespace vivuz;

namespace {

// The two members are filled by separate searches, so neither count is derived from the other.
struct Pdf {
  int pages = 0;
  std::vector<std::pair<double, double>> sizes;  // width, height of each page's media box
};

// The pages of a PDF file as its page objects and media boxes state them.
Pdf readPdf(const fs::path& file) {
  // The raw bytes are searched without inflating anything, so only page objects that stand
  // uncompressed in the file are found.
  const std::string bytes = readBytes(file);
  Pdf pdf;
  // The last class keeps out "/Type /Pages", the node of the page tree, which would otherwise be
  // counted as one more page.
  static const std::regex page(R"(/Type\s*/Page[^s])");
  pdf.pages = static_cast<int>(std::distance(std::sregex_iterator(bytes.begin(), bytes.end(), page), std::sregex_iterator()));
  // Only boxes that start at 0 0 match, so the two captured numbers are the width and the height
  // themselves.
  static const std::regex box(R"(/MediaBox\s*\[\s*0\s+0\s+([0-9.]+)\s+([0-9.]+)\s*\])");
  for (auto it = std::sregex_iterator(bytes.begin(), bytes.end(), box); it != std::sregex_iterator(); ++it)
    pdf.sizes.push_back({std::stod((*it)[1]), std::stod((*it)[2])});
  return pdf;
}

}  // namespace

TEST(PrintedLines, TrailingBlankLinesAreNotPrintedAndPagesFollowTheGrid) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  };
  // Lines of blanks are dropped only at the end. The empty line before the first break stays as
  // long as something printable follows, and a text of nothing but blanks gives no lines at all.
  // CR LF, LF and CR each count as one break.
  const Case cases[] = {
      {"\r\n  A\r\n  B", {"", "  A", "  B"}},
      {"\r\n  A\r\n   \r\n   ", {"", "  A"}},
      {"\r\n  A\r\n   \r\n  B\r\n ", {"", "  A", "   ", "  B"}},  // a blank line between stays
      {"\r\n   \r\n  ", {}},
      {"", {}},
      {"A\nB\rC", {"A", "B", "C"}},
  };
  for (const auto& c : cases) {
    auto got = printedLines(c.bytes);
    EXPECT_EQ(std::vector<std::string>(got.begin(), got.end()), c.lines);
  }
  struct Pages {
    long lines, perPage, pages;
  };
  // The division rounds up: 40 lines fill one page of 40, and 41 need two. No lines take no page,
  // and a page height of 0 counts as one line to a page, so 3 lines give 3 pages instead of a
  // division by zero.
  for (const Pages& p : {Pages{0, 40, 0}, Pages{1, 40, 1}, Pages{40, 40, 1}, Pages{41, 40, 2}, Pages{3, 0, 3}})
    EXPECT_EQ(pagesFor(p.lines, p.perPage), p.pages) << p.lines << " / " << p.perPage;
}

class PrintToPdfTest : public ReportsTest {
 protected:
  void SetUp() override {
    // The base fixture is set up first, because the path below is built from its folder.
    ReportsTest::SetUp();
    pdf.pdfFile = dir.path() / "list.pdf";
  }
  // The printer belongs to the fixture, so it outlives the pointer handed to installPrinter. Each
  // test puts the fixture's usual printer back before its assertions, so that one which ends the
  // test early cannot leave this one installed.
  gui::QtPrinter pdf;
};

TEST_F(PrintToPdfTest, MemberListPrintsLandscapePageByPage) {
  std::vector<Member> many;
  // Odd numbers go to section 01 and even ones to 02, so the list has two sections of 75 hunters.
  for (int i = 1; i <= 150; ++i) {
    char card[8];
    std::snprintf(card, sizeof card, "%04d", i);
    many.push_back({card, "LOVAC " + std::string(card), "01", i % 2 ? "01" : "02"});
  }
  tables(many);
  installPrinter(&pdf);
  boxes->answers = {2, 0};
  gui::test::Driver driver;
  // The handler is registered before the report starts, so it is in place when the prompt opens.
  // Enter accepts the prompt's initial codes.
  driver.onWindow("Podružnica + Sekcija", [](gui::test::Window& w) { w.key(gui::key::Enter); });
  VIVUZ_LISTA_PODRUZNICA();
  installPrinter(&*printed);
  EXPECT_TRUE(driver.finished()) << driver.report();
  // The text of the first box is looked up only when there is one, because indexing an empty list
  // would be undefined.
  EXPECT_EQ(boxes->count("error"), 0) << (boxes->count("error") ? boxes->of("error")[0].text : "");

  const auto lines = printedLines(readBytes(report()));
  // The expected page count comes from a second printer with the same format and orientation, so
  // it follows the fonts of the machine and not a fixed number. The 122 characters are the list's
  // 120 columns and its margin of two.
  QPrinter same(QPrinter::HighResolution);
  same.setOutputFormat(QPrinter::PdfFormat);
  same.setPageOrientation(QPageLayout::Landscape);
  const gui::PageGrid grid = gui::pageGrid(same, 122);
  const long expected = pagesFor(static_cast<long>(lines.size()), grid.linesPerPage);
  ASSERT_GT(expected, 2);  // 150 hunters take several pages, the blank lines at the end none

  const Pdf got = readPdf(pdf.pdfFile);
  EXPECT_EQ(got.pages, expected);
  // Without a media box the loop below would check nothing and pass.
  ASSERT_FALSE(got.sizes.empty());
  for (auto [w, h] : got.sizes) EXPECT_GT(w, h);
}

namespace {

// The streams of a PDF file, inflated where they are compressed.
std::vector<std::string> pdfStreams(const std::string& bytes) {
  std::vector<std::string> out;
  // The search resumes six bytes on, the length of the keyword, so the same word is not found
  // twice.
  for (std::size_t at = bytes.find("stream"); at != std::string::npos; at = bytes.find("stream", at + 6)) {
    // "endstream" contains the keyword too, and is told apart by the three letters before it.
    if (at >= 3 && bytes.compare(at - 3, 3, "end") == 0) continue;
    std::size_t begin = at + 6;
    // The data begins after the line end that follows the keyword, either CR LF or a lone LF. A
    // byte of it left in front would spoil the inflating.
    if (bytes.compare(begin, 2, "\r\n") == 0) begin += 2;
    else if (bytes[begin] == '\n') begin += 1;
    const std::size_t end = bytes.find("endstream", begin);
    if (end == std::string::npos) break;
    // The filter is looked for between the last "<<" before the keyword and the keyword itself, so
    // the dictionary of an earlier stream does not count.
    const std::size_t dict = bytes.rfind("<<", at);
    const bool flate = dict != std::string::npos && bytes.substr(dict, at - dict).find("/FlateDecode") != std::string::npos;
    std::string data = bytes.substr(begin, end - begin);
    if (flate) {
      // qUncompress expects four bytes with the length, highest byte first, ahead of the zlib
      // data. A PDF stream has no such prefix, so one is made up here.
      QByteArray z(4, '\0');
      z[0] = 0x01;  // room for 16 MB: qUncompress grows it as needed
      z += QByteArray(data.data(), static_cast<qsizetype>(data.size()));
      const QByteArray plain = qUncompress(z);
      data.assign(plain.constData(), static_cast<std::size_t>(plain.size()));
    }
    out.push_back(data);
  }
  return out;
}

// The characters the fonts' text maps (ToUnicode) give back for the glyphs drawn, as four hex
// digits each.
std::vector<std::string> mappedCharacters(const fs::path& pdf) {
  std::vector<std::string> out;
  static const std::regex hex("<([0-9A-Fa-f]+)>");
  for (const std::string& s : pdfStreams(readBytes(pdf))) {
    // Only the character maps among the streams matter; page contents, fonts and the rest are
    // passed over.
    if (s.find("begincmap") == std::string::npos) continue;
    std::istringstream lines(s);
    std::string line, block;
    while (std::getline(lines, line)) {
      // The block kind is remembered from its opening line to its "endbf" line, because the
      // entries between do not say themselves whether they are ranges or single characters.
      if (line.find("beginbfrange") != std::string::npos) block = "range";
      else if (line.find("beginbfchar") != std::string::npos) block = "char";
      else if (line.find("endbf") != std::string::npos) block.clear();
      else if (!block.empty()) {
        // A range names its first and last glyph, a char its glyph; the rest are characters.
        std::vector<std::string> codes;
        for (auto it = std::sregex_iterator(line.begin(), line.end(), hex); it != std::sregex_iterator(); ++it)
          codes.push_back((*it)[1]);
        // In a range, "<0003> <0003> <0020>" gives 0020 from the third code on; in a char block,
        // "<0003> <0020>" gives it from the second. Upper case makes the later comparison
        // independent of how the hex digits were written.
        for (std::size_t i = block == "range" ? 2 : 1; i < codes.size(); ++i) out.push_back(vivuz::upper(codes[i]));
      }
    }
  }
  return out;
}

// What pdftotext (poppler) makes of the file's text, laid out as on the page.
std::string pdfText(const fs::path& pdf) {
  const fs::path txt = pdf.string() + ".txt";
  QProcess p;
  p.start("pdftotext", {"-layout", "-enc", "UTF-8", QString::fromStdString(pdf.string()),
                        QString::fromStdString(txt.string())});
  // A program that cannot be started also ends up here, since waitForFinished then returns false.
  // The message is returned as if it were the text, so the caller's comparison fails and shows the
  // reason.
  if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
    return "(pdftotext failed; tools/setup.sh installs poppler-utils)";
  return readBytes(txt);
}

std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  // Reading by words drops every run of white space, including line ends and the form feeds
  // between pages, so differences in layout do not count.
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

}  // namespace

TEST_F(PrintToPdfTest, BlanksOfThePrintedTextComeBackAsBlanksNeverAsTabs) {
  tables({{"0001", "PETROVIĆ PETAR"}, {"0002", "ČAVIĆ ĐORĐE", "02", "03"}});
  auto file = reports::writeMemberList({"00", "00"});
  ASSERT_TRUE(file);
  installPrinter(&pdf);
  STAMPA = "DA";
  reports::printOrShow(*file, {30, 2, 6, 125});
  installPrinter(&*printed);
  ASSERT_EQ(boxes->count("error"), 0);

  // No glyph of the file stands for a tab, the character the fonts' blank glyph is given to.
  const std::vector<std::string> mapped = mappedCharacters(pdf.pdfFile);
  // An empty list would hold no tab either, so the check below proves something only if characters
  // were found.
  ASSERT_FALSE(mapped.empty());
  EXPECT_EQ(std::count(mapped.begin(), mapped.end(), "0009"), 0);
  // The text taken from the file is the report's, word for word, with blanks between.
  const std::string text = pdfText(pdf.pdfFile);
  EXPECT_EQ(text.find('\t'), std::string::npos);
  const std::string bytes = readBytes(*file);
  std::string report;
  // The report's lines become UTF-8, the encoding pdftotext was asked for, before the words are
  // compared.
  for (auto line : printedLines(bytes)) report += fromCp1250(line) + "\n";
  EXPECT_EQ(words(text), words(report));
  // The comparison by words cannot see what stands between them. Finding both parts of a name as
  // one string shows that a single blank came back as a single blank.
  EXPECT_NE(text.find("PETROVIĆ PETAR"), std::string::npos) << text;
  EXPECT_NE(text.find("ČAVIĆ ĐORĐE"), std::string::npos) << text;
}

TEST_F(PrintToPdfTest, PrinterThatFailsIsNamedWithTheFile) {
  tables({{"0001", "PETROVIĆ PETAR"}});
  auto file = reports::writeMemberList({"00", "00"});
  ASSERT_TRUE(file);
  // The folder is never created, so the printer cannot open its file.
  pdf.pdfFile = dir.path() / "no-such-folder" / "list.pdf";
  installPrinter(&pdf);
  STAMPA = "DA";
  reports::printOrShow(*file, {30, 2, 6, 125});
  installPrinter(&*printed);
  ASSERT_EQ(boxes->count("error"), 1);
  const std::string text = boxes->of("error")[0].text;
  EXPECT_NE(text.find(pdf.pdfFile.string()), std::string::npos) << text;
  EXPECT_NE(text.find(file->string()), std::string::npos) << text;
  // A failed print does not fall back to showing the report in the viewer.
  EXPECT_TRUE(viewed.empty());
}

TEST(PageGrid, WidestLineFitsThePrintableWidthAtTenPointsAtMost) {
  for (auto orientation : {QPageLayout::Portrait, QPageLayout::Landscape}) {
    // At 60 characters the line fits at the full ten points, while the wider ones may need a
    // smaller font, 300 most of all.
    for (long widest : {60L, 122L, 131L, 300L}) {
      SCOPED_TRACE(std::to_string(widest) + (orientation == QPageLayout::Landscape ? " landscape" : " portrait"));
      QPrinter p(QPrinter::HighResolution);
      p.setOutputFormat(QPrinter::PdfFormat);
      p.setPageOrientation(orientation);
      const gui::PageGrid g = gui::pageGrid(p, widest);
      // The width is taken in pixels at the printer's own resolution, the unit in which the font
      // metrics for that printer measure.
      const double width = p.pageLayout().paintRectPixels(p.resolution()).width();
      EXPECT_LE(g.font.pointSizeF(), 10.0);
      EXPECT_LE(QFontMetricsF(g.font, &p).horizontalAdvance(QString(static_cast<int>(widest), QChar('M'))), width);
      // A narrow report is not enlarged to fill the page: its font is ten points exactly.
      if (widest == 60) {
        EXPECT_EQ(g.font.pointSizeF(), 10.0);
      }
      EXPECT_GT(g.linesPerPage, 20);
    }
  }
}
