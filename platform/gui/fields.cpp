// Entry fields: what a field takes key by key, how it is come to, and why it refuses a key or a
// value (the message a refusal shows is in refusal.cpp).
#include "platform/gui/fields.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QRegularExpressionValidator>
#include <QValidator>

#include <algorithm>
#include <utility>

#include "platform/base/codepage.h"
#include "platform/base/numbers.h"
#include "platform/base/services.h"
#include "platform/base/text.h"
#include "platform/gui/look.h"

namespace vivuz::gui {

namespace {

bool asciiDigit(QChar c) { return c >= '0' && c <= '9'; }

// The characters a number may be typed with: digits, a minus sign and a decimal separator.
bool numberCharacter(QChar c) { return asciiDigit(c) || c == '-' || c == '.' || c == ','; }

// Why `text` is not a number of that width and decimals: a minus sign first, digits, one
// decimal separator ("," or "."). Zeros in front of the first other digit take no room.
std::optional<std::string> numberProblem(const QString& text, int len, int dec) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return std::nullopt;
  int i = 0;
  const bool negative = t[0] == '-';
  if (negative) i = 1;
  int whole = 0, decimals = 0, digits = 0;
  bool separator = false, leading = true;
  for (; i < t.size(); ++i) {
    const QChar c = t[i];
    if (asciiDigit(c)) {
      ++digits;
      if (separator) {
        ++decimals;
      } else if (!(leading && c == '0')) {
        leading = false;
        ++whole;
      }
    } else if ((c == '.' || c == ',') && !separator) {
      separator = true;
    } else {
      return refusal::kNotANumber;
    }
  }
  if (digits == 0) return refusal::kNotANumber;
  if (separator && dec <= 0) return refusal::kWholeNumber;
  if (decimals > dec) return refusal::kTooManyDecimals;
  // The digits before the separator fill what the sign, the separator and the decimals leave.
  const int room = (len > 0 ? len : 10) - (dec > 0 ? dec + 1 : 0) - (negative ? 1 : 0);
  if (whole > room) return refusal::kNumberTooWide;
  return std::nullopt;
}

// A number is typed (or pasted) as the user sees fit, then taken or refused as a whole: only a
// character no number has is refused on its way in.
class NumberValidator : public QValidator {
 public:
  NumberValidator(int len, int dec, QObject* parent) : QValidator(parent), len_(len), dec_(dec) {}
  State validate(QString& input, int&) const override {
    for (QChar c : input)
      if (!numberCharacter(c) && c != ' ') return Invalid;
    return numberProblem(input, len_, dec_) ? Intermediate : Acceptable;
  }

 private:
  int len_, dec_;
};

// The text a date put in at once is laid in its mask as: a date written day first with dots
// ("21.12.2010", "1.2.2010.", "21. 12. 2010.") or year first with "-", "/" or "." ("2010-12-21",
// "2010/12/21", "2010.12.21.") as the date it names, "dd.mm.yyyy"; digits and dots alone as they
// are, to go in as typed from the first position. Nothing for a text with any other character.
std::optional<QString> dateLaid(const QString& text) {
  static const QRegularExpression dayFirst("^([0-9]{1,2})\\. *([0-9]{1,2})\\. *([0-9]{4})\\.?$");
  static const QRegularExpression yearFirst("^([0-9]{4})([-/.])([0-9]{1,2})\\2([0-9]{1,2})\\.?$");
  auto laid = [](const QString& d, const QString& m, const QString& y) {
    return d.rightJustified(2, '0') + '.' + m.rightJustified(2, '0') + '.' + y;
  };
  if (const auto m = dayFirst.match(text); m.hasMatch()) return laid(m.captured(1), m.captured(2), m.captured(3));
  if (const auto m = yearFirst.match(text); m.hasMatch()) return laid(m.captured(4), m.captured(3), m.captured(1));
  for (QChar c : text)
    if (!asciiDigit(c) && c != '.') return std::nullopt;
  return text;
}

QString digitsOf(const QString& text) {
  QString out;
  for (QChar c : text)
    if (asciiDigit(c)) out += c;
  return out;
}

// Watches one entry field: how it is come to, the keys typed into it, and a text put into it at
// once (pasted with the keys or the field's menu, with X11's middle button, or dropped), which
// goes in as typed text does.
class EntryGuard : public QObject {
 public:
  EntryGuard(QLineEdit* edit, EntryRules rules) : QObject(edit), edit_(edit), rules_(std::move(rules)) {
    edit->installEventFilter(this);
    QObject::connect(edit, &QLineEdit::inputRejected, this, [this] { rejected(); });
  }

