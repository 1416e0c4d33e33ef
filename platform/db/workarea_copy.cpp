// Copies of a work area's table: its visible rows with their memos go into new files that take
// the target's place only whole, and the area left on the row where it stood.
#include "platform/base/files.h"
#include "platform/db/workarea.h"

namespace vivuz::db::detail {

Result Area::copyStructure(const fs::path& target) {
  EngineCall call;
  return createTable(resolveTable(target, ".DBF"), layout().fields);
}

// Walks the area itself with goTop and skip, so the rows come in the order and selection those two
// give, and cond sees each row as the current one. An empty cond takes them all.
Result Area::copyTo(const fs::path& target, const std::function<bool(WorkArea&)>& cond) {
  EngineCall call;
  const DbfLayout& L = layout();
  fs::path t = resolveTable(target, ".DBF");
  // Declared at this level so that both outlive the replacement at the end.
  OsFile holdDbf, holdDbt;
  // A pending edit goes out first: until then a new memo text is only in memos_, and rec_ still
  // names the old block.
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
  // The count starts as 0 and is written over at offset 4 once the rows are known.
  std::string head = makeDbfHeader(L.fields, L.hasMemo ? 0x83 : 0x03, ldid, 0);
  r = nf.append(head.data(), head.size());
  if (!r) return r;
  std::unique_ptr<NewFile> nm;
  // Block 0 is the memo file's header, and a 0 in a row means no memo.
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
          // Stays blank when there is no text; otherwise the number is right-aligned, block 12
          // being eight blanks and "12".
          std::string field(10, ' ');
          if (r && !text.empty()) {
            std::string num = std::to_string(nextBlock);
            field.replace(10 - num.size(), num.size(), num);
            text.append("\x1A\x1A", 2);
            // Rounded up with the two end marks included: a text of kMemoBlock - 2 bytes fills one
            // block, one byte more takes two.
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
  // Restored before r is looked at, so a copy that failed midway also comes through here.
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
    // Handed over together, because the new rows' block numbers fit only the new memo file.
    return replaceTogether(t, {nm.get(), &nf});
  }
  return replaceTogether(t, {&nf});
}

}  // namespace vivuz::db::detail
