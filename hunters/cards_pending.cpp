// The cards come with their own windows; until then the register's card buttons do nothing.
#include "hunters/cards.h"

namespace vivuz {

void VIVUZ_TAB_KARTICA_ORUZJA() {}
void VIVUZ_TAB_KARTICA_CLANARINE() {}

}  // namespace vivuz
