/*
 * Shows a text file in a read-only window whose place, size and font come from LIST.INI in the
 * program folder. NOTEPAD2 writes that file for the wanted mode, calls LISTAJ, which reads it back
 * while building the window, and then writes the full-size settings again. The writing has to come
 * before the view, since LIST.INI is the only way the mode reaches the window. Entries are marked
 * with the desktop's resolution, and reading uses only those for the current one. LISTAJ can also
 * be called directly, or hand the file to the desktop's own program.
 */
#include "ui/viewer.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <sstream>

#include "platform/base/codepage.h"
#include "platform/base/files.h"
#include "platform/base/numbers.h"
#include "platform/base/services.h"
#include "platform/base/textfile.h"
#include "platform/gui/look.h"
#include "platform/maker/maker.h"

namespace vivuz {

namespace {

#ifdef VIVUZ_TEST_HOOKS
// Returned by reference, so setViewerHook stores into the same object that LISTAJ reads.
std::function<void(TextViewer&)>& viewerHook() {
  static std::function<void(TextViewer&)> hook;
  return hook;
}
#endif

std::filesystem::path listIniPath() { return std::filesystem::path(GDE_EXE()) / "LIST.INI"; }

// Through an integer because to_string of a double would write "588.000000"; a fraction is cut
// off, not rounded.
std::string whole(double n) { return std::to_string(static_cast<long long>(n)); }

// Writes LIST.INI for a window of size {w, h} on the current desktop.
bool writeListIni(double w, double h, int fontSize, std::string* error) {
  auto [dw, dh] = desktopSize();
  return writeTextFile(listIniPath(), listIniLines(w, h, dw, dh, fontSize), error);
}

// The number after `key` at the start of `line`, if the line starts so.
std::optional<int> numberAfter(const std::string& line, const std::string& key) {
  // With position 0 rfind tests only the start of the line, so a key further along does not count.
  if (line.rfind(key, 0) != 0) return std::nullopt;
  std::string rest = line.substr(key.size());
  if (rest.empty()) return std::nullopt;
  return static_cast<int>(std::lround(val(rest)));
}

// The path with each of its components found without regard to case.
std::filesystem::path resolveEachNoCase(const std::filesystem::path& p) {
  std::filesystem::path out;
  std::error_code ec;
  for (const auto& part : p) {
    std::filesystem::path next = out / part;
    // The first component has no folder before it to search, so it is taken as given. A component
    // that is not found also stays as given, and the caller's own file check then fails on that
    // path.
    if (!out.empty() && part != "/" && !std::filesystem::exists(next, ec))
      if (auto found = findFileNoCase(out, part.string())) next = *found;
    out = next;
  }
  return out;
}

}  // namespace

// Halves are cut toward zero, and a size larger than the reference gives a negative position: 825
// in 800 gives -12.
std::pair<int, int> CENTERPOS(std::pair<double, double> size, std::pair<double, double> reference) {
  return {static_cast<int>(std::trunc((reference.first - size.first) / 2)),
          static_cast<int>(std::trunc((reference.second - size.second) / 2))};
}

std::string CTXT() { return (std::filesystem::path(GDE_EXE()) / "TXT" / "IZVESTAJ.TXT").string(); }

std::pair<int, int> desktopSize() {
  // Screens can be asked for only under a QGuiApplication; with no application, a console one or
  // no screen, 800 by 600 is assumed.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    if (QScreen* s = QGuiApplication::primaryScreen()) {
      QRect g = s->geometry();
      return {g.width(), g.height()};
    }
  return {800, 600};
}

std::vector<std::string> listIniLines(double w, double h, int dw, int dh, int fontSize) {
  // Sizes are written as whole pixels; the window is centred on the rounded size.
  w = roundHalfAway(w, 0);
  // Rounded before centring, so position and size agree. A help window of 588 by 500 on an 800 by
  // 600 desktop gets PosX 106 and PosY 50.
  h = roundHalfAway(h, 0);
  auto [x, y] = CENTERPOS({w, h}, {static_cast<double>(dw), static_cast<double>(dh)});
  const std::string rezolucija = std::to_string(dw) + "x" + std::to_string(dh);
  const std::string px = "PosX=" + std::to_string(x);
  const std::string py = "PosY=" + std::to_string(y);
  const std::string sx = "SizeX=" + whole(w);
  const std::string sy = "SizeY=" + whole(h);
  // The spelling of the position, size and "Default Style" lines must match what
  // readViewerSettings searches for.
  return {"[Notepad2]",
          "[Window]",
          rezolucija + " " + px,
          rezolucija + " " + py,
          rezolucija + " " + sx,
          rezolucija + " " + sy,
          rezolucija + " " + "Maximized=0",
          "[Settings]",
          "SaveSettings=0",
          "WordWrap=0",
          "WordWrapIndent=0",
          "HighlightCurrentLine=0",
          "ShowLineNumbers=0",
          "ViewWhiteSpace=0",
          "EscFunction=2",
          "AlwaysOnTop=1",
          "ShowToolbar=0",
          "ShowStatusbar=0",
          "[Default Text]",
          "FileNameExtensions=txt; log; doc; ini; cfg",
          "Default Style=font:Fixedsys; charset:238; size:" + std::to_string(fontSize)};
}

bool LIST_HELP(double width, std::string* error) { return writeListIni(width * 7, 500, 8, error); }

bool LIST_BON(double, std::string* error) { return writeListIni(320, 650, 10, error); }

