#pragma once
// What every element of a window has: its place, font, tooltip, conditions, colours and hot
// key, set by chaining (ElementOf), and the widget it makes when the window is built.
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <string>

#include "platform/gui/look.h"

namespace vivuz::gui {

class Dialog;
struct Layout;

class Element {
 public:
  virtual ~Element();
  Element(const Element&) = delete;
  Element& operator=(const Element&) = delete;

  Dialog& dialog() const { return *dialog_; }
  Element* parentElement() const { return parent_; }
  QWidget* widget() const { return widget_; }  // after the window is built
  const std::string& id() const { return id_; }
  const std::string& tooltipText() const { return tooltip_; }
  int hotKeyCode() const { return hotKey_; }
  // The access letter of the element's caption (0 when none).
  virtual char32_t accessKey() const { return 0; }
  // Evaluates caption, enable and show conditions and colours again.
  virtual void refresh();
  // Runs the element's action as a press would (buttons, menu items, tab pages); false when
  // the element has none or is disabled or hidden.
  virtual bool press() { return false; }
  virtual bool isEnabled() const;
  virtual bool isShown() const;
  // The text a person reads on the element.
  virtual std::string text() const { return {}; }
  // Where children are placed (a group box, a tab page).
  virtual QWidget* childArea() const { return widget_; }

 protected:
  explicit Element(Dialog& d) : dialog_(&d) {}
  friend class Dialog;
  friend struct Layout;

  virtual QWidget* create(QWidget* parent, Layout& lay) = 0;
  // Size in pixels when none is given.
  virtual QSize naturalSize(const Layout& lay) const;
  virtual bool placesItself() const { return false; }
  // Called once the element's widget has its geometry.
  virtual void afterPlace() {}
  // The rectangle the element takes at `r`, made larger where what it shows needs more (a
  // button's caption, a list's columns), before the window's size is decided.
  virtual QRect fitted(QRect r, const Layout&) const { return r; }
  // As the window closes, an element that keeps an editor of its own open (a browse's cell
  // editor): keepTyped() stores what is typed there, false (the user kept there, told why)
  // when it cannot be stored; endTyped() stores it (keep) or drops it.
  virtual bool keepTyped() { return true; }
  virtual void endTyped(bool /*keep*/) {}
  void applyCommon(Layout& lay);
  QFont effectiveFont(const Layout& lay) const;

  Dialog* dialog_;
  Element* parent_ = nullptr;
  QPointer<QWidget> widget_;
  double row_ = 0, col_ = 0, w_ = 0, h_ = 0;
  bool pixels_ = false;
  bool anchorBottom_ = false;
  std::string font_;
  std::string tooltip_;
  std::string id_;
  Condition enabled_, shown_;
  ColorFn color_;
  int pointer_ = 0;
  int hotKey_ = 0;
  QRect base_;  // geometry as first laid out, for proportional resize
};

// Common settings, returning the element's own type for chaining.
template <class Self>
class ElementOf : public Element {
 public:
  Self& at(double row, double col) { row_ = row; col_ = col; return self(); }
  Self& size(double width, double height) { w_ = width; h_ = height; return self(); }
  Self& pixels(bool on = true) { pixels_ = on; return self(); }
  Self& parent(Element& p) { parent_ = &p; return self(); }
  Self& font(std::string spec) { font_ = std::move(spec); return self(); }
  Self& tooltip(std::string text) { tooltip_ = std::move(text); return self(); }
  Self& id(std::string name) { id_ = std::move(name); return self(); }
  Self& enabled(Condition c) { enabled_ = std::move(c); return self(); }
  Self& enabled(bool on) { enabled_ = [on] { return on; }; return self(); }
  Self& visible(Condition c) { shown_ = std::move(c); return self(); }
  Self& color(ColorFn c) { color_ = std::move(c); return self(); }
  Self& color(ColorPair p) { color_ = [p] { return p; }; return self(); }
  Self& pointer(int number) { pointer_ = number; return self(); }
  Self& hotKey(int code) { hotKey_ = code; return self(); }
  // Keeps the element's distance from the bottom edge when the window grows.
  Self& anchorBottom(bool on = true) { anchorBottom_ = on; return self(); }

 protected:
  using Element::Element;
  Self& self() { return static_cast<Self&>(*this); }
};

}  // namespace vivuz::gui
