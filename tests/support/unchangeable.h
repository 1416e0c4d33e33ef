#pragma once
// A file marked unchangeable for a test: nobody, the superuser included, may open it for writing
// (the system says EPERM, not EACCES), rename it or remove it. Unmarked again when the object
// goes, so its folder can go.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>

class Unchangeable {
 public:
  explicit Unchangeable(const std::filesystem::path& p) : path_(p) { marked_ = mark(true); }
  ~Unchangeable() {
    if (marked_) mark(false);
  }
  Unchangeable(const Unchangeable&) = delete;
  Unchangeable& operator=(const Unchangeable&) = delete;
  bool marked() const { return marked_; }

 private:
  bool mark(bool on) {
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    int flags = 0;
    bool done = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    if (fd >= 0) ::close(fd);
    return done;
  }
  std::filesystem::path path_;
  bool marked_ = false;
};
