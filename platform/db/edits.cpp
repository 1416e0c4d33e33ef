// Changes of a work area: the edit of a row (its values, memos and keys) as one change of the
// table's journal, new rows one by one and in bulk, the commit of exclusive work, and the
// table written again by pack and zap (see workarea.h).
#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/base/codepage.h"
#include "platform/db/workarea.h"
#include "platform/base/files.h"

namespace vivuz::db::detail {

namespace {

const char* typeName(char t) {
  switch (t) {
    case 'C': return "znakovno";
    case 'N': return "brojčano";
    case 'D': return "datumsko";
    case 'L': return "logičko";
    case 'M': return "memo";
  }
  return "?";
}

std::string numberText(double v) {
  char b[64];
  std::snprintf(b, sizeof b, "%.10g", v);
  return b;
}

}  // namespace

// ---- Changes ----

Result Area::beginChange() {
  Journal& j = table_->journal();
  if (j.active()) return Result::ok();
  return j.begin();
}

Result Area::endChange() {
  if (table_->exclusive()) return Result::ok();
  return finishChange();
}

Result Area::commitChanges() {
  if (!table_->journal().active()) return Result::ok();
  // The index pages and headers, then the table header: then the change is whole.
  for (auto& x : orders_) {
    if (!x->changing()) continue;
    Result r = commitIndex(*x);
    if (!r) return failChange(r);
  }
  Result r = table_->flush(false);
  if (!r) return failChange(r);
  return finishChange();
}

Result Area::finishChange() {
  for (auto& x : orders_) {
    if (!x->changing()) continue;
    Result r = commitIndex(*x);
    if (!r) return failChange(r);
  }
  Result r = table_->journal().commit();
  if (!r) return failChange(r);
  for (auto& x : orders_)
    if (x->changing()) x->endWrite();
  table_->releaseHeader();
  return r;
}

Result Area::commitIndex(NtxIndex& x) {
  // A row between those this change gave keys is known when it has its key (or is no live row).
  std::string rec(layout().recordLen, ' '), k(static_cast<size_t>(x.keySize()), ' ');
  return x.commitChange([&](uint32_t n) {
    if (static_cast<long>(n) > rows() || !table_->readRecord(static_cast<long>(n), rec.data())) return false;
    if (rec[0] == '*') return true;
    NtxCursor c;
    return x.key().make(rec.data(), layout(), k.data()) && x.find(c, k, n) && c.state == NtxCursor::At;
  });
}

Result Area::failChange(Result why) {
  Result r = table_->journal().rollback();
  for (auto& x : orders_) x->abandonChange();
  table_->reload();
  pending_ = keysPending_ = provisional_ = false;
  memos_.clear();
  if (!eof_ && recno_ <= table_->cachedCount()) {
    NtxCursor keep = std::move(cur_);
    if (table_->readRecord(recno_, rec_.data())) {
      cur_ = std::move(keep);
      cur_.gen = 0;
    } else {
      toEof();
    }
  } else {
    toEof();
  }
  if (!r) why.message += " (" + r.message + ")";
  return why;
}

// ---- The edit of a row ----

Result Area::put(const std::string& name, const Value& v) {
  Result r = checkWritable("Upis");
  if (!r) return r;
  int f = layout().find(name);
  if (f < 0) return invalid("Polje " + name + " ne postoji u tabeli " + fileName(path()));
  const FieldDef& d = layout().fields[static_cast<size_t>(f)];
  const size_t off = static_cast<size_t>(layout().offsets[static_cast<size_t>(f)]);
  const size_t len = static_cast<size_t>(d.len);
  std::string nrec = rec_;
  auto wrongType = [&]() {
    return invalid("Polje " + d.name + " je " + typeName(d.type) + " i ne prima ovu vrednost");
  };
  switch (d.type) {
    case 'C': {
      auto* s = std::get_if<std::string>(&v);
      if (!s) return wrongType();
      std::string cp, err;
      if (!tryToCp1250(*s, cp, &err)) return invalid(err + " (polje " + d.name + ")");
      cp.resize(len, ' ');
      nrec.replace(off, len, cp);
      break;
    }
    case 'N': {
      auto* n = std::get_if<double>(&v);
      if (!n) return wrongType();
      std::string text;
      if (!formatNumber(*n, d.len, d.dec, text))
        return invalid("Broj " + numberText(*n) + " ne staje u polje " + d.name + " (N " +
                       std::to_string(d.len) + "," + std::to_string(d.dec) + ")");
      nrec.replace(off, len, text);
      break;
    }
    case 'D': {
      auto* dt = std::get_if<Date>(&v);
      if (!dt) return wrongType();
      nrec.replace(off, len, dt->dtos());
      break;
    }
    case 'L': {
      auto* b = std::get_if<bool>(&v);
      if (!b) return wrongType();
      nrec[off] = *b ? 'T' : 'F';
      break;
    }
    case 'M': {
      auto* s = std::get_if<std::string>(&v);
      if (!s) return wrongType();
      std::string cp, err;
      if (!tryToCp1250(*s, cp, &err)) return invalid(err + " (polje " + d.name + ")");
      if (!table_->memo()) return damaged(path(), "nema memo datoteke");
      // Written with the row, in its change.
      if (!pending_) flushedRec_ = rec_;
      memos_[f] = std::move(cp);
      pending_ = true;
      return Result::ok();
    }
  }
  // Kept until the row is committed (see workarea.h).
  if (!pending_) flushedRec_ = rec_;
  rec_.swap(nrec);
  pending_ = true;
  return Result::ok();
}

Result Area::flushRecord() {
  if (!pending_ && !keysPending_) return Result::ok();
  // Values put back as they were (a card saved unchanged): nothing to write, nothing to sync.
  if (!keysPending_ && memos_.empty() && rec_ == flushedRec_) {
    pending_ = false;
    return Result::ok();
  }
  const bool write = pending_ || provisional_, isNew = keysPending_, counts = provisional_;
  Result r = beginChange();
  if (!r) return r;
  pending_ = keysPending_ = provisional_ = false;
  // The memos first: the row names their blocks.
  for (auto& [f, text] : memos_) {
    const size_t off = static_cast<size_t>(layout().offsets[static_cast<size_t>(f)]);
    uint32_t oldBlock = 0, block = 0;
    if (!isNew) parseMemoBlock(std::string_view(flushedRec_.data() + off, 10), oldBlock);
    if (!(r = table_->memo()->write(text, oldBlock, block))) return failChange(r);
    std::string num = block ? std::to_string(block) : std::string();
    num.insert(0, 10 - num.size(), ' ');
    rec_.replace(off, 10, num);
  }
  memos_.clear();
  std::vector<std::pair<NtxIndex*, std::string>> moved;
  for (auto& xp : orders_) {
    NtxIndex* x = xp.get();
    std::string a(static_cast<size_t>(x->keySize()), ' '), b = a;
    if (!x->key().make(rec_.data(), layout(), b.data()))
      return failChange(damaged(path(), "zapis " + std::to_string(recno_) + ": polje ključa " +
                                            x->key().text + " ne sadrži broj"));
    if (!isNew) {
      if (!x->key().make(flushedRec_.data(), layout(), a.data()))
        return failChange(damaged(path(), "zapis " + std::to_string(recno_) + ": polje ključa " +
                                              x->key().text + " ne sadrži broj"));
      if (a == b) continue;
    }
    r = x->beginWrite();
    if (r && !isNew) r = x->remove(a.data(), static_cast<uint32_t>(recno_));
    if (r) r = x->insert(b.data(), static_cast<uint32_t>(recno_));
    if (!r) return failChange(r);
    moved.emplace_back(x, std::move(b));
  }
  // Shared use: the keys go to the files before the row (see the top of workarea.h).
  if (!table_->exclusive()) {
    for (auto& [x, k] : moved)
      if (!(r = commitIndex(*x))) return failChange(r);
  }
  if (write && !(r = table_->writeRecord(recno_, rec_.data()))) return failChange(r);
  // A new row is committed when the header counts it (see the top of dbf.h).
  if (counts && !(r = table_->countCommitted(recno_))) return failChange(r);
  if (!(r = endChange())) return r;
  for (auto& [x, k] : moved) {
    if (x == controlling() && !eof_) {
      cur_.key = k;
      cur_.rec = static_cast<uint32_t>(recno_);
      cur_.state = NtxCursor::At;
      cur_.gen = 0;
    }
  }
  return Result::ok();
}

// ---- Rows ----

Result Area::appendBlank() {
  if (readOnly_) return invalid("Tabela " + fileName(path()) + " je otvorena samo za čitanje");
  if (Result f = flushRecord(); !f) return f;
  OsFile& f = table_->file();
  long n = 0;
  if (table_->exclusive()) {
    // Written with the rest of the exclusive work.
    Result r = beginChange();
    if (r) r = table_->count(n);
    if (r) r = table_->appendRecord(++n, blank_.data());
    if (!r) return failChange(r);
  } else {
    // The row goes in blank with the delete mark, counted by nobody, and locked: other
    // stations see the place taken, and one whose writer dies before committing it is taken
    // away by the next opener. Its values, keys and count are one change when it is committed.
    Result r = beginChange();
    if (!r) return r;
    if (!f.lock(F_WRLCK, kLockBase, 1, true)) return failChange(ioError(path(), errno, "zaključavanju"));
    r = table_->count(n);
    ++n;
    bool lockedNew = false;
    if (r && !flocked_ && !locks_.count(n)) {
      bool busy = false;
      if (!f.lock(F_WRLCK, kLockBase + n, 1, false, &busy)) {
        f.unlock(kLockBase, 1);
        table_->journal().commit();
        return {Status::InUse, "Tabela " + fileName(path()) +
                                   " je zaključana na drugoj radnoj stanici (dodavanje nije moguće)"};
      }
      lockedNew = true;
    }
    std::string mark = blank_;
    mark[0] = '*';
    if (r) r = table_->appendRecord(n, mark.data(), false);
    f.unlock(kLockBase, 1);
    if (r) r = table_->journal().commit();  // nothing in it: nothing synced
    if (!r) {
      if (lockedNew) f.unlock(kLockBase + n, 1);
      return failChange(r);
    }
    if (lockedNew) locks_.insert(n);
    provisional_ = true;
  }
  rec_ = blank_;
  recno_ = n;
  eof_ = bof_ = found_ = false;
  // Its values and keys go in when the row is committed (it stays locked until then).
  flushedRec_ = rec_;
  pending_ = table_->exclusive();
  keysPending_ = true;
  syncCursor();
  return Result::ok();
}

Result Area::deleteRec() { return setDeleteFlag('*', "Brisanje"); }

Result Area::recall() { return setDeleteFlag(' ', "Vraćanje"); }

Result Area::setDeleteFlag(char flag, const char* what) {
  Result r = checkWritable(what);
  if (!r) return r;
  if (!pending_) flushedRec_ = rec_;
  rec_[0] = flag;
  pending_ = true;
  return r;
}

Result Area::commit() {
  Result r = flushRecord();
  if (Result q = commitChanges(); !q && r) r = q;
  Result q = table_->flush(true);
  if (!q && r) r = q;
  return r;
}

Result Area::rewriteTable(bool keepRows) {
  const char* what = keepRows ? "Pakovanje" : "Brisanje svih zapisa";
  if (readOnly_ || !table_->file().writable())
    return invalid(std::string(what) + " tabele " + fileName(path()) +
                   " nije moguće: tabela je otvorena samo za čitanje");
  if (!folderWritable(path()))
    return invalid(std::string(what) + " tabele " + fileName(path()) + " nije moguće: u fasciklu " +
                   fileName(path().parent_path()) + " nije dozvoljen upis");
  if (!table_->exclusive())
    return invalid("Tabela " + fileName(path()) + " mora biti otvorena isključivo");
  Result r = flushRecord();
  if (r) r = commitChanges();
  if (r) r = table_->flush(false);
  if (!r) return r;
  const DbfLayout& L = layout();
  std::string head(L.headerLen, '\0');
  r = table_->file().readAt(0, head.data(), head.size());
  if (!r) return r;
  // Every new file is written whole under a temporary name (and locked as ours) first; the
  // journal then names the renames, so a kill among them is completed by the next opener.
  Journal& j = table_->journal();
  if (!(r = j.begin())) return r;
  auto fail = [&](Result why) {
    j.rollback();
    return why;
  };
  NewFile nf(path());
  r = nf.create();
  if (r) r = nf.append(head.data(), head.size());
  if (!r) return fail(r);
  long kept = 0;
  if (keepRows) {
    long n = rows();
    const long chunk = std::max<long>(1, (1 << 20) / L.recordLen);
    std::vector<char> buf(static_cast<size_t>(chunk) * L.recordLen);
    for (long first = 1; first <= n; first += chunk) {
      long m = std::min(chunk, n - first + 1);
      r = table_->readRecords(first, m, buf.data());
      if (!r) return fail(r);
      for (long i = 0; i < m; ++i) {
        const char* rec = buf.data() + static_cast<size_t>(i) * L.recordLen;
        if (rec[0] == '*') continue;
        r = nf.append(rec, L.recordLen);
        if (!r) return fail(r);
        ++kept;
      }
    }
  }
  r = nf.append("\x1A", 1);
  if (r) r = nf.flushBuffer();
  if (!r) return fail(r);
  unsigned char h[8];
  std::memcpy(h, head.data(), 8);
  stampDate(h);
  putU32(h + 4, static_cast<uint32_t>(kept));
  r = nf.file().writeAt(0, h, 8);
  if (r) r = nf.finish();
  if (!r) return fail(r);
  std::unique_ptr<NewFile> nm;
  if (!keepRows && table_->memo()) {
    nm = std::make_unique<NewFile>(table_->memo()->path());
    r = nm->create();
    std::string empty = Memo::emptyFile();
    if (r) r = nm->append(empty.data(), empty.size());
    if (r) r = nm->finish();
    if (!r) return fail(r);
  }
  // The open indexes, built from the new table in one read of it.
  std::vector<std::unique_ptr<NewFile>> nx;
  std::vector<NewFile*> files;
  std::vector<KeyExpr> keys;
  for (auto& x : orders_) {
    nx.push_back(std::make_unique<NewFile>(x->path()));
    if (!(r = nx.back()->create())) return fail(r);
    files.push_back(nx.back().get());
    keys.push_back(x->key());
  }
  if (!nx.empty()) {
    OsFile& src = nf.file();
    const size_t len = L.recordLen;
    std::vector<Result> built;
    r = NtxIndex::buildInto(files, keys, L, kept,
                            [&](long first, long m, char* buf) {
                              return src.readAt(L.headerLen + static_cast<uint64_t>(first - 1) * len,
                                                buf, static_cast<size_t>(m) * len);
                            },
                            path(), built);
    for (size_t i = 0; r && i < nx.size(); ++i) {
      r = built[i];
      if (r) r = nx[i]->finish();
    }
    if (!r) return fail(r);
  }
  for (auto& n : nx) j.saveRename(n->temp(), n->target());
  if (nm) j.saveRename(nm->temp(), nm->target());
  j.saveRename(nf.temp(), nf.target());
  if (!(r = j.flush())) return fail(r);
  // From here on the change is completed, by us or by the next opener.
  for (auto& n : nx) {
    if ((r = renameFile(n->temp(), n->target()))) n->renamed();
    if (!r) break;
  }
  if (r && nm && (r = renameFile(nm->temp(), nm->target()))) nm->renamed();
  if (r && (r = renameFile(nf.temp(), nf.target()))) nf.renamed();
  if (r) r = syncFolder(path().parent_path());
  if (!r) {
    // Completed from the journal (the renames left).
    j.rollback();
    std::error_code ec;
    if (fs::exists(nf.temp(), ec)) return r;
    nf.renamed();
    if (nm) nm->renamed();
    for (auto& n : nx) n->renamed();
    r = Result::ok();
  } else {
    // Every file is in place: the change is whole even if the journal cannot be emptied
    // now (its renames are found done by the next one who looks).
    j.commit();
  }
  std::unique_ptr<Memo> memo;
  if (nm) memo = Memo::adopt(std::move(nm->file()), true);
  table_->adopt(std::move(nf.file()), std::move(memo), kept);
  locks_.clear();
  // The new index files, in place of the old ones.
  for (size_t i = 0; i < orders_.size(); ++i) {
    fs::path p = orders_[i]->path();
    nx[i]->file().close();
    orders_[i].reset();
    std::unique_ptr<NtxIndex> x;
    Result q = NtxIndex::open(p, layout(), path(), true, &table_->journal(), x);
    if (!q) {
      if (r) r = q;
      orders_.erase(orders_.begin() + static_cast<long>(i));
      if (order_ == static_cast<int>(i) + 1) order_ = 0;
      else if (order_ > static_cast<int>(i) + 1) --order_;
      nx.erase(nx.begin() + static_cast<long>(i));
      --i;
      continue;
    }
    orders_[i] = std::move(x);
  }
  syncCursor();
  return r;
}

Result Area::zap() {
  Result r = rewriteTable(false);
  if (r) r = goTop();
  return r;
}

Result Area::pack() {
  Result r = rewriteTable(true);
  Result t = goTop();
  return r ? t : r;
}


Result Area::appendFrom(const fs::path& source) {
  fs::path s = resolveTable(source, ".DBF");
  std::error_code ec;
  if (!fs::exists(s, ec)) return missing(s);
  std::unique_ptr<Table> src;
  Result r = Table::open(s, false, true, src);
  if (!r) return r;
  const DbfLayout& S = src->layout();
  const DbfLayout& T = layout();
  std::vector<int> from(T.fields.size(), -1);
  for (size_t i = 0; i < T.fields.size(); ++i) {
    int j = S.find(T.fields[i].name);
    if (j >= 0 && S.fields[static_cast<size_t>(j)].type == T.fields[i].type) from[i] = j;
  }
  long n = 0;
  r = src->count(n);
  if (!r) return r;

  // Everything is converted before anything is appended, so a refused value loses nothing.
  using Row = NewRow;
  std::vector<Row> rows;
  rows.reserve(static_cast<size_t>(n));
  const long chunk = std::max<long>(1, (1 << 20) / S.recordLen);
  std::vector<char> buf(static_cast<size_t>(chunk) * S.recordLen);
  for (long first = 1; first <= n; first += chunk) {
    long m = std::min(chunk, n - first + 1);
    r = src->readRecords(first, m, buf.data());
    if (!r) return r;
    for (long k = 0; k < m; ++k) {
      const char* in = buf.data() + static_cast<size_t>(k) * S.recordLen;
      long recno = first + k;
      if (hideDeleted() && in[0] == '*') continue;
      Row row;
      row.bytes = blank_;
      row.bytes[0] = in[0] == '*' ? '*' : ' ';
      for (size_t i = 0; i < T.fields.size(); ++i) {
        if (from[i] < 0) continue;
        const FieldDef& tf = T.fields[i];
        const FieldDef& sf = S.fields[static_cast<size_t>(from[i])];
        std::string_view raw(in + S.offsets[static_cast<size_t>(from[i])], static_cast<size_t>(sf.len));
        char* out = row.bytes.data() + T.offsets[i];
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
            if (!d.empty()) std::memcpy(out, d.dtos().data(), 8);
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
            if (!src->memo()) return damaged(s, "nema memo datoteke");
            std::string text;
            r = src->memo()->read(block, text);
            if (!r) return r;
            if (!text.empty()) row.memos.emplace_back(i, std::move(text));
            break;
          }
        }
      }
      rows.push_back(std::move(row));
    }
  }
  src.reset();

  // In chunks (see appendChunk): in shared use each one change. The last row appended is the
  // current one after.
  long last = 0;
  for (size_t at = 0; at < rows.size();)
    if (!(r = appendChunk(rows, at, last))) return r;
  return last > 0 ? goTo(last) : Result::ok();
}

