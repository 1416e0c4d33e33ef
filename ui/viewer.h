#pragma once
// The text viewer and its settings file LIST.INI.
//
// NOTEPAD2 writes the window and font of one view into LIST.INI in the program folder, shows
// the text file with LISTAJ and writes the full-screen settings back, so that LIST.INI always
// rests in the "FULL" state. LISTAJ opens our own viewer: a modal window that takes its
// position, size and font size from LIST.INI (the keys of the current desktop resolution),
// shows a code page 1250 text file read-only in a fixed-pitch font and closes on Esc.
#include <QDialog>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QPlainTextEdit;

namespace vivuz {

// {x, y} that centres a size in a reference size (the whole part of each half).
std::pair<int, int> CENTERPOS(std::pair<double, double> size, std::pair<double, double> reference);
// The default text file of reports: TXT/IZVESTAJ.TXT in the program folder.
std::string CTXT();

// The desktop's current size in pixels.
std::pair<int, int> desktopSize();

// Shows a text file. `file` absent: CTXT(); `mode` absent: "HELP"; `width` (text columns, mode
// "HELP" only) absent: 100, given: taken times 1.2. A mode other than "HELP", "BON" and "FULL"
// (same letters, same case) writes and shows nothing.
void NOTEPAD2(std::optional<std::string> file = std::nullopt,
              std::optional<std::string> mode = std::nullopt,
              std::optional<double> width = std::nullopt);
// LIST.INI for one mode. False, with `error` set, when the file could not be written.
bool LIST_HELP(double width, std::string* error = nullptr);
bool LIST_BON(double width = 0, std::string* error = nullptr);  // the width has no effect
bool LIST_FUL(std::string* error = nullptr);
// Shows the text file in the viewer and returns when the viewer is closed. A missing file
// gets an error box naming it. When the user chose the desktop's program for text output
// (CFG_EDITOR_CHECKBOX), the file goes to it and LISTAJ returns at once.
void LISTAJ(const std::string& file);

// The 21 lines of LIST.INI for a window of size {w, h} centred on a desktop of size
// {dw, dh}, with the given font size.
std::vector<std::string> listIniLines(double w, double h, int dw, int dh, int fontSize);

// What the viewer takes from LIST.INI.
struct ViewerSettings {
  int x = 0, y = 0, width = 700, height = 500;
  int fontSize = 10;
  bool fromFile = false;  // false: LIST.INI had no window for this desktop, defaults used
};
ViewerSettings readViewerSettings(const std::filesystem::path& listIni, int dw, int dh);

// The viewer window.
class TextViewer : public QDialog {
 public:
  TextViewer(const std::string& title, const QString& text, const ViewerSettings& s,
             QWidget* parent = nullptr);
  QPlainTextEdit* editor() const { return editor_; }

 private:
  QPlainTextEdit* editor_ = nullptr;
};

#ifdef VIVUZ_TEST_HOOKS
// For tests: called once each viewer window is shown, from inside its modal loop; the hook
// reads the window and closes it (e.g. with an Esc key event). Empty removes the hook.
void setViewerHook(std::function<void(TextViewer&)> hook);
#endif

}  // namespace vivuz
