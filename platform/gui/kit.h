#pragma once
// The GUI kit: every window of the program is a Dialog holding an element list, run modally by
// read(). The windows are described the way the system's routines think of them, and the kit
// turns that into Qt widgets.
//
//   gui::Dialog dlg("Vivuz Registar");
//   dlg.icon(203).font("10.Courier");
//   auto& box = dlg.groupBox(2.2, 0, "Registar lovaca i članarine").size(32, 18.5);
//   dlg.button(1, 1, "REGISTAR LOVACA;ON-OFF").parent(box).size(30, 3).action([&] { ... });
//   dlg.button(16, 16, "Izlaz").parent(box).size(15, 2).hotKey(gui::key::Esc)
//       .action([&] { dlg.closeKeepingChanges(); });
//   dlg.get(3, 2).label("Mesto                   ").bind(area, "MESTO");
//   dlg.read();   // returns when the window closes: 6 kept (closeKeepingChanges, Enter on the
//                 // last get), 5 aborted (Esc without an Esc hot key, the close box)
//
// Units. Positions and sizes are in text cells of the dialog's font unless an element (or the
// dialog) is switched to pixels. A cell is as wide as the font's average character (at least 8
// px) and as high as the font's line plus 6 px (at least 16 px), so one row holds an entry
// field; the kit's default font (an 8-point sans) gives 8 x 19 px. Rows and columns may be fractions and
// count from the top-left corner of the element's parent (the window's drawing area, a group
// box, a tab page, a toolbar). Negative rows are allowed: the window's content is shifted down
// so that nothing is cut off. A window without a size is made as large as its elements need.
//
// Captions. ";" breaks the line of a caption or tooltip; "~" (or "&") marks the access letter,
// shown underlined; Alt with that letter presses the button or brings the tab page to front.
// Hot keys use the kit's key codes (key:: below): a letter is its capital's code and is pressed
// with Alt; F1..F12 and Esc are plain keys; a punctuation character (".", "+", "-", "(") is
// pressed as it is, and works only while the focus is not in a field being typed in. A hot key works anywhere in its window; when several
// elements share one, the first visible and enabled one in the element list gets it.
//
// Colours are pairs of palette numbers (foreground, background): -2 white, 1 blue, 3 pink,
// 7 neutral grey, 8 dark grey, 9 dark blue, 10 dark red, 12 dark green; 0 as background is the
// control's own background; any other number (-3, -4 ...) means the default colour.
//
// Fonts are "size.Face[ Style]" ("10.Courier", "20.Helv Bold", "10.HelvBold"): Courier and
// Consolas map to the system's monospace font, every other face to its sans font.
//
// Gets store their value when the user leaves the field (Enter, Tab, Up, Down, a click
// elsewhere), when the window closes keeping changes, and never when it is aborted. Enter and
// Down in a get or on a radio button move to the next get or radio button, Up to the one before;
// Enter in the last of them ends the read keeping changes. A field come to from the keyboard or
// by the window has its text selected, so what is typed replaces it; a click puts the cursor
// where it falls. The first character typed into a number or a date whose cursor has not moved
// replaces the whole value; a key or a value a field cannot take sounds the error tone and says
// why in a message under the field, the user kept in it (fields.h). Arrows never change a
// choice: Left and Right choose the radio button beside, as Space and a click choose one.
//
// The window stack: the kit keeps the open windows in order; setAppWindow() names the owner of
// boxes, and when a window closes the one below becomes active again with its focus restored.
//
// Beside this header: browse.h (the browse over a work area and the ready-made list window),
// pictures.h (the program's icons, bitmaps and pointer by number), qt_services.h (the windowed
// boxes, tones, wait window, opener and program runner behind platform/base/services.h) and
// fields.h (what entry fields take and the refusals they show). The tests drive these windows
// through testing/gui/driver.h, which the program does not link.
#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/date.h"
#include "platform/db/db.h"

class QDialog;
class QKeyEvent;
class QLineEdit;

