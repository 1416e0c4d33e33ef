// The order list of a work area and seeks in it: an index joins the list only when it fits the
// table and holds every live row it claims to, and a seek ends on a matching visible row or eof.
#include <cstring>

#include "platform/base/files.h"
#include "platform/base/text.h"
#include "platform/db/workarea.h"

namespace vivuz::db::detail {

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

Result Area::createIndex(const fs::path& ntx, const std::string& key) {
  return createIndexes({{ntx, key}});
}

Result Area::createIndexes(const std::vector<std::pair<fs::path, std::string>>& list,
                           std::vector<Result>* each) {
  EngineCall call;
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
  EngineCall call;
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
  EngineCall call;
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
  EngineCall call;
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
  EngineCall call;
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

}  // namespace vivuz::db::detail
