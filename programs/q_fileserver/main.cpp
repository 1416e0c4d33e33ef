// The data-location program: q_fileserver [FOLDER], run by the main program without arguments
// (see location.h).
#include <QApplication>

#include <string>
#include <vector>

#include "platform/gui/qt_translation.h"
#include "programs/q_fileserver/location.h"

int main(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  // Only the run with a window needs the desktop.
  if (!args.empty()) return qfileserver::runFileServerProgram(args, {});
  QApplication app(argc, argv);
  vivuz::gui::installSerbianQtTranslation();
  QApplication::setApplicationName("Q_FILESERVER");
  return qfileserver::runFileServerProgram(args, qfileserver::desktopFolderChooser(nullptr));
}
