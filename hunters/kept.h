#pragma once
// Routines of the hunter card that no menu, window or button reaches any more. They are kept as
// the program has them; ARCHITECTURE.md section 6 lists them.
#include <string>

namespace vivuz {

namespace gui {
class Dialog;
}

// NAZIV() (hunters/card_internal.h) for a caller with one argument, which is ignored.
void OBR(const std::string& ignored);
// A 100 Hz tone and every element of the card shown again.
void TABULAZ(gui::Dialog& GetList);

}  // namespace vivuz
