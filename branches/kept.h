#pragma once
// Routines of the branches register that no menu, window or button reaches any more
// (ARCHITECTURE.md section 6 lists them). Why they stay: they are the system's own routines,
// kept under the names the system knows them by, so that whoever meets a name finds its routine,
// and a window that is to use one again calls it as it stands.
#include "platform/gui/kit.h"

namespace vivuz {

// Takes nothing, does nothing: kept only so that the name leads somewhere.
int SEK_SAY();

namespace branches {

// The row test the register's browse once carried: true when the branch on the current record of
// SIFARNIK carries no ZNAK_ mark (false when SIFARNIK is not open). Kept with the colour below
// for the day the browse marks those branches again.
bool XBOJA();

// A colour pair the browse once carried: (9, 0).
gui::ColorPair BROWSE_BOJA();

}  // namespace branches
}  // namespace vivuz
