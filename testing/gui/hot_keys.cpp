// The test driver's look at a window's hot keys: two elements one key reaches at the same time.
#include <QAbstractButton>
#include <QStackedWidget>
#include <QTabWidget>

#include <map>
#include <utility>

#include "platform/base/text.h"
#include "testing/gui/driver.h"

namespace vivuz::gui::test {

namespace {

// The pages of tab sets an element stands on: (the pages' stack, its page).
using Pages = std::vector<std::pair<const QWidget*, const QWidget*>>;

Pages pagesOf(const QWidget* w) {
  Pages out;
  for (; w && !w->isWindow(); w = w->parentWidget())
    if (auto* stack = qobject_cast<const QStackedWidget*>(w->parentWidget()))
      if (qobject_cast<const QTabWidget*>(stack->parentWidget())) out.emplace_back(stack, w);
  return out;
}

// Two elements on different pages of one tab set never show at the same time.
bool apart(const Pages& a, const Pages& b) {
  for (const auto& [stack, page] : a)
    for (const auto& [otherStack, otherPage] : b)
      if (stack == otherStack && page != otherPage) return true;
  return false;
}

std::string keyName(int code) {
  if (code == key::Esc) return "Esc";
  if (code == key::Enter) return "Enter";
  if (code >= key::F1 && code <= key::F12) return "F" + std::to_string(code - key::F1 + 1);
  if (key::isPlainCharacter(code)) return std::string(1, static_cast<char>(code));
  return "Alt+" + us(QString(QChar(static_cast<char16_t>(code))));
}

struct Reach {
  int code;
  std::string name;
  Pages pages;
};

std::string nameOf(const Element& e) {
  std::string t = e.text();
  if (t.empty()) t = e.tooltipText();
  if (t.empty()) t = e.id();
  return allTrim(plainCaption(t));
}

void clashesAmong(const std::vector<Reach>& all, std::vector<std::string>& out) {
  for (std::size_t i = 0; i < all.size(); ++i)
    for (std::size_t j = i + 1; j < all.size(); ++j)
      if (all[i].code == all[j].code && !apart(all[i].pages, all[j].pages))
        out.push_back(keyName(all[i].code) + ": " + all[i].name + " / " + all[j].name);
}

}  // namespace

std::vector<std::string> Window::hotKeyClashes() const {
  std::vector<std::string> out;
  if (!w_) return out;
  Dialog* d = dialog();
  if (!d) {
    // A window the kit did not build: the access letters of its buttons.
    std::vector<Reach> all;
    for (auto* b : w_->findChildren<QAbstractButton*>()) {
      if (b->isHidden()) continue;
      const char32_t letter = accessLetter(us(b->text()));
      if (letter) all.push_back({static_cast<int>(letter), us(b->text()), pagesOf(b)});
    }
    clashesAmong(all, out);
    return out;
  }
  // The window's own keys: buttons, fields, choices, tab pages and the entries of its menu bar.
  std::vector<Reach> window;
  std::map<const SubMenu*, std::vector<Reach>> menus;
  for (const auto& up : d->elements()) {
    Element* e = up.get();
    if (auto* item = dynamic_cast<MenuItem*>(e)) {
      // An item's letter works inside its open menu only.
      if (const char32_t letter = accessLetter(item->text()))
        menus[dynamic_cast<const SubMenu*>(item->parentElement())].push_back(
            {static_cast<int>(letter), item->text(), {}});
      continue;
    }
    if (dynamic_cast<SubMenu*>(e)) {
      if (const char32_t letter = e->accessKey()) window.push_back({static_cast<int>(letter), e->text(), {}});
      continue;
    }
    QWidget* w = e->widget();
    // A tab page's own key works whatever page is in front: it stands where its tabs stand.
    if (auto* page = dynamic_cast<TabPage*>(e); page && page->childArea() && page->childArea()->parentWidget())
      w = page->childArea()->parentWidget()->parentWidget();
    if (!w || w->isHidden()) continue;
    const Pages pages = pagesOf(w);
    std::vector<int> codes;
    if (e->hotKeyCode()) codes.push_back(e->hotKeyCode());
    if (const char32_t letter = e->accessKey(); letter && static_cast<int>(letter) != e->hotKeyCode())
      codes.push_back(static_cast<int>(letter));
    for (int code : codes) window.push_back({code, nameOf(*e), pages});
  }
  clashesAmong(window, out);
  for (const auto& [menu, items] : menus) clashesAmong(items, out);
  return out;
}

}  // namespace vivuz::gui::test
