// The register window: opening the hunters table with its three orders, the browse with its
// colour marks, the count, both toolbars, and the purge once the window has closed.
#include "hunters/register.h"

#include <functional>
#include <memory>

#include "hunters/cards.h"
#include "hunters/register_internal.h"
#include "platform/base/date.h"
#include "platform/base/numbers.h"
#include "platform/base/services.h"
#include "platform/base/text.h"
#include "platform/gui/browse.h"
#include "startup/startup.h"
#include "ui/help.h"

namespace vivuz {

// Empty until the table has opened. The toolbar actions read it when a button is pressed, not when
// the window is built, so they pass on whatever it holds at that moment.
std::string SIFARNIK;

namespace hunters::detail {

db::WorkArea* selectRegister() {
  if (!db::select("VIVUZ")) return nullptr;
  return db::current();
}

// Record 0, a number beyond the last record or a failed goTo all take the fallback: the last row,
// then one step further to reach end of file. In an empty table goBottom is already there, so the
// extra skip is left out.
void goBackTo(db::WorkArea& a, long recno) {
  if (recno >= 1 && recno <= a.lastRec() && a.goTo(recno)) return;
  a.goBottom();
  if (!a.eof()) a.skip(1);
}

void rereadBrowse(gui::Browse* browse) {
  if (!browse) return;
  gui::setAppFocus(*browse);
  browse->refresh();
}

}  // namespace hunters::detail

// ---- Cells and colours. ----

std::string GODINE_STAROSTI() {
  // Looked up by alias, so the age is that of the hunter's row even while another work area is
  // selected.
  db::WorkArea* a = db::area("VIVUZ");
  if (!a || a->eof()) return space(4);
  const Date born = a->getD("RODJENJE");
  if (born.empty()) return space(4);
  const long days = today() - born;
  // The rounding moves the limit used by BNAZIVBOJA: 20257 days / 365 = 55.499 gives "  55", one
  // day more gives 55.501 and "  56".
  return str(static_cast<double>(days) / 365.0, 4, 0);
}

std::string BRARTIKALA() {
  // Unlike the age, this counts whichever area is selected at the time, and gives "0" when there
  // is none.
  db::WorkArea* a = db::current();
  return std::to_string(a ? a->lastRec() : 0L);
}

// The ZNAK_ test comes last, so its colour wins when both marks are "X".
gui::ColorPair BSIFRABOJA(const std::string& flag, const std::string& znak) {
  gui::ColorPair c{8, 0};
  if (flag == "X") c = {3, 0};
  if (znak == "X") c = {-4, 0};
  return c;
}

gui::ColorPair BNAZIVBOJA(const std::string&) {
  // Works on the rounded text, so the colour agrees with the number shown in the age column. Four
  // blanks read as 0 and give blue.
  return val(GODINE_STAROSTI()) > 55 ? gui::ColorPair{10, 0} : gui::ColorPair{1, 0};
}

namespace hunters {

db::Result openTable() {
  db::OpenOptions opt;
  opt.mode = db::OpenMode::Shared;
  db::Result r = db::use("VIVUZ.DBF", opt);
  if (!r) return r;
  db::WorkArea* a = db::current();
  // The list has to start empty: setOrder(1) below means L_IME only because that order is the
  // first one added.
  a->orderListClear();
  for (const char* order : {"L_IME", "L_SEK", "L_KARTON"}) {
    r = a->orderListAdd(order);
    if (!r) {
      db::closeArea(a->number());
      return r;
    }
  }
  a->setOrder(1);
  a->goTop();
  return db::Result::ok();
}

// The lambdas keep references to the dialog, the browse and the work area. The dialog lives on the
// heap, so returning the Window does not move it, but the area must stay open for as long as the
// window exists.
Window makeWindow(db::WorkArea& a) {
  Window w;
  w.dialog = std::make_unique<gui::Dialog>("SPISAK LOVACA");
  gui::Dialog& dlg = *w.dialog;
  dlg.icon(1).resizable().autoResize();
  // The register owns the boxes its actions show.
  dlg.onCreate([](gui::Dialog& d) { gui::setAppWindow(&d); });

  dlg.button(-1, 1).picture(200).size(6.9, 2.4);

  gui::Browse& b = dlg.browse(2, 1, a).size(81, 13).font("12.Courier");
  w.browse = &b;
  // A row's age colour is worked out by its name column, the first of the row to ask, and
  // taken as it is by the columns after it (a page of rows would otherwise work it out ten
  // times a row).
  auto rowAge = std::make_shared<std::pair<long, gui::ColorPair>>(-1, gui::ColorPair{});
  // Worked out afresh on each call, even for the same record, so a changed birth date is picked up
  // when the row is drawn again. The starting record number -1 matches no row.
  auto ageOfRow = [&a, rowAge] {
    rowAge->first = a.recNo();
    rowAge->second = BNAZIVBOJA(a.getC("IME"));
    return rowAge->second;
  };
  // When the kept colour belongs to another record it is computed here without being stored, so a
  // column asked out of turn is still right, only slower.
  auto age = [&a, rowAge] { return rowAge->first == a.recNo() ? rowAge->second : BNAZIVBOJA(a.getC("IME")); };
  b.field("Evidenc.Broj", "KARTON")
      .tooltip("Broj Evidencionog kartona lovca")
      .color([&a] { return BSIFRABOJA(a.getC("FLAG_"), a.getC("ZNAK_")); });
  b.field("Prezime i ime lovca", "IME")
      .tooltip("Prezime, srednje slovo, pa ime člana;Crvena boja - član ima više od 55 god")
      .color(ageOfRow);
  b.field("Broj lovne karte", "LOVNAK").tooltip("Broj lovne karte").color(age);
  b.field("Dat.Uclanjenja", "CLAN").tooltip("Datum uclanjenja u udruzenje").color(age);
  b.column("God.Starosti", [] { return GODINE_STAROSTI(); })
      .tooltip("Godine starosti;od danasnjeg datuma;do datuma rodjenja")
      .color(age);
  b.field("Pošta", "POSTA").tooltip("Poštanski broj").color(age);
  b.field("Mesto", "MESTO").tooltip("Mesto").color(age);
  b.field("Adresa", "ADRESAKOD").tooltip("Adresa").color(age);
  b.field("Fiksni telefon", "TELFIX").tooltip("Fiksni telefon").color(age);
  b.field("Mobilni telefon", "TELMOB").tooltip("Mobilni telefon").color(age);
  b.field("e-Mail", "EMAIL").tooltip("e-Mail").color(age);

  auto refresh = [&dlg] { dlg.refresh(); };
  dlg.button(0, 1).picture(103).size(5, 2).action(refresh);
  // The caption is a function, not a fixed text, so the count can follow rows added while the
  // window is open.
  dlg.button(0, 6).size(20, 2).caption([] { return "Ukupno Lovaca;" + BRARTIKALA(); }).action(refresh);

  // After an action the browse shows the table as the action left it, and has the focus.
  auto then = [&dlg, &b](std::function<void()> fn) {
    // The action is held by value because the tool arrays are locals of makeWindow and are gone by
    // the time a button is pressed.
    return [&dlg, &b, fn = std::move(fn)] {
      fn();
      dlg.refresh();
      gui::setAppFocus(b);
    };
  };
  // The card routines take no arguments, so the register's area is selected first.
  auto card = [](void (*open)()) {
    return [open] {
      db::select("VIVUZ");
      open();
    };
  };
  using Fn = int (*)(const std::string&, gui::Browse*);
  auto run = [&b](Fn fn) { return [fn, &b] { fn(SIFARNIK, &b); }; };
  // An empty font keeps the toolbar's own. The hot key is given apart from the caption because the
  // marked letter may carry a diacritic: "~Članarina" answers to C.
  struct Tool {
    const char* caption;
    const char* font;
    char hotKey;
    const char* tooltip;
    std::function<void()> action;
  };
  const Tool first[] = {
      {"~Kartica", "8.Helv Bold", 'K', " Pregled i upis podataka u karton lovca ", card(VIVUZ_TAB_KARTICA)},
      {"~Dodaj u spisak", "", 'D', " Otvaranje novog kartona ", run(DODAJ_NA_SPISAK)},
      {"~Briši sa spiska", "", 'B', " Brisanje kartona iz registra ", run(BRISI_SA_SPISKA)},
      {"~Ime", "", 'I', "Pronađi ime po zadatim početnim slovima", run(PRONADJI_IME)},
      {"ka~rton lovca", "", 'R', "Pronađi karton po zadatom broju", run(PRONADJI_KARTON)},
      {"~Lovna karta", "", 'L', "Pronađi lovnu kartu po zadatom broju", run(PRONADJI_LOVNAK)},
  };
  // The section button serves branches too: TRAZI_SEKCIJU passes a two-character answer on to
  // TRAZI_PODRUZNICU.
  const Tool second[] = {
      {"~JMBG", "", 'J', "Nađi Jedinstveni matični broj građanina po zadatom broju", run(PRONADJI_JMBG)},
      {"deo i~mena", "", 'M', "Napravi spisak svih imena koja sadrže zadatu reč", run(TRAZI_DEONAZIVA)},
      {"~Sekcija", "", 'S', "Spisak članova zadate podružnice ili sekcije", run(TRAZI_SEKCIJU)},
      {"~Oružje", "8.Helv Bold", 'O', "Kartica sa evidencijom oruzja", card(VIVUZ_TAB_KARTICA_ORUZJA)},
      {"~Članarina", "8.Helv Bold", 'C', "Kartica sa evidencijom članarine", card(VIVUZ_TAB_KARTICA_CLANARINE)},
  };
  auto place = [&](gui::Toolbar& bar, const auto& tools) {
    for (const Tool& t : tools) {
      auto& button = bar.button(t.caption)
                         .hotKey(gui::key::letter(t.hotKey))
                         .tooltip(t.tooltip)
                         .pointer(51)
                         .action(then(t.action));
      if (*t.font) button.font(t.font);
    }
  };
  auto& bar1 = dlg.toolbar(15.6, 2).size(78, 2).buttonSize(13, 2);
  place(bar1, first);
  // Both rows come out equally wide: six buttons of 13 make 78 above, and here five of 13 plus the
  // two of 6.5 from guideAndExit make 78 again.
  auto& bar2 = dlg.toolbar(17.8, 2).size(78, 2).buttonSize(13, 2);
  place(bar2, second);
  guideAndExit(dlg, bar2);
  dlg.firstFocus(b);
  return w;
}

void guideAndExit(gui::Dialog& dlg, gui::Toolbar& bar) {
  bar.button("").picture(1003).size(6.5, 2).hotKey(gui::key::F1).tooltip("Uputstvo (F1)").pointer(51).action([] {
    VIVUZ_HLP();
  });
  bar.button("")
      .picture(15)
      .size(6.5, 2)
      .hotKey(gui::key::Esc)
      .tooltip("Napusti spisak (Esc)")
      .pointer(51)
      .action([&dlg] { dlg.closeKeepingChanges(); });
}

}  // namespace hunters

// The result tells only whether the window ran; trouble during the purge is reported to the user
// there and does not change it.
bool VIVUZ_SPISAK_LOVACA() {
  SIFARNIK.clear();
  db::Result r = hunters::openTable();
  if (!r) {
    db::closeAll();
    if (r.status == db::Status::InUse) S_NET();
    else C_GRESKA(r.message + "\rIZVRSI REKONSTRUKCIJU PODATAKA", "SPISAK LOVACA");
    return false;
  }
  db::WorkArea* a = db::current();
  SIFARNIK = a->alias();
  db::select("VIVUZ");
  DC_DotHotKey(gui::key::F12);
  {
    // The inner block destroys the window before the purge closes the tables, since its columns
    // and buttons still refer to the work area.
    hunters::Window w = hunters::makeWindow(*a);
    w.dialog->read();
  }
  // However the window was closed.
  hunters::purge();
  return true;
}

}  // namespace vivuz