 protected:
  bool eventFilter(QObject*, QEvent* ev) override {
    switch (ev->type()) {
      case QEvent::FocusIn: return focusIn(static_cast<QFocusEvent*>(ev));
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick: {
        // A date is one value: a click or a double click anywhere in it takes all of it. The
        // middle button takes all of a date, a number or a logical too, wherever it is pressed,
        // and pastes over all of it as it is released.
        const Qt::MouseButton button = static_cast<QMouseEvent*>(ev)->button();
        if ((rules_.type == 'D' && button == Qt::LeftButton) || (whole() && button == Qt::MiddleButton))
          return takeWhole();
        fresh_ = false;
        break;
      }
      case QEvent::MouseButtonRelease:
        // The middle button pastes the window system's selection, where it has one: over a text
        // where it was pressed.
        if (static_cast<QMouseEvent*>(ev)->button() == Qt::MiddleButton) {
          const QClipboard* clipboard = QGuiApplication::clipboard();
          if (clipboard->supportsSelection()) {
            edit_->deselect();
            put(clipboard->text(QClipboard::Selection));
          }
          return true;
        }
        break;
      case QEvent::MouseMove:
        // Nor is a part of a date chosen by dragging over it.
        return rules_.type == 'D' && (static_cast<QMouseEvent*>(ev)->buttons() & Qt::LeftButton);
      case QEvent::ContextMenu: return fieldMenu(static_cast<QContextMenuEvent*>(ev));
      case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(ev);
        // A text moved from one place of a text field to another is the field's own.
        if (!whole() && drop->source() == edit_ && drop->dropAction() == Qt::MoveAction) break;
        if (!drop->mimeData()->hasText() || edit_->isReadOnly() || !edit_->isEnabled()) break;
        dropped(drop->mimeData()->text(), drop->position().toPoint());
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        return true;
      }
      case QEvent::KeyPress: return keyPress(static_cast<QKeyEvent*>(ev));
      default: break;
    }
    return false;
  }

 private:
  // A date, a number or a logical: one value, which a text put in at once replaces.
  bool whole() const {
    return rules_.type == 'D' || rules_.type == 'N' || rules_.type == 'F' || rules_.type == 'L';
  }

  // Back from a box, a menu or a refusal the field goes on as it was. Come to anew from the
  // keyboard or by the window (Enter, Tab, Shift+Tab, Up, Down, a page brought to front), it
  // starts over with its whole text selected, so that what is typed replaces it; a click puts
  // the cursor where it was clicked, but in a date, which is one value, it too selects it all.
  bool focusIn(QFocusEvent* ev) {
    const auto reason = ev->reason();
    const bool back = edit_->property(kBackInField).toBool();
    edit_->setProperty(kBackInField, false);
    if (back || reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) return false;
    fresh_ = true;
    if (reason == Qt::MouseFocusReason && rules_.type != 'D') return false;
    // The field's own handling first (it would put the cursor of a masked field after it).
    static_cast<QObject*>(edit_)->event(ev);
    edit_->selectAll();
    return true;
  }

  // The whole value selected, the next key typed replacing it; the mouse event goes no further.
  bool takeWhole() {
    edit_->selectAll();
    fresh_ = true;
    return true;
  }

  // The field's own menu: its paste goes in as every paste does; over a date, which is one
  // value, its cut and delete take all of it.
  bool fieldMenu(QContextMenuEvent* ev) {
    if (rules_.type == 'D') takeWhole();
    QMenu* menu = edit_->createStandardContextMenu();
    // The paste item is the one tied to the field's paste (by name in some Qt versions).
    for (QAction* a : menu->actions())
      if (QObject::disconnect(a, SIGNAL(triggered()), edit_, SLOT(paste())) ||
          QObject::disconnect(a, &QAction::triggered, edit_, &QLineEdit::paste))
        QObject::connect(a, &QAction::triggered, this, [this] { put(QGuiApplication::clipboard()->text()); });
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(ev->globalPos());
    return true;
  }

