// The fees of one year, read for the fee reports.
#include "reports/fees.h"

#include <cmath>

#include "platform/db/db.h"
#include "platform/numbers.h"
#include "platform/services.h"

namespace vivuz::reports {
namespace {

const char* const kTable = "FINANS.DBF";

// Reads the fees of `year` from the fee table in `a`, in record order, so the first row met of
// a card is its lowest-numbered one. Rows carrying the deleted mark never count, whatever the
// hide-deleted setting says.
db::Result readFees(db::WorkArea& a, const std::string& year, Fees& fees) {
  db::Value v;
  db::Result r;
  auto text = [&](const char* field) -> std::string {
    if (!r) return {};
    r = a.read(field, v);
    auto* s = std::get_if<std::string>(&v);
    return r && s ? std::move(*s) : std::string();
  };
  auto cents = [&](const char* field) -> long long {
    if (!r) return 0;
    r = a.read(field, v);
    auto* d = std::get_if<double>(&v);
    return r && d ? std::llround(*d * 100.0) : 0;
  };
  if (!(r = a.setOrder(0))) return r;
  for (r = a.goTop(); r && !a.eof(); r = a.skip(1)) {
    if (a.deleted()) continue;
    const std::string godina = text("GODINA");
    if (!r) break;
    if (godina != year) continue;
    std::string karton = text("KARTON");
    const long long i = cents("IRATA"), ii = cents("IIRATA"), ak = cents("AKCIJE"), po = cents("POENI"),
                    os = cents("OSTALO");
    std::string lovnak = text("LOVNAK");
    if (!r) break;
    Fee& f = fees[std::move(karton)];
    if (f.rows++ == 0) f.lovnak = std::move(lovnak);
    f.irata += i;
    f.iirata += ii;
    f.akcije += ak;
    f.poeni += po;
    f.ostalo += os;
  }
  return r;
}

}  // namespace

std::string yearFromAnswer(std::string_view answer) { return strZero(val(answer), 4); }

std::string amount(long long cents, int width) { return str(static_cast<double>(cents) / 100.0, width, 2); }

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
  const bool chosen = chosenHunters(codes, hunters, letGo);
  letGo();
  if (!chosen) fees.clear();
  return chosen;
}

}  // namespace vivuz::reports