Result Area::storeMemos(NewRow& row) {
  const DbfLayout& T = layout();
  for (auto& [i, text] : row.memos) {
    uint32_t block = 0;
    if (!table_->memo()) return damaged(path(), "nema memo datoteke");
    Result r = table_->memo()->write(text, 0, block);
    if (!r) return r;
    std::string num = std::to_string(block);
    std::string field(10, ' ');
    field.replace(10 - num.size(), num.size(), num);
    row.bytes.replace(static_cast<size_t>(T.offsets[i]), 10, field);
  }
  row.memos.clear();
  return Result::ok();
}

namespace {
size_t gChunkCap = 0;
}

void setBulkChunkRows(size_t n) { gChunkCap = n; }

Result Area::appendChunk(std::vector<NewRow>& rows, size_t& at, long& last) {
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
  // As many rows as should take about kChunkTime, by what the chunk before took.
  const size_t k = std::min({rows.size() - at, kChunkRows, chunkRows_, gChunkCap ? gChunkCap : kChunkRows});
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
  auto recno = [&](size_t i) { return static_cast<uint32_t>(n + 1 + static_cast<long>(i)); };
  // The memos, then the keys of each index in key order (the pages one after another), then
  // the rows: the keys first (see the top).
  chunkBytes_.clear();
  for (size_t i = 0; r && i < k; ++i) {
    NewRow& row = rows[at + i];
    if (!row.memos.empty()) r = storeMemos(row);
    chunkBytes_ += row.bytes;
  }
  const size_t len = layout().recordLen;
  for (size_t x = 0; r && x < orders_.size(); ++x) {
    NtxIndex& ix = *orders_[x];
    const size_t ks = static_cast<size_t>(ix.keySize());
    chunkKeys_.assign(k * ks, ' ');
    std::vector<uint32_t> order(k);
    for (size_t i = 0; r && i < k; ++i) {
      order[i] = static_cast<uint32_t>(i);
      if (!ix.key().make(chunkBytes_.data() + i * len, layout(), chunkKeys_.data() + i * ks))
        r = damaged(path(), "zapis " + std::to_string(recno(i)) + ": polje ključa " + ix.key().text +
                                " ne sadrži broj");
    }
    if (!r) break;
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
      int c = std::memcmp(chunkKeys_.data() + a * ks, chunkKeys_.data() + b * ks, ks);
      return c < 0 || (c == 0 && a < b);
    });
    r = ix.beginWrite();
    for (size_t i = 0; r && i < k; ++i) r = ix.insert(chunkKeys_.data() + order[i] * ks, recno(order[i]));
  }
  for (auto& x : orders_)
    if (r && shared && x->changing()) r = commitIndex(*x);
  if (r && k > 0) r = table_->appendRows(n + 1, chunkBytes_.data(), static_cast<long>(k));
  if (!r) {
    release();
    return failChange(r);
  }
  r = endChange();
  release();  // once the change is on the disk
  if (!r) return r;
  at += k;
  last = n + static_cast<long>(k);
  // The next chunk's size, towards kChunkTime.
  const double took = std::chrono::duration<double>(Clock::now() - start).count();
  const double want = std::chrono::duration<double>(kChunkTime).count();
  const double next = took > 0 ? static_cast<double>(k) * want / took : static_cast<double>(kChunkRows);
  chunkRows_ = static_cast<size_t>(std::clamp(next, 64.0, static_cast<double>(kChunkRows)));
  return r;
}

}  // namespace vivuz::db::detail
