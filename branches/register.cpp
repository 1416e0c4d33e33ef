// The branches register window: the browse of PODSEK.DBF in record order with the colour marks
// of the number and name cells, the count, and the toolbar of the card, the guide and the exit.
#include "branches/register.h"

#include <algorithm>
#include <memory>

#include "hunters/register.h"
#include "platform/base/numbers.h"
#include "platform/base/services.h"
#include "platform/base/text.h"
#include "platform/db/db.h"
#include "platform/gui/browse.h"
#include "startup/startup.h"

namespace vivuz {
namespace {

constexpr const char* kAlias = "SIFARNIK";
constexpr const char* kTitle = "SPISAK PODRUZNICA";
constexpr int kBranches = 30;  // the most branches PODSEK.DBF holds

std::string sortTip(const std::string& heading) {
  return heading + ";Klik na desni taster misa sortira kolonu;po opadajucem ili rastucem redosledu stavki";
}

std::unique_ptr<gui::Dialog> makeWindow(db::WorkArea& a) {
  auto window = std::make_unique<gui::Dialog>(kTitle);
  gui::Dialog& dlg = *window;
  dlg.icon(1).resizable().autoResize();
  dlg.onCreate([](gui::Dialog& d) { gui::setAppWindow(&d); });

  dlg.button(-0.5, 1).picture(201).size(6.9, 2.4);

  gui::Browse& oBrowse = dlg.browse(2, 1, a).font("12.Courier");
  auto bSortCol = [] { KOLONA_SORT(); };
  oBrowse.field("BROJ", "PODB_")
      .tooltip(sortTip("BROJ PODRUZNICE"))
      .color([&a] { return BSIFRABOJA(a.getC("FLAG_"), a.getC("ZNAK_")); })
      .onHeadingClick(bSortCol);
  oBrowse.field("NAZIV PODRUZNICE", "PODN_")
      .tooltip(sortTip("NAZIV PODRUZNICE"))
      .color([&a] { return branches::BNAZIVBOJA(a.getC("PODN_")); })
      .onHeadingClick(bSortCol);
  for (int k = 1; k <= 10; ++k) oBrowse.field("sekcija " + strZero(k, 2), "SE" + strZero(k, 2) + "_");

  auto refresh = [&dlg] { dlg.refresh(); };
  dlg.button(0, 1).picture(103).size(5, 2).action(refresh);
  dlg.button(0, 6).size(20, 2).caption([] { return "Ukupno Podružnica;" + BRARTIKALA(); }).action(refresh);

  // Tall enough for every branch the table holds, as far as the screen has room for the
  // window; never lower than its fourteen rows.
  const double top = 2, gap = 0.6, bar = 2, margin = 1;
  const double rows = std::clamp(oBrowse.heightFor(kBranches), 14.0, std::max(14.0, dlg.screenRows() - top - gap - bar - margin));
  oBrowse.size(81, rows);
  auto& oToolBar = dlg.toolbar(top + rows + gap, 1).size(78, bar);
  oToolBar.button("&Kartica")
      .font("8.Helv Bold")
      .tooltip("Upis podataka u karticu ")
      .pointer(51)
      .action([&dlg, &oBrowse] {
        VIVUZ_KARTICA_PODRUZNICE();
        dlg.refresh();
        gui::setAppFocus(oBrowse);
      });
  hunters::guideAndExit(dlg, oToolBar);
  dlg.firstFocus(oBrowse);
  return window;
}

}  // namespace

namespace branches {

gui::ColorPair BNAZIVBOJA(const std::string& naziv) {
  gui::ColorPair c{-3, 0};
  if (isBlank(naziv)) c = {3, 0};
  if (charLen(naziv) < 3) c = {-4, 0};
  return c;
}

}  // namespace branches

int KOLONA_SORT() {
  TON_GRESKE();
  return 0;
}

bool VIVUZ_SPISAK_PODRUZNICA() {
  const int before = db::selected();
  db::OpenOptions opt;
  opt.alias = kAlias;
  opt.mode = db::OpenMode::Shared;
  db::Result r = db::use("PODSEK.DBF", opt);
  if (!r) {
    // A table held elsewhere is the table-in-use notice; a missing or damaged one is named.
    if (r.status == db::Status::InUse) S_NET();
    else C_GRESKA(r.message, kTitle);
    db::select(before);
    return false;
  }
  db::WorkArea* a = db::current();
  // The kit's command window is not provided, so the key opens nothing.
  DC_DotHotKey(gui::key::F12);
  makeWindow(*a)->read();
  db::closeArea(kAlias);
  db::select(before);
  return true;
}

}  // namespace vivuz