namespace vivuz::gui {

// ---- Key codes of the kit. ----
namespace key {
inline constexpr int Enter = 13;
inline constexpr int Esc = 27;
inline constexpr int F1 = 65648;
inline constexpr int F12 = 65659;
constexpr int F(int n) { return F1 + n - 1; }  // F(1) .. F(12)
constexpr int letter(char c) { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c; }
// A punctuation character ("." 46, "+" 43, "-" 45, "(" 40 ...) is a hot key of its own code,
// pressed without Alt; it fires only while the focus is not in a field being typed in.
constexpr bool isPlainCharacter(int code) {
  return code > 32 && code < 127 && !(code >= '0' && code <= '9') && !(code >= 'A' && code <= 'Z') &&
         !(code >= 'a' && code <= 'z');
}
}  // namespace key

// The end of a read: the kit's event numbers.
inline constexpr int kKept = 6;
inline constexpr int kAborted = 5;

// ---- Colours, fonts, captions. ----
struct ColorPair {
  int fg = -3;
  int bg = -3;
  bool operator==(const ColorPair&) const = default;
};
// The colour of a palette number; an invalid QColor for "default" (0, -3, -4, unknown).
QColor paletteColor(int number);
// A font from the kit's "size.Face Style" form; an empty spec gives the kit's default font.
QFont kitFont(std::string_view spec);
// The caption as Qt shows it: ";" -> line break, "~x"/"&x" -> "&x", "&&"/"~~" -> "&&".
QString qtCaption(std::string_view caption);
// The caption as a person reads it: line breaks as "\n", markers removed.
std::string plainCaption(std::string_view caption);
// The access letter of a caption in upper case, or 0.
char32_t accessLetter(std::string_view caption);
// A text with ";" as line breaks (tooltips).
QString qtLines(std::string_view text);
// A window's title as the window manager is given it: a window without a title gets a blank,
// which shows as no title (given none, the window manager would show the program's name).
QString qtTitle(std::string_view title);
QString qs(std::string_view utf8);
std::string us(const QString& s);

using Condition = std::function<bool()>;
using TextFn = std::function<std::string()>;
using ColorFn = std::function<ColorPair()>;
using Action = std::function<void()>;

class Dialog;
class Element;
struct Layout;

// ---- Elements. ----
class Element {
 public:
  virtual ~Element();
  Element(const Element&) = delete;
  Element& operator=(const Element&) = delete;

  Dialog& dialog() const { return *dialog_; }
  Element* parentElement() const { return parent_; }
  QWidget* widget() const { return widget_; }  // after the window is built
  const std::string& id() const { return id_; }
  const std::string& tooltipText() const { return tooltip_; }
  int hotKeyCode() const { return hotKey_; }
  // The access letter of the element's caption (0 when none).
  virtual char32_t accessKey() const { return 0; }
  // Evaluates caption, enable and show conditions and colours again.
  virtual void refresh();
  // Runs the element's action as a press would (buttons, menu items, tab pages); false when
  // the element has none or is disabled or hidden.
  virtual bool press() { return false; }
  virtual bool isEnabled() const;
  virtual bool isShown() const;
  // The text a person reads on the element.
  virtual std::string text() const { return {}; }
  // Where children are placed (a group box, a tab page).
  virtual QWidget* childArea() const { return widget_; }

 protected:
  explicit Element(Dialog& d) : dialog_(&d) {}
  friend class Dialog;
  friend struct Layout;

  virtual QWidget* create(QWidget* parent, Layout& lay) = 0;
  // Size in pixels when none is given.
  virtual QSize naturalSize(const Layout& lay) const;
  virtual bool placesItself() const { return false; }
  // Called once the element's widget has its geometry.
  virtual void afterPlace() {}
  // The rectangle the element takes at `r`, made larger where what it shows needs more (a
  // button's caption, a list's columns), before the window's size is decided.
  virtual QRect fitted(QRect r, const Layout&) const { return r; }
  // As the window closes, an element that keeps an editor of its own open (a browse's cell
  // editor): keepTyped() stores what is typed there, false (the user kept there, told why)
  // when it cannot be stored; endTyped() stores it (keep) or drops it.
  virtual bool keepTyped() { return true; }
  virtual void endTyped(bool /*keep*/) {}
  void applyCommon(Layout& lay);
  QFont effectiveFont(const Layout& lay) const;

