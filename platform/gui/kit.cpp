/*
 * Implements a dialog kit on Qt Widgets: elements are declared at row and column positions on a
 * Dialog, and Dialog::build turns them into widgets, using Layout to convert cells to pixels.
 * Dialog::read builds on first use, shows the window and blocks in a nested event loop until
 * finish ends it. Values move through callbacks: refresh pulls variables into widgets, and store
 * pushes typed text back on leaving a field, on Enter or on a closing that keeps changes. One
 * application-wide filter, KeyRouter, offers key presses to the focused widget's Dialog first.
 * Open dialogs share a stack that decides which one is the application window.
 */
#include "platform/gui/kit.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QAbstractSpinBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <QValidator>

#include <algorithm>
#include <cmath>

#include "platform/base/codepage.h"
#include "platform/base/numbers.h"
#include "platform/base/services.h"
#include "platform/base/text.h"
#include "platform/gui/browse.h"
#include "platform/gui/fields.h"
#include "platform/gui/kit_internal.h"
#include "platform/gui/pictures.h"
#include "platform/gui/title_bar.h"

namespace vivuz::gui {

// ---------------------------------------------------------------------------------------------
// Text, colours, fonts.

QString qs(std::string_view utf8) { return QString::fromUtf8(utf8.data(), static_cast<int>(utf8.size())); }
std::string us(const QString& s) { return s.toStdString(); }

// Translates a kit caption into Qt's button syntax: ';' starts a new line and a single '~' or '&'
// marks the access letter after it. "~Save;now" becomes "&Save", a line break and "now", while
// "A&&B" stays doubled, which Qt draws as one ampersand.
QString qtCaption(std::string_view caption) {
  QString in = qs(caption), out;
  for (int i = 0; i < in.size(); ++i) {
    QChar c = in[i];
    if (c == ';') {
      out += '\n';
    } else if (c == '~' || c == '&') {
      if (i + 1 < in.size() && in[i + 1] == c) {
        out += "&&";
        ++i;
      } else if (i + 1 < in.size()) {
        out += '&';
      } else {
        // A marker at the very end has no letter to mark, so it is shown as itself; '&' has to be
        // doubled for that, because Qt would swallow a single one.
        out += (c == '&') ? QString("&&") : QString(c);
      }
    } else {
      out += c;
    }
  }
  return out;
}

// Gives the caption as the user reads it, in UTF-8. A single marker is dropped and the letter
// after it is kept on the next pass: "~Save" gives "Save", "A&&B" gives "A&B".
std::string plainCaption(std::string_view caption) {
  QString in = qs(caption), out;
  for (int i = 0; i < in.size(); ++i) {
    QChar c = in[i];
    if (c == ';') {
      out += '\n';
    } else if (c == '~' || c == '&') {
      if (i + 1 < in.size() && in[i + 1] == c) {
        out += c;
        ++i;
      } else if (i + 1 == in.size()) {
        out += c;
      }
    } else {
      out += c;
    }
  }
  return us(out);
}

// Finds the first single marker and returns the letter after it in upper case, the form kitKeyCode
// uses for Alt+letter, so the two can be compared directly. Returns 0 when nothing is marked.
char32_t accessLetter(std::string_view caption) {
  QString in = qs(caption);
  for (int i = 0; i + 1 < in.size(); ++i) {
    QChar c = in[i];
    if (c != '~' && c != '&') continue;
    // A doubled marker is skipped as a pair; otherwise its second half would be taken for a marker
    // of its own. "A&&B ~c" therefore yields 'C'.
    if (in[i + 1] == c) {
      ++i;
      continue;
    }
    return in[i + 1].toUpper().unicode();
  }
  return 0;
}

// Translates just the line breaks. Markers stay as they are, since texts such as tooltips have no
// access letter.
QString qtLines(std::string_view text) {
  QString t = qs(text);
  t.replace(';', '\n');
  return t;
}

// A number outside this list gives an invalid QColor, which applyColors reads as "keep the
// widget's own colour".
QColor paletteColor(int n) {
  switch (n) {
    case -2: return QColor(255, 255, 255);
    case 1: return QColor(0, 0, 255);
    case 3: return QColor(255, 0, 255);
    case 7: return QColor(192, 192, 192);
    case 8: return QColor(128, 128, 128);
    case 9: return QColor(0, 0, 128);
    case 10: return QColor(128, 0, 0);
    case 12: return QColor(0, 128, 0);
    default: return QColor();
  }
}

// Reads a spec of the form "size.face style". "12.Helv Bold" gives 12 points and bold. The face
// name selects no family by itself: it just decides between the system's fixed-width font and its
// general one.
QFont kitFont(std::string_view spec) {
  QString s = qs(spec).trimmed();
  double size = 8;
  // The first dot ends the size. A spec without a dot, or with one in front, keeps the default of
  // 8 points.
  int dot = s.indexOf('.');
  if (dot > 0) {
    bool ok = false;
    double n = s.left(dot).toDouble(&ok);
    // A size that is not a positive number falls back to 8, but the part before the dot is still
    // cut off.
    if (ok && n > 0) size = n;
    s = s.mid(dot + 1);
  }
  QString lower = s.toLower();
  bool bold = lower.contains("bold");
  bool italic = lower.contains("italic");
  bool mono = lower.contains("courier") || lower.contains("consolas") || lower.contains("mono") ||
              lower.contains("fixed");
  QFont f = QFontDatabase::systemFont(mono ? QFontDatabase::FixedFont : QFontDatabase::GeneralFont);
  if (mono) {
    f.setStyleHint(QFont::TypeWriter);
    f.setFixedPitch(true);
  } else {
    f.setStyleHint(QFont::SansSerif);
  }
  f.setPointSizeF(size);
  f.setBold(bold);
  f.setItalic(italic);
  return f;
}

// The cell is the unit in which rows, columns and sizes are counted. The six extra pixels leave an
// entry field room for its frame around the text, and the minimum of 8 by 16 keeps very small
// fonts usable.
QSize cellFor(const QFont& font) {
  QFontMetrics fm(font);
  return QSize(std::max(8, fm.averageCharWidth()), std::max(16, fm.height() + 6));
}

void applyColors(QWidget* w, ColorPair pair) {
  if (!w) return;
  // The untouched palette is saved on the first call and each call starts from that copy. Building
  // on the current palette instead would let an earlier colour survive when a colour callback
  // later returns a pair without it.
  QVariant saved = w->property("vivuz.palette");
  if (!saved.isValid()) {
    w->setProperty("vivuz.palette", QVariant::fromValue(w->palette()));
    w->setProperty("vivuz.autofill", w->autoFillBackground());
    saved = w->property("vivuz.palette");
  }
  QPalette pal = saved.value<QPalette>();
  QColor fg = paletteColor(pair.fg), bg = paletteColor(pair.bg);
  if (fg.isValid()) {
    pal.setColor(QPalette::WindowText, fg);
    pal.setColor(QPalette::Text, fg);
    pal.setColor(QPalette::ButtonText, fg);
  }
  if (bg.isValid()) {
    pal.setColor(QPalette::Window, bg);
    pal.setColor(QPalette::Base, bg);
    pal.setColor(QPalette::Button, bg);
  }
  w->setPalette(pal);
  // A child widget paints its Window colour just when it fills its own background, so a background
  // colour switches that on. Without one, the setting found on the first call comes back.
  w->setAutoFillBackground(bg.isValid() || w->property("vivuz.autofill").toBool());
}

// The result is an offset from the corner of ref, so callers add ref's position. It is negative
// when size is the larger one: a width of 305 in 300 gives -2.5, cut to -2.
QPoint centerPos(QSize size, QSize ref) {
  // Int() drops the fraction towards zero.
  return QPoint(static_cast<int>((ref.width() - size.width()) / 2.0),
                static_cast<int>((ref.height() - size.height()) / 2.0));
}

namespace {

// Runs a function when a widget loses the focus to another widget of its window.
class FocusWatcher : public QObject {
 public:
  // The parent owns the watcher. Its users pass the watched widget itself, so both disappear
  // together.
  FocusWatcher(QObject* parent, std::function<void()> fn) : QObject(parent), fn_(std::move(fn)) {}

 protected:
  bool eventFilter(QObject*, QEvent* ev) override {
    if (ev->type() == QEvent::FocusOut) {
      auto reason = static_cast<QFocusEvent*>(ev)->reason();
      // When the whole window goes inactive or a popup opens, the user has not left the field and
      // will come back to it, so nothing is run yet.
      if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) fn_();
    }
    // The event is observed and not consumed; the widget still needs it to update its cursor and
    // frame.
    return false;
  }

 private:
  std::function<void()> fn_;
};

// A picture drawn at its own size, or scaled down to fit, centred; optionally in a sunken frame.
class PictureLabel : public QFrame {
 public:
  explicit PictureLabel(QWidget* parent) : QFrame(parent) {}
  void setPixmap(const QPixmap& p) {
    pix_ = p;
    update();
  }
  const QPixmap& pixmap() const { return pix_; }

 protected:
  void paintEvent(QPaintEvent* ev) override {
    QFrame::paintEvent(ev);
    if (pix_.isNull()) return;
    QRect area = contentsRect();
    QSize s = pix_.size();
    // Pictures are shrunk and not enlarged: 400 by 200 in an area of 100 by 100 is drawn as 100 by
    // 50, while a smaller one keeps its size.
    if (s.width() > area.width() || s.height() > area.height())
      s = s.scaled(area.size(), Qt::KeepAspectRatio);
    QRect target(QPoint(0, 0), s);
    target.moveCenter(area.center());
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawPixmap(target, pix_);
  }

