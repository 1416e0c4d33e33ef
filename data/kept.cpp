// Routines of the tables that nothing calls any more (data/kept.h).
#include "data/kept.h"

#include "data/making.h"
#include "data/tables.h"
#include "platform/db/db.h"

namespace vivuz {

void VIVUZ_DBF_PODRUZNICA() {
  if (!tableExists("PODSEK.DBF")) C_PODSEK(1);
}

}  // namespace vivuz
