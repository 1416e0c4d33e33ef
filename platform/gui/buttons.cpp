// Push buttons and toolbars: captions with access letters, pictures by number, actions, and a
// button that grows to show its whole caption.
#include "platform/gui/buttons.h"

#include <QFrame>
#include <QPushButton>
#include <QStyle>

#include <algorithm>

#include "platform/gui/kit_internal.h"
#include "platform/gui/pictures.h"

namespace vivuz::gui {

// ---- PushButton ----

PushButton& PushButton::caption(std::string text) {
  caption_ = std::move(text);
  captionFn_ = nullptr;
  return *this;
}

PushButton& PushButton::caption(TextFn fn) {
  captionFn_ = std::move(fn);
  return *this;
}

PushButton& PushButton::picture(int number) {
  picture_ = number;
  return *this;
}

PushButton& PushButton::action(Action fn) {
  action_ = std::move(fn);
  return *this;
}

std::string PushButton::captionNow() const { return captionFn_ ? captionFn_() : caption_; }
std::string PushButton::text() const {
  // What the button shows now (a caption callback is evaluated at refresh, not here).
  if (auto* b = qobject_cast<QPushButton*>(widget_.data())) {
    QString t = b->text(), out;
    for (int i = 0; i < t.size(); ++i) {
      if (t[i] == '&' && i + 1 < t.size()) {
        if (t[i + 1] == '&') out += '&';
        ++i;
        if (t[i] != '&') out += t[i];
        continue;
      }
      out += t[i];
    }
    return us(out);
  }
  return plainCaption(captionNow());
}
char32_t PushButton::accessKey() const { return accessLetter(captionNow()); }

QWidget* PushButton::create(QWidget* parent, Layout&) {
  auto* b = new QPushButton(parent);
  b->setAutoDefault(false);
  b->setDefault(false);
  b->setText(qtCaption(captionNow()));
  b->setShortcut(QKeySequence());  // the kit presses it (Alt + access letter), not Qt
  if (picture_) b->setIcon(pictureIcon(picture_));
  QObject::connect(b, &QPushButton::clicked, b, [this] {
    if (action_) action_();
  });
  widget_ = b;
  return b;
}

namespace {
// The picture of a button of that size: the picture's own size, never more than the button
// leaves inside its frame.
QSize iconSizeFor(int picture, QSize button) {
  QSize room = button - QSize(8, 8);
  if (!room.isValid() || room.isEmpty()) room = QSize(16, 16);
  return gui::picture(picture).size().boundedTo(room).expandedTo(QSize(8, 8));
}
}  // namespace

void PushButton::afterPlace() {
  auto* b = qobject_cast<QPushButton*>(widget_.data());
  if (!b || !picture_) return;
  b->setIconSize(iconSizeFor(picture_, b->size()));
}

QRect PushButton::fitted(QRect r, const Layout&) const {
  // A caption shows whole, beside its picture: the button grows to the right where its size
  // leaves too little room. Buttons of a toolbar keep the toolbar's places.
  auto* b = qobject_cast<QPushButton*>(widget_.data());
  if (!b || dynamic_cast<const Toolbar*>(parent_)) return r;
  QString t = b->text();
  t.replace("&&", "\x01").remove('&').replace("\x01", "&");
  if (t.isEmpty()) return r;
  QFontMetrics fm(b->font());
  int need = 0;
  for (const QString& line : t.split('\n')) need = std::max(need, fm.horizontalAdvance(line));
  if (picture_) need += iconSizeFor(picture_, r.size()).width() + 4;
  const QStyle* st = b->style();
  need += st->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b) + 2 * st->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b) + 4;
  if (r.width() < need) r.setWidth(need);
  return r;
}

QSize PushButton::naturalSize(const Layout& lay) const {
  if (picture_) {
    QSize p = gui::picture(picture_).size();
    return (p.isValid() ? p : QSize(32, 32)) + QSize(8, 8);
  }
  QFontMetrics fm(effectiveFont(lay));
  QString t = qtCaption(captionNow());
  t.remove('&');
  QRect r = fm.boundingRect(QRect(0, 0, 10000, 10000), 0, t);
  return QSize(r.width() + 16, std::max(lay.py(1.5), r.height() + 10));
}

bool PushButton::press() {
  auto* b = qobject_cast<QPushButton*>(widget_.data());
  if (!b || !isEnabled() || !isShown()) return false;
  b->click();
  return true;
}

void PushButton::refresh() {
  Element::refresh();
  if (captionFn_)
    if (auto* b = qobject_cast<QPushButton*>(widget_.data())) {
      b->setText(qtCaption(captionFn_()));
      b->setShortcut(QKeySequence());
    }
}

// ---- Toolbar ----

PushButton& Toolbar::button(std::string caption) {
  auto& b = dialog().adopt(std::unique_ptr<PushButton>(new PushButton(dialog())));
  b.caption(std::move(caption));
  b.parent(*this);
  slots_.push_back({&b, bw_});
  return b;
}

Toolbar& Toolbar::space(double width) {
  slots_.push_back({nullptr, width > 0 ? width : bw_});
  return *this;
}

QWidget* Toolbar::create(QWidget* parent, Layout&) {
  auto* f = new QFrame(parent);
  widget_ = f;
  return f;
}

}  // namespace vivuz::gui
