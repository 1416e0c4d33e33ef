// A work area's life and its moves: every move ends on a visible row or at the end, the row read
// again from the file and its key checked against the index entry that led to it.
#include "platform/db/workarea.h"

#include <algorithm>

#include "platform/base/files.h"

namespace vivuz::db::detail {

Area::Area(int number, std::string alias, std::unique_ptr<Table> table, bool readOnly)
    : number_(number), alias_(std::move(alias)), table_(std::move(table)), readOnly_(readOnly || table_->readOnly()) {
  blank_.assign(layout().recordLen, ' ');
  rec_ = blank_;
  goTop();
}

Area::~Area() { close(); }

Result Area::close() {
  Result first = flushRecord();
  if (Result r = commitChanges(); !r && first) first = r;
  orders_.clear();
  order_ = 0;
  if (table_) {
    unlock();
    Result r = table_->flush(false);
    if (!r && first) first = r;
  }
  return first;
}

Result Area::entryThere(NtxIndex& x, bool& there) {
  table_->dropAhead();
  IndexSession ses(x, false);
  if (!ses.result()) return ses.result();
  NtxCursor t;
  Result r = x.find(t, cur_.key, cur_.rec);
  if (!r) return r;
  there = t.state == NtxCursor::At;
  return ses.commit();
}

Result Area::checkRowKey(bool& skip) {
  skip = false;
  NtxIndex* x = controlling();
  if (!x || eof_) return Result::ok();
  std::string k(static_cast<size_t>(x->keySize()), ' ');
  bool ok = x->key().make(rec_.data(), layout(), k.data()) && k == cur_.key;
  if (ok) return Result::ok();
  if (!table_->exclusive()) {
    // A writer of another station between its index and its row, or one that died there:
    // its change ends (or is put back) under the journal lock.
    Result r = Journal::recover(path());
    if (!r) return r;
    r = table_->readRecord(recno_, rec_.data());
    if (!r) return r;
    ok = x->key().make(rec_.data(), layout(), k.data()) && k == cur_.key;
    if (ok) return Result::ok();
    bool there = false;
    if (!(r = entryThere(*x, there))) return r;
    if (!there) {
      skip = true;  // changed meanwhile: its entry is gone
      cur_.gen = 0;
      return Result::ok();
    }
  }
  return staleIndex(x->path(), "zapis " + std::to_string(recno_) +
                                   " nema ključ koji indeks za njega navodi");
}

long Area::rows() {
  long n = 0;
  if (!table_->count(n)) return table_->cachedCount();
  return n;
}

long Area::lastRec() { return rows(); }

Result Area::reloadRow() {
  NtxCursor keep = cur_;
  Result r = load(recno_);
  cur_ = keep;
  return r;
}

Result Area::load(long n, Table::Access how) {
  Result r = table_->readRecord(n, rec_.data(), how);
  if (!r) {
    toEof();
    return r;
  }
  recno_ = n;
  eof_ = false;
  return r;
}

void Area::toEof() {
  recno_ = rows() + 1;
  rec_ = blank_;
  eof_ = true;
  cur_.clear();
  cur_.state = NtxCursor::End;
}

bool Area::visible() {
  if (hideDeleted() && rec_[0] == '*') return false;
  if (filter_ && !filter_(*this)) return false;
  return true;
}

void Area::syncCursor() {
  NtxIndex* x = controlling();
  cur_.clear();
  if (!x) return;
  if (eof_) {
    cur_.state = NtxCursor::End;
    return;
  }
  std::string k(static_cast<size_t>(x->keySize()), ' ');
  x->key().make(rec_.data(), layout(), k.data());
  cur_.key = k;
  cur_.rec = static_cast<uint32_t>(recno_);
  cur_.state = NtxCursor::At;
  cur_.gen = 0;  // found again in the tree on the next move
}

Result Area::indexStep(Step s, bool& moved) {
  NtxIndex* x = controlling();
  moved = false;
  using XStep = NtxIndex::Step;
  const XStep xs = s == Step::First ? XStep::First
                   : s == Step::Last ? XStep::Last
                   : s == Step::Next ? XStep::Next : XStep::Prev;
  if (!table_->exclusive()) {
    if (x->inView() != (views_ > 0)) x->setView(views_ > 0);
    // Without the lock where the pages read under the last check still serve (see the top).
    const bool free = views_ > 0 ? x->viewChecked()
                                 : (s == Step::Next || s == Step::Prev) && x->stepWithinPage(cur_);
    if (free) {
      bool missed = false;
      Result r = x->stepUnchecked(cur_, xs, moved, missed);
      if (!missed) return r;
    }
    table_->dropAhead();  // rows read ahead go with any lock
  }
  IndexSession ses(*x, false);
  if (!ses.result()) return ses.result();
  Result r;
  switch (s) {
    case Step::First:
      r = x->first(cur_);
      moved = cur_.state == NtxCursor::At;
      break;
    case Step::Last:
      r = x->last(cur_);
      moved = cur_.state == NtxCursor::At;
      break;
    case Step::Next: r = x->next(cur_, moved); break;
    case Step::Prev: r = x->prev(cur_, moved); break;
  }
  if (!r) return r;
  return ses.commit();
}

Result Area::loadWalk(long n, int way, const NtxCursor* at) {
  const bool indexOrder = at != nullptr;
  // In record order: through the mapping where the table may be mapped. Through an index: from
  // the mapping where that part of the file is mapped already (a row met so is rarely in the
  // processor's cache: the one a few steps on is asked for now, so that its wait overlaps this
  // row's). Otherwise the rows are read ahead in a read view or in exclusive use, else one by
  // one, each with a call.
  if (!indexOrder && table_->mappable()) return load(n, Table::Access::InOrder);
  if (indexOrder && table_->warmAt(n)) {
    table_->prefetchRow(controlling()->recordAhead(*at, way, 4));
    return load(n);
  }
  if (!table_->exclusive() && views_ == 0) return load(n);
  if (!table_->takeAhead(n, way, rec_.data())) {
    Result r = Result::ok();
    if (indexOrder) {
      // The rows of the page ahead, a few at first and more as the walk goes on (a screen
      // reads no more than it shows, a report soon the whole page).
      if (way != aheadWay_) aheadWant_ = kFirstAhead;
      aheadWay_ = way;
      std::vector<long> recs;
      controlling()->pageRecords(*at, way, recs);
      if (recs.size() > aheadWant_) recs.resize(aheadWant_);
      if (viewRows_ > 0 && recs.size() > static_cast<size_t>(viewRows_)) recs.resize(static_cast<size_t>(viewRows_));
      aheadWant_ = std::min<size_t>(aheadWant_ * 2, 256);
      if (recs.size() > 1) r = table_->readAheadRows(std::move(recs), way);
    } else {
      r = table_->readAheadRun(n, way);
    }
    if (!r) {
      toEof();
      return r;
    }
    if (!table_->takeAhead(n, way, rec_.data())) return load(n);
  }
  // Past the rows the view said it would meet, batches grow again from their first size.
  if (viewRows_ > 0 && --viewRows_ == 0) aheadWant_ = kFirstAhead;
  recno_ = n;
  eof_ = false;
  return Result::ok();
}

Result Area::loadFromCursor(bool& skip, int way) {
  skip = false;
  long n = static_cast<long>(cur_.rec);
  if (n > table_->cachedCount() && n > rows()) {
    NtxIndex* x = controlling();
    if (x && !table_->exclusive()) {
      // Rows cut off again by a change that was put back, or a writer still in progress.
      Result q = Journal::recover(path());
      if (!q) return q;
      bool there = true;
      if (n > rows() && !(q = entryThere(*x, there))) return q;
      if (!there) {
        skip = true;  // put back meanwhile: its entry is gone
        cur_.gen = 0;
        return Result::ok();
      }
    }
    if (n > rows()) {
      toEof();
      return staleIndex(x ? x->path() : path(),
                        "indeks pokazuje na zapis " + std::to_string(n) + " posle kraja tabele");
    }
  }
  NtxCursor keep = std::move(cur_);
  Result r = loadWalk(n, way, &keep);
  if (!r) return r;
  cur_ = std::move(keep);
  return checkRowKey(skip);
}

Result Area::settleForward() {
  if (!controlling()) {
    // The count is asked of the file only past the end known so far (another station's
    // appends show there).
    for (long n = recno_; n <= table_->cachedCount() || n <= rows(); ++n) {
      Result r = loadWalk(n, 1, nullptr);
      if (!r) return r;
      if (visible()) return r;
    }
    toEof();
    return Result::ok();
  }
  for (;;) {
    if (cur_.state != NtxCursor::At) {
      toEof();
      return Result::ok();
    }
    bool skip = false;
    Result r = loadFromCursor(skip, 1);
    if (!r) {
      toEof();
      return r;
    }
    if (!skip && visible()) return r;
    bool moved = false;
    r = indexStep(Step::Next, moved);
    if (!r) {
      toEof();
      return r;
    }
    if (!moved) {
      toEof();
      return r;
    }
  }
}

Result Area::settleBackward(bool& any) {
  any = false;
  if (!controlling()) {
    for (long n = recno_; n >= 1; --n) {
      Result r = loadWalk(n, -1, nullptr);
      if (!r) return r;
      if (visible()) {
        any = true;
        return r;
      }
    }
    return Result::ok();
  }
  for (;;) {
    if (cur_.state != NtxCursor::At) return Result::ok();
    bool skip = false;
    Result r = loadFromCursor(skip, -1);
    if (!r) {
      toEof();
      return r;
    }
    if (!skip && visible()) {
      any = true;
      return r;
    }
    bool moved = false;
    r = indexStep(Step::Prev, moved);
    if (!r || !moved) return r;
  }
}

Result Area::firstVisible() {
  if (!controlling()) {
    recno_ = 1;
    return settleForward();
  }
  bool moved = false;
  Result r = indexStep(Step::First, moved);
  if (!r) {
    toEof();
    return r;
  }
  return settleForward();
}

Result Area::lastVisible() {
  bool any = false;
  Result r;
  if (!controlling()) {
    recno_ = rows();
    r = settleBackward(any);
  } else {
    bool moved = false;
    r = indexStep(Step::Last, moved);
    if (r && moved) r = settleBackward(any);
  }
  if (!r || !any) toEof();
  return r;
}

Result Area::goTop() {
  EngineCall call;
  found_ = false;
  table_->dropAhead();
  if (Result f = flushRecord(); !f) return f;
  Result r = firstVisible();
  bof_ = eof_;
  return r;
}

Result Area::goBottom() {
  EngineCall call;
  found_ = false;
  table_->dropAhead();
  if (Result f = flushRecord(); !f) return f;
  Result r = lastVisible();
  bof_ = eof_;
  return r;
}

Result Area::goTo(long recno) {
  EngineCall call;
  found_ = false;
  bof_ = false;
  if (Result f = flushRecord(); !f) return f;
  // Inside a read view a row read ahead serves (as fresh as its batch).
  if (views_ > 0 && recno >= 1 && recno <= table_->cachedCount() && table_->takeAhead(recno, 0, rec_.data())) {
    recno_ = recno;
    eof_ = false;
    syncCursor();
    return Result::ok();
  }
  table_->dropAhead();
  // The count is asked of the file only past the rows known (another station's appends).
  long total = recno >= 1 && recno <= table_->cachedCount() ? table_->cachedCount() : rows();
  auto missing = [&](long all) {
    toEof();
    if (recno == all + 1) return Result::ok();
    return invalid("Zapis " + std::to_string(recno) + " ne postoji u tabeli " + fileName(path()) +
                   " (ima ih " + std::to_string(all) + ")");
  };
  if (recno < 1 || recno > total) return missing(total);
  Result r = load(recno);
  // Cut off meanwhile (a change put back)?
  if (!r && !table_->exclusive() && r.status == Status::Damaged && recno > rows()) return missing(rows());
  if (r) syncCursor();
  return r;
}

Result Area::skip(long n) {
  EngineCall call;
  found_ = false;
  if (Result f = flushRecord(); !f) return f;
  if (n == 0) {
    table_->dropAhead();  // the row as it is now
    if (eof_) return Result::ok();
    return reloadRow();
  }
  Result r = Result::ok();
  if (n > 0) {
    bof_ = false;
    for (long i = 0; i < n && !eof_; ++i) {
      if (!controlling()) {
        recno_ += 1;
        r = settleForward();
      } else {
        if (cur_.state == NtxCursor::None) syncCursor();
        bool moved = false;
        r = indexStep(Step::Next, moved);
        if (r && !moved) {
          toEof();
          break;
        }
        if (r) r = settleForward();
      }
      if (!r) return r;
    }
    return r;
  }
  for (long i = 0; i < -n; ++i) {
    if (eof_) {
      r = lastVisible();
      if (!r) return r;
      bof_ = eof_;
      if (eof_) return r;
      continue;
    }
    bool any = false;
    if (!controlling()) {
      recno_ -= 1;
      r = settleBackward(any);
    } else {
      if (cur_.state == NtxCursor::None) syncCursor();
      bool moved = false;
      r = indexStep(Step::Prev, moved);
      if (r && moved) r = settleBackward(any);
    }
    if (!r) return r;
    if (!any) {
      // Past the first visible row: back on it, with bof set (eof too when none is left).
      r = firstVisible();
      bof_ = true;
      return r;
    }
    bof_ = false;
  }
  return r;
}

bool Area::locate(std::function<bool(WorkArea&)> cond) {
  EngineCall call;
  locate_ = std::move(cond);
  found_ = false;
  if (!locate_) return false;
  goTop();
  while (!eof_) {
    if (locate_(*this)) {
      found_ = true;
      return true;
    }
    if (!skip(1)) break;
  }
  found_ = false;
  return false;
}

bool Area::continueLocate() {
  EngineCall call;
  found_ = false;
  if (!locate_ || eof_) return false;
  if (!skip(1)) return false;
  while (!eof_) {
    if (locate_(*this)) {
      found_ = true;
      return true;
    }
    if (!skip(1)) break;
  }
  return false;
}

Result Area::eval(const std::function<void(WorkArea&)>& action,
                  const std::function<bool(WorkArea&)>& cond, bool rest) {
  EngineCall call;
  Result r = Result::ok();
  if (!rest) r = goTop();
  while (r && !eof_) {
    if (!cond || cond(*this)) action(*this);
    r = skip(1);
  }
  return r;
}

// ---- Read views ----

void Area::beginReadView(long rows) {
  EngineCall call;
  if (views_++ > 0) return;
  table_->dropAhead();
  aheadWant_ = kFirstAhead;
  viewRows_ = rows > 0 ? rows + 1 : 0;  // and the one past them that shows where they end
  screenView_ = rows > 0;
  if (screenView_) table_->beginScreen();
  else table_->expectLongWalk();
}

void Area::endReadView() {
  EngineCall call;
  if (views_ == 0 || --views_ > 0) return;
  table_->dropAhead();
  if (screenView_) table_->endScreen();
  screenView_ = false;
  for (auto& x : orders_) x->setView(false);
}

}  // namespace vivuz::db::detail
