#include "ui/upis.h"

#include "platform/base/text.h"
#include "platform/gui/kit.h"

namespace vivuz {

std::string UPIS0(const std::string& value, const std::string& title) {
  std::string cUpis = value;
  const long nUpis = static_cast<long>(charLen(cUpis));
  gui::Dialog dlg(title);
  dlg.font("14.Courier Bold").icon(201);
  dlg.say(1, 1, "");
  dlg.get(1, 1).id("GET_cUpis").bind(cUpis).picture(replicate("X", nUpis)).size(nUpis + 9, 1.4);
  const int how = dlg.read();
  // Only Enter in the field hands the typed text back.
  return how == gui::kKept ? padR(cUpis, nUpis) : value;
}

}  // namespace vivuz
