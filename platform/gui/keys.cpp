// Keys and hot keys: the kit's key codes, the router that gives a window every key first, its
// hot keys and access letters, Enter and Esc, and keys typed ahead or posted.
#include "platform/gui/kit.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <algorithm>
#include <memory>

#include "platform/gui/fields.h"
#include "platform/gui/kit_internal.h"

namespace vivuz::gui {

int kitKeyCode(const QKeyEvent* ev) {
  int k = ev->key();
  if (k == Qt::Key_Escape) return key::Esc;
  if (k == Qt::Key_Return || k == Qt::Key_Enter) return key::Enter;
  if (k >= Qt::Key_F1 && k <= Qt::Key_F12) return key::F1 + (k - Qt::Key_F1);
  if (ev->modifiers() & Qt::AltModifier) {
    if (k >= Qt::Key_A && k <= Qt::Key_Z) return 'A' + (k - Qt::Key_A);
    QChar c(static_cast<char16_t>(k));
    if (k < 0x10000 && c.isLetter()) return c.toUpper().unicode();
  }
  // A punctuation character typed without Alt or Ctrl ("." "+" "-" "(" ...) is its own code.
  if (!(ev->modifiers() & (Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier))) {
    QString t = ev->text();
    if (t.size() == 1 && key::isPlainCharacter(t[0].unicode())) return t[0].unicode();
  }
  return 0;
}

namespace {

// A widget the user types text into: there a plain character is text, never a hot key.
bool takesTypedText(const QWidget* w) {
  if (auto* e = qobject_cast<const QLineEdit*>(w)) return !e->isReadOnly();
  if (auto* e = qobject_cast<const QPlainTextEdit*>(w)) return !e->isReadOnly();
  if (auto* e = qobject_cast<const QTextEdit*>(w)) return !e->isReadOnly();
  if (auto* c = qobject_cast<const QComboBox*>(w)) return c->isEditable();
  return qobject_cast<const QAbstractSpinBox*>(w) != nullptr;
}

// Takes every key press on its way and drops it.
class KeyDropper : public QObject {
 protected:
  bool eventFilter(QObject*, QEvent* ev) override {
    auto t = ev->type();
    return t == QEvent::KeyPress || t == QEvent::KeyRelease || t == QEvent::ShortcutOverride;
  }
};

}  // namespace

void clearTypeAhead() {
  if (!qApp) return;
  for (auto type : {QEvent::KeyPress, QEvent::KeyRelease, QEvent::ShortcutOverride})
    QCoreApplication::removePostedEvents(nullptr, type);
  // Keys the window system holds but has not delivered yet are delivered here, and dropped.
  KeyDropper dropper;
  qApp->installEventFilter(&dropper);
  QCoreApplication::processEvents();
  qApp->removeEventFilter(&dropper);
}

QKeyEvent* makeKeyEvent(int code, bool press) {
  auto type = press ? QEvent::KeyPress : QEvent::KeyRelease;
  if (code == key::Esc) return new QKeyEvent(type, Qt::Key_Escape, Qt::NoModifier, QString(QChar(27)));
  if (code == key::Enter) return new QKeyEvent(type, Qt::Key_Return, Qt::NoModifier, QString("\r"));
  if (code >= key::F1 && code <= key::F12)
    return new QKeyEvent(type, Qt::Key_F1 + (code - key::F1), Qt::NoModifier);
  if (code >= 'A' && code <= 'Z') return new QKeyEvent(type, Qt::Key_A + (code - 'A'), Qt::AltModifier);
  QChar c(static_cast<char16_t>(code));
  if (c.isLetter()) return new QKeyEvent(type, c.toUpper().unicode(), Qt::AltModifier);
  return new QKeyEvent(type, code, Qt::NoModifier, QString(c));
}

void KeyRouter::install() {
  static KeyRouter* router = nullptr;
  if (router || !qApp) return;
  router = new KeyRouter;
  router->setParent(qApp);
  qApp->installEventFilter(router);
}

bool KeyRouter::eventFilter(QObject* obj, QEvent* ev) {
  if (ev->type() != QEvent::KeyPress || !obj->isWidgetType()) return false;
  auto* w = static_cast<QWidget*>(obj);
  Dialog* d = Dialog::of(w);
  if (!d || !d->isOpen()) return false;
  // Only the first receiver: a key the focused widget does not take travels up to its
  // parents and would come here again.
  QWidget* win = w->window();
  QWidget* first = win->focusWidget() ? win->focusWidget() : win;
  if (w != first) return false;
  QWidget* modal = QApplication::activeModalWidget();
  if (modal && modal != win) return false;
  // A refusal's message stays until the next key.
  dropRefusal(win);
  return d->handleKey(w, static_cast<QKeyEvent*>(ev));
}

bool Dialog::dispatchKey(int code, QWidget* target) {
  if (!impl_->win) return false;
  if (!target) target = impl_->win->focusWidget() ? impl_->win->focusWidget() : impl_->win;
  return sendKey(target, code);
}

bool Dialog::handleKey(QWidget* target, QKeyEvent* ev) {
  int code = kitKeyCode(ev);
  // An editor open in a browse keeps its own Enter and Esc.
  for (QWidget* p = target ? target->parentWidget() : nullptr; p; p = p->parentWidget()) {
    if (auto* view = qobject_cast<QAbstractItemView*>(p)) {
      if (target != view->viewport()) {
        if (code == key::Esc || code == key::Enter) return false;
      }
      break;
    }
  }
  // In a field being typed in, a plain character is text.
  if (key::isPlainCharacter(code) && takesTypedText(target)) return false;
  if (!(ev->modifiers() & ~Qt::KeypadModifier) && stepKey(target, ev->key())) return true;
  // Tab and Shift+Tab leave a field only with a value it can hold, before the focus moves.
  if (ev->key() == Qt::Key_Tab || ev->key() == Qt::Key_Backtab)
    for (auto& e : elements_)
      if (auto* g = dynamic_cast<Get*>(e.get()); g && g->widget() == target) return !g->store();
  if (code && keyHandler_ && keyHandler_(code)) return true;
  if (code) {
    for (auto& e : elements_)
      if (e->hotKey_ == code && e->press()) return true;
    if (ev->modifiers() & Qt::AltModifier) {
      for (auto& e : elements_)
        if (e->accessKey() && static_cast<int>(e->accessKey()) == code && !dynamic_cast<SubMenu*>(e.get()) &&
            e->press())
          return true;
      for (auto& e : elements_)
        if (auto* s = dynamic_cast<SubMenu*>(e.get()))
          if (s->accessKey() && static_cast<int>(s->accessKey()) == code && s->press()) return true;
    }
  }
  if (code == key::Enter) {
    for (auto& e : elements_) {
      if (e->widget() != target) continue;
      // Enter in a get, or on a choice (which it does not change), goes on as Down does.
      if (dynamic_cast<Get*>(e.get()) || dynamic_cast<RadioButton*>(e.get())) {
        enterIn(*e);
        return true;
      }
      if (auto* b = dynamic_cast<PushButton*>(e.get())) return b->press();
    }
    return false;
  }
  if (code == key::Esc) {
    if (escAborts_) abort();
    return true;
  }
  return false;
}

// ---- Up and Down between the fields of a window; Left and Right in a choice. ----

namespace {
bool isStop(Element* e) {
  QWidget* w = e->widget();
  if (!w || !w->isEnabled()) return false;
  if (auto* g = dynamic_cast<Get*>(e)) return !g->edit() || !g->edit()->isReadOnly();
  return dynamic_cast<RadioButton*>(e) != nullptr;
}
}  // namespace

bool Dialog::stepKey(QWidget* target, int qtKey) {
  const bool vertical = qtKey == Qt::Key_Up || qtKey == Qt::Key_Down;
  const bool across = qtKey == Qt::Key_Left || qtKey == Qt::Key_Right;
  if (!vertical && !across) return false;
  for (auto& e : elements_) {
    if (e->widget() != target) continue;
    const int step = (qtKey == Qt::Key_Up || qtKey == Qt::Key_Left) ? -1 : 1;
    if (vertical && (dynamic_cast<Get*>(e.get()) || dynamic_cast<RadioButton*>(e.get())))
      return stepInFields(*e, step);
    if (across)
      if (auto* r = dynamic_cast<RadioButton*>(e.get())) return chooseBeside(*r, step);
    return false;
  }
  return false;
}

bool Dialog::stepInFields(Element& from, int step) {
  auto at = std::find_if(elements_.begin(), elements_.end(), [&](const auto& e) { return e.get() == &from; });
  if (at == elements_.end()) return false;
  for (long i = (at - elements_.begin()) + step; i >= 0 && i < static_cast<long>(elements_.size()); i += step) {
    Element* next = elements_[static_cast<std::size_t>(i)].get();
    if (!isStop(next)) continue;
    // A field on a page behind keeps the user where he is, as Enter does.
    if (!next->isShown()) return true;
    auto* g = dynamic_cast<Get*>(&from);
    if (!g || g->store()) focus(*next);
    return true;
  }
  return true;  // Up in the first field and Down in the last stay put
}

void Dialog::enterIn(Element& from) {
  if (auto* g = dynamic_cast<Get*>(&from); g && !g->store()) return;
  auto at = std::find_if(elements_.begin(), elements_.end(), [&](const auto& e) { return e.get() == &from; });
  for (auto it = at == elements_.end() ? at : at + 1; it != elements_.end(); ++it) {
    if (!isStop(it->get())) continue;
    if ((*it)->isShown()) focus(**it);
    return;  // a next field on a page behind keeps the user where he is
  }
  if (enterExits_) closeKeepingChanges();
}

bool Dialog::chooseBeside(RadioButton& r, int step) {
  std::vector<RadioButton*> group;
  for (auto* o : all<RadioButton>())
    if (o->var_ == r.var_ && o->isEnabled() && o->isShown()) group.push_back(o);
  auto at = std::find(group.begin(), group.end(), &r);
  if (at == group.end()) return true;
  const long i = (at - group.begin()) + step;
  if (i < 0 || i >= static_cast<long>(group.size())) return true;
  RadioButton* other = group[static_cast<std::size_t>(i)];
  focus(*other);
  other->press();
  return true;
}

bool sendKey(QWidget* target, int code) {
  std::unique_ptr<QKeyEvent> press(makeKeyEvent(code, true));
  std::unique_ptr<QKeyEvent> release(makeKeyEvent(code, false));
  QPointer<QWidget> t = target;
  bool used = QApplication::sendEvent(target, press.get());
  if (t) QApplication::sendEvent(t, release.get());
  return used;
}

namespace {
// A key the window's code posted: it arrives as the keyboard's would, known as not typed.
class ProgramKey : public QKeyEvent {
 public:
  explicit ProgramKey(const QKeyEvent& k) : QKeyEvent(k.type(), k.key(), k.modifiers(), k.text()) {}
};
}  // namespace

bool keyFromProgram(const QKeyEvent* ev) { return dynamic_cast<const ProgramKey*>(ev) != nullptr; }

void postKey(Element& e, int code) {
  QWidget* w = e.widget();
  if (!w) return;
  if (w->focusProxy()) w = w->focusProxy();
  for (bool press : {true, false}) {
    std::unique_ptr<QKeyEvent> k(makeKeyEvent(code, press));
    QCoreApplication::postEvent(w, new ProgramKey(*k));
  }
}

}  // namespace vivuz::gui
