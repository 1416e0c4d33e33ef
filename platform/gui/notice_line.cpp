// The table engine's notices in the separate programs (see notice_line.h).
#include "platform/gui/notice_line.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <iostream>

#include "platform/gui/dialog_rows.h"

namespace vivuz::gui {

// The message line in a frameless scroll area the window's background shows through. The area
// asks for the height of the whole text at the width the window gives it, up to what two
// thirds of the screen's height leave beside the rest of the window; the window's layout grows
// the window to that, and gives the room back when the text gets shorter. The window's layout
// never sees the label's own height for a width, which a window does not follow once shown.
class NoticeArea : public QScrollArea {
 public:
  NoticeArea(QWidget* owner, QLabel* label) : QScrollArea(owner), label_(label) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setWidget(label);
    label->setAutoFillBackground(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setFocusPolicy(Qt::NoFocus);
  }

  // Takes the height the text needs now.
  void fit() {
    QWidget* window = this->window();
    QScreen* screen = windowScreen();
    const int across = std::max(roomAcross(), 1);
    const int widest = label_->minimumSizeHint().width();  // its widest word
    const bool wide = widest > across;
    int needs = label_->heightForWidth(wide ? widest : across);
    if (needs < 0) needs = label_->sizeHint().height();  // no text yet: a line's room
    if (wide) needs += horizontalScrollBar()->sizeHint().height();
    // The rest of the window, its frame with it.
    const int rest = window->minimumSizeHint().height() - minimumHeight() + window->frameGeometry().height() -
                     window->height();
    const int most =
        std::max(screen->availableGeometry().height() * 2 / 3 - rest, 3 * label_->fontMetrics().lineSpacing());
    const int height = std::min(needs, most);
    // Scrolling, the line takes the focus with Tab, for the keys to scroll it.
    setFocusPolicy(wide || needs > most ? Qt::StrongFocus : Qt::NoFocus);
    const int was = minimumHeight();
    if (height == was) return;
    setMinimumHeight(height);
    updateGeometry();
    if (window->layout()) window->layout()->activate();  // a taller line makes the window taller
    if (!window->isVisible()) return;
    if (height < was) window->resize(window->width(), window->height() - (was - height));
    // The window grown stays on the screen.
    const QRect free = screen->availableGeometry(), frame = window->frameGeometry();
    if (frame.bottom() > free.bottom())
      window->move(frame.left(), std::max(free.top(), frame.top() - (frame.bottom() - free.bottom())));
  }

  QSize sizeHint() const override {
    return {std::min(label_->sizeHint().width(), windowScreen()->availableGeometry().width() * 2 / 3), minimumHeight()};
  }
  QSize minimumSizeHint() const override { return {QScrollArea::minimumSizeHint().width(), minimumHeight()}; }

 protected:
  void resizeEvent(QResizeEvent* e) override {
    QScrollArea::resizeEvent(e);
    // Laid out anew at another width (the window shown, or resized): the height is taken once
    // the window's layout is done.
    if (e->size().width() == e->oldSize().width() || refit_) return;
    refit_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
          refit_ = false;
          fit();
        },
        Qt::QueuedConnection);
  }

 private:
  // The width the window gives the line: before the window is shown, the one it will give.
  int roomAcross() const {
    if (isVisible()) return width();
    QWidget* window = this->window();
    const QMargins m = window->layout() ? window->layout()->contentsMargins() : QMargins();
    return std::max(window->minimumWidth(), window->sizeHint().width()) - m.left() - m.right();
  }

  // The screen the window is on (the first one before it is shown).
  QScreen* windowScreen() const {
    QScreen* on = window()->screen();
    return on ? on : QGuiApplication::primaryScreen();
  }

  QLabel* label_;
  bool refit_ = false;
};

NoticesToStderr::NoticesToStderr()
    : sink_([](const db::Notice& n) { std::cerr << n.title << ": " << n.message << "\n"; }) {}

NoticeLine::NoticeLine(QWidget* owner, QBoxLayout* layout) : line_(messageLine(owner)) {
  line_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  area_ = new NoticeArea(owner, line_);
  layout->addWidget(area_);
  area_->fit();
}

db::ScopedNoticeSink NoticeLine::listen() {
  return db::ScopedNoticeSink([this](const db::Notice& n) {
    told_.push_back(n.title + ": " + n.message);
    show();
  });
}

void NoticeLine::say(const std::string& text) {
  said_ = text;
  show();
}

void NoticeLine::clear() {
  said_.clear();
  told_.clear();
  show();
}

bool NoticeLine::mayClose(const std::string& done, QPushButton* ok) {
  if (told_.empty()) return true;
  waiting_ = true;
  ok->setText("Zatvori");
  say(done);
  return false;
}

void NoticeLine::show() {
  std::string text = said_;
  for (const std::string& t : told_) text += (text.empty() ? "" : "\n") + t;
  line_->setText(QString::fromStdString(text));
  area_->fit();
}

}  // namespace vivuz::gui
