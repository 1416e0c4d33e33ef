// The weapons card: a hunter's weapons (kind, make, serial number, weapon licence, status mark)
// edited in the work copy ORUZJE0.DBF and written back into ORUZJE.DBF when the card closes.
#include "hunters/cards.h"
#include "hunters/detail_card.h"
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
                                        PRE_EDIT,
                                        POS_EDIT};
  hunters::openDetailCard(card);
}

}  // namespace vivuz
