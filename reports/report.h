#pragma once
// What the reports by branch and section share: the parameter prompt C_ZADAJ, the entry that
// asks where the output goes and for the parameters again after every run until one question
// is cancelled, the hunters chosen by branch and section (with the repair of invalid codes in
// the hunters table), the grouping by branch and section, the report file with its left
// margin, and the output to the printer or the text viewer.
//
// A report's worker, in order:
//   Names names = loadNames();                       // branch and section names
//   std::vector<Hunter> hunters;
//   if (!chosenHunters(codes, hunters)) return;      // told why; nothing written
//   ReportFile f("VIVUZ_....txt");
//   ... f.line(...) for the heading, forEachGroup(...) for the groups, the closing block ...
//   if (f.close()) printOrShow(f.path(), {30, 2, 6, 125});
// The hunters table is closed before the file is written, so nothing is held while the user
// reads the report or the printer prints it.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "data/tables.h"
#include "platform/base/date.h"
#include "platform/base/textfile.h"

namespace vivuz {

// The help text of the prompt. A report sets it (through reports::ReportHelp) for as long as
// it runs; empty: the prompt's own hint.
extern std::string hheellpp;

// The report parameter prompt: a small window titled with the question, one field taking at
// most `length` characters (masked when `hidden`), OK, cancel and HELP. Returns the field's
// text without leading and trailing blanks; empty when cancelled (the cancel button, Esc on
// it, or the window's close box). Enter, and Esc anywhere but on the cancel button, accept.
std::string C_ZADAJ(const std::string& title = " © Zadaj:", const std::string& initial = "",
                    int length = 25, bool hidden = false);
// The prompt's HELP button: hheellpp, or the fixed hint, in a box titled "HELP".
void HHEELLPP();

namespace reports {

// Sets hheellpp for the prompts of one report; the text before it is back when the report
// returns, so a report that sets none never shows another report's help.
class ReportHelp {
 public:
  explicit ReportHelp(std::string text = {});
  ~ReportHelp();
  ReportHelp(const ReportHelp&) = delete;
  ReportHelp& operator=(const ReportHelp&) = delete;
  void set(std::string text);

 private:
  std::string saved_;
};

// The help of the branch and section prompt, its lines joined by CR LF.
const std::string& codeHelpText();

// Branch and section codes, two digits each; "00" means all.
struct Codes {
  std::string branch = "00", section = "00";
  bool operator==(const Codes&) const = default;
};
// The codes in the prompt's answer: characters 1-2 the branch, 3-4 the section, each the
// number it reads as, with two digits ("6" -> "06", no number -> "00"); all branches take
// all sections.
Codes codesFromAnswer(std::string_view answer);
// The codes a run lists: a branch above 30 or below 0, or a section above 10 or below 0,
// becomes "01".
Codes codesInRange(Codes c);

// The branch and section names of the headings and group lines; 15 blanks where the branches
// table has no name.
struct Names {
  BranchNames arrays;
  std::string branch(std::string_view code) const;
  std::string section(std::string_view branchCode, std::string_view sectionCode) const;
  // NAZ_P and NAZ_S: the names of the codes asked for, or "SVE PODRUŽNICE" / "SVE SEKCIJE".
  std::string chosenBranch(const Codes& c) const;
  std::string chosenSection(const Codes& c) const;
};
Names loadNames();  // through SEKCIJE1

// One hunter as the reports print him (text fields as stored, blank-padded).
struct Hunter {
  long recno = 0;
  std::string pod, sek, karton, ime, jmbg, lovnak, adresa, rcstatus;
  Date rclan;
};

// Opens VIVUZ.DBF exclusively in a new work area, sets POD or SEK to "01" where it reads as 0
// or less or as more than 30 or 10 (writing only those rows, and rebuilding L_SEK.NTX while
// the table is still held when a row changed), and collects the hunters of the branch and
// section asked for, never a row marked deleted, ordered by branch, section and name in code
// page 1250 order (ties in record order). Closes the table and selects the work area selected
// before. False when nothing can be listed: the table is in use on another workstation (S_NET,
// nothing touched), missing, or a value in it is damaged (an error box naming the file and the
// record); the hunters are then empty.
struct Choice {
  // Runs before the user is told why nothing can be listed, so a caller can let go of the
  // tables it holds first.
  std::function<void()> beforeTelling;
  // Of each hunter chosen only KARTON, IME and ADRESA besides the codes (the fee reports).
  bool cardNameAddress = false;
};
bool chosenHunters(const Codes& codes, std::vector<Hunter>& out, const Choice& how = {});

// Walks the ordered hunters in groups: a branch group is the run of consecutive hunters with
// one POD, a section group the run within it with one SEK. Any callback may be empty.
struct Groups {
  std::function<void(const std::string& pod)> branch;                           // begins
  std::function<void(const std::string& pod, const std::string& sek)> section;  // begins
  std::function<void(const Hunter&)> hunter;
  std::function<void(const std::string& pod, const std::string& sek)> sectionEnd;
  std::function<void(const std::string& pod)> branchEnd;
};
void forEachGroup(const std::vector<Hunter>& hunters, const Groups& g);

// The report file <program folder>/TXT/<name>: every line a line break (CR LF), the left
// margin of two blanks and the text, in code page 1250.
class ReportFile {
 public:
  explicit ReportFile(const std::string& name);
  void line(std::string_view text);
  // Writes the file under a temporary name and renames it into place, making TXT when it is
  // missing. False after an error box naming the file; the old file is then gone, so nothing
  // stale can be shown or printed.
  bool close();
  const std::filesystem::path& path() const { return w_.path(); }

 private:
  TextFileWriter w_;
};

// The first lines of every report: the firm's name, town and address, a blank line and
// today's date.
void firmLines(ReportFile& f);
// The closing block from the president's title on: the title, the association's name as the
// report spells it, the seal, a blank line, the signature line, then `blankLines` lines of a
// single blank.
void signature(ReportFile& f, std::string_view association, int blankLines);

// Text placed at 1-based columns of a line `width` characters wide.
std::string columns(std::initializer_list<std::pair<int, std::string_view>> at, int width);

// How one report goes out: its three numbers for the printer and its width in the viewer.
struct Output {
  int first = 0, second = 0, third = 0;
  double viewWidth = 100;
};
// STAMPA exactly "DA": the printer (ETXT2PRINTER1 with the report's numbers); anything else:
// the viewer (NOTEPAD2, mode "HELP").
void printOrShow(const std::filesystem::path& file, const Output& out);

// One report's entry: the output question, the code prompt (and the report's further
// prompts), the worker, and again, until a question is cancelled.
struct Entry {
  std::string title;      // of the output question
  std::string codeTitle;  // of the code prompt
  bool codeHelp = true;   // the code prompt shows codeHelpText()
  // Further prompts after the code (the fee reports' year); false when one was cancelled.
  std::function<bool()> morePrompts;
  std::function<void(const Codes&)> worker;  // with the codes as the prompt gave them
};
void runEntry(const Entry& e);

}  // namespace reports
}  // namespace vivuz
