#pragma once
// A child process that holds something for a test: it runs its set-up (open a file, take a
// lock, ...), tells the parent whether that worked, and keeps what it holds until the parent
// releases it or the object ends. A child that dies before it tells counts as not ready: the
// parent never waits for it longer than it lives.
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <set>

class HeldChild {
 public:
  // Runs `setUp` in the child; ready() tells whether it succeeded.
  explicit HeldChild(const std::function<bool()>& setUp) {
    int toParent[2], toChild[2];
    if (::pipe(toParent) != 0) return;
    if (::pipe(toChild) != 0) {
      ::close(toParent[0]);
      ::close(toParent[1]);
      return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(toParent[0]);
      ::close(toChild[1]);
      for (int other : releaseEnds()) ::close(other);  // each child is released by its own end alone
      char ok = setUp() ? 'Y' : 'N';
      (void)!::write(toParent[1], &ok, 1);
      char c;
      (void)!::read(toChild[0], &c, 1);  // until the parent closes its end
      ::_exit(0);
    }
    ::close(toParent[1]);
    ::close(toChild[0]);
    release_ = toChild[1];
    releaseEnds().insert(release_);
    char ok = 'N';
    if (pid_ > 0 && ::read(toParent[0], &ok, 1) == 1) ready_ = ok == 'Y';
    ::close(toParent[0]);
  }
  HeldChild(const HeldChild&) = delete;
  HeldChild& operator=(const HeldChild&) = delete;
  ~HeldChild() { release(); }

  bool ready() const { return ready_; }
  // The child is killed where it stands (kill -9), holding what it holds; this returns once it
  // is gone.
  void kill() {
    if (pid_ > 0) ::kill(pid_, SIGKILL);
    release();
  }
  // The child lets go of what it holds and ends; this returns once it has.
  void release() {
    if (release_ >= 0) {
      releaseEnds().erase(release_);
      ::close(release_);
    }
    release_ = -1;
    if (pid_ <= 0) return;
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  // The parent's ends of the children held now: a child made later must not keep them open.
  static std::set<int>& releaseEnds() {
    static std::set<int> ends;
    return ends;
  }

  pid_t pid_ = -1;
  int release_ = -1;
  bool ready_ = false;
};
