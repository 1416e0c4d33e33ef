// The maintenance window, the archive and the business years come with their own windows;
// until then these routines do nothing and change nothing.
#include "maintenance/maintenance.h"

namespace vivuz {

void ARHIVIRANJE() {}
bool PROMENI_GODINU() { return false; }

}  // namespace vivuz
