#pragma once
// What the table engine has to tell beside a call's result (db::Notice: a change cut short that
// it could not apply, a journal it kept aside) in the separate programs, which show what goes
// wrong in their window's message line (dialog_rows.h), or on the standard error stream when
// they run without a window.
#include <string>
#include <vector>

#include "platform/db/db.h"

class QBoxLayout;
class QLabel;
class QPushButton;
class QWidget;

namespace vivuz::gui {

class NoticeArea;  // the scrolling room of the line (notice_line.cpp)

// Each notice on the standard error stream ("title: message"), for as long as it lives.
class NoticesToStderr {
 public:
  NoticesToStderr();

 private:
  db::ScopedNoticeSink sink_;
};

// The message line of a window: what the window says there, with the notices its work met
// after it. A window whose work is done while a notice shows stays open on it, for the user to
// read, until it is closed.
// A notice may run to many lines (the rows it names, what to do, where the change was kept):
// every word of it can be read. The line takes the height of its whole text, the window growing
// for it up to two thirds of the screen's height; a taller text, or a word wider than the line
// (a long path), scrolls inside the line, which Tab then reaches for the keys to scroll it. The
// text can be selected and copied. A short message looks as a plain message line.
class NoticeLine {
 public:
  // The line, at the end of `layout` of the window `owner`.
  NoticeLine(QWidget* owner, QBoxLayout* layout);
  // The label that shows the text.
  QLabel* label() const { return line_; }
  // Notices met while the sink returned lives (the window's work) go into the line.
  [[nodiscard]] db::ScopedNoticeSink listen();
  // The window's own message (empty: none), the notices shown so far kept.
  void say(const std::string& text);
  // A new piece of work: the message and the notices shown so far go.
  void clear();
  // The window's work is done: true when it may close now, since nothing was told; else the
  // line shows `done` with the notices, and the default button `ok` becomes "Zatvori".
  bool mayClose(const std::string& done, QPushButton* ok);
  // Done, and open on the notices.
  bool waiting() const { return waiting_; }

 private:
  void show();
  QLabel* line_;
  NoticeArea* area_;
  std::string said_;
  std::vector<std::string> told_;
  bool waiting_ = false;
};

}  // namespace vivuz::gui
