#include "shell/meni.h"

#include <filesystem>

#include "branches/register.h"
#include "data/tables.h"
#include "hunters/register.h"
#include "maintenance/maintenance.h"
#include "platform/base/files.h"
#include "platform/base/services.h"
#include "platform/gui/kit.h"
#include "platform/maker/location.h"
#include "platform/maker/maker.h"
#include "reports/reports.h"
#include "shell/izlaz.h"
#include "startup/startup.h"
#include "ui/help.h"
#include "ui/informacije.h"
#include "users/login.h"

namespace vivuz {

namespace {

#ifdef VIVUZ_TEST_HOOKS
std::function<bool(const std::string&)>& routineHook() {
  static std::function<bool(const std::string&)> hook;
  return hook;
}
#endif

// Runs the routine a menu item reaches; its result is not used.
void reach(const std::string& name, const std::function<void()>& routine) {
#ifdef VIVUZ_TEST_HOOKS
  if (routineHook() && routineHook()(name)) return;
#else
  (void)name;
#endif
  routine();
}

// A PDF manual of the HLP folder, opened with the desktop's program for PDF files.
void DC_SpawnUrl(const std::string& file) {
  std::filesystem::path wanted(file);
  std::filesystem::path found = resolveNoCase(resolveNoCase(wanted.parent_path()) / wanted.filename());
  std::error_code ec;
  if (!std::filesystem::is_regular_file(found, ec)) {
    C_GRESKA(file, "NEMA FAJLA:");
    return;
  }
  if (!services().openDocument(found.string())) C_GRESKA(found.string(), "NIJE OTVOREN FAJL:");
}

void manual(gui::SubMenu& entry, const std::string& caption, const std::string& name) {
  entry.item(caption, [name] {
    const std::string file = (std::filesystem::path(GDE_EXE()) / "HLP" / name).string();
    reach("DC_SpawnUrl(" + file + ")", [file] { DC_SpawnUrl(file); });
  });
}

}  // namespace

#ifdef VIVUZ_TEST_HOOKS
void setMenuRoutineHook(std::function<bool(const std::string&)> hook) { routineHook() = std::move(hook); }
#endif

void GLAVNI_MENI_BAR(gui::Dialog& dlg) {
  gui::MenuBar& oMenuBar = dlg.menuBar();

  lads = APLIKACIJA == "ADS";
  gui::SubMenu& oMenu_ADS = oMenuBar.subMenu(lads ? "ADS" : "LOC");
  oMenu_ADS
      .item(" Rad sa ADS serverom",
            [&dlg] {
              reach("ADS_SERVER", ADS_SERVER);
              gui::setAppFocus(dlg);
            })
      .enabled(gui::Condition([] { return lads; }));
  oMenu_ADS
      .item(" Rad bez ADS servera",
            [&dlg] {
              reach("LOC_SERVER", LOC_SERVER);
              gui::setAppFocus(dlg);
            })
      .enabled(gui::Condition([] { return !lads; }));
  oMenu_ADS.separator();
  oMenu_ADS.item(" Kraj", [&dlg] { dlg.closeKeepingChanges(); });

  gui::SubMenu& oMenu_FIRMA = oMenuBar.subMenu("~Opcije");
  oMenu_FIRMA.item("~Oznake firme kartica", [&dlg] {
    reach("XZ_KEDIT", XZ_KEDIT);
    dlg.refresh();
  });
  oMenu_FIRMA.separator();
  oMenu_FIRMA.item("Promena poslovne godine", [&dlg] {
    // Every step runs whatever the one before it did; the program ends in any case. A year
    // folder that could not be taken into use has been reported as the end of the work: no
    // table is checked then.
    reach("PROMENI_GODINU", [] { PROMENI_GODINU(); });
    if (!dataLocation().usable()) {
      dlg.closeKeepingChanges();
      return;
    }
    VIVUZ_BAZA_PODATAKA();
    dlg.refresh();
    C_PORUKA("RESTARTUJ PROGRAM");
    dlg.closeKeepingChanges();
  });
  oMenu_FIRMA.separator();
  oMenu_FIRMA.item("Gde se arhiviraju podaci", [] { reach("CFG_ZIPDRAJV_CHECKBOX", CFG_ZIPDRAJV_CHECKBOX); });
  oMenu_FIRMA.item("Čime se pregledaju podaci", [] { reach("CFG_EDITOR_CHECKBOX", CFG_EDITOR_CHECKBOX); });
  oMenu_FIRMA.separator();

  gui::SubMenu& oMenu_1 = oMenuBar.subMenu("VIVUZ");
  manual(oMenu_1, "Evidencije u lovačkom društvu", "VIVUZ.pdf");
  oMenu_1.separator();
  oMenu_1.item("Registar Podružnica", [] { reach("VIVUZ_SPISAK_PODRUZNICA", [] { VIVUZ_SPISAK_PODRUZNICA(); }); });
  oMenu_1.separator();
  oMenu_1.item("Registar Lovaca", [] { reach("VIVUZ_SPISAK_LOVACA", [] { VIVUZ_SPISAK_LOVACA(); }); });
  oMenu_1.separator();
  oMenu_1.item("Spiskovi po podružnicama", [] { reach("VIVUZ_LISTA_PODRUZNICA", [] { VIVUZ_LISTA_PODRUZNICA(); }); });
  oMenu_1.separator();
  oMenu_1.item("Uplaćena godišnja članarina", [] {
    reach("VIVUZ_LISTA_PODRUZNICA_PLACANJE(.T.)", [] { VIVUZ_LISTA_PODRUZNICA_PLACANJE(true); });
  });
  oMenu_1.separator();
  oMenu_1.item("Dužnici godišnje članarine", [] {
    reach("VIVUZ_LISTA_PODRUZNICA_PLACANJE(.F.)", [] { VIVUZ_LISTA_PODRUZNICA_PLACANJE(false); });
  });
  oMenu_1.separator();
  oMenu_1.item("Evidencija Članarine", [] { reach("VIVUZ_FINANSIJSKI_IZVESTAJ", [] { VIVUZ_FINANSIJSKI_IZVESTAJ(); }); });
  oMenu_1.separator();
  oMenu_1.item("Uputstvo za rad", [] { reach("VIVUZ_HLP", VIVUZ_HLP); });
  oMenu_1.separator();

  gui::SubMenu& oMenu_2 = oMenuBar.subMenu("ODSTREL");
  manual(oMenu_2, "Divljač i Plan odstrela", "VIVUZ-registar-divljaci-plan-odstrela.pdf");
  oMenu_2.separator();
  oMenu_2.item("Uputstvo za rad", [] { reach("ODSTREL_HLP", ODSTREL_HLP); });
  oMenu_2.separator();

  gui::SubMenu& oMenu_5 = oMenuBar.subMenu("~PDF dokumenta");
  oMenu_5.item("PDF dokumenta", [] { reach("PDF_DOKUMENTA", PDF_DOKUMENTA); });
  oMenu_5.separator();

  gui::SubMenu& oMenu_0 = oMenuBar.subMenu("~Baza podataka");
  oMenu_0.item("~Rekonstrukcija ® baze podataka", [] { reach("REKONSTRUKCIJA", [] { REKONSTRUKCIJA(); }); });
  oMenu_0.separator();
  oMenu_0.item("~Održavanje baze podataka", [&dlg] {
    reach("ODRZAVANJE", ODRZAVANJE);
    // The maintenance window can switch the business year: the band names the year in use. A
    // year folder that could not be taken into use ends the program, as its box said.
    if (!dataLocation().usable()) {
      dlg.closeKeepingChanges();
      return;
    }
    dlg.refresh();
  });
  oMenu_0.separator();
  oMenu_0.item("~Arhiviranje baze podataka", [] { reach("ARHIVIRANJE", ARHIVIRANJE); });
  oMenu_0.separator();
  oMenu_0.item("~Zipovanje baze podataka", [] { reach("ZIPOVANJE", ZIPOVANJE); });
  oMenu_0.separator();
  oMenu_0.item("Prelaz iz godine u godinu", [&dlg] {
    reach("PRELAZ_IZ_GODINE_U_GODINU", PRELAZ_IZ_GODINE_U_GODINU);
    dlg.refresh();
  });
  oMenu_0.separator();
  oMenu_0.item("Lokacija baze podataka", [] {
    reach("LOKACIJA_PROGRAMA_DATABASE", [] { LOKACIJA_PROGRAMA_DATABASE(APLIKACIJA); });
  });
  oMenu_0.separator();

  // "Opcije" has Alt+O: this entry takes the letter after it, so that each key opens one menu.
  gui::SubMenu& oMenu_OVLASCENJA = oMenuBar.subMenu("O~vlašćenja");
  oMenu_OVLASCENJA.item("Password Menadžer", [&dlg] {
    bool present = true;
    reach("XPASSWORD_MANAGER", [&present] { present = XPASSWORD_MANAGER(); });
    // Without the password program the program ends at once, without the exit question.
    if (!present) dlg.closeKeepingChanges();
  });
  oMenu_OVLASCENJA.separator();

  gui::SubMenu& oMenu_HELP = oMenuBar.subMenu("~Help");
  oMenu_HELP.item("~Generalni Help", [] { reach("HELPSHOW(VIVUZ.HTML)", [] { HELPSHOW("VIVUZ.HTML"); }); });
  oMenu_HELP.separator();
  oMenu_HELP.item("~Program", [] { reach("XZ_PROGRAM1", [] { XZ_PROGRAM1(naziv_dokumenta); }); });
  oMenu_HELP.item("~Autor", [] { reach("XZ_AUTOR1", XZ_AUTOR1); });
  oMenu_HELP.separator();

  oMenuBar.subMenu("~Kraj").action([&dlg] { EXIT_OK(dlg); });
}

}  // namespace vivuz
