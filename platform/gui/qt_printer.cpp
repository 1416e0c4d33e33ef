/*
 * Prints a text file through Qt, page by page, in a fixed-pitch font sized from the file's longest
 * line. The file is read whole and split into lines, and the grid of font, line height and lines
 * per page follows from the longest one. That grid is worked out twice: before the dialog, to give
 * its page limit, and after it, because the user's printer and paper decide the real one. Failure
 * and cancelling come back as outcomes.
 */
#include "platform/gui/qt_printer.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

#include <algorithm>

#include "platform/base/codepage.h"
#include "platform/base/files.h"
#include "platform/base/services.h"
#include "platform/gui/kit.h"

namespace vivuz::gui {
namespace {

QString lineText(std::string_view cp1250) { return QString::fromStdString(fromCp1250(cp1250)); }

// Draws a line with its baseline at `y`: each run of characters other than blanks at the column
// where it stands, the blanks left as the room between the runs.
void drawLine(QPainter& painter, const PageGrid& g, double y, const QString& line) {
  for (int at = 0; at < line.size();) {
    if (line[at] == ' ') {
      ++at;
      continue;
    }
    int end = at;
    while (end < line.size() && line[end] != ' ') ++end;
    // The place comes from the column, not from the end of the previous run, so columns line up
    // between lines: in "ab  cd" the second run starts at 4 * advance.
    painter.drawText(QPointF(at * g.advance, y), line.mid(at, end - at));
    at = end;
  }
}

}  // namespace

PageGrid pageGrid(QPrinter& printer, long widestLine) {
  const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution());
  const long chars = std::max(widestLine, 1L);
  PageGrid g;
  g.font = fixedFont();
  // Changes g.font on every call, so the chosen size has to be set again after the last
  // measurement. Measuring against the printer gives widths in the same pixels as the page
  // rectangle.
  auto widthAt = [&](double points) {
    g.font.setPointSizeF(points);
    QFontMetricsF fm(g.font, &printer);
    return fm.horizontalAdvance(QString(static_cast<int>(chars), QChar('M')));
  };
  double points = 10;
  double w = widthAt(points);
  if (w > page.width()) {
    points = std::max(1.0, points * page.width() / w);
    // Metrics do not scale exactly with the size: step down until the line fits.
    while (points > 1 && widthAt(points) > page.width()) points -= 0.1;
  }
  g.font.setPointSizeF(points);
  QFontMetricsF fm(g.font, &printer);
  g.lineHeight = fm.lineSpacing();
  g.ascent = fm.ascent();
  g.advance = fm.horizontalAdvance(QChar('M'));
  g.linesPerPage = std::max(1L, static_cast<long>(page.height() / g.lineHeight));
  return g;
}

PrintOutcome QtPrinter::printTextFile(const PrintJob& job) {
  const std::filesystem::path path = resolveNoCase(pathFromText(job.file));
  std::string bytes;
  if (!readFileWhole(path, bytes))
    return {PrintOutcome::Failed, "Fajl " + path.string() + " ne postoji ili se ne može pročitati."};
  const std::vector<std::string_view> lines = printedLines(bytes);
  long widest = 0;
  for (auto l : lines) widest = std::max(widest, static_cast<long>(l.size()));  // one byte a character

  QPrinter qp(QPrinter::HighResolution);
  qp.setDocName(QString::fromStdString(path.filename().string()));
  qp.setPageOrientation(job.landscape() ? QPageLayout::Landscape : QPageLayout::Portrait);
#ifdef VIVUZ_TEST_HOOKS
  if (!pdfFile.empty()) {
    qp.setOutputFormat(QPrinter::PdfFormat);
    qp.setOutputFileName(QString::fromStdString(pdfFile.string()));
  } else
#endif
  {
    QPrintDialog dialog(&qp, appWidget());
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintPageRange |
                      QAbstractPrintDialog::PrintCollateCopies | QAbstractPrintDialog::PrintShowPageSize);
    // Counted with the settings from before the dialog; the real count is taken again below.
    dialog.setMinMax(1, static_cast<int>(std::max(1L, pagesFor(static_cast<long>(lines.size()),
                                                               pageGrid(qp, widest).linesPerPage))));
    if (dialog.exec() != QDialog::Accepted) return {PrintOutcome::Cancelled, {}};
  }
  const std::string device = qp.outputFormat() == QPrinter::PdfFormat ? "PDF " + us(qp.outputFileName())
                                                                      : us(qp.printerName());
  auto failed = [&] {
    return PrintOutcome{PrintOutcome::Failed,
                        "Štampač " + device + " nije odštampao fajl " + path.string() + "."};
  };
  // Nothing to draw: leaves before a painter starts a print job.
  if (lines.empty()) return {};

  // The chosen page size and orientation decide the grid.
  const PageGrid g = pageGrid(qp, widest);
  const long pages = pagesFor(static_cast<long>(lines.size()), g.linesPerPage);
  long from = 1, to = pages;
  // A range of 2 to 9 in a file of 3 pages prints pages 2 and 3.
  if (qp.printRange() == QPrinter::PageRange && qp.fromPage() > 0) {
    from = qp.fromPage();
    if (qp.toPage() > 0) to = std::min(to, static_cast<long>(qp.toPage()));
  }
  // A printer that makes the copies itself gets the pages once; otherwise the whole range is drawn
  // again for each copy.
  const int copies = qp.supportsMultipleCopies() ? 1 : std::max(1, qp.copyCount());

  EC_P("Štampanje...");
  QPainter painter;
  // Both ways out from here must call EC_K to match EC_P.
  if (!painter.begin(&qp)) {
    EC_K();
    return failed();
  }
  painter.setFont(g.font);
  painter.setPen(Qt::black);
  bool ok = true, first = true;
  for (int c = 0; c < copies && ok; ++c) {
    for (long p = from; p <= to && ok; ++p) {
      // The painter opens the first page itself; calling newPage() for it would leave a blank
      // sheet in front.
      if (!first && !qp.newPage()) ok = false;
      first = false;
      // Pages count from 1: with 60 lines a page and 130 lines, page 3 takes indexes 120 to 129.
      const long begin = (p - 1) * g.linesPerPage;
      const long end = std::min(begin + g.linesPerPage, static_cast<long>(lines.size()));
      for (long i = begin; i < end && ok; ++i)
        drawLine(painter, g, static_cast<double>(i - begin) * g.lineHeight + g.ascent,
                 lineText(lines[static_cast<std::size_t>(i)]));
    }
  }
  // Ending the painter finishes the job, so the printer's state is looked at only afterwards.
  if (!painter.end()) ok = false;
  EC_K();
  if (!ok || qp.printerState() == QPrinter::Error) return failed();
  return {};
}

}  // namespace vivuz::gui
