// Changes of a work area: the edit of a row (its values, memos and keys) as one change of the
// table's journal, new rows one by one, the commit of exclusive work, and the table written
// again by pack and zap (see workarea.h). New rows in bulk: workarea_bulk.cpp.
#include <algorithm>
#include <cerrno>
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

}  // namespace

std::string numberText(double v) {
  char b[64];
  std::snprintf(b, sizeof b, "%.10g", v);
  return b;
}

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
  if (newRow_) {
    // A new row whose commit failed goes again (a full disk leaves no row behind it).
    table_->dropNewRow(newRow_);
    newRow_ = 0;
  }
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
  EngineCall call;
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
  if (counts) newRow_ = 0;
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
  EngineCall call;
  if (readOnly_) return invalid("Tabela " + fileName(path()) + " je otvorena samo za čitanje");
  if (Result f = flushRecord(); !f) return f;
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
    if (!lockAppend()) return failChange(ioError(path(), errno, "zaključavanju"));
    r = table_->count(n);
    ++n;
    bool lockedNew = false;
    if (r && !flocked_ && !locks_.count(n)) {
      if (!lockNewRow(n)) {
        unlockAppend();
        table_->journal().commit();
        return {Status::InUse, "Tabela " + fileName(path()) +
                                   " je zaključana na drugoj radnoj stanici (dodavanje nije moguće)"};
      }
      lockedNew = true;
    }
    std::string mark = blank_;
    mark[0] = '*';
    if (r) newRow_ = n;
    if (r) r = table_->appendRecord(n, mark.data(), false);
    unlockAppend();
    if (r) r = table_->journal().commit();  // nothing in it: nothing synced
    if (!r) {
      if (lockedNew) unlockNewRow(n);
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
  EngineCall call;
  Result r = checkWritable(what);
  if (!r) return r;
  if (!pending_) flushedRec_ = rec_;
  rec_[0] = flag;
  pending_ = true;
  return r;
}

Result Area::commit() {
  EngineCall call;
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
  EngineCall call;
  Result r = rewriteTable(false);
  if (r) r = goTop();
  return r;
}

Result Area::pack() {
  EngineCall call;
  Result r = rewriteTable(true);
  Result t = goTop();
  return r ? t : r;
}

}  // namespace vivuz::db::detail
