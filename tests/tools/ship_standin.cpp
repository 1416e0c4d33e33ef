// A stand-in for the program the ship check starts (tools/ship_start.sh), as the probe sees it:
// a main window of the program's title, shown maximised, that asks the exit question as it is
// closed and ends with status 0 when it is answered yes. VIVUZ_STANDIN_FAULT gives it a fault
// the check has to catch:
//
//   abort    the program aborts one second after its main window shows
//   dialog   half a second after it, a window nobody expects opens and waits for the user
//   stuck    such a window opens before the main window, which never shows
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <string>

namespace {

class MainWindow : public QWidget {
 protected:
  void closeEvent(QCloseEvent* e) override {
    const auto answer = QMessageBox::question(this, "Exit", "Izlaz iz programa", QMessageBox::Yes | QMessageBox::No,
                                              QMessageBox::Yes);
    if (answer == QMessageBox::Yes) e->accept();
    else e->ignore();
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const char* given = std::getenv("VIVUZ_STANDIN_FAULT");
  const std::string fault = given ? given : "";
  if (fault == "stuck") {
    QDialog dialog;
    dialog.setWindowTitle("Neočekivan prozor");
    dialog.exec();
  }
  MainWindow main;
  main.setWindowTitle("LOC | VIVUZ | v.1.0");
  main.showMaximized();
  if (fault == "abort") QTimer::singleShot(1000, [] { std::abort(); });
  if (fault == "dialog")
    QTimer::singleShot(500, &main, [&main] {
      QDialog dialog(&main);
      dialog.setWindowTitle("Neočekivan prozor");
      dialog.exec();
    });
  return app.exec();
}
