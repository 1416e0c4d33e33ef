#pragma once
// How the kit's elements look: colours as pairs of palette numbers, fonts in the "size.Face
// Style" form, captions with their line breaks and access letters, and text between UTF-8 and
// Qt.
#include <QColor>
#include <QFont>
#include <QPoint>
#include <QSize>
#include <QString>

#include <functional>
#include <string>
#include <string_view>

class QWidget;

namespace vivuz::gui {

struct ColorPair {
  int fg = -3;
  int bg = -3;
  bool operator==(const ColorPair&) const = default;
};
// The colour of a palette number; an invalid QColor for "default" (0, -3, -4, unknown).
QColor paletteColor(int number);
// A font from the kit's "size.Face Style" form; an empty spec gives the kit's default font.
QFont kitFont(std::string_view spec);
// The fixed font of the kit, the viewer and the printer, at the system's size: chosen once, by
// the widths of its characters rather than by the fixed-pitch mark of the font configuration,
// which some fonts of one width lack. The first family of DejaVu Sans Mono, the system's fixed
// font and the families marked fixed whose every character is as wide as a digit; the system's
// fixed font when none is.
QFont fixedFont();
// Whether every character code page 1250 holds (Š Đ Č Ć Ž and the digits among them) is as wide
// as a digit in the font.
bool oneWidth(const QFont& font);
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

// Inside the kit: the text cell of a font; a widget given a colour pair (its own palette kept
// for "default").
QSize cellFor(const QFont& font);
void applyColors(QWidget* w, ColorPair pair);

// Used by the windows:
// {Int((ref.w - size.w) / 2), Int((ref.h - size.h) / 2)}: the offset that centres a size.
QPoint centerPos(QSize size, QSize reference);

}  // namespace vivuz::gui
