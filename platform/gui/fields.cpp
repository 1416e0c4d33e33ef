// Entry fields: what a field takes key by key, why it refuses a key or a value, the message a
// refusal shows in the window, and Up and Down between the fields of a window.
#include "platform/gui/fields.h"

#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QValidator>

#include <algorithm>

#include "platform/base/codepage.h"
#include "platform/base/numbers.h"
#include "platform/base/services.h"
#include "platform/base/text.h"
#include "platform/gui/kit.h"

namespace vivuz::gui {

namespace {

constexpr const char* kMessageName = "vivuzRefusal";
constexpr const char* kBack = "vivuzBackInField";
constexpr int kMessageShownMs = 5000;

bool asciiDigit(QChar c) { return c >= '0' && c <= '9'; }

// Why `text` is not, or (while it is being typed) cannot become, a number of that width and
// decimals: a minus sign first, digits, one decimal separator ("," or ".").
std::optional<std::string> numberProblem(const QString& text, int len, int dec, bool typing) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return std::nullopt;
  int i = 0;
  const bool negative = t[0] == '-';
  if (negative) i = 1;
  int whole = 0, decimals = 0;
  bool separator = false;
  for (; i < t.size(); ++i) {
    const QChar c = t[i];
    if (asciiDigit(c)) {
      (separator ? decimals : whole) += 1;
    } else if ((c == '.' || c == ',') && !separator) {
      if (dec <= 0) return refusal::kWholeNumber;
      separator = true;
    } else {
      return refusal::kNotANumber;
    }
  }
  if (decimals > dec) return refusal::kTooManyDecimals;
  // The digits before the separator fill what the sign, the separator and the decimals leave.
  const int room = (len > 0 ? len : 10) - (dec > 0 ? dec + 1 : 0) - (negative ? 1 : 0);
  if (whole > room) return refusal::kNumberTooWide;
  if (!typing && whole + decimals == 0) return refusal::kNotANumber;
  return std::nullopt;
}

// The number rules as a validator, so that a pasted text is held to them too.
class NumberValidator : public QValidator {
 public:
  NumberValidator(int len, int dec, QObject* parent) : QValidator(parent), len_(len), dec_(dec) {}
  State validate(QString& input, int&) const override {
    if (numberProblem(input, len_, dec_, true)) return Invalid;
    return numberProblem(input, len_, dec_, false) ? Intermediate : Acceptable;
  }

 private:
  int len_, dec_;
};

// The text the field would hold with `c` typed where its cursor stands (over the selection).
QString withTyped(const QLineEdit* e, QChar c) {
  QString t = e->text();
  int at = e->cursorPosition();
  if (e->hasSelectedText()) {
    at = e->selectionStart();
    t.remove(at, static_cast<int>(e->selectedText().size()));
  }
  t.insert(at, c);
  return t;
}

// Watches the keys typed into one entry field.
class EntryGuard : public QObject {
 public:
  EntryGuard(QLineEdit* edit, const EntryRules& rules) : QObject(edit), edit_(edit), rules_(rules) {
    edit->installEventFilter(this);
    QObject::connect(edit, &QLineEdit::inputRejected, this, [this] { rejected(); });
  }

 protected:
  bool eventFilter(QObject*, QEvent* ev) override {
    switch (ev->type()) {
      case QEvent::FocusIn: {
        // Back from a box, a menu or a refusal the field goes on as it was; come to anew, it
        // starts over.
        const auto reason = static_cast<QFocusEvent*>(ev)->reason();
        const bool back = edit_->property(kBack).toBool();
        edit_->setProperty(kBack, false);
        if (!back && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) fresh_ = true;
        break;
      }
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick: fresh_ = false; break;
      case QEvent::KeyPress: return keyPress(static_cast<QKeyEvent*>(ev));
      default: break;
    }
    return false;
  }

