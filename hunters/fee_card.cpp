// The membership-fee card: a hunter's yearly fees (year, the two instalments, the three other
// amounts, hunting licence, status mark) edited in the work copy FINANS0.DBF and written back
// into FINANS.DBF when the card closes.
#include "hunters/cards.h"
#include "hunters/detail_card.h"
#include "platform/gui/kit.h"
#include "platform/services.h"

namespace vivuz {

namespace {

// Before a cell is edited: while the edit lock is on, the user is told that entries are locked.
int PRE_EDIT(bool lEdit) {
  if (lEdit) C_GRESKA("Upis zabranjen");
  return 0;
}

// After a cell was edited.
int POS_EDIT(bool) { return 0; }

}  // namespace

void VIVUZ_TAB_KARTICA_CLANARINE() {
  static const hunters::DetailCard card{hunters::feesCopy,
                                        204,
                                        "~Članarina",
                                        gui::key::letter('C'),  // as on keyboards without "Č"
                                        "PODACI O ČLANARINI LOVCA: ",
                                        {{"Godina", "GODINA", 4},
                                         {"I rata", "IRATA", 6},
                                         {"II rata", "IIRATA", 6},
                                         {"Akcije", "AKCIJE", 6},
                                         {"Poeni", "POENI", 6},
                                         {"Ostalo", "OSTALO", 6},
                                         {"Lovna karta", "LOVNAK", 7},
                                         {"status", "STATUS", 1}},
                                        "Dodaj novu clanarinu na spisak",
                                        "Obrisi izabranu clanarinu sa spiska",
                                        6,
                                        EVIDENCIJA_CLANARINE_LOVCA,
                                        EVIDENCIJA_CLANARINE_DODAJ,
                                        EVIDENCIJA_CLANARINE_BRISI,
                                        EVIDENCIJA_CLANARINE_SACUVAJ,
                                        PRE_EDIT,
                                        POS_EDIT};
  hunters::openDetailCard(card);
}

}  // namespace vivuz
