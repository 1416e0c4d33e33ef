// The frame every card of a hunter has: the lock on his row, the title, the page header and
// the help and exit buttons.
#include "hunters/card.h"

#include "platform/base/services.h"
#include "platform/base/text.h"

namespace vivuz::hunters::card {

std::optional<Held> lockHunter() {
  Held held;
  held.before = db::selected();
  db::WorkArea* a = db::area("VIVUZ");
  // An empty table, or the register past its last row: there is no hunter to open.
  if (!a || a->eof() || a->recNo() < 1 || a->recNo() > a->lastRec()) {
    TON_GRESKE();
    return std::nullopt;
  }
  db::Result r = a->rlock();
  if (!r) {
    if (r.status == db::Status::InUse) S_NET();
    else C_GRESKA(r.message, "EVIDENCIONI KARTON");
    return std::nullopt;
  }
  // The lock has read the row again: another workstation may have removed the hunter, and a
  // removed hunter shows in the register while deleted rows are not hidden.
  if (a->deleted()) {
    const std::string ime = a->getC("IME");
    a->unlock();
    C_GRESKA(allTrim(ime), "OBRISAN IZ REGISTRA:");
    return std::nullopt;
  }
  held.vivuz = a;
  return held;
}

void release(const Held& held) {
  // The row is on disk before another workstation can take it.
  db::Result r = held.vivuz->commit();
  held.vivuz->unlock();
  db::Result all = db::commitAll();
  if (r) r = all;
  db::select(held.before);
  if (!r) C_GRESKA(r.message, "EVIDENCIONI KARTON");
}

std::string title(db::WorkArea& vivuz) {
  return "EVIDENCIONI KARTON br." + allTrim(vivuz.getC("KARTON")) + " | " + allTrim(vivuz.getC("IME"));
}

void header(gui::Dialog& dlg, gui::TabPage& page, int icon, std::string caption, int colour, int iconTop) {
  if (icon) dlg.picture(iconTop, 520, icon).parent(page).pixels().size(32, 32);
  dlg.say(2, 2, std::move(caption)).parent(page).font("8.HelvBold").color(gui::ColorPair{colour, -3});
}

gui::PushButton& helpButton(gui::PushButton& button, int page) {
  return button.picture(1003).pointer(51).tooltip("Uputstvo (F1)").hotKey(gui::key::F1).action([page] {
    HELP_PROGRAMA(page);
  });
}

gui::PushButton& exitButton(gui::PushButton& button, gui::Dialog& dlg) {
  return button.picture(15).pointer(51).hotKey(gui::key::Esc).action([&dlg] { dlg.closeKeepingChanges(); });
}

}  // namespace vivuz::hunters::card
