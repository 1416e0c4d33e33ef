#pragma once
// Inner classes of the GUI kit: the Qt window behind a Dialog, its drawing area and the key
// router. Not for the windows' code, nor for the elements beside the kit (the browses), which
// need of their dialog only layout.h.
#include <QDialog>
#include <QEventLoop>
#include <QPointer>
#include <QWidget>

#include <map>
#include <vector>

#include "platform/gui/layout.h"
#include "platform/gui/look.h"
#include "platform/gui/window.h"

namespace vivuz::gui {

class DialogWindow : public QDialog {
  Q_OBJECT
 public:
  explicit DialogWindow(Dialog* owner);
  Dialog* owner() const { return owner_; }
  void detach() { owner_ = nullptr; }
  // Grows the window, its elements staying where they are, until `r` (a rectangle of the
  // window) shows whole in it; giveRoomBack() brings it back to the size it had before.
  void makeRoomFor(const QRect& r);
  void giveRoomBack();
  // The window's width before it grew.
  int roomWidth() const { return grownFrom_.isValid() ? grownFrom_.width() : width(); }

 protected:
  void closeEvent(QCloseEvent* ev) override;
  void reject() override;

 private:
  void resizeTo(QSize s);
  Dialog* owner_;
  QSize grownFrom_;
};

class ContentArea : public QWidget {
 public:
  ContentArea(Dialog* owner, QWidget* parent) : QWidget(parent), owner_(owner) {}
  void setBackground(const QPixmap& p) { background_ = p; update(); }
  void detach() { owner_ = nullptr; }
  void setOwner(Dialog* d) { owner_ = d; }

 protected:
  void paintEvent(QPaintEvent* ev) override;
  void resizeEvent(QResizeEvent* ev) override;

 private:
  Dialog* owner_;
  QPixmap background_;
};

// Sends key presses inside kit windows to their Dialog first (hot keys, access letters, Enter
// in a get, Esc).
class KeyRouter : public QObject {
 public:
  static void install();

 protected:
  bool eventFilter(QObject* obj, QEvent* ev) override;
};

struct Dialog::Impl {
  QPointer<DialogWindow> win;
  QPointer<ContentArea> content;
  Layout lay;
  bool built = false;
  bool open = false;
  bool closing = false;
  bool layoutHeld = false;  // the window grew for a message: the elements stay where they are
  int result = kAborted;
  QEventLoop* loop = nullptr;
  QSize baseContent;
  // Every placed widget with its first geometry (for proportional resize and anchoring).
  struct Placed {
    QPointer<QWidget> w;
    QRect base;
    bool topLevel = false;
    bool anchorBottom = false;
  };
  std::vector<Placed> placed;
  QPointer<QWidget> lastFocus;
  std::map<const std::string*, QPointer<QObject>> radioGroups;  // QButtonGroup per variable
};

// While a window or a box is open, the wait window stands aside, so that it never covers what
// asks the user something; it comes back when the window closes, if it is still on.
class WaitAside {
 public:
  WaitAside();
  ~WaitAside();
  WaitAside(const WaitAside&) = delete;
  WaitAside& operator=(const WaitAside&) = delete;
};
// Whether the wait window is on the screen now.
bool waitVisible();

// The stack of open windows (window_stack.cpp): a window put on it as its read begins, taken
// off as it closes (the window below given the input again) or as it goes without closing.
void windowOpened(Dialog* d);
void windowClosed(Dialog* d);
void windowGone(Dialog* d);

// The kit's code of a key event (0 when it has none): Esc, Enter, F1..F12, Alt+letter.
int kitKeyCode(const QKeyEvent* ev);
// A key event for a kit code, as the keyboard would send it.
QKeyEvent* makeKeyEvent(int code, bool press = true);
// Whether a key event is one postKey() sent on the window's behalf, not one the user typed.
bool keyFromProgram(const QKeyEvent* ev);

}  // namespace vivuz::gui
