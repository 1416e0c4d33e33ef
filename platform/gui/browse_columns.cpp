// Columns and their colours: a field's column shows it in the field's own form and width, and
// a column only ever grows, so no number, date or text of its field's length is shown cut.
#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>
#include <QTableView>

#include <algorithm>
#include <cstring>
#include <optional>

#include "platform/base/numbers.h"
#include "platform/base/services.h"
#include "platform/base/text.h"
#include "platform/gui/browse.h"
#include "platform/gui/fields.h"

namespace vivuz::gui {

namespace {

std::string formatValue(const db::Value& v, const db::FieldDef& f) {
  if (const auto* s = std::get_if<std::string>(&v)) {
    if (f.type != 'M') return *s;
    auto nl = s->find_first_of("\r\n");
    return nl == std::string::npos ? *s : s->substr(0, nl);
  }
  if (const auto* n = std::get_if<double>(&v)) return str(*n, f.len, f.dec);
  if (const auto* d = std::get_if<Date>(&v)) return d->empty() ? space(10) : d->str();
  if (const auto* b = std::get_if<bool>(&v)) return *b ? "T" : "F";
  return {};
}

}  // namespace

BrowseColumn& Browse::column(std::string heading, TextFn value) {
  auto c = std::make_unique<BrowseColumn>();
  c->heading_ = std::move(heading);
  c->value_ = std::move(value);
  columns_.push_back(std::move(c));
  return *columns_.back();
}

BrowseColumn& Browse::field(std::string heading, std::string name) {
  db::WorkArea* a = area_;
  name = upper(name);
  db::FieldDef def{name, 'C', 10, 0};
  for (const auto& f : a->fields())
    if (f.name == name) def = f;
  auto& c = column(std::move(heading), [a, def] { return formatValue(a->get(def.name), def); });
  c.fieldType_ = def.type;
  c.fieldLen_ = def.len;
  c.fieldDec_ = def.dec;
  if (def.type == 'N') c.align(Qt::AlignRight | Qt::AlignVCenter);
  c.set([this, a, def](const std::string& text) {
    // A value that does not fit the field is never stored as another one.
    std::optional<db::Value> typed = fieldValue(def.type, def.len, def.dec, text);
    if (!typed) {
      refuse(view_, entryProblem(def.type, def.len, def.dec, text).value_or(refusal::kNumberTooWide));
      return;
    }
    const db::Value& v = *typed;
    if (a->get(def.name) == v) return;  // the same value writes nothing
    db::Result r = a->put(def.name, v);
    if (!r) C_GRESKA(r.message, "Greška");
  });
  return c;
}

Browse& Browse::colors(ColorPair rows, ColorPair cursor) {
  rowColors_ = rows;
  cursorColors_ = cursor;
  return *this;
}

void Browse::fitColumns() {
  // A column is as wide as the window says (never narrower than its heading), else as its
  // heading or its field, whichever is wider: a text field by its length in wide letters, a
  // number by its width in digits, a date as "dd.mm.yyyy". A column of computed values (or a
  // memo) is as wide as the longest value it has shown, counted in wide letters. Columns only
  // grow, so no later row is cut. What does not hang on the rows is measured once per font.
  auto* view = static_cast<QTableView*>(view_.data());
  if (!view) return;
  QFontMetrics fm(view->font());
  const std::string fonts = (view->font().key() + "|" + view->horizontalHeader()->font().key()).toStdString();
  const int wide = std::max(fm.horizontalAdvance(QChar('W')), fm.horizontalAdvance(QChar('M')));
  const int digit = fm.horizontalAdvance(QChar('0'));
  const int margin = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1) + 4;
  auto computed = [](const BrowseColumn& col) { return !col.fieldType_ || !std::strchr("CNFDL", col.fieldType_); };
  if (fonts != floorFonts_ || floors_.size() != columns_.size()) {
    QFontMetrics hm(view->horizontalHeader()->font());
    floors_.assign(columns_.size(), 0);
    for (size_t c = 0; c < columns_.size(); ++c) {
      const auto& col = *columns_[c];
      const int heading = hm.horizontalAdvance(qs(col.heading_)) + 16;
      if (col.width_ > 0) {
        floors_[c] = std::max(col.width_ * fm.averageCharWidth() + 10, heading);
        continue;
      }
      int value = 0;
      switch (col.fieldType_) {
        case 'C': value = col.fieldLen_ * wide; break;
        case 'N':
        case 'F': value = col.fieldLen_ * digit; break;
        case 'D': value = fm.horizontalAdvance(QStringLiteral("00.00.0000")); break;
        case 'L': value = wide; break;
        default: break;
      }
      floors_[c] = std::max(heading, value + margin);
    }
    floorFonts_ = fonts;
  }
  // No letter of a fixed-pitch font is wider than a digit; any other font's may be as wide as
  // its widest.
  const int widest = oneWidth(view->font()) ? digit : fm.maxWidth();
  widths_.resize(columns_.size(), 0);
  for (int c = 0; c < columnCount(); ++c) {
    const auto& col = *columns_[static_cast<size_t>(c)];
    int w = floors_[static_cast<size_t>(c)];
    if (col.width_ > 0) {
      // A number or a date cut short would read as another one; a column given at least the
      // length of its text field shows every value of it whole. A value that fits even with
      // every letter as wide as the widest one is not measured.
      const bool whole = col.isNumber() || col.fieldType_ == 'D' || (col.fieldType_ == 'C' && col.fieldLen_ <= col.width_);
      if (whole)
        for (const auto& r : rows_) {
          const std::string v = allTrim(r.cells[static_cast<size_t>(c)]);
          if (static_cast<int>(charLen(v)) * widest + margin <= w) continue;
          w = std::max(w, fm.horizontalAdvance(qs(v)) + margin);
        }
    } else if (computed(col)) {
      int value = 0;
      for (const auto& r : rows_)
        value = std::max(value, static_cast<int>(charLen(r.cells[static_cast<size_t>(c)])) * wide);
      w = std::max(w, value + margin);
    }
    if (w > widths_[static_cast<size_t>(c)]) {
      widths_[static_cast<size_t>(c)] = w;
      view->horizontalHeader()->resizeSection(c, w);
    }
  }
}

}  // namespace vivuz::gui
