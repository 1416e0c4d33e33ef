// Group boxes, tab pages and radio buttons: the elements that hold others or offer a choice of
// one among several.
#include "platform/gui/tabs.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QRadioButton>
#include <QTabWidget>

#include "platform/gui/kit_internal.h"

namespace vivuz::gui {

// ---- GroupBox ----

QWidget* GroupBox::create(QWidget* parent, Layout&) {
  QString t = qs(caption_);
  // Qt reads a single "&" in a group box title as an access key mark; doubled, "R&D" is shown as
  // written.
  t.replace("&", "&&");
  auto* g = new QGroupBox(t, parent);
  widget_ = g;
  return g;
}

// ---- TabPage ----

QWidget* TabPage::create(QWidget* parent, Layout&) {
  QTabWidget* tabs = nullptr;
  // A later page joins the tab set its predecessor stored in tabs_, so the pages must be created
  // in the order after() chains them.
  if (previous_ && previous_->tabs_) {
    tabs = qobject_cast<QTabWidget*>(previous_->tabs_.data());
  } else {
    tabs = new QTabWidget(parent);
  }
  auto* page = new QWidget;
  tabs->addTab(page, qtCaption(caption_));
  tabs_ = tabs;
  page_ = page;
  // The first page answers for the whole tab set, so its position and size apply to the set; a
  // later page stands only for itself.
  widget_ = previous_ ? static_cast<QWidget*>(page) : static_cast<QWidget*>(tabs);
  return widget_;
}

bool TabPage::press() {
  auto* tabs = qobject_cast<QTabWidget*>(tabs_.data());
  if (!tabs || !page_ || !tabs->isEnabled()) return false;
  QWidget* win = tabs->window();
  // A tab set on a hidden page can't be pressed. The test is skipped while the window itself is
  // not visible, so pages can be switched before it is shown.
  if (win->isVisible() && !tabs->isVisibleTo(win)) return false;
  tabs->setCurrentWidget(page_);
  return true;
}

bool TabPage::isFront() const {
  auto* tabs = qobject_cast<QTabWidget*>(tabs_.data());
  return tabs && page_ && tabs->currentWidget() == page_;
}

// ---- RadioButton ----

RadioButton& RadioButton::bind(std::string& var, std::string code) {
  // Only the address is kept: the variable must outlive the button, and the same address is what
  // puts buttons into one group.
  var_ = &var;
  code_ = std::move(code);
  return *this;
}

QWidget* RadioButton::create(QWidget* parent, Layout&) {
  auto* r = new QRadioButton(qtCaption(caption_), parent);
  // Qt makes a shortcut of the "&" letter in the caption; clearing it leaves the letter underlined
  // but without a key of Qt's own.
  r->setShortcut(QKeySequence());
  widget_ = r;
  if (var_) {
    auto& groups = dialog().impl_->radioGroups;
    auto* group = qobject_cast<QButtonGroup*>(groups[var_].data());
    if (!group) {
      group = new QButtonGroup(dialog().window());
      groups[var_] = group;
    }
    group->addButton(r);
  }
  // clicked comes from the user or from click(), not from setChecked(), so refresh() can't store a
  // code or run changed_ again.
  QObject::connect(r, &QRadioButton::clicked, r, [this](bool checked) {
    if (!checked || !var_) return;
    *var_ = code_;
    // The whole group is brought in line with the variable before changed_ runs, so the callback
    // sees the new choice everywhere.
    for (auto* other : dialog().all<RadioButton>())
      if (other->var_ == var_) other->refresh();
    if (changed_) changed_();
  });
  return r;
}

QSize RadioButton::naturalSize(const Layout& lay) const {
  QFontMetrics fm(effectiveFont(lay));
  QString t = qtCaption(caption_);
  t.remove('&');
  return QSize(fm.horizontalAdvance(t) + 28, lay.cell.height());
}

bool RadioButton::isChecked() const {
  auto* r = qobject_cast<QRadioButton*>(widget_.data());
  return r && r->isChecked();
}

bool RadioButton::press() {
  auto* r = qobject_cast<QRadioButton*>(widget_.data());
  if (!r || !isEnabled() || !isShown()) return false;
  r->click();
  return true;
}

void RadioButton::refresh() {
  Element::refresh();
  auto* r = qobject_cast<QRadioButton*>(widget_.data());
  if (!r || !var_) return;
  bool on = *var_ == code_;
  if (r->isChecked() == on) return;
  QButtonGroup* g = r->group();
  bool exclusive = g && g->exclusive();
  // An exclusive group won't let its checked button be unchecked. Lifting that for a moment allows
  // no button to be selected when the variable matches none of the codes.
  if (g) g->setExclusive(false);
  r->setChecked(on);
  if (g) g->setExclusive(exclusive);
}

}  // namespace vivuz::gui
