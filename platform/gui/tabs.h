#pragma once
// Elements that hold others or choose among them: group boxes, tab pages and radio buttons.
#include <QPointer>

#include <string>

#include "platform/gui/element.h"

namespace vivuz::gui {

class GroupBox : public ElementOf<GroupBox> {
 public:
  GroupBox& caption(std::string text) { caption_ = std::move(text); return *this; }
  std::string text() const override { return caption_; }

 protected:
  friend class Dialog;
  explicit GroupBox(Dialog& d) : ElementOf(d) {}
  QWidget* create(QWidget* parent, Layout& lay) override;
  std::string caption_;
};

// Tab page. The first page of a set gives the position and size; the next pages join it with
// after(). Children of the page are placed relative to the page's drawing area.
class TabPage : public ElementOf<TabPage> {
 public:
  TabPage& caption(std::string text) { caption_ = std::move(text); return *this; }
  TabPage& after(TabPage& previous) { previous_ = &previous; return *this; }
  std::string text() const override { return caption_; }
  char32_t accessKey() const override { return accessLetter(caption_); }
  bool press() override;  // brings the page to front
  bool isFront() const;

 protected:
  friend class Dialog;
  explicit TabPage(Dialog& d) : ElementOf(d) {}
  QWidget* create(QWidget* parent, Layout& lay) override;

 public:
  QWidget* childArea() const override { return page_; }

 protected:
  bool placesItself() const override { return previous_ != nullptr; }
  std::string caption_;
  TabPage* previous_ = nullptr;
  QPointer<QWidget> tabs_;
  QPointer<QWidget> page_;
};

// Radio button bound to a text variable with its own code; the buttons bound to one variable
// form one group. A button shows selected while the variable equals its code.
class RadioButton : public ElementOf<RadioButton> {
 public:
  RadioButton& caption(std::string text) { caption_ = std::move(text); return *this; }
  RadioButton& bind(std::string& var, std::string code);
  RadioButton& changed(Action fn) { changed_ = std::move(fn); return *this; }
  std::string text() const override { return caption_; }
  bool isChecked() const;
  bool press() override;  // chooses the button
  void refresh() override;

 protected:
  friend class Dialog;
  explicit RadioButton(Dialog& d) : ElementOf(d) {}
  QWidget* create(QWidget* parent, Layout& lay) override;
  QSize naturalSize(const Layout& lay) const override;
  std::string caption_;
  std::string* var_ = nullptr;
  std::string code_;
  Action changed_;
};

}  // namespace vivuz::gui
