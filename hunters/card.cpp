// The hunter card: the hunter's whole row of VIVUZ.DBF on four tab pages (address with the
// branch and section names, status, equipment, private data with the photo), edited in place
// under the row's lock. Every entry writes straight into the locked row; however the window
// is closed, what was entered stays.
#include "hunters/card.h"
#include "hunters/card_internal.h"
#include "hunters/cards.h"
#include "hunters/photo.h"
#include "platform/base/services.h"
#include "platform/base/text.h"
#include "platform/maker/maker.h"

namespace vivuz {

std::string PODn;
std::string SEKn;

void NAZIV() {
  const int before = db::selected();
  std::string POD__, sek;
  if (db::WorkArea* v = db::area("VIVUZ")) {
    POD__ = v->getC("POD");
    sek = v->getC("SEK");
  }
  PODn.clear();
  SEKn.clear();
  db::OpenOptions opt;
  opt.mode = db::OpenMode::Shared;
  opt.readOnly = true;
  db::Result r = db::use("PODSEK.DBF", opt);
  if (!r) {
    // Held by another workstation: the names stay empty, as they do while it works there.
    if (r.status != db::Status::InUse) C_GRESKA(r.message, "PODRUŽNICE I SEKCIJE");
    db::select(before);
    return;
  }
  db::WorkArea* p = db::current();
  const bool found = p->locate([&POD__](db::WorkArea& a) { return a.getC("PODB_") == POD__; });
  if (found) {
    PODn = p->getC("PODN_");
    // The section's field is found by its name among the table's fields, and nowhere else.
    const std::string field = "SE" + sek + "_";
    SEKn = POSTOJI_POLJE(field) ? p->getC(field) : "Nepostojeci broj sekcije";
  } else {
    PODn = "Nepostojeci broj podruznice";
    SEKn = "***";
  }
  db::closeArea(p->number());
  db::select(before);
}

bool BPOSLE_RADIO(db::WorkArea& vivuz, const std::string& cValue, gui::Dialog& aGetList) {
  db::Result r = vivuz.put("RCSTATUS", cValue);
  if (!r) C_GRESKA(r.message, "STATUS LOVCA");
  aGetList.refresh();
  return true;
}

namespace hunters {

namespace {

// Labels with their entries, each bound to a field of the hunter's row, on a page.
struct Row {
  double row;
  const char* label;
  const char* field;
};
gui::Get& entry(gui::Dialog& dlg, gui::TabPage& page, db::WorkArea& vivuz, const Row& r) {
  return dlg.get(r.row, 2).parent(page).label(r.label).bind(vivuz, r.field);
}
void entries(gui::Dialog& dlg, gui::TabPage& page, db::WorkArea& vivuz, std::initializer_list<Row> rows) {
  for (const Row& r : rows) entry(dlg, page, vivuz, r);
}

// The read-only field that shows a name the look-up found; room for the longest of them.
gui::Get& nameField(gui::Dialog& dlg, gui::TabPage& page, double row, const std::string& name) {
  return dlg.get(row, 32)
      .parent(page)
      .bind([&name] { return gui::Get::Value(padR(name, 27)); }, {})
      .readOnly();
}

// The help button every page has at its lower right.
void pageHelp(gui::Dialog& dlg, gui::TabPage& page, int number) {
  card::helpButton(dlg.button(13, 64).parent(page).size(6.5, 2.4), number);
}

void addressPage(gui::Dialog& dlg, gui::TabPage& page, db::WorkArea& v) {
  card::header(dlg, page, 200, "LOKACIJA LOVCA", 12);
  entries(dlg, page, v,
          {{3, "Prezime, ime oca i ime  ", "IME"},
           {4, "Mesto                   ", "MESTO"},
           {5, "Poštanski broj          ", "POSTA"},
           {6, "Adresni kod             ", "ADRESAKOD"},
           {7, "Adresa                  ", "ADRESA"},
           {9, "Kućni telefon           ", "TELFIX"},
           {10, "Mobilni telefon         ", "TELMOB"},
           {11, "E-mail                  ", "EMAIL"}});
  NAZIV();
  gui::Get& pod = entry(dlg, page, v, {13, "Podružnica              ", "POD"});
  gui::Get& sek = entry(dlg, page, v, {14, "Sekcija u podružnici    ", "SEK"});
  gui::Get& podName = nameField(dlg, page, 13, PODn);
  gui::Get& sekName = nameField(dlg, page, 14, SEKn);
  // Not a check: whatever the look-up finds, the typed code stays.
  auto lookUp = [&podName, &sekName] {
    NAZIV();
    podName.refresh();
    sekName.refresh();
    TONE(100, 1);
  };
  pod.changed(lookUp);
  sek.changed(lookUp);
  pageHelp(dlg, page, 1);
}

void statusPage(gui::Dialog& dlg, gui::TabPage& page, db::WorkArea& v, std::string& cOption) {
  card::header(dlg, page, 201, "STATUS LOVCA: " + v.getC("IME"), 3);
  cOption = v.getC("RCSTATUS");
  auto bPosleRadio = [&v, &cOption, &dlg] { BPOSLE_RADIO(v, cOption, dlg); };
  dlg.radio(3, 2, "Redovan član").parent(page).bind(cOption, "1").changed(bPosleRadio);
  dlg.radio(4, 2, "Počasni član").parent(page).bind(cOption, "2").changed(bPosleRadio);
  dlg.radio(5, 2, "Pripravnik").parent(page).bind(cOption, "3").changed(bPosleRadio);
  entries(dlg, page, v,
          {{7, "Datum sticanja statusa  ", "RCLAN"},
           {8, "Broj lovne karte        ", "LOVNAK"},
           {9, "Datum učlanjenja        ", "CLAN"},
           {10, "Datum lovačkog ispita   ", "LISPIT"},
           {11, "Diploma broj            ", "DIPLOMA"},
           {12, "Interna oznaka lovca    ", "STATUS"}});
  entry(dlg, page, v, {14, "Evidencioni broj        ", "KARTON"}).enabled(false);
  pageHelp(dlg, page, 2);
}

void equipmentPage(gui::Dialog& dlg, gui::TabPage& page, db::WorkArea& v) {
  card::header(dlg, page, 202, "OPREMA LOVCA: " + v.getC("IME"), 9);
  entries(dlg, page, v,
          {{4, "Vrsta vozila  ", "VVRSTA"},
           {5, "Boja vozila   ", "VBOJA"},
           {6, "Tip vozila    ", "VTIP"},
           {7, "Registracija  ", "VREG"}});
  dlg.say(9, 2, "PSI").parent(page);
  entries(dlg, page, v,
          {{11, "Pas 1         ", "KER1"},
           {12, "Pas 2         ", "KER2"},
           {13, "Pas 3         ", "KER3"}});
  pageHelp(dlg, page, 3);
}

void privatePage(gui::Dialog& dlg, gui::TabPage& page, db::WorkArea& v) {
  card::header(dlg, page, 0, "PRIVATNI PODACI:  " + v.getC("IME"), 10);
  const Photo photo = choosePhoto(v.getC("KARTON"));
  auto& oFotoRam = dlg.picture(1.8, 57).parent(page).sunken().size(21, 9).tooltip(photo.tooltip).pointer(51);
  auto& oBitMap = dlg.picture(0, 0).parent(oFotoRam);
  if (photo.number) oBitMap.picture(photo.number);
  else oBitMap.file(photo.file);
  entries(dlg, page, v,
          {{4, "Datum rođenja    ", "RODJENJE"},
           {5, "Mesto rođenja    ", "MESTORODJ"},
           {7, "Broj lične karte ", "LK"},
           {8, "Izdata od strane ", "SUP"},
           {10, "JMBG             ", "JMBG"},
           {12, "Zanimanje        ", "ZAN"},
           {13, "Zaposlen u firmi ", "RO"}});
  pageHelp(dlg, page, 4);
}

}  // namespace

std::unique_ptr<HunterCard> makeHunterCard(db::WorkArea& v) {
  auto card = std::make_unique<HunterCard>();
  card->dialog = std::make_unique<gui::Dialog>(card::title(v));
  gui::Dialog& dlg = *card->dialog;
  dlg.icon(100);
  dlg.onCreate([](gui::Dialog& d) { gui::setAppWindow(&d); });
  auto& oTabPage1 = dlg.tabPage(0, 0, "&Adresa").size(80, 16);
  addressPage(dlg, oTabPage1, v);
  auto& oTabPage2 = dlg.tabPage(0, 0, "&Status").after(oTabPage1);
  statusPage(dlg, oTabPage2, v, card->cOption);
  auto& oTabPage3 = dlg.tabPage(0, 0, "&Oprema").after(oTabPage2);
  equipmentPage(dlg, oTabPage3, v);
  auto& oTabPage4 = dlg.tabPage(0, 0, "&Private").after(oTabPage3);
  privatePage(dlg, oTabPage4, v);
  card::exitButton(dlg.button(16, 1).size(9, 2), dlg);
  dlg.onCloseBox([&dlg] { dlg.closeKeepingChanges(); });
  return card;
}

}  // namespace hunters

void VIVUZ_TAB_KARTICA() {
  std::optional<hunters::card::Held> held = hunters::card::lockHunter();
  if (!held) return;
  {
    std::unique_ptr<hunters::HunterCard> card = hunters::makeHunterCard(*held->vivuz);
    card->dialog->read();
  }
  hunters::card::release(*held);
}

}  // namespace vivuz