 private:
  QPixmap pix_;
};

// Checks a text against a picture position by position; "!" turns the letter to upper case.
class PictureValidator : public QValidator {
 public:
  PictureValidator(QString pic, QObject* parent) : QValidator(parent), pic_(std::move(pic)) {}
  // Restricts which character may stand at a position but does not ask for completeness: a text
  // shorter than the picture is Acceptable too, so leaving the field half filled is not blocked
  // here.
  State validate(QString& input, int&) const override {
    // Positions past the picture's end take any character.
    for (int i = 0; i < input.size() && i < pic_.size(); ++i) {
      QChar p = pic_[i].toUpper(), c = input[i];
      switch (p.unicode()) {
        case '9':
          // Digits, blanks and signs may stand at any '9' position, and so may the decimal point;
          // '#' differs in refusing the point.
          if (!c.isDigit() && c != ' ' && c != '-' && c != '+' && c != '.') return Invalid;
          break;
        case '#':
          if (!c.isDigit() && c != ' ' && c != '-' && c != '+') return Invalid;
          break;
        case 'A':
          if (!c.isLetter() && c != ' ') return Invalid;
          break;
        case 'N':
          if (!c.isLetterOrNumber() && c != ' ') return Invalid;
          break;
        case '!':
          // QLineEdit takes over the string a validator has changed, so the letter turns upper
          // case while it is typed. Under the picture "!X", "ab" becomes "Ab".
          input[i] = c.toUpper();
          break;
        default:
          break;
      }
    }
    return Acceptable;
  }

