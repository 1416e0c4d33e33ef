#pragma once
// What the hunter card's source files share among themselves and with their tests.
#include <memory>
#include <string>

#include "platform/db/db.h"
#include "platform/gui/kit.h"

namespace vivuz {

// The names of the current hunter's branch and section as the last look-up found them: the
// stored names (15 characters), "Nepostojeci broj podruznice" and "***" for a branch no row of
// PODSEK.DBF has, "Nepostojeci broj sekcije" for a section code that names no section, and
// empty when the branches table could not be read.
extern std::string PODn;
extern std::string SEKn;

// Looks up the names of the branch POD and the section SEK of the hunter VIVUZ stands on in
// PODSEK.DBF. The section's name comes from the field "SE" + SEK + "_" when the table has one.
// The work area selected at the call is selected again. A table held elsewhere leaves both
// names empty silently; a missing or damaged one also shows an error box.
void NAZIV();
// Writes the chosen status code into RCSTATUS of the hunter's locked row and shows every
// element of the card again. True.
bool BPOSLE_RADIO(db::WorkArea& vivuz, const std::string& cValue, gui::Dialog& aGetList);

// The key legend of a card page's help box: sixteen lines joined by a carriage return.
std::string helpLegend(int page);

namespace hunters {

// The hunter card over the locked row VIVUZ stands on, ready for read() or build().
struct HunterCard {
  std::string cOption;  // the status code the radio group shows
  std::unique_ptr<gui::Dialog> dialog;
};
std::unique_ptr<HunterCard> makeHunterCard(db::WorkArea& vivuz);

}  // namespace hunters
}  // namespace vivuz
