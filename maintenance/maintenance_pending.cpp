// The maintenance window comes with its own window; until then these routines do nothing and
// change nothing.
#include "maintenance/maintenance.h"

namespace vivuz {

bool REKONSTRUKCIJA() { return false; }
void ODRZAVANJE() {}
void ZIPOVANJE() {}

}  // namespace vivuz
