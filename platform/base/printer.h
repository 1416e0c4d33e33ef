#pragma once
// The one way the system prints a report text file. The program installs the windowed printer
// (print dialog, then the pages drawn on the chosen printer or PDF file); tests install
// ScriptedPrinter (testing/base/scripted_printer.h), which records every job and answers with
// a chosen outcome.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vivuz {

// One print request as the reports make it: the file and the numbers they pass along.
struct PrintJob {
  std::string file;
  int first = 0, second = 0;
  std::string text1, text2;
  int third = 0, fourth = 0, fifth = 0;
  // Our reading of the numbers: the second is the orientation, 2 landscape (the 120 and 128
  // characters wide lists), anything else portrait (the 84 wide one). The others are kept
  // with the job and not used.
  bool landscape() const { return second == 2; }
};

struct PrintOutcome {
  enum Kind { Printed, Cancelled, Failed } kind = Printed;
  std::string message;  // for Failed: names the printer and the file
};

class Printer {
 public:
  virtual ~Printer() = default;
  virtual PrintOutcome printTextFile(const PrintJob& job) = 0;
};

Printer& printer();
// Installs the printer in use (not owned); nullptr restores the default, which prints nothing
// and says so.
void installPrinter(Printer* p);

// Prints a report text file with the printer in use; a failure is shown in an error box
// naming the printer and the file, a cancelled print dialog prints nothing and says nothing.
void ETXT2PRINTER1(const std::string& file, int first, int second, const std::string& text1,
                   const std::string& text2, int third, int fourth, int fifth);

// The lines a report file prints: the file split at its line breaks (CR LF, or a lone CR or
// LF), its first line the empty one before the file's first break, without the trailing
// lines that hold nothing but blanks. The views point into `bytes`.
std::vector<std::string_view> printedLines(std::string_view bytes);
// The pages `lines` lines take at `perPage` lines a page (at least one line a page).
long pagesFor(long lines, long perPage);

}  // namespace vivuz
