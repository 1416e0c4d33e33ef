/*
 * Runs ZERI_START first, then shows the main window and stays in Qt's event loop until that ends.
 */
#include "ui/glavni_meni.h"

#include <QApplication>
#include <QMainWindow>

#include "startup/startup.h"

namespace vivuz {

void GLAVNI_MENI(const std::vector<std::string>&) {
  ZERI_START();
  QMainWindow w;
  w.setWindowTitle(QString::fromStdString(APLIKACIJA + " " + EXEnaziv));
  w.resize(800, 600);
  w.show();
  QApplication::exec();
}

}  // namespace vivuz