  Dialog* dialog_;
  Element* parent_ = nullptr;
  QPointer<QWidget> widget_;
  double row_ = 0, col_ = 0, w_ = 0, h_ = 0;
  bool pixels_ = false;
  bool anchorBottom_ = false;
  std::string font_;
  std::string tooltip_;
  std::string id_;
  Condition enabled_, shown_;
  ColorFn color_;
  int pointer_ = 0;
  int hotKey_ = 0;
  QRect base_;  // geometry as first laid out, for proportional resize
};

// Common settings, returning the element's own type for chaining.
template <class Self>
class ElementOf : public Element {
 public:
  Self& at(double row, double col) { row_ = row; col_ = col; return self(); }
  Self& size(double width, double height) { w_ = width; h_ = height; return self(); }
  Self& pixels(bool on = true) { pixels_ = on; return self(); }
  Self& parent(Element& p) { parent_ = &p; return self(); }
  Self& font(std::string spec) { font_ = std::move(spec); return self(); }
  Self& tooltip(std::string text) { tooltip_ = std::move(text); return self(); }
  Self& id(std::string name) { id_ = std::move(name); return self(); }
  Self& enabled(Condition c) { enabled_ = std::move(c); return self(); }
  Self& enabled(bool on) { enabled_ = [on] { return on; }; return self(); }
  Self& visible(Condition c) { shown_ = std::move(c); return self(); }
  Self& color(ColorFn c) { color_ = std::move(c); return self(); }
  Self& color(ColorPair p) { color_ = [p] { return p; }; return self(); }
  Self& pointer(int number) { pointer_ = number; return self(); }
  Self& hotKey(int code) { hotKey_ = code; return self(); }
  // Keeps the element's distance from the bottom edge when the window grows.
  Self& anchorBottom(bool on = true) { anchorBottom_ = on; return self(); }

 protected:
  using Element::Element;
  Self& self() { return static_cast<Self&>(*this); }
};

// Label.
class Say : public ElementOf<Say> {
 public:
  Say& caption(std::string text);
  Say& caption(TextFn fn);
  Say& centered(bool on = true) { centered_ = on; return *this; }
  std::string text() const override;
  void refresh() override;

 protected:
  friend class Dialog;
  explicit Say(Dialog& d) : ElementOf(d) {}
  QWidget* create(QWidget* parent, Layout& lay) override;
  QSize naturalSize(const Layout& lay) const override;
  std::string captionNow() const;
  std::string caption_;
  TextFn captionFn_;
  bool centered_ = false;
};

// Entry field bound to a variable or a table field.
class Get : public ElementOf<Get> {
 public:
  using Value = db::Value;
  Get& bind(std::string& var);
  Get& bind(double& var);
  Get& bind(Date& var);
  Get& bind(bool& var);
  Get& bind(db::WorkArea& area, std::string field);
  Get& bind(std::function<Value()> read, std::function<void(const Value&)> write);
  // "X" any character, "9" digit, "A" letter, "N" letter or digit, "!" upper case, "#" digit,
  // sign or blank; a number picture "999.99"; dates always "dd.mm.yyyy". The length of a text
  // picture is the most characters the field takes.
  Get& picture(std::string pic);
  Get& label(std::string text);  // shown left of the field, the field following it
  Get& when(Condition c) { return enabled(std::move(c)); }
  // Checked with the new value before it is stored; false keeps the user in the field.
  Get& valid(std::function<bool(const Value&)> fn);
  // Runs after a value was stored on leaving the field.
  Get& changed(Action fn);
  Get& password(bool on = true) { password_ = on; return *this; }
  // The first character typed into the field as it opened replaces the whole text, as it
  // always does in a number or a date (a prompt whose value is typed anew).
  Get& replaceOnType(bool on = true) { replaceOnType_ = on; return *this; }
  Get& readOnly(bool on = true) { readOnly_ = on; return *this; }

  // The field's text now (what is on screen).
  std::string text() const override;
  // The value the field would store, padded to its picture.
  Value bufferValue() const;
  // Stores the field's text into the bound variable (validating); false when refused.
  bool store();
  // Reads the bound value into the field again.
  void reload();
  int length() const;  // characters the field takes
  bool modified() const;
  QLineEdit* edit() const;
  const std::string& labelText() const { return label_; }
  void refresh() override;

 protected:
  friend class Dialog;
  explicit Get(Dialog& d) : ElementOf(d) {}
  QWidget* create(QWidget* parent, Layout& lay) override;
  QSize naturalSize(const Layout& lay) const override;
  enum class Kind { Text, Number, Date, Logical };
  void settle(Kind k, int len, int dec);
  QString display(const Value& v) const;
  std::function<Value()> read_;
  std::function<bool(const Value&)> write_;
  std::function<bool(const Value&)> valid_;
  Action changed_;
  Kind kind_ = Kind::Text;
  std::string picture_;
  int len_ = -1, dec_ = 0;
  bool lenFixed_ = false;  // the length comes from a table field
  std::string label_;
  QPointer<QWidget> labelWidget_;
  bool password_ = false, readOnly_ = false, replaceOnType_ = false;
  QString loaded_;  // the text last loaded into the field
};

// Push button: caption (";" lines, "~" access letter) or picture, action, hot key.
class PushButton : public ElementOf<PushButton> {
 public:
  PushButton& caption(std::string text);
  PushButton& caption(TextFn fn);
  PushButton& picture(int number);  // a bitmap or icon of the program, by number
  PushButton& action(Action fn);
  std::string text() const override;
  char32_t accessKey() const override;
  bool press() override;
  void refresh() override;