  // A text dropped onto the field. Onto the field the user is in, it waits there as a typed
  // one does, to be taken or refused when he leaves the field; onto another one, it is taken
  // at once, as if he had come to the field, put it there and gone back (a value refused then
  // gives way to the one the field held).
  void dropped(const QString& text, QPoint at) {
    const QWidget* win = edit_->window();
    const bool in = win && win->focusWidget() == edit_;
    if (!put(text, whole() ? -1 : edit_->cursorPositionAt(at))) return;
    if (!in && rules_.takeDropped) rules_.takeDropped();
  }

  // Puts a text into the field at once, as if it were typed: over the whole of a date, a number
  // or a logical; into a text at `at` (at the cursor, over what is selected, when -1; over all of
  // it where the first key would replace the value). A text that holds anything the field has
  // no place for is refused whole, with the message typing it gives, and the field keeps what
  // it held. False when nothing went in.
  bool put(const QString& text, int at = -1) {
    if (edit_->isReadOnly() || !edit_->isEnabled()) return false;
    QString t = whole() ? text.trimmed() : text;
    // The line end a copied line brings along.
    while (t.endsWith('\n') || t.endsWith('\r')) t.chop(1);
    if (t.isEmpty()) return false;
    last_ = QChar();
    const std::optional<std::string> why = whole() ? putWhole(t) : putAt(t, at);
    if (why) {
      refuse(edit_, *why);
      if (rules_.type == 'D') takeWhole();
      return false;
    }
    fresh_ = false;
    return true;
  }

  std::optional<std::string> putWhole(const QString& t) {
    QString laid = t;
    switch (rules_.type) {
      case 'D': {
        const std::optional<QString> date = dateLaid(t);
        if (!date) return refusal::kDateDigits;
        laid = *date;
        break;
      }
      case 'L':
        if (t.size() != 1 || !QString("TtFfYyNnDd").contains(t[0])) return refusal::kLogical;
        break;
      default:
        for (QChar c : t)
          if (!numberCharacter(c)) return refusal::kNotANumber;
        break;
    }
    const QString was = edit_->text();
    edit_->selectAll();
    insert(laid);
    // Every digit of a date has its place in the mask, or none goes in.
    if (rules_.type == 'D' && digitsOf(edit_->text()) != digitsOf(laid)) {
      edit_->setText(was);
      return refusal::kDateDigits;
    }
    return std::nullopt;
  }

  std::optional<std::string> putAt(const QString& t, int at) {
    for (QChar c : t)
      if (c.category() == QChar::Other_Control) return refusal::kBadCharacter;
    const bool over = rules_.replaceFirst && fresh_;
    QString now = edit_->text();
    qsizetype from = at, length = 0;
    if (over) {
      from = 0;
      length = now.size();
    } else if (at < 0 && edit_->hasSelectedText()) {
      from = edit_->selectionStart();
      length = edit_->selectedText().size();
    } else if (at < 0) {
      from = edit_->cursorPosition();
    }
    now.replace(from, length, t);
    if (now.size() > edit_->maxLength()) return refusal::kTooLong;
    if (const QValidator* v = edit_->validator()) {
      int pos = static_cast<int>(from + t.size());
      if (v->validate(now, pos) == QValidator::Invalid) return refusal::kBadCharacter;
    }
    if (over) {
      edit_->selectAll();
    } else if (at >= 0) {
      edit_->deselect();
      edit_->setCursorPosition(at);
    }
    insert(t);
    return std::nullopt;
  }

  // The field's own insert, its refusals left to the checks above.
  void insert(const QString& t) {
    pasting_ = true;
    edit_->insert(t);
    pasting_ = false;
  }

  bool keyPress(QKeyEvent* k) {
    // A paste from the keyboard goes in as every paste does.
    if (k->matches(QKeySequence::Paste)) {
      put(QGuiApplication::clipboard()->text());
      return true;
    }
    const QString t = k->text();
    const bool character = t.size() == 1 && t[0].isPrint() &&
                           !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (!character) {
      last_ = QChar();
      // Keys that move the cursor or edit in place: from now on the value is being changed.
      switch (k->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_Backspace:
        case Qt::Key_Delete: fresh_ = false; break;
        default:
          if (k->modifiers() & Qt::ControlModifier) fresh_ = false;
          break;
      }
      return false;
    }
    if (edit_->isReadOnly() || !edit_->isEnabled()) return false;
    const QChar c = t[0];
    last_ = c;
    // A refused key leaves the value as it was, to be typed over still.
    if (std::optional<std::string> why = keyProblem(c)) {
      refuse(edit_, *why);
      return true;
    }
    const bool replace = fresh_ && rules_.replaceFirst;
    fresh_ = false;
    if (replace) {
      edit_->clear();
    } else if (rules_.type == 'D' && !edit_->text().contains(QRegularExpression("[0-9]"))) {
      // An empty date is typed from its first position, wherever the cursor stood.
      edit_->deselect();
      edit_->setCursorPosition(0);
    }
    return false;
  }

