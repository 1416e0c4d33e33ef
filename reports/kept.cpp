// Routines of the fee reports that nothing calls any more (reports/kept.h).
#include "reports/kept.h"

#include "platform/base/date.h"
#include "platform/base/text.h"
#include "platform/maker/maker.h"
#include "reports/fees.h"
#include "reports/reports.h"

namespace vivuz::reports {
namespace {

constexpr int kMemberListWidth = 120;  // the older member list
constexpr int kDebtorWidth = 80;       // the older list of fee debtors

// The older member list's rule: a group of "=" under each column of the hunter's row, 120 wide.
std::string columnRule() {
  std::string rule;
  for (int width : {3, 4, 30, 13, 6, 30, 16, 10}) rule += replicate("=", width) + " ";
  return rule;
}

}  // namespace

namespace fee_payment {

std::string LOVAC_STATUS(const Hunter& h) { return reports::LOVAC_STATUS(h); }

}  // namespace fee_payment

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

}  // namespace vivuz::reports
