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

// Watches one entry field: how it is come to, and the keys typed into it.
class EntryGuard : public QObject {
 public:
  EntryGuard(QLineEdit* edit, const EntryRules& rules) : QObject(edit), edit_(edit), rules_(rules) {
    edit->installEventFilter(this);
    QObject::connect(edit, &QLineEdit::inputRejected, this, [this] { rejected(); });
  }

 protected:
  bool eventFilter(QObject*, QEvent* ev) override {
    switch (ev->type()) {
      case QEvent::FocusIn: return focusIn(static_cast<QFocusEvent*>(ev));
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick: {
        // A date is one value: a click or a double click anywhere in it takes all of it, and so
        // does the middle button, which pastes over all of it as it is released.
        const Qt::MouseButton button = static_cast<QMouseEvent*>(ev)->button();
        if (rules_.type == 'D' && (button == Qt::LeftButton || button == Qt::MiddleButton)) return takeWhole();
        fresh_ = false;
        break;
      }
      case QEvent::MouseButtonRelease:
        // The middle button pastes the window system's selection, where it has one.
        if (rules_.type == 'D' && static_cast<QMouseEvent*>(ev)->button() == Qt::MiddleButton) {
          const QClipboard* clipboard = QGuiApplication::clipboard();
          if (clipboard->supportsSelection()) pasteWhole(clipboard->text(QClipboard::Selection));
          return true;
        }
        break;
      case QEvent::MouseMove:
        // Nor is a part of a date chosen by dragging over it.
        return rules_.type == 'D' && (static_cast<QMouseEvent*>(ev)->buttons() & Qt::LeftButton);
      case QEvent::ContextMenu:
        if (rules_.type == 'D') return dateMenu(static_cast<QContextMenuEvent*>(ev));
        break;
      case QEvent::Drop: {
        if (rules_.type != 'D') break;
        // A text dropped on a date is pasted over all of it.
        auto* drop = static_cast<QDropEvent*>(ev);
        if (drop->mimeData()->hasText()) pasteWhole(drop->mimeData()->text());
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

  // The field's own menu over a date: its paste goes over the whole date, and its cut and
  // delete take all of it.
  bool dateMenu(QContextMenuEvent* ev) {
    takeWhole();
    QMenu* menu = edit_->createStandardContextMenu();
    // The paste item is the one tied to the field's paste (by name in some Qt versions).
    for (QAction* a : menu->actions())
      if (QObject::disconnect(a, SIGNAL(triggered()), edit_, SLOT(paste())) ||
          QObject::disconnect(a, &QAction::triggered, edit_, &QLineEdit::paste))
        QObject::connect(a, &QAction::triggered, this, [this] { pasteWhole(QGuiApplication::clipboard()->text()); });
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(ev->globalPos());
    return true;
  }

  // A text pasted into a date replaces all of it, as one typed after a click does: the field
  // puts it, blanks around it dropped, in its mask from the first position, and takes or
  // refuses the date as a whole when it is left. A text that has no place in the mask is
  // refused and leaves the date as it was.
  void pasteWhole(const QString& text) {
    const QString pasted = text.trimmed();
    if (edit_->isReadOnly() || !edit_->isEnabled() || pasted.isEmpty()) return;
    const QString was = edit_->text();
    edit_->selectAll();
    last_ = QChar();
    fresh_ = false;
    pasting_ = true;
    refusedPaste_ = false;
    edit_->insert(pasted);
    pasting_ = false;
    if (refusedPaste_) {
      edit_->setText(was);
      takeWhole();
    }
  }

  bool keyPress(QKeyEvent* k) {
    // A paste from the keyboard, wherever the cursor stands, goes over the whole date too.
    if (rules_.type == 'D' && k->matches(QKeySequence::Paste)) {
      if (!edit_->isReadOnly()) pasteWhole(QGuiApplication::clipboard()->text());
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

  // The field did not take a key (or a pasted text).
  void rejected() {
    switch (rules_.type) {
      case 'D':
        // A separator typed where the mask has put it already is no mistake.
        if (last_ == '.') return;
        refusedPaste_ = pasting_;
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
  bool pasting_ = false, refusedPaste_ = false;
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
  new EntryGuard(edit, r);
}

}  // namespace vivuz::gui
