// Routines of the hunter card that nothing calls any more (hunters/kept.h).
#include "hunters/kept.h"

#include "hunters/card_internal.h"
#include "platform/base/services.h"
#include "platform/gui/kit.h"

namespace vivuz {

void OBR(const std::string&) { NAZIV(); }

void TABULAZ(gui::Dialog& GetList) {
  TONE(100, 1);
  GetList.refresh();
}

}  // namespace vivuz
