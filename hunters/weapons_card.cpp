// The weapons card: a hunter's weapons (kind, make, serial number, weapon licence, status mark)
// edited in the work copy ORUZJE0.DBF and written back into ORUZJE.DBF when the card closes.
#include "hunters/cards.h"
#include "hunters/detail_card.h"

namespace vivuz {

void VIVUZ_TAB_KARTICA_ORUZJA() {
  static const hunters::DetailCard card{hunters::weaponsCopy,
                                        203,
                                        "Oružj~e",
                                        0,
                                        "PODACI O ORUZJU LOVCA: ",
                                        {{"Vrsta oružja", "VRSTA", 14},
                                         {"Marka oružja", "MARKA", 13},
                                         {"Fabrički broj", "FABRBR", 9},
                                         {"Oružni list", "ORLIST", 7},
                                         {"status", "STATUS", 3}},
                                        "Dodaj novo oruzje na spisak",
                                        "Obrisi izabrano oruzje sa spiska",
                                        5,
                                        EVIDENCIJA_ORUZJA_LOVCA,
                                        EVIDENCIJA_ORUZJA_DODAJ,
                                        EVIDENCIJA_ORUZJA_BRISI,
                                        EVIDENCIJA_ORUZJA_SACUVAJ,
                                        hunters::PRE_EDIT,
                                        hunters::POS_EDIT};
  hunters::openDetailCard(card);
}

}  // namespace vivuz