  // Why a key can have no place in the field, whatever is typed around it.
  std::optional<std::string> keyProblem(QChar c) const {
    switch (rules_.type) {
      case 'N':
      case 'F': return numberCharacter(c) ? std::nullopt : std::optional<std::string>(refusal::kNotANumber);
      case 'D':
        if (asciiDigit(c) || c == '.') return std::nullopt;
        return refusal::kDateDigits;
      default: return std::nullopt;
    }
  }

  // The field did not take a key. (A text put in at once was checked whole before.)
  void rejected() {
    if (pasting_) return;
    switch (rules_.type) {
      case 'D':
        // A separator typed where the mask has put it already is no mistake.
        if (last_ == '.') return;
        refuse(edit_, refusal::kDateDigits);
        break;
      case 'N':
      case 'F': refuse(edit_, refusal::kNotANumber); break;
      case 'L': refuse(edit_, refusal::kLogical); break;
      default: {
        const bool full = !edit_->hasSelectedText() && edit_->text().size() >= edit_->maxLength();
        refuse(edit_, full ? refusal::kTooLong : refusal::kBadCharacter);
        break;
      }
    }
  }

  QLineEdit* edit_;
  EntryRules rules_;
  bool fresh_ = true;
  QChar last_;
  bool pasting_ = false;
};

}  // namespace

std::optional<std::string> entryProblem(char type, int len, int dec, std::string_view text) {
  switch (type) {
    case 'N':
    case 'F': return numberProblem(qs(text), len, dec);
    case 'D': {
      // The year has four digits, the first of them not a zero.
      bool ok = true;
      const Date d = Date::parse(text, &ok);
      if (!ok || (!d.empty() && d.year() < 1000)) return refusal::kBadDate;
      return std::nullopt;
    }
    case 'L': {
      const std::string u = upper(allTrim(text));
      if (u.size() > 1 || u.find_first_not_of("TFYND") != std::string::npos) return refusal::kLogical;
      return std::nullopt;
    }
    default: {
      std::string held;
      if (!tryToCp1250(text, held)) return refusal::kCodePage;
      if (type != 'M' && len >= 0 && static_cast<long>(charLen(text)) > len) return refusal::kTooLong;
      return std::nullopt;
    }
  }
}

void fieldRules(QLineEdit* e, char type, int len, int dec) {
  switch (type) {
    case 'N':
    case 'F':
      e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      e->setValidator(new NumberValidator(len, dec, e));
      break;
    case 'D': e->setInputMask("99.99.9999; "); break;
    case 'L':
      e->setMaxLength(1);
      e->setValidator(new QRegularExpressionValidator(QRegularExpression("^[TtFfYyNnDd ]?$"), e));
      break;
    case 'M': break;
    default:
      if (len >= 0) e->setMaxLength(len);
      break;
  }
}

std::optional<db::Value> fieldValue(char type, int len, int dec, std::string_view text) {
  if (entryProblem(type, len, dec, text)) return std::nullopt;
  switch (type) {
    case 'N':
    case 'F': {
      std::string n = allTrim(text);
      if (n.empty()) return db::Value(0.0);
      std::replace(n.begin(), n.end(), ',', '.');
      const double v = roundHalfAway(val(n), dec);
      // More digits than the field holds.
      if (str(v, len, dec).find('*') != std::string::npos) return std::nullopt;
      return db::Value(v);
    }
    case 'D': return db::Value(Date::parse(text));
    case 'L': {
      const std::string u = upper(allTrim(text));
      return db::Value(!u.empty() && (u[0] == 'T' || u[0] == 'Y' || u[0] == 'D'));
    }
    case 'M': return db::Value(std::string(text));
    default: return db::Value(len >= 0 ? padR(text, len) : std::string(text));
  }
}

void guardEntry(QLineEdit* edit, const EntryRules& rules) {
  fieldRules(edit, rules.type, rules.len, rules.dec);
  EntryRules r = rules;
  if (r.type == 'N' || r.type == 'F' || r.type == 'D') r.replaceFirst = true;
  new EntryGuard(edit, std::move(r));
}

}  // namespace vivuz::gui
