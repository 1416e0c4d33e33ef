// The compression program: q_zip FOLDER [ARCHIVE], run by the main program with the data
// folder as its one argument (see window.h).
#include <QApplication>

#include <string>
#include <vector>

#include "platform/gui/qt_translation.h"
#include "programs/q_zip/window.h"

int main(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  // Only the run with a window needs the desktop.
  if (args.size() != 1) return qzip::runZipProgram(args, {});
  QApplication app(argc, argv);
  vivuz::gui::installSerbianQtTranslation();
  QApplication::setApplicationName("Q_ZIP");
  return qzip::runZipProgram(args, qzip::desktopSaveAs(nullptr));
}
