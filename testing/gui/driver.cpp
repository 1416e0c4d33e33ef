/*
 * Lets a test answer modal dialogs from inside the blocking call that opened them. An
 * application-wide event filter notes dialogs as they show, a zero timer calls check(), and once a
 * noted dialog is the top modal window, appeared() matches it with the front of the step queue and
 * runs that step on a Window. A Window keeps nothing but a guarded pointer to its widget, so
 * elements are looked up anew on each call. For windows the kit built, the lookups go through
 * Dialog and its elements; press(), key(), labels(), buttons() and isEnabled() can also work on
 * plain Qt widgets.
 */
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
#include <QMessageBox>
#include <QMouseEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include "platform/base/text.h"
#include "platform/gui/browse.h"
#include "platform/gui/fields.h"
#include "testing/gui/mouse_events.h"

namespace vivuz::gui::test {

using namespace detail;

namespace {

// Both sides of a caption comparison go through this, which is why markers may be given or left
// out by the caller.
std::string norm(std::string_view caption) { return allTrim(plainCaption(caption)); }

// Qt writes a literal ampersand as "&&" and marks the access letter with a single "&". The pairs
// are parked as \x01 first, or removing the single marks would eat them too: "&Save && Close"
// becomes "Save & Close".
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

// Ends a window whatever built it, so that a blocked read or exec() returns. reject() is virtual
// and a dialog may stay open after it; done(0) then closes it.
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
  // Installed on the application, so it sees the events of other objects as well; it returns false
  // throughout because it only observes and must not swallow an event. The isWidgetType() test is
  // what makes the static_cast valid.
  bool eventFilter(QObject* obj, QEvent* ev) override {
    if (ev->type() != QEvent::Show && ev->type() != QEvent::Hide) return false;
    if (!obj->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(obj);
    if (!w->isWindow() || !qobject_cast<QDialog*>(w)) return false;
    // The set holds dialogs that are shown but not yet answered. Erasing on hide keeps it from
    // holding a pointer to a dialog that was closed before its turn came.
    if (ev->type() == QEvent::Show) driver_->pending_.insert(w);
    else driver_->pending_.erase(w);
    // Deferred to a later pass of the event loop, when the show or hide has finished; for a
    // blocking window that is its own loop, so the steps run while the opener waits. The watcher
    // is the timer's context object: deleting it cancels calls still due, so the driver pointer is
    // not used after ~Driver().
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
  // Steps queued under an empty title therefore match a window without one.
  return t == " " ? std::string() : us(t);
}

// Returns the first match in element order, whatever its kind; the dialog keeps ownership. Callers
// that need one kind cast the result, so a tab page that comes before a button of the same caption
// makes press() return false.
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
// Applied to both the wanted and the actual tooltip: "Print;list" and "Print list" compare equal.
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
    // Buttons without a tooltip are passed over, so an empty search text does not press the first
    // of them.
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
    // The first button with the caption decides; later ones are not tried. The test comes before
    // click() because click() does nothing on a disabled button and the caller would still be told
    // true.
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
  // The gui:: prefix names the kit's function, which takes a kit key code; the sendKey() further
  // down in this file takes Qt keys.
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
  // The press alone may destroy the target, as when Enter closes its window; the release is then
  // left out.
  QPointer<QWidget> t = target;
  QKeyEvent press(QEvent::KeyPress, key, mods, text);
  QApplication::sendEvent(target, &press);
  if (!t) return;
  QKeyEvent release(QEvent::KeyRelease, key, mods, text);
  QApplication::sendEvent(t, &release);
}

// A key the window system holds until the program comes to take it: delivered to the widget
// that has the focus then.
class QueuedKey : public QEvent {
 public:
  // The type number is registered once and shared by the sender and KeyCourier::event(), which
  // recognises queued keys by it.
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

// Stands in for the window system's queue: keys are posted to this object rather than to a widget,
// so the receiver is worked out at delivery, not at posting.
class KeyCourier : public QObject {
 public:
  bool event(QEvent* ev) override;
};

// The widget of a window that takes the keyboard now.
QWidget* keyboardFocus(QWidget* window) {
  // The application's focus widget counts only if it lies in this window. Otherwise, as when the
  // window is not active, the window's own remembered focus widget is used, and last the window
  // itself, so the result is not null.
  QWidget* target = QApplication::focusWidget();
  if (target && target->window() == window) return target;
  return window->focusWidget() ? window->focusWidget() : window;
}

// Replaces what the field shows by the text, typed key by key.
void selectAndType(QLineEdit* e, std::string_view text) {
  QPointer<QLineEdit> field = e;
  // With everything selected, the first character typed replaces the old value. Empty text sends
  // no key, so the old value stays, selected.
  field->selectAll();
  for (QChar ch : qs(text)) {
    if (!field) return;
    // Key code 0 leaves the character in the event's text as the only content, so it is entered as
    // text and not taken for a special key.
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
  // The focus moves before any key is sent, so that whatever leaving the previous field sets off
  // happens first. The keys then go straight to this field's editor, not to wherever the focus is
  // as in typeKeys().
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
  // Qt numbers letter keys by their capitals: "a" and "A" both give 0x41, Qt::Key_A. The case
  // travels in the Shift modifier and the event text that the callers add.
  return ch.toUpper().unicode();
}
}  // namespace

bool Window::typeKeys(std::string_view text) {
  for (QChar ch : qs(text)) {
    if (!w_ || !w_->isVisible()) return false;
    // The focus is looked up for each character, so when a field passes the focus on, the rest of
    // the text lands in the next one.
    sendKey(keyboardFocus(w_), keyOf(ch), ch.isUpper() ? Qt::ShiftModifier : Qt::NoModifier, QString(ch));
  }
  // Also false when the last key closed the window; pressKey() differs, as it checks only before
  // sending.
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
  // Keys whose window closed in the meantime are dropped, yet still count as handled.
  if (k->window_ && k->window_->isVisible()) sendKey(keyboardFocus(k->window_), k->key_, k->mods_, k->text_);
  return true;
}

bool Window::typeQueued(std::string_view text) {
  if (!w_ || !w_->isVisible()) return false;
  // Lives on the stack, so every key must be delivered before this method returns: destroying a
  // QObject discards the events posted to it. The sendPostedEvents() call below flushes what
  // processEvents() left.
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

bool Window::click(int get, double share) {
  QLineEdit* e = entryOf(dialog(), get);
  if (!e || !e->isVisible()) return false;
  clickAt(e, across(e->rect(), share));
  return true;
}

bool Window::clickFocused(double share) {
  if (!w_ || !w_->isVisible()) return false;
  QWidget* f = keyboardFocus(w_);
  // When the window itself is the target, no field or editor has the focus and there is nothing to
  // click into.
  if (!f || f == w_) return false;
  clickAt(f, across(f->rect(), share));
  return true;
}

bool Window::clickOn(std::string_view caption) {
  Element* e = find(caption);
  if (!e || !e->widget()) return false;
  if (auto* page = dynamic_cast<TabPage*>(e)) {
    // A tab is drawn by the tab bar, not by the page's widget. The way there is up from the page's
    // area: its parent is the stack inside the QTabWidget, and that one's parent is the QTabWidget
    // itself. If the area sits anywhere else, the cast or indexOf() fails and nothing is clicked.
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
  // Only direct children are searched, because geometry() is in the parent's coordinates and is
  // compared with the window's own rect below.
  for (auto* l : w_->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (l->isHidden() || us(l->text()) != message()) continue;
    const QRect inside = l->contentsRect().adjusted(l->margin(), l->margin(), -l->margin(), -l->margin());
    const int flags = static_cast<int>(l->alignment()) | (l->wordWrap() ? Qt::TextWordWrap : 0);
    // Measures the text with the label's own alignment and wrapping, in the space left inside its
    // margins. With contents 200 wide and a margin of 4, 192 remain, so an unwrapped line of 195
    // does not count as whole.
    const QRect needs = l->fontMetrics().boundingRect(inside, flags, l->text());
    return w_->rect().contains(l->geometry()) && inside.contains(needs);
  }
  return false;
}

bool Window::type(std::string_view label, std::string_view text) {
  Dialog* d = dialog();
  if (!d) return false;
  auto gets = d->all<Get>();
  // Labels are only trimmed, not freed of markers as norm() does for captions. The first get with
  // that label is taken, and the overload by number then does its own checks.
  std::string want = allTrim(label);
  for (int i = 0; i < static_cast<int>(gets.size()); ++i)
    if (allTrim(gets[i]->labelText()) == want) return type(i, text);
  return false;
}

std::string Window::getText(int get) const {
  Dialog* d = dialog();
  if (!d) return {};
  auto gets = d->all<Get>();
  // A number out of range reads the same as an empty field; getCount() tells the two apart.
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
  // Separators are skipped, so an empty caption cannot match one.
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
  // findEntry() and findItem() both pass a null on, so a missing window, entry or item all end as
  // false here.
  MenuItem* m = findItem(findEntry(dialog(), entry), item);
  if (!m) return false;
  // Refreshed before the state is read, as isEnabled() does for menu items too.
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
  // A request only: the window gets a close event and may refuse it, unlike with closeWindow().
  if (w_) w_->close();
}

std::vector<std::string> Window::labels() const {
  std::vector<std::string> out;
  if (!w_) return out;
  if (Dialog* d = dialog()) {
    // Kit windows give every label, empty ones included, so positions stay stable; for other
    // windows empty labels are left out.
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
  // Labels "A" and "B" give "A\nB".
  for (const auto& l : labels()) out += (out.empty() ? "" : "\n") + l;
  return out;
}

Browse* Window::browse(int index) const {
  Dialog* d = dialog();
  if (!d) return nullptr;
  auto all = d->all<Browse>();
  // Null for a number out of range; the methods below turn that into an empty text, -1, 0 or
  // false.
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
  // Under an input mask, text() drops the blanks while displayText() keeps them: with the mask
  // "99/99;_" and 12 typed, the result is "12/__" rather than "12/".
  return us(e->inputMask().isEmpty() ? e->text() : e->displayText());
}

bool Window::typeInCell(std::string_view text, bool enter, int browseIndex) {
  Browse* b = browse(browseIndex);
  QPointer<QLineEdit> e = b ? qobject_cast<QLineEdit*>(b->cellEditor()) : nullptr;
  if (!e) return false;
  selectAndType(e, text);
  // Typing may already have closed the editor, in which case Enter is not sent.
  if (enter && e) sendKey(e, Qt::Key_Return, Qt::NoModifier, QString("\r"));
  return true;
}

void Window::deliverPosted() const { QCoreApplication::processEvents(); }

// The event loop runs meanwhile, so windows that open during the wait are answered by the queued
// steps.
void Window::wait(int ms) const { QTest::qWait(ms); }

bool Window::savePng(const std::filesystem::path& file) const {
  if (!w_) return false;
  return w_->grab().save(QString::fromStdString(file.string()), "PNG");
}

// ---- Driver ----

Driver::Driver() {
  current() = this;
  auto* w = new Watcher(this);
  watcher_ = w;
  // Needs the QApplication to exist before the driver is made.
  qApp->installEventFilter(w);
}

Driver::~Driver() {
  if (watcher_) {
    qApp->removeEventFilter(watcher_);
    delete watcher_;
  }
  // Cleared only if it still names this driver, so one made later keeps its place.
  if (current() == this) current() = nullptr;
}

Driver& Driver::onWindow(std::string title, std::function<void(Window&)> steps) {
  queue_.push_back({std::move(title), std::move(steps)});
  return *this;
}

Window Driver::top() const {
  // Only modal windows count; a window shown without being modal is not found.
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
  // A noted dialog that lies under another stays in the set and is looked at again when a dialog
  // next shows or hides.
  if (!top || !pending_.count(top)) return;
  // Taken out before the steps run: they may run the event loop and so reach check() again, which
  // must not answer the same window twice.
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
    // The expected step stays at the front, so it can still match the next window, and report()
    // lists it if none comes.
    problems_.push_back("expected window \"" + queue_.front().title + "\", got \"" + title + "\"");
    closeWindow(w);
    return;
  }
  // Moved out and popped before it runs. With steps for A and B queued, a button pressed in A may
  // open B, and the nested appeared() must then find B at the front.
  Step step = std::move(queue_.front());
  queue_.pop_front();
  if (!w->isActiveWindow()) {
    w->activateWindow();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }
  // The guard is tested again because the events processed during activation may have destroyed
  // the window.
  if (guard && step.steps) step.steps(win);
  // Closing a window its steps left open lets the blocked caller return, so the test fails with a
  // message rather than hanging.
  if (guard && guard->isVisible() && QApplication::activeModalWidget() == guard) {
    problems_.push_back("window \"" + title + "\" was left open");
    closeWindow(guard);
  }
}

}  // namespace vivuz::gui::test
