// The message a refused key or value shows in its window: whole, under its field, until the
// next key or until the field is left; and the way back into a field that holds the user.
#include <QEvent>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>

#include "platform/base/services.h"
#include "platform/gui/fields.h"
#include "platform/gui/kit_internal.h"

namespace vivuz::gui {

namespace {

constexpr const char* kMessageName = "vivuzRefusal";
constexpr const char* kWatched = "vivuzRefusalWatched";
constexpr int kMargin = 4;
constexpr int kNarrowest = 120;  // pixels a wrapped message is never narrower than

// The message of a window, and the field it speaks of.
class Message : public QLabel {
 public:
  explicit Message(QWidget* win) : QLabel(win) {
    setObjectName(kMessageName);
    setTextFormat(Qt::PlainText);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setMargin(3);
    setAutoFillBackground(true);
    // Never in the way of a click on what lies under it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::ToolTipBase));
    pal.setColor(QPalette::WindowText, QColor(160, 0, 0));
    setPalette(pal);
  }
  QPointer<QWidget> field;
};

Message* messageOf(const QWidget* window) {
  // Only a Message is given that name.
  return window ? static_cast<Message*>(window->findChild<QLabel*>(kMessageName, Qt::FindDirectChildrenOnly)) : nullptr;
}

// Takes the message away when its field is left for another part of the window, or goes.
class FieldWatch : public QObject {
 public:
  explicit FieldWatch(QWidget* field) : QObject(field), field_(field) {
    field->installEventFilter(this);
    field->setProperty(kWatched, true);
  }

 protected:
  bool eventFilter(QObject*, QEvent* ev) override {
    if (ev->type() != QEvent::FocusOut) return false;
    const auto reason = static_cast<QFocusEvent*>(ev)->reason();
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) return false;
    Message* m = messageOf(field_->window());
    if (m && m->field == field_) dropRefusal(field_->window());
    return false;
  }

 private:
  QWidget* field_;
};

void watch(QWidget* field) {
  if (field->property(kWatched).toBool()) return;
  new FieldWatch(field);
}

// The message under its field, wrapped to the window's width; the window grows where it has
// no room below the field.
void place(Message* m, QWidget* at, QWidget* win) {
  m->setWordWrap(false);
  QSize size = m->sizeHint();
  auto* dw = qobject_cast<DialogWindow*>(win);
  const int width = dw ? dw->roomWidth() : win->width();
  const int room = std::max(kNarrowest, width - 2 * kMargin);
  if (size.width() > room) {
    m->setWordWrap(true);
    size = QSize(room, m->heightForWidth(room));
  }
  m->resize(size);
  QPoint p = at->mapTo(win, QPoint(0, at->height() + 1));
  p.setX(std::clamp(p.x(), kMargin, std::max(kMargin, width - size.width() - kMargin)));
  const QRect want(p, size);
  if (dw) dw->makeRoomFor(want.adjusted(0, 0, kMargin, kMargin));
  m->move(p);
}

// Brings to front the tab pages that hold a widget.
void bringToFront(QWidget* w) {
  for (QWidget* page = w; page && !page->isWindow(); page = page->parentWidget()) {
    auto* stack = qobject_cast<QStackedWidget*>(page->parentWidget());
    auto* tabs = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
    if (tabs && tabs->currentWidget() != page) tabs->setCurrentWidget(page);
  }
}

}  // namespace

void refuse(QWidget* at, const std::string& message) {
  TON_GRESKE();
  if (!at) return;
  QWidget* win = at->window();
  Message* m = messageOf(win);
  if (!m) m = new Message(win);
  m->field = at;
  watch(at);
  m->setText(qs(message));
  place(m, at, win);
  m->show();
  m->raise();
}

void dropRefusal(QWidget* window) {
  Message* m = messageOf(window);
  if (!m || m->isHidden()) return;
  m->hide();
  m->field = nullptr;
  if (auto* dw = qobject_cast<DialogWindow*>(window)) dw->giveRoomBack();
}

void backInto(QLineEdit* edit) {
  QPointer<QLineEdit> e = edit;
  QTimer::singleShot(0, edit, [e] {
    if (!e) return;
    // The user sees the field that holds him, and its message under it; the page brought to
    // front may give the field the focus already.
    e->setProperty(kBackInField, true);
    bringToFront(e);
    e->setFocus(Qt::OtherFocusReason);
    e->setProperty(kBackInField, false);
    Message* m = messageOf(e->window());
    if (m && m->field == e && !m->isHidden()) place(m, e, e->window());
  });
}

std::string shownRefusal(const QWidget* window) {
  Message* m = messageOf(window);
  return m && !m->isHidden() ? us(m->text()) : std::string();
}

}  // namespace vivuz::gui
