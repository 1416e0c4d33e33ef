#pragma once
// What the two fee reports share: the calendar year asked for, the fee of each card in that
// year read from FINANS.DBF, and the amounts as the reports print them.
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/db/db.h"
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
// The fees of a year by card number as stored. Card numbers are four digits, so those are
// kept in one slot each, by number; any other card number in a map beside them.
class Fees {
 public:
  // The fee of `karton` with one more row counted in `rows`; the caller adds the row's amounts
  // (and, at the first row, its licence number).
  Fee& addRow(const std::string& karton);
  const Fee* find(const std::string& karton) const;
  std::size_t size() const { return count_; }
  void clear();
  // Calls fn(karton, fee) for every card with a fee.
  template <class Fn>
  void forEach(Fn fn) const {
    for (std::size_t n = 0; n < digits_.size(); ++n)
      if (digits_[n].rows > 0) fn(fourDigits(n), digits_[n]);
    for (const auto& [karton, fee] : others_) fn(karton, fee);
  }

 private:
  static long number(const std::string& karton);  // -1 when not four digits
  static std::string fourDigits(std::size_t n);
  std::vector<Fee> digits_;
  std::unordered_map<std::string, Fee> others_;
  std::size_t count_ = 0;
};

// Adds to `fees` the fees of `year` from the fee table open in `a`, read once in record order.
// A value that is not of its field's type stops the reading (Damaged, naming the file and the
// record).
db::Result readFees(db::WorkArea& a, const std::string& year, Fees& fees);

// An amount in cents as the reports print it: right-aligned in `width` characters with two
// decimals, asterisks when it does not fit.
std::string amount(long long cents, int width);

// Lines both fee reports write: the branch and the section asked for and the year, one a line.
void askedFor(ReportFile& f, const std::string& NAZ_P, const std::string& NAZ_S, const std::string& xgodina);
// A listed hunter of a debtors list up to his amount, 80 characters: the running number, the
// name, the address cut to 28 characters and the amount.
std::string debtorLine(long RB, const Hunter& h, long long cents);
// The count and the total under a debtors list, 80 characters.
std::string countAndTotal(long RB, long long cents);

// What a fee report is written from. Opens FINANS.DBF exclusively in a new work area (in use
// on another workstation: S_NET, nothing touched), rebuilds F_KARTON.NTX on KARTON, reads the
// fees of `year` in one pass, then chooses the hunters (chosenHunters: the hunters table
// opened exclusively, its codes repaired) while the fee table is still held, and closes the
// fee table. Every table is closed and the work area selected before is selected again when
// it returns. False when nothing can be written; the user has been told why, after the fee
// table was let go.
bool feesAndHunters(const Codes& codes, const std::string& year, Fees& fees, std::vector<Hunter>& hunters);

}  // namespace vivuz::reports
