#pragma once
// The reports by branch and section that the main menu and the hunters sub-window start.
#include <filesystem>
#include <optional>
#include <string>

#include "reports/report.h"

namespace vivuz {

// The member list by branch and section: asks where it goes and for the branch and section,
// writes TXT/VIVUZ_lista_podruznica.txt, prints or shows it, and asks again until cancelled.
void VIVUZ_LISTA_PODRUZNICA();
// The yearly-fee payment state of every hunter (SVI true) or the list of the fee debtors
// (false): asks where it goes, for the branch and section and for the year, writes
// TXT/VIVUZ_lista_podruznica_finansijski_izvestaj.txt, prints or shows it, and asks again until
// cancelled.
void VIVUZ_LISTA_PODRUZNICA_PLACANJE(bool SVI = true);
// The fee statement of a year: the same questions, TXT/VIVUZ_finansijski_izvestaj.txt.
void VIVUZ_FINANSIJSKI_IZVESTAJ();

namespace reports {

// The member list's file for the codes as the prompt gave them, without its output: the file
// when it was written, nothing when the user has been told why not.
std::optional<std::filesystem::path> writeMemberList(const Codes& asked);
// The same for the fee reports, for the year xgodina as yearFromAnswer gives it.
std::optional<std::filesystem::path> writeFeePayment(const Codes& asked, const std::string& xgodina, bool SVI);
std::optional<std::filesystem::path> writeFeeStatement(const Codes& asked, const std::string& xgodina);
// The help of the fee-payment report's year prompt, its lines joined by CR LF.
const std::string& feeYearHelpText();

// The member list's membership-status remark of a hunter by RCSTATUS, 16 characters.
std::string LOVAC_STATUS(const Hunter& h);
// Pieces of the member list (120 wide): the heading from its title on, with the column heading
// between two `rule`s; a hunter's row with his remark; the end, a blank line, `rule` and the
// president's signature block.
void memberListTitle(ReportFile& f, const std::string& NAZ_P, const std::string& NAZ_S, const std::string& rule);
std::string memberRow(long RB, const std::string& PRIMEDBA, const Hunter& h);
void memberListEnd(ReportFile& f, const std::string& rule);

}  // namespace reports
}  // namespace vivuz
