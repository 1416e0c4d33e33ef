#pragma once
// Push buttons and the toolbar that lays them out in a row.
#include <string>
#include <utility>
#include <vector>

#include "platform/gui/element.h"

namespace vivuz::gui {

// Push button: caption (";" lines, "~" access letter) or picture, action, hot key.
class PushButton : public ElementOf<PushButton> {
 public:
  PushButton& caption(std::string text);
  PushButton& caption(TextFn fn);
  PushButton& picture(int number);  // a bitmap or icon of the program, by number
  PushButton& action(Action fn);
  std::string text() const override;
  char32_t accessKey() const override;
  bool press() override;
  void refresh() override;

 protected:
  friend class Dialog;
  friend class Toolbar;
  explicit PushButton(Dialog& d) : ElementOf(d) {}
  QWidget* create(QWidget* parent, Layout& lay) override;
  QSize naturalSize(const Layout& lay) const override;
  void afterPlace() override;
  QRect fitted(QRect r, const Layout& lay) const override;
  std::string captionNow() const;
  std::string caption_;
  TextFn captionFn_;
  int picture_ = 0;
  Action action_;
};

// Toolbar: buttons laid out left to right in one row.
class Toolbar : public ElementOf<Toolbar> {
 public:
  Toolbar& buttonSize(double width, double height) { bw_ = width; bh_ = height; return *this; }
  PushButton& button(std::string caption);  // caption may be empty for a picture button
  Toolbar& space(double width = 0);         // an empty gap (default: one button's width)

 protected:
  friend class Dialog;
  explicit Toolbar(Dialog& d) : ElementOf(d) {}
  QWidget* create(QWidget* parent, Layout& lay) override;
  friend struct Layout;
  double bw_ = 13, bh_ = 2;
  // Buttons and gaps from left to right (a gap has no button and its width in columns).
  std::vector<std::pair<PushButton*, double>> slots_;
};

}  // namespace vivuz::gui
