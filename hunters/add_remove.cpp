// Adding a hunter under a new card number and removing the current one: both write under a
// file lock on VIVUZ.DBF, through the register's work area so that its three orders follow.
#include <cmath>

#include "hunters/register.h"
#include "hunters/register_internal.h"
#include "platform/base/numbers.h"
#include "platform/base/services.h"
#include "platform/base/text.h"
#include "ui/upis.h"

namespace vivuz {

namespace hunters {

std::optional<std::string> cardNumber(std::string_view typed) {
  const double v = val(typed);
  if (v < 0 || v > 9999 || v != std::floor(v)) return std::nullopt;
  return strZero(v, 4);
}

bool appendHunter(db::WorkArea& a, const std::string& card) {
  db::Result r = a.flock();
  if (!r) {
    if (r.status == db::Status::InUse) S_NET();
    else C_GRESKA(r.message, "SPISAK LOVACA");
    return false;
  }
  // Another workstation may have added the same number since the caller looked.
  r = a.setOrder("L_KARTON");
  if (r && a.seek(card)) {
    a.unlock();
    C_GRESKA("Postoji karton broj: " + card, "Nedozvoljen broj");
    return false;
  }
  if (r) r = a.appendBlank();
  if (r) r = a.put("KARTON", card);
  // The name carries the card number until the hunter card is filled in.
  if (r) r = a.put("IME", card);
  // Whoever takes the lock next sees the row in the table and in every index.
  if (r) r = a.commit();
  a.unlock();
  if (!r) {
    C_GRESKA(r.message, "SPISAK LOVACA");
    return false;
  }
  return true;
}

void addHunter(const std::string& typed) {
  db::WorkArea* a = detail::selectRegister();
  if (!a) return;
  const long before = a->recNo();
  const std::optional<std::string> card = cardNumber(typed);
  if (!card) {
    C_GRESKA(allTrim(typed), "Nedozvoljen broj");
    return;
  }
  a->setOrder("L_KARTON");
  if (a->seek(*card)) {
    C_GRESKA("Postoji karton broj: " + *card, "Nedozvoljen broj");
    detail::goBackTo(*a, before);
    return;
  }
  if (!appendHunter(*a, *card)) {
    detail::goBackTo(*a, before);
    return;
  }
  TONE(300, 1);
}

}  // namespace hunters

int DODAJ_NA_SPISAK(const std::string&, gui::Browse*) {
  if (!hunters::detail::selectRegister()) return 0;
  const std::string typed = UPIS0(space(4), "NOVI KARTON:");
  if (isBlank(typed)) return 0;
  hunters::addHunter(typed);
  return 0;
}

int BRISI_SA_SPISKA(const std::string&, gui::Browse*) {
  db::WorkArea* a = hunters::detail::selectRegister();
  // Nothing to remove on an empty table or past the last row.
  if (!a || a->eof() || a->recNo() < 1 || a->recNo() > a->lastRec()) return 0;
  const std::string ime = a->getC("IME");
  if (!F_ND("Neopozivo se brise sa spiska:", ime, "X", "BRISANJE IZ REGISTRA")) return 0;
  db::Result r = a->flock();
  if (!r) {
    if (r.status == db::Status::InUse) S_NET();
    else C_GRESKA(r.message, "BRISANJE IZ REGISTRA");
    return 0;
  }
  r = a->deleteRec();
  if (r) {
    db::setHideDeleted(true);
    r = a->commit();
  }
  a->unlock();
  if (!r) {
    C_GRESKA(r.message, "BRISANJE IZ REGISTRA");
    return 0;
  }
  TONE(300, 1);
  C_GRESKA(allTrim(ime), "OBRISAN IZ REGISTRA:");
  return 0;
}

}  // namespace vivuz
