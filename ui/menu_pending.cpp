// The reports come with their own windows; until then the menu items that reach them do
// nothing.
#include "ui/menu_pending.h"

namespace vivuz {

void VIVUZ_LISTA_PODRUZNICA_PLACANJE(bool) {}
void VIVUZ_FINANSIJSKI_IZVESTAJ() {}

}  // namespace vivuz
