// The yearly-fee payment state of every hunter, or the list of the fee debtors: one line per
// hunter with the amount of the two instalments, counted and summed by section and branch.
#include "platform/base/numbers.h"
#include "platform/base/text.h"
#include "reports/fees.h"
#include "reports/reports.h"

namespace vivuz {
namespace {

// Writes one text report of the two fee instalments per hunter for a single year and hands the
// finished file to the printer or the viewer. The menu entry gathers the year and the codes, and
// writeFeePayment loads the fees and the hunters before it makes the report. One walk over the
// hunters then does the rest: group openings reset the sums and print headings, each listed hunter
// is added at three levels, and group closings print the subtotals. The callbacks share those sums
// and labels as captured locals, so the steps depend on the walk's order.
constexpr int kWidth = 84;
const reports::Output kOutput{90, 1, 4, 88};

// LISTA_PODRUZNICA_PRAVI: the file, then the printer or the viewer.
void LISTA_PODRUZNICA_PRAVI(const reports::Codes& asked, const std::string& xgodina, bool SVI) {
  // No path comes back when the load or the closing of the file failed, and then nothing is
  // printed or shown.
  if (auto file = reports::writeFeePayment(asked, xgodina, SVI)) reports::printOrShow(*file, kOutput);
}

}  // namespace

// Both callbacks capture the local xgodina by reference: the first fills it and the second reads
// it, so they may run only while this function is still active.
void VIVUZ_LISTA_PODRUZNICA_PLACANJE(bool SVI) {
  std::string xgodina;
  reports::runEntry({"Evidencija članarine po podružnicama:", "Podružnica + Sekcija", true,
                     [&xgodina] {
                       hheellpp = reports::feeYearHelpText();
                       const std::string answer = C_ZADAJ("Kalendarska Godina", "2022", 4);
                       // The number is kept as typed, without guessing a century: "22" becomes
                       // "0022" and will not match rows stored under "2022".
                       xgodina = reports::yearFromAnswer(answer);
                       // Tested on the raw answer, because an empty one has already turned into
                       // the year "0000" in xgodina.
                       return !answer.empty();
                     },
                     [&](const reports::Codes& asked) { LISTA_PODRUZNICA_PRAVI(asked, xgodina, SVI); }});
}

namespace reports {

const std::string& feeYearHelpText() {
  static const std::string text = [] {
    const char* lines[] = {"Članarina se evidentira za kalendarsku godinu.",
                           "Evidencija članarine može se dobiti za zadatu ",
                           "kalendarsku godinu, pa se mora upisati godina ",
                           "koja postoji, i u kojoj je lovcima upisivana",
                           "članarina. Ako upišete nepostojeću godinu ili",
                           "godinu u kojoj nikome nije upisvana članarina",
                           "dobiće se prazna evidencija - prazna lista.",
                           " ",
                           "U kojim kalendarskim godinama postoje podaci",
                           "o članarinama može se videti iz menija: Opcije",
                           "pa zatim iz menija: Promena poslovne godine",
                           " "};
    std::string t;
    // The line break goes before each line except the first, so the text does not end in one. The
    // std::string around l is needed because two plain character pointers cannot be added.
    for (const char* l : lines) t += (t.empty() ? "" : "\r\n") + std::string(l);
    return t;
  }();
  return text;
}

// With SVI true every chosen hunter is listed, with SVI false only those who lack at least one
// instalment. Returns the path of the closed file, or nothing on failure.
std::optional<std::filesystem::path> writeFeePayment(const Codes& asked, const std::string& xgodina, bool SVI) {
  const Codes codes = codesInRange(asked);
  const Names names = loadNames();
  Fees fees;
  std::vector<Hunter> hunters;
  // Loading comes before the ReportFile is made, so a failed load ends here without one. On
  // success the tables are already closed again, and the report is written from memory.
  if (!feesAndHunters(codes, xgodina, fees, hunters)) return std::nullopt;

  const std::string crta1 = replicate("=", kWidth), crta2 = replicate("-", kWidth);
  // RB is not reset between groups, so it serves both as the running number and as the final
  // count.
  long RB = 0, BROJPO = 0, BROJSE = 0;
  long long ZBIR = 0, ZBIRPO = 0, ZBIRSE = 0;  // in cents
  // Set when a group opens and kept until it closes, because the subtotal line prints the same
  // label again.
  std::string ccPODRUZNICA, ccSEKCIJA;
  ReportFile f("VIVUZ_lista_podruznica_finansijski_izvestaj.txt");

  firmLines(f);
  f.line(space(23) + "MATIČNA EVIDENCIJA ČLANOVA LOVAČKOG UDRUŽENJA");
  f.line(space(23) + "GODIŠNJA ČLANARINA U DVE RATE - STANJE NAPLATE");
  if (SVI) {
    f.line(" ");
    f.line(space(35) + "ZBIRNO ZA DVE RATE");
  } else {
    f.line(space(24));
    f.line(space(23) + "S P I S A K  D U Ž N I K A  Č L A N A R I N E");
  }
  f.line(" ");
  askedFor(f, names.chosenBranch(codes), names.chosenSection(codes), xgodina);
  f.line(" ");

  auto subtotal = [&](long count, const std::string& label, long long sum) {
    // 4 + 1 + 50 + 10 + 15 makes 80 characters, so the subtotal ends in the same column as the
    // amounts from debtorLine and countAndTotal.
    f.line(str(count, 4) + " " + label + space(10) + amount(sum, 15));
  };
  forEachGroup(hunters, {
                            [&](const std::string& xpod) {
                              // Nothing is printed here: the section opening writes this label, so
                              // the branch name appears again above each of its sections.
                              ccPODRUZNICA = padR("PODRUŽNICA --- " + xpod + " " + names.branch(xpod), 50);
                              BROJPO = 0;
                              ZBIRPO = 0;
                            },
                            [&](const std::string& xpod, const std::string& xsek) {
                              ccSEKCIJA = padR("SEKCIJA    --- " + xsek + " " + names.section(xpod, xsek), 50);
                              BROJSE = 0;
                              ZBIRSE = 0;
                              f.line(" ");
                              f.line(space(5) + ccPODRUZNICA);
                              f.line(space(5) + ccSEKCIJA);
                              f.line(" ");
                              f.line(crta1);
                              f.line(columns({{1, "Rbr"}, {14, "Prezime i ime"}, {49, "Adresa"}, {76, "Iznos 1+2"}},
                                             kWidth));
                              f.line(crta1);
                            },
                            [&](const Hunter& h) {
                              // Stands in for a card with no row that year, so such a hunter shows
                              // 0.00 and "=+=" and counts as a debtor.
                              const Fee none;
                              const Fee* found = fees.find(h.karton);
                              const Fee& fee = found ? *found : none;
                              const std::string R1 = fee.irata != 0 ? "1" : "=";
                              const std::string R2 = fee.iirata != 0 ? "2" : "=";
                              // Must stay ahead of the counting, so a hunter left out takes no
                              // running number and adds to no sum. The section heading is already
                              // written by then, so a section where all have paid still shows its
                              // heading and a zero subtotal.
                              if (!SVI && fee.irata != 0 && fee.iirata != 0) return;  // paid in full
                              // Only the two instalments, not fee.total(). This is money paid in:
                              // with 1500.00 for the first and nothing for the second, the line
                              // shows 1500.00 and "1+=".
                              const long long iznos = fee.irata + fee.iirata;
                              RB = RB + 1;
                              BROJPO = BROJPO + 1;
                              BROJSE = BROJSE + 1;
                              ZBIR += iznos;
                              ZBIRPO += iznos;
                              ZBIRSE += iznos;
                              // The row is 80 characters from debtorLine plus 4 for the marks,
                              // which gives the 84 of kWidth.
                              f.line(debtorLine(RB, h, iznos) + " " + R1 + "+" + R2);
                              f.line(crta2);
                            },
                            [&](const std::string&, const std::string&) { subtotal(BROJSE, ccSEKCIJA, ZBIRSE); },
                            [&](const std::string&) { subtotal(BROJPO, ccPODRUZNICA, ZBIRPO); },
                        });
  f.line(crta1);
  f.line(countAndTotal(RB, ZBIR));

  f.line(" ");
  signature(f, "LOVAČKOG UDRUŽENJA", 81);
  // The path is returned only after a successful close, so a file that failed to close is not
  // passed on for printing.
  if (!f.close()) return std::nullopt;
  return f.path();
}

}  // namespace reports
}  // namespace vivuz
