// Entries: says, gets bound to a variable or a table field, and multi-line edits; what a get
// shows, takes and stores (the typing rules themselves are in fields.cpp).
#include "platform/gui/entries.h"

#include <QEvent>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QValidator>

#include <algorithm>

#include "platform/base/numbers.h"
#include "platform/base/services.h"
#include "platform/base/text.h"
#include "platform/gui/fields.h"
#include "platform/gui/kit_internal.h"

namespace vivuz::gui {

namespace {

// Runs a function when a widget loses the focus to another widget of its window.
class FocusWatcher : public QObject {
 public:
  FocusWatcher(QObject* parent, std::function<void()> fn) : QObject(parent), fn_(std::move(fn)) {}

 protected:
  // Returning false lets the widget handle the event too. Losing focus because another window
  // became active, or because a popup such as a context menu opened, does not count as leaving, so
  // fn_ stays uncalled then.
  bool eventFilter(QObject*, QEvent* ev) override {
    if (ev->type() == QEvent::FocusOut) {
      auto reason = static_cast<QFocusEvent*>(ev)->reason();
      if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) fn_();
    }
    return false;
  }

 private:
  std::function<void()> fn_;
};

// Checks a text against a picture position by position; "!" turns the letter to upper case.
class PictureValidator : public QValidator {
 public:
  PictureValidator(QString pic, QObject* parent) : QValidator(parent), pic_(std::move(pic)) {}
  // Gives only Invalid, which makes the line edit reject the change, or Acceptable; a text shorter
  // than the picture passes. With picture "A9", "x5" passes, while "55" fails at position 0.
  State validate(QString& input, int&) const override {
    // Positions past the picture's end take any character.
    for (int i = 0; i < input.size() && i < pic_.size(); ++i) {
      // The picture letter is raised to upper case, so "a" and "n" in a picture work as "A" and
      // "N".
      QChar p = pic_[i].toUpper(), c = input[i];
      switch (p.unicode()) {
        case '9':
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
          // The input is passed by reference, so the changed letter is what ends up in the field.
          input[i] = c.toUpper();
          break;
        // "X" and every other picture character accept anything at their position.
        default:
          break;
      }
    }
    return Acceptable;
  }

 private:
  QString pic_;
};

}  // namespace

// ---- Say ----

Say& Say::caption(std::string text) {
  caption_ = std::move(text);
  // captionNow() prefers the function, so an earlier one has to be cleared or it would hide this
  // fixed text.
  captionFn_ = nullptr;
  if (auto* l = qobject_cast<QLabel*>(widget_.data())) l->setText(qs(caption_));
  return *this;
}

// A label that is already built keeps its old text until the next refresh().
Say& Say::caption(TextFn fn) {
  captionFn_ = std::move(fn);
  return *this;
}

std::string Say::captionNow() const { return captionFn_ ? captionFn_() : caption_; }

// Once built, the label's own text is the answer; before that the caption is worked out anew.
std::string Say::text() const {
  if (auto* l = qobject_cast<QLabel*>(widget_.data())) return us(l->text());
  return captionNow();
}

QWidget* Say::create(QWidget* parent, Layout&) {
  auto* l = new QLabel(parent);
  // Plain text keeps a caption holding "<" or "&lt;" from being read as markup.
  l->setTextFormat(Qt::PlainText);
  l->setText(qs(captionNow()));
  l->setAlignment(Qt::AlignVCenter | (centered_ ? Qt::AlignHCenter : Qt::AlignLeft));
  widget_ = l;
  return l;
}

