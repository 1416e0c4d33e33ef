// The hand of tools/ship_start.sh: loaded into the shipped program (LD_PRELOAD) as it starts,
// it plays a user who waits for the main window, lets the program settle, closes the window
// with its close box and answers the exit question with its default button, and writes what it
// saw, a line each, to the file named by VIVUZ_PROBE_OUT:
//
//   main window: <title>          the main window is shown, maximised (the login is past)
//   idle: <ms> ms                 nothing has happened in the program for that long: the probe
//                                 clicks the close box
//   box: <title> | <text>         the exit question (the probe presses its default button)
//   quiet window: <title> <text>  a window that takes no input (the wait window), let be
//   unexpected window: <title>[ | <text>]
//                                 any other window, a box before the close among them: the
//                                 probe ends the program at once with status 3
//   never idle: <ms> ms           the program never stood still that long: ended, status 4
//   not ended: <ms> ms            the program runs on after the exit question: ended, status 5
//
// "Nothing has happened" means that no event but a timer's or a repaint reached any object of
// the program. VIVUZ_PROBE_TITLE is how the main window's title begins; VIVUZ_PROBE_IDLE_MS how
// long the program must be idle before the close (3000 unless given). The program itself is
// the shipped one, untouched: nothing of the probe is built into it.
#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct Probe {
  std::string out;
  QString title;  // how the main window's title begins
  qint64 idleMs = 3000;
  qint64 busyLimitMs = 30000;  // the longest the program may go on without standing still
  qint64 endLimitMs = 20000;   // the longest it may run on after the exit question
  QElapsedTimer clock;
  qint64 lastActivity = 0;
  qint64 mainAt = -1;   // when the main window was seen maximised
  qint64 closedAt = -1; // when its close box was clicked
  QPointer<QWidget> mainWindow;
  QPointer<QWidget> exitBox;
};

Probe& probe() {
  static Probe p;
  return p;
}

void note(const QString& line) {
  if (std::FILE* f = std::fopen(probe().out.c_str(), "a")) {
    std::fprintf(f, "%s\n", line.toUtf8().constData());
    std::fclose(f);
  }
}

[[noreturn]] void endProgram(const QString& line, int status) {
  note(line);
  std::_Exit(status);
}

// A window that asks nothing of the user: shown without taking the input, or a tooltip.
bool quiet(const QWidget* w) {
  return w->testAttribute(Qt::WA_ShowWithoutActivating) || w->windowType() == Qt::ToolTip ||
         w->windowType() == Qt::SplashScreen;
}

QString labels(const QWidget* w) {
  QString text;
  for (const QLabel* l : w->findChildren<QLabel*>()) text += " " + l->text().replace('\n', ' ');
  return text;
}

// A window shown: the main window, the exit question after the close, a quiet window, or
// a window nobody expects.
void shown(QWidget* w) {
  Probe& p = probe();
  if (w == p.mainWindow || quiet(w)) {
    if (quiet(w)) note("quiet window: " + w->windowTitle() + labels(w));
    return;
  }
  auto* box = qobject_cast<QMessageBox*>(w);
  if (!p.mainWindow && !box && w->windowTitle().startsWith(p.title)) {
    p.mainWindow = w;
    return;
  }
  if (box && p.closedAt >= 0 && !p.exitBox) {
    p.exitBox = box;
    note("box: " + box->windowTitle() + " | " + box->text().replace('\n', ' '));
    QAbstractButton* press = box->defaultButton();
    if (!press) press = box->escapeButton();
    if (press) QMetaObject::invokeMethod(press, "click", Qt::QueuedConnection);
    else QMetaObject::invokeMethod(box, "reject", Qt::QueuedConnection);
    return;
  }
  endProgram("unexpected window: " + w->windowTitle() + (box ? " | " + box->text().replace('\n', ' ') : QString()), 3);
}

// Sees every event of the program: windows as they are shown, and whether anything happens.
class Watch : public QObject {
 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    switch (e->type()) {
      case QEvent::Timer:
      case QEvent::Paint:
      case QEvent::UpdateRequest:
      case QEvent::UpdateLater: break;
      default: probe().lastActivity = probe().clock.elapsed(); break;
    }
    if (e->type() == QEvent::Show && o->isWidgetType() && static_cast<QWidget*>(o)->isWindow())
      shown(static_cast<QWidget*>(o));
    return false;
  }
};

// Ten times a second: the main window maximised, the program idle, then the close box.
void tick() {
  Probe& p = probe();
  const qint64 now = p.clock.elapsed();
  if (p.closedAt >= 0) {
    if (now - p.closedAt > p.endLimitMs) endProgram("not ended: " + QString::number(now - p.closedAt) + " ms", 5);
    return;
  }
  if (p.mainAt < 0) {
    if (!p.mainWindow || !p.mainWindow->isVisible() || !p.mainWindow->isMaximized()) return;
    p.mainAt = now;
    note("main window: " + p.mainWindow->windowTitle());
  }
  const qint64 still = now - std::max(p.lastActivity, p.mainAt);
  if (still >= p.idleMs) {
    note("idle: " + QString::number(still) + " ms");
    p.closedAt = now;
    // The user clicks the close box; the window asks before it ends the program.
    QMetaObject::invokeMethod(p.mainWindow, "close", Qt::QueuedConnection);
  } else if (now - p.mainAt > p.busyLimitMs) {
    endProgram("never idle: " + QString::number(p.idleMs) + " ms", 4);
  }
}

// Run as the program makes its application object. The programs it starts later run without
// the probe; those that start it (timeout, env) pass the probe on untouched.
void start() {
  ::unsetenv("LD_PRELOAD");
  Probe& p = probe();
  p.clock.start();
  QCoreApplication::instance()->installEventFilter(new Watch);
  auto* timer = new QTimer(QCoreApplication::instance());
  QObject::connect(timer, &QTimer::timeout, &tick);
  timer->start(100);
}

struct Loaded {
  Loaded() {
    const char* out = std::getenv("VIVUZ_PROBE_OUT");
    const char* title = std::getenv("VIVUZ_PROBE_TITLE");
    if (!out || !title) return;
    probe().out = out;
    probe().title = QString::fromUtf8(title);
    if (const char* idle = std::getenv("VIVUZ_PROBE_IDLE_MS")) probe().idleMs = std::atol(idle);
    qAddPreRoutine(start);
  }
} loaded;

}  // namespace
