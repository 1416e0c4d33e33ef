#pragma once
// Drives windows in tests the way a person would: finds the window on top by its title, presses
// its buttons, types into its fields, reads its labels and browses, chooses menu items.
// typeKeys() and pressKey() are the keyboard itself: what they send goes where the focus is, as
// the window put it, so a test sees what a user meets; type() and typeInCell() select the
// field's text first, for tests that only need a value in place.
//
// Since a window's read() blocks, steps for a window are queued before it opens and run when it
// appears on top:
//
//   gui::test::Driver driver;
//   driver.onWindow("KARTON LOVCA", [](gui::test::Window& w) {
//     w.type(0, "12");
//     w.key(gui::key::Enter);        // ends the read
//   });
//   std::string v = UPIS0("    ", "KARTON LOVCA");
//   EXPECT_TRUE(driver.finished()) << driver.report();
//
// Windows appear in the order the steps were queued; a window nested inside a step (a button
// that opens another window) is answered by the next queued steps while the first step waits.
// A window that appears with no steps queued, or with another title than the next steps name,
// is closed at once and noted as a problem, and so is a window its steps leave open: a test
// never hangs on a forgotten window. Boxes shown through ScriptedServices never open a window;
// the real message boxes (QtServices) are windows like any other and can be answered too.
#include <QKeySequence>
#include <QPointer>
#include <QWidget>

#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/gui/kit.h"

namespace vivuz::gui {
class Browse;
}

namespace vivuz::gui::test {

class Window {
 public:
  explicit Window(QWidget* w);
  bool valid() const { return w_ != nullptr; }
  QWidget* widget() const { return w_; }
  Dialog* dialog() const;  // nullptr for a window the kit did not build (a message box)
  std::string title() const;

  // Presses the button with that caption ("~", "&" and ";" may be given or left out); false
  // when there is none, or it is disabled or hidden.
  bool press(std::string_view caption);
  // Presses a button known by its tooltip (";" may be given or left out) or by its id, for
  // buttons that show only a picture; false when there is none, or it is disabled or hidden.
  bool pressTip(std::string_view tooltip);
  bool pressId(std::string_view id);
  // Presses a key in the kit's codes at the widget that has the focus (hot keys, access
  // letters with Alt, Esc, Enter ...). False when the window no longer takes keys.
  bool key(int code);
  // Types text into a get (by its number among the window's gets, from 0, or by its label),
  // replacing what the field showed, key by key; the field keeps the focus.
  bool type(int get, std::string_view text);
  bool type(std::string_view label, std::string_view text);
  // Types as a keyboard does: every character a key press and release sent to the widget that
  // has the focus at that moment, as the window left it; nothing is selected or cleared first.
  // False when the window no longer takes keys.
  bool typeKeys(std::string_view text);
  // A key as the keyboard sends it (arrows, Home, Backspace, Tab, with modifiers) to the widget
  // that has the focus.
  bool pressKey(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier);
  // Types faster than the window answers: every key is queued as the window system queues it,
  // then all are delivered, each to the widget that has the focus when it comes ("\t" is Tab,
  // "\r" Enter).
  bool typeQueued(std::string_view text);
  // Puts the text on the clipboard and pastes it with Ctrl+V where the focus is.
  bool paste(std::string_view text);
  // A click of the mouse into a get (by its number) at that share of its width (0 its left
  // edge, 1 its right), halfway down: the focus goes there as a click gives it, and the press
  // and release follow. clickFocused() clicks the same way into the widget that has the focus
  // (a get, or the editor open on a browse cell).
  bool click(int get, double share);
  bool clickFocused(double share);
  // Clicks on the widget that shows that caption (a button, a choice, a tab page's tab).
  bool clickOn(std::string_view caption);
  // A double click on a cell of a browse (rows on screen, from 0) at that share of its width.
  bool doubleClickCell(int row, int col, double share, int browseIndex = 0);
  // The mouse as the window system moves it: the press and release go to the window, which
  // gives them, and the focus, to what lies on top at that point. clickCell() clicks on a cell
  // of a browse (an editor open on it takes the click); doubleClick() double-clicks into a get
  // (by its number) at that share of its width.
  bool clickCell(int row, int col, double share, int browseIndex = 0);
  bool doubleClick(int get, double share);
  // A click of the middle button into a get (by its number) at that share of its width, as the
  // window system gives it: under X11 it pastes the primary selection there.
  // middleClickFocused() clicks the same way into the widget that has the focus (a get, or the
  // editor open on a browse cell).
  bool middleClick(int get, double share);
  bool middleClickFocused(double share);
  // A click of the right button into a get at that share of its width, as the window system
  // gives it, then a click on the item of the menu it opens that does what that standard key
  // does (QKeySequence::Paste ...). False when no menu opened or it has no such item enabled.
  bool contextMenuItem(int get, double share, QKeySequence::StandardKey does);
  // A text dragged from another program and dropped into a get at that share of its width: the
  // drag enters the field, moves there and is dropped. The focus stays where it was: a drop
  // brings the user into no field.
  bool dropText(int get, double share, std::string_view text);
  // Another program's window takes the keyboard (the user goes there to drag a text from it):
  // this window is no longer the active one, its focus widget stays. activate() makes it the
  // active window again, as a click on its title bar does.
  void deactivate();
  void activate();
  // Lets the window run on its own for that long (its timers fire), as a user who waits.
  void wait(int ms) const;
  // Pairs of elements of the window that one key would reach at the same time (two buttons,
  // fields, choices, tab pages or menu entries with the same hot key or access letter), each
  // as "Alt+O: ~OK / ~Odustani"; elements on different pages of one tab set never meet.
  std::vector<std::string> hotKeyClashes() const;
  // The number of the get that has the focus (from 0), -1 when none has it.
  int focusedGet() const;
  // The message a refused key or value shows in the window now; empty when none shows.
  std::string message() const;
  // Whether that message shows whole: its box lies inside the window, its text inside its box.
  bool messageWhole() const;
  // Moves the focus to a get or to the element with that caption (leaving the field before).
  bool focus(int get);
  bool focusOn(std::string_view caption);
  std::string getText(int get) const;
  int getCount() const;
  // Chooses a menu item: the bar entry and the item captions (markers optional); an entry
  // without items is chosen with an empty item.
  bool chooseMenu(std::string_view entry, std::string_view item = {});
  bool menuEnabled(std::string_view entry, std::string_view item) const;
  // Brings the tab page with that caption to front.
  bool showPage(std::string_view caption);
  // Chooses the radio button with that caption.
  bool choose(std::string_view caption);
  // The close box of the window.
  void close();

