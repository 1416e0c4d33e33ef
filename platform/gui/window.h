#pragma once
// The window: a Dialog holding an element list, run modally by read() (see kit.h).
#include <QSize>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/db.h"
#include "platform/gui/element.h"

class QDialog;
class QKeyEvent;

namespace vivuz::gui {

class Browse;
class GroupBox;
class Get;
class MenuBar;
class MultiLineEdit;
class PushButton;
class RadioButton;
class Say;
class StaticPicture;
class TabPage;
class Toolbar;

// The end of a read: the kit's event numbers.
inline constexpr int kKept = 6;
inline constexpr int kAborted = 5;


enum class Placement { Center, TopCenter };

class Dialog {
 public:
  explicit Dialog(std::string title = "");
  virtual ~Dialog();
  Dialog(const Dialog&) = delete;
  Dialog& operator=(const Dialog&) = delete;

  // Window options.
  Dialog& title(std::string text);
  Dialog& icon(int number);
  Dialog& font(std::string spec);
  Dialog& background(int picture);
  Dialog& size(double widthCells, double heightCells);
  Dialog& sizePixels(int width, int height);
  Dialog& placement(Placement p) { placement_ = p; return *this; }
  Dialog& resizable(bool on = true) { resizable_ = on; return *this; }
  // Moves and scales every element in proportion when the window is resized.
  Dialog& autoResize(bool on = true) { autoResize_ = on; return *this; }
  // Runs once when the window exists, before it takes input.
  Dialog& onCreate(std::function<void(Dialog&)> fn) { onCreate_ = std::move(fn); return *this; }
  Dialog& firstFocus(Element& e) { firstFocus_ = &e; return *this; }
  // Whether Enter in the last get ends the read (default on).
  Dialog& enterExits(bool on) { enterExits_ = on; return *this; }
  // Whether the window's close box ends the read (default on; it then aborts).
  Dialog& closeBox(bool ends) { closeBoxEnds_ = ends; return *this; }
  // What the close box does in place of aborting: a card keeps what was typed, the main window
  // asks before it ends.
  Dialog& onCloseBox(Action fn) { closeBoxAction_ = std::move(fn); return *this; }
  // Whether Esc, where no element has it as its hot key, aborts the read (default on); off,
  // Esc does nothing in the window.
  Dialog& escAborts(bool on) { escAborts_ = on; return *this; }
  // Sees every key of the window (kit codes) before hot keys and the window's own Enter and
  // Esc; true when it used the key.
  Dialog& keyHandler(std::function<bool(int code)> fn) { keyHandler_ = std::move(fn); return *this; }
  const std::string& titleText() const { return title_; }
  const std::string& fontSpec() const { return font_; }

  // Elements, in creation order (also the focus order).
  Say& say(double row, double col, std::string caption = "");
  Get& get(double row, double col);
  PushButton& button(double row, double col, std::string caption = "");
  GroupBox& groupBox(double row, double col, std::string caption = "");
  StaticPicture& picture(double row, double col, int number = 0);
  TabPage& tabPage(double row, double col, std::string caption);
  RadioButton& radio(double row, double col, std::string caption);
  MultiLineEdit& multiLineEdit(double row, double col);
  Toolbar& toolbar(double row, double col);
  MenuBar& menuBar();
  Browse& browse(double row, double col, db::WorkArea& area);
  template <class T>
  T& adopt(std::unique_ptr<T> e) {
    T& ref = *e;
    elements_.push_back(std::move(e));
    return ref;
  }
  const std::vector<std::unique_ptr<Element>>& elements() const { return elements_; }
  template <class T>
  std::vector<T*> all() const {
    std::vector<T*> out;
    for (const auto& e : elements_)
      if (auto* t = dynamic_cast<T*>(e.get())) out.push_back(t);
    return out;
  }

  // Runs the window modally until it closes; kKept or kAborted.
  int read();
  // Event 6: stores the field (or browse cell) being typed in and closes; a value the field
  // cannot hold is refused and keeps the window open with the user in that field.
  void closeKeepingChanges();
  void abort();                // event 5: closes without storing the field being edited
  void refresh();              // every element's caption, conditions, colours, values
  bool isOpen() const;
  void setEnabled(bool on);    // disables or enables the whole window
  QDialog* window() const;     // after the window is built
  QSize cellSize() const;      // pixels of one text cell
  // Text rows of the window's drawing area that the screen has room for, below a title bar.
  double screenRows() const;
  void build();                // builds the window without running it (tests, pictures)
  friend class RadioButton;
  friend class MultiLineEdit;
  friend class DialogWindow;
  friend class ContentArea;
  // Makes `e` have the input focus.
  void focus(Element& e);
  Element* focusElement() const;
  // Dispatches a key press in the kit's codes as if typed in the window; true when used.
  bool dispatchKey(int code, QWidget* target = nullptr);

  static Dialog* of(const QWidget* w);  // the kit dialog a widget belongs to, or nullptr

 protected:
  friend class Element;
  friend class Get;
  friend class KeyRouter;
  friend struct Layout;
  template <class T>
  T& make(double row, double col);
  bool handleKey(QWidget* target, QKeyEvent* ev);
  // Enter in a get or on a choice: the next field or choice, as Down; Enter in the last ends
  // the read keeping changes (unless enterExits is off).
  void enterIn(Element& from);
  // Up and Down from a field or a choice: the field or choice before or after it in the
  // window's order, when it is on the same page (a get's value is stored first; one it cannot
  // hold keeps the user there); the first and the last keep the user where he is. Left and
  // Right in a choice choose the one beside it. True when the key was used.
  bool stepKey(QWidget* target, int qtKey);
  bool stepInFields(Element& from, int step);
  bool chooseBeside(RadioButton& r, int step);
  void rescale();
  void finish(int result);

  std::string title_;
  int icon_ = 0;
  std::string font_;
  int background_ = 0;
  double sizeW_ = 0, sizeH_ = 0;
  bool sizePixels_ = false;
  Placement placement_ = Placement::Center;
  bool resizable_ = true;
  bool autoResize_ = false;
  bool enterExits_ = true;
  bool closeBoxEnds_ = true;
  bool escAborts_ = true;
  Action closeBoxAction_;
  std::function<void(Dialog&)> onCreate_;
  std::function<bool(int)> keyHandler_;
  Element* firstFocus_ = nullptr;
  std::vector<std::unique_ptr<Element>> elements_;
  MenuBar* menuBar_ = nullptr;

  struct Impl;
  std::unique_ptr<Impl> impl_;
  friend struct Impl;
};

}  // namespace vivuz::gui
