// Entry point: application set-up, database set-up, then the main procedure.
#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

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
  // A program folder named relative to where the program was started stays that folder after
  // the program moves into its data folder, for it and for the programs it starts.
  if (const char* home = std::getenv("VIVUZ_HOME"); home && *home && home[0] != '/') {
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(home, ec);
    if (!ec) ::setenv("VIVUZ_HOME", absolute.lexically_normal().c_str(), 1);
  }
  std::vector<std::string> args;
  for (int i = 1; i < argc && i <= 4; ++i) args.emplace_back(argv[i]);

  // A program folder that has never been used gets what a new installation needs.
  if (!vivuz::programFolderReady()) return 1;
  vivuz::CFG_PROCITAJ_PARAMETRE();
  if (!vivuz::APPSYS()) return 1;
  if (!vivuz::DBESYS()) return 1;
  return vivuz::MAIN(args);
}
