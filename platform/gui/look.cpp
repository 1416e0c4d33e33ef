// Captions, colours and fonts as the kit shows them: ";" line breaks and "~" access letters,
// the palette numbers, the "size.Face Style" fonts and the text cell they give.
#include "platform/gui/look.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHash>
#include <QWidget>

#include <algorithm>

#include "platform/base/codepage.h"

namespace vivuz::gui {

QString qs(std::string_view utf8) { return QString::fromUtf8(utf8.data(), static_cast<int>(utf8.size())); }
std::string us(const QString& s) { return s.toStdString(); }

QString qtCaption(std::string_view caption) {
  QString in = qs(caption), out;
  for (int i = 0; i < in.size(); ++i) {
    QChar c = in[i];
    if (c == ';') {
      out += '\n';
    } else if (c == '~' || c == '&') {
      if (i + 1 < in.size() && in[i + 1] == c) {
        out += "&&";
        ++i;
      } else if (i + 1 < in.size()) {
        out += '&';
      } else {
        // A marker in the last place has no letter to mark. Qt would read a single "&" as its own
        // marker, so that one is doubled, while "~" means nothing to Qt and stays single.
        out += (c == '&') ? QString("&&") : QString(c);
      }
    } else {
      out += c;
    }
  }
  return out;
}

// The same scan as qtCaption, but a marker with another character after it matches neither inner
// branch and is dropped: "~Open" gives "Open", "A&&B" gives "A&B".
std::string plainCaption(std::string_view caption) {
  QString in = qs(caption), out;
  for (int i = 0; i < in.size(); ++i) {
    QChar c = in[i];
    if (c == ';') {
      out += '\n';
    } else if (c == '~' || c == '&') {
      if (i + 1 < in.size() && in[i + 1] == c) {
        out += c;
        ++i;
      } else if (i + 1 == in.size()) {
        out += c;
      }
    } else {
      out += c;
    }
  }
  return us(out);
}

// The first marked character wins. The loop stops short of the last character, so a marker there
// marks nothing: "A&&B ~c" gives C, "Save~" gives 0.
char32_t accessLetter(std::string_view caption) {
  QString in = qs(caption);
  for (int i = 0; i + 1 < in.size(); ++i) {
    QChar c = in[i];
    if (c != '~' && c != '&') continue;
    if (in[i + 1] == c) {
      ++i;
      continue;
    }
    return in[i + 1].toUpper().unicode();
  }
  return 0;
}

QString qtLines(std::string_view text) {
  QString t = qs(text);
  t.replace(';', '\n');
  return t;
}

QString qtTitle(std::string_view title) { return title.empty() ? QString(" ") : qs(title); }

QColor paletteColor(int n) {
  switch (n) {
    case -2: return QColor(255, 255, 255);
    case 1: return QColor(0, 0, 255);
    case 3: return QColor(255, 0, 255);
    case 7: return QColor(192, 192, 192);
    case 8: return QColor(128, 128, 128);
    case 9: return QColor(0, 0, 128);
    case 10: return QColor(128, 0, 0);
    case 12: return QColor(0, 128, 0);
    default: return QColor();
  }
}

bool oneWidth(const QFont& font) {
  // One answer may take the measuring of up to 224 characters, so it is kept under the font's key.
  static QHash<QString, bool> known;
  const QString key = font.key();
  if (auto it = known.constFind(key); it != known.constEnd()) return *it;
  const QFontMetrics fm(font);
  const int digit = fm.horizontalAdvance(QChar('0'));
  bool one = true;
  for (int byte = 0x20; byte <= 0xFF && one; ++byte) {
    const char32_t u = cp1250ToUnicode(static_cast<unsigned char>(byte));
    const QChar c(static_cast<char16_t>(u));
    // Bytes without a printable character of one UTF-16 unit are passed over; they say nothing
    // about the font.
    if (u > 0xFFFF || !c.isPrint() || c == QChar::ReplacementCharacter) continue;
    one = fm.horizontalAdvance(c) == digit;
  }
  known.insert(key, one);
  return one;
}

namespace {

// The family of the fixed font: the first of the candidates the font database gives under
// its own name whose characters have one width.
QString fixedFamily() {
  // Qt silently replaces a family it lacks, so QFontInfo tells which one it really took before the
  // widths are measured.
  auto fits = [](const QString& family) {
    QFont f(family);
    f.setPointSize(10);
    return QFontInfo(f).family() == family && oneWidth(f);
  };
  for (const QString& family : {QStringLiteral("DejaVu Sans Mono"),
                                QFontInfo(QFontDatabase::systemFont(QFontDatabase::FixedFont)).family()})
    if (fits(family)) return family;
  for (const QString& family : QFontDatabase::families())
    if (QFontDatabase::isFixedPitch(family) && fits(family)) return family;
  return {};
}

}  // namespace

// The search runs at the first call and its result is kept; when it found nothing, the system
// font's own family stays.
QFont fixedFont() {
  static const QString family = fixedFamily();
  QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  if (!family.isEmpty()) f.setFamily(family);
  f.setStyleHint(QFont::TypeWriter);
  f.setFixedPitch(true);
  return f;
}

// "10.Courier Bold" gives the fixed font, 10 points, bold. The face's words only choose between
// the fixed and the general font; it is not looked up as a family. An empty spec gives 8 points.
QFont kitFont(std::string_view spec) {
  QString s = qs(spec).trimmed();
  double size = 8;
  int dot = s.indexOf('.');
  // What stands before the first dot is cut off even when it is no positive number, and the size
  // then stays 8. A dot in first place leaves the text whole.
  if (dot > 0) {
    bool ok = false;
    double n = s.left(dot).toDouble(&ok);
    if (ok && n > 0) size = n;
    s = s.mid(dot + 1);
  }
  QString lower = s.toLower();
  bool bold = lower.contains("bold");
  bool italic = lower.contains("italic");
  bool mono = lower.contains("courier") || lower.contains("consolas") || lower.contains("mono") ||
              lower.contains("fixed");
  QFont f = mono ? fixedFont() : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  if (!mono) f.setStyleHint(QFont::SansSerif);
  f.setPointSizeF(size);
  f.setBold(bold);
  f.setItalic(italic);
  return f;
}

// The minimums keep cells usable with small fonts: an average width of 7 and a height of 15 give 8
// by 21.
QSize cellFor(const QFont& font) {
  QFontMetrics fm(font);
  return QSize(std::max(8, fm.averageCharWidth()), std::max(16, fm.height() + 6));
}

void applyColors(QWidget* w, ColorPair pair) {
  if (!w) return;
  QVariant saved = w->property("vivuz.palette");
  // Only the first call finds the property unset and saves the widget's own palette. Saved any
  // later, it would hold colours set here, and a default pair could not bring the original back.
  if (!saved.isValid()) {
    w->setProperty("vivuz.palette", QVariant::fromValue(w->palette()));
    w->setProperty("vivuz.autofill", w->autoFillBackground());
    saved = w->property("vivuz.palette");
  }
  QPalette pal = saved.value<QPalette>();
  QColor fg = paletteColor(pair.fg), bg = paletteColor(pair.bg);
  if (fg.isValid()) {
    pal.setColor(QPalette::WindowText, fg);
    pal.setColor(QPalette::Text, fg);
    pal.setColor(QPalette::ButtonText, fg);
  }
  if (bg.isValid()) {
    pal.setColor(QPalette::Window, bg);
    pal.setColor(QPalette::Base, bg);
    pal.setColor(QPalette::Button, bg);
  }
  w->setPalette(pal);
  // A plain widget paints its background colour only with automatic filling on; a default
  // background brings back the widget's first setting.
  w->setAutoFillBackground(bg.isValid() || w->property("vivuz.autofill").toBool());
}

QPoint centerPos(QSize size, QSize ref) {
  // Int() drops the fraction towards zero.
  return QPoint(static_cast<int>((ref.width() - size.width()) / 2.0),
                static_cast<int>((ref.height() - size.height()) / 2.0));
}

}  // namespace vivuz::gui