 protected:
  friend class Dialog;
  friend class Toolbar;
  explicit PushButton(Dialog& d) : ElementOf(d) {}
  QWidget* create(QWidget* parent, Layout& lay) override;
  QSize naturalSize(const Layout& lay) const override;
  void afterPlace() override;
  QRect fitted(QRect r, const Layout& lay) const override;
  std::string captionNow() const;
  std::string caption_;
  TextFn captionFn_;
  int picture_ = 0;
  Action action_;
};

class GroupBox : public ElementOf<GroupBox> {
 public:
  GroupBox& caption(std::string text) { caption_ = std::move(text); return *this; }
  std::string text() const override { return caption_; }

 protected:
  friend class Dialog;
  explicit GroupBox(Dialog& d) : ElementOf(d) {}
  QWidget* create(QWidget* parent, Layout& lay) override;
  std::string caption_;
};

// Static picture: a picture of the program by number, or an image file; optionally a sunken
// frame. A picture without a size inside a parent fills the parent.
class StaticPicture : public ElementOf<StaticPicture> {
 public:
  StaticPicture& picture(int number) { number_ = number; return *this; }
  StaticPicture& file(std::filesystem::path path) { file_ = std::move(path); return *this; }
  StaticPicture& sunken(bool on = true) { sunken_ = on; return *this; }
  int number() const { return number_; }
  const std::filesystem::path& filePath() const { return file_; }
  bool hasImage() const;  // something is drawn (a known number or a readable file)
  // The size the picture was read at: a file larger than the element is decoded to fit it.
  QSize imageSize() const { return shown_; }

 protected:
  friend class Dialog;
  explicit StaticPicture(Dialog& d) : ElementOf(d) {}
  QWidget* create(QWidget* parent, Layout& lay) override;
  QSize naturalSize(const Layout& lay) const override;
  int number_ = 0;
  std::filesystem::path file_;
  bool sunken_ = false;
  QSize shown_;
};

// Tab page. The first page of a set gives the position and size; the next pages join it with
// after(). Children of the page are placed relative to the page's drawing area.
class TabPage : public ElementOf<TabPage> {
 public:
  TabPage& caption(std::string text) { caption_ = std::move(text); return *this; }
  TabPage& after(TabPage& previous) { previous_ = &previous; return *this; }
  std::string text() const override { return caption_; }
  char32_t accessKey() const override { return accessLetter(caption_); }
  bool press() override;  // brings the page to front
  bool isFront() const;

 protected:
  friend class Dialog;
  explicit TabPage(Dialog& d) : ElementOf(d) {}
  QWidget* create(QWidget* parent, Layout& lay) override;

 public:
  QWidget* childArea() const override { return page_; }

 protected:
  bool placesItself() const override { return previous_ != nullptr; }
  std::string caption_;
  TabPage* previous_ = nullptr;
  QPointer<QWidget> tabs_;
  QPointer<QWidget> page_;
};

// Radio button bound to a text variable with its own code; the buttons bound to one variable
// form one group. A button shows selected while the variable equals its code.
class RadioButton : public ElementOf<RadioButton> {
 public:
  RadioButton& caption(std::string text) { caption_ = std::move(text); return *this; }
  RadioButton& bind(std::string& var, std::string code);
  RadioButton& changed(Action fn) { changed_ = std::move(fn); return *this; }
  std::string text() const override { return caption_; }
  bool isChecked() const;
  bool press() override;  // chooses the button
  void refresh() override;

 protected:
  friend class Dialog;
  explicit RadioButton(Dialog& d) : ElementOf(d) {}
  QWidget* create(QWidget* parent, Layout& lay) override;
  QSize naturalSize(const Layout& lay) const override;
  std::string caption_;
  std::string* var_ = nullptr;
  std::string code_;
  Action changed_;
};

// Multi-line edit bound to a text variable; stores on leaving.
class MultiLineEdit : public ElementOf<MultiLineEdit> {
 public:
  MultiLineEdit& bind(std::string& var) { var_ = &var; return *this; }
  MultiLineEdit& readOnly(bool on = true) { readOnly_ = on; return *this; }
  std::string text() const override;
  void setText(const std::string& text);
  void store();
  void refresh() override;