QSize Say::naturalSize(const Layout& lay) const {
  QFontMetrics fm(effectiveFont(lay));
  // Two spare pixels are added to the width, and the height is never less than a layout cell.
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
  // Both functions hold a reference, so the variable must outlive the get.
  read = [&var] { return db::Value(var); };
  write = [&var](const db::Value& v) {
    // A value of another type leaves the variable unchanged, yet the write still counts as done.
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

// The area is held by pointer and must outlive the get. The name is put in upper case before it is
// compared with the area's fields; when none matches, kind and length stay as they were.
Get& Get::bind(db::WorkArea& area, std::string field) {
  db::WorkArea* a = &area;
  std::string name = upper(field);
  read_ = [a, name] { return a->get(name); };
  write_ = [a, name](const Value& v) {
    db::Result r = a->put(name, v);
    if (!r) {
      C_GRESKA(r.message.empty() ? "Upis u polje " + name + " nije uspeo" : r.message, "Greška");
      // False travels back through store(), which then leaves the text unstored, so the focus
      // watcher returns the user to the field.
      return false;
    }
    return true;
  };
  for (const auto& f : area.fields()) {
    if (f.name != name) continue;
    switch (f.type) {
      case 'N':
      case 'F': settle(Kind::Number, f.len, f.dec); break;
      case 'D': settle(Kind::Date, 10, 0); break;
      case 'L': settle(Kind::Logical, 1, 0); break;
      // A length of -1 means no limit: display() does not cut the text and bufferValue() does not
      // pad it.
      case 'M': settle(Kind::Text, -1, 0); break;
      default: settle(Kind::Text, f.len, 0); break;
    }
  }
  return *this;
}

// The read function is called once right here, to learn the kind from the value's type, so
// whatever it reads must be ready at bind time. The write function returns nothing, so such a
// store is not refused at the write step.
Get& Get::bind(std::function<Value()> read, std::function<void(const Value&)> write) {
  read_ = std::move(read);
  write_ = [w = std::move(write)](const Value& v) {
    if (w) w(v);
    return true;
  };
  Value v = read_ ? read_() : Value(std::string());
  if (std::holds_alternative<double>(v)) kind_ = Kind::Number;
  else if (std::holds_alternative<Date>(v)) kind_ = Kind::Date;
  else if (std::holds_alternative<bool>(v)) kind_ = Kind::Logical;
  else kind_ = Kind::Text;
  return *this;
}

void Get::settle(Kind k, int len, int dec) {
  // Stops create() from taking the length of a text from its current value.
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

// Null until the widget is created and again once it is destroyed, so callers check it.
QLineEdit* Get::edit() const { return qobject_cast<QLineEdit*>(widget_.data()); }

int Get::length() const { return len_; }

// The reverse of bufferValue(): trailing padding and number alignment are dropped for the screen.
// A value whose type does not fit the kind shows as blank, zero or "F".
QString Get::display(const Value& v) const {
  switch (kind_) {
    case Kind::Text: {
      const auto* s = std::get_if<std::string>(&v);
      std::string t = s ? trim(*s) : std::string();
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
      return (b && *b) ? "T" : "F";
    }
  }
  return {};
}

std::string Get::text() const {
  auto* e = edit();
  if (!e) return {};
  // A date is read as it is drawn, because text() leaves out blank positions when a line edit has
  // an input mask.
  return us(kind_ == Kind::Date ? e->displayText() : e->text());
}

Get::Value Get::bufferValue() const {
  std::string t = text();
  switch (kind_) {
    // Padding restores the full width that display() trimmed off.
    case Kind::Text: return Value(len_ >= 0 ? padR(t, len_) : t);
    case Kind::Number: {
      std::string n = t;
      // A decimal comma is accepted as a point. With dec_ 1, "1,26" becomes 1.26 and is rounded to
      // 1.3.
      std::replace(n.begin(), n.end(), ',', '.');
      return Value(roundHalfAway(val(n), dec_));
    }
    case Kind::Date: return Value(Date::parse(t));
    case Kind::Logical: {
      std::string u = upper(allTrim(t));
      // The first letter decides, in either case: T, Y or D is true, so " da" gives true; anything
      // else, blank included, is false.
      return Value(!u.empty() && (u[0] == 'T' || u[0] == 'Y' || u[0] == 'D'));
    }
  }
  return Value(t);
}

// Compares texts instead of asking Qt's modified flag, so typing something and then restoring it
// counts as no change.
bool Get::modified() const { return edit() && qs(text()) != loaded_; }

void Get::reload() {
  auto* e = edit();
  if (!e || !read_) return;
  e->setText(display(read_()));
  // Read back from the widget rather than from display(), so that modified() compares like with
  // like even if the field altered the text it was given.
  loaded_ = qs(text());
  e->setModified(false);
}

// True means the user may leave, also when there was nothing to store. The order matters: the
// typed text is checked first, then the converted value by valid_, then it is written, and
// changed_ runs only after all of that succeeded.
bool Get::store() {
  auto* e = edit();
  if (!e || readOnly_ || !write_ || !e->isEnabled()) return true;
  if (!modified()) return true;
  // A value the field cannot hold keeps the user in it, told why.
  const char type = kind_ == Kind::Number ? 'N' : kind_ == Kind::Date ? 'D' : kind_ == Kind::Logical ? 'L' : 0;
  // Text has type 0 and skips this check.
  if (std::optional<std::string> why = type ? entryProblem(type, len_, dec_, text()) : std::nullopt) {
    refuse(e, *why);
    return false;
  }
  Value v = bufferValue();
  if (valid_ && !valid_(v)) return false;
  if (!write_(v)) return false;
  // Shows the value in its stored form, such as a rounded number. Resetting loaded_ before
  // changed_ runs means a handler that refreshes or stores this field finds it unmodified.
  e->setText(display(v));
  loaded_ = qs(text());
  if (changed_) changed_();
  return true;
}

QWidget* Get::create(QWidget* parent, Layout&) {
  // A text takes as many characters as its field, or as its value has; a number picture gives
  // the width and decimals.
  Value v = read_ ? read_() : Value(std::string());
  if (kind_ == Kind::Number && !picture_.empty()) {
    // Picture "999.99" gives len_ 6 and dec_ 6 - 3 - 1 = 2, replacing a length taken from a table
    // field.
    len_ = static_cast<int>(charLen(picture_));
    auto dot = picture_.find('.');
    dec_ = dot == std::string::npos ? 0 : static_cast<int>(picture_.size() - dot - 1);
  } else if (kind_ == Kind::Number && len_ <= 0) {
    len_ = 10;
  } else if (kind_ == Kind::Text && !lenFixed_) {
    const auto* s = std::get_if<std::string>(&v);
    // The value bound at this moment sets the limit for good: one of 10 characters gives len_ 10,
    // to which bufferValue() later pads.
    len_ = s ? static_cast<int>(charLen(*s)) : -1;
  }
  auto* e = new QLineEdit(parent);
  widget_ = e;
  EntryRules rules;
  switch (kind_) {
    case Kind::Text: rules = {.type = 'C', .len = len_, .replaceFirst = replaceOnType_}; break;
    case Kind::Number: rules = {.type = 'N', .len = len_, .dec = dec_}; break;
    case Kind::Date: rules = {.type = 'D', .len = 10}; break;
    case Kind::Logical: rules = {.type = 'L', .len = 1}; break;
  }
  // A text dropped onto the field while the user is in another one is stored as leaving the
  // field stores it, or the field shows again what is stored.
  rules.takeDropped = [this] {
    Dialog& d = dialog();
    // While the window is not open or is closing, store() is not tried and the field goes back to
    // the bound value.
    if (!d.isOpen() || d.impl_->closing || !store()) reload();
  };
  guardEntry(e, rules);
  if (kind_ == Kind::Text) {
    // An empty picture also passes this test, so it gets no validator.
    bool anyOnly = std::all_of(picture_.begin(), picture_.end(), [](char c) { return c == 'X' || c == 'x'; });
    if (!anyOnly) e->setValidator(new PictureValidator(qs(picture_), e));
  }
  if (password_) e->setEchoMode(QLineEdit::Password);
  if (readOnly_) e->setReadOnly(true);
  if (!label_.empty()) {
    auto* l = new QLabel(qs(label_), parent);
    l->setTextFormat(Qt::PlainText);
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    labelWidget_ = l;
  }
  // Done after the entry rules and validator are in place, so loaded_ holds the text as the
  // finished field shows it.
  reload();
  // The watcher is a child of the field and dies with it.
  e->installEventFilter(new FocusWatcher(e, [this] {
    Dialog& d = dialog();
    // During closing the focus moves as well; storing then could pull the user back into a field
    // of a window that is going away.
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
  // Measured as a row of "X", at least one, plus 12 pixels: a length of 8 gives eight of them. A
  // date takes the default of 10 characters.
  return QSize(fm.horizontalAdvance(QString(std::max(chars, 1), QChar('X'))) + 12, lay.cell.height());
}

void Get::refresh() {
  Element::refresh();
  // The label is a separate widget, so a show condition has to be passed on to it by hand.
  if (labelWidget_ && shown_) labelWidget_->setVisible(widget_ && !widget_->isHidden());
  auto* e = edit();
  if (!e) return;
  // A field being typed in keeps what the user typed.
  if (e->hasFocus() && modified()) return;
  // A field without the focus shows the bound value again, dropping any text that was not stored.
  reload();
}

// ---- MultiLineEdit ----

QWidget* MultiLineEdit::create(QWidget* parent, Layout&) {
  auto* e = new QPlainTextEdit(parent);
  e->setReadOnly(readOnly_);
  // Long lines scroll sideways instead of being folded.
  e->setLineWrapMode(QPlainTextEdit::NoWrap);
  widget_ = e;
  if (var_) e->setPlainText(qs(*var_));
  e->installEventFilter(new FocusWatcher(e, [this] {
    Dialog& d = dialog();
    // Nothing can be refused here, so unlike a get it never sends the user back.
    if (d.isOpen() && !d.impl_->closing) store();
  }));
  return e;
}

std::string MultiLineEdit::text() const {
  auto* e = qobject_cast<QPlainTextEdit*>(widget_.data());
  return e ? us(e->toPlainText()) : std::string();
}

// Changes only the screen; the bound variable follows at the next store(). Does nothing before the
// widget exists.
void MultiLineEdit::setText(const std::string& text) {
  if (auto* e = qobject_cast<QPlainTextEdit*>(widget_.data())) e->setPlainText(qs(text));
}

void MultiLineEdit::store() {
  auto* e = qobject_cast<QPlainTextEdit*>(widget_.data());
  if (!e || !var_ || readOnly_) return;
  *var_ = us(e->toPlainText());
}

void MultiLineEdit::refresh() {
  Element::refresh();
  auto* e = qobject_cast<QPlainTextEdit*>(widget_.data());
  // An edit with the focus is left alone so that typing is not overwritten.
  if (!e || !var_ || e->hasFocus()) return;
  // setPlainText() resets the cursor and the undo history, so it is called only when the text
  // really differs.
  if (us(e->toPlainText()) != *var_) e->setPlainText(qs(*var_));
}

}  // namespace vivuz::gui
