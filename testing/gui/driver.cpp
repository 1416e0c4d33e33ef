#include "testing/gui/driver.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cmath>

#include "platform/base/text.h"
#include "platform/gui/browse.h"
#include "platform/gui/fields.h"

namespace vivuz::gui::test {

namespace {

std::string norm(std::string_view caption) { return allTrim(plainCaption(caption)); }

std::string buttonText(const QAbstractButton* b) {
  QString t = b->text();
  t.replace("&&", "\x01");
  t.remove('&');
  t.replace("\x01", "&");
  return allTrim(us(t));
}

Driver*& current() {
  static Driver* d = nullptr;
  return d;
}

void closeWindow(QWidget* w) {
  if (!w) return;
  if (Dialog* d = Dialog::of(w)) {
    d->abort();
    return;
  }
  if (auto* dlg = qobject_cast<QDialog*>(w)) {
    dlg->reject();
    if (dlg->isVisible()) dlg->done(0);
  } else {
    w->hide();
  }
}

}  // namespace

// Watches for windows being shown and hidden.
class Watcher : public QObject {
 public:
  explicit Watcher(Driver* d) : driver_(d) {}

 protected:
  bool eventFilter(QObject* obj, QEvent* ev) override {
    if (ev->type() != QEvent::Show && ev->type() != QEvent::Hide) return false;
    if (!obj->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(obj);
    if (!w->isWindow() || !qobject_cast<QDialog*>(w)) return false;
    if (ev->type() == QEvent::Show) driver_->pending_.insert(w);
    else driver_->pending_.erase(w);
    QTimer::singleShot(0, this, [d = driver_] { d->check(); });
    return false;
  }

 private:
  Driver* driver_;
};

// ---- Window ----

Window::Window(QWidget* w) : w_(w) {}

Dialog* Window::dialog() const { return Dialog::of(w_); }

// A window without a title shows a blank (qtTitle).
std::string Window::title() const {
  if (!w_) return {};
  const QString t = w_->windowTitle();
  return t == " " ? std::string() : us(t);
}

Element* Window::find(std::string_view caption) const {
  Dialog* d = dialog();
  if (!d) return nullptr;
  std::string want = norm(caption);
  for (const auto& e : d->elements()) {
    std::string have;
    if (auto* b = dynamic_cast<PushButton*>(e.get())) have = b->text();
    else if (dynamic_cast<TabPage*>(e.get()) || dynamic_cast<RadioButton*>(e.get()) ||
             dynamic_cast<SubMenu*>(e.get()) || dynamic_cast<MenuItem*>(e.get()) ||
             dynamic_cast<GroupBox*>(e.get()))
      have = e->text();
    else continue;
    if (norm(have) == want) return e.get();
  }
  return nullptr;
}

namespace {
std::string tipText(std::string_view tip) {
  std::string t(tip);
  for (char& c : t)
    if (c == ';') c = ' ';
  return allTrim(t);
}
}  // namespace

bool Window::pressTip(std::string_view tooltip) {
  Dialog* d = dialog();
  if (!d) return false;
  std::string want = tipText(tooltip);
  for (const auto& e : d->elements()) {
    auto* b = dynamic_cast<PushButton*>(e.get());
    if (b && !b->tooltipText().empty() && tipText(b->tooltipText()) == want) return b->press();
  }
  return false;
}

bool Window::pressId(std::string_view id) {
  Dialog* d = dialog();
  if (!d) return false;
  for (const auto& e : d->elements()) {
    auto* b = dynamic_cast<PushButton*>(e.get());
    if (b && b->Element::id() == id) return b->press();
  }
  return false;
}

bool Window::press(std::string_view caption) {
  if (!w_) return false;
  if (dialog()) {
    Element* e = find(caption);
    return e && dynamic_cast<PushButton*>(e) && e->press();
  }
  std::string want = norm(caption);
  for (auto* b : w_->findChildren<QAbstractButton*>()) {
    if (buttonText(b) != want) continue;
    if (!b->isEnabled() || !b->isVisibleTo(w_)) return false;
    b->click();
    return true;
  }
  return false;
}

bool Window::key(int code) {
  if (!w_ || !w_->isVisible()) return false;
  if (Dialog* d = dialog()) {
    d->dispatchKey(code);
    return true;
  }
  gui::sendKey(w_->focusWidget() ? w_->focusWidget() : w_.data(), code);
  return true;
}

int Window::getCount() const {
  Dialog* d = dialog();
  return d ? static_cast<int>(d->all<Get>().size()) : 0;
}

bool Window::focus(int get) {
  Dialog* d = dialog();
  if (!d) return false;
  auto gets = d->all<Get>();
  if (get < 0 || get >= static_cast<int>(gets.size()) || !gets[get]->widget()) return false;
  d->focus(*gets[get]);
  return true;
}

bool Window::focusOn(std::string_view caption) {
  Dialog* d = dialog();
  Element* e = find(caption);
  if (!d || !e || !e->widget()) return false;
  d->focus(*e);
  return true;
}

namespace {
// A key press and its release, as the keyboard sends them, to `target`.
void sendKey(QWidget* target, int key, Qt::KeyboardModifiers mods, const QString& text = {}) {
  QPointer<QWidget> t = target;
  QKeyEvent press(QEvent::KeyPress, key, mods, text);
  QApplication::sendEvent(target, &press);
  if (!t) return;
  QKeyEvent release(QEvent::KeyRelease, key, mods, text);
  QApplication::sendEvent(t, &release);
}

void mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
  QMouseEvent ev(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, held, Qt::NoModifier);
  QApplication::sendEvent(w, &ev);
}

// A click at a point of a widget: the focus goes where a click gives it, then the press and
// the release.
void clickAt(QWidget* w, QPoint at) {
  QPointer<QWidget> target = w;
  for (QWidget* f = w; f; f = f->parentWidget()) {
    if (f->isEnabled() && (f->focusPolicy() & Qt::ClickFocus)) {
      f->setFocus(Qt::MouseFocusReason);
      break;
    }
    if (f->isWindow()) break;
  }
  if (target) mouse(target, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
  if (target) mouse(target, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}

// A point at that share of a widget's width, halfway down.
QPoint across(const QRect& r, double share) {
  const int x = r.left() + static_cast<int>(std::lround(std::clamp(share, 0.0, 1.0) * (r.width() - 1)));
  return QPoint(x, r.center().y());
}

// A key the window system holds until the program comes to take it: delivered to the widget
// that has the focus then.
class QueuedKey : public QEvent {
 public:
  static Type kind() {
    static const Type t = static_cast<Type>(registerEventType());
    return t;
  }
  QueuedKey(QWidget* window, int key, Qt::KeyboardModifiers mods, QString text)
      : QEvent(kind()), window_(window), key_(key), mods_(mods), text_(std::move(text)) {}
  QPointer<QWidget> window_;
  int key_;
  Qt::KeyboardModifiers mods_;
  QString text_;
};

class KeyCourier : public QObject {
 public:
  bool event(QEvent* ev) override;
};

// The widget of a window that takes the keyboard now.
QWidget* keyboardFocus(QWidget* window) {
  QWidget* target = QApplication::focusWidget();
  if (target && target->window() == window) return target;
  return window->focusWidget() ? window->focusWidget() : window;
}

// Replaces what the field shows by the text, typed key by key.
void selectAndType(QLineEdit* e, std::string_view text) {
  QPointer<QLineEdit> field = e;
  field->selectAll();
  for (QChar ch : qs(text)) {
    if (!field) return;
    sendKey(field, 0, Qt::NoModifier, QString(ch));
  }
}
}  // namespace

bool Window::type(int get, std::string_view text) {
  Dialog* d = dialog();
  if (!d) return false;
  auto gets = d->all<Get>();
  if (get < 0 || get >= static_cast<int>(gets.size())) return false;
  Get* g = gets[get];
  QLineEdit* e = g->edit();
  if (!e || !e->isEnabled() || e->isReadOnly()) return false;
  d->focus(*g);
  selectAndType(e, text);
  return true;
}

namespace {
// The key a keyboard reports for a character: digits and letters their own keys, the others
// their character's code, as Qt numbers keys.
int keyOf(QChar ch) {
  if (ch >= '0' && ch <= '9') return Qt::Key_0 + (ch.unicode() - '0');
  if (ch == ' ') return Qt::Key_Space;
  if (ch == '\t') return Qt::Key_Tab;
  if (ch == '\r') return Qt::Key_Return;
  return ch.toUpper().unicode();
}
}  // namespace

bool Window::typeKeys(std::string_view text) {
  for (QChar ch : qs(text)) {
    if (!w_ || !w_->isVisible()) return false;
    sendKey(keyboardFocus(w_), keyOf(ch), ch.isUpper() ? Qt::ShiftModifier : Qt::NoModifier, QString(ch));
  }
  return w_ && w_->isVisible();
}

bool Window::pressKey(Qt::Key key, Qt::KeyboardModifiers mods) {
  if (!w_ || !w_->isVisible()) return false;
  sendKey(keyboardFocus(w_), key, mods);
  return true;
}

bool KeyCourier::event(QEvent* ev) {
  if (ev->type() != QueuedKey::kind()) return QObject::event(ev);
  auto* k = static_cast<QueuedKey*>(ev);
  if (k->window_ && k->window_->isVisible()) sendKey(keyboardFocus(k->window_), k->key_, k->mods_, k->text_);
  return true;
}

bool Window::typeQueued(std::string_view text) {
  if (!w_ || !w_->isVisible()) return false;
  KeyCourier courier;
  for (QChar ch : qs(text))
    QCoreApplication::postEvent(&courier, new QueuedKey(w_, keyOf(ch), ch.isUpper() ? Qt::ShiftModifier : Qt::NoModifier,
                                                        QString(ch)));
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(&courier);
  return w_ && w_->isVisible();
}

bool Window::paste(std::string_view text) {
  if (!w_ || !w_->isVisible()) return false;
  QGuiApplication::clipboard()->setText(qs(text));
  sendKey(keyboardFocus(w_), Qt::Key_V, Qt::ControlModifier);
  return true;
}

namespace {
// The entry of a window's get by its number; nullptr when there is none.
QLineEdit* entryOf(Dialog* d, int get) {
  if (!d) return nullptr;
  auto gets = d->all<Get>();
  if (get < 0 || get >= static_cast<int>(gets.size())) return nullptr;
  return gets[static_cast<std::size_t>(get)]->edit();
}
}  // namespace

bool Window::click(int get, double share) {
  QLineEdit* e = entryOf(dialog(), get);
  if (!e || !e->isVisible()) return false;
  clickAt(e, across(e->rect(), share));
  return true;
}

bool Window::clickFocused(double share) {
  if (!w_ || !w_->isVisible()) return false;
  QWidget* f = keyboardFocus(w_);
  if (!f || f == w_) return false;
  clickAt(f, across(f->rect(), share));
  return true;
}

bool Window::clickOn(std::string_view caption) {
  Element* e = find(caption);
  if (!e || !e->widget()) return false;
  if (auto* page = dynamic_cast<TabPage*>(e)) {
    QWidget* area = page->childArea();
    auto* stack = area ? area->parentWidget() : nullptr;
    auto* tabs = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
    if (!tabs) return false;
    QTabBar* bar = tabs->tabBar();
    const int index = tabs->indexOf(area);
    if (index < 0 || !bar->isVisible()) return false;
    clickAt(bar, bar->tabRect(index).center());
    return true;
  }
  QWidget* w = e->widget();
  if (!w->isVisible()) return false;
  clickAt(w, w->rect().center());
  return true;
}

namespace {
// The window system's mouse: a click or a double click at a point of a widget goes to its
// window, which gives it to what lies on top there and gives the focus as a click does.
bool windowClick(QWidget* w, QPoint at, bool twice, Qt::MouseButton button = Qt::LeftButton) {
  QWidget* top = w ? w->window() : nullptr;
  QWindow* handle = top ? top->windowHandle() : nullptr;
  if (!handle || !w->isVisible()) return false;
  const QPoint p = w->mapTo(top, at);
  if (twice) QTest::mouseDClick(handle, button, Qt::NoModifier, p);
  else QTest::mouseClick(handle, button, Qt::NoModifier, p);
  return true;
}
}  // namespace

namespace {
// The viewport of a browse and the point of one of its cells at that share of its width;
// nullptr when the browse has no such cell.
QWidget* cellPoint(Browse* b, int row, int col, double share, QPoint& at) {
  auto* view = b ? qobject_cast<QAbstractItemView*>(b->view()) : nullptr;
  if (!view || !view->model()) return nullptr;
  const QModelIndex i = view->model()->index(row, col);
  if (!i.isValid()) return nullptr;
  at = across(view->visualRect(i), share);
  return view->viewport();
}
}  // namespace

bool Window::clickCell(int row, int col, double share, int browseIndex) {
  QPoint at;
  QWidget* port = cellPoint(browse(browseIndex), row, col, share, at);
  return port && windowClick(port, at, false);
}

bool Window::doubleClick(int get, double share) {
  QLineEdit* e = entryOf(dialog(), get);
  return e && windowClick(e, across(e->rect(), share), true);
}

bool Window::middleClick(int get, double share) {
  QLineEdit* e = entryOf(dialog(), get);
  return e && windowClick(e, across(e->rect(), share), false, Qt::MiddleButton);
}

bool Window::contextMenuItem(int get, double share, QKeySequence::StandardKey does) {
  QLineEdit* e = entryOf(dialog(), get);
  if (!e || !windowClick(e, across(e->rect(), share), false, Qt::RightButton)) return false;
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  if (!menu) return false;
  // The item names its key after a tab, whatever language its caption is in.
  const QString key = "\t" + QKeySequence(does).toString(QKeySequence::NativeText);
  for (QAction* a : menu->actions()) {
    if (!a->text().endsWith(key)) continue;
    if (!a->isEnabled() || !menu->windowHandle()) break;
    QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(a).center());
    return true;
  }
  menu->close();
  return false;
}

bool Window::dropText(int get, double share, std::string_view text) {
  QLineEdit* e = entryOf(dialog(), get);
  if (!e || !e->isVisible()) return false;
  QMimeData data;
  data.setText(qs(text));
  const QPointF at = across(e->rect(), share);
  const auto actions = Qt::CopyAction | Qt::MoveAction;
  QDragEnterEvent enter(at.toPoint(), actions, &data, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(e, &enter);
  if (!enter.isAccepted()) return false;
  QDragMoveEvent move(at.toPoint(), actions, &data, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(e, &move);
  QDropEvent drop(at, actions, &data, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(e, &drop);
  return drop.isAccepted();
}

void Window::wait(int ms) const { QTest::qWait(ms); }

bool Window::doubleClickCell(int row, int col, double share, int browseIndex) {
  QPoint at;
  QWidget* port = cellPoint(browse(browseIndex), row, col, share, at);
  if (!port) return false;
  clickAt(port, at);
  mouse(port, QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
  mouse(port, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
  return true;
}

int Window::focusedGet() const {
  Dialog* d = dialog();
  if (!d) return -1;
  auto gets = d->all<Get>();
  Element* at = d->focusElement();
  for (int i = 0; i < static_cast<int>(gets.size()); ++i)
    if (gets[static_cast<std::size_t>(i)] == at) return i;
  return -1;
}

std::string Window::message() const { return shownRefusal(w_); }

bool Window::messageWhole() const {
  if (!w_ || message().empty()) return false;
  for (auto* l : w_->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (l->isHidden() || us(l->text()) != message()) continue;
    const QRect inside = l->contentsRect().adjusted(l->margin(), l->margin(), -l->margin(), -l->margin());
    const int flags = static_cast<int>(l->alignment()) | (l->wordWrap() ? Qt::TextWordWrap : 0);
    const QRect needs = l->fontMetrics().boundingRect(inside, flags, l->text());
    return w_->rect().contains(l->geometry()) && inside.contains(needs);
  }
  return false;
}

bool Window::type(std::string_view label, std::string_view text) {
  Dialog* d = dialog();
  if (!d) return false;
  auto gets = d->all<Get>();
  std::string want = allTrim(label);
  for (int i = 0; i < static_cast<int>(gets.size()); ++i)
    if (allTrim(gets[i]->labelText()) == want) return type(i, text);
  return false;
}

std::string Window::getText(int get) const {
  Dialog* d = dialog();
  if (!d) return {};
  auto gets = d->all<Get>();
  if (get < 0 || get >= static_cast<int>(gets.size())) return {};
  return gets[get]->text();
}

static SubMenu* findEntry(Dialog* d, std::string_view entry) {
  if (!d) return nullptr;
  std::string want = norm(entry);
  for (auto* s : d->all<SubMenu>())
    if (norm(s->text()) == want) return s;
  return nullptr;
}

static MenuItem* findItem(SubMenu* s, std::string_view item) {
  if (!s) return nullptr;
  std::string want = norm(item);
  for (auto* m : s->items())
    if (!m->separator() && norm(m->text()) == want) return m;
  return nullptr;
}

bool Window::chooseMenu(std::string_view entry, std::string_view item) {
  SubMenu* s = findEntry(dialog(), entry);
  if (!s) return false;
  if (item.empty()) return s->press();
  MenuItem* m = findItem(s, item);
  return m && m->press();
}

bool Window::menuEnabled(std::string_view entry, std::string_view item) const {
  MenuItem* m = findItem(findEntry(dialog(), entry), item);
  if (!m) return false;
  m->refresh();
  return m->isEnabledNow();
}

bool Window::showPage(std::string_view caption) {
  auto* p = dynamic_cast<TabPage*>(find(caption));
  return p && p->press();
}

bool Window::choose(std::string_view caption) {
  auto* r = dynamic_cast<RadioButton*>(find(caption));
  return r && r->press();
}

void Window::close() {
  if (w_) w_->close();
}

std::vector<std::string> Window::labels() const {
  std::vector<std::string> out;
  if (!w_) return out;
  if (Dialog* d = dialog()) {
    for (auto* s : d->all<Say>()) out.push_back(s->text());
    return out;
  }
  for (auto* l : w_->findChildren<QLabel*>())
    if (!l->text().isEmpty()) out.push_back(us(l->text()));
  return out;
}

std::vector<std::string> Window::buttons() const {
  std::vector<std::string> out;
  if (!w_) return out;
  if (Dialog* d = dialog()) {
    for (auto* b : d->all<PushButton>()) out.push_back(b->text());
    return out;
  }
  for (auto* b : w_->findChildren<QAbstractButton*>()) out.push_back(buttonText(b));
  return out;
}

bool Window::isEnabled(std::string_view caption) const {
  if (!w_) return false;
  if (dialog()) {
    Element* e = find(caption);
    if (auto* m = dynamic_cast<MenuItem*>(e)) {
      m->refresh();
      return m->isEnabledNow();
    }
    return e && e->isEnabled();
  }
  std::string want = norm(caption);
  for (auto* b : w_->findChildren<QAbstractButton*>())
    if (buttonText(b) == want) return b->isEnabled();
  return false;
}

bool Window::isVisible(std::string_view caption) const {
  Element* e = find(caption);
  return e && e->isShown();
}

std::vector<int> Window::visiblePictures() const {
  std::vector<int> out;
  if (Dialog* d = dialog())
    for (auto* p : d->all<StaticPicture>())
      if (p->isShown() && p->number()) out.push_back(p->number());
  return out;
}

std::string Window::text() const {
  if (auto* box = qobject_cast<QMessageBox*>(w_.data())) return us(box->text());
  std::string out;
  for (const auto& l : labels()) out += (out.empty() ? "" : "\n") + l;
  return out;
}

Browse* Window::browse(int index) const {
  Dialog* d = dialog();
  if (!d) return nullptr;
  auto all = d->all<Browse>();
  return index >= 0 && index < static_cast<int>(all.size()) ? all[static_cast<size_t>(index)] : nullptr;
}

std::string Window::cell(int row, int col, int browseIndex) const {
  Browse* b = browse(browseIndex);
  return b ? b->cell(row, col) : std::string();
}

int Window::currentRow(int browseIndex) const {
  Browse* b = browse(browseIndex);
  return b ? b->currentRow() : -1;
}

int Window::rowCount(int browseIndex) const {
  Browse* b = browse(browseIndex);
  return b ? b->rowCount() : 0;
}

bool Window::browseKey(Qt::Key key, Qt::KeyboardModifiers mods, int browseIndex) {
  Browse* b = browse(browseIndex);
  if (!b || !b->view()) return false;
  dialog()->focus(*b);
  sendKey(b->view(), key, mods);
  return true;
}

std::optional<std::string> Window::cellEditorText(int browseIndex) const {
  Browse* b = browse(browseIndex);
  auto* e = b ? qobject_cast<QLineEdit*>(b->cellEditor()) : nullptr;
  if (!e) return std::nullopt;
  return us(e->inputMask().isEmpty() ? e->text() : e->displayText());
}

bool Window::typeInCell(std::string_view text, bool enter, int browseIndex) {
  Browse* b = browse(browseIndex);
  QPointer<QLineEdit> e = b ? qobject_cast<QLineEdit*>(b->cellEditor()) : nullptr;
  if (!e) return false;
  selectAndType(e, text);
  if (enter && e) sendKey(e, Qt::Key_Return, Qt::NoModifier, QString("\r"));
  return true;
}

void Window::deliverPosted() const { QCoreApplication::processEvents(); }

namespace {

QScrollBar* scrollBarOf(Browse* b) { return b ? qobject_cast<QScrollBar*>(b->scrollBar()) : nullptr; }

QRect barPart(QScrollBar* bar, QStyle::SubControl part) {
  QStyleOptionSlider opt;
  opt.initFrom(bar);
  opt.orientation = bar->orientation();
  opt.minimum = bar->minimum();
  opt.maximum = bar->maximum();
  opt.sliderPosition = bar->sliderPosition();
  opt.sliderValue = bar->value();
  opt.singleStep = bar->singleStep();
  opt.pageStep = bar->pageStep();
  opt.upsideDown = bar->invertedAppearance();
  if (bar->orientation() == Qt::Horizontal) opt.state |= QStyle::State_Horizontal;
  return bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, part, bar);
}


}  // namespace

bool Window::dragThumb(double share, int browseIndex) {
  QPointer<QScrollBar> bar = scrollBarOf(browse(browseIndex));
  if (!bar || !bar->isVisible() || !bar->isEnabled()) return false;
  const QRect groove = barPart(bar, QStyle::SC_ScrollBarGroove);
  const QRect thumb = barPart(bar, QStyle::SC_ScrollBarSlider);
  const QPoint grip = thumb.center();
  // Where the grip point is when the thumb's top stands at `share` of its travel.
  const double travel = groove.height() - thumb.height();
  const QPoint drop(grip.x(), static_cast<int>(std::lround(groove.top() + std::clamp(share, 0.0, 1.0) * travel)) +
                                  (grip.y() - thumb.top()));
  mouse(bar, QEvent::MouseButtonPress, grip, Qt::LeftButton, Qt::LeftButton);
  if (!bar || !bar->isSliderDown()) return false;
  const int steps = 5;
  for (int i = 1; i <= steps && bar; ++i)
    mouse(bar, QEvent::MouseMove, grip + (drop - grip) * i / steps, Qt::NoButton, Qt::LeftButton);
  if (bar) mouse(bar, QEvent::MouseButtonRelease, drop, Qt::LeftButton, Qt::NoButton);
  return true;
}

bool Window::clickTrack(bool below, int browseIndex) {
  QPointer<QScrollBar> bar = scrollBarOf(browse(browseIndex));
  if (!bar || !bar->isVisible() || !bar->isEnabled()) return false;
  const QRect page = barPart(bar, below ? QStyle::SC_ScrollBarAddPage : QStyle::SC_ScrollBarSubPage);
  if (page.isEmpty()) return false;
  mouse(bar, QEvent::MouseButtonPress, page.center(), Qt::LeftButton, Qt::LeftButton);
  if (bar) mouse(bar, QEvent::MouseButtonRelease, page.center(), Qt::LeftButton, Qt::NoButton);
  return true;
}

bool Window::wheelOnScrollBar(int notches, int browseIndex) {
  QPointer<QScrollBar> bar = scrollBarOf(browse(browseIndex));
  if (!bar || !bar->isVisible()) return false;
  const QPoint at = bar->rect().center();
  QWheelEvent ev(QPointF(at), QPointF(bar->mapToGlobal(at)), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                 Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(bar, &ev);
  return true;
}

bool Window::savePng(const std::filesystem::path& file) const {
  if (!w_) return false;
  return w_->grab().save(QString::fromStdString(file.string()), "PNG");
}

// ---- Driver ----

Driver::Driver() {
  current() = this;
  auto* w = new Watcher(this);
  watcher_ = w;
  qApp->installEventFilter(w);
}

Driver::~Driver() {
  if (watcher_) {
    qApp->removeEventFilter(watcher_);
    delete watcher_;
  }
  if (current() == this) current() = nullptr;
}

Driver& Driver::onWindow(std::string title, std::function<void(Window&)> steps) {
  queue_.push_back({std::move(title), std::move(steps)});
  return *this;
}

Window Driver::top() const {
  QWidget* w = QApplication::activeModalWidget();
  return Window(w);
}

std::string Driver::report() const {
  std::string out;
  for (const auto& p : problems_) out += p + "\n";
  for (const auto& s : queue_) out += "steps for \"" + s.title + "\" never ran\n";
  return out;
}

void Driver::check() {
  QWidget* top = QApplication::activeModalWidget();
  if (!top || !pending_.count(top)) return;
  pending_.erase(top);
  if (!top->isVisible()) return;
  appeared(top);
}

void Driver::appeared(QWidget* w) {
  QPointer<QWidget> guard = w;
  Window win(w);
  std::string title = win.title();
  seen_.push_back(title);
  if (!allowClashes_)
    for (const auto& clash : win.hotKeyClashes()) problems_.push_back("window \"" + title + "\": one key for two: " + clash);
  if (queue_.empty()) {
    problems_.push_back("unexpected window \"" + title + "\"" +
                        (win.text().empty() ? "" : ": " + win.text()));
    closeWindow(w);
    return;
  }
  if (queue_.front().title != title) {
    problems_.push_back("expected window \"" + queue_.front().title + "\", got \"" + title + "\"");
    closeWindow(w);
    return;
  }
  Step step = std::move(queue_.front());
  queue_.pop_front();
  if (!w->isActiveWindow()) {
    w->activateWindow();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }
  if (guard && step.steps) step.steps(win);
  if (guard && guard->isVisible() && QApplication::activeModalWidget() == guard) {
    problems_.push_back("window \"" + title + "\" was left open");
    closeWindow(guard);
  }
}

}  // namespace vivuz::gui::test
