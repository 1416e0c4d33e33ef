// A whole file of routines nothing calls: the main window module's small utilities (ui/editor.h),
// which no menu item, button or start path reaches any more. They are kept, with their tests
// (tests/ui/editor_test.cpp), as the program has them; ARCHITECTURE.md section 6 lists them.
#include "ui/editor.h"

#include <QDialog>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>

#include <filesystem>

#include "platform/base/codepage.h"
#include "platform/base/files.h"
#include "platform/base/services.h"
#include "platform/base/text.h"
#include "platform/gui/kit.h"
#include "platform/maker/maker.h"

namespace vivuz {

// Empty until NAZIV_DBF_FAJLA has run, and empty again after a run that finds no name.
std::string Naziv_Fajla;

namespace {

constexpr int kWidth = 600;
constexpr int kHeight = 350;

// The editor's window: the text, four buttons along the foot and the text's context menu.
class EditorWindow : public QDialog {
 public:
  EditorWindow(std::filesystem::path file, const QString& text, QWidget* owner)
      : QDialog(owner), cFileName(std::move(file)) {
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(gui::qs("ZERI: " + cFileName.string()));
    setFont(gui::kitFont("8.Courier"));
    resize(kWidth, kHeight);
    // centerPos sees sizes only, so its offset counts from the owner's corner and the owner's
    // position has to be added.
    if (owner) move(owner->pos() + gui::centerPos(QSize(kWidth, kHeight), owner->size()));

    struct Button {
      const char* caption;
      int x;
    };
    // The x value does double duty: it places the button and, in the loop, picks its handler (10
    // closes the window, 280 shows the key help). Moving one of those two means changing its test
    // as well. The step of 90 is the width of 84 plus a gap of 6.
    const Button buttons[] = {{"OK", 10}, {"WIN printer", 100}, {"DOS printer", 190}, {"Uputstvo", 280}};
    for (const auto& b : buttons) {
      auto* p = new QPushButton(gui::qs(b.caption), this);
      p->setGeometry(b.x, kHeight - 6 - 24, 84, 24);
      p->setFont(gui::kitFont("8.Arial"));
      // Inside a QDialog push buttons are auto-default, so Enter could press one; this turns that
      // off.
      p->setAutoDefault(false);
      if (b.x == 10) connect(p, &QPushButton::clicked, this, &QDialog::accept);
      if (b.x == 280) connect(p, &QPushButton::clicked, this, [] { EDITOR1_HELP(); });
    }

    oMLE = new QPlainTextEdit(this);
    // The top works out at 350 - 40 - 270 = 40 and the foot at 310, which leaves 10 pixels above
    // the buttons at 320.
    oMLE->setGeometry(10, kHeight - 40 - 270, 570, 270);
    oMLE->setLineWrapMode(QPlainTextEdit::NoWrap);
    oMLE->setPlainText(text);
    // Undo starts from the loaded text and cannot step back past it.
    oMLE->document()->clearUndoRedoStacks();

    oMenu = new QMenu(oMLE);
    auto add = [this](const char* caption, auto fn) {
      connect(oMenu->addAction(gui::qtCaption(caption)), &QAction::triggered, this, fn);
    };
    // Unlike Cut, this leaves the clipboard as it was; with nothing selected it does nothing.
    add("~Delete", [this] { oMLE->textCursor().removeSelectedText(); });
    add("~Cut", [this] { oMLE->cut(); });
    add("C~opy", [this] { oMLE->copy(); });
    add("~Paste", [this] { oMLE->paste(); });
    add("~Undo", [this] { oMLE->undo(); });
    add("~Save", [this] { save(); });
    oMenu->addSeparator();
    // QPlainTextEdit::clear also empties the undo history, so Undo does not bring the text back;
    // the file keeps it until Save.
    add("C~lear", [this] { oMLE->clear(); });
    oMLE->setContextMenuPolicy(Qt::CustomContextMenu);
    // Action 1, counted from 0, is Cut: the menu opens with that entry under the pointer.
    // Reordering the add calls changes which entry it is.
    connect(oMLE, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { oMenu->exec(oMLE->mapToGlobal(at), oMenu->actions().value(1)); });
    oMLE->setFocus();
  }