// Leaves 40 pixels at each side and 80 above and below: 800 by 600 gives a window of 720 by 440.
bool LIST_FUL(std::string* error) {
  auto [dw, dh] = desktopSize();
  return writeListIni(dw - 80, dh - 160, 10, error);
}

void NOTEPAD2(std::optional<std::string> file, std::optional<std::string> mode,
              std::optional<double> width) {
  const std::string f = file ? *file : CTXT();
  const std::string m = mode ? *mode : "HELP";
  std::string error;
  bool written;
  if (m == "HELP") {
    // Without a width the window is 100 * 7 = 700 pixels wide.
    written = LIST_HELP(width ? *width * 1.2 : 100, &error);
  } else if (m == "BON") {
    written = LIST_BON(width.value_or(0), &error);
  } else if (m == "FULL") {
    written = LIST_FUL(&error);
  } else {
    // An unknown mode shows nothing and leaves LIST.INI alone.
    return;
  }
  // The view goes on without its settings: the viewer then takes its own defaults.
  if (!written) C_GRESKA(error, "LIST.INI");
  LISTAJ(f);
  // Puts the full size back, so a later direct LISTAJ does not inherit this call's window. A
  // failure here is not reported.
  LIST_FUL();
}

ViewerSettings readViewerSettings(const std::filesystem::path& listIni, int dw, int dh) {
  ViewerSettings s;
  std::string bytes;
  // An unreadable file returns the struct's own defaults at once, without the centring below.
  if (!readFileWhole(resolveNoCase(listIni), bytes)) return s;
  const std::string r = std::to_string(dw) + "x" + std::to_string(dh) + " ";
  std::istringstream in(fromCp1250(bytes));
  std::string line;
  // One bit for each of the four window values; only 1 + 2 + 4 + 8 = 15 means that the window is
  // complete. A repeated entry overrides the earlier one.
  int found = 0;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (auto v = numberAfter(line, r + "PosX=")) s.x = *v, found |= 1;
    if (auto v = numberAfter(line, r + "PosY=")) s.y = *v, found |= 2;
    if (auto v = numberAfter(line, r + "SizeX=")) s.width = *v, found |= 4;
    if (auto v = numberAfter(line, r + "SizeY=")) s.height = *v, found |= 8;
    if (line.rfind("Default Style=", 0) == 0) {
      std::size_t p = line.find("size:");
      if (p != std::string::npos) {
        int size = static_cast<int>(val(line.substr(p + 5)));
        // A size that is zero or negative keeps the default font size.
        if (size > 0) s.fontSize = size;
      }
    }
  }
  s.fromFile = found == 15;
  if (!s.fromFile) {
    // No window for this desktop: a centred window of the default size.
    auto [x, y] = CENTERPOS({700.0, 500.0}, {static_cast<double>(dw), static_cast<double>(dh)});
    // A partly found window is dropped as a whole, but the font size is kept because it does not
    // depend on the desktop. On 800 by 600 the window lands at 50, 50.
    s = ViewerSettings{x, y, 700, 500, s.fontSize, false};
  }
  if (s.width < 100) s.width = 100;
  if (s.height < 100) s.height = 100;
  return s;
}

TextViewer::TextViewer(const std::string& title, const QString& text, const ViewerSettings& s,
                       QWidget* parent)
    : QDialog(parent) {
  setWindowTitle(QString::fromStdString(title));
  // Set while the window is still hidden, because changing the flag on a visible window hides it.
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  editor_ = new QPlainTextEdit(this);
  editor_->setReadOnly(true);
  editor_->setLineWrapMode(QPlainTextEdit::NoWrap);
  QFont font = gui::fixedFont();
  font.setPointSize(s.fontSize);
  editor_->setFont(font);
  editor_->setPlainText(text);
  layout->addWidget(editor_);
  resize(s.width, s.height);
  move(s.x, s.y);
  editor_->setFocus();
}

void LISTAJ(const std::string& file) {
  std::filesystem::path path = resolveEachNoCase(pathFromText(file));
  std::string bytes;
  std::error_code ec;
  // The file is read before any viewer is chosen, so a missing or unreadable one is reported the
  // same way for both.
  if (!std::filesystem::is_regular_file(path, ec) || !readFileWhole(path, bytes)) {
    C_GRESKA(path.string(), "NEMA FAJLA:");
    return;
  }
  // The text goes to the desktop's own program when the user chose it and it could be started.
  if (desktopViewerChosen() && services().openDocument(path.string())) return;
  QString text = QString::fromStdString(fromCp1250(bytes));
  // Pairs go first: replacing single CRs first would turn each CR LF into two line ends.
  text.replace("\r\n", "\n");
  text.replace('\r', '\n');
  auto [dw, dh] = desktopSize();
  TextViewer viewer(path.filename().string(), text, readViewerSettings(listIniPath(), dw, dh),
                    QApplication::activeWindow());
#ifdef VIVUZ_TEST_HOOKS
  // A zero timer fires only once exec runs its event loop, so the hook meets the open window; tied
  // to the viewer, it is dropped if the viewer is gone.
  if (auto& hook = viewerHook()) QTimer::singleShot(0, &viewer, [&viewer, &hook] { hook(viewer); });
#endif
  viewer.exec();
}

#ifdef VIVUZ_TEST_HOOKS
// Passing an empty function switches the hook off again.
void setViewerHook(std::function<void(TextViewer&)> hook) { viewerHook() = std::move(hook); }
#endif

}  // namespace vivuz
