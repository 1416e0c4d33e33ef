// The menu bar of a window: its entries, their items and separators, and entries that act by
// themselves; an item's enable condition is evaluated as its menu opens.
#include "platform/gui/menus.h"

#include <QMenu>
#include <QMenuBar>

#include "platform/gui/kit_internal.h"

namespace vivuz::gui {

// ---- Menus ----

SubMenu& MenuBar::subMenu(std::string caption) {
  // The dialog takes the entry over; entries_ keeps a plain pointer to it, in the order of the
  // calls.
  auto& s = dialog().adopt(std::unique_ptr<SubMenu>(new SubMenu(dialog())));
  s.caption_ = std::move(caption);
  s.parent(*this);
  entries_.push_back(&s);
  return s;
}

QWidget* MenuBar::create(QWidget*, Layout&) {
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

// Works only under a QMenuBar. Whether the entry opens a menu or acts by itself is decided here
// from items_, so items are added before this runs.
QWidget* SubMenu::create(QWidget* parent, Layout&) {
  auto* bar = qobject_cast<QMenuBar*>(parent);
  if (!bar) return nullptr;
  if (items_.empty()) {
    QAction* a = bar->addAction(qtCaption(caption_));
    QObject::connect(a, &QAction::triggered, a, [this] {
      // action_ is read when the entry is chosen, so one set after the bar was made still runs.
      if (action_) action_();
    });
    menu_ = a;
    return nullptr;
  }
  QMenu* m = bar->addMenu(qtCaption(caption_));
  QObject::connect(m, &QMenu::aboutToShow, m, [this] { refresh(); });
  menu_ = m;
  widget_ = m;
  return m;
}

// menu_ holds a QAction only for an entry without items; with a QMenu, or before create, the cast
// gives null and nothing is pressed.
bool SubMenu::press() {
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
  // Comes after qaction_ is set, since refresh works through it.
  refresh();
  return nullptr;
}

// Tells the state the action has now, without evaluating the condition anew.
bool MenuItem::isEnabledNow() const {
  auto* a = qobject_cast<QAction*>(qaction_.data());
  return a && a->isEnabled();
}

bool MenuItem::press() {
  auto* a = qobject_cast<QAction*>(qaction_.data());
  if (!a || separator_) return false;
  // The menu may not have opened since the condition last changed, so it is evaluated before the
  // state is tested.
  refresh();
  if (!a->isEnabled()) return false;
  a->trigger();
  return true;
}

// An item without a condition keeps the state it has.
void MenuItem::refresh() {
  auto* a = qobject_cast<QAction*>(qaction_.data());
  if (a && enabled_) a->setEnabled(enabled_());
}

}  // namespace vivuz::gui
