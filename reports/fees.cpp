// The fees of one year, read for the fee reports.
#include "reports/fees.h"

#include <algorithm>
#include <cmath>

#include "platform/base/numbers.h"
#include "platform/base/services.h"
#include "platform/base/text.h"
#include "platform/db/db.h"

namespace vivuz::reports {
namespace {

const char* const kTable = "FINANS.DBF";

}  // namespace

long Fees::number(const std::string& karton) {
  if (karton.size() != 4) return -1;
  long n = 0;
  for (char c : karton) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n;
}

std::string Fees::fourDigits(std::size_t n) {
  std::string s(4, '0');
  for (int i = 3; i >= 0; --i, n /= 10) s[static_cast<std::size_t>(i)] = static_cast<char>('0' + n % 10);
  return s;
}

Fee& Fees::addRow(const std::string& karton) {
  Fee* f;
  if (long n = number(karton); n >= 0) {
    if (digits_.empty()) digits_.resize(10000);
    f = &digits_[static_cast<std::size_t>(n)];
  } else {
    f = &others_[karton];
  }
  if (f->rows++ == 0) ++count_;
  return *f;
}

const Fee* Fees::find(const std::string& karton) const {
  if (long n = number(karton); n >= 0) {
    if (digits_.empty() || digits_[static_cast<std::size_t>(n)].rows == 0) return nullptr;
    return &digits_[static_cast<std::size_t>(n)];
  }
  auto it = others_.find(karton);
  return it == others_.end() || it->second.rows == 0 ? nullptr : &it->second;
}

void Fees::clear() {
  digits_.clear();
  others_.clear();
  count_ = 0;
}

// In record order, so the first row met of a card is its lowest-numbered one. Rows carrying the
// deleted mark never count, whatever the hide-deleted setting says.
db::Result readFees(db::WorkArea& a, const std::string& year, Fees& fees) {
  // The field names made once, not for each of the many rows.
  static const std::string GODINA = "GODINA", KARTON = "KARTON", IRATA = "IRATA", IIRATA = "IIRATA",
                           AKCIJE = "AKCIJE", POENI = "POENI", OSTALO = "OSTALO", LOVNAK = "LOVNAK";
  db::Value t, n;  // one for texts, one for numbers, so neither changes its kind row by row
  db::Result r;
  auto text = [&](const std::string& field) -> std::string {
    if (!r) return {};
    r = a.read(field, t);
    auto* s = std::get_if<std::string>(&t);
    return r && s ? std::move(*s) : std::string();
  };
  auto cents = [&](const std::string& field) -> long long {
    if (!r) return 0;
    r = a.read(field, n);
    auto* d = std::get_if<double>(&n);
    return r && d ? std::llround(*d * 100.0) : 0;
  };
  if (!(r = a.setOrder(0))) return r;
  for (r = a.goTop(); r && !a.eof(); r = a.skip(1)) {
    if (a.deleted()) continue;
    const std::string godina = text(GODINA);
    if (!r) break;
    if (godina != year) continue;
    const std::string karton = text(KARTON);
    const long long i = cents(IRATA), ii = cents(IIRATA), ak = cents(AKCIJE), po = cents(POENI), os = cents(OSTALO);
    if (!r) break;
    Fee& f = fees.addRow(karton);
    if (f.rows == 1) {
      f.lovnak = text(LOVNAK);
      if (!r) break;
    }
    f.irata += i;
    f.iirata += ii;
    f.akcije += ak;
    f.poeni += po;
    f.ostalo += os;
  }
  return r;
}

std::string yearFromAnswer(std::string_view answer) { return strZero(val(answer), 4); }

std::string amount(long long cents, int width) {
  // Digits of the whole cents, so no sum is ever rounded on its way to the page.
  const bool negative = cents < 0;
  unsigned long long u = negative ? 0ULL - static_cast<unsigned long long>(cents) : static_cast<unsigned long long>(cents);
  char buf[32];
  int p = sizeof buf;
  for (int d = 0; d < 2; ++d, u /= 10) buf[--p] = static_cast<char>('0' + u % 10);
  buf[--p] = '.';
  do {
    buf[--p] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u != 0);
  if (negative) buf[--p] = '-';
  const int len = static_cast<int>(sizeof buf) - p;
  if (len > width) return std::string(static_cast<std::size_t>(std::max(width, 0)), '*');
  return std::string(static_cast<std::size_t>(width - len), ' ') + std::string(buf + p, static_cast<std::size_t>(len));
}

void askedFor(ReportFile& f, const std::string& NAZ_P, const std::string& NAZ_S, const std::string& xgodina) {
  f.line("Podružnica: " + NAZ_P);
  f.line("Sekcija:    " + NAZ_S);
  f.line("Godina:     " + xgodina);
}

std::string debtorLine(long RB, const Hunter& h, long long cents) {
  return str(RB, 4) + " " + padR(h.ime, 30) + " " + padR(h.adresa, 28) + " " + amount(cents, 15);
}

std::string countAndTotal(long RB, long long cents) { return str(RB, 4) + space(61) + amount(cents, 15); }

bool feesAndHunters(const Codes& codes, const std::string& year, Fees& fees, std::vector<Hunter>& hunters) {
  fees.clear();
  hunters.clear();
  const int before = db::selected();
  db::OpenOptions opt;
  opt.mode = db::OpenMode::Exclusive;
  db::Result r = db::use(kTable, opt);
  if (!r) {
    db::select(before);
    if (r.status == db::Status::InUse) S_NET();
    else C_GRESKA(r.message, std::string("Greška: ") + kTable);
    return false;
  }
  const int area = db::selected();
  bool open = true;
  auto letGo = [&] {
    if (open) db::closeArea(area);
    open = false;
    db::select(before);
  };

  // The card-number order is built anew on every run, from the table as it stands now.
  db::WorkArea* a = db::current();
  r = a->createIndex(db::dataFolder() / "F_KARTON.NTX", "KARTON");
  if (r) r = readFees(*a, year, fees);
  if (!r) {
    letGo();
    fees.clear();
    C_GRESKA(r.message, std::string("Greška: ") + kTable);
    return false;
  }

  // The hunters are chosen while the fee table is still held, so the two agree.
  db::select(before);
  Choice how;
  how.beforeTelling = letGo;
  how.cardNameAddress = true;
  const bool chosen = chosenHunters(codes, hunters, how);
  letGo();
  if (!chosen) fees.clear();
  return chosen;
}

}  // namespace vivuz::reports
