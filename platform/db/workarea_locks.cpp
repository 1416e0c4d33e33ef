// Record and file locks of a work area: a row is changed only under its lock, the file's or
// exclusive use; a lock taken reads the row again, and changes are committed before one goes.
// A new row of shared use is placed under the header lock and comes locked.
#include <fcntl.h>

#include "platform/base/files.h"
#include "platform/db/workarea.h"

namespace vivuz::db::detail {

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

Result Area::rlock(long recno) {
  EngineCall call;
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
    return reloadRow();
  }
  return Result::ok();
}

Result Area::flock() {
  EngineCall call;
  table_->dropAhead();
  if (Result f = flushRecord(); !f) return f;  // before the row is read again
  if (table_->exclusive() || flocked_) {
    flocked_ = true;
    return Result::ok();
  }
  // An area opened to read a table this user may not write (a copy of it): a read lock over
  // every row's lock keeps each writer out as the file lock does, and lets other readers be.
  const bool reading = !table_->file().writable();
  if (reading && !readOnly_)
    return invalid("Tabela " + fileName(path()) +
                   " ne može da se zaključa: tabela je samo za čitanje (nema prava upisa)");
  bool busy = false;
  if (!table_->file().lock(reading ? F_RDLCK : F_WRLCK, kFileLockStart, kFileLockLen, false, &busy)) {
    if (busy)
      return {Status::InUse,
              "Tabela " + fileName(path()) + " je zaključana na drugoj radnoj stanici"};
    return ioError(path(), errno, "zaključavanju");
  }
  flocked_ = true;
  if (!eof_) return reloadRow();
  return Result::ok();
}

void Area::unlock() {
  EngineCall call;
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

// ---- The locks of a new row (appendBlank) ----

bool Area::lockAppend() { return table_->file().lock(F_WRLCK, kLockBase, 1, true); }

void Area::unlockAppend() { table_->file().unlock(kLockBase, 1); }

bool Area::lockNewRow(long recno) {
  bool busy = false;
  return table_->file().lock(F_WRLCK, kLockBase + recno, 1, false, &busy);
}

void Area::unlockNewRow(long recno) { table_->file().unlock(kLockBase + recno, 1); }

}  // namespace vivuz::db::detail
