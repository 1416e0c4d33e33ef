// Entry point: application set-up, database set-up, then the main procedure.
#include <QApplication>

#include <string>
#include <vector>

#include "platform/gui/qt_printer.h"
#include "platform/gui/qt_services.h"
#include "platform/location.h"
#include "platform/maker.h"
#include "startup/startup.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  vivuz::gui::QtServices windowed;
  vivuz::installServices(&windowed);
  vivuz::gui::QtPrinter printing;
  vivuz::installPrinter(&printing);
  std::vector<std::string> args;
  for (int i = 1; i < argc && i <= 4; ++i) args.emplace_back(argv[i]);

  // A program folder that has never been used gets what a new installation needs.
  if (!vivuz::programFolderReady()) return 1;
  vivuz::CFG_PROCITAJ_PARAMETRE();
  if (!vivuz::APPSYS()) return 1;
  if (!vivuz::DBESYS()) return 1;
  return vivuz::MAIN(args);
}
