/*
 * Shows the program's boxes, sounds its tones and starts other programs by means of Qt. Each box
 * method builds a Box on the stack, adds its buttons, settles what Esc answers and runs it
 * modally; the answer is found by comparing the clicked button with the pointers kept from adding
 * them. Programs are either started and left alone, or waited for while the windows go on
 * painting.
 */
#include "platform/gui/qt_services.h"

#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>

#include "platform/gui/kit_internal.h"
#include "platform/gui/owner_window.h"
#include "platform/gui/pictures.h"
#include "platform/gui/title_bar.h"
#include "platform/gui/wait_window.h"
#include "platform/gui/window_stack.h"

namespace vivuz::gui {

std::string boxLines(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += '\n';
      // Skips the second half of "\r\n", so that "a\r\nb\rc" becomes "a\nb\nc" and not a text with
      // an empty line.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

namespace {

// Here a semicolon breaks the line too, so question and alert texts cannot show one; the other
// boxes keep theirs.
QString semicolonLines(const std::string& text) {
  QString t = qs(boxLines(text));
  t.replace(';', '\n');
  return t;
}

// A box over the application window; Esc and the close box answer with `escape`.
struct Box {
  QMessageBox box;
  explicit Box(QMessageBox::Icon icon, const std::string& title, const QString& text)
      : box(icon, qtTitle(title), text, QMessageBox::NoButton, ownerWidget()) {
    // Without this Qt guesses the format, and a text that looks like HTML would lose its tags.
    box.setTextFormat(Qt::PlainText);
  }
  QPushButton* add(const std::string& caption, QMessageBox::ButtonRole role) {
    return box.addButton(qs(caption), role);
  }
  // An invisible button that Esc and the close box press.
  QPushButton* closer() {
    // Qt finds no escape button among several action buttons, and Esc would then do nothing.
    QPushButton* b = box.addButton(QString(), QMessageBox::RejectRole);
    b->hide();
    box.setEscapeButton(b);
    return b;
  }
  QAbstractButton* run() {
    keepTitleWhole(box);
    WaitAside aside;
    box.exec();
    // The button belongs to the box, so the pointer is good only while this Box lives.
    return box.clickedButton();
  }
};

}  // namespace

void QtServices::errorBox(const std::string& text, const std::string& title) {
  // Without a title the box shows none ("Upis zabranjen" of the cards).
  Box b(QMessageBox::Critical, title, qs(boxLines(text)));
  b.box.setEscapeButton(b.add("OK", QMessageBox::AcceptRole));
  b.run();
}

void QtServices::messageBox(const std::string& text, const std::string& title) {
  Box b(QMessageBox::Information, title.empty() ? "Poruka" : title, qs(boxLines(text)));
  b.box.setEscapeButton(b.add("OK", QMessageBox::AcceptRole));
  b.run();
}

void QtServices::textBox(const std::vector<std::string>& lines, const std::string& title) {
  QString text;
  // The break goes before every line but the first: "a" and "b" give "a\nb", an empty list an
  // empty text.
  for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + qs(lines[i]);
  Box b(QMessageBox::NoIcon, title, text);
  b.box.setEscapeButton(b.add("OK", QMessageBox::AcceptRole));
  b.run();
}

bool QtServices::questionBox(const std::string& text, const std::string& title) {
  Box b(QMessageBox::Question, title, semicolonLines(text));
  QPushButton* yes = b.add("Da", QMessageBox::YesRole);
  QPushButton* no = b.add("Ne", QMessageBox::NoRole);
  b.box.setDefaultButton(yes);
  // Esc and the close box count as "Ne", so they return false.
  b.box.setEscapeButton(no);
  return b.run() == yes;
}

// Returns the button's place counted from 1, so the second of three gives 2; Esc or the close box
// gives 0.
int QtServices::alertBox(const std::string& text, const std::vector<std::string>& buttons,
                         const std::string& title, int pictureNumber) {
  Box b(QMessageBox::NoIcon, title, semicolonLines(text));
  // Number 0 asks for no picture, and an unknown number gives an empty one; in both cases the box
  // has no icon.
  QPixmap pic = pictureNumber ? picture(pictureNumber) : QPixmap();
  if (!pic.isNull()) b.box.setIconPixmap(pic);
  std::vector<QPushButton*> made;
  for (const auto& c : buttons) made.push_back(b.add(c, QMessageBox::ActionRole));
  // Not put into `made`, so pressing it matches nothing below and the answer is 0.
  b.closer();
  if (!made.empty()) b.box.setDefaultButton(made.front());
  QAbstractButton* chosen = b.run();
  for (std::size_t i = 0; i < made.size(); ++i)
    if (made[i] == chosen) return static_cast<int>(i) + 1;
  return 0;
}

bool QtServices::yesNo(const std::string& line1, const std::string& line2, const std::string& mark,
                       const std::string& title) {
  QString text = qs(boxLines(line1));
  if (!line2.empty()) text += "\n" + qs(boxLines(line2));
  Box b(mark == "X" ? QMessageBox::Warning : QMessageBox::Question, title, text);
  QPushButton* yes = b.add("Da", QMessageBox::YesRole);
  QPushButton* no = b.add("Ne", QMessageBox::NoRole);
  // With mark "X" Enter answers "Ne", so going ahead takes a deliberate choice; with other marks
  // Enter answers "Da".
  b.box.setDefaultButton(mark == "X" ? no : yes);
  b.box.setEscapeButton(no);
  return b.run() == yes;
}

void QtServices::tableInUse(const std::string& table) {
  std::string text = table.empty() ? "Podaci su zauzeti na drugoj radnoj stanici."
                                   : "Tabela " + table + " je zauzeta na drugoj radnoj stanici.";
  Box b(QMessageBox::Warning, "Mreža", qs(text + "\nPokušajte ponovo kasnije."));
  b.box.setEscapeButton(b.add("OK", QMessageBox::AcceptRole));
  b.run();
}

// Frequency and duration are not used: the desktop's bell has one sound.
void QtServices::tone(int, int) {
  if (sound) QApplication::beep();
}

// The gui:: is needed: the bare name would find this method and call it without end.
void QtServices::waitOn(const std::string& text) { gui::waitOn(text); }

void QtServices::waitOff() { gui::waitOff(); }

bool QtServices::openDocument(const std::string& pathOrUrl) {
  // True means only that the opener started, not that it could show the document. No shell is
  // involved, so blanks in the path need no quoting.
  return QProcess::startDetached(qs(opener), {qs(pathOrUrl)});
}

int QtServices::runProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                           bool wait) {
  QStringList list;
  for (const auto& a : args) list << qs(a);
  QString prog = QString::fromStdString(program.string());
  // Without waiting, 0 says that the program started; its exit code is never known.
  if (!wait) return QProcess::startDetached(prog, list) ? 0 : -1;
  QProcess p;
  p.setProgram(prog);
  p.setArguments(list);
  // The program's windows stay in front of the window it was started from.
  if (QWidget* owner = ownerWidget()) {
    // Setting an environment replaces the inherited one, so the variable is added to a full copy.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kOwnerWindowVariable, QString::number(static_cast<qulonglong>(owner->winId())));
    p.setProcessEnvironment(env);
  }
  p.setProcessChannelMode(QProcess::ForwardedChannels);
  p.start();
  if (!p.waitForStarted(-1)) return -1;
  // A short program may have ended already; its signal would be gone before the loop could hear
  // it.
  if (p.state() != QProcess::NotRunning) {
    if (QCoreApplication::instance()) {
      // The windows go on painting while the program runs; what the user types or clicks
      // meanwhile waits until it has ended, as it would with the program blocking.
      QEventLoop loop;
      QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
      // An error can arrive while the program still runs, so the state is checked again after each
      // quit.
      QObject::connect(&p, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
      while (p.state() != QProcess::NotRunning) loop.exec(QEventLoop::ExcludeUserInputEvents);
    } else {
      p.waitForFinished(-1);
    }
  }
  // After a crash the exit code means nothing, so -1 is returned, as for a failed start.
  if (p.exitStatus() != QProcess::NormalExit) return -1;
  return p.exitCode();
}

}  // namespace vivuz::gui
