// The rows on screen: consecutive rows of the area's order, hidden ones left out, read only as
// far as the screen reaches; after every move the area stands on the row under the cursor.
#include <algorithm>
#include <cmath>

#include "platform/gui/browse.h"
#include "platform/gui/browse_internal.h"

namespace vivuz::gui {

void Browse::jumpTo(double share) {
  db::WorkArea& a = *area_;
  db::ReadView view(a);
  const long total = a.lastRec();
  if (share <= 0 || total <= 1) return goTop();
  if (share >= 1) return goBottom();
  // The row about `share` of the way down, walked to from the nearer end of the order (the
  // count of rows includes hidden ones, so the place is approximate).
  const long target = std::lround(share * static_cast<double>(total - 1));
  if (a.order() == 0) {
    a.goTo(target + 1);
  } else if (target <= (total - 1) / 2) {
    a.goTop();
    a.skip(target);
  } else {
    a.goBottom();
    a.skip(-(total - 1 - target));
  }
  settle();
  pos_ = target;
  posKnown_ = true;
  fill(cur_);
}

int Browse::thumbValue() {
  const long rows = rowCount();
  if (rows == 0) return 0;
  const long total = std::max(area_->lastRec(), rows);
  // The first or the last row of the order on screen tells where the cursor stands.
  if (atTop_) {
    pos_ = cur_;
    posKnown_ = true;
  } else if (atBottom_) {
    pos_ = total - rows + cur_;
    posKnown_ = true;
  }
  const long last = atTop_ && atBottom_ ? rows - 1 : total - 1;
  double share = 0.5;
  if (last <= 0) share = 0;
  else if (posKnown_) share = static_cast<double>(pos_) / static_cast<double>(last);
  else if (area_->order() == 0) share = static_cast<double>(area_->recNo() - 1) / static_cast<double>(last);
  return std::clamp(static_cast<int>(std::lround(share * kThumbRange)), 0, kThumbRange);
}

Browse::Row Browse::readRow() {
  Row r;
  r.rec = area_->recNo();
  for (const auto& c : columns_) {
    r.cells.push_back(c->value_ ? c->value_() : std::string());
    r.colors.push_back(c->color_ ? c->color_() : ColorPair{});
  }
  return r;
}

void Browse::settle() {
  db::WorkArea& a = *area_;
  if (a.eof()) {
    a.goBottom();
    return;
  }
  // The current record may be hidden (deleted, filtered out): stand on the next visible one.
  a.skip(-1);
  if (a.bof()) a.goTop();
  else a.skip(1);
  if (a.eof()) a.goBottom();
}

void Browse::fill(int anchor) {
  db::WorkArea& a = *area_;
  const int n = capacity();
  anchor = std::clamp(anchor, 0, n - 1);
  // The rows the walk meets: up to anchor + 1 back and one forward again, then the screen's
  // other n - 1 (the view adds the one past them). Near the end the rows filled from above
  // stand for those it does not meet below.
  db::ReadView view(a, n + anchor + 1);
  rows_.clear();
  if (a.eof()) {
    cur_ = 0;
    atTop_ = atBottom_ = true;
    show();
    return;
  }
  const long current = a.recNo();
  int above = 0;
  atTop_ = false;
  for (; above < anchor; ++above) {
    a.skip(-1);
    if (a.bof()) {
      atTop_ = true;
      break;
    }
  }
  if (!atTop_) {
    a.skip(-1);
    atTop_ = a.bof();
    if (!atTop_) a.skip(1);
  }
  for (int i = 0; i < n && !a.eof(); ++i) {
    rows_.push_back(readRow());
    a.skip(1);
  }
  atBottom_ = a.eof();
  // Near the end: fill the screen from above.
  while (static_cast<int>(rows_.size()) < n && !atTop_ && !rows_.empty()) {
    a.goTo(rows_.front().rec);
    a.skip(-1);
    if (a.bof()) {
      atTop_ = true;
      break;
    }
    rows_.insert(rows_.begin(), readRow());
  }
  cur_ = 0;
  for (int i = 0; i < static_cast<int>(rows_.size()); ++i)
    if (rows_[static_cast<size_t>(i)].rec == current) cur_ = i;
  a.goTo(current);
  show();
}

long Browse::recordAt(int row) const {
  return row >= 0 && row < rowCount() ? rows_[static_cast<size_t>(row)].rec : 0;
}

std::string Browse::cell(int row, int col) const {
  if (row < 0 || row >= rowCount() || col < 0 || col >= columnCount()) return {};
  return rows_[static_cast<size_t>(row)].cells[static_cast<size_t>(col)];
}

ColorPair Browse::cellColor(int row, int col) const {
  if (row < 0 || row >= rowCount() || col < 0 || col >= columnCount()) return {};
  return rows_[static_cast<size_t>(row)].colors[static_cast<size_t>(col)];
}

void Browse::down(int n) {
  for (int i = 0; i < n && !rows_.empty(); ++i) {
    if (cur_ + 1 < rowCount()) {
      ++cur_;
      ++pos_;
      continue;
    }
    area_->goTo(rows_[static_cast<size_t>(cur_)].rec);
    area_->skip(1);
    if (area_->eof()) break;
    ++pos_;
    fill(capacity() - 1);
  }
  if (!rows_.empty()) area_->goTo(rows_[static_cast<size_t>(cur_)].rec);
  show();
}

void Browse::up(int n) {
  for (int i = 0; i < n && !rows_.empty(); ++i) {
    if (cur_ > 0) {
      --cur_;
      --pos_;
      continue;
    }
    area_->goTo(rows_[static_cast<size_t>(cur_)].rec);
    area_->skip(-1);
    if (area_->bof()) break;
    --pos_;
    fill(0);
  }
  if (!rows_.empty()) area_->goTo(rows_[static_cast<size_t>(cur_)].rec);
  show();
}

void Browse::pageDown() {
  if (rows_.empty()) return;
  if (cur_ + 1 < rowCount()) {
    pos_ += rowCount() - 1 - cur_;
    cur_ = rowCount() - 1;
    area_->goTo(rows_[static_cast<size_t>(cur_)].rec);
    show();
    return;
  }
  db::WorkArea& a = *area_;
  const int n = capacity();
  db::ReadView view(a, n);
  // The next screen, read forward once from the row after the last one shown, the cursor on
  // its last row.
  a.goTo(rows_.back().rec);
  a.skip(1);
  std::vector<Row> got;
  while (static_cast<int>(got.size()) < n && !a.eof()) {
    got.push_back(readRow());
    a.skip(1);
  }
  pos_ += n;
  if (static_cast<int>(got.size()) == n) {
    rows_ = std::move(got);
    atTop_ = false;
    atBottom_ = a.eof();
    cur_ = n - 1;
    a.goTo(rows_.back().rec);
    show();
    return;
  }
  // Fewer rows than a screen are left: the last screen, the cursor on the last row.
  a.goBottom();
  fill(n - 1);
}

void Browse::pageUp() {
  if (rows_.empty()) return;
  if (cur_ > 0) {
    pos_ -= cur_;
    cur_ = 0;
    area_->goTo(rows_[0].rec);
    show();
    return;
  }
  const int n = capacity();
  // n rows back, then the n + 1 of the screen's walk from there (see fill()).
  db::ReadView view(*area_, 2 * n + 1);
  area_->goTo(rows_[0].rec);
  area_->skip(-n);
  pos_ -= n;
  fill(0);
}

void Browse::goTop() {
  area_->goTop();
  fill(0);
}

void Browse::goBottom() {
  area_->goBottom();
  fill(capacity() - 1);
}

bool Browse::selectRow(int row) {
  if (row < 0 || row >= rowCount()) return false;
  pos_ += row - cur_;
  cur_ = row;
  area_->goTo(rows_[static_cast<size_t>(row)].rec);
  show();
  return true;
}

bool Browse::selectColumn(int col) {
  if (col < 0 || col >= columnCount()) return false;
  curCol_ = col;
  show();
  return true;
}

void Browse::rowClicked(int row, int col) {
  if (row < 0 || row >= rowCount()) return;
  pos_ += row - cur_;
  cur_ = row;
  curCol_ = col;
  area_->goTo(rows_[static_cast<size_t>(row)].rec);
}

void Browse::refresh() {
  Element::refresh();
  if (!view_) return;
  // The rows are read again: what is being typed in a cell is stored first.
  endEdit(true);
  settle();
  // An action that moved the area to a row off the screen leaves its place in the order unknown.
  if (!rows_.empty() && !area_->eof()) {
    const long now = area_->recNo();
    auto on = std::find_if(rows_.begin(), rows_.end(), [now](const Row& r) { return r.rec == now; });
    if (on == rows_.end()) posKnown_ = false;
    else pos_ += (on - rows_.begin()) - cur_;
  }
  if (!area_->eof() && !rows_.empty() && fillFrom(rows_.front().rec, area_->recNo())) return;
  fill(cur_);
}

bool Browse::fillFrom(long top, long current) {
  db::WorkArea& a = *area_;
  const int n = capacity();
  // Two rows settling on the first one, the screen's other n - 1, the one past them and the one
  // above the first (the view adds one of them).
  db::ReadView view(a, n + 2);
  a.goTo(top);
  settle();
  std::vector<Row> got;
  for (int i = 0; i < n && !a.eof(); ++i) {
    got.push_back(readRow());
    a.skip(1);
  }
  const bool bottom = a.eof();
  int idx = -1;
  for (int i = 0; i < static_cast<int>(got.size()); ++i)
    if (got[static_cast<size_t>(i)].rec == current) idx = i;
  bool topReached = false;
  if (idx >= 0) {
    a.goTo(got.front().rec);
    a.skip(-1);
    topReached = a.bof();
  }
  a.goTo(current);
  // The current record is not below the same first row, or rows above could fill the screen.
  if (idx < 0 || (static_cast<int>(got.size()) < n && !topReached)) return false;
  rows_ = std::move(got);
  atTop_ = topReached;
  atBottom_ = bottom;
  cur_ = idx;
  show();
  return true;
}

}  // namespace vivuz::gui
