// Entry point: application set-up, database set-up, then the main procedure.
#include <QApplication>

#include <string>
#include <vector>

#include "platform/base/family.h"
#include "platform/base/services.h"
#include "platform/db/db.h"
#include "platform/gui/qt_printer.h"
#include "platform/gui/qt_services.h"
#include "platform/gui/qt_translation.h"
#include "platform/maker/location.h"
#include "platform/maker/maker.h"
#include "shell/start.h"
#include "startup/startup.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  vivuz::gui::installSerbianQtTranslation();
  vivuz::gui::QtServices windowed;
  vivuz::installServices(&windowed);
  vivuz::gui::QtPrinter printing;
  vivuz::installPrinter(&printing);
  // What the table engine has to tell the user beside a call's result is shown as an error box.
  vivuz::db::setNoticeSink([](const vivuz::db::Notice& n) { vivuz::C_GRESKA(n.message, n.title); });
  // A program folder named relative to where the program was started stays that folder after
  // the program moves into its data folder, for it and for the programs it starts.
  vivuz::pinProgramFolder();
  std::vector<std::string> args;
  for (int i = 1; i < argc && i <= 4; ++i) args.emplace_back(argv[i]);

  // A program folder that has never been used gets what a new installation needs.
  if (!vivuz::programFolderReady()) return 1;
  vivuz::CFG_PROCITAJ_PARAMETRE();
  if (!vivuz::APPSYS()) return 1;
  if (!vivuz::DBESYS()) return 1;
  return vivuz::MAIN(args);
}
