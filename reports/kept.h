#pragma once
// Routines of the fee reports that no menu, window or report reaches any more: the copies of the
// member list's remark the two fee reports' modules keep, an older member list and an older list
// of fee debtors (ARCHITECTURE.md section 6 lists them). Why they stay: they are the system's own
// routines, kept under the names the system knows them by, so that whoever meets a name finds
// its routine; the two older lists are kept printing line for line as they did
// (tests/reports/kept_test.cpp), for a society that asks for its old list again.
#include <string>

#include "reports/report.h"

namespace vivuz::reports {

namespace fee_payment {
// The member list's remark; the fee-payment report shows none.
std::string LOVAC_STATUS(const Hunter& h);
}  // namespace fee_payment

namespace fee_statement {
std::string LOVAC_STATUS(const Hunter& h);  // the member list's remark
// An older member list: its heading begins with the date and centres the firm's name and town,
// its rules are a group of "=" under each column of the hunter's row.
void STAMP_NASLOV(ReportFile& f, const std::string& NAZ_P, const std::string& NAZ_S);
void STAMP_LOVCA(ReportFile& f, long RB, const std::string& PRIMEDBA, const Hunter& h);
void STAMP_KRAJ(ReportFile& f);
// An older list of fee debtors, 80 wide: the heading with the branch, the section and the year
// asked for; a line a hunter with his running number, name, address and amount (in cents);
// the count and the total.
void NS_NASLOV(ReportFile& f, const std::string& NAZ_P, const std::string& NAZ_S, const std::string& xgodina);
void NS_LOVCA(ReportFile& f, long RB, const Hunter& h, long long iznos);
void NS_KRAJ(ReportFile& f, long RB, long long ZBIR);
}  // namespace fee_statement

}  // namespace vivuz::reports
