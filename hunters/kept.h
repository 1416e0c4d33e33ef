#pragma once
// Routines of the hunter card that no menu, window or button reaches any more (ARCHITECTURE.md
// section 6 lists them). Why they stay: they are the system's own routines, kept under the names
// the system knows them by, so that whoever meets a name finds its routine, and a window that
// is to use one again calls it as it stands.
#include <string>

namespace vivuz {

namespace gui {
class Dialog;
}

// NAZIV() (hunters/card_internal.h) for a caller with one argument, which is ignored: the
// form a field's check of the card takes.
void OBR(const std::string& ignored);
// A 100 Hz tone and every element of the card shown again: the card's refresh under a key of
// its own, which the card does not offer.
void TABULAZ(gui::Dialog& GetList);

}  // namespace vivuz
