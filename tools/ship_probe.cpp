// The hand of tools/ship_check.sh: loaded into the shipped program (LD_PRELOAD) as it starts,
// it plays a user who waits for the main window, closes it with its close box and answers the
// exit question with its default button, and writes what it saw, a line each, to the file
// named by VIVUZ_PROBE_OUT:
//
//   main window: <title>      the main window is shown, maximised (the login is past)
//   box: <title> | <text>     a box opened (the probe presses its default button)
//
// The program itself is the shipped one, untouched: nothing of the probe is built into it.
// Built by ship_check.sh with g++ against the Qt the program uses.
#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string gOut;
std::string gTitle;  // how the main window's title begins

void note(const QString& line) {
  if (std::FILE* f = std::fopen(gOut.c_str(), "a")) {
    std::fprintf(f, "%s\n", line.toUtf8().constData());
    std::fclose(f);
  }
}

QSet<QWidget*>& seenBoxes() {
  static QSet<QWidget*> s;
  return s;
}

QPointer<QWidget>& mainWindow() {
  static QPointer<QWidget> w;
  return w;
}

// One look at the windows, ten times a second, from whichever event loop runs then.
void look() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (!w->isVisible()) continue;
    if (auto* box = qobject_cast<QMessageBox*>(w)) {
      if (seenBoxes().contains(box)) continue;
      seenBoxes().insert(box);
      note("box: " + box->windowTitle() + " | " + box->text().replace('\n', ' '));
      QAbstractButton* press = box->defaultButton();
      if (!press) press = box->escapeButton();
      if (press) QMetaObject::invokeMethod(press, "click", Qt::QueuedConnection);
      else QMetaObject::invokeMethod(box, "reject", Qt::QueuedConnection);
      continue;
    }
    if (!mainWindow() && w->isMaximized() && w->windowTitle().startsWith(QString::fromStdString(gTitle))) {
      mainWindow() = w;
      note("main window: " + w->windowTitle());
      // The user clicks the close box; the window asks before it ends the program.
      QMetaObject::invokeMethod(w, "close", Qt::QueuedConnection);
    }
  }
}

// Run as the program makes its application object. The programs it starts later run without
// the probe; those that start it (timeout, env) pass the probe on untouched.
void start() {
  ::unsetenv("LD_PRELOAD");
  auto* timer = new QTimer(QCoreApplication::instance());
  QObject::connect(timer, &QTimer::timeout, &look);
  timer->start(100);
}

struct Loaded {
  Loaded() {
    const char* out = std::getenv("VIVUZ_PROBE_OUT");
    const char* title = std::getenv("VIVUZ_PROBE_TITLE");
    if (!out || !title) return;
    gOut = out;
    gTitle = title;
    qAddPreRoutine(start);
  }
} loaded;

}  // namespace
