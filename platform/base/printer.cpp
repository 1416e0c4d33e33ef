#include "platform/base/printer.h"

#include "platform/base/services.h"

namespace vivuz {
namespace {

// Used until the program or a test installs its own: there is no printer to print on.
class NoPrinter : public Printer {
 public:
  PrintOutcome printTextFile(const PrintJob& job) override {
    return {PrintOutcome::Failed, "Nema štampača za fajl " + job.file};
  }
};

NoPrinter& none() {
  static NoPrinter n;
  return n;
}

// Returns the pointer by reference, so installPrinter can replace it; an installed printer must
// outlive its use here.
Printer*& current() {
  static Printer* p = &none();
  return p;
}

bool blankLine(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

}  // namespace

Printer& printer() { return *current(); }

void installPrinter(Printer* p) { current() = p ? p : &none(); }

void ETXT2PRINTER1(const std::string& file, int first, int second, const std::string& text1,
                   const std::string& text2, int third, int fourth, int fifth) {
  // The braces fill PrintJob by position, so the order must match its fields.
  PrintOutcome o = printer().printTextFile({file, first, second, text1, text2, third, fourth, fifth});
  if (o.kind == PrintOutcome::Failed) C_GRESKA(o.message, "Štampanje");
}

std::vector<std::string_view> printedLines(std::string_view bytes) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    char c = bytes[i];
    if (c != '\r' && c != '\n') continue;
    out.push_back(bytes.substr(start, i - start));
    // Skips the LF of a CR LF pair, which would otherwise add an empty line.
    if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    start = i + 1;
  }
  out.push_back(bytes.substr(start));
  while (!out.empty() && blankLine(out.back())) out.pop_back();
  return out;
}

long pagesFor(long lines, long perPage) {
  if (lines <= 0) return 0;
  if (perPage < 1) perPage = 1;
  // Rounds up: 61 lines at 60 a page give 120 / 60 = 2.
  return (lines + perPage - 1) / perPage;
}

}  // namespace vivuz
