// Writes of an open table: rows changed and added, the header count, the flush at a commit, and
// new rows whose writer died taken away (see dbf.h). In a change of the journal every write
// goes through it (journal.h).
#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string_view>

#include "platform/db/dbf.h"

namespace vivuz::db::detail {

namespace {
constexpr size_t kTailBytes = 1 << 20;
#ifdef VIVUZ_TEST_HOOKS
std::atomic<size_t> gTailBytes{kTailBytes};
#else
constexpr size_t gTailBytes = kTailBytes;
#endif
}  // namespace

#ifdef VIVUZ_TEST_HOOKS
void setTableTailBytes(size_t bytes) { gTailBytes = bytes ? bytes : kTailBytes; }
#endif

size_t Table::tailBytes() { return gTailBytes; }

void Table::saveHead() {
  Journal& j = *journal_;
  if (!j.active()) return;
  if (seenSerial_ != j.serial()) {
    seenSerial_ = j.serial();
    headSaved_ = false;
    savedRows_.clear();
  }
  if (headSaved_) return;
  headSaved_ = true;
  uint64_t size = 0;
  const bool sized = file_.size(size).isOk();
  if (!sized) size = layout_.headerLen + static_cast<uint64_t>(count_) * layout_.recordLen;
  origRows_ = size < layout_.headerLen ? 0 : static_cast<long>((size - layout_.headerLen) / layout_.recordLen);
  unsigned char h[32];
  size_t got = 0;
  const bool head = file_.readSome(0, h, 32, got) && got == 32;
  // Rows past the header count are nobody's committed rows (see the top of dbf.h): they may be
  // missing after a power cut without anyone having touched the table.
  const uint64_t committed =
      head ? layout_.headerLen + static_cast<uint64_t>(getU32(h + 4)) * layout_.recordLen : size;
  j.saveSize(path_, size, std::min(size, committed), sized);
  j.saveRowLayout(path_, layout_.headerLen, layout_.recordLen);
  if (head) j.saveBytes(path_, 0, h, 32);
  // What follows the last whole row (the end mark) is overwritten by a row added.
  const uint64_t rowsEnd = layout_.headerLen + static_cast<uint64_t>(origRows_) * layout_.recordLen;
  if (size > rowsEnd) {
    std::string tail(static_cast<size_t>(std::min<uint64_t>(size - rowsEnd, 1 << 16)), '\0');
    if (file_.readSome(rowsEnd, tail.data(), tail.size(), got)) j.saveBytes(path_, rowsEnd, tail.data(), got);
  }
}

Result Table::dropDeadNewRows() {
  long counted = static_cast<long>(layout_.headerCount);
  auto dead = [&](long n) {
    // A row the header counts was committed (see the top of dbf.h); one past the count is
    // nobody's committed row, whatever it holds (a power cut may have left any part of it).
    if (n <= counted || n < 1) return false;
    if (exclusive_) return true;
    // Its writer holds the row's lock until it commits it.
    if (!file_.lock(F_WRLCK, kLockBase + n, 1, false)) return false;
    file_.unlock(kLockBase + n, 1);
    return true;
  };
  // What follows the last whole row is its end mark alone, unless a writer died in the middle
  // of adding a row.
  auto ragged = [&](uint64_t size) {
    const uint64_t end = layout_.headerLen + static_cast<uint64_t>(count_) * layout_.recordLen;
    return size > end + 1;
  };
  uint64_t size = 0;
  if (!file_.size(size)) return Result::ok();
  if (!dead(count_) && !ragged(size)) return Result::ok();
  Result r = journal_->begin();
  // A journal that cannot be written (a full disk): the table opens as it is, its dead rows
  // still there, past the count, for a later open to take away.
  if (!r) return Result::ok();
  const bool held = exclusive_ || file_.lock(F_WRLCK, kLockBase, 1, true);
  long n = 0;
  r = count(n);
  if (r) r = storedCount(counted);  // now, under the locks
  if (r) r = file_.size(size);
  long keep = n;
  while (r && dead(keep)) --keep;
  if (r && (keep < n || ragged(size))) {
    saveHead();
    const uint64_t end = layout_.headerLen + static_cast<uint64_t>(keep) * layout_.recordLen;
    r = journal_->write(file_, end, "\x1A", 1);
    if (r) r = journal_->truncate(file_, end + 1);
    if (r) {
      count_ = keep;
      dropCache();
      if (keep < counted) r = writeHeaderCount();
    }
  }
  if (r) r = journal_->commit();
  else journal_->rollback();
  if (held && !exclusive_) file_.unlock(kLockBase, 1);
  if (!r) reload();
  else if (map_) mapFile();
  return Result::ok();
}

void Table::dropNewRow(long recno) {
  // Only when it is still the last row and nobody counts it; another station's row after it
  // keeps it (blank and deleted, it is taken away with the rows past the count).
  if (exclusive_ || recno < 1 || !file_.lock(F_WRLCK, kLockBase, 1, true)) return;
  uint64_t size = 0;
  long stored = 0;
  const uint64_t at = rowOffset(recno);
  // Cut first (a full disk takes a cut), then the end mark where there is room for it.
  if (file_.size(size) && storedCount(stored) && stored < recno && size >= at + 1 &&
      size <= at + layout_.recordLen + 1 && file_.truncate(at)) {
    (void)file_.writeAt(at, "\x1A", 1);
    count_ = std::min(count_, recno - 1);
    dropCache();
  }
  file_.unlock(kLockBase, 1);
}

Result Table::flushTail() {
  if (tail_.empty()) return Result::ok();
  tail_.push_back('\x1A');
  Result r = put(rowOffset(tailFirst_), tail_.data(), tail_.size());
  tail_.pop_back();
  if (r) tail_.clear();
  return r;
}

Result Table::put(uint64_t off, const void* data, size_t n) {
  if (!journal_->active()) return file_.writeAt(off, data, n);
  saveHead();
  return journal_->write(file_, off, data, n);
}

Result Table::put(uint64_t off, const std::shared_ptr<const std::string>& buf, size_t at, size_t n) {
  if (!journal_->active()) return file_.writeAt(off, buf->data() + at, n);
  saveHead();
  return journal_->write(file_, off, buf, at, n);
}

Result Table::writeRecord(long recno, const char* buf) {
  dropAhead();
  const size_t len = layout_.recordLen;
  if (!tail_.empty() && recno >= tailFirst_ && recno < tailFirst_ + tailRows()) {
    // Appended in this change and not written yet: written once, with the others.
    std::memcpy(tail_.data() + static_cast<size_t>(recno - tailFirst_) * len, buf, len);
    changed_ = true;
    return Result::ok();
  }
  uint64_t off = rowOffset(recno);
  if (journal_->active()) {
    saveHead();
    if (recno <= origRows_ && savedRows_.insert(recno).second) {
      std::string was(len, '\0');
      Result r = file_.readAt(off, was.data(), was.size());
      if (!r) return r;
      journal_->saveBytes(path_, off, was.data(), was.size());
    }
  }
  changed_ = true;
  return put(off, buf, len);
}

Result Table::appendRecord(long recno, const char* buf, bool counted) {
  dropAhead();
  Result r = Result::ok();
  if (!exclusive_ && !counted) {
    // A new row nobody counts, blank with the delete mark: no change of the journal (one whose
    // writer dies is taken away by the next opener), only written under its lock.
    std::string data(buf, layout_.recordLen);
    data.push_back('\x1A');
    r = file_.writeAt(rowOffset(recno), data.data(), data.size());
    if (!r) return r;
    if (recno > count_) count_ = recno;
    return r;
  }
  if (exclusive_) {
    // Gathered, and written with the rows around it (see the class's private part).
    if (!tail_.empty() && recno != tailFirst_ + tailRows() && !(r = flushTail())) return r;
    if (tail_.empty()) tailFirst_ = recno;
    tail_.append(buf, layout_.recordLen);
    if (tail_.size() >= tailBytes() && !(r = flushTail())) return r;
  } else {
    std::string data(buf, layout_.recordLen);
    data.push_back('\x1A');
    r = put(rowOffset(recno), data.data(), data.size());
    if (!r) return r;
  }
  changed_ = true;
  if (recno > count_) count_ = recno;
  if (!exclusive_) return writeHeaderCount();
  headerDirty_ = true;
  return r;
}

Result Table::appendRows(long first, const std::shared_ptr<const std::string>& rows, size_t at, long n) {
  dropAhead();
  Result r = flushTail();  // rows appended before these go first
  if (!r) return r;
  const size_t bytes = static_cast<size_t>(n) * layout_.recordLen;
  r = put(rowOffset(first), rows, at, bytes);
  if (r) r = put(rowOffset(first) + bytes, "\x1A", 1);
  if (!r) return r;
  changed_ = true;
  count_ = std::max(count_, first + n - 1);
  if (exclusive_) {
    headerDirty_ = true;  // written at the commit
    return r;
  }
  return writeHeaderCount();
}

Result Table::storedCount(long& out) {
  unsigned char c[4];
  Result r = file_.readAt(4, c, 4);
  if (r) out = static_cast<long>(getU32(c));
  return r;
}

Result Table::countCommitted(long recno) {
  if (exclusive_) return Result::ok();  // counted at the commit of the exclusive work
  // Held until the change is on the disk (releaseHeader): another program's append in between
  // would meet a count that changes under it.
  if (!headerHeld_) headerHeld_ = file_.lock(F_WRLCK, kLockBase, 1, true);
  unsigned char now[8];
  Result r = file_.readAt(0, now, 8);
  if (r && static_cast<long>(getU32(now + 4)) < recno) r = writeCount(recno, now);
  return r;
}

void Table::releaseHeader() {
  if (headerHeld_) file_.unlock(kLockBase, 1);
  headerHeld_ = false;
}

Result Table::writeHeaderCount() { return writeCount(count_); }

Result Table::writeCount(long n, const unsigned char* known) {
  unsigned char now[8], h[8];
  Result r = Result::ok();
  if (known) std::memcpy(now, known, 8);
  else r = file_.readAt(0, now, 8);
  if (!r) return r;
  std::memcpy(h, now, 8);
  stampDate(h);
  putU32(h + 4, static_cast<uint32_t>(n));
  // What the header holds already is not written again.
  if (std::memcmp(h, now, 8) != 0) r = put(1, h + 1, 7);
  if (r) {
    std::memcpy(layout_.head + 1, h + 1, 7);
    headerDirty_ = false;
  }
  return r;
}

Result Table::flush(bool sync) {
  if (readOnly_) return Result::ok();
  if (Result r = flushTail(); !r) return r;
  if (headerDirty_ || changed_) {
    // The header is a change of its own unless one is open already.
    const bool own = !journal_->active();
    Result r = own ? journal_->begin() : Result::ok();
    if (!r) return r;
    if (!exclusive_) {
      // Every row this station committed is counted already, and other stations' rows may
      // not be committed yet (see the top of dbf.h): the count stays what the header holds
      // now, under the header lock; the date is refreshed.
      if (!headerHeld_) headerHeld_ = file_.lock(F_WRLCK, kLockBase, 1, true);
      long n = 0, stored = 0;
      r = count(n);
      if (r) r = storedCount(stored);
      if (r) r = writeCount(std::min(n, stored));
    } else {
      r = writeHeaderCount();
    }
    if (own) {
      if (r) {
        r = journal_->commit();
      } else {
        journal_->rollback();
        reload();
      }
      releaseHeader();
    }
    if (!r) return r;
    changed_ = false;
  }
  // Every change was synced when it was committed: nothing is left for `sync` to do.
  (void)sync;
  return Result::ok();
}

}  // namespace vivuz::db::detail