  // Reading.
  std::vector<std::string> labels() const;           // every label's text, in order
  std::vector<std::string> buttons() const;          // every button's caption as shown
  bool isEnabled(std::string_view caption) const;    // button, radio, menu entry ...
  bool isVisible(std::string_view caption) const;
  std::vector<int> visiblePictures() const;          // numbers of the static pictures shown
  std::string text() const;                          // the message of a box
  Browse* browse(int index = 0) const;
  std::string cell(int row, int col, int browseIndex = 0) const;  // rows on screen, from 0
  int currentRow(int browseIndex = 0) const;
  int rowCount(int browseIndex = 0) const;
  // Presses a key on a browse (arrows, Page Up/Down, Ctrl+Home ..., Enter), as the keyboard
  // would with the browse focused.
  bool browseKey(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier, int browseIndex = 0);
  // The text of the editor open on a cell of the browse; nothing when no editor is open.
  std::optional<std::string> cellEditorText(int browseIndex = 0) const;
  // Types into the editor open on a cell, replacing what it showed, key by key, then presses
  // Enter in it (unless `enter` is false). False when no editor is open.
  bool typeInCell(std::string_view text, bool enter = true, int browseIndex = 0);
  // Runs the events posted so far (keys posted to an element arrive then).
  void deliverPosted() const;
  // The browse's scroll bar with the mouse: the thumb pressed, dragged in steps and dropped at
  // that share of the bar (0 top, 1 bottom); a click on the track below or above the thumb;
  // wheel notches over the bar (positive: away from the user, up).
  bool dragThumb(double share, int browseIndex = 0);
  bool clickTrack(bool below, int browseIndex = 0);
  bool wheelOnScrollBar(int notches, int browseIndex = 0);
  Element* find(std::string_view caption) const;

  // Renders the window to a PNG file (for review, never for comparison).
  bool savePng(const std::filesystem::path& file) const;

 private:
  QPointer<QWidget> w_;
};

class Driver {
 public:
  Driver();
  ~Driver();
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;

  // Queues steps for the next window; `title` must match the window's title exactly.
  Driver& onWindow(std::string title, std::function<void(Window&)> steps);
  // The window on top now (invalid when none).
  Window top() const;
  // Every queued step ran, and nothing unexpected happened.
  bool finished() const { return queue_.empty() && problems_.empty(); }
  const std::vector<std::string>& problems() const { return problems_; }
  std::string report() const;
  // Titles of the windows that appeared, in order.
  const std::vector<std::string>& seen() const { return seen_; }
  // Every window that appears is checked for two elements on one hot key, a problem when found.
  // A test of the kit's own handling of such windows turns the check off.
  void allowHotKeyClashes(bool on = true) { allowClashes_ = on; }

 private:
  friend class Watcher;
  void appeared(QWidget* w);
  void check();
  struct Step {
    std::string title;
    std::function<void(Window&)> steps;
  };
  std::deque<Step> queue_;
  std::vector<std::string> problems_;
  std::vector<std::string> seen_;
  std::set<QWidget*> pending_;
  bool busy_ = false;
  bool allowClashes_ = false;
  QObject* watcher_ = nullptr;
};

}  // namespace vivuz::gui::test
