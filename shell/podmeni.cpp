/*
 * Builds two sub-windows from shared pieces and runs each until it is closed. Both follow one
 * path: local switches are set, pictures and buttons get conditions and actions that refer to
 * those switches, finishSubWindow adds the foot, and read() runs the window. The ON-OFF button
 * flips the switches and refreshes the window. The switches live in the opening function's frame,
 * so they start afresh at each opening.
 */
#include "shell/podmeni.h"

#include <functional>
#include <string>

#include "branches/register.h"
#include "hunters/register.h"
#include "platform/base/services.h"
#include "platform/gui/kit.h"
#include "reports/reports.h"
#include "ui/help.h"

namespace vivuz {
namespace {

// A function button of the hunters sub-window: enabled while the switch is on; the window is
// refreshed when the called operation returns.
void functionButton(gui::Dialog& dlg, gui::GroupBox& box, double row, const std::string& caption,
                    const bool& lVivuz1, std::function<void()> operation) {
  // The switch is captured by reference, so the condition gives its value at the moment it is
  // asked; a copy would stay at the value it had while the window was built. The caller's variable
  // must therefore outlive the dialog's read loop.
  dlg.button(row, 1, caption)
      .parent(box)
      .size(30, 2)
      .pointer(51)
      .enabled([&lVivuz1] { return lVivuz1; })
      .action([&dlg, operation] {
        // Calling an empty std::function throws, so an empty operation is skipped and only the
        // refresh runs.
        if (operation) operation();
        dlg.refresh();
      });
}

// "Help" (F1) and "Izlaz" (Esc) at the foot of a sub-window's group box; the window opens with
// the focus on its switch and makes itself the application window.
void finishSubWindow(gui::Dialog& dlg, gui::GroupBox& box, double row, void (*guide)(),
                     gui::PushButton& oFokus) {
  dlg.button(row, 1, "Help")
      .parent(box)
      .size(15, 2)
      .pointer(51)
      .hotKey(gui::key::F1)
      .action([&dlg, guide] {
        guide();
        dlg.refresh();
      });
  // Help starts at column 1 and is 15 wide, so column 16 puts this button right beside it;
  // together they span the 30 of the buttons above.
  dlg.button(row, 16, "Izlaz")
      .parent(box)
      .size(15, 2)
      .pointer(51)
      .hotKey(gui::key::Esc)
      .action([&dlg] { dlg.closeKeepingChanges(); });
  dlg.icon(203).firstFocus(oFokus).onCreate([](gui::Dialog& oGlavni) { gui::setAppWindow(&oGlavni); });
}

}  // namespace

void VIVUZ_MENI() {
  // The two flags start opposite and flip together, so they stay opposite: at first picture 100
  // shows and the function buttons are off, and after one press picture 200 shows and they are on.
  bool lVivuz = true;
  bool lVivuz1 = false;
  gui::Dialog dlg("Vivuz Registar");

  dlg.picture(0, 0, 200).pixels().size(32, 32).visible([&lVivuz] { return !lVivuz; });
  dlg.picture(0, 0, 100).pixels().size(32, 32).visible([&lVivuz] { return lVivuz; });
  auto& box = dlg.groupBox(2.2, 0, "Registar lovaca i članarine").size(32, 18.5);
  auto& oFokus = dlg.button(1, 1, "REGISTAR LOVACA;ON-OFF")
                     .parent(box)
                     .size(30, 3)
                     .font("10.HelvBold")
                     .pointer(51)
                     .action([&] {
                       lVivuz = !lVivuz;
                       lVivuz1 = !lVivuz1;
                       dlg.refresh();
                     });
  functionButton(dlg, box, 4, "Registar Podružnica", lVivuz1, [] { VIVUZ_SPISAK_PODRUZNICA(); });
  functionButton(dlg, box, 6, "Registar Lovaca", lVivuz1, [] { VIVUZ_SPISAK_LOVACA(); });
  functionButton(dlg, box, 8, "Spiskovi po podružnicama", lVivuz1, [] { VIVUZ_LISTA_PODRUZNICA(); });
  functionButton(dlg, box, 10, "Uplaćena godišnja članarina", lVivuz1, [] { VIVUZ_LISTA_PODRUZNICA_PLACANJE(true); });
  functionButton(dlg, box, 12, "Dužnici godišnje članarine", lVivuz1, [] { VIVUZ_LISTA_PODRUZNICA_PLACANJE(false); });
  functionButton(dlg, box, 14, "Evidencija Članarina", lVivuz1, [] { VIVUZ_FINANSIJSKI_IZVESTAJ(); });
  finishSubWindow(dlg, box, 16, VIVUZ_HLP, oFokus);
  dlg.read();
}

// Has one switch, which chooses between the row of five pictures and the single picture 203; no
// function button depends on it.
void ODSTREL_MENI() {
  bool lOdstrel = true;
  gui::Dialog dlg("Odstrel Evidencija");

  // Columns run 0, 40, 80, 120, 160, which leaves a gap of 8 between pictures 32 wide.
  int column = 0;
  for (int icon : {207, 206, 205, 208, 209}) {
    dlg.picture(0, column, icon).pixels().size(32, 32).visible([&lOdstrel] { return !lOdstrel; });
    column += 40;
  }
  dlg.picture(0, 0, 203).pixels().size(32, 32).visible([&lOdstrel] { return lOdstrel; });
  auto& box = dlg.groupBox(2.2, 0, "Registar odstrela").size(32, 16.5);
  auto& oFokus = dlg.button(1, 1, "EVIDENCIJA ODSTRELA;ON-OFF")
                     .parent(box)
                     .size(30, 3)
                     .font("10.HelvBold")
                     .pointer(51)
                     .action([&] {
                       lOdstrel = !lOdstrel;
                       dlg.refresh();
                     });
  finishSubWindow(dlg, box, 14, ODSTREL_HLP, oFokus);
  dlg.read();
}

}  // namespace vivuz
