/*
 * Builds the main window and runs it until the program is left. Start-up checks come first, then
 * the controls and handlers are set up on the dialog, and only the final read brings it to life.
 * The login runs inside the creation handler, so a refused login aborts a window that already
 * exists. The two submenu buttons redraw the window once their menu returns.
 */
#include "shell/glavni_meni.h"

#include <QDialog>

#include "platform/base/services.h"
#include "platform/base/text.h"
#include "platform/gui/kit.h"
#include "platform/maker/maker.h"
#include "shell/meni.h"
#include "shell/podmeni.h"
#include "startup/startup.h"
#include "ui/help.h"
#include "users/login.h"

namespace vivuz {

namespace {
constexpr int aSizepW = 800;
constexpr int aSizepH = 600;
}  // namespace

// The part after the last slash or backslash of the folder becomes the suffix: a folder ending in
// /DATA/2024 gives the firm's name followed by " - 2024". Without a separator the whole folder
// text is used.
std::string FIRMA_OZNAKE_FIRME() {
  std::string folder = GDE_SAM();
  std::size_t slash = folder.find_last_of("/\\");
  std::string after = slash == std::string::npos ? folder : folder.substr(slash + 1);
  std::string DB_godina = allTrim(left(after, 100));
  return allTrim(P_NAZIV) + " - " + DB_godina;
}

void WINSIZE_MAX(gui::Dialog& window) {
  // Adds the maximized flag to the state the window already has; without a window only the focus
  // is set.
  if (QDialog* w = window.window()) w->setWindowState(w->windowState() | Qt::WindowMaximized);
  gui::setAppFocus(window);
}

void GLAVNI_MENI(const std::vector<std::string>&) {
  // A data folder that holds files of two sets of a transfer cut short: no window opens on it.
  if (!ZERI_START()) return;
  HELPMAKE();

  gui::Dialog dlg;
  GLAVNI_MENI_BAR(dlg);
  const gui::ColorPair aBoja00{-2, 10};
  auto bFirma_oznake = [] { return FIRMA_OZNAKE_FIRME(); };

  dlg.say(aSizepH - 90, 0, std::string(aSizepW, ' '))
      .pixels()
      .font("20.Helv Bold")
      .color([aBoja00] { return aBoja00; })
      .anchorBottom();
  // In the 600-pixel layout the caption covers rows 504 to 528 and the buttons 540 to 588.
  // Anchoring them to the bottom keeps that spacing when the window is maximized.
  dlg.say(aSizepH - 96, 0)
      .caption(bFirma_oznake)
      .pixels()
      .size(aSizepW, 24)
      .font("16.Courier Bold")
      .color([aBoja00] { return aBoja00; })
      .centered()
      .anchorBottom();
  auto& oPrvi = dlg.button(aSizepH - 60, 10)
                    .picture(1021)
                    .pixels()
                    .size(48, 48)
                    .tooltip("Vivuz Registar")
                    .pointer(51)
                    .anchorBottom()
                    .action([&dlg] {
                      VIVUZ_MENI();
                      dlg.refresh();
                    });
  dlg.button(aSizepH - 60, 60)
      .picture(1022)
      .pixels()
      .size(48, 48)
      .tooltip("Odstrel Evidencija")
      .pointer(51)
      .anchorBottom()
      .action([&dlg] {
        ODSTREL_MENI();
        dlg.refresh();
      });
  dlg.button(aSizepH - 60, 120)
      .picture(15)
      .pixels()
      .size(48, 48)
      .tooltip("Završetak programa")
      .pointer(51)
      .anchorBottom()
      .action([&dlg] { EXIT_OK(dlg); });

  dlg.title(APLIKACIJA + " | " + EXEnaziv + " | v." + GDE_VER())
      .sizePixels(aSizepW, aSizepH)
      .font("10.Courier")
      .icon(1)
      .background(14)
      .firstFocus(oPrvi)
      // The window has no Esc key, and its close box asks as the exit button does.
      .escAborts(false)
      .onCloseBox([&dlg] { EXIT_OK(dlg); })
      .onCreate([](gui::Dialog& oGlavni) {
        gui::setAppWindow(&oGlavni);
        if (!XLOGIN_DIREDUDO(oGlavni.window())) {
          // The login refused or the password program is missing: the program ends.
          oGlavni.abort();
          return;
        }
        // Reached only after an accepted login, so the window keeps its 800 by 600 size until
        // then.
        WINSIZE_MAX(oGlavni);
      });
  dlg.read();
}

}  // namespace vivuz
