// The report parameter prompt.
#include <QDialog>

#include "platform/base/services.h"
#include "platform/base/text.h"
#include "platform/gui/kit.h"
#include "reports/report.h"
#include "ui/viewer.h"

namespace vivuz {

std::string hheellpp;

namespace {
// The prompt's size in pixels; its controls are placed from its top-left corner.
constexpr int kWidth = 400, kHeight = 120;
}  // namespace

void HHEELLPP() {
  C_PORUKA(hheellpp.empty() ? "Upisati podatak i kliknutu na OK ili na ENTER ili EXIT" : hheellpp, "HELP");
}

std::string C_ZADAJ(const std::string& title, const std::string& initial, int length, bool hidden) {
  std::string value = allTrim(initial);
  bool cancelled = false;
  gui::Dialog dlg(title);
  dlg.icon(1).sizePixels(kWidth, kHeight).resizable(false);
  auto& field = dlg.get(kHeight - 40 - 30, 2)
                    .pixels()
                    .size(kWidth - 20, kHeight - 90)
                    .id("GET_cZadaj")
                    .bind(value)
                    .picture(replicate("X", std::max(length, 0)))
                    .password(hidden)
                    .replaceOnType()  // a code or a year is typed anew over the one shown
                    .font("14.Consolas");
  auto ok = [&] {
    field.store();
    dlg.closeKeepingChanges();
  };
  auto cancel = [&] {
    cancelled = true;
    dlg.abort();
  };
  dlg.button(kHeight - 2 - 36, 2).pixels().size(36, 36).picture(11041).id("OK").pointer(51).action(ok);
  auto& cancelButton =
      dlg.button(kHeight - 2 - 36, 38).pixels().size(36, 36).picture(11042).id("CANCEL").pointer(51).action(cancel);
  auto& help = dlg.button(kHeight - 2 - 36, 74, "HELP").pixels().size(72, 36).pointer(51).action([] { HHEELLPP(); });
  // Esc accepts like Enter, except on the cancel button; on HELP it does nothing.
  dlg.keyHandler([&](int code) {
    if (code != gui::key::Esc) return false;
    gui::Element* at = dlg.focusElement();
    if (at == &cancelButton) cancel();
    else if (at != &help) ok();
    return true;
  });
  dlg.firstFocus(field);
  // Centred on the desktop, whatever window is below.
  dlg.onCreate([](gui::Dialog& d) {
    auto [dw, dh] = desktopSize();
    auto [x, y] = CENTERPOS({kWidth, kHeight}, {static_cast<double>(dw), static_cast<double>(dh)});
    if (QDialog* w = d.window()) w->move(x, y);
  });
  const int how = dlg.read();
  if (how != gui::kKept || cancelled) return {};
  return allTrim(value);
}

}  // namespace vivuz
