// The card of a hunter's detail rows (weapons, membership fees): the rows of his work copy in a
// browse, read-only until "&Upis", with a toolbar to add and delete rows. The hunter's row stays
// locked from before the rows are loaded until after they have been written back, so no other
// workstation opens one of his cards, or removes him, in between.
#include "hunters/detail_card.h"

#include "hunters/card.h"
#include "platform/base/services.h"
#include "platform/base/text.h"
#include "platform/gui/browse.h"
#include "platform/maker/maker.h"

namespace vivuz::hunters {

namespace {

// The tone after each action of the toolbar.
void toolTone() { TONE(300, 1); }

}  // namespace

int PRE_EDIT(bool lEdit) {
  if (lEdit) C_GRESKA("Upis zabranjen");
  return 0;
}

int POS_EDIT(bool) { return 0; }

void openDetailCard(const DetailCard& k) {
  std::optional<card::Held> held = card::lockHunter();
  if (!held) return;
  db::WorkArea& vivuz = *held->vivuz;
  const std::string broj_kartona = vivuz.getC("KARTON");
  // Rows added for a hunter without a card number would belong to nobody.
  if (isBlank(broj_kartona)) {
    card::release(*held);
    C_GRESKA("Lovac nema evidencioni broj.", "EVIDENCIONI KARTON");
    return;
  }
  // Dates are always "dd.mm.yyyy" in this program.
  if (!k.load(broj_kartona)) {
    card::release(*held);
    return;
  }
  const WorkCopy& copy = k.copy();
  BROWSER_COLOR();
  {
    bool lEdit = true;
    gui::Dialog dlg(card::title(vivuz));
    dlg.icon(k.icon).onCreate([](gui::Dialog& d) { gui::setAppWindow(&d); });
    auto& oTabPage = dlg.tabPage(0, 0, k.page).size(80, 19);
    if (k.pageKey) oTabPage.hotKey(k.pageKey);
    card::header(dlg, oTabPage, k.icon, k.header + vivuz.getC("IME"), 10, 26);

    // The browse takes the page's width, so every column shows whole beside the others.
    auto& oBrowse = dlg.browse(3, 1, *db::area(copy.copyAlias)).parent(oTabPage).size(78, 12).font("8.Helv");
    oBrowse.editable()
        .preEdit([&] {
          k.preEdit(lEdit);
          dlg.refresh();
        })
        .postEdit([&] {
          k.posEdit(lEdit);
          // The cell reaches the disk at once: a crash loses at most what is being typed.
          commitWorkCopy(copy);
          dlg.refresh();
          gui::setAppFocus(oBrowse);
        });
    for (const DetailCard::Column& c : k.columns)
      oBrowse.field(c.heading, c.field).width(c.width).protect([&lEdit] { return lEdit; });

    auto& oToolBar = dlg.toolbar(16, 1).parent(oTabPage).size(78, 2).buttonSize(13, 2);
    oToolBar.button("&Upis").tooltip("Dozvoli upis podataka").pointer(51).action([&] {
      lEdit = false;
      dlg.refresh();
      gui::setAppFocus(oBrowse);
      C_PORUKA("Sa kursorom izaberi polje,\rpa sa (Enter) upis u polje", "UPIS DOZVOLJEN");
      TON_PORUKE();
      // The current cell opens for editing once this action has returned.
      gui::postKey(oBrowse, gui::key::Enter);
    });
    auto rowAction = [&](int (*routine)(const std::string&)) {
      return [&, routine] {
        routine(broj_kartona);
        dlg.refresh();
        gui::setAppFocus(oBrowse);
        toolTone();
      };
    };
    oToolBar.button("&Dodaj").tooltip(k.addTip).pointer(51).action(rowAction(k.add));
    oToolBar.button("&Briši").tooltip(k.deleteTip).pointer(51).action(rowAction(k.del));
    oToolBar.space().space();
    card::helpButton(oToolBar.button("").size(6.5, 2), k.help);
    card::exitButton(oToolBar.button("").size(6.5, 2), dlg).tooltip("Izlaz (Esc)").action([&dlg] {
      dlg.closeKeepingChanges();
      toolTone();
    });
    // The close box keeps what is being typed in a cell, as the exit button does.
    dlg.onCloseBox([&dlg] { dlg.closeKeepingChanges(); });
    dlg.firstFocus(oBrowse);

    db::select("VIVUZ");
    dlg.read();
  }
  // Everything on disk, then the rows go back into the master while the hunter is still held.
  db::commitAll();
  k.save();
  card::release(*held);
}

}  // namespace vivuz::hunters
