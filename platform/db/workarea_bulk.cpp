// New rows in bulk (append from another table, imports): every row converted before any is
// appended, then chunk after chunk, each chunk's keys merged into every index in one pass that
// writes each page it touches once. In shared use a chunk is one change of the journal, and
// holds the table's header lock and the indexes' write locks from its start until it is on the
// disk: about kChunkTime (a second and a half), sized by what the chunk before took, so that other
// stations' readers and writers get in between chunks (see workarea.h).
#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <thread>

#include "platform/base/codepage.h"
#include "platform/db/workarea.h"

namespace vivuz::db::detail {

namespace {

#ifdef VIVUZ_TEST_HOOKS
size_t gChunkCap = 0;
#else
constexpr size_t gChunkCap = 0;
#endif
std::atomic<size_t> gLastChunks{0};


}  // namespace

#ifdef VIVUZ_TEST_HOOKS
void setBulkChunkRows(size_t n) { gChunkCap = n; }
#endif

size_t lastBulkChunks() { return gLastChunks; }

void Area::spreadOfKeys(const NewRows& rows) {
  // The different keys among a few thousand rows taken evenly: few of them (a branch, a
  // year) when they are fewer than half of the rows looked at, else as many as the rows.
  constexpr size_t kLook = 4096;
  const size_t len = layout().recordLen, step = std::max<size_t>(1, rows.count / kLook);
  keySpread_.assign(orders_.size(), static_cast<double>(rows.count));
  for (size_t x = 0; x < orders_.size(); ++x) {
    const NtxIndex& ix = *orders_[x];
    const size_t ks = static_cast<size_t>(ix.keySize());
    std::vector<std::string> keys;
    for (size_t i = 0; i < rows.count; i += step) {
      std::string k(ks, ' ');
      if (ix.key().make(rows.bytes->data() + i * len, layout(), k.data())) keys.push_back(std::move(k));
    }
    std::sort(keys.begin(), keys.end());
    const size_t different = static_cast<size_t>(std::unique(keys.begin(), keys.end()) - keys.begin());
    if (different * 2 < keys.size()) keySpread_[x] = static_cast<double>(std::max<size_t>(1, different));
  }
}

double Area::chunkCost(size_t k) const {
  // A row costs about 3 µs here, and each leaf page of an index its keys reach about 19 µs
  // (read, changed, its original journaled, written and synced); k keys spread over L places
  // (the index's pages, or its different keys when fewer) reach about L (1 - e^(-k / L)) of
  // them.
  double pages = 0;
  for (size_t x = 0; x < orders_.size(); ++x) {
    double l = std::max(1.0, static_cast<double>(orders_[x]->pages()));
    if (x < keySpread_.size()) l = std::min(l, keySpread_[x]);
    pages += l * (1.0 - std::exp(-static_cast<double>(k) / l));
  }
  return chunkScale_ * (3e-6 * static_cast<double>(k) + 19e-6 * pages);
}

size_t Area::chunkSize(size_t left) const {
  const size_t most = std::min(left, gChunkCap ? gChunkCap : kChunkRows);
  // Exclusive use holds the table anyway: one chunk as large as allowed.
  if (table_->exclusive() || most <= kLeastChunkRows) return most;
  const double want = std::chrono::duration<double>(kChunkTime).count();
  if (chunkCost(most) <= want) return most;
  size_t lo = kLeastChunkRows, hi = most;  // chunkCost(lo) is taken as fitting
  while (hi - lo > 1) {
    const size_t mid = lo + (hi - lo) / 2;
    (chunkCost(mid) <= want ? lo : hi) = mid;
  }
  // A little rest goes with this chunk rather than in one of its own.
  return most - lo <= lo / 4 ? most : lo;
}

Result Area::mergeKeys(NtxIndex& ix, const char* chunk, size_t k, uint32_t first) {
  const size_t len = layout().recordLen;
  const size_t ks = static_cast<size_t>(ix.keySize());
  std::string keys(k * ks, ' ');
  std::vector<std::pair<uint64_t, uint32_t>> order(k);
  for (size_t i = 0; i < k; ++i) {
    char* key = keys.data() + i * ks;
    if (!ix.key().make(chunk + i * len, layout(), key))
      return damaged(path(), "zapis " + std::to_string(first + i) + ": polje ključa " + ix.key().text +
                                 " ne sadrži broj");
    order[i] = {loadBig(key, std::min<size_t>(ks, 8)), static_cast<uint32_t>(i)};
  }
  // By key, then by record (the rows in their order).
  std::sort(order.begin(), order.end(), [&](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    if (ks > 8) {
      const int c = std::memcmp(keys.data() + a.second * ks + 8, keys.data() + b.second * ks + 8, ks - 8);
      if (c != 0) return c < 0;
    }
    return a.second < b.second;
  });
  std::string sorted(k * ks, ' ');
  std::vector<uint32_t> recs(k);
  for (size_t i = 0; i < k; ++i) {
    std::memcpy(sorted.data() + i * ks, keys.data() + order[i].second * ks, ks);
    recs[i] = first + order[i].second;
  }
  return ix.insertSorted(sorted.data(), recs.data(), k);
}

Result Area::appendFrom(const fs::path& source) {
  EngineCall call;
  fs::path s = resolveTable(source, ".DBF");
  std::error_code ec;
  if (!fs::exists(s, ec)) return missing(s);
  std::unique_ptr<Table> src;
  Result r = Table::open(s, false, true, src);
  if (!r) return r;
  // Everything is converted before anything is appended, so a refused value loses nothing.
  NewRows rows;
  r = convertRows(*src, rows);
  src.reset();
  if (!r) return r;
  spreadOfKeys(rows);
  // In chunks (see appendChunk): in shared use each one change. The last row appended is the
  // current one after.
  long last = 0;
  size_t chunks = 0;
  for (size_t at = 0; at < rows.count; ++chunks)
    if (!(r = appendChunk(rows, at, last))) return r;
  gLastChunks = chunks;
  return last > 0 ? goTo(last) : Result::ok();
}

Result Area::convertRows(Table& src, NewRows& rows) {
  const fs::path& s = src.path();
  const DbfLayout& S = src.layout();
  const DbfLayout& T = layout();
  std::vector<int> from(T.fields.size(), -1);
  for (size_t i = 0; i < T.fields.size(); ++i) {
    int j = S.find(T.fields[i].name);
    if (j >= 0 && S.fields[static_cast<size_t>(j)].type == T.fields[i].type) from[i] = j;
  }
  long n = 0;
  Result r = src.count(n);
  if (!r) return r;
  const size_t len = T.recordLen;
  std::string& bytes = *rows.bytes;
  bytes.reserve(static_cast<size_t>(n) * len);
  const long chunk = std::max<long>(1, (1 << 20) / S.recordLen);
  std::vector<char> buf(static_cast<size_t>(chunk) * S.recordLen);
  for (long first = 1; first <= n; first += chunk) {
    long m = std::min(chunk, n - first + 1);
    r = src.readRecords(first, m, buf.data());
    if (!r) return r;
    for (long k = 0; k < m; ++k) {
      const char* in = buf.data() + static_cast<size_t>(k) * S.recordLen;
      long recno = first + k;
      if (hideDeleted() && in[0] == '*') continue;
      const size_t at = bytes.size();
      bytes += blank_;
      char* row = bytes.data() + at;
      row[0] = in[0] == '*' ? '*' : ' ';
      for (size_t i = 0; i < T.fields.size(); ++i) {
        if (from[i] < 0) continue;
        const FieldDef& tf = T.fields[i];
        const FieldDef& sf = S.fields[static_cast<size_t>(from[i])];
        std::string_view raw(in + S.offsets[static_cast<size_t>(from[i])], static_cast<size_t>(sf.len));
        char* out = row + T.offsets[i];
        auto bad = [&](const char* what) {
          return damaged(s, "zapis " + std::to_string(recno) + ", polje " + sf.name + ": \"" +
                                fromCp1250(raw) + "\" " + what);
        };
        switch (tf.type) {
          case 'C':
            std::memcpy(out, raw.data(), std::min<size_t>(raw.size(), static_cast<size_t>(tf.len)));
            break;
          case 'N': {
            double v = 0;
            bool blank = false;
            if (!parseNumber(raw, v, &blank)) return bad("nije broj");
            if (blank) break;
            std::string text;
            if (!formatNumber(v, tf.len, tf.dec, text))
              return invalid("Zapis " + std::to_string(recno) + " tabele " + fileName(s) + ": broj " +
                             numberText(v) + " ne staje u polje " + tf.name + " (N " +
                             std::to_string(tf.len) + "," + std::to_string(tf.dec) + ")");
            std::memcpy(out, text.data(), text.size());
            break;
          }
          case 'D': {
            Date d;
            if (!parseStoredDate(raw, d)) return bad("nije datum");
            // A valid stored date is its own stored form.
            if (!d.empty()) std::memcpy(out, raw.data(), 8);
            break;
          }
          case 'L': {
            bool b = false;
            if (!parseLogical(raw[0], b)) return bad("nije logička vrednost");
            out[0] = raw[0] == ' ' || raw[0] == '?' || raw[0] == '\0' ? ' ' : (b ? 'T' : 'F');
            break;
          }
          case 'M': {
            uint32_t block = 0;
            if (!parseMemoBlock(raw, block)) return bad("nije broj memo bloka");
            if (block == 0) break;
            if (!src.memo()) return damaged(s, "nema memo datoteke");
            std::string text;
            r = src.memo()->read(block, text);
            if (!r) return r;
            if (!text.empty()) rows.memos.push_back({rows.count, i, std::move(text)});
            break;
          }
        }
      }
      ++rows.count;
    }
  }
  return Result::ok();
}

Result Area::storeMemos(NewRows& rows, size_t from, size_t to) {
  const DbfLayout& T = layout();
  auto it = std::lower_bound(rows.memos.begin(), rows.memos.end(), from,
                             [](const NewRows::MemoText& m, size_t row) { return m.row < row; });
  for (; it != rows.memos.end() && it->row < to; ++it) {
    uint32_t block = 0;
    if (!table_->memo()) return damaged(path(), "nema memo datoteke");
    Result r = table_->memo()->write(it->text, 0, block);
    if (!r) return r;
    std::string num = std::to_string(block);
    std::string field(10, ' ');
    field.replace(10 - num.size(), num.size(), num);
    rows.bytes->replace(it->row * T.recordLen + static_cast<size_t>(T.offsets[it->field]), 10, field);
    std::string().swap(it->text);  // written: its memory goes
  }
  return Result::ok();
}

Result Area::appendChunk(NewRows& rows, size_t& at, long& last) {
  using Clock = std::chrono::steady_clock;
  if (readOnly_) return invalid("Tabela " + fileName(path()) + " je otvorena samo za čitanje");
  Result r = flushRecord();
  if (!r) return r;
  const bool shared = !table_->exclusive();
  OsFile& f = table_->file();
  const auto start = Clock::now();
  if (!(r = beginChange())) return r;
  if (shared && !f.lock(F_WRLCK, kLockBase, 1, true))
    return failChange(ioError(path(), errno, "zaključavanju"));
  long n = 0;
  r = table_->count(n);
  const size_t k = chunkSize(rows.count - at);
  // The new rows must not be under another station's lock (its file lock).
  bool busy = false;
  const bool lockedNew = shared && r && !flocked_ &&
                         f.lock(F_WRLCK, kLockBase + n + 1, static_cast<off_t>(k), false, &busy);
  if (shared && r && !flocked_ && !lockedNew) {
    f.unlock(kLockBase, 1);
    table_->journal().commit();
    if (busy)
      return {Status::InUse, "Tabela " + fileName(path()) +
                                 " je zaključana na drugoj radnoj stanici (dodavanje nije moguće)"};
    return ioError(path(), errno, "zaključavanju");
  }
  auto release = [&] {
    if (!shared) return;
    if (lockedNew) f.unlock(kLockBase + n + 1, static_cast<off_t>(k));
    f.unlock(kLockBase, 1);
  };
  // The memos, then the keys of each index merged into it, then the rows: the keys first (see
  // the top of workarea.h).
  if (r) r = storeMemos(rows, at, at + k);
  const size_t len = layout().recordLen;
  const char* chunk = rows.bytes->data() + at * len;
  for (auto& x : orders_)
    if (r) r = x->beginWrite();
  // The indexes side by side on threads of their own; their originals go to the journal after,
  // one index after the other.
  std::vector<Result> merged(orders_.size(), Result::ok());
  std::vector<std::function<void()>> jobs;
  for (size_t x = 0; r && x < orders_.size(); ++x)
    jobs.push_back([&, x] { merged[x] = mergeKeys(*orders_[x], chunk, k, static_cast<uint32_t>(n + 1)); });
  if (jobs.size() > 1 && k >= 2048) {
    std::vector<std::thread> threads;
    for (auto& j : jobs) threads.emplace_back(j);
    for (auto& t : threads) t.join();
  } else {
    for (auto& j : jobs) j();
  }
  for (size_t x = 0; x < jobs.size(); ++x) {
    orders_[x]->passOriginals();
    if (r && !merged[x]) r = merged[x];
  }
  for (auto& x : orders_)
    if (r && shared && x->changing()) r = commitIndex(*x);
  if (r && k > 0) r = table_->appendRows(n + 1, rows.bytes, at * len, static_cast<long>(k));
  if (!r) {
    release();
    return failChange(r);
  }
  r = endChange();
  release();  // once the change is on the disk
  if (!r) return r;
  at += k;
  last = n + static_cast<long>(k);
  // What the chunk took against what it was thought to take: the next one is sized by it.
  const double took = std::chrono::duration<double>(Clock::now() - start).count();
  const double thought = chunkCost(k);
  if (shared && thought > 0 && took > 0) chunkScale_ = std::clamp(took / thought, 0.05, 50.0);
  return r;
}

}  // namespace vivuz::db::detail