 private:
  bool keyPress(QKeyEvent* k) {
    const QString t = k->text();
    const bool character = t.size() == 1 && t[0].isPrint() &&
                           !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (!character) {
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
    const bool replace = fresh_ && rules_.replaceFirst;
    // A refused key leaves the value as it was, to be typed over still.
    if (std::optional<std::string> why = keyProblem(c, replace)) {
      refuse(edit_, *why);
      return true;
    }
    fresh_ = false;
    if (replace) edit_->clear();
    return false;
  }

  std::optional<std::string> keyProblem(QChar c, bool replace) const {
    switch (rules_.type) {
      case 'N':
      case 'F': return numberProblem(replace ? QString(c) : withTyped(edit_, c), rules_.len, rules_.dec, true);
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
};

}  // namespace

std::optional<std::string> entryProblem(char type, int len, int dec, std::string_view text) {
  switch (type) {
    case 'N':
    case 'F': return numberProblem(qs(text), len, dec, false);
    case 'D': {
      bool ok = true;
      Date::parse(text, &ok);
      if (!ok) return refusal::kBadDate;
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

void refuse(QWidget* at, const std::string& message) {
  TON_GRESKE();
  if (!at) return;
  QWidget* win = at->window();
  auto* label = win->findChild<QLabel*>(kMessageName, Qt::FindDirectChildrenOnly);
  if (!label) {
    label = new QLabel(win);
    label->setObjectName(kMessageName);
    label->setTextFormat(Qt::PlainText);
    label->setFrameStyle(QFrame::Box | QFrame::Plain);
    label->setMargin(3);
    label->setAutoFillBackground(true);
    QPalette pal = label->palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::ToolTipBase));
    pal.setColor(QPalette::WindowText, QColor(160, 0, 0));
    label->setPalette(pal);
    auto* timer = new QTimer(label);
    timer->setObjectName("vivuzRefusalTimer");
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, label, &QLabel::hide);
  }
  label->setText(qs(message));
  label->adjustSize();
  // Under the field, or above it where the window ends below; never past the window's sides.
  QPoint p = at->mapTo(win, QPoint(0, at->height()));
  if (p.y() + label->height() > win->height()) p.setY(at->mapTo(win, QPoint(0, 0)).y() - label->height());
  p.setX(std::clamp(p.x(), 0, std::max(0, win->width() - label->width())));
  p.setY(std::max(0, p.y()));
  label->move(p);
  label->show();
  label->raise();
  if (auto* timer = label->findChild<QTimer*>("vivuzRefusalTimer")) timer->start(kMessageShownMs);
}

void backInto(QLineEdit* edit) {
  QPointer<QLineEdit> e = edit;
  QTimer::singleShot(0, edit, [e] {
    if (!e) return;
    e->setProperty(kBack, true);
    e->setFocus(Qt::OtherFocusReason);
    if (e->hasFocus()) return;
    e->setProperty(kBack, false);
  });
}

std::string shownRefusal(const QWidget* window) {
  if (!window) return {};
  auto* label = window->findChild<QLabel*>(kMessageName, Qt::FindDirectChildrenOnly);
  return label && !label->isHidden() ? us(label->text()) : std::string();
}

// ---- Up and Down between the fields of a window. ----

bool Dialog::stepInGets(Get& from, int step) {
  std::vector<Get*> gets = all<Get>();
  auto at = std::find(gets.begin(), gets.end(), &from);
  if (at == gets.end()) return false;
  for (long i = (at - gets.begin()) + step; i >= 0 && i < static_cast<long>(gets.size()); i += step) {
    Get* next = gets[static_cast<std::size_t>(i)];
    if (!next->widget() || !next->widget()->isEnabled() || next->readOnly_) continue;
    // A field on a page behind keeps the user where he is, as Enter does.
    if (!next->isShown()) return true;
    if (from.store()) focus(*next);
    return true;
  }
  return true;  // Up in the first field and Down in the last stay put
}

}  // namespace vivuz::gui
