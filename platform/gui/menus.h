#pragma once
// The menu bar of a window, its sub-menus and their items.
#include <QPointer>

#include <string>
#include <vector>

#include "platform/gui/element.h"

namespace vivuz::gui {

class MenuItem;
class SubMenu;

// Menu bar at the top of the window.
class MenuBar : public ElementOf<MenuBar> {
 public:
  SubMenu& subMenu(std::string caption);
  const std::vector<SubMenu*>& entries() const { return entries_; }
  void refresh() override;

 protected:
  friend class Dialog;
  explicit MenuBar(Dialog& d) : ElementOf(d) {}
  QWidget* create(QWidget* parent, Layout& lay) override;
  bool placesItself() const override { return true; }
  std::vector<SubMenu*> entries_;
};

class SubMenu : public ElementOf<SubMenu> {
 public:
  MenuItem& item(std::string caption, Action action = {});
  SubMenu& separator();
  // An entry of the bar without items that acts by itself when chosen.
  SubMenu& action(Action fn) { action_ = std::move(fn); return *this; }
  std::string text() const override { return caption_; }
  char32_t accessKey() const override { return accessLetter(caption_); }
  const std::vector<MenuItem*>& items() const { return items_; }
  bool press() override;  // for an entry without items
  void refresh() override;

 protected:
  friend class Dialog;
  friend class MenuBar;
  explicit SubMenu(Dialog& d) : ElementOf(d) {}
  QWidget* create(QWidget* parent, Layout& lay) override;
  bool placesItself() const override { return true; }
  std::string caption_;
  Action action_;
  std::vector<MenuItem*> items_;
  QPointer<QObject> menu_;    // QMenu, or the bar's QAction for an entry without items
};

class MenuItem : public ElementOf<MenuItem> {
 public:
  std::string text() const override { return caption_; }
  bool separator() const { return separator_; }
  bool press() override;
  void refresh() override;
  bool isEnabledNow() const;

 protected:
  friend class Dialog;
  friend class SubMenu;
  explicit MenuItem(Dialog& d) : ElementOf(d) {}
  QWidget* create(QWidget* parent, Layout& lay) override;
  bool placesItself() const override { return true; }
  std::string caption_;
  Action action_;
  bool separator_ = false;
  QPointer<QObject> qaction_;
};

}  // namespace vivuz::gui
