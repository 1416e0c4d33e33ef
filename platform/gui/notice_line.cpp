// The table engine's notices in the separate programs (see notice_line.h).
#include "platform/gui/notice_line.h"

#include <QLabel>
#include <QPushButton>

#include <iostream>

namespace vivuz::gui {

NoticesToStderr::NoticesToStderr()
    : sink_([](const db::Notice& n) { std::cerr << n.title << ": " << n.message << "\n"; }) {}

db::ScopedNoticeSink NoticeLine::listen() {
  return db::ScopedNoticeSink([this](const db::Notice& n) {
    told_.push_back(n.title + ": " + n.message);
    show();
  });
}

void NoticeLine::say(const std::string& text) {
  said_ = text;
  show();
}

void NoticeLine::clear() {
  said_.clear();
  told_.clear();
  show();
}

bool NoticeLine::mayClose(const std::string& done, QPushButton* ok) {
  if (told_.empty()) return true;
  waiting_ = true;
  ok->setText("Zatvori");
  say(done);
  return false;
}

void NoticeLine::show() {
  std::string text = said_;
  for (const std::string& t : told_) text += (text.empty() ? "" : "\n") + t;
  line_->setText(QString::fromStdString(text));
}

}  // namespace vivuz::gui