 private:
  QString pic_;
};

// Open dialogs, the oldest first. read adds a dialog; finish and the destructor remove it. The
// pointers own nothing, so a Dialog must not stay listed after it is destroyed.
std::vector<Dialog*>& stack() {
  static std::vector<Dialog*> s;
  return s;
}
// The dialog explicitly named as application window. finish and the destructor clear it when it is
// the one going away, so it does not dangle.
Dialog*& namedApp() {
  static Dialog* d = nullptr;
  return d;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Keys.

int kitKeyCode(const QKeyEvent* ev) {
  // Reduces a Qt key to one kit code, with 0 for a key the kit has no code for. Esc, Enter and F1
  // to F12 are tested first and so count whatever modifiers are held. makeKeyEvent is the way back
  // and has to stay in step with this mapping.
  int k = ev->key();
  if (k == Qt::Key_Escape) return key::Esc;
  if (k == Qt::Key_Return || k == Qt::Key_Enter) return key::Enter;
  // Relies on the kit's codes F1 to F12 being consecutive, as Qt's are.
  if (k >= Qt::Key_F1 && k <= Qt::Key_F12) return key::F1 + (k - Qt::Key_F1);
  if (ev->modifiers() & Qt::AltModifier) {
    if (k >= Qt::Key_A && k <= Qt::Key_Z) return 'A' + (k - Qt::Key_A);
    QChar c(static_cast<char16_t>(k));
    // Covers letters beyond A to Z, such as Š, for which Qt reports the Unicode value. The bound
    // keeps out Qt's special keys, whose values lie far above and would be cut to some unrelated
    // character.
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
  // A read-only editor takes no text, so there a plain character may still act as a hot key.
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

// Discards keys typed before now, so that they do not act on whatever is shown next. Keys already
// posted inside Qt are removed first, for all receivers.
void clearTypeAhead() {
  if (!qApp) return;
  for (auto type : {QEvent::KeyPress, QEvent::KeyRelease, QEvent::ShortcutOverride})
    QCoreApplication::removePostedEvents(nullptr, type);
  // Keys the window system holds but has not delivered yet are delivered here, and dropped.
  KeyDropper dropper;
  // The filter is in place for a single pass of the event loop. Other events are still handled in
  // that pass, so timers and paint handlers may run inside this call.
  qApp->installEventFilter(&dropper);
  QCoreApplication::processEvents();
  qApp->removeEventFilter(&dropper);
}

// Builds the event that kitKeyCode maps to this code: 'S' becomes Alt+S, not a typed s. The caller
// owns the result; postKey passes it on to Qt, dispatchKey keeps it in a unique_ptr.
QKeyEvent* makeKeyEvent(int code, bool press) {
  auto type = press ? QEvent::KeyPress : QEvent::KeyRelease;
  if (code == key::Esc) return new QKeyEvent(type, Qt::Key_Escape, Qt::NoModifier, QString(QChar(27)));
  if (code == key::Enter) return new QKeyEvent(type, Qt::Key_Return, Qt::NoModifier, QString("\r"));
  if (code >= key::F1 && code <= key::F12)
    return new QKeyEvent(type, Qt::Key_F1 + (code - key::F1), Qt::NoModifier);
  if (code >= 'A' && code <= 'Z') return new QKeyEvent(type, Qt::Key_A + (code - 'A'), Qt::AltModifier);
  QChar c(static_cast<char16_t>(code));
  if (c.isLetter()) return new QKeyEvent(type, c.toUpper().unicode(), Qt::AltModifier);
  // Any other code is taken as a character typed without modifiers. The text has to be given
  // along, because kitKeyCode and entry fields read the character from there.
  return new QKeyEvent(type, code, Qt::NoModifier, QString(c));
}

// build calls this for each dialog, and the first call made while an application object exists
// does the work. A second filter would handle the same key twice.
void KeyRouter::install() {
  static KeyRouter* router = nullptr;
  if (router || !qApp) return;
  router = new KeyRouter;
  router->setParent(qApp);
  qApp->installEventFilter(router);
}

bool KeyRouter::eventFilter(QObject* obj, QEvent* ev) {
  // An application filter sees the events of all objects, including the native window through
  // which a key arrives before it reaches a widget. Handling it there as well would run its action
  // twice.
  if (ev->type() != QEvent::KeyPress || !obj->isWidgetType()) return false;
  auto* w = static_cast<QWidget*>(obj);
  Dialog* d = Dialog::of(w);
  if (!d || !d->isOpen()) return false;
  // Only the first receiver: a key the focused widget does not take travels up to its
  // parents and would come here again.
  QWidget* win = w->window();
  // A window in which nothing has the focus receives its keys itself, so it then counts as the
  // first receiver.
  QWidget* first = win->focusWidget() ? win->focusWidget() : win;
  if (w != first) return false;
  QWidget* modal = QApplication::activeModalWidget();
  // A window blocked by another modal one, such as a message box, must not react to keys.
  if (modal && modal != win) return false;
  // True consumes the key, so Qt's own handling in the widget and in QDialog does not see it.
  return d->handleKey(w, static_cast<QKeyEvent*>(ev));
}

// ---------------------------------------------------------------------------------------------
// Window classes.

DialogWindow::DialogWindow(Dialog* owner) : QDialog(nullptr), owner_(owner) {
  // The Dialog deletes its window in its destructor, and read may show the same window again after
  // a closing, so closing must not destroy it.
  setAttribute(Qt::WA_DeleteOnClose, false);
}

void DialogWindow::closeEvent(QCloseEvent* ev) {
  // The close is refused in every case. The window goes away when finish hides it, which also sets
  // the result and ends the loop in read.
  ev->ignore();
  if (!owner_) return;
  // A close-box action replaces the default altogether: when one is set, the dialog ends only if
  // that action ends it.
  if (owner_->closeBoxAction_) owner_->closeBoxAction_();
  else if (owner_->closeBoxEnds_) owner_->abort();
}

// QDialog calls this for its own Esc handling. The base version is deliberately not called: it
// would hide the window while the loop in read goes on waiting.
void DialogWindow::reject() {
  if (owner_ && owner_->escAborts_) owner_->abort();
}

void ContentArea::paintEvent(QPaintEvent* ev) {
  QWidget::paintEvent(ev);
  if (background_.isNull()) return;
  // Covers the area, anchored at the lower-left corner.
  QSize s = background_.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
  QPainter p(this);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawPixmap(QRect(QPoint(0, height() - s.height()), s), background_);
}

void ContentArea::resizeEvent(QResizeEvent* ev) {
  QWidget::resizeEvent(ev);
  // The owner is set as the last step of build, so the resizes during building do not move
  // elements whose places are still being worked out.
  if (owner_) owner_->rescale();
}

// ---------------------------------------------------------------------------------------------
// Layout.

QRect Layout::rectFor(const Element& e) const {
  // The place comes from the toolbar slot if there is one, else from the element's own pixels or
  // cells. A side that is still zero or negative is then filled from naturalSize.
  double row = e.row_, col = e.col_, w = e.w_, h = e.h_;
  bool pixels = e.pixels_;
  // A toolbar button ignores its own row and column; its column is the sum of the slots before it.
  // With a button width of 4, the slots button, space of 1, button start at columns 0, 4 and 5.
  if (auto* tb = dynamic_cast<const Toolbar*>(e.parent_)) {
    double at = 0;
    for (const auto& [b, width] : tb->slots_) {
      if (b == &e) break;
      // A null pointer is a space, which counts with its stored width. A button counts with its
      // own width if it has one, otherwise with the width stored when it was added.
      at += b ? (b->w_ > 0 ? b->w_ : width) : width;
    }
    auto it = std::find_if(tb->slots_.begin(), tb->slots_.end(),
                           [&](const auto& s) { return s.first == &e; });
    if (it != tb->slots_.end()) {
      row = 0;
      col = at;
      if (w <= 0) w = tb->bw_;
      if (h <= 0) h = tb->bh_;
      // Slot positions and button sizes of a toolbar are counted in cells, so the button's own
      // pixel flag must not apply to them.
      pixels = false;
    }
  }
  QRect r;
  if (pixels) {
    r = QRect(static_cast<int>(col), static_cast<int>(row), static_cast<int>(w), static_cast<int>(h));
  } else {
    r = QRect(px(col), py(row), px(w), py(h));
  }
  // Each side is completed separately: an element with a width but no height keeps the width and
  // takes just the natural height.
  if (r.width() <= 0 || r.height() <= 0) {
    QSize n = e.naturalSize(*this);
    if (r.width() <= 0) r.setWidth(n.width());
    if (r.height() <= 0) r.setHeight(n.height());
  }
  return r;
}

// ---------------------------------------------------------------------------------------------
// Element.

Element::~Element() = default;

// The fallback for elements with no measure of their own: ten columns by one row.
QSize Element::naturalSize(const Layout& lay) const { return QSize(lay.px(10), lay.cell.height()); }

QFont Element::effectiveFont(const Layout& lay) const {
  // The element's own spec goes first, because applyCommon gives it to the widget just after
  // placing. The layout's font serves measurements made before a widget exists, as when
  // StaticPicture::create asks for its rectangle.
  if (!font_.empty()) return kitFont(font_);
  if (widget_) return widget_->font();
  return lay.font;
}

void Element::applyCommon(Layout&) {
  // Menu entries without a widget stop here, before refresh, which is why MenuItem::create calls
  // refresh itself.
  if (!widget_) return;
  if (!font_.empty()) widget_->setFont(kitFont(font_));
  if (!tooltip_.empty()) widget_->setToolTip(qtLines(tooltip_));
  if (pointer_) widget_->setCursor(pointer(pointer_));
  // Brings the enabled state, visibility and colours to what the callbacks say now, so a fresh
  // element does not start out with Qt's defaults.
  refresh();
}

void Element::refresh() {
  if (!widget_) return;
  // An unset callback leaves the state alone, so a state set directly on the widget survives a
  // refresh.
  if (enabled_) widget_->setEnabled(enabled_());
  if (shown_) widget_->setVisible(shown_());
  if (color_) applyColors(widget_, color_());
}

bool Element::isEnabled() const { return widget_ && widget_->isEnabled(); }

bool Element::isShown() const {
  if (!widget_) return false;
  QWidget* win = widget_->window();
  // Inside a hidden window no child is visible, so there only an explicit hide counts. In a
  // visible window the test below also takes in hidden parents, such as a tab page at the back.
  if (!win->isVisible()) return !widget_->isHidden();
  return widget_->isVisibleTo(win);
}

// ---- Say ----

Say& Say::caption(std::string text) {
  caption_ = std::move(text);
  // A fixed text replaces a callback; were it left in place, the next refresh would overwrite the
  // new text.
  captionFn_ = nullptr;
  if (auto* l = qobject_cast<QLabel*>(widget_.data())) l->setText(qs(caption_));
  return *this;
}

Say& Say::caption(TextFn fn) {
  captionFn_ = std::move(fn);
  return *this;
}

std::string Say::captionNow() const { return captionFn_ ? captionFn_() : caption_; }

std::string Say::text() const {
  // Once the label exists its text is returned, which may lag behind a caption callback until the
  // next refresh.
  if (auto* l = qobject_cast<QLabel*>(widget_.data())) return us(l->text());
  return captionNow();
}

QWidget* Say::create(QWidget* parent, Layout&) {
  auto* l = new QLabel(parent);
  // Plain text keeps a caption containing '<' from being shown as rich text.
  l->setTextFormat(Qt::PlainText);
  l->setText(qs(captionNow()));
  l->setAlignment(Qt::AlignVCenter | (centered_ ? Qt::AlignHCenter : Qt::AlignLeft));
  widget_ = l;
  return l;
}

QSize Say::naturalSize(const Layout& lay) const {
  QFontMetrics fm(effectiveFont(lay));
  return QSize(fm.horizontalAdvance(qs(captionNow())) + 2, std::max(lay.cell.height(), fm.height()));
}

void Say::refresh() {
  Element::refresh();
  if (captionFn_)
    if (auto* l = qobject_cast<QLabel*>(widget_.data())) l->setText(qs(captionFn_()));
}

// ---- Get ----

namespace {

// Binds a get to a variable of one value type: it shows the variable and stores into it.
template <class T>
void bindVariable(T& var, std::function<db::Value()>& read, std::function<bool(const db::Value&)>& write) {
  // Both callbacks refer to the caller's variable, so it has to outlive the Get.
  read = [&var] { return db::Value(var); };
  write = [&var](const db::Value& v) {
    // The bind functions set the kind that matches T, so the value built by bufferValue has this
    // type.
    if (auto* x = std::get_if<T>(&v)) var = *x;
    return true;
  };
}

}  // namespace

Get& Get::bind(std::string& var) {
  bindVariable(var, read_, write_);
  kind_ = Kind::Text;
  return *this;
}

Get& Get::bind(double& var) {
  bindVariable(var, read_, write_);
  kind_ = Kind::Number;
  return *this;
}

Get& Get::bind(Date& var) {
  bindVariable(var, read_, write_);
  kind_ = Kind::Date;
  return *this;
}

Get& Get::bind(bool& var) {
  bindVariable(var, read_, write_);
  kind_ = Kind::Logical;
  return *this;
}

Get& Get::bind(db::WorkArea& area, std::string field) {
  // The callbacks keep a pointer to the work area, which therefore has to outlive the Get.
  db::WorkArea* a = &area;
  std::string name = upper(field);
  read_ = [a, name] { return a->get(name); };
  write_ = [a, name](const Value& v) {
    // A failed write is reported and returned as false, and through store this keeps the user in
    // the field.
    db::Result r = a->put(name, v);
    if (!r) {
      C_GRESKA(r.message.empty() ? "Upis u polje " + name + " nije uspeo" : r.message, "Greška");
      return false;
    }
    return true;
  };
  // The field's definition decides kind, length and decimals: type 'N' with length 8 and 2
  // decimals gives a Number of 8 places. A length of -1 means no limit, and display then cuts
  // nothing.
  for (const auto& f : area.fields()) {
    if (f.name != name) continue;
    switch (f.type) {
      case 'N':
      case 'F': settle(Kind::Number, f.len, f.dec); break;
      case 'D': settle(Kind::Date, 10, 0); break;
      case 'L': settle(Kind::Logical, 1, 0); break;
      case 'M': settle(Kind::Text, -1, 0); break;
      default: settle(Kind::Text, f.len, 0); break;
    }
  }
  return *this;
}

Get& Get::bind(std::function<Value()> read, std::function<void(const Value&)> write) {
  read_ = std::move(read);
  // The caller's write function returns nothing, so a write through it counts as successful; a
  // refusal has to come from valid.
  write_ = [w = std::move(write)](const Value& v) {
    if (w) w(v);
    return true;
  };
  // The value's type decides the kind of the field, so read is already called here, before any
  // window exists, and has to work at this point.
  Value v = read_ ? read_() : Value(std::string());
  if (std::holds_alternative<double>(v)) kind_ = Kind::Number;
  else if (std::holds_alternative<Date>(v)) kind_ = Kind::Date;
  else if (std::holds_alternative<bool>(v)) kind_ = Kind::Logical;
  else kind_ = Kind::Text;
  return *this;
}

// Marks the length as given, so that create does not replace it with the length of the current
// text.
void Get::settle(Kind k, int len, int dec) {
  lenFixed_ = true;
  kind_ = k;
  len_ = len;
  dec_ = dec;
}

Get& Get::picture(std::string pic) {
  picture_ = std::move(pic);
  return *this;
}

Get& Get::label(std::string text) {
  label_ = std::move(text);
  return *this;
}

Get& Get::valid(std::function<bool(const Value&)> fn) {
  valid_ = std::move(fn);
  return *this;
}

Get& Get::changed(Action fn) {
  changed_ = std::move(fn);
  return *this;
}

QLineEdit* Get::edit() const { return qobject_cast<QLineEdit*>(widget_.data()); }

int Get::length() const { return len_; }

QString Get::display(const Value& v) const {
  switch (kind_) {
    case Kind::Text: {
      const auto* s = std::get_if<std::string>(&v);
      std::string t = s ? trim(*s) : std::string();
      // Cutting to the field's length also means that a longer value is shown shortened; store
      // leaves such a value alone as long as the user does not edit it.
      if (len_ >= 0) t = left(t, len_);
      return qs(t);
    }
    case Kind::Number: {
      const auto* n = std::get_if<double>(&v);
      return qs(allTrim(str(n ? *n : 0.0, len_ > 0 ? len_ : 10, dec_)));
    }
    case Kind::Date: {
      const auto* d = std::get_if<Date>(&v);
      return (d && !d->empty()) ? qs(d->str()) : QString();
    }
    case Kind::Logical: {
      const auto* b = std::get_if<bool>(&v);
      // Logical values are shown as T or F, though bufferValue also accepts Y and D for true.
      return (b && *b) ? "T" : "F";
    }
  }
  return {};
}

std::string Get::text() const {
  auto* e = edit();
  if (!e) return {};
  // Under an input mask QLineEdit::text leaves out blank positions, while displayText keeps them,
  // so the parts of a date stay where Date::parse expects them.
  return us(kind_ == Kind::Date ? e->displayText() : e->text());
}

// Converts the typed text to the bound type without storing it. It does not judge the text: store
// runs entryProblem first for the kinds other than text.
Get::Value Get::bufferValue() const {
  std::string t = text();
  switch (kind_) {
    case Kind::Text: return Value(len_ >= 0 ? padR(t, len_) : t);
    case Kind::Number: {
      std::string n = t;
      // A decimal comma is accepted as well: "12,5" is read as 12.5 and then rounded to the
      // field's decimals.
      std::replace(n.begin(), n.end(), ',', '.');
      return Value(roundHalfAway(val(n), dec_));
    }
    case Kind::Date: return Value(Date::parse(t));
    case Kind::Logical: {
      std::string u = upper(allTrim(t));
      // The first character decides, in either case; an empty field is false.
      return Value(!u.empty() && (u[0] == 'T' || u[0] == 'Y' || u[0] == 'D'));
    }
  }
  return Value(t);
}

bool Get::modified() const { return edit() && qs(text()) != loaded_; }

void Get::reload() {
  auto* e = edit();
  if (!e || !read_) return;
  e->setText(display(read_()));
  // Read back from the widget instead of taking display's result, because the widget may hold the
  // text differently. Otherwise modified would report a change that nobody typed.
  loaded_ = qs(text());
  e->setModified(false);
}

// Checks, converts and writes the typed text. False means the value was refused and the user
// should stay in the field; having nothing to store counts as success.
bool Get::store() {
  auto* e = edit();
  if (!e || readOnly_ || !write_ || !e->isEnabled()) return true;
  // Unchanged text is not written back. What is shown may be trimmed or rounded, so storing it
  // would damage the value: 1.2345 shown with two decimals would become 1.23 by merely passing
  // through the field.
  if (!modified()) return true;
  // A value the field cannot hold keeps the user in it, told why.
  const char type = kind_ == Kind::Number ? 'N' : kind_ == Kind::Date ? 'D' : kind_ == Kind::Logical ? 'L' : 0;
  if (std::optional<std::string> why = type ? entryProblem(type, len_, dec_, text()) : std::nullopt) {
    refuse(e, *why);
    return false;
  }
  Value v = bufferValue();
  // valid gets the converted value before it is written, so on a refusal the variable still holds
  // the old one and the typed text stays on screen.
  if (valid_ && !valid_(v)) return false;
  if (!write_(v)) return false;
  // Shows the value as it was understood and makes it the new baseline. Enter stores first and
  // then moves the focus, which calls store again; that second call finds nothing modified.
  e->setText(display(v));
  loaded_ = qs(text());
  // Runs last, so a callback that refreshes the dialog or moves the focus finds the new value
  // already stored.
  if (changed_) changed_();
  return true;
}

QWidget* Get::create(QWidget* parent, Layout&) {
  // A text takes as many characters as its field, or as its value has; a number picture gives
  // the width and decimals.
  Value v = read_ ? read_() : Value(std::string());
  if (kind_ == Kind::Number && !picture_.empty()) {
    len_ = static_cast<int>(charLen(picture_));
    auto dot = picture_.find('.');
    // The decimals are the characters after the dot: "999.99" is 6 long with the dot at index 3,
    // so 6 - 3 - 1 = 2. The picture overrides a length taken from a work area.
    dec_ = dot == std::string::npos ? 0 : static_cast<int>(picture_.size() - dot - 1);
  } else if (kind_ == Kind::Number && len_ <= 0) {
    len_ = 10;
  } else if (kind_ == Kind::Text && !lenFixed_) {
    const auto* s = std::get_if<std::string>(&v);
    len_ = s ? static_cast<int>(charLen(*s)) : -1;
  }
  auto* e = new QLineEdit(parent);
  widget_ = e;
  switch (kind_) {
    case Kind::Text: {
      guardEntry(e, {'C', len_, 0, replaceOnType_});
      // A picture made of nothing but X limits no character, and all_of is also true for an empty
      // one, so neither gets a validator.
      bool anyOnly = std::all_of(picture_.begin(), picture_.end(), [](char c) { return c == 'X' || c == 'x'; });
      if (!anyOnly) e->setValidator(new PictureValidator(qs(picture_), e));
      break;
    }
    case Kind::Number: guardEntry(e, {'N', len_, dec_}); break;
    case Kind::Date: guardEntry(e, {'D', 10, 0}); break;
    case Kind::Logical: guardEntry(e, {'L', 1, 0}); break;
  }
  if (password_) e->setEchoMode(QLineEdit::Password);
  if (readOnly_) e->setReadOnly(true);
  if (!label_.empty()) {
    auto* l = new QLabel(qs(label_), parent);
    l->setTextFormat(Qt::PlainText);
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The label is a widget of its own beside the field. build places it at the element's position
    // and moves the field to its right.
    labelWidget_ = l;
  }
  reload();
  e->installEventFilter(new FocusWatcher(e, [this] {
    Dialog& d = dialog();
    // Ending a dialog also takes the focus from the field. Without this check an aborted dialog
    // would still store the text, or try to hold the user in it.
    if (!d.isOpen() || d.impl_->closing) return;
    if (!store()) backInto(edit());
  }));
  return e;
}

QSize Get::naturalSize(const Layout& lay) const {
  QFontMetrics fm(effectiveFont(lay));
  int chars = 10;
  if (kind_ == Kind::Text && !picture_.empty()) chars = static_cast<int>(charLen(picture_));
  else if (kind_ != Kind::Date && len_ >= 0) chars = len_;
  return QSize(fm.horizontalAdvance(QString(std::max(chars, 1), QChar('X'))) + 12, lay.cell.height());
}

void Get::refresh() {
  Element::refresh();
  // The label is not an element itself, so it has to follow the field's visibility here.
  if (labelWidget_ && shown_) labelWidget_->setVisible(widget_ && !widget_->isHidden());
  auto* e = edit();
  if (!e) return;
  // A field being typed in keeps what the user typed.
  if (e->hasFocus() && modified()) return;
  reload();
}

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
    // Undoes qtCaption: "&Save" reads "Save" and "A&&B" reads "A&B".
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
// Taken from the current caption, so with a caption callback the access letter changes along with
// the text.
char32_t PushButton::accessKey() const { return accessLetter(captionNow()); }

QWidget* PushButton::create(QWidget* parent, Layout&) {
  auto* b = new QPushButton(parent);
  // QDialog would otherwise press an auto-default button on Enter, wherever the focus is. Here
  // handleKey decides what Enter does.
  b->setAutoDefault(false);
  b->setDefault(false);
  b->setText(qtCaption(captionNow()));
  b->setShortcut(QKeySequence());  // the kit presses it (Alt + access letter), not Qt
  if (picture_) b->setIcon(pictureIcon(picture_));
  // The action is looked up at the click, so one set after the window was built still works.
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
  // A button too small to leave any room still gets an icon, at 16 by 16. Normally the room limits
  // it: a picture of 32 by 32 on a button of 30 by 30 is drawn at 22 by 22.
  if (!room.isValid() || room.isEmpty()) room = QSize(16, 16);
  return gui::picture(picture).size().boundedTo(room).expandedTo(QSize(8, 8));
}
}  // namespace

// The icon depends on the final button size, so build calls this after setting the geometry.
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
  // Removes the access markers but keeps real ampersands: each doubled one is parked as a control
  // character while the single ones are deleted.
  t.replace("&&", "\x01").remove('&').replace("\x01", "&");
  if (t.isEmpty()) return r;
  QFontMetrics fm(b->font());
  int need = 0;
  for (const QString& line : t.split('\n')) need = std::max(need, fm.horizontalAdvance(line));
  if (picture_) need += iconSizeFor(picture_, r.size()).width() + 4;
  const QStyle* st = b->style();
  need += st->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b) + 2 * st->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b) + 4;
  // Only the width changes, and it only grows; a button wider than its caption needs keeps its
  // width.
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
  // The rectangle is far larger than any caption, so nothing wraps and the measured size follows
  // the caption's own line breaks.
  QRect r = fm.boundingRect(QRect(0, 0, 10000, 10000), 0, t);
  return QSize(r.width() + 16, std::max(lay.py(1.5), r.height() + 10));
}

