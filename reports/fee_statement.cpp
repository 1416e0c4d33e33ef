// The fee statement: for each hunter the amounts of his fee of the year, their total and the
// licence number, summed by section, by branch and over the whole report (the balance).
#include "platform/base/numbers.h"
#include "platform/base/text.h"
#include "reports/fees.h"
#include "reports/reports.h"

namespace vivuz {
namespace {

// Writes a yearly statement with five fee amounts, their total and the licence number for each
// hunter, then hands the file to the printer or the viewer. The fees and hunters are loaded first,
// and a Statement object then carries the running number and three sets of sums through one walk
// over the groups. Openings clear the section or branch sums, each hunter is added to all three
// sets, and closings print the matching set. The heading must be written before the walk and the
// closing balance after it.
constexpr int kWidth = 128;
const reports::Output kOutput{45, 2, 4, 130};

// One set of the six sums, in cents: IRATA, IIRATA, AKCIJE, POENI, OSTALO and their total.
struct Sums {
  long long IR = 0, IIR = 0, AK = 0, PO = 0, OS = 0, SALDO = 0;
  // SALDO is fed from f.total(), the sum of the same five amounts, so it stays equal to the other
  // five sums together. All are whole cents, so no rounding creeps in.
  void add(const reports::Fee& f) {
    IR += f.irata;
    IIR += f.iirata;
    AK += f.akcije;
    PO += f.poeni;
    OS += f.ostalo;
    SALDO += f.total();
  }
};

// A label of 35 characters and the six amounts, each under its column.
std::string sumLine(const std::string& label, const Sums& s) {
  // The label is not padded here, so the caller must pass exactly 35 characters. That matches the
  // start of a hunter's row: 3 for the number, a space, 30 for the name and a space.
  std::string line = label;
  for (long long c : {s.IR, s.IIR, s.AK, s.PO, s.OS, s.SALDO}) line += reports::amount(c, 12) + " ";
  return line;
}

// Keeps references to the report file and the year, not copies, so both must outlive it.
struct Statement {
  Statement(reports::ReportFile& file, const std::string& year) : f(file), xgodina(year) {}
  reports::ReportFile& f;
  const std::string& xgodina;
  const std::string crta1 = replicate("=", kWidth), crta2 = replicate("-", kWidth);
  long RB = 0;
  // The walk clears x and o as groups open, while report is left to grow to the end.
  Sums x, o, report;  // section, branch, the whole report

  void FINANS_NASLOV(const std::string& NAZ_P, const std::string& NAZ_S) {
    reports::firmLines(f);
    f.line(space(23) + "MATIČNA EVIDENCIJA ČLANOVA LOVAČKOG UDRUŽENJA");
    f.line(space(22) + "IZVEŠTAJ O PLAĆANJU ČLANARINE I DRUGIH OBAVEZA");
    f.line(" ");
    reports::askedFor(f, NAZ_P, NAZ_S, xgodina);
    f.line(" ");
  }

  // Prints RB as it stands, so the caller must raise it first.
  void FINANS_LOVCA(const reports::Hunter& h, const reports::Fees& fees) {
    // A card without rows for the year is still listed, with zero amounts and a blank licence
    // number.
    const reports::Fee none;
    const reports::Fee* found = fees.find(h.karton);
    const reports::Fee& fee = found ? *found : none;
    std::string line = str(RB, 3) + " " + padR(h.ime, 30) + " ";
    // The order must match the one in sumLine, or the sums would stand under the wrong columns.
    // Each amount takes 12 characters and a space: 999999999.99 just fits, and anything longer
    // prints as asterisks while the sums stay exact.
    for (long long c : {fee.irata, fee.iirata, fee.akcije, fee.poeni, fee.ostalo, fee.total()})
      line += reports::amount(c, 12) + " ";
    f.line(line + padR(fee.lovnak, 15) + " ");
    f.line(crta2);
    // The fee goes straight into all three sets, so closing a section need not carry its sums up
    // to the branch, and clearing x loses nothing from o or report.
    x.add(fee);
    o.add(fee);
    report.add(fee);
  }

