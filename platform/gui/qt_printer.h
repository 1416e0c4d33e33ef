#pragma once
// The windowed printer behind platform/base/printer.h: the print dialog (any printer, copies,
// page range, or a PDF file for desktops without a printer), then the file's lines drawn page
// by page in a fixed-pitch font sized so that the widest line fits the page, never wrapped or cut.
// The blanks of a line are never drawn as glyphs: each run of other characters is drawn at its
// column. A PDF made of the pages then holds no glyph that its text (copied, searched) would
// give back as a tab: the fonts at hand lend their blank's glyph to the tab character too.
// The program installs it once at start (installPrinter(&printer)).
#include <QFont>

#include <filesystem>

#include "platform/base/printer.h"

class QPrinter;

namespace vivuz::gui {

class QtPrinter : public Printer {
 public:
  PrintOutcome printTextFile(const PrintJob& job) override;

#ifdef VIVUZ_TEST_HOOKS
  // For tests: print into this PDF file, without the print dialog.
  std::filesystem::path pdfFile;
#endif
};

// How the lines of a file sit on the pages of a printer.
struct PageGrid {
  QFont font;
  double lineHeight = 0, ascent = 0;
  double advance = 0;  // the width of one character of the fixed-pitch font
  long linesPerPage = 1;
};
// The grid for lines of at most `widestLine` characters: the largest font size up to 10 points
// at which that line fits the printable width.
PageGrid pageGrid(QPrinter& printer, long widestLine);

}  // namespace vivuz::gui
