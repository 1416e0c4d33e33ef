// The submission ring of the file layer: many reads of a file, or the syncs of several files,
// in flight at once with one call; where the system has no ring, one after the other.
#include <liburing.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <vector>

#include "platform/db/os_file.h"

namespace vivuz::db::detail {

namespace {

// The submission ring of this thread, made when first asked for; null where the system has
// none (or refuses it), and the reads then go one after the other.
// Forks since the process started: a ring made before a fork is its parent's (the two would
// share its queues), so a child makes its own.
std::atomic<unsigned> gForks{0};

class Ring {
 public:
  static constexpr unsigned kDepth = 64;
  static Ring& get() {
    static const int registered = ::pthread_atfork(nullptr, nullptr, [] { ++gForks; });
    (void)registered;
    thread_local Ring ring;
    if (ring.forks_ != gForks.load()) ring.remake();
    return ring;
  }
  ~Ring() {
    if (ok_) io_uring_queue_exit(&ring_);
  }
  bool usable() const { return ok_ && !broken_; }
  io_uring* ring() { return &ring_; }
  // Submission failed: this thread reads one piece after the other from now on (what was
  // never submitted stays in the ring, which is never entered again).
  void broke() { broken_ = true; }

 private:
  Ring() { remake(); }
  void remake() {
    // The parent's ring: this process's copy of it goes (the parent keeps its own).
    if (ok_) io_uring_queue_exit(&ring_);
    forks_ = gForks.load();
    ok_ = io_uring_queue_init(kDepth, &ring_, 0) == 0;
    broken_ = false;
  }
  io_uring ring_ {};
  bool ok_ = false;
  bool broken_ = false;
  unsigned forks_ = 0;
};

// Reads pieces[from, from + n) through the ring; false when the ring could not take them (the
// pieces not read then have got 0 and are read plainly by the caller).
Result ringRead(Ring& rg, const OsFile& f, std::vector<ReadPiece>& pieces, size_t from, size_t n) {
  io_uring* ring = rg.ring();
  for (size_t i = 0; i < n; ++i) {
    ReadPiece& p = pieces[from + i];
    io_uring_sqe* sqe = io_uring_get_sqe(ring);
    io_uring_prep_read(sqe, f.fd(), p.dst, static_cast<unsigned>(p.len), p.off);
    io_uring_sqe_set_data64(sqe, from + i);
  }
  size_t inFlight = 0;
  while (io_uring_sq_ready(ring) > 0) {
    int s = io_uring_submit(ring);
    if (s == -EINTR || s == -EAGAIN) continue;
    if (s < 0) {
      rg.broke();
      break;
    }
    inFlight += static_cast<size_t>(s);
  }
  Result r = Result::ok();
  for (size_t done = 0; done < inFlight;) {
    io_uring_cqe* cqe = nullptr;
    int w = io_uring_wait_cqe(ring, &cqe);
    if (w == -EINTR) continue;
    if (w < 0) {
      // Nothing more can be waited for: the buffers may still be written, so no reader of
      // this thread goes near the ring again, and the pieces are read plainly after all.
      rg.broke();
      return ioError(f.path(), -w, "čitanju");
    }
    ReadPiece& p = pieces[static_cast<size_t>(io_uring_cqe_get_data64(cqe))];
    const int res = cqe->res;
    io_uring_cqe_seen(ring, cqe);
    ++done;
    if (res >= 0) p.got = static_cast<size_t>(res);
    else if (res != -EINTR && res != -EAGAIN && r) r = ioError(f.path(), -res, "čitanju");
  }
  return r;
}

}  // namespace

void prepareReads() { (void)Ring::get(); }

Result readPieces(const OsFile& f, std::vector<ReadPiece>& pieces) {
  for (ReadPiece& p : pieces) p.got = 0;
  Ring* rg = pieces.size() > 1 ? &Ring::get() : nullptr;
  for (size_t next = 0; rg && rg->usable() && next < pieces.size();) {
    const size_t n = std::min<size_t>(Ring::kDepth, pieces.size() - next);
    Result r = ringRead(*rg, f, pieces, next, n);
    if (!r) return r;
    next += n;
  }
  // The ring reads the file itself: what a change has queued for it is laid over what came.
  if (const Overlay* o = f.overlay()) {
    for (ReadPiece& p : pieces) {
      if (p.got != p.len && p.off + p.got < o->size) {
        p.got = 0;  // read through the file below
        continue;
      }
      const size_t want = p.off >= o->size ? 0 : static_cast<size_t>(std::min<uint64_t>(p.len, o->size - p.off));
      o->patch(p.off, p.dst, want);
      p.got = want;
    }
  }
  // What the ring did not read whole (none, interrupted, cut short at the end of the file).
  for (ReadPiece& p : pieces) {
    if (p.got == p.len) continue;
    size_t more = 0;
    Result r = f.readSome(p.off + p.got, p.dst + p.got, p.len - p.got, more);
    if (!r) return r;
    p.got += more;
  }
  return Result::ok();
}

Result syncAll(const std::vector<OsFile*>& files) {
  Ring* rg = files.size() > 1 ? &Ring::get() : nullptr;
  if (!rg || !rg->usable() || !syncsAsked()) {
    for (OsFile* f : files)
      if (Result r = f->sync(); !r) return r;
    return Result::ok();
  }
  // Each file's sync in flight at once: the disk takes them together.
  countSyncs(files.size());
  io_uring* ring = rg->ring();
  Result r = Result::ok();
  for (size_t next = 0; next < files.size();) {
    const size_t n = std::min<size_t>(Ring::kDepth, files.size() - next);
    for (size_t i = 0; i < n; ++i) {
      OsFile* f = files[next + i];
      f->noteSync();
      io_uring_sqe* sqe = io_uring_get_sqe(ring);
      io_uring_prep_fsync(sqe, f->fd(), IORING_FSYNC_DATASYNC);
      io_uring_sqe_set_data64(sqe, next + i);
    }
    size_t inFlight = 0;
    while (io_uring_sq_ready(ring) > 0) {
      int s = io_uring_submit(ring);
      if (s == -EINTR || s == -EAGAIN) continue;
      if (s < 0) {
        rg->broke();
        break;
      }
      inFlight += static_cast<size_t>(s);
    }
    std::vector<char> done(n, 0);
    for (size_t got = 0; got < inFlight;) {
      io_uring_cqe* cqe = nullptr;
      int w = io_uring_wait_cqe(ring, &cqe);
      if (w == -EINTR) continue;
      if (w < 0) {
        rg->broke();
        break;
      }
      const size_t i = static_cast<size_t>(io_uring_cqe_get_data64(cqe));
      const int res = cqe->res;
      io_uring_cqe_seen(ring, cqe);
      ++got;
      if (res < 0 && res != -EINVAL && res != -EROFS && res != -EINTR && res != -EAGAIN) {
        if (r) r = ioError(files[i]->path(), -res, "pisanju");
      } else if (res >= 0 || res == -EINVAL || res == -EROFS) {
        done[i - next] = 1;
      }
    }
    // What the ring did not sync (interrupted, refused): one after the other.
    for (size_t i = 0; r && i < n; ++i)
      if (!done[i]) r = files[next + i]->syncNow();
    if (!r) return r;
    next += n;
  }
  return r;
}

}  // namespace vivuz::db::detail