  // Call it once, after the last hunter, since it prints the report sums as they are at that
  // moment.
  void FINANS_KRAJ() {
    f.line(crta2);
    f.line(sumLine("                        S A L D O: ", report));
    f.line(" ");
    f.line(" ");
    reports::signature(f, "LOVAČKOG UDRUŽENJA", 81);
  }
};

// LISTA_PODRUZNICA_PRAVI: the file, then the printer or the viewer.
void LISTA_PODRUZNICA_PRAVI(const reports::Codes& asked, const std::string& xgodina) {
  // An empty result means that the load or the closing of the file failed, and printing is
  // skipped.
  if (auto file = reports::writeFeeStatement(asked, xgodina)) reports::printOrShow(*file, kOutput);
}

}  // namespace

void VIVUZ_FINANSIJSKI_IZVESTAJ() {
  std::string xgodina;
  reports::runEntry({"Evidencija članarine:", "Podruznica + Sekcija", false,
                     [&xgodina] {
                       const std::string answer = C_ZADAJ("Kalendarska Godina", "2000", 4);
                       // Filled through the reference that the second callback later reads. Typing
                       // "22" gives "0022", which is a different year from "2022".
                       xgodina = reports::yearFromAnswer(answer);
                       // False for an empty answer, which yearFromAnswer alone could not tell from
                       // a typed zero, as both give "0000".
                       return !answer.empty();
                     },
                     [&](const reports::Codes& asked) { LISTA_PODRUZNICA_PRAVI(asked, xgodina); }});
}

namespace reports {

std::optional<std::filesystem::path> writeFeeStatement(const Codes& asked, const std::string& xgodina) {
  const Codes codes = codesInRange(asked);
  const Names names = loadNames();
  Fees fees;
  std::vector<Hunter> hunters;
  // Done before the ReportFile is made, so a failed load returns without one. The tables are
  // closed again by the time the writing starts.
  if (!feesAndHunters(codes, xgodina, fees, hunters)) return std::nullopt;

  ReportFile f("VIVUZ_finansijski_izvestaj.txt");
  // Declared after f because it refers to it: locals are destroyed in reverse order, so f outlives
  // s.
  Statement s(f, xgodina);
  s.FINANS_NASLOV(names.chosenBranch(codes), names.chosenSection(codes));
  forEachGroup(hunters, {
                            [&](const std::string& xpod) {
                              f.line(s.crta1);
                              f.line(" ");
                              f.line("P O D R U Ž N I C A  --- " + xpod + " " + names.branch(xpod));
                              // Without this reset the branch line would also hold the sums of the
                              // branches before it.
                              s.o = {};
                            },
                            [&](const std::string& xpod, const std::string& xsek) {
                              // Clears the section sums only, so the branch sums go on growing
                              // across its sections.
                              s.x = {};
                              f.line(" ");
                              f.line("S E K C I J A        --- " + xsek + " " + names.section(xpod, xsek));
                              f.line(" ");
                              f.line(s.crta1);
                              f.line(columns({{1, "Rb."},
                                              {13, "Prezime i ime"},
                                              {39, "I rata"},
                                              {51, "II rata"},
                                              {65, "Akcije"},
                                              {78, "Poeni"},
                                              {91, "Ostalo"},
                                              {104, "Svega"},
                                              {116, "Lovna karta"}},
                                             kWidth));
                              f.line(s.crta1);
                            },
                            [&](const Hunter& h) {
                              // Raised before the row is written, so numbering starts at 1. It is
                              // not reset at a new group and runs on through the whole report.
                              s.RB = s.RB + 1;
                              s.FINANS_LOVCA(h, fees);
                            },
                            [&](const std::string&, const std::string&) {
                              f.line(sumLine("      Z B I R  Z A  S E K C I J U: ", s.x));
                              f.line(" ");
                            },
                            [&](const std::string&) {
                              f.line(sumLine("Z B I R  Z A  P O D R U Ž N I C U: ", s.o));
                              f.line(" ");
                            },
                        });
  // Comes after the walk, when the report sums hold every hunter, and before the close, because it
  // still writes lines.
  s.FINANS_KRAJ();
  // A file that could not be closed properly gives no path, so the caller does not print it.
  if (!f.close()) return std::nullopt;
  return f.path();
}

}  // namespace reports
}  // namespace vivuz
