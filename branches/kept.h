#pragma once
// Routines of the branches register that no menu, window or button reaches any more. They are
// kept as the program has them; ARCHITECTURE.md section 6 lists them.
#include "platform/gui/kit.h"

namespace vivuz {

// Takes nothing, does nothing.
int SEK_SAY();

namespace branches {

// The row test the register's browse once carried: true when the branch on the current record of
// SIFARNIK carries no ZNAK_ mark (false when SIFARNIK is not open).
bool XBOJA();

// A colour pair the browse once carried: (9, 0).
gui::ColorPair BROWSE_BOJA();

}  // namespace branches
}  // namespace vivuz
