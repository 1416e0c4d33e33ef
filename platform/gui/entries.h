#pragma once
// Entries: labels (Say), entry fields bound to a variable or a table field (Get) and multi-line
// edits; how a field takes what is typed is in fields.h.
#include <QPointer>
#include <QString>

#include <functional>
#include <string>

#include "platform/base/date.h"
#include "platform/db/db.h"
#include "platform/gui/element.h"

class QLineEdit;

namespace vivuz::gui {

// Label.
class Say : public ElementOf<Say> {
 public:
  Say& caption(std::string text);
  Say& caption(TextFn fn);
  Say& centered(bool on = true) { centered_ = on; return *this; }
  std::string text() const override;
  void refresh() override;

 protected:
  friend class Dialog;
  explicit Say(Dialog& d) : ElementOf(d) {}
  QWidget* create(QWidget* parent, Layout& lay) override;
  QSize naturalSize(const Layout& lay) const override;
  std::string captionNow() const;
  std::string caption_;
  TextFn captionFn_;
  bool centered_ = false;
};

// Entry field bound to a variable or a table field.
class Get : public ElementOf<Get> {
 public:
  using Value = db::Value;
  Get& bind(std::string& var);
  Get& bind(double& var);
  Get& bind(Date& var);
  Get& bind(bool& var);
  Get& bind(db::WorkArea& area, std::string field);
  Get& bind(std::function<Value()> read, std::function<void(const Value&)> write);
  // "X" any character, "9" digit, "A" letter, "N" letter or digit, "!" upper case, "#" digit,
  // sign or blank; a number picture "999.99"; dates always "dd.mm.yyyy". The length of a text
  // picture is the most characters the field takes.
  Get& picture(std::string pic);
  Get& label(std::string text);  // shown left of the field, the field following it
  Get& when(Condition c) { return enabled(std::move(c)); }
  // Checked with the new value before it is stored; false keeps the user in the field.
  Get& valid(std::function<bool(const Value&)> fn);
  // Runs after a value was stored on leaving the field.
  Get& changed(Action fn);
  Get& password(bool on = true) { password_ = on; return *this; }
  // The first character typed into the field as it opened replaces the whole text, as it
  // always does in a number or a date (a prompt whose value is typed anew).
  Get& replaceOnType(bool on = true) { replaceOnType_ = on; return *this; }
  Get& readOnly(bool on = true) { readOnly_ = on; return *this; }

  // The field's text now (what is on screen).
  std::string text() const override;
  // The value the field would store, padded to its picture.
  Value bufferValue() const;
  // Stores the field's text into the bound variable (validating); false when refused.
  bool store();
  // Reads the bound value into the field again.
  void reload();
  int length() const;  // characters the field takes
  bool modified() const;
  QLineEdit* edit() const;
  const std::string& labelText() const { return label_; }
  void refresh() override;

 protected:
  friend class Dialog;
  explicit Get(Dialog& d) : ElementOf(d) {}
  QWidget* create(QWidget* parent, Layout& lay) override;
  QSize naturalSize(const Layout& lay) const override;
  enum class Kind { Text, Number, Date, Logical };
  void settle(Kind k, int len, int dec);
  QString display(const Value& v) const;
  std::function<Value()> read_;
  std::function<bool(const Value&)> write_;
  std::function<bool(const Value&)> valid_;
  Action changed_;
  Kind kind_ = Kind::Text;
  std::string picture_;
  int len_ = -1, dec_ = 0;
  bool lenFixed_ = false;  // the length comes from a table field
  std::string label_;
  QPointer<QWidget> labelWidget_;
  bool password_ = false, readOnly_ = false, replaceOnType_ = false;
  QString loaded_;  // the text last loaded into the field
};

// Multi-line edit bound to a text variable; stores on leaving.
class MultiLineEdit : public ElementOf<MultiLineEdit> {
 public:
  MultiLineEdit& bind(std::string& var) { var_ = &var; return *this; }
  MultiLineEdit& readOnly(bool on = true) { readOnly_ = on; return *this; }
  std::string text() const override;
  void setText(const std::string& text);
  void store();
  void refresh() override;

 protected:
  friend class Dialog;
  explicit MultiLineEdit(Dialog& d) : ElementOf(d) {}
  QWidget* create(QWidget* parent, Layout& lay) override;
  std::string* var_ = nullptr;
  bool readOnly_ = false;
};

}  // namespace vivuz::gui