 private:
  // The whole text back into the file: code page 1250, CR LF between lines, written under a
  // temporary name and renamed into place; a failure is reported and the file stays as it was.
  void save() {
    // toRawText keeps non-breaking spaces, which toPlainText would turn into blanks; in return the
    // line ends arrive as Unicode separators and are replaced next.
    QString raw = oMLE->document()->toRawText();
    raw.replace(QChar::ParagraphSeparator, '\n').replace(QChar::LineSeparator, '\n');
    std::string text;
    // In UTF-8 the byte of '\n' never occurs inside a longer character, so going byte by byte is
    // enough: "a\nb" becomes "a\r\nb".
    for (char c : raw.toStdString()) {
      if (c == '\n') text += '\r';
      text += c;
    }
    std::string bytes, error;
    // Conversion comes before the file is opened for writing, so a text that cannot be converted
    // leaves it untouched.
    if (!tryToCp1250(text, bytes, &error)) {
      C_GRESKA("Fajl " + cFileName.string() + " nije upisan: " + error, "EDITOR");
      return;
    }
    if (!writeFileWhole(cFileName, bytes, &error)) C_GRESKA(error, "EDITOR");
  }

  std::filesystem::path cFileName;
  QPlainTextEdit* oMLE = nullptr;
  QMenu* oMenu = nullptr;
};

}  // namespace

void EDITOR1(std::optional<std::string> file) {
  std::string name = file ? *file : (std::filesystem::path(GDE_EXE()) / "USER.LOG").string();
  std::filesystem::path path = resolveNoCase(pathFromText(name));
  std::error_code ec;
  std::string bytes;
  // A name passed as "" does not fall back to USER.LOG but ends here, with the same message as a
  // missing or unreadable file. The error code keeps is_regular_file from throwing.
  if (name.empty() || !std::filesystem::is_regular_file(path, ec) || !readFileWhole(path, bytes)) {
    services().messageBox("Naziv fajla mora biti zadat", "EDITOR");
    return;
  }
  QString text = gui::qs(fromCp1250(bytes));
  text.replace("\r\n", "\n");
  // The window gets the resolved path, so Save writes to the very file that was read, even if the
  // caller's name differed in case.
  EditorWindow oDlg(path, text, gui::appWidget());
  oDlg.exec();
}

int EDITOR1_HELP() {
  services().messageBox("Sa tasterom (Esc) izlaz iz editora\r"
                        "Sa dugmetom (OK) izlaz iz editora\r"
                        "Sa dugmetom (Printer) štampa sadržaja\r"
                        "Sa DESNIM tasterom Miša izbor rada,\r"
                        "odnosno MENI za rad sa tekstom editora.",
                        "KOMANDE ZA RAD SA EDITOROM");
  return 0;
}

int NILE(const std::string& title, std::optional<std::string> text) {
  services().messageBox(text.value_or("*"), title);
  return 0;
}

std::string NAZIV_DBF_FAJLA() {
  std::string bytes;
  readFileWhole(std::filesystem::path(GDE_EXE()) / "__ALAT__.TXT", bytes);  // missing: empty
  std::string name = allTrim(fromCp1250(bytes));
  // Each search starts again from the front, so a pair that closes up after an erase is removed
  // too. Names on several lines run together into one.
  for (std::size_t p; (p = name.find("\r\n")) != std::string::npos;) name.erase(p, 2);
  Naziv_Fajla = name;
  return padC(name.empty() ? " ( Izbor DBF fajla nije izvršen ) " : " ( Rad sa DBF fajlom " + name + " ) ", 100);
}

}  // namespace vivuz
