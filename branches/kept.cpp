// Routines of the branches register that nothing calls any more (branches/kept.h).
#include "branches/kept.h"

#include "platform/base/text.h"
#include "platform/db/db.h"

namespace vivuz {

int SEK_SAY() { return 0; }

namespace branches {

bool XBOJA() {
  db::WorkArea* a = db::area("SIFARNIK");
  return a && isBlank(a->getC("ZNAK_"));
}

gui::ColorPair BROWSE_BOJA() { return {9, 0}; }

}  // namespace branches
}  // namespace vivuz
