// The membership-fee card: a hunter's yearly fees (year, the two instalments, the three other
// amounts, hunting licence, status mark) edited in the work copy FINANS0.DBF and written back
// into FINANS.DBF when the card closes.
#include "hunters/cards.h"
#include "hunters/detail_card.h"
#include "platform/gui/kit.h"

namespace vivuz {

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
                                        hunters::PRE_EDIT,
                                        hunters::POS_EDIT};
  hunters::openDetailCard(card);
}

}  // namespace vivuz
