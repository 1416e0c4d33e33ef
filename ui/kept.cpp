// Routines of the registers' services that nothing calls any more (ui/kept.h).
#include "ui/kept.h"

#include "platform/base/text.h"
#include "platform/gui/kit.h"

namespace vivuz {

// Defaults are filled in first, then the dialog edits a copy of the value.
std::string XUPIS(std::optional<std::string> value, std::optional<std::string> picture,
                  std::optional<std::string> title, std::optional<std::string> prompt) {
  std::string cPicture = picture.value_or("XXXXXXXXXX");
  std::string cValue = value.value_or(space(10));
  // A blank value takes the picture's length, so with picture "XXXXX" the default 10 blanks become
  // 5.
  if (isBlank(cValue)) cValue = space(static_cast<long>(charLen(cPicture)));
  // Taken after the widening, so a cancelled dialog returns the widened blanks.
  const std::string initial = cValue;
  gui::Dialog dlg(title.value_or("UPIŠI:"));
  dlg.font("14.Courier Bold").icon(201);
  dlg.get(1, 1).id("GET_cValue").label(prompt.value_or("")).bind(cValue).picture(cPicture);
  const int how = dlg.read();
  return how == gui::kKept ? cValue : initial;
}

}  // namespace vivuz