 protected:
  friend class Dialog;
  explicit MultiLineEdit(Dialog& d) : ElementOf(d) {}
  QWidget* create(QWidget* parent, Layout& lay) override;
  std::string* var_ = nullptr;
  bool readOnly_ = false;
};

// Toolbar: buttons laid out left to right in one row.
class Toolbar : public ElementOf<Toolbar> {
 public:
  Toolbar& buttonSize(double width, double height) { bw_ = width; bh_ = height; return *this; }
  PushButton& button(std::string caption);  // caption may be empty for a picture button
  Toolbar& space(double width = 0);         // an empty gap (default: one button's width)

 protected:
  friend class Dialog;
  explicit Toolbar(Dialog& d) : ElementOf(d) {}
  QWidget* create(QWidget* parent, Layout& lay) override;
  friend struct Layout;
  double bw_ = 13, bh_ = 2;
  // Buttons and gaps from left to right (a gap has no button and its width in columns).
  std::vector<std::pair<PushButton*, double>> slots_;
};

class MenuItem;
class SubMenu;

// Menu bar at the top of the window.
class MenuBar : public ElementOf<MenuBar> {
 public:
  SubMenu& subMenu(std::string caption);
  const std::vector<SubMenu*>& entries() const { return entries_; }
  void refresh() override;

 protected:
  friend class Dialog;
  explicit MenuBar(Dialog& d) : ElementOf(d) {}
  QWidget* create(QWidget* parent, Layout& lay) override;
  bool placesItself() const override { return true; }
  std::vector<SubMenu*> entries_;
};

class SubMenu : public ElementOf<SubMenu> {
 public:
  MenuItem& item(std::string caption, Action action = {});
  SubMenu& separator();
  // An entry of the bar without items that acts by itself when chosen.
  SubMenu& action(Action fn) { action_ = std::move(fn); return *this; }
  std::string text() const override { return caption_; }
  char32_t accessKey() const override { return accessLetter(caption_); }
  const std::vector<MenuItem*>& items() const { return items_; }
  bool press() override;  // for an entry without items
  void refresh() override;

 protected:
  friend class Dialog;
  friend class MenuBar;
  explicit SubMenu(Dialog& d) : ElementOf(d) {}
  QWidget* create(QWidget* parent, Layout& lay) override;
  bool placesItself() const override { return true; }
  std::string caption_;
  Action action_;
  std::vector<MenuItem*> items_;
  QPointer<QObject> menu_;    // QMenu, or the bar's QAction for an entry without items
};

class MenuItem : public ElementOf<MenuItem> {
 public:
  std::string text() const override { return caption_; }
  bool separator() const { return separator_; }
  bool press() override;
  void refresh() override;
  bool isEnabledNow() const;

 protected:
  friend class Dialog;
  friend class SubMenu;
  explicit MenuItem(Dialog& d) : ElementOf(d) {}
  QWidget* create(QWidget* parent, Layout& lay) override;
  bool placesItself() const override { return true; }
  std::string caption_;
  Action action_;
  bool separator_ = false;
  QPointer<QObject> qaction_;
};

class Browse;

// ---- The window. ----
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
  // Size as a share of the desktop, in percent.
  Dialog& sizePercent(double width, double height);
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
  double pctW_ = 0, pctH_ = 0;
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

// ---- The window stack. ----
// Names the application window: the owner of the boxes and of windows opened later.
void setAppWindow(Dialog* d);
// The application window, or the topmost open kit window when none is named or it closed.
Dialog* appWindow();
QWidget* appWidget();
// The window a new window or box is opened over, and stays in front of: the window that takes
// the input now (a box or a kit window), else the application window.
QWidget* ownerWidget();
// Gives the input focus to a window or an element.
void setAppFocus(Dialog& d);
void setAppFocus(Element& e);
// Posts a key press (kit code) to an element, as the keyboard would with the element focused;
// it arrives once the running action has returned to the read loop.
void postKey(Element& e, int code);
// The open kit windows, bottom first.
std::vector<Dialog*> openDialogs();

// ---- Wait window. ----
void waitOn(const std::string& text);
void waitOff();
bool waitShown();
std::string waitText();

// ---- Helpers used by the windows. ----
// {Int((ref.w - size.w) / 2), Int((ref.h - size.h) / 2)}: the offset that centres a size.
QPoint centerPos(QSize size, QSize reference);
// Drops every key press typed ahead that no window has taken yet.
void clearTypeAhead();

}  // namespace vivuz::gui
