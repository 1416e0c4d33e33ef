#pragma once
// What the two fee reports share: the calendar year asked for, the fee of each card in that
// year read from FINANS.DBF, and the amounts as the reports print them.
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "reports/report.h"

namespace vivuz::reports {

// xgodina: the typed year as the number it reads as, four digits with leading zeros ("2022"
// stays, "22" -> "0022", no number -> "0000").
std::string yearFromAnswer(std::string_view answer);

// A card's fee of one year: every row of FINANS.DBF with that card and year that is not
// marked deleted, each amount added up in cents. `rows` 0: the card paid nothing that year.
struct Fee {
  long long irata = 0, iirata = 0, akcije = 0, poeni = 0, ostalo = 0;
  std::string lovnak;  // the licence number of the lowest-numbered of those rows
  long rows = 0;
  long long total() const { return irata + iirata + akcije + poeni + ostalo; }
};
// By card number as stored (four characters).
using Fees = std::unordered_map<std::string, Fee>;

// An amount in cents as the reports print it: right-aligned in `width` characters with two
// decimals, asterisks when it does not fit.
std::string amount(long long cents, int width);

// What a fee report is written from. Opens FINANS.DBF exclusively in a new work area (in use
// on another workstation: S_NET, nothing touched), rebuilds F_KARTON.NTX on KARTON, reads the
// fees of `year` in one pass, then chooses the hunters (chosenHunters: the hunters table
// opened exclusively, its codes repaired) while the fee table is still held, and closes the
// fee table. Every table is closed and the work area selected before is selected again when
// it returns. False when nothing can be written; the user has been told why, after the fee
// table was let go.
bool feesAndHunters(const Codes& codes, const std::string& year, Fees& fees, std::vector<Hunter>& hunters);

}  // namespace vivuz::reports
