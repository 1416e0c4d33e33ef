// The password program: q_password MODE [PROGRAM], run by the main program from the program
// folder (see windows.h for the modes).
#include <QApplication>

#include <string>
#include <vector>

#include "platform/base/family.h"
#include "platform/gui/qt_translation.h"
#include "programs/q_password/windows.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  vivuz::gui::installSerbianQtTranslation();
  QApplication::setApplicationName("Q_PASSWORD");
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return qpassword::runPasswordProgram(args, vivuz::programFolder(), qpassword::Ui::windowed());
}