// Goes through click, so a key press runs the same handler as the mouse. False for a disabled or
// hidden button lets handleKey go on to another element with the same key.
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
      // setText creates a new shortcut from the '&' in the caption, so it has to be cleared again
      // after each change, or Qt would handle the key as well.
      b->setShortcut(QKeySequence());
    }
}

// ---- GroupBox ----

QWidget* GroupBox::create(QWidget* parent, Layout&) {
  QString t = qs(caption_);
  // The caption of a box has no access letter, so ampersands are doubled to be shown as typed.
  t.replace("&", "&&");
  auto* g = new QGroupBox(t, parent);
  widget_ = g;
  return g;
}

// ---- StaticPicture ----

bool StaticPicture::hasImage() const {
  // A file is checked by whether Qt can read it, without decoding the whole picture, and takes
  // precedence over a number, as in create.
  if (!file_.empty()) return QImageReader(QString::fromStdString(file_.string())).canRead();
  return number_ && !gui::picture(number_).isNull();
}

QWidget* StaticPicture::create(QWidget* parent, Layout& lay) {
  auto* l = new PictureLabel(parent);
  if (sunken_) {
    l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    l->setLineWidth(2);
  }
  if (!file_.empty()) {
    QImageReader reader(QString::fromStdString(file_.string()));
    // A photo larger than its place is decoded at the size it is shown, not at its own.
    QSize own = reader.size(), room = lay.rectFor(*this).size();
    if (own.isValid() && !room.isEmpty() && (own.width() > room.width() || own.height() > room.height()))
      reader.setScaledSize(own.scaled(room, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    QImage img = reader.read();
    if (!img.isNull()) l->setPixmap(QPixmap::fromImage(img));
    // This is the decoded size, which is smaller than the file's own when the picture was scaled
    // down above.
    shown_ = img.size();
  } else if (number_) {
    l->setPixmap(gui::picture(number_));
    shown_ = l->pixmap().size();
  }
  widget_ = l;
  return l;
}

QSize StaticPicture::naturalSize(const Layout& lay) const {
  // A picture without a size inside a container fills it, less the border when the container is a
  // frame. The container's widget must already exist, so it has to be declared first.
  if (parent_ && parent_->childArea() && w_ <= 0 && h_ <= 0) {
    QWidget* a = parent_->childArea();
    if (auto* f = qobject_cast<QFrame*>(a)) return f->contentsRect().size();
    return a->size();
  }
  QSize s;
  if (!file_.empty()) s = QImageReader(QString::fromStdString(file_.string())).size();
  else if (number_) s = gui::picture(number_).size();
  // An unreadable or absent picture still takes a place of 4 columns by 2 rows.
  if (!s.isValid() || s.isEmpty()) s = QSize(lay.px(4), lay.py(2));
  return s;
}

// ---- TabPage ----

QWidget* TabPage::create(QWidget* parent, Layout&) {
  QTabWidget* tabs = nullptr;
  // Pages form a chain: the first creates the tab widget and each later one joins that of its
  // predecessor, which must therefore have been created before.
  if (previous_ && previous_->tabs_) {
    tabs = qobject_cast<QTabWidget*>(previous_->tabs_.data());
  } else {
    tabs = new QTabWidget(parent);
  }
  auto* page = new QWidget;
  tabs->addTab(page, qtCaption(caption_));
  tabs_ = tabs;
  page_ = page;
  // The first page stands for the whole tab widget, so its place and size apply to the set; a
  // later one stands for its own page alone.
  widget_ = previous_ ? static_cast<QWidget*>(page) : static_cast<QWidget*>(tabs);
  return widget_;
}

bool TabPage::press() {
  auto* tabs = qobject_cast<QTabWidget*>(tabs_.data());
  if (!tabs || !page_ || !tabs->isEnabled()) return false;
  QWidget* win = tabs->window();
  // Before the window is shown nothing is visible, so the test is left out then and a page can be
  // chosen in advance.
  if (win->isVisible() && !tabs->isVisibleTo(win)) return false;
  tabs->setCurrentWidget(page_);
  return true;
}

bool TabPage::isFront() const {
  auto* tabs = qobject_cast<QTabWidget*>(tabs_.data());
  return tabs && page_ && tabs->currentWidget() == page_;
}

// ---- RadioButton ----

RadioButton& RadioButton::bind(std::string& var, std::string code) {
  // The variable's address serves two purposes: the chosen code is written there, and buttons with
  // the same address form one group. The variable has to outlive the button.
  var_ = &var;
  code_ = std::move(code);
  return *this;
}

QWidget* RadioButton::create(QWidget* parent, Layout&) {
  auto* r = new QRadioButton(qtCaption(caption_), parent);
  r->setShortcut(QKeySequence());
  widget_ = r;
  if (var_) {
    auto& groups = dialog().impl_->radioGroups;
    // One group per variable. Qt on its own groups radio buttons by parent widget, so two
    // independent choices side by side would switch each other off.
    auto* group = qobject_cast<QButtonGroup*>(groups[var_].data());
    if (!group) {
      group = new QButtonGroup(dialog().window());
      groups[var_] = group;
    }
    group->addButton(r);
  }
  QObject::connect(r, &QRadioButton::clicked, r, [this](bool checked) {
    // clicked comes from a user's choice or from press, not from setChecked, so refresh cannot
    // write to the variable through this handler.
    if (!checked || !var_) return;
    *var_ = code_;
    // The variable is set first, then its buttons follow it, and the callback comes last, when
    // value and screen agree.
    for (auto* other : dialog().all<RadioButton>())
      if (other->var_ == var_) other->refresh();
    if (changed_) changed_();
  });
  return r;
}

QSize RadioButton::naturalSize(const Layout& lay) const {
  QFontMetrics fm(effectiveFont(lay));
  QString t = qtCaption(caption_);
  t.remove('&');
  return QSize(fm.horizontalAdvance(t) + 28, lay.cell.height());
}

bool RadioButton::isChecked() const {
  auto* r = qobject_cast<QRadioButton*>(widget_.data());
  return r && r->isChecked();
}

bool RadioButton::press() {
  auto* r = qobject_cast<QRadioButton*>(widget_.data());
  if (!r || !isEnabled() || !isShown()) return false;
  r->click();
  return true;
}

void RadioButton::refresh() {
  Element::refresh();
  auto* r = qobject_cast<QRadioButton*>(widget_.data());
  if (!r || !var_) return;
  bool on = *var_ == code_;
  if (r->isChecked() == on) return;
  QButtonGroup* g = r->group();
  bool exclusive = g && g->exclusive();
  // An exclusive group does not let its checked button be unchecked. With exclusivity off for a
  // moment, a variable that matches no code can leave all buttons empty.
  if (g) g->setExclusive(false);
  r->setChecked(on);
  if (g) g->setExclusive(exclusive);
}

// ---- MultiLineEdit ----

QWidget* MultiLineEdit::create(QWidget* parent, Layout&) {
  auto* e = new QPlainTextEdit(parent);
  e->setReadOnly(readOnly_);
  e->setLineWrapMode(QPlainTextEdit::NoWrap);
  widget_ = e;
  if (var_) e->setPlainText(qs(*var_));
  e->installEventFilter(new FocusWatcher(e, [this] {
    Dialog& d = dialog();
    // As with a Get, the focus lost through closing must not store the text of an aborted dialog.
    if (d.isOpen() && !d.impl_->closing) store();
  }));
  return e;
}

std::string MultiLineEdit::text() const {
  auto* e = qobject_cast<QPlainTextEdit*>(widget_.data());
  return e ? us(e->toPlainText()) : std::string();
}

void MultiLineEdit::setText(const std::string& text) {
  if (auto* e = qobject_cast<QPlainTextEdit*>(widget_.data())) e->setPlainText(qs(text));
}

// Writes the whole text without checks and cannot refuse, so closing is not held up by it.
void MultiLineEdit::store() {
  auto* e = qobject_cast<QPlainTextEdit*>(widget_.data());
  if (!e || !var_ || readOnly_) return;
  *var_ = us(e->toPlainText());
}

void MultiLineEdit::refresh() {
  Element::refresh();
  auto* e = qobject_cast<QPlainTextEdit*>(widget_.data());
  if (!e || !var_ || e->hasFocus()) return;
  // setPlainText resets the cursor, scroll position and undo history, so it is called just when
  // the text really differs. An editor with the focus is left alone altogether.
  if (us(e->toPlainText()) != *var_) e->setPlainText(qs(*var_));
}

// ---- Toolbar ----

PushButton& Toolbar::button(std::string caption) {
  auto& b = dialog().adopt(std::unique_ptr<PushButton>(new PushButton(dialog())));
  b.caption(std::move(caption));
  b.parent(*this);
  // The dialog owns the button; the toolbar keeps a pointer and the button width valid at this
  // moment. A later change of that width does not move the slots already added.
  slots_.push_back({&b, bw_});
  return b;
}

// Adds a gap, marked by a null pointer. A width of zero or less gives a gap as wide as a button.
Toolbar& Toolbar::space(double width) {
  slots_.push_back({nullptr, width > 0 ? width : bw_});
  return *this;
}

QWidget* Toolbar::create(QWidget* parent, Layout&) {
  auto* f = new QFrame(parent);
  widget_ = f;
  return f;
}

// ---- Menus ----

SubMenu& MenuBar::subMenu(std::string caption) {
  auto& s = dialog().adopt(std::unique_ptr<SubMenu>(new SubMenu(dialog())));
  s.caption_ = std::move(caption);
  s.parent(*this);
  entries_.push_back(&s);
  return s;
}

QWidget* MenuBar::create(QWidget*, Layout&) {
  // The bar belongs to the window and not to the drawing area, so it takes no part in cell
  // positions; build hands it to the window's layout.
  auto* bar = new QMenuBar(dialog().window());
  widget_ = bar;
  return bar;
}

void MenuBar::refresh() {
  for (auto* s : entries_) s->refresh();
}

MenuItem& SubMenu::item(std::string caption, Action action) {
  auto& m = dialog().adopt(std::unique_ptr<MenuItem>(new MenuItem(dialog())));
  m.caption_ = std::move(caption);
  m.action_ = std::move(action);
  m.parent(*this);
  items_.push_back(&m);
  return m;
}

SubMenu& SubMenu::separator() {
  auto& m = dialog().adopt(std::unique_ptr<MenuItem>(new MenuItem(dialog())));
  m.separator_ = true;
  m.parent(*this);
  items_.push_back(&m);
  return *this;
}

QWidget* SubMenu::create(QWidget* parent, Layout&) {
  auto* bar = qobject_cast<QMenuBar*>(parent);
  if (!bar) return nullptr;
  // A menu without items becomes a plain command on the bar, so all items have to be added before
  // the window is built.
  if (items_.empty()) {
    QAction* a = bar->addAction(qtCaption(caption_));
    QObject::connect(a, &QAction::triggered, a, [this] {
      if (action_) action_();
    });
    menu_ = a;
    return nullptr;
  }
  QMenu* m = bar->addMenu(qtCaption(caption_));
  // The items' enabled state is worked out each time the menu is about to open, so it is current
  // without a refresh of the dialog.
  QObject::connect(m, &QMenu::aboutToShow, m, [this] { refresh(); });
  menu_ = m;
  widget_ = m;
  return m;
}

bool SubMenu::press() {
  // menu_ holds an action only for a menu without items. For one with items the cast fails, and
  // press returns false.
  auto* a = qobject_cast<QAction*>(menu_.data());
  if (!a || !a->isEnabled()) return false;
  a->trigger();
  return true;
}

void SubMenu::refresh() {
  for (auto* i : items_) i->refresh();
}

QWidget* MenuItem::create(QWidget* parent, Layout&) {
  auto* m = qobject_cast<QMenu*>(parent);
  if (!m) return nullptr;
  QAction* a = separator_ ? m->addSeparator() : m->addAction(qtCaption(caption_));
  if (!separator_)
    QObject::connect(a, &QAction::triggered, a, [this] {
      if (action_) action_();
    });
  qaction_ = a;
  // This element has no widget, so applyCommon skips it; the first enabled state is therefore set
  // here.
  refresh();
  return nullptr;
}

bool MenuItem::isEnabledNow() const {
  auto* a = qobject_cast<QAction*>(qaction_.data());
  return a && a->isEnabled();
}

bool MenuItem::press() {
  auto* a = qobject_cast<QAction*>(qaction_.data());
  if (!a || separator_) return false;
  // A hot key works without opening the menu, so aboutToShow has not run and the enabled state may
  // be out of date.
  refresh();
  if (!a->isEnabled()) return false;
  a->trigger();
  return true;
}

void MenuItem::refresh() {
  auto* a = qobject_cast<QAction*>(qaction_.data());
  if (a && enabled_) a->setEnabled(enabled_());
}

// ---------------------------------------------------------------------------------------------
// Dialog.

Dialog::Dialog(std::string title) : title_(std::move(title)), impl_(std::make_unique<Impl>()) {}

Dialog::~Dialog() {
  auto& s = stack();
  // Leaves the shared lists first, so that nothing that runs during the teardown can find this
  // dialog as the application window.
  s.erase(std::remove(s.begin(), s.end(), this), s.end());
  if (namedApp() == this) namedApp() = nullptr;
  if (impl_->loop) impl_->loop->quit();
  if (impl_->content) impl_->content->detach();
  if (impl_->win) {
    impl_->win->detach();
    delete impl_->win.data();
  }
  // The widgets' handlers hold pointers to the elements, so the elements go only after the window
  // and its widgets are deleted.
  elements_.clear();
}

Dialog& Dialog::title(std::string text) {
  title_ = std::move(text);
  if (impl_->win) impl_->win->setWindowTitle(qs(title_));
  return *this;
}
Dialog& Dialog::icon(int number) {
  icon_ = number;
  return *this;
}
Dialog& Dialog::font(std::string spec) {
  font_ = std::move(spec);
  return *this;
}
Dialog& Dialog::background(int pic) {
  background_ = pic;
  return *this;
}
Dialog& Dialog::size(double w, double h) {
  sizeW_ = w;
  sizeH_ = h;
  sizePixels_ = false;
  return *this;
}
Dialog& Dialog::sizePixels(int w, int h) {
  sizeW_ = w;
  sizeH_ = h;
  sizePixels_ = true;
  return *this;
}
// A share of the available screen, used when both values are positive and no full size was given
// through size or sizePixels, which come first in build.
Dialog& Dialog::sizePercent(double w, double h) {
  pctW_ = w;
  pctH_ = h;
  return *this;
}

template <class T>
T& Dialog::make(double row, double col) {
  return adopt(std::unique_ptr<T>(new T(*this))).at(row, col);
}

Say& Dialog::say(double row, double col, std::string caption) {
  return make<Say>(row, col).caption(std::move(caption));
}
Get& Dialog::get(double row, double col) { return make<Get>(row, col); }
PushButton& Dialog::button(double row, double col, std::string caption) {
  return make<PushButton>(row, col).caption(std::move(caption));
}
GroupBox& Dialog::groupBox(double row, double col, std::string caption) {
  return make<GroupBox>(row, col).caption(std::move(caption));
}
StaticPicture& Dialog::picture(double row, double col, int number) {
  return make<StaticPicture>(row, col).picture(number);
}
TabPage& Dialog::tabPage(double row, double col, std::string caption) {
  return make<TabPage>(row, col).caption(std::move(caption));
}
RadioButton& Dialog::radio(double row, double col, std::string caption) {
  return make<RadioButton>(row, col).caption(std::move(caption));
}
MultiLineEdit& Dialog::multiLineEdit(double row, double col) { return make<MultiLineEdit>(row, col); }
Toolbar& Dialog::toolbar(double row, double col) { return make<Toolbar>(row, col); }
MenuBar& Dialog::menuBar() {
  if (!menuBar_) menuBar_ = &adopt(std::unique_ptr<MenuBar>(new MenuBar(*this)));
  return *menuBar_;
}

QDialog* Dialog::window() const { return impl_->win; }
// Before the window is built the cell is computed from the font spec, so positions can be planned
// beforehand.
QSize Dialog::cellSize() const { return impl_->lay.cell.isValid() ? impl_->lay.cell : cellFor(kitFont(font_)); }
bool Dialog::isOpen() const { return impl_->open; }

double Dialog::screenRows() const {
  QScreen* screen = QGuiApplication::primaryScreen();
  const int height = screen ? screen->availableGeometry().height() : 768;
  const QStyle* st = QApplication::style();
  // Title bar and frame are taken off the height before it is divided. With 768 pixels, a frame of
  // 40 and a cell 20 high the result is 36.4 rows.
  const int frame = st->pixelMetric(QStyle::PM_TitleBarHeight) + 2 * st->pixelMetric(QStyle::PM_DefaultFrameWidth) + 8;
  return std::max(0, height - frame) / static_cast<double>(std::max(1, cellSize().height()));
}

Dialog* Dialog::of(const QWidget* w) {
  if (!w) return nullptr;
  // Works for any widget inside a kit window, since window() leads to the top-level widget; other
  // windows give null.
  auto* dw = qobject_cast<const DialogWindow*>(w->window());
  return dw ? dw->owner() : nullptr;
}

void Dialog::build() {
  if (impl_->built) return;
  // Set before any work, so a call that comes back here while the window is being built returns at
  // once. Later calls to read reuse the same window.
  impl_->built = true;
  KeyRouter::install();
  auto* win = new DialogWindow(this);
  impl_->win = win;
  QFont f = kitFont(font_);
  win->setFont(f);
  // Has to be filled before the loop below, because the elements measure and place themselves
  // through it.
  impl_->lay = Layout{this, f, cellFor(f)};
  Layout& lay = impl_->lay;
  win->setWindowTitle(qs(title_));
  if (icon_) win->setWindowIcon(pictureIcon(icon_));
  win->setSizeGripEnabled(false);
  auto* vbox = new QVBoxLayout(win);
  vbox->setContentsMargins(0, 0, 0, 0);
  vbox->setSpacing(0);
  auto* content = new ContentArea(nullptr, win);
  impl_->content = content;
  vbox->addWidget(content);
  if (background_) content->setBackground(gui::picture(background_));

  struct Top {
    Element* e;
    QWidget* w;
    QRect r;
  };
  std::vector<Top> tops;
  // The order of elements_ matters: a container must come before its children, whose parent widget
  // is asked for here, and the same order later decides the first focus and where Enter goes next.
  for (auto& up : elements_) {
    Element* e = up.get();
    QWidget* parentW = content;
    if (e->parent_ && e->parent_->childArea()) parentW = e->parent_->childArea();
    QWidget* w = e->create(parentW, lay);
    if (e == menuBar_ && w) vbox->setMenuBar(w);
    if (!w || e->placesItself()) {
      e->applyCommon(lay);
      continue;
    }
    QRect r = e->fitted(lay.rectFor(*e), lay);
    QRect labelRect;
    auto* g = dynamic_cast<Get*>(e);
    if (g && g->labelWidget_) {
      QFontMetrics fm(g->labelWidget_->font());
      QString t = qs(g->label_);
      // The label takes one cell for each character, or its real text width plus half a cell if
      // that is more, and the field starts right after it.
      int lw = std::max(lay.px(static_cast<double>(charLen(g->label_))),
                        fm.horizontalAdvance(t.trimmed()) + lay.cell.width() / 2);
      labelRect = QRect(r.x(), r.y(), lw, r.height());
      r.translate(lw, 0);
    }
    if (auto* page = dynamic_cast<TabPage*>(e->parent_)) {
      // Children of a tab page count from the top-left of the page set, tabs included.
      auto* tabs = page->tabs_.data();
      if (tabs && page->page_) {
        // A tab widget that has not been shown has not laid out its pages yet. This resize event
        // makes it do so, which gives the real distance from the set's corner to the page.
        QResizeEvent re(tabs->size(), QSize());
        QApplication::sendEvent(tabs, &re);
        QPoint off = page->page_->mapTo(tabs, QPoint(0, 0));
        // If the layout still reports no offset, the height of the tab bar stands in for it.
        if (off.y() <= 0) {
          if (auto* tw = qobject_cast<QTabWidget*>(tabs)) off.setY(tw->tabBar()->sizeHint().height() + 2);
        }
        // Converts from the set's corner to the page's: with the page starting at y = 26, a child
        // at y = 40 goes to 14. One that would land under the tabs is moved to the top edge.
        r.translate(-off);
        labelRect.translate(-off);
        if (r.y() < 0) r.moveTop(0);
        if (labelRect.isValid() && labelRect.y() < 0) labelRect.moveTop(0);
      }
    }
    bool top = parentW == content;
    if (top) {
      // Top-level elements wait until all have been measured, because a common shift may still
      // move them; children of containers are placed at once.
      tops.push_back({e, w, r});
      if (labelRect.isValid()) tops.push_back({nullptr, g->labelWidget_, labelRect});
    } else {
      w->setGeometry(r);
      impl_->placed.push_back({w, r, false, false});
      if (labelRect.isValid()) {
        g->labelWidget_->setGeometry(labelRect);
        impl_->placed.push_back({g->labelWidget_, labelRect, false, false});
      }
      e->afterPlace();
    }
    e->applyCommon(lay);
  }
  // Shift the content so that negative rows and columns stay inside the window.
  int minX = 0, minY = 0;
  for (auto& t : tops) {
    // Both start from zero, so only negative positions cause a shift: with the leftmost element at
    // x = -16, all top-level elements move 16 pixels to the right.
    minX = std::min(minX, t.r.x());
    minY = std::min(minY, t.r.y());
  }
  int maxR = 0, maxB = 0, leftMost = INT32_MAX, topMost = INT32_MAX;
  for (auto& t : tops) {
    t.r.translate(-minX, -minY);
    t.w->setGeometry(t.r);
    impl_->placed.push_back({t.w, t.r, true, t.e && t.e->anchorBottom_});
    if (t.e) t.e->afterPlace();
    // QRect::right is the last pixel inside the rectangle, so the edge lies one further.
    maxR = std::max(maxR, t.r.right() + 1);
    maxB = std::max(maxB, t.r.bottom() + 1);
    leftMost = std::min(leftMost, t.r.x());
    topMost = std::min(topMost, t.r.y());
  }
  QSize contentSize;
  QScreen* screen = QGuiApplication::primaryScreen();
  QSize desk = screen ? screen->availableGeometry().size() : QSize(1024, 768);
  // An explicit size goes first, then a share of the screen; otherwise the window fits its
  // contents.
  if (sizeW_ > 0 && sizeH_ > 0) {
    contentSize = sizePixels_ ? QSize(static_cast<int>(sizeW_), static_cast<int>(sizeH_))
                              : QSize(lay.px(sizeW_), lay.py(sizeH_));
  } else if (pctW_ > 0 && pctH_ > 0) {
    contentSize = QSize(static_cast<int>(desk.width() * pctW_ / 100), static_cast<int>(desk.height() * pctH_ / 100));
  } else {
    if (tops.empty()) leftMost = topMost = 0;
    // The right and bottom margins repeat the left and top ones, held between half a cell and a
    // whole one. With a cell 8 wide, elements starting at x = 2 get 4 and those starting at 20 get
    // 8.
    int mx = std::clamp(leftMost, lay.cell.width() / 2, lay.cell.width());
    int my = std::clamp(topMost, lay.cell.height() / 2, lay.cell.height());
    contentSize = QSize(std::max(maxR + mx, lay.px(12)), std::max(maxB + my, lay.py(2)));
  }
  // As wide as the whole title needs, never wider than the screen.
  contentSize.setWidth(std::min(std::max(contentSize.width(), titleBarWidth(qs(title_), win)), desk.width()));
  // The size that rescale measures against, so it must match the rectangles recorded above and is
  // taken after the widening for the title.
  impl_->baseContent = contentSize;
  int barH = menuBar_ && menuBar_->widget() ? menuBar_->widget()->sizeHint().height() : 0;
  win->resize(contentSize.width(), contentSize.height() + barH);
  content->resize(contentSize);
  // Place the window.
  QSize full(contentSize.width(), contentSize.height() + barH);
  QRect area = screen ? screen->availableGeometry() : QRect(QPoint(0, 0), desk);
  QPoint at;
  if (placement_ == Placement::TopCenter) {
    at = QPoint(area.x() + (area.width() - full.width()) / 2, area.y());
  } else {
    QWidget* owner = appWidget();
    // Centred over the current application window if that is visible, otherwise on the screen.
    // This dialog is not on the stack yet unless read has pushed it.
    QRect ref = owner && owner != win && owner->isVisible() ? owner->frameGeometry() : area;
    at = ref.topLeft() + centerPos(full, ref.size());
  }
  win->move(at);
  if (!resizable_) win->setFixedSize(full);
  // From now on a resize of the drawing area moves the elements.
  content->setOwner(this);
}

void Dialog::rescale() {
  if (!impl_->built || !impl_->content || impl_->baseContent.isEmpty()) return;
  QSize now = impl_->content->size();
  QSize base = impl_->baseContent;
  double fx = static_cast<double>(now.width()) / base.width();
  double fy = static_cast<double>(now.height()) / base.height();
  // Computed from the recorded rectangles and not from the current ones, so rounding does not add
  // up over many resizes. From a base width of 400 to 600 the factor is 1.5, and x = 10 goes to
  // 15.
  for (auto& p : impl_->placed) {
    if (!p.w) continue;
    if (autoResize_) {
      QRect r(static_cast<int>(std::lround(p.base.x() * fx)), static_cast<int>(std::lround(p.base.y() * fy)),
              static_cast<int>(std::lround(p.base.width() * fx)), static_cast<int>(std::lround(p.base.height() * fy)));
      p.w->setGeometry(r);
    } else if (p.topLevel && p.anchorBottom) {
      p.w->setGeometry(p.base.translated(0, now.height() - base.height()));
    }
  }
}

int Dialog::read() {
  build();
  // A dialog that is already open is not entered a second time; the caller gets the result as it
  // stands.
  if (impl_->open) return impl_->result;
  DialogWindow* win = impl_->win;
  Dialog* below = appWindow();
  if (below && below != this && below->window()) {
    // winId forces the native windows to exist, since windowHandle is null before that. The link
    // keeps this window above the one it was opened from.
    win->winId();
    below->window()->winId();
    if (win->windowHandle() && below->window()->windowHandle())
      win->windowHandle()->setTransientParent(below->window()->windowHandle());
  }
  // The default result, replaced by whatever finish is given.
  impl_->result = kAborted;
  impl_->open = true;
  impl_->closing = false;
  stack().push_back(this);
  // build runs just once, so on a later read this is what brings changed variables to the screen.
  refresh();
  win->setWindowModality(Qt::ApplicationModal);
  win->show();
  if (QGuiApplication::platformName() != "offscreen") win->raise();
  win->activateWindow();
  Element* first = firstFocus_;
  if (!first) {
    for (auto& e : elements_) {
      QWidget* w = e->widget();
      // Without a chosen element the focus goes to the first enabled one that takes it. This has
      // to follow refresh, which may have disabled some.
      if (w && !e->placesItself() && w->focusPolicy() != Qt::NoFocus && w->isEnabled() &&
          !dynamic_cast<GroupBox*>(e.get()) && !dynamic_cast<Toolbar*>(e.get()) &&
          !dynamic_cast<TabPage*>(e.get())) {
        first = e.get();
        break;
      }
    }
  }
  if (first) focus(*first);
  if (onCreate_) onCreate_(*this);
  // The callback may already have ended the dialog; entering the loop then would wait for a finish
  // that has come and gone.
  if (impl_->open) {
    QEventLoop loop;
    // finish and the destructor end the loop through this pointer. The loop lives on this stack
    // frame, so the pointer is cleared as soon as exec returns.
    impl_->loop = &loop;
    loop.exec(QEventLoop::DialogExec);
    impl_->loop = nullptr;
  }
  return impl_->result;
}

void Dialog::finish(int result) {
  // A second call while the first is done, or on a dialog never opened, changes nothing, so the
  // first result stands.
  if (!impl_->open) return;
  // A cell being typed in is stored as a get is, or dropped, before the window goes.
  for (Browse* b : all<Browse>()) b->endEdit(result == kKept);
  // Set before the window is hidden, because hiding takes the focus from the current field, whose
  // focus handler would otherwise store its text.
  impl_->closing = true;
  impl_->result = result;
  impl_->open = false;
  if (impl_->win) impl_->win->hide();
  impl_->closing = false;
  auto& s = stack();
  // Removed by value and not popped, since a dialog may also be closed while another lies above
  // it.
  s.erase(std::remove(s.begin(), s.end(), this), s.end());
  if (namedApp() == this) namedApp() = nullptr;
  // The window below takes the input again.
  if (!s.empty() && s.back()->window()) {
    QDialog* w = s.back()->window();
    w->activateWindow();
    // FocusWatcher ignores a focus change with this reason, so giving the input back does not
    // count as leaving a field.
    if (QWidget* f = w->focusWidget()) f->setFocus(Qt::ActiveWindowFocusReason);
  }
  // Comes last, so that read returns with the result set and the stack already updated.
  if (impl_->loop) impl_->loop->quit();
}

void Dialog::closeKeepingChanges() {
  if (!impl_->open) return;
  // The field with the focus has not been left, so its text is not stored yet. If the value is
  // refused the dialog stays open with the user in it.
  if (Element* e = focusElement()) {
    if (auto* g = dynamic_cast<Get*>(e); g && !g->store()) return;
    if (auto* m = dynamic_cast<MultiLineEdit*>(e)) m->store();
  }
  // Each browse may hold on to an unfinished edit in the same way, which also stops the closing.
  for (Browse* b : all<Browse>())
    if (!b->keepEdit()) return;
  finish(kKept);
}

void Dialog::abort() { finish(kAborted); }

void Dialog::refresh() {
  for (auto& e : elements_) e->refresh();
}

void Dialog::setEnabled(bool on) {
  if (impl_->win) impl_->win->setEnabled(on);
}

void Dialog::focus(Element& e) {
  QWidget* w = e.widget();
  if (!w) return;
  // A widget on a page at the back cannot show the focus, so its page is brought to the front
  // first.
  if (auto* page = dynamic_cast<TabPage*>(e.parentElement())) page->press();
  if (impl_->win && impl_->win->isVisible()) impl_->win->activateWindow();
  w->setFocus(Qt::OtherFocusReason);
}

Element* Dialog::focusElement() const {
  if (!impl_->win) return nullptr;
  QWidget* f = impl_->win->focusWidget();
  if (!f) return nullptr;
  Element* best = nullptr;
  for (auto& e : elements_) {
    QWidget* w = e->widget();
    if (!w) continue;
    if (w == f) return e.get();
    // Covers a widget inside an element, such as an editor open in a browse. The search goes on
    // after a match, and containers come before their children, so the last match is the deepest.
    if (w->isAncestorOf(f) && !e->placesItself()) best = e.get();  // the innermost wins
  }
  return best;
}

bool Dialog::dispatchKey(int code, QWidget* target) {
  if (!impl_->win) return false;
  if (!target) target = impl_->win->focusWidget() ? impl_->win->focusWidget() : impl_->win;
  std::unique_ptr<QKeyEvent> press(makeKeyEvent(code, true));
  std::unique_ptr<QKeyEvent> release(makeKeyEvent(code, false));
  // The press may close the dialog and delete the target, so the release is sent only if the
  // widget still exists.
  QPointer<QWidget> t = target;
  // Sent at once and through the application's filters, so KeyRouter treats it like a real key;
  // postKey by contrast waits for the event loop.
  bool used = QApplication::sendEvent(target, press.get());
  if (t) QApplication::sendEvent(t, release.get());
  return used;
}

bool Dialog::handleKey(QWidget* target, QKeyEvent* ev) {
  int code = kitKeyCode(ev);
  // An editor open in a browse keeps its own Enter and Esc.
  for (QWidget* p = target ? target->parentWidget() : nullptr; p; p = p->parentWidget()) {
    if (auto* view = qobject_cast<QAbstractItemView*>(p)) {
      // The viewport is the browse's own surface and not an editor, so there Enter and Esc go on
      // to the dialog's handling below.
      if (target != view->viewport()) {
        if (code == key::Esc || code == key::Enter) return false;
      }
      break;
    }
  }
  // In a field being typed in, a plain character is text.
  if (key::isPlainCharacter(code) && takesTypedText(target)) return false;
  // Arrows move between entry fields when pressed without modifiers. The keypad flag is let
  // through because some platforms set it for ordinary arrow keys.
  if ((ev->key() == Qt::Key_Up || ev->key() == Qt::Key_Down) && !(ev->modifiers() & ~Qt::KeypadModifier))
    for (auto& e : elements_)
      if (auto* g = dynamic_cast<Get*>(e.get()); g && g->widget() == target)
        return stepInGets(*g, ev->key() == Qt::Key_Down ? 1 : -1);
  // The dialog's own handler comes before hot keys and access letters, so it can override them by
  // returning true.
  if (code && keyHandler_ && keyHandler_(code)) return true;
  if (code) {
    for (auto& e : elements_)
      if (e->hotKey_ == code && e->press()) return true;
    // Access letters need Alt, because a code can also come from a character typed without it.
    // Menus are tried after the other elements, so a button wins over a menu with the same letter.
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
      if (auto* g = dynamic_cast<Get*>(e.get())) {
        enterInGet(*g);
        return true;
      }
      if (auto* b = dynamic_cast<PushButton*>(e.get())) return b->press();
    }
    // Enter elsewhere, for example in a multi-line editor, is left to the widget.
    return false;
  }
  if (code == key::Esc) {
    // Esc is consumed even when it does not abort, so it does not reach QDialog's own handling.
    if (escAborts_) abort();
    return true;
  }
  return false;
}

void Dialog::enterInGet(Get& g) {
  // A refused value keeps the user in the field, as leaving it by mouse does.
  if (!g.store()) return;
  bool after = false;
  for (auto& e : elements_) {
    if (e.get() == &g) {
      after = true;
      continue;
    }
    if (!after) continue;
    auto* n = dynamic_cast<Get*>(e.get());
    // Other elements, disabled fields and read-only ones are passed over.
    if (!n || !n->widget() || !n->widget()->isEnabled() || n->readOnly_) continue;
    if (n->isShown()) focus(*n);
    return;  // a next field on a page behind keeps the user where he is
  }
  // Reached when no usable field follows: Enter in the last one ends the dialog if it is set up
  // that way.
  if (enterExits_) closeKeepingChanges();
}

// ---------------------------------------------------------------------------------------------
// The window stack.

void setAppWindow(Dialog* d) { namedApp() = d; }

Dialog* appWindow() {
  Dialog* d = namedApp();
  // The named dialog counts only while it is open; otherwise the one opened last takes its place.
  if (d && d->isOpen()) return d;
  return stack().empty() ? nullptr : stack().back();
}

QWidget* appWidget() {
  Dialog* d = appWindow();
  return d ? d->window() : nullptr;
}

void postKey(Element& e, int code) {
  QWidget* w = e.widget();
  if (!w) return;
  // A compound widget passes its focus on to an inner one, and the keys have to go to the same
  // place.
  if (w->focusProxy()) w = w->focusProxy();
  // Posted, so the key is handled when the event loop next runs and not inside this call. Qt owns
  // the events from here on.
  QCoreApplication::postEvent(w, makeKeyEvent(code, true));
  QCoreApplication::postEvent(w, makeKeyEvent(code, false));
}

void setAppFocus(Dialog& d) {
  if (QDialog* w = d.window()) {
    w->activateWindow();
    if (QGuiApplication::platformName() != "offscreen") w->raise();
  }
}

void setAppFocus(Element& e) { e.dialog().focus(e); }

// Returns a copy, so a caller can close dialogs while going through the list.
std::vector<Dialog*> openDialogs() { return stack(); }

// ---------------------------------------------------------------------------------------------
// Wait window.

namespace {
// Text and state are kept apart from the widgets, so waitShown and waitText also answer when no
// application object exists and no box was made.
struct Wait {
  QPointer<QWidget> box;
  QPointer<QLabel> label;
  std::string text;
  bool shown = false;
};
Wait& wait() {
  static Wait w;
  return w;
}
}  // namespace

void waitOn(const std::string& text) {
  Wait& w = wait();
  w.text = text;
  w.shown = true;
  if (!qApp) return;
  // The box is made once and reused, because waitOff merely hides it.
  if (!w.box) {
    auto* box = new QFrame(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    box->setFrameStyle(QFrame::Box | QFrame::Raised);
    box->setLineWidth(2);
    auto* lay = new QVBoxLayout(box);
    auto* l = new QLabel(box);
    l->setTextFormat(Qt::PlainText);
    l->setAlignment(Qt::AlignCenter);
    QFont f = kitFont("12.Helv Bold");
    l->setFont(f);
    lay->addWidget(l);
    // Showing the box must not activate it, or the window being worked in would lose the focus.
    box->setAttribute(Qt::WA_ShowWithoutActivating);
    w.box = box;
    w.label = l;
  }
  w.label->setText(qs(text));
  w.box->adjustSize();
  w.box->resize(std::max(w.box->width(), 320), std::max(w.box->height(), 80));
  QScreen* screen = QGuiApplication::primaryScreen();
  if (screen) w.box->move(screen->availableGeometry().center() - QPoint(w.box->width() / 2, w.box->height() / 2));
  w.box->show();
  // Draws the box at once, since the caller usually goes on with work that leaves no time for the
  // event loop. User input is held back so that no key or click starts something else in between.
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void waitOff() {
  Wait& w = wait();
  w.shown = false;
  w.text.clear();
  if (w.box) w.box->hide();
}

bool waitShown() { return wait().shown; }
std::string waitText() { return wait().text; }

}  // namespace vivuz::gui
