#include "platform/db/memo.h"

#include <fcntl.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace vivuz::db::detail {

namespace {
constexpr size_t kMaxMemo = 64u << 20;  // a memo longer than this is taken for damage

uint64_t blocksFor(size_t len) { return (static_cast<uint64_t>(len) + 2 + kMemoBlock - 1) / kMemoBlock; }

bool allZero(const char* p, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (p[i] != 0) return false;
  return true;
}

// Holds the memo allocation lock (byte 0) in shared use.
class AllocLock {
 public:
  AllocLock(OsFile& f, bool shared) : f_(f), held_(shared && f.lock(F_WRLCK, 0, 1, true)) {}
  ~AllocLock() {
    if (held_) f_.unlock(0, 1);
  }
  AllocLock(const AllocLock&) = delete;
  AllocLock& operator=(const AllocLock&) = delete;

 private:
  OsFile& f_;
  bool held_;
};
}  // namespace

Result Memo::open(const fs::path& p, bool exclusive, bool readOnly, std::unique_ptr<Memo>& out) {
  auto m = std::make_unique<Memo>();
  Result r = openWithModeLock(m->file_, p, exclusive, readOnly);
  if (!r) return r;
  uint64_t size = 0;
  r = m->file_.size(size);
  if (!r) return r;
  if (size < 4) return damaged(p, "memo datoteka nema zaglavlje");
  m->exclusive_ = exclusive;
  out = std::move(m);
  return Result::ok();
}

std::unique_ptr<Memo> Memo::adopt(OsFile&& f, bool exclusive) {
  auto m = std::make_unique<Memo>();
  m->file_ = std::move(f);
  m->exclusive_ = exclusive;
  return m;
}

std::string Memo::emptyFile() {
  std::string s(kMemoBlock, '\0');
  putU32(reinterpret_cast<unsigned char*>(s.data()), 1);
  return s;
}

Result Memo::read(uint32_t block, std::string& out) {
  out.clear();
  if (block == 0) return Result::ok();
  uint64_t size = 0;
  Result r = file_.size(size);
  if (!r) return r;
  uint64_t off = static_cast<uint64_t>(block) * kMemoBlock;
  if (off >= size) return damaged(path(), "memo blok " + std::to_string(block) + " je van datoteke");
  char buf[4096];
  while (off < size) {
    size_t got = 0;
    r = file_.readSome(off, buf, static_cast<size_t>(std::min<uint64_t>(sizeof buf, size - off)), got);
    if (!r) return r;
    if (got == 0) break;
    const char* end = static_cast<const char*>(std::memchr(buf, 0x1A, got));
    const size_t text = end ? static_cast<size_t>(end - buf) : got;
    // A whole block of zeros is no text: the pointer leads into a hole of the file (space
    // reserved and never written), and a scan on would only run through more of it.
    for (size_t b = 0; b + kMemoBlock <= text; b += kMemoBlock)
      if (allZero(buf + b, kMemoBlock))
        return damaged(path(), "memo blok " + std::to_string(block) + " vodi u prazan deo datoteke");
    if (end) {
      out.append(buf, text);
      return Result::ok();
    }
    out.append(buf, got);
    off += got;
    if (out.size() > kMaxMemo) return damaged(path(), "memo bez završnog znaka");
  }
  // A memo cut short by the end of the file: what is there is the text.
  return Result::ok();
}

Result Memo::saveOriginals(uint64_t off, size_t n) {
  if (!journal_ || !journal_->active()) return Result::ok();
  if (seenSerial_ != journal_->serial()) {
    seenSerial_ = journal_->serial();
    uint64_t size = 0;
    Result r = file_.size(size);
    if (!r) return r;
    unsigned char head[4] = {};
    size_t got = 0;
    r = file_.readSome(0, head, 4, got);
    if (!r) return r;
    journal_->saveSize(path(), size, size, true);
    journal_->saveBytes(path(), 0, head, got);
  }
  if (n > 0) {
    std::string was(n, '\0');
    size_t got = 0;
    Result r = file_.readSome(off, was.data(), n, got);
    if (!r) return r;
    journal_->saveBytes(path(), off, was.data(), got);
  }
  return Result::ok();
}

Result Memo::put(uint64_t off, const void* data, size_t n) {
  if (journal_ && journal_->active()) return journal_->write(file_, off, data, n);
  return file_.writeAt(off, data, n);
}

Result Memo::write(const std::string& text, uint32_t oldBlock, uint32_t& newBlock) {
  newBlock = 0;
  if (text.empty()) return Result::ok();
  AllocLock lock(file_, !exclusive_);
  const uint64_t need = blocksFor(text.size());
  std::string data = text;
  data.append("\x1A\x1A", 2);
  data.resize(static_cast<size_t>(need) * kMemoBlock, '\0');

  if (oldBlock != 0) {
    std::string old;
    Result r = read(oldBlock, old);
    // The space the old memo surely owns (other writers reserve floor(len/512)+1 blocks).
    if (r && old.size() / kMemoBlock + 1 >= need) {
      r = saveOriginals(static_cast<uint64_t>(oldBlock) * kMemoBlock, text.size() + 2);
      if (!r) return r;
      r = put(static_cast<uint64_t>(oldBlock) * kMemoBlock, data.data(), text.size() + 2);
      if (!r) return r;
      newBlock = oldBlock;
      return r;
    }
  }
  // A new memo goes at the end of the file. The header's next free block is only a hint:
  // one below the end would overwrite memos, and one past it (a damaged header) would put the
  // text far out in the file, leaving a hole of any size before it. The end of the file
  // (rounded up to a whole block, for writers that leave the last block short) is where the
  // free space really begins, and the header is set right with the write.
  uint64_t size = 0;
  Result r = file_.size(size);
  if (!r) return r;
  const uint64_t next = std::max<uint64_t>((size + kMemoBlock - 1) / kMemoBlock, 1);
  if (next + need > UINT32_MAX) return damaged(path(), "memo datoteka je puna");
  r = saveOriginals(0, 0);
  if (!r) return r;
  r = put(next * kMemoBlock, data.data(), data.size());
  if (!r) return r;
  unsigned char head[4];
  putU32(head, static_cast<uint32_t>(next + need));
  r = put(0, head, 4);
  if (!r) return r;
  newBlock = static_cast<uint32_t>(next);
  return r;
}

}  // namespace vivuz::db::detail
