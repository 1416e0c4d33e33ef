// The fee statement: for each hunter the amounts of his fee of the year, their total and the
// licence number, summed by section, by branch and over the whole report (the balance).
#include "platform/base/date.h"
#include "platform/base/numbers.h"
#include "platform/base/text.h"
#include "platform/maker/maker.h"
#include "reports/fees.h"
#include "reports/reports.h"

namespace vivuz {
namespace {

constexpr int kWidth = 128;
constexpr int kMemberListWidth = 120;  // the older member list
constexpr int kDebtorWidth = 80;       // the older list of fee debtors
const reports::Output kOutput{45, 2, 4, 130};

// The older member list's rule: a group of "=" under each column of the hunter's row, 120 wide.
std::string columnRule() {
  std::string rule;
  for (int width : {3, 4, 30, 13, 6, 30, 16, 10}) rule += replicate("=", width) + " ";
  return rule;
}

// One set of the six sums, in cents: IRATA, IIRATA, AKCIJE, POENI, OSTALO and their total.
struct Sums {
  long long IR = 0, IIR = 0, AK = 0, PO = 0, OS = 0, SALDO = 0;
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
  std::string line = label;
  for (long long c : {s.IR, s.IIR, s.AK, s.PO, s.OS, s.SALDO}) line += reports::amount(c, 12) + " ";
  return line;
}

struct Statement {
  Statement(reports::ReportFile& file, const std::string& year) : f(file), xgodina(year) {}
  reports::ReportFile& f;
  const std::string& xgodina;
  const std::string crta1 = replicate("=", kWidth), crta2 = replicate("-", kWidth);
  long RB = 0;
  Sums x, o, report;  // section, branch, the whole report

  void FINANS_NASLOV(const std::string& NAZ_P, const std::string& NAZ_S) {
    reports::firmLines(f);
    f.line(space(23) + "MATIČNA EVIDENCIJA ČLANOVA LOVAČKOG UDRUŽENJA");
    f.line(space(22) + "IZVEŠTAJ O PLAĆANJU ČLANARINE I DRUGIH OBAVEZA");
    f.line(" ");
    reports::askedFor(f, NAZ_P, NAZ_S, xgodina);
    f.line(" ");
  }

  void FINANS_LOVCA(const reports::Hunter& h, const reports::Fees& fees) {
    const reports::Fee none;
    const reports::Fee* found = fees.find(h.karton);
    const reports::Fee& fee = found ? *found : none;
    std::string line = str(RB, 3) + " " + padR(h.ime, 30) + " ";
    for (long long c : {fee.irata, fee.iirata, fee.akcije, fee.poeni, fee.ostalo, fee.total()})
      line += reports::amount(c, 12) + " ";
    f.line(line + padR(fee.lovnak, 15) + " ");
    f.line(crta2);
    x.add(fee);
    o.add(fee);
    report.add(fee);
  }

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
  if (auto file = reports::writeFeeStatement(asked, xgodina)) reports::printOrShow(*file, kOutput);
}

}  // namespace

void VIVUZ_FINANSIJSKI_IZVESTAJ() {
  std::string xgodina;
  reports::runEntry({"Evidencija članarine:", "Podruznica + Sekcija", false,
                     [&xgodina] {
                       const std::string answer = C_ZADAJ("Kalendarska Godina", "2000", 4);
                       xgodina = reports::yearFromAnswer(answer);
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
  if (!feesAndHunters(codes, xgodina, fees, hunters)) return std::nullopt;

  ReportFile f("VIVUZ_finansijski_izvestaj.txt");
  Statement s(f, xgodina);
  s.FINANS_NASLOV(names.chosenBranch(codes), names.chosenSection(codes));
  forEachGroup(hunters, {
                            [&](const std::string& xpod) {
                              f.line(s.crta1);
                              f.line(" ");
                              f.line("P O D R U Ž N I C A  --- " + xpod + " " + names.branch(xpod));
                              s.o = {};
                            },
                            [&](const std::string& xpod, const std::string& xsek) {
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
  s.FINANS_KRAJ();
  if (!f.close()) return std::nullopt;
  return f.path();
}

// Kept with this report, though nothing calls them: the member list's remark, an older member
// list and an older list of fee debtors.
namespace fee_statement {

std::string LOVAC_STATUS(const Hunter& h) { return reports::LOVAC_STATUS(h); }

void STAMP_NASLOV(ReportFile& f, const std::string& NAZ_P, const std::string& NAZ_S) {
  f.line(today().str());
  f.line(padC(P_NAZIV, kMemberListWidth));
  f.line(padC(P_MESTO, kMemberListWidth));
  f.line(" ");
  memberListTitle(f, NAZ_P, NAZ_S, columnRule());
}

void STAMP_LOVCA(ReportFile& f, long RB, const std::string& PRIMEDBA, const Hunter& h) {
  f.line(memberRow(RB, PRIMEDBA, h));
}

void STAMP_KRAJ(ReportFile& f) { memberListEnd(f, columnRule()); }

void NS_NASLOV(ReportFile& f, const std::string& NAZ_P, const std::string& NAZ_S, const std::string& xgodina) {
  const std::string crta1 = replicate("=", kDebtorWidth);
  f.line(space(17) + "S P I S A K  D U Ž N I K A  Č L A N A R I N E");
  f.line(" ");
  askedFor(f, NAZ_P, NAZ_S, xgodina);
  f.line(" ");
  f.line(crta1);
  f.line(columns({{1, "Rbr"}, {14, "Prezime i ime"}, {49, "Adresa"}, {76, "Iznos"}}, kDebtorWidth));
  f.line(crta1);
}

void NS_LOVCA(ReportFile& f, long RB, const Hunter& h, long long iznos) { f.line(debtorLine(RB, h, iznos)); }

void NS_KRAJ(ReportFile& f, long RB, long long ZBIR) {
  f.line(replicate("=", kDebtorWidth));
  f.line(countAndTotal(RB, ZBIR));
}

}  // namespace fee_statement
}  // namespace reports
}  // namespace vivuz
