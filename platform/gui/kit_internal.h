#pragma once
// Inner classes of the GUI kit: the Qt window behind a Dialog, its drawing area and the key
// router. Not for the windows' code.
#include <QDialog>
#include <QEventLoop>
#include <QPointer>
#include <QWidget>

#include <cmath>
#include <map>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/gui/kit.h"

namespace vivuz::gui {

// Placement of elements: text cells to pixels.
struct Layout {
  Dialog* dlg = nullptr;
  QFont font;
  QSize cell;
  int px(double cols) const { return static_cast<int>(std::lround(cols * cell.width())); }
  int py(double rows) const { return static_cast<int>(std::lround(rows * cell.height())); }
  // The element's rectangle in its parent's coordinates (before any shift of the content).
  QRect rectFor(const Element& e) const;
};

QSize cellFor(const QFont& font);
void applyColors(QWidget* w, ColorPair pair);

class DialogWindow : public QDialog {
  Q_OBJECT
 public:
  explicit DialogWindow(Dialog* owner);
  Dialog* owner() const { return owner_; }
  void detach() { owner_ = nullptr; }

 protected:
  void closeEvent(QCloseEvent* ev) override;
  void reject() override;

 private:
  Dialog* owner_;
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

// The typing rules of an entry for a table field of that type ('C', 'N', 'D', 'L' ...), length
// and decimals: a text no longer than its field; a number of digits, a minus sign and one
// decimal separator ("," or "."); a date in the mask "dd.mm.yyyy"; a logical T, F, Y, N or D.
void fieldRules(QLineEdit* edit, char type, int len, int dec);
// The value a text typed into an entry for such a field stands for; nothing when it does not
// fit the field: a text longer than the field or with a character code page 1250 cannot hold,
// a number that is no number, has more decimals or more digits than the field holds, a date
// that does not exist. A blank number is 0, a blank date the empty date.
std::optional<db::Value> fieldValue(char type, int len, int dec, std::string_view text);

// The kit's code of a key event (0 when it has none): Esc, Enter, F1..F12, Alt+letter.
int kitKeyCode(const QKeyEvent* ev);
// A key event for a kit code, as the keyboard would send it.
QKeyEvent* makeKeyEvent(int code, bool press = true);

}  // namespace vivuz::gui
