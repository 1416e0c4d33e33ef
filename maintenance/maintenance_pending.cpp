// The maintenance window, the archive and the business years come with their own windows;
// until then these routines do nothing and change nothing.
#include "maintenance/maintenance.h"

namespace vivuz {

bool REKONSTRUKCIJA() { return false; }
void ODRZAVANJE() {}
void ARHIVIRANJE() {}
void ZIPOVANJE() {}
bool PROMENI_GODINU() { return false; }

}  // namespace vivuz
