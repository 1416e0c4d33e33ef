#include "platform/db/workarea.h"

#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "platform/base/codepage.h"
#include "platform/base/files.h"

namespace vivuz::db::detail {

namespace {

std::string upperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

}  // namespace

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

Result Area::checkRowsKnown(NtxIndex& x) {
  uint32_t known = 0;
  if (!x.rowsKnown(known)) return Result::ok();
  const long n = rows();
  // Rows past the mark are new rows not yet committed (blank, with the delete mark); a live
  // one there was added by someone who did not keep this index.
  std::string rec(layout().recordLen, ' ');
  for (long r = static_cast<long>(known) + 1; r <= n; ++r) {
    Result q = table_->readRecord(r, rec.data());
    if (!q) return q;
    if (rec[0] == '*') continue;
    if (!table_->exclusive()) {
      // Committed just now? Its writer put its keys in (and moved the mark) before the row.
      IndexSession ses(x, false);
      if (!ses.result()) return ses.result();
      uint32_t now = 0;
      const bool still = x.rowsKnown(now);
      ses.commit();
      if (!still || now >= static_cast<uint32_t>(r)) continue;
    }
    return staleIndex(x.path(), "zapis " + std::to_string(r) + " tabele " + fileName(path()) +
                                    " nije u indeksu");
  }
  return Result::ok();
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

Result Area::load(long n) {
  Result r = table_->readRecord(n, rec_.data());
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
  // Rows of a mapped table cost no call. Otherwise shared use reads ahead only in a read view,
  // exclusive use only in record order (a row out of order costs one read anyway).
  const bool ahead = !table_->mapped() && (table_->exclusive() ? !indexOrder : views_ > 0);
  if (!ahead) {
    // A mapped row met through an index is rarely in the processor's cache: the one a few
    // steps on is asked for now, so that its wait overlaps this row's.
    if (indexOrder && table_->mapped()) table_->prefetchRow(controlling()->recordAhead(*at, way, 4));
    return load(n);
  }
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
  found_ = false;
  table_->dropAhead();
  if (Result f = flushRecord(); !f) return f;
  Result r = firstVisible();
  bof_ = eof_;
  return r;
}

Result Area::goBottom() {
  found_ = false;
  table_->dropAhead();
  if (Result f = flushRecord(); !f) return f;
  Result r = lastVisible();
  bof_ = eof_;
  return r;
}

Result Area::goTo(long recno) {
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
  found_ = false;
  if (Result f = flushRecord(); !f) return f;
  if (n == 0) {
    table_->dropAhead();  // the row as it is now
    if (eof_) return Result::ok();
    NtxCursor keep = cur_;
    Result r = load(recno_);
    cur_ = keep;
    return r;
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

// ---- Fields ----

Result Area::decode(int f, Value& out) {
  const FieldDef& d = layout().fields[static_cast<size_t>(f)];
  const char* raw = rec_.data() + layout().offsets[static_cast<size_t>(f)];
  std::string_view s(raw, static_cast<size_t>(d.len));
  auto bad = [&](const char* what) {
    return damaged(path(), "zapis " + std::to_string(recno_) + ", polje " + d.name + ": \"" +
                               fromCp1250(s) + "\" " + what);
  };
  switch (d.type) {
    case 'C':
      out = fromCp1250(s);
      return Result::ok();
    case 'N': {
      double v = 0;
      if (!parseNumber(s, v)) {
        out = 0.0;
        return bad("nije broj");
      }
      out = v;
      return Result::ok();
    }
    case 'D': {
      Date dt;
      if (!parseStoredDate(s, dt)) {
        out = Date();
        return bad("nije datum");
      }
      out = dt;
      return Result::ok();
    }
    case 'L': {
      bool b = false;
      if (!parseLogical(raw[0], b)) {
        out = false;
        return bad("nije logička vrednost");
      }
      out = b;
      return Result::ok();
    }
    case 'M': {
      out = std::string();
      if (auto it = memos_.find(f); it != memos_.end()) {  // not written yet
        out = fromCp1250(it->second);
        return Result::ok();
      }
      uint32_t block = 0;
      if (!parseMemoBlock(s, block)) return bad("nije broj memo bloka");
      if (block == 0 || eof_) return Result::ok();
      if (!table_->memo()) return damaged(path(), "nema memo datoteke");
      std::string text;
      Result r = table_->memo()->read(block, text);
      if (!r) return r;
      out = fromCp1250(text);
      return r;
    }
  }
  out = std::string();
  return Result::ok();
}

Result Area::read(const std::string& name, Value& out) {
  int f = layout().find(name);
  if (f < 0) {
    out = std::string();
    last_ = invalid("Polje " + name + " ne postoji u tabeli " + fileName(path()));
    return last_;
  }
  last_ = decode(f, out);
  return last_;
}

Value Area::get(const std::string& name) {
  Value v;
  read(name, v);
  return v;
}

std::string Area::getC(const std::string& name) {
  Value v;
  if (!read(name, v)) return {};
  if (auto* s = std::get_if<std::string>(&v)) return std::move(*s);
  last_ = invalid("Polje " + name + " nije znakovno");
  return {};
}

double Area::getN(const std::string& name) {
  Value v;
  if (!read(name, v)) return 0;
  if (auto* d = std::get_if<double>(&v)) return *d;
  last_ = invalid("Polje " + name + " nije brojčano");
  return 0;
}

Date Area::getD(const std::string& name) {
  Value v;
  if (!read(name, v)) return {};
  if (auto* d = std::get_if<Date>(&v)) return *d;
  last_ = invalid("Polje " + name + " nije datumsko");
  return {};
}

bool Area::getL(const std::string& name) {
  Value v;
  if (!read(name, v)) return false;
  if (auto* b = std::get_if<bool>(&v)) return *b;
  last_ = invalid("Polje " + name + " nije logičko");
  return false;
}

bool Area::blank(const std::string& name) const {
  int f = layout().find(name);
  if (f < 0) return false;
  const char* raw = rec_.data() + layout().offsets[static_cast<size_t>(f)];
  for (int i = 0; i < layout().fields[static_cast<size_t>(f)].len; ++i)
    if (raw[i] != ' ' && raw[i] != '\0') return false;
  return true;
}

bool Area::lockedHere(long recno) const {
  return table_->exclusive() || flocked_ || locks_.count(recno) > 0;
}

Result Area::checkWritable(const char* what) {
  if (eof_) return invalid(std::string(what) + ": nema tekućeg zapisa u tabeli " + fileName(path()));
  if (readOnly_) return invalid("Tabela " + fileName(path()) + " je otvorena samo za čitanje");
  if (!lockedHere(recno_))
    return invalid(std::string(what) + ": zapis " + std::to_string(recno_) + " tabele " +
                   fileName(path()) + " nije zaključan");
  return Result::ok();
}

// ---- Locks ----

Result Area::rlock(long recno) {
  table_->dropAhead();
  if (Result f = flushRecord(); !f) return f;  // before the row is read again
  if (recno == 0) {
    if (eof_) return invalid("Zaključavanje: nema tekućeg zapisa u tabeli " + fileName(path()));
    recno = recno_;
  }
  long total = rows();
  if (recno < 1 || recno > total)
    return invalid("Zapis " + std::to_string(recno) + " ne postoji u tabeli " + fileName(path()));
  if (table_->exclusive() || flocked_ || locks_.count(recno)) {
    locks_.insert(recno);
    return Result::ok();
  }
  if (!table_->file().writable())
    return invalid("Zapis " + std::to_string(recno) + " tabele " + fileName(path()) +
                   " ne može da se zaključa: tabela je samo za čitanje (nema prava upisa)");
  bool busy = false;
  if (!table_->file().lock(F_WRLCK, kLockBase + recno, 1, false, &busy)) {
    if (busy)
      return {Status::InUse, "Zapis " + std::to_string(recno) + " tabele " + fileName(path()) +
                                 " je zaključan na drugoj radnoj stanici"};
    return ioError(path(), errno, "zaključavanju");
  }
  locks_.insert(recno);
  if (recno == recno_ && !eof_) {
    // What the other station wrote before it let go.
    NtxCursor keep = cur_;
    Result r = load(recno_);
    cur_ = keep;
    return r;
  }
  return Result::ok();
}

Result Area::flock() {
  table_->dropAhead();
  if (Result f = flushRecord(); !f) return f;  // before the row is read again
  if (table_->exclusive() || flocked_) {
    flocked_ = true;
    return Result::ok();
  }
  if (!table_->file().writable())
    return invalid("Tabela " + fileName(path()) +
                   " ne može da se zaključa: tabela je samo za čitanje (nema prava upisa)");
  bool busy = false;
  if (!table_->file().lock(F_WRLCK, kFileLockStart, kFileLockLen, false, &busy)) {
    if (busy)
      return {Status::InUse,
              "Tabela " + fileName(path()) + " je zaključana na drugoj radnoj stanici"};
    return ioError(path(), errno, "zaključavanju");
  }
  flocked_ = true;
  if (!eof_) {
    NtxCursor keep = cur_;
    Result r = load(recno_);
    cur_ = keep;
    return r;
  }
  return Result::ok();
}

void Area::unlock() {
  table_->dropAhead();
  // The row is committed before its lock goes (in exclusive use, all that was changed since
  // the last commit); a failure shows in lastResult().
  if (Result r = flushRecord(); !r) last_ = r;
  if (Result r = commitChanges(); !r) last_ = r;
  if (!table_->exclusive() && (flocked_ || !locks_.empty()))
    table_->file().unlock(kFileLockStart, kFileLockLen);
  locks_.clear();
  flocked_ = false;
}

bool Area::isLocked(long recno) const { return lockedHere(recno); }

// ---- Orders ----

Result Area::createIndex(const fs::path& ntx, const std::string& key) {
  return createIndexes({{ntx, key}});
}

Result Area::createIndexes(const std::vector<std::pair<fs::path, std::string>>& list,
                           std::vector<Result>* each) {
  IndexBuild b;
  Result r = startIndexes(list, b);
  if (r) {
    std::vector<NtxIndex::Build*> all{&b.build};
    NtxIndex::placeFiles(all);
  }
  return endIndexes(b, r, each);
}

Result Area::startIndexes(const std::vector<std::pair<fs::path, std::string>>& list, IndexBuild& b) {
  b.build.results.assign(list.size(), Result::ok());
  for (const auto& [ntx, key] : list) {
    KeyExpr k;
    Result r = parseKeyExpr(key, layout(), path(), k);
    if (!r) return r;
    b.targets.push_back({resolveTable(ntx, ".NTX"), std::move(k)});
  }
  Result r;
  if (!(r = flushRecord()) || !(r = commitChanges())) return r;
  // This area's own handle on such a file would make it look in use: let it go first.
  for (const auto& t : b.targets) {
    for (size_t i = 0; i < orders_.size(); ++i) {
      if (orders_[i]->path() == t.path || orders_[i]->path().filename() == t.path.filename()) {
        std::error_code ec;
        if (!fs::equivalent(orders_[i]->path(), t.path, ec)) continue;
        orders_.erase(orders_.begin() + static_cast<long>(i));
        if (order_ == static_cast<int>(i) + 1) order_ = 0;
        else if (order_ > static_cast<int>(i) + 1) --order_;
        break;
      }
    }
  }
  // Under the journal lock (until endIndexes): no other station is in the middle of a change
  // of the rows.
  if (!(r = table_->journal().begin())) return r;
  b.begun = true;
  return NtxIndex::buildFiles(b.targets, *table_, b.build);
}

Result Area::endIndexes(IndexBuild& b, Result r, std::vector<Result>* each) {
  Journal& j = table_->journal();
  if (b.begun) j.commit();
  b.build.files.clear();  // a build that did not get placed leaves nothing
  b.build.holders.clear();
  if (each) each->assign(b.build.results.size(), Result::ok());
  if (!r) {
    if (each) each->assign(b.build.results.size(), r);
    return r;
  }
  Result first = Result::ok();
  for (size_t i = 0; i < b.targets.size(); ++i) {
    Result q = b.build.results[i];
    std::unique_ptr<NtxIndex> x;
    if (q) q = NtxIndex::open(b.targets[i].path, layout(), path(), table_->exclusive(), &j, x);
    if (each) (*each)[i] = q;
    if (!q) {
      if (first) first = q;
      continue;
    }
    orders_.push_back(std::move(x));
    order_ = static_cast<int>(orders_.size());
  }
  r = goTop();
  return first ? r : first;
}

Result Area::orderListAdd(const fs::path& ntx) {
  fs::path target = resolveTable(ntx, ".NTX");
  Result r = flushRecord();
  if (r) r = commitChanges();
  if (!r) return r;
  std::unique_ptr<NtxIndex> x;
  r = NtxIndex::open(target, layout(), path(), table_->exclusive(), &table_->journal(), x);
  if (!r) return r;
  // Rows added by a program that did not keep this index up to date: not followed.
  if (!(r = checkRowsKnown(*x))) return r;
  orders_.push_back(std::move(x));
  if (orders_.size() == 1) {
    order_ = 1;
    r = goTop();
    if (r.status == Status::Damaged) {
      // Damaged below its root: not taken into the list.
      orders_.pop_back();
      order_ = 0;
      goTop();
    }
  }
  return r;
}

void Area::orderListClear() {
  flushRecord();
  commitChanges();
  orders_.clear();
  order_ = 0;
  cur_.clear();
}

Result Area::setOrder(int n) {
  if (n < 0 || n > orderCount())
    return invalid("Redosled " + std::to_string(n) + " ne postoji (otvoreno je " +
                   std::to_string(orderCount()) + ")");
  Result r = flushRecord();
  order_ = n;
  syncCursor();
  return r;
}

Result Area::setOrder(const std::string& tag) {
  std::string t = upperAscii(tag);
  size_t b = t.find_first_not_of(' '), e = t.find_last_not_of(' ');
  t = b == std::string::npos ? std::string() : t.substr(b, e - b + 1);
  if (t.size() > 4 && t.compare(t.size() - 4, 4, ".NTX") == 0) t.resize(t.size() - 4);
  if (t.empty()) return setOrder(0);
  for (size_t i = 0; i < orders_.size(); ++i)
    if (orders_[i]->tag() == t) return setOrder(static_cast<int>(i) + 1);
  return invalid("Redosled " + tag + " nije otvoren");
}

std::string Area::orderKey(int n) const {
  if (n == 0) n = order_;
  if (n < 1 || n > orderCount()) return {};
  return orders_[static_cast<size_t>(n - 1)]->key().text;
}

Result Area::reindex() {
  Result first = flushRecord();
  if (first) first = commitChanges();
  Journal& j = table_->journal();
  if (Result r = j.begin(); !r) return r;
  std::vector<NtxIndex::BuildTarget> targets;
  for (auto& x : orders_) targets.push_back({x->path(), x->key()});
  orders_.clear();
  std::vector<Result> built;
  Result r = NtxIndex::buildMany(targets, *table_, built);
  if (!r && first) first = r;
  const int was = order_;
  order_ = 0;
  for (size_t i = 0; i < targets.size(); ++i) {
    if (r && !built[i] && first) first = built[i];
    std::unique_ptr<NtxIndex> x;
    Result q = NtxIndex::open(targets[i].path, layout(), path(), table_->exclusive(), &j, x);
    if (!q) {
      if (first) first = q;  // left out of the list (the controlling one: record order)
      continue;
    }
    orders_.push_back(std::move(x));
    if (was == static_cast<int>(i) + 1) order_ = static_cast<int>(orders_.size());
  }
  j.commit();
  syncCursor();
  return first;
}

bool Area::seek(const std::string& key) {
  found_ = false;
  table_->dropAhead();
  bof_ = false;
  if (Result f = flushRecord(); !f) {
    last_ = f;
    return false;
  }
  NtxIndex* x = controlling();
  if (!x) {
    last_ = invalid("Traženje u tabeli " + fileName(path()) + " bez otvorenog redosleda");
    return false;
  }
  std::string k;
  if (!x->key().seekKey(key, k)) {
    toEof();
    return false;
  }
  {
    IndexSession ses(*x, false);
    if (!ses.result()) {
      last_ = ses.result();
      toEof();
      return false;
    }
    Result r = x->seek(cur_, k);
    if (!r) {
      last_ = r;
      toEof();
      return false;
    }
    ses.commit();
  }
  Result r = settleForward();
  if (!r) last_ = r;
  if (eof_) return false;
  bool ok = cur_.key.size() >= k.size() && std::memcmp(cur_.key.data(), k.data(), k.size()) == 0;
  if (!ok) {
    toEof();
    return false;
  }
  found_ = true;
  return true;
}

bool Area::locate(std::function<bool(WorkArea&)> cond) {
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
  Result r = Result::ok();
  if (!rest) r = goTop();
  while (r && !eof_) {
    if (!cond || cond(*this)) action(*this);
    r = skip(1);
  }
  return r;
}

// ---- Read views ----

void Area::beginReadView() {
  if (views_++ > 0) return;
  table_->dropAhead();
  aheadWant_ = kFirstAhead;
}

void Area::endReadView() {
  if (views_ == 0 || --views_ > 0) return;
  table_->dropAhead();
  for (auto& x : orders_) x->setView(false);
}

// ---- Copies ----

Result Area::copyStructure(const fs::path& target) {
  return createTable(resolveTable(target, ".DBF"), layout().fields);
}

Result Area::copyTo(const fs::path& target, const std::function<bool(WorkArea&)>& cond) {
  const DbfLayout& L = layout();
  fs::path t = resolveTable(target, ".DBF");
  OsFile holdDbf, holdDbt;
  Result r = flushRecord();
  if (r) r = lockForReplace(holdDbf, t);
  if (!r) return r;
  fs::path tm;
  if (L.hasMemo) {
    tm = memoPathFor(t);
    r = lockForReplace(holdDbt, tm);
    if (!r) return r;
  }
  uint8_t ldid = keptCodePageMark(holdDbf);
  NewFile nf(t);
  r = nf.create();
  if (!r) return r;
  std::string head = makeDbfHeader(L.fields, L.hasMemo ? 0x83 : 0x03, ldid, 0);
  r = nf.append(head.data(), head.size());
  if (!r) return r;
  std::unique_ptr<NewFile> nm;
  uint32_t nextBlock = 1;
  if (L.hasMemo) {
    nm = std::make_unique<NewFile>(tm);
    r = nm->create();
    std::string empty = Memo::emptyFile();
    if (r) r = nm->append(empty.data(), empty.size());
    if (!r) return r;
  }

  long saveRec = recno_;
  bool saveEof = eof_, saveBof = bof_, saveFound = found_;
  NtxCursor saveCur = cur_;
  long count = 0;
  r = goTop();
  while (r && !eof_) {
    if (!cond || cond(*this)) {
      std::string out = rec_;
      if (L.hasMemo) {
        for (size_t f = 0; f < L.fields.size() && r; ++f) {
          if (L.fields[f].type != 'M') continue;
          const size_t off = static_cast<size_t>(L.offsets[f]);
          uint32_t block = 0;
          std::string text;
          if (!parseMemoBlock(std::string_view(rec_.data() + off, 10), block))
            r = damaged(path(), "zapis " + std::to_string(recno_) + ": neispravan memo blok");
          else if (block) r = table_->memo()->read(block, text);
          std::string field(10, ' ');
          if (r && !text.empty()) {
            std::string num = std::to_string(nextBlock);
            field.replace(10 - num.size(), num.size(), num);
            text.append("\x1A\x1A", 2);
            size_t blocks = (text.size() + kMemoBlock - 1) / kMemoBlock;
            text.resize(blocks * kMemoBlock, '\0');
            r = nm->append(text.data(), text.size());
            nextBlock += static_cast<uint32_t>(blocks);
          }
          out.replace(off, 10, field);
        }
        if (!r) break;
      }
      r = nf.append(out.data(), out.size());
      if (!r) break;
      ++count;
    }
    r = skip(1);
  }
  // Back where the caller was.
  if (saveEof) {
    toEof();
  } else {
    Result q = load(saveRec);
    if (q) cur_ = saveCur;
  }
  bof_ = saveBof;
  found_ = saveFound;
  if (!r) return r;

  r = nf.append("\x1A", 1);
  if (r) r = nf.flushBuffer();
  if (!r) return r;
  unsigned char cnt[4];
  putU32(cnt, static_cast<uint32_t>(count));
  r = nf.file().writeAt(4, cnt, 4);
  if (!r) return r;
  if (nm) {
    r = nm->flushBuffer();
    unsigned char nb[4];
    putU32(nb, nextBlock);
    if (r) r = nm->file().writeAt(0, nb, 4);
    if (!r) return r;
    return replaceTogether(t, {nm.get(), &nf});
  }
  return replaceTogether(t, {&nf});
}

}  // namespace vivuz::db::detail
